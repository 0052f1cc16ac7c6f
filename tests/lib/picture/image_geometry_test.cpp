// Flips, quarter turns, crop and merge, resizing of pictures and JPEG files,
// free rotation and the magnifier.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "lib/picture/ImageUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "support/TestEnv.h"

namespace {

// Every pixel distinct: red = x, green = y, blue = 7.
QImage numbered(int w, int h, QImage::Format f = QImage::Format_RGB32) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 7));
  return img.convertToFormat(f);
}

QRgb px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
QRgb rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; }

QString errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EBitmapError& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

// Every pixel distinct on pictures wider and higher than 256.
QImage distinct(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
  return img;
}

bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (px(a, x, y) != px(b, x, y)) return false;
  return true;
}

}  // namespace

TEST(ImageGeometry, QuarterTurns) {
  const QImage src = numbered(3, 2);
  struct Case {
    int angle;
    QSize size;
    QPoint topLeftFrom;     // the source pixel that lands top left
    QPoint bottomLeftFrom;  // and bottom left
  } cases[] = {
      {0, {3, 2}, {0, 0}, {0, 1}},   {90, {2, 3}, {2, 0}, {0, 0}}, {180, {3, 2}, {2, 1}, {2, 0}},
      {270, {2, 3}, {0, 1}, {2, 1}}, {360, {3, 2}, {0, 0}, {0, 1}}, {450, {2, 3}, {2, 0}, {0, 0}},
      {-1, {3, 2}, {0, 0}, {0, 1}},  {-89, {3, 2}, {0, 0}, {0, 1}}, {-360, {3, 2}, {0, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    const QImage r = IU_RotateScanLine(c.angle, src);
    ASSERT_EQ(r.size(), c.size) << c.angle;
    EXPECT_EQ(px(r, 0, 0), px(src, c.topLeftFrom.x(), c.topLeftFrom.y())) << c.angle;
    EXPECT_EQ(px(r, 0, r.height() - 1), px(src, c.bottomLeftFrom.x(), c.bottomLeftFrom.y())) << c.angle;
    // The 24-bit family turns the same way.
    const QImage r24 = RotateScanline90(c.angle, src.convertToFormat(QImage::Format_BGR888));
    EXPECT_EQ(r24.format(), QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(r, r24)) << c.angle;
  }
}

TEST(ImageGeometry, QuarterTurnsOfLargePictures) {
  // Large enough to be turned in tiles on several threads, with sides that
  // are no multiple of the tiles.
  const QImage src = distinct(703, 401);
  for (int angle : {90, 270}) {
    const QImage r = IU_RotateScanLine(angle, src);
    ASSERT_EQ(r.size(), QSize(401, 703));
    bool same = true;
    for (int y = 0; y < src.height() && same; ++y)
      for (int x = 0; x < src.width() && same; ++x) {
        const QPoint to = angle == 90 ? QPoint(y, src.width() - 1 - x) : QPoint(src.height() - 1 - y, x);
        same = px(r, to.x(), to.y()) == px(src, x, y);
      }
    EXPECT_TRUE(same) << angle;
  }
}

TEST(ImageGeometry, QuarterTurnErrors) {
  const QImage p32 = numbered(3, 2), p24 = numbered(3, 2, QImage::Format_BGR888);
  EXPECT_EQ(errorOf([&] { IU_RotateScanLine(45, p32); }), IMAGEUTIL_0003);
  // Negative quarters are refused rather than answered with no picture.
  for (int angle : {-90, -180, -270, -450})
    EXPECT_EQ(errorOf([&] { IU_RotateScanLine(angle, p32); }), IMAGEUTIL_0003) << angle;
  EXPECT_EQ(errorOf([&] { IU_RotateScanLine(90, p24); }), IMAGEUTIL_0002);
  EXPECT_EQ(errorOf([&] { IU_FlipMirror(true, false, p24); }), IMAGEUTIL_0001);
  QImage in24 = p24;
  EXPECT_EQ(errorOf([&] { IU_FlipMirrorInPlace(true, false, in24); }), IMAGEUTIL_0001);
  QImage target(2, 3, QImage::Format_RGB32);
  EXPECT_EQ(errorOf([&] { IU_QuarterTurnInto(90, p24, target); }), IMAGEUTIL_0002);
  for (int angle : {0, 180, 45, -90})
    EXPECT_EQ(errorOf([&] { IU_QuarterTurnInto(angle, p32, target); }), IMAGEUTIL_0003) << angle;
  // A target of the wrong shape is refused before a pixel is written.
  QImage unturned(3, 2, QImage::Format_RGB32);
  EXPECT_THROW(IU_QuarterTurnInto(90, p32, unturned), std::invalid_argument);
  EXPECT_THROW(IU_FlipMirrorInto(true, false, p32, target), std::invalid_argument);
  EXPECT_EQ(errorOf([&] { IU_FlipMirrorInto(true, false, p24, unturned); }), IMAGEUTIL_0001);

  EXPECT_EQ(errorOf([&] { RotateScanline90(90, p32); }), QStringLiteral("Can Rotate90 only 24-bit bitmap"));
  EXPECT_EQ(errorOf([&] { RotateScanline90(30, p24); }),
            QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees"));
  EXPECT_EQ(errorOf([&] { RotateScanline90(-90, p24); }),
            QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees"));
  EXPECT_EQ(errorOf([&] { FlipReverseScanLine(true, true, p32); }),
            QStringLiteral("Can Flip/Reverse only 24-bit bitmap"));

  // The texts are the ones in force when raised (the dictionary replaces them).
  const QString saved = IMAGEUTIL_0003;
  IMAGEUTIL_0003 = QStringLiteral("Angle?");
  EXPECT_EQ(errorOf([&] { IU_RotateScanLine(10, p32); }), QStringLiteral("Angle?"));
  IMAGEUTIL_0003 = saved;
}

// The forms that write in place or into a buffer the caller keeps give what
// the copying forms give, on small pictures and on ones worked on by several
// threads, with odd and even heights, and never write through a shared copy.
TEST(ImageGeometry, InPlaceFlipsAndTurnsIntoATargetMatchTheCopyingForms) {
  for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(3, 3), QSize(703, 401), QSize(640, 402)}) {
    const QImage src = distinct(size.width(), size.height());
    const QImage kept = src.copy();
    for (const auto& [flip, mirror] : {std::pair{true, false}, {false, true}, {true, true}, {false, false}}) {
      const QImage want = IU_FlipMirror(flip, mirror, src);
      QImage work = src;
      IU_FlipMirrorInPlace(flip, mirror, work);
      EXPECT_TRUE(samePixels(work, want)) << size.width() << "x" << size.height() << " flip " << flip << " mirror "
                                          << mirror;
      QImage target(size, QImage::Format_RGB32);
      target.fill(Qt::black);
      IU_FlipMirrorInto(flip, mirror, src, target);
      EXPECT_TRUE(samePixels(target, want)) << size.width() << "x" << size.height() << " into, flip " << flip
                                            << " mirror " << mirror;
    }
    for (int angle : {90, 270}) {
      QImage target(size.height(), size.width(), QImage::Format_RGB32);
      target.fill(Qt::black);
      IU_QuarterTurnInto(angle, src, target);
      EXPECT_TRUE(samePixels(target, IU_RotateScanLine(angle, src))) << size.width() << "x" << size.height() << " "
                                                                    << angle;
    }
    EXPECT_TRUE(samePixels(src, kept));
  }
  QImage none;
  IU_FlipMirrorInPlace(true, true, none);
  EXPECT_TRUE(none.isNull());
}

TEST(ImageGeometry, FlipsAndMirrors) {
  for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_BGR888}) {
    const QImage src = numbered(3, 2, f);
    const auto run = [&](bool flip, bool mirror) {
      return f == QImage::Format_RGB32 ? IU_FlipMirror(flip, mirror, src) : FlipReverseScanLine(flip, mirror, src);
    };
    EXPECT_EQ(px(run(true, false), 0, 0), rgb(0, 1, 7));
    EXPECT_EQ(px(run(false, true), 0, 0), rgb(2, 0, 7));
    EXPECT_EQ(px(run(true, true), 0, 0), rgb(2, 1, 7));
    EXPECT_EQ(px(run(false, false), 2, 1), rgb(2, 1, 7));
    EXPECT_EQ(run(true, true).format(), f);
  }
}

TEST(ImageGeometry, CropRectangles) {
  const QImage src = numbered(5, 4, QImage::Format_BGR888);
  struct Case {
    TRect rect;
    QSize size;
    QRgb topLeft;
  } cases[] = {
      {Rect(1, 1, 3, 2), {3, 2}, rgb(1, 1, 7)},
      {Rect(3, 2, 1, 1), {3, 2}, rgb(1, 1, 7)},   // corners in the other order
      {Rect(3, 1, 10, 2), {2, 2}, rgb(3, 1, 7)},  // cut at the last column
      {Rect(2, 2, 2, 2), {1, 1}, rgb(2, 2, 7)},
      {Rect(-2, -1, 1, 9), {2, 4}, rgb(0, 0, 7)},  // cut on every side
  };
  for (const Case& c : cases) {
    const QImage r = IU_CropImage(src, c.rect);
    ASSERT_EQ(r.size(), c.size) << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom;
    EXPECT_EQ(r.format(), QImage::Format_RGB32);
    EXPECT_EQ(px(r, 0, 0), c.topLeft);
  }
  EXPECT_TRUE(IU_CropImage(src, Rect(6, 0, 9, 3)).isNull());
}

TEST(ImageGeometry, MergeWritesAllButTheLastColumnAndRow) {
  const QImage back = numbered(6, 5);
  const TRect zone = Rect(1, 1, 3, 3);
  QImage front = IU_CropImage(back, zone);
  front.fill(qRgb(255, 255, 255));
  const QImage r = IU_MergeBitmap(back, front, Rect(3, 3, 1, 1));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool written = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(px(r, x, y), written ? rgb(255, 255, 255) : px(back, x, y)) << x << "," << y;
    }
  EXPECT_TRUE(samePixels(back, numbered(6, 5)));

  // A front smaller than the rectangle, and a rectangle past the picture,
  // write only what both pictures hold.
  const QImage small(1, 1, QImage::Format_RGB32);
  QImage dot = small;
  dot.fill(qRgb(9, 9, 9));
  const QImage r2 = IU_MergeBitmap(back, dot, Rect(4, 3, 40, 30));
  EXPECT_EQ(px(r2, 4, 3), rgb(9, 9, 9));
  EXPECT_EQ(px(r2, 5, 3), px(back, 5, 3));
  EXPECT_EQ(px(r2, 4, 4), px(back, 4, 4));
  const QImage r3 = IU_MergeBitmap(back, front, Rect(-1, -1, 1, 1));
  EXPECT_EQ(px(r3, 0, 0), rgb(255, 255, 255));
  EXPECT_EQ(px(r3, 1, 1), px(back, 1, 1));
}

TEST(ImageResize, AreaAverageWhenReducingLinearWhenEnlarging) {
  QImage row(3, 1, QImage::Format_BGR888);
  row.setPixel(0, 0, qRgb(0, 0, 0));
  row.setPixel(1, 0, qRgb(90, 90, 90));
  row.setPixel(2, 0, qRgb(180, 180, 180));
  const QImage down = IU_BitmapResize(row, 2, 1);
  ASSERT_EQ(down.format(), QImage::Format_BGR888);
  EXPECT_EQ(px(down, 0, 0), rgb(30, 30, 30));    // (0 + 90 / 2) / 1.5
  EXPECT_EQ(px(down, 1, 0), rgb(150, 150, 150));  // (90 / 2 + 180) / 1.5

  QImage two(2, 1, QImage::Format_RGB32);
  two.setPixel(0, 0, qRgb(0, 0, 0));
  two.setPixel(1, 0, qRgb(200, 100, 40));
  const QImage up = IU_BitmapResize(two, 4, 1);
  EXPECT_EQ(px(up, 0, 0), rgb(0, 0, 0));
  EXPECT_EQ(px(up, 1, 0), rgb(50, 25, 10));
  EXPECT_EQ(px(up, 2, 0), rgb(150, 75, 30));
  EXPECT_EQ(px(up, 3, 0), rgb(200, 100, 40));

  // Halving averages each 2 x 2 block, halves rounding up, across a row
  // long enough for the wide blending path.
  QImage blocks(64, 2, QImage::Format_BGR888);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 64; ++x) blocks.setPixel(x, y, qRgb((x * 37 + y * 91) & 0xFF, (x * x + y) & 0xFF, 255 - x));
  const QImage half = IU_BitmapResize(blocks, 32, 1);
  for (int x = 0; x < 32; ++x) {
    int sum[3] = {0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const QRgb p = blocks.pixel(2 * x + dx, dy);
        sum[0] += qRed(p);
        sum[1] += qGreen(p);
        sum[2] += qBlue(p);
      }
    EXPECT_EQ(px(half, x, 0), rgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4)) << x;
  }

  // A plain colour stays exactly that colour at any ratio.
  QImage plain(97, 61, QImage::Format_RGB32);
  plain.fill(qRgb(201, 13, 77));
  for (QSize s : {QSize(10, 7), QSize(96, 60), QSize(300, 5), QSize(1, 1)}) {
    const QImage r = IU_BitmapResize(plain, s.width(), s.height());
    ASSERT_EQ(r.size(), s);
    EXPECT_EQ(px(r, s.width() - 1, s.height() - 1), rgb(201, 13, 77));
    EXPECT_EQ(px(r, 0, 0), rgb(201, 13, 77));
  }
}

TEST(ImageResize, EmptySizesGiveNone) {
  const QImage src = numbered(4, 4);
  EXPECT_TRUE(IU_BitmapResize(src, 0, 10).isNull());
  EXPECT_TRUE(IU_BitmapResize(src, 10, -1).isNull());
  EXPECT_TRUE(IU_BitmapResize(QImage(), 10, 10).isNull());
  const QImage same = IU_BitmapResize(src, 4, 4);
  EXPECT_EQ(same.format(), QImage::Format_BGR888);
  EXPECT_TRUE(samePixels(same, src));
}

class ImageJpegResize : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString make(int w, int h) {
    const QString f = dir.filePath(QStringLiteral("in%1x%2.jpg").arg(w).arg(h));
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(QColor(30, 120, 200));
    jpegcodec::EncodeFile(img, f);
    return f;
  }
  QString out() const { return dir.filePath("out.jpg"); }
};

TEST_F(ImageJpegResize, SizesAndTheTooBigThresholds) {
  struct Case {
    QSize source;
    int w, h, mode;
    bool autoTooBig;
    QSize written;
  } cases[] = {
      {{1000, 800}, 50, 50, RESIZE_MODE_PERCENT, false, {500, 400}},
      {{1600, 1200}, 1000, 750, RESIZE_MODE_PIXEL, true, {600, 450}},
      {{1200, 1024}, 1000, 750, RESIZE_MODE_PIXEL, true, {1000, 750}},  // neither threshold
      {{1201, 100}, 1000, 750, RESIZE_MODE_PIXEL, true, {600, 450}},    // wider than 1200
      {{100, 1025}, 1000, 750, RESIZE_MODE_PIXEL, true, {600, 450}},    // 1025 high
      {{1600, 1200}, 1000, 750, RESIZE_MODE_PIXEL, false, {1000, 750}},
      {{1600, 1200}, 50, 50, RESIZE_MODE_PERCENT, true, {480, 360}},  // 50 - 20 percent
      {{333, 101}, 33, 50, RESIZE_MODE_PERCENT, false, {109, 50}},
  };
  for (const Case& c : cases) {
    const QString in = make(c.source.width(), c.source.height());
    ASSERT_TRUE(IU_JpegFileResize(in, out(), c.w, c.h, c.mode, 90, c.autoTooBig));
    EXPECT_EQ(jpegcodec::DecodeFile(out()).size(), c.written) << c.source.width() << "x" << c.source.height();
  }
}

TEST_F(ImageJpegResize, RefusalsLeaveTheOutputAlone) {
  const QString in = make(40, 30);
  const QString keep = dir.filePath("keep.jpg");
  QFile::copy(in, keep);
  QFile f(keep);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  EXPECT_FALSE(IU_JpegFileResize(in, keep, 10, 10, RESIZE_MODE_PIXEL, 0, false));
  EXPECT_FALSE(IU_JpegFileResize(in, keep, 10, 10, RESIZE_MODE_PIXEL, 101, false));
  EXPECT_FALSE(IU_JpegFileResize(dir.filePath("none.jpg"), keep, 10, 10, RESIZE_MODE_PIXEL, 90, false));
  EXPECT_FALSE(IU_JpegFileResize(in, keep, 0, 10, RESIZE_MODE_PIXEL, 90, false));
  EXPECT_FALSE(IU_JpegFileResize(in, keep, 1, 1, RESIZE_MODE_PERCENT, 90, false));  // 40 x 1 % = 0

  const QString notJpeg = dir.filePath("text.jpg");
  WriteTextFile(notJpeg, "not a picture");
  EXPECT_THROW(IU_JpegFileResize(notJpeg, keep, 10, 10, RESIZE_MODE_PIXEL, 90, false), EJpegError);
  // Never a picture the codec would refuse to read (40000 x 30000).
  try {
    IU_JpegFileResize(in, keep, 100000, 100000, RESIZE_MODE_PERCENT, 90, false);
    ADD_FAILURE() << "a picture too large to read was written";
  } catch (const EJpegError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #41: "))) << e.Message().toStdString();
  }

  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  EXPECT_FALSE(QFile::exists(out()));

  // Resizing a file onto itself works.
  ASSERT_TRUE(IU_JpegFileResize(keep, keep, 20, 15, RESIZE_MODE_PIXEL, 90, false));
  EXPECT_EQ(jpegcodec::DecodeFile(keep).size(), QSize(20, 15));
}

TEST(ImageAdjustAngle, QuarterTurnsMoveEveryPixel) {
  const QImage ref = numbered(4, 2);
  for (int angle : {0, 90, 180, 270}) {
    QImage src = ref;
    const QImage r = IU_AdjustAngle(src, wincolor::clWhite, angle);
    EXPECT_EQ(r.format(), QImage::Format_RGB32);
    EXPECT_TRUE(samePixels(r, IU_RotateScanLine(angle, ref))) << angle;
    EXPECT_EQ(src.format(), QImage::Format_BGR888);  // the source is made 24-bit
    EXPECT_TRUE(samePixels(src, ref));
  }
  // Angles out of range, however far, come back into it at once.
  const double far = 360.0 * std::ldexp(1.0, 40) + 90.0;
  for (double angle : {450.0, -270.0, far, -far + 180.0}) {
    QImage src = ref;
    EXPECT_TRUE(samePixels(IU_AdjustAngle(src, wincolor::clWhite, angle), IU_RotateScanLine(90, ref)))
        << angle;
  }
  QImage src = ref;
  EXPECT_FALSE(IU_AdjustAngle(src, wincolor::clWhite, 1e300).isNull());
  EXPECT_TRUE(IU_AdjustAngle(src, wincolor::clWhite, std::numeric_limits<double>::infinity()).isNull());
  EXPECT_TRUE(IU_AdjustAngle(src, wincolor::clWhite, std::nan("")).isNull());
}

TEST(ImageAdjustAngle, LargePicturesTurnLikeSmallOnes) {
  // Worked in bands of rows on several threads, a quarter turn still moves
  // every pixel where the quarter turn of the whole picture puts it.
  QImage src(640, 420, QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
  for (int angle : {90, 180, 270}) {
    QImage copy = src;
    EXPECT_TRUE(samePixels(IU_AdjustAngle(copy, wincolor::clWhite, angle), IU_RotateScanLine(angle, src))) << angle;
  }
}

// The rotation as its rule reads, pixel by pixel: each result pixel takes the
// source pixel nearest to where it came from (rounded half to even), or the
// fill colour.
QImage referenceTurn(const QImage& src, QRgb fill, double angle) {
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  const double c = std::cos(a * M_PI / 180.0), s = std::sin(a * M_PI / 180.0);
  const int W = src.width(), H = src.height();
  const int w = int(std::nearbyint(std::fabs(c * s >= 0 ? c * W + s * H : c * W - s * H)));
  const int h = int(std::nearbyint(std::fabs(c * s >= 0 ? s * W + c * H : s * W - c * H)));
  QImage r(w, h, QImage::Format_RGB32);
  const int scx = W / 2 - (c < 0 ? 1 : 0), scy = H / 2 - (s < 0 ? 1 : 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = x - w / 2, py = y - h / 2;
      const long sx = long(std::nearbyint(c * px - s * py)) + scx, sy = long(std::nearbyint(s * px + c * py)) + scy;
      r.setPixel(x, y, sx >= 0 && sx < W && sy >= 0 && sy < H ? src.pixel(int(sx), int(sy)) : fill);
    }
  return r;
}

TEST(ImageAdjustAngle, AnyAngleTakesTheNearestSourcePixel) {
  // Large enough to be worked in bands on several threads; every pixel distinct.
  const QImage src = distinct(700, 420);
  const QImage src24 = src.convertToFormat(QImage::Format_BGR888);
  for (double angle : {1.5, -0.01, 0.07, 3.0, -2.29, 45.0, 93.7, 137.3, 181.2, 268.3, 359.99}) {
    SCOPED_TRACE(angle);
    const QImage expected = referenceTurn(src, qRgb(0, 0, 255), angle);  // Windows value 0xFF0000: blue
    const QImage turned = IU_AdjustAngleOf(src, 0xFF0000, angle);
    ASSERT_EQ(turned.format(), QImage::Format_RGB32);
    ASSERT_EQ(turned.size(), expected.size());
    EXPECT_TRUE(turned == expected) << "every pixel, fourth byte included";
    // A 24-bit source gives the same; the editor's source is left as it was.
    EXPECT_TRUE(IU_AdjustAngleOf(src24, 0xFF0000, angle) == expected);
    EXPECT_EQ(src.format(), QImage::Format_RGB32);
    // The library's own form, which makes its source 24-bit, agrees.
    QImage own = src;
    EXPECT_TRUE(IU_AdjustAngle(own, 0xFF0000, angle) == expected);
  }
}

// The turn worked out part by part, as the editor's preview does: every part
// is the whole turned picture's, fill colour included, and the parts leave
// the rest of the target alone.
TEST(ImageAdjustAngle, PartsMakeUpTheWholeTurn) {
  const QImage src = distinct(300, 260);
  const QRgb untouched = qRgb(1, 2, 3);
  for (double angle : {1.5, -2.29, 0.0, 45.0, 93.7, 181.2}) {
    SCOPED_TRACE(angle);
    const QImage whole = IU_AdjustAngleOf(src, 0xFF0000, angle);
    ASSERT_EQ(IU_AdjustAngleSize(src.size(), angle), whole.size());
    QImage target(whole.size(), QImage::Format_RGB32);
    target.fill(untouched);
    const QRect corner(0, 0, 23, 17), middle(whole.width() / 2 - 40, whole.height() / 2 - 30, 81, 61);
    IU_AdjustAngleOfPart(src, 0xFF0000, angle, target, corner);
    IU_AdjustAngleOfPart(src, 0xFF0000, angle, target, middle);
    EXPECT_TRUE(target.copy(corner) == whole.copy(corner));
    EXPECT_TRUE(target.copy(middle) == whole.copy(middle));
    EXPECT_EQ(target.pixel(corner.right() + 1, 0), untouched);
    EXPECT_EQ(target.pixel(middle.left() - 1, middle.top()), untouched);
    // The rest in bands of uneven heights, the last reaching past the picture.
    for (int top = 0; top < whole.height(); top += 37)
      IU_AdjustAngleOfPart(src, 0xFF0000, angle, target, QRect(-5, top, whole.width() + 10, 37));
    EXPECT_TRUE(target == whole);
  }
  EXPECT_TRUE(IU_AdjustAngleSize(src.size(), std::nan("")).isEmpty());
  EXPECT_TRUE(IU_AdjustAngleSize(QSize(), 1.5).isEmpty());
  QImage small(10, 10, QImage::Format_RGB32);
  EXPECT_THROW(IU_AdjustAngleOfPart(src, 0, 1.5, small, QRect(0, 0, 5, 5)), std::invalid_argument);
}

TEST(ImageAdjustAngle, UncoveredCornersTakeTheForeground) {
  QImage src(10, 10, QImage::Format_RGB32);
  src.fill(qRgb(0, 0, 0));
  const QImage r = IU_AdjustAngle(src, 0x0000FF, 45);  // Windows value: red
  ASSERT_EQ(r.size(), QSize(14, 14));
  EXPECT_EQ(px(r, 0, 0), rgb(255, 0, 0));
  EXPECT_EQ(px(r, 13, 13), rgb(255, 0, 0));
  EXPECT_EQ(px(r, 7, 7), rgb(0, 0, 0));
}

TEST(ImageMagnifier, SquareKeptInsideAndPriorSquareErased) {
  const QImage buffer = numbered(100, 80);
  QImage control = buffer.copy();
  const TRect none = Rect(-1, -1, -1, -1);

  // Radius 20, zoom 2: source half-size 10, square 40 wide.
  const TRect first = ShowMagnifier(control, QSize(100, 80), buffer, 0, 0, 20, 2, none, true, 0x00FF00, false);
  EXPECT_EQ(first, Rect(0, 0, 52, 52));
  EXPECT_EQ(px(control, 4, 4), px(buffer, 0, 0));
  EXPECT_EQ(px(control, 5, 5), px(buffer, 0, 0));
  EXPECT_EQ(px(control, 6, 7), px(buffer, 1, 1));
  EXPECT_EQ(px(control, 43, 43), px(buffer, 19, 19));
  EXPECT_EQ(px(control, 0, 0), rgb(0, 255, 0));    // border
  EXPECT_EQ(px(control, 47, 20), rgb(0, 255, 0));
  EXPECT_EQ(px(control, 48, 20), px(buffer, 48, 20));

  // Near the bottom-right corner the square stops 4 pixels short of the edge.
  const TRect second = ShowMagnifier(control, QSize(100, 80), buffer, 99, 79, 20, 2, first, false, 0, false);
  EXPECT_EQ(second, Rect(48, 28, 100, 80));
  EXPECT_TRUE(samePixels(control.copy(0, 0, 48, 28), buffer.copy(0, 0, 48, 28)));  // first square erased
  EXPECT_EQ(px(control, 95, 75), px(buffer, 99, 79));
  EXPECT_EQ(px(control, 56, 36), px(buffer, 80, 60));

  // A stretched control: positions are read in buffer coordinates.
  QImage c3 = buffer.copy();
  const TRect third = ShowMagnifier(c3, QSize(200, 160), buffer, 100, 80, 4, 1, none, false, 0, true);
  EXPECT_EQ(third, Rect(38, 28, 62, 52));
  EXPECT_EQ(px(c3, 46, 36), px(buffer, 46, 36));
  EXPECT_EQ(px(c3, 53, 43), px(buffer, 53, 43));
}
