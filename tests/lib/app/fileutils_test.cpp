/*
 * Tests the file helpers against a temporary folder, a locale switch and the test environment's
 * desktop seam. Path helpers are pure string work, while size texts depend on the program language
 * and the global unit strings, which the language test saves and restores. Search, listing and
 * deletion run on real files made by the fixture's touch helper, including symbolic links, so
 * following links and refusing dangerous paths are checked on disk. Opening a document only
 * records the address in the test environment.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "lib/app/FileUtils.h"
#include "lib/lan/QivLan.h"
#include "platform/ProgramLocale.h"
#include "support/TestEnv.h"

namespace {

// Fixture with its own temporary folder; root() always ends with "/", and touch() creates any
// parent folders before it writes the file.
struct FileUtilsTest : ::testing::Test {
  QTemporaryDir tmp;
  QString root() const { return tmp.path() + "/"; }
  void touch(const QString& rel, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(root() + rel).absolutePath());
    WriteTextFile(root() + rel, data);
  }
};

TEST(FileUtils, FormatPathCollapsesPairsInOnePass) {
  EXPECT_EQ(fu_FormatPath("/a//b"), "/a/b");
  // Only pairs are replaced, in one pass: "///" loses one slash and leaves "//", because the scan
  // goes on after the pair it replaced.
  EXPECT_EQ(fu_FormatPath("/a///b"), "/a//b");
  EXPECT_EQ(fu_FormatPath("/a/b/"), "/a/b/");
  EXPECT_EQ(fu_FormatPath("/data//IMAGES//x.jpg"), "/data/IMAGES/x.jpg");
}

TEST(FileUtils, GetFilePathEndsWithOneSeparator) {
  EXPECT_EQ(fu_GetFilePath("/data/albums/x.jpg"), "/data/albums/");
  // A path that already ends with a separator is kept as it is, not cut back to its parent.
  EXPECT_EQ(fu_GetFilePath("/data/albums/"), "/data/albums/");
}

// Units step by 1024 and decimals are cut, not rounded: 1500/1024 = 1.4648 gives 1.46, and
// 999999/1024 = 976.5615 gives 976.56. Exact multiples such as 5242880 = 5*1048576 show no
// decimals. A non-breaking space separates the number and the unit. Only 1 takes the singular,
// negative counts stay in bytes, and from 10^12 bytes on the text is empty even though
// 999999999999 still gives 931.32 GB.
TEST(FileUtils, SizeTextsCutToTwoDecimals) {
  const struct { qint64 size; const char* text; } cases[] = {
      {-5, "-5\u00A0bytes"},         {0, "0\u00A0bytes"},         {1, "1\u00A0byte"},  {999, "999\u00A0bytes"},
      {1000, "0.97\u00A0KB"},        {1500, "1.46\u00A0KB"},      {999999, "976.56\u00A0KB"},
      {1000000, "0.95\u00A0MB"},     {5242880, "5\u00A0MB"},      {1000000000, "0.93\u00A0GB"},
      {4294967296LL, "4\u00A0GB"},   {999999999999LL, "931.32\u00A0GB"}, {1000000000000LL, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fu_GetSizeToStr(c.size), QString(c.text)) << c.size;
}

// The number follows the program's language whatever the desktop's; the units
// are the dictionary's, set by the main window.
TEST(FileUtils, SizeTextsFollowTheProgramLanguage) {
  // The unit strings are globals shared with other tests, so they are saved here and put back at
  // the end.
  const QString units[] = {RSC_STR_FILEUTIL_B, RSC_STR_FILEUTIL_KB, RSC_STR_FILEUTIL_MB, RSC_STR_FILEUTIL_GB,
                           RSC_STR_FILEUTIL_BYTE};
  RSC_STR_FILEUTIL_BYTE = "octet";
  RSC_STR_FILEUTIL_B = "octets";
  RSC_STR_FILEUTIL_KB = "Ko";
  RSC_STR_FILEUTIL_MB = "Mo";
  RSC_STR_FILEUTIL_GB = "Go";
  // The desktop locale is US English while the program language is French, and the result uses the
  // French decimal comma.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  gQivLang.SetLangCode(lcFrench);
  EXPECT_EQ(fu_GetSizeToStr(1500), "1,46\u00A0Ko");
  EXPECT_EQ(fu_GetSizeToStr(5242880), "5\u00A0Mo");
  EXPECT_EQ(fu_GetSizeToStr(999999999999LL), "931,32\u00A0Go");
  EXPECT_EQ(fu_GetSizeToStr(12), "12\u00A0octets");
  // French counts 0 and 1 in the singular.
  EXPECT_EQ(fu_GetSizeToStr(0), "0\u00A0octet");
  EXPECT_EQ(fu_GetSizeToStr(1), "1\u00A0octet");
  gQivLang.SetLangCode(lcEnglish);
  // The reverse: an English program on a French desktop writes a point, while the units stay the
  // dictionary's.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(fu_GetSizeToStr(1500), "1.46\u00A0Ko");
  QLocale::setDefault(QLocale::c());
  RSC_STR_FILEUTIL_B = units[0];
  RSC_STR_FILEUTIL_KB = units[1];
  RSC_STR_FILEUTIL_MB = units[2];
  RSC_STR_FILEUTIL_GB = units[3];
  RSC_STR_FILEUTIL_BYTE = units[4];
}

TEST_F(FileUtilsTest, SearchMatchesExtensionsInAnyCaseOnly) {
  touch("a.JPG");
  touch("b.jpg");
  touch("c.Bmp");
  touch("d.png");
  touch("sub/e.jpg");
  QStringList found;
  // Masks are separated by ";", and extensions match in any case, so a.JPG and c.Bmp are found.
  // With the last flag false, sub/e.jpg is left out.
  EXPECT_TRUE(fu_SearchFileInDrive(root(), "*.jpg;*.bmp", found, false));
  found.sort();
  EXPECT_EQ(found, (QStringList{root() + "a.JPG", root() + "b.jpg", root() + "c.Bmp"}));
  found.clear();
  EXPECT_TRUE(fu_SearchFileInDrive(root(), "*.jpg", found, true));
  EXPECT_EQ(found.size(), 3);
  found.clear();
  // A mask with anything before "*." finds nothing, yet the search still reports success.
  EXPECT_TRUE(fu_SearchFileInDrive(root(), "a*.jpg", found, true));
  EXPECT_TRUE(found.isEmpty()) << "only extension masks work";
  found.clear();
  // A plain file name is matched in any case and is looked for in subfolders too.
  EXPECT_TRUE(fu_SearchFileInDrive(root(), QString("E.JPG"), found));
  EXPECT_EQ(found, QStringList{root() + "sub/e.jpg"});
  // A starting folder that does not exist makes the search return false.
  EXPECT_FALSE(fu_SearchFileInDrive(root() + "missing", "*.jpg", found, false));
}

TEST_F(FileUtilsTest, SearchVisitsAFolderReachedThroughALinkOnce) {
  touch("a.jpg");
  touch("sub/b.jpg");
  // A link back up the tree, as a link to "/" or to a parent folder makes.
  ASSERT_TRUE(QFile::link(root(), root() + "sub/up"));
  QStringList found;
  EXPECT_TRUE(fu_SearchFileInDrive(root(), "*.jpg", found, true));
  found.sort();
  // The files seen through sub/up are not listed a second time.
  EXPECT_EQ(found, (QStringList{root() + "a.jpg", root() + "sub/b.jpg"}));
  found.clear();
  EXPECT_TRUE(fu_SearchFileInDrive(root(), QString("A.JPG"), found));
  EXPECT_EQ(found, QStringList{root() + "a.jpg"});
}

TEST_F(FileUtilsTest, ListingsOfFoldersAndFiles) {
  QStringList l;
  // Blanks around the folder are allowed, and an empty folder still lists "." and "..".
  fu_LoadDirListFromDir(" " + root() + " ", l);
  EXPECT_EQ(l, (QStringList{".", ".."})) << "an empty folder lists the two relative entries";
  EXPECT_FALSE(fu_IsSubFolderExists(root()));
  touch("sub/x.txt");
  touch("y.txt");
  touch("z.jpg");
  EXPECT_TRUE(fu_IsSubFolderExists(root()));
  // Each listing replaces the list's previous content; "*.*" matches files only, so the folder sub
  // is not listed.
  fu_LoadFileListFromDir(root(), "*.txt", l);
  EXPECT_EQ(l, QStringList{"y.txt"});
  fu_LoadFileListFromDir(root(), "*.*", l);
  EXPECT_EQ(l, (QStringList{"y.txt", "z.jpg"}));
}

TEST_F(FileUtilsTest, DeletingStopsAtAReadOnlyFile) {
  touch("a.txt");
  touch("b.txt");
  touch("c.txt");
  ASSERT_TRUE(fu_ChangeAttributDir(root(), "a.txt", faReadOnly));
  // Deletion stops at the first file it cannot remove and returns false.
  EXPECT_FALSE(fu_DelFilesFromDir(root(), "*.txt"));
  EXPECT_TRUE(QFile::exists(root() + "b.txt")) << "files after the failure stay";
  // An empty folder is refused.
  EXPECT_FALSE(fu_DelFilesFromDir("", "*.*"));
  touch("sub/deep/d.txt");
  // Nested content goes too, and the folder itself is kept.
  EXPECT_TRUE(fu_DeleteContentFolder(root())) << "clears the attribute first";
  EXPECT_TRUE(QDir(root()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(QDir(root()).exists());
}

TEST_F(FileUtilsTest, FlushFolderRefusesDangerousPaths) {
  // Empty, blank and relative paths, the root written with one or two slashes, and the home folder
  // with or without a trailing slash are all refused.
  for (const QString& p : {QString(""), QString("  "), QString("relative/dir"), QString("/"), QString("//"),
                           QDir::homePath(), QDir::homePath() + "/"})
    EXPECT_FALSE(fu_FlushFolder(p)) << p.toStdString();
  touch("victim/inner/file.txt");
  // A real folder is removed together with the folder itself.
  EXPECT_TRUE(fu_FlushFolder(root() + "victim/"));
  EXPECT_FALSE(QDir(root() + "victim").exists());
}

TEST_F(FileUtilsTest, FlushingALinkedFolderRemovesTheLinkNotWhatItPointsTo) {
  QTemporaryDir other;
  WriteTextFile(other.path() + "/keep.txt", "x");
  touch("work/a.txt");
  ASSERT_TRUE(QFile::link(other.path(), root() + "work/linked"));
  ASSERT_TRUE(QFile::link(other.path(), root() + "alias"));
  // A link inside the folder is removed as a link, and its target is not entered.
  EXPECT_TRUE(fu_DeleteContentFolder(root() + "work"));
  EXPECT_TRUE(QDir(root() + "work").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
  // When the given path is itself a link, only the link is removed.
  EXPECT_TRUE(fu_FlushFolder(root() + "alias/"));
  EXPECT_FALSE(QFileInfo(root() + "alias").isSymLink());
  EXPECT_TRUE(QFile::exists(other.path() + "/keep.txt")) << "a link's target lies outside the folder";
}

TEST_F(FileUtilsTest, CopyMoveAndSizes) {
  touch("a.bin", QByteArray(1234, 'a'));
  touch("b.bin", "old");
  // When the third argument is true, an existing target is refused and keeps its 3 bytes; when it
  // is false, the target is overwritten.
  EXPECT_FALSE(fu_CopyFile(root() + "a.bin", root() + "b.bin", true));
  EXPECT_EQ(fu_GetFileSize(root() + "b.bin"), 3);
  EXPECT_TRUE(fu_CopyFile(root() + "a.bin", root() + "b.bin", false));
  EXPECT_EQ(fu_GetFileSize(root() + "b.bin"), 1234);
  EXPECT_FALSE(fu_MoveFile(root() + "a.bin", root() + "b.bin")) << "no overwrite";
  EXPECT_TRUE(fu_MoveFile(root() + "a.bin", root() + "c.bin"));
  // The size of a file that does not exist is -1.
  EXPECT_EQ(fu_GetFileSize(root() + "a.bin"), -1);
  EXPECT_TRUE(fu_GetModifiedFileTime(root() + "c.bin").isValid());
}

TEST(FileUtils, ShellOpenGoesThroughTheDesktopSeam) {
  TTestEnv env;
  // The address goes through the test environment's desktop seam, which records it and opens
  // nothing.
  fu_ShellExecute("open", "https://example.org/help");
  EXPECT_EQ(env.ui.opened, QStringList{"https://example.org/help"});
}

// The scheme may be in any case but must be http or https, and an address needs a host and no
// blank inside it.
TEST(FileUtils, OnlyHttpAndHttpsAreWebAddresses) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://www.pictavo.net/tutorial?v=2007b", true},
      {"HTTP://example.org", true},
      {"  http://example.org/a b  ", false},  // a blank inside is not a complete address
      {"file:///etc/passwd?v=2007b", false},
      {"/usr/bin/xterm?v=2007b", false},
      {"javascript:alert(1)", false},
      {"smb://server/share", false},
      {"https://?v=2007b", false},
      {"?v=2007b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fu_IsWebAddress(c.address), c.web) << c.address;
}

}  // namespace
