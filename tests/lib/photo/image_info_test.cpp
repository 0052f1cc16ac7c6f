/*
 * Tests the attribute model TImageInfo and its helpers by writing small JPEG files, reading them
 * back with ReadImageInfo, and checking attribute names, types, values and display texts. The
 * fixture's read() builds each file from fixture directories and IPTC data sets under a fresh
 * name, so one TImageInfo is reused for several reads within a test. get() and text() look
 * attributes up by name with any tag id. Other tests call FormatFloat, EXIFDateStrToDateTime,
 * FormatDateTime, SafeGCD and the format-descriptor table directly. Each test runs with the
 * default locale set to US English, and TearDown restores the previous one.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "PhotoFixtures.h"
#include "support/TestEnv.h"
#include "lib/photo/ImageInfo.h"
#include "platform/Delphi.h"
#include "lib/lan/QivLan.h"
#include "platform/ProgramLocale.h"

using namespace fixtures;
using namespace imageinfo;

namespace {

// Number texts use the locale's separators; the tests fix an English one.
class ImageInfoTest : public ::testing::Test {
 protected:
  // The default locale is saved before it is replaced so TearDown can put it back; NumberPictures
  // also sets a German default, and that must not reach later tests.
  void SetUp() override {
    FOld = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(FOld); }

  // Reads a JPEG whose EXIF block is made of these directories (the first
  // pointing to the others as the entries say), and an optional APP13.
  void read(const QVector<Dir>& dirs, const QByteArray& iptc = QByteArray(), bool mm = true) {
    // JFIF always comes first. The EXIF APP1 is left out when no directories are given and the
    // APP13 is left out when iptc is empty, so read({}, iptc) makes an IPTC-only file.
    QVector<QByteArray> sections = {Jfif()};
    if (!dirs.isEmpty()) sections << App1Exif(Tiff(mm).build(dirs));
    if (!iptc.isEmpty()) sections << Segment(0xED, Photoshop(iptc));
    // FCount gives each call a new file, p0.jpg, p1.jpg and so on, so reads within one test never
    // overwrite a file that was already read.
    const QString name = FDir.filePath(QStringLiteral("p%1.jpg").arg(FCount++));
    ASSERT_TRUE(WriteFile(name, Jpeg(sections)));
    // info is reused, so this read replaces whatever the earlier one produced;
    // FilesWithoutMetadataGiveAnEmptySet relies on that.
    info.ReadImageInfo(name);
  }
  TImageAttribute* get(const char* name) {
    TImageAttribute* a = nullptr;
    // A tag id of -1 accepts any tag; a stays nullptr when nothing matches, and some tests check
    // for that.
    info.FindAttribute(QString::fromLatin1(name), a, -1);
    return a;
  }
  QString text(const char* name) {
    TImageAttribute* a = get(name);
    return a ? a->GetAsString(0) : QStringLiteral("<none>");
  }
  QStringList names() const {
    QStringList n;
    for (int i = 0; i < info.AttributesCount(); ++i) n << info.Attributes(i)->Name();
    return n;
  }

  TImageInfo info;
  QTemporaryDir FDir;
  int FCount = 0;
  QLocale FOld;
};

// Raises EPhotoError with that class name and message.
::testing::AssertionResult Raises(const std::function<void()>& f, const QString& text) {
  // Succeeds only when f throws EPhotoError and ClassName() + " : " + Message() equals text
  // exactly. Other exception types are not caught here.
  try {
    f();
  } catch (const EPhotoError& e) {
    const QString got = e.ClassName() + " : " + e.Message();
    if (got == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised " << got.toStdString();
  }
  return ::testing::AssertionFailure() << "did not raise";
}

}  // namespace

// In these formats '#' prints a digit only when it is significant, '0' always prints one, ','
// turns on grouping and quoted text is copied. Examples: 0.0004 with three decimals rounds to "0",
// "#.##" with 0 gives an empty text, and "0.0" with -0.01 gives "0.0" with no minus sign.
TEST_F(ImageInfoTest, NumberPictures) {
  const struct {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"###,###,##0.###", 1536, "1,536"},
      {"###,###,##0.###", 1234567.891, "1,234,567.891"},
      {"###,###,##0.###", -1234.5, "-1,234.5"},
      {"###,###,##0.###", 0, "0"},
      {"###,###,##0.###", 0.0004, "0"},
      {"\"f/\"###,###,###.##", 2.8, "f/2.8"},
      {"\"f/\"###,###,###.##", 2.8284271, "f/2.83"},
      {"###,###,###.## \"mm\"", 5.8, "5.8 mm"},
      {"###,###,### \"pixels\"", 2048, "2,048 pixels"},
      {"###,###,### \"pixels\"", 0, " pixels"},
      {"\"ISO\" ###,###,###", 100, "ISO 100"},
      {"V#.00", 2.2, "V2.20"},
      {"V#.00", 0.5, "V.50"},
      {"###,###,##0.000", 0.299, "0.299"},
      {"0000", 42, "0042"},
      {"#.##", 0, ""},
      {"'quoted #0' 0", 7, "quoted #0 7"},
      {"0.0", -0.01, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value), c.text) << c.format;
  // NaN and negative infinity give fixed texts whatever the format.
  EXPECT_EQ(FormatFloat("0", NAN), "NAN");
  EXPECT_EQ(FormatFloat("0", -INFINITY), "-INF");

  // The program's language, not the desktop's, gives the separators.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Even with a German default locale the result keeps English separators, because the separators
  // follow the program language in gQivLang.
  EXPECT_EQ(FormatFloat("###,###,##0.###", 1234.5), "1,234.5");
  // With French selected, the decimal separator is a comma and the group separator is
  // ProgramLocale's. gQivLang is global, so it is reset to English afterwards to keep later tests'
  // texts English.
  gQivLang.SetLangCode(lcFrench);
  EXPECT_EQ(FormatFloat("###,###,##0.###", 1234.5), "1" + ProgramLocale().groupSeparator() + "234,5");
  gQivLang.SetLangCode(lcEnglish);
}

TEST_F(ImageInfoTest, DatesFromExifText) {
  // t is the date held as a double; DoubleToDateTime turns it back into a QDateTime for the
  // comparison.
  const double t = EXIFDateStrToDateTime("2006:07:15 14:30:45");
  EXPECT_EQ(delphi::DoubleToDateTime(t), QDateTime(QDate(2006, 7, 15), QTime(14, 30, 45)));
  // Each of these gives 0: an all-zero date, missing seconds, month 13, a doubled space, an empty
  // text, 30 February and hour 24. So the parser checks both the layout and whether the date
  // exists, rather than clamping.
  const char* zero[] = {"0000:00:00 00:00:00", "2006:07:15 14:30", "2006:13:01 00:00:00", "2006:07:15  14:30:45",
                        "", "2006:02:30 10:00:00", "2006:07:15 24:00:00"};
  for (const char* z : zero) EXPECT_EQ(EXIFDateStrToDateTime(z), 0) << z;
  // Format codes: YYYY year, MM month, DD day, HH hour, NN minutes, SS seconds. YY gives the
  // two-digit year, and quoted text such as 'at' is copied as it stands.
  EXPECT_EQ(FormatDateTime("YYYY-MM-DD HH:NN:SS", t), "2006-07-15 14:30:45");
  EXPECT_EQ(FormatDateTime("DD/MM/YY 'at' HH", t), "15/07/06 at 14");
}

TEST_F(ImageInfoTest, FractionsAndTheirReduction) {
  // One descriptor of each data type is picked and its type asserted first, so the cases below
  // really test reduced fractions against plain numbers.
  const TEXIFFrmtDesc* reduced = FindFormatDesc(0x9204, "ExposureBiasValue");
  const TEXIFFrmtDesc* plain = FindFormatDesc(0x9203, "BrightnessValue");
  ASSERT_EQ(reduced->DataType, edtFractionReduced);
  ASSERT_EQ(plain->DataType, edtNumber);
  const struct {
    const TEXIFFrmtDesc* desc;
    qint64 n, d;
    bool fraction;
    qint64 rn, rd;
    double value;
    const char* text;
  } cases[] = {
      {reduced, 10, 4, true, 5, 2, 2.5, "5/2"},  {reduced, 8, 4, false, 2, 1, 2, "2"},
      {reduced, -1, 3, true, -1, 3, -1 / 3.0, "-1/3"}, {reduced, 0, 0, false, 0, 0, 0, "0"},
      {reduced, 3, 0, true, 1, 0, 0, "1/0"},      {plain, 10, 4, false, 10, 4, 2.5, "2.5"},
      {plain, 7, 0, false, 7, 0, 0, "0"},
  };
  // Reduced type: 10/4 divides by gcd 2 to give the fraction 5/2, 8/4 becomes 2/1 and is shown as
  // "2", and 3/0 becomes 1/0 with value 0. Plain type: 10/4 is kept and shown as "2.5", and a zero
  // denominator shows 0.
  for (const auto& c : cases) {
    TImageAttributeNumber a("X", c.desc->Tag, 1, c.desc);
    a.SetValue(0, c.n, c.d);
    const QString what = QStringLiteral("%1/%2 %3").arg(c.n).arg(c.d).arg(c.desc->Name);
    EXPECT_EQ(a.IsFraction(0), c.fraction) << what.toStdString();
    EXPECT_EQ(a.Numerator(0), c.rn) << what.toStdString();
    EXPECT_EQ(a.Denominator(0), c.rd) << what.toStdString();
    EXPECT_DOUBLE_EQ(a.GetAsFloat(0), c.value) << what.toStdString();
    EXPECT_EQ(a.GetAsString(0), c.text) << what.toStdString();
  }
  // The sign of the gcd is negative exactly when one operand is negative: (12,-18) gives -6 and
  // (-12,-18) gives 6. A zero operand yields the other one, so (0,-7) gives -7 and (0,0) gives 0.
  const qint64 g[][3] = {{12, 18, 6}, {-12, 18, -6}, {12, -18, -6}, {-12, -18, 6}, {5, 0, 5}, {0, 0, 0}, {0, -7, -7}};
  for (const auto& r : g) EXPECT_EQ(SafeGCD(r[0], r[1]), r[2]) << r[0] << " " << r[1];
}

TEST_F(ImageInfoTest, StoredCodesOfACameraFile) {
  // The Pointer entry in ifd0 refers to directory index 1, which is exif.
  Dir ifd0, exif;
  ifd0.entries = {Ascii(0x010F, "Canon"),          Ascii(0x0110, "PowerShot A80"), Short(0x0112, {6}),
                  Ascii(0x0132, "2006:07:15 14:30:45"), Pointer(0x8769, 1)};
  // Worked values: 10/2500 = 0.004 s, shown as "1/250 s"; 28/10 gives "f/2.8"; 58/10 gives "5.8
  // mm"; Short 0xA40C holds 7, a code its list does not name.
  exif.entries = {Rational(0x829A, 10, 2500), Rational(0x829D, 28, 10), Short(0x8822, {3}),
                  Undef(0x9000, "0220"),      Short(0x9209, {0x18}),    Rational(0x920A, 58, 10),
                  Undef(0x9286, QByteArray("ASCII\0\0\0 Lake\r\nboats \0", 22)),
                  Long(0xA002, {2048}),       Short(0xA003, {1536}),    Short(0xA402, {1}),
                  Short(0xA403, {0}),         Short(0xA406, {3}),       Short(0xA408, {2}),
                  Short(0xA40C, {7})};
  read({ifd0, exif});
  EXPECT_EQ(text("EXIF-MAKE"), "Canon");
  EXPECT_EQ(text("EXIF-MODEL"), "PowerShot A80");
  EXPECT_EQ(text("EXIF-ORIENTATION"), QString::fromUtf8("CounterClockwise 90°"));
  EXPECT_EQ(get("EXIF-ORIENTATION")->GetAsInteger(0), 6);
  EXPECT_EQ(get("EXIF-DATETIME")->DataType(), edtDateTime);
  EXPECT_EQ(text("EXIF-DATETIME"), "2006-07-15 14:30:45");
  EXPECT_EQ(delphi::DoubleToDateTime(get("EXIF-DATETIME")->GetAsDateTime(0)).time().second(), 45);
  EXPECT_EQ(text("EXIF-EXPOSURETIME"), "1/250 s");
  // CALC-EXPOSURETIME is derived from the stored exposure time and gets tag id 0. CALC-FNUMBER
  // gets tag id 1, not an EXIF tag number.
  EXPECT_EQ(text("CALC-EXPOSURETIME"), "1/250 s");
  EXPECT_DOUBLE_EQ(get("CALC-EXPOSURETIME")->GetAsFloat(0), 0.004);
  EXPECT_EQ(get("CALC-EXPOSURETIME")->TagId(), 0);
  EXPECT_EQ(text("CALC-FNUMBER"), "f/2.8");
  EXPECT_EQ(get("CALC-FNUMBER")->TagId(), 1);
  EXPECT_EQ(text("EXIF-EXPOSUREPROGRAM"), "Aperture priority");
  // The stored "0220" is read as 2.2 and formatted with "V#.00", giving "V2.20".
  EXPECT_EQ(text("EXIF-EXIFVERSION"), "V2.20");
  EXPECT_DOUBLE_EQ(get("EXIF-EXIFVERSION")->GetAsFloat(0), 2.2);
  EXPECT_EQ(text("EXIF-FLASH"), "Off, auto mode");
  EXPECT_EQ(text("EXIF-FOCALLENGTH"), "5.8 mm");
  // In the 22-byte comment the leading "ASCII" and its NULs are dropped, CR LF becomes ", ", and
  // the trailing space and NUL are trimmed.
  EXPECT_EQ(text("EXIF-USERCOMMENT"), "Lake, boats") << "line breaks of the comment";
  EXPECT_EQ(text("EXIF-EXIFIMAGEWIDTH"), "2,048 pixels");
  EXPECT_EQ(text("EXIF-EXIFIMAGELENGTH"), "1,536 pixels");
  EXPECT_EQ(get("EXIF-EXIFIMAGELENGTH")->GetAsInteger(0), 1536);
  EXPECT_EQ(text("EXIF-EXPOSUREMODE"), "Manual");
  EXPECT_EQ(text("EXIF-WHITEBALANCE"), "Auto");
  EXPECT_EQ(text("EXIF-SCENECAPTURETYPE"), "Night scene");
  EXPECT_EQ(text("EXIF-CONTRAST"), "Hard");
  // An unnamed code shows as an empty text, but the integer 7 is still kept.
  EXPECT_EQ(text("EXIF-SUBJECTDISTANCERANGE"), "") << "a code the list does not name";
  EXPECT_EQ(get("EXIF-SUBJECTDISTANCERANGE")->GetAsInteger(0), 7);
  EXPECT_NE(dynamic_cast<TImageAttributeNumber*>(get("EXIF-EXIFOFFSET")), nullptr)
      << "a LONG without decode list is a number";
  EXPECT_FALSE(names().join(',').contains("ERROR"));
  // The set is sorted by name.
  QStringList sorted = names();
  // The names are sorted with delphi::CompareText, the same comparison the attribute set is
  // expected to be ordered by.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return delphi::CompareText(a, b) < 0; });
  EXPECT_EQ(names(), sorted);
}

// Shutter speed 8 gives 2^-8 = 1/256 s. Aperture 3 gives sqrt(2)^3 ≈ 2.8284, which two decimals
// show as "f/2.83".
TEST_F(ImageInfoTest, DerivedValuesFromApexTags) {
  Dir d;
  d.entries = {Rational(0x9201, 8, 1, 10), Rational(0x9202, 3, 1)};
  read({d});
  EXPECT_DOUBLE_EQ(get("CALC-EXPOSURETIME")->GetAsFloat(0), 1 / 256.0);
  EXPECT_EQ(text("CALC-EXPOSURETIME"), "1/256 s");
  EXPECT_NEAR(get("CALC-FNUMBER")->GetAsFloat(0), 2.8284271, 1e-6);
  EXPECT_EQ(text("CALC-FNUMBER"), "f/2.83");

  // Long exposures read as seconds; a zero denominator or exposure shows 0.
  d.entries = {Rational(0x9201, -4, 3, 10), Rational(0x9202, 5, 0)};
  // The shutter value -4/3 gives 2^(4/3) ≈ 2.52 s. The aperture 5/0 gives 0, and '#' prints
  // nothing for 0, so only "f/" remains.
  read({d});
  EXPECT_EQ(text("CALC-EXPOSURETIME"), "2.52 s");
  EXPECT_EQ(text("CALC-FNUMBER"), "f/");
  EXPECT_EQ(get("CALC-FNUMBER")->GetAsFloat(0), 0);
  d.entries = {Rational(0x829A, 0, 1), Rational(0x9201, 8, 1, 10)};
  // The stored exposure time 0/1 is used ahead of the shutter speed, so the result is "0 s" rather
  // than 1/256 s.
  read({d});
  EXPECT_EQ(text("CALC-EXPOSURETIME"), "0 s") << "the exposure time comes before the shutter speed";
  d.entries = {Rational(0x829A, 5, 2)};
  read({d});
  // 5/2 = 2.5 s, shown as a decimal rather than as 1/x.
  EXPECT_EQ(text("CALC-EXPOSURETIME"), "2.5 s");
}

// An IPTC-only file with eight data sets. The leading and trailing spaces of the first caption
// should be trimmed, and the last uses data set 200.
TEST_F(ImageInfoTest, IptcAttributes) {
  read({}, IptcData({{2, 120, "  First caption "},
                     {2, 120, "Second caption"},
                     {2, 5, "'Lake'"},
                     {2, 122, "Anna = writer"},
                     {2, 40, "\"quoted \" twice\""},
                     {2, 105, "Summer"},
                     {2, 95, "Bretagne"},
                     {2, 200, "custom"}}));
  EXPECT_EQ(text("IPTC-IMAGE-CAPTION"), "First caption") << "the first data set of a name wins";
  EXPECT_EQ(text("IPTC-OBJECT-NAME"), "Lake");
  EXPECT_EQ(text("IPTC-IMAGE-CAPTION-WRITER"), "Anna = writer");
  // The outer quotes are kept here, unlike 'Lake' above.
  EXPECT_EQ(text("IPTC-SPECIAL-INSTRUCTIONS"), "\"quoted \" twice\"");
  EXPECT_EQ(text("IPTC-IMAGE-HEADLINE"), "Summer");
  EXPECT_EQ(text("IPTC-PROVINCE-STATE"), "Bretagne");
  // Data set 200 gets a generated name built from its number.
  EXPECT_EQ(text("IPTC-CUSTOM-200"), "custom");
  EXPECT_EQ(get("IPTC-IMAGE-HEADLINE")->TagId(), -1);
  EXPECT_EQ(get("IPTC-IMAGE-HEADLINE")->DataType(), edtUnknown);
  // Eight data sets, two of them captions that share one name, give 7 attributes.
  EXPECT_EQ(info.AttributesCount(), 7);
}

TEST_F(ImageInfoTest, GettersThatDoNotApplyRaise) {
  Dir d;
  d.entries = {Ascii(0x010F, "Canon"), Ascii(0x0132, "2006:07:15 14:30:45"), Short(0x0112, {1}),
               Rational(0x829D, 28, 10)};
  read({d});
  TImageAttribute* make = get("EXIF-MAKE");
  EXPECT_TRUE(Raises([&] { make->GetAsFloat(0); },
                     "EImageInfoException : TImageAttribute.GetAsFloat : Value cannot be accessed as float"));
  EXPECT_TRUE(Raises([&] { make->GetAsDateTime(0); },
                     "EImageInfoException : TImageAttribute.GetAsDateTime : Value cannot be accessed as datetime"));
  EXPECT_TRUE(Raises([&] { make->GetAsInteger(0); },
                     "EImageInfoException : TImageAttribute.GetAsInteger : Value cannot be accessed as integer"));
  EXPECT_TRUE(Raises([&] { get("EXIF-DATETIME")->GetAsFloat(0); },
                     "EImageInfoException : TImageAttribute.GetAsFloat : Value cannot be accessed as float"));
  EXPECT_TRUE(Raises([&] { get("EXIF-ORIENTATION")->GetAsFloat(0); },
                     "EImageInfoException : TImageAttribute.GetAsFloat : Value cannot be accessed as float"));
  // The FNumber 28/10 = 2.8 read as an integer gives 3.
  EXPECT_EQ(get("EXIF-FNUMBER")->GetAsInteger(0), 3);
  // The attribute holds one value, so index 1 raises ERangeError.
  EXPECT_TRUE(Raises([&] { get("EXIF-FNUMBER")->GetAsFloat(1); }, "ERangeError : Range check error"));
  // String attributes return their text for any index.
  EXPECT_EQ(get("EXIF-MAKE")->GetAsString(5), "Canon") << "every value, whatever the index";
  // A code attribute formatted through a list of its own.
  EXPECT_EQ(get("EXIF-ORIENTATION")->FormatValue("1:Upright,6:Turned", 0), "Upright");
  // The list's entry for code 1 is blank, so the standard text "Normal" is shown instead.
  EXPECT_EQ(get("EXIF-ORIENTATION")->FormatValue("x:No,1: ,2:Two", 0), "Normal");
}

TEST_F(ImageInfoTest, FailuresBecomeErrorAttributes) {
  // An exposure time stored as text cannot give the derived exposure.
  Dir d;
  d.entries = {Ascii(0x829A, "1/250"), Rational(0x829D, 28, 10)};
  read({d});
  // The text exposure time makes the derivation throw EInvalidCast. ReadImageInfo records it as
  // ERROR-GENERAL instead of passing it on.
  EXPECT_EQ(text("ERROR-GENERAL"), "EInvalidCast : Invalid class typecast");
  EXPECT_EQ(text("EXIF-EXPOSURETIME"), "1/250");
  EXPECT_EQ(get("CALC-FNUMBER"), nullptr) << "the failure ends the derivation";
  EXPECT_EQ(get("EXIF-FNUMBER")->GetAsString(0), "f/2.8") << "attributes made before the failure stay";

  // The attribute name is "ERROR-" plus the source, with '.' turned into '-'.
  info.AddErrorTag("TImageInfo.AddEXIFTag", "Format descriptor for tag X not found");
  EXPECT_NE(get("ERROR-TImageInfo-AddEXIFTag"), nullptr);
}

TEST_F(ImageInfoTest, DuplicateNamesAndLookups) {
  Dir d;
  // The first two tags are both named EXIF-TIFF-EPSTANDARDID; the third holds three values.
  d.entries = {Short(0x9216, {1}), Short(0xA216, {2}), Short(0x0102, {8, 8, 8})};
  read({d});
  TImageAttribute* a = nullptr;
  // The lookup ignores letter case. With -1 the attribute added last is returned.
  ASSERT_TRUE(info.FindAttribute("exif-tiff-epstandardid", a, -1));
  EXPECT_EQ(a->TagId(), 0xA216) << "the one added last";
  ASSERT_TRUE(info.FindAttribute("EXIF-TIFF-EPSTANDARDID", a, 0x9216));
  EXPECT_EQ(a->GetAsString(0), "1");
  // When no tag id matches, the call returns false and also resets a to nullptr.
  EXPECT_FALSE(info.FindAttribute("EXIF-TIFF-EPSTANDARDID", a, 0x1234));
  EXPECT_EQ(a, nullptr);
  ASSERT_TRUE(info.FindAttribute("EXIF-BITSPERSAMPLE", a, -1));
  EXPECT_EQ(a->ValueCount(), 3);
  EXPECT_EQ(a->GetAsString(0), "8, 8, 8");
  // An empty format with index 2 formats only that one value.
  EXPECT_EQ(a->FormatValue(QString(), 2), "8");
  // '/', the space, 'é' and '_' each become '-': "Primary é_1" becomes "Primary---1".
  EXPECT_EQ(TImageInfo::MakeCleanAttributeName(QString::fromUtf8("IPTC-Country/Primary é_1")),
            "IPTC-Country-Primary---1");
  // CleanupValue trims spaces and drops one leading and one trailing quote, even a mismatched '
  // and " pair. A lone quote character is kept.
  EXPECT_EQ(TImageAttributeString::CleanupValue(" 'x' "), "x");
  EXPECT_EQ(TImageAttributeString::CleanupValue("\"a' "), "a");
  EXPECT_EQ(TImageAttributeString::CleanupValue("\""), "\"");
}

TEST_F(ImageInfoTest, FilesWithoutMetadataGiveAnEmptySet) {
  // The error attribute left from before must be gone after the next read, even when that file
  // yields nothing.
  info.AddErrorTag("X", "left from before");
  const QString png = FDir.filePath("a.png");
  WriteFile(png, QByteArray("\x89PNG\r\n\x1a\n", 8));
  const QString bmp = FDir.filePath("a.bmp");
  WriteFile(bmp, QByteArray("BM", 2));
  const QString plain = FDir.filePath("plain.jpg");
  WriteFile(plain, Jpeg({Jfif()}));
  // A bare PNG signature, "BM", a JPEG holding only JFIF and a missing file all give an empty set;
  // none may throw.
  for (const QString& f : {png, bmp, plain, FDir.filePath("missing.jpg")}) {
    info.ReadImageInfo(f);
    EXPECT_EQ(info.AttributesCount(), 0) << f.toStdString();
  }
}

TEST_F(ImageInfoTest, ManyFilesInARow) {
  Dir ifd0, exif;
  ifd0.entries = {Pointer(0x8769, 1)};
  exif.entries = {Rational(0x829A, 1, 125), Rational(0x829D, 40, 10), Short(0x9209, {1})};
  // Each of the 100 reads alternates the mm argument of Tiff and must give the same texts, so
  // nothing carries over from one read to the next. 1/125 and 40/10 give "f/4", and flash code 1
  // gives "On".
  for (int i = 0; i < 100; ++i) {
    read({ifd0, exif}, QByteArray(), i % 2 == 0);
    ASSERT_EQ(text("CALC-EXPOSURETIME"), "1/125 s") << i;
    ASSERT_EQ(text("CALC-FNUMBER"), "f/4") << i;
    ASSERT_EQ(text("EXIF-FLASH"), "On") << i;
  }
}

TEST_F(ImageInfoTest, FormatTableFollowsTheReaderTable) {
  const TEXIFFrmtDesc* f = HG_DEFAULT_FRMT();
  // The table holds the reader's tags, then one "Unknown" entry, then 31 GPS entries. With f[250]
  // asserted as Unknown, the GPS entries take indexes 251 to 281.
  ASSERT_EQ(HG_TAG_CNT(), dEXIF::TAG_TABLE_COUNT + 1 + 31);
  for (int i = 0; i < dEXIF::TAG_TABLE_COUNT; ++i) {
    EXPECT_EQ(f[i].Tag, dEXIF::TagTable()[i].Tag) << i;
    // Lookup by tag with the lower-cased name returns that same entry, so the name match ignores
    // letter case.
    EXPECT_EQ(FindFormatDesc(f[i].Tag, dEXIF::TagTable()[i].Name.toLower()), &f[i]) << i;
  }
  EXPECT_EQ(f[250].Name, "Unknown");
  EXPECT_EQ(f[250].DataType, edtString);
  EXPECT_EQ(f[251].Name, "GPSVersionID");
  // f[281] is the last of the 31 GPS entries.
  EXPECT_EQ(f[281].Tag, 0x1E);
  // A GPS tag number met in a TIFF directory is still the reader's tag.
  EXPECT_EQ(FindFormatDesc(0x0002, "InteroperabilityVersion")->Format, "VX.00");
}
