#include "support/SmtpListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
// True only when openssl ran in folder, ended normally within 30 seconds and exited with 0; a
// program that cannot start gives false.
bool Openssl(const QString& folder, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(QStringLiteral("openssl"), args);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Hands out TLS sockets, encrypted at once for implicit TLS.
class TTlsServer : public QTcpServer {
 public:
  // The listener owns it: a test's listener goes with its server.
  explicit TTlsServer(TSmtpListener* owner) : QTcpServer(owner) {}
  std::function<void(QSslSocket*)> Prepare;

 protected:
  // Prepare runs before the socket is queued, so the certificate is set before Accept can start
  // encryption.
  void incomingConnection(qintptr handle) override {
    auto* s = new QSslSocket(this);
    if (!s->setSocketDescriptor(handle)) {
      delete s;
      return;
    }
    if (Prepare) Prepare(s);
    addPendingConnection(s);
  }
};
}  // namespace

const TTestCertificates& TTestCertificates::Get() {
  // The certificates are made once per process, on first use; the static QTemporaryDir keeps their
  // files until the process ends.
  static TTestCertificates made = [] {
    TTestCertificates c;
    static QTemporaryDir dir;
    const QString d = dir.path();
    QFile ext(d + QStringLiteral("/server.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Builds a self-signed CA, then a server key and request signed by that CA with server.ext,
    // then a self-signed rogue certificate for the same names that the CA never signed. The &&
    // chain stops at the first failing step.
    const bool ok =
        Openssl(d, QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test mail CA",
                                   "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"}) &&
        Openssl(d, QStringList{"req"} + ec +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) &&
        Openssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}) &&
        Openssl(d, QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "rogue.key", "-out", "rogue.pem", "-days", "2", "-subj", "/CN=localhost",
                                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    // After a failure every path stays empty, so Prepare's file opens fail and sockets get no
    // certificate.
    if (!ok) return c;
    c.CaFile = d + QStringLiteral("/ca.pem");
    c.ServerCert = d + QStringLiteral("/server.pem");
    c.ServerKey = d + QStringLiteral("/server.key");
    c.RogueCert = d + QStringLiteral("/rogue.pem");
    c.RogueKey = d + QStringLiteral("/rogue.key");
    return c;
  }();
  return made;
}

TSmtpListener::TSmtpListener() {
  auto* server = new TTlsServer(this);
  server->Prepare = [this](QSslSocket* s) {
    const TTestCertificates& c = TTestCertificates::Get();
    // The files are read on every connection, so a test may flip Rogue between connections.
    QFile cert(Rogue ? c.RogueCert : c.ServerCert), key(Rogue ? c.RogueKey : c.ServerKey);
    if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
      s->setLocalCertificate(QSslCertificate(cert.readAll()));
      s->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    }
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
  };
  FServer = server;
  // Port 0 lets the system pick a free port; Port and HostPort report it.
  FServer->listen(QHostAddress::LocalHost, 0);
  connect(FServer, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = FServer->nextPendingConnection()) Accept(s);
  });
}

void TSmtpListener::Accept(QTcpSocket* s) {
  ++Connections;
  // The session state is per listener, so a second connection resets it under the first.
  FBuffer.clear();
  FInData = false;
  FLoggedIn = false;
  FAuthStep = authNone;
  connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
  connect(s, &QTcpSocket::disconnected, this, [this, s] {
    Closed = true;
    s->deleteLater();
  });
  auto* ssl = qobject_cast<QSslSocket*>(s);
  if (Tls == tlsImplicit && ssl) {
    // With implicit TLS the greeting waits for the handshake; an empty Greeting sends nothing.
    connect(ssl, &QSslSocket::encrypted, this, [this, s] {
      if (!Greeting.isEmpty()) Say(s, Greeting);
    });
    ssl->startServerEncryption();
    return;
  }
  if (!Greeting.isEmpty()) Say(s, Greeting);
}

QString TSmtpListener::HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(FServer->serverPort()); }

int TSmtpListener::Port() const { return FServer->serverPort(); }

void TSmtpListener::Say(QTcpSocket* s, const QString& line) {
  Transcript << QStringLiteral("S: ") + line;
  s->write(line.toUtf8() + "\r\n");
  s->flush();
}

void TSmtpListener::StartTls(QTcpSocket* s) {
  auto* ssl = qobject_cast<QSslSocket*>(s);
  // Plaintext bytes still buffered are dropped, so nothing sent before the handshake is read as a
  // command.
  FBuffer.clear();
  ssl->startServerEncryption();
}

// Handles one AUTH line or step and returns the reply. A PLAIN payload decodes to authzid NUL user
// NUL password, so parts 1 and 2 are taken; value() gives empty strings for missing parts.
QString TSmtpListener::Login(const QString& line) {
  auto accept = [this](const QString& user, const QString& password) {
    AuthUser = user;
    AuthPassword = password;
    FAuthStep = authNone;
    // Answers["AUTH"] can override the reply; only a reply starting with 235 logs in, but the
    // credentials are recorded either way.
    const QString answer = Answers.value(QStringLiteral("AUTH"), QStringLiteral("235 2.7.0 accepted"));
    FLoggedIn = answer.startsWith(QLatin1String("235"));
    return answer;
  };
  switch (FAuthStep) {
    case authPlain: {
      const QList<QByteArray> parts = QByteArray::fromBase64(line.toLatin1()).split('\0');
      return accept(QString::fromUtf8(parts.value(1)), QString::fromUtf8(parts.value(2)));
    }
    case authLoginUser:
      AuthUser = QString::fromUtf8(QByteArray::fromBase64(line.toLatin1()));
      FAuthStep = authLoginPassword;
      // The next client line is taken as the password.
      return QStringLiteral("334 UGFzc3dvcmQ6");
    case authLoginPassword:
      return accept(AuthUser, QString::fromUtf8(QByteArray::fromBase64(line.toLatin1())));
    default:
      break;
  }
  const QString mechanism = line.section(QLatin1Char(' '), 1, 1).toUpper();
  const QString initial = line.section(QLatin1Char(' '), 2, 2);
  if (mechanism == QLatin1String("PLAIN")) {
    FAuthStep = authPlain;
    // An initial response on the AUTH line is handled at once by the recursive call, now that
    // FAuthStep is set.
    return initial.isEmpty() ? QStringLiteral("334 ") : Login(initial);
  }
  if (mechanism == QLatin1String("LOGIN")) {
    FAuthStep = authLoginUser;
    return initial.isEmpty() ? QStringLiteral("334 VXNlcm5hbWU6") : Login(initial);
  }
  return QStringLiteral("504 5.5.4 unknown mechanism");
}

void TSmtpListener::Serve(QTcpSocket* s) {
  FBuffer += s->readAll();
  for (;;) {
    if (FInData) {
      // A body ends at CRLF.CRLF; an empty body shows as a buffer starting ".\r\n". Example:
      // "Hi\r\n.\r\n" gives end 2, body "Hi\r\n", and removes 7 bytes.
      const int end = FBuffer.indexOf("\r\n.\r\n");
      if (end < 0 && !FBuffer.startsWith(".\r\n")) return;
      QByteArray body = FBuffer.startsWith(".\r\n") ? QByteArray() : FBuffer.left(end + 2);
      FBuffer.remove(0, FBuffer.startsWith(".\r\n") ? 3 : end + 5);
      // Undoes dot-stuffing, including a doubled dot at the very start of the body.
      body.replace("\r\n..", "\r\n.");
      if (body.startsWith("..")) body.remove(0, 1);
      Data = body;
      Transcript << QStringLiteral("D");
      FInData = false;
      const QString answer = Answers.value(QStringLiteral("."), QStringLiteral("250 2.0.0 queued as 42"));
      if (DataAnswerDelay > 0) {
        // QPointer notices a socket deleted before the timer fires; the loop goes on meanwhile, so
        // later pipelined commands are answered before the delayed reply.
        const QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(DataAnswerDelay, this, [this, socket, answer] {
          if (socket && socket->state() == QAbstractSocket::ConnectedState) Say(socket, answer);
        });
        continue;
      }
      Say(s, answer);
      continue;
    }
    const int eol = FBuffer.indexOf("\r\n");
    if (eol < 0) return;
    const QString line = QString::fromUtf8(FBuffer.left(eol));
    FBuffer.remove(0, eol + 2);
    Transcript << QStringLiteral("C: ") + line;
    if (FAuthStep != authNone) {
      Say(s, Login(line));
      continue;
    }
    // The first word, cut at any colon and upper-cased: "mail from:<a@b>" gives "MAIL".
    const QString verb = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).toUpper();
    auto* ssl = qobject_cast<QSslSocket*>(s);
    const bool encrypted = ssl && ssl->isEncrypted();
    QString answer;
    // Example: with STARTTLS, mechanisms "PLAIN LOGIN" and no TLS yet, the reply lines are
    // "250-test.local", "250-STARTTLS" and "250 AUTH PLAIN LOGIN".
    if (verb == QLatin1String("EHLO") && !Answers.contains(verb) && (Tls == tlsStartTls || !AuthMechanisms.isEmpty())) {
      QStringList lines{QStringLiteral("test.local")};
      if (Tls == tlsStartTls && !encrypted) lines << QStringLiteral("STARTTLS");
      if (!AuthMechanisms.isEmpty()) lines << QStringLiteral("AUTH ") + AuthMechanisms;
      for (int i = 0; i + 1 < lines.size(); ++i) Say(s, QStringLiteral("250-") + lines[i]);
      answer = QStringLiteral("250 ") + lines.last();
    } else if (verb == QLatin1String("STARTTLS") && Tls == tlsStartTls && !encrypted) {
      Say(s, QStringLiteral("220 2.0.0 ready to start TLS"));
      StartTls(s);
      // The rest of the exchange arrives through readyRead after the handshake.
      return;
    } else if (verb == QLatin1String("AUTH") && !AuthMechanisms.isEmpty()) {
      answer = Login(line);
    } else if (Answers.contains(verb)) {
      answer = Answers.value(verb);
    } else if (verb == QLatin1String("MAIL") && RequireAuth && !FLoggedIn) {
      answer = QStringLiteral("530 5.7.0 Authentication required");
    } else if (verb == QLatin1String("EHLO") || verb == QLatin1String("HELO")) {
      answer = QStringLiteral("250 test.local");
    } else if (verb == QLatin1String("DATA")) {
      answer = QStringLiteral("354 end data with <CR><LF>.<CR><LF>");
    } else if (verb == QLatin1String("QUIT")) {
      answer = QStringLiteral("221 bye");
    } else {
      answer = QStringLiteral("250 ok");
    }
    // Recorded even when MAIL's answer was overridden or refused.
    if (verb == QLatin1String("MAIL")) EncryptedAtMail = encrypted;
    if (!answer.isEmpty()) Say(s, answer);
    // Only a 354 answer starts data mode, so an override refusing DATA keeps command mode.
    if (verb == QLatin1String("DATA") && answer.startsWith(QLatin1String("354"))) FInData = true;
    if (verb == QLatin1String("QUIT")) s->disconnectFromHost();
  }
}

// Polls pred, running events for up to 20 ms and then sleeping 2 ms each round; false once ms have
// passed.
bool TSmtpListener::WaitFor(const std::function<bool()>& pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
