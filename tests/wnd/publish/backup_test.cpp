// The backup and restore wizard: how albums are spread over discs, the index
// of each disc, reading indexes back, and whole runs on a real catalogue —
// with a stand-in for the recorder, and with real ISO images written and
// read through xorriso.
#include "wnd/publish/Backup.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/burner/CDBurner.h"
#include "lib/burner/DiscImage.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/publish/BackupIndex.h"

namespace {
// One mebibyte in bytes, for package sizes in the disc table.
constexpr qint64 MiB = 1048576;
const QString kTime = "2026-05-17 14:30";

// Packages named by their index ("0.pvpk", "1.pvpk", …), all called "Album", with the given byte
// sizes.
QList<TBackupPackage> Packages(const QList<qint64>& sizes) {
  QList<TBackupPackage> out;
  for (int i = 0; i < sizes.size(); ++i) out << TBackupPackage{QString::number(i) + ".pvpk", "Album", sizes[i]};
  return out;
}
// What the index header and one index entry add to a disc, in bytes. The cases use these to sit
// exactly at, or one byte past, a disc's capacity.
qint64 Header() { return BackupIndexBytes(BackupIndexHeader()); }
qint64 Entry(int i) { return BackupIndexBytes(BackupIndexEntry(QString::number(i) + ".pvpk", "Album", kTime)); }
}  // namespace

TEST(BackupPlan, DiscFillingTable) {
  struct Case {
    const char* what;
    QList<qint64> sizes;
    qint64 capacity;
    // For each disc, the indexes of the packages it holds.
    QList<QList<int>> discs;
    // Index of the first package no disc can take, or -1.
    int tooLarge;
  };
  // Capacity by disc type: 0 is a CD and 1 is a DVD.
  const qint64 cd = BackupDiscCapacity(0);
  const qint64 dvd = BackupDiscCapacity(1);
  const Case cases[] = {
      {"400 + 300 MiB exceed a CD", {400 * MiB, 300 * MiB, 100 * MiB}, cd, {{0}, {1, 2}}, -1},
      {"all on one disc", {100 * MiB, 100 * MiB, 100 * MiB}, cd, {{0, 1, 2}}, -1},
      {"a package filling the disc with its index fits alone", {cd - Header() - Entry(0)}, cd, {{0}}, -1},
      {"the index file counts: one byte more does not fit", {cd - Header() - Entry(0) + 1}, cd, {}, 0},
      {"a package larger than the disc stops the plan", {100 * MiB, cd + 1, 100 * MiB}, cd, {}, 1},
      {"the index pushes the next package to a new disc",
       {300 * MiB, cd - 300 * MiB - Header() - Entry(0) - Entry(1) + 1},
       cd,
       {{0}, {1}},
       -1},
      {"DVD sizes beyond 32 bits", {2048 * MiB, 2048 * MiB, 2048 * MiB}, dvd, {{0, 1}, {2}}, -1},
      {"nothing to back up", {}, cd, {}, -1},
  };
  // 698 MiB for a CD and 4352 MiB for a DVD. The DVD figure exceeds 32 bits, which is why sizes
  // are qint64. An unknown type gives no capacity.
  EXPECT_EQ(cd, 731906048);
  EXPECT_EQ(dvd, 4563402752LL);
  EXPECT_EQ(BackupDiscCapacity(-1), 0);
  for (const Case& c : cases) {
    // The plan is built from sizes and index bytes only; nothing is written.
    const TDiscPlan plan = PlanBackupDiscs(Packages(c.sizes), kTime, c.capacity);
    EXPECT_EQ(plan.Discs, c.discs) << c.what;
    EXPECT_EQ(plan.TooLarge, c.tooLarge) << c.what;
  }
}

TEST(BackupIndex, EntriesAreOneLineEach) {
  // The header is fixed. An entry writes its album name on one line: CR LF in the name becomes a
  // single space.
  EXPECT_EQ(BackupIndexHeader(),
            QStringList({"[STRUCTURE]", "software=Pictavo", "description=Backup index file", "version=1.0"}));
  EXPECT_EQ(BackupIndexEntry("3.pvpk", "Two\r\nlines", kTime),
            QStringList({"[3.pvpk]", "name=Two lines", "datetime=2026-05-17 14:30"}));
  // Each line counts its UTF-8 bytes plus 2 for CR LF: "ab" is 2 + 2 and "é" is 2 + 2, so 8 bytes.
  EXPECT_EQ(BackupIndexBytes({"ab", "é"}), 4 + 4);
}

namespace {
// Index files written under a temporary folder and read back into a package list.
struct BackupIndexRead : ::testing::Test {
  QTemporaryDir dir;
  // Lines are joined and ended with CR LF, as the wizard writes them, after the parent folder is
  // created.
  void Write(const QString& name, const QStringList& lines) {
    QDir().mkpath(QFileInfo(dir.path() + "/" + name).path());
    QFile f(dir.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join("\r\n") + "\r\n").toUtf8());
  }
  // The list flattened for comparison: "# time" for a backup's heading row, "-" for a separator
  // row, otherwise the file's bare name and the album name.
  static QStringList Rows(const TPvpkList& list) {
    QStringList out;
    for (const auto& r : list)
      out << (r->InfoType == itCdRom  ? "# " + r->AlbumDate
              : r->InfoType == itNull ? QString("-")
                                      : QFileInfo(r->FileName).fileName() + " " + r->AlbumName);
    return out;
  }
};
}  // namespace

TEST_F(BackupIndexRead, PackagesGroupedByBackupDateAndOnlyBareNames) {
  const QStringList header = BackupIndexHeader();
  // Only the first two entries survive. "../1.pvpk" and "x/1.pvpk" are refused although both files
  // exist, 9.pvpk has no file, and 2.pvpk has an empty name.
  Write("a/pictavobackup.dat", header + BackupIndexEntry("0.pvpk", "Summer", "2026-01-02 10:00") +
                                   BackupIndexEntry("1.pvpk", "Winter", "2026-01-02 10:00") +
                                   BackupIndexEntry("../1.pvpk", "Escaped", "2026-01-02 10:00") +
                                   BackupIndexEntry("x/1.pvpk", "Nested", "2026-01-02 10:00") +
                                   BackupIndexEntry("9.pvpk", "Missing", "2026-01-02 10:00") +
                                   QStringList{"[2.pvpk]", "name=", "datetime=2026-01-02 10:00"});
  Write("b/pictavobackup.dat", header + BackupIndexEntry("0.pvpk", "Spring", "2026-03-04 11:00"));
  // Paths relative to the temporary folder. The existence check compares cleaned paths, so
  // "a/../1.pvpk" would match "1.pvpk".
  QStringList present = {"a/0.pvpk", "a/1.pvpk", "a/2.pvpk", "a/x/1.pvpk", "1.pvpk", "b/0.pvpk"};
  auto exists = [&](const QString& p) {
    for (const QString& f : present)
      if (QDir::cleanPath(dir.path() + "/" + f) == QDir::cleanPath(p)) return true;
    return false;
  };
  TPvpkList list;
  // The return value counts package rows only, not headings or separators. Both reads add to the
  // same list.
  EXPECT_EQ(ReadBackupIndex(dir.path() + "/a/pictavobackup.dat", dir.path() + "/a", exists, QString(), list), 2);
  EXPECT_EQ(ReadBackupIndex(dir.path() + "/b/pictavobackup.dat", dir.path() + "/b", exists, QString(), list), 1);
  // A separator row comes before the second backup's heading.
  EXPECT_EQ(Rows(list), QStringList({"# 2026-01-02 10:00", "0.pvpk Summer", "1.pvpk Winter", "-", "# 2026-03-04 11:00",
                                     "0.pvpk Spring"}));
  // Each package row holds the full path inside its disc folder, and nothing starts ticked.
  EXPECT_EQ(list[1]->FileName, dir.path() + "/a/0.pvpk");
  EXPECT_FALSE(list[1]->Checked);
}

TEST_F(BackupIndexRead, IndexesOfOtherProgramsAreIgnored) {
  const QStringList entry = BackupIndexEntry("0.pvpk", "Summer", kTime);
  // Each header differs in one way: the software name in other letters, version 2.0, or no
  // software line. None of them is accepted.
  const QStringList bad[] = {
      {"[STRUCTURE]", "software=PICTAVO", "version=1.0"},
      {"[STRUCTURE]", "software=Pictavo", "version=2.0"},
      {"[STRUCTURE]", "version=1.0"},
  };
  for (const QStringList& h : bad) {
    Write("pictavobackup.dat", h + entry);
    TPvpkList list;
    // The existence check answers yes to everything, so only the header can cause the refusal.
    EXPECT_EQ(ReadBackupIndex(
                  dir.path() + "/pictavobackup.dat", dir.path(), [](const QString&) { return true; }, QString(), list),
              0)
        << h.join(" ").toStdString();
    EXPECT_TRUE(list.empty());
  }
}

// ------------------------------------------------------------------ the wizard on a real catalogue

namespace {
// The recorder stand-in: keeps what each disc would hold, with the disc's
// index as written, and ends the run as the real writer does.
struct TDisc {
  // The destination path of each file burnt on this disc.
  QStringList targets;
  // The lines of the disc's pictavobackup.dat, as the wizard wrote it.
  QStringList index;
};
// Globals, because the burner factory lambda captures nothing.
QList<TDisc> gDiscs;
// A capacity above zero replaces the one the wizard sets from the disc type.
qint64 gCapacity = 0;
int gRefuseFromDisc = -1;  // this disc and later ones cannot start

class TFakeBurner : public TqivCDBurner_PV {
 public:
  explicit TFakeBurner(QWidget* owner) : TqivCDBurner_PV(owner) {}
  // A recorder is always reported, so the wizard burns discs instead of asking for an image file.
  bool HasRecorder() const override { return true; }
  void SetCdRomSize(qint64 s) override { TqivCDBurner_PV::SetCdRomSize(gCapacity > 0 ? gCapacity : s); }
  void StartBurn() override {
    // A refused disc reports completion with -1 and no OnFinishBurn, and records nothing. With
    // gRefuseFromDisc = 1 the first disc is kept and the second is refused.
    if (gRefuseFromDisc >= 0 && gDiscs.size() >= gRefuseFromDisc) {
      if (OnProcessCompleted) OnProcessCompleted(this, -1);
      return;
    }
    TDisc d;
    // Sources and destinations are paired by index.
    for (int i = 0; i < SourceFiles().size(); ++i) {
      d.targets << DestinationFiles()[i];
      if (DestinationFiles()[i].endsWith("/pictavobackup.dat")) {
        QFile f(SourceFiles()[i]);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        d.index = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
      }
    }
    gDiscs << d;
    if (OnFinishBurn) OnFinishBurn(this);
    AnnounceCompleted(0);
  }
};

// The real writer on a disc with room for the staged packages but not for
// the image made of them.
std::optional<TFileSizeLimit> gSmallDisc;
// The real writer, with a 64000-byte file-size limit installed on the first StartBurn. The limit
// stays in force until the test resets gSmallDisc.
class TSmallDiscBurner : public TqivCDBurner_PV {
 public:
  explicit TSmallDiscBurner(QWidget* owner) : TqivCDBurner_PV(owner) {}
  void StartBurn() override {
    if (!gSmallDisc) gSmallDisc.emplace(64000);
    TqivCDBurner_PV::StartBurn();
  }
};

struct BackupWizardTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QTemporaryDir out;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    // Three albums, each with one page, at fixed keys. The generators are set past those keys so
    // that later inserts do not collide.
    MakeTestCatalogue(env,
                      {"SET GENERATOR GEN_ALBUM TO 100", "SET GENERATOR GEN_PAGE TO 200",
                       "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Summer')",
                       "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'Autumn')",
                       "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (3, 'Winter')",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (11, 1, 1, 'Beach')",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (12, 2, 1, 'Leaves')",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (13, 3, 1, 'Snow')"});
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    // The album table is on its first row before the main window is built.
    dm->ibAlbum.Refresh();
    dm->ibAlbum.First();
    w = std::make_unique<TfMain>();
    // Globals are reset here so that settings from one test never reach the next.
    gDiscs.clear();
    gCapacity = 0;
    gRefuseFromDisc = -1;
    // The album chooser ticks Summer, Winter, Autumn in that order.
    SetAlbumCheckList([](const TAlbumCheckRequest&) { return QList<int>{1, 3, 2}; });
  }
  // The size limit, burner factory and chooser are cleared before the window and the data module
  // go.
  void TearDown() override {
    gSmallDisc.reset();
    TfBackup::SetBurnerFactory(nullptr);
    SetAlbumCheckList(nullptr);
    w.reset();
    dm.reset();
  }
  void UseFakeBurner() {
    TfBackup::SetBurnerFactory([](QWidget* o) -> TqivCDBurner* { return new TFakeBurner(o); });
  }
  // The restore wizard on its album page, its list read from the index in
  // the disc folder ADisc; ARead: the rows the index gave.
  std::unique_ptr<TfBackup> RestoreFrom(const QString& ADisc, int& ARead) {
    // Read mode, then straight to the album page.
    auto r = std::make_unique<TfBackup>(w.get());
    r->radModeRead->setChecked(true);
    r->SetPage(2);
    // The list is filled through a const_cast rather than by reading a drive, with a plain
    // QFile::exists check.
    auto& list = const_cast<TPvpkList&>(r->PvpkList());
    ARead = ReadBackupIndex(
        ADisc + "/pictavobackup.dat", ADisc, [](const QString& f) { return QFile::exists(f); }, QString(), list);
    return r;
  }
  static QStringList Log(TqivListBox_PV* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }
  // Exports one album to a file of its own and returns its size. The disc-sizing tests use it.
  qint64 PackageSize(int key) {
    const QString f = out.path() + "/size" + QString::number(key) + ".pvpk";
    EXPECT_TRUE(w->ExportAlbums({key}, false, f));
    return QFileInfo(f).size();
  }
  // The message boxes shown so far, each as one text.
  QStringList Boxes() const {
    QStringList out;
    for (const auto& s : env.ui.shown)
      if (s.className == "TfKnowMsg") out << s.texts.join(' ');
    return out;
  }
  static QStringList Entries(const QString& AFolder) {
    // Hidden entries are included, so a leftover dot-file still counts.
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  int Albums() {
    // Refreshed first, so rows added by a restore are counted.
    dm->ibAlbum.Refresh();
    return dm->ibAlbum.RecordCount();
  }
};
}  // namespace

TEST_F(BackupWizardTest, EachDiscHoldsItsPackagesAndItsOwnIndex) {
  UseFakeBurner();
  // Room for one package (and the index) a disc, not for two.
  gCapacity = std::max({PackageSize(1), PackageSize(2), PackageSize(3)}) + 400;
  TfBackup b(w.get());
  ASSERT_TRUE(b.radModeBurn->isChecked());
  // With this burner every disc ends inside StartBurn, so one click runs the whole backup.
  b.btnNextClick();
  ASSERT_EQ(gDiscs.size(), 3);
  // Disc folders carry the run's time and a disc number that starts at 0.
  const QString folder = "/2026-05-17 14-30 ";
  for (int d = 0; d < 3; ++d) {
    const QString pkg = QString::number(d) + ".pvpk";
    EXPECT_EQ(gDiscs[d].targets, QStringList({folder + QString::number(d) + "/" + pkg,
                                              folder + QString::number(d) + "/pictavobackup.dat"}));
    const QString names[] = {"Summer", "Winter", "Autumn"};
    EXPECT_EQ(gDiscs[d].index, BackupIndexHeader() + BackupIndexEntry(pkg, names[d], "2026-05-17 14:30"));
  }
  // At the end the wizard is on its last page and no longer running. The next button shows text
  // 1332, cancel is disabled, and the log reports three discs through text 1345.
  EXPECT_EQ(b.PageIndex(), 2);
  EXPECT_FALSE(b.IsRunning());
  EXPECT_EQ(b.btnNext->text(), gQivLang.Text(1332));
  EXPECT_FALSE(b.btnCancel->isEnabled());
  EXPECT_TRUE(Log(b.lstExportLog).contains(delphi::Format(gQivLang.Text(1345), {3})));
}

TEST_F(BackupWizardTest, AWriterThatCannotStartEndsTheBackupInsteadOfWaiting) {
  UseFakeBurner();
  gCapacity = std::max({PackageSize(1), PackageSize(2), PackageSize(3)}) + 400;
  // The first disc is written and the second refuses to start.
  gRefuseFromDisc = 1;
  TfBackup b(w.get());
  b.btnNextClick();
  EXPECT_EQ(gDiscs.size(), 1);
  const QStringList log = Log(b.lstExportLog);
  // The refusal is logged once, as the last line, and the run does not hang waiting for a finish.
  EXPECT_EQ(log.last(), gQivLang.Text(1358));
  EXPECT_EQ(log.count(gQivLang.Text(1358)), 1);
  EXPECT_FALSE(b.IsRunning());
}

TEST_F(BackupWizardTest, AFullWorkFolderIsToldOnceAndNoDiscIsStarted) {
  UseFakeBurner();
  TfBackup b(w.get());
  {
    // The full folder lasts only for this block. The work folder is reported once, with the
    // system's no-space text, and no disc is begun.
    TFullDisc disc(GetWorkFolder());
    b.btnNextClick();
    EXPECT_EQ(disc.refused, 1) << "the albums after the refused package are left";
  }
  QStringList full;
  for (const auto& s : env.ui.shown)
    if (s.texts.join(' ').contains("No space left on device")) full << s.texts.join(' ');
  ASSERT_EQ(full.size(), 1);
  EXPECT_TRUE(full[0].contains(QDir::cleanPath(GetWorkFolder())));
  EXPECT_TRUE(gDiscs.isEmpty());
  EXPECT_FALSE(b.IsRunning());
}

TEST_F(BackupWizardTest, APackageLargerThanADiscStopsBeforeAnyDisc) {
  UseFakeBurner();
  // 100 bytes is smaller than any package. The plan stops with text 1359 before any burn.
  gCapacity = 100;
  TfBackup b(w.get());
  b.btnNextClick();
  EXPECT_TRUE(gDiscs.isEmpty());
  ASSERT_FALSE(env.ui.shown.isEmpty());
  EXPECT_TRUE(env.ui.shown.last().texts.join(" ").contains(gQivLang.Text(1359)));
}

TEST_F(BackupWizardTest, BackupToAnIsoImageThenRestoreFromItGoesOnAfterAFailedAlbum) {
  // A machine without a recorder: the disc becomes an image file.
  const QString iso = out.path() + "/backup.iso";
  // The answer to the wizard's save dialog.
  env.ui.fileAnswers = {iso};
  {
    TfBackup b(w.get());
    ASSERT_FALSE(b.CDBurner()->HasRecorder()) << "this test needs a machine without a recorder";
    b.btnNextClick();
    const QStringList log = Log(b.lstExportLog);
    // All three packages fit on one disc.
    ASSERT_TRUE(log.contains(delphi::Format(gQivLang.Text(1345), {1}))) << log.join("\n").toStdString();
    // The proposed image name ends in 1, while the folder inside the image ends in 0.
    ASSERT_EQ(env.ui.saveProposals.size(), 1);
    EXPECT_TRUE(env.ui.saveProposals[0].endsWith("/2026-05-17 14-30 1.iso"))
        << "the image is numbered as the log numbers the disc: " << env.ui.saveProposals[0].toStdString();
    b.btnNextClick();  // Close
  }
  QStringList files;
  // The image is read without mounting it; each path starts at the image's root.
  ASSERT_TRUE(discimage::ListFiles(iso, files));
  files.sort();
  EXPECT_EQ(files, QStringList({"/2026-05-17 14-30 0/0.pvpk", "/2026-05-17 14-30 0/1.pvpk",
                                "/2026-05-17 14-30 0/2.pvpk", "/2026-05-17 14-30 0/pictavobackup.dat"}));
  // The wizard cleaned its work folder when it closed.
  EXPECT_TRUE(QDir(GetWorkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

  // Restore: the image is read without mounting it.
  TfBackup r(w.get());
  env.ui.fileAnswers = {iso};
  // Reads the image chosen through the file answer and opens the album page.
  r.btnReadImageClick();
  ASSERT_EQ(r.PageIndex(), 2);
  ASSERT_EQ(r.PvpkList().size(), 4u);  // the backup's header and three albums
  EXPECT_EQ(r.PvpkList()[0]->InfoType, itCdRom);
  EXPECT_EQ(r.PvpkList()[2]->AlbumName, "Winter");
  // Nothing ticked: a warning, nothing done.
  env.ui.shown.clear();
  // With nothing ticked the wizard stays on the album page and shows exactly one box.
  r.btnNextClick();
  EXPECT_EQ(r.PageIndex(), 2);
  ASSERT_EQ(env.ui.shown.size(), 1);
  // Tick all three; the middle one points at a package the image does not hold.
  for (int row = 1; row <= 3; ++row) r.ToggleRow(row);
  r.ToggleRow(0);  // a header row does not tick
  // Winter's row now points at a path the image lacks, so only its import fails.
  const_cast<TPvpkInfo&>(*r.PvpkList()[2]).FileName = "/2026-05-17 14-30 0/7.pvpk";
  const int before = Albums();
  r.btnNextClick();
  EXPECT_EQ(r.PageIndex(), 3);
  // The two albums that could be read are added.
  EXPECT_EQ(Albums(), before + 2);
  const QStringList log = Log(r.lstReadLog);
  // Two log lines per album: its heading and then its result. Text 1347 means success and 1348
  // failure, and the failure in the middle does not stop the third album.
  ASSERT_EQ(log.size(), 6) << log.join("\n").toStdString();
  EXPECT_EQ(log[1], gQivLang.Text(1347));
  EXPECT_EQ(log[3], gQivLang.Text(1348));
  EXPECT_EQ(log[5], gQivLang.Text(1347));
  EXPECT_EQ(r.btnNext->text(), gQivLang.Text(1332));
}

TEST_F(BackupWizardTest, AFailedImportGoesOnWithTheNextAlbumFromADiscFolder) {
  // Packages on a "disc" folder as a mounted disc shows them; the second is damaged.
  const QString disc = out.path() + "/disc/2026-05-17 14-30 0";
  QDir().mkpath(disc);
  ASSERT_TRUE(w->ExportAlbums({1}, false, disc + "/0.pvpk"));
  // Bytes that are not a package, under an entry the index lists.
  QFile bad(disc + "/1.pvpk");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("this is no package");
  bad.close();
  ASSERT_TRUE(w->ExportAlbums({3}, false, disc + "/2.pvpk"));
  TPvpkList rows;
  seams::Files().SaveTextFile(disc + "/pictavobackup.dat", BackupIndexHeader() +
                                                               BackupIndexEntry("0.pvpk", "Summer", kTime) +
                                                               BackupIndexEntry("1.pvpk", "Autumn", kTime) +
                                                               BackupIndexEntry("2.pvpk", "Winter", kTime));
  int read = 0;
  const auto wizard = RestoreFrom(disc, read);
  ASSERT_EQ(read, 3);
  TfBackup& r = *wizard;
  // Only package rows are ticked; heading rows stay unticked.
  for (auto& row : const_cast<TPvpkList&>(r.PvpkList())) row->Checked = row->InfoType == itPvpk;
  const int before = Albums();
  r.btnNextClick();
  EXPECT_EQ(Albums(), before + 2);
  const QStringList log = Log(r.lstReadLog);
  ASSERT_EQ(log.size(), 6) << log.join("\n").toStdString();
  // The heading line names the album and the backup time through text 1346.
  EXPECT_EQ(log[0], delphi::Format(gQivLang.Text(1346), {"Summer", kTime}));
  EXPECT_EQ(QStringList({log[1], log[3], log[5]}),
            QStringList({gQivLang.Text(1347), gQivLang.Text(1348), gQivLang.Text(1347)}));
  EXPECT_FALSE(r.IsRunning());
}

TEST_F(BackupWizardTest, TheDiscTypeIsRememberedAndTheCommandOpensTheWizard) {
  {
    TfBackup b(w.get());
    // A new wizard starts on the CD size. Cancelling stores type 0 under BURNER in the settings
    // file.
    EXPECT_EQ(b.CDBurner()->CdRomSize(), CD_R_SIZE);
    b.btnCancelClick();
  }
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadInteger("BURNER", "cboCdType", -1), 0);
  env.ui.shown.clear();
  // The action is enabled directly, so RunAction reaches the wizard.
  w->Action(maTool_Backup)->setEnabled(true);
  w->RunAction(maTool_Backup);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfBackup");
  // One window is shown: the wizard, titled with text 1354.
  EXPECT_EQ(env.ui.shown[0].title, gQivLang.Text(1354));
}

TEST_F(BackupWizardTest, RestoringIntoAnEmptyCatalogueShowsTheRestoredAlbum) {
  const QString disc = out.path() + "/disc/2026-05-17 14-30 0";
  QDir().mkpath(disc);
  ASSERT_TRUE(w->ExportAlbums({3}, false, disc + "/0.pvpk"));
  seams::Files().SaveTextFile(disc + "/pictavobackup.dat",
                              BackupIndexHeader() + BackupIndexEntry("0.pvpk", "Winter", kTime));
  // The catalogue is emptied behind the data module. The tables are then refreshed and the canvas
  // reloaded, leaving the main window with no current album.
  ExecCommitted(dm->PictavoDatabase, dm->PictavoTransaction,
                {"DELETE FROM PICTURE", "DELETE FROM \"PAGE\"", "DELETE FROM ALBUM"});
  for (TIBTable* t : {&dm->ibAlbum, &dm->ibPage, &dm->ibPicture}) t->Refresh();
  w->LoadCanvas();
  ASSERT_EQ(w->FCurAlbKey, -1);

  int read = 0;
  const auto wizard = RestoreFrom(disc, read);
  ASSERT_EQ(read, 1);
  TfBackup& r = *wizard;
  // Row 0 is the backup's heading, so row 1 is the single package.
  r.ToggleRow(1);
  r.btnNextClick();
  ASSERT_EQ(Albums(), 1);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Winter");
  // After the restore the main window shows the restored album and one of its pages.
  EXPECT_EQ(w->FCurAlbKey, dm->ibAlbumALBUM_KEY->AsInteger());
  EXPECT_NE(w->FCurPageKey, -1);
}

// A copy restored again counts on from its number instead of adding a second one.
TEST_F(BackupWizardTest, ACopyRestoredAgainTakesTheNextNumber) {
  // Album 2 is renamed to the name it will be restored under, so the restore meets a name already
  // taken.
  ExecCommitted(dm->PictavoDatabase, dm->PictavoTransaction,
                {"UPDATE ALBUM SET NAME = 'Summer (2)' WHERE ALBUM_KEY = 2"});
  dm->ibAlbum.Refresh();
  const QString disc = out.path() + "/disc/2026-05-17 14-30 0";
  QDir().mkpath(disc);
  ASSERT_TRUE(w->ExportAlbums({2}, false, disc + "/0.pvpk"));
  seams::Files().SaveTextFile(disc + "/pictavobackup.dat",
                              BackupIndexHeader() + BackupIndexEntry("0.pvpk", "Summer (2)", kTime));
  QStringList questions;
  // Every dialog is answered with OK, and the question text of each TfAskMsg is kept.
  env.ui.answer = [&](QDialog* d) {
    if (auto* ask = qobject_cast<TfAskMsg*>(d)) questions << ask->lblQuestion->text();
    return int(mrOk);
  };
  int read = 0;
  const auto wizard = RestoreFrom(disc, read);
  ASSERT_EQ(read, 1);
  TfBackup& r = *wizard;
  r.ToggleRow(1);
  r.btnNextClick();
  ASSERT_EQ(questions.size(), 1);
  // The question offers "Summer (3)", counting on from the number the name already has.
  EXPECT_EQ(questions[0], delphi::Format(gQivLang.Text(1028), {"Summer (2)", "Summer (3)"}));
  dm->ibAlbum.Refresh();
  EXPECT_TRUE(dm->ibAlbum.Locate("NAME", QString("Summer (3)")));
}

TEST_F(BackupWizardTest, AnImageTheDiscCannotHoldIsToldOnceAndLeavesNothing) {
  TfBackup::SetBurnerFactory([](QWidget* o) -> TqivCDBurner* { return new TSmallDiscBurner(o); });
  const QString iso = out.path() + "/backup.iso";
  env.ui.fileAnswers = {iso};
  TfBackup b(w.get());
  ASSERT_FALSE(b.CDBurner()->HasRecorder()) << "this test needs a machine without a recorder";
  b.btnNextClick();
  // The limit is lifted before the results are checked.
  gSmallDisc.reset();
  const QStringList boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
  // One box, with the system's text for a file too large and the image's folder.
  EXPECT_TRUE(boxes[0].contains(SystemErrorText(EFBIG))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(out.path())) << boxes[0].toStdString();
  // The last log line starts with text 1343.
  EXPECT_TRUE(Log(b.lstExportLog).last().startsWith(gQivLang.Text(1343)));
  EXPECT_EQ(b.result(), int(mrOk)) << "the wizard closes after the writer's error";
  // Neither the image folder nor the work folder keeps any file.
  EXPECT_EQ(Entries(out.path()), QStringList()) << "no image, whole or partial";
  EXPECT_EQ(Entries(GetWorkFolder()), QStringList()) << "no packages or staged files";
}

// A writer that stops on an error or is ended is told in the user's words:
// what became of the disc, then the code for support; what the writer said
// goes to the log.
TEST_F(BackupWizardTest, AWriterThatStopsIsToldInTheUsersWordsWithItsCode) {
  QTemporaryDir bin;
  const QByteArray oldPath = qgetenv("PATH");
  // The folder is put first in PATH, so the script written below runs as xorriso.
  qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
  struct TCase {
    const char* what;
    TLangCode lang;
    const char* script;
    int key;
    const char* code;
  } cases[] = {
      {"ended", lcEnglish, "kill -9 $$\n", 3723, "9\u2011SIG9"},
      {"ended", lcFrench, "kill -9 $$\n", 3723, "9\u2011SIG9"},
      {"stopped on an error", lcEnglish, "echo 'xorriso : FAILURE : Cannot acquire drive' >&2\nexit 5\n", 3721, "8\u2011" "5"},
      {"stopped on an error", lcFrench, "echo 'xorriso : FAILURE : Cannot acquire drive' >&2\nexit 5\n", 3721, "8\u2011" "5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.lang == lcFrench ? " (French)" : " (English)"));
    WriteProgram(bin.path() + "/xorriso", QByteArray("#!/bin/sh\n") + c.script);
    // The language changes per case, so the expected texts are looked up in that language.
    gQivLang.SetLangCode(c.lang);
    env.ui.shown.clear();
    env.ui.fileAnswers = {out.path() + "/backup.iso"};
    TfBackup b(w.get());
    ASSERT_FALSE(b.CDBurner()->HasRecorder()) << "this test needs a machine without a recorder";
    b.btnNextClick();
    // The text expected in the box: the outcome's text, then the code through text 3724.
    const QString said = gQivLang.Text(c.key) + " " + delphi::Format(gQivLang.Text(3724), {c.code});
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(said)) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("xorriso")) << "the writer's own words are for the log";
    EXPECT_EQ(Log(b.lstExportLog).last(), gQivLang.Text(1343) + " " + said);
    EXPECT_FALSE(QFile::exists(out.path() + "/backup.iso"));
  }
  // The language and PATH are restored for the tests that follow.
  gQivLang.SetLangCode(lcEnglish);
  qputenv("PATH", oldPath);
  QFile log(GetProgramFolder() + PV_LOG_FILE);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The writer's stderr goes to the program's log file, after the two parts of the code.
  EXPECT_TRUE(log.readAll().contains("8 5: xorriso : FAILURE : Cannot acquire drive"));
}

TEST_F(BackupWizardTest, ARestoreTheWorkFolderCannotTakeIsToldOnceAndStops) {
  // An image of two packages, larger than the work folder can take.
  const QString iso = out.path() + "/backup.iso";
  const QString disc = "2026-05-17 14-30 0";
  // Two packages of 300000 bytes each, with an index that lists both.
  QDir().mkpath(out.path() + "/stage");
  for (const QString& name : {QString("0.pvpk"), QString("1.pvpk")}) {
    QFile f(out.path() + "/stage/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'p'));
  }
  seams::Files().SaveTextFile(out.path() + "/stage/pictavobackup.dat",
                              BackupIndexHeader() + BackupIndexEntry("0.pvpk", "Summer", kTime) +
                                  BackupIndexEntry("1.pvpk", "Winter", kTime));
  {
    QDialog owner;
    // The real writer builds the image directly. The test waits up to 60 seconds for its
    // completion callback and then removes the writer's burn area.
    TqivCDBurner writer(&owner);
    bool ended = false;
    writer.OnProcessCompleted = [&ended](TqivCDBurner*, int) { ended = true; };
    writer.SetImageFile(iso);
    for (const QString& name : {QString("0.pvpk"), QString("1.pvpk"), QString("pictavobackup.dat")})
      ASSERT_TRUE(writer.AddFile(out.path() + "/stage/" + name, disc));
    writer.StartBurn();
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 60000));
    ASSERT_TRUE(QFile::exists(iso));
    QDir(writer.BurnArea()).removeRecursively();
  }
  TfBackup r(w.get());
  env.ui.fileAnswers = {iso};
  r.btnReadImageClick();
  // The heading and two package rows.
  ASSERT_EQ(r.PvpkList().size(), 3u);
  r.ToggleRow(1);
  r.ToggleRow(2);
  const int before = Albums();
  {
    // A limit of 100000 bytes is smaller than either package, so copying the first one into the
    // work folder fails.
    TFileSizeLimit full(100000);
    r.btnNextClick();
  }
  const QStringList boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
  // The box gives the system's no-space text and the work folder.
  EXPECT_TRUE(boxes[0].contains(SystemErrorText(ENOSPC))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(QDir::cleanPath(GetWorkFolder()))) << boxes[0].toStdString();
  // The first album's heading and failure are logged, and the second album is never tried.
  EXPECT_EQ(Log(r.lstReadLog), QStringList({delphi::Format(gQivLang.Text(1346), {"Summer", kTime}), gQivLang.Text(1348)}))
      << "the restore stops at the first refusal";
  EXPECT_EQ(Albums(), before);
  // The work folder keeps no part of the package that failed.
  EXPECT_EQ(Entries(GetWorkFolder()), QStringList()) << "no partial package";
  EXPECT_FALSE(r.IsRunning());
}

// With no disc drive to read, the restore list stays empty and the message
// is read over it: it says where the button for a disc image is, on the
// page the wizard goes back to, in the words that page shows.
TEST_F(BackupWizardTest, NoReadableDriveTellsWhereTheImageButtonIs) {
  QStringList drives;
  // Needs a machine with no disc drive; it skips otherwise.
  if (fu_GetDriveList(dtCdRom, drives)) GTEST_SKIP() << "this machine has a disc drive";
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    SCOPED_TRACE(lang == lcFrench ? "French" : "English");
    gQivLang.SetLangCode(lang);
    TfBackup b(w.get());
    b.show();
    QString told;
    bool buttonShownMeanwhile = true;
    // The box's words are kept with word joiners (U+2060) removed. Whether the image button was
    // visible is read while the box is showing.
    env.ui.answer = [&](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) {
        told = box->lblWarning->text().remove(QChar(0x2060));
        buttonShownMeanwhile = b.btnReadImage->isVisibleTo(&b);
      }
      return int(mrOk);
    };
    b.radModeRead->setChecked(true);
    b.btnNextClick();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_FALSE(buttonShownMeanwhile) << "read over the list, where the button is not";
    // After the box the wizard is back on the mode page, where the image button is visible.
    EXPECT_EQ(b.PageIndex(), 1);
    EXPECT_TRUE(b.btnReadImage->isVisibleTo(&b));
    // The message names that button and the read-mode choice in the words they show.
    for (const QString& words : {b.btnReadImage->text(), b.radModeRead->text()})
      EXPECT_TRUE(told.contains(words)) << words.toStdString() << " in " << told.toStdString();
  }
  gQivLang.SetLangCode(lcEnglish);
}
