#include "lib/app/AppInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>
#include <memory>

#include "platform/Seams.h"

QString mAppID;
quint32 mMessageID = 0;

const QString RSC_MUTEX_00001 =
    QStringLiteral("Unable to create the mutex for the instance of the current application.");

namespace {
// Held by the running instance until it ends.
std::unique_ptr<QLockFile> mInstanceLock;
QPointer<TAppInstanceListener> mListener;

constexpr int kMaxAppIdLength = 50;
constexpr int kHandOverTimeoutMs = 1000;

QString runtimeFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) return QString();
  QDir().mkpath(dir);
  return QDir(dir).absolutePath() + QLatin1Char('/');
}

QString lockFileName() {
  const QString dir = runtimeFolder();
  return dir.isEmpty() ? QString() : dir + mAppID + QStringLiteral(".lock");
}

QString socketName() {
  const QString dir = runtimeFolder();
  return dir.isEmpty() ? QString() : dir + mAppID + QStringLiteral(".sock");
}

// Registered messages live in 0xC000..0xFFFF; the number only has to agree
// between processes that use the same identifier.
quint32 registerMessage(const QString& name) {
  const QByteArray bytes = name.toUtf8();
  return 0xC000u + (qChecksum(QByteArrayView(bytes), Qt::ChecksumIso3309) % 0x4000u);
}

// Tells the running instance that new parameters wait; does not wait for it
// to act on the message.
void postHandOver() {
  const QString name = socketName();
  if (name.isEmpty()) return;
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::WriteOnly);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return;
  uchar buf[4];
  qToBigEndian<quint32>(mMessageID, buf);
  socket.write(reinterpret_cast<const char*>(buf), sizeof buf);
  socket.waitForBytesWritten(kHandOverTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kHandOverTimeoutMs);
}

// Takes the instance lock in one step, so two starts at the same moment
// cannot both become the first instance.
QLockFile::LockError takeLock() {
  if (mInstanceLock) return QLockFile::NoError;
  const QString name = lockFileName();
  if (mAppID.isEmpty() || name.isEmpty()) return QLockFile::UnknownError;
  auto lock = std::make_unique<QLockFile>(name);
  // Age never makes the lock stale: only a lock left by a process that no
  // longer runs is taken over.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return lock->error();
  mInstanceLock = std::move(lock);
  return QLockFile::NoError;
}

void failed() { seams::Ui().ShowMessage(RSC_MUTEX_00001); }
}  // namespace

TAppInstanceListener::TAppInstanceListener(QObject* parent) : QObject(parent) {}

bool TAppInstanceListener::Listen(const QString& name) {
  Close();
  FServer = new QLocalServer(this);
  // Only this user may connect.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // The caller holds the instance lock, so a socket file left here belongs to
  // an instance that ended without cleaning up.
  QLocalServer::removeServer(name);
  connect(FServer, &QLocalServer::newConnection, this, &TAppInstanceListener::acceptPending);
  if (FServer->listen(name)) return true;
  delete FServer;
  FServer = nullptr;
  return false;
}

void TAppInstanceListener::Close() {
  if (!FServer) return;
  FServer->close();
  delete FServer;
  FServer = nullptr;
}

void TAppInstanceListener::acceptPending() {
  if (!FServer) return;
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    socket->setParent(this);
    auto readMessage = [this, socket]() {
      while (socket->bytesAvailable() >= 4) {
        uchar buf[4];
        if (socket->read(reinterpret_cast<char*>(buf), sizeof buf) != sizeof buf) break;
        emit MessageReceived(qFromBigEndian<quint32>(buf));
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, readMessage);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    readMessage();
  }
}

TAppInstanceListener* AppInstanceListener() {
  if (!mListener) mListener = new TAppInstanceListener(QCoreApplication::instance());
  return mListener;
}

bool FindAppMutex(const QString& pAppID) {
  mAppID = QFileInfo(pAppID).fileName().left(kMaxAppIdLength);
  mMessageID = registerMessage(mAppID);
  if (mInstanceLock) {
    // This process already is the running instance.
    postHandOver();
    return true;
  }
  switch (takeLock()) {
    case QLockFile::NoError:
      if (!AppInstanceListener()->Listen(socketName())) failed();
      return false;
    case QLockFile::LockFailedError:
      postHandOver();
      return true;
    default:
      failed();
      return false;
  }
}

bool AppInstanceRuns(const QString& pAppID) {
  mAppID = QFileInfo(pAppID).fileName().left(kMaxAppIdLength);
  mMessageID = registerMessage(mAppID);
  if (mInstanceLock) return false;
  const QString name = lockFileName();
  if (mAppID.isEmpty() || name.isEmpty()) return false;
  QLockFile lock(name);
  lock.setStaleLockTime(0);
  if (lock.tryLock(0)) {
    lock.unlock();
    return false;
  }
  return lock.error() == QLockFile::LockFailedError;
}

void CreateAppMutex() {
  if (takeLock() != QLockFile::NoError || !AppInstanceListener()->Listen(socketName())) failed();
}

void ReleaseAppMutex() {
  if (mListener) mListener->Close();
  mInstanceLock.reset();
}
