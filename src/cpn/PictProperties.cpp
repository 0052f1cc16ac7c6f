/*
 * Builds the picture properties window, moves a TPictPropData into and out of its fields, and
 * registers the window as the picture control's properties runner. The constructor creates every
 * widget, then FormCreate fills the frame list; LoadData puts a picture's state into the fields
 * and colour members, and SaveData reads them back after the window closed with mrOk. Width and
 * height edits are checked against the texts kept from opening, and the tag viewer handler is one
 * function-level static shared by every window.
 */
#include "cpn/PictProperties.h"

#include <QDateEdit>
#include <QTimer>

#include "cpn/FrameList.h"
#include "platform/ProgramLocale.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

namespace {

constexpr int kBandPicture = 3;
// Two columns: labels start at 72 and are 92 wide; fields run from 166 to 466, leaving 12 pixels
// to the 478-pixel window width.
constexpr int kLabelLeft = 72, kLabelWidth = 92;
constexpr int kFieldLeft = 166, kFieldWidth = 300;

// Empty until SetShowTagsHandler is called; btnExifClick then does nothing.
TShowTagsHandler& ShowTagsHandler() {
  static TShowTagsHandler handler;
  return handler;
}

// A std::exception thrown by the handler is shown to the user as a message instead of leaving the
// slot; other exception types pass through.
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

// A maxLength of 0 or below leaves the edit's own limit, as the width and height fields do.
TqivEdit_PV* NewEdit(QWidget* parent, const char* name, int maxLength, const QRect& r) {
  auto* e = new TqivEdit_PV(parent);
  e->setObjectName(QLatin1String(name));
  e->setGeometry(r);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QDate DayToDate(double ADay) { return delphi::DoubleToDateTime(ADay).date(); }
// Midnight is used, so a saved day carries no time of day.
double DateToDay(const QDate& ADate) { return delphi::DateTimeToDouble(QDateTime(ADate, QTime(0, 0))); }

}  // namespace

// FormCreate fills cboFrame, so it must run after the components exist.
TfPictProperties::TfPictProperties(QWidget* parent) : TfSkinFormVBand(parent) {
  setObjectName(QStringLiteral("fPictProperties"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfPictProperties::SetShowTagsHandler(TShowTagsHandler AHandler) { ShowTagsHandler() = std::move(AHandler); }

// The comment's Change and the Cancel button are connected directly; every other handler is
// wrapped in Guarded.
void TfPictProperties::CreateComponents() {
  setFixedSize(478, 357);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(681);

  lblDesc = NewLabel(this, "lblDesc", 505, QRect(kLabelLeft, 12, kLabelWidth, 18));
  edDesc = NewEdit(this, "edDesc", DESC_LENGTH, QRect(kFieldLeft, 10, kFieldWidth, 22));
  chkDate = new TqivCheckBox_PV(this);
  chkDate->setObjectName(QStringLiteral("chkDate"));
  chkDate->CaptionKey()->SetKey(506);
  chkDate->setGeometry(kLabelLeft, 38, kLabelWidth, 20);
  chkDate->setChecked(true);
  dpDate = new QDateEdit(this);
  dpDate->setObjectName(QStringLiteral("dpDate"));
  dpDate->setGeometry(kFieldLeft, 37, 130, 22);
  dpDate->setCalendarPopup(true);
  // The picker speaks the program's language, not the desktop's.
  const QLocale pickerLocale = ProgramLocale();
  dpDate->setLocale(pickerLocale);
  dpDate->setDisplayFormat(ShortDateFormat());
  lblPlace = NewLabel(this, "lblPlace", 507, QRect(kLabelLeft, 66, kLabelWidth, 18));
  edPlace = NewEdit(this, "edPlace", PLACE_LENGTH, QRect(kFieldLeft, 64, kFieldWidth, 22));
  lblBy = NewLabel(this, "lblBy", 508, QRect(kLabelLeft, 93, kLabelWidth, 18));
  edBy = NewEdit(this, "edBy", BY_LENGTH, QRect(kFieldLeft, 91, kFieldWidth, 22));
  lblComment = NewLabel(this, "lblComment", 1044, QRect(kLabelLeft, 120, kLabelWidth, 18));
  edComment = new TqivMemo_PV(this);
  edComment->setObjectName(QStringLiteral("edComment"));
  edComment->setGeometry(kFieldLeft, 118, kFieldWidth, 48);
  for (TqivEdit_PV* e : {edDesc, edPlace, edBy}) e->SetUseAutoUpper(true);
  edComment->SetUseAutoUpper(true);

  lblDimensions = NewLabel(this, "lblDimensions", 711, QRect(kLabelLeft, 175, kLabelWidth, 18));
  // No length limit is set; ValidSize decides what the width and height fields may hold.
  edWidth = NewEdit(this, "edWidth", 0, QRect(kFieldLeft, 173, 50, 22));
  lblWidth = NewLabel(this, "lblWidth", 709, QRect(kFieldLeft + 54, 175, 56, 18));
  edHeight = NewEdit(this, "edHeight", 0, QRect(kFieldLeft + 112, 173, 50, 22));
  lblHeight = NewLabel(this, "lblHeight", 710, QRect(kFieldLeft + 166, 175, 134, 18));

  lblFrame = NewLabel(this, "lblFrame", 1122, QRect(kLabelLeft, 203, kLabelWidth, 18));
  cboFrame = new TqivComboBox_PV(this);
  cboFrame->setObjectName(QStringLiteral("cboFrame"));
  // Forty pixels narrower than a field, leaving room for btnSelectFrame, which ends at 466 like
  // the other fields.
  cboFrame->setGeometry(kFieldLeft, 201, kFieldWidth - 40, 22);
  cboFrame->SetDropDownList(true);
  btnSelectFrame = NewButton(this, "btnSelectFrame", 1129, QRect(kFieldLeft + kFieldWidth - 36, 200, 36, 24));

  Panel1 = new TqivPanel_PV(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(kLabelLeft, 232, 394, 84);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblInformation = NewLabel(Panel1, "lblInformation", 509, QRect(6, 3, 380, 16));
  QFont bold = lblInformation->font();
  bold.setBold(true);
  lblInformation->setFont(bold);
  lblInformation1 = NewLabel(Panel1, "lblInformation1", 0, QRect(14, 19, 376, 15));
  lblInformation3 = NewLabel(Panel1, "lblInformation3", 0, QRect(14, 34, 376, 15));
  lblInformation4 = NewLabel(Panel1, "lblInformation4", 0, QRect(14, 49, 376, 15));
  lblInformation5 = NewLabel(Panel1, "lblInformation5", 0, QRect(14, 64, 376, 15));
  // Plain text, so facts about the file show as written, with no rich-text interpretation.
  for (TqivLabel_PV* l : {lblInformation1, lblInformation3, lblInformation4, lblInformation5})
    l->setTextFormat(Qt::PlainText);

  btnExif = NewButton(this, "btnExif", 850, QRect(kLabelLeft, 324, 110, 27));
  btnExif->HintKey()->SetKey(851);
  btnSave = NewButton(this, "btnSave", 510, QRect(280, 324, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 511, QRect(376, 324, 90, 27));

  connect(chkDate, &QCheckBox::clicked, this, [this] { Guarded([this] { chkDateClick(); }); });
  connect(edWidth, &TqivEdit_Lan::Exit, this, [this] { Guarded([this] { edWidthExit(); }); });
  connect(edHeight, &TqivEdit_Lan::Exit, this, [this] { Guarded([this] { edHeightExit(); }); });
  connect(edComment, &TqivMemo_Lan::Change, this, [this] { CutComment(); });
  connect(btnExif, &QPushButton::clicked, this, [this] { Guarded([this] { btnExifClick(); }); });
  connect(btnSelectFrame, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectFrameClick(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// A second call returns at once, so the list is not filled twice. Colours start at 0 and
// PersoColor false until LoadData, and the frame list starts at its first entry.
void TfPictProperties::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(kBandPicture);
  FPersoColor = false;
  FDescColor = FTitleColor = FValueColor = FDropColor = FBorderColor = 0;
  cboFrame->clear();
  cboFrame->addItems(FrameEntries());
  cboFrame->setCurrentIndex(0);
}

// Keeps the size texts shown at this moment as what CheckSize puts back; LoadData sets the same
// backups, so either order ends with the texts shown at opening.
void TfPictProperties::showEvent(QShowEvent* e) {
  TfSkinFormVBand::showEvent(e);
  if (edDesc->isEnabled()) edDesc->setFocus();
  FBackHeight = edHeight->text();
  FBackWidth = edWidth->text();
}

// An empty caption keeps the window title, a Date of 0 keeps the picker's date, and a frame index
// outside the list selects entry 0; the picker is hidden while the date is unchecked.
void TfPictProperties::LoadData(const TPictPropData& AData) {
  if (!AData.Caption.isEmpty()) setWindowTitle(AData.Caption);
  FImageFileName = AData.ImageFileName;
  FTagKey = AData.TagKey;
  FPersoColor = AData.PersoColor;
  FBorderColor = AData.BorderColor;
  FDescColor = AData.DescColor;
  FDropColor = AData.DropColor;
  FTitleColor = AData.TitleColor;
  FValueColor = AData.ValueColor;
  edDesc->setText(AData.Desc);
  edPlace->setText(AData.Place);
  edBy->setText(AData.By);
  edComment->SetText(AData.Comment);
  if (AData.Date != 0) dpDate->setDate(DayToDate(AData.Date));
  chkDate->setChecked(AData.DateChecked);
  dpDate->setVisible(AData.DateChecked);
  cboFrame->setCurrentIndex(AData.FrameIndex >= 0 && AData.FrameIndex < cboFrame->count() ? AData.FrameIndex : 0);
  btnSave->setEnabled(AData.SaveEnabled);
  edWidth->setText(AData.WidthText);
  edHeight->setText(AData.HeightText);
  FBackWidth = AData.WidthText;
  FBackHeight = AData.HeightText;
  lblInformation1->setText(AData.Information1);
  lblInformation3->setText(AData.Information3);
  lblInformation4->setText(AData.Information4);
  lblInformation5->setText(AData.Information5);
}

// The date is written even when unchecked, with DateChecked telling whether it counts. A comment
// longer than 255 characters is cut, and a current index of -1 is saved as 0. Size texts are
// written as typed, since btnSaveClick has checked them before mrOk.
void TfPictProperties::SaveData(TPictPropData& AData) const {
  AData.Desc = edDesc->text();
  AData.Place = edPlace->text();
  AData.By = edBy->text();
  AData.Comment = edComment->Text().left(COMMENT_LENGTH);
  AData.Date = DateToDay(dpDate->date());
  AData.DateChecked = chkDate->isChecked();
  AData.FrameIndex = cboFrame->currentIndex() < 0 ? 0 : cboFrame->currentIndex();
  AData.PersoColor = FPersoColor;
  AData.BorderColor = FBorderColor;
  AData.DescColor = FDescColor;
  AData.DropColor = FDropColor;
  AData.TitleColor = FTitleColor;
  AData.ValueColor = FValueColor;
  AData.WidthText = edWidth->text();
  AData.HeightText = edHeight->text();
}

// Surrounding spaces are trimmed and toInt rejects fractions and letters: "12.5" fails, " 9 "
// gives 9 and is too small, " 10 " passes.
bool TfPictProperties::ValidSize(const QString& AText) {
  bool ok = false;
  const int v = AText.trimmed().toInt(&ok);
  return ok && v >= MINIMUM_SIZE;
}

// The single shot has AEdit as its context, so it is dropped if the edit is destroyed first. A
// valid field leaves the backup alone, so the backup stays the text from opening.
bool TfPictProperties::CheckSize(TqivEdit_PV* AEdit, const QString& ABack, bool AFocus) {
  if (ValidSize(AEdit->text())) return true;
  AEdit->setText(ABack);
  if (AFocus) {
    // Focus goes back once the focus change under way is over.
    QTimer::singleShot(0, AEdit, [AEdit] { AEdit->setFocus(); });
  }
  return false;
}

// Runs on every change of the memo, so text pasted beyond 255 characters is cut at once.
void TfPictProperties::CutComment() {
  const QString text = edComment->Text();
  if (text.size() > COMMENT_LENGTH) edComment->SetText(text.left(COMMENT_LENGTH));
}

// Every click, checking or unchecking, resets the picker to today's date from the seams clock.
void TfPictProperties::chkDateClick() {
  dpDate->setVisible(chkDate->isChecked());
  dpDate->setDate(seams::Clock().Now().date());
}

void TfPictProperties::edWidthExit() { CheckSize(edWidth, FBackWidth, true); }

void TfPictProperties::edHeightExit() { CheckSize(edHeight, FBackHeight, true); }

void TfPictProperties::btnExifClick() {
  if (const TShowTagsHandler& show = ShowTagsHandler()) show(FTagKey, this);
}

// The frame window starts from the current frame and colours; only mrOk copies its choice back,
// and any other result leaves frame and colours as they were.
void TfPictProperties::btnSelectFrameClick() {
  TfFrameList frames(this);
  frames.SetFrameCode(FrameEntryCode(cboFrame->currentIndex()));
  frames.SetPersoColor(FPersoColor);
  frames.SetDescColor(FDescColor);
  frames.SetTitleColor(FTitleColor);
  frames.SetValueColor(FValueColor);
  frames.SetDropColor(FDropColor);
  frames.SetBorderColor(FBorderColor);
  frames.SetColors();
  if (seams::Ui().ExecModal(&frames) != mrOk) return;
  cboFrame->setCurrentIndex(FrameEntryIndex(frames.FrameCode()));
  FPersoColor = frames.PersoColor();
  FDescColor = frames.DescColor();
  FTitleColor = frames.TitleColor();
  FValueColor = frames.ValueColor();
  FDropColor = frames.DropColor();
  FBorderColor = frames.BorderColor();
}

// Width is checked first; when it fails, height is left unchecked and the window stays open.
void TfPictProperties::btnSaveClick() {
  if (!btnSave->isEnabled()) return;
  // The checks of the fields run again: Enter saves without leaving the
  // field being typed in.
  if (!CheckSize(edWidth, FBackWidth, true)) return;
  if (!CheckSize(edHeight, FBackHeight, true)) return;
  CutComment();
  done(mrOk);
}

void TfPictProperties::btnCancelClick() { done(mrCancel); }

// Closing the window by any reject path goes through btnCancelClick, so the result is mrCancel.
void TfPictProperties::reject() { btnCancelClick(); }

// The base handling runs first; Save then goes through the same disabled check and size checks as
// a click.
void TfPictProperties::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  // Enter in the comment starts a new line.
  if (edComment->hasFocus() || focusWidget() == edComment) return;
  Guarded([this] { btnSaveClick(); });
}

void TfPictProperties::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  if (AllowCancel()) btnCancelClick();
}

// Each run builds a new window on the stack, parented to the picture control, and destroys it on
// return; AData is written only on mrOk, and the modal result goes back to the control.
void InstallPictProperties(TShowTagsHandler AShowTags) {
  TfPictProperties::SetShowTagsHandler(std::move(AShowTags));
  TMovingImage::SetPictPropertiesRunner([](TMovingImage* AOwner, TPictPropData& AData) {
    TfPictProperties dlg(AOwner);
    dlg.LoadData(AData);
    const int result = seams::Ui().ExecModal(&dlg);
    if (result == mrOk) dlg.SaveData(AData);
    return result;
  });
}
