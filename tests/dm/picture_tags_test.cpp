// The TAG rows of pictures: what is stored for files written by exiftool
// and for files built byte by byte, key use, deleting and copying.
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/app/AppServices.h"
#include "lib/photo/ImageInfo.h"
#include "lib/photo/PhotoFixtures.h"
#include "platform/Delphi.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

using namespace fixtures;

// The same picture with its XMP segment moved before its EXIF segment.
QByteArray XmpFirst(const QByteArray& jpeg) {
  QVector<QByteArray> exif, xmp, other;
  // Starts past the two-byte start-of-image marker, which jpeg.left(2) puts back unchanged.
  int pos = 2;
  // Stops at the first byte that does not begin a marker, or when fewer than four bytes remain for
  // a marker and its length.
  while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
    const int marker = uchar(jpeg[pos + 1]);
    // The start-of-scan segment and everything after it are not split up; jpeg.mid(pos) copies
    // them as they are.
    if (marker == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker, so the segment spans len
    // + 2 bytes: a length of 0x0010 gives 18 bytes.
    const int len = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
    const QByteArray seg = jpeg.mid(pos, len + 2);
    // An APP1 whose payload opens with "Exif\0" is EXIF; every other APP1 is taken as the XMP
    // packet.
    if (marker == 0xE1 && seg.mid(4, 5) == QByteArray("Exif\0", 5))
      exif << seg;
    else if (marker == 0xE1)
      xmp << seg;
    else
      other << seg;
    pos += len + 2;
  }
  QByteArray out = jpeg.left(2);
  // Keeps the first other segment first, then XMP, EXIF and the other segments left over: [APP0,
  // EXIF, XMP, DQT] becomes [APP0, XMP, EXIF, DQT].
  for (const QByteArray& s : other.mid(0, 1) + xmp + exif + other.mid(1)) out += s;
  return out + jpeg.mid(pos);
}

// The fixture files are built once in a temporary folder that every test reads; each test gets a
// fresh catalogue, data module and TPictureTags.
class PictureTagsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // FDir stays until TearDownTestSuite deletes it, so every test's fixture() paths stay valid.
    FDir = new QTemporaryDir;
    const QString base = FDir->filePath("base.jpg");
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(base, "JPG"));
    ASSERT_FALSE(QStandardPaths::findExecutable("exiftool").isEmpty()) << "exiftool is installed by install-deps.sh";
    QProcess script;
    // The script writes the named fixtures (camera-mm.jpg, unicode-ii.jpg and others) from the
    // plain base picture into FDir, with a 60-second limit.
    script.start("sh", {SourcePath("/tests/lib/photo/make_exif_fixtures.sh"), base, FDir->path()});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    QFile f(FDir->filePath("unicode-mm.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // xmp-first.jpg holds unicode-mm.jpg's bytes with its XMP segment moved ahead of its EXIF
    // segment.
    const QByteArray moved = XmpFirst(f.readAll());
    ASSERT_TRUE(WriteFile(FDir->filePath("xmp-first.jpg"), moved));
  }
  static void TearDownTestSuite() { delete FDir; }

  void SetUp() override {
    FOld = QLocale();
    // A fixed locale keeps any locale-dependent formatting the same on every machine; TearDown
    // puts back the one saved in FOld.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    // TPictureTags writes through the data module's own database and transaction, so its rows stay
    // uncommitted until that transaction commits.
    tags = std::make_unique<TPictureTags>(&dm->PictavoDatabase, &dm->PictavoTransaction);
  }
  void TearDown() override {
    // tags is released first because it holds pointers into dm.
    tags.reset();
    dm.reset();
    QLocale::setDefault(FOld);
  }

  static QString fixture(const char* name) { return FDir->filePath(QString::fromLatin1(name)); }
  // Test-built files go into the test's own env folder, not the shared FDir.
  QString write(const char* name, const QByteArray& bytes) {
    const QString file = env.path(QString::fromLatin1(name));
    EXPECT_TRUE(WriteFile(file, bytes));
    return file;
  }
  // Gives "Type Order Code" per row, joined by ", ", such as "EXIF 1 EXIF-MAKE, IPTC 1
  // IPTC-OBJECT-NAME", so that a whole row list can be compared as one string.
  static QString summary(const QList<TTagRow>& rows) {
    QStringList out;
    for (const TTagRow& r : rows) out << QString("%1 %2 %3").arg(r.Type).arg(r.Order).arg(r.Code);
    return out.join(", ");
  }
  // Returns the first row with that code, or null; the pointer is only good while rows lives.
  static const TTagRow* find(const QList<TTagRow>& rows, const QString& code) {
    for (const TTagRow& r : rows)
      if (r.Code == code) return &r;
    return nullptr;
  }
  // Rows as another connection sees them once committed.
  int committedRows(int key) {
    // A second connection sees only committed rows, so this count shows what a commit really
    // wrote.
    TIBDatabase db;
    db.SetDatabaseName(env.path("PICTAVO.GDB"));
    db.Params = DatabaseLoginParams();
    db.Open();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    TIBSQL sql;
    sql.SetDatabase(&db);
    sql.SetTransaction(&tr);
    sql.SetSQL("SELECT COUNT(*) FROM TAG WHERE TAG_KEY = ?");
    sql.Params()[0].SetAsInteger(key);
    sql.ExecQuery();
    const int n = sql.Fields(0).AsInteger();
    tr.Commit();
    return n;
  }

  static QTemporaryDir* FDir;
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TPictureTags> tags;
  QLocale FOld;
};

QTemporaryDir* PictureTagsTest::FDir = nullptr;

// Every row must match the value the TImageInfo reader gives for the same file.
TEST_F(PictureTagsTest, StoredRowsEqualWhatTheReaderGives) {
  for (const char* name : {"camera-mm.jpg", "camera-ii.jpg", "unicode-mm.jpg", "unicode-ii.jpg", "xmp-first.jpg"}) {
    SCOPED_TRACE(name);
    const int key = tags->LoadImageTags(fixture(name));
    ASSERT_GT(key, 0);
    const QList<TTagRow> rows = tags->ReadTags(key);
    TImageInfo info;
    info.ReadImageInfo(fixture(name));
    int expected = 0;
    // EXIF codes first, then IPTC codes, each in its table's order, with the order counter
    // restarting at 1 for each kind.
    for (const auto& [vector, type] : {std::pair{&gExifTags, "EXIF"}, std::pair{&gIptcTags, "IPTC"}}) {
      int order = 0;
      for (const TTagData& tag : *vector) {
        TImageAttribute* a = nullptr;
        // A code the file lacks is skipped before order is raised, so stored orders run 1..n with
        // no gap.
        if (!info.FindAttribute(tag.Code, a)) continue;
        ++order;
        ++expected;
        const TTagRow* row = find(rows, tag.Code);
        ASSERT_NE(row, nullptr) << tag.Code.toStdString();
        EXPECT_EQ(row->Type, type);
        EXPECT_EQ(row->Key, key);
        EXPECT_EQ(row->Order, order) << "no gap for codes the file lacks";
        // EXIF date-times are compared by their date only.
        const bool date = type == QString("EXIF") && a->DataType() == edtDateTime;
        if (date)
          EXPECT_EQ(row->DateTime.toDate(), delphi::DoubleToDateTime(a->GetAsDateTime(0)).date());
        else
          EXPECT_EQ(row->Text.toString(), a->GetAsString(0).left(TPictureTags::TEXT_SIZE)) << tag.Code.toStdString();
        if (type == QString("IPTC")) {
          EXPECT_FALSE(row->Integer.isValid() || row->Float.isValid() || row->DateTime.isValid());
          continue;
        }
        // A getter that cannot give an integer throws EPhotoError, and the row's Integer column
        // must then be null; the Float column below follows the same rule.
        try {
          EXPECT_EQ(row->Integer.toInt(), a->GetAsInteger(0)) << tag.Code.toStdString();
        } catch (const EPhotoError&) {
          EXPECT_FALSE(row->Integer.isValid()) << tag.Code.toStdString();
        }
        try {
          EXPECT_NEAR(row->Float.toDouble(), a->GetAsFloat(0), 0.00005) << tag.Code.toStdString();
        } catch (const EPhotoError&) {
          EXPECT_FALSE(row->Float.isValid()) << tag.Code.toStdString();
        }
      }
    }
    // No row may exist beyond the attributes the reader found.
    EXPECT_EQ(rows.size(), expected);
  }
}

TEST_F(PictureTagsTest, KnownValuesOfBothByteOrders) {
  for (const char* name : {"camera-mm.jpg", "camera-ii.jpg"}) {
    SCOPED_TRACE(name);
    const QList<TTagRow> rows = tags->ReadTags(tags->LoadImageTags(fixture(name)));
    // The big-endian (MM) and little-endian (II) files must give the same 22 rows.
    ASSERT_EQ(rows.size(), 22) << summary(rows).toStdString();
    EXPECT_EQ(rows.first().Code, "EXIF-USERCOMMENT");
    // The last row is IPTC with order 5; as orders have no gaps, that means five IPTC rows.
    EXPECT_EQ(rows.last().Type + QString::number(rows.last().Order), "IPTC5");
    EXPECT_EQ(find(rows, "EXIF-USERCOMMENT")->Text, "Holiday at the lake");
    EXPECT_EQ(find(rows, "EXIF-MAKE")->Text, "Canon");
    const TTagRow* date = find(rows, "EXIF-DATETIME");
    EXPECT_EQ(date->DateTime.toDate(), QDate(2006, 7, 15));
    EXPECT_FALSE(date->Text.isValid()) << "a date-time has no text";
    EXPECT_EQ(find(rows, "EXIF-EXIFIMAGEWIDTH")->Integer, 2048);
    // The CALC- codes hold floats worked out from the file's values.
    EXPECT_NEAR(find(rows, "CALC-FNUMBER")->Float.toDouble(), 2.8, 1e-9);
    EXPECT_NEAR(find(rows, "CALC-EXPOSURETIME")->Float.toDouble(), 0.004, 1e-9);
    EXPECT_EQ(find(rows, "IPTC-IMAGE-CAPTION")->Text, QString::fromUtf8("Boats on the lake, été"));
    EXPECT_EQ(find(rows, "IPTC-IMAGE-CAPTION-WRITER")->Text, "Anna");
  }
}

// A phone's or an editor's file dates its picture in DateTimeOriginal or
// DateTimeDigitized only: the stored date is the one "[EXIF date]" and the
// tag viewer read.
TEST_F(PictureTagsTest, DateTakenWithoutDateTimeIsStored) {
  const struct {
    const char* name;
    QDate date;
  } cases[] = {{"taken-original.jpg", QDate(2021, 8, 3)}, {"taken-digitized.jpg", QDate(2019, 12, 24)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int key = tags->LoadImageTags(fixture(c.name));
    const QList<TTagRow> rows = tags->ReadTags(key);
    // The date taken is stored under EXIF-DATETIME even though the file has no DateTime tag.
    EXPECT_EQ(summary(rows), "EXIF 1 EXIF-MAKE, EXIF 2 EXIF-DATETIME");
    EXPECT_EQ(tags->GetTagDate("EXIF", key, "EXIF-DATETIME"), c.date);
  }
}

TEST_F(PictureTagsTest, UnicodeCommentAndXmpBeforeExifKeepTheirValues) {
  // The comment holds characters outside Latin-1.
  const QString comment = QString::fromUtf8("Lac \u2013 5 \u20AC \u6E56");
  for (const char* name : {"unicode-mm.jpg", "unicode-ii.jpg", "xmp-first.jpg"}) {
    SCOPED_TRACE(name);
    const QList<TTagRow> rows = tags->ReadTags(tags->LoadImageTags(fixture(name)));
    EXPECT_EQ(summary(rows), "EXIF 1 EXIF-USERCOMMENT, EXIF 2 EXIF-MAKE");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Text, comment);
    EXPECT_EQ(rows[1].Text, "Canon");
  }
  // The comment is stored as UTF-16, and the reorder really put the XMP packet first.
  QFile f(fixture("xmp-first.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The EXIF user comment carries the UNICODE character code, so the reader had to decode UTF-16.
  EXPECT_TRUE(bytes.contains(QByteArray("UNICODE\0", 8)));
  // The XMP namespace string appears before the EXIF header, which shows the reorder worked.
  EXPECT_LT(bytes.indexOf("http://ns.adobe.com/xap/1.0/"), bytes.indexOf(QByteArray("Exif\0\0", 6)));
}

TEST_F(PictureTagsTest, RowsAreNumberedWithoutGapsAndTextsCutToTheirColumn) {
  Dir d;
  // Tag 0x0132 is the EXIF DateTime.
  d.entries = {Ascii(0x0132, "2006:07:15 14:30:45")};
  // 74 ASCII letters and two three-byte UTF-8 characters make 76 characters; the stored text keeps
  // 75 and drops the second of the two.
  const QByteArray longCaption = QByteArray(74, 'x') + "\xE6\xB9\x96\xE6\xB9\x96";  // 74 + 2 characters
  const QString file =
      write("few.jpg", Jpeg({App1Exif(Tiff(false).build({d})),
                             Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}, {2, 120, longCaption}})))}));
  const QList<TTagRow> rows = tags->ReadTags(tags->LoadImageTags(file));
  EXPECT_EQ(summary(rows), "EXIF 1 EXIF-DATETIME, IPTC 1 IPTC-IMAGE-CAPTION, IPTC 2 IPTC-OBJECT-NAME");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].DateTime.toDate(), QDate(2006, 7, 15));
  EXPECT_FALSE(rows[0].Text.isValid());
  EXPECT_EQ(rows[1].Text.toString(), QString(74, 'x') + QString::fromUtf8("\u6E56"));
  EXPECT_EQ(rows[2].Text, "Pier");

  EXPECT_EQ(TPictureTags::CutToColumn("abc", 2), "ab");
  // Counts code points, so the emoji's surrogate pair is kept whole: the result has two characters
  // but three UTF-16 units.
  EXPECT_EQ(TPictureTags::CutToColumn(QString::fromUtf8("a\U0001F600b"), 2), QString::fromUtf8("a\U0001F600"));
  EXPECT_EQ(TPictureTags::CutToColumn("ab", 5), "ab");
}

TEST_F(PictureTagsTest, AFileWithoutAttributesConsumesAKeyAndWritesNothing) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QString plain = env.path("plain.jpg");
  ASSERT_TRUE(img.save(plain, "JPG"));
  // A key is drawn even when the file yields no rows.
  const int first = tags->LoadImageTags(plain);
  ASSERT_GT(first, 0);
  EXPECT_TRUE(tags->ReadTags(first).isEmpty());
  // A missing file returns 0 and draws no key, so the next load gets first + 1.
  EXPECT_EQ(tags->LoadImageTags(env.path("missing.jpg")), 0) << "no key for a missing file";
  EXPECT_EQ(tags->LoadImageTags(plain), first + 1);
  // Copying a key without rows returns 0, and no key is drawn.
  EXPECT_EQ(tags->DupplicateImageTags(first), 0) << "nothing to copy";
  EXPECT_EQ(tags->LoadImageTags(plain), first + 2) << "copying nothing drew no key";
}

TEST_F(PictureTagsTest, DuplicatingRenumbersAcrossBothKindsAndCommits) {
  Dir d;
  // Tags 0x010F and 0x0110 are the EXIF Make and Model.
  d.entries = {Ascii(0x010F, "Canon"), Ascii(0x0110, "A80"), Ascii(0x0132, "2006:07:15 14:30:45")};
  const QString file = write("five.jpg", Jpeg({App1Exif(Tiff(true).build({d})),
                                              Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}, {2, 105, "Sun"}})))}));
  const int key = tags->LoadImageTags(file);
  const QList<TTagRow> before = tags->ReadTags(key);
  ASSERT_EQ(summary(before),
            "EXIF 1 EXIF-MAKE, EXIF 2 EXIF-MODEL, EXIF 3 EXIF-DATETIME, IPTC 1 IPTC-IMAGE-HEADLINE, IPTC 2 "
            "IPTC-OBJECT-NAME");
  const int copy = tags->DupplicateImageTags(key);
  ASSERT_GT(copy, key);
  const QList<TTagRow> after = tags->ReadTags(copy);
  // The copy numbers its rows through both kinds, so IPTC goes on at 4 and 5, while the original
  // started IPTC again at 1.
  EXPECT_EQ(summary(after),
            "EXIF 1 EXIF-MAKE, EXIF 2 EXIF-MODEL, EXIF 3 EXIF-DATETIME, IPTC 4 IPTC-IMAGE-HEADLINE, IPTC 5 "
            "IPTC-OBJECT-NAME");
  for (int i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Key, copy);
    EXPECT_EQ(after[i].Text, before[i].Text);
    EXPECT_EQ(after[i].DateTime, before[i].DateTime);
    EXPECT_EQ(after[i].Integer, before[i].Integer);
  }
  EXPECT_EQ(tags->ReadTags(key).size(), 5) << "the original stays";
  // DupplicateImageTags commits, so another connection already sees all five copied rows.
  EXPECT_EQ(committedRows(copy), 5);
  EXPECT_EQ(tags->GetTagValue("IPTC", copy, "IPTC-OBJECT-NAME"), "Pier");
  EXPECT_EQ(tags->GetTagDate("EXIF", copy, "EXIF-DATETIME"), QDate(2006, 7, 15));
  // A lookup has to match both type and code; a mismatch gives an empty string.
  EXPECT_EQ(tags->GetTagValue("EXIF", copy, "IPTC-OBJECT-NAME"), "") << "type and code both match";
  EXPECT_FALSE(tags->GetTagDate("EXIF", copy, "EXIF-MAKE").isValid());
}

TEST_F(PictureTagsTest, DeletingByTypeAndByKey) {
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  const QString file =
      write("two.jpg", Jpeg({App1Exif(Tiff(true).build({d})), Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}})))}));
  // Two loads of the same file give two keys, each with its own two rows.
  const int a = tags->LoadImageTags(file), b = tags->LoadImageTags(file);
  {
    // A row under key 0, which no picture owns, must survive FlushTagsByKey(0).
    TIBSQL sql;
    sql.SetDatabase(&dm->PictavoDatabase);
    sql.SetTransaction(&dm->PictavoTransaction);
    // Inserted through the data module's transaction, so it counts for ReadTags(0).
    sql.SetSQL("INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE) VALUES ('EXIF', 0, 1, 'EXIF-MAKE')");
    sql.ExecQuery();
  }
  // Only a's EXIF rows go; its IPTC row keeps its order 1.
  tags->DeleteImageTags("EXIF", a);
  EXPECT_EQ(summary(tags->ReadTags(a)), "IPTC 1 IPTC-OBJECT-NAME");
  tags->FlushTagsByKey(0);
  EXPECT_EQ(tags->ReadTags(0).size(), 1);
  tags->FlushTagsByKey(a);
  EXPECT_TRUE(tags->ReadTags(a).isEmpty());
  EXPECT_EQ(tags->ReadTags(b).size(), 2) << "other keys keep their rows";
  // The rollback brings a's rows back, so neither delete commits anything itself.
  dm->Rollback();
  EXPECT_EQ(tags->ReadTags(a).size(), 2) << "deletions are the caller's to commit";
}

}  // namespace
