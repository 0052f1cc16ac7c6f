/*
 * Builds and runs two modal property windows: one for the data module's current album row and one
 * for its current page row, each editing that row in place through data-bound controls.
 * Construction lays out the controls, and FormCreate then copies the row into the unbound ones,
 * putting the table into edit mode when it was browsing. On each program-initiated show, empty
 * information lines are folded away. Save validates, writes the unbound choices into the row, then
 * posts and commits; cancel cancels the row and rolls back. The page window also imports a
 * background picture under a pending name, previews its thumbnail, and keeps or drops it when the
 * window ends.
 */
#include "wnd/album/AlbumProp.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <exception>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PassCode.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/PictureImport.h"
#include "wnd/album/PassCodeDialogs.h"

namespace {
// Picture index passed to SetBandBitmap by both windows.
constexpr int kBandPicture = 3;
// Left edge of the label and field column; information lines indent 8 pixels from it, and the
// page's background controls sit at offsets from it.
constexpr int kLeft = 72;

// Key 0 is used for the information lines, whose text the caller sets after construction.
TqivLabel_PV* NewLabel(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivLabel_PV>(parent, name, key, r);
}

TqivButton_PV* NewButton(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivButton_PV>(parent, name, key, r);
}

// The whole font is copied and set back, so only the weight changes.
void MakeBold(QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

// The memo keeps Enter for its own new lines.
bool MemoHasFocus(QWidget* memo) { return memo && (memo->hasFocus() || memo->window()->focusWidget() == memo); }

// Runs a handler at the window's boundary: nothing thrown goes further.
template <class F>
void Guarded(F&& f) {
  // Only std::exception is caught and turned into a message box; the handler's remaining steps
  // after the throw are skipped.
  try {
    f();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}
}  // namespace

// ================================================================== TfAlbumProp

namespace {
// A new album or page has nothing to tell yet: no heading over empty lines,
// and the buttons come up under the last control above them.
void ShowInformationIfAny(QWidget* AForm, QWidget* AHeading, const QList<TqivLabel_PV*>& ALines,
                          const QWidget* AAbove, QWidget* ASave, QWidget* ACancel) {
  // informed is true when at least one line has text; the caller always passes three lines, so
  // ALines.last() below has a row.
  const bool informed = std::any_of(ALines.begin(), ALines.end(), [](const QLabel* l) { return !l->text().isEmpty(); });
  // The function returns when the heading's visibility already matches, so a later show or a form
  // already laid out for its text leaves the buttons where they are.
  if (AHeading->isHidden() != informed) return;
  AHeading->setVisible(informed);
  for (TqivLabel_PV* l : ALines) l->setVisible(informed);
  // QRect::bottom is top + height - 1. In the album window with no text, the buttons go to 184 +
  // 72 - 1 + 11 = 266, just under the description memo; with text, they go to 314 + 16 - 1 + 15 =
  // 344.
  const int buttonsTop = informed ? ALines.last()->geometry().bottom() + 15 : AAbove->geometry().bottom() + 11;
  // The gap under the buttons is measured before they move, so the form keeps it. For the album
  // window it is 382 - 370 - 1 = 11, and the folded form becomes 266 + 27 + 11 = 304 high.
  const int bottomMargin = AForm->height() - ASave->geometry().bottom() - 1;
  ASave->move(ASave->x(), buttonsTop);
  ACancel->move(ACancel->x(), buttonsTop);
  AForm->resize(AForm->width(), buttonsTop + ASave->height() + bottomMargin);
}
}  // namespace

// The controls must exist before FormCreate, because FormCreate reads the row into them.
TfAlbumProp::TfAlbumProp(QWidget* parent) : TfSkinFormVBand(parent) {
  setObjectName(QStringLiteral("fAlbumProp"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

// The name, category and description controls are bound to dsibAlbum fields. The read-only and
// pass-code boxes are unbound: FormCreate fills them and btnSaveClick writes them back.
void TfAlbumProp::CreateComponents() {
  resize(470, 382);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(672);
  TDM& dm = *DM;

  lblTitle = NewLabel(this, "lblTitle", 512, QRect(kLeft, 12, 380, 16));
  dxAlbumName = new TqivDBEdit_PV(this);
  dxAlbumName->setObjectName(QStringLiteral("dxAlbumName"));
  dxAlbumName->setGeometry(kLeft, 30, 384, 22);
  dxAlbumName->SetDataSource(&dm.dsibAlbum);
  dxAlbumName->SetDataField(QStringLiteral("NAME"));

  lblCategory = NewLabel(this, "lblCategory", 513, QRect(kLeft, 60, 380, 16));
  cboCategory = new TqivDBComboBox_PV(this);
  cboCategory->setObjectName(QStringLiteral("cboCategory"));
  cboCategory->setGeometry(kLeft, 78, 260, 22);
  // Editable, so a category that is not in the themes list can be typed.
  cboCategory->setEditable(true);
  cboCategory->SetDataSource(&dm.dsibAlbum);
  cboCategory->SetDataField(QStringLiteral("ALBUMTHEME"));

  chkReadOnly = new TqivCheckBox_PV(this);
  chkReadOnly->setObjectName(QStringLiteral("chkReadOnly"));
  chkReadOnly->CaptionKey()->SetKey(514);
  chkReadOnly->setGeometry(kLeft, 110, 384, 20);
  chkPassword = new TqivCheckBox_PV(this);
  chkPassword->setObjectName(QStringLiteral("chkPassword"));
  chkPassword->CaptionKey()->SetKey(515);
  chkPassword->setGeometry(kLeft, 134, 210, 20);
  btnSetPwd = NewButton(this, "btnSetPwd", 516, QRect(286, 131, 170, 26));

  lblComment = NewLabel(this, "lblComment", 517, QRect(kLeft, 166, 380, 16));
  dxAlbumDesc = new TqivDBMemo_PV(this);
  dxAlbumDesc->setObjectName(QStringLiteral("dxAlbumDesc"));
  dxAlbumDesc->setGeometry(kLeft, 184, 384, 72);
  dxAlbumDesc->SetDataSource(&dm.dsibAlbum);
  dxAlbumDesc->SetDataField(QStringLiteral("DESCRIPTION"));

  lblInformation = NewLabel(this, "lblInformation", 518, QRect(kLeft, 264, 380, 16));
  MakeBold(lblInformation);
  lblInformation1 = NewLabel(this, "lblInformation1", 0, QRect(kLeft + 8, 282, 376, 16));
  lblInformation2 = NewLabel(this, "lblInformation2", 0, QRect(kLeft + 8, 298, 376, 16));
  lblInformation3 = NewLabel(this, "lblInformation3", 0, QRect(kLeft + 8, 314, 376, 16));
  // Information text is shown literally, never read as rich text.
  for (TqivLabel_PV* l : {lblInformation1, lblInformation2, lblInformation3}) l->setTextFormat(Qt::PlainText);

  btnSave = NewButton(this, "btnSave", 520, QRect(270, 344, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 519, QRect(366, 344, 90, 27));

  // Each handler runs inside Guarded, so an exception from the data module becomes a message
  // instead of escaping the slot.
  connect(chkPassword, &QCheckBox::clicked, this, [this] { Guarded([this] { chkPasswordClick(); }); });
  connect(btnSetPwd, &QPushButton::clicked, this, [this] { Guarded([this] { SetPassword(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
}

void TfAlbumProp::FormCreate() {
  // A second call does nothing once the form is created.
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(kBandPicture);
  TDM& dm = *DM;
  // Only the exact value "T" ticks the read-only box.
  chkReadOnly->setChecked(dm.ibAlbumREADONLY->AsString() == QLatin1String("T"));
  // The box shows whether a pass-code hash is stored, not the hash itself.
  chkPassword->setChecked(!dm.ibAlbumPASSWORD->AsString().isEmpty());
  // Edit is started only from browse mode, so a row the caller is inserting stays an insert and
  // the later post creates it.
  if (dm.ibAlbum.State() == dsBrowse) dm.ibAlbum.Edit();
  QStringList themes;
  dm.LoadThemesList(themes, true);
  // The category is read before clear() and set back after addItems, so the row's value stays
  // shown even when the themes list lacks it.
  const QString current = dm.ibAlbumALBUMTHEME->AsString();
  cboCategory->clear();
  cboCategory->addItems(themes);
  cboCategory->SetText(current);
}

void TfAlbumProp::showEvent(QShowEvent* e) {
  // A spontaneous show, such as one from the window system, does not re-lay the form.
  if (!e->spontaneous())
    ShowInformationIfAny(this, lblInformation, {lblInformation1, lblInformation2, lblInformation3}, dxAlbumDesc,
                         btnSave, btnCancel);
  TfSkinFormVBand::showEvent(e);
  dxAlbumName->setFocus();
  // chkPasswordClick opens the dialog only after this flag is set.
  FShown = true;
}

// Cancel and the data-bound fields stay enabled. Because btnSaveClick returns while btnSave is
// disabled, Enter cannot save either.
void TfAlbumProp::DisactiveControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{btnSave, btnSetPwd, chkPassword, chkReadOnly}) w->setEnabled(false);
}

// This runs after the click has toggled the box, so isChecked gives the new state.
void TfAlbumProp::chkPasswordClick() {
  // Ticking the box asks for the code at once; unticking clears it on save.
  if (FShown && chkPassword->isChecked()) SetPassword();
}

// On OK the row gets HashPassCode of the first entry field; any other result leaves the row alone.
// In both cases the box is reset from the stored field, so ticking and then cancelling the dialog
// unticks the box again when no code was stored.
void TfAlbumProp::SetPassword() {
  TDM& dm = *DM;
  TfChgPwd dlg(this);
  if (seams::Ui().ExecModal(&dlg) == mrOk) {
    if (dm.ibAlbum.State() == dsBrowse) dm.ibAlbum.Edit();
    dm.ibAlbumPASSWORD->SetAsString(HashPassCode(dlg.edFirst->text()));
  }
  chkPassword->setChecked(!dm.ibAlbumPASSWORD->AsString().isEmpty());
}

// The checks run in order: button enabled, name not taken, name not blank. Each failure shows a
// tip, moves focus to the name and leaves the row in edit.
void TfAlbumProp::btnSaveClick() {
  if (!btnSave->isEnabled()) return;
  TDM& dm = *DM;
  const QString name = dxAlbumName->text();
  // The album's own key is passed, so the check does not match the row against itself.
  if (dm.IsAlbumNameExists(name, dm.ibAlbumALBUM_KEY->AsInteger())) {
    ShowTips(TYPE_MSG_WARNING, delphi::Format(gQivLang.Text(1027), {name}), 0x8000026, false);
    dxAlbumName->setFocus();
    return;
  }
  // Trim makes a name of only spaces count as blank.
  if (delphi::Trim(name).isEmpty()) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(230), 0x800000E, false);
    dxAlbumName->setFocus();
    return;
  }
  if (dm.ibAlbum.State() == dsBrowse) dm.ibAlbum.Edit();
  dm.ibAlbumREADONLY->SetAsString(chkReadOnly->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
  // An unticked box clears the hash; a ticked box keeps whatever SetPassword stored.
  if (!chkPassword->isChecked()) dm.ibAlbumPASSWORD->SetAsString(QString());
  // The post must come before Commit. done(mrOk) comes last, so a throw here leaves the window
  // open and shows the message through Guarded.
  dm.ibAlbum.Post();
  dm.Commit();
  done(mrOk);
}

void TfAlbumProp::btnCancelClick() {
  TDM& dm = *DM;
  if (dm.ibAlbum.State() == dsEdit) {
    dm.ibAlbum.Cancel();
    // The record number is taken after Cancel and restored after Rollback, so the edited album is
    // current again. An inserted row has no position to return to, so the other branch skips this.
    const int recNo = dm.ibAlbum.RecNo();
    dm.Rollback();
    dm.ibAlbum.SetRecNo(recNo);
  } else {
    dm.ibAlbum.Cancel();
    dm.Rollback();
  }
  done(mrCancel);
}

// The base handling runs first; the save happens only when the description memo does not have
// focus.
void TfAlbumProp::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  if (MemoHasFocus(dxAlbumDesc)) return;
  Guarded([this] { btnSaveClick(); });
}

void TfAlbumProp::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  Guarded([this] { btnCancelClick(); });
}

// Escape and the close button both end in btnCancelClick, which always calls done(mrCancel).
void TfAlbumProp::reject() { Guarded([this] { btnCancelClick(); }); }

// ================================================================== TfPageProp

namespace {
// Largest size of the preview frame. FormCreate records it as the thumbnail limit before
// SetThumbnails shrinks the frame.
constexpr int kPreviewWidth = 92;
constexpr int kPreviewHeight = 58;
}  // namespace

TfPageProp::TfPageProp(QWidget* parent) : TfSkinFormVBand(parent) {
  setObjectName(QStringLiteral("fPageProp"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfPageProp::CreateComponents() {
  resize(470, 400);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(679);
  TDM& dm = *DM;

  lblTitle = NewLabel(this, "lblTitle", 512, QRect(kLeft, 12, 380, 16));
  dxPageName = new TqivDBEdit_PV(this);
  dxPageName->setObjectName(QStringLiteral("dxPageName"));
  dxPageName->setGeometry(kLeft, 30, 384, 22);
  dxPageName->SetDataSource(&dm.dsibPage);
  dxPageName->SetDataField(QStringLiteral("NAME"));

  lblComment = NewLabel(this, "lblComment", 517, QRect(kLeft, 60, 380, 16));
  dxDescPage = new TqivDBMemo_PV(this);
  dxDescPage->setObjectName(QStringLiteral("dxDescPage"));
  dxDescPage->setGeometry(kLeft, 78, 384, 72);
  dxDescPage->SetDataSource(&dm.dsibPage);
  dxDescPage->SetDataField(QStringLiteral("DESCRIPTION"));

  lblBackground = NewLabel(this, "lblBackground", 1462, QRect(kLeft, 160, 380, 16));
  cboBackground = new TqivComboBox_PV(this);
  cboBackground->setObjectName(QStringLiteral("cboBackground"));
  cboBackground->setGeometry(kLeft, 178, 150, 22);
  cboBackground->SetDropDownList(true);
  // The two caption keys give items 0 and 1, which the rest of the class treats as colour and
  // picture.
  cboBackground->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1299"), QStringLiteral("1300")});
  cboBackground->SetItemsActiveLink(true);
  lblBackground->setBuddy(cboBackground);

  btnBackColor = new TqivButtonColor_PV(this);
  btnBackColor->setObjectName(QStringLiteral("btnBackColor"));
  btnBackColor->setGeometry(kLeft + 160, 178, 80, 22);

  // The frame takes the colour button's place; ShowBackgroundMode shows one or the other.
  panBackground = new QFrame(this);
  panBackground->setObjectName(QStringLiteral("panBackground"));
  panBackground->setGeometry(kLeft + 160, 178, kPreviewWidth, kPreviewHeight);
  panBackground->setFrameShape(QFrame::Box);
  panBackground->setCursor(Qt::PointingHandCursor);
  imgBackground = new TqivImage_PV(panBackground);
  imgBackground->setObjectName(QStringLiteral("imgBackground"));
  imgBackground->setGeometry(2, 2, kPreviewWidth - 4, kPreviewHeight - 4);
  imgBackground->SetStretch(true);
  // Both the frame and the image inside it are filtered, so a left click on either one reaches
  // SelectBackground.
  panBackground->installEventFilter(this);
  imgBackground->installEventFilter(this);

  lblBackDraw = NewLabel(this, "lblBackDraw", 1461, QRect(kLeft + 270, 160, 114, 16));
  cboBackDraw = new TqivComboBox_PV(this);
  cboBackDraw->setObjectName(QStringLiteral("cboBackDraw"));
  cboBackDraw->setGeometry(kLeft + 270, 178, 114, 22);
  cboBackDraw->SetDropDownList(true);
  cboBackDraw->SetItemsKey(
      {QStringLiteral("ComboBox"), QStringLiteral("1458"), QStringLiteral("1459"), QStringLiteral("1460")});
  cboBackDraw->SetItemsActiveLink(true);
  lblBackDraw->setBuddy(cboBackDraw);

  lblInformation = NewLabel(this, "lblInformation", 518, QRect(kLeft, 280, 380, 16));
  MakeBold(lblInformation);
  lblInformation1 = NewLabel(this, "lblInformation1", 0, QRect(kLeft + 8, 298, 376, 16));
  lblInformation2 = NewLabel(this, "lblInformation2", 0, QRect(kLeft + 8, 314, 376, 16));
  lblInformation3 = NewLabel(this, "lblInformation3", 0, QRect(kLeft + 8, 330, 376, 16));
  for (TqivLabel_PV* l : {lblInformation1, lblInformation2, lblInformation3}) l->setTextFormat(Qt::PlainText);

  btnSave = NewButton(this, "btnSave", 503, QRect(270, 362, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 504, QRect(366, 362, 90, 27));

  // activated fires only on a user choice, so setting the index from code does not call
  // cboBackgroundChange.
  connect(cboBackground, qOverload<int>(&QComboBox::activated), this,
          [this] { Guarded([this] { cboBackgroundChange(); }); });
  connect(btnBackColor, &TqivButtonColor_PV::Click, this, [this] { Guarded([this] { btnBackColorClick(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
}

void TfPageProp::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(kBandPicture);
  FBackgroundFile.clear();
  // The starting size is kept as the limit because SetThumbnails resizes the frame itself. Without
  // this, each preview would be bounded by the one before it.
  FMaxThumbWidth = panBackground->width();
  FMaxThumbHeight = panBackground->height();
  // Shown before the window is, so that its size is right at once.
  SetBackgroundControls();
}

void TfPageProp::showEvent(QShowEvent* e) {
  if (!e->spontaneous())
    ShowInformationIfAny(this, lblInformation, {lblInformation1, lblInformation2, lblInformation3}, panBackground,
                         btnSave, btnCancel);
  TfSkinFormVBand::showEvent(e);
  // The controls are refreshed from the row on every show. The stretch field maps "T" to item 1,
  // "M" to item 2 and anything else to item 0, the reverse of btnSaveClick's table.
  Guarded([this] {
    SetBackgroundControls();
    const QString mode = DM->ibPageBGPICTSTRECH->AsString();
    cboBackDraw->setCurrentIndex(mode == QLatin1String("T") ? 1 : mode == QLatin1String("M") ? 2 : 0);
  });
  // Cancel stays disabled while AllowCancel is off; reject, Escape and closeEvent follow the same
  // flag.
  btnCancel->setEnabled(AllowCancel());
  dxPageName->setFocus();
}

// Example: a 120×80 thumbnail in a 92×58 panel fits within 90×56. The loop runs through 114×76,
// 108×72, 102×68, 96×64, 91×60 and 86×57, and stops at 81×54. A thumbnail that already fits is
// returned unchanged and never enlarged; a zero side also ends the loop.
QSize TfPageProp::PreviewSize(const QSize& AThumb, const QSize& APanel) {
  int w = AThumb.width(), h = AThumb.height();
  while ((w > APanel.width() - 2 || h > APanel.height() - 2) && w > 0 && h > 0) {
    w = int(delphi::Trunc(w * 0.95));
    h = int(delphi::Trunc(h * 0.95));
  }
  return QSize(w, h);
}

void TfPageProp::ShowBackgroundMode(bool APicture) {
  btnBackColor->setVisible(!APicture);
  panBackground->setVisible(APicture);
  lblBackDraw->setVisible(APicture);
  cboBackDraw->setVisible(APicture);
}

// A stored picture path selects picture mode and becomes FBackgroundFile. Otherwise the stored
// colour, or PV_DEFAULT_PAGE_COLOR when the field is null, goes to the colour button.
void TfPageProp::SetBackgroundControls() {
  TDM& dm = *DM;
  ShowBackgroundMode(false);
  btnBackColor->hide();
  const QString file = dm.ibPageBGPICTPATH->AsString();
  if (!file.isEmpty()) {
    cboBackground->setCurrentIndex(1);
    // FBackgroundFile now equals the row's path, so DropUnsavedBackground leaves this file alone.
    FBackgroundFile = file;
    SetThumbnails(file);
    ShowBackgroundMode(true);
  } else {
    cboBackground->setCurrentIndex(0);
    FBackColor = TColor(dm.ibPageBGCOLOR->IsNull() ? PV_DEFAULT_PAGE_COLOR : dm.ibPageBGCOLOR->AsInteger());
    btnBackColor->SetColor(FBackColor);
    ShowBackgroundMode(false);
  }
}

void TfPageProp::cboBackgroundChange() {
  TDM& dm = *DM;
  // Switching to colour keeps FBackgroundFile, so switching back shows the chosen picture again.
  // Only btnSaveClick decides which one the row keeps.
  if (cboBackground->currentIndex() == 0) {
    FBackColor = TColor(dm.ibPageBGCOLOR->IsNull() ? PV_DEFAULT_PAGE_COLOR : dm.ibPageBGCOLOR->AsInteger());
    btnBackColor->SetColor(FBackColor);
    ShowBackgroundMode(false);
  } else {
    if (!FBackgroundFile.isEmpty()) SetThumbnails(FBackgroundFile);
    ShowBackgroundMode(true);
  }
}

void TfPageProp::SetThumbnails(const QString& AFile) {
  try {
    TDM& dm = *DM;
    // Only a bare file name from the images folder is accepted; anything else falls to the catch
    // below.
    if (!IsBareFileName(AFile)) throw std::runtime_error("not a file of the images folder");
    // A picture just chosen is still under its pending name.
    const QImage thumb = dm.GetThumbnail(dm.ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"), GetImageFileOnDisc(AFile));
    if (thumb.isNull()) throw std::runtime_error("no thumbnail");
    const QSize size = PreviewSize(thumb.size(), QSize(FMaxThumbWidth, FMaxThumbHeight));
    // The image and its frame shrink to the preview size, keeping a 2-pixel border on each side.
    imgBackground->setGeometry(2, 2, size.width(), size.height());
    panBackground->resize(size.width() + 4, size.height() + 4);
    imgBackground->SetStretch(true);
    imgBackground->SetPicture(thumb);
  } catch (const std::exception&) {
    // Any std::exception from the block clears the preview and shows an error tip; nothing reaches
    // the caller.
    imgBackground->SetPicture(QImage());
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1301), 0x9000047, false);
  }
}

void TfPageProp::btnBackColorClick() {
  // The colour button has had its dialog: the row takes the colour chosen.
  TDM& dm = *DM;
  FBackColor = btnBackColor->Color();
  // Edit is started only from browse mode, so an inserted page stays an insert.
  if (dm.ibPage.State() == dsBrowse) dm.ibPage.Edit();
  dm.ibPageBGCOLOR->SetAsInteger(int(FBackColor));
}

void TfPageProp::BackgroundChoiceFailed() {
  // Without any picture the page goes back to its colour; a picture it
  // already has stays (saving a colour would delete it).
  if (!FBackgroundFile.isEmpty()) return;
  // Setting the index from code does not fire activated, so the change handler is called directly.
  cboBackground->setCurrentIndex(0);
  cboBackgroundChange();
}

void TfPageProp::SelectBackground() {
  if (cboBackground->currentIndex() == 0) {
    // In colour mode, the platform colour is converted to QColor for the dialog and back
    // afterwards; a cancelled dialog changes nothing.
    QColor c = wincolor::ToQColor(btnBackColor->Color());
    if (seams::Ui().ChooseColor(this, c)) {
      btnBackColor->SetColor(wincolor::FromQColor(c));
      btnBackColorClick();
    }
    return;
  }
  // The dialog opens in the main window's last background folder, or with no folder when there is
  // no main window.
  const QString dir = fMain ? fMain->LastBackPath() : QString();
  const QString chosen = seams::Ui().GetOpenFileName(
      this, gQivLang.Text(107).remove(QLatin1Char('&')), dir,
      PictureImportFilter());
  // An empty result means the dialog was cancelled; the page keeps its state.
  if (chosen.isEmpty()) return;
  // A chosen path that is not a regular file gets an error tip.
  if (!QFileInfo(chosen).isFile()) {
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1302), 0x9000048, false);
    BackgroundChoiceFailed();
    return;
  }
  // Decoded, reduced and stored as JPEG like any picture; an unreadable file
  // was explained and the page keeps what it had.
  const QString name = ImportBackgroundPicture(this, chosen);
  if (name.isEmpty()) {
    BackgroundChoiceFailed();
    return;
  }
  // A picture chosen earlier in this window and now replaced was never saved.
  DropUnsavedBackground();
  // The page's thumbnail follows the new file at its first request.
  SetThumbnails(name);
  // Set after DropUnsavedBackground, which needs the previous pending name in order to drop it.
  FBackgroundFile = name;
}

bool TfPageProp::eventFilter(QObject* watched, QEvent* e) {
  // A left-button release on the frame or the image is consumed; every other event goes to the
  // base filter.
  if ((watched == panBackground || watched == imgBackground) && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    Guarded([this] { SelectBackground(); });
    return true;
  }
  return TfSkinFormVBand::eventFilter(watched, e);
}

void TfPageProp::btnSaveClick() {
  if (!btnSave->isEnabled()) return;
  TDM& dm = *DM;
  // A blank or all-space name keeps the window open with a tip, before the row is touched.
  if (delphi::Trim(dxPageName->text()).isEmpty()) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(236), 0x800000D, false);
    dxPageName->setFocus();
    return;
  }
  if (dm.ibPage.State() == dsBrowse) dm.ibPage.Edit();
  const QString previous = dm.ibPageBGPICTPATH->AsString();
  const int pageKey = dm.ibPagePAGE_KEY->AsInteger();
  QString obsolete;  // the file the page no longer uses
  bool dropThumb = false;
  // Colour is saved when colour mode is chosen or there is no picture. Example: the row held a.jpg
  // and the user switches to colour. a.jpg becomes obsolete together with its thumbnail, the path
  // is cleared, and the button's colour is stored.
  if (cboBackground->currentIndex() == 0 || FBackgroundFile.isEmpty()) {
    if (!previous.isEmpty()) {
      obsolete = previous;
      dropThumb = true;
    }
    dm.ibPageBGPICTPATH->SetAsString(QString());
    dm.ibPageBGCOLOR->SetAsInteger(int(btnBackColor->Color()));
  } else {
    dm.ibPageBGPICTPATH->SetAsString(FBackgroundFile);
    // A different earlier file becomes obsolete; this branch never deletes the thumbnail.
    if (!previous.isEmpty() && previous != FBackgroundFile) obsolete = previous;
  }
  static const char* const kModes[] = {"F", "T", "M"};
  // Items 0, 1 and 2 store "F", "T" and "M"; qBound turns index -1 (no selection) into "F".
  dm.ibPageBGPICTSTRECH->SetAsString(QLatin1String(kModes[qBound(0, cboBackDraw->currentIndex(), 2)]));
  dm.ibPage.Post();
  dm.Commit();
  // After the commit the row names FBackgroundFile, so this drops a file only when colour mode
  // left a pending picture unsaved.
  DropUnsavedBackground();
  // The old picture goes only once the page no longer names it for good.
  if (!obsolete.isEmpty() && IsBareFileName(obsolete) && QFileInfo::exists(GetImageFilePath(obsolete))) {
    if (dropThumb) dm.DeleteThumb(pageKey, QStringLiteral("B"));
    DeleteImageFile(dm, obsolete);
  }
  // Cancelling is allowed again once the page has been saved.
  SetAllowCancel(true);
  done(mrOk);
}

void TfPageProp::DropUnsavedBackground() {
  // A file equal to the row's stored path belongs to the page and is kept.
  if (!FBackgroundFile.isEmpty() && FBackgroundFile != DM->ibPageBGPICTPATH->AsString())
    DropPendingImage(FBackgroundFile);
}

void TfPageProp::btnCancelClick() {
  // Nothing happens while cancelling is not allowed. Otherwise a pending picture is dropped, then
  // the row is cancelled and rolled back.
  if (!AllowCancel()) return;
  DropUnsavedBackground();
  TDM& dm = *DM;
  dm.ibPage.Cancel();
  dm.Rollback();
  done(mrCancel);
}

void TfPageProp::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  if (MemoHasFocus(dxDescPage)) return;
  Guarded([this] { btnSaveClick(); });
}

void TfPageProp::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  // Escape does nothing to the row while cancelling is not allowed.
  if (AllowCancel()) Guarded([this] { btnCancelClick(); });
}

void TfPageProp::reject() {
  // The window's close button and Escape: a new page must be saved first.
  if (!AllowCancel()) return;
  Guarded([this] { btnCancelClick(); });
}

void TfPageProp::closeEvent(QCloseEvent* e) {
  // A close is refused while cancelling is not allowed, unless the window has already ended with
  // mrOk.
  if (!AllowCancel() && result() != mrOk) {
    e->ignore();
    return;
  }
  TfSkinFormVBand::closeEvent(e);
}
