/*
 * Validates an outgoing mail, builds it as libcurl MIME parts and runs curl_easy_perform on a
 * separate QThread, while the client object stays on its own thread. The worker's TTransfer owns
 * every libcurl handle. Its trace, progress and completion callbacks post queued events back to
 * Event, each tagged with the transfer's generation so that reports from an earlier transfer are
 * dropped. Two shared atomics connect the threads: an abort flag that the progress callback
 * checks, and a stage that Cancel and the hand-over race to set by compare-and-swap. Finish resets
 * the running state before it emits SessionClosed, so a handler may start a new Send.
 */
#include "platform/SmtpClient.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSysInfo>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstring>

#include "platform/Seams.h"
#include "platform/BackgroundWork.h"

namespace {
constexpr int kDefaultPort = 25;
// Submission with STARTTLS, and submission over TLS from the first byte.
constexpr int kSubmissionPort = 587;
constexpr int kImplicitTlsPort = 465;

// A process-wide setting, read by every later Send; empty keeps libcurl's default certificate
// store.
QString& TrustedCaFile() {
  static QString file;
  return file;
}

// Closing reports use kinds from ekClosed upward, so these kinds must stay below 10.
enum TEventKind { ekConnected, ekCommand, ekResponse, ekHandedOver };

// Where a message stands (THtmlSmtpCli::FStage).
enum TStage { stSending, stCancelled, stHandedOver };

// The envelope and URL need a host name or address and nothing more.
bool ParseHost(const QString& AText, QString& AHost, int& APort) {
  // A trailing ":digits" is split off only when the part before it has no colon, so a bare IPv6
  // such as "::1" keeps port 25; "smtp.host:587" gives host "smtp.host" and port 587.
  QString text = AText.trimmed();
  APort = kDefaultPort;
  static const QRegularExpression withPort(QStringLiteral("^(.*):(\\d{1,5})$"));
  const QRegularExpressionMatch m = withPort.match(text);
  if (m.hasMatch() && !m.captured(1).contains(QLatin1Char(':'))) {
    APort = m.captured(2).toInt();
    text = m.captured(1);
  }
  // Five digits allow up to 99999, so "host:0" and "host:70000" are refused here.
  if (APort < 1 || APort > 65535) return false;
  static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
  // Dotted IPv4 addresses pass as names, since they consist only of digits and dots.
  if (name.match(text).hasMatch()) {
    AHost = text;
    return true;
  }
  QHostAddress address;
  QString bare = text;
  if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
  // IPv6 literals go back in brackets, as the URL needs them: "::1" becomes "[::1]".
  if (address.setAddress(bare) && address.protocol() == QAbstractSocket::IPv6Protocol) {
    AHost = QLatin1Char('[') + bare + QLatin1Char(']');
    return true;
  }
  return false;
}

// The name this machine gives in its greeting: a host name's characters only.
QString LocalName() {
  QString n = QSysInfo::machineHostName();
  // This name also becomes the URL path, which libcurl sends in its EHLO, and it is the Message-ID
  // fallback domain.
  n.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
  return n.isEmpty() ? QStringLiteral("localhost") : n;
}

QString MimeTypeOf(const QString& AFile) {
  // Only the suffix is looked at, case-insensitively; the file's content is never examined.
  const QString ext = QFileInfo(AFile).suffix().toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
  if (ext == QLatin1String("png")) return QStringLiteral("image/png");
  return QStringLiteral("application/octet-stream");
}

QString Bracketed(const QString& AAddress) { return QLatin1Char('<') + AAddress + QLatin1Char('>'); }

// What goes between the angle brackets of MAIL FROM and RCPT TO, and into a
// header as the address: no blank, no line break, no bracket.
bool IsBareAddress(const QString& AAddress) {
  if (AAddress.isEmpty()) return false;
  // Code points up to 32 cover the space and all C0 controls, so "a b@x" and "a\r\n@x" are both
  // refused.
  for (QChar c : AAddress)
    if (c.unicode() <= 32 || c.unicode() == 127 || c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>'))
      return false;
  return true;
}
}  // namespace

// A closing report's kind is ekClosed plus libcurl's code: CURLE_LOGIN_DENIED (67) travels as 77
// and Event subtracts 10 again.
enum TEventKind2 { ekClosed = 10 };

// Kept alive by the shared pointer that the worker lambda holds, so it outlives a destroyed client
// until curl_easy_perform returns.
struct THtmlSmtpCli::TTransfer {
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* recipients = nullptr;
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  // Copies held for the whole transfer, since the options are set from their constData pointers.
  QByteArray url, from, user, password, caFile;
  bool greeted = false;
  // Between AUTH and the server's verdict every line out carries the secret.
  bool authenticating = false;
  // The last part of the message, handed to libcurl through ReadLast: once
  // it is read whole, only closing lines of the message are left
  // before the end-of-data line (the size of the whole is not known
  // beforehand: the text parts are encoded as they go).
  QByteArray lastPart;
  // Offset of the next byte of lastPart to hand out; SeekLast can move it back.
  qint64 lastRead = 0;
  bool uploaded = false;

  static size_t ReadLast(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    // With a 100-byte last part and a 64-byte buffer, the first call returns 64 and the second
    // returns 36 and sets uploaded.
    const qint64 n = std::min<qint64>(qint64(size * count), t->lastPart.size() - t->lastRead);
    if (n <= 0) {
      t->uploaded = true;
      return 0;
    }
    std::memcpy(buffer, t->lastPart.constData() + t->lastRead, size_t(n));
    t->lastRead += n;
    // libcurl stops at the size it was given, without a read at the end.
    if (t->lastRead >= t->lastPart.size()) t->uploaded = true;
    return size_t(n);
  }
  static int SeekLast(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<TTransfer*>(user);
    // Only absolute rewinds within the part are allowed; clearing uploaded makes a re-read count
    // again before the hand-over.
    if (origin != SEEK_SET || offset < 0 || offset > t->lastPart.size()) return CURL_SEEKFUNC_CANTSEEK;
    t->lastRead = offset;
    t->uploaded = false;
    return CURL_SEEKFUNC_OK;
  }
  // The data of a part; the message's last part goes through ReadLast.
  void SetData(curl_mimepart* part, const QByteArray& data, bool last) {
    // Earlier parts are handed to curl_mime_data, which keeps its own copy of the bytes.
    if (!last) {
      curl_mime_data(part, data.constData(), size_t(data.size()));
      return;
    }
    // The last part is copied into lastPart, so the caller's buffer may go before the transfer
    // ends.
    lastPart = data;
    lastRead = 0;
    curl_mime_data_cb(part, curl_off_t(data.size()), &ReadLast, &SeekLast, nullptr, this);
  }
  // Where the reports go: the client, on its own thread.
  QPointer<THtmlSmtpCli> client;
  // Copied into each report; Event ignores reports whose generation is no longer the client's.
  int generation = 0;
  std::shared_ptr<std::atomic<bool>> abort;
  std::shared_ptr<std::atomic<int>> stage;

  ~TTransfer() {
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (recipients) curl_slist_free_all(recipients);
    if (headers) curl_slist_free_all(headers);
    // The password bytes are overwritten before the buffer is released.
    password.fill('\0');
  }

  void Post(int kind, const QString& line) {
    // A destroyed client leaves the QPointer null, and the report is then discarded.
    THtmlSmtpCli* c = client.data();
    if (!c) return;
    const int gen = generation;
    // Queued, so the signals are emitted on the client's thread after this callback has returned.
    QMetaObject::invokeMethod(c, [c, gen, kind, line] { c->Event(gen, kind, line); }, Qt::QueuedConnection);
  }

  // libcurl's trace: what goes out as commands, what comes back as answers.
  static int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    // libcurl reports SMTP commands and replies as header data; payload and TLS data are ignored.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const QStringList lines =
        QString::fromUtf8(data, int(size)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      if (type == CURLINFO_HEADER_IN) {
        // Only the first incoming line decides: a greeting other than 220 never reports a
        // connection.
        if (!t->greeted) {
          t->greeted = true;
          if (line.startsWith(QLatin1String("220"))) t->Post(ekConnected, QString());
        }
        // A 334 continuation keeps the masking on; any other reply ends the login exchange.
        if (t->authenticating && !line.startsWith(QLatin1String("334"))) t->authenticating = false;
        t->Post(ekResponse, line);
      } else if (line.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive)) {
        t->authenticating = true;
        // "AUTH PLAIN <data>" is reported as "AUTH PLAIN ****", while "AUTH LOGIN" with no
        // argument goes out unchanged.
        const QString mechanism = line.section(QLatin1Char(' '), 0, 1);
        t->Post(ekCommand, line.count(QLatin1Char(' ')) > 1 ? mechanism + QLatin1String(" ****") : mechanism);
      } else {
        t->Post(ekCommand, t->authenticating ? QStringLiteral("****") : line);
      }
    }
    return 0;
  }

  // libcurl asks here whether to go on, also once the last byte of the
  // message is out and before the end-of-data line goes: from that call on
  // the message counts as handed over, and a cancel no longer stops it.
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<TTransfer*>(user);
    // Returning nonzero makes curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK.
    if (t->abort->load()) return 1;
    // Either ReadLast has given out its last byte or libcurl's own count has reached the known
    // total.
    if (t->uploaded || (ultotal > 0 && ulnow >= ultotal)) {
      int expected = stSending;
      // Only the thread that moves the stage from stSending posts the hand-over, so it is reported
      // once.
      if (t->stage->compare_exchange_strong(expected, stHandedOver)) {
        t->Post(ekHandedOver, QString());
        return 0;
      }
      // A stage that is already stHandedOver lets the transfer finish, while a cancel that won the
      // race stops it.
      return expected == stCancelled ? 1 : 0;
    }
    return t->stage->load() == stCancelled ? 1 : 0;
  }

  void Run() {
    const CURLcode code = curl_easy_perform(easy);
    // The error buffer's detailed text is preferred; libcurl's generic text for the code is used
    // only when the buffer is empty.
    QString text = QString::fromUtf8(error);
    if (text.isEmpty() && code != CURLE_OK) text = QString::fromUtf8(curl_easy_strerror(code));
    Post(ekClosed + int(code), text);
  }
};

THtmlSmtpCli::THtmlSmtpCli(QObject* parent) : QObject(parent) {
  // The function-local static makes the global initialisation run once per process, on the first
  // client constructed; its result is not checked.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  Q_UNUSED(initialised);
}

THtmlSmtpCli::~THtmlSmtpCli() {
  // Sets the flag so the worker stops at its next progress call; Join then blocks until it has.
  if (FAbortFlag) FAbortFlag->store(true);
  Join();
}

void THtmlSmtpCli::Join() {
  if (!FThread) return;
  FThread->wait();
  delete FThread;
  FThread = nullptr;
}

QString THtmlSmtpCli::HeaderSafe(const QString& AValue) {
  QString v = AValue;
  // "a\r\nBcc: x" becomes "a  Bcc: x", so a value can never start a header line of its own.
  for (QChar& c : v)
    if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
  return v.trimmed();
}

QByteArray THtmlSmtpCli::EncodeHeader(const QString& AValue) {
  bool ascii = true;
  for (QChar c : AValue)
    if (c.unicode() > 126) ascii = false;
  // Control characters count as ASCII here, so values should pass HeaderSafe first.
  if (ascii) return AValue.toLatin1();
  // Encoded words of at most 45 bytes of text each, never splitting a character.
  QList<QByteArray> words;
  QByteArray chunk;
  for (int i = 0; i < AValue.size(); ++i) {
    // A surrogate pair is taken as one character, so its four UTF-8 bytes are never split between
    // words.
    int len = AValue[i].isHighSurrogate() && i + 1 < AValue.size() ? 2 : 1;
    const QByteArray bytes = AValue.mid(i, len).toUtf8();
    i += len - 1;
    // 45 bytes encode to 60 Base64 characters, 72 with the "=?UTF-8?B?" and "?=" around them;
    // thirty "é" (60 bytes) give words of 44 and 16 bytes.
    if (chunk.size() + bytes.size() > 45) {
      words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
      chunk.clear();
    }
    chunk += bytes;
  }
  if (!chunk.isEmpty()) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
  QByteArray out;
  // The words are joined by a fold (CRLF and a space), never by a plain space.
  for (int i = 0; i < words.size(); ++i) out += (i ? "\r\n " : "") + words[i];
  return out;
}

QByteArray THtmlSmtpCli::Mailbox(const QString& AName, const QString& AAddress) {
  const QByteArray address = HeaderSafe(AAddress).toLatin1();
  const QString name = HeaderSafe(AName);
  if (name.isEmpty()) return address;
  QByteArray display = EncodeHeader(name);
  // An unchanged result means the name was ASCII: a name like Ann "A" Lee becomes "Ann \"A\" Lee"
  // <address>.
  if (display == name.toLatin1()) {
    // Plain ASCII goes out as a quoted string whatever it holds.
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    display = '"' + quoted.toLatin1() + '"';
  }
  return display + " <" + address + '>';
}

QString THtmlSmtpCli::NewMessageId(const QString& AFrom) {
  // Everything after the last '@' is taken, stripped to host-name characters.
  QString domain = HeaderSafe(AFrom).section(QLatin1Char('@'), -1);
  domain.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
  if (!AFrom.contains(QLatin1Char('@')) || domain.isEmpty()) domain = LocalName();
  return QLatin1Char('<') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain +
         QLatin1Char('>');
}

QStringList THtmlSmtpCli::BuildHeaders(const TSmtpMessage& AMessage, const QString& ADate,
                                       const QString& AMessageId) {
  // The recipients fold onto lines of their own once a line grows long,
  // so that many named recipients stay within the line length mail allows.
  QString to = QStringLiteral("To: ");
  bool first = true;
  for (int i = 0; i < AMessage.To.size(); ++i) {
    const QString a = HeaderSafe(AMessage.To[i]);
    if (a.isEmpty()) continue;
    const QString mailbox = QString::fromLatin1(Mailbox(AMessage.ToNames.value(i), a));
    if (!first) {
      const int fold = int(to.lastIndexOf(QLatin1String("\r\n")));
      const int lineStart = fold < 0 ? 0 : fold + 2;
      // Only the first line of the mailbox counts, since an encoded name already folds itself
      // after its first word.
      const int lineLength = int(to.size()) - lineStart + int(mailbox.section(QLatin1String("\r\n"), 0, 0).size());
      // With 60 characters on the current line and a 20-character mailbox, 60 + 20 + 2 > 76, so
      // the next mailbox starts on a new line.
      to += lineLength + 2 > 76 ? QStringLiteral(",\r\n ") : QStringLiteral(", ");
    }
    to += mailbox;
    first = false;
  }
  QStringList out{QStringLiteral("Date: ") + ADate,
                  QStringLiteral("From: ") + QString::fromLatin1(Mailbox(AMessage.FromName, AMessage.From)), to,
                  QStringLiteral("Subject: ") + QString::fromLatin1(EncodeHeader(HeaderSafe(AMessage.Subject)))};
  // An empty Message-ID is left out rather than sent empty.
  if (!AMessageId.isEmpty()) out << QStringLiteral("Message-ID: ") + AMessageId;
  return out;
}

TSmtpFailure THtmlSmtpCli::Classify(int ACurlCode) {
  switch (ACurlCode) {
    case CURLE_OK:
      return TSmtpFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TSmtpFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return TSmtpFailure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TSmtpFailure::Certificate;
    // STARTTLS missing from the server's offer, or refused by it.
    case CURLE_USE_SSL_FAILED:
      return TSmtpFailure::NoEncryption;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return TSmtpFailure::Tls;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
      return TSmtpFailure::Login;
    // libcurl's code for a command the server answered with a refusal.
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      return TSmtpFailure::Refused;
    case CURLE_ABORTED_BY_CALLBACK:
      return TSmtpFailure::Aborted;
    default:
      return TSmtpFailure::Other;
  }
}

TSmtpSecurity THtmlSmtpCli::SecurityForPort(int APort) {
  if (APort == kImplicitTlsPort) return TSmtpSecurity::ImplicitTls;
  if (APort == kSubmissionPort) return TSmtpSecurity::StartTls;
  return TSmtpSecurity::StartTlsIfOffered;
}

void THtmlSmtpCli::SetTrustedCaFile(const QString& AFile) { TrustedCaFile() = AFile; }

bool THtmlSmtpCli::Send(const TSmtpMessage& AMessage) {
  FErrorText.clear();
  // A transfer still running is closed and its thread joined first; the join blocks until
  // libcurl's next progress call stops it.
  if (FRunning) Abort();
  Join();
  QString host;
  int port = kDefaultPort;
  // Every check below returns before any libcurl handle exists, so a refused message leaves the
  // client idle.
  if (!ParseHost(AMessage.Host, host, port)) {
    FErrorText = QStringLiteral("Not a mail server name: \"%1\"").arg(HeaderSafe(AMessage.Host));
    return false;
  }
  const QString from = AMessage.From.trimmed();
  if (!IsBareAddress(from)) {
    FErrorText = QStringLiteral("Not a sender address: \"%1\"").arg(HeaderSafe(from));
    return false;
  }
  for (const QString& to : AMessage.To)
    if (!to.trimmed().isEmpty() && !IsBareAddress(to.trimmed())) {
      FErrorText = QStringLiteral("Not a recipient address: \"%1\"").arg(HeaderSafe(to));
      return false;
    }
  // Without a recipient libcurl would hold some other exchange than a mail.
  if (std::none_of(AMessage.To.begin(), AMessage.To.end(), [](const QString& r) { return !HeaderSafe(r).isEmpty(); })) {
    // Blank entries are skipped everywhere, so a list holding only blanks counts as empty.
    FErrorText = QStringLiteral("No recipient");
    return false;
  }
  // Only the inline Files are checked here; attachments already carry their data.
  for (const QString& f : AMessage.Files)
    if (!QFileInfo(f).isReadable()) {
      FErrorText = QStringLiteral("Cannot open file \"%1\"").arg(f);
      return false;
    }

  auto t = std::make_shared<TTransfer>();
  t->easy = curl_easy_init();
  if (!t->easy) {
    FErrorText = QStringLiteral("The mail library cannot start");
    return false;
  }
  CURL* e = t->easy;
  const TSmtpSecurity security =
      AMessage.Security == TSmtpSecurity::ByPort ? SecurityForPort(port) : AMessage.Security;
  const bool implicitTls = security == TSmtpSecurity::ImplicitTls;
  // With implicit TLS the scheme is smtps; the path holds the local name that libcurl greets with.
  t->url = QStringLiteral("%1://%2:%3/%4")
               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
               .arg(port)
               .arg(LocalName())
               .toUtf8();
  t->from = Bracketed(from).toUtf8();
  curl_easy_setopt(e, CURLOPT_URL, t->url.constData());
  // TLS whenever the server offers it; the submission port never goes on
  // without it, nor does a login: libcurl would otherwise send the password
  // over the plain connection of a server that offers AUTH but no STARTTLS.
  if (!implicitTls) {
    // A password forces STARTTLS even under StartTlsIfOffered, so a server without it ends the
    // transfer with CURLE_USE_SSL_FAILED before the login.
    const bool required = security == TSmtpSecurity::StartTls || !AMessage.Password.isEmpty();
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  }
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!TrustedCaFile().isEmpty()) {
    t->caFile = QFile::encodeName(TrustedCaFile());
    curl_easy_setopt(e, CURLOPT_CAINFO, t->caFile.constData());
    // With a CA file set, the default certificate directory is switched off so that only that file
    // decides.
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (!AMessage.Password.isEmpty()) {
    // The sender's trimmed address doubles as the login name.
    t->user = from.toUtf8();
    t->password = AMessage.Password.toUtf8();
    curl_easy_setopt(e, CURLOPT_USERNAME, t->user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, t->password.constData());
  }
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, t->from.constData());
  for (const QString& to : AMessage.To) {
    const QString r = HeaderSafe(to);
    if (!r.isEmpty()) t->recipients = curl_slist_append(t->recipients, Bracketed(r).toUtf8().constData());
  }
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, t->recipients);
  // Required when libcurl runs its timeouts outside the main thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // QUIT goes out within the transfer, so the conversation is told whole.
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  // Verbose mode is what makes libcurl call Trace at all.
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &TTransfer::Trace);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, t.get());
  // Progress callbacks are off by default; without them neither abort nor hand-over is ever seen.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TTransfer::Progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  if (AMessage.ResponseTimeout > 0) {
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(AMessage.ResponseTimeout));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(AMessage.ResponseTimeout));
  }

  // The date comes from the clock seam, so tests can fix it.
  const QString date = seams::Clock().Now().toString(Qt::RFC2822Date);
  for (const QString& h : BuildHeaders(AMessage, date, NewMessageId(from)))
    t->headers = curl_slist_append(t->headers, h.toUtf8().constData());
  // Html decides the top-level type: without it, attachments follow the text in multipart/mixed.
  const bool plainWithAttachments = AMessage.Html.isEmpty();
  t->headers = curl_slist_append(t->headers, plainWithAttachments ? "Content-Type: multipart/mixed"
                                                                  : "Content-Type: multipart/alternative");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  // multipart/alternative: the plain text, then the HTML with its pictures
  // as one multipart/related part. A mail without HTML is multipart/mixed:
  // the plain text, then its attachments.
  t->mime = curl_mime_init(e);
  curl_mimepart* plain = curl_mime_addpart(t->mime);
  QString plainLines = AMessage.PlainText;
  // Lone CR or LF become CRLF before quoted-printable encoding.
  plainLines.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
  const QByteArray plainText = plainLines.toUtf8();
  // The plain part is last only when there is neither HTML nor any attachment.
  t->SetData(plain, plainText, plainWithAttachments && AMessage.Attachments.isEmpty());
  curl_mime_type(plain, "text/plain; charset=UTF-8");
  curl_mime_encoder(plain, "quoted-printable");

  if (plainWithAttachments) {
    for (const TSmtpMessage::TAttachment& a : AMessage.Attachments) {
      curl_mimepart* p = curl_mime_addpart(t->mime);
      // The last attachment is recognised by its address in the list, so only that one goes
      // through ReadLast.
      t->SetData(p, a.Data, &a == &AMessage.Attachments.last());
      curl_mime_type(p, "application/octet-stream");
      curl_mime_encoder(p, "base64");
      // Control characters and double quotes are removed so the name cannot break the filename
      // parameter.
      const QString name = HeaderSafe(QFileInfo(a.FileName).fileName()).remove(QLatin1Char('"'));
      curl_mime_filename(p, name.toUtf8().constData());
    }
  } else {
    curl_mime* related = curl_mime_init(e);
    curl_mimepart* html = curl_mime_addpart(related);
    const QByteArray htmlText = AMessage.Html.toUtf8();
    t->SetData(html, htmlText, AMessage.Files.isEmpty());
    curl_mime_type(html, "text/html; charset=UTF-8");
    curl_mime_encoder(html, "quoted-printable");
    for (int i = 0; i < AMessage.Files.size(); ++i) {
      const QString& file = AMessage.Files[i];
      curl_mimepart* p = curl_mime_addpart(related);
      // All inline files but the last are read from disc by libcurl during the transfer.
      if (i + 1 < AMessage.Files.size()) {
        curl_mime_filedata(p, file.toUtf8().constData());
      } else {
        // The last inline file is read into memory now, so that ReadLast can tell when the whole
        // message is out.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
          FErrorText = QStringLiteral("Cannot open file \"%1\"").arg(file);
          return false;
        }
        t->SetData(p, f.readAll(), true);
      }
      curl_mime_type(p, MimeTypeOf(file).toLatin1().constData());
      curl_mime_encoder(p, "base64");
      const QString name = QFileInfo(file).fileName();
      curl_slist* h = nullptr;
      // Content-IDs count from 1: the third file is IMAGE3, which the HTML calls cid:IMAGE3.
      h = curl_slist_append(h, QStringLiteral("Content-ID: <IMAGE%1>").arg(i + 1).toUtf8().constData());
      h = curl_slist_append(
          h, QStringLiteral("Content-Disposition: inline; filename=\"%1\"").arg(name).toUtf8().constData());
      // The last argument hands the list to libcurl, which frees it with the part.
      curl_mime_headers(p, h, 1);
    }
    curl_mimepart* relatedPart = curl_mime_addpart(t->mime);
    curl_mime_subparts(relatedPart, related);
    curl_mime_type(relatedPart, "multipart/related");
  }
  curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);

  // Fresh atomics for each transfer, so an earlier worker still holding its own cannot touch this
  // one's.
  FAbortFlag = std::make_shared<std::atomic<bool>>(false);
  FStage = std::make_shared<std::atomic<int>>(stSending);
  FHandedOver = false;
  t->abort = FAbortFlag;
  t->stage = FStage;
  t->client = this;
  // Events still queued from an earlier transfer now fail Event's generation check.
  t->generation = ++FGeneration;
  FConnected = false;
  FRunning = true;
  // The lambda's copy of the shared pointer keeps the transfer alive while the thread runs.
  FThread = QThread::create([t] {
    LowerThisThread();
    t->Run();
  });
  FThread->start();
  return true;
}

void THtmlSmtpCli::Event(int AGeneration, int AKind, const QString& ALine) {
  // Once Abort has finished a transfer, FRunning is false, so the worker's own closing report is
  // dropped and SessionClosed is emitted only once.
  if (AGeneration != FGeneration || !FRunning) return;
  switch (AKind) {
    case ekConnected:
      FConnected = true;
      emit SessionConnected();
      break;
    case ekCommand:
      emit Command(ALine);
      break;
    case ekResponse:
      emit Response(ALine);
      break;
    case ekHandedOver:
      FHandedOver = true;
      emit MessageHandedOver();
      break;
    default:
      // Any other kind is a closing report; subtracting ekClosed recovers libcurl's code.
      Finish(AKind - ekClosed, ALine);
  }
}

void THtmlSmtpCli::Abort() {
  if (!FRunning) return;
  // The worker stops at its next progress call, but SessionClosed goes out now with code 42,
  // CURLE_ABORTED_BY_CALLBACK.
  FAbortFlag->store(true);
  Finish(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("Aborted"));
}

bool THtmlSmtpCli::Cancel() {
  if (!FRunning) return true;
  int expected = stSending;
  // Winning the swap from stSending means Progress has not yet marked the hand-over, so stopping
  // now withholds the end of data.
  if (FStage->compare_exchange_strong(expected, stCancelled)) {
    Abort();
    return true;
  }
  // The worker got there first; HandedOver turns true at once, before its queued report has
  // arrived.
  FHandedOver = true;
  return false;
}

void THtmlSmtpCli::Finish(int ACode, const QString& AError) {
  // The state is cleared before the signal, so a slot connected to SessionClosed sees the client
  // idle and may call Send.
  FConnected = false;
  FRunning = false;
  emit SessionClosed(ACode, AError);
}
