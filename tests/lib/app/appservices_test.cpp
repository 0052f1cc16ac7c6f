#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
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
  EXPECT_EQ(env.clock.sleptMs, 500) << "a new log pauses once";
  LogAppend("two\r\nlines\nand\ra third");
  EXPECT_EQ(env.clock.sleptMs, 500);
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

TEST(AppServices, HandedOverParametersAreReadOnce) {
  TTestEnv env;
  WriteTextFile(env.path("cmdparam.ini"), "/ADD=IMAGE\r\n/home/user/My Pictures/cat.jpg\r\n");
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamCount(), 2);
  EXPECT_EQ(PictavoParamStr(1), "/ADD=IMAGE");
  EXPECT_EQ(PictavoParamStr(2), "/home/user/My Pictures/cat.jpg");
  EXPECT_EQ(PictavoParamStr(3), "");
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamCount(), 0);
}

TEST(AppServices, Iif) {
  EXPECT_EQ(iif(true, "a", "b"), "a");
  EXPECT_EQ(iif(false, "a", "b"), "b");
}

}  // namespace
