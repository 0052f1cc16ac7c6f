#include "support/SmtpListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

TSmtpListener::TSmtpListener() {
  FServer.listen(QHostAddress::LocalHost, 0);
  connect(&FServer, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = FServer.nextPendingConnection()) {
      ++Connections;
      connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
      connect(s, &QTcpSocket::disconnected, this, [this, s] {
        Closed = true;
        s->deleteLater();
      });
      if (!Greeting.isEmpty()) Say(s, Greeting);
    }
  });
}

QString TSmtpListener::HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }

void TSmtpListener::Say(QTcpSocket* s, const QString& line) {
  Transcript << QStringLiteral("S: ") + line;
  s->write(line.toUtf8() + "\r\n");
  s->flush();
}

void TSmtpListener::Serve(QTcpSocket* s) {
  FBuffer += s->readAll();
  for (;;) {
    if (FInData) {
      const int end = FBuffer.indexOf("\r\n.\r\n");
      if (end < 0 && !FBuffer.startsWith(".\r\n")) return;
      QByteArray body = FBuffer.startsWith(".\r\n") ? QByteArray() : FBuffer.left(end + 2);
      FBuffer.remove(0, FBuffer.startsWith(".\r\n") ? 3 : end + 5);
      body.replace("\r\n..", "\r\n.");
      if (body.startsWith("..")) body.remove(0, 1);
      Data = body;
      Transcript << QStringLiteral("D");
      FInData = false;
      Say(s, Answers.value(QStringLiteral("."), QStringLiteral("250 2.0.0 queued as 42")));
      continue;
    }
    const int eol = FBuffer.indexOf("\r\n");
    if (eol < 0) return;
    const QString line = QString::fromUtf8(FBuffer.left(eol));
    FBuffer.remove(0, eol + 2);
    Transcript << QStringLiteral("C: ") + line;
    const QString verb = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).toUpper();
    QString answer;
    if (Answers.contains(verb))
      answer = Answers.value(verb);
    else if (verb == QLatin1String("EHLO") || verb == QLatin1String("HELO"))
      answer = QStringLiteral("250 test.local");
    else if (verb == QLatin1String("DATA"))
      answer = QStringLiteral("354 end data with <CR><LF>.<CR><LF>");
    else if (verb == QLatin1String("QUIT"))
      answer = QStringLiteral("221 bye");
    else
      answer = QStringLiteral("250 ok");
    if (!answer.isEmpty()) Say(s, answer);
    if (verb == QLatin1String("DATA") && answer.startsWith(QLatin1String("354"))) FInData = true;
    if (verb == QLatin1String("QUIT")) s->disconnectFromHost();
  }
}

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
