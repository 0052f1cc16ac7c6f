// The disc writer over xorriso: the queue, the staging folder inside the
// work folder, a run on the worker thread that always ends, and a real ISO
// image listed back with xorriso.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "lib/app/AppServices.h"
#include "lib/burner/CDBurner.h"
#include "lib/burner/DiscImage.h"
#include "platform/FileWrites.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"

namespace {
struct TEvents {
  std::atomic<int> finishBurn{0};
  QList<QPair<int, QString>> errors;  // read once the run has ended
  QList<int> completed;
};

struct CDBurnerTest : ::testing::Test {
  TTestEnv env;
  QDialog owner;
  QTemporaryDir src;
  TEvents ev;

  void SetUp() override { InitAppServices(); }

  QString MakeFile(const QString& name, qint64 size) {
    QFile f(src.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(size), 'x'));
    return f.fileName();
  }
  void Bind(TqivCDBurner& b) {
    b.OnFinishBurn = [this](TqivCDBurner*) { ++ev.finishBurn; };
    b.OnProcessError = [this](TqivCDBurner*, int id, const QString& m) { ev.errors << qMakePair(id, m); };
    b.OnProcessCompleted = [this](TqivCDBurner*, int code) { ev.completed << code; };
  }
  void WaitForEnd(TqivCDBurner& b) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ev.completed.isEmpty(); }, 60000));
    EXPECT_FALSE(b.IsBurning());
  }
  static QStringList ListImage(const QString& iso) {
    QProcess p;
    p.start(TqivCDBurner::WriterProgram(), {"-no_rc", "-indev", "stdio:" + iso, "-find", "/", "-type", "f"});
    p.waitForFinished(30000);
    QStringList out;
    for (QString l : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      out << l.trimmed().remove('\'');
    out.sort();
    return out;
  }
};
}  // namespace

TEST_F(CDBurnerTest, OnlyAWindowMayOwnIt) {
  QObject plain;
  QWidget child(&owner);
  for (QObject* o : {&plain, static_cast<QObject*>(&child), static_cast<QObject*>(nullptr)}) {
    try {
      TqivCDBurner b(o);
      ADD_FAILURE() << "accepted a non-window owner";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Error: Component must be owned by TForm");
    }
  }
}

TEST_F(CDBurnerTest, QueueNamesTargetsAndRefusesFoldersLeavingTheDisc) {
  TqivCDBurner b(&owner);
  EXPECT_TRUE(b.Equipped());
  EXPECT_TRUE(b.BurnArea().startsWith(GetWorkFolder()));
  const QString a = MakeFile("a.pvpk", 10);
  EXPECT_TRUE(b.AddFile(a, "2026-05-17 14-30 0"));
  EXPECT_TRUE(b.AddFile(a, "/disc"));
  EXPECT_FALSE(b.AddFile(src.path() + "/missing", "x"));
  EXPECT_FALSE(b.AddFile(a, "../../outside"));
  EXPECT_EQ(b.DestinationFiles(), QStringList({"/2026-05-17 14-30 0/a.pvpk", "/disc/a.pvpk"}));
  EXPECT_EQ(b.SourceFiles().size(), 2);

  QDir(src.path()).mkpath("tree/sub");
  QFile(a).copy(src.path() + "/tree/sub/b.txt");
  TqivCDBurner t(&owner);
  EXPECT_TRUE(t.AddFolder(src.path() + "/tree", "root"));
  EXPECT_EQ(t.DestinationFiles(), QStringList({"/root/sub/", "/root/sub/b.txt"}));
  EXPECT_FALSE(t.AddFolder(src.path() + "/none", "root"));
}

TEST_F(CDBurnerTest, WritesAnIsoImageWithRockRidgeNamesAndListsItBack) {
  TqivCDBurner b(&owner);
  Bind(b);
  const QString iso = src.path() + "/backup.iso";
  QFile old(iso);  // an older file of that name is replaced
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("not an image");
  old.close();
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 3000), "2026-05-17 14-30 0"));
  ASSERT_TRUE(b.AddFile(MakeFile("pictavobackup.dat", 100), "2026-05-17 14-30 0"));
  b.StartBurn();
  EXPECT_TRUE(b.IsBurning());
  WaitForEnd(b);
  EXPECT_EQ(ev.completed, QList<int>{0});
  EXPECT_TRUE(ev.errors.isEmpty()) << ev.errors.value(0).second.toStdString();
  EXPECT_EQ(ev.finishBurn, 1);
  EXPECT_EQ(ListImage(iso), QStringList({"/2026-05-17 14-30 0/0.pvpk", "/2026-05-17 14-30 0/pictavobackup.dat"}));
  EXPECT_EQ(b.BurnSize(), 3100);
  // The staging folder keeps its files until the owner clears them.
  EXPECT_TRUE(b.ClearFiles());
  EXPECT_EQ(b.BurnSize(), 0);
  EXPECT_TRUE(b.SourceFiles().isEmpty());
}

TEST_F(CDBurnerTest, TooMuchDataIsStagedButNotWritten) {
  TqivCDBurner b(&owner);
  Bind(b);
  const QString iso = src.path() + "/big.iso";
  b.SetImageFile(iso);
  b.SetCdRomSize(1000);
  b.AddFile(MakeFile("0.pvpk", 1001), "d");
  b.StartBurn();
  WaitForEnd(b);
  ASSERT_EQ(ev.errors.size(), 1);
  EXPECT_EQ(ev.errors[0].first, BURN_TOO_LARGE_DATA);
  EXPECT_EQ(ev.finishBurn, 0);
  EXPECT_EQ(ev.completed, QList<int>{0});
  EXPECT_FALSE(QFile::exists(iso));
  EXPECT_EQ(b.BurnSize(), 1001);
}

TEST_F(CDBurnerTest, AFailedWriteIsAnErrorNotASuccess) {
  TqivCDBurner b(&owner);
  Bind(b);
  b.SetImageFile(src.path() + "/no/such/folder/x.iso");
  b.AddFile(MakeFile("0.pvpk", 10), "d");
  b.StartBurn();
  WaitForEnd(b);
  ASSERT_EQ(ev.errors.size(), 1);
  EXPECT_EQ(ev.errors[0].first, BURN_ERR_WRITE);
  EXPECT_EQ(ev.completed, QList<int>{0});
}

TEST_F(CDBurnerTest, ARunThatCannotStartAnswersMinusOneAtOnce) {
  TqivCDBurner b(&owner);
  Bind(b);
  b.AddFile(MakeFile("0.pvpk", 10), "d");
  if (!b.HasRecorder()) {
    // No recorder and no image file named: nothing to write to.
    b.StartBurn();
    EXPECT_EQ(ev.completed, QList<int>{-1});
    ev.completed.clear();
  }
  b.SetImageFile(src.path() + "/x.iso");
  b.StartBurn();
  b.StartBurn();  // a second start while the first runs
  EXPECT_EQ(ev.completed, QList<int>{-1});
  // ... and clearing is refused while it runs, the staging area untouched.
  EXPECT_FALSE(b.ClearFiles());
  ASSERT_FALSE(ev.errors.isEmpty());
  EXPECT_EQ(ev.errors[0].first, BURN_ERR_CLEAN_FAILED);
  ev.errors.clear();
  ev.completed.clear();
  WaitForEnd(b);
  EXPECT_EQ(ev.completed, QList<int>{0});
  EXPECT_TRUE(QFile::exists(src.path() + "/x.iso"));
}

TEST_F(CDBurnerTest, WithoutXorrisoItIsNotEquippedAndRefusesToStart) {
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", src.path().toLocal8Bit());
  TqivCDBurner b(&owner);
  qputenv("PATH", oldPath);
  Bind(b);
  EXPECT_FALSE(b.Equipped());
  b.SetImageFile(src.path() + "/x.iso");
  b.StartBurn();
  EXPECT_EQ(ev.completed, QList<int>{-1});
}

// The writer and the image check hold none of the program's files: the
// database engine opens its own without close-on-exec.
TEST_F(CDBurnerTest, TheWriterAndTheImageCheckHoldNoneOfTheProgramsFiles) {
  QTemporaryDir bin;
  WriteProgram(bin.path() + "/xorriso",
               "#!/bin/sh\nheld=\"$(dirname \"$0\")/held\"\necho run >> \"$held\"\n"
               "for f in /proc/$$/fd/*; do readlink \"$f\" >> \"$held\"; done\nexit 1\n");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
  const QString catalogue = src.path() + "/PICTAVO.GDB";
  const int fd = ::open(QFile::encodeName(catalogue).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 3);
  QStringList listed;
  EXPECT_FALSE(discimage::ListFiles(MakeFile("old.iso", 10), listed));
  {
    TqivCDBurner b(&owner);
    Bind(b);
    b.SetImageFile(src.path() + "/x.iso");
    ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 10), "d"));
    b.StartBurn();
    WaitForEnd(b);
  }
  qputenv("PATH", oldPath);
  ::close(fd);
  const QStringList held = ReadTextFile(bin.path() + "/held").split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(held.count("run"), 2) << held.join(' ').toStdString();
  EXPECT_FALSE(held.contains(QFileInfo(catalogue).canonicalFilePath())) << held.join(' ').toStdString();
}

// A disc that cannot take the whole image: the owner learns the file and
// the cause, no partial image is left and an older file of the name stays.
TEST_F(CDBurnerTest, AnImageTheDiscRefusesLeavesNoPartOfItAndKeepsTheOlderFile) {
  TqivCDBurner b(&owner);
  Bind(b);
  QDir().mkpath(src.path() + "/out");
  const QString iso = src.path() + "/out/backup.iso";
  QFile old(iso);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older backup");
  old.close();
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 190000), "d"));
  {
    // Room for the staged file, not for the image around it.
    TFileSizeLimit disc(200000);
    b.StartBurn();
    WaitForEnd(b);
  }
  ASSERT_EQ(ev.errors.size(), 1);
  EXPECT_EQ(ev.errors[0].first, BURN_ERR_WRITE);
  EXPECT_EQ(b.WriteFailedErrno(), EFBIG) << ev.errors[0].second.toStdString();
  EXPECT_EQ(b.WriteFailedFile(), iso);
  EXPECT_EQ(QDir(src.path() + "/out").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"backup.iso"});
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "an older backup");
}

TEST_F(CDBurnerTest, AStagingCopyTheDiscRefusesStopsTheRunBeforeAnyImage) {
  TqivCDBurner b(&owner);
  Bind(b);
  const QString iso = src.path() + "/x.iso";
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 10), "d"));
  ASSERT_TRUE(b.AddFile(MakeFile("1.pvpk", 10), "d"));
  {
    TFullDisc disc(b.BurnArea());
    b.StartBurn();
    WaitForEnd(b);
    EXPECT_EQ(disc.refused, 1) << "the copy stops at the first refusal";
  }
  ASSERT_EQ(ev.errors.size(), 1);
  EXPECT_EQ(ev.errors[0].first, BURN_ERR_COPY);
  EXPECT_EQ(b.WriteFailedErrno(), ENOSPC);
  EXPECT_TRUE(b.WriteFailedFile().startsWith(b.BurnArea())) << b.WriteFailedFile().toStdString();
  EXPECT_EQ(ev.finishBurn, 0);
  EXPECT_FALSE(QFile::exists(iso));
}

// A file taken out of an image onto a disc that cannot hold it: false, the
// cause, and no partial copy.
TEST_F(CDBurnerTest, AnExtractionTheDiscRefusesLeavesNoPartialFile) {
  TqivCDBurner b(&owner);
  Bind(b);
  const QString iso = src.path() + "/x.iso";
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 300000), "d"));
  b.StartBurn();
  WaitForEnd(b);
  ASSERT_TRUE(ev.errors.isEmpty());
  const QString target = src.path() + "/restored.pvpk";
  int cause = -1;
  {
    TFileSizeLimit disc(100000);
    EXPECT_FALSE(discimage::ExtractFile(iso, "/d/0.pvpk", target, &cause));
  }
  // The disc took part of the file only: xorriso names no cause of its own.
  EXPECT_EQ(cause, ENOSPC);
  EXPECT_FALSE(QFile::exists(target));
  // With room, the same call copies it whole.
  EXPECT_TRUE(discimage::ExtractFile(iso, "/d/0.pvpk", target, &cause));
  EXPECT_EQ(cause, 0);
  EXPECT_EQ(QFileInfo(target).size(), 300000);
  // A file the image does not hold is no refused write.
  EXPECT_FALSE(discimage::ExtractFile(iso, "/d/none.pvpk", target, &cause));
  EXPECT_EQ(cause, 0);
}

// What xorriso prints when the system refused a write, and the cause read
// from it (the messages are asked for in English).
TEST(DiscWriterCause, ReadFromWhatXorrisoSays) {
  const struct {
    const char* said;
    int cause;
  } cases[] = {
      {"xorriso : FAILURE : Image size 19712s exceeds free space on media 15328s\n"
       "libisofs: MISHAP : Image write cancelled\nxorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'",
       ENOSPC},
      {"xorriso : FAILURE : Cannot write all bytes to disk filesystem path '/m/r/x.pvpk' : No space left on device\n"
       "xorriso : SORRY : Restoring failed:  '/d/0.pvpk' = '/m/r/x.pvpk'",
       ENOSPC},
      {"libburn : SORRY : Cannot write desired amount of 32768 bytes. write(2) returned -1. : File too large", EFBIG},
      {"libburn : SORRY : Neither stdio-path nor its directory exist\n"
       "xorriso : FAILURE : Cannot acquire drive 'stdio:/x/y.iso'",
       ENOENT},
      {"libburn : SORRY : Failed to open device (a pseudo-drive) : Read-only file system", EROFS},
      {"xorriso : FAILURE : Cannot write all bytes to disk filesystem path '/w/r.pvpk' : No such file or directory\n"
       "xorriso : SORRY : Restoring failed:  '/d/0.pvpk' = '/w/r.pvpk'",
       ENOSPC},
      {"xorriso : FAILURE : Cannot determine attributes of (ISO) source file '/d/none.pvpk' : No such file or directory",
       0},
      {"xorriso : FAILURE : Cannot find path '/d/none.pvpk' in loaded ISO image", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TqivCDBurner::WriterErrno(QString::fromUtf8(c.said)), c.cause) << c.said;
}

// The line the backup log shows for a failed run is the one that says why,
// not xorriso's closing echo of its abort rule.
TEST(DiscWriterCause, ComplaintIsTheFirstThatStoppedTheRun) {
  const struct {
    const char* said;
    const char* complaint;
  } cases[] = {
      {"xorriso 1.5.4 : RockRidge filesystem manipulator\n"
       "xorriso : FAILURE : Image size 1440s exceeds free space on media 414s\n"
       "xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'",
       "xorriso : FAILURE : Image size 1440s exceeds free space on media 414s"},
      {"libburn : SORRY : Neither stdio-path nor its directory exist\n"
       "xorriso : FAILURE : Cannot acquire drive 'stdio:/x/y.iso'\n"
       "xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'",
       "libburn : SORRY : Neither stdio-path nor its directory exist"},
      {"xorriso : NOTE : Tolerated problem event of severity 'FAILURE'\n", ""},
      {"xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TqivCDBurner::WriterComplaint(QString::fromUtf8(c.said)), QString::fromUtf8(c.complaint)) << c.said;
}

// ------------------------------------------------------------------ a run whose program is killed

namespace {
// Whether the process runs: a zombie no one has reaped yet does not.
bool ProcessAlive(qint64 APid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray s = stat.readAll();
  const int end = s.lastIndexOf(')');
  return end > 0 && end + 2 < s.size() && s[end + 2] != 'Z' && s[end + 2] != 'X';
}
}  // namespace

// Runs only inside the process that AKilledRunLeavesNoWriterAndTheNextRunRemovesItsImage
// starts: a run whose writer never ends, until the process is killed.
TEST(CDBurnerKilledChild, WritesUntilKilled) {
  const QString iso = qEnvironmentVariable("PV_KILLED_BURN_IMAGE");
  if (iso.isEmpty()) GTEST_SKIP() << "helper of CDBurnerTest";
  InitAppServices();
  QDialog owner;
  QTemporaryDir src;
  QFile f(src.path() + "/0.pvpk");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("package");
  f.close();
  TqivCDBurner b(&owner);
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(f.fileName(), "d"));
  b.StartBurn();
  QTest::qWait(600000);
  ADD_FAILURE() << "the run ended";
}

// The program killed while its writer runs: the writer ends with it, and
// the image it was writing goes with the next run to that name, while the
// image of a program still running stays.
TEST_F(CDBurnerTest, AKilledRunLeavesNoWriterAndTheNextRunRemovesItsImage) {
  const QString iso = src.path() + "/bk.iso";
  // A writer that says who it is and never ends.
  QTemporaryDir bin;
  WriteProgram(bin.path() + "/xorriso",
               "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\nmv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\n"
               "exec sleep 600\n");

  QProcess child;
  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  childEnv.insert("PATH", bin.path() + ":" + childEnv.value("PATH"));
  childEnv.insert("PV_KILLED_BURN_IMAGE", iso);
  child.setProcessEnvironment(childEnv);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CDBurnerKilledChild.WritesUntilKilled"});
  ASSERT_TRUE(child.waitForStarted());
  const QString pidFile = bin.path() + "/pid";
  const bool writing = QTest::qWaitFor([&] { return QFile::exists(pidFile) || child.state() != QProcess::Running; },
                                       TestTimeLimit(60000));
  const qint64 childPid = child.processId();
  if (child.state() == QProcess::Running) ::kill(pid_t(childPid), SIGKILL);
  child.waitForFinished();
  ASSERT_TRUE(writing && QFile::exists(pidFile)) << child.readAllStandardOutput().toStdString();
  qint64 writer = 0;
  {
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    writer = f.readAll().trimmed().toLongLong();
  }
  ASSERT_GT(writer, 0);
  const bool writerEnded = QTest::qWaitFor([&] { return !ProcessAlive(writer); }, TestTimeLimit(10000));
  if (!writerEnded) ::kill(pid_t(writer), SIGKILL);
  EXPECT_TRUE(writerEnded) << "the writer outlived its program";

  QStringList left = QDir(src.path()).entryList({"bk.iso*"}, QDir::Files);
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
  EXPECT_EQ(AtomicWriteOwner(left[0]), childPid) << left[0].toStdString();
  // The image a running program writes to that name.
  const QString living = iso + ".pv" + QString::number(QCoreApplication::applicationPid()) + "-99";
  WriteTextFile(living, "being written");

  TqivCDBurner b(&owner);
  Bind(b);
  ASSERT_TRUE(b.ClearFiles());  // what the killed run staged
  b.SetImageFile(iso);
  ASSERT_TRUE(b.AddFile(MakeFile("0.pvpk", 100), "d"));
  b.StartBurn();
  WaitForEnd(b);
  EXPECT_TRUE(ev.errors.isEmpty()) << ev.errors.value(0).second.toStdString();
  EXPECT_EQ(ListImage(iso), QStringList{"/d/0.pvpk"});
  left = QDir(src.path()).entryList({"bk.iso*"}, QDir::Files);
  EXPECT_EQ(left, QStringList({"bk.iso", QFileInfo(living).fileName()}));
}
