#pragma once
// The settings dialog: the one SETTING row of the catalogue (user name, mail
// account, default picture size, tips, largest side of imported pictures)
// and the skin. Its edits are bound to the data module's SETTING table, so
// editing puts the row in edit mode (a catalogue without a settings row gets
// one); Save posts and commits, Cancel or closing the window any other way
// cancels and rolls back, leaving the row as it was.
//
// The SMTP password goes to the desktop's secret store, never into the
// catalogue; without a store it is kept for this run of the program only,
// and the dialog says so.
#include <QImage>
#include <QList>
#include <QStringList>

#include "lib/forms/SkinForm.h"

class TqivBitBtn_PV;
class TqivComboBox_PV;
class TqivDBCheckBox_PV;
class TqivDBEdit_PV;
class TqivEdit_PV;
class TqivFormCfg_PV;
class TqivGroupBox_PV;
class TqivLabel_PV;
class TqivPageControl_PV;
class TqivPanel_PV;
class TqivRadioButton_PV;
class TqivTabSheet_PV;

// Warnings of the field checks and of the save.
constexpr int MSG_SMTP_DELAY_RAISED = 0x8000012;
constexpr int MSG_IMG_SIZE_RAISED = 0x8000014;
constexpr int MSG_IMG_SIZE_LOWERED = 0x8000013;
constexpr int MSG_SMTP_DELAY_RANGE = 0x8000010;
constexpr int MSG_MAIL_SETTINGS_MISSING = 0x800000F;
// Keys of this range carry the number of their text.
constexpr int MSG_PASSWORD_SESSION_ONLY = 0x8000B54;
// The tip that a new skin shows at the next start.
constexpr int TIP_SKIN_CHANGED = 16;

class TfSettings : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfSettings(QWidget* parent = nullptr);
  ~TfSettings() override;

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivPageControl_PV* pagSheets = nullptr;
  TqivTabSheet_PV *tabGeneral = nullptr, *tabMailBox = nullptr, *tabSkin = nullptr, *tabResolution = nullptr,
                  *tabFiles = nullptr;
  // general
  TqivLabel_PV *lblUserName = nullptr, *lblDefaultSize = nullptr, *lblDefaultSizeUnit = nullptr;
  TqivDBEdit_PV *edUserName = nullptr, *edDefaultSize = nullptr;
  TqivDBCheckBox_PV* chkShowTips = nullptr;
  // e-mail
  TqivLabel_PV *lblMailAddress = nullptr, *lblMailHelp1 = nullptr, *lblMailHelp2 = nullptr, *lblMailSmtp = nullptr,
               *lblSmtpNote1 = nullptr, *lblSmtpNote2 = nullptr, *lblMailPass = nullptr, *lblDelay = nullptr,
               *lblDelayUnit = nullptr, *lblMailPassNote = nullptr;
  TqivDBEdit_PV *edMailAddress = nullptr, *edMailSmtp = nullptr, *edMaxSMTPConnDelay = nullptr;
  TqivEdit_PV* edMailPass = nullptr;
  // skin
  TqivLabel_PV* lblSkin = nullptr;
  TqivComboBox_PV* cboSkinThumb = nullptr;
  TqivImage_PV* imgSkinThumb = nullptr;
  // resolution
  TqivLabel_PV *lblQualityHead = nullptr, *lblModNote = nullptr, *lblStdNote = nullptr, *lblHiFNote = nullptr,
               *lblQualityNote = nullptr;
  TqivRadioButton_PV *cboModQuality = nullptr, *cboStdQuality = nullptr, *cboHiFQuality = nullptr;
  // files
  TqivGroupBox_PV *grpDatabaseFile = nullptr, *grpImageFolder = nullptr, *grpThumbnailsFile = nullptr,
                  *grpProgramFolder = nullptr;
  TqivLabel_PV *lblDatabaseFile = nullptr, *lblImageFolder = nullptr, *lblThumbnailsFile = nullptr,
               *lblProgramFolder = nullptr;
  // buttons
  TqivPanel_PV* panButtons = nullptr;
  TqivImage_PV* imgButtons = nullptr;
  TqivBitBtn_PV *btnSave = nullptr, *btnCancel = nullptr;

  // Skin folder names (upper case), index for index with cboSkinThumb's
  // items, and their previews.
  QStringList FSkinNames;
  QList<QImage> imgSkin;

  void LoadSkins();
  void cboSkinThumbChange();
  void rdoQualityModeClick();
  // The field checks run when a field is left and again at save; false
  // (and the field corrected, warned about and focused) when the value was
  // out of range.
  bool edMaxSMTPConnDelayExit();
  bool edDefaultSizeExit();
  // The save-time range check of the connection delay.
  bool Validations();
  void btnSaveClick();
  void btnCancelClick();

  void DoEnterPress() override;
  void DoEscapePress() override;

 public slots:
  void reject() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  // Puts the settings row in edit mode when it is browsing (an empty table
  // gets its row now).
  void EditRow();
  void LoadPassword();
  void SavePassword();
  void LayoutMailPage();
  bool FShownOnce = false;
  bool FClosing = false;
  // The account and password the field was filled with.
  QString FPasswordKey, FPasswordShown;
};

// The settings dialog on its mail page, after the warning that the mail
// settings are incomplete; the main window installs it as the application
// services' mail-settings editor.
void AskMailSettings();
