#pragma once
// An HTML mail sent through an SMTP server without authentication, over
// libcurl's SMTP and its MIME API: a plain-text and an HTML alternative, the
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

struct TSmtpMessage {
  // The server, "host" or "host:port" (port 25 when none is given).
  QString Host;
  QString From;
  QStringList To;  // envelope recipients, bare addresses
  QString HdrTo;   // the To header as the user wrote it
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
};

class THtmlSmtpCli : public QObject {
  Q_OBJECT
 public:
  explicit THtmlSmtpCli(QObject* parent = nullptr);
  ~THtmlSmtpCli() override;

  // Starts sending; false (and ErrorText) when the message cannot even be
  // handed to libcurl (a server name that is no host, an unreadable file).
  bool Send(const TSmtpMessage& AMessage);
  // Ends the connection at once; SessionClosed follows.
  void Abort();
  // The server's greeting has arrived and the connection is open.
  bool Connected() const { return FConnected; }
  bool Running() const { return FRunning; }
  QString ErrorText() const { return FErrorText; }

  // The header lines of the message as they go to the server (no body).
  static QStringList BuildHeaders(const TSmtpMessage& AMessage, const QString& ADate);
  // Line breaks and other control characters taken out of a header value.
  static QString HeaderSafe(const QString& AValue);
  // A header value as RFC 2047 UTF-8 words when it is not plain ASCII.
  static QByteArray EncodeHeader(const QString& AValue);

 signals:
  void SessionConnected();
  void Command(const QString& ALine);
  void Response(const QString& ALine);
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
  int FGeneration = 0;
  bool FConnected = false;
  bool FRunning = false;
  QString FErrorText;
};
