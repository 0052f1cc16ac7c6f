#include "lib/app/AppServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lib/app/FileUtils.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Seams.h"

const QString PV_SETTINGS_FILE = QStringLiteral("ZazEvi.ini");
const QString PV_LOG_FILE = QStringLiteral("Pictavo.log");
const QString PV_CMDPARAM_FILE = QStringLiteral("cmdparam.ini");
const QString PV_CHECKRIGHT_FILE = QStringLiteral("checkright.txt");
const QString PV_INSTALL_LOG = QStringLiteral("install.log");
const QString PV_DATABASE_FILE = QStringLiteral("PICTAVO.GDB");
const QString PV_THUMB_FILE = QStringLiteral("THUMBNAILS.GDB");
const QString PV_IMAGES_FOLDER = QStringLiteral("IMAGES");
const QString PV_WORK_FOLDER = QStringLiteral("WORK");
const QString PV_SKINS_FOLDER = QStringLiteral("SKINS");
const QString PV_FRAMES_FOLDER = QStringLiteral("FRAMES");
const QString PV_SOFT_VERSION = QStringLiteral("2007b");
const QString PV_REGISTRY_KEY = QStringLiteral("Software\\Pictavo");
const QString PV_DB_USER = QStringLiteral("sysdba");

QString gDatabasePath;
QString gThumbDataPath;

// Read by GetDatabaseVersion (AppServicesDb.cpp), forgotten on reset.
QString mSoftVersion;

namespace {
QString mDatabasePath;
QStringList mCmdFile;
bool mParamsLoaded = false;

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
  while (QFileInfo::exists(GetImageFilePath(name))) {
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
  const QString logName = GetProgramFolder() + PV_LOG_FILE;
  if (!QFileInfo::exists(logName)) {
    QFile f(logName);
    if (!f.open(QIODevice::WriteOnly))
      throw std::runtime_error(("Cannot create file \"" + logName + "\". " + f.errorString()).toStdString());
    f.close();
    seams::Clock().Sleep(500);
  }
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

void PictavoReinitParams() {
  mParamsLoaded = true;
  mCmdFile.clear();
  const QString name = GetProgramFolder() + PV_CMDPARAM_FILE;
  QFile f(name);
  if (!f.exists()) return;
  if (f.open(QIODevice::ReadOnly)) {
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    mCmdFile = lines;
    f.close();
  }
  QFile::remove(name);
}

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
