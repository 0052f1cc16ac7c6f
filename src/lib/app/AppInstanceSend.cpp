// The names of the guard's lock and socket, and the hand-over message. The
// message's number and its sending are those of QuickHandOver.h, which the
// hand-over program uses without Qt: both ends agree by construction.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "lib/app/AppInstance.h"
#include "lib/app/QuickHandOver.h"

QString mAppID;
quint32 mMessageID = 0;
bool mAppInstanceHeldHere = false;

namespace {

constexpr int kMaxAppIdLength = 50;

QString runtimeFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) return QString();
  QDir().mkpath(dir);
  return QDir(dir).absolutePath() + QLatin1Char('/');
}

}  // namespace

void SetAppID(const QString& pAppID) {
  mAppID = QFileInfo(pAppID).fileName().left(kMaxAppIdLength);
  mMessageID = HandOverMessageId(mAppID.toStdString());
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
  return !name.isEmpty() && SendHandOverMessage(QFile::encodeName(name).toStdString(), mMessageID);
}
