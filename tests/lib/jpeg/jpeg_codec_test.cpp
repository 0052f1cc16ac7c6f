// The JPEG codec over libjpeg-turbo: byte order, quality, foreign colour
// spaces, and failures that carry the library's message number.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// After jpeglib.h: which message numbers exist, and so the value of every
// later one, depends on the version and coders jpeglib.h declares.
#include <jerror.h>

#include "lib/jpeg/JpegCodec.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"

namespace {

QImage gradient(int w, int h) {
  QImage img(w, h, QImage::Format_BGR888);
  for (int y = 0; y < h; ++y) {
    uchar* p = img.scanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = uchar(x * 255 / qMax(1, w - 1));  // blue
      p[1] = uchar(y * 255 / qMax(1, h - 1));  // green
      p[2] = uchar(200);                       // red
    }
  }
  return img;
}

QImage filled(int w, int h, int r, int g, int b) {
  QImage img(w, h, QImage::Format_BGR888);
  img.fill(QColor(r, g, b));
  return img;
}

// Largest channel difference between two pictures of the same size.
int maxDiff(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int d = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      d = qMax(d, qAbs(qRed(p) - qRed(q)));
      d = qMax(d, qAbs(qGreen(p) - qGreen(q)));
      d = qMax(d, qAbs(qBlue(p) - qBlue(q)));
    }
  return d;
}

// A JPEG in a colour space the program never writes (grey, Adobe CMYK),
// made with the library directly.
QByteArray rawJpeg(int w, int h, int components, J_COLOR_SPACE space, const unsigned char* pixel) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(size_t(w * components));
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < components; ++c) row[size_t(x * components + c)] = pixel[c];
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray result(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return result;
}

// Decodes and expects a library error; returns it for further checks.
EJpegError decodeError(const QByteArray& data) {
  try {
    jpegcodec::Decode(data);
  } catch (const EJpegError& e) {
    return e;
  }
  ADD_FAILURE() << "decoding succeeded";
  return EJpegError(-2, QString());
}

}  // namespace

TEST(JpegCodec, RoundTripKeepsTheByteOrderAndSize) {
  const QImage src = gradient(64, 48);
  const QImage back = jpegcodec::Decode(jpegcodec::Encode(src));
  ASSERT_EQ(back.format(), QImage::Format_BGR888);
  ASSERT_EQ(back.size(), src.size());
  EXPECT_LE(maxDiff(src, back), 10);

  // Pure red must come back with red in the third byte of each pixel.
  const QImage red = jpegcodec::Decode(jpegcodec::Encode(filled(16, 16, 255, 0, 0)));
  const uchar* p = red.constScanLine(8) + 8 * 3;
  EXPECT_LE(int(p[0]), 4);
  EXPECT_LE(int(p[1]), 4);
  EXPECT_GE(int(p[2]), 250);
}

TEST(JpegCodec, EncodesEveryPictureLayoutAlike) {
  const QImage src = gradient(40, 30);
  const QImage fromBgr = jpegcodec::Decode(jpegcodec::Encode(src));
  for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                           QImage::Format_ARGB32_Premultiplied}) {
    const QImage other = jpegcodec::Decode(jpegcodec::Encode(src.convertToFormat(f)));
    EXPECT_EQ(maxDiff(fromBgr, other), 0) << "format " << int(f);
  }
}

TEST(JpegCodec, QualityDefaultsToNinetyAndChangesTheSize) {
  const QImage src = gradient(120, 90);
  EXPECT_EQ(jpegcodec::Encode(src), jpegcodec::Encode(src, 90));
  EXPECT_LT(jpegcodec::Encode(src, 10).size(), jpegcodec::Encode(src, 95).size());
}

TEST(JpegCodec, DecodesGreyAndCmykFilesInColour) {
  const unsigned char grey[1] = {120};
  const QImage g = jpegcodec::Decode(rawJpeg(8, 8, 1, JCS_GRAYSCALE, grey));
  ASSERT_EQ(g.format(), QImage::Format_BGR888);
  const uchar* p = g.constScanLine(3) + 3 * 3;
  EXPECT_NEAR(p[0], 120, 2);
  EXPECT_NEAR(p[1], 120, 2);
  EXPECT_NEAR(p[2], 120, 2);

  // The library marks CMYK files as Adobe's, whose values are inverted:
  // no cyan, full magenta and yellow, no black is red.
  const unsigned char cmyk[4] = {255, 0, 0, 255};
  const QImage c = jpegcodec::Decode(rawJpeg(8, 8, 4, JCS_CMYK, cmyk));
  ASSERT_EQ(c.format(), QImage::Format_BGR888);
  p = c.constScanLine(3) + 3 * 3;
  EXPECT_LE(int(p[0]), 4);
  EXPECT_LE(int(p[1]), 4);
  EXPECT_GE(int(p[2]), 250);
}

TEST(JpegCodec, FailuresCarryTheLibraryMessageNumber) {
  const QByteArray good = jpegcodec::Encode(gradient(64, 48));
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

  struct Case {
    const char* name;
    QByteArray data;
    int code;
  } cases[] = {
      {"not a JPEG", png, JERR_NO_SOI},
      {"empty", QByteArray(), JERR_INPUT_EMPTY},
      // What fails once the input ran out is reported as the early end.
      {"cut before the picture data", good.left(20), JWRN_JPEG_EOF},
  };
  for (const Case& c : cases) {
    const EJpegError e = decodeError(c.data);
    EXPECT_EQ(e.Code(), c.code) << c.name;
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #%1: ").arg(c.code)))
        << c.name << ": " << e.Message().toStdString();
  }
  EXPECT_TRUE(decodeError(png).Message().contains(QStringLiteral("Not a JPEG file")));
}

TEST(JpegCodec, DataCutShortIsKeptForShowingAndRefusedForTakingIn) {
  QImage src(128, 128, QImage::Format_BGR888);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) src.setPixel(x, y, qRgb((x * y) & 0xFF, (x ^ y) * 2 & 0xFF, x + y));
  const QByteArray good = jpegcodec::Encode(src);
  const QImage full = jpegcodec::Decode(good);
  const QImage part = jpegcodec::Decode(good.left(good.size() * 4 / 5));
  ASSERT_EQ(part.size(), src.size());
  // The top rows were in the file and are intact; the lost bottom is not.
  EXPECT_EQ(maxDiff(part.copy(0, 0, 128, 16), full.copy(0, 0, 128, 16)), 0);
  EXPECT_GT(maxDiff(part.copy(0, 112, 128, 16), full.copy(0, 112, 128, 16)), 0);

  const QImage photo = MakePhotoLike(160, 120);
  struct Kind {
    const char* name;
    QByteArray data;
    bool whole_without_end_marker;  // an arithmetic decoder cannot tell
  } kinds[] = {
      {"baseline", jpegcodec::Encode(photo), true},
      {"4:4:4", jpegcodec::Encode(photo, 90, jpegcodec::TJpegChroma::Full), true},
      {"progressive", EncodeJpegAs(photo, 90, 2, 1, true), true},
      {"arithmetic", EncodeJpegAs(photo, 90, 2, 2, false, true), false},
  };
  for (const Kind& k : kinds) {
    const QImage whole = jpegcodec::Decode(k.data, jpegcodec::TJpegDamage::Refuse);
    EXPECT_EQ(maxDiff(whole, jpegcodec::Decode(k.data)), 0) << k.name;
    ASSERT_TRUE(k.data.endsWith(QByteArray::fromHex("ffd9"))) << k.name;
    if (k.whole_without_end_marker) {
      EXPECT_EQ(maxDiff(jpegcodec::Decode(k.data.chopped(2), jpegcodec::TJpegDamage::Refuse), whole), 0) << k.name;
    }
    for (const double kept : {0.02, 0.3, 0.6, 0.95}) {
      const QByteArray cut = k.data.left(qsizetype(k.data.size() * kept));
      try {
        jpegcodec::Decode(cut, jpegcodec::TJpegDamage::Refuse);
        ADD_FAILURE() << k.name << " cut to " << kept << " was taken in";
      } catch (const EJpegError& e) {
        EXPECT_EQ(e.Code(), JWRN_JPEG_EOF) << k.name << " " << kept << ": " << e.Message().toStdString();
        EXPECT_EQ(jpegcodec::FailureKind(e.Code()), jpegcodec::TJpegFailure::EndsEarly);
      }
      // A file is read in blocks: the early end is seen there too.
      QTemporaryDir dir;
      const QString file = dir.filePath("cut.jpg");
      WriteTextFile(file, cut);
      EXPECT_THROW(jpegcodec::DecodeFile(file, jpegcodec::TJpegDamage::Refuse), EJpegError) << k.name << kept;
    }
  }
}

TEST(JpegCodec, AProgressiveFileCutBetweenTwoScansIsRefused) {
  const QByteArray progressive = EncodeJpegAs(MakePhotoLike(160, 120), 90, 2, 1, true);
  // Every scan but the first two and the last: a blurred, complete-looking
  // picture that the library decodes without a complaint beyond the end.
  int cuts = 0;
  for (int at = progressive.indexOf(QByteArray::fromHex("ffda")); at > 0;
       at = progressive.indexOf(QByteArray::fromHex("ffda"), at + 2)) {
    if (++cuts < 3) continue;
    const QByteArray cut = progressive.left(at);
    EXPECT_NO_THROW(jpegcodec::Decode(cut)) << "kept for showing, cut before scan " << cuts;
    try {
      jpegcodec::Decode(cut, jpegcodec::TJpegDamage::Refuse);
      ADD_FAILURE() << "cut before scan " << cuts << " was taken in";
    } catch (const EJpegError& e) {
      EXPECT_EQ(e.Code(), JWRN_JPEG_EOF);
    }
  }
  EXPECT_GT(cuts, 5);
}

TEST(JpegCodec, DamagedDataIsRefusedAndHarmlessWarningsAreNot) {
  const QByteArray good = jpegcodec::Encode(MakePhotoLike(160, 120));
  const int sos = good.indexOf(QByteArray::fromHex("ffda"));
  ASSERT_GT(sos, 0);

  // An end marker in the middle of the picture data: the rest would be grey.
  QByteArray stopped = good;
  const int middle = sos + (good.size() - sos) / 2;
  stopped.replace(middle, 2, QByteArray::fromHex("ffd9"));
  try {
    jpegcodec::Decode(stopped, jpegcodec::TJpegDamage::Refuse);
    ADD_FAILURE() << "a picture with a hole was taken in";
  } catch (const EJpegError& e) {
    EXPECT_EQ(e.Code(), JWRN_HIT_MARKER) << e.Message().toStdString();
    EXPECT_EQ(jpegcodec::FailureKind(e.Code()), jpegcodec::TJpegFailure::Damaged);
  }
  EXPECT_NO_THROW(jpegcodec::Decode(stopped)) << "kept for showing";

  // Stray bytes between two header segments only earn a warning.
  const int dqt = good.indexOf(QByteArray::fromHex("ffdb"));
  ASSERT_GT(dqt, 0);
  QByteArray stray = good;
  stray.insert(dqt, QByteArray("junk"));
  EXPECT_EQ(maxDiff(jpegcodec::Decode(stray, jpegcodec::TJpegDamage::Refuse), jpegcodec::Decode(good)), 0);
}

TEST(JpegCodec, StoredPicturesKeepFullColourResolution) {
  // Red and blue stripes one pixel wide: halved colour turns them purple.
  QImage stripes(64, 64, QImage::Format_BGR888);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) stripes.setPixel(x, y, (x & 1) ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
  const QByteArray stored = jpegcodec::EncodeStored(stripes);
  EXPECT_GT(Psnr(jpegcodec::Decode(stored), stripes), 30.0);
  EXPECT_LT(Psnr(jpegcodec::Decode(jpegcodec::Encode(stripes)), stripes), 25.0);
  // The frame header says one sample of each component per unit (0x11).
  const int sof = stored.indexOf(QByteArray::fromHex("ffc0"));
  ASSERT_GT(sof, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(uchar(stored[sof + 11 + 3 * c]), 0x11) << "component " << c;
}

TEST(JpegCodec, AHugeClaimedSizeIsRefusedBeforeAnyMemoryIsTaken) {
  QByteArray data = jpegcodec::Encode(gradient(16, 16));
  const int sof = data.indexOf(QByteArray::fromHex("ffc0"));
  ASSERT_GT(sof, 0);
  // Height and width follow the marker, its length and the precision byte.
  data[sof + 5] = char(0xEA);
  data[sof + 6] = char(0x60);
  data[sof + 7] = char(0xEA);
  data[sof + 8] = char(0x60);
  const EJpegError e = decodeError(data);
  EXPECT_EQ(e.Code(), JERR_IMAGE_TOO_BIG);
  EXPECT_TRUE(e.Message().contains(QStringLiteral("#%1").arg(JERR_IMAGE_TOO_BIG)));
}

TEST(JpegCodec, CorruptBytesNeverEndTheProgram) {
  const QByteArray good = jpegcodec::Encode(gradient(48, 48));
  std::srand(7);
  for (int round = 0; round < 60; ++round) {
    QByteArray bad = good;
    for (int i = 0; i < 6; ++i) bad[2 + std::rand() % (bad.size() - 2)] = char(std::rand() & 0xFF);
    try {
      const QImage img = jpegcodec::Decode(bad);
      EXPECT_FALSE(img.isNull());
    } catch (const EJpegError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("#%1").arg(e.Code())));
    }
  }
}

TEST(JpegCodec, FilesAreReadAndReplacedWhole) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a.jpg");
  jpegcodec::EncodeFile(filled(20, 10, 0, 0, 255), file);
  const QImage first = jpegcodec::DecodeFile(file);
  EXPECT_EQ(first.size(), QSize(20, 10));

  jpegcodec::EncodeFile(filled(30, 15, 0, 255, 0), file, 75);
  EXPECT_EQ(jpegcodec::DecodeFile(file).size(), QSize(30, 15));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.jpg"});  // no temporary left behind

  try {
    jpegcodec::DecodeFile(dir.filePath("missing.jpg"));
    ADD_FAILURE() << "missing file decoded";
  } catch (const EJpegError& e) {
    EXPECT_EQ(e.Code(), JERR_FILE_READ);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #36: ")));
  }
  try {
    jpegcodec::EncodeFile(filled(4, 4, 1, 2, 3), dir.filePath("no/such/folder/b.jpg"));
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const EFileWriteError& e) {
    EXPECT_EQ(e.Errno, ENOENT);
    EXPECT_EQ(e.FileName, dir.filePath("no/such/folder/b.jpg"));
  }
  EXPECT_THROW(jpegcodec::Encode(QImage()), EJpegError);
}

// ------------------------------------------------------------ reduced decoding and hostile files

namespace {

// Every row of a reader, as a picture.
QImage readAll(jpegcodec::TJpegReader& reader, const QSize& atLeast) {
  reader.Start(atLeast);
  QImage img(reader.OutputSize(), QImage::Format_BGR888);
  while (reader.RowsRead() < img.height() && reader.ReadRow(img.scanLine(reader.RowsRead()))) {
  }
  return img;
}

// The file with its height and width in the frame header replaced.
QByteArray withClaimedSize(QByteArray data, int width, int height) {
  int sof = data.indexOf(QByteArray::fromHex("ffc0"));
  if (sof < 0) sof = data.indexOf(QByteArray::fromHex("ffc2"));
  if (sof < 0) return QByteArray();
  data[sof + 5] = char(height >> 8);
  data[sof + 6] = char(height & 0xFF);
  data[sof + 7] = char(width >> 8);
  data[sof + 8] = char(width & 0xFF);
  return data;
}

// A progressive file whose last scan is repeated: every copy is a pass over
// the whole picture for the decoder, at almost no cost in bytes.
QByteArray scanBomb(int size, int copies) {
  const QByteArray good = EncodeJpegAs(filled(size, size, 90, 140, 200), 90, 2, 2, true);
  const int lastScan = good.lastIndexOf(QByteArray::fromHex("ffda"));
  const int end = good.lastIndexOf(QByteArray::fromHex("ffd9"));
  const QByteArray scan = good.mid(lastScan, end - lastScan);
  return good.left(end) + scan.repeated(copies) + QByteArray::fromHex("ffd9");
}

template <class F>
EJpegError errorOf(F f) {
  try {
    f();
  } catch (const EJpegError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return EJpegError(-2, QString());
}

}  // namespace

TEST(JpegCodec, ReducedDecodingTakesTheSmallestScaleStillLargeEnough) {
  const QByteArray data = jpegcodec::Encode(gradient(800, 600));
  struct Case {
    QSize atLeast, expected;
  } cases[] = {
      {QSize(100, 75), QSize(100, 75)},   // 1/8
      {QSize(101, 10), QSize(200, 150)},  // 2/8
      {QSize(10, 451), QSize(700, 525)},  // 7/8
      {QSize(701, 1), QSize(800, 600)},   // only the full size is wide enough
      {QSize(900, 700), QSize(800, 600)}, // larger than the picture: full size
      {QSize(), QSize(800, 600)},
  };
  for (const Case& c : cases) {
    jpegcodec::TJpegReader reader(data);
    EXPECT_EQ(reader.Size(), QSize(800, 600));
    const QImage img = readAll(reader, c.atLeast);
    EXPECT_EQ(img.size(), c.expected) << c.atLeast.width() << " x " << c.atLeast.height();
    EXPECT_EQ(reader.RowsRead(), c.expected.height());
    QByteArray spare(c.expected.width() * 3, 0);
    EXPECT_FALSE(reader.ReadRow(reinterpret_cast<uchar*>(spare.data())));  // nothing after the last row
  }
  // At full size the reader gives exactly what a whole decode gives.
  jpegcodec::TJpegReader reader(data);
  EXPECT_EQ(maxDiff(readAll(reader, QSize()), jpegcodec::Decode(data)), 0);

  // A reduced CMYK file comes out in colour too.
  const unsigned char cmyk[4] = {255, 0, 0, 255};
  jpegcodec::TJpegReader cmykReader(rawJpeg(64, 64, 4, JCS_CMYK, cmyk));
  const QImage c = readAll(cmykReader, QSize(16, 16));
  ASSERT_EQ(c.size(), QSize(16, 16));
  EXPECT_GE(int(c.constScanLine(8)[8 * 3 + 2]), 250);
  EXPECT_LE(int(c.constScanLine(8)[8 * 3 + 1]), 4);
}

TEST(JpegCodec, AScanBombIsRefusedWithinASecond) {
  // 3,000 copies of the last scan of a progressive megapixel picture: minutes
  // of work for a decoder that takes them all.
  const QByteArray bomb = scanBomb(1024, 3000);
  EXPECT_LT(bomb.size(), 2 * 1024 * 1024);
  QTemporaryDir dir;
  const QString file = dir.filePath("bomb.jpg");
  WriteTextFile(file, bomb);

  QElapsedTimer clock;
  clock.start();
  const EJpegError whole = errorOf([&] { jpegcodec::Decode(bomb); });
  const EJpegError reduced = errorOf([&] {
    jpegcodec::TJpegReader reader(file);
    readAll(reader, QSize(128, 128));
  });
  EXPECT_LT(clock.elapsed(), TestTimeLimit(1000));
  for (const EJpegError& e : {whole, reduced}) {
    EXPECT_EQ(e.Code(), JERR_IMAGE_TOO_BIG);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #41: "))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("scans"))) << e.Message().toStdString();
  }
  // The same picture with its ten scans, and a few repeats, is a picture.
  EXPECT_EQ(jpegcodec::Decode(scanBomb(256, 0)).size(), QSize(256, 256));
  EXPECT_EQ(jpegcodec::Decode(scanBomb(256, JPEG_MAX_SCANS - 20)).size(), QSize(256, 256));
}

TEST(JpegCodec, WhatOnePictureMayTakeIsBounded) {
  // A small file whose header claims 16384 x 16383 pixels.
  const QByteArray baseline = withClaimedSize(jpegcodec::Encode(gradient(64, 64)), 16384, 16383);
  const QByteArray progressive = withClaimedSize(EncodeJpegAs(gradient(64, 64), 90, 2, 2, true), 16384, 16383);
  ASSERT_FALSE(baseline.isEmpty());
  ASSERT_FALSE(progressive.isEmpty());

  QElapsedTimer clock;
  clock.start();
  // Whole, the picture would take 805 MB: refused before any is taken.
  const EJpegError whole = errorOf([&] { jpegcodec::Decode(baseline); });
  EXPECT_EQ(whole.Code(), JERR_IMAGE_TOO_BIG);
  EXPECT_TRUE(whole.Message().contains(QStringLiteral("16384 x 16383"))) << whole.Message().toStdString();
  // A progressive file keeps every coefficient of the picture while it is
  // read (another 805 MB), even for a small result.
  const EJpegError coefficients = errorOf([&] {
    jpegcodec::TJpegReader reader(progressive);
    readAll(reader, QSize(1024, 1024));
  });
  EXPECT_EQ(coefficients.Code(), JERR_IMAGE_TOO_BIG);
  EXPECT_TRUE(coefficients.Message().startsWith(QStringLiteral("JPEG error #41: ")))
      << coefficients.Message().toStdString();
  EXPECT_LT(clock.elapsed(), TestTimeLimit(1000));

  // Sizes the codec decodes whole, and so writes.
  EXPECT_TRUE(jpegcodec::FitsDecoder(10000, 10000));
  EXPECT_TRUE(jpegcodec::FitsDecoder(65500, 1));
  EXPECT_FALSE(jpegcodec::FitsDecoder(65501, 1));
  EXPECT_FALSE(jpegcodec::FitsDecoder(16384, 16383));
  EXPECT_FALSE(jpegcodec::FitsDecoder(0, 10));
}

// A reader told to stop ends at its next step with EJpegStopped, whatever
// it was doing: handing out rows, or reading the scans of a progressive
// file before the first row. A flag never set changes nothing.
TEST(JpegCodec, AReaderToldToStopEndsAtItsNextStep) {
  const QImage photo = MakePhotoLike(640, 480);
  const QByteArray sequential = jpegcodec::Encode(photo);
  const QByteArray progressive = EncodeJpegAs(photo, 90, 2, 2, true);
  for (const QByteArray& data : {sequential, progressive}) {
    std::atomic<bool> stop{false};
    jpegcodec::TJpegReader unset(data);
    unset.StopWhen(&stop);
    EXPECT_EQ(readAll(unset, QSize()).size(), QSize(640, 480));
    EXPECT_EQ(unset.RowsRead(), 480);

    // Set half way through the rows: the next row is not read.
    jpegcodec::TJpegReader rows(data);
    rows.StopWhen(&stop);
    rows.Start();
    QByteArray row(640 * 3, 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(rows.ReadRow(reinterpret_cast<uchar*>(row.data())));
    stop = true;
    EXPECT_THROW(rows.ReadRow(reinterpret_cast<uchar*>(row.data())), EJpegStopped);
    EXPECT_EQ(rows.RowsRead(), 100);

    // Set before the decode starts: no scan is read, no row comes out.
    jpegcodec::TJpegReader early(data);
    early.StopWhen(&stop);
    EXPECT_THROW(readAll(early, QSize(80, 60)), EJpegStopped);
    EXPECT_EQ(early.RowsRead(), 0);
  }
}
