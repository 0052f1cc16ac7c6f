// The later start's hand-over without Qt against the program's Qt side: the
// same files byte for byte, the same locks, the same message.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/ParamsQueue.h"
#include "lib/app/QuickHandOver.h"
#include "lib/app/StartSteps.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "support/TestEnv.h"

namespace {

// The hand-over program as the build made it.
QString handOverExe() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../Pictavo.handover"); }

std::vector<std::string> Std(const QStringList& AList) {
  std::vector<std::string> out;
  for (const QString& s : AList) out.push_back(s.toStdString());
  return out;
}

// A process that has ended, for a lock its owner left behind.
qint64 DeadPid() {
  QProcess gone;
  gone.start(QStringLiteral("/bin/true"), {});
  gone.waitForFinished(10000);
  return gone.processId() ? gone.processId() : 999999;
}

void MakeOld(const QString& AFile) {
  const utimbuf old{::time(nullptr) - 3600, ::time(nullptr) - 3600};
  ::utime(QFile::encodeName(AFile).constData(), &old);
}

// Restores the current folder the hand-over changes.
struct TCurrentFolderBack {
  QString Folder = QDir::currentPath();
  ~TCurrentFolderBack() { QDir::setCurrent(Folder); }
};

}  // namespace

// The real hand-over program, started from a folder whose name has spaces,
// accents and a quote, hands a picture named the same way over to the
// running instance (this test): the instance reads exactly what was given,
// the relative name made absolute from the start folder.
TEST(QuickHandOver, ANameWithSpacesAccentsAndAQuoteArrivesIntact) {
  ASSERT_TRUE(QFileInfo(handOverExe()).isExecutable()) << handOverExe().toStdString();
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  ASSERT_FALSE(FindAppMutex(PV_APP_ID)) << "this test plays the running instance";
  QSignalSpy spy(AppInstanceListener(), &TAppInstanceListener::MessageReceived);

  QTemporaryDir base;
  const QString start = base.path() + QString::fromUtf8("/Mes photos d'été \"2026\"");
  ASSERT_TRUE(QDir().mkpath(start));
  const QString relative = QString::fromUtf8("plage à Nice/l'\"île\" ñ 1.jpg");
  const QString absolute = QString::fromUtf8("/home/zoë/Ça va «bien».jpg");
  QProcess p;
  p.setWorkingDirectory(start);
  p.start(handOverExe(), {QStringLiteral("/ADD=IMAGE"), relative, absolute});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  ASSERT_TRUE(spy.count() > 0 || spy.wait(5000)) << "no message came";
  EXPECT_EQ(spy.takeFirst().at(0).value<quint32>(), mMessageID);
  const QString expected = start + QLatin1Char('/') + relative;
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")).toUtf8(),
            ("/ADD=IMAGE\r\n" + expected + "\r\n" + absolute + "\r\n").toUtf8());
  EXPECT_EQ(ReadTextFile(env.path("checkright.txt")),
            QFileInfo(handOverExe()).canonicalFilePath() + QStringLiteral("\r\n"));
  PictavoReinitParams();
  ASSERT_EQ(PictavoParamCount(), 3);
  EXPECT_EQ(PictavoParamStr(1), "/ADD=IMAGE");
  EXPECT_EQ(PictavoParamStr(2), expected);
  EXPECT_EQ(PictavoParamStr(3), absolute);
  PictavoParamsDone();
  EXPECT_FALSE(PictavoParamsWaiting());
}

// Runs only as the program the hand-over program of the test below starts.
TEST(QuickHandOverChild, ProgramStarted) {
  if (qEnvironmentVariableIsEmpty("PV_HANDOVER_CHILD")) GTEST_SKIP() << "helper of QuickHandOver";
  QString blocked;
  for (const QString& line : ReadTextFile("/proc/self/status").split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("SigBlk:"))) blocked = line.mid(7).trimmed();
  QStringList seen{QString::fromLocal8Bit(qgetenv(PV_QUICK_CHECK_ENV)), blocked};
  seen += QCoreApplication::arguments().mid(1);
  WriteTextFile(QString::fromLocal8Bit(qgetenv("PICTAVO_HOME")) + QStringLiteral("/seen.txt"),
                seen.join(QLatin1Char('\n')).toUtf8());
}

// Without an instance to take the command line, the hand-over program
// starts the program beside it with the same line, the quit signals still
// held, and tells it the quick way was tried; it has queued nothing.
TEST(QuickHandOver, WithoutAnInstanceTheProgramStartsWithTheSameLine) {
  ASSERT_TRUE(QFileInfo(handOverExe()).isExecutable()) << handOverExe().toStdString();
  TTestEnv env;
  // A copy of the hand-over program in the program folder; this test
  // program stands in for the program and tells what it was given.
  const QString exe = env.path("Pictavo.handover");
  ASSERT_TRUE(QFile::copy(handOverExe(), exe));
  ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), env.path("Pictavo.bin")));
  const QString seen = env.path("seen.txt");
  const QString photo = QString::fromUtf8("/tmp/a b/é\"1\".jpg");

  struct {
    const char* name;
    bool machineKey, guard;
  } cases[] = {{"no instance runs", true, false}, {"an instance runs, no machine key", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(seen);
    QFile::remove(TRegistry::RootFile(TRegRoot::LocalMachine));
    if (c.machineKey) env.writeMachineKey("ENGLISH");
    if (c.guard) {
      ASSERT_FALSE(FindAppMutex(PV_APP_ID));
    }
    QProcess p;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("PV_HANDOVER_CHILD"), QStringLiteral("1"));
    pe.insert(QStringLiteral("GTEST_FILTER"), QStringLiteral("QuickHandOverChild.ProgramStarted"));
    p.setProcessEnvironment(pe);
    p.start(exe, {QStringLiteral("/ADD=IMAGE"), photo});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // SIGHUP, SIGINT and SIGTERM: bits 1, 2 and 15.
    EXPECT_EQ(ReadTextFile(seen), QStringLiteral("done\n0000000000004003\n/ADD=IMAGE\n") + photo);
    EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
    ReleaseAppMutex();
  }
  EXPECT_FALSE(QFile::exists(env.path("checkright.txt"))) << "nothing is written while no instance runs";
}

// The quick way and the full start's steps, run on the same program folder
// from the same start folder, leave the same files and folders behind.
TEST(QuickHandOver, TakesTheStepsTheFullStartTakes) {
  TCurrentFolderBack back;
  QTemporaryDir starts;
  const QString accented = starts.path() + QString::fromUtf8("/Été \"x\"");
  QDir().mkpath(accented);
  const struct {
    QString start;
    QStringList params;
    bool ownDatabaseFolder;
  } cases[] = {
      {accented, {"/ADD=IMAGE", "cat.jpg"}, false},
      {accented, {"/ADD=IMAGE", "../x/./y/../cat 1.jpg"}, true},
      {accented, {"/ADD=ALBUM", "/abs//double/./p.pvpk"}, false},
      {accented, {"/ADD=IMAGE", "", ":res.jpg", "~/a.jpg"}, false},
      {accented, {"/DEBUG"}, false},
      {accented, {}, true},
      {"/", {"/ADD=IMAGE", "a.jpg", "../../b.jpg"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.start + QLatin1Char('|') + c.params.join(QLatin1Char('|'))).toStdString());
    TTestEnv env;
    env.writeMachineKey("ENGLISH");
    const QString db = env.path("data/");
    if (c.ownDatabaseFolder) {
      QDir().mkpath(db);
      TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", db);
    } else {
      TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", env.path("gone"));
    }
    ResetAppServices();
    const QString images = (c.ownDatabaseFolder ? db : env.home()) + QStringLiteral("IMAGES");
    ASSERT_FALSE(FindAppMutex(PV_APP_ID));

    QDir::setCurrent(c.start);
    ASSERT_EQ(PictavoFirstSteps(c.params), 0);
    const QString full = ReadTextFile(env.path("cmdparam.ini"));
    const QString check = ReadTextFile(env.path("checkright.txt"));
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), env.home());
    EXPECT_TRUE(QFileInfo(images).isDir());
    QFile::remove(env.path("cmdparam.ini"));
    QFile::remove(env.path("checkright.txt"));
    QDir(images).removeRecursively();
    QDir(env.path("WORK")).removeRecursively();

    QDir::setCurrent(c.start);
    EXPECT_EQ(QuickHandOver(Std(c.params)), TQuickHandOver::HandedOver);
    EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), full);
    EXPECT_EQ(QFile::exists(env.path("cmdparam.ini")), !c.params.isEmpty());
    EXPECT_EQ(ReadTextFile(env.path("checkright.txt")), check);
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), env.home());
    EXPECT_TRUE(QFileInfo(images).isDir());
    EXPECT_TRUE(QFileInfo(env.path("WORK")).isDir());
    ReleaseAppMutex();
    QDir::setCurrent(back.Folder);
  }

  for (const char* path : {"/a/../../b", "/..", "/a/./b/", "//a//b/..", "/a/b/../..", "/a/.../b", "/", "/a/..b/c"})
    EXPECT_EQ(QString::fromStdString(CleanAbsolutePath(path)), QDir::cleanPath(path)) << path;
}

// The guard and its socket are found in whichever runtime folder Qt gave
// them: the one the session names, or Qt's own beside the temporary files
// when none is named or the one named is open to others.
TEST(QuickHandOver, FindsTheGuardWhereQtPutIt) {
  TCurrentFolderBack back;
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  QTemporaryDir tmp, open;
  QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                         QFile::ExeOther);
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
  const struct {
    const char* name;
    QByteArray runtime;
  } cases[] = {{"named", oldRuntime}, {"none named", QByteArray()}, {"one open to others", open.path().toUtf8()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("XDG_RUNTIME_DIR", c.runtime);
    qputenv("TMPDIR", tmp.path().toUtf8());
    ASSERT_FALSE(FindAppMutex(PV_APP_ID));
    QSignalSpy spy(AppInstanceListener(), &TAppInstanceListener::MessageReceived);
    EXPECT_EQ(QuickHandOver({"/DEBUG"}), TQuickHandOver::HandedOver) << AppInstanceLockFile().toStdString();
    EXPECT_TRUE(spy.count() > 0 || spy.wait(5000));
    ReleaseAppMutex();
    QDir::setCurrent(back.Folder);
  }
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
  qputenv("TMPDIR", oldTmp);
}

// Nothing is touched while no instance holds the guard: none runs, or the
// one that held it has ended.
TEST(QuickHandOver, DoesNothingWithoutARunningInstance) {
  TCurrentFolderBack back;
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const QString guard = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/Pictavo.lock");
  for (bool leftOver : {false, true}) {
    if (leftOver)
      WriteTextFile(guard, QByteArray::number(DeadPid()) + "\nPictavo.bin\n" + QSysInfo::machineHostName().toUtf8() +
                               "\n" + QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n");
    EXPECT_EQ(QuickHandOver({"/ADD=IMAGE", "/tmp/cat.jpg"}), TQuickHandOver::NotTaken) << leftOver;
    EXPECT_EQ(QDir::currentPath(), back.Folder);
    EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
    EXPECT_FALSE(QFile::exists(env.path("checkright.txt")));
  }
}

// The locks are QLockFile's: the same contents, each one keeps the other
// out however old it looks, and both take over a lock whose owner ended.
TEST(QuickHandOver, ItsLocksAreQLockFiles) {
  QTemporaryDir dir;
  const QString name = dir.path() + QStringLiteral("/cmdparam.ini.lock");
  const std::string stdName = QFile::encodeName(name).toStdString();

  QByteArray qtContents, ownContents;
  {
    QLockFile q(name);
    ASSERT_TRUE(q.tryLock(0));
    qtContents = ReadTextFile(name).toUtf8();
  }
  {
    TLockFile t(stdName);
    ASSERT_TRUE(t.TryLock(0));
    ownContents = ReadTextFile(name).toUtf8();
  }
  EXPECT_EQ(ownContents, qtContents);
  EXPECT_FALSE(QFile::exists(name)) << "unlocked, the file goes";

  {
    // Held by Qt, older than any stale time: still held.
    QLockFile q(name);
    ASSERT_TRUE(q.tryLock(0));
    MakeOld(name);
    TLockFile t(stdName, 1);
    EXPECT_FALSE(t.TryLock(250));
    EXPECT_EQ(t.Error(), TLockFile::LockFailedError);
    EXPECT_TRUE(QFile::exists(name));
  }
  {
    TLockFile t(stdName);
    ASSERT_TRUE(t.TryLock(0));
    MakeOld(name);
    QLockFile q(name);
    q.setStaleLockTime(1);
    EXPECT_FALSE(q.tryLock(250));
    EXPECT_EQ(q.error(), QLockFile::LockFailedError);
    qint64 pid = 0;
    QString host, app;
    ASSERT_TRUE(q.getLockInfo(&pid, &host, &app));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    EXPECT_EQ(host, QSysInfo::machineHostName());
    EXPECT_EQ(app, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  }

  // Left by a process that ended.
  const QByteArray dead = QByteArray::number(DeadPid()) + "\n" +
                          QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n" +
                          QSysInfo::machineHostName().toUtf8() + "\n" + QSysInfo::machineUniqueId() + "\n" +
                          QSysInfo::bootUniqueId() + "\n";
  WriteTextFile(name, dead);
  {
    TLockFile t(stdName, 0);
    EXPECT_TRUE(t.TryLock(0));
  }
  WriteTextFile(name, dead);
  EXPECT_FALSE(GuardHeld(stdName));
  {
    // Made before the machine's last start.
    WriteTextFile(name, QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n" + QSysInfo::machineUniqueId() +
                            "\n00000000-0000-0000-0000-000000000000\n");
    TLockFile t(stdName, 0);
    EXPECT_TRUE(t.TryLock(0));
  }
  // The number older releases sent, so one already running understands.
  EXPECT_EQ(HandOverMessageId("Pictavo"), 0xC000u + qChecksum(QByteArrayView("Pictavo"), Qt::ChecksumIso3309) % 0x4000u);
}
