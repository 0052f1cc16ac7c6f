#include "lib/app/AppServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>

#include <signal.h>

#include "lib/app/FileUtils.h"
#include "lib/app/ParamsQueue.h"
#include "lib/app/PendingImages.h"
#include "lib/app/QuickHandOver.h"
#include "platform/Delphi.h"
#include "platform/FileWrites.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Seams.h"

const QString PV_SETTINGS_FILE = QString::fromLatin1(PV_SETTINGS_NAME);
const QString PV_LOG_FILE = QStringLiteral("Pictavo.log");
const QString PV_CMDPARAM_FILE = QString::fromLatin1(PV_CMDPARAM_NAME);
const QString PV_CHECKRIGHT_FILE = QString::fromLatin1(PV_CHECKRIGHT_NAME);
const QString PV_INSTALL_LOG = QStringLiteral("install.log");
const QString PV_DATABASE_FILE = QStringLiteral("PICTAVO.GDB");
const QString PV_THUMB_FILE = QStringLiteral("THUMBNAILS.GDB");
const QString PV_IMAGES_FOLDER = QString::fromLatin1(PV_IMAGES_NAME);
const QString PV_WORK_FOLDER = QString::fromLatin1(PV_WORK_NAME);
const QString PV_SKINS_FOLDER = QStringLiteral("SKINS");
const QString PV_FRAMES_FOLDER = QStringLiteral("FRAMES");
const QString PV_SOFT_VERSION = QStringLiteral("2007b");
const QString PV_REGISTRY_KEY = QString::fromLatin1(PV_REGISTRY_KEY_NAME);
const QString PV_DB_USER = QStringLiteral("sysdba");

QString gDatabasePath;
QString gThumbDataPath;

// Read by GetDatabaseVersion (AppServicesDb.cpp), forgotten on reset.
QString mSoftVersion;

namespace {
QString mDatabasePath;
QStringList mCmdFile;
bool mParamsLoaded = false;
// mCmdFile is the oldest set of the hand-over file, still in it.
bool mCmdFromFile = false;
// This run marked that set as being carried out.
bool mRunMarkedHere = false;
// Names whose file waits for its row, in this process.
QStringList mPendingImages;

void ensureParams() {
  if (mParamsLoaded) return;
  mParamsLoaded = true;
  mCmdFile.clear();
  const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  for (int i = 1; i < args.size(); ++i) mCmdFile << args[i];
}
}  // namespace

QString DatabasePassword() {
  return TIniFile(GetSettingsFile()).ReadString(QStringLiteral("Database"), QStringLiteral("Password"),
                                                 QStringLiteral("plumbtide"));
}

void InitAppServices() {
  ensureParams();
  gDatabasePath = GetDatabaseFolder() + PV_DATABASE_FILE;
  gThumbDataPath = GetDatabaseFolder() + PV_THUMB_FILE;
}

void ResetAppServices() {
  mDatabasePath.clear();
  mSoftVersion.clear();
  mCmdFile.clear();
  mParamsLoaded = false;
  mCmdFromFile = false;
  mRunMarkedHere = false;
  mPendingImages.clear();
  InitAppServices();
}

QString GetProgramFolder() { return progfolder::Path(); }

QString GetSettingsFile() { return GetProgramFolder() + PV_SETTINGS_FILE; }

QString GetDatabaseFolder() {
  if (!mDatabasePath.isEmpty()) return mDatabasePath;
  const QString prog = GetProgramFolder();
  QString folder = TIniFile(GetSettingsFile()).ReadString(QStringLiteral("Config"), QStringLiteral("DatabaseFolder"), prog);
  mDatabasePath = fu_FormatPath(folder + QLatin1Char('/'));
  if (!QFileInfo(mDatabasePath).isDir()) mDatabasePath = prog;
  return mDatabasePath;
}

QString GetImagesFolder() { return fu_FormatPath(GetDatabaseFolder() + PV_IMAGES_FOLDER); }
QString GetWorkFolder() { return fu_FormatPath(GetProgramFolder() + QLatin1Char('/') + PV_WORK_FOLDER); }
QString GetSkinFolder() { return fu_FormatPath(GetProgramFolder() + QLatin1Char('/') + PV_SKINS_FOLDER); }
QString GetFrameFolder() { return fu_FormatPath(GetProgramFolder() + QLatin1Char('/') + PV_FRAMES_FOLDER); }

QString GetImageFilePath(const QString& AFileName) {
  return fu_FormatPath(GetImagesFolder() + QLatin1Char('/') + AFileName);
}

QString GetTempFolder() {
  QString name = fu_FormatPath(GetWorkFolder() + QStringLiteral("/~tmp") +
                               delphi::FloatToStr(delphi::DateTimeToDouble(seams::Clock().Now())));
  while (QFileInfo::exists(name)) name += QLatin1Char('1');
  return name;
}

QString GetUniqueImageFile() {
  const QString fmt = QStringLiteral("yyyyMMddhhmmzzz");
  QString name = seams::Clock().Now().toString(fmt) + QStringLiteral(".jpg");
  int counter = 1;
  while (!IsImageFileNameFree(name)) {
    name = seams::Clock().Now().toString(fmt) + QString::number(counter) + QStringLiteral(".jpg");
    ++counter;
  }
  return name;
}

bool IsBareFileName(const QString& AFileName) {
  if (AFileName.isEmpty()) return false;
  if (AFileName.contains(QLatin1Char('/')) || AFileName.contains(QLatin1Char('\\'))) return false;
  if (AFileName == QLatin1String(".") || AFileName == QLatin1String("..")) return false;
  if (AFileName.contains(QChar(0))) return false;
  return true;
}

QString FindNameNoCase(const QString& AFolder, const QString& AName) {
  const QString folder = AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
  if (QFileInfo::exists(folder + AName)) return folder + AName;
  const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& e : entries)
    if (delphi::SameText(e, AName)) return folder + e;
  return folder + AName;
}

const QString PV_PENDING_SUFFIX = QStringLiteral(".pvpart");

QString GetPendingImageFilePath(const QString& AFileName) { return GetImageFilePath(AFileName) + PV_PENDING_SUFFIX; }

namespace {
bool SameContent(const QString& AFirst, const QString& ASecond) {
  QFile a(AFirst), b(ASecond);
  if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  while (!a.atEnd()) {
    const QByteArray chunk = a.read(1 << 20);
    if (chunk.isEmpty() || chunk != b.read(chunk.size())) return false;
  }
  return true;
}

// Gives the pending file of AName its final name. A file already under the
// final name is never replaced: a pending copy of the same content is
// removed (it was saved already), another one stays and is logged.
bool finishPendingImage(const QString& AName) {
  const QString pending = GetPendingImageFilePath(AName);
  const QString target = GetImageFilePath(AName);
  if (QFile::rename(pending, target)) return true;
  if (QFileInfo(target).isFile() && SameContent(pending, target) && QFile::remove(pending)) return true;
  LogAppend(QStringLiteral("Cannot rename \"") + pending + QStringLiteral("\" to \"") + target + QStringLiteral("\"."));
  return false;
}

}  // namespace

QString FileOnDisc(const QString& APath) {
  const QString pending = APath + PV_PENDING_SUFFIX;
  return QFileInfo::exists(pending) ? pending : APath;
}

QString GetImageFileOnDisc(const QString& AFileName) { return FileOnDisc(GetImageFilePath(AFileName)); }

bool IsImageFileNameFree(const QString& AFileName) {
  return !QFileInfo::exists(GetImageFilePath(AFileName)) && !QFileInfo::exists(GetPendingImageFilePath(AFileName));
}

void AddPendingImage(const QString& AFileName) {
  if (IsBareFileName(AFileName) && !mPendingImages.contains(AFileName)) mPendingImages << AFileName;
}

void CommitPendingImages(const std::function<bool(const QString&)>& ARowNames) {
  QStringList waiting;
  for (const QString& name : std::as_const(mPendingImages)) {
    const QString pending = GetPendingImageFilePath(name);
    if (!QFileInfo::exists(pending)) continue;
    if (!ARowNames(name)) {
      waiting << name;
      continue;
    }
    if (!finishPendingImage(name)) waiting << name;
  }
  mPendingImages = waiting;
}

void DropPendingImage(const QString& AFileName) {
  mPendingImages.removeAll(AFileName);
  if (IsBareFileName(AFileName)) QFile::remove(GetPendingImageFilePath(AFileName));
}

TLeftoverPendingImages SettleLeftoverPendingImages(const std::function<bool(const QString&)>& ARowNames) {
  TLeftoverPendingImages result;
  const QDir folder(GetImagesFolder());
  // Only regular files named by this program's own pattern: whatever else
  // lies in the folder is left alone.
  const QFileInfoList entries =
      folder.entryInfoList({QLatin1Char('*') + PV_PENDING_SUFFIX}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    if (!e.fileName().endsWith(PV_PENDING_SUFFIX, Qt::CaseSensitive)) continue;
    const QString name = e.fileName().chopped(PV_PENDING_SUFFIX.size());
    if (mPendingImages.contains(name)) continue;
    if (ARowNames(name)) {
      if (finishPendingImage(name)) ++result.Finished;
    } else if (QFile::remove(e.absoluteFilePath())) {
      ++result.Removed;
    }
  }
  // The temporary files of writes a killed run left half-made: never a
  // picture of the catalogue, whatever their name begins with.
  for (const QFileInfo& e : folder.entryInfoList({QStringLiteral("*.pv*-*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    if (IsDeadWrite(e.fileName()) && QFile::remove(e.absoluteFilePath())) ++result.Removed;
  }
  return result;
}

bool DeleteIfIntegrated(const QString& AFileName) {
  if (!IsBareFileName(AFileName)) return false;
  return QFile::remove(GetImageFilePath(AFileName));
}

bool TrashIfIntegrated(const QString& AFileName) {
  if (!IsBareFileName(AFileName)) return false;
  return QFile::moveToTrash(GetImageFilePath(AFileName));
}

bool IsIntegratedFile(const QString& AFileName) {
  const QString folder = fu_GetFilePath(AFileName);
  if (folder.isEmpty()) return false;
  auto norm = [](QString s) {
    s = delphi::UpperCase(s);
    if (!s.endsWith(QLatin1Char('/'))) s += QLatin1Char('/');
    return s;
  };
  return norm(folder) == norm(GetImagesFolder());
}

void LogAppend(const QString& pInfo) {
  // A missing log is made by the append itself: nothing waits for it (a
  // wait here turned the event loop inside whatever was being logged).
  const QString logName = GetProgramFolder() + PV_LOG_FILE;
  QString msg = pInfo;
  // One event is one line, whatever line breaks the message carries.
  msg.replace(QLatin1String("\r\n"), QLatin1String("   "));
  msg.replace(QLatin1Char('\r'), QLatin1String("   "));
  msg.replace(QLatin1Char('\n'), QLatin1String("   "));
  const QString line = QLatin1Char('[') + seams::Clock().Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                       QStringLiteral("] ") + msg + QLatin1Char('\n');
  QFile f(logName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    throw std::runtime_error(("Cannot open file \"" + logName + "\". " + f.errorString()).toStdString());
  const QByteArray bytes = line.toUtf8();
  if (f.write(bytes) != bytes.size())
    throw std::runtime_error(("Cannot write file \"" + logName + "\". " + f.errorString()).toStdString());
}

namespace {
constexpr int kParamsLockWaitMs = 10000;

QString ParamsFile() { return GetProgramFolder() + PV_CMDPARAM_FILE; }

// Held while the hand-over file is read or written; a lock left by a process
// that no longer runs is taken over. The same lock as the hand-over
// program's, which appends to the file without Qt.
class TParamsLock {
 public:
  TParamsLock() : FLock(QFile::encodeName(ParamsFile() + QStringLiteral(".lock")).toStdString()) {
    if (!FLock.TryLock(kParamsLockWaitMs))
      throw std::runtime_error(("Cannot lock file \"" + ParamsFile() + "\".").toStdString());
  }

 private:
  TLockFile FLock;
};

// The waiting sets, oldest first; blank lines only separate sets.
QList<QStringList> ReadParamSets(QFile& AFile) {
  QString text = QString::fromUtf8(AFile.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QList<QStringList> sets;
  QStringList current;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.isEmpty()) {
      if (!current.isEmpty()) sets << current;
      current.clear();
    } else {
      current << line;
    }
  }
  if (!current.isEmpty()) sets << current;
  return sets;
}

QByteArray ParamSetText(const QStringList& ASet) {
  QByteArray out;
  for (const QString& p : ASet) out += p.toUtf8() + "\r\n";
  return out;
}

// Writes the sets left back, under the file's lock; the file goes with the last.
void KeepParamSets(const QList<QStringList>& ASets) {
  if (ASets.isEmpty()) {
    QFile::remove(ParamsFile());
    return;
  }
  QByteArray rest;
  for (const QStringList& set : ASets) {
    if (!rest.isEmpty()) rest += "\r\n";
    rest += ParamSetText(set);
  }
  seams::Files().WriteFileAtomic(ParamsFile(), rest);
}

// Made while this run carries the oldest set out, gone with the set.
QString RunMarkFile() { return ParamsFile() + QStringLiteral(".run"); }
}  // namespace

void PictavoQueueParams(const QStringList& AParams) {
  std::vector<std::string> set;
  for (const QString& p : AParams) set.push_back(p.toStdString());
  std::string error;
  if (!AppendParamSet(QFile::encodeName(ParamsFile()).toStdString(), set, &error)) throw std::runtime_error(error);
}

void PictavoReinitParams() {
  mParamsLoaded = true;
  mCmdFile.clear();
  mCmdFromFile = false;
  const QString name = ParamsFile();
  if (!QFileInfo::exists(name)) {
    // A mark without its set marks nothing.
    if (!mRunMarkedHere) QFile::remove(RunMarkFile());
    return;
  }
  TParamsLock lock;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return;
  QList<QStringList> sets = ReadParamSets(f);
  f.close();
  // Marked by a run that ended while carrying the oldest set out (a crash):
  // carried out again it could end every start the same way, so it is
  // passed over, and the log says so.
  if (!mRunMarkedHere && QFileInfo::exists(RunMarkFile())) {
    if (!sets.isEmpty())
      LogAppend(QStringLiteral("Command line passed over, its run never ended: ") +
                sets.takeFirst().join(QLatin1Char(' ')));
    KeepParamSets(sets);
    QFile::remove(RunMarkFile());
  }
  if (sets.isEmpty()) return;
  // It stays in the file until it has been carried out (PictavoParamsDone).
  mCmdFile = sets.first();
  mCmdFromFile = true;
}

void PictavoParamsStarting() {
  if (!mCmdFromFile) return;
  // Without its mark the set is still carried out: the mark only keeps a
  // crash from coming back at every start.
  QFile mark(RunMarkFile());
  if (mark.open(QIODevice::WriteOnly)) mRunMarkedHere = true;
}

void PictavoParamsDone() {
  if (mRunMarkedHere) QFile::remove(RunMarkFile());
  mRunMarkedHere = false;
  if (!mCmdFromFile) return;
  mCmdFromFile = false;
  const QString name = ParamsFile();
  if (!QFileInfo::exists(name)) return;
  TParamsLock lock;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return;
  QList<QStringList> sets = ReadParamSets(f);
  f.close();
  // Later starts only append: the oldest set is still the one loaded.
  if (!sets.isEmpty() && sets.first() == mCmdFile) sets.removeFirst();
  KeepParamSets(sets);
}

bool PictavoParamsWaiting() { return QFileInfo::exists(ParamsFile()); }

int PictavoParamCount() {
  ensureParams();
  return mCmdFile.size();
}

QString PictavoParamStr(int AIndex) {
  ensureParams();
  if (AIndex < 1 || AIndex > mCmdFile.size()) return QString();
  return mCmdFile[AIndex - 1];
}

bool IsAppParam(const QString& AParam) {
  const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  for (int i = 1; i < args.size(); ++i)
    if (delphi::SameText(args[i], AParam)) return true;
  return false;
}

QString iif(bool pEval, const QString& pTrue, const QString& pFalse) { return pEval ? pTrue : pFalse; }
