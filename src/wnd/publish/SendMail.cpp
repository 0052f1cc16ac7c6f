/*
 * Mails one catalogue page or one picture as an HTML message over SMTP, from a dialog that also
 * checks the recipients and the sender. btnSendClick checks the recipients, the sender, the listed
 * web-based domains, the subject and the password, in that order. SendPage or SendImage then has
 * TMailComposer write mail.html and its images into a fresh temporary folder, and ProcessSMTP
 * hands everything to THtmlSmtpCli in one message. From there the client's signals drive the
 * outcome. Command and Response update the last command, the accepted recipients, the server's
 * verdict and the data flags, and SessionClosed reads them to choose sent, unconfirmed or failed.
 * HostTimer bounds the wait for a connection, and ConfirmTimer bounds the wait for the server's
 * answer after a late Cancel.
 */
#include "wnd/publish/SendMail.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/MailAccount.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/SmtpClient.h"
#include "platform/TextCodec.h"
#include "wnd/Startup.h"
#include "wnd/publish/MailComposer.h"
#include "wnd/publish/MailList.h"

namespace {
// Section name under which LoadDefaults and SaveDefaults keep this dialog's choices.
const QString kDefaultsSection = QStringLiteral("MAILGEN");
// Read from the program folder by ValidWebBasedMail, one domain per line, compared in lower case.
const QString kWebBasedFile = QStringLiteral("webbased.dat");
// The HTML the composer writes into the temporary folder; InlineFiles leaves it out of the
// attached files.
const QString kMailHtml = QStringLiteral("mail.html");
constexpr int kBandPicture = 7;
constexpr int kButtonsPicture = 1;

// dict: 392 393 394 395 396 397 398 399 400 401 402 403 404 405
struct TSmtpError {
  // Compared with the first three characters of a server reply.
  const char* code;
  // Dictionary key of the explanation.
  int text;
  // When true, the explanation is formatted with the SMTP host from the settings.
  bool withHost;
};
// Scanned in order by IsErrorCode; a reply code missing here gets no explanation from this table.
const TSmtpError kSmtpErrors[] = {{"421", 392, true},  {"450", 393, false}, {"451", 394, false},
                                  {"452", 395, false}, {"500", 396, false}, {"501", 397, false},
                                  {"502", 398, false}, {"503", 399, false}, {"504", 400, false},
                                  {"550", 401, false}, {"551", 402, true},  {"552", 403, false},
                                  {"553", 404, false}, {"554", 405, true}};

// Every slot of the dialog runs through this, so an exception becomes a message box instead of
// leaving the Qt event loop; any exception other than a std::exception gets a fixed text.
void Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
}

// The new widget is owned by its Qt parent, so nothing here deletes it.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->setObjectName(QLatin1String(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// The recipients' list, filled from the address book each time it drops down.
class TRecipientCombo : public TqivComboBox_PV {
 public:
  using TqivComboBox_PV::TqivComboBox_PV;
  // Runs before the popup opens, so the list shows the address book as it is now; an exception is
  // shown by Guarded and the popup still opens.
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) Guarded(OnDropDown);
    TqivComboBox_PV::showPopup();
  }
};

// Wraps a text in double quotes for the log lines.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The display name and the address of a mailbox written "name <address>",
// the name made of plain words and quoted strings; a piece without angle
// brackets or quotes is the address alone. false: the piece is no mailbox.
bool ParseMailbox(const QString& APiece, QString& AName, QString& AWritten) {
  AName.clear();
  AWritten.clear();
  // A control character other than tab, or DEL, rejects the whole piece.
  for (QChar c : APiece)
    if ((c.unicode() < 32 && c != QLatin1Char('\t')) || c.unicode() == 127) return false;
  // With neither '<' nor '"', the piece is taken as a bare address unchecked; CheckMailAddress
  // judges it afterwards.
  if (!APiece.contains(QLatin1Char('<')) && !APiece.contains(QLatin1Char('"'))) {
    AWritten = APiece;
    return true;
  }
  // Characters that a plain (unquoted) word may not contain.
  static const QString specials = QStringLiteral("()<>[]:;@\\,\"");
  QStringList words;
  const int n = int(APiece.size());
  int i = 0;
  // Reads words one after another until the bracketed address closes the mailbox; each word is
  // either a quoted string or a plain word.
  for (;;) {
    while (i < n && APiece[i].isSpace()) ++i;
    if (i >= n) return false;  // a name without its address
    const QChar c = APiece[i];
    if (c == QLatin1Char('"')) {
      QString word;
      bool closed = false;
      // A backslash takes the next character literally, so "A \"B\"" yields the word A "B".
      for (++i; i < n && !closed; ++i) {
        if (APiece[i] == QLatin1Char('\\') && i + 1 < n)
          word += APiece[++i];
        else if (APiece[i] == QLatin1Char('"'))
          closed = true;
        else
          word += APiece[i];
      }
      // An unclosed quote makes the piece no mailbox.
      if (!closed) return false;
      words << word;
    } else if (c == QLatin1Char('<')) {
      const int close = int(APiece.indexOf(QLatin1Char('>'), i));
      if (close < 0 || !APiece.mid(close + 1).trimmed().isEmpty()) return false;
      AWritten = APiece.mid(i + 1, close - i - 1).trimmed();
      AName = words.join(QLatin1Char(' ')).trimmed();
      return true;
    } else {
      QString word;
      for (; i < n && !APiece[i].isSpace() && APiece[i] != QLatin1Char('"') && APiece[i] != QLatin1Char('<'); ++i) {
        if (specials.contains(APiece[i])) return false;
        word += APiece[i];
      }
      words << word;
    }
  }
}
}  // namespace

// Splits at the last '@'; the local part must be a dot-atom of at most 64 characters, and the
// domain must be a host name of at least two labels after conversion to ASCII. On success
// AAddress, when given, receives the address with the converted domain.
bool CheckMailAddress(const QString& AText, QString* AAddress) {
  const int at = AText.lastIndexOf(QLatin1Char('@'));
  // at is -1 without '@' and 0 when '@' comes first; an '@' at the very end leaves no domain. The
  // 254-character limit is applied to the text as typed.
  if (at <= 0 || at == AText.size() - 1 || AText.size() > 254) return false;
  const QString local = AText.left(at);
  static const QRegularExpression localPart(
      QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$"));
  // Each dot must be followed by at least one atom character, so "a..b" and a trailing dot fail;
  // quoted local parts are not accepted.
  if (local.size() > 64 || !localPart.match(local).hasMatch()) return false;
  QString domain = AText.mid(at + 1);
  // Blanks and control characters anywhere in the domain reject it before any conversion.
  for (QChar c : domain)
    if (c.unicode() <= 32 || c.unicode() == 127 || c.isSpace()) return false;
  // A domain in other letters is sent in its ASCII (punycode) form.
  bool ascii = true;
  for (QChar c : domain)
    if (c.unicode() > 126) ascii = false;
  // QUrl::toAce gives an empty result for a domain it cannot convert, and the host pattern then
  // rejects it.
  if (!ascii) domain = QString::fromLatin1(QUrl::toAce(domain));
  // Each label is 1 to 63 characters, starting and ending with a letter or digit, and at least one
  // dot is required, so "user@localhost" fails.
  static const QRegularExpression hostName(
      QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  if (!hostName.match(domain).hasMatch()) return false;
  if (AAddress) *AAddress = local + QLatin1Char('@') + domain;
  return true;
}

QList<TMailRecipient> RecipientPieces(const QString& AEmails) {
  QList<TMailRecipient> out;
  int start = 0;
  auto take = [&](int end) {
    const QString raw = AEmails.mid(start, end - start);
    TMailRecipient r;
    r.Piece = raw.trimmed();
    if (!r.Piece.isEmpty()) {
      int lead = 0;
      while (raw[lead].isSpace()) ++lead;
      r.At = start + lead;
      if (!ParseMailbox(r.Piece, r.Name, r.Written) || !CheckMailAddress(r.Written, &r.Address)) {
        r.Name.clear();
        r.Written.clear();
        r.Address.clear();
      }
      out << r;
    }
    // The next piece starts after the separator.
    start = end + 1;
  };
  // A separator inside a quoted name or between angle brackets belongs to its mailbox.
  bool quoted = false, angle = false;
  for (int i = 0; i < AEmails.size(); ++i) {
    const QChar c = AEmails[i];
    if (quoted) {
      // An escaped character inside quotes is skipped, so \" does not end the quoted name.
      if (c == QLatin1Char('\\'))
        ++i;
      else if (c == QLatin1Char('"'))
        quoted = false;
    } else if (angle) {
      if (c == QLatin1Char('>')) angle = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char('<')) {
      angle = true;
    } else if (c == QLatin1Char(';') || c == QLatin1Char(',')) {
      take(i);
    }
  }
  // The text after the last separator, or the whole text when there is none.
  take(int(AEmails.size()));
  return out;
}

// Stops at the first invalid piece and returns it in AInvalid. Addresses are compared
// case-insensitively in their converted form, and only the first of duplicates is kept. A blank
// text, or one of separators only, returns true with an empty list.
bool SplitRecipients(const QString& AEmails, QList<TMailRecipient>& ARecipients, TMailRecipient& AInvalid) {
  ARecipients.clear();
  AInvalid = TMailRecipient();
  for (const TMailRecipient& r : RecipientPieces(AEmails)) {
    if (r.Address.isEmpty()) {
      AInvalid = r;
      return false;
    }
    if (std::none_of(ARecipients.begin(), ARecipients.end(),
                     [&r](const TMailRecipient& k) { return k.Address.compare(r.Address, Qt::CaseInsensitive) == 0; }))
      ARecipients << r;
  }
  return true;
}

bool CheckSenderAddress(const QString& AText, QString& AAddress, QString& AInvalid) {
  AAddress.clear();
  AInvalid.clear();
  const QList<TMailRecipient> pieces = RecipientPieces(AText);
  // The address alone: it is also the login's user name.
  if (pieces.size() == 1 && !pieces[0].Address.isEmpty() && pieces[0].Name.isEmpty() &&
      pieces[0].Written == pieces[0].Piece) {
    AAddress = pieces[0].Address;
    return true;
  }
  // The piece that is no address; else the whole text (several addresses, or one with a name).
  AInvalid = AText.trimmed();
  for (const TMailRecipient& r : pieces)
    if (r.Address.isEmpty()) {
      AInvalid = r.Piece;
      break;
    }
  // Passed through THtmlSmtpCli::HeaderSafe, like the other user texts that reach a message or the
  // log.
  AInvalid = THtmlSmtpCli::HeaderSafe(AInvalid);
  return false;
}

// The sender comes from the MAIL setting; on refusal a warning names the offending text and
// AAddress stays empty.
bool ValidSenderAddress(QString& AAddress) {
  QString invalid;
  if (CheckSenderAddress(DM->ibSettingMAIL->AsString(), AAddress, invalid)) return true;
  ShowTips(TYPE_MSG_WARNING, delphi::Format(gQivLang.Text(3350), {invalid}), MSG_MAIL_BAD_SENDER, false);
  return false;
}

// When ReadMailPassword reports anything but mpUnknown, APassword as it left it is used without a
// prompt. A cancelled prompt clears the password and returns false; an accepted one is kept for
// the session only.
bool AskMailPassword(QWidget* AParent, const QString& AAddress, const QString& AServer, QString& APassword) {
  const QString key = MailAccountKey(AAddress, AServer);
  if (ReadMailPassword(key, APassword) != mpUnknown) return true;
  bool ok = false;
  APassword = seams::Ui().PromptPassCode(AParent, gQivLang.Text(2901),
                                         delphi::Format(gQivLang.Text(2902), {AAddress, AServer}), &ok);
  if (!ok) {
    APassword.clear();
    return false;
  }
  KeepMailPasswordForSession(key, APassword);
  return true;
}

TfSendMail::TfSendMail(QWidget* parent) : TfSkinFormHBand(parent) {
  // The widgets are built inside QivBuildComponents, and FormCreate then lays them out.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfSendMail::~TfSendMail() {
  StopAnimation();
  if (HtmlSmtpClient) {
    // The client's signals are cut before Abort, so no session handler runs on a window being
    // destroyed; the temporary folder is then emptied.
    QObject::disconnect(HtmlSmtpClient, nullptr, this, nullptr);
    HtmlSmtpClient->Abort();
  }
  if (!FTempFolder.isEmpty()) fu_FlushFolder(FTempFolder);
}

void TfSendMail::CreateComponents() {
  resize(560, 466);
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName(QStringLiteral("qivFormCfg"));
  qivFormCfg->CaptionKey()->SetKey(683);

  panBottom = Make<TqivPanel_PV>(this, "panBottom", 0, 62, 560, 330);
  lblTo = Make<TqivLabel_PV>(panBottom, "lblTo", 12, 12, 90, 20);
  lblTo->CaptionKey()->SetKey(603);
  auto* recipients = Make<TRecipientCombo>(panBottom, "cboTo", 106, 10, 402, 24);
  recipients->OnDropDown = [this] { cboToDropDown(); };
  cboTo = recipients;
  cboTo->setEditable(true);
  cboTo->setInsertPolicy(QComboBox::NoInsert);
  btnMailList = Make<TqivButton_PV>(panBottom, "btnMailList", 514, 10, 34, 24);
  btnMailList->CaptionKey()->SetKey(1102);
  lblObject = Make<TqivLabel_PV>(panBottom, "lblObject", 12, 44, 90, 20);
  lblObject->CaptionKey()->SetKey(604);
  edObject = Make<TqivEdit_PV>(panBottom, "edObject", 106, 42, 442, 24);
  edObject->SetUseAutoUpper(true);
  lblMessage = Make<TqivLabel_PV>(panBottom, "lblMessage", 12, 76, 90, 20);
  lblMessage->CaptionKey()->SetKey(605);
  meMessage = Make<TqivMemo_PV>(panBottom, "meMessage", 106, 74, 442, 180);
  meMessage->SetUseAutoUpper(true);
  lblAlbumOptions = Make<TqivLabel_PV>(panBottom, "lblAlbumOptions", 12, 268, 90, 20);
  lblAlbumOptions->CaptionKey()->SetKey(606);
  chkShowBackground = Make<TqivCheckBox_PV>(panBottom, "chkShowBackground", 106, 266, 442, 22);
  chkShowBackground->CaptionKey()->SetKey(607);

  panButtons = Make<TqivPanel_PV>(this, "panButtons", 0, 392, 560, 50);
  imgButtons = Make<TqivImage_PV>(panButtons, "imgButtons", 0, 0, 560, 50);
  btnSend = Make<TqivBitBtn_PV>(panButtons, "btnSend", 0, 12, 110, 27);
  btnSend->CaptionKey()->SetKey(609);
  btnDefaults = Make<TqivBitBtn_PV>(panButtons, "btnDefaults", 0, 12, 110, 27);
  btnDefaults->CaptionKey()->SetKey(608);
  btnCancel = Make<TqivBitBtn_PV>(panButtons, "btnCancel", 0, 12, 110, 27);
  btnCancel->CaptionKey()->SetKey(610);

  staStatusBar = Make<TqivStatusBar_PV>(this, "staStatusBar", 0, 442, 560, 24);
  staStatusBar->setSizeGripEnabled(false);
  lblStatus = new QLabel(staStatusBar);
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  staStatusBar->addWidget(lblStatus, 1);

  // Ticks once a second while connecting; HostTimerTimer counts the ticks against gMaxConnDelay.
  HostTimer = new QTimer(this);
  HostTimer->setInterval(1000);
  // Drives the moving dots of the status line while the message data goes out.
  AnimTimer = new QTimer(this);
  AnimTimer->setInterval(SLEEP_DELAY);
  // Single-shot; started with FConfirmWait milliseconds after a Cancel that came too late to stop
  // the transfer.
  ConfirmTimer = new QTimer(this);
  ConfirmTimer->setSingleShot(true);
  HtmlSmtpClient = new THtmlSmtpCli(this);

  // DoAnimation alone is not wrapped, since it catches its own exceptions.
  connect(btnSend, &QPushButton::clicked, this, [this] { Guarded([this] { btnSendClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
  connect(btnDefaults, &QPushButton::clicked, this, [this] { Guarded([this] { btnDefaultsClick(); }); });
  connect(btnMailList, &QPushButton::clicked, this, [this] { Guarded([this] { btnMailListClick(); }); });
  connect(HostTimer, &QTimer::timeout, this, [this] { Guarded([this] { HostTimerTimer(); }); });
  connect(AnimTimer, &QTimer::timeout, this, [this] { DoAnimation(); });
  connect(ConfirmTimer, &QTimer::timeout, this, [this] { Guarded([this] { ConfirmTimerTimer(); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::SessionConnected, this,
          [this] { Guarded([this] { HtmlSmtpClientSessionConnected(); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::Command, this,
          [this](const QString& l) { Guarded([this, l] { HtmlSmtpClientCommand(l); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::Response, this,
          [this](const QString& l) { Guarded([this, l] { HtmlSmtpClientResponse(l); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::SessionClosed, this, [this](int code, const QString& e) {
    Guarded([this, code, e] { HtmlSmtpClientSessionClosed(code, e); });
  });
}

void TfSendMail::FormCreate() {
  TfSkinFormHBand::FormCreate();
  SetBandBitmap(kBandPicture);
  SetBitmapGlyph(imgButtons, kButtonsPicture);
  // Send is centred and the other two sit 2 pixels to each side: with a width of 560 and 110-pixel
  // buttons, Defaults is at 113, Send at 225 and Cancel at 337.
  btnSend->move((width() - btnSend->width()) / 2, btnSend->y());
  btnDefaults->move(btnSend->x() - btnDefaults->width() - 2, btnSend->y());
  btnCancel->move(btnSend->x() + btnSend->width() + 2, btnSend->y());
  meMessage->clear();
}

void TfSendMail::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  // FormShow runs once, on the first show the program itself caused, not on one the window system
  // sends.
  if (FShown || e->spontaneous()) return;
  FShown = true;
  Guarded([this] { FormShow(); });
}

// Loads the saved choices and fills the recipient list. The background option is switched off in
// picture mode, where there is no page background.
void TfSendMail::FormShow() {
  LoadDefaults(kDefaultsSection);
  cboToDropDown();
  if (FMailMode == mmPage)
    ShowTips(TYPE_MSG_YOUKNOW,
             gQivLang.Text(338) + gQivLang.Text(339) + QStringLiteral("\r\n\r\n") + gQivLang.Text(340),
             TIP_MAIL_PAGE, true);
  else if (FMailMode == mmImage)
    chkShowBackground->setEnabled(false);
}

void TfSendMail::SetMailMode(TMailMode AMode) {
  FMailMode = AMode;
  // The message label's dictionary text depends on the mode.
  lblMessage->setText(gQivLang.Text(AMode == mmImage ? 372 : 373));
}

void TfSendMail::ShowPictureGlyph(const QImage& ABitmap) {
  imgGlyph = new TqivImage_PV(meMessage->parentWidget());
  imgGlyph->setObjectName(QStringLiteral("imgGlyph"));
  imgGlyph->SetStretch(true);
  TMailPicture p;
  // The subject and the message come from the picture's row; without the row, or its file, an
  // error tip is shown and the fields stay as they were.
  if (!TMailComposer::FindPicture(FRecordKey, p)) {
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1057), MSG_MAIL_PICT_ROW_MISSING, false);
    return;
  }
  // The stored file must be a bare name, with no folder, and must exist in the images folder.
  if (!IsBareFileName(p.File) || !QFileInfo::exists(GetImageFilePath(p.File))) {
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1056), MSG_MAIL_PICT_FILE_MISSING, false);
    return;
  }
  QSize s = ABitmap.size();
  // Halves both sides until the thumbnail fits the memo: 800x600 in a 442x180 memo gives 400x300,
  // then 200x150. The width test stops the loop once the width reaches 0.
  while (s.width() > 0 && (s.height() > meMessage->height() || s.width() > meMessage->width()))
    s = QSize(s.width() / 2, s.height() / 2);
  imgGlyph->SetPicture(ABitmap);
  // Placed 2 pixels inside the memo's top right corner; the memo is narrowed by the width plus 5
  // so its text does not run under it.
  imgGlyph->setGeometry(meMessage->x() + meMessage->width() - s.width() - 2, meMessage->y() + 2, s.width(),
                        s.height());
  imgGlyph->show();
  meMessage->resize(meMessage->width() - s.width() - 5, meMessage->height());
  edObject->setText(TMailComposer::PictureSubject(p));
  // A comment made of blanks only leaves the memo empty.
  meMessage->SetText(delphi::Trim(p.Comment).isEmpty() ? QString() : p.Comment);
}

void TfSendMail::ShowPageGlyph(const QImage& ABitmap) {
  imgGlyph = new TqivImage_PV(meMessage->parentWidget());
  imgGlyph->setObjectName(QStringLiteral("imgGlyph"));
  imgGlyph->SetStretch(true);
  imgGlyph->SetPicture(ABitmap);
  // A page mail has no typed message: the memo is hidden and the thumbnail is centred in its
  // place, 10 pixels above the middle.
  meMessage->hide();
  QSize s = ABitmap.size();
  while (s.width() > 0 && (s.height() > meMessage->height() || s.width() > meMessage->width()))
    s = QSize(s.width() / 2, s.height() / 2);
  imgGlyph->setGeometry(meMessage->x() + (meMessage->width() - s.width()) / 2,
                        meMessage->y() + (meMessage->height() - s.height()) / 2 - 10, s.width(), s.height());
  imgGlyph->show();
  meMessage->resize(meMessage->width() - s.width() - 5, meMessage->height());
  TDM& dm = *DM;
  // The pages of the page's own album are opened to find its name, and the table is closed again
  // whatever the outcome.
  dm.OpenAlbumPages(dm.PageAlbumKey(FRecordKey));
  if (dm.tSchPage.Locate(QStringLiteral("PAGE_KEY"), FRecordKey))
    edObject->setText(delphi::Trim(dm.tSchPageNAME->AsString()));
  else
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1058), MSG_MAIL_PAGE_ROW_MISSING, false);
  dm.tSchPage.Close();
}

void TfSendMail::AddLog(const QString& pText, bool pStatus) {
  // Every text goes to the log; pStatus also puts it on the status line.
  LogAppend(pText);
  if (pStatus) SetStatus(pText);
}

// Painted at once: the preparation of the mail holds the window's thread,
// and no other work may run inside it (a hand-over, a timer's command).
void TfSendMail::SetStatus(const QString& pText) {
  lblStatus->setText(pText);
  if (isVisible()) lblStatus->repaint();
}

QString TfSendMail::StatusText() const { return lblStatus->text(); }

// Disabling panBottom also locks the recipient, subject and message fields. The busy cursor is
// pushed here and popped on enabling, so the calls must pair; GiveBackAfterFailure and done check
// btnSend first for that reason.
void TfSendMail::EnableControls(bool AEnabled) {
  for (QWidget* w : {static_cast<QWidget*>(btnDefaults), static_cast<QWidget*>(btnSend),
                     static_cast<QWidget*>(panBottom)})
    w->setEnabled(AEnabled);
  chkShowBackground->setEnabled(AEnabled && FMailMode != mmImage);
  if (AEnabled)
    QApplication::restoreOverrideCursor();
  else
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TfSendMail::btnSendClick() {
  // The flags of the previous send are reset before any check.
  FSmtpErrorShown = false;
  FVerdict.clear();
  F354_DataStart = false;
  F250_DataEnded = false;
  const QString recipients = cboTo->currentText();
  QList<TMailRecipient> mailboxes;
  TMailRecipient invalid;
  if (!SplitRecipients(recipients, mailboxes, invalid)) {
    ShowTips(TYPE_MSG_WARNING, delphi::Format(gQivLang.Text(2910), {THtmlSmtpCli::HeaderSafe(invalid.Piece)}),
             MSG_MAIL_BAD_RECIPIENT, false);
    cboTo->setFocus();
    // Selects the invalid piece in the typed text, using its offset and length.
    if (QLineEdit* edit = cboTo->lineEdit()) edit->setSelection(invalid.At, int(invalid.Piece.size()));
    return;
  }
  // A blank field and one of separators only alike.
  if (mailboxes.isEmpty()) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(713), MSG_MAIL_NO_RECIPIENT, false);
    return;
  }
  // ValidSenderAddress also fills FSender, which ProcessSMTP uses as the From address.
  if (!ValidSenderAddress(FSender)) return;
  // Without a mode or a record there is nothing to send, and no message is shown.
  if (FMailMode == mmNone || FRecordKey == INVALID_RECORD_KEY) return;
  if (!ValidWebBasedMail()) return;
  if (delphi::Trim(edObject->text()).isEmpty()) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(712), MSG_MAIL_NO_SUBJECT, false);
    return;
  }
  TDM& dm = *DM;
  if (!AskMailPassword(this, delphi::Trim(dm.ibSettingMAIL->AsString()), delphi::Trim(dm.ibSettingSMTP->AsString()),
                       FPassword))
    return;
  // An empty line separates the sends in the log.
  LogAppend(QString());
  FRecipients = mailboxes;
  FAcceptedRecipients.clear();
  AddLog(gQivLang.Text(345));
  AddLog(gQivLang.Text(346) + QLatin1Char(' ') + Quoted(THtmlSmtpCli::HeaderSafe(recipients)));
  AddLog(gQivLang.Text(347) + QLatin1Char(' ') + Quoted(THtmlSmtpCli::HeaderSafe(edObject->text())));
  EnableControls(false);
  FDelayCounter = 0;
  FConnSucc = false;
  // The buttons shown off before the preparation holds the window's thread.
  if (isVisible()) repaint();
  if (FMailMode == mmPage)
    SendPage();
  else
    SendImage();
  // When neither path left a transfer running and the window is still open, the controls come
  // back; GiveBackAfterFailure does nothing if they already did.
  if (!FRunning && result() == 0) GiveBackAfterFailure();
}

void TfSendMail::GiveBackAfterFailure() {
  // An enabled Send button means the controls were already given back.
  if (btnSend->isEnabled()) return;
  StopAnimation();
  EnableControls(true);
}

// The domain file is read in every mode, and a file that cannot be opened throws, but only a page
// mail is checked against it. A recipient matches when its lower-cased address, or its raw piece
// when invalid, contains '@' plus a listed domain; Cancel in the question stops the send.
bool TfSendMail::ValidWebBasedMail() {
  QFile f(GetProgramFolder() + kWebBasedFile);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Cannot open file \"%1\". %2").arg(f.fileName(), f.errorString()).toStdString());
  QStringList domains;
  for (const QString& line : textcodec::Decode(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
    domains << delphi::Trim(delphi::LowerCase(line));
  if (FMailMode != mmPage) return true;
  QStringList found;
  for (const TMailRecipient& r : RecipientPieces(cboTo->currentText())) {
    const QString rcpt = delphi::LowerCase(r.Address.isEmpty() ? r.Piece : r.Written);
    for (const QString& d : domains) {
      if (d.isEmpty() || !rcpt.contains(QLatin1Char('@') + d)) continue;
      // Matches are listed as tab-indented, numbered lines.
      found << QStringLiteral("\t%1. %2").arg(found.size() + 1).arg(rcpt);
      break;
    }
  }
  if (found.isEmpty()) return true;
  const QString text = gQivLang.Text(391) + QStringLiteral("\r\n\r\n") + gQivLang.Text(387) + QStringLiteral("  ") +
                       gQivLang.Text(388) + QStringLiteral("  ") + gQivLang.Text(389) + QStringLiteral("\r\n\r\n") +
                       found.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + gQivLang.Text(390);
  return Ask(this, gQivLang.Text(386), text, amOkCancel);
}

void TfSendMail::AddHistoryEmail() {
  TDM& dm = *DM;
  bool added = false;
  // The book keeps each address alone, as the user wrote it (a domain in
  // other letters stays readable); it goes out in its ASCII form at each send.
  // An address the server refused stays out of it.
  QStringList addresses;
  // FAcceptedRecipients holds the addresses the server accepted at RCPT, compared with the
  // converted Address, while the book stores Written; duplicates typed twice are kept once.
  for (const TMailRecipient& r : FRecipients)
    if (FAcceptedRecipients.contains(r.Address, Qt::CaseInsensitive) &&
        !addresses.contains(r.Written, Qt::CaseInsensitive))
      addresses << r.Written;
  for (const QString& address : addresses) {
    // The case-insensitive search keeps an address already in the book from being added again.
    if (dm.ibEmail.Locate(QStringLiteral("EMA_MAIL"), address, loCaseInsensitive)) continue;
    dm.ibEmail.Append();
    dm.ibEmailEMA_MAIL->SetAsString(address);
    dm.ibEmail.Post();
    added = true;
  }
  // Committed only when a row was added.
  if (added) dm.Commit();
}

void TfSendMail::SendPage() {
  AddLog(gQivLang.Text(348));
  TDM& dm = *DM;
  dm.OpenAlbumPages(dm.PageAlbumKey(FRecordKey));
  if (!dm.tSchPage.Locate(QStringLiteral("PAGE_KEY"), FRecordKey)) {
    AddLog(gQivLang.Text(344), true);
    return;
  }
  AddLog(gQivLang.Text(349));
  AddLog(gQivLang.Text(350) + QStringLiteral(" %1 ").arg(FRecordKey) + Quoted(dm.tSchPageNAME->AsString()));
  AddLog(gQivLang.Text(351), true);
  // The previous send's temporary folder is emptied before a new one is taken.
  if (!FTempFolder.isEmpty()) fu_FlushFolder(FTempFolder);
  AddLog(gQivLang.Text(352));
  FTempFolder = GetTempFolder();
  AddLog(gQivLang.Text(353));
  TMailComposer composer;
  int error = 0;
  // Writes mail.html and its images into FTempFolder; on failure error holds a dictionary key, or
  // 0 for a failure that shows nothing.
  if (!composer.ComposePage(FRecordKey, chkShowBackground->isChecked(), FTempFolder, error)) {
    if (error == 0) {
      GiveBackAfterFailure();
      return;
    }
    // 385 is both the composer's code and the key of its text, and gets its own pair of tips.
    if (error == 385) {
      GiveBackAfterFailure();
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(385), MSG_MAIL_PAGE_LOGO, false);
      AddLog(gQivLang.Text(355));
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(355), MSG_MAIL_PAGE_NOT_PREPARED, false);
      return;
    }
    // Any other code is logged with its dictionary text before the general failure tip.
    AddLog(gQivLang.Text(error), false);
    AddLog(gQivLang.Text(356), true);
    GiveBackAfterFailure();
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(356), MSG_MAIL_PAGE_GENERATOR, false);
    return;
  }
  AddLog(gQivLang.Text(354));
  ProcessSMTP(FTempFolder, kMailHtml);
}

void TfSendMail::SendImage() {
  AddLog(gQivLang.Text(379));
  TMailPicture p;
  if (!TMailComposer::FindPicture(FRecordKey, p)) {
    AddLog(gQivLang.Text(382), true);
    return;
  }
  AddLog(gQivLang.Text(380));
  AddLog(gQivLang.Text(381) + QStringLiteral(" %1 ").arg(FRecordKey) + Quoted(p.Description));
  AddLog(gQivLang.Text(351), true);
  if (!FTempFolder.isEmpty()) fu_FlushFolder(FTempFolder);
  AddLog(gQivLang.Text(383));
  FTempFolder = GetTempFolder();
  // Unlike the page path, this one makes sure the folder exists before composing.
  QDir().mkpath(FTempFolder);
  AddLog(gQivLang.Text(384));
  TMailComposer composer;
  int error = 0;
  // The picture mail carries the memo's text.
  if (!composer.ComposePicture(FRecordKey, meMessage->Text(), FTempFolder, error)) {
    if (error == 0) {
      GiveBackAfterFailure();
      return;
    }
    if (error == 385) {
      GiveBackAfterFailure();
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(385), MSG_MAIL_PICT_LOGO, false);
      AddLog(gQivLang.Text(355));
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(355), MSG_MAIL_PICT_NOT_PREPARED, false);
      return;
    }
    AddLog(gQivLang.Text(error), false);
    AddLog(gQivLang.Text(356), true);
    GiveBackAfterFailure();
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(356), MSG_MAIL_PICT_GENERATOR, false);
    return;
  }
  AddLog(gQivLang.Text(354));
  ProcessSMTP(FTempFolder, kMailHtml);
}

// Every file of the folder except the HTML, as full paths. IMAGE<n> files come first in numeric
// order, so IMAGE2 precedes IMAGE10, which a text sort would reverse; the remaining files follow
// in name order.
QStringList TfSendMail::InlineFiles(const QString& AFolder, const QString& AHtmlFile) {
  QStringList names;
  fu_LoadFileListFromDir(AFolder, QStringLiteral("*.*"), names);
  static const QRegularExpression numbered(QStringLiteral("^IMAGE(\\d+)\\.[^.]+$"));
  QList<QPair<int, QString>> images;
  QStringList others;
  for (const QString& raw : names) {
    const QString n = QFileInfo(raw).fileName();
    if (n == AHtmlFile) continue;
    const QRegularExpressionMatch m = numbered.match(n);
    if (m.hasMatch())
      images << qMakePair(m.captured(1).toInt(), n);
    else
      others << n;
  }
  std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  others.sort();
  QStringList out;
  QString folder = AFolder;
  // A '/' is added only when missing, so both folder forms give the same paths.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  for (const auto& i : images) out << folder + i.second;
  for (const QString& o : others) out << folder + o;
  return out;
}

void TfSendMail::ProcessSMTP(const QString& pFolder, const QString& pHtmlFile) {
  // A quit that came during the preparation, or since, lets nothing go.
  if (QuitRequested()) {
    GiveBackAfterFailure();
    return;
  }
  AddLog(gQivLang.Text(357), true);
  QString folder = pFolder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  AddLog(gQivLang.Text(358) + QLatin1Char(' ') + Quoted(folder));
  AddLog(gQivLang.Text(359) + QLatin1Char(' ') + Quoted(folder + pHtmlFile));
  // FRunning is set before the send, so btnSendClick does not give the controls back while the
  // transfer runs.
  FRunning = true;
  try {
    QFile f(folder + pHtmlFile);
    if (!f.open(QIODevice::ReadOnly))
      throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(f.fileName()).toStdString());
    TDM& dm = *DM;
    // gMaxConnDelay, from the SMTP_DELAY setting, is both the connection limit in HostTimer ticks
    // and the reply timeout, which is kept at least 1.
    gMaxConnDelay = dm.ibSettingSMTP_DELAY->AsInteger();
    TSmtpMessage m;
    // The composed HTML is read as UTF-8.
    m.Html = QString::fromUtf8(f.readAll());
    // A page mail has no message of its own: its text part tells the words of its HTML.
    m.PlainText = FMailMode == mmPage ? TMailComposer::PlainTextOf(m.Html) : meMessage->Text();
    m.Files = InlineFiles(folder, pHtmlFile);
    m.Host = delphi::Trim(dm.ibSettingSMTP->AsString());
    m.From = FSender;
    // The name typed with an address, else the address book's.
    for (const TMailRecipient& r : FRecipients) {
      m.To << r.Address;
      // Falls back to the name the address book keeps for the written address.
      m.ToNames << (r.Name.isEmpty() ? AddressBookName(r.Written) : r.Name);
    }
    m.Password = FPassword;
    const QString user = delphi::Trim(dm.ibSettingSOFT_USER->AsString());
    m.FromName = user;
    const QString subject = THtmlSmtpCli::HeaderSafe(edObject->text());
    // Example: user "Ann" and subject "Holidays" give "Ann - Holidays"; without a user the subject
    // stays alone.
    m.Subject = user.isEmpty() ? subject : user + QStringLiteral(" - ") + subject;
    m.ResponseTimeout = qMax(gMaxConnDelay, 1);
    AddLog(gQivLang.Text(360), true);
    HostTimer->start();
    AddLog(gQivLang.Text(361) + QLatin1Char(' ') + Quoted(m.Host));
    FSendingProcessing = true;
    FLastCommand.clear();
    FLastRecipient.clear();
    // Send returns at once; everything after depends on the client's signals, and a refusal here
    // is reported like a failed preparation.
    if (!HtmlSmtpClient->Send(m)) throw std::runtime_error(HtmlSmtpClient->ErrorText().toStdString());
    // The logged headers are built with the current time in RFC 2822 form and joined by three
    // spaces.
    AddLog(gQivLang.Text(366) + QLatin1Char(' ') +
           THtmlSmtpCli::BuildHeaders(m, seams::Clock().Now().toString(Qt::RFC2822Date)).join(QStringLiteral("   ")));
  } catch (const std::exception& e) {
    // Every flag ProcessSMTP set is undone before the controls come back.
    HostTimer->stop();
    FRunning = false;
    FSendingProcessing = false;
    GiveBackAfterFailure();
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(341) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(e.what()),
             MSG_MAIL_PREPARE_FAILED, false);
  }
}

void TfSendMail::HtmlSmtpClientSessionConnected() {
  AddLog(gQivLang.Text(342));
  // SessionClosed requires this for a send to count as a success.
  FConnSucc = true;
}

void TfSendMail::HtmlSmtpClientCommand(const QString& ALine) {
  AddLog(gQivLang.Text(362) + QLatin1Char(' ') + Quoted(ALine));
  // The command word in upper case, as CauseOfAnswer and the Response handler test it.
  FLastCommand = ALine.section(QLatin1Char(' '), 0, 0).toUpper();
  if (FLastCommand == QLatin1String("RCPT"))
    FLastRecipient = ALine.section(QLatin1Char('<'), 1).section(QLatin1Char('>'), 0, 0);
  // The message data goes out now: the status line shows it is busy.
  if (FLastCommand == QLatin1String("DATA") && !AnimTimer->isActive()) {
    FDotCount = 0;
    AnimTimer->start();
  }
}

// Returns the table's explanation for a code, with the host filled in when the row asks for it, or
// an empty text for a code not in the table.
QString TfSendMail::IsErrorCode(const QString& ACode) const {
  for (const TSmtpError& e : kSmtpErrors) {
    if (ACode != QLatin1String(e.code)) continue;
    const QString text = gQivLang.Text(e.text);
    return e.withHost ? delphi::Format(text, {delphi::Trim(DM->ibSettingSMTP->AsString())}) : text;
  }
  return QString();
}

void TfSendMail::HtmlSmtpClientResponse(const QString& ALine) {
  AddLog(gQivLang.Text(363) + QLatin1Char(' ') + Quoted(ALine));
  // The answer to QUIT says nothing of the message: a client that gave up
  // waiting still says goodbye.
  if (HtmlSmtpClient->HandedOver() && FVerdict.isEmpty() && FLastCommand != QLatin1String("QUIT")) FVerdict = ALine;
  if (ALine.startsWith(QLatin1String("354"))) F354_DataStart = true;
  // A 250 counts only after a 354, so earlier 250 replies to MAIL or RCPT do not mark the data as
  // ended.
  if (ALine.startsWith(QLatin1String("250")) && F354_DataStart) F250_DataEnded = true;
  // A 2xx reply to RCPT records the last recipient once.
  if (FLastCommand == QLatin1String("RCPT") && ALine.startsWith(QLatin1Char('2')) &&
      !FAcceptedRecipients.contains(FLastRecipient, Qt::CaseInsensitive))
    FAcceptedRecipients << FLastRecipient;
  // A refused EHLO is no failure: the client greets again with HELO.
  if (FLastCommand == QLatin1String("EHLO")) return;
  const QString code = ALine.left(3);
  const QString cause = CauseOfAnswer(code);
  const QString explanation = IsErrorCode(code);
  // A code found in neither place, such as 250 or 220, is no error.
  if (explanation.isEmpty() && cause.isEmpty()) return;
  // Stops SessionClosed from showing a second message for the same failure.
  FSmtpErrorShown = true;
  // CauseOfAnswer wins over the table, so a 550 after RCPT names the recipient rather than the
  // generic text.
  if (!cause.isEmpty())
    ShowTips(TYPE_MSG_ERROR,
             cause + QStringLiteral("\r\n\r\n") + gQivLang.Text(369) + QStringLiteral("\r\n") + ALine,
             MSG_MAIL_SMTP_ERROR, false);
  else
    ShowTips(TYPE_MSG_ERROR,
             gQivLang.Text(367) + QStringLiteral("\r\n\r\n") + gQivLang.Text(368) + QStringLiteral("\r\n") +
                 code + QStringLiteral(" - ") + explanation + QStringLiteral("\r\n\r\n") + gQivLang.Text(369) +
                 QStringLiteral("\r\n") + ALine,
             MSG_MAIL_SMTP_ERROR, false);
  if (HtmlSmtpClient->Running()) {
    // The session is stopped at the first error reply, followed by a one-second pause.
    HtmlSmtpClient->Abort();
    seams::Clock().Sleep(1000);
  }
}

// 535 and 534 name the account; 530 chooses its text by whether a password was given; 550 and 553
// name the recipient only when they answer RCPT. Any other code gives no cause.
QString TfSendMail::CauseOfAnswer(const QString& ACode) const {
  const QString account = delphi::Trim(DM->ibSettingMAIL->AsString());
  if (ACode == QLatin1String("535") || ACode == QLatin1String("534"))
    return delphi::Format(gQivLang.Text(2903), {account});
  if (ACode == QLatin1String("530"))
    return delphi::Format(gQivLang.Text(FPassword.isEmpty() ? 2904 : 2903), {account});
  if ((ACode == QLatin1String("550") || ACode == QLatin1String("553")) && FLastCommand == QLatin1String("RCPT"))
    return delphi::Format(gQivLang.Text(2905), {FLastRecipient});
  return QString();
}

void TfSendMail::ShowFailure(TSmtpFailure ACause) {
  // dict: 2903 2904 2906 2907 2908 2909 2913
  int text = 0;
  // Maps each failure to a dictionary text; kinds not listed fall to the general time-out message.
  switch (ACause) {
    case TSmtpFailure::Connect:
      text = 2908;
      break;
    case TSmtpFailure::Timeout:
      text = 2909;
      break;
    case TSmtpFailure::Certificate:
      text = 2906;
      break;
    case TSmtpFailure::Tls:
      text = 2907;
      break;
    // With a password this is the refusal to log in over a plain connection.
    case TSmtpFailure::NoEncryption:
      text = FPassword.isEmpty() ? 2907 : 2913;
      break;
    case TSmtpFailure::Login:
      text = FPassword.isEmpty() ? 2904 : 2903;
      break;
    default:
      ShowTimeOutMessage();
      return;
  }
  // FSendingProcessing lets only the first report of a send through.
  if (!FSendingProcessing) return;
  FSendingProcessing = false;
  SetStatus(gQivLang.Text(376));
  // The two login texts name the account; the others name the SMTP host.
  const QString subject = text == 2903 || text == 2904 ? delphi::Trim(DM->ibSettingMAIL->AsString())
                                                       : delphi::Trim(DM->ibSettingSMTP->AsString());
  ShowTips(TYPE_MSG_ERROR, delphi::Format(gQivLang.Text(text), {subject}), MSG_MAIL_CAUSE, false);
}

// dict: 3353 3354
void TfSendMail::HtmlSmtpClientSessionClosed(int ACode, const QString&) {
  // Every timer and the animation stop, whatever the outcome.
  FRunning = false;
  HostTimer->stop();
  ConfirmTimer->stop();
  AddLog(gQivLang.Text(343));
  StopAnimation();
  SetStatus(gQivLang.Text(365));
  // Success needs a connection and a 250 after the 354; the address book is then updated and the
  // window closes with mrOk.
  if (FConnSucc && F250_DataEnded) {
    FSendingProcessing = false;
    // The mail went: a failure of the address book must not keep the window open.
    Guarded([this] { AddHistoryEmail(); });
    if (FCancelWaiting) {
      AddLog(gQivLang.Text(3353));
      ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(3353), MSG_MAIL_SENT_AFTER_CANCEL, false);
    }
    done(mrOk);
    return;
  }
  // The server held the whole message and never said what it did with it:
  // it may be delivered, so this is no failure to retry blindly.
  if (HtmlSmtpClient->HandedOver() && FVerdict.isEmpty()) {
    if (FSendingProcessing) {
      FSendingProcessing = false;
      AddLog(gQivLang.Text(3354), true);
      ShowTips(TYPE_MSG_WARNING, gQivLang.Text(3354), MSG_MAIL_UNCONFIRMED, false);
    }
    if (FCancelWaiting)
      done(mrCancel);
    else
      EnableControls(true);
    return;
  }
  // THtmlSmtpCli::Classify maps the close code to a failure kind.
  const TSmtpFailure cause = THtmlSmtpCli::Classify(ACode);
  // A transfer this window stopped is reported by what stopped it: the
  // connection timer names the time-out, Cancel says nothing was sent.
  if (cause == TSmtpFailure::Aborted && !FSmtpErrorShown && !FCancelWaiting) {
    EnableControls(true);
    return;
  }
  // Explained only when no reply already showed its own message.
  if (!FSmtpErrorShown) ShowFailure(cause);
  FSendingProcessing = false;
  AddLog(gQivLang.Text(376), true);
  // A Cancel waiting for the server's answer closes the window now that the answer came.
  if (FCancelWaiting) {
    done(mrCancel);
    return;
  }
  EnableControls(true);
}

void TfSendMail::HostTimerTimer() {
  // Stopped and restarted each tick so that only one tick runs at a time; once connected, or
  // sending has stopped, it is not restarted. With gMaxConnDelay 30 the 30th tick without a
  // connection aborts.
  HostTimer->stop();
  ++FDelayCounter;
  if (HtmlSmtpClient->Connected() || !FSendingProcessing) return;
  if (FDelayCounter >= gMaxConnDelay) {
    HtmlSmtpClient->Abort();
    seams::Clock().Sleep(1000);
    SetStatus(gQivLang.Text(376));
    ShowFailure(TSmtpFailure::Timeout);
    FSendingProcessing = false;
    StopAnimation();
    // The controls come back only if still disabled, keeping the cursor calls paired.
    if (!btnSend->isEnabled()) EnableControls(true);
    return;
  }
  HostTimer->start();
}

void TfSendMail::ShowTimeOutMessage() {
  // Like ShowFailure, shown only once per send.
  if (!FSendingProcessing) return;
  FSendingProcessing = false;
  SetStatus(gQivLang.Text(376));
  ShowTips(TYPE_MSG_ERROR, gQivLang.Text(378) + QStringLiteral("\r\n\r\n") + gQivLang.Text(377), MSG_MAIL_FAILED,
           false);
}

void TfSendMail::DoAnimation() {
  try {
    // Counts 1 to 5 and then back to 1, one more dot each tick.
    FDotCount = FDotCount >= 5 ? 1 : FDotCount + 1;
    SetStatus(gQivLang.Text(364) + QString(FDotCount, QLatin1Char('.')));
  } catch (...) {
  }
}

void TfSendMail::StopAnimation() {
  if (AnimTimer) AnimTimer->stop();
}

// dict: 3351 3352
void TfSendMail::btnCancelClick() {
  // Already waiting for the server's answer: that answer closes the window.
  if (FCancelWaiting) return;
  // The user's own stop is no failure to explain: the log notes it, and the
  // window closes at once.
  if (FSendingProcessing || HtmlSmtpClient->Running()) {
    // No connection time-out may fire during the cancel.
    HostTimer->stop();
    // Too late to stop: the server holds the whole message and alone knows
    // whether it goes. The window says so and waits, a while, for its answer.
    if (HtmlSmtpClient->Running() && !HtmlSmtpClient->Cancel()) {
      FCancelWaiting = true;
      StopAnimation();
      btnCancel->setEnabled(false);
      AddLog(gQivLang.Text(3352), true);
      // FConfirmWait is in milliseconds, as QTimer::start takes it.
      ConfirmTimer->start(FConfirmWait);
      return;
    }
    FSendingProcessing = false;
    StopAnimation();
    // A transfer stopped in time is only noted in the log before the window closes.
    AddLog(gQivLang.Text(3351));
  }
  done(mrCancel);
}

void TfSendMail::ConfirmTimerTimer() {
  // No answer in time: the transfer ends and the window says the mail may have gone.
  if (HtmlSmtpClient->Running()) HtmlSmtpClient->Abort();
}

void TfSendMail::btnDefaultsClick() { SaveDefaults(kDefaultsSection); }

void TfSendMail::cboToDropDown() {
  const QString text = cboTo->currentText();
  QStringList addresses;
  TDM& dm = *DM;
  // Reads every address of the book, then sorts them case-insensitively.
  for (dm.ibEmail.First(); !dm.ibEmail.Eof(); dm.ibEmail.Next()) addresses << dm.ibEmailEMA_MAIL->AsString();
  addresses.sort(Qt::CaseInsensitive);
  cboTo->clear();
  cboTo->addItems(addresses);
  // clear would wipe the typed text, so it is put back and no item stays selected.
  cboTo->setCurrentIndex(-1);
  cboTo->setEditText(text);
}

void TfSendMail::btnMailListClick() {
  TfMailList list(this);
  list.SetSelectedEmails(cboTo->currentText());
  // The list dialog starts from the typed text; only its OK replaces it.
  if (seams::Ui().ExecModal(&list) == mrOk) cboTo->setEditText(list.SelectedEmails());
  // The recipient list is rebuilt whether the dialog was accepted or not.
  cboToDropDown();
}

void TfSendMail::DoEnterPress() {
  TfSkinFormHBand::DoEnterPress();
  // Enter in the message memo stays there; a disabled Send button means a send is already on its
  // way.
  if (meMessage->hasFocus() || !btnSend->isEnabled()) return;
  btnSendClick();
}

void TfSendMail::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  // Escape takes the Cancel button's path when AllowCancel allows it.
  if (AllowCancel()) btnCancelClick();
}

// Closing the window takes the Cancel path, so a running transfer is handled the same way.
void TfSendMail::reject() { Guarded([this] { btnCancelClick(); }); }

void TfSendMail::done(int r) {
  // The first call alone pops the busy cursor, when the controls were disabled, and empties the
  // temporary folder.
  if (!FClosed) {
    FClosed = true;
    if (!btnSend->isEnabled()) QApplication::restoreOverrideCursor();
    if (!FTempFolder.isEmpty()) fu_FlushFolder(FTempFolder);
    FTempFolder.clear();
  }
  TfSkinFormHBand::done(r);
}
