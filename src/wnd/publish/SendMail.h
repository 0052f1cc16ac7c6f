#pragma once
// The mail window: sends the current page or one picture as an HTML mail
// through the user's SMTP server, shows the conversation in its status line
// and the program log, explains the server's refusals, gives up when no
// server greets it in time, and closes once the server has accepted the
// message. The sender and every recipient are checked before anything is
// sent; the recipients the server took the mail for go into the address
// book. The account's password comes from the desktop's secret store; where
// no store holds it, the window asks for it at the first send of each run
// and this run keeps it. Cancel during a send stops it and closes the window;
// once the whole message is with the server, only the server's answer says
// whether it went, so Cancel waits a while for that answer and tells it.
#include <QImage>
#include <QList>
#include <QStringList>

#include "lib/forms/SkinForm.h"
#include "platform/SmtpClient.h"

class QTimer;
class TqivBitBtn_PV;
class TqivButton_PV;
class TqivCheckBox_PV;
class TqivComboBox_PV;
class TqivEdit_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;
class TqivMemo_PV;
class TqivPanel_PV;
class TqivStatusBar_PV;
class QLabel;

enum TMailMode { mmPage = 0, mmImage = 1, mmNone = 2 };
constexpr int INVALID_RECORD_KEY = -1;

// An address as a mail server takes it: local@domain, printable ASCII
// without blanks (a domain in other letters is written in its ASCII form).
// AAddress receives the address to use.
bool CheckMailAddress(const QString& AText, QString* AAddress = nullptr);
// One recipient of a To field as the user wrote it: "name@domain", or a
// mailbox as mail programs copy it, "Name <name@domain>" or
// "\"Name, with a comma\" <name@domain>".
struct TMailRecipient {
  QString Piece;    // the piece as typed, trimmed
  int At = 0;       // where the piece starts in the field
  QString Name;     // the display name without its quotes (empty: none)
  QString Written;  // the address as written (a domain in other letters stays readable)
  QString Address;  // the address as a mail server takes it; empty: the piece is no mailbox
};
// The pieces of a To field, split at ";" and "," outside quoted names and
// angle brackets; blank pieces are left out.
QList<TMailRecipient> RecipientPieces(const QString& AEmails);
// The recipients of AEmails, each address once; false with the first piece
// that is no mailbox in AInvalid.
bool SplitRecipients(const QString& AEmails, QList<TMailRecipient>& ARecipients, TMailRecipient& AInvalid);
// The sender's address of the settings: one address alone, checked as a
// recipient is. AAddress receives the address to use; false with the text
// to name in AInvalid.
bool CheckSenderAddress(const QString& AText, QString& AAddress, QString& AInvalid);
// The sender of the settings checked before any connection; false (and the
// user told, the text named) when it is no address.
bool ValidSenderAddress(QString& AAddress);
// The mail account's password: from the secret store or this run's memory,
// else asked of the user (and kept for this run). false when the user cancelled.
bool AskMailPassword(QWidget* AParent, const QString& AAddress, const QString& AServer, QString& APassword);

// Message keys of the window.
constexpr int MSG_MAIL_NO_SUBJECT = 0x8000028;
constexpr int MSG_MAIL_NO_RECIPIENT = 0x8000029;
constexpr int MSG_MAIL_PREPARE_FAILED = 0x900001D;
constexpr int MSG_MAIL_PAGE_NOT_PREPARED = 0x900001E;
constexpr int MSG_MAIL_PAGE_GENERATOR = 0x900001F;
constexpr int MSG_MAIL_SMTP_ERROR = 0x9000020;
constexpr int MSG_MAIL_FAILED = 0x9000021;
constexpr int MSG_MAIL_PICT_GENERATOR = 0x9000022;
constexpr int MSG_MAIL_PICT_NOT_PREPARED = 0x9000023;
constexpr int MSG_MAIL_PICT_LOGO = 0x9000024;
constexpr int MSG_MAIL_PAGE_LOGO = 0x9000025;
constexpr int MSG_MAIL_PICT_FILE_MISSING = 0x900003C;
constexpr int MSG_MAIL_PICT_ROW_MISSING = 0x900003D;
constexpr int MSG_MAIL_PAGE_ROW_MISSING = 0x900003E;
constexpr int TIP_MAIL_PAGE = 12;
// Keys of this range carry the number of their text.
constexpr int MSG_MAIL_BAD_RECIPIENT = 0x8000B5E;
constexpr int MSG_MAIL_BAD_SENDER = 0x8000D16;
constexpr int MSG_MAIL_SENT_AFTER_CANCEL = 0x1000D19;
constexpr int MSG_MAIL_UNCONFIRMED = 0x8000D1A;
constexpr int MSG_MAIL_CAUSE = 0x9000B57;
// Milliseconds between two steps of the status animation.
constexpr int SLEEP_DELAY = 500;

class TfSendMail : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfSendMail(QWidget* parent = nullptr);
  ~TfSendMail() override;

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivPanel_PV* panBottom = nullptr;
  TqivLabel_PV *lblTo = nullptr, *lblObject = nullptr, *lblMessage = nullptr, *lblAlbumOptions = nullptr;
  TqivComboBox_PV* cboTo = nullptr;
  TqivButton_PV* btnMailList = nullptr;
  TqivEdit_PV* edObject = nullptr;
  TqivMemo_PV* meMessage = nullptr;
  TqivCheckBox_PV* chkShowBackground = nullptr;
  TqivPanel_PV* panButtons = nullptr;
  TqivImage_PV* imgButtons = nullptr;
  TqivBitBtn_PV *btnSend = nullptr, *btnDefaults = nullptr, *btnCancel = nullptr;
  TqivStatusBar_PV* staStatusBar = nullptr;
  QLabel* lblStatus = nullptr;
  TqivImage_PV* imgGlyph = nullptr;
  QTimer* HostTimer = nullptr;
  QTimer* AnimTimer = nullptr;
  // How long a cancel waits for the server's answer to a message it holds.
  QTimer* ConfirmTimer = nullptr;
  THtmlSmtpCli* HtmlSmtpClient = nullptr;

  // ---- state
  bool FSmtpErrorShown = false;
  bool F354_DataStart = false;
  bool F250_DataEnded = false;
  QString FTempFolder;
  bool FRunning = false;
  int FRecordKey = INVALID_RECORD_KEY;
  TMailMode FMailMode = mmNone;
  int FDotCount = 0;
  int FDelayCounter = 0;
  bool FSendingProcessing = false;
  bool FConnSucc = false;
  int gMaxConnDelay = 0;
  QString FLastCommand;
  QString FLastRecipient;
  QString FPassword;  // the account's password for the send under way
  QString FSender;    // the sender's address for the send under way
  // The recipients of the send under way, and those the server took.
  QList<TMailRecipient> FRecipients;
  QStringList FAcceptedRecipients;
  // The server's first answer once it held the whole message: its verdict.
  QString FVerdict;
  // Cancel was pressed after the message was handed over: the window waits
  // for the verdict, then closes.
  bool FCancelWaiting = false;
  int FConfirmWait = 30000;  // milliseconds

  int RecordKey() const { return FRecordKey; }
  void SetRecordKey(int AKey) { FRecordKey = AKey; }
  TMailMode MailMode() const { return FMailMode; }
  void SetMailMode(TMailMode AMode);
  void ShowPictureGlyph(const QImage& ABitmap);
  void ShowPageGlyph(const QImage& ABitmap);

  // ---- handlers
  void FormShow();
  void btnSendClick();
  void btnCancelClick();
  void btnDefaultsClick();
  void btnMailListClick();
  void cboToDropDown();
  bool ValidWebBasedMail();
  void AddHistoryEmail();
  void SendPage();
  void SendImage();
  void ProcessSMTP(const QString& pFolder, const QString& pHtmlFile);
  void HtmlSmtpClientSessionConnected();
  void HtmlSmtpClientCommand(const QString& ALine);
  void HtmlSmtpClientResponse(const QString& ALine);
  void HtmlSmtpClientSessionClosed(int ACode, const QString& AError);
  void HostTimerTimer();
  void ConfirmTimerTimer();
  void ShowTimeOutMessage();
  // The failure message naming its cause (the general one for a cause
  // without a text of its own).
  void ShowFailure(TSmtpFailure ACause);
  // The message of a server's answer that has a cause of its own (login,
  // recipient); empty for any other answer.
  QString CauseOfAnswer(const QString& ACode) const;
  void DoAnimation();
  // Writes to the program log and, with pStatus, to the status line.
  void AddLog(const QString& pText, bool pStatus = false);
  void SetStatus(const QString& pText);
  QString StatusText() const;
  // The explanation of an SMTP error code, empty for a code not listed.
  QString IsErrorCode(const QString& ACode) const;
  // The inline files of a message folder in Content-ID order: "IMAGE" + n
  // by n, then the others; the HTML file left out.
  static QStringList InlineFiles(const QString& AFolder, const QString& AHtmlFile);

  void DoEnterPress() override;
  void DoEscapePress() override;

 public slots:
  void reject() override;
  void done(int r) override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  void EnableControls(bool AEnabled);
  // A mail that could not be prepared or handed over: the window is given
  // back as it was, so the user can mend and send again.
  void GiveBackAfterFailure();
  void StopAnimation();
  bool FShown = false;
  bool FClosed = false;
};
