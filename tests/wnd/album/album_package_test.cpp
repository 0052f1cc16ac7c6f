// Album packages on real catalogues, real JPEG files and real ZIP archives:
// the package's layout, a round trip into a fresh catalogue, name clashes,
// old packages, and hostile packages that must leave nothing behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <zip.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PassCode.h"
#include "lib/app/PendingImages.h"
#include "lib/app/ZipUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/FileWrites.h"
#include "platform/ProgramLocale.h"
#include "platform/Seams.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"
#include "support/ZipCraft.h"
#include "wnd/album/AlbumPackage.h"

namespace {

// Every entry of an archive and its bytes.
QMap<QString, QByteArray> archiveEntries(const QString& archive) {
  QMap<QString, QByteArray> out;
  int err = 0;
  // Any open error gives an empty map, so a test on an unreadable archive sees no entries instead
  // of stopping here.
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    // Each entry is read whole into a buffer of its stated size; names are the keys, so a repeated
    // name keeps the entry read last.
    QByteArray data(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.insert(QString::fromUtf8(st.name), data);
  }
  zip_discard(za);
  return out;
}

// An archive of the given entries, as a package writer would leave it.
void writeArchive(const QString& archive, const QMap<QByteArray, QByteArray>& entries) {
  // Removed first and opened with truncate, so each case of a loop can rewrite the same path.
  QFile::remove(archive);
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    char* copy = static_cast<char*>(malloc(size_t(it.value().size()) + 1));
    memcpy(copy, it.value().constData(), size_t(it.value().size()));
    // The copy is handed to libzip with freep set to 1, so libzip frees it and the test does not.
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(it.value().size()), 1);
    // ZIP_FL_ENC_RAW stores the name bytes as given, so names that climb out with ".." or start
    // with "/" reach the archive unchanged.
    ASSERT_GE(zip_file_add(za, it.key().constData(), src, ZIP_FL_ENC_RAW), 0) << it.key().constData();
  }
  // libzip writes the archive out at zip_close, so this is the call whose failure means no
  // archive.
  ASSERT_EQ(zip_close(za), 0);
}

// A small picture of one flat colour made with the program's own encoder, so every picture in a
// package is a valid JPEG.
QByteArray jpeg(int w, int h, QRgb color) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  return jpegcodec::Encode(img);
}

QStringList filesBelow(const QString& folder) {
  QStringList out;
  // Hidden files are included so that the checks for an empty folder see every leftover.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

struct TRow {
  QVariantList values;
};

// Tests call open() again to start over in a new program folder, so the environment and the data
// module are held by pointer and replaced together.
class AlbumPackageTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  void TearDown() override {
    // Released in the reverse order of creation.
    dm.reset();
    env.reset();
  }
  // A new program folder with its own catalogue.
  void open(const QStringList& extra = {}, const char* language = "ENGLISH") {
    dm.reset();
    env.reset();
    env = std::make_unique<TTestEnv>();
    env->writeMachineKey(language);
    // Key generators start at 100, 200, 300 and 400, so imported rows get 101, 201, 301 and 401
    // onward and cannot be mistaken for the source's small keys.
    QStringList sql = {"SET GENERATOR GEN_ALBUM TO 100", "SET GENERATOR GEN_PAGE TO 200",
                       "SET GENERATOR GEN_PICTURE TO 300", "SET GENERATOR GEN_TAG TO 400"};
    // The extra statements run after the generators are set, letting a test reshape a column
    // before the data module opens.
    MakeTestCatalogue(*env, sql + extra);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
  }
  void image(const QString& name, QRgb color = 0xFF3366) {
    WriteTextFile(GetImageFilePath(name), jpeg(40, 30, color));
  }
  // The source album of most tests: accents, line breaks, a pass code, a
  // background, two pictures written in reverse key order, tags on one.
  void sourceAlbum() {
    // The stored form is kept so tests can compare what the package carries and what the import
    // stores.
    FHash = HashPassCode("secret");
    // CR LF pairs inside the album and page descriptions are built with ASCII_CHAR, so the line
    // break is real bytes in the column.
    RunTestSql(gDatabasePath,
               {"INSERT INTO ALBUM VALUES (7, 'Été à Noël', 'ligne 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'ligne 2', 'Voyages', 'F', '" +
                    FHash + "', 'F', '2007-03-15')",
                "INSERT INTO \"PAGE\" VALUES (12, 7, 2, 'Seconde', NULL, 'F', NULL, NULL, 16777215)",
                "INSERT INTO \"PAGE\" VALUES (11, 7, 1, 'Plage', 'bg.jpg', 'T', 'Sable' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'chaud', "
                "'2007-03-15', 15532031)",
                "INSERT INTO PICTURE VALUES (22, 11, 'p2.jpg', 10, 20, 30, 40, 'Deuxième', 'Moi', 'Nice', NULL, 'F', 0, "
                "NULL, 'Frame1', 1, 2, 3, 4, 5, 'F')",
                "INSERT INTO PICTURE VALUES (21, 11, 'p1.jpg', 1, 2, 3, 4, 'Première', 'Lui', 'Sète', '2007-03-16', 'T', 31, "
                "'Très bien', NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                "INSERT INTO TAG VALUES ('EXIF', 31, 2, 'Model', NULL, NULL, NULL, 'Boîtier')",
                "INSERT INTO TAG VALUES ('EXIF', 31, 1, 'FNumber', NULL, 2.8, NULL, NULL)",
                "INSERT INTO TAG VALUES ('IPTC', 31, 1, 'City', NULL, NULL, NULL, 'Sète')",
                "INSERT INTO TAG VALUES ('EXIF', 99, 1, 'Other', NULL, NULL, NULL, 'not exported')"});
    // Each file gets its own colour, so the three pictures differ in content.
    image("bg.jpg", 0x00FF00);
    image("p1.jpg", 0xFF0000);
    image("p2.jpg", 0x0000FF);
  }
  // EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns void.
  QString exportSource() {
    const QString file = FOut.path() + "/album.pvpk";
    EXPECT_TRUE(WriteAlbumPackage({7}, false, file, false, nullptr));
    return file;
  }
  int count(const QString& table) { return QueryTestScalar(gDatabasePath, "SELECT COUNT(*) FROM " + table).toInt(); }
  QVariant scalar(const QString& select) { return QueryTestScalar(gDatabasePath, select); }
  QStringList messages() const {
    QStringList out;
    for (const auto& s : env->ui.shown) out << s.className + ": " + s.texts.join(" | ");
    return out;
  }

  std::unique_ptr<TTestEnv> env;
  std::unique_ptr<TDM> dm;
  QTemporaryDir FOut;
  QString FHash;
};

}  // namespace

// The test name promises the bytes of each table; every expected string below spells out header
// row, separators and line ends.
TEST_F(AlbumPackageTest, PackageLayoutByteForByte) {
  sourceAlbum();
  // A chosen name with another extension is left alone: the package takes .pvpk.
  const QString chosen = FOut.path() + "/mine.txt";
  WriteTextFile(chosen, "keep me");
  ASSERT_TRUE(WriteAlbumPackage({7}, false, chosen, false, nullptr)) << messages().join("\n").toStdString();
  EXPECT_EQ(ReadTextFile(chosen), "keep me");
  // The package is read at mine.pvpk, the chosen name with its extension swapped.
  const QMap<QString, QByteArray> e = archiveEntries(FOut.path() + "/mine.pvpk");
  // QMap sorts the names, so entries starting with "~" come after the pictures; the tag of key 99
  // belongs to no exported picture and has no entry.
  EXPECT_EQ(e.keys(), QStringList({"bg.jpg", "p1.jpg", "p2.jpg", "~album.dat", "~packname.cfg", "~page.dat",
                                   "~picture.dat", "~tag.dat"}));
  EXPECT_EQ(e["~packname.cfg"], QByteArray("VERSION=3.3\r\n"));
  // Each table is a header row, then one row per record; every field ends with "|%|", rows end
  // with CR LF, a CR LF inside a text becomes "|^|", and a date is written after the "**^^**"
  // marker as year, month and day digits.
  EXPECT_EQ(QString::fromUtf8(e["~album.dat"]),
            "ALBUM_KEY|%|NAME|%|DESCRIPTION|%|ALBUMTHEME|%|ASKPASS|%|PASSWORD|%|READONLY|%|LASTMODIF|%|\r\n"
            "7|%|Été à Noël|%|ligne 1|^|ligne 2|%|Voyages|%|F|%|" + FHash + "|%|F|%|**^^**20070315|%|\r\n");
  // Pages follow ORDER; a null date is not left empty but written as one fixed value, while a null
  // text or background path is an empty field.
  EXPECT_EQ(QString::fromUtf8(e["~page.dat"]),
            "PAGE_KEY|%|PAGEALBUM_KEY|%|ORDER|%|NAME|%|BGPICTPATH|%|BGPICTSTRECH|%|DESCRIPTION|%|PAGEDATE|%|BGCOLOR|%|\r\n"
            "11|%|7|%|1|%|Plage|%|bg.jpg|%|T|%|Sable|^|chaud|%|**^^**20070315|%|15532031|%|\r\n"
            "12|%|7|%|2|%|Seconde|%||%|F|%||%|**^^**18991230|%|16777215|%|\r\n");
  // Picture 21 comes before 22 though 22 was inserted first; picture 21's null columns are empty
  // fields.
  EXPECT_EQ(QString::fromUtf8(e["~picture.dat"]),
            "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|TOP|%|LEFT|%|HEIGHT|%|WIDTH|%|DESCRIPTION|%|BY|%|PLACE|%|DATE|%|"
            "SHOWDATE|%|PICTTAG_KEY|%|COMMENT|%|FRAME|%|DESCCOLOR|%|TITLECOLOR|%|VALUECOLOR|%|DROPCOLOR|%|"
            "BORDERCOLOR|%|PERSOCOLOR|%|\r\n"
            "21|%|11|%|p1.jpg|%|1|%|2|%|3|%|4|%|Première|%|Lui|%|Sète|%|**^^**20070316|%|T|%|31|%|Très bien|%||%||%|"
            "|%||%||%||%||%|\r\n"
            "22|%|11|%|p2.jpg|%|10|%|20|%|30|%|40|%|Deuxième|%|Moi|%|Nice|%|**^^**18991230|%|F|%|0|%||%|Frame1|%|1|%|"
            "2|%|3|%|4|%|5|%|F|%|\r\n");
  // The tags come out sorted by type, key and order, not as inserted (Model was inserted first);
  // an empty float is an empty field and 2.8 keeps a dot as decimal separator.
  EXPECT_EQ(QString::fromUtf8(e["~tag.dat"]),
            "TAG_TYPE|%|TAG_KEY|%|TAG_ORDER|%|TAG_CODE|%|VAL_INTEGER|%|VAL_FLOAT|%|VAL_DATETIME|%|VAL_TEXT|%|\r\n"
            "EXIF|%|31|%|1|%|FNumber|%||%|2.8|%|**^^**18991230|%||%|\r\n"
            "EXIF|%|31|%|2|%|Model|%||%||%|**^^**18991230|%|Boîtier|%|\r\n"
            "IPTC|%|31|%|1|%|City|%||%||%|**^^**18991230|%|Sète|%|\r\n");
  QFile p1(GetImageFilePath("p1.jpg"));
  ASSERT_TRUE(p1.open(QIODevice::ReadOnly));
  // A picture entry is the image file's bytes unchanged.
  EXPECT_EQ(e["p1.jpg"], p1.readAll());
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  // The work folder holds nothing once the package is written.
  EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
}

TEST_F(AlbumPackageTest, ExportReportsMissingFilesAndUnknownAlbums) {
  sourceAlbum();
  QFile::remove(GetImageFilePath("bg.jpg"));
  const QString file = FOut.path() + "/a.pvpk";
  // A missing background: the package is written, the album reported.
  EXPECT_TRUE(WriteAlbumPackage({7}, false, file, false, nullptr));
  ASSERT_EQ(env->ui.shown.size(), 1);
  EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains("Été à Noël"));
  EXPECT_TRUE(archiveEntries(file).contains("~page.dat"));
  EXPECT_FALSE(archiveEntries(file).contains("bg.jpg"));

  // An existing package is replaced only when the user agrees.
  env->ui.shown.clear();
  env->ui.answer = [](QDialog*) { return int(mrNo); };
  // The missing background is reported again before the question about the existing package; No
  // makes the call return false.
  EXPECT_FALSE(WriteAlbumPackage({7}, false, file, false, nullptr));
  ASSERT_EQ(env->ui.shown.size(), 2);  // the missing file, then the question
  EXPECT_EQ(env->ui.shown[1].className, "TfAskMsg");
  env->ui.answer = [](QDialog*) { return int(mrOk); };
  EXPECT_TRUE(WriteAlbumPackage({7}, false, file, false, nullptr));

  env->ui.shown.clear();
  // One unknown key fails the whole export: no file is left and the last message carries
  // dictionary text 941.
  EXPECT_FALSE(WriteAlbumPackage({7, 12345}, false, FOut.path() + "/b.pvpk", false, nullptr));
  EXPECT_FALSE(QFile::exists(FOut.path() + "/b.pvpk"));
  EXPECT_TRUE(messages().last().contains(gQivLang.Text(941)));
}

TEST_F(AlbumPackageTest, RoundTripIntoAFreshCatalogue) {
  sourceAlbum();
  const QString package = exportSource();
  const QString copy = FOut.path() + "/moved.pvpk";
  ASSERT_TRUE(QFile::copy(package, copy));
  open();  // another installation
  const TImportOutcome out = ReadAlbumPackage(copy, false, true, nullptr);
  ASSERT_TRUE(out.Result) << messages().join("\n").toStdString();
  EXPECT_EQ(out.AlbumsImported, 1);
  EXPECT_EQ(out.PagesImported, 2);
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();

  // New keys, links rebuilt, texts and accents intact.
  EXPECT_EQ(out.LastAlbumKey, 101);
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 101").toString(), "Été à Noël");
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM ALBUM WHERE ALBUM_KEY = 101").toString(), "ligne 1\r\nligne 2");
  EXPECT_EQ(scalar("SELECT LASTMODIF FROM ALBUM WHERE ALBUM_KEY = 101").toDate(), QDate(2007, 3, 15));
  // The pass code travels as stored and still opens the album.
  const QString stored = scalar("SELECT PASSWORD FROM ALBUM WHERE ALBUM_KEY = 101").toString();
  EXPECT_EQ(stored, FHash);
  EXPECT_TRUE(CheckPassCode("secret", stored));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"PAGE\" WHERE PAGEALBUM_KEY = 101").toInt(), 2);
  // Page 11, the lower key and first in order, becomes 201.
  EXPECT_EQ(scalar("SELECT NAME FROM \"PAGE\" WHERE PAGE_KEY = 201").toString(), "Plage");
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM \"PAGE\" WHERE PAGE_KEY = 201").toString(), "Sable\r\nchaud");
  EXPECT_EQ(scalar("SELECT BGPICTPATH FROM \"PAGE\" WHERE PAGE_KEY = 201").toString(), "bg.jpg");
  EXPECT_EQ(scalar("SELECT BGCOLOR FROM \"PAGE\" WHERE PAGE_KEY = 201").toInt(), 15532031);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = 201").toInt(), 2);
  // Pictures in key order: p1 first.
  EXPECT_EQ(scalar("SELECT PICTPATH FROM PICTURE WHERE PICT_KEY = 301").toString(), "p1.jpg");
  EXPECT_EQ(scalar("SELECT PLACE FROM PICTURE WHERE PICT_KEY = 301").toString(), "Sète");
  EXPECT_EQ(scalar("SELECT \"DATE\" FROM PICTURE WHERE PICT_KEY = 301").toDate(), QDate(2007, 3, 16));
  // Picture 21's tag key 31 becomes the new tag key 401, while picture 22's 0 stays 0: zero means
  // no tags and is not renumbered.
  EXPECT_EQ(scalar("SELECT PICTTAG_KEY FROM PICTURE WHERE PICT_KEY = 301").toInt(), 401);
  EXPECT_EQ(scalar("SELECT PICTTAG_KEY FROM PICTURE WHERE PICT_KEY = 302").toInt(), 0);
  EXPECT_TRUE(scalar("SELECT \"DATE\" FROM PICTURE WHERE PICT_KEY = 302").isNull());
  // Picture 22's colour columns survive, down to its border colour 5.
  EXPECT_EQ(scalar("SELECT BORDERCOLOR FROM PICTURE WHERE PICT_KEY = 302").toInt(), 5);
  // Tags renumbered under the new key, in file order, each keeping its type.
  EXPECT_EQ(count("TAG"), 3);
  EXPECT_EQ(scalar("SELECT VAL_TEXT FROM TAG WHERE TAG_TYPE = 'EXIF' AND TAG_KEY = 401 AND TAG_ORDER = 2").toString(),
            "Boîtier");
  EXPECT_DOUBLE_EQ(
      scalar("SELECT VAL_FLOAT FROM TAG WHERE TAG_TYPE = 'EXIF' AND TAG_KEY = 401 AND TAG_ORDER = 1").toDouble(), 2.8);
  // City was order 1 under IPTC in the source; under the new key it comes third in file order.
  EXPECT_EQ(scalar("SELECT VAL_TEXT FROM TAG WHERE TAG_TYPE = 'IPTC' AND TAG_KEY = 401 AND TAG_ORDER = 3").toString(),
            "Sète");
  // The fresh images folder receives the three files under their own names, since none clash
  // there.
  EXPECT_EQ(filesBelow(GetImagesFolder()), QStringList({"bg.jpg", "p1.jpg", "p2.jpg"}));
  // A thumbnail can be made from the placed file under the new key.
  EXPECT_FALSE(dm->GetThumbnail(301, "P", GetImageFilePath("p1.jpg")).isNull());
  EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
}

TEST_F(AlbumPackageTest, ThreeImportsTakeNumberedNamesAndNewFiles) {
  sourceAlbum();
  const QString copy = FOut.path() + "/moved.pvpk";
  ASSERT_TRUE(QFile::copy(exportSource(), copy));
  open();
  // All three imports succeed on the same package; the second and third meet a name already taken.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadAlbumPackage(copy, false, true, nullptr).Result);
  TIBQuery q;
  q.SetDatabase(&dm->PictavoDatabase);
  q.SetSQL("SELECT NAME FROM ALBUM ORDER BY ALBUM_KEY");
  q.Open();
  QStringList names;
  for (q.First(); !q.Eof(); q.Next()) names << q.Fields(0)->AsString();
  // Copies are numbered from 2.
  EXPECT_EQ(names, QStringList({"Été à Noël", "Été à Noël (2)", "Été à Noël (3)"}));
  // Each clash was asked about, with the old and the new name.
  ASSERT_EQ(env->ui.shown.size(), 2);
  EXPECT_TRUE(env->ui.shown[1].texts.join(" ").contains("Été à Noël (3)"));
  // Every import placed files of its own.
  EXPECT_EQ(count("PICTURE"), 6);
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT PICTPATH) FROM PICTURE").toInt(), 6);
  EXPECT_EQ(filesBelow(GetImagesFolder()).size(), 9);
  q.Close();
  q.SetSQL("SELECT PICTPATH FROM PICTURE");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) EXPECT_TRUE(QFile::exists(GetImageFilePath(q.Fields(0)->AsString())));

  // Declined: the album is passed over, nothing is written, the result says so.
  env->ui.answer = [](QDialog*) { return int(mrNo); };
  const TImportOutcome declined = ReadAlbumPackage(copy, false, true, nullptr);
  EXPECT_FALSE(declined.Result);
  EXPECT_FALSE(declined.Failed);
  EXPECT_EQ(count("ALBUM"), 3);
}

TEST_F(AlbumPackageTest, ClashNamesStayWithinTheColumn) {
  const QString forty(40, QLatin1Char('x'));
  QSet<QString> taken = {forty};
  auto exists = [&](const QString& n) { return taken.contains(n); };
  // A name at the column's 40 characters is cut to make room: 36 letters plus " (2)" is 40, and "
  // (10)", one character longer, cuts it to 35.
  EXPECT_EQ(FreeAlbumName(forty, 40, exists), QString(36, 'x') + " (2)");
  taken << QString(36, 'x') + " (2)";
  EXPECT_EQ(FreeAlbumName(forty, 40, exists), QString(36, 'x') + " (3)");
  for (int n = 3; n < 10; ++n) taken << QString(36, 'x') + QString(" (%1)").arg(n);
  EXPECT_EQ(FreeAlbumName(forty, 40, exists), QString(35, 'x') + " (10)");
  EXPECT_EQ(FreeAlbumName("Short", 40, exists), "Short (2)");

  // A copy the rule numbered (its album without the number is there) counts
  // on from the first free number; any other " (n)" is part of the name.
  const struct {
    QStringList taken;
    const char* name;
    const char* free;
  } numbered[] = {
      {{"Summer", "Summer (2)"}, "Summer", "Summer (3)"},
      {{"Summer", "Summer (2)"}, "Summer (2)", "Summer (3)"},
      {{"Summer (2)"}, "Summer (2)", "Summer (2) (2)"},
      {{"Holidays (2019)"}, "Holidays (2019)", "Holidays (2019) (2)"},
      {{"Set", "Set (12)", "Set (2)"}, "Set (12)", "Set (3)"},
      {{"Set (12)", "Set (2)"}, "Set (12)", "Set (12) (2)"},
      {{"Top", "Top (1)"}, "Top (1)", "Top (1) (2)"},  // the rule numbers copies from 2
      {{"(2)"}, "(2)", "(2) (2)"},                      // nothing before the number: it is the name
  };
  // Each case has its own set of taken names, so no case depends on another.
  for (const auto& c : numbered) {
    const QSet<QString> names(c.taken.begin(), c.taken.end());
    EXPECT_EQ(FreeAlbumName(c.name, 40, [&](const QString& n) { return names.contains(n); }), QString(c.free))
        << c.name << " beside " << c.taken.join(", ").toStdString();
  }
  // Through an import: a year kept, a copy counted on.
  RunTestSql(gDatabasePath, {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (8, 'Holidays (2019)')",
                             "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (9, 'Summer')",
                             "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (10, 'Summer (2)')"});
  const QString years = FOut.path() + "/years.pvpk";
  // Both exported albums clash when read back into the same catalogue.
  ASSERT_TRUE(WriteAlbumPackage({8, 10}, false, years, false, nullptr));
  ASSERT_TRUE(ReadAlbumPackage(years, false, true, nullptr).Result);
  // "Holidays (2019)" has no plain "Holidays" beside it, so its number is part of the name;
  // "Summer (2)" has "Summer", so it counts on to the first free number, 3.
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 101").toString(), "Holidays (2019) (2)");
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 102").toString(), "Summer (3)");
  // Emptied so that the next step starts from a single album.
  RunTestSql(gDatabasePath, {"DELETE FROM ALBUM"});

  // Through an import: a 40-character name imported twice.
  RunTestSql(gDatabasePath, {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (7, '" + forty + "')"});
  const QString file = exportSource();
  ASSERT_TRUE(ReadAlbumPackage(file, false, true, nullptr).Result);
  // 103 because the album generator carries on after the 101 and 102 given above.
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 103").toString(), QString(36, 'x') + " (2)");
}

TEST_F(AlbumPackageTest, OlderPackagesAreReadWithoutTagsAndTheirKeysRenewed) {
  image("old.jpg");
  // Album 5 has a pass code in clear and album 6 none; the tables carry only some of their
  // columns, as older packages do.
  const QByteArray album =
      "ALBUM_KEY|%|NAME|%|PASSWORD|%|\r\n5|%|Ancien|%|clair|%|\r\n6|%|Autre|%||%|\r\n";
  const QByteArray page = "PAGE_KEY|%|PAGEALBUM_KEY|%|ORDER|%|NAME|%|\r\n9|%|5|%|1|%|P1|%|\r\n";
  // Tag key 7 is taken in this catalogue by another picture's tags.
  const QByteArray picture =
      "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|PICTTAG_KEY|%|\r\n3|%|9|%|old.jpg|%|7|%|\r\n";
  RunTestSql(gDatabasePath, {"INSERT INTO TAG VALUES ('EXIF', 7, 1, 'Model', NULL, NULL, NULL, 'mine')"});
  // One dotted and one plain version string; both must be read as packages with no tag table.
  for (const char* version : {"3.2", "101000"}) {
    SCOPED_TRACE(version);
    const QString file = FOut.path() + "/old.pvpk";
    writeArchive(file, {{"~album.dat", album},
                        {"~page.dat", page},
                        {"~picture.dat", picture},
                        {"~packname.cfg", QByteArray("VERSION=") + version + "\r\n"},
                        {"old.jpg", jpeg(10, 10, 0x123456)}});
    // Counted again each round, since every round adds two albums.
    const int albums = count("ALBUM");
    const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
    ASSERT_TRUE(out.Result) << messages().join("\n").toStdString();
    EXPECT_EQ(count("ALBUM"), albums + 2);
    // The package's two albums take consecutive keys, so the first is one below the last.
    const int key = out.LastAlbumKey - 1;  // the first album of the package
    EXPECT_EQ(scalar(QString("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "Ancien");
    // A clear pass code of an old package is hashed on the way in.
    const QString stored = scalar(QString("SELECT PASSWORD FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString();
    EXPECT_TRUE(IsPassCodeHash(stored));
    EXPECT_TRUE(CheckPassCode("clair", stored));
    // No tag rows come, and the picture's tag key is a new one.
    EXPECT_EQ(count("TAG"), 1);
    // The picture's old tag key 7 is not kept, since here it would point at this catalogue's own
    // tag.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PICTURE WHERE PICTTAG_KEY = 7").toInt(), 0);
    // The new tag key comes from the tag generator set to 400.
    EXPECT_GT(scalar("SELECT MAX(PICTTAG_KEY) FROM PICTURE").toInt(), 400);
  }
}

TEST_F(AlbumPackageTest, OnlyTheTickedAlbumsComeAndThePassedOverFirstMakesTheResultFalse) {
  RunTestSql(gDatabasePath, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, LASTMODIF) VALUES (7, 'Un', '2007-03-15')",
                             "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (8, 'Deux')"});
  const QString file = FOut.path() + "/two.pvpk";
  ASSERT_TRUE(WriteAlbumPackage({7, 8}, false, file, false, nullptr));
  open();
  TAlbumCheckRequest seen;
  // Stands in for the list the user ticks: it records what is offered and ticks album 8 only.
  SetAlbumCheckList([&](const TAlbumCheckRequest& r) {
    seen = r;
    return QList<int>{8};
  });
  const TImportOutcome out = ReadAlbumPackage(file, false, false, nullptr);
  // Cleared at once, so later imports do not call a lambda whose captures belong to this test.
  SetAlbumCheckList(nullptr);
  // Album 7, the first in the package, was passed over: the result is false although one album
  // came and nothing failed.
  EXPECT_FALSE(out.Result);
  EXPECT_FALSE(out.Failed);
  EXPECT_EQ(out.AlbumsImported, 1);
  EXPECT_EQ(seen.Title, gQivLang.Text(197));
  ASSERT_EQ(seen.Rows.size(), 2);
  EXPECT_EQ(seen.Rows[0].first, 7);
  // An album with a last change shows it in brackets in the program locale's short form; an album
  // without one shows its name alone.
  EXPECT_EQ(seen.Rows[0].second, "Un [" + ProgramLocale().toString(QDate(2007, 3, 15), QLocale::ShortFormat) + "]");
  EXPECT_EQ(seen.Rows[1].second, "Deux");
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM").toString(), "Deux");

  // Closing the list imports nothing.
  SetAlbumCheckList([](const TAlbumCheckRequest&) { return QList<int>(); });
  // Ticking nothing gives a true result and imports no album.
  EXPECT_TRUE(ReadAlbumPackage(file, false, false, nullptr).Result);
  SetAlbumCheckList(nullptr);
  EXPECT_EQ(count("ALBUM"), 1);
}

TEST_F(AlbumPackageTest, HostilePackagesAreRefusedAndLeaveNothing) {
  const QByteArray album = "ALBUM_KEY|%|NAME|%|\r\n5|%|Piège|%|\r\n";
  const QByteArray page = "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|P|%|bg.jpg|%|\r\n";
  const QByteArray picture = "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|a.jpg|%|\r\n";
  const QByteArray tag = "TAG_TYPE|%|TAG_KEY|%|\r\n";
  const QByteArray version = "VERSION=3.3\r\n";
  const QByteArray pic = jpeg(10, 10, 0xABCDEF);
  using Entries = QMap<QByteArray, QByteArray>;
  const Entries good = {{"~album.dat", album}, {"~page.dat", page},   {"~picture.dat", picture},
                        {"~tag.dat", tag},     {"~packname.cfg", version}, {"bg.jpg", pic}, {"a.jpg", pic}};
  // Each case starts from the good package and changes or drops exactly one entry.
  auto with = [&](const QByteArray& key, const QByteArray& value) {
    Entries e = good;
    e[key] = value;
    return e;
  };
  auto without = [&](const QByteArray& key) {
    Entries e = good;
    e.remove(key);
    return e;
  };
  struct Case {
    const char* what;
    Entries entries;
  };
  // A folder beside the program's folders; no case may write a file into it.
  const QString outside = FOut.path() + "/outside";
  QDir().mkpath(outside);
  // The cases: entry names that climb out or are absolute, table values that are paths, a lone LF
  // inside a value, a tag table short of fields or missing, a version file missing, too old or
  // without its line, and a picture that unpacks past the limit.
  const QList<Case> cases = {
      {"entry climbing out", with("../../../../outside/evil.jpg", pic)},
      {"absolute entry", with((outside + "/evil.jpg").toUtf8(), pic)},
      {"path in a picture name",
       with("~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|../../outside/a.jpg|%|\r\n")},
      {"absolute background",
       with("~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|P|%|" + (outside + "/bg.jpg").toUtf8() +
                             "|%|\r\n")},
      {"lone line feed in a value",
       with("~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|a\nb|%|bg.jpg|%|\r\n")},
      {"damaged tag table", with("~tag.dat", "TAG_TYPE|%|TAG_KEY|%|\r\nEXIF|%|\r\n")},
      {"missing tag table", without("~tag.dat")},
      {"missing version file", without("~packname.cfg")},
      {"version too old", with("~packname.cfg", "VERSION=0.9\r\n")},
      {"no version line", with("~packname.cfg", "NAME=x\r\n")},
      {"zip bomb", with("a.jpg", QByteArray(8 * 1024 * 1024, '\0'))},
  };
  // 4 MiB: the 8 MiB picture of the bomb case is over it, while the good package is far under.
  SetZipExtractLimit(4 * 1024 * 1024);
  const QStringList home = filesBelow(env->home());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env->ui.shown.clear();
    const QString file = FOut.path() + "/hostile.pvpk";
    writeArchive(file, c.entries);
    const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
    EXPECT_FALSE(out.Result);
    EXPECT_TRUE(out.Failed);
    // One message per refused package, no more.
    EXPECT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
    EXPECT_EQ(count("ALBUM"), 0);
    EXPECT_EQ(count("\"PAGE\""), 0);
    EXPECT_EQ(count("PICTURE"), 0);
    EXPECT_TRUE(filesBelow(outside).isEmpty());
    EXPECT_TRUE(filesBelow(GetImagesFolder()).isEmpty());
    EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
  }
  // Overlapping entries: two names over one stream.
  const QString file = FOut.path() + "/overlap.pvpk";
  // bg.jpg and a.jpg both point at block 5, the one picture.
  WriteTextFile(file, rawArchive({album, page, picture, tag, version, pic},
                                 {{"~album.dat", 0}, {"~page.dat", 1}, {"~picture.dat", 2}, {"~tag.dat", 3},
                                  {"~packname.cfg", 4}, {"bg.jpg", 5}, {"a.jpg", 5}}));
  // Refused although every entry's bytes agree with its checksum: two names over one stream are
  // enough.
  EXPECT_TRUE(ReadAlbumPackage(file, false, true, nullptr).Failed);
  EXPECT_EQ(count("ALBUM"), 0);
  // The limit is cleared before the good package, whose import must not depend on it.
  SetZipExtractLimit(-1);

  // The good package itself goes in.
  writeArchive(FOut.path() + "/good.pvpk", good);
  EXPECT_TRUE(ReadAlbumPackage(FOut.path() + "/good.pvpk", false, true, nullptr).Result) << messages().join("\n").toStdString();
  EXPECT_EQ(count("PICTURE"), 1);
}

// A damaged package is refused in the user's language, each way of being
// damaged with its own text, the file named in the language's quotes.
TEST_F(AlbumPackageTest, EachDamagedPackageIsRefusedInTheUsersWords) {
  const QByteArray pic = jpeg(10, 10, 0xABCDEF);
  const QMap<QByteArray, QByteArray> good = {
      {"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Plage|%|\r\n"},
      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|P|%||%|\r\n"},
      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|a.jpg|%|\r\n"},
      {"~tag.dat", "TAG_TYPE|%|TAG_KEY|%|\r\n"},
      {"~packname.cfg", "VERSION=3.3\r\n"},
      {"a.jpg", pic}};
  // One good package, read into memory and spoilt in a new way for each case.
  const QString whole = FOut.path() + "/whole.pvpk";
  writeArchive(whole, good);
  QFile f(whole);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // 100 bytes, far below what the whole package unpacks to.
  const qint64 limit = 100;
  struct TCase {
    const char* what;
    TZipDamage damage;  // zdSpoiltEntry with no entry: the whole package, past the limit
    const char* entry;
    int key;
  } cases[] = {
      {"empty file", zdEmpty, "", 3700},
      {"not an archive", zdNotAnArchive, "", 3701},
      {"cut in half", zdCutInHalf, "", 3702},
      {"a picture that fails its checksum", zdSpoiltEntry, "a.jpg", 3704},
      {"too large", zdSpoiltEntry, "", 3705},
  };
  for (const char* language : {"ENGLISH", "FRENCH"}) {
    // Each language starts from a new program folder with that language.
    open({}, language);
    const bool french = QString(language) == "FRENCH";
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + language);
      const QString file = FOut.path() + "/damaged.pvpk";
      const bool tooLarge = c.key == 3705;
      // The too-large case writes the package unchanged; only the limit makes it fail.
      WriteTextFile(file, tooLarge ? bytes : damagedArchive(bytes, c.damage, c.entry));
      if (tooLarge) SetZipExtractLimit(limit);
      env->ui.shown.clear();
      const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
      // Cleared before any check, because a failed ASSERT below would end the test with the limit
      // still set for later tests.
      SetZipExtractLimit(-1);
      EXPECT_TRUE(out.Failed);
      ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
      const QString text = env->ui.shown[0].texts.join(" ");
      QString reason;
      // The checksum text takes the entry and the file, the size text the file and the limit in
      // the program's size format, the others the file alone.
      if (c.key == 3704)
        reason = delphi::Format(gQivLang.Text(c.key), {c.entry, file});
      else if (tooLarge)
        reason = delphi::Format(gQivLang.Text(c.key), {file, fu_GetSizeToStr(limit)});
      else
        reason = delphi::Format(gQivLang.Text(c.key), {file});
      // Every refusal carries text 224 plus the reason for its own kind of damage.
      EXPECT_TRUE(text.contains(gQivLang.Text(224))) << text.toStdString();
      EXPECT_TRUE(text.contains(reason)) << text.toStdString();
      // French quotes with a no-break space inside each, English curly quotes.
      const QString quoted = french ? QString::fromUtf8("«\u00A0") + file + QString::fromUtf8("\u00A0»")
                                    : QString::fromUtf8("“") + file + QString::fromUtf8("”");
      EXPECT_TRUE(text.contains(quoted)) << text.toStdString();
      // No wording of the archive library and no straight double quote may reach the user.
      for (const char* english : {"archive", "ZIP", "Cannot", "\""})
        EXPECT_FALSE(text.contains(english)) << english << " in " << text.toStdString();
      EXPECT_EQ(count("ALBUM"), 0);
      EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
    }
  }
}

TEST_F(AlbumPackageTest, OnlyNamedEntriesAreUnpackedAndAPaddedPictureIsRefusedBeforeItIsWritten) {
  using Entries = QMap<QByteArray, QByteArray>;
  const Entries tables = {{"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Gonflé|%|\r\n"},
                          {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|P|%||%|\r\n"},
                          {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|a.jpg|%|\r\n"},
                          {"~tag.dat", "TAG_TYPE|%|TAG_KEY|%|\r\n"},
                          {"~packname.cfg", "VERSION=3.3\r\n"}};
  // A picture the tables name that deflates 1000:1: 20 MiB of zeros.
  Entries padded = tables;
  // 20 MiB of zero bytes deflate to very little inside the archive.
  padded["a.jpg"] = QByteArray(20 * 1024 * 1024, '\0');
  const QString file = FOut.path() + "/padded.pvpk";
  writeArchive(file, padded);
  QStringList unpacked;
  // The error dialog is the moment to look: the answer records the work folder's files while the
  // message is up.
  env->ui.answer = [&](QDialog*) {
    unpacked = filesBelow(GetWorkFolder());
    return int(mrOk);
  };
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  EXPECT_TRUE(out.Failed);
  ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
  EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains("a.jpg"));
  // When the error shows, the work folder holds the tables read first and no byte of the picture.
  EXPECT_FALSE(unpacked.isEmpty());
  // The picture was refused before any of it was written, not written and then removed.
  EXPECT_TRUE(unpacked.filter("a.jpg").isEmpty()) << unpacked.join(" ").toStdString();
  EXPECT_EQ(count("ALBUM"), 0);
  EXPECT_TRUE(filesBelow(GetImagesFolder()).isEmpty());
  EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());

  // An entry no table names is left in the package: past the extraction
  // limit, it would fail the import if it were unpacked.
  Entries extra = tables;
  extra["a.jpg"] = jpeg(10, 10, 0x123456);
  // 8 MiB against the 4 MiB limit set below, so unpacking it would fail the import.
  extra["unnamed.bin"] = QByteArray(8 * 1024 * 1024, '\0');
  writeArchive(file, extra);
  SetZipExtractLimit(4 * 1024 * 1024);
  env->ui.shown.clear();
  // The import succeeds, so unnamed.bin was never unpacked.
  EXPECT_TRUE(ReadAlbumPackage(file, false, true, nullptr).Result) << messages().join("\n").toStdString();
  SetZipExtractLimit(-1);
  EXPECT_EQ(count("PICTURE"), 1);
}

TEST_F(AlbumPackageTest, AFailedImportTakesBackItsRowsAndFiles) {
  // An old package whose second picture file is missing: the import fails
  // after the first album, page and picture were written.
  const QString file = FOut.path() + "/broken.pvpk";
  writeArchive(file, {{"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Cassé|%|\r\n"},
                      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|BGPICTPATH|%|\r\n9|%|5|%|bg.jpg|%|\r\n"},
                      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|a.jpg|%|\r\n4|%|9|%|gone.jpg|%|\r\n"},
                      {"~packname.cfg", "VERSION=3.0\r\n"},
                      {"bg.jpg", jpeg(10, 10, 1)},
                      {"a.jpg", jpeg(10, 10, 2)}});
  // A row of this catalogue's own, which the failed import must not touch.
  RunTestSql(gDatabasePath, {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Mine')"});
  image("mine.jpg");
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  EXPECT_FALSE(out.Result);
  EXPECT_TRUE(out.Failed);
  ASSERT_EQ(env->ui.shown.size(), 1);
  EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains(gQivLang.Text(224)));
  dm->Commit();
  // Only "Mine" remains: the album, page and picture the import wrote before the failure are gone,
  // and the images folder holds only mine.jpg.
  EXPECT_EQ(count("ALBUM"), 1);
  EXPECT_EQ(count("\"PAGE\""), 0);
  EXPECT_EQ(count("PICTURE"), 0);
  EXPECT_EQ(filesBelow(GetImagesFolder()), QStringList{"mine.jpg"});
}

// The import's rows are committed, then naming their files fails (the
// catalogue cannot be asked about a name longer than its page column, as in
// a catalogue an older version made): the pictures keep their files, the
// user learns the albums came, and the next start gives the files their names.
TEST_F(AlbumPackageTest, AFailureAfterTheCommitKeepsTheImportedFiles) {
  // BGPICTPATH is rebuilt five characters wide, far shorter than the picture name below.
  open({"ALTER TABLE \"PAGE\" DROP BGPICTPATH", "ALTER TABLE \"PAGE\" ADD BGPICTPATH VARCHAR(5)"});
  const QByteArray name = "a-picture-name-longer-than-the-page-column.jpg";
  const QString file = FOut.path() + "/long.pvpk";
  writeArchive(file, {{"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Long names|%|\r\n"},
                      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|\r\n9|%|5|%|\r\n"},
                      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|\r\n3|%|9|%|" + name + "|%|\r\n"},
                      {"~packname.cfg", "VERSION=3.0\r\n"},
                      {name, jpeg(10, 10, 2)}});
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  // The rows stayed: a true result, no failure, and one message carrying text 3460.
  EXPECT_TRUE(out.Result);
  EXPECT_FALSE(out.Failed);
  ASSERT_EQ(messages().size(), 1) << messages().join("\n").toStdString();
  EXPECT_TRUE(messages()[0].contains(gQivLang.Text(3460))) << messages()[0].toStdString();
  EXPECT_EQ(count("PICTURE"), 1);
  EXPECT_EQ(scalar("SELECT PICTPATH FROM PICTURE").toString(), QString(name));
  EXPECT_TRUE(QFileInfo::exists(GetImageFileOnDisc(name))) << filesBelow(GetImagesFolder()).join(" ").toStdString();

  // The next start, on a catalogue that can be asked again.
  dm.reset();
  // The column gets back room for the name, so the next start can ask about it.
  RunTestSql(gDatabasePath, {"ALTER TABLE \"PAGE\" DROP BGPICTPATH", "ALTER TABLE \"PAGE\" ADD BGPICTPATH VARCHAR(255)"});
  ResetAppServices();
  dm = std::make_unique<TDM>();
  const TLeftoverPendingImages settled =
      SettleLeftoverPendingImages([this](const QString& n) { return ImageFileInUse(*dm, n); });
  // One pending file finished: a row names it, so it keeps its place under its own name.
  EXPECT_EQ(settled.Finished, 1);
  EXPECT_EQ(filesBelow(GetImagesFolder()), QStringList{name});
}

TEST_F(AlbumPackageTest, AMissingFileDropsItsPictureOrBackgroundOnly) {
  const QString file = FOut.path() + "/holes.pvpk";
  writeArchive(file, {{"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Trous|%|\r\n"},
                      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n9|%|5|%|P|%|gone-bg.jpg|%|\r\n"},
                      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|PICTTAG_KEY|%|\r\n"
                                       "3|%|9|%|a.jpg|%|0|%|\r\n4|%|9|%|gone.jpg|%|0|%|\r\n"},
                      {"~tag.dat", "TAG_TYPE|%|TAG_KEY|%|\r\n"},
                      {"~packname.cfg", "VERSION=3.3\r\n"},
                      {"a.jpg", jpeg(10, 10, 2)}});
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  EXPECT_TRUE(out.Result);
  // Two messages, the first naming the album.
  ASSERT_EQ(env->ui.shown.size(), 2);
  EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains("Trous"));
  EXPECT_EQ(count("ALBUM"), 1);
  // The page is kept and its missing background cleared.
  EXPECT_EQ(scalar("SELECT BGPICTPATH FROM \"PAGE\"").toString(), "");
  EXPECT_EQ(count("PICTURE"), 1);
  EXPECT_EQ(scalar("SELECT PICTPATH FROM PICTURE").toString(), "a.jpg");
  // Tag key 0 with an empty tag table leaves the picture with no tags.
  EXPECT_EQ(scalar("SELECT PICTTAG_KEY FROM PICTURE").toInt(), 0);
  EXPECT_EQ(count("TAG"), 0);
}

TEST_F(AlbumPackageTest, EveryTextComesBackOrTheExportNamesIt) {
  // Each text is an album's name, its page's name, its picture's description
  // and a tag's text: each sits right after a separator.
  struct Case {
    QString sql;       // the text as an SQL expression
    QString readBack;  // what the import gives back
    bool named;        // the export names it as changed
  };
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80 plage \xF0\x9F\x8F\x96");
  const QString rtl = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
  // A text that would join with a following separator gets a space after each "|%" or "|^", as
  // "x|%" reads back "x|% "; "%|x" needs none, and a lone CR or LF comes back as CR LF.
  const QList<Case> cases = {
      {"'%|x'", "%|x", false},
      {"'x|%'", "x|% ", true},
      {"'|%|'", "|% |", true},
      {"'%%|%|%'", "%%|% |% ", true},
      {"'|^|'", "|^ |", true},
      {"'a' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'b'", "a\r\nb", false},
      // A lone line feed or carriage return travels as the format's one line break.
      {"'c' || ASCII_CHAR(10) || 'd'", "c\r\nd", true},
      {"'e' || ASCII_CHAR(13) || 'f'", "e\r\nf", true},
      {"'tab' || ASCII_CHAR(9) || 'x'", "tab\tx", false},
      {"'" + emoji + "'", emoji, false},
      {"'" + rtl + "'", rtl, false},
  };
  QStringList sql;
  QList<int> keys;
  // Case i uses album 10+i, page 100+i, picture 200+i and tag key 300+i, so after import its album
  // is 101+i and its picture 301+i.
  for (int i = 0; i < cases.size(); ++i) {
    const QString t = cases[i].sql;
    sql << QString("INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION) VALUES (%1, %2, %2)").arg(10 + i).arg(t)
        << QString("INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (%1, %2, 1, %3)")
               .arg(100 + i).arg(10 + i).arg(t)
        << QString("INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PICTTAG_KEY) "
                   "VALUES (%1, %2, 'p.jpg', %3, %4)").arg(200 + i).arg(100 + i).arg(t).arg(300 + i)
        << QString("INSERT INTO TAG VALUES ('IPTC', %1, 1, 'City', NULL, NULL, NULL, %2)").arg(300 + i).arg(t);
    keys << 10 + i;
  }
  RunTestSql(gDatabasePath, sql);
  image("p.jpg");
  const QString file = FOut.path() + "/texts.pvpk";
  ASSERT_TRUE(WriteAlbumPackage(keys, false, file, false, nullptr));
  // One message for the whole export, naming each changed column by its sequence.
  ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
  const QString report = env->ui.shown[0].texts.join(" ");
  for (const char* column : {"ALBUM.NAME", "ALBUM.DESCRIPTION", "PAGE.NAME", "PICTURE.DESCRIPTION", "TAG.VAL_TEXT"})
    EXPECT_TRUE(report.contains(QString("|%| - ") + column)) << column;
  // The line-break marker inside a text is named as changed too.
  EXPECT_TRUE(report.contains("|^ |")) << report.toStdString();
  EXPECT_FALSE(report.contains("%|x - ")) << "a text that reads back is not named";
  // The lone line breaks under a heading of their own, each text once.
  const int lone = report.indexOf(gQivLang.Text(3151));
  ASSERT_GE(lone, 0) << report.toStdString();
  // The separator's heading comes next.
  const int next = report.indexOf(delphi::Format(gQivLang.Text(2870), {"|%|", "|% |"}));
  ASSERT_GT(next, lone) << report.toStdString();
  // The part between the two headings is the list of lone line breaks.
  const QString loneList = report.mid(lone, next - lone);
  // The message shows a lone CR as a line break too.
  for (const char* text : {"c\nd - ", "e\nf - "})
    for (const char* column : {"ALBUM.NAME", "ALBUM.DESCRIPTION", "PAGE.NAME", "PICTURE.DESCRIPTION", "TAG.VAL_TEXT"})
      EXPECT_EQ(loneList.count(QString(text) + column), 1) << text << column << "\n" << loneList.toStdString();
  EXPECT_FALSE(loneList.contains("a\r\nb - ")) << "a whole line break is not named";

  // A fresh catalogue, so imported keys start at 101 again.
  open();
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  ASSERT_TRUE(out.Result) << messages().join("\n").toStdString();
  // The import reports nothing; every change was made and named at export.
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  EXPECT_EQ(out.AlbumsImported, int(cases.size()));
  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sql.toStdString());
    const QString expected = cases[i].readBack;
    EXPECT_EQ(scalar(QString("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = %1").arg(101 + i)).toString(), expected);
    EXPECT_EQ(scalar(QString("SELECT DESCRIPTION FROM ALBUM WHERE ALBUM_KEY = %1").arg(101 + i)).toString(), expected);
    EXPECT_EQ(scalar(QString("SELECT NAME FROM \"PAGE\" WHERE PAGEALBUM_KEY = %1").arg(101 + i)).toString(), expected);
    EXPECT_EQ(scalar(QString("SELECT DESCRIPTION FROM PICTURE WHERE PICT_KEY = %1").arg(301 + i)).toString(), expected);
    EXPECT_EQ(scalar(QString("SELECT T.VAL_TEXT FROM TAG T JOIN PICTURE P ON P.PICTTAG_KEY = T.TAG_KEY "
                             "WHERE P.PICT_KEY = %1").arg(301 + i)).toString(),
              expected);
  }
}

TEST_F(AlbumPackageTest, TextsCutToTheirColumnsAreNamedInOneMessage) {
  // A package of another installation whose texts exceed this catalogue's
  // columns: 40, 30, 80 and 75 characters. The name's emoji stays whole.
  const QByteArray longText(10000, 'w');
  // 39 letters and one emoji are 40 characters, exactly the column, so the cut falls after the
  // emoji and does not split it.
  const QByteArray name = QByteArray(39, 'n') + "\xF0\x9F\x98\x80" + longText;
  const QString file = FOut.path() + "/long.pvpk";
  writeArchive(file, {{"~album.dat", "ALBUM_KEY|%|NAME|%|DESCRIPTION|%|\r\n5|%|" + name + "|%|court|%|\r\n"},
                      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|\r\n9|%|5|%|" + longText + "|%|\r\n"},
                      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|DESCRIPTION|%|PICTTAG_KEY|%|\r\n"
                                       "3|%|9|%|a.jpg|%|" + longText + "|%|4|%|\r\n"},
                      {"~tag.dat", "TAG_TYPE|%|TAG_KEY|%|TAG_CODE|%|VAL_TEXT|%|\r\nIPTC|%|4|%|City|%|" + longText +
                                       "|%|\r\n"},
                      {"~packname.cfg", "VERSION=3.3\r\n"},
                      {"a.jpg", jpeg(10, 10, 2)}});
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  ASSERT_TRUE(out.Result) << messages().join("\n").toStdString();
  ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
  const QString report = env->ui.shown[0].texts.join(" ");
  // One message under text 2961, naming each column that was cut.
  EXPECT_TRUE(report.contains(gQivLang.Text(2961)));
  for (const char* column : {"ALBUM.NAME", "PAGE.NAME", "PICTURE.DESCRIPTION", "TAG.VAL_TEXT"})
    EXPECT_TRUE(report.contains(column)) << column;
  // The short album description fits and is not named.
  EXPECT_FALSE(report.contains("ALBUM.DESCRIPTION")) << "a text that fits is not named";
  const QString stored = QString(39, 'n') + QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(scalar("SELECT NAME FROM ALBUM").toString(), stored);
  EXPECT_EQ(scalar("SELECT NAME FROM \"PAGE\"").toString(), QString(30, 'w'));
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM PICTURE").toString(), QString(80, 'w'));
  EXPECT_EQ(scalar("SELECT VAL_TEXT FROM TAG").toString(), QString(75, 'w'));
}

TEST_F(AlbumPackageTest, DamagedPicturesAreLeftOutAndNamedInOneMessage) {
  const QByteArray good = jpeg(64, 48, 0x336699);
  // The first half of an encoded picture: a JPEG cut off partway.
  const QByteArray cut = jpeg(64, 48, 0x993366).left(good.size() / 2);
  const QString file = FOut.path() + "/damaged.pvpk";
  writeArchive(file, {{"~album.dat", "ALBUM_KEY|%|NAME|%|\r\n5|%|Abîmé|%|\r\n"},
                      {"~page.dat", "PAGE_KEY|%|PAGEALBUM_KEY|%|NAME|%|BGPICTPATH|%|\r\n"
                                    "9|%|5|%|Une|%|bg.jpg|%|\r\n10|%|5|%|Deux|%|badbg.jpg|%|\r\n"},
                      {"~picture.dat", "PICT_KEY|%|PICTPAGE_KEY|%|PICTPATH|%|PICTTAG_KEY|%|\r\n"
                                       "1|%|9|%|a.jpg|%|0|%|\r\n2|%|9|%|b.jpg|%|0|%|\r\n"
                                       "3|%|9|%|c.jpg|%|0|%|\r\n4|%|10|%|d.jpg|%|0|%|\r\n"},
                      {"~tag.dat", "TAG_TYPE|%|TAG_KEY|%|\r\n"},
                      {"~packname.cfg", "VERSION=3.3\r\n"},
                      {"bg.jpg", good},
                      {"badbg.jpg", cut},
                      {"a.jpg", good},
                      {"b.jpg", cut},
                      {"c.jpg", cut},
                      {"d.jpg", cut}});
  const TImportOutcome out = ReadAlbumPackage(file, false, true, nullptr);
  // The import succeeds with the damaged files left out and all of them named in one message.
  ASSERT_TRUE(out.Result) << messages().join("\n").toStdString();
  EXPECT_EQ(out.AlbumsImported, 1);
  EXPECT_EQ(out.PagesImported, 2);
  ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
  const QString report = env->ui.shown[0].texts.join(" ");
  EXPECT_TRUE(report.contains(gQivLang.Text(2960)));
  for (const char* name : {"b.jpg", "c.jpg", "d.jpg", "badbg.jpg"}) EXPECT_TRUE(report.contains(name)) << name;
  EXPECT_FALSE(report.contains("a.jpg"));
  EXPECT_EQ(count("PICTURE"), 1);
  EXPECT_EQ(scalar("SELECT PICTPATH FROM PICTURE").toString(), "a.jpg");
  // The page with the damaged background is kept with its background cleared.
  EXPECT_EQ(scalar("SELECT BGPICTPATH FROM \"PAGE\" WHERE NAME = 'Deux'").toString(), "");
  // Only the two sound files are placed.
  EXPECT_EQ(filesBelow(GetImagesFolder()), QStringList({"a.jpg", "bg.jpg"}));
}

TEST_F(AlbumPackageTest, AFullDiscIsToldOnceInTheUsersLanguageAndLeavesNothing) {
  for (const char* language : {"ENGLISH", "FRENCH"}) {
    SCOPED_TRACE(language);
    open({}, language);
    sourceAlbum();
    const QString package = exportSource();
    // The source rows and files are removed, so the import meets no clash and writes into an empty
    // images folder.
    RunTestSql(gDatabasePath, {"DELETE FROM TAG", "DELETE FROM PICTURE", "DELETE FROM \"PAGE\"", "DELETE FROM ALBUM"});
    for (const QString& f : filesBelow(GetImagesFolder())) QFile::remove(GetImageFilePath(f));
    env->ui.shown.clear();
    {
      // Scoped so the images folder is full only while the import runs.
      TFullDisc disc(GetImagesFolder());
      const TImportOutcome out = ReadAlbumPackage(package, false, true, nullptr);
      EXPECT_FALSE(out.Result);
      EXPECT_TRUE(out.Failed);
      EXPECT_EQ(disc.refused, 1) << "the import stops at the first refused file";
    }
    ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
    const QString text = env->ui.shown[0].texts.join(" ");
    // The message names the folder and the system's no-space text in the user's language.
    EXPECT_TRUE(text.contains(QDir::cleanPath(GetImagesFolder()))) << text.toStdString();
    EXPECT_TRUE(text.contains(language == QString("FRENCH")
                                  ? QString::fromUtf8("Il n'y a plus de place sur le périphérique")
                                  : QString("No space left on device")))
        << text.toStdString();
    dm->Commit();
    EXPECT_EQ(count("ALBUM"), 0);
    EXPECT_EQ(count("PICTURE"), 0);
    EXPECT_TRUE(filesBelow(GetImagesFolder()).isEmpty());
    EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());

    // Writing a package into a full work folder: told the same way, no package.
    env->ui.shown.clear();
    // The album again, since its rows were deleted above.
    sourceAlbum();
    {
      // This time the work folder, where the package is put together, is the full one.
      TFullDisc disc(GetWorkFolder());
      EXPECT_FALSE(WriteAlbumPackage({7}, false, FOut.path() + "/full.pvpk", false, nullptr));
    }
    EXPECT_FALSE(QFile::exists(FOut.path() + "/full.pvpk"));
    ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
    EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains(QDir::cleanPath(GetWorkFolder())));
    EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
  }
}

// The archive itself cannot be built (here its name is taken by a folder,
// which the archive library refuses as an unsupported operation): the
// package is refused in the user's words, the library's own go to the log.
TEST_F(AlbumPackageTest, AnArchiveThatCannotBeBuiltIsToldInTheUsersLanguage) {
  // Saves text files as usual, then blocks the archive's name with a folder.
  struct TArchiveNameTaken : TFileSeam {
    void SaveTextFile(const QString& fileName, const QStringList& lines) override {
      TFileSeam::SaveTextFile(fileName, lines);
      // The version file is the last one written before the archive.
      if (fileName.endsWith("/~packname.cfg")) QDir().mkpath(QFileInfo(fileName).absolutePath() + "/~tmpZipFile.zip");
    }
  };
  for (const char* language : {"ENGLISH", "FRENCH"}) {
    SCOPED_TRACE(language);
    open({}, language);
    sourceAlbum();
    env->ui.shown.clear();
    {
      TArchiveNameTaken seam;
      // Cleared before the seam leaves its scope.
      seams::SetFiles(&seam);
      EXPECT_FALSE(WriteAlbumPackage({7}, false, FOut.path() + "/unbuilt.pvpk", false, nullptr));
      seams::SetFiles(nullptr);
    }
    EXPECT_FALSE(QFile::exists(FOut.path() + "/unbuilt.pvpk"));
    ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
    const QString text = env->ui.shown[0].texts.join(" ");
    EXPECT_TRUE(text.contains(gQivLang.Text(134))) << text.toStdString();
    EXPECT_TRUE(text.contains(gQivLang.Text(3716))) << text.toStdString();
    for (const char* english : {"Cannot", "Operation", "\""})
      EXPECT_FALSE(text.contains(english)) << english << " in " << text.toStdString();
    // The library's English text goes to the log file only.
    EXPECT_TRUE(ReadTextFile(GetProgramFolder() + PV_LOG_FILE).contains("Cannot open archive"));
    EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
  }
}

// An import asks of each disc the room it takes and no more: the work
// folder the unpacked package, the images folder the pictures' copies. A
// disc a byte short is told as full, with its folder and the room; no
// package that fits is refused, whatever the disc's size.
TEST_F(AlbumPackageTest, AnImportTakesTheRoomItNeedsAndAShortDiscIsToldAsFull) {
  struct TCase {
    const char* name;
    const char* language;
    qint64 workShort, imagesShort;  // bytes short of what the import takes
  } cases[] = {
      {"room for all of it", "ENGLISH", 0, 0},
      {"work folder a byte short", "ENGLISH", 1, 0},
      {"work folder a byte short", "FRENCH", 1, 0},
      {"images folder a byte short", "ENGLISH", 0, 1},
      {"work folder empty", "ENGLISH", -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language);
    open({}, c.language);
    sourceAlbum();
    const QString package = exportSource();
    // The tables are unpacked first, on their own; then the whole package.
    qint64 unpacked = 0, tables = 0;
    const QMap<QString, QByteArray> entries = archiveEntries(package);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      unpacked += it.value().size();
      // The first step needs room for these four entries only.
      if (QStringList({"~album.dat", "~page.dat", "~picture.dat", "~packname.cfg"}).contains(it.key()))
        tables += it.value().size();
    }
    qint64 pictures = 0;
    for (const char* f : {"bg.jpg", "p1.jpg", "p2.jpg"}) pictures += QFileInfo(GetImageFilePath(f)).size();
    // A negative shortfall means a work folder with no room at all; otherwise the room is the
    // whole unpacked size less the shortfall, such as one byte.
    const qint64 work = c.workShort < 0 ? 0 : unpacked - c.workShort;
    const qint64 images = pictures - c.imagesShort;
    TDiscRoom disc;
    // The free room each folder has in this case.
    disc.free[GetWorkFolder()] = work;
    disc.free[GetImagesFolder()] = images;
    env->ui.shown.clear();
    const TImportOutcome out = ReadAlbumPackage(package, false, true, nullptr);
    dm->Commit();
    EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
    // With both exact, the import must fit with no byte to spare.
    if (c.workShort == 0 && c.imagesShort == 0) {
      EXPECT_TRUE(out.Result);
      EXPECT_EQ(count("ALBUM"), 2);
      // Only the question about the name its copy takes.
      EXPECT_TRUE(messages().filter("TfKnowMsg").isEmpty()) << messages().join("\n").toStdString();
      continue;
    }
    EXPECT_FALSE(out.Result);
    // One album, the source, is left: nothing was imported.
    EXPECT_EQ(count("ALBUM"), 1) << "nothing imported";
    EXPECT_EQ(filesBelow(GetImagesFolder()), QStringList({"bg.jpg", "p1.jpg", "p2.jpg"}));
    ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
    const QString text = env->ui.shown[0].texts.join(" ");
    const bool workFull = c.workShort != 0;
    for (const QString& part :
         {QDir::cleanPath(workFull ? GetWorkFolder() : GetImagesFolder()),
          QString(c.language) == "FRENCH" ? QString::fromUtf8("Il n'y a plus de place sur le périphérique") : QString("No space left on device"),
          fu_GetSizeToStr(!workFull ? pictures : work == 0 ? tables : unpacked),
          fu_GetSizeToStr(workFull ? work : images)})
      EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(gQivLang.Text(224))) << "a full disc is no refused package";
  }
}

// Runs only inside the process that AKilledImportLeavesNothingTheNextStartKeeps
// starts: a package import whose third picture file is read from a pipe that
// never ends, so that it is under way when the process is killed.
TEST(AlbumPackageKilledChild, ImportsUntilKilled) {
  const QString package = qEnvironmentVariable("PV_KILLED_IMPORT_PACKAGE");
  // Without the variable this runs as an ordinary test and skips.
  if (package.isEmpty()) GTEST_SKIP() << "helper of AlbumPackageTest";
  struct TStalledCopy : TFileSeam {
    QString pipe;
    int copies = 0;
    // The third copy into the images folder reads from the pipe, which nobody writes to, so it
    // blocks until the process is killed.
    void CopyFile(const QString& fromName, const QString& toName) override {
      const bool stall = toName.startsWith(GetImagesFolder()) && ++copies == 3;
      TFileSeam::CopyFile(stall ? pipe : fromName, toName);
    }
  } files;
  files.pipe = qEnvironmentVariable("PV_KILLED_IMPORT_PIPE");
  TRecordingUi ui;
  seams::SetUi(&ui);
  seams::SetFiles(&files);
  ResetAppServices();
  TDM dm;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  ReadAlbumPackage(package, false, true, nullptr);
  // A blocked copy never returns, so reaching this line is a failure.
  ADD_FAILURE() << "the import ran to its end";
}

TEST_F(AlbumPackageTest, AKilledImportLeavesNothingTheNextStartKeeps) {
  sourceAlbum();
  const QString package = exportSource();
  const QStringList before = filesBelow(GetImagesFolder());
  const int albums = count("ALBUM");
  const QString pipe = FOut.path() + "/stalled";
  // A named pipe: the child's open for reading waits until a writer opens it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // Released before the child starts.
  dm.reset();

  QProcess child;
  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  childEnv.insert("PV_KILLED_IMPORT_PACKAGE", package);
  childEnv.insert("PV_KILLED_IMPORT_PIPE", pipe);
  child.setProcessEnvironment(childEnv);
  // The child is this test program filtered down to the helper test.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AlbumPackageKilledChild.ImportsUntilKilled"});
  ASSERT_TRUE(child.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  // The pipe opens once the import reads its third picture; the import has
  // made its temporary file once that file is there.
  int pipeFd = -1;
  QString temporary;
  // Gives up after the test time limit for 60 seconds, or as soon as the child stops running.
  while (temporary.isEmpty() && child.state() == QProcess::Running && clock.elapsed() < TestTimeLimit(60000)) {
    // A non-blocking open for writing fails while no reader has the pipe open, so success shows
    // the third copy has begun.
    if (pipeFd < 0) pipeFd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Before, a temporary file is one of the first two copies, under way.
    if (pipeFd >= 0)
      for (const QString& f : filesBelow(GetImagesFolder()))
        if (AtomicWriteOwner(f) == child.processId()) temporary = f;
    if (temporary.isEmpty()) QThread::msleep(10);
  }
  // SIGKILL, so nothing in the child can clean up after itself.
  if (child.state() == QProcess::Running) ::kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished();
  // The writer end is closed only after the kill, so the blocked copy could never finish.
  if (pipeFd >= 0) ::close(pipeFd);
  ASSERT_FALSE(temporary.isEmpty()) << child.readAllStandardOutput().toStdString();

  // What the kill left: the two files placed before, both under their pending
  // names, and the temporary file of the third.
  QStringList added = filesBelow(GetImagesFolder());
  for (const QString& f : before) added.removeAll(f);
  // Three new files: the two copies placed before the stall and the third one's temporary file.
  EXPECT_EQ(added.size(), 3) << added.join(" ").toStdString();
  for (const QString& f : added)
    EXPECT_TRUE(f.endsWith(".pvpart") || f == temporary) << "a file that looks like a picture: " << f.toStdString();

  // The next start settles them: no row names any, they all go.
  ResetAppServices();
  dm = std::make_unique<TDM>();
  const TLeftoverPendingImages settled =
      SettleLeftoverPendingImages([this](const QString& n) { return ImageFileInUse(*dm, n); });
  // None finished, since the import never committed a row naming them.
  EXPECT_EQ(settled.Finished, 0);
  EXPECT_EQ(settled.Removed, 3);
  EXPECT_EQ(filesBelow(GetImagesFolder()), before);
  EXPECT_EQ(count("ALBUM"), albums);
}

// A package written over one the user linked or protected: the link stays and
// leads to the new package; the protected one is refused, kept and named.
TEST_F(AlbumPackageTest, APackageIsWrittenThroughALinkAndNeverOverAReadOnlyOne) {
  sourceAlbum();
  QDir().mkpath(FOut.path() + "/shared");
  const QString real = FOut.path() + "/shared/summer.pvpk", link = FOut.path() + "/summer.pvpk";
  WriteTextFile(real, "old package");
  ASSERT_TRUE(QFile::link(real, link));
  // The write follows the link: the link stays a link and the real file now holds the package.
  ASSERT_TRUE(WriteAlbumPackage({7}, false, link, true, nullptr)) << messages().join("\n").toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(archiveEntries(real).contains("~album.dat"));

  WriteTextFile(real, "old package");
  // The real file is made read-only for everyone.
  QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  env->ui.shown.clear();
  EXPECT_FALSE(WriteAlbumPackage({7}, false, real, true, nullptr));
  EXPECT_EQ(ReadTextFile(real), "old package");
  ASSERT_EQ(env->ui.shown.size(), 1) << messages().join("\n").toStdString();
  EXPECT_TRUE(env->ui.shown[0].texts.join(" ").contains(delphi::Format(gQivLang.Text(3150), {real})))
      << messages().join("\n").toStdString();
  // No temporary or second file is left beside the protected one.
  EXPECT_EQ(QDir(FOut.path() + "/shared").entryList(QDir::Files | QDir::Hidden), QStringList{"summer.pvpk"});
  EXPECT_TRUE(filesBelow(GetWorkFolder()).isEmpty());
}
