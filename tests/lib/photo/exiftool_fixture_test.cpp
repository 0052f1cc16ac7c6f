// Files written by exiftool, read back by the attribute model and compared
// with what exiftool itself reports (-n: numbers as stored).
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "lib/photo/ImageInfo.h"
#include "support/TestEnv.h"
#include "platform/Delphi.h"

namespace {

// The suite makes the fixture files and exiftool's JSON report once and keeps them in static
// pointers; TearDownTestSuite frees them. The tests only read this shared state.
class ExiftoolFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory is heap-allocated so it and its files outlive this function and stay until
    // TearDownTestSuite deletes it.
    FDir = new QTemporaryDir;
    const QString base = FDir->filePath("base.jpg");
    // A plain 16x12 filled picture saved as JPEG is the base the script writes its tags into.
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(base, "JPG"));
    // Checked before the script runs, so a missing tool is reported as such and not as a script
    // failure.
    ASSERT_FALSE(QStandardPaths::findExecutable("exiftool").isEmpty()) << "exiftool is installed by install-deps.sh";
    QProcess script;
    // The script gets the base picture and the directory and writes the fixture files there. A
    // nonzero exit prints its stderr.
    script.start("sh", {SourcePath("/tests/lib/photo/make_exif_fixtures.sh"), base, FDir->path()});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    QProcess tool;
    // -j asks for JSON with one object per file. -n gives stored numbers, so codes compare as
    // integers rather than as exiftool's texts.
    QStringList args = {"-j", "-n"};
    for (const char* f : {"camera-mm.jpg", "camera-ii.jpg", "apex-mm.jpg", "apex-ii.jpg"})
      args << FDir->filePath(QString::fromLatin1(f));
    tool.start("exiftool", args);
    ASSERT_TRUE(tool.waitForFinished(60000));
    FReported = new QJsonArray(QJsonDocument::fromJson(tool.readAllStandardOutput()).array());
    // One object for each of the four files named above; reported() finds them by file name.
    ASSERT_EQ(FReported->size(), 4);
  }
  static void TearDownTestSuite() {
    delete FReported;
    delete FDir;
  }
  void SetUp() override {
    // Display texts such as "2,048 pixels" depend on the default locale, so each test fixes US
    // English and TearDown restores the saved one.
    FOld = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(FOld); }

  // Matches on exiftool's FileName field, which is the bare name without the directory. Returns an
  // empty object when nothing matches, and callers assert against that.
  QJsonObject reported(const QString& file) const {
    for (const QJsonValue& v : *FReported)
      if (v.toObject().value("FileName").toString() == file) return v.toObject();
    return QJsonObject();
  }

  static QTemporaryDir* FDir;
  static QJsonArray* FReported;
  QLocale FOld;
};

QTemporaryDir* ExiftoolFixtures::FDir = nullptr;
QJsonArray* ExiftoolFixtures::FReported = nullptr;

enum Kind { Text, Date, Code, Float, Flash };

}  // namespace

// Each row names the model's attribute, exiftool's key and how to compare the two. For Code rows,
// tag selects the decode list that turns the number into text.
TEST_F(ExiftoolFixtures, StoredCodesMatchWhatExiftoolReports) {
  const struct {
    const char* code;
    const char* key;  // exiftool's tag name
    Kind kind;
    int tag;  // for the decode list of a code
  } rows[] = {
      {"EXIF-USERCOMMENT", "UserComment", Text, 0},
      {"EXIF-MAKE", "Make", Text, 0},
      {"EXIF-MODEL", "Model", Text, 0},
      {"EXIF-DATETIME", "ModifyDate", Date, 0},
      {"EXIF-EXPOSUREMODE", "ExposureMode", Code, 0xA402},
      {"EXIF-EXPOSUREPROGRAM", "ExposureProgram", Code, 0x8822},
      {"CALC-FNUMBER", "FNumber", Float, 0},
      {"CALC-EXPOSURETIME", "ExposureTime", Float, 0},
      {"EXIF-FOCALLENGTH", "FocalLength", Float, 0},
      {"EXIF-FLASH", "Flash", Flash, 0},
      {"EXIF-WHITEBALANCE", "WhiteBalance", Code, 0xA403},
      {"EXIF-CONTRAST", "Contrast", Code, 0xA408},
      {"EXIF-SUBJECTDISTANCERANGE", "SubjectDistanceRange", Code, 0xA40C},
      {"EXIF-EXIFIMAGELENGTH", "ExifImageHeight", Float, 0},
      {"EXIF-EXIFIMAGEWIDTH", "ExifImageWidth", Float, 0},
      {"EXIF-ORIENTATION", "Orientation", Code, 0x0112},
      {"EXIF-SCENECAPTURETYPE", "SceneCaptureType", Code, 0xA406},
      {"IPTC-IMAGE-CAPTION", "Caption-Abstract", Text, 0},
      {"IPTC-SPECIAL-INSTRUCTIONS", "SpecialInstructions", Text, 0},
      {"IPTC-IMAGE-CAPTION-WRITER", "Writer-Editor", Text, 0},
      {"IPTC-IMAGE-HEADLINE", "Headline", Text, 0},
      {"IPTC-OBJECT-NAME", "ObjectName", Text, 0},
  };
  // Both camera files are checked against the same rows and the same fixed texts.
  for (const char* file : {"camera-mm.jpg", "camera-ii.jpg"}) {
    SCOPED_TRACE(file);
    const QJsonObject tool = reported(QString::fromLatin1(file));
    ASSERT_FALSE(tool.isEmpty());
    TImageInfo info;
    info.ReadImageInfo(FDir->filePath(QString::fromLatin1(file)));
    for (const auto& r : rows) {
      SCOPED_TRACE(r.code);
      TImageAttribute* a = nullptr;
      // -1 accepts the attribute whatever its tag id.
      ASSERT_TRUE(info.FindAttribute(QString::fromLatin1(r.code), a, -1));
      const QJsonValue v = tool.value(QString::fromLatin1(r.key));
      ASSERT_FALSE(v.isUndefined());
      switch (r.kind) {
        case Text:
          EXPECT_EQ(a->GetAsString(0), v.toString());
          break;
        case Date:
          // The date is compared as text in exiftool's "yyyy:MM:dd HH:mm:ss" layout.
          EXPECT_EQ(delphi::DoubleToDateTime(a->GetAsDateTime(0)).toString("yyyy:MM:dd HH:mm:ss"), v.toString());
          break;
        case Code:
          EXPECT_EQ(a->GetAsInteger(0), v.toInt());
          // The text must equal what DecodeField makes of exiftool's number with that tag's list.
          // The non-empty check then requires each fixture code to be one the list names.
          EXPECT_EQ(a->GetAsString(0), dEXIF::DecodeField(dEXIF::FindTagRow(r.tag)->Code, QString::number(v.toInt())));
          EXPECT_FALSE(a->GetAsString(0).isEmpty());
          break;
        case Float:
          // Floats may differ only by 1e-9 from exiftool's number.
          EXPECT_NEAR(a->GetAsFloat(0), v.toDouble(), 1e-9);
          break;
        case Flash:
          EXPECT_EQ(a->GetAsString(0), dEXIF::FlashCallBack(QString::number(v.toInt())));
          break;
      }
    }
    // The texts the tag viewer shows.
    TImageAttribute* a = nullptr;
    // FindAttribute without a tag id; these fixed texts are the ones the tag viewer shows.
    info.FindAttribute("CALC-EXPOSURETIME", a);
    EXPECT_EQ(a->GetAsString(0), "1/250 s");
    info.FindAttribute("CALC-FNUMBER", a);
    EXPECT_EQ(a->GetAsString(0), "f/2.8");
    info.FindAttribute("EXIF-EXIFIMAGEWIDTH", a);
    EXPECT_EQ(a->GetAsString(0), "2,048 pixels");
    info.FindAttribute("EXIF-FLASH", a);
    EXPECT_EQ(a->GetAsString(0), "On, auto mode");
    // No attribute from either file may be an ERROR entry; on failure its text is printed.
    for (int i = 0; i < info.AttributesCount(); ++i)
      EXPECT_FALSE(info.Attributes(i)->Name().startsWith("ERROR")) << info.Attributes(i)->GetAsString(0).toStdString();
  }
}

TEST_F(ExiftoolFixtures, ApexValuesGiveTheDerivedOnes) {
  for (const char* file : {"apex-mm.jpg", "apex-ii.jpg"}) {
    SCOPED_TRACE(file);
    const QJsonObject tool = reported(QString::fromLatin1(file));
    TImageInfo info;
    info.ReadImageInfo(FDir->filePath(QString::fromLatin1(file)));
    TImageAttribute* a = nullptr;
    ASSERT_TRUE(info.FindAttribute("CALC-EXPOSURETIME", a));
    // The CALC values are compared with exiftool's ShutterSpeedValue and ApertureValue within 1e-6
    // and 1e-4.
    EXPECT_NEAR(a->GetAsFloat(0), tool.value("ShutterSpeedValue").toDouble(), 1e-6);
    EXPECT_EQ(a->GetAsString(0), "1/256 s");
    ASSERT_TRUE(info.FindAttribute("CALC-FNUMBER", a));
    EXPECT_NEAR(a->GetAsFloat(0), tool.value("ApertureValue").toDouble(), 1e-4);
    // The text keeps at most two decimals, so the fixture's aperture must round to 2.8.
    EXPECT_EQ(a->GetAsString(0), "f/2.8");
  }
}

// The date taken when the file has no DateTime: DateTimeOriginal first, then
// DateTimeDigitized; a DateTime the file holds wins.
TEST_F(ExiftoolFixtures, DateTakenFallsBackToOriginalThenDigitized) {
  // The expected date for each file; camera-mm.jpg shows the case where the file holds its own
  // DateTime.
  const struct {
    const char* file;
    const char* date;
  } rows[] = {
      {"taken-original.jpg", "2021:08:03 09:15:00"},
      {"taken-digitized.jpg", "2019:12:24 18:05:30"},
      {"taken-both.jpg", "2021:08:03 09:15:00"},
      {"taken-zero.jpg", "2021:08:03 09:15:00"},
      {"camera-mm.jpg", "2006:07:15 14:30:45"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    TImageInfo info;
    info.ReadImageInfo(FDir->filePath(QString::fromLatin1(r.file)));
    TImageAttribute* a = nullptr;
    ASSERT_TRUE(info.FindAttribute("EXIF-DATETIME", a));
    // Whichever source tag supplied the date, the attribute is a date-time with tag id 0x0132.
    EXPECT_EQ(a->DataType(), edtDateTime);
    EXPECT_EQ(a->TagId(), 0x0132);
    EXPECT_EQ(delphi::DoubleToDateTime(a->GetAsDateTime(0)).toString("yyyy:MM:dd HH:mm:ss"), r.date);
    // The displayed text puts dashes in the date: "2021:08:03 09:15:00" becomes "2021-08-03
    // 09:15:00".
    EXPECT_EQ(a->GetAsString(0), QString::fromLatin1(r.date).replace(4, 1, '-').replace(7, 1, '-'));
    int named = 0;
    // The fallback must not add a second EXIF-DATETIME next to an existing one.
    for (int i = 0; i < info.AttributesCount(); ++i) named += info.Attributes(i)->Name() == "EXIF-DATETIME";
    EXPECT_EQ(named, 1);
  }
  // The source tags themselves are still there.
  TImageInfo info;
  info.ReadImageInfo(FDir->filePath("taken-both.jpg"));
  TImageAttribute* a = nullptr;
  ASSERT_TRUE(info.FindAttribute("EXIF-DATETIMEDIGITIZED", a));
  // taken-both.jpg still keeps its DateTimeDigitized of 2022-01-02, even though the 2021 original
  // date was chosen for EXIF-DATETIME.
  EXPECT_EQ(delphi::DoubleToDateTime(a->GetAsDateTime(0)).date(), QDate(2022, 1, 2));
}
