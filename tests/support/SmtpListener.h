#pragma once
// A mail server for tests on a local port: it greets, answers every command
// from a script (by its verb) and records the whole conversation. It runs on
// the test's event loop. It can speak TLS (from the first byte, or after
// STARTTLS) with a certificate the test made, and take a login.
#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// Certificates made for one test run with the openssl command: an authority
// the client is told to trust, a server certificate it signed for 127.0.0.1,
// and a self-signed one nobody trusts.
struct TTestCertificates {
  QString CaFile, ServerCert, ServerKey, RogueCert, RogueKey;
  // Made once per test program; empty CaFile when openssl failed.
  static const TTestCertificates& Get();
};

class TSmtpListener : public QObject {
  Q_OBJECT
 public:
  TSmtpListener();
  // "127.0.0.1:port"
  QString HostPort() const;
  int Port() const;
  // The greeting; empty: the server accepts the connection and stays silent.
  QString Greeting = QStringLiteral("220 test.local ESMTP ready");
  // Answers by verb ("EHLO", "MAIL", "RCPT", "DATA", "QUIT", "AUTH", "." for
  // the end of the message data); missing verbs get the usual positive answer.
  QMap<QString, QString> Answers;
  // Milliseconds the answer to the end of the message data waits, as a
  // slow server checks a message before taking it.
  int DataAnswerDelay = 0;
  // "C: line" for what the client sent, "S: line" for the answers, in order;
  // the message data as one "D" entry. A login's secret lines are recorded
  // as the client sent them.
  QStringList Transcript;
  QByteArray Data;  // the message as received (dot-stuffing removed)
  bool Closed = false;
  int Connections = 0;

  // ---- TLS and login
  enum TTls { tlsNone, tlsStartTls, tlsImplicit };
  TTls Tls = tlsNone;
  bool Rogue = false;           // present the certificate nobody trusts
  QString AuthMechanisms;       // offered in the EHLO answer ("PLAIN LOGIN"); empty: none
  bool RequireAuth = false;     // MAIL before a login: 530
  QString AuthUser, AuthPassword;  // what the login carried
  bool EncryptedAtMail = false;    // the connection was TLS when MAIL came

  // Runs the event loop until the predicate holds or ms pass; the predicate's value.
  static bool WaitFor(const std::function<bool()>& pred, int ms = 10000);

 private:
  void Accept(QTcpSocket* s);
  void Serve(QTcpSocket* s);
  void Say(QTcpSocket* s, const QString& line);
  void StartTls(QTcpSocket* s);
  QString Login(const QString& line);
  QTcpServer* FServer = nullptr;
  QByteArray FBuffer;
  bool FInData = false;
  bool FLoggedIn = false;
  // The LOGIN or PLAIN exchange under way: what the next line is.
  enum { authNone, authPlain, authLoginUser, authLoginPassword } FAuthStep = authNone;
};
