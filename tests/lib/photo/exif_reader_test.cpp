/*
 * Tests the EXIF and IPTC reader behind TimgData by building JPEG and TIFF bytes with the
 * fixtures, writing them to a temporary file and reading it back through ProcessFile. The Read
 * helper does that write and read in one step, then looks up the tags in the order the reader
 * listed them in ExifObj. The tests check that order, the text made for each value type, and how
 * the reader treats byte order and section limits. They also check offsets or counts that point
 * outside the data, pointer loops and repeated use of one reader.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "PhotoFixtures.h"
#include "support/TestEnv.h"
#include "lib/photo/dEXIF.h"
#include "lib/photo/dIPTC.h"
#include "lib/photo/ImageInfo.h"

using namespace fixtures;
using dEXIF::TimgData;
using dEXIF::TTagEntry;
using TAttributeSet = ::TImageInfo;

namespace {

// Reads bytes as a file of that name and returns the listed tags.
struct Read {
  // The directory keeps the written file alive for as long as the Read lives, so a test can read
  // it again later through dir.filePath.
  QTemporaryDir dir;
  TimgData data;
  bool ok = false;
  // The name's extension matters as much as the bytes: JPEG bytes saved as a.png are not read at
  // all.
  Read(const QByteArray& bytes, const QString& name = QStringLiteral("p.jpg")) {
    WriteFile(dir.filePath(name), bytes);
    ok = data.ProcessFile(dir.filePath(name));
  }
  // Gives 0 when no EXIF object was made, so tags(), tag() and text() also work on files without
  // EXIF.
  int count() const { return data.ExifObj ? data.ExifObj->FITagCount : 0; }
  QVector<int> tags() const {
    QVector<int> t;
    for (int i = 0; i < count(); ++i) t << data.ExifObj->ITagArray(i).Tag;
    return t;
  }
  // Returns the first entry with that number by a linear scan; the pointer points into ExifObj's
  // list and is only good while this Read lives.
  const TTagEntry* tag(int number) const {
    for (int i = 0; i < count(); ++i)
      if (data.ExifObj->ITagArray(i).Tag == number) return &data.ExifObj->ITagArray(i);
    return nullptr;
  }
  QString text(int number) const {
    const TTagEntry* t = tag(number);
    return t ? t->Data : QStringLiteral("<none>");
  }
};

// A camera-like layout: the first directory, the EXIF directory, the
// interoperability directory and a thumbnail directory after the first one.
QByteArray CameraTiff(bool mm) {
  // Directory indices are ifd0 = 0, exif = 1, interop = 2 and thumb = 3; Pointer entries and next
  // use these indices, and build turns them into byte offsets.
  Dir ifd0, exif, interop, thumb;
  ifd0.entries = {Ascii(0x010F, "Canon"), Short(0x0112, {6}), Rational(0x011A, 72, 1), Pointer(0x8769, 1),
                  Ascii(0x0132, "2006:07:15 14:30:45")};
  ifd0.next = 3;
  // 10/2500 becomes the exposure text, 28/10 becomes "F2.8", and flash 0x19 has its fired and auto
  // bits set.
  exif.entries = {Rational(0x829A, 10, 2500), Rational(0x829D, 28, 10), Undef(0x9000, "0220"),
                  Short(0x9209, {0x19}),      Long(0xA002, {2048}),     Pointer(0xA005, 2)};
  interop.entries = {Ascii(0x0001, "R98"), Undef(0x0002, "0100")};
  thumb.entries = {Short(0x0103, {6}), Long(0x0201, {1234})};
  return Tiff(mm).build({ifd0, exif, interop, thumb});
}

}  // namespace

TEST(ExifReader, WalksNestedDirectoriesInBothByteOrders) {
  // The same layout is built once big-endian ("MM") and once little-endian ("II"); only the bytes
  // change, the expected texts stay the same.
  for (const bool mm : {true, false}) {
    SCOPED_TRACE(mm ? "MM" : "II");
    Read r(Jpeg({Jfif(), App1Exif(CameraTiff(mm))}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data.HasEXIF());
    EXPECT_EQ(r.data.ExifObj->MotorolaOrder, mm);
    // Nested directories are listed before the entry that points to them; the
    // thumbnail directory is not read.
    const QVector<int> expected = {0x010F, 0x0112, 0x011A, 0x829A, 0x829D, 0x9000, 0x9209, 0xA002,
                                   0x0001, 0x0002, 0xA005, 0x8769, 0x0132};
    // 0x8769 is the fourth entry of the first directory but is listed after every EXIF tag,
    // including the interoperability tags reached through 0xA005.
    EXPECT_EQ(r.tags(), expected);
    EXPECT_EQ(r.text(0x010F), "Canon") << "6 bytes with the closing zero, stored at an offset";
    EXPECT_EQ(r.tag(0x010F)->Size, 6);
    EXPECT_EQ(r.text(0x0001), "R98") << "4 bytes, inside the entry";
    EXPECT_EQ(r.text(0x0112), QString::fromUtf8("CounterClockwise 90°"));
    // The rational 72/1 is written with two decimals.
    EXPECT_EQ(r.text(0x011A), "72.00");
    // The exposure keeps the stored fraction, 10/2500, unreduced.
    EXPECT_EQ(r.text(0x829A), "10/2500 sec");
    EXPECT_EQ(r.text(0x829D), "F2.8");
    EXPECT_EQ(r.text(0x9000), "\"0220\"");
    EXPECT_EQ(r.text(0x9209), "On, auto mode");
    EXPECT_EQ(r.text(0xA002), "2048");
    EXPECT_EQ(r.text(0x0132), "2006:07:15 14:30:45");
    EXPECT_EQ(r.tag(0x829A)->TType, dEXIF::FMT_URATIONAL);
    // 10 / 2500 = 0.004; format 5 is the unsigned rational.
    EXPECT_DOUBLE_EQ(r.data.ExifObj->GetNumber(r.tag(0x829A)->Raw, 5), 0.004);
    EXPECT_EQ(r.data.ExifObj->CvtInt(r.tag(0xA002)->Raw), 2048);
  }
}

TEST(ExifReader, ValueTexts) {
  // An 8-byte character code, then the text and a zero: 8 + 6 = 14 bytes.
  const QByteArray comment("ASCII\0\0\0Hello\0", 14);
  Dir d;
  d.entries = {
      Short(0x0102, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
      Short(0x0112, {2}),  // not in the orientation list
      Real(0x9203, 11, 1.5),
      Undef(0x927C, QByteArray("ab\0cd", 5)),
      Ascii(0x010E, QByteArray(60, 'x') + "\x01"),
      Undef(0x9286, comment),
      Ascii(0x0110, QByteArray("A80\0\0", 5), false),
      Rational(0x9201, 8, 1, 10),
  };
  Read r(Jpeg({App1Exif(Tiff(false).build({d}))}));
  ASSERT_TRUE(r.ok);
  // Twelve SHORT values are stored, but the text stops after the eighth.
  EXPECT_EQ(r.text(0x0102), "1, 2, 3, 4, 5, 6, 7, 8") << "at most 8 values";
  EXPECT_EQ(r.text(0x0112), "");
  // For this FLOAT the text is the fixed "-9999.99", while GetNumber still decodes the stored 1.5.
  EXPECT_EQ(r.text(0x9203), "-9999.99");
  EXPECT_FLOAT_EQ(float(r.data.ExifObj->GetNumber(r.tag(0x9203)->Raw, 11)), 1.5f);
  EXPECT_EQ(r.text(0x927C), "\"ab\"") << "undefined bytes up to the first zero, quoted";
  // 60 'x', a 0x01 byte and the added zero make 62 bytes; the text keeps the first 50.
  EXPECT_EQ(r.text(0x010E), QString(50, 'x')) << "cut to 50 characters";
  // zero is false, so the five bytes are taken as they stand: the last zero is dropped as the
  // terminator and the fourth byte, a zero, shows as a dot.
  EXPECT_EQ(r.text(0x0110), "A80.") << "the last byte is the terminator; control characters become dots";
  EXPECT_EQ(r.text(0x9286), "Hello");
  // Type 10 is the signed rational; an APEX value of 8/1 means 2^-8 seconds, shown as 1/256 sec.
  EXPECT_EQ(r.text(0x9201), "1/256 sec");

  // Shutter speeds far outside any camera's range still give a text.
  for (const qint64 apex : {qint64(255), qint64(-255), qint64(2147483647)}) {
    Dir s;
    s.entries = {Rational(0x9201, apex, 1, 10)};
    Read far(Jpeg({App1Exif(Tiff(true).build({s}))}));
    EXPECT_FALSE(far.text(0x9201).isEmpty()) << apex;
  }
}

TEST(ExifReader, UserCommentKeepsItsLastCharacter) {
  const struct {
    QByteArray raw;
    const char* text;
  } cases[] = {
      {QByteArray("ASCII\0\0\0Hello\0", 14), "Hello"},
      {QByteArray("ASCII\0\0\0Hello", 13), "Hello"},  // no closing zero, as exiftool writes it
      {QByteArray("ASCII\0\0\0  Padded   ", 19), "Padded"},
      {QByteArray("ASCII\0\0\0", 8), ""},
      {QByteArray("ASC", 3), ""},
  };
  // Each raw comment is the only entry of a big-endian directory.
  for (const auto& c : cases) {
    Dir d;
    d.entries = {Undef(0x9286, c.raw)};
    Read r(Jpeg({App1Exif(Tiff(true).build({d}))}));
    EXPECT_EQ(r.text(0x9286), QString::fromLatin1(c.text)) << c.raw.toHex().constData();
  }
}

TEST(ExifReader, UnicodeUserCommentIsUtf16InTheFilesByteOrder) {
  // En dash, euro sign, a CJK character and a character beyond the basic plane.
  const QString text = QString::fromUtf8("Lac \u2013 5 \u20AC \u6E56 \U0001F600");
  for (const bool mm : {true, false}) {
    QByteArray raw("UNICODE\0", 8);
    // A QString is iterated as UTF-16 code units, so the character beyond the basic plane is
    // written as two units of a surrogate pair.
    for (const QChar c : text) {
      const ushort u = c.unicode();
      raw += char(mm ? u >> 8 : u & 0xFF);
      raw += char(mm ? u & 0xFF : u >> 8);
    }
    // The four trailing zero bytes must not reach the text that is read.
    raw += QByteArray(4, '\0');  // padding
    Dir d;
    d.entries = {Undef(0x9286, raw)};
    Read r(Jpeg({App1Exif(Tiff(mm).build({d}))}));
    EXPECT_EQ(r.text(0x9286), text) << (mm ? "MM" : "II");
  }
  // A lone surrogate and an odd last byte do not break the text.
  Dir d;
  // After the code come D800 (a high surrogate with no low one), 0041 ('A') and one odd zero byte;
  // only the replacement character and "A" are expected.
  d.entries = {Undef(0x9286, QByteArray("UNICODE\0\xD8\x00\x00\x41\x00", 13))};
  Read r(Jpeg({App1Exif(Tiff(true).build({d}))}));
  EXPECT_EQ(r.text(0x9286), QString(QChar::ReplacementCharacter) + "A");
}

TEST(ExifReader, IntegerConversionKeepsTheLow32BitsUnsigned) {
  TimgData data;
  // A converter over an empty TimgData lets CvtInt, GetNumber and FormatNumber be called without
  // reading a file.
  dEXIF::TImageInfo w(&data);
  w.MotorolaOrder = true;
  // Two bytes FF FF read big-endian are 65535; four bytes FF FF FF FF give -1 in the int result.
  EXPECT_EQ(w.CvtInt(QByteArray("\xFF\xFF", 2)), 65535);
  EXPECT_EQ(w.CvtInt(QByteArray("\xFF\xFF\xFF\xFF", 4)), -1);
  // 01 00 00 00 02 read big-endian is 0x0100000002, whose low 32 bits are 2.
  EXPECT_EQ(w.CvtInt(QByteArray("\x01\x00\x00\x00\x02", 5)), 2) << "low 32 bits of a longer number";
  EXPECT_EQ(w.CvtInt(QByteArray()), 0);
  w.MotorolaOrder = false;
  // Little-endian 01 02 is 0x0201.
  EXPECT_EQ(w.CvtInt(QByteArray("\x01\x02", 2)), 0x0201);
  EXPECT_EQ(w.GetNumber(QByteArray("\0\0\0\1\0\0\0\0", 8), 5), 0) << "a zero denominator gives 0";
  EXPECT_EQ(w.GetNumber(QByteArray("\1\0", 2), 11), 0) << "too short for a float";
  EXPECT_EQ(w.FormatNumber(QByteArray("\1", 1), 0, QString(), QString()), "0");
}

TEST(ExifReader, FlashTexts) {
  const struct {
    int v;
    const char* text;
  } cases[] = {{0x00, "Off"},
               {0x18, "Off, auto mode"},
               {0x19, "On, auto mode"},
               {0x03, "On, UNKNOWN"},
               {0x05, "On, no strobe return"},
               {0x07, "On, strobe return"},
               {0x09, "On, forced"},
               {0x10, "Off, surpressed"},
               {0x20, "Off, no flash function"},
               {0x41, "On, red-eye reduction"},
               {0x7F, "On, strobe return, auto mode, no flash function, red-eye reduction"}};
  // FlashCallBack takes the value's text, not its bytes; 0x7F has every listed bit set, so all the
  // parts appear.
  for (const auto& c : cases) EXPECT_EQ(dEXIF::FlashCallBack(QString::number(c.v)), c.text) << c.v;
  try {
    // "24, 0" is the text of a Flash entry with two values, as BadFlashEndsItsDirectoryOnly builds
    // one.
    dEXIF::FlashCallBack(QStringLiteral("24, 0"));
    FAIL() << "several values are not one integer";
  } catch (const EPhotoError& e) {
    EXPECT_EQ(e.ClassName(), "EConvertError");
  }
}

TEST(ExifReader, BadFlashEndsItsDirectoryOnly) {
  // Two Flash values cannot be read as one: the EXIF directory stops there,
  // the first directory goes on.
  Dir ifd0, exif;
  ifd0.entries = {Pointer(0x8769, 1), Ascii(0x010F, "Canon")};
  // The two-value Flash entry is the second of three, so 0xA402 after it is never listed.
  exif.entries = {Rational(0x829A, 1, 60), Short(0x9209, {24, 0}), Short(0xA402, {1})};
  Read nested(Jpeg({App1Exif(Tiff(true).build({ifd0, exif}))}));
  ASSERT_TRUE(nested.ok);
  // The EXIF directory ends after 0x829A; its pointer 0x8769 and the rest of the first directory
  // are still listed.
  EXPECT_EQ(nested.tags(), (QVector<int>{0x829A, 0x8769, 0x010F}));

  // In the first directory the failure ends the whole reading.
  Dir top;
  top.entries = {Ascii(0x010F, "Canon"), Short(0x9209, {24, 0})};
  Read first(Jpeg({App1Exif(Tiff(true).build({top}))}));
  EXPECT_FALSE(first.ok);
}

TEST(ExifReader, DirectoryPointerLoopStopsAfter99) {
  Dir self;
  // The EXIF pointer leads back to directory 0 itself, so each pass meets the same pointer again.
  self.entries = {Pointer(0x8769, 0)};
  Read r(Jpeg({App1Exif(Tiff(false).build({self}))}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data.ExifObj->PointersFollowed(), 99);
  // One pass for the first directory plus 99 re-entries gives 100 listed pointers.
  EXPECT_EQ(r.count(), 100) << "the first directory and 99 re-entries each list their pointer";
}

TEST(ExifReader, OffsetsOutsideTheSegmentAreNeverRead) {
  Dir d, sub;
  Entry far = Ascii(0x010F, "Canon");
  far.rawOffset = 0x7FFFFFF0;
  Entry crossing = Ascii(0x0110, "PowerShot");
  Entry badDir = Pointer(0x8769, 1);
  // With subDir cleared, encode writes the 4-byte LONG 0xFFFFFF00 inside the entry as the
  // sub-directory offset.
  badDir.subDir = -1;
  badDir.rawOffset = -1;
  badDir.ints = {0xFFFFFF00};  // sub-directory far beyond the data
  Entry hugeCount = Short(0x0102, {8, 8, 8});
  // Only three SHORTs (6 bytes) are stored, but the count claims 0x40000000 values.
  hugeCount.count = 0x40000000;
  // The far entry's value is written only as its raw offset, so the area holds just hugeCount's 6
  // bytes and then "PowerShot" with its zero, 10 bytes, at the very end.
  d.entries = {hugeCount, far, badDir, Short(0x0112, {1}), crossing};
  QByteArray tiff = Tiff(true).build({d});
  // The model name's value lies at the end of the block: cut it in half.
  const int modelAt = tiff.indexOf("PowerShot");
  ASSERT_GT(modelAt, 0);
  // Keeping modelAt + 5 leaves "Power"; its last byte is taken as the terminator, which is why the
  // text is "Powe".
  tiff.truncate(modelAt + 5);
  Read r(Jpeg({App1Exif(tiff)}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.tag(0x010F), nullptr) << "value beyond the segment: skipped";
  EXPECT_EQ(r.text(0x0110), "Powe") << "value crossing the end: cut short";
  EXPECT_NE(r.tag(0x8769), nullptr);
  EXPECT_EQ(r.text(0x0112), "Normal");
  ASSERT_NE(r.tag(0x0102), nullptr);
  // The oversized count is clipped, so the size runs only from the value's start to the end of the
  // data.
  EXPECT_EQ(r.tag(0x0102)->Size, r.data.ExifObj->llData.size() - r.tag(0x0102)->PRaw + 1);

  // A directory whose entries would run past the data is not read at all.
  QByteArray shortDir = Tiff(false).build({d});
  // The 8-byte header, the 2-byte entry count and 24 bytes leave room for only two of the five
  // entries.
  shortDir.truncate(8 + 2 + 12 * 2);
  Read cut(Jpeg({App1Exif(shortDir)}));
  EXPECT_TRUE(cut.ok);
  EXPECT_EQ(cut.count(), 0);
}

TEST(ExifReader, MetadataMustComeInTheFirstFiveSections) {
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  const QByteArray exif = App1Exif(Tiff(true).build({d}));
  const QByteArray dqt = Segment(0xDB, QByteArray(67, '\1'));
  const QByteArray app2 = Segment(0xE2, "ICC");
  const QByteArray com = Segment(0xFE, "a comment");
  // The string stops at its first zero byte, so this APP1 payload is only the namespace text and
  // not an EXIF header.
  const QByteArray xmp = Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>");
  const QByteArray iptc = Segment(0xED, Photoshop(IptcData({{2, 5, "Name"}})));
  const struct {
    const char* what;
    QVector<QByteArray> sections;
    bool ok, exif;
    int tags;
  } cases[] = {
      {"EXIF fourth", {Jfif(), dqt, app2, exif}, true, true, 1},
      {"EXIF fifth after four without metadata", {Jfif(), dqt, app2, dqt, exif}, false, false, 0},
      {"EXIF fifth after a comment", {Jfif(), com, app2, dqt, exif}, true, true, 1},
      {"EXIF sixth", {Jfif(), com, app2, dqt, dqt, exif}, true, false, 0},
      {"XMP before EXIF is passed over", {Jfif(), xmp, exif}, true, true, 1},
      {"XMP only", {Jfif(), xmp}, false, false, 0},
      {"XMP counts among the first five", {Jfif(), xmp, app2, dqt, exif}, false, false, 0},
      {"XMP after EXIF does not count", {Jfif(), exif, xmp, xmp, xmp, xmp, iptc}, true, true, 1},
      {"nothing", {Jfif(), dqt}, false, false, 0},
  };
  // The cases show the limit: EXIF in the fifth section is still read after a comment but not
  // after four sections without metadata, and an XMP section counts among the five.
  for (const auto& c : cases) {
    Read r(Jpeg(c.sections));
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.data.HasEXIF(), c.exif) << c.what;
    EXPECT_EQ(r.count(), c.tags) << c.what;
  }
  // With EXIF found first, an APP13 behind four XMP sections is still read.
  Read last(Jpeg({Jfif(), exif, xmp, xmp, xmp, xmp, iptc}));
  EXPECT_TRUE(last.data.HasIPTC());
}

TEST(ExifReader, SegmentsAndTheirLimits) {
  const QByteArray c1 = Segment(0xFE, "first"), c2 = Segment(0xFE, "second");
  const QByteArray i1 = Segment(0xED, Photoshop(IptcData({{2, 120, "one"}})));
  const QByteArray i2 = Segment(0xED, Photoshop(IptcData({{2, 120, "two"}})));
  Read r(Jpeg({Jfif(), c1, i1, i2, c2}));
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.data.HasEXIF());
  // Of the two comments the later one is kept; of the two APP13 blocks only the first one's
  // caption is kept.
  EXPECT_TRUE(r.data.SegmentData(r.data.CommentSegment).endsWith("second")) << "the last comment wins";
  EXPECT_EQ(r.data.IptcObj->ReadFileStrings(QString()), QStringList{"Image caption = one"}) << "the first APP13";
  EXPECT_EQ(r.data.SegmentData(r.data.HeaderSegment).mid(2, 4), "JFIF");

  // Sections after the start of scan are never read.
  QByteArray afterScan = Jpeg({Jfif()});
  // This comment follows the start of scan, and nothing before it is metadata.
  afterScan += Segment(0xFE, "after the scan");
  Read scan(afterScan);
  EXPECT_FALSE(scan.ok);

  // Not an EXIF header: passed over like an XMP packet. An unknown byte
  // order: metadata without tags.
  Read notExif(Jpeg({Segment(0xE1, "Exig\0\0MM\0\x2a\0\0\0\x08\0\0")}));
  EXPECT_FALSE(notExif.ok);
  EXPECT_FALSE(notExif.data.HasEXIF());
  EXPECT_EQ(notExif.count(), 0);
  Read badOrder(Jpeg({Segment(0xE1, QByteArray("Exif\0\0XX\0\x2a\0\0\0\x08\0\0", 16))}));
  EXPECT_TRUE(badOrder.ok);
  EXPECT_EQ(badOrder.count(), 0);

  // A file cut inside a section keeps what came before.
  QByteArray whole = Jpeg({Segment(0xFE, "c"), Segment(0xE1, QByteArray(300, 'x'))});
  // The whole file is 2 + 5 + 304 + 14 + 4 + 2 = 331 bytes; keeping 131 ends inside the APP1
  // payload (bytes 11 to 310), so only the comment is kept.
  Read truncated(whole.left(whole.size() - 200));
  EXPECT_TRUE(truncated.ok);
  EXPECT_FALSE(truncated.data.HasEXIF());
}

TEST(ExifReader, FilesThatAreNotRead) {
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  const QByteArray jpeg = Jpeg({App1Exif(Tiff(true).build({d}))});
  const struct {
    QString name;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"a.JPG", jpeg, true},      {"a.jpeg", jpeg, true},     {"a.Jpe", jpeg, true},
      {"a.png", jpeg, false},     {"a.bmp", jpeg, false},     {"noext", jpeg, false},
      {"a.jpg", jpeg.mid(2), false} /* no start marker */,    {"a.jpg", QByteArray(), false},
      {"a.tif", Tiff(true).build({d}), true},                 {"a.NEF", Tiff(false).build({d}), true},
      {"a.tiff", QByteArray("XX\0\x2a\0\0\0\x08", 8), false} /* no byte order */,
  };
  // The extension picks the reader: .jpg, .jpeg and .jpe in any case read as JPEG, while .tif,
  // .tiff and .NEF read as TIFF.
  for (const auto& c : cases) {
    Read r(c.bytes, c.name);
    EXPECT_EQ(r.ok, c.ok) << c.name.toStdString();
  }
  TimgData missing;
  EXPECT_FALSE(missing.ProcessFile(QStringLiteral("/nonexistent/x.jpg")));
}

TEST(ExifReader, TiffIsWalkedFromOffsetEight) {
  for (const bool mm : {true, false}) {
    Dir ifd0, exif;
    ifd0.entries = {Ascii(0x010F, "Nikon"), Short(0x0100, {640}), Pointer(0x8769, 1)};
    exif.entries = {Rational(0x829D, 56, 10)};
    Read r(Tiff(mm).build({ifd0, exif}), QStringLiteral("p.tif"));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data.TiffFmt);
    EXPECT_EQ(r.text(0x010F), "Nikon");
    EXPECT_EQ(r.text(0x829D), "F5.6");
    EXPECT_EQ(r.tags(), (QVector<int>{0x010F, 0x0100, 0x829D, 0x8769}));

    // The header's offset is not looked at: a first directory elsewhere
    // yields nothing useful.
    Read moved(Tiff(mm).build({ifd0, exif}, 100, 100), QStringLiteral("p.tif"));
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(moved.tag(0x010F), nullptr);
  }
}

TEST(ExifReader, ReaderCanBeUsedAgain) {
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  QTemporaryDir dir;
  WriteFile(dir.filePath("a.jpg"), Jpeg({App1Exif(Tiff(true).build({d}))}));
  WriteFile(dir.filePath("b.jpg"), Jpeg({Jfif(), Segment(0xFE, "c")}));
  TimgData data;
  ASSERT_TRUE(data.ProcessFile(dir.filePath("a.jpg")));
  EXPECT_TRUE(data.HasEXIF());
  // Reading a second file replaces the first file's results: the EXIF object is dropped, and the
  // comment is found.
  ASSERT_TRUE(data.ProcessFile(dir.filePath("b.jpg")));
  EXPECT_FALSE(data.HasEXIF());
  EXPECT_EQ(data.ExifObj, nullptr);
  EXPECT_TRUE(data.HasComment());
}

TEST(ExifReader, TagTableMatchesTheFormatRules) {
  const TTagEntry* t = dEXIF::TagTable();
  EXPECT_EQ(t[0].Name, "InteroperabilityIndex");
  EXPECT_EQ(t[dEXIF::TAG_TABLE_COUNT - 1].Name, "ImageUniqueID");
  // The tag numbers must rise strictly from one row to the next.
  for (int i = 1; i < dEXIF::TAG_TABLE_COUNT; ++i) EXPECT_LT(t[i - 1].Tag, t[i].Tag) << i;
  EXPECT_EQ(dEXIF::DecodeField(QStringLiteral("0:Auto,1:Manual"), QStringLiteral("1")), "Manual");
  // "11" matches no code in the list, not even the "1" entry, so the result is empty.
  EXPECT_EQ(dEXIF::DecodeField(QStringLiteral("0:Auto,1:Manual"), QStringLiteral("11")), "");
  // 0x9216 and 0xA216 map to rows with the same name.
  EXPECT_EQ(dEXIF::FindTagRow(0x9216)->Name, dEXIF::FindTagRow(0xA216)->Name);
}

TEST(ExifReader, OneLargeValueListedManyTimesStaysBounded) {
  // 400 entries of 60,000 byte values, all pointing at the same bytes.
  const int n = 400;
  Dir d;
  d.entries << Ints(0x0102, 1, QVector<qint64>(60000, 7));
  // The only directory starts at 8; its 2 + 12 × 400 + 4 bytes end at 4814, where the area,
  // holding the first entry's 60,000 bytes, begins.
  const quint32 shared = 8 + 2 + 12 * n + 4;
  for (int i = 1; i < n; ++i) {
    Entry e = Make(0x0102, 1);
    e.count = 60000;
    e.rawOffset = shared;
    d.entries << e;
  }
  Read r(Jpeg({App1Exif(Tiff(true).build({d}))}));
  ASSERT_TRUE(r.ok);
  EXPECT_GT(r.count(), 0);
  qint64 listed = 0;
  for (int i = 0; i < r.count(); ++i) listed += r.data.ExifObj->ITagArray(i).Size;
  // Listing all 400 entries would come to 24,000,000 bytes; the 1 MiB cap allows at most 17 full
  // entries.
  EXPECT_LE(listed, 1 << 20) << "the list stops growing; " << r.count() << " entries";

  // TImageInfo reads the same file, and since each BYTE value is one byte, its value counts must
  // add up to the listed sizes.
  TAttributeSet info;
  info.ReadImageInfo(r.dir.filePath("p.jpg"));
  qint64 values = 0;
  for (int i = 0; i < info.AttributesCount(); ++i) values += info.Attributes(i)->ValueCount();
  EXPECT_EQ(values, listed);
}
