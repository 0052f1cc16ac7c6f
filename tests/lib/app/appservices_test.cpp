#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
#include "lib/app/ParamsQueue.h"
#include "lib/app/PendingImages.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"

namespace {

TEST(AppServices, DatabaseFolderFromSettingsOnceAndWithOneSeparator) {
  TTestEnv env;
  QDir().mkpath(env.path("data"));
  TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", env.path("data/"));
  ResetAppServices();
  EXPECT_EQ(GetDatabaseFolder(), env.path("data/"));
  EXPECT_EQ(gDatabasePath, env.path("data/PICTAVO.GDB"));
  EXPECT_EQ(gThumbDataPath, env.path("data/THUMBNAILS.GDB"));
  EXPECT_EQ(GetImagesFolder(), env.path("data/IMAGES"));
  EXPECT_EQ(GetImageFilePath("p.jpg"), env.path("data/IMAGES/p.jpg"));
  // Computed once a process: a later change has no effect.
  TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", "/elsewhere/");
  EXPECT_EQ(GetDatabaseFolder(), env.path("data/"));
}

TEST(AppServices, MissingDatabaseFolderFallsBackToProgramFolder) {
  TTestEnv env;
  TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", env.path("gone"));
  ResetAppServices();
  EXPECT_EQ(GetDatabaseFolder(), env.home());
  EXPECT_EQ(GetWorkFolder(), env.path("WORK"));
  EXPECT_EQ(GetSkinFolder(), env.path("SKINS"));
  EXPECT_EQ(GetFrameFolder(), env.path("FRAMES"));
}

TEST(AppServices, LogLinesAreStampedAndFoldedOntoOneLine) {
  TTestEnv env;
  LogAppend("first");
  LogAppend("two\r\nlines\nand\ra third");
  EXPECT_EQ(env.clock.sleptMs, 0) << "a new log waits for nothing";
  EXPECT_EQ(ReadTextFile(env.path("Pictavo.log")),
            "[2026-05-17 14:30:15] first\n"
            "[2026-05-17 14:30:15] two   lines   and   a third\n");
}

TEST(AppServices, TempFolderNameGrowsWhileTaken) {
  TTestEnv env;
  const QString first = GetTempFolder();
  EXPECT_TRUE(first.startsWith(env.path("WORK/~tmp46159."))) << first.toStdString();
  QDir().mkpath(first);
  EXPECT_EQ(GetTempFolder(), first + "1");
  QDir().mkpath(first + "1");
  EXPECT_EQ(GetTempFolder(), first + "11");
}

TEST(AppServices, UniqueImageFileCountsWhileTaken) {
  TTestEnv env;
  QDir().mkpath(GetImagesFolder());
  EXPECT_EQ(GetUniqueImageFile(), "202605171430250.jpg");
  WriteTextFile(GetImageFilePath("202605171430250.jpg"), "x");
  EXPECT_EQ(GetUniqueImageFile(), "2026051714302501.jpg");
  WriteTextFile(GetImageFilePath("2026051714302501.jpg"), "x");
  EXPECT_EQ(GetUniqueImageFile(), "2026051714302502.jpg");
}

TEST(AppServices, IntegratedFilesAreBareNamesInTheImagesFolder) {
  TTestEnv env;
  QDir().mkpath(GetImagesFolder());
  WriteTextFile(GetImageFilePath("a.jpg"), "x");
  WriteTextFile(env.path("outside.jpg"), "x");
  EXPECT_TRUE(IsIntegratedFile(GetImageFilePath("a.jpg")));
  EXPECT_TRUE(IsIntegratedFile(env.path("images/a.jpg"))) << "compared ignoring case";
  EXPECT_FALSE(IsIntegratedFile("a.jpg"));
  EXPECT_FALSE(IsIntegratedFile(env.path("outside.jpg")));
  EXPECT_FALSE(DeleteIfIntegrated("../outside.jpg"));
  EXPECT_FALSE(DeleteIfIntegrated(env.path("outside.jpg")));
  EXPECT_TRUE(QFile::exists(env.path("outside.jpg")));
  EXPECT_TRUE(DeleteIfIntegrated("a.jpg"));
  EXPECT_FALSE(DeleteIfIntegrated("a.jpg"));
  for (const char* bad : {"", ".", "..", "a/b.jpg", "a\\b.jpg", "/abs.jpg"}) EXPECT_FALSE(IsBareFileName(bad)) << bad;
  EXPECT_TRUE(IsBareFileName("..a.jpg"));
}

// A set read stays in the file until it is done: a run that ends before
// finds it again at the next start.
TEST(AppServices, HandedOverParametersStayUntilDone) {
  TTestEnv env;
  WriteTextFile(env.path("cmdparam.ini"), "/ADD=IMAGE\r\n/home/user/My Pictures/cat.jpg\r\n");
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamCount(), 2);
  EXPECT_EQ(PictavoParamStr(1), "/ADD=IMAGE");
  EXPECT_EQ(PictavoParamStr(2), "/home/user/My Pictures/cat.jpg");
  EXPECT_EQ(PictavoParamStr(3), "");
  EXPECT_TRUE(QFile::exists(env.path("cmdparam.ini")));
  ResetAppServices();
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamStr(2), "/home/user/My Pictures/cat.jpg") << "the next start finds it";
  PictavoParamsDone();
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamCount(), 0);
}

// Later starts append their sets; the reader takes the oldest each time,
// and it leaves the file once done.
// One set alone is written as it always was, one parameter a line.
TEST(AppServices, HandedOverSetsWaitInOrderAndNoneOverwritesAnother) {
  TTestEnv env;
  PictavoQueueParams({"/ADD=IMAGE", "/home/me/cat 1.jpg"});
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), "/ADD=IMAGE\r\n/home/me/cat 1.jpg\r\n");
  PictavoQueueParams({"/ADD=ALBUM", "/home/me/summer.pvpk"});
  PictavoQueueParams({"/DEBUG"});
  QList<QStringList> taken;
  while (PictavoParamsWaiting()) {
    PictavoReinitParams();
    QStringList set;
    for (int i = 1; i <= PictavoParamCount(); ++i) set << PictavoParamStr(i);
    taken << set;
    // A set appended meanwhile stays behind it.
    if (taken.size() == 1) PictavoQueueParams({"/ADD=IMAGE", "/home/me/cat 2.jpg"});
    PictavoParamsDone();
  }
  EXPECT_EQ(taken, QList<QStringList>({{"/ADD=IMAGE", "/home/me/cat 1.jpg"},
                                       {"/ADD=ALBUM", "/home/me/summer.pvpk"},
                                       {"/DEBUG"},
                                       {"/ADD=IMAGE", "/home/me/cat 2.jpg"}}));
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));

  // Writers at the same moment: every set arrives whole.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 10; ++i) PictavoQueueParams({"/ADD=IMAGE", QString("/w%1/p%2.jpg").arg(t).arg(i)});
    });
  for (auto& th : writers) th.join();
  QMap<QString, QStringList> byWriter;
  while (PictavoParamsWaiting()) {
    PictavoReinitParams();
    ASSERT_EQ(PictavoParamCount(), 2);
    const QString file = PictavoParamStr(2);
    byWriter[file.section('/', 1, 1)] << file.section('/', 2);
    PictavoParamsDone();
  }
  ASSERT_EQ(byWriter.size(), 4);
  for (const QStringList& files : byWriter)
    EXPECT_EQ(files, QStringList({"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg", "p7.jpg",
                                  "p8.jpg", "p9.jpg"}));
}

// A picture file waits under its pending name until a committed row names
// it. The next run names what a run killed after the commit left, removes
// what it left before, and touches nothing else.
TEST(AppServices, PendingPictureFiles) {
  TTestEnv env;
  QDir().mkpath(GetImagesFolder());
  WriteTextFile(GetPendingImageFilePath("a.jpg"), "a");
  WriteTextFile(GetPendingImageFilePath("b.jpg"), "b");
  WriteTextFile(GetPendingImageFilePath("c.jpg"), "c");
  AddPendingImage("a.jpg");
  AddPendingImage("b.jpg");
  AddPendingImage("c.jpg");
  EXPECT_FALSE(IsImageFileNameFree("a.jpg")) << "a waiting name is taken";
  EXPECT_EQ(GetImageFileOnDisc("a.jpg"), GetPendingImageFilePath("a.jpg"));
  CommitPendingImages([](const QString& n) { return n == "a.jpg"; });
  EXPECT_EQ(ReadTextFile(GetImageFilePath("a.jpg")), "a");
  EXPECT_FALSE(QFile::exists(GetPendingImageFilePath("a.jpg")));
  EXPECT_EQ(GetImageFileOnDisc("a.jpg"), GetImageFilePath("a.jpg"));
  EXPECT_TRUE(QFile::exists(GetPendingImageFilePath("b.jpg"))) << "no row names it yet";
  const auto noRow = [](const QString&) { return false; };
  EXPECT_EQ(SettleLeftoverPendingImages(noRow).Removed, 0) << "this run's own waiting files stay";
  EXPECT_TRUE(QFile::exists(GetPendingImageFilePath("b.jpg")));

  // The user's files and look-alikes stay; only the program's own pattern goes.
  for (const char* f : {"holiday.jpg", "x.pvpart.jpg", "notes.PVPART"}) WriteTextFile(GetImageFilePath(f), "u");
  QDir(GetImagesFolder()).mkdir("folder.pvpart");
  QFile::link(env.path("user.txt"), GetImageFilePath("link.pvpart"));
  WriteTextFile(env.path("user.txt"), "user");
  // c's row was committed, and the run killed before the rename; a pending
  // file whose final name is taken is never put over it.
  WriteTextFile(GetImageFilePath("d.jpg"), "d");
  WriteTextFile(GetPendingImageFilePath("d.jpg"), "d2");
  // The same bytes under both names: the picture was saved, its pending
  // copy goes; under a name no row gives, it goes whatever it holds.
  WriteTextFile(GetImageFilePath("e.jpg"), "e");
  WriteTextFile(GetPendingImageFilePath("e.jpg"), "e");
  WriteTextFile(GetImageFilePath("f.jpg"), "f");
  WriteTextFile(GetPendingImageFilePath("f.jpg"), "f2");
  // Temporary files of writes cut short by a kill go; one of a run still
  // under way (this one) stays.
  const QString own = QString::number(QCoreApplication::applicationPid());
  const QStringList temporary = {"g.jpg.pv2147483646-1", "g.jpg.pvpart.pv2147483646-2", "g.jpg.pv" + own + "-3"};
  for (const QString& f : temporary) WriteTextFile(GetImageFilePath(f), "half");
  ResetAppServices();  // the next run
  QStringList asked;
  const TLeftoverPendingImages settled = SettleLeftoverPendingImages([&asked](const QString& n) {
    asked << n;
    return n == "c.jpg" || n == "d.jpg" || n == "e.jpg";
  });
  asked.sort();
  EXPECT_EQ(asked, QStringList({"b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}));
  EXPECT_EQ(settled.Finished, 2);
  EXPECT_EQ(settled.Removed, 4);
  EXPECT_EQ(ReadTextFile(GetImageFilePath("c.jpg")), "c");
  EXPECT_EQ(ReadTextFile(GetImageFilePath("d.jpg")), "d");
  EXPECT_EQ(ReadTextFile(GetPendingImageFilePath("d.jpg")), "d2");
  EXPECT_EQ(ReadTextFile(GetImageFilePath("e.jpg")), "e");
  EXPECT_EQ(ReadTextFile(GetImageFilePath("f.jpg")), "f");
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
            QStringList({"a.jpg", "c.jpg", "d.jpg", "d.jpg.pvpart", "e.jpg", "f.jpg", "folder.pvpart",
                         "g.jpg.pv" + own + "-3", "holiday.jpg", "link.pvpart", "notes.PVPART", "x.pvpart.jpg"}));
  EXPECT_EQ(ReadTextFile(env.path("user.txt")), "user");
  const QString log = ReadTextFile(GetProgramFolder() + PV_LOG_FILE);
  EXPECT_TRUE(log.contains("d.jpg.pvpart")) << "the rename that could not be made is logged";
  EXPECT_FALSE(log.contains("e.jpg.pvpart")) << log.toStdString();

  // The next start finds only what it cannot settle.
  const TLeftoverPendingImages again =
      SettleLeftoverPendingImages([](const QString& n) { return n == "d.jpg"; });
  EXPECT_EQ(again.Finished + again.Removed, 0);
}

TEST(AppServices, Iif) {
  EXPECT_EQ(iif(true, "a", "b"), "a");
  EXPECT_EQ(iif(false, "a", "b"), "b");
}

}  // namespace
