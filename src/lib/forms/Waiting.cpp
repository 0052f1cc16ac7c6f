#include "lib/forms/Waiting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>

#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"

TfWaiting* fWaiting = nullptr;

namespace {
constexpr int kAnimationInterval = 500;
constexpr int kBandPicture = 8;
constexpr int kCaptionKey = 330;  // dict: 330
// Outer sizes as the window was drawn, and the frame of a tool window they
// include (the client area is what Qt sizes).
constexpr int kOuterWidth = 448;
constexpr int kOuterHeight = 180;
constexpr int kOuterHeightWithCancel = 211;
constexpr int kFrameWidth = 6;
constexpr int kFrameHeight = 24;
constexpr int kTaskWidth = 404;
constexpr int kTaskHeight = 13;
constexpr int kTaskGap = 2;
constexpr int kTaskTop = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
}  // namespace

TfWaiting::TfWaiting(QWidget* parent) : TfSkinFormHBand(parent) {
  setObjectName(QStringLiteral("fWaiting"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfWaiting::~TfWaiting() {
  if (fWaiting == this) fWaiting = nullptr;
  // Hidden first; the tips its batch kept show from the event loop, once
  // the window is gone and the caller has put the cursor back.
  hide();
}

void TfWaiting::CreateComponents() {
  // The close button is there (a window without one would be offered every
  // button by the window manager), but the window refuses to close.
  setWindowFlags(msgbox::DialogFlags(Qt::Tool));
  // While the work it shows runs, input for the other windows and the
  // hand-overs of later starts wait until it is over: only its own cancel
  // button answers in the turns of the event loop it makes.
  setWindowModality(Qt::ApplicationModal);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  SetOuterSize(kOuterWidth, kOuterHeight);

  panDetail = new TqivPanel_PV(this);
  panDetail->setObjectName(QStringLiteral("panDetail"));
  TqivLabel_PV** tasks[] = {&lblTask4, &lblTask3, &lblTask2, &lblTask1};
  const char* names[] = {"lblTask4", "lblTask3", "lblTask2", "lblTask1"};
  for (int i = 0; i < 4; ++i) {
    auto* l = new TqivLabel_PV(panDetail);
    l->setObjectName(QString::fromLatin1(names[i]));
    l->setTextFormat(Qt::PlainText);
    *tasks[i] = l;
  }

  btnCancel = new TqivButton_PV(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setDefault(true);
  btnCancel->setEnabled(false);
  btnCancel->hide();
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    try {
      btnCancelClick();
    } catch (const std::exception& ex) {
      seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
    }
  });

  FTimerAnim = new QTimer(this);
  FTimerAnim->setObjectName(QStringLiteral("FTimerAnim"));
  FTimerAnim->setInterval(kAnimationInterval);
  connect(FTimerAnim, &QTimer::timeout, this, &TfWaiting::DoAnimation);
}

// A task line is as high as its font's lines, so that nothing below the
// base line (an underscore, the tail of a "g") is cut off.
int TfWaiting::TaskHeight() const {
  if (!lblTask1) return kTaskHeight;
  const QFontMetrics metrics = lblTask1->fontMetrics();
  // What a label lays out for one line, its leading included.
  const int laidOut = metrics.boundingRect(QRect(0, 0, kTaskWidth, kTaskHeight), int(lblTask1->alignment()),
                                           QStringLiteral("\u00C9g_")).height();
  return std::max({kTaskHeight, metrics.height(), metrics.lineSpacing(), laidOut});
}

// The outer size less the frame; the task lines and the button keep their
// places from the top, the band follows the width. Lines taller than
// designed make the window as much taller.
void TfWaiting::SetOuterSize(int width, int height) {
  const int w = width - kFrameWidth;
  int h = height - kFrameHeight;
  const int top = Shape2->y() + Shape2->height();
  const int lineHeight = TaskHeight();
  const int step = lineHeight + kTaskGap;
  const int designedDetail = kOuterHeight - kFrameHeight - top;
  const int detailHeight = std::max(designedDetail, 2 * kTaskTop + 3 * step + lineHeight);
  h += detailHeight - designedDetail;
  if (minimumSize() == maximumSize())
    setFixedSize(w, h);
  else
    resize(w, h);
  if (!panDetail) return;
  panDetail->setGeometry(0, top, w, detailHeight);
  const int left = (w - kTaskWidth) / 2;
  TqivLabel_PV* tasks[] = {lblTask4, lblTask3, lblTask2, lblTask1};
  for (int i = 0; i < 4; ++i) tasks[i]->setGeometry(left, kTaskTop + i * step, kTaskWidth, lineHeight);
  btnCancel->setGeometry((w - kButtonWidth) / 2, top + detailHeight + 3, kButtonWidth, kButtonHeight);
}

void TfWaiting::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormHBand::FormCreate();
  btnCancel->setEnabled(false);
  btnCancel->hide();
  FCanceled = false;
  FDotCounter = 0;
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  fWaiting = this;
  for (TqivLabel_PV* l : {lblTask4, lblTask3, lblTask2, lblTask1}) l->clear();
  // Until the caller names its work the animation cycles on the default.
  FCaptionMessage = gQivLang.Text(kCaptionKey);
  setWindowTitle(FCaptionMessage);
  FTimerAnim->start();
  SetBandBitmap(kBandPicture);
  SetOuterSize(kOuterWidth, kOuterHeight);
}

void TfWaiting::DoAnimation() {
  try {
    ++FDotCounter;
    if (FDotCounter > 4) {
      setWindowTitle(FCaptionMessage);
      FDotCounter = 0;
    } else {
      setWindowTitle(windowTitle() + QLatin1Char('.'));
    }
  } catch (...) {
    // A step that fails is skipped; the next one starts again.
  }
}

void TfWaiting::SetCaptionMessage(const QString& value) {
  FCaptionMessage = value;
  setWindowTitle(value);
}

void TfWaiting::SetTask(const QString& Value) {
  TqivLabel_PV* lines[] = {lblTask4, lblTask3, lblTask2, lblTask1};
  bool placed = false;
  for (TqivLabel_PV* l : lines) {
    if (l->text().isEmpty()) {
      l->setText(Value);
      placed = true;
      break;
    }
  }
  if (!placed) {
    lblTask4->setText(lblTask3->text());
    lblTask3->setText(lblTask2->text());
    lblTask2->setText(lblTask1->text());
    lblTask1->setText(Value);
  }
  // The window is modal: of the input, only its cancel button answers here.
  QCoreApplication::processEvents();
}

void TfWaiting::SetCancelButton(const QString& ACaption) {
  if (!ACaption.isEmpty()) {
    btnCancel->setText(ACaption);
    btnCancel->show();
    btnCancel->setEnabled(true);
    SetOuterSize(kOuterWidth, kOuterHeightWithCancel);
  } else {
    btnCancel->setEnabled(false);
    btnCancel->hide();
  }
}

void TfWaiting::btnCancelClick() {
  FCanceled = true;
  btnCancel->setEnabled(false);
}

void TfWaiting::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  if (btnCancel->isEnabled()) btnCancel->click();
}

void TfWaiting::DoEnterPress() {
  TfSkinFormHBand::DoEnterPress();
  if (btnCancel->isEnabled()) btnCancel->click();
}

void TfWaiting::done(int) {}

void TfWaiting::closeEvent(QCloseEvent* e) { e->ignore(); }

void TfWaiting::changeEvent(QEvent* e) {
  TfSkinFormHBand::changeEvent(e);
  // Losing the focus brings the window back to the front, unless a modal
  // window (a question asked during the work) took it.
  if (e->type() != QEvent::ActivationChange) return;
  const bool active = isActiveWindow();
  const QWidget* modal = QApplication::activeModalWidget();
  if (FWasActive && !active && isVisible() && (!modal || modal == this)) raise();
  FWasActive = active;
}

void TfWaiting::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  if (FCentred) return;
  FCentred = true;
  const QList<QWidget*> windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
      CentreOnOwner(this, w);
      break;
    }
  }
}
