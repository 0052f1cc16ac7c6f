#include "lib/forms/SkinForm.h"

#include "lib/forms/UserPlaces.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WindowEnd.h"
#include "lib/lan/PvCpn.h"
#include "lib/skin/Skins.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"

namespace {
constexpr int kDesignClientWidth = 417;
constexpr int kDesignClientHeight = 298;
constexpr int kDesignBandSize = 60;
constexpr int kBackgroundPicture = 1;
// The band pictures leave their left part to the emblem; the heading sits
// right of it, above the band's rule.
constexpr int kHeadingLeft = 70;
constexpr int kHeadingTop = 8;
constexpr int kHeadingBottom = 46;
constexpr int kHeadingRightMargin = 10;
constexpr int kHeadingPointSize = 13;
constexpr int kHeadingSmallestPointSize = 9;

// Controls of the window itself, by the name the window gave them; parts
// that Qt builds inside its own controls (a spin box's or combo box's edit)
// carry no name of the window's and are not the window's options.
bool IsOwnControl(const QWidget* w, const QWidget* form) {
  if (w->window() != form) return false;
  const QString name = w->objectName();
  if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
  const QWidget* parent = w->parentWidget();
  return !(qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent));
}

// A plain check box: data-aware ones keep their value in the database.
QCheckBox* RememberedCheckBox(QWidget* w) {
  auto* box = qobject_cast<QCheckBox*>(w);
  if (!box || box->inherits("TqivDBCheckBox_Lan")) return nullptr;
  return box;
}

// A plain edit; a pass code is never written to the settings file.
QLineEdit* RememberedEdit(QWidget* w) {
  auto* edit = qobject_cast<QLineEdit*>(w);
  if (!edit || edit->inherits("TqivDBEdit_Lan") || edit->echoMode() != QLineEdit::Normal) return nullptr;
  return edit;
}

// The control's own Enabled, not the one inherited from a disabled parent.
bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QString DefinedMarker(const QString& pIniSection) { return pIniSection + QStringLiteral("_defined"); }
}  // namespace

// ---------------------------------------------------------------- TfSkinForm

TfSkinForm::TfSkinForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(msgbox::DialogFlags());
  CreateSkinComponents();
  KeepUserPlace(this);
  // Key preview: the window sees Enter and Escape before its controls.
  qApp->installEventFilter(this);
}

TfSkinForm::~TfSkinForm() {
  if (qApp) qApp->removeEventFilter(this);
  EndWindowHandlers(this);
}

void TfSkinForm::CreateSkinComponents() {
  resize(kDesignClientWidth, kDesignClientHeight);
  imgBck = new TqivImage_PV(this);
  imgBck->setObjectName(QStringLiteral("imgBck"));
  // The skin's picture is drawn for a screen of its own size; a maximised
  // window on a larger one is still skinned to its edges.
  imgBck->SetCover(true);
  imgBck->setGeometry(rect());
  imgBck->lower();
}

void TfSkinForm::FormCreate() {
  if (FFormCreated) return;
  FFormCreated = true;
  SetBitmapGlyph(imgBck, kBackgroundPicture);
  SetSkin(this);
  MakeButtonsExplicit();
}

// Qt makes every push button of a dialog the default while it has the focus
// and leaves it so afterwards; here only the button the window names with
// setDefault(true) takes Enter from the other controls.
void TfSkinForm::MakeButtonsExplicit() {
  const QList<QPushButton*> buttons = findChildren<QPushButton*>();
  for (QPushButton* b : buttons)
    if (b->window() == this && b->autoDefault()) b->setAutoDefault(false);
}

void TfSkinForm::showEvent(QShowEvent* e) {
  MakeButtonsExplicit();
  // A fixed dialog unless the window offers its size grip: no window-manager
  // grip or maximise button on a window whose layout does not follow its size.
  if (!isSizeGripEnabled()) {
    setFixedSize(size());
    FSizeFixed = true;
  }
  // Qt's own placement (QDialog's) centres on the owner even when the owner
  // is not on screen, which sends a dialog to the screen's corner; a window
  // its code placed, or one shown before, keeps its place, and one the user
  // moved reopens where the user left it.
  if (!e->spontaneous() && RestoreUserPlace(this))
    FAutoPlaced = false;
  else if (PlaceAsShown(this, e))
    FAutoPlaced = true;
  QDialog::showEvent(e);
}

void TfSkinForm::hideEvent(QHideEvent* e) {
  // Shown again, the window keeps whatever place it had.
  FAutoPlaced = false;
  QDialog::hideEvent(e);
}

void TfSkinForm::resize(int w, int h) {
  if (FSizeFixed && !isSizeGripEnabled())
    setFixedSize(w, h);
  else
    QDialog::resize(w, h);
}

void TfSkinForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (imgBck) imgBck->setGeometry(rect());
  // A window that fits itself to its contents as it opens stays centred.
  if (FAutoPlaced && isVisible() && !testAttribute(Qt::WA_Mapped)) PlaceWindow(this);
}

void TfSkinForm::DoEscapePress() {}

void TfSkinForm::DoEnterPress() {}

void TfSkinForm::FormKeyDown(QKeyEvent* Key) {
  if (IsEnterKey(Key->key()))
    DoEnterPress();
  else if (Key->key() == Qt::Key_Escape)
    DoEscapePress();
}

bool TfSkinForm::ClickButtonForEnter(QWidget* receiver) {
  // As on Windows: Enter clicks the focused push button, else the window's
  // default button; either way the window does not see the key.
  if (auto* focused = qobject_cast<QPushButton*>(receiver)) {
    if (!focused->isEnabled()) return false;
    focused->click();
    return true;
  }
  const QList<QPushButton*> buttons = findChildren<QPushButton*>();
  for (QPushButton* b : buttons) {
    if (b->window() == this && b->isDefault() && b->isVisible() && b->isEnabled()) {
      b->click();
      return true;
    }
  }
  return false;
}

bool TfSkinForm::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w->window() != this) return false;
  if (type == QEvent::KeyRelease) {
    // A handler that runs the event loop (a search, a progress window) gets
    // the release of its own press meanwhile: the press is still on its way
    // up to the parents, and must not be previewed again at each of them.
    if (FPreviewing == 0) {
      FPreviewedKey = nullptr;
      FPreviewedAt = nullptr;
    }
    return false;
  }
  // A press a control ignored goes on to its parents: previewed once only.
  if (e == FPreviewedKey && FPreviewedAt && w != FPreviewedAt && w->isAncestorOf(FPreviewedAt)) return false;
  FPreviewedKey = e;
  FPreviewedAt = w;
  auto* key = static_cast<QKeyEvent*>(e);
  if (!IsEnterKey(key->key()) && key->key() != Qt::Key_Escape) return false;
  // The window may be gone when a handler that ran the event loop returns.
  const QPointer<TfSkinForm> self(this);
  ++FPreviewing;
  bool taken = false;
  try {
    taken = IsEnterKey(key->key()) && ClickButtonForEnter(w);
    if (!taken) FormKeyDown(key);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
  if (self) --FPreviewing;
  return taken;
}

void TfSkinForm::keyPressEvent(QKeyEvent* e) {
  if (IsEnterKey(e->key()) || e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfSkinForm::reject() { done(mrCancel); }

void TfSkinForm::LoadDefaults(const QString& pIniSection) {
  const TIniFile ini(GetSettingsFile());
  if (!ini.ReadBool(pIniSection, DefinedMarker(pIniSection), false)) return;
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (QWidget* w : controls) {
    if (!IsOwnControl(w, this)) continue;
    if (QCheckBox* box = RememberedCheckBox(w))
      box->setChecked(ini.ReadBool(pIniSection, w->objectName(), false));
    else if (QLineEdit* edit = RememberedEdit(w))
      edit->setText(ini.ReadString(pIniSection, w->objectName(), QString()));
  }
}

void TfSkinForm::SaveDefaults(const QString& pIniSection) {
  TIniFile ini(GetSettingsFile());
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (QWidget* w : controls) {
    if (!IsOwnControl(w, this) || !OwnEnabled(w)) continue;
    if (QCheckBox* box = RememberedCheckBox(w))
      ini.WriteBool(pIniSection, w->objectName(), box->isChecked());
    else if (QLineEdit* edit = RememberedEdit(w))
      ini.WriteString(pIniSection, w->objectName(), edit->text());
  }
  // Written last: a section is only read back once it was saved completely.
  ini.WriteBool(pIniSection, DefinedMarker(pIniSection), true);
}

// ---------------------------------------------------------------- TfSkinFormHBand

TfSkinFormHBand::TfSkinFormHBand(QWidget* parent) : TfSkinForm(parent) {
  panHBand = new TqivPanel_PV(this);
  panHBand->setObjectName(QStringLiteral("panHBand"));
  panHBand->setGeometry(0, 0, width(), kDesignBandSize);

  imgBookmark = new TqivImage_PV(panHBand);
  imgBookmark->setObjectName(QStringLiteral("imgBookmark"));
  imgBookmark->setGeometry(0, 0, width(), kDesignBandSize);

  Shape2 = new TqivShape_PV(this);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->SetPenColor(wincolor::clBlack);
  Shape2->SetBrushColor(wincolor::clBlack);
  Shape2->setGeometry(0, kDesignBandSize, width(), 1);

  lblBandHeading = new QLabel(panHBand);
  lblBandHeading->setObjectName(QStringLiteral("lblBandHeading"));
  lblBandHeading->setTextFormat(Qt::PlainText);
  lblBandHeading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblBandHeading->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblBandHeading->raise();
}

void TfSkinFormHBand::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  FAllowCancel = true;
}

void TfSkinFormHBand::AlignBand() {
  panHBand->setGeometry(0, 0, width(), panHBand->height());
  Shape2->setGeometry(0, panHBand->height(), width(), 1);
  FitBandHeading();
}

void TfSkinFormHBand::FitBandHeading() {
  if (!lblBandHeading) return;
  const int bottom = std::min(kHeadingBottom, panHBand->height());
  lblBandHeading->setGeometry(kHeadingLeft, kHeadingTop, std::max(0, width() - kHeadingLeft - kHeadingRightMargin),
                              std::max(0, bottom - kHeadingTop));
  const QString heading = windowTitle();
  QFont font = lblBandHeading->font();
  font.setBold(true);
  int size = kHeadingPointSize;
  for (; size > kHeadingSmallestPointSize; --size) {
    font.setPointSize(size);
    if (QFontMetrics(font).horizontalAdvance(heading) <= lblBandHeading->width()) break;
  }
  font.setPointSize(size);
  lblBandHeading->setFont(font);
  lblBandHeading->setText(QFontMetrics(font).elidedText(heading, Qt::ElideRight, lblBandHeading->width()));
  lblBandHeading->setToolTip(lblBandHeading->text() == heading ? QString() : heading);
}

void TfSkinFormHBand::changeEvent(QEvent* e) {
  TfSkinForm::changeEvent(e);
  if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::FontChange) FitBandHeading();
}

void TfSkinFormHBand::resizeEvent(QResizeEvent* e) {
  TfSkinForm::resizeEvent(e);
  AlignBand();
}

void TfSkinFormHBand::DoEscapePress() {
  if (FAllowCancel) TfSkinForm::DoEscapePress();
}

void TfSkinFormHBand::SetBandBitmap(int AImageID) {
  if (!SetBitmapGlyph(imgBookmark, AImageID)) return;
  const QImage& picture = imgBookmark->Picture();
  const QSize size = picture.size();
  imgBookmark->setGeometry(0, 0, size.width(), size.height());
  panHBand->resize(width(), size.height());
  // Dark bands and light ones: the heading takes the colour that reads on
  // the part of the picture behind it.
  const QRect behind = QRect(kHeadingLeft, kHeadingTop, width() - kHeadingLeft, kHeadingBottom - kHeadingTop)
                           .intersected(picture.rect());
  const QColor ground = MeanColor(behind.isEmpty() ? picture : picture.copy(behind));
  QPalette p = lblBandHeading->palette();
  p.setColor(QPalette::WindowText, ReadableTextOn(ground));
  lblBandHeading->setPalette(p);
  AlignBand();
}

// ---------------------------------------------------------------- TfSkinFormVBand

TfSkinFormVBand::TfSkinFormVBand(QWidget* parent) : TfSkinForm(parent) {
  panHBand = new TqivPanel_PV(this);
  panHBand->setObjectName(QStringLiteral("panHBand"));
  panHBand->setGeometry(0, 0, kDesignBandSize, height());

  imgBookmark = new TqivImage_PV(panHBand);
  imgBookmark->setObjectName(QStringLiteral("imgBookmark"));
  imgBookmark->setGeometry(1, 0, kDesignBandSize - 2, height());

  shpBookmark = new TqivShape_PV(panHBand);
  shpBookmark->setObjectName(QStringLiteral("shpBookmark"));
  shpBookmark->SetBrushStyle(Qt::NoBrush);
  shpBookmark->setGeometry(0, 0, kDesignBandSize, height());
}

void TfSkinFormVBand::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  FAllowCancel = true;
}

// The picture stays on the band's bottom edge and the frame over the band's
// full height whatever the window's height.
void TfSkinFormVBand::AlignBand() {
  panHBand->setGeometry(0, 0, panHBand->width(), height());
  const QSize picture = imgBookmark->Picture().size();
  if (picture.isEmpty()) {
    shpBookmark->resize(shpBookmark->width(), panHBand->height());
    return;
  }
  imgBookmark->setGeometry(1, panHBand->height() - picture.height(), picture.width(), picture.height());
  shpBookmark->setGeometry(0, 0, picture.width() + 2, panHBand->height());
}

void TfSkinFormVBand::resizeEvent(QResizeEvent* e) {
  TfSkinForm::resizeEvent(e);
  AlignBand();
}

void TfSkinFormVBand::DoEscapePress() {
  if (FAllowCancel) TfSkinForm::DoEscapePress();
}

void TfSkinFormVBand::SetBandBitmap(int AImageID) {
  if (!SetBitmapGlyph(imgBookmark, AImageID)) return;
  AlignBand();
}

namespace {
// The window AWindow belongs to, for placing it: the nearest shown window up
// its owners (a dialog owned by a window not yet or no longer on screen, as
// the web options by the export's progress window, opens over the one that
// is); for a window without a shown owner, the active window. Null when no
// window is on screen.
// A tool palette (the editor's) is no window of its own: a message one of
// its buttons brings, owned by it as the active window, opens over the
// window it serves.
const QWidget* ServedWindow(const QWidget* AWindow) {
  while (AWindow && AWindow->windowType() == Qt::Tool && !qobject_cast<const QDialog*>(AWindow) &&
         AWindow->parentWidget() && AWindow->parentWidget()->window()->isVisible())
    AWindow = AWindow->parentWidget()->window();
  return AWindow;
}

const QWidget* PlacementOwner(const QWidget* AWindow) {
  for (const QWidget* w = AWindow->parentWidget(); w; w = w->parentWidget()) {
    w = w->window();
    if (w->isVisible() && !w->isMinimized()) return ServedWindow(w);
  }
  const QWidget* active = ServedWindow(QApplication::activeWindow());
  if (active && active != AWindow && !AWindow->isAncestorOf(active) && active->isVisible()) return active;
  return nullptr;
}

bool Stretched(const QWidget* AWindow) {
  return AWindow->isMaximized() || AWindow->isFullScreen();
}

const QString kUserPlaceKeeper = QStringLiteral("pvUserPlaceKeeper");

// The kind of window a place is remembered for.
QString PlaceKind(const QWidget* AWindow) {
  const QString name = AWindow->objectName();
  const QString kind = QString::fromLatin1(AWindow->metaObject()->className());
  return name.isEmpty() ? kind : kind + QLatin1Char('/') + name;
}

// Where the user left a window, and the frame it had there: a window shown
// again may not know its own frame yet, and its owner's (a maximised main
// window has no side border) would shift it.
struct TUserPlace {
  QPoint Frame;
  QMargins Margins;
};

QHash<QString, TUserPlace>& UserPlaces() {
  static QHash<QString, TUserPlace> places;
  return places;
}

// The window system's count of the frame: the widget's own is taken once and
// can miss a frame the window manager adds after the window appears.
QPoint FrameTopLeft(const QWidget* AWindow) {
  const QWindow* handle = AWindow->windowHandle();
  return handle && handle->handle() ? handle->framePosition() : AWindow->frameGeometry().topLeft();
}

// Watches one window: where it stands once it has appeared (placed by its
// code, then by the window manager) is its own place; standing elsewhere when
// it is hidden, it was moved by the user.
class TUserPlaceKeeper : public QObject {
 public:
  explicit TUserPlaceKeeper(QWidget* AWindow) : QObject(AWindow), FWindow(AWindow) {
    AWindow->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The window system shows the window (a window covered by its own
    // controls gets no paint of its own).
    QWindow* handle = FWindow->windowHandle();
    if (handle && watched == handle) {
      if (e->type() == QEvent::Expose && handle->isExposed()) Appear();
      return false;
    }
    if (watched != FWindow) return false;
    switch (e->type()) {
      case QEvent::Show:
        // Back from being minimised it is the same appearance.
        if (!e->spontaneous()) FAppeared = false;
        if (handle && handle != FWatchedHandle) {
          handle->installEventFilter(this);
          FWatchedHandle = handle;
        }
        break;
      case QEvent::Move:
        if (!FAppeared) FOwnPlace = FrameTopLeft(FWindow);
        break;
      case QEvent::Paint:
        Appear();
        break;
      case QEvent::Hide:
        if (e->spontaneous()) break;
        // A maximised window has no place of its own to keep.
        if (FAppeared && !Stretched(FWindow) && FrameTopLeft(FWindow) != FOwnPlace)
          UserPlaces().insert(PlaceKind(FWindow),
                              TUserPlace{FrameTopLeft(FWindow), WindowFrameMargins(FWindow, nullptr)});
        FAppeared = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Appear() {
    if (FAppeared || !FWindow->isVisible()) return;
    FAppeared = true;
    FOwnPlace = FrameTopLeft(FWindow);
  }

  QWidget* FWindow;
  QPointer<QWindow> FWatchedHandle;
  bool FAppeared = false;
  QPoint FOwnPlace;
};

}  // namespace

void KeepUserPlace(QWidget* AWindow) {
  if (!AWindow || AWindow->findChild<QObject*>(kUserPlaceKeeper, Qt::FindDirectChildrenOnly)) return;
  (new TUserPlaceKeeper(AWindow))->setObjectName(kUserPlaceKeeper);
}

bool RestoreUserPlace(QWidget* AWindow) {
  if (!AWindow || Stretched(AWindow)) return false;
  const auto at = UserPlaces().constFind(PlaceKind(AWindow));
  if (at == UserPlaces().constEnd()) return false;
  const QScreen* screen = QGuiApplication::screenAt(at->Frame);
  if (!screen) screen = AWindow->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  QMargins margins = WindowFrameMargins(AWindow, nullptr);
  if (margins.isNull()) margins = at->Margins;
  if (margins.isNull()) margins = WindowFrameMargins(AWindow, PlacementOwner(AWindow));
  QRect frame(at->Frame, AWindow->size().grownBy(margins));
  if (screen) {
    // The screen may have changed since (a smaller one, another size of the
    // window): the whole window stays on it.
    const QRect area = screen->availableGeometry();
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
  }
  MoveFrameTo(AWindow, frame.topLeft(), margins);
  return true;
}

void ForgetUserPlaces() { UserPlaces().clear(); }

QMargins WindowFrameMargins(const QWidget* AWindow, const QWidget* AOwner) {
  for (const QWidget* w : {AWindow, AOwner}) {
    if (!w) continue;
    const QWindow* handle = w->windowHandle();
    if (handle && handle->frameMargins() != QMargins()) return handle->frameMargins();
  }
  return {};
}

void MoveFrameTo(QWidget* AWindow, const QPoint& AFrameTopLeft, const QMargins& AFrame) {
  if (!AWindow) return;
  // A window shown before is placed by its client area: once hidden, the
  // window system may no longer report its frame while the widget still
  // counts the one it had, so a frame position would take the frame twice.
  if (AWindow->testAttribute(Qt::WA_WState_Created)) {
    const QWindow* handle = AWindow->windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    const QMargins frame = known.isNull() ? AFrame : known;
    AWindow->setGeometry(QRect(AFrameTopLeft + QPoint(frame.left(), frame.top()), AWindow->size()));
  } else {
    AWindow->move(AFrameTopLeft);
  }
}

void CentreOnOwner(QWidget* AWindow, const QWidget* AOwner) {
  if (!AWindow) return;
  const QWidget* owner = AOwner ? AOwner->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : AWindow->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QMargins margins = WindowFrameMargins(AWindow, owner);
  QRect frame(QPoint(0, 0), AWindow->size().grownBy(margins));
  if (owner)
    frame.moveCenter(owner->frameGeometry().center());
  else if (!area.isEmpty())
    frame.moveCenter(area.center());
  else
    return;
  if (!area.isEmpty()) {
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
  }
  MoveFrameTo(AWindow, frame.topLeft(), margins);
}

void PlaceWindow(QWidget* AWindow) {
  // A maximised or full-screen window already has its place: moving it
  // would take it out of that state.
  if (!AWindow || (AWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  CentreOnOwner(AWindow, PlacementOwner(AWindow));
}

bool PlaceAsShown(QWidget* AWindow, const QShowEvent* AEvent) {
  if (!AWindow || AEvent->spontaneous()) return false;
  if (RestoreUserPlace(AWindow)) return true;
  if (AWindow->testAttribute(Qt::WA_Moved)) return false;
  PlaceWindow(AWindow);
  return true;
}
