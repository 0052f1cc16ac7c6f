#pragma once
// A mail server for tests on a local port: it greets, answers every command
// from a script (by its verb) and records the whole conversation. It runs on
// the test's event loop.
#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

class TSmtpListener : public QObject {
  Q_OBJECT
 public:
  TSmtpListener();
  // "127.0.0.1:port"
  QString HostPort() const;
  // The greeting; empty: the server accepts the connection and stays silent.
  QString Greeting = QStringLiteral("220 test.local ESMTP ready");
  // Answers by verb ("EHLO", "MAIL", "RCPT", "DATA", "QUIT", "." for the end
  // of the message data); missing verbs get the usual positive answer.
  QMap<QString, QString> Answers;
  // "C: line" for what the client sent, "S: line" for the answers, in order;
  // the message data as one "D" entry.
  QStringList Transcript;
  QByteArray Data;  // the message as received (dot-stuffing removed)
  bool Closed = false;
  int Connections = 0;
  // Runs the event loop until the predicate holds or ms pass; the predicate's value.
  static bool WaitFor(const std::function<bool()>& pred, int ms = 10000);

 private:
  void Serve(QTcpSocket* s);
  void Say(QTcpSocket* s, const QString& line);
  QTcpServer FServer;
  QByteArray FBuffer;
  bool FInData = false;
};
