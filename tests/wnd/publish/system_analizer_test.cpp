// The maintenance window on a real catalogue with real files: what it
// deletes once the user agrees (files to a private trash), what it only
// lists, its report, the guard for an images folder that is gone, the main
// window's command and the mail to support through a local mail server.
#include "wnd/publish/SystemAnalizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "support/SmtpListener.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

namespace {

// Looks a text up by its key in the dictionary loaded into gQivLang, so every expectation follows
// the same language as the window under test.
QString T(int key) { return gQivLang.Text(key); }
// Builds the "text, space, number" form of a counted report line; Count(747, 1) gives the text of
// key 747 followed by " 1".
QString Count(int key, int n) { return T(key) + " " + QString::number(n); }

// Each test gets a fresh environment, catalogue, data module and local mail listener; boxes
// collects the warning text of every TfKnowMsg shown, in the order shown.
struct AnalizerTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QString db;
  TSmtpListener server;
  QStringList boxes;

  // Album 1 with pages 11 (background present) and 12 (background gone);
  // page 13 belongs to no album. Pictures: 101 a.jpg on page 11, 102 whose
  // file is gone, 103 on the orphan page, 104 on no page, 105 naming
  // a.jpg in capitals. Tags: 501 used, 502 unused, 503 used only by 103.
  void SetUp() override {
    // The machine key chooses the language, so it is written before the data module and dictionary
    // are set up.
    env.writeMachineKey("ENGLISH");
    // The SETTING update points SMTP at the local listener's host and port, so any mail the
    // analyser sends reaches server.
    db = MakeTestCatalogue(
        env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Summer')",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) VALUES (11, 1, 1, 'Beach', "
              "'bg.jpg')",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) VALUES (12, 1, 2, 'Dunes', "
              "'gone_bg.jpg')",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (13, 99, 1, 'Lost page')",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PICTTAG_KEY) VALUES (101, 11, "
              "'a.jpg', 'Sand', 501)",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION) VALUES (102, 11, 'missing.jpg', "
              "'Sea')",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, PICTTAG_KEY) VALUES (103, 13, "
              "'orphanpage.jpg', 503)",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (104, 99, 'nopage.jpg')",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION) VALUES (105, 12, 'A.JPG', 'Twin')",
              "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('EXIF', 501, 1, 'Make')",
              "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('IPTC', 501, 2, 'City')",
              "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('EXIF', 502, 1, 'Make')",
              "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('EXIF', 502, 2, 'Model')",
              "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('EXIF', 503, 1, 'Make')",
              QString("UPDATE SETTING SET SMTP = '%1', MAIL = 'anne@example.org', SMTP_DELAY = 2")
                  .arg(server.HostPort())});
    // The data module is created only once the catalogue has been written with all the rows above.
    dm = std::make_unique<TDM>();
    // T() gives the expected texts only after this import; if the import fails, the test stops
    // here.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    // Five files are created. a.jpg and bg.jpg are referenced by kept rows, and orphanpage.jpg
    // only by picture 103 on the orphan page. stray.jpg and Stray2.JPG are referenced by nothing.
    // missing.jpg, nopage.jpg and gone_bg.jpg are never created.
    for (const char* f : {"a.jpg", "bg.jpg", "orphanpage.jpg", "stray.jpg", "Stray2.JPG"}) Touch(f);
    // By default every dialog answers mrOk, so any question is agreed to; only TfKnowMsg warnings
    // are recorded.
    env.ui.answer = [this](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) boxes << box->lblWarning->text();
      return int(mrOk);
    };
    // The desktop's trash of this test only.
    oldDataHome = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is redirected before any analyser is built, so deleted files land under env's
    // data/Trash, where Trashed() looks.
    QDir().mkpath(env.path("data"));
    qputenv("XDG_DATA_HOME", env.path("data").toUtf8());
  }
  // The data module is destroyed first, then the trash location is put back as it was before
  // SetUp.
  void TearDown() override {
    dm.reset();
    qputenv("XDG_DATA_HOME", oldDataHome);
  }
  QByteArray oldDataHome;
  // QDir::Name without IgnoreCase sorts case-sensitively, so "Stray2.JPG" comes before
  // "orphanpage.jpg" and "stray.jpg".
  QStringList Trashed() const {
    return QDir(env.path("data/Trash/files")).entryList(QDir::Files, QDir::Name);
  }
  // An ASSERT in a helper leaves only the helper on failure, not the calling test; the four bytes
  // make each file non-empty.
  static void Touch(const QString& name) {
    QFile f(GetImageFilePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
  }
  // Runs the select through the data module's own database and transaction and returns the first
  // column as strings, one per row; no rows gives an empty list.
  QStringList Keys(const QString& select) {
    QStringList out;
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL(select);
    q.Open();
    for (; !q.Eof(); q.Next()) out << q.Fields(0)->AsString();
    return out;
  }
  // Lists the images folder in the same case-sensitive name order as Trashed(); a missing folder
  // gives an empty list.
  static QStringList Files() {
    QStringList f = QDir(GetImagesFolder()).entryList(QDir::Files, QDir::Name);
    return f;
  }
  // The report from the repairs on (the statistics before depend on the machine).
  static QStringList Repairs(const QStringList& report) {
    // Keeps the report from the first line equal to T(733). If that line is absent, the result is
    // empty, so a comparison with an expected list fails and shows it.
    const int from = report.indexOf(T(733));
    return from < 0 ? QStringList() : report.mid(from);
  }
};

}  // namespace

// No dialog is shown here. Calling TimerTimer directly runs the analysis, and Analysed() is
// already true when it returns. Send stays disabled until then.
TEST_F(AnalizerTest, OrphansMissingFilesAndUnreferencedFilesAreCleanedAndReported) {
  TfSystemAnalizer a(nullptr);
  EXPECT_FALSE(a.btnSend->isEnabled());
  a.TimerTimer();
  ASSERT_TRUE(a.Analysed());

  // Rows without files, files without rows, tags without pictures.
  EXPECT_EQ(Keys("SELECT PAGE_KEY FROM \"PAGE\" ORDER BY PAGE_KEY"), QStringList({"11", "12"}));
  // Picture 102 goes because its file is missing, 103 because its page has no album, and 104
  // because page 99 does not exist; 101 and 105 stay.
  EXPECT_EQ(Keys("SELECT PICT_KEY FROM PICTURE ORDER BY PICT_KEY"), QStringList({"101", "105"}));
  // Tag 502 has no picture and 503's only picture, 103, is gone: two keys but three rows, which is
  // the 3 in Count(861, 3) and in the TAG line.
  EXPECT_EQ(Keys("SELECT DISTINCT TAG_KEY FROM TAG"), QStringList({"501"}));
  // Page 12 keeps its row, but its missing background path is cleared to an empty string.
  EXPECT_EQ(Keys("SELECT BGPICTPATH FROM \"PAGE\" ORDER BY PAGE_KEY"), QStringList({"bg.jpg", ""}));
  // a.jpg is named "A.JPG" by another row: one way of comparing names keeps it.
  EXPECT_EQ(Files(), QStringList({"a.jpg", "bg.jpg"}));

  // The report's separator is 80 dashes, the same as the second line of the header checked in the
  // statistics test.
  const QString sep(80, '-');
  // Page 13 gives Count(747, 1). Pictures 103 and 104 give Count(748, 2); 102 is not among them
  // but has its own block after T(1219), counted by Count(1221, 1). The three unreferenced files
  // are listed, then counted by Count(744, 3).
  QStringList expected = {T(733), "", "", Count(747, 1), T(745) + " PAGE, " + T(746) + " 1", "", Count(748, 2),
                          T(745) + " PICTURE, " + T(746) + " 2", "", Count(861, 3), T(745) + " TAG, " + T(746) + " 3",
                          "", Count(751, 3), "orphanpage.jpg", "stray.jpg", "Stray2.JPG", Count(744, 3), "", sep,
                          T(1219), ""};
  // PictureBlock takes the picture key, path, description, page key, page name, album key and
  // album name, in that order.
  expected << TfSystemAnalizer::PictureBlock("102", "missing.jpg", "Sea", "11", "Beach", "1", "Summer");
  expected << "" << Count(1221, 1) << "" << sep << T(1220) << "";
  expected << TfSystemAnalizer::BackgroundBlock("12", "Dunes", "gone_bg.jpg", "1", "Summer");
  expected << "" << Count(1222, 1) << "" << sep << T(743) << "";
  // Both rows naming a.jpg in different case are listed under T(743), one block each, separated by
  // an empty line.
  expected << TfSystemAnalizer::PictureBlock("101", "a.jpg", "Sand", "11", "Beach", "1", "Summer") << "";
  expected << TfSystemAnalizer::PictureBlock("105", "A.JPG", "Twin", "12", "Dunes", "1", "Summer");
  expected << "" << Count(752, 0);
  EXPECT_EQ(Repairs(a.Report()), expected) << a.Report().join("\n").toStdString();
  // The memo's plain text gives a no-break space (a size's) as a plain one.
  EXPECT_EQ(a.memStat->Text(), a.Report().join("\n").replace(QChar(0x00A0), ' '));
  // Sending becomes possible only after an analysis, and the status line then shows T(755).
  EXPECT_TRUE(a.btnSend->isEnabled());
  EXPECT_EQ(a.StatusText(), T(755));
  // The files are in the trash, where the user can take them back.
  EXPECT_EQ(Trashed(), QStringList({"Stray2.JPG", "orphanpage.jpg", "stray.jpg"}));
  EXPECT_TRUE(QFile::exists(env.path("data/Trash/info/stray.jpg.trashinfo")));
}

// What the catalogue holds, every row of the tables the repair changes.
QStringList Dump(const QString& db) {
  // Reads each table through QueryTestRows on the catalogue file, apart from the data module. Each
  // row is joined with '|' and the rows are sorted, so row order does not matter. Each table name
  // comes before its rows.
  QStringList out;
  for (const char* table : {"ALBUM", "\"PAGE\"", "PICTURE", "TAG"}) {
    QStringList rows;
    for (const QStringList& row : QueryTestRows(db, QString("SELECT * FROM %1").arg(table))) rows << row.join('|');
    rows.sort();
    out << table << rows;
  }
  return out;
}

TEST_F(AnalizerTest, NothingGoesBeforeTheUserAgreesAndANoKeepsEverything) {
  // Both answers run on one fixture, "no" first. Because "no" changes nothing, the "yes" pass
  // starts from the catalogue of SetUp; before is taken again on each pass.
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "yes" : "no");
    const QStringList before = Dump(db);
    TfSystemAnalizer a(nullptr);
    QString question, shownReport;
    QStringList filesWhileAsked, dumpWhileAsked;
    // At the moment of asking, the hook records the question, the memo, the folder and the
    // catalogue. Dialogs other than TfAskMsg still get mrOk.
    env.ui.answer = [&](QDialog* d) {
      auto* ask = qobject_cast<TfAskMsg*>(d);
      if (!ask) return int(mrOk);
      question = ask->lblQuestion->text();
      shownReport = a.memStat->Text();
      filesWhileAsked = Files();
      dumpWhileAsked = Dump(db);
      return int(agree ? mrOk : mrCancel);
    };
    a.TimerTimer();
    ASSERT_TRUE(a.Analysed());
    // Asked once all was listed, the orphan rows counted with the rest, and
    // before anything was deleted; each count in its language's plural.
    EXPECT_TRUE(question.startsWith("The report lists what the repair would delete: 1\u00A0page without album, "
                                    "2\u00A0pictures without page, 3\u00A0tags without picture, 3\u00A0files of the "
                                    "images folder that nothing refers to, 1\u00A0picture and 1\u00A0page background "
                                    "whose file is missing."))
        << question.toStdString();
    // All five files are still in the folder while the question is open: nothing is deleted before
    // the answer.
    EXPECT_EQ(filesWhileAsked, QStringList({"Stray2.JPG", "a.jpg", "bg.jpg", "orphanpage.jpg", "stray.jpg"}));
    EXPECT_EQ(dumpWhileAsked, before);
    for (const QString& listed : {Count(747, 1), Count(748, 2), Count(861, 3), QString("stray.jpg"),
                                  QString("PICTURE.PICTPATH : missing.jpg"), QString("PAGE.BGPICTPATH : gone_bg.jpg")})
      EXPECT_TRUE(shownReport.contains(listed)) << listed.toStdString();
    const QStringList r = Repairs(a.Report());
    // With "no", the catalogue, the folder and the trash are unchanged. The report still lists
    // what it found, but every deletion count is 0.
    if (!agree) {
      EXPECT_EQ(Dump(db), before) << "the catalogue is as it was";
      EXPECT_EQ(Files(), filesWhileAsked);
      EXPECT_TRUE(Trashed().isEmpty());
      // Listed, counted as kept.
      for (const QString& line : {QString("stray.jpg"), T(745) + " PAGE, " + T(746) + " 0",
                                  T(745) + " PICTURE, " + T(746) + " 0", T(745) + " TAG, " + T(746) + " 0",
                                  Count(744, 0), Count(1221, 0), Count(1222, 0)})
        EXPECT_TRUE(r.contains(line)) << line.toStdString();
    } else {
      // With "yes", the result is the same as in the first test: three files trashed and pictures
      // 101 and 105 left.
      EXPECT_EQ(Files(), QStringList({"a.jpg", "bg.jpg"}));
      EXPECT_EQ(Trashed(), QStringList({"Stray2.JPG", "orphanpage.jpg", "stray.jpg"}));
      EXPECT_EQ(Keys("SELECT PAGE_KEY FROM \"PAGE\" ORDER BY PAGE_KEY"), QStringList({"11", "12"}));
      EXPECT_EQ(Keys("SELECT PICT_KEY FROM PICTURE ORDER BY PICT_KEY"), QStringList({"101", "105"}));
      EXPECT_EQ(Keys("SELECT DISTINCT TAG_KEY FROM TAG"), QStringList({"501"}));
      EXPECT_TRUE(r.contains(Count(744, 3)));
      EXPECT_TRUE(r.contains(Count(1221, 1)));
    }
  }
}

// Orphan rows alone are asked about too, with an images folder that cannot
// be trusted for the files.
TEST_F(AnalizerTest, OrphanRowsAloneAreAskedAboutFirst) {
  // The folder is removed once, so both passes see no images folder and count 0 files. Rows are
  // still judged only by how they refer to each other.
  QDir(GetImagesFolder()).removeRecursively();
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "yes" : "no");
    const QStringList before = Dump(db);
    QString question;
    env.ui.answer = [&](QDialog* d) {
      if (auto* ask = qobject_cast<TfAskMsg*>(d)) question = ask->lblQuestion->text();
      return int(agree ? mrOk : mrCancel);
    };
    TfSystemAnalizer a(nullptr);
    a.TimerTimer();
    ASSERT_TRUE(a.Analysed());
    EXPECT_TRUE(question.startsWith("The report lists what the repair would delete: 1\u00A0page without album, "
                                    "2\u00A0pictures without page, 3\u00A0tags without picture, 0\u00A0files of the "
                                    "images folder"))
        << question.toStdString();
    if (!agree) {
      EXPECT_EQ(Dump(db), before);
    } else {
      // Pictures 103 and 104 go as orphans. Picture 102 stays because, with no folder, its file is
      // not judged missing.
      EXPECT_EQ(Keys("SELECT PICT_KEY FROM PICTURE ORDER BY PICT_KEY"), QStringList({"101", "102", "105"}));
      // Only the two rows of tag 501 are left; 502 and 503 are gone.
      EXPECT_EQ(Keys("SELECT COUNT(*) FROM TAG"), QStringList({"2"}));
    }
  }
}

TEST_F(AnalizerTest, NothingToRepairAsksNothing) {
  // Empties every table and the folder, so there is nothing to list. env.ui.shown stays empty,
  // which means no dialog of any kind was opened.
  RunTestSql(db, {"DELETE FROM TAG", "DELETE FROM PICTURE", "DELETE FROM \"PAGE\"", "DELETE FROM ALBUM"});
  for (const QString& f : Files()) QFile::remove(GetImageFilePath(f));
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  EXPECT_TRUE(a.Analysed());
  EXPECT_TRUE(env.ui.shown.isEmpty());
}

TEST_F(AnalizerTest, ReportOpensWithSystemAndCatalogueStatistics) {
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  const QStringList r = a.Report();
  ASSERT_GT(r.size(), 20);
  EXPECT_EQ(r.mid(0, 4), QStringList({"", QString(80, '-'), T(934), ""}));
  EXPECT_TRUE(r[4].startsWith(T(930) + " "));
  EXPECT_TRUE(r[7].startsWith(delphi::Format(T(935), {GetProgramFolder()}) + " "));
  const int stats = r.indexOf(T(742));
  ASSERT_GT(stats, 0);
  EXPECT_TRUE(r[stats + 2].startsWith(T(741) + " "));
  // Lines stats + 6 and stats + 7 are compared with themselves, since their values differ from
  // machine to machine. The fixed counts come from the SetUp catalogue.
  EXPECT_EQ(r.mid(stats + 4, 10), QStringList({T(735) + " 2007b", T(736) + " 2", r[stats + 6], r[stats + 7],
                                               Count(740, 1), Count(739, 3), Count(734, 5), Count(859, 3),
                                               Count(860, 5), ""}));
}

// Both passes remove the folder; the second recreates it empty. A missing folder and an empty one
// must be treated alike.
TEST_F(AnalizerTest, AMissingOrEmptyImagesFolderDeletesNoPictureOrFile) {
  for (bool removeFolder : {true, false}) {
    SCOPED_TRACE(removeFolder ? "folder missing" : "folder empty");
    QDir(GetImagesFolder()).removeRecursively();
    if (!removeFolder) QDir().mkpath(GetImagesFolder());
    TfSystemAnalizer a(nullptr);
    a.TimerTimer();
    ASSERT_TRUE(a.Analysed());
    // Only the rows that nothing in the catalogue holds are gone.
    EXPECT_EQ(Keys("SELECT PICT_KEY FROM PICTURE ORDER BY PICT_KEY"), QStringList({"101", "102", "105"}));
    // Neither background path is cleared, since no file can be judged missing.
    EXPECT_EQ(Keys("SELECT BGPICTPATH FROM \"PAGE\" ORDER BY PAGE_KEY"), QStringList({"bg.jpg", "gone_bg.jpg"}));
    const QStringList r = a.Report();
    // The report names the images folder in T(2702) and has no T(1219) section.
    EXPECT_TRUE(r.contains(delphi::Format(T(2702), {GetImagesFolder()})));
    EXPECT_FALSE(r.contains(T(1219)));
    // The lost files are still listed: a.jpg (twice), missing.jpg, bg.jpg, gone_bg.jpg.
    EXPECT_EQ(r.last(), Count(752, 4));
    EXPECT_EQ(r.count(T(750)), 2);
    EXPECT_EQ(r.count(T(749)), 2);
  }
}

// In both languages, two separators fit without horizontal scrolling, and Send ends left of
// Cancel, which ends inside the dialog.
TEST_F(AnalizerTest, EscapeClosesAndTheSeparatorsFitTheBox) {
  for (const char* language : {"ENGLISH", "FRENCH"}) {
    SCOPED_TRACE(language);
    env.writeMachineKey(language);
    // The data module is rebuilt and the dictionary reimported after the machine key changes, in
    // the same order as SetUp.
    dm.reset();
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    TfSystemAnalizer a(nullptr);
    a.show();
    QApplication::processEvents();
    a.memStat->SetText(TfSystemAnalizer::Separator() + "\n" + TfSystemAnalizer::Separator());
    QApplication::processEvents();
    EXPECT_EQ(a.memStat->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(a.btnSend->geometry().right(), a.btnCancel->x());
    EXPECT_LE(a.btnCancel->geometry().right(), a.width());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to the memo, not to the dialog, still closes the dialog, with the result
    // mrCancel.
    QApplication::sendEvent(a.memStat, &esc);
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(a.result(), int(mrCancel));
  }
}

TEST_F(AnalizerTest, SizesAreWrittenInTheProgramsLanguage) {
  // The size-unit strings are saved here and restored after the French run, so later tests get the
  // values these globals had before.
  const QString b = RSC_STR_FILEUTIL_B, kb = RSC_STR_FILEUTIL_KB, mb = RSC_STR_FILEUTIL_MB, gb = RSC_STR_FILEUTIL_GB;
  const QString byte = RSC_STR_FILEUTIL_BYTE;
  env.writeMachineKey("FRENCH");
  dm.reset();
  dm = std::make_unique<TDM>();
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  // Checks that the French dictionary really loaded: its label ends with a no-break space before
  // the colon.
  ASSERT_EQ(T(931), QString::fromUtf8("Mémoire totale\u00a0:"));
  QStringList report;
  {
    // The main window is in its own block, so it is destroyed before the unit strings are
    // restored.
    TfMain w;
    // The maintenance command opens the analyser as a dialog. The hook runs the analysis, keeps
    // the report and closes with mrCancel.
    env.ui.answer = [&](QDialog* d) {
      if (auto* a = qobject_cast<TfSystemAnalizer*>(d)) {
        a->TimerTimer();
        report = a->Report();
      }
      return int(mrCancel);
    };
    // The action is enabled by hand before RunAction.
    w.Action(maMaintenance)->setEnabled(true);
    w.RunAction(maMaintenance);
  }
  RSC_STR_FILEUTIL_B = b, RSC_STR_FILEUTIL_KB = kb, RSC_STR_FILEUTIL_MB = mb, RSC_STR_FILEUTIL_GB = gb;
  RSC_STR_FILEUTIL_BYTE = byte;
  ASSERT_GT(report.size(), 8);
  // Memory in whole megabytes, grouped as French groups thousands ("15 922 Mo"),
  // never the English "15,922 MB".
  const QLocale french(QLocale::French, QLocale::France);
  for (const auto& [line, key] : {std::pair{report[5], 931}, std::pair{report[6], 932}}) {
    SCOPED_TRACE(line.toStdString());
    ASSERT_TRUE(line.startsWith(T(key) + ' '));
    ASSERT_TRUE(line.endsWith("\u00A0Mo"));
    const QString number = line.mid(T(key).size() + 1).chopped(3);
    bool ok = false;
    const qlonglong mb = french.toLongLong(number, &ok);
    EXPECT_TRUE(ok && mb > 0);
    EXPECT_EQ(number, french.toString(mb));
  }
  // After the formatted label, the disk line must be a space, digits with an optional decimal
  // comma, a no-break space and a French unit.
  const QString disk = report[7].mid(delphi::Format(T(935), {GetProgramFolder()}).size());
  EXPECT_TRUE(QRegularExpression("^ \\d+(,\\d+)?\u00A0(octets?|Ko|Mo|Go)$").match(disk).hasMatch()) << disk.toStdString();
}

// With no rows, all five files are unreferenced and trashed. Counts without anything to list have
// no separator or heading, only the counted line.
TEST_F(AnalizerTest, AnEmptyCatalogueCountsZeroEverywhere) {
  RunTestSql(db, {"DELETE FROM TAG", "DELETE FROM PICTURE", "DELETE FROM \"PAGE\"", "DELETE FROM ALBUM"});
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  QStringList expected = {T(733), "", "", Count(747, 0), T(745) + " PAGE, " + T(746) + " 0", "", Count(748, 0),
                          T(745) + " PICTURE, " + T(746) + " 0", "", Count(861, 0), T(745) + " TAG, " + T(746) + " 0",
                          "", Count(751, 5),
                          "a.jpg", "bg.jpg", "orphanpage.jpg", "stray.jpg", "Stray2.JPG", Count(744, 5), "",
                          Count(1221, 0), "", Count(1222, 0), "", Count(752, 0)};
  EXPECT_EQ(Repairs(a.Report()), expected);
  EXPECT_TRUE(Files().isEmpty());
}

// The picture is posted but not committed. After the command, a separate connection sees its row
// and new.jpg is still in the folder: the command committed before the analysis.
TEST_F(AnalizerTest, TheCommandCommitsTheMainWindowsWorkFirstAndShowsWhatRemains) {
  TfMain w;
  // A picture added in the main window but not yet committed: the analyser
  // must see its row, or it would take its file for an unreferenced one.
  Touch("new.jpg");
  // Placing the module on album 1 and page 11 makes the appended picture belong to page 11.
  dm->ibAlbum.Locate("ALBUM_KEY", 1);
  dm->ibPage.Locate("PAGE_KEY", 11);
  dm->ibPicture.Append();
  dm->ibPicturePICTPATH->SetAsString("new.jpg");
  dm->ibPicture.Post();
  QString title;
  env.ui.answer = [&](QDialog* d) {
    if (auto* a = qobject_cast<TfSystemAnalizer*>(d)) {
      title = a->windowTitle();
      a->TimerTimer();
    }
    return int(mrCancel);
  };
  w.Action(maMaintenance)->setEnabled(true);
  w.RunAction(maMaintenance);
  // The dialog the command opens carries the title T(727).
  EXPECT_EQ(title, T(727));
  EXPECT_TRUE(Files().contains("new.jpg"));
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM PICTURE WHERE PICTPATH = 'new.jpg'").toInt(), 1);
  // The data module shows the repaired catalogue and stays on its page.
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), 1);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), 11);
  dm->ibPage.Refresh();
  EXPECT_EQ(dm->ibPage.RecordCount(), 2);
}

TEST_F(AnalizerTest, TheReportIsSavedAsText) {
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  const QString file = env.path("report");
  env.ui.fileAnswers << file;
  // fileAnswers gives the save dialog's answer; the report is written to that name with ".txt"
  // added.
  a.btnSaveClick();
  QFile f(file + ".txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // As the memo shows it: a size's no-break space is written as a plain one.
  QStringList shown = a.Report();
  for (QString& line : shown) line.replace(QChar(0x00A0), ' ');
  // Lines are split on CRLF, and only as many lines as the report has are compared, so anything
  // after the last line is ignored.
  EXPECT_EQ(QString::fromUtf8(f.readAll()).split("\r\n").mid(0, a.Report().size()), shown);
}

TEST_F(AnalizerTest, TheReportGoesToSupportWithTheLog) {
  // A log line is written first, so there is a log to attach.
  LogAppend("a line of the log");
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  int result = -1;
  // finished fixes result; it stays -1 until the dialog ends.
  QObject::connect(&a, &QDialog::finished, [&](int r) { result = r; });
  a.btnSendClick();
  // While sending, Cancel is disabled and the status shows T(754).
  EXPECT_FALSE(a.btnCancel->isEnabled());
  EXPECT_EQ(a.StatusText(), T(754));
  ASSERT_TRUE(TSmtpListener::WaitFor([&] { return result >= 0; }));
  EXPECT_EQ(result, int(mrOk));
  // The mail goes to PV_SUPPORT_MAILBOX, with Pictavo.log attached and the report's last counted
  // line in its data. No warning box is shown.
  EXPECT_TRUE(server.Transcript.contains("C: RCPT TO:<" + PV_SUPPORT_MAILBOX + ">")) << server.Transcript.join("\n").toStdString();
  const QString data = QString::fromUtf8(server.Data);
  EXPECT_TRUE(data.contains("Subject: Pictavo : DIAGNOSTIC FILE"));
  EXPECT_TRUE(data.contains("filename=\"Pictavo.log\""));
  EXPECT_TRUE(data.contains(Count(752, 0)));
  EXPECT_TRUE(boxes.isEmpty());
  QFile log(GetProgramFolder() + "Pictavo.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logText = QString::fromUtf8(log.readAll());
  // The log records the RCPT command under T(362), and also T(343).
  EXPECT_TRUE(logText.contains(T(362) + " \"RCPT TO:<" + PV_SUPPORT_MAILBOX + ">\""));
  EXPECT_TRUE(logText.contains(T(343)));
}

// The report goes from the sender of the settings, checked as the mail window checks it.
TEST_F(AnalizerTest, ASenderThatIsNoAddressStopsTheReportBeforeAnyConnection) {
  // A space makes the sender no address. ibSetting is refreshed so the module sees a change made
  // through another connection.
  RunTestSql(db, {"UPDATE SETTING SET MAIL = 'anne @example.org'"});
  dm->ibSetting.Refresh();
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  a.btnSendClick();
  // One warning, naming the bad sender. Nothing is sent, Send stays usable and no connection
  // reaches the listener.
  EXPECT_EQ(boxes, QStringList{delphi::Format(T(3350), {"anne @example.org"})});
  EXPECT_FALSE(a.Sending());
  EXPECT_TRUE(a.btnSend->isEnabled());
  EXPECT_EQ(server.Connections, 0);
}

TEST_F(AnalizerTest, ASilentServerEndsInAnErrorAndTheUserCanTryAgain) {
  // With its greeting cleared, the listener accepts the connection but sends nothing.
  server.Greeting.clear();
  TfSystemAnalizer a(nullptr);
  a.TimerTimer();
  a.btnSendClick();
  // Waits up to 15000 ms for the attempt to end. Then one warning holds T(758), both buttons are
  // usable again, the status is empty and no override cursor is left.
  ASSERT_TRUE(TSmtpListener::WaitFor([&] { return !a.Sending(); }, 15000));
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.value(0).contains(T(758)));
  EXPECT_TRUE(a.btnSend->isEnabled());
  EXPECT_TRUE(a.btnCancel->isEnabled());
  EXPECT_TRUE(a.StatusText().isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
