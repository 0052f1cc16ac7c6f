/*
 * Drives prov::TfMain's installation steps inside the test process, in a folder laid out the way
 * an installation leaves it. SetUp sets the /PICTAVO /ENGLISH switches and lays out
 * DATINSTALL.GDB, SQLINSTALL.SQL, the three .dic library files and the Install.log marker, and
 * TearDown clears the switches again. Tests run RunSequence or single steps (RescueDatabase,
 * InitDatabase, KeptName), then inspect the files left, migration.log, the catalogue's rows and
 * generators, and the messages recorded in env.ui. A parameterised suite rebuilds each point where
 * the swap of catalogue files can be cut and checks that the next run puts the user's rows back.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "provisioner/ProvData.h"
#include "provisioner/ProvLanguage.h"
#include "provisioner/ProvMain.h"
#include "provisioner/ProvSignals.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace {

// What an installation leaves in the program folder before Provisioner runs.
struct SequenceTest : ::testing::Test {
  // Provides the folder, the adjustable clock whose stamps name kept files, and the record of
  // messages shown to the user.
  TTestEnv env;
  void SetUp() override {
    prov::SetParams({"/PICTAVO", "/ENGLISH"});
    install();
  }
  // Lays the installation's files out again, as the installer does on each run.
  void install() {
    // Both files are removed first because QFile::copy and the database creation below would not
    // replace them.
    QFile::remove(env.path("DATINSTALL.GDB"));
    QFile::remove(env.path("SQLINSTALL.SQL"));
    CreateTestDatabase(env.path("DATINSTALL.GDB"), {}, 8192);
    ASSERT_TRUE(QFile::copy(SourcePath("/assets/SQLINSTALL.SQL"), env.path("SQLINSTALL.SQL")));
    // Library rows are fields ended by |%|. The last tpl.dic row has no final separator, and the
    // first-installation test shows it still imports ("Two").
    WriteTextFile(env.path("pictavo.dic"),
                  "1|%|CAPT|%|Label|%|Albums|%|Albums|%|\r\n"
                  "2|%|CAPT|%|Button|%|Close|%|Fermer|%|\r\n");
    WriteTextFile(env.path("tpl.dic"),
                  "TPL_KEY;TPL_GROUP;TPL_ORDER;NAME;TPL_OCCURENCES;TPL_DICT_KEY\r\n"
                  "1|%|1|%|1|%|One|%|1|%|2001|%|\r\n"
                  "2|%|2|%|1|%|Two|%|2|%|2002\r\n");
    WriteTextFile(env.path("tplele.dic"),
                  "TPLELE_TPL_KEY;TPLELE_KEY;LEFT_POS;RIGHT_POS;TOP_POS;BOTTOM_POS\r\n"
                  "1|%|1|%|M|%|W-M|%|M|%|H-M|%|\r\n"
                  "2|%|1|%|M|%|W/2|%|M|%|H-M|%|\r\n"
                  "2|%|2|%|W/2|%|W-M|%|M|%|H-M|%|\r\n");
    WriteTextFile(env.path("Install.log"), "installing");
  }
  void TearDown() override { prov::SetParams({}); }

  QVariant scalar(const QString& file, const QString& sql) { return QueryTestScalar(file, sql); }

  // A catalogue of the previous release holding the user's albums.
  void makeOldCatalogue(const QString& name = "PICTAVO.GDB") {
    // SOFT_VERSION '2006' makes this a catalogue of the earlier release, so the run migrates it
    // instead of installing afresh.
    CreateTestDatabase(env.path(name),
                       {"CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
                        "CREATE TABLE SETTING (SOFT_VERSION VARCHAR(8))", "INSERT INTO ALBUM VALUES (4, 'Holidays')",
                        "INSERT INTO ALBUM VALUES (7, 'Family')", "INSERT INTO SETTING VALUES ('2006')"},
                       4096);
  }
  // The user's albums, as "key name" by key.
  QString albums(const QString& file) {
    return scalar(file, "SELECT LIST(K, ', ') FROM (SELECT ALBUM_KEY || ' ' || NAME AS K FROM ALBUM "
                        "ORDER BY ALBUM_KEY)").toString();
  }
  // File names in the installation folder matching a wildcard pattern such as "PVPACK*.GDB".
  QStringList files(const QString& pattern) { return QDir(env.home()).entryList({pattern}, QDir::Files); }
  static bool rename(const QString& from, const QString& to) { return QFile::rename(from, to); }
};

TEST(ProvScript, StatementsAreSplitAtSemicolonsWithLineBreaksRemoved) {
  // Statements end at ';', which is kept. CR and LF are dropped without a space, so "(\r\n  X"
  // becomes "(  X", keeping only the indentation, and the trailing blank lines give no empty
  // statement.
  EXPECT_EQ(prov::SplitSqlScript("CREATE TABLE A (\r\n  X INTEGER,\n  Y INTEGER\n);\nCREATE INDEX I ON A (X);\n\n"),
            (QStringList{"CREATE TABLE A (  X INTEGER,  Y INTEGER);", "CREATE INDEX I ON A (X);"}));
}

// With no PICTAVO.GDB, the installation database itself becomes the catalogue: DATINSTALL.GDB is
// gone afterwards, while SQLINSTALL.SQL stays on this path.
TEST_F(SequenceTest, FirstInstallationBuildsTheCatalogue) {
  prov::TfMain w;
  ASSERT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
  EXPECT_TRUE(QFileInfo::exists(env.path("PICTAVO.GDB")));
  EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.GDB")));
  EXPECT_FALSE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_FALSE(QFileInfo::exists(env.path("pictavo.dic")));
  EXPECT_TRUE(QFileInfo::exists(env.path("SQLINSTALL.SQL")));
  const QString log = ReadTextFile(env.path("migration.log"));
  EXPECT_TRUE(log.startsWith("Migration starting...")) << log.toStdString();
  EXPECT_TRUE(log.contains("Creating database structure...\r\nLibraries integration...\r\n- Dictionary\r\n"
                           "- Templates\r\n- Templates Details\r\nInitialization of the database...\r\n"
                           "Migration terminated."))
      << log.toStdString();
  const QString db = env.path("PICTAVO.GDB");
  EXPECT_EQ(GetDatabaseVersion(), "2007b");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM SETTING").toInt(), 1);
  // SETTING holds one row of defaults, and the French dictionary text comes from pictavo.dic's
  // fifth field.
  EXPECT_EQ(scalar(db, "SELECT SMTP_DELAY || '/' || SLIDESHOW_DELAY || '/' || IMG_SIZE_DEF || '/' || SHOW_TIPS "
                       "FROM SETTING").toString(),
            "60/5/65/T");
  EXPECT_EQ(scalar(db, "SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = 2").toString(), "Fermer");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM TPLELE").toInt(), 3);
  EXPECT_EQ(scalar(db, "SELECT NAME FROM TPL WHERE TPL_KEY = 2").toString(), "Two");
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

// An upgrade copies the old rows into the new structure, keeps the old file under a stamped PVPACK
// name, and removes the script, marker, installation database and any DATINSTALL.MIG.
TEST_F(SequenceTest, MigrationCopiesDataAdvancesGeneratorsAndKeepsTheOldFile) {
  // A catalogue of an older release: ALBUM with a column since dropped and
  // without one since added; its keys run up to 9.
  CreateTestDatabase(env.path("PICTAVO.GDB"),
                     {"CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL PRIMARY KEY, OLDCOL VARCHAR(10), "
                      "NAME VARCHAR(40), \"PASSWORD\" VARCHAR(15))",
                      "CREATE TABLE SETTING (SOFT_VERSION VARCHAR(8), SOFT_USER VARCHAR(60), IMG_SIZE_DEF INTEGER, "
                      "SHOW_TIPS VARCHAR(1), SMTP_DELAY INTEGER)",
                      "CREATE TABLE EMAIL (EMA_MAIL VARCHAR(100) NOT NULL PRIMARY KEY, EMA_FIRSTNAME VARCHAR(40))",
                      "CREATE TABLE OBSOLETE (K INTEGER)",
                      "INSERT INTO ALBUM VALUES (5, 'x', 'Holidays', '')",
                      "INSERT INTO ALBUM VALUES (9, 'y', 'Family', 'secret')",
                      "INSERT INTO SETTING VALUES ('2006', 'Ann', 10, ' ', 30)",
                      "INSERT INTO EMAIL VALUES ('ann@example.org', 'Ann')",
                      "INSERT INTO OBSOLETE VALUES (1)"},
                     8192);
  prov::TfMain w;
  ASSERT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
  // The stamp is taken after the "Finalization..." line; the last line took 500 ms more.
  const QDateTime stamp = env.clock.now.addMSecs(-500);
  const QString backup = env.path("PVPACK" + stamp.toString("yyyyMMddhhmmss") + ".GDB");
  EXPECT_TRUE(QFileInfo::exists(backup));
  // OBSOLETE exists only in the old file, which is checked to be unchanged.
  EXPECT_EQ(scalar(backup, "SELECT COUNT(*) FROM OBSOLETE").toInt(), 1) << "the old file is kept as it was";
  EXPECT_FALSE(QFileInfo::exists(env.path("SQLINSTALL.SQL")));
  EXPECT_FALSE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.GDB")));
  EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.MIG")));
  const QString db = env.path("PICTAVO.GDB");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM ALBUM").toInt(), 2);
  EXPECT_EQ(scalar(db, "SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 9").toString(), "Family");
  EXPECT_TRUE(scalar(db, "SELECT DESCRIPTION FROM ALBUM WHERE ALBUM_KEY = 9").isNull());
  const QString pass = scalar(db, "SELECT \"PASSWORD\" FROM ALBUM WHERE ALBUM_KEY = 9").toString();
  // A clear pass code arrives hashed and still matches "secret", while an empty one stays empty.
  EXPECT_TRUE(IsPassCodeHash(pass)) << "clear pass codes arrive hashed";
  EXPECT_TRUE(CheckPassCode("secret", pass));
  EXPECT_EQ(scalar(db, "SELECT \"PASSWORD\" FROM ALBUM WHERE ALBUM_KEY = 5").toString(), "");
  // GEN_ALBUM is set to the highest copied key, 9. GEN_PAGE stays 0 since no PAGE rows came over.
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_ALBUM, 0) FROM RDB$DATABASE").toInt(), 9);
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_PAGE, 0) FROM RDB$DATABASE").toInt(), 0);
  // In SETTING, the version is overwritten, the user name and SMTP_DELAY of 30 are kept, the old
  // IMG_SIZE_DEF of 10 ends as 65 and the blank SHOW_TIPS ends as T.
  EXPECT_EQ(scalar(db, "SELECT SOFT_VERSION || '/' || SOFT_USER || '/' || IMG_SIZE_DEF || '/' || SMTP_DELAY || '/' "
                       "|| SHOW_TIPS FROM SETTING").toString(),
            "2007b/Ann/65/30/T");
  EXPECT_EQ(scalar(db, "SELECT EMA_FIRSTNAME FROM EMAIL").toString(), "Ann");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM DICTIONARY").toInt(), 2) << "libraries come from the files";
  const QString log = ReadTextFile(env.path("migration.log"));
  // Tables are logged in name order, not in creation order, and only ALBUM gets a generator here.
  EXPECT_TRUE(log.contains("Data importation...\r\n- ALBUM\r\n- EMAIL\r\n- OBSOLETE\r\n- SETTING\r\n"
                           "Initialization of generators...\r\n- ALBUM\r\nFinalization...\r\nMigration terminated."))
      << log.toStdString();
}

TEST_F(SequenceTest, LeftoverOfAnInterruptedSwapIsPutInPlaceFirst) {
  CreateTestDatabase(env.path("PICTAVO.GDB"), {"CREATE TABLE HALF (K INTEGER)"}, 4096);
  CreateTestDatabase(env.path("DATINSTALL.MIG"), {"CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL PRIMARY KEY)",
                                                  "INSERT INTO ALBUM VALUES (3)"},
                     4096);
  prov::TfMain w;
  // A DATINSTALL.MIG left over from a cut swap wins over the PICTAVO.GDB in place. That file is
  // set aside under the clock's stamp with .RESC, and the .MIG becomes the catalogue.
  EXPECT_TRUE(w.RescueDatabase());
  EXPECT_TRUE(QFileInfo::exists(env.path("PVPACK20260517143015.RESC")));
  EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.MIG")));
  EXPECT_EQ(scalar(env.path("PICTAVO.GDB"), "SELECT ALBUM_KEY FROM ALBUM").toInt(), 3);
}

TEST_F(SequenceTest, FailedStatementStopsButSavesTheLogAndKeepsTheMarker) {
  // A syntax error in the first statement. The run stops after "Creating database structure...",
  // with no catalogue, the marker kept and exactly one message shown.
  WriteTextFile(env.path("SQLINSTALL.SQL"), "CREATE TABLE BROKEN (;\r\n");
  prov::TfMain w;
  EXPECT_FALSE(w.RunSequence());
  EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_FALSE(QFileInfo::exists(env.path("pictavo.dic")));
  EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB")));
  EXPECT_TRUE(ReadTextFile(env.path("migration.log")).contains("Creating database structure..."));
  ASSERT_EQ(env.ui.messages.size(), 1);
}

TEST_F(SequenceTest, FailedRenameIsErrorOneHundredThree) {
  QFile::remove(env.path("DATINSTALL.GDB"));
  prov::TfMain w;
  // Without DATINSTALL.GDB the step fails with error 103, shown to the user and also written into
  // the window's log.
  EXPECT_FALSE(w.InitDatabase());
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(env.ui.messages[0].startsWith("103 - The database initialisation failed."));
  EXPECT_TRUE(w.memLog->toPlainText().contains("103 - The database initialisation failed."));
}

TEST_F(SequenceTest, WithoutLanguageSwitchEveryLineIsEmpty) {
  prov::SetParams({"/PICTAVO"});
  prov::TfMain w;
  // Without /ENGLISH or /FRENCH, AddLog has no language to pick. The log stays empty, and the
  // block count of 1 shows no further line was started.
  w.AddLog("English", "Français");
  EXPECT_EQ(w.memLog->toPlainText(), "");
  EXPECT_EQ(w.memLog->blockCount(), 1);
}

TEST_F(SequenceTest, AfterAFailureClosingTheWindowEndsTheRun) {
  WriteTextFile(env.path("SQLINSTALL.SQL"), "CREATE TABLE BROKEN (;\r\n");
  prov::TfMain w;
  QSignalSpy finished(&w, &QDialog::finished);
  // An interval of 0 starts the steps on the first pass of the event loop once the window is
  // shown.
  w.Timer->setInterval(0);
  w.show();
  // Runs the event loop until the failure appears in the log or as a message, at most 100 passes.
  for (int i = 0; i < 100 && w.memLog->toPlainText().indexOf("BROKEN") < 0 && env.ui.messages.isEmpty(); ++i)
    QCoreApplication::processEvents();
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(w.isVisible()) << "the failure stays on screen";
  EXPECT_FALSE(w.Succeeded());
  // The program ends when its window finishes: closing it must finish it.
  w.close();
  EXPECT_FALSE(w.isVisible());
  // finished is what ends the program, so closing the failed window has to emit it exactly once.
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(SequenceTest, ShowingTheWindowAgainDuringTheRunDoesNotStartItTwice) {
  prov::TfMain w;
  w.Timer->setInterval(0);
  w.show();
  // A window restored while the steps run is shown again (here at the first log line).
  bool reshown = false;
  // At the first change of the log, the window is hidden and shown again once. The steps must go
  // on and must not start a second time.
  QObject::connect(w.memLog, &QPlainTextEdit::textChanged, &w, [&w, &reshown] {
    if (reshown) return;
    reshown = true;
    w.hide();
    w.show();
  });
  QSignalSpy finished(&w, &QDialog::finished);
  for (int i = 0; i < 200 && finished.isEmpty(); ++i) QCoreApplication::processEvents();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_TRUE(reshown) << "the window was shown again while the steps ran";
  EXPECT_TRUE(w.Succeeded()) << w.memLog->toPlainText().toStdString();
  // A second start would log its opening line again.
  EXPECT_EQ(w.memLog->toPlainText().count("Migration starting..."), 1) << w.memLog->toPlainText().toStdString();
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

// Where a run of the swap was cut (a kill or a power loss between two of its
// renames) and the files it left.
enum class TCut { BeforeTheSwap, AfterFirstRename, AfterSecondRename, AfterThirdRename, InsideTheRescue };

struct InterruptedSwap : SequenceTest, ::testing::WithParamInterface<TCut> {};

// Names are looked up by the enum's value, so this array has to follow TCut's order.
std::string CutName(const ::testing::TestParamInfo<TCut>& info) {
  const char* names[] = {"BeforeTheSwap", "AfterFirstRename", "AfterSecondRename", "AfterThirdRename",
                         "InsideTheRescue"};
  return names[int(info.param)];
}
// Lets gtest print a parameter by the same name used in test names.
void PrintTo(TCut c, std::ostream* os) { *os << CutName(::testing::TestParamInfo<TCut>(c, 0)); }

TEST_P(InterruptedSwap, NextRunPutsTheUsersRowsBack) {
  makeOldCatalogue();
  {
    // A complete first upgrade, so the new catalogue and one kept PVPACK*.GDB exist before the
    // files are turned back into those of a cut.
    prov::TfMain first;
    ASSERT_TRUE(first.RunSequence()) << first.memLog->toPlainText().toStdString();
  }
  // From a completed swap (new catalogue in place, the old one kept) back to
  // the files of the cut.
  const QStringList kept = files("PVPACK*.GDB");
  ASSERT_EQ(kept.size(), 1);
  const QString db = env.path("PICTAVO.GDB"), mig = env.path("DATINSTALL.MIG"), old = env.path(kept[0]);
  switch (GetParam()) {
    case TCut::BeforeTheSwap:  // the data was still being copied
      ASSERT_TRUE(QFile::remove(db));
      ASSERT_TRUE(rename(old, db));
      break;
    case TCut::AfterFirstRename:  // the filled file became DATINSTALL.MIG
      ASSERT_TRUE(rename(db, mig));
      ASSERT_TRUE(rename(old, db));
      break;
    case TCut::AfterSecondRename:  // and the catalogue was set aside: no PICTAVO.GDB at all
      ASSERT_TRUE(rename(db, mig));
      break;
    case TCut::AfterThirdRename:  // in place, but the marker not yet removed
      break;
    case TCut::InsideTheRescue:  // a rescue set the catalogue aside and stopped
      ASSERT_TRUE(rename(db, mig));
      ASSERT_TRUE(rename(old, QString(old).replace(".GDB", ".RESC")));
      break;
  }
  // The installer lays its files out again before the next run, as it would after any cut.
  install();
  prov::TfMain w;
  ASSERT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
  EXPECT_EQ(albums(db), "4 Holidays, 7 Family") << "the user's rows, not an empty catalogue";
  // The generator follows the user's highest key, 7, so rows came back from the user's data rather
  // than an empty catalogue.
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_ALBUM, 0) FROM RDB$DATABASE").toInt(), 7);
  EXPECT_EQ(scalar(db, "SELECT SOFT_VERSION FROM SETTING").toString(), "2007b");
  EXPECT_FALSE(QFileInfo::exists(mig));
  EXPECT_FALSE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_TRUE(env.ui.messages.isEmpty()) << env.ui.messages.join('\n').toStdString();
  EXPECT_TRUE(ReadTextFile(env.path("migration.log")).contains("Data importation..."));
}

// CutName gives each instance a readable name instead of a number.
INSTANTIATE_TEST_SUITE_P(EachRename, InterruptedSwap,
                         ::testing::Values(TCut::BeforeTheSwap, TCut::AfterFirstRename, TCut::AfterSecondRename,
                                           TCut::AfterThirdRename, TCut::InsideTheRescue),
                         CutName);

TEST_F(SequenceTest, UpgradesWhoseStampsWouldMeetKeepEveryCatalogue) {
  makeOldCatalogue();
  QStringList kept;
  // After a first upgrade (of the old catalogue, which takes longer), two
  // upgrades an hour apart keep files whose stamps differ by the hour only,
  // then a last one at the very same moment (the clock is set back).
  const QDateTime start = env.clock.now;
  // Four runs. The third and fourth share one clock time, so their stamps would be equal.
  for (const QDateTime& at : {start, start.addSecs(7200), start.addSecs(10800), start.addSecs(10800)}) {
    env.clock.now = at;
    install();
    prov::TfMain w;
    ASSERT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.MIG")));
    EXPECT_EQ(albums(env.path("PICTAVO.GDB")), "4 Holidays, 7 Family");
    EXPECT_TRUE(env.ui.messages.isEmpty()) << env.ui.messages.join('\n').toStdString();
    QStringList now = files("PVPACK*.GDB");
    // Removing the names already seen leaves exactly the file kept by this run.
    for (const QString& k : kept) now.removeOne(k);
    ASSERT_EQ(now.size(), 1);
    kept << now[0];
  }
  // The second and third kept names differ only in the hour of their stamp. The fourth, made at
  // the same moment as the third, gets -2 before the extension.
  ASSERT_TRUE(kept[1].startsWith("PVPACK2026051716")) << kept[1].toStdString();
  EXPECT_EQ(kept[2], QString(kept[1]).replace("PVPACK2026051716", "PVPACK2026051717"));
  EXPECT_EQ(kept[3], QString(kept[2]).replace(".GDB", "-2.GDB"));
}

TEST_F(SequenceTest, TheKeptNameCountsOnPastNamesThatExist) {
  // With no file of that stamp, the name is PVPACK plus the clock stamp plus the extension. A
  // lower-case file of that name and the -2 file both count as taken, so the next is -3, while the
  // .RESC name is not affected by .GDB files.
  EXPECT_EQ(prov::TfMain::KeptName(".GDB"), env.path("PVPACK20260517143015.GDB"));
  WriteTextFile(env.path("pvpack20260517143015.gdb"), "x");
  WriteTextFile(env.path("PVPACK20260517143015-2.GDB"), "x");
  EXPECT_EQ(prov::TfMain::KeptName(".GDB"), env.path("PVPACK20260517143015-3.GDB"));
  EXPECT_EQ(prov::TfMain::KeptName(".RESC"), env.path("PVPACK20260517143015.RESC"));
}

TEST_F(SequenceTest, KeptCataloguesWithoutACatalogueStopTheRunInsteadOfAnEmptyOne) {
  // Only a kept PVPACK catalogue exists and no PICTAVO.GDB. The run stops with error 102 and names
  // the kept file in the log, instead of installing an empty catalogue over the user's data.
  makeOldCatalogue("PVPACK202601011530.GDB");
  prov::TfMain w;
  EXPECT_FALSE(w.RunSequence());
  EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB")));
  EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_EQ(albums(env.path("PVPACK202601011530.GDB")), "4 Holidays, 7 Family");
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(env.ui.messages[0].startsWith("102 - ")) << env.ui.messages[0].toStdString();
  EXPECT_TRUE(ReadTextFile(env.path("migration.log")).contains("PVPACK202601011530.GDB"));
}

TEST_F(SequenceTest, DamagedLibraryFileFailsTheRunAndKeepsTheMarker) {
  struct TDamage {
    const char* file;
    QByteArray text;  // empty: the file is missing
  };
  // Damage kinds: a tpl.dic row cut short, a non-numeric key, an unknown column, a missing
  // tplele.dic, and a pictavo.dic line with no separator.
  const TDamage damages[] = {
      {"tpl.dic", "TPL_KEY;TPL_GROUP;TPL_ORDER;NAME;TPL_OCCURENCES;TPL_DICT_KEY\r\n1|%|1|%|1|%|One|%|1|%|2001|%|\r\n2|%|2|%|"},
      {"tpl.dic", "TPL_KEY;TPL_GROUP;TPL_ORDER;NAME;TPL_OCCURENCES;TPL_DICT_KEY\r\nx|%|1|%|1|%|One|%|1|%|2001|%|\r\n"},
      {"tpl.dic", "TPL_KEY;NO_SUCH_COLUMN\r\n1|%|1|%|\r\n"},
      {"tplele.dic", ""},
      {"pictavo.dic", "1|%|CAPT|%|Label|%|Albums|%|Albums|%|\r\nno separator here\r\n"},
  };
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.file + (" " + d.text.toStdString()));
    // Each case starts from a fresh layout as a first installation, with the messages cleared, so
    // the failure and its message belong to this case.
    install();
    QFile::remove(env.path("PICTAVO.GDB"));
    env.ui.messages.clear();
    if (d.text.isEmpty())
      QFile::remove(env.path(d.file));
    else
      WriteTextFile(env.path(d.file), d.text);
    prov::TfMain w;
    EXPECT_FALSE(w.RunSequence());
    EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
    EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB"))) << "no catalogue without its libraries";
    const QString log = ReadTextFile(env.path("migration.log"));
    // The log names the damaged file, and the run never reaches "Migration terminated.".
    EXPECT_TRUE(log.contains(QString("The installation file %1 could not be imported.").arg(d.file))) << log.toStdString();
    EXPECT_FALSE(log.contains("Migration terminated.")) << log.toStdString();
    ASSERT_FALSE(env.ui.messages.isEmpty());
    EXPECT_TRUE(env.ui.messages.last().startsWith("The installation file " + QString(d.file)));
  }
}

TEST_F(SequenceTest, DamagedLibraryFileLeavesAnUpgradedCatalogueUntouched) {
  makeOldCatalogue();
  // A damaged tpl.dic during an upgrade fails before the swap. The old catalogue stays in place at
  // version 2006, with no PVPACK file kept and no DATINSTALL.MIG.
  WriteTextFile(env.path("tpl.dic"), "TPL_KEY;TPL_GROUP;TPL_ORDER;NAME\r\n1|%|1|%|\r\n");
  prov::TfMain w;
  EXPECT_FALSE(w.RunSequence());
  EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
  EXPECT_EQ(scalar(env.path("PICTAVO.GDB"), "SELECT SOFT_VERSION FROM SETTING").toString(), "2006")
      << "the old catalogue stays in place";
  EXPECT_EQ(albums(env.path("PICTAVO.GDB")), "4 Holidays, 7 Family");
  EXPECT_TRUE(files("PVPACK*").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(env.path("DATINSTALL.MIG")));
}

TEST_F(SequenceTest, GeneratorsFollowTheHighestKeyWhateverTheFirstRowHolds) {
  // ALBUM keys go in as 0, 12, 3, and TAG keys within the composite key as 0 and 5.
  CreateTestDatabase(env.path("PICTAVO.GDB"),
                     {"CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
                      "CREATE TABLE TAG (TAG_TYPE VARCHAR(4) NOT NULL, TAG_KEY INTEGER NOT NULL, "
                      "TAG_ORDER INTEGER NOT NULL, PRIMARY KEY (TAG_TYPE, TAG_KEY, TAG_ORDER))",
                      "CREATE TABLE SETTING (SOFT_VERSION VARCHAR(8))",
                      // Key 0 first, in storage and in key order.
                      "INSERT INTO ALBUM VALUES (0, 'First')", "INSERT INTO ALBUM VALUES (12, 'Last')",
                      "INSERT INTO ALBUM VALUES (3, 'Middle')", "INSERT INTO TAG VALUES ('EXIF', 0, 1)",
                      "INSERT INTO TAG VALUES ('EXIF', 5, 1)", "INSERT INTO SETTING VALUES ('2006')"},
                     4096);
  prov::TfMain w;
  ASSERT_TRUE(w.RunSequence()) << w.memLog->toPlainText().toStdString();
  const QString db = env.path("PICTAVO.GDB");
  // Each generator is set to the highest key (12 and 5), not to the first row's, and PAGE, which
  // has no rows, stays at 0.
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_ALBUM, 0) FROM RDB$DATABASE").toInt(), 12);
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_TAG, 0) FROM RDB$DATABASE").toInt(), 5);
  EXPECT_EQ(scalar(db, "SELECT GEN_ID(GEN_PAGE, 0) FROM RDB$DATABASE").toInt(), 0);
  EXPECT_TRUE(ReadTextFile(env.path("migration.log"))
                  .contains("Initialization of generators...\r\n- ALBUM\r\n- TAG\r\nFinalization..."));
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST_F(SequenceTest, StopSignalAtTheFailureWindowEndsTheProgramAtOnce) {
  WriteTextFile(env.path("SQLINSTALL.SQL"), "CREATE TABLE BROKEN (;\r\n");
  // Signal handling lasts as long as this object.
  prov::TStopSignals stop;
  prov::TfMain w;
  w.Timer->setInterval(0);
  w.show();
  for (int i = 0; i < 100 && env.ui.messages.isEmpty(); ++i) QCoreApplication::processEvents();
  ASSERT_EQ(env.ui.messages.size(), 1);
  ASSERT_TRUE(w.isVisible()) << "the failure waits to be read";
  // SIGTERM is raised from inside the event loop while the failure window waits. exec must then
  // return 128 plus the signal number, and StopSignal must report it.
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  QTimer guard;
  guard.setSingleShot(true);
  // The guard ends the loop with -1 after 10 s, so a run that ignores the signal fails the test
  // instead of hanging it.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 128 + SIGTERM);
  EXPECT_EQ(prov::StopSignal(), SIGTERM);
  EXPECT_TRUE(QFileInfo::exists(env.path("Install.log")));
}

}  // namespace
