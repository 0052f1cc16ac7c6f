#include "lib/app/AppInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QtEndian>
#include <memory>

#include "platform/Seams.h"

const QString RSC_MUTEX_00001 =
    QStringLiteral("Unable to create the mutex for the instance of the current application.");

namespace {
// Held by the running instance until it ends.
std::unique_ptr<QLockFile> mInstanceLock;
QPointer<TAppInstanceListener> mListener;

// Takes the instance lock in one step, so two starts at the same moment
// cannot both become the first instance.
QLockFile::LockError takeLock() {
  if (mInstanceLock) return QLockFile::NoError;
  const QString name = AppInstanceLockFile();
  if (mAppID.isEmpty() || name.isEmpty()) return QLockFile::UnknownError;
  auto lock = std::make_unique<QLockFile>(name);
  // Age never makes the lock stale: only a lock left by a process that no
  // longer runs is taken over.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return lock->error();
  mInstanceLock = std::move(lock);
  mAppInstanceHeldHere = true;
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
  SetAppID(pAppID);
  if (mInstanceLock) {
    // This process already is the running instance.
    PostHandOver();
    return true;
  }
  switch (takeLock()) {
    case QLockFile::NoError:
      if (!AppInstanceListener()->Listen(AppInstanceSocketName())) failed();
      return false;
    case QLockFile::LockFailedError:
      PostHandOver();
      return true;
    default:
      failed();
      return false;
  }
}

void CreateAppMutex() {
  if (takeLock() != QLockFile::NoError || !AppInstanceListener()->Listen(AppInstanceSocketName())) failed();
}

void ReleaseAppMutex() {
  if (mListener) mListener->Close();
  mInstanceLock.reset();
  mAppInstanceHeldHere = false;
}
