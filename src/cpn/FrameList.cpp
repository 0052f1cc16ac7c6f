/*
 * Builds and runs the frame chooser: a list of frame entries, a preview picture control and five
 * colour buttons governed by a check box. Choosing a row calls UpdatePreview. UpdatePreview gives
 * the row's frame code to the preview and redraws it. It then either pushes the button colours
 * into the preview (custom colours on) or copies the frame's colours back into the buttons (off).
 * The free functions map rows to frame codes, with row 0 meaning no frame, so a row is one more
 * than a frames-list index. The code blocks signals while it sets the list or the check box during
 * setup, so the handlers do not run before the preview exists.
 */
#include "cpn/FrameList.h"

#include <QDate>
#include <QListWidget>
#include <QSignalBlocker>

#include "cpn/MovingImage.h"
#include "lib/app/AppServices.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

namespace {

// Language-table key of the text of entry 0.
constexpr int kNoFrameText = 1123;  // dict: 1123
// The preview's sample caption, in the window's language.
constexpr int kSampleDescription = 3300, kSamplePlace = 3301, kSampleBy = 3302;  // dict: 3300 3301 3302
// Looked for in the program folder by CreatePreview.
const QString kSamplePicture = QStringLiteral("frameprev.jpg");

// Runs a handler and shows any std::exception as a message instead of letting it leave the Qt
// slot; exceptions of other types pass through.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

TqivLabel_PV* NewLabel(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivLabel_PV>(parent, name, key, r);
}

TqivButton_PV* NewButton(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivButton_PV>(parent, name, key, r);
}

}  // namespace

QStringList FrameEntries() {
  // Entry 0 exists even with no frames list; with one, entry i + 1 is frame i.
  QStringList entries{gQivLang.Text(kNoFrameText)};
  if (gFramesList)
    for (int i = 0; i < gFramesList->GetCount(); ++i) entries << gFramesList->GetFrameName(i);
  return entries;
}

int FrameEntryIndex(const QString& ACode) {
  // Adding 1 turns a frames-list index into an entry, so an index of -1 becomes entry 0.
  if (ACode.isEmpty() || !gFramesList) return 0;
  return gFramesList->GetFrameIndex(ACode) + 1;
}

QString FrameEntryCode(int AEntry) {
  // Entry 0 and negative rows (currentRow is -1 with nothing selected) give an empty code, meaning
  // no frame.
  if (AEntry <= 0 || !gFramesList) return QString();
  return gFramesList->GetFrameCode(AEntry - 1);
}

// The widgets are built inside QivBuildComponents before FormCreate, which needs the list and the
// preview panel to exist.
TfFrameList::TfFrameList(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fFrameList"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfFrameList::~TfFrameList() {
  // The preview is the form's own; it goes before the panels it sits on.
  delete FMovingImage;
  FMovingImage = nullptr;
}

void TfFrameList::CreateComponents() {
  // Fixed client size; every child below is placed at absolute pixel positions inside it.
  setFixedSize(489, 435);
  FormCfg = new TqivFormCfg_PV(this);
  // The window caption comes from the language table by key.
  FormCfg->CaptionKey()->SetKey(1127);

  lblSelect = NewLabel(this, "lblSelect", 1128, QRect(10, 8, 300, 18));
  lstFrame = new TqivListBox_PV(this);
  lstFrame->setObjectName(QStringLiteral("lstFrame"));
  lstFrame->setGeometry(10, 28, 150, 261);
  panPreview = new TqivPanel_PV(this);
  panPreview->setObjectName(QStringLiteral("panPreview"));
  panPreview->setGeometry(168, 28, 311, 261);
  panPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  panColors = new TqivPanel_PV(this);
  panColors->setObjectName(QStringLiteral("panColors"));
  panColors->setGeometry(10, 296, 469, 88);
  panColors->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  chkPersoColors = new TqivCheckBox_PV(panColors);
  chkPersoColors->setObjectName(QStringLiteral("chkPersoColors"));
  chkPersoColors->CaptionKey()->SetKey(1485);
  chkPersoColors->setGeometry(8, 6, 455, 20);

  // Two rows of labelled colour buttons.
  auto colour = [this](const char* lname, int key, const char* bname, int x, int y, TqivLabel_PV*& label,
                       TqivButtonColor_PV*& button) {
    // Each label sits 2 pixels below its button's top, and the button starts at x + 98, just past
    // the 96-pixel label.
    label = NewLabel(panColors, lname, key, QRect(x, y + 2, 96, 18));
    button = new TqivButtonColor_PV(panColors);
    button->setObjectName(QLatin1String(bname));
    button->move(x + 98, y);
    // Every colour button has the same handler, which copies all five button colours into the
    // preview.
    connect(button, &TqivButtonColor_PV::Click, this, [this] { Guarded([this] { btnColorClick(); }); });
  };
  colour("lblBorderColor", 1480, "btnBorderColor", 8, 32, lblBorderColor, btnBorderColor);
  colour("lblDropColor", 1481, "btnDropColor", 8, 58, lblDropColor, btnDropColor);
  colour("lblDescColor", 1482, "btnDescColor", 162, 32, lblDescColor, btnDescColor);
  colour("lblTitleColor", 1483, "btnTitleColor", 316, 32, lblTitleColor, btnTitleColor);
  colour("lblValueColor", 1484, "btnValueColor", 316, 58, lblValueColor, btnValueColor);

  btnOk = NewButton(this, "btnOk", 1125, QRect(293, 398, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 1126, QRect(389, 398, 90, 27));

  // currentRowChanged fires for keyboard moves as well as clicks; a double click accepts the
  // dialog at once.
  connect(lstFrame, &QListWidget::currentRowChanged, this, [this] { Guarded([this] { lstFrameClick(); }); });
  connect(lstFrame, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { lstFrameDblClick(); }); });
  connect(chkPersoColors, &QCheckBox::toggled, this, [this] { Guarded([this] { chkPersoColorsClick(); }); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  // Cancel closes with mrCancel through btnSelectColor.
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnSelectColor(); });
}

void TfFrameList::FormCreate() {
  // Returns at once on a form already created, so a second call does not build a second preview.
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  FFrameCode.clear();
  FIsChecking = false;
  {
    // Unchecked without signals: chkPersoColorsClick would call UpdatePreview, which uses
    // FMovingImage before CreatePreview has made it.
    const QSignalBlocker block(chkPersoColors);
    chkPersoColors->setChecked(false);
  }
  CreatePreview();
  // Colour buttons start disabled, as custom colours start off.
  SetColorsStates();
}

void TfFrameList::CreatePreview() {
  {
    // Blocked so filling the list and selecting row 0 do not call UpdatePreview while FMovingImage
    // is still null.
    const QSignalBlocker block(lstFrame);
    lstFrame->clear();
    lstFrame->addItems(FrameEntries());
    lstFrame->setCurrentRow(0);
  }
  // Owned by the form and then placed on panPreview; with an owner, the control also deletes
  // itself when the form is destroyed.
  FMovingImage = new TMovingImage(this);
  FMovingImage->setObjectName(QStringLiteral("FMovingImage"));
  FMovingImage->setParent(panPreview);
  // A preview only: it cannot be moved, edited or open the properties window, and its detail panel
  // is kept open.
  FMovingImage->SetCanBeMoved(false);
  FMovingImage->SetCanBeEdited(false);
  FMovingImage->SetCanShowPropWindow(false);
  FMovingImage->SetDetailShowed(true);
  FMovingImage->SetEnabledShowDetail(true);
  FMovingImage->SetLockHideDetail(true);
  FMovingImage->SetInfoDesc(gQivLang.Text(kSampleDescription));
  // Today's date as a whole day number, for the sample caption.
  FMovingImage->SetInfoDate(delphi::Trunc(delphi::DateTimeToDouble(seams::Clock().Now())));
  FMovingImage->SetInfoPlace(gQivLang.Text(kSamplePlace));
  FMovingImage->SetInfoBy(gQivLang.Text(kSampleBy));
  FMovingImage->SetPictureID(-1);
  FMovingImage->StorePictureName(kSamplePicture);
  FMovingImage->SetImagesDir(QString());
  FMovingImage->SetPath(GetProgramFolder());
  FMovingImage->SetPicturePath(GetProgramFolder() + kSamplePicture);
  FMovingImage->SetCanUpdateGraphic(true);
  // 5-pixel margins on the left, top and right; 50 pixels are left free below.
  FMovingImage->SetBounds(5, 5, panPreview->width() - 10, panPreview->height() - 50);
  FMovingImage->show();
  // The picture is drawn only now that SetCanUpdateGraphic has allowed it; then the detail panel
  // is opened.
  FMovingImage->UpdateGraphic();
  FMovingImage->ShowDetail();
}

void TfFrameList::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  // The detail panel is asked for again each time the form shows; failures become a message.
  Guarded([this] {
    if (FMovingImage) FMovingImage->ShowDetail();
  });
}

QList<TqivButtonColor_PV*> TfFrameList::ColorButtons() const {
  return {btnBorderColor, btnDropColor, btnDescColor, btnTitleColor, btnValueColor};
}

void TfFrameList::UpdatePreview() {
  // Puts the preview back on panPreview whenever it has another parent.
  if (FMovingImage->parentWidget() != panPreview) {
    FMovingImage->setParent(panPreview);
    FMovingImage->show();
  }
  // The current row decides the frame, so FFrameCode follows the list rather than what
  // SetFrameCode was given; an unknown code ends as empty.
  FFrameCode = FrameEntryCode(lstFrame->currentRow());
  FMovingImage->SetInfoFrame(FFrameCode);
  // UpdateGraphic may give the preview the frame's own colours; the branch below then either
  // overrides them with the buttons' colours or copies them to the buttons.
  FMovingImage->UpdateGraphic();
  if (GetPersoColor())
    SetColors();
  else
    ReadColors();
}

void TfFrameList::SetFrameCode(const QString& Value) {
  FFrameCode = Value;
  {
    const QSignalBlocker block(lstFrame);
    // Blocked so UpdatePreview runs once, from the line below, and not also from
    // currentRowChanged.
    lstFrame->setCurrentRow(FrameEntryIndex(Value));
  }
  UpdatePreview();
}

void TfFrameList::ReadColors() {
  // Does nothing while custom colours are on, so the user's chosen colours are kept.
  if (GetPersoColor()) return;
  btnBorderColor->SetColor(FMovingImage->BorderColor());
  btnDescColor->SetColor(FMovingImage->DescriptionColor());
  // The drop colour button shows the detail panel's background, which SetColors writes back
  // through SetColor.
  btnDropColor->SetColor(FMovingImage->DetailBgColor());
  btnTitleColor->SetColor(FMovingImage->TitleCaptionColor());
  btnValueColor->SetColor(FMovingImage->ValueCaptionColor());
}

void TfFrameList::SetColors() {
  if (!GetPersoColor()) return;
  FMovingImage->SetBorderColor(btnBorderColor->Color());
  FMovingImage->SetDescriptionColor(btnDescColor->Color());
  FMovingImage->SetColor(btnDropColor->Color());
  FMovingImage->SetTitleCaptionColor(btnTitleColor->Color());
  FMovingImage->SetValueCaptionColor(btnValueColor->Color());
}

bool TfFrameList::GetPersoColor() const { return chkPersoColors->isChecked(); }

void TfFrameList::SetPersoColor(bool Value) {
  // Not blocked: a real change also fires toggled and so runs chkPersoColorsClick, which refreshes
  // the preview when custom colours go off.
  chkPersoColors->setChecked(Value);
  SetColorsStates();
}

void TfFrameList::SetColorsStates() {
  const bool on = GetPersoColor();
  for (TqivButtonColor_PV* b : ColorButtons()) b->SetEnabled(on);
  for (TqivLabel_PV* l : {lblBorderColor, lblDropColor, lblDescColor, lblTitleColor, lblValueColor})
    l->setEnabled(on);
}

TColor TfFrameList::GetDescColor() const { return btnDescColor->Color(); }
TColor TfFrameList::GetTitleColor() const { return btnTitleColor->Color(); }
TColor TfFrameList::GetValueColor() const { return btnValueColor->Color(); }
TColor TfFrameList::GetDropColor() const { return btnDropColor->Color(); }
TColor TfFrameList::GetBorderColor() const { return btnBorderColor->Color(); }

void TfFrameList::SetDescColor(TColor Value) {
  // Ignored while custom colours are off, which is why SetPersoColor has to come before the colour
  // setters.
  if (GetPersoColor()) btnDescColor->SetColor(Value);
}
void TfFrameList::SetTitleColor(TColor Value) {
  if (GetPersoColor()) btnTitleColor->SetColor(Value);
}
void TfFrameList::SetValueColor(TColor Value) {
  if (GetPersoColor()) btnValueColor->SetColor(Value);
}
void TfFrameList::SetDropColor(TColor Value) {
  if (GetPersoColor()) btnDropColor->SetColor(Value);
}
void TfFrameList::SetBorderColor(TColor Value) {
  if (GetPersoColor()) btnBorderColor->SetColor(Value);
}

void TfFrameList::lstFrameClick() { UpdatePreview(); }

void TfFrameList::lstFrameDblClick() { done(mrOk); }

void TfFrameList::btnOkClick() { done(mrOk); }

void TfFrameList::btnSelectColor() { done(mrCancel); }

void TfFrameList::chkPersoColorsClick() {
  // FIsChecking stops re-entry if this handler's own work toggles the box again; the catch clears
  // it before rethrowing, so one failure does not lock the handler.
  if (FIsChecking) return;
  FIsChecking = true;
  try {
    SetColorsStates();
    // Without custom colours the frame's own come back.
    if (!GetPersoColor()) UpdatePreview();
  } catch (...) {
    FIsChecking = false;
    throw;
  }
  FIsChecking = false;
}

// A change to any one button copies all five colours.
void TfFrameList::btnColorClick() { SetColors(); }

// Escape cancels after the base form's own escape handling.
void TfFrameList::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  btnSelectColor();
}
