// Picture export to folders: the name filter, the naming table, the export
// of albums on a real catalogue, its options window, and single files.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <memory>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/album/AlbumFolderExport.h"
#include "wnd/album/ExportImageSetting.h"

namespace {

// Every file under folder at any depth, as paths relative to it and sorted, so that lists compare
// without depending on the order the directory yields.
QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Each test gets its own environment with a catalogue, the language dictionary from the source
// tree, an images folder and a French default locale; TearDown puts the locale back to C so later
// tests do not run under French.
class FolderExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    // A fatal failure here ends SetUp and gtest then skips the test body.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    dm.reset();
  }
  // The files hold text, not images, so a test that reads the same bytes back shows the export
  // copies files without decoding them.
  void file(const QString& name, const QByteArray& bytes) { WriteTextFile(GetImageFilePath(name), bytes); }
  // Summer: a page Beach with a background and three pictures written in
  // reverse key order, a page Hills with one picture.
  void catalogue(const QString& password = QString()) {
    // Pages are inserted Hills first and pictures as keys 13, 12 then 11, so any order the export
    // shows comes from page order and keys, not from insertion.
    RunTestSql(gDatabasePath,
               {"INSERT INTO ALBUM (ALBUM_KEY, NAME, PASSWORD) VALUES (1, 'Summer', '" + password + "')",
                "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) VALUES (2, 1, 2, 'Hills', NULL)",
                "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) VALUES (1, 1, 1, 'Beach', 'bg.png')",
                "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, \"DATE\") VALUES (13, 1, 'c.jpg', 'Sea/sky', NULL)",
                "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, \"DATE\") VALUES (12, 1, 'b.jpg', 'Dune', '2007-03-15')",
                "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, \"DATE\") VALUES (11, 1, 'a.jpg', '', NULL)",
                "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, \"DATE\") VALUES (14, 2, 'd.jpg', 'Top', NULL)"});
    // bg.png is Beach's background; d.jpg is the one picture on Hills.
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "bg.png"}) file(n, QByteArray("data of ") + n);
  }
  // One line per message shown, its dialog class then its texts, used both to print on a failure
  // and to check that nothing was shown.
  QStringList messages() const {
    QStringList out;
    for (const auto& s : env.ui.shown) out << s.className + ": " + s.texts.join(" | ");
    return out;
  }
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QTemporaryDir out;
};

}  // namespace

// The cases show each character outside the kept set turning into a space and the ends trimmed:
// the apostrophes and slashes become spaces, Ç, ñ and ß are not kept while É and é are, and a text
// of slashes alone gives an empty result.
TEST(GetValidChars, KeepsTheListedCharactersOnly) {
  const QList<QPair<QString, QString>> cases = {
      {"Été à Noël", "Été à Noël"},
      {"Ça c'est l'été", "a c est l été"},
      {"ÉÈÊËÀÂÄÎÏÌÔÖÒÙÛÜ", "ÉÈÊËÀÂÄÎÏÌÔÖÒÙÛÜ"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
      {"(1999) 3.5, x-y", "(1999) 3.5, x-y"},
      {"///", ""},
      {"  tab\there  ", "tab here"},
      {"ñ ß ø œ", ""},
      {"..", ".."},
  };
  // Streaming the input into the failure names the case that broke.
  for (const auto& c : cases) EXPECT_EQ(GetValidChars(c.first), c.second) << c.first.toStdString();
}

// A name is the number padded to three digits, then the ticked parts in album, page, description,
// date order joined by ", ", then .jpeg; a part that cleans to nothing or a null date is left out,
// and 1234 shows a wider number is not cut.
TEST_F(FolderExportTest, TheNamingTable) {
  TFolderExportOptions none, names, all, dateOnly;
  names.WriteAlbum = names.WritePage = true;
  all.WriteAlbum = all.WritePage = all.WriteDesc = all.WriteDate = true;
  dateOnly.WriteDate = true;
  const QDate d(2007, 3, 15);
  struct Case {
    int n;
    TFolderExportOptions o;
    QString album, page, desc;
    QDate date;
    QString expected;
  };
  const QList<Case> cases = {
      {3, names, "Summer", "Beach", "x", d, "003. Summer, Beach.jpeg"},
      {1, none, "Summer", "Beach", "x", d, "001.jpeg"},
      {1, dateOnly, "Summer", "Beach", "x", QDate(), "001.jpeg"},
      {12, dateOnly, "", "", "", d, "012. 15 03 2007.jpeg"},
      {1234, all, "Été", "", "Sea/sky", d, "1234. Été, Sea sky, 15 03 2007.jpeg"},
      {7, all, "///", "Ça", "l'eau", QDate(), "007. a, l eau.jpeg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FolderExportFileName(c.n, c.o, c.album, c.page, c.desc, c.date), c.expected);
  // A background name ends with a dictionary text in place of the description and date, after
  // whichever of album and page are ticked.
  EXPECT_EQ(FolderExportBackgroundName(4, names, "Summer", "Beach"), "004. Summer, Beach, " + gQivLang.Text(1446) + ".jpeg");
  EXPECT_EQ(FolderExportBackgroundName(4, none, "Summer", "Beach"), "004. " + gQivLang.Text(1446) + ".jpeg");
  // A trailing slash on the base is not doubled, and a name that cleans to nothing leaves the
  // dictionary text alone after the base.
  EXPECT_EQ(FolderExportAlbumFolder("/base/", "Été à l'eau"), "/base/" + gQivLang.Text(1431) + " Été à l eau");
  EXPECT_EQ(FolderExportAlbumFolder("/base", "///"), "/base/" + gQivLang.Text(1431));
}

// Album 99 does not exist; the run still succeeds and shows nothing.
TEST_F(FolderExportTest, AlbumsBecomeFoldersInPageAndKeyOrder) {
  catalogue();
  TFolderExportOptions o;
  o.WriteAlbum = o.WritePage = o.WriteDesc = true;
  o.ExportBackground = true;
  ASSERT_TRUE(ExportAlbumFoldersTo({1, 99}, o, out.path(), nullptr)) << messages().join("\n").toStdString();
  const QString folder = gQivLang.Text(1431) + " Summer/";
  const QString bg = gQivLang.Text(1446);
  // Numbering runs through the album: the background first, then Beach's pictures by key (a, b,
  // c), then Hills; a.jpg has an empty description, so its name holds only album and page.
  EXPECT_EQ(filesBelow(out.path()),
            QStringList({folder + "001. Summer, Beach, " + bg + ".jpeg", folder + "002. Summer, Beach.jpeg",
                         folder + "003. Summer, Beach, Dune.jpeg", folder + "004. Summer, Beach, Sea sky.jpeg",
                         folder + "005. Summer, Hills, Top.jpeg"}));
  EXPECT_EQ(ReadTextFile(out.path() + "/" + folder + "002. Summer, Beach.jpeg"), "data of a.jpg");
  EXPECT_EQ(ReadTextFile(out.path() + "/" + folder + "001. Summer, Beach, " + bg + ".jpeg"), "data of bg.png");
  EXPECT_TRUE(messages().isEmpty());

  // Again: asked before the folder is reused; yes overwrites, no skips.
  file("a.jpg", "new data");
  // Every dialog is answered No, so the one question about the existing folder keeps the old copy
  // although a.jpg has changed.
  env.ui.answer = [](QDialog*) { return int(mrNo); };
  ASSERT_TRUE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfAskMsg");
  EXPECT_EQ(ReadTextFile(out.path() + "/" + folder + "002. Summer, Beach.jpeg"), "data of a.jpg");
  // Answered OK this time: the run overwrites and the new bytes arrive.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  ASSERT_TRUE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  EXPECT_EQ(ReadTextFile(out.path() + "/" + folder + "002. Summer, Beach.jpeg"), "new data");
}

// Pictures go in key order, so a.jpg (001) is written before the missing b.jpg (002) stops the
// run; the message names the page and the target file and nothing after it is written.
TEST_F(FolderExportTest, AFailedCopyStopsTheRun) {
  catalogue();
  QFile::remove(GetImageFilePath("b.jpg"));
  TFolderExportOptions o;
  EXPECT_FALSE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  ASSERT_EQ(env.ui.shown.size(), 1);
  const QString text = env.ui.shown[0].texts.join(" ");
  EXPECT_TRUE(text.contains("Beach")) << text.toStdString();
  EXPECT_TRUE(text.contains("002.jpeg")) << text.toStdString();
  EXPECT_EQ(filesBelow(out.path()), QStringList{gQivLang.Text(1431) + " Summer/001.jpeg"});
}

TEST_F(FolderExportTest, AProtectedAlbumNeedsItsPassCode) {
  // The album's password column holds the hash of "secret", as a protected album keeps it.
  catalogue(HashPassCode("secret"));
  struct TPassUi : TRecordingUi {
    QString typed;
    bool ok = true;
    int asked = 0;
    // Counts each prompt and checks that the album's name is what the prompt shows.
    QString PromptPassCode(QWidget*, const QString&, const QString& prompt, bool* accepted) override {
      ++asked;
      EXPECT_EQ(prompt, "Summer");
      *accepted = ok;
      return typed;
    }
  } ui;
  seams::SetUi(&ui);
  TFolderExportOptions o;
  ui.typed = "wrong";
  EXPECT_TRUE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  // Each export is asked on its own: the earlier wrong code does not stop the next run from
  // prompting again.
  EXPECT_EQ(ui.shown.size(), 1);  // the wrong pass code
  ui.ok = false;
  EXPECT_TRUE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  EXPECT_EQ(ui.shown.size(), 1);  // cancelled: skipped silently
  EXPECT_TRUE(filesBelow(out.path()).isEmpty());
  ui.ok = true;
  ui.typed = "secret";
  EXPECT_TRUE(ExportAlbumFoldersTo({1}, o, out.path(), nullptr));
  // Four pictures and no background, since ExportBackground is off in default options.
  EXPECT_EQ(filesBelow(out.path()).size(), 4);
  // Three runs, three prompts, one each.
  EXPECT_EQ(ui.asked, 3);
  // The environment's recorder is put back before ui leaves scope, so no later call reaches a
  // destroyed object.
  seams::SetUi(&env.ui);
}

TEST_F(FolderExportTest, TheOptionsWindowRemembersItsChoicesAndTheBaseFolder) {
  catalogue();
  int shown = 0;
  // Every dialog passes through here; the options window is filled in by hand and any other dialog
  // is answered OK.
  env.ui.answer = [&](QDialog* d) {
    auto* w = qobject_cast<TfExportImageSetting*>(d);
    if (!w) return int(mrOk);
    ++shown;
    w->show();  // loads the remembered options
    if (shown == 1) {
      EXPECT_FALSE(w->chkWriteAlbum->isChecked());
      w->chkWriteAlbum->setChecked(true);
      w->chkExportBackground->setChecked(true);
      // The first showing ticks album and background and confirms; the second only checks that
      // both ticks came back and the page box did not.
      w->btnOkClick();
    } else {
      EXPECT_TRUE(w->chkWriteAlbum->isChecked());
      EXPECT_TRUE(w->chkExportBackground->isChecked());
      EXPECT_FALSE(w->chkWritePage->isChecked());
      w->btnCancelClick();
    }
    w->hide();
    // The window's own result tells the export whether to go on, so Cancel on the second run ends
    // it before any folder is asked for.
    return w->result();
  };
  // Only one folder answer is given; the second, cancelled run must not need one.
  env.ui.fileAnswers = {out.path()};
  ExportAlbumFolders({1}, nullptr);
  // Five files: the four pictures plus the background just ticked.
  EXPECT_EQ(filesBelow(out.path()).size(), 5);
  // The background file sorts first and carries only the album, since the page box stays unticked.
  EXPECT_TRUE(filesBelow(out.path()).first().endsWith("001. Summer, " + gQivLang.Text(1446) + ".jpeg"));
  // Both the chosen base folder and the ticked box are saved to the settings file, which is where
  // the second showing reads them from.
  const TIniFile ini(GetSettingsFile());
  EXPECT_EQ(ini.ReadString("Config", "ExportPictFolder", ""), out.path());
  EXPECT_TRUE(ini.ReadBool("EXPORTIMAGE", "chkWriteAlbum", false));
  // Cancelled: no folder is asked for.
  ExportAlbumFolders({1}, nullptr);
  EXPECT_EQ(shown, 2);
}

TEST_F(FolderExportTest, SinglePictureAndBackgroundFiles) {
  catalogue();
  // A name without extension takes the picture's kind; an existing file is
  // replaced only after asking.
  env.ui.fileAnswers = {out.path() + "/copy", out.path() + "/copy.jpg"};
  // The first answer has no extension, so the copy lands at copy.jpg, taking the kind of a.jpg.
  ExportImageFile(nullptr, "a.jpg", GetImageFilePath("a.jpg"));
  EXPECT_EQ(ReadTextFile(out.path() + "/copy.jpg"), "data of a.jpg");
  env.ui.answer = [](QDialog*) { return int(mrNo); };
  // The second answer, copy.jpg, now exists; answering No to the one question leaves a's bytes in
  // place.
  ExportImageFile(nullptr, "b.jpg", GetImageFilePath("b.jpg"));
  EXPECT_EQ(ReadTextFile(out.path() + "/copy.jpg"), "data of a.jpg");
  ASSERT_EQ(env.ui.shown.size(), 1);

  // The background keeps its own extension.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  env.ui.fileAnswers = {out.path() + "/back.jpg"};
  // The chosen name ends in .jpg but the background is a .png, so the file is written as back.png
  // and no back.jpg appears.
  ExportBackgroundFile(nullptr, "bg.png");
  EXPECT_EQ(ReadTextFile(out.path() + "/back.png"), "data of bg.png");
  EXPECT_FALSE(QFile::exists(out.path() + "/back.jpg"));

  // A missing source is a reported failure.
  env.ui.shown.clear();
  env.ui.fileAnswers = {out.path() + "/none.jpg"};
  // The source was never written, so the export shows one message instead of creating the target.
  ExportImageFile(nullptr, "gone.jpg", GetImageFilePath("gone.jpg"));
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].texts.join(" ").contains(gQivLang.Text(149)));
}
