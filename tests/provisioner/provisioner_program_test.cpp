// Provisioner and the installer as the user meets them: the built program
// run in a folder of its own, stopped by a signal or given damaged files,
// and scripts/install.sh laying out two installations side by side.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "lib/app/AppServices.h"
#include "provisioner/ProvLanguage.h"
#include "provisioner/ProvMain.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace {

// Resolves a name in the parent of the test executable's folder, where the built Provisioner
// program and the build directory handed to the install script are looked up.
QString BuildPath(const QString& name) {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(name);
}

struct ProvisionerProgram : ::testing::Test {
  TTestEnv env;
  QProcess proc;

  // What the installer leaves before it starts Provisioner, over a catalogue
  // of the previous release holding the user's albums.
  void SetUp() override {
    // An empty DATINSTALL.GDB, plus the SQL script and the three library files copied from the
    // source assets. The ASSERT inside the loop stops SetUp at the first asset that cannot be
    // copied.
    CreateTestDatabase(env.path("DATINSTALL.GDB"), {}, 8192);
    for (const char* f : {"SQLINSTALL.SQL", "pictavo.dic", "tpl.dic", "tplele.dic"})
      ASSERT_TRUE(QFile::copy(SourcePath(QStringLiteral("/assets/") + f), env.path(f)));
    CreateTestDatabase(env.path("PICTAVO.GDB"),
                       {"CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
                        "INSERT INTO ALBUM VALUES (4, 'Holidays')", "INSERT INTO ALBUM VALUES (7, 'Family')"});
    // Install.log marks an unfinished installation. The tests check when a run removes it and when
    // it must stay.
    WriteTextFile(env.path("Install.log"), "installing");
  }

  void start() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window program run without a display.
    e.insert("QT_QPA_PLATFORM", "offscreen");
    proc.setProcessEnvironment(e);
    proc.setProgram(BuildPath("Provisioner"));
    proc.setArguments({"/PICTAVO", "/ENGLISH"});
    proc.start();
    ASSERT_TRUE(proc.waitForStarted());
  }
  // Reads the program's log lines until one equals `line`.
  bool waitForLine(const QString& line) {
    // Polls in 100 ms steps, up to 300 times (about 30 s), matching whole lines against all output
    // collected so far. It gives up early once the process has exited and records what it did read
    // in the failure.
    QString out;
    for (int i = 0; i < 300; ++i) {
      proc.waitForReadyRead(100);
      out += QString::fromLocal8Bit(proc.readAllStandardOutput());
      if (out.split('\n').contains(line)) return true;
      if (proc.state() == QProcess::NotRunning) break;
    }
    ADD_FAILURE() << "no line " << line.toStdString() << " in " << out.toStdString();
    return false;
  }
  QString albums() {
    // LIST joins the rows in key order, so the two albums read "4 Holidays, 7 Family".
    return QueryTestScalar(env.path("PICTAVO.GDB"), "SELECT LIST(K, ', ') FROM (SELECT ALBUM_KEY || ' ' || NAME AS K "
                                                    "FROM ALBUM ORDER BY ALBUM_KEY)")
        .toString();
  }
};

// Each case starts the real program, waits for a given log line and sends the signal. The program
// must end within 3 s with exit code 128 plus the signal number (SIGTERM, 15, gives 143), leaving
// the marker and the catalogue as they were, with no DATINSTALL.MIG and the log ending in the
// interruption line.
TEST_F(ProvisionerProgram, StopSignalEndsTheRunAtOnceAndTheNextRunCompletes) {
  struct TCase {
    int signal;
    const char* after;  // the log line the signal follows
  };
  // SIGINT before the first database connection, SIGTERM and SIGHUP (the
  // terminal closed) after the engine set handlers of its own.
  for (const TCase& c : {TCase{SIGINT, "Migration starting..."}, TCase{SIGTERM, "Data importation..."},
                         TCase{SIGHUP, "Data importation..."}}) {
    SCOPED_TRACE(c.after);
    start();
    ASSERT_TRUE(waitForLine(c.after));
    ::kill(pid_t(proc.processId()), c.signal);
    ASSERT_TRUE(proc.waitForFinished(3000)) << "still running after the signal";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 128 + c.signal);
    EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
    EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.MIG")));
    EXPECT_EQ(albums(), "4 Holidays, 7 Family") << "the catalogue is left as it was";
    EXPECT_TRUE(ReadTextFile(env.path("migration.log")).trimmed().endsWith("Installation interrupted."))
        << ReadTextFile(env.path("migration.log")).toStdString();
    // The installer lays the files out again for the next attempt.
    QFile::remove(env.path("DATINSTALL.GDB"));
    CreateTestDatabase(env.path("DATINSTALL.GDB"), {}, 8192);
    // QFile::copy never overwrites, so this only brings pictavo.dic back when the cut run had
    // already removed it.
    QFile::copy(SourcePath("/assets/pictavo.dic"), env.path("pictavo.dic"));
  }
  // The final run happens in this process with the same switches. SetParams state lies outside the
  // fixture, so it is cleared right after.
  prov::SetParams({"/PICTAVO", "/ENGLISH"});
  prov::TfMain w;
  EXPECT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
  prov::SetParams({});
  EXPECT_EQ(albums(), "4 Holidays, 7 Family");
  // A completed run removes the marker.
  EXPECT_FALSE(QFileInfo::exists(env.path("Install.log")));
}

TEST_F(ProvisionerProgram, DamagedTemplateFileEndsInFailure) {
  // Without PICTAVO.GDB this is a first installation. tpl.dic's second row stops after its first
  // field, so the import fails: exit code 1, the file named on stderr and in migration.log, and no
  // catalogue created.
  QFile::remove(env.path("PICTAVO.GDB"));
  WriteTextFile(env.path("tpl.dic"), "TPL_KEY;TPL_GROUP;TPL_ORDER;NAME\r\n1|%|1|%|1|%|Full page|%|\r\n2|%|1");
  start();
  ASSERT_TRUE(proc.waitForFinished(30000));
  EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(proc.readAllStandardError()).contains("tpl.dic could not be imported"));
  EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB")));
  EXPECT_TRUE(ReadTextFile(env.path("migration.log")).contains("tpl.dic could not be imported"));
}

// Every file of a folder with its size and time, to see that nothing changed.
QStringList Snapshot(const QString& folder) {
  // Lists each file with its size and modification time in milliseconds, recursing into folders
  // and including hidden files. Sorting makes the result independent of directory order, so any
  // write, even of the same content, changes the list.
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    out << f.filePath() + ' ' + QString::number(f.size()) + ' ' + QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  out.sort();
  return out;
}

// Runs scripts/install.sh into two separate folders and checks the shared machine key. It must
// keep a single Pictavo section whose values name the latest installation, keep other sections,
// and leave the first folder untouched by the second run.
TEST(InstallScript, TwoInstallationsKeepOneMachineKeyAndTheirOwnFolders) {
  TTestEnv env;
  const QString root = env.home();
  const QString first = root + "first", second = root + "second", elsewhere = root + "elsewhere";
  QDir().mkpath(elsewhere);
  // The key as an earlier installer wrote it: Windows line ends, another folder.
  const QString reg = TRegistry::RootFile(TRegRoot::LocalMachine);
  WriteTextFile(reg, "[Other]\r\nA=1\r\n[Software\\Pictavo]\r\nInstallLanguage=ENGLISH\r\nInstallPath=/nowhere/\r\n");
  auto install = [&](const QString& dir, const QStringList& options) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("PV_BUILD_DIR", BuildPath("."));
    e.insert("PICTAVO_HOME", elsewhere);  // a caller's setting must not move the work elsewhere
    p.setProcessEnvironment(e);
    // The target folder goes first, with any options after it.
    p.start("bash", QStringList{SourcePath("/scripts/install.sh"), dir} + options);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  };
  auto sections = [&] {
    int n = 0;
    for (const QString& line : ReadTextFile(reg).split('\n'))
      if (line.trimmed().compare("[Software\\Pictavo]", Qt::CaseInsensitive) == 0) ++n;
    return n;
  };
  auto key = [&](const char* name) {
    TRegistry r(TRegRoot::LocalMachine);
    // An empty string when the key cannot be opened.
    return r.OpenKeyReadOnly(PV_REGISTRY_KEY) ? r.ReadString(name) : QString();
  };

  install(first, {});
  EXPECT_EQ(sections(), 1);
  EXPECT_EQ(key("InstallLanguage"), "ENGLISH");
  EXPECT_EQ(key("InstallPath"), first + "/");
  // The untouched section keeps its CR LF line ends.
  EXPECT_TRUE(ReadTextFile(reg).contains("[Other]\r\nA=1")) << "other keys are kept";
  EXPECT_FALSE(QFileInfo::exists(first + "/install.log"));
  EXPECT_EQ(TIniFile(first + "/ZazEvi.ini").ReadString("Config", "Skin", ""), "PRESTIGIOUS");
  EXPECT_TRUE(ReadTextFile(first + "/migration.log").contains("Migration terminated."));
  const QStringList firstFiles = Snapshot(first);

  // --french changes the stored language to FRENCH and makes the migration log French.
  install(second, {"--french"});
  EXPECT_EQ(sections(), 1);
  EXPECT_EQ(key("InstallLanguage"), "FRENCH");
  EXPECT_EQ(key("InstallPath"), second + "/");
  EXPECT_FALSE(QFileInfo::exists(second + "/install.log"));
  EXPECT_EQ(TIniFile(second + "/ZazEvi.ini").ReadString("Config", "Skin", ""), "PRESTIGIOUS");
  EXPECT_TRUE(ReadTextFile(second + "/migration.log").contains("Migration terminée."));
  EXPECT_EQ(Snapshot(first), firstFiles) << "the second installation wrote into the first";
  // PICTAVO_HOME pointed here, yet nothing may have been written in it.
  EXPECT_TRUE(Snapshot(elsewhere).isEmpty());
}

}  // namespace
