// How the program ends when the session ends, what it says when its
// catalogue cannot be opened, and what a start does with the picture files a
// killed run left.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/ErrorMessage.h"
#include "lib/jpeg/JpegCodec.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"
#include "wnd/album/WindowList.h"
#include "wnd/Startup.h"
#include "lib/lan/PvCpn.h"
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

// The quit signals the process holds now, as its status in /proc tells.
bool HoldsTheQuitSignals(qint64 APid) {
  QFile f(QString("/proc/%1/status").arg(APid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("SigBlk:")) continue;
    const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
    const quint64 quit = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
    return (mask & quit) == quit;
  }
  return false;
}

// A signal that comes in the first instant of a start, from the program's
// first instruction on, while its libraries are still being loaded, waits
// for it to be ready to end. (Before its first instruction the process
// cannot hold anything.)
TEST(QuitSignalRuns, ASignalAtTheVeryStartEndsWithZero) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TTestEnv env;
    TRunningProgram program(env);
    program.Start(false);
    const qint64 pid = program.Process.processId();
    for (int i = 0; i < 10000 && !HoldsTheQuitSignals(pid); ++i) QThread::usleep(200);
    program.ExpectCleanEndOn(signal, signal == SIGTERM ? "SIGTERM at once" : "SIGHUP at once");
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

// QCoreApplication::exit leaves the thread refusing new event loops until
// the application's own loop has run once: the next test starts afresh.
void LetLoopsRunAgain() {
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}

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
    auto* chooser = qobject_cast<TfAlbumListOpenApp*>(d);
    if (!chooser) return int(mrCancel);  // the splash
    chooser->btnOpenClick();
    user.start();
    return chooser->result();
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
