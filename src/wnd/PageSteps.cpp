#include "wnd/PageSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "cpn/MovingImage.h"
#include "lib/app/AppServices.h"
#include "platform/Seams.h"

namespace {
// How long one step may keep the event loop waiting: a few controls, more
// on an idle machine, fewer on a busy one (where the window's thread gets
// half a processor or less).
constexpr qint64 kStepMs = 5;

// Any input finishes the page before it reaches its window: a command acts
// on the whole page, and a key pressed meanwhile is never lost nor acted on
// against half a page. Releases and moves are left alone: the release of the
// key that turned the page comes right after it.
class TInputWatch : public QObject {
 public:
  explicit TInputWatch(TPageSteps* ASteps) : FSteps(ASteps) {}
  bool eventFilter(QObject*, QEvent* AEvent) override {
    switch (AEvent->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
      case QEvent::Close:
        try {
          FSteps->Finish();
        } catch (const std::exception& e) {
          LogAppend(QString::fromUtf8(e.what()));
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  TPageSteps* FSteps;
};
}  // namespace

TPageSteps::TPageSteps(QObject* AOwner, std::function<void(int)> AMake, std::function<void()> ADone)
    : QObject(AOwner), FMake(std::move(AMake)), FDone(std::move(ADone)) {}

TPageSteps::~TPageSteps() { Stop(); }

void TPageSteps::Begin(int ARows, bool AAll, qint64 ABudgetMs) {
  Drop();
  FRows = ARows;
  FNext = 0;
  if (FInStep) {
    // Begun by a row of another page: made from the next turn on.
    Post();
    return;
  }
  if (!Building()) {
    Ended();
    return;
  }
  Step(AAll, ABudgetMs);
}

void TPageSteps::Drop() {
  FRows = FNext = 0;
  FTold.clear();
}

void TPageSteps::Finish() {
  if (!FInStep) Step(true, 0);
}

void TPageSteps::Step(bool AAll, qint64 ABudgetMs) {
  if (FInStep || !Building()) return;
  QElapsedTimer spent;
  spent.start();
  {
    struct TLeave {
      bool& b;
      ~TLeave() { b = false; }
    } leave{FInStep};
    FInStep = true;
    // At least one control a step, so that a page always comes to its end.
    for (bool first = true; Building() && (AAll || first || spent.elapsed() < ABudgetMs); first = false) {
      const int row = FNext++;
      try {
        FMake(row);
      } catch (const std::exception& e) {
        // The row that failed is passed; the page's other rows are still made.
        const QString text = QString::fromUtf8(e.what());
        Tell([text] { seams::Ui().ShowMessage(text); });
      }
    }
  }
  if (Building()) {
    WatchInput(true);
    Post();
    return;
  }
  Ended();
}

void TPageSteps::Ended() {
  WatchInput(false);
  if (FDone) FDone();
}

void TPageSteps::WatchInput(bool AOn) {
  if (AOn == (FInputWatch != nullptr)) return;
  if (AOn) {
    FInputWatch = new TInputWatch(this);
    qApp->installEventFilter(FInputWatch);
    return;
  }
  // This may be the watch's own filter finishing the page: it goes at a
  // later turn.
  qApp->removeEventFilter(FInputWatch);
  FInputWatch->deleteLater();
  FInputWatch = nullptr;
}

void TPageSteps::Retire(const QList<TMovingImage*>& AControls) {
  for (TMovingImage* c : AControls) {
    c->Timer->stop();
    c->hide();
    FRetired << c;
  }
  if (!FRetired.isEmpty()) Post();
}

void TPageSteps::Tell(const std::function<void()>& AShow) {
  FTold << AShow;
  Post();
}

void TPageSteps::Post() {
  if (FPosted) return;
  FPosted = true;
  QTimer::singleShot(0, this, [this] {
    FPosted = false;
    QElapsedTimer spent;
    spent.start();
    Step(false, kStepMs);
    // The controls of the page left behind go in what is left of the step.
    while (!FRetired.isEmpty() && spent.elapsed() < kStepMs) delete FRetired.takeLast();
    if (!FRetired.isEmpty()) Post();
    // A message turns the event loop: shown here, outside any step, one at a
    // time; the steps due meanwhile run beside it.
    if (FTold.isEmpty() || FTelling) return;
    FTelling = true;
    const QPointer<TPageSteps> alive(this);
    while (alive && !FTold.isEmpty()) {
      const std::function<void()> show = FTold.takeFirst();
      try {
        show();
      } catch (const std::exception& e) {
        LogAppend(QString::fromUtf8(e.what()));
      }
    }
    if (alive) FTelling = false;
  });
}

void TPageSteps::Stop() {
  Drop();
  if (FInputWatch) {
    qApp->removeEventFilter(FInputWatch);
    delete FInputWatch;
    FInputWatch = nullptr;
  }
  while (!FRetired.isEmpty()) delete FRetired.takeLast();
}
