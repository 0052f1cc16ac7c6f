// How the program ends when the session ends, what it says when its
// catalogue cannot be opened, and what a start does with the picture files a
// killed run left.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "platform/QuitSignals.h"
#include "platform/Seams.h"
#include "lib/forms/ErrorMessage.h"
#include "lib/forms/KnowMsg.h"
#include "platform/IniFile.h"
#include "wnd/HandOver.h"
#include "wnd/Logo.h"
#include "lib/jpeg/JpegCodec.h"
#include "support/SmtpListener.h"
#include "support/StartupChooser.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"
#include "wnd/MainActions.h"
#include "wnd/album/WindowList.h"
#include "wnd/publish/SendMail.h"
#include "wnd/Startup.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "wnd/album/AlbumProp.h"

namespace {

QByteArray fileBytes(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------- catalogue

struct CatalogueCase {
  const char* name;
  const char* language;
  const char* content;  // nullptr: no catalogue file at all
  const char* title;
  const char* advice;   // a part of the message that tells what to do
};

class UnopenableCatalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(UnopenableCatalogue, NamesTheFileAndWhatToDoInTheUsersLanguage) {
  const CatalogueCase& c = GetParam();
  TTestEnv env;
  env.writeMachineKey(c.language);
  const QString file = env.path("PICTAVO.GDB");
  if (c.content) WriteTextFile(file, QByteArray(c.content).repeated(512));
  const QByteArray before = fileBytes(file);
  const QDateTime stamp = QFileInfo(file).lastModified();
  QString detail;
  env.ui.answer = [&detail](QDialog* dlg) {
    if (auto* m = dlg->findChild<QPlainTextEdit*>(QStringLiteral("memDetail")); m && m->isVisibleTo(dlg))
      detail = m->toPlainText();
    return int(mrOk);
  };

  EXPECT_EQ(PictavoCheckStart({}), PV_START_CATALOGUE_ERROR);

  ASSERT_EQ(env.ui.shown.size(), 1);
  const auto& w = env.ui.shown.first();
  EXPECT_EQ(w.className, "TfErrorMessage");
  EXPECT_TRUE(w.texts.contains(QString::fromUtf8(c.title))) << w.texts.join('|').toStdString();
  const QString message = w.texts.filter(QString::fromUtf8(c.advice)).value(0);
  ASSERT_FALSE(message.isEmpty()) << w.texts.join('|').toStdString();
  EXPECT_TRUE(message.contains(file)) << "the message names the file";
  EXPECT_FALSE(detail.trimmed().isEmpty()) << "the engine's own words come as the detail";
  EXPECT_FALSE(message.contains(detail.trimmed())) << "the detail is not the message";
  // Nothing was made or changed.
  EXPECT_EQ(QFileInfo::exists(file), c.content != nullptr);
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(QFileInfo(file).lastModified(), stamp);
  EXPECT_FALSE(QFileInfo::exists(env.path("THUMBNAILS.GDB")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnopenableCatalogue,
    ::testing::Values(
        CatalogueCase{"MissingEnglish", "ENGLISH", nullptr, "ERROR-1004", "from your last backup, or reinstall Pictavo"},
        CatalogueCase{"MissingFrench", "FRENCH", nullptr, "ERREUR-1004", "dernière sauvegarde, ou réinstallez Pictavo"},
        CatalogueCase{"DamagedEnglish", "ENGLISH", "not a database ", "ERROR-1004", "damaged or in use by another program"},
        CatalogueCase{"DamagedFrench", "FRENCH", "pas une base ", "ERREUR-1004", "endommagé ou utilisé par un autre programme"}),
    [](const ::testing::TestParamInfo<CatalogueCase>& i) { return std::string(i.param.name); });

TEST(UnopenableCatalogueRun, EndsWithExitCodeOne) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("FRENCH"));
  EXPECT_EQ(RunPictavo(*qApp), 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].texts.contains(QStringLiteral("ERREUR-1004")));
  EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB")));
}

// A damaged thumbnail cache is named as such; the catalogue itself is fine.
TEST(UnopenableCatalogueRun, DamagedThumbnailCacheIsNamed) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  MakeTestCatalogue(env);
  const QString thumbs = env.path("THUMBNAILS.GDB");
  WriteTextFile(thumbs, QByteArray("broken ").repeated(300));
  const QByteArray before = fileBytes(thumbs);
  EXPECT_EQ(RunPictavo(*qApp), 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_FALSE(env.ui.shown[0].texts.filter(thumbs).isEmpty()) << env.ui.shown[0].texts.join('|').toStdString();
  EXPECT_EQ(fileBytes(thumbs), before);
}

// ---------------------------------------------------------------- signals

// The real program, started from the build folder in a prepared program
// folder with an empty catalogue (it opens on the start-up album chooser,
// then the new album window).
class TRunningProgram {
 public:
  explicit TRunningProgram(TTestEnv& AEnv) : FEnv(AEnv) {
    FEnv.writeMachineKey(QStringLiteral("ENGLISH"));
    Catalogue = MakeTestCatalogue(FEnv);
  }
  QString Catalogue;
  QProcess Process;
  // Started as nohup starts a program: the hang-up ignored.
  bool IgnoreHangUp = false;
  const QString Lock = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/Pictavo.lock");

  // Started and, with AWaitForLock, holding its instance lock.
  void Start(bool AWaitForLock = true) {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../Pictavo");
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessEnvironment(pe);
    if (IgnoreHangUp) Process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    Process.start(exe, {QStringLiteral("/DEBUG")});
    ASSERT_TRUE(Process.waitForStarted(10000));
    if (!AWaitForLock) return;
    for (int i = 0; i < 300 && !QFileInfo::exists(Lock); ++i) Process.waitForFinished(100);
    ASSERT_EQ(Process.state(), QProcess::Running) << Process.readAllStandardError().toStdString();
  }
  // Running up to its windows.
  void WaitForWindows() {
    const QString log = FEnv.path("Pictavo.log");
    for (int i = 0; i < 300 && !ReadTextFile(log).contains("Open application"); ++i) Process.waitForFinished(100);
    ASSERT_EQ(Process.state(), QProcess::Running) << Process.readAllStandardError().toStdString();
    Process.waitForFinished(1500);  // the splash and the main window's first show
  }
  // Signalled, it ends as its quit command would: exit code 0, lock
  // released, the log closed, and no album the user never confirmed.
  void ExpectCleanEndOn(int ASignal, const std::string& AWhen) {
    ::kill(pid_t(Process.processId()), ASignal);
    ExpectCleanEnd(AWhen);
  }
  // The same, for a signal already sent.
  void ExpectCleanEnd(const std::string& AWhen) {
    ASSERT_TRUE(Process.waitForFinished(30000)) << "the signal ends the program " << AWhen;
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << AWhen;
    EXPECT_EQ(Process.exitCode(), 0) << AWhen << Process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Lock)) << "the instance lock is released " << AWhen;
    const QString text = ReadTextFile(FEnv.path("Pictavo.log"));
    EXPECT_GT(text.lastIndexOf("Close application"), text.lastIndexOf("Open application")) << AWhen;
    EXPECT_EQ(QueryTestScalar(Catalogue, "SELECT COUNT(*) FROM ALBUM").toInt(), 0) << AWhen;
    // A new start finds no running instance.
    EXPECT_FALSE(FindAppMutex(QStringLiteral("Pictavo")));
  }

 private:
  TTestEnv& FEnv;
};

class QuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignal, EndsTheProgramWithExitCodeZeroAndReleasesTheLock) {
  TTestEnv env;
  TRunningProgram program(env);
  program.Start();
  ASSERT_TRUE(QFileInfo::exists(program.Lock));
  program.WaitForWindows();
  program.ExpectCleanEndOn(GetParam(), "at the album chooser");
}

std::string SignalName(const ::testing::TestParamInfo<int>& i) {
  return i.param == SIGTERM ? "SIGTERM" : i.param == SIGINT ? "SIGINT" : "SIGHUP";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP), SignalName);

// Wherever the start-up is when the signal comes (the catalogue being
// opened, the splash, the first windows), the end is the same.
TEST(QuitSignalRuns, TenSignalsInARowAtEveryMomentOfTheStartEndWithZero) {
  for (int run = 0; run < 10; ++run) {
    TTestEnv env;
    TRunningProgram program(env);
    program.Start();
    program.Process.waitForFinished(run * 150);
    program.ExpectCleanEndOn(SIGTERM, "run " + std::to_string(run) + " after " + std::to_string(run * 150) + " ms");
  }
}

// What /proc tells of a process now: the program it runs, its state, and
// whether its main thread holds the quit signals and has handlers of its own
// for them.
struct TProcessState {
  QString Program;
  char State = 0;
  bool Holds = false;
  bool Catches = false;
};

TProcessState ReadProcessState(qint64 APid) {
  TProcessState s;
  s.Program = QFileInfo(QString("/proc/%1/exe").arg(APid)).symLinkTarget();
  QFile f(QString("/proc/%1/status").arg(APid));
  if (!f.open(QIODevice::ReadOnly)) return s;
  const quint64 quit = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
  const auto mask = [](const QByteArray& line) { return line.mid(7).trimmed().toULongLong(nullptr, 16); };
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("State:")) s.State = line.mid(6).trimmed().left(1).at(0);
    if (line.startsWith("SigBlk:")) s.Holds = (mask(line) & quit) == quit;
    if (line.startsWith("SigCgt:")) s.Catches = (mask(line) & (1ull << (SIGTERM - 1))) != 0;
  }
  return s;
}

// The launcher makes way for the program at once; the program then spends a
// while loading its libraries before its own code runs. A signal sent there,
// the process stopped at its first sight as the program, finds the quit
// signals already held and waits for the program to be ready to end.
// (Before the launcher's first instruction the process cannot hold anything.)
TEST(QuitSignalRuns, ASignalWhileTheProgramIsStillLoadingEndsWithZero) {
  for (int signal : {SIGTERM, SIGHUP}) {
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    bool beforeItsHandlers = false;
    // A busy machine may let the program run past its loading before the
    // test looks; such a run shows nothing and another is started.
    for (int attempt = 0; attempt < 5 && !beforeItsHandlers; ++attempt) {
      TTestEnv env;
      TRunningProgram program(env);
      program.Start(false);
      const qint64 pid = program.Process.processId();
      TProcessState s;
      QElapsedTimer clock;
      clock.start();
      while (!s.Program.endsWith("/Pictavo.bin") && clock.elapsed() < 10000) s = ReadProcessState(pid);
      ASSERT_TRUE(s.Program.endsWith("/Pictavo.bin")) << "the launcher never started the program";
      ::kill(pid_t(pid), SIGSTOP);
      while (s.State != 'T' && clock.elapsed() < 20000) s = ReadProcessState(pid);
      ASSERT_EQ(s.State, 'T');
      EXPECT_TRUE(s.Holds) << "the quit signals are let through while the program loads";
      beforeItsHandlers = !s.Catches;
      ::kill(pid_t(pid), signal);
      ::kill(pid_t(pid), SIGCONT);
      program.ExpectCleanEnd(name + " while loading, attempt " + std::to_string(attempt));
    }
    EXPECT_TRUE(beforeItsHandlers) << name << ": never sent before the program's own handlers were set";
  }
}

// Started under nohup, the program was told to outlive its terminal.
TEST(QuitSignalRuns, UnderNohupTheHangUpIsIgnored) {
  TTestEnv env;
  TRunningProgram program(env);
  program.IgnoreHangUp = true;
  program.Start();
  program.WaitForWindows();
  ::kill(pid_t(program.Process.processId()), SIGHUP);
  EXPECT_FALSE(program.Process.waitForFinished(1500)) << "the hang-up ended it";
  program.ExpectCleanEndOn(SIGTERM, "after the hang-up");
}

// ---------------------------------------------------------------- quit during an edit

// The whole program run in this process, the real signal raised while the
// new album window's own event loop runs with a name typed and not saved.
TEST(QuitDuringEdit, SignalWhileTheNewAlbumWindowIsOpenKeepsNoAlbum) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(env);
  QStringList windows;
  env.ui.answer = [&windows](QDialog* dlg) {
    windows << QString::fromLatin1(dlg->metaObject()->className());
    if (auto* prop = qobject_cast<TfAlbumProp*>(dlg)) {
      prop->dxAlbumName->setText(QStringLiteral("Never confirmed"));
      std::raise(SIGTERM);
      return dlg->exec();
    }
    return int(mrCancel);  // the chooser: a new album; the splash: gone
  };
  const int code = RunPictavo(*qApp);
  LetLoopsRunAgain();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(windows.count(QStringLiteral("TfAlbumProp")), 1) << windows.join(' ').toStdString();
  EXPECT_EQ(QueryTestScalar(catalogue, "SELECT COUNT(*) FROM ALBUM").toInt(), 0);
  EXPECT_EQ(QueryTestScalar(catalogue, "SELECT COUNT(*) FROM \"PAGE\"").toInt(), 0);
}

// ---------------------------------------------------------------- quit at a start-up error

// The quit signals held as main() holds them from its first instruction; on
// the way out they are dropped if still waiting, and the test program gets
// its own state back.
class THeldQuitSignals {
 public:
  THeldQuitSignals() {
    ::pthread_sigmask(SIG_BLOCK, nullptr, &FMask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], nullptr, &FActions[i]);
    TQuitSignals::Hold();
  }
  ~THeldQuitSignals() {
    for (int s : kSignals) ::signal(s, SIG_IGN);
    ::pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &FActions[i], nullptr);
  }

 private:
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
  sigset_t FMask;
  struct sigaction FActions[3];
};

// A program folder that refuses every write, as a folder without write right does.
class TReadOnlyFiles : public TFileSeam {
 public:
  void WriteCheckFile(const QString& fileName, const QStringList&) override {
    throw std::runtime_error(("Cannot create file " + fileName).toStdString());
  }
};

struct StartErrorCase {
  const char* name;
  bool machineKey;
  bool installLog;
  bool readOnly;
  const char* catalogue;  // "good", "old" (another release), "none", "badthumbs"
  const char* title;
};

class QuitAtAStartError : public ::testing::TestWithParam<StartErrorCase> {};

// The whole run in this process, the signals held as in the program: the
// session ends while a start-up error window waits for its answer. The
// window closes without one and the start ends as it would have.
TEST_P(QuitAtAStartError, ClosesTheWindowWithoutItsAnswer) {
  const StartErrorCase& c = GetParam();
  THeldQuitSignals held;
  TTestEnv env;
  if (c.machineKey) env.writeMachineKey(QStringLiteral("ENGLISH"));
  if (c.installLog) WriteTextFile(env.path("install.log"), "started");
  TReadOnlyFiles readOnly;
  if (c.readOnly) seams::SetFiles(&readOnly);
  const QString catalogue = QString::fromLatin1(c.catalogue);
  if (catalogue != "none")
    MakeTestCatalogue(env, {}, catalogue == "old" ? "2006a" : "2007b");
  if (catalogue == "badthumbs") WriteTextFile(env.path("THUMBNAILS.GDB"), QByteArray("broken ").repeated(300));
  bool answeredByTheTest = false;
  env.ui.answer = [&answeredByTheTest](QDialog* dlg) {
    std::raise(SIGTERM);
    // The user never answers: only the signal may close the window.
    QTimer user;
    user.setSingleShot(true);
    QObject::connect(&user, &QTimer::timeout, dlg, [&answeredByTheTest, dlg] {
      answeredByTheTest = true;
      dlg->accept();
    });
    user.start(int(TestTimeLimit(5000)));
    return dlg->exec();
  };
  const int code = RunPictavo(*qApp);
  LetLoopsRunAgain();
  seams::SetFiles(nullptr);
  EXPECT_FALSE(answeredByTheTest) << "the window waited for its answer";
  EXPECT_EQ(code, 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].texts.contains(QString::fromLatin1(c.title))) << env.ui.shown[0].texts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuitAtAStartError,
    ::testing::Values(StartErrorCase{"NoMachineKey", false, false, false, "good", "ERROR-1001"},
                      StartErrorCase{"ReadOnlyFolder", true, false, true, "good", "ERROR-1003"},
                      StartErrorCase{"InstallLog", true, true, false, "good", "ERROR-1000"},
                      StartErrorCase{"AnotherRelease", true, false, false, "old", "ERROR-1002"},
                      StartErrorCase{"NoCatalogue", true, false, false, "none", "ERROR-1004"},
                      StartErrorCase{"DamagedThumbnailCache", true, false, false, "badthumbs", "ERROR-1004"}),
    [](const ::testing::TestParamInfo<StartErrorCase>& i) { return std::string(i.param.name); });

// The whole program run in this process on an album whose page shows a
// picture: the user moves the picture, and the session ends before anything
// saved the page. Whichever of the three signals comes, the move is kept and
// the run ends as its quit command ends it.
class QuitAfterAMove : public ::testing::TestWithParam<int> {};

TEST_P(QuitAfterAMove, KeepsTheMoveAndEndsWithZero) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(
      env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
            "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)",
            "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", WIDTH, HEIGHT) VALUES (101, 11, "
            "'a.jpg', 10, 100, 126, 86)"});
  QDir().mkpath(GetImagesFolder());
  WriteTextFile(GetImageFilePath("a.jpg"), jpegcodec::Encode(MakePhotoLike(160, 120)));
  const auto stored = [&catalogue] {
    return QueryTestScalar(catalogue, "SELECT \"LEFT\" || ',' || \"TOP\" FROM PICTURE WHERE PICT_KEY = 101").toString();
  };
  QString storedWhenSignalled;
  QTimer user;
  user.setInterval(50);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || fMain->ImgList.size() != 1 || QApplication::activeModalWidget()) return;
    user.stop();
    fMain->ImgList[0]->SetBounds(300, 200, 126, 86);
    storedWhenSignalled = stored();
    ::kill(::getpid(), GetParam());
  });
  env.ui.answer = [&user](QDialog* d) {
    const std::optional<int> opened = OpenTheOfferedAlbum(d);
    if (!opened) return int(mrCancel);  // the splash
    user.start();
    return *opened;
  };
  const int code = RunPictavo(*qApp);
  LetLoopsRunAgain();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(storedWhenSignalled, "10,100") << "the move was not saved before the signal";
  EXPECT_EQ(stored(), "300,200");
  const QString log = ReadTextFile(env.path("Pictavo.log"));
  EXPECT_GT(log.lastIndexOf("Close application"), log.lastIndexOf("Open application"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitAfterAMove, ::testing::Values(SIGTERM, SIGINT, SIGHUP), SignalName);

// ---------------------------------------------------------------- a picture named at start

// Threads that keep every core busy while they live.
class TBusyCores {
 public:
  TBusyCores() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      FThreads.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!FStop.load(std::memory_order_relaxed)) ++spin;
      });
  }
  ~TBusyCores() {
    FStop = true;
    for (std::thread& t : FThreads) t.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FThreads;
};

// Swallows the main window's activation, as a desktop without a window
// manager (or one that does not focus new windows) leaves it.
class TMainNeverActivated : public QObject {
 public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    return AEvent->type() == QEvent::WindowActivate && qobject_cast<TfMain*>(AObject);
  }
};

// The whole program run in this process, started with a picture on its
// command line on a catalogue of one album, every core busy, the main window
// never activated, and each window it opens answered by a real Return key as
// soon as it shows (the splash, which takes no key, simply ends). The session
// then ends: on every other run while the tip that follows the placed picture
// is still open, else once the picture is on the page. Every run places the
// picture and keeps it: its row, and its file under its final name.
TEST(QuitAfterAPictureFromTheCommandLine, IsPlacedAndKeptEveryTime) {
  const int runs = qEnvironmentVariableIntValue("PV_START_RUNS") > 0 ? qEnvironmentVariableIntValue("PV_START_RUNS") : 6;
  QTemporaryDir where;
  const QString picture = where.filePath("beach.jpg");
  WriteTextFile(picture, jpegcodec::Encode(MakePhotoLike(640, 480)));
  TBusyCores busy;
  TMainNeverActivated unfocused;
  qApp->installEventFilter(&unfocused);
  int kept = 0;
  for (int run = 0; run < runs; ++run) {
    TTestEnv env;
    env.writeMachineKey(QStringLiteral("ENGLISH"));
    const QString catalogue = MakeTestCatalogue(
        env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)"});
    // Each run is a new start: its tips show again, a start-counter tip among them.
    gHistoryTips.clear();
    TIniFile(GetSettingsFile()).WriteInteger(PV_TIPS_SECTION, QStringLiteral("24CNT"), 13);
    const bool quitAtTheTip = run % 2 == 1;
    QStringList windows;
    env.ui.answer = [&](QDialog* dlg) {
      windows << QString::fromLatin1(dlg->metaObject()->className());
      if (qobject_cast<TfLogo*>(dlg)) return int(mrCancel);
      if (quitAtTheTip && qobject_cast<TfKnowMsg*>(dlg) && fMain && !fMain->ImgList.isEmpty()) {
        ::kill(::getpid(), SIGTERM);
      } else {
        QTimer::singleShot(0, dlg, [dlg] {
          QWidget* target = QApplication::focusWidget() && dlg->isAncestorOf(QApplication::focusWidget())
                                ? QApplication::focusWidget()
                                : dlg;
          QTest::keyClick(target, Qt::Key_Return);
        });
      }
      return dlg->exec();
    };
    QTimer session;
    session.setInterval(20);
    QObject::connect(&session, &QTimer::timeout, [&] {
      if (!fMain || fMain->ImgList.isEmpty() || QApplication::activeModalWidget() || HandOverPending()) return;
      session.stop();
      ::kill(::getpid(), SIGTERM);
    });
    if (!quitAtTheTip) session.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { ::kill(::getpid(), SIGTERM); });
    giveUp.start(int(TestTimeLimit(30000)));
    const int code = RunPictavo(*qApp, {QStringLiteral("/ADD=IMAGE"), picture});
    session.stop();
    giveUp.stop();
    LetLoopsRunAgain();
    EXPECT_EQ(code, 0);
    const QString path =
        QueryTestScalar(catalogue, "SELECT LIST(PICTPATH) FROM PICTURE WHERE PICTPAGE_KEY = 11").toString();
    const bool ok = !path.isEmpty() && !path.contains(',') && QFileInfo::exists(GetImageFilePath(path));
    EXPECT_TRUE(ok) << "run " << run << (quitAtTheTip ? " (quit at the tip)" : "") << ": stored [" << path.toStdString()
                    << "], windows " << windows.join(' ').toStdString();
    kept += ok;
  }
  qApp->removeEventFilter(&unfocused);
  EXPECT_EQ(kept, runs);
}

// ---------------------------------------------------------------- quit during the page's mail

// A picture file the composer reads from a pipe: once its reader has opened
// it, the session ends (SIGTERM to the process), and only then does the
// photo come through, so that the signal lands inside that picture's decode.
class TPhotoThroughAPipe {
 public:
  TPhotoThroughAPipe(const QString& AFile, const QByteArray& APhoto) : FFile(QFile::encodeName(AFile)) {
    // The photo is back in its file once it went through: a later reader
    // never waits on the pipe.
    const QByteArray kept = FFile + ".kept";
    if (!QFile::rename(AFile, QFile::decodeName(kept))) return;
    FMade = ::mkfifo(FFile.constData(), 0600) == 0;
    if (!FMade) return;
    FThread = std::thread([this, APhoto, kept] {
      // A reader that stops half way closes the pipe: the rest of the write
      // fails instead of ending the process.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      int fd = -1;
      while (!FGiveUp && (fd = ::open(FFile.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) QThread::msleep(2);
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      ::kill(::getpid(), SIGTERM);
      while (!TQuitSignals::Arrived() && !FGiveUp) QThread::msleep(1);
      for (qsizetype at = 0; at < APhoto.size();) {
        const ssize_t n = ::write(fd, APhoto.constData() + at, size_t(APhoto.size() - at));
        if (n <= 0) break;
        at += n;
      }
      ::close(fd);
      ::rename(kept.constData(), FFile.constData());
      FSignalled = true;
    });
  }
  ~TPhotoThroughAPipe() {
    FGiveUp = true;
    if (FThread.joinable()) FThread.join();
  }
  bool Made() const { return FMade; }
  bool Signalled() const { return FSignalled; }

 private:
  QByteArray FFile;
  bool FMade = false;
  std::atomic<bool> FGiveUp{false}, FSignalled{false};
  std::thread FThread;
};

// The whole program run in this process on a page of camera photos: the user
// mails the page, and the session ends while the mail is being prepared, in
// the decode of its last photo. No mail goes: the transfer never starts, the
// mail server is never reached, and the run ends as its quit ends it.
TEST(QuitDuringThePagesMail, SendsNothing) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  TSmtpListener server;
  QStringList sql = {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
                     "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)",
                     QString("UPDATE SETTING SET SMTP = '%1', MAIL = 'anne@example.org', SMTP_DELAY = 5").arg(server.HostPort())};
  constexpr int kPhotos = 4;
  for (int i = 1; i <= kPhotos; ++i)
    sql << QString("INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", WIDTH, HEIGHT) VALUES "
                   "(%1, 11, 'p%2.jpg', %3, 60, 200, 150)")
               .arg(100 + i)
               .arg(i)
               .arg(10 + (i - 1) * 210);
  MakeTestCatalogue(env, sql);
  // The log's lines of the mail: its files being written, then the transfer.
  QString writing, connecting;
  {
    TDM dm;
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    dm.Commit();
    writing = gQivLang.Text(353);
    connecting = gQivLang.Text(360);
  }
  for (const char* f : {"/assets/HTML/MAIL/mailpage.html", "/assets/HTML/MAIL/mailpict.html",
                        "/assets/HTML/IMAGES/brightlogo.gif", "/assets/webbased.dat"}) {
    const QString to = env.path(QString::fromLatin1(f).mid(8));
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(SourcePath(f), to)) << f;
  }
  QDir().mkpath(GetImagesFolder());
  const QByteArray photo = jpegcodec::Encode(MakePhotoLike(4000, 3000));
  for (int i = 1; i <= kPhotos; ++i) WriteTextFile(GetImageFilePath(QString("p%1.jpg").arg(i)), photo);

  std::unique_ptr<TPhotoThroughAPipe> last;
  QStringList windows;
  env.ui.answer = [&](QDialog* dlg) {
    windows << QString::fromLatin1(dlg->metaObject()->className());
    if (const std::optional<int> opened = OpenTheOfferedAlbum(dlg)) return *opened;
    if (qobject_cast<TfLogo*>(dlg)) return int(mrCancel);
    if (auto* mail = qobject_cast<TfSendMail*>(dlg)) {
      // The page's picture in the window is drawn: the last photo now comes
      // through the pipe, for the mail alone.
      last = std::make_unique<TPhotoThroughAPipe>(GetImageFilePath(QString("p%1.jpg").arg(kPhotos)), photo);
      mail->cboTo->setEditText(QStringLiteral("bob@example.org"));
      QTimer::singleShot(0, mail, [mail] { mail->btnSend->click(); });
      return mail->exec();
    }
    return int(mrOk);  // the tips
  };
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || fMain->ImgList.size() != kPhotos || fMain->PicturesArriving() ||
        QApplication::activeModalWidget())
      return;
    user.stop();
    fMain->Action(maPage_MailPage)->trigger();
  });
  user.start();
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { ::kill(::getpid(), SIGTERM); });
  giveUp.start(int(TestTimeLimit(60000)));
  const int code = RunPictavo(*qApp);
  user.stop();
  giveUp.stop();
  const bool signalled = last && last->Signalled();
  last.reset();
  LetLoopsRunAgain();
  ASSERT_TRUE(signalled) << "the mail never read its last photo; windows " << windows.join(' ').toStdString();
  EXPECT_EQ(code, 0);
  const QString log = ReadTextFile(env.path(PV_LOG_FILE));
  EXPECT_TRUE(log.contains(writing)) << "the preparation began";
  EXPECT_FALSE(log.contains(connecting)) << "the transfer began:\n" << log.toStdString();
  // Whatever a connection started would have said has come by now.
  TSmtpListener::WaitFor([&] { return server.Connections > 0; }, 200);
  EXPECT_EQ(server.Connections, 0) << server.Transcript.join('\n').toStdString();
  EXPECT_TRUE(server.Data.isEmpty());
  EXPECT_GT(log.lastIndexOf("Close application"), log.lastIndexOf(writing));
}

// ---------------------------------------------------------------- an earlier run's files

// A run killed between the commit of a row and the rename of its file left
// the file under its pending name; another left one whose row it never
// committed. The next start names the first (a picture and a page
// background) and removes only the second.
TEST(LeftoverPictureFiles, TheStartNamesTheSavedOnesAndRemovesTheOthers) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(
      env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
            "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR, BGPICTPATH) VALUES (11, 1, 1, "
            "'Beach', 0, 'bg.jpg')",
            "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (101, 11, 'saved.jpg')"});
  QDir().mkpath(GetImagesFolder());
  const QByteArray saved = jpegcodec::Encode(MakePhotoLike(160, 120, 1));
  const QByteArray background = jpegcodec::Encode(MakePhotoLike(160, 120, 2));
  WriteTextFile(GetPendingImageFilePath("saved.jpg"), saved);
  WriteTextFile(GetPendingImageFilePath("bg.jpg"), background);
  WriteTextFile(GetPendingImageFilePath("unsaved.jpg"), "never committed");
  // The run ends at its first window.
  env.ui.answer = [](QDialog*) {
    ::kill(::getpid(), SIGTERM);
    return int(mrCancel);
  };
  const int code = RunPictavo(*qApp);
  LetLoopsRunAgain();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files, QDir::Name), QStringList({"bg.jpg", "saved.jpg"}));
  EXPECT_EQ(fileBytes(GetImageFilePath("saved.jpg")), saved);
  EXPECT_EQ(fileBytes(GetImageFilePath("bg.jpg")), background);
  const QString log = ReadTextFile(env.path("Pictavo.log"));
  EXPECT_TRUE(log.contains("Saved picture files named: 2")) << log.toStdString();
  EXPECT_TRUE(log.contains("Unsaved picture files removed: 1")) << log.toStdString();
}

}  // namespace
