#include "lib/forms/SkinForm.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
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
  QDialog::showEvent(e);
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
    FPreviewedKey = nullptr;
    FPreviewedAt = nullptr;
    return false;
  }
  // A press a control ignored goes on to its parents: previewed once only.
  if (e == FPreviewedKey && FPreviewedAt && w != FPreviewedAt && w->isAncestorOf(FPreviewedAt)) return false;
  FPreviewedKey = e;
  FPreviewedAt = w;
  auto* key = static_cast<QKeyEvent*>(e);
  if (!IsEnterKey(key->key()) && key->key() != Qt::Key_Escape) return false;
  try {
    if (IsEnterKey(key->key()) && ClickButtonForEnter(w)) return true;
    FormKeyDown(key);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
  return false;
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
}

void TfSkinFormHBand::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  FAllowCancel = true;
}

void TfSkinFormHBand::AlignBand() {
  panHBand->setGeometry(0, 0, width(), panHBand->height());
  Shape2->setGeometry(0, panHBand->height(), width(), 1);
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
  const QSize size = imgBookmark->Picture().size();
  imgBookmark->setGeometry(0, 0, size.width(), size.height());
  panHBand->resize(width(), size.height());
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

void CentreOnOwner(QWidget* AWindow, const QWidget* AOwner) {
  if (!AWindow || !AOwner) return;
  const QWidget* owner = AOwner->window();
  QRect frame = AWindow->frameGeometry();
  frame.moveCenter(owner->frameGeometry().center());
  if (const QScreen* screen = owner->screen()) {
    const QRect area = screen->availableGeometry();
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
  }
  AWindow->move(frame.topLeft());
}
