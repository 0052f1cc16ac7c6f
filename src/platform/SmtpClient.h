#pragma once
// An HTML mail sent through an SMTP server over libcurl's SMTP and its MIME
// API. Port 465 speaks TLS from the first byte; every other port switches to
// TLS with STARTTLS when the server offers it, and port 587 insists on it.
// The server's certificate is checked against the system's store. With a
// password the client logs in (the sender's address is the user name) with
// whatever mechanism the server offers, and only over an encrypted
// connection: a server that offers no STARTTLS ends the transfer before
// the login. Without a password a plain connection is used as it comes. The message: a plain-text and an HTML alternative, the
// HTML with its pictures as related inline parts (the n-th file carries the
// Content-ID "IMAGE" + n, which the HTML calls "cid:IMAGE" + n). The
// exchange runs on the GUI thread's event loop: the client polls libcurl
// from a timer and reports the conversation through its signals, each
// emitted outside libcurl's own calls, so a handler may abort.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QThread;

// How the connection is secured.
enum class TSmtpSecurity {
  ByPort,         // implicit TLS on 465, STARTTLS required on 587, else STARTTLS when offered
                  // (required too when a password is set)
  ImplicitTls,    // TLS from the first byte
  StartTls,       // STARTTLS required
  StartTlsIfOffered  // a plain connection only for a message without a password
};

struct TSmtpMessage {
  // The server, "host" or "host:port" (port 25 when none is given).
  QString Host;
  QString From;      // the sender's bare address, also the login's user name
  QString FromName;  // the sender's display name (may be empty)
  QString Password;  // empty: no login
  QStringList To;    // the recipients, bare addresses: the envelope; the To header lists them
  QStringList ToNames;  // their display names, index for index with To (missing or empty: none)
  QString Subject;
  QString PlainText;
  QString Html;
  QStringList Files;  // inline parts, in Content-ID order
  // Without Html: the plain text followed by these files as attachments
  // (a file name and the content, read when the message is handed over).
  struct TAttachment {
    QString FileName;
    QByteArray Data;
  };
  QList<TAttachment> Attachments;
  // Seconds libcurl waits for each answer of the server (0: its default).
  int ResponseTimeout = 0;
  TSmtpSecurity Security = TSmtpSecurity::ByPort;
};

// Why a transfer ended, from libcurl's code.
// NoEncryption: the connection would have stayed unencrypted where it must
// not (the server offers no STARTTLS, or refuses it); nothing was sent.
enum class TSmtpFailure { None, Connect, Timeout, Tls, NoEncryption, Certificate, Login, Refused, Aborted, Other };

class THtmlSmtpCli : public QObject {
  Q_OBJECT
 public:
  explicit THtmlSmtpCli(QObject* parent = nullptr);
  ~THtmlSmtpCli() override;

  // Starts sending; false (and ErrorText) when the message cannot even be
  // handed to libcurl (a server name that is no host, no recipient, an
  // unreadable file).
  bool Send(const TSmtpMessage& AMessage);
  // Ends the connection at once; SessionClosed follows.
  void Abort();
  // Stops the transfer unless the whole message has been handed to the
  // server: true when stopped (SessionClosed follows at once, and the server
  // never had the end of the message, so it delivers nothing); false when
  // the server already has it, and the transfer goes on to its answer.
  bool Cancel();
  // The whole message has gone to the server: whether it is delivered now
  // rests on the server's answer, not on this program.
  bool HandedOver() const { return FHandedOver; }
  // The server's greeting has arrived and the connection is open.
  bool Connected() const { return FConnected; }
  bool Running() const { return FRunning; }
  QString ErrorText() const { return FErrorText; }

  // The header lines of the message as they go to the server (no body).
  static QStringList BuildHeaders(const TSmtpMessage& AMessage, const QString& ADate,
                                  const QString& AMessageId = QString());
  // A fresh Message-ID for a sender: "<unique@sender's domain>".
  static QString NewMessageId(const QString& AFrom);
  // "Name <address>" with the name quoted or encoded as the header needs.
  static QByteArray Mailbox(const QString& AName, const QString& AAddress);
  static TSmtpFailure Classify(int ACurlCode);
  // What ByPort comes to for a port.
  static TSmtpSecurity SecurityForPort(int APort);
  // Certificates are checked against this file of trusted authorities instead
  // of the system's store (empty: the system's store again).
  static void SetTrustedCaFile(const QString& AFile);
  // Line breaks and other control characters taken out of a header value.
  static QString HeaderSafe(const QString& AValue);
  // A header value as RFC 2047 UTF-8 words when it is not plain ASCII.
  static QByteArray EncodeHeader(const QString& AValue);

 signals:
  void SessionConnected();
  void Command(const QString& ALine);
  void Response(const QString& ALine);
  // The whole message has been handed to the server; its answer follows.
  void MessageHandedOver();
  // The connection ended: the transfer's libcurl code (0 = delivered) and its text.
  void SessionClosed(int ACode, const QString& AError);

 private:
  struct TTransfer;
  friend struct TTransfer;
  // What the transfer's thread reports, delivered on the client's thread;
  // reports of an earlier, aborted transfer are dropped.
  void Event(int AGeneration, int AKind, const QString& ALine);
  void Finish(int ACode, const QString& AError);
  void Join();
  QThread* FThread = nullptr;
  std::shared_ptr<std::atomic<bool>> FAbortFlag;
  // Where the message stands, decided by whichever thread gets there first:
  // a cancel before the hand-over stops it, a hand-over first makes the
  // cancel too late.
  std::shared_ptr<std::atomic<int>> FStage;
  bool FHandedOver = false;
  int FGeneration = 0;
  bool FConnected = false;
  bool FRunning = false;
  QString FErrorText;
};
