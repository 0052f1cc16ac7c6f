// JPEG files decoded straight to the size they are kept or shown at: the
// import's 0.8 steps, a box, and the thumbnail's doubled size, against the
// full decode reduced afterwards.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <jpeglib.h>
#include <jerror.h>

#include "lib/jpeg/JpegCodec.h"
#include "lib/picture/ImageUtils.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"

namespace {

class ReducedDecode : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString write(const QString& name, const QByteArray& jpeg) {
    const QString f = dir.filePath(name);
    WriteTextFile(f, jpeg);
    return f;
  }
};

// The flags of the memory mapping that holds AAddress ("" when none does).
QString MappingFlags(const void* AAddress) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return QString();
  const auto at = quintptr(AAddress);
  bool inside = false;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    // A mapping's first line starts with its range, "from-to".
    const QByteArray first = line.left(line.indexOf(' '));
    const int dash = first.indexOf('-');
    bool from = false, to = false;
    const quintptr begin = first.left(dash).toULongLong(&from, 16), end = first.mid(dash + 1).toULongLong(&to, 16);
    if (dash > 0 && from && to)
      inside = begin <= at && at < end;
    else if (inside && line.startsWith("VmFlags:"))
      return QString::fromLatin1(line.mid(8).trimmed());
  }
  return QString();
}

}  // namespace

TEST(ImportSize, StepsOfEightTenthsUntilNeitherSideExceedsTheLimit) {
  struct Case {
    QSize source;
    int limit;
    QSize expected;
  } cases[] = {
      {{3000, 2000}, 0, {982, 655}},  // five steps, truncated each time; 0 is 1024
      {{800, 600}, 0, {800, 600}},
      {{1024, 1024}, 1024, {1024, 1024}},
      {{1025, 10}, 1024, {820, 8}},
      {{6000, 4000}, -5, {1005, 670}},
      {{2000, 1500}, 500, {419, 313}},
      {{100000, 2}, 1024, {920, 1}},  // the short side keeps a pixel
  };
  for (const Case& c : cases)
    EXPECT_EQ(IU_ImportSize(c.source, c.limit), c.expected) << c.source.width() << " x " << c.source.height();
  EXPECT_EQ(IU_FitSize({1600, 1200}, {200, 200}), QSize(200, 150));
  EXPECT_EQ(IU_FitSize({1200, 1600}, {200, 200}), QSize(150, 200));
  EXPECT_EQ(IU_FitSize({150, 100}, {200, 200}), QSize(150, 100));  // never enlarged
  EXPECT_EQ(IU_FitSize({5000, 10}, {200, 200}), QSize(200, 1));
}

TEST_F(ReducedDecode, ImportLooksLikeTheFullDecodeReduced) {
  struct Case {
    QSize size;
    int hSamp, vSamp;
    QSize imported;
  } cases[] = {
      {{2400, 1600}, 2, 1, {982, 655}},   // decoded at 4/8, 1200 x 800
      {{3648, 2736}, 2, 2, {955, 716}},   // at 3/8, 1368 x 1026
      {{6000, 1000}, 1, 1, {1005, 166}},  // at 2/8, 1500 x 250
  };
  for (const Case& c : cases) {
    const QString file = write(QStringLiteral("photo%1.jpg").arg(c.size.width()),
                               EncodeJpegAs(MakePhotoLike(c.size.width(), c.size.height()), 92, c.hSamp, c.vSamp));
    QSize original;
    const QImage imported = IU_JpegFileDecodeReduced(file, 1024, &original);
    EXPECT_EQ(original, c.size);
    ASSERT_EQ(imported.size(), c.imported);
    EXPECT_EQ(imported.format(), QImage::Format_BGR888);
    const QImage full = jpegcodec::DecodeFile(file);
    const QImage reference = IU_BitmapResize(full, c.imported.width(), c.imported.height());
    EXPECT_GE(Psnr(imported, reference), 38.0) << c.size.width() << " x " << c.size.height();
  }
}

TEST_F(ReducedDecode, StreamedRowsGiveExactlyWhatTheWholePictureGives) {
  // Sizes the library cannot reach by scaling: the full-size rows go through
  // the streamed reduction, which must match the one over a whole picture.
  const QString file = write("p.jpg", EncodeJpegAs(MakePhotoLike(640, 480, 3), 90, 2, 2));
  const QImage full = jpegcodec::DecodeFile(file);
  for (QSize target : {QSize(601, 451), QSize(640, 480), QSize(333, 479), QSize(1300, 700), QSize(1, 1)}) {
    const QImage streamed = IU_JpegFileDecodeTo(file, [&](const QSize&) { return target; });
    const QImage whole = IU_BitmapResize(full, target.width(), target.height());
    ASSERT_EQ(streamed.size(), target);
    EXPECT_EQ(streamed, whole) << target.width() << " x " << target.height();
  }
  // A picture that already fits is imported as decoded.
  QSize original;
  EXPECT_EQ(IU_JpegFileDecodeReduced(file, 1024, &original), full);
  EXPECT_EQ(original, QSize(640, 480));
  EXPECT_TRUE(IU_JpegFileDecodeTo(file, [](const QSize&) { return QSize(); }).isNull());
}

TEST_F(ReducedDecode, ALargeImportedPictureLiesOnLargePagesUntilItsLastCopyGoes) {
  if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
    GTEST_SKIP() << "this system has no large pages for a program to ask for";
  // 982 x 655 at 24 bits: nearly 2 MB, written row by row as the file is
  // decoded.
  const QString file = write("camera.jpg", EncodeJpegAs(MakePhotoLike(2400, 1600), 92, 2, 1));
  QImage imported = IU_JpegFileDecodeReduced(file, 1024);
  ASSERT_EQ(imported.size(), QSize(982, 655));
  const uchar* pixels = imported.constBits();
  EXPECT_EQ(quintptr(pixels) % (quintptr(2) << 20), 0u);
  EXPECT_TRUE(MappingFlags(pixels).split(' ').contains(QStringLiteral("hg"))) << MappingFlags(pixels).toStdString();
  // The same picture, row for row, as one decoded to the heap.
  const QImage plain = IU_JpegFileDecodeTo(file, [](const QSize&) { return QSize(982, 655); }, nullptr,
                                           jpegcodec::TJpegDamage::Refuse);
  EXPECT_EQ(imported.bytesPerLine(), plain.bytesPerLine());
  EXPECT_EQ(imported, plain);
  EXPECT_EQ(jpegcodec::EncodeStored(imported), jpegcodec::EncodeStored(plain));
  // A copy changed leaves the picture as it was; the memory goes back to the
  // system with the last copy, not before.
  QImage copy = imported;
  copy.setPixel(0, 0, qRgb(1, 2, 3));
  EXPECT_EQ(imported, plain);
  QImage kept = imported;
  imported = QImage();
  EXPECT_FALSE(MappingFlags(pixels).isEmpty());
  EXPECT_EQ(kept, plain);
  kept = QImage();
  EXPECT_FALSE(MappingFlags(pixels).contains(QStringLiteral("hg")));

  // A camera held upright: the picture turned a quarter is the one kept.
  for (const int orientation : {6, 8}) {
    const QImage upright = IU_ExifOrient(IU_JpegFileDecodeReduced(file, 1024), orientation);
    ASSERT_EQ(upright.size(), QSize(655, 982));
    EXPECT_TRUE(MappingFlags(upright.constBits()).split(' ').contains(QStringLiteral("hg"))) << orientation;
    EXPECT_EQ(upright, plain.transformed(QTransform().rotate(orientation == 6 ? 90 : -90))) << orientation;
  }
}

TEST_F(ReducedDecode, ABoxKeepsTheProportionsAndNeverEnlarges) {
  const QString big = write("big.jpg", EncodeJpegAs(MakePhotoLike(1600, 1200, 5), 90, 2, 2));
  const QImage shown = IU_JpegFileDecodeToBox(big, QSize(300, 300));
  ASSERT_EQ(shown.size(), QSize(300, 225));
  EXPECT_GE(Psnr(shown, IU_BitmapResize(jpegcodec::DecodeFile(big), 300, 225)), 38.0);
  const QString small = write("small.jpg", EncodeJpegAs(MakePhotoLike(150, 100, 5), 90, 2, 2));
  EXPECT_EQ(IU_JpegFileDecodeToBox(small, QSize(300, 300)), jpegcodec::DecodeFile(small));
}

TEST_F(ReducedDecode, HostileFilesStayCheapOrAreRefused) {
  // A header claiming 16384 x 16383 over the data of a small picture: showing
  // it needs only a fraction of it and takes no more than that; the import
  // refuses it, its data ending long before the picture does.
  QByteArray data = jpegcodec::Encode(MakePhotoLike(256, 256));
  const int sof = data.indexOf(QByteArray::fromHex("ffc0"));
  ASSERT_GT(sof, 0);
  data[sof + 5] = char(0x3F);
  data[sof + 6] = char(0xFF);
  data[sof + 7] = char(0x40);
  data[sof + 8] = char(0x00);
  const QString huge = write("huge.jpg", data);
  QElapsedTimer clock;
  clock.start();
  QSize original;
  const auto importSize = [](const QSize& s) { return IU_ImportSize(s, 1024); };
  EXPECT_EQ(IU_JpegFileDecodeTo(huge, importSize, &original).size(), QSize(899, 899));
  EXPECT_EQ(original, QSize(16384, 16383));
  try {
    IU_JpegFileDecodeReduced(huge, 1024);
    ADD_FAILURE() << "a picture mostly missing was taken in";
  } catch (const EJpegError& e) {
    EXPECT_EQ(jpegcodec::FailureKind(e.Code()), jpegcodec::TJpegFailure::Damaged) << e.Message().toStdString();
  }
  EXPECT_LT(clock.elapsed(), TestTimeLimit(1000));
  // Decoding it whole is refused.
  EXPECT_THROW(jpegcodec::DecodeFile(huge), EJpegError);
  // So is a size the codec would not read back.
  try {
    IU_JpegFileDecodeTo(huge, [](const QSize& s) { return s; });
    ADD_FAILURE() << "decoded to 16384 x 16383";
  } catch (const EJpegError& e) {
    EXPECT_EQ(e.Code(), JERR_IMAGE_TOO_BIG);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #41: "))) << e.Message().toStdString();
  }
  EXPECT_THROW(IU_JpegFileDecodeReduced(dir.filePath("missing.jpg"), 1024), EJpegError);
}
