/*
 * Edits the program's settings row through data-aware controls bound to DM->dsibSetting. It also
 * handles a mail password kept outside the row, the skin name stored in the settings file, and
 * read-only file paths. FormCreate fills the controls and can already put the row into edit, for a
 * zero SMTP delay or through the quality radios on first show. The size and delay checks run when
 * the focus leaves those edits and again in btnSaveClick. Save posts and commits an edited row;
 * Cancel, Escape, reject and the destructor cancel it and roll back. Control handlers run inside
 * Guarded.
 */
#include "wnd/album/Settings.h"

#include <QApplication>
#include <QFont>
#include <QShowEvent>
#include <functional>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/MailAccount.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/publish/SendMail.h"

namespace {
// The lower limit enforced when leaving the delay edit; the wider save range below is checked only
// after that.
constexpr int kMinSmtpDelay = 25;
constexpr int kDefaultSmtpDelay = 25;
constexpr int kSaveMinSmtpDelay = 15;
constexpr int kSaveMaxSmtpDelay = 90;
constexpr int kMinImageSize = 25;
constexpr int kMaxImageSize = 100;
constexpr int kResolutionModerate = 800;
constexpr int kResolutionStandard = 1024;
constexpr int kResolutionHigh = 1280;
constexpr int kBandPicture = 5;
constexpr int kButtonsPicture = 1;
// Space left between a wrapped note and the row below it.
constexpr int kRowGap = 12;

// Creates a child control with its object name and geometry, so each caller only adds what
// differs.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->setObjectName(QLatin1String(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// Wrapped labels align to the top so that extra lines grow downward; single-line labels are
// centred vertically in their height.
TqivLabel_PV* MakeLabel(QWidget* parent, const char* name, int key, int x, int y, int w, int h = 16,
                        bool wrap = false) {
  auto* l = Make<TqivLabel_PV>(parent, name, x, y, w, h);
  l->CaptionKey()->SetKey(key);
  l->setWordWrap(wrap);
  l->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
  return l;
}

// Every edit made here shares the settings data source, so typing into any of them can put the
// same row into edit.
TqivDBEdit_PV* MakeDBEdit(QWidget* parent, const char* name, const char* field, int x, int y, int w) {
  auto* e = Make<TqivDBEdit_PV>(parent, name, x, y, w, 22);
  e->SetDataSource(&DM->dsibSetting);
  e->SetDataField(QLatin1String(field));
  return e;
}

// Runs a handler of the window's controls: nothing it throws crosses the event loop.
void Guarded(const std::function<void()>& handler) {
  // A std::exception shows its own what() text; anything else shows a fixed message.
  try {
    handler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
}

TqivTabSheet_PV* MakeSheet(TqivPageControl_PV* pages, const char* name, int key) {
  auto* t = new TqivTabSheet_PV(pages);
  t->setObjectName(QLatin1String(name));
  t->SetPageControl(pages);
  t->CaptionKey()->SetKey(key);
  return t;
}

// The check box's text is the skin's display name in the dictionary's language.
QString SkinDisplayName(const TSkinInfo& s) {
  // Falls back from the language-specific name to the default name and then to a dictionary text,
  // so the combo never gets an empty entry.
  QString name = gQivLang.LangCode() == lcFrench ? s.FrenchName : s.EnglishName;
  if (name.isEmpty()) name = s.DefaultName;
  if (name.isEmpty()) name = gQivLang.Text(967);
  return name;
}
}  // namespace

TfSettings::TfSettings(QWidget* parent) : TfSkinFormHBand(parent) {
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfSettings::~TfSettings() {
  // A window freed without Save or Cancel leaves nothing half edited.
  if (DM && DM->ibSetting.State() != dsBrowse && DM->ibSetting.State() != dsInactive) {
    try {
      DM->ibSetting.Cancel();
      DM->Rollback();
    } catch (...) {
    }
  }
}

void TfSettings::CreateComponents() {
  resize(480, 446);
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName(QStringLiteral("qivFormCfg"));
  qivFormCfg->CaptionKey()->SetKey(684);

  pagSheets = Make<TqivPageControl_PV>(this, "pagSheets", 8, 70, 464, 318);
  tabGeneral = MakeSheet(pagSheets, "tabGeneral", 621);
  tabMailBox = MakeSheet(pagSheets, "tabMailBox", 622);
  tabSkin = MakeSheet(pagSheets, "tabSkin", 966);
  tabResolution = MakeSheet(pagSheets, "tabResolution", 971);
  tabFiles = MakeSheet(pagSheets, "tabFiles", 1022);

  // ---- general
  lblUserName = MakeLabel(tabGeneral, "lblUserName", 618, 16, 20, 420);
  // Bound fields are named by their column in the settings row.
  edUserName = MakeDBEdit(tabGeneral, "edUserName", "SOFT_USER", 16, 40, 300);
  lblDefaultSize = MakeLabel(tabGeneral, "lblDefaultSize", 668, 16, 80, 420);
  edDefaultSize = MakeDBEdit(tabGeneral, "edDefaultSize", "IMG_SIZE_DEF", 16, 100, 60);
  lblDefaultSizeUnit = MakeLabel(tabGeneral, "lblDefaultSizeUnit", 669, 84, 103, 340);
  chkShowTips = Make<TqivDBCheckBox_PV>(tabGeneral, "chkShowTips", 16, 142, 420, 20);
  chkShowTips->CaptionKey()->SetKey(1451);
  // An empty setting means tips on.
  chkShowTips->ValueChecked = QStringLiteral("T;");
  chkShowTips->ValueUnchecked = QStringLiteral("F");
  chkShowTips->SetDataSource(&DM->dsibSetting);
  chkShowTips->SetDataField(QStringLiteral("SHOW_TIPS"));

  // ---- e-mail
  lblMailAddress = MakeLabel(tabMailBox, "lblMailAddress", 611, 16, 10, 420);
  edMailAddress = MakeDBEdit(tabMailBox, "edMailAddress", "MAIL", 16, 28, 424);
  lblMailHelp1 = MakeLabel(tabMailBox, "lblMailHelp1", 614, 16, 52, 424);
  lblMailHelp2 = MakeLabel(tabMailBox, "lblMailHelp2", 615, 16, 68, 424);
  lblMailSmtp = MakeLabel(tabMailBox, "lblMailSmtp", 612, 16, 94, 420);
  edMailSmtp = MakeDBEdit(tabMailBox, "edMailSmtp", "SMTP", 16, 112, 424);
  lblSmtpNote1 = MakeLabel(tabMailBox, "lblSmtpNote1", 946, 16, 136, 424);
  lblSmtpNote2 = MakeLabel(tabMailBox, "lblSmtpNote2", 947, 16, 152, 424);
  lblMailPass = MakeLabel(tabMailBox, "lblMailPass", 613, 16, 178, 420);
  edMailPass = Make<TqivEdit_PV>(tabMailBox, "edMailPass", 16, 196, 200, 22);
  edMailPass->setEchoMode(QLineEdit::Password);
  // Fixed height 30 here; LayoutMailPage later sizes it to the translated text.
  lblMailPassNote = MakeLabel(tabMailBox, "lblMailPassNote", 2911, 16, 220, 424, 30, true);
  lblDelay = MakeLabel(tabMailBox, "lblDelay", 616, 16, 255, 250);
  edMaxSMTPConnDelay = MakeDBEdit(tabMailBox, "edMaxSMTPConnDelay", "SMTP_DELAY", 270, 252, 50);
  lblDelayUnit = MakeLabel(tabMailBox, "lblDelayUnit", 617, 328, 255, 110);

  // ---- skin
  lblSkin = MakeLabel(tabSkin, "lblSkin", 965, 16, 16, 420);
  cboSkinThumb = Make<TqivComboBox_PV>(tabSkin, "cboSkinThumb", 16, 36, 250, 24);
  imgSkinThumb = Make<TqivImage_PV>(tabSkin, "imgSkinThumb", 16, 72, 190, 150);

  // ---- resolution
  lblQualityHead = MakeLabel(tabResolution, "lblQualityHead", 975, 16, 8, 424, 34, true);
  cboModQuality = Make<TqivRadioButton_PV>(tabResolution, "cboModQuality", 16, 48, 420, 20);
  cboModQuality->CaptionKey()->SetKey(981);
  lblModNote = MakeLabel(tabResolution, "lblModNote", 977, 36, 68, 404);
  cboStdQuality = Make<TqivRadioButton_PV>(tabResolution, "cboStdQuality", 16, 96, 420, 20);
  cboStdQuality->CaptionKey()->SetKey(980);
  lblStdNote = MakeLabel(tabResolution, "lblStdNote", 978, 36, 116, 404);
  cboHiFQuality = Make<TqivRadioButton_PV>(tabResolution, "cboHiFQuality", 16, 144, 420, 20);
  cboHiFQuality->CaptionKey()->SetKey(982);
  lblHiFNote = MakeLabel(tabResolution, "lblHiFNote", 979, 36, 164, 404);
  lblQualityNote = MakeLabel(tabResolution, "lblQualityNote", 983, 16, 200, 424, 50, true);

  // ---- files
  auto group = [this](const char* gname, int key, const char* lname, int y, TqivGroupBox_PV*& g,
                      TqivLabel_PV*& l) {
    g = Make<TqivGroupBox_PV>(tabFiles, gname, 8, y, 440, 58);
    g->CaptionKey()->SetKey(key);
    l = Make<TqivLabel_PV>(g, lname, 10, 24, 420, 20);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  };
  group("grpDatabaseFile", 1019, "lblDatabaseFile", 6, grpDatabaseFile, lblDatabaseFile);
  group("grpImageFolder", 1020, "lblImageFolder", 70, grpImageFolder, lblImageFolder);
  group("grpThumbnailsFile", 1021, "lblThumbnailsFile", 134, grpThumbnailsFile, lblThumbnailsFile);
  group("grpProgramFolder", 1486, "lblProgramFolder", 198, grpProgramFolder, lblProgramFolder);

  // ---- buttons
  panButtons = Make<TqivPanel_PV>(this, "panButtons", 0, 396, 480, 50);
  imgButtons = Make<TqivImage_PV>(panButtons, "imgButtons", 0, 0, 480, 50);
  btnSave = Make<TqivBitBtn_PV>(panButtons, "btnSave", 0, 12, 110, 27);
  btnSave->CaptionKey()->SetKey(619);
  btnSave->setDefault(true);
  btnCancel = Make<TqivBitBtn_PV>(panButtons, "btnCancel", 0, 12, 110, 27);
  btnCancel->CaptionKey()->SetKey(620);

  // Each handler is wrapped in Guarded, so an exception from the data layer becomes a message and
  // does not escape into the event loop.
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
  connect(cboSkinThumb, qOverload<int>(&QComboBox::activated), this,
          [this](int) { Guarded([this] { cboSkinThumbChange(); }); });
  for (TqivRadioButton_PV* r : {cboModQuality, cboStdQuality, cboHiFQuality})
    connect(r, &QRadioButton::clicked, this, [this] { Guarded([this] { rdoQualityModeClick(); }); });
  // A check runs when the focus moves to another control of this window, not
  // when the window itself loses the focus.
  auto onExit = [this](TqivDBEdit_PV* edit, bool (TfSettings::*check)()) {
    connect(edit, &TqivEdit_Lan::Exit, this, [this, edit, check] {
      QWidget* next = QApplication::focusWidget();
      if (FClosing || !next || next == edit || next->window() != this) return;
      // Moving to Cancel skips the check, so a bad value can be abandoned without first being
      // corrected.
      if (next == btnCancel) return;
      Guarded([this, check] { (this->*check)(); });
    });
  };
  onExit(edMaxSMTPConnDelay, &TfSettings::edMaxSMTPConnDelayExit);
  onExit(edDefaultSize, &TfSettings::edDefaultSizeExit);
}

void TfSettings::FormCreate() {
  TfSkinFormHBand::FormCreate();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(gSkinGrpBox));
  setPalette(pal);
  pagSheets->setCurrentIndex(0);
  SetBitmapGlyph(imgButtons, kButtonsPicture);
  imgButtons->SetStretch(false);
  SetBandBitmap(kBandPicture);

  TDM& dm = *DM;
  // A zero delay is replaced with the default, which puts the row into edit. A Cancel then rolls
  // it back.
  if (dm.ibSettingSMTP_DELAY->AsInteger() == 0) {
    EditRow();
    dm.ibSettingSMTP_DELAY->SetAsInteger(kDefaultSmtpDelay);
  }
  // Only 800 and 1280 get their own radio. Any other stored value shows as standard, and
  // rdoQualityModeClick writes 1024 on the first show.
  switch (dm.ibSettingMAX_RESOLUTION->AsInteger()) {
    case kResolutionModerate:
      cboModQuality->setChecked(true);
      break;
    case kResolutionHigh:
      cboHiFQuality->setChecked(true);
      break;
    default:
      cboStdQuality->setChecked(true);
  }
  // Centres the pair around the middle with a 2-pixel gap. For example, in a 480-wide window with
  // 110-wide buttons, Save starts at 129 and Cancel at 241.
  btnSave->move(width() / 2 - btnSave->width() - 1, btnSave->y());
  btnCancel->move(width() / 2 + 1, btnCancel->y());

  LoadSkins();
  lblDatabaseFile->setText(gDatabasePath);
  lblImageFolder->setText(GetImagesFolder() + QLatin1Char('/'));
  lblThumbnailsFile->setText(gThumbDataPath);
  lblProgramFolder->setText(GetProgramFolder());
  // Must run after the row is loaded, because the store key is made from the row's address and
  // SMTP server.
  LoadPassword();
  LayoutMailPage();
}

void TfSettings::LayoutMailPage() {
  // A translation may wrap the password note onto more lines than the
  // English one: the delay row moves down so that the two never touch.
  const int noteHeight = lblMailPassNote->heightForWidth(lblMailPassNote->width());
  // heightForWidth gives no positive height when the label does not do height-for-width, and the
  // layout then stays as built.
  if (noteHeight <= 0) return;
  lblMailPassNote->resize(lblMailPassNote->width(), noteHeight);
  // The distance the delay row must drop so that it starts kRowGap below the note. For example, a
  // 32-high note at y 220 ends at 251, and 251+1+12-252 gives 12, so all three delay controls move
  // 12 down. The row only ever moves down.
  const int shift = lblMailPassNote->geometry().bottom() + 1 + kRowGap - edMaxSMTPConnDelay->y();
  if (shift <= 0) return;
  for (QWidget* w : {static_cast<QWidget*>(lblDelay), static_cast<QWidget*>(edMaxSMTPConnDelay),
                     static_cast<QWidget*>(lblDelayUnit)})
    w->move(w->x(), w->y() + shift);
}

void TfSettings::LoadPassword() {
  TDM& dm = *DM;
  FPasswordKey = MailAccountKey(dm.ibSettingMAIL->AsString(), dm.ibSettingSMTP->AsString());
  // FPasswordShown receives the stored value and is kept as the baseline that SavePassword
  // compares against.
  ReadMailPassword(FPasswordKey, FPasswordShown);
  // A password an earlier release kept in the catalogue moves to the store at save.
  const QString old = dm.ibSettingMAIL_PASSWORD->AsString();
  // When the catalogue value is shown instead, it differs from FPasswordShown. Save therefore
  // writes it to the store under the current key.
  edMailPass->setText(FPasswordShown.isEmpty() && !old.isEmpty() ? old : FPasswordShown);
}

void TfSettings::SavePassword() {
  TDM& dm = *DM;
  const QString key = MailAccountKey(dm.ibSettingMAIL->AsString(), dm.ibSettingSMTP->AsString());
  const QString password = edMailPass->text();
  // Nothing is written when neither the account nor the text changed since the last load or save.
  if (key == FPasswordKey && password == FPasswordShown) return;
  // A failed store write warns only if there was a password to keep; clearing one never warns.
  if (!StoreMailPassword(key, password) && !password.isEmpty())
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(2900), MSG_PASSWORD_SESSION_ONLY, false);
  // The baseline moves to what was just handled, even after a failed write, so the next save does
  // not repeat it.
  FPasswordKey = key;
  FPasswordShown = password;
}

void TfSettings::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  // Spontaneous shows come from the window system, such as a restore. Only the first show the
  // program asks for runs the handler.
  if (FShownOnce || e->spontaneous()) return;
  FShownOnce = true;
  // Bolds the radio that FormCreate checked and writes its resolution into the row, which leaves
  // the row in edit from then on.
  Guarded([this] { rdoQualityModeClick(); });
}

void TfSettings::EditRow() {
  TIBTable& t = DM->ibSetting;
  // A row already in edit or insert is left as it is, so repeated calls are harmless.
  if (t.State() == dsBrowse) t.Edit();
}

void TfSettings::LoadSkins() {
  FSkinNames.clear();
  imgSkin.clear();
  cboSkinThumb->clear();
  // The three lists are filled together, so one index addresses a skin's folder name, thumbnail
  // and combo entry.
  for (const TSkinInfo& s : ListSkinFolders(GetSkinFolder())) {
    FSkinNames << delphi::UpperCase(s.FolderName);
    imgSkin << s.Thumbnail;
    cboSkinThumb->addItem(SkinDisplayName(s));
  }
  const TIniFile ini(GetSettingsFile());
  QString current = delphi::UpperCase(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Skin"), PV_SKIN_CLASSICAL));
  // An unknown or missing setting falls back to the classical skin. If that folder is also absent,
  // no entry matches and the index stays -1.
  if (!FSkinNames.contains(current)) current = PV_SKIN_CLASSICAL;
  int index = -1;
  for (int i = 0; i < FSkinNames.size(); ++i)
    if (delphi::SameText(FSkinNames[i], current)) index = i;
  cboSkinThumb->setCurrentIndex(index);
  // Called directly because setCurrentIndex does not raise activated, the only signal wired to
  // this handler.
  cboSkinThumbChange();
}

void TfSettings::cboSkinThumbChange() {
  const int i = cboSkinThumb->currentIndex();
  // An index of -1 or one beyond the thumbnails clears the picture.
  imgSkinThumb->SetPicture(i >= 0 && i < imgSkin.size() ? imgSkin[i] : QImage());
}

void TfSettings::rdoQualityModeClick() {
  for (TqivRadioButton_PV* r : {cboModQuality, cboStdQuality, cboHiFQuality}) {
    QFont f = r->font();
    f.setBold(false);
    r->setFont(f);
  }
  EditRow();
  // With no radio checked, moderate is the one that gets bolded and written.
  TqivRadioButton_PV* checked = cboHiFQuality->isChecked()   ? cboHiFQuality
                                : cboStdQuality->isChecked() ? cboStdQuality
                                                             : cboModQuality;
  QFont f = checked->font();
  f.setBold(true);
  checked->setFont(f);
  const int value = checked == cboHiFQuality   ? kResolutionHigh
                    : checked == cboStdQuality ? kResolutionStandard
                                               : kResolutionModerate;
  DM->ibSettingMAX_RESOLUTION->SetAsInteger(value);
}

bool TfSettings::edMaxSMTPConnDelayExit() {
  // Copies the edit's text into the field before it is read; otherwise the check would see the
  // previous value.
  edMaxSMTPConnDelay->DataLink().UpdateRecord();
  TField* f = DM->ibSettingSMTP_DELAY;
  // Too low a value is raised to the minimum and the focus returns to the edit. The false result
  // tells btnSaveClick to stop.
  if (f->AsInteger() >= kMinSmtpDelay) return true;
  EditRow();
  f->SetAsInteger(kMinSmtpDelay);
  ShowTips(TYPE_MSG_WARNING, gQivLang.Text(665), MSG_SMTP_DELAY_RAISED, false);
  pagSheets->setCurrentWidget(tabMailBox);
  edMaxSMTPConnDelay->setFocus();
  return false;
}

bool TfSettings::edDefaultSizeExit() {
  edDefaultSize->DataLink().UpdateRecord();
  TField* f = DM->ibSettingIMG_SIZE_DEF;
  const int size = f->AsInteger();
  // Clamped to 25..100. For example, 10 becomes 25 with the raised tip, and 120 becomes 100 with
  // the lowered tip. The General page is brought forward either way.
  if (size >= kMinImageSize && size <= kMaxImageSize) return true;
  EditRow();
  if (size < kMinImageSize) {
    f->SetAsInteger(kMinImageSize);
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(671), MSG_IMG_SIZE_RAISED, false);
  } else {
    f->SetAsInteger(kMaxImageSize);
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(670), MSG_IMG_SIZE_LOWERED, false);
  }
  pagSheets->setCurrentWidget(tabGeneral);
  edDefaultSize->setFocus();
  return false;
}

// Reached only after edMaxSMTPConnDelayExit has accepted the value, so anything below 25 has
// already been stopped. In practice only a delay above 90 fails here.
bool TfSettings::Validations() {
  const int delay = DM->ibSettingSMTP_DELAY->AsInteger();
  if (delay >= kSaveMinSmtpDelay && delay <= kSaveMaxSmtpDelay) return true;
  ShowTips(TYPE_MSG_WARNING, gQivLang.Text(406), MSG_SMTP_DELAY_RANGE, false);
  pagSheets->setCurrentWidget(tabMailBox);
  edMaxSMTPConnDelay->setFocus();
  return false;
}

void TfSettings::btnSaveClick() {
  TDM& dm = *DM;
  // What is typed goes into the row first; Enter saves without leaving the
  // field, so the field checks run here again.
  for (TqivDBEdit_PV* e : {edUserName, edDefaultSize, edMailAddress, edMailSmtp, edMaxSMTPConnDelay})
    e->DataLink().UpdateRecord();
  // Short-circuit order: a corrected size stops the save before the delay is checked. Each
  // correction needs another Save.
  if (!edDefaultSizeExit() || !edMaxSMTPConnDelayExit()) return;
  if (!Validations()) return;
  // The sender goes into every mail's envelope and From header: an address
  // alone, as a recipient is checked (an empty one is asked for at the first mail).
  QString sender, invalid;
  const QString mail = dm.ibSettingMAIL->AsString();
  // A blank address passes; any other must pass CheckSenderAddress, and the rejected part fills
  // the message.
  if (!delphi::Trim(mail).isEmpty() && !CheckSenderAddress(mail, sender, invalid)) {
    ShowTips(TYPE_MSG_WARNING, delphi::Format(gQivLang.Text(3350), {invalid}), MSG_MAIL_BAD_SENDER, false);
    pagSheets->setCurrentWidget(tabMailBox);
    edMailAddress->setFocus();
    edMailAddress->selectAll();
    return;
  }

  const int i = cboSkinThumb->currentIndex();
  if (i >= 0 && i < FSkinNames.size()) {
    TIniFile ini(GetSettingsFile());
    // The skin is written to the settings file before the row is posted. The tip appears only when
    // the stored text differs exactly from the chosen uppercase folder name.
    if (ini.ReadString(QStringLiteral("Config"), QStringLiteral("Skin"), QString()) != FSkinNames[i])
      ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(968), TIP_SKIN_CHANGED, true);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("Skin"), FSkinNames[i]);
  }
  // Must come before the row is cleared and posted, because SavePassword reads the address and
  // SMTP server from the row.
  SavePassword();
  // The catalogue keeps no password (an earlier release's has moved to the store).
  if (!dm.ibSettingMAIL_PASSWORD->IsNull()) {
    EditRow();
    dm.ibSettingMAIL_PASSWORD->Clear();
  }
  // Post and commit only an edited row. Opening the window usually edits it already, through the
  // first-show quality handler.
  if (dm.ibSetting.State() != dsBrowse) {
    dm.ibSetting.Post();
    dm.Commit();
  }
  // Set before done(), so focus changes while the window closes do not start the exit checks.
  FClosing = true;
  done(mrOk);
}

void TfSettings::btnCancelClick() {
  // Set first, because the focus moving away during the close must not start a field check that
  // would refocus this window.
  FClosing = true;
  TDM& dm = *DM;
  if (dm.ibSetting.State() != dsBrowse) {
    dm.ibSetting.Cancel();
    dm.Rollback();
  }
  done(mrCancel);
}

void TfSettings::DoEnterPress() {
  TfSkinFormHBand::DoEnterPress();
  btnSaveClick();
}

void TfSettings::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  // Escape cancels only when AllowCancel says so.
  if (AllowCancel()) btnCancelClick();
}

void TfSettings::reject() {
  try {
    // When cancelling throws a standard exception, the message is shown and the window still
    // closes as cancelled.
    btnCancelClick();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    done(mrCancel);
  }
}

void AskMailSettings() {
  ShowTips(TYPE_MSG_WARNING, gQivLang.Text(375), MSG_MAIL_SETTINGS_MISSING, false);
  // Parented to the active window, and modal so that it blocks until closed.
  TfSettings dlg(QApplication::activeWindow());
  // Must follow the constructor, whose FormCreate selects the first page.
  dlg.pagSheets->setCurrentWidget(dlg.tabMailBox);
  seams::Ui().ExecModal(&dlg);
}
