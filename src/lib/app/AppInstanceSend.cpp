// The part of the single-instance guard a later start needs: the names of
// the lock and the socket, the look at the lock and the hand-over message.
// It uses QtCore and the system's own socket calls only, so the small
// hand-over program links it without the program's windows or database, and
// without QtNetwork and the libraries that come with it: a later start
// spends most of its short life loading libraries.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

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
  // The running instance listens on a local socket of that path
  // (QLocalServer); the message is its four bytes, big-endian.
  const QByteArray path = QFile::encodeName(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // An instance too busy to take connections fills its queue; a connect
  // and a send then wait for it no longer than this.
  timeval limit{kHandOverTimeoutMs / 1000, (kHandOverTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool written = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    uchar buf[4];
    qToBigEndian<quint32>(mMessageID, buf);
    ssize_t n;
    do n = ::send(fd, buf, sizeof buf, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    written = n == ssize_t(sizeof buf);
  }
  ::close(fd);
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
