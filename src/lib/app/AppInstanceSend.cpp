// The part of the single-instance guard a later start needs: the names of
// the lock and the socket, the look at the lock and the hand-over message.
// It uses QtCore and QtNetwork only, so the small hand-over program links it
// without the program's windows or database.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

#include "lib/app/AppInstance.h"

QString mAppID;
quint32 mMessageID = 0;
bool mAppInstanceHeldHere = false;

namespace {

constexpr int kMaxAppIdLength = 50;
constexpr int kHandOverTimeoutMs = 1000;

QString runtimeFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) return QString();
  QDir().mkpath(dir);
  return QDir(dir).absolutePath() + QLatin1Char('/');
}

// Registered messages live in 0xC000..0xFFFF; the number only has to agree
// between processes that use the same identifier.
quint32 registerMessage(const QString& name) {
  const QByteArray bytes = name.toUtf8();
  return 0xC000u + (qChecksum(QByteArrayView(bytes), Qt::ChecksumIso3309) % 0x4000u);
}

}  // namespace

void SetAppID(const QString& pAppID) {
  mAppID = QFileInfo(pAppID).fileName().left(kMaxAppIdLength);
  mMessageID = registerMessage(mAppID);
}

QString AppInstanceLockFile() {
  const QString dir = runtimeFolder();
  return dir.isEmpty() ? QString() : dir + mAppID + QStringLiteral(".lock");
}

QString AppInstanceSocketName() {
  const QString dir = runtimeFolder();
  return dir.isEmpty() ? QString() : dir + mAppID + QStringLiteral(".sock");
}

bool PostHandOver() {
  const QString name = AppInstanceSocketName();
  if (name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::WriteOnly);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
  uchar buf[4];
  qToBigEndian<quint32>(mMessageID, buf);
  socket.write(reinterpret_cast<const char*>(buf), sizeof buf);
  const bool written = socket.waitForBytesWritten(kHandOverTimeoutMs) || socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kHandOverTimeoutMs);
  return written;
}

bool AppInstanceRuns(const QString& pAppID) {
  SetAppID(pAppID);
  if (mAppInstanceHeldHere) return false;
  const QString name = AppInstanceLockFile();
  if (mAppID.isEmpty() || name.isEmpty()) return false;
  QLockFile lock(name);
  lock.setStaleLockTime(0);
  if (lock.tryLock(0)) {
    lock.unlock();
    return false;
  }
  return lock.error() == QLockFile::LockFailedError;
}
