// Colour operations, filters and red eyes: the integer arithmetic (division
// truncating toward zero), the border rule of the kernels and the byte order.
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>

#include "lib/picture/ImageUtils.h"
#include "support/TestEnv.h"

namespace {

using Rgb = std::tuple<int, int, int>;

QImage picture(int w, int h, const Rgb& c, QImage::Format f = QImage::Format_RGB32) {
  QImage img(w, h, f);
  img.fill(QColor(std::get<0>(c), std::get<1>(c), std::get<2>(c)));
  return img;
}

QImage onePixel(const Rgb& c) { return picture(1, 1, c); }

// Reads red, green and blue from the bytes B, G, R of a 32-bit pixel.
Rgb at(const QImage& img, int x, int y) {
  EXPECT_EQ(img.depth(), 32);
  const uchar* p = img.constScanLine(y) + x * 4;
  return Rgb(p[2], p[1], p[0]);
}

void set(QImage& img, int x, int y, const Rgb& c) {
  uchar* p = img.scanLine(y) + x * 4;
  p[2] = uchar(std::get<0>(c));
  p[1] = uchar(std::get<1>(c));
  p[0] = uchar(std::get<2>(c));
}

}  // namespace

TEST(ImageColours, ContrastAndBrightnessTruncateTowardZero) {
  struct Case {
    int level, in, out;
  };
  const Case contrast[] = {
      {50, 50, 12},    // 50 + (-9856 div 256): -38, not -39
      {33, 100, 92},   // k = 84: 100 + (-2268 div 256)
      {50, 200, 236},  // 200 + 9344 div 256
      {0, 200, 200},   {100, 200, 255}, {100, 127, 127}, {-100, 0, 127},
  };
  for (const Case& c : contrast)
    EXPECT_EQ(at(IU_ModifyContrast(onePixel({c.in, c.in, c.in}), c.level), 0, 0), Rgb(c.out, c.out, c.out))
        << "contrast " << c.level << " on " << c.in;

  const Case brightness[] = {
      {-256, 200, 0}, {0, 200, 200}, {50, 200, 239}, {100, 200, 255}, {-100, 201, 122},
  };
  for (const Case& c : brightness)
    EXPECT_EQ(at(IU_ModifyBrightness(onePixel({c.in, c.in, c.in}), c.level), 0, 0), Rgb(c.out, c.out, c.out))
        << "brightness " << c.level << " on " << c.in;

  EXPECT_EQ(at(IU_ModifyRGB(onePixel({10, 250, 5}), -20, 10, 0), 0, 0), Rgb(0, 255, 5));
  EXPECT_EQ(at(IU_ModifyRGB(onePixel({10, 250, 5}), 0, 0, 7), 0, 0), Rgb(10, 250, 12));
}

TEST(ImageColours, OperationsLeaveTheSourceAndCopyTheFourthByte) {
  QImage src(3, 2, QImage::Format_ARGB32);
  src.fill(qRgba(10, 20, 30, 77));
  const QImage before = src.copy();
  const QImage results[] = {
      IU_ModifyRGB(src, 5, 5, 5),       IU_ModifyContrast(src, 40),  IU_ModifyBrightness(src, 40),
      IU_ModifyHueSaturation(src, 0.2f, 0, 0), IU_ChangeBackground(src, wincolor::clRed),
      IU_Filter(src, FILTER_SHARPEN, false),   IU_Filter(src, FILTER_FOG, false), IU_RemoveRedEyes(src),
  };
  EXPECT_EQ(src, before);
  for (const QImage& r : results) {
    ASSERT_EQ(r.size(), src.size());
    EXPECT_EQ(r.format(), QImage::Format_ARGB32);
    EXPECT_EQ(r.constScanLine(1)[4 + 3], 77);
  }
}

TEST(ImageColours, A24BitSourceIsWorkedOnAs32Bits) {
  QImage src(2, 1, QImage::Format_BGR888);
  src.fill(QColor(100, 150, 200));
  const QImage r = IU_ModifyRGB(src, 1, 2, 3);
  ASSERT_EQ(r.format(), QImage::Format_RGB32);
  EXPECT_EQ(at(r, 1, 0), Rgb(101, 152, 203));
  EXPECT_EQ(IU_GrayScale(src).format(), QImage::Format_RGB32);
}

// The hue, saturation and lightness change gives, colour for colour, what
// the colour model's formulas give with the library's floor and rounding
// (a third of the colour cube, each setting of the tool's kinds).
TEST(ImageColours, HueSaturationLightnessMatchesTheFormulasEverywhere) {
  const auto reference = [](int R, int G, int B, float dh, float ds, float dl) {
    const float r = R / 255.0f, g = G / 255.0f, b = B / 255.0f;
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    float H = 0, S = 0, L = (mx + mn) / 2.0f;
    if (mx != mn) {
      const float d = mx - mn;
      S = L >= 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
      H = r == mx ? (g - b) / d : g != mx ? (r - g) / d + 4.0f : (b - r) / d + 2.0f;
      H /= 6.0f;
      if (H < 0.0f) H += 1.0f;
    }
    H += dh;
    H -= std::floor(H);
    const auto unit = [](float v) { return v >= 1.0f ? 0.999f : v <= 0.0f ? 0.001f : v; };
    S = unit(S + ds);
    L = unit(L + dl);
    const auto channel = [](float v) { return std::clamp(int(std::nearbyint(double(v * 255.0f))), 0, 255); };
    const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S, m1 = 2.0f * L - m2;
    const auto value = [&](float h) {
      h -= std::floor(h);
      if (6.0f * h < 1.0f) return m1 + (m2 - m1) * 6.0f * h;
      if (2.0f * h < 1.0f) return m2;
      if (3.0f * h < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
      return m1;
    };
    return Rgb(channel(value(H + 1.0f / 3.0f)), channel(value(H)), channel(value(H - 1.0f / 3.0f)));
  };
  QImage cube(86, 86 * 86, QImage::Format_RGB32);
  for (int i = 0; i < 86 * 86 * 86; ++i)
    cube.setPixel(i % 86, i / 86, qRgb((i % 86) * 3, (i / 86 % 86) * 3, (i / 86 / 86) * 3));
  for (const auto& p : {std::array<float, 3>{0.05f, 0.2f, -0.02f}, std::array<float, 3>{-0.18f, -0.5f, 0.1f},
                        std::array<float, 3>{0.5f, 0.0f, 0.0f}, std::array<float, 3>{1.7f, 1.0f, -1.0f}}) {
    const QImage out = IU_ModifyHueSaturation(cube, p[0], p[1], p[2]);
    int wrong = 0;
    for (int i = 0; i < 86 * 86 * 86; ++i) {
      const QRgb in = cube.pixel(i % 86, i / 86), got = out.pixel(i % 86, i / 86);
      if (Rgb(qRed(got), qGreen(got), qBlue(got)) != reference(qRed(in), qGreen(in), qBlue(in), p[0], p[1], p[2]))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << p[0] << " " << p[1] << " " << p[2];
  }
}

TEST(ImageColours, HueSaturationLightness) {
  // No change: grey and saturated colours come back as they were.
  for (const Rgb& c : {Rgb(128, 128, 128), Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(0, 255, 0),
                       Rgb(0, 0, 255), Rgb(200, 100, 50), Rgb(12, 200, 190), Rgb(90, 30, 160)}) {
    const Rgb r = at(IU_ModifyHueSaturation(onePixel(c), 0, 0, 0), 0, 0);
    EXPECT_NEAR(std::get<0>(r), std::get<0>(c), 1);
    EXPECT_NEAR(std::get<1>(r), std::get<1>(c), 1);
    EXPECT_NEAR(std::get<2>(r), std::get<2>(c), 1);
  }
  // A third of the circle takes red to green and green to blue.
  EXPECT_EQ(at(IU_ModifyHueSaturation(onePixel({255, 0, 0}), 1.0f / 3, 0, 0), 0, 0), Rgb(0, 255, 0));
  EXPECT_EQ(at(IU_ModifyHueSaturation(onePixel({0, 255, 0}), 1.0f / 3, 0, 0), 0, 0), Rgb(0, 0, 255));
  // The hue goes round: blue (2/3) plus a half is yellow (1/6), not red.
  EXPECT_EQ(at(IU_ModifyHueSaturation(onePixel({0, 0, 255}), 0.5f, 0, 0), 0, 0), Rgb(255, 255, 0));
  // No saturation left is grey at the same lightness.
  const Rgb grey = at(IU_ModifyHueSaturation(onePixel({200, 100, 50}), 0, -1, 0), 0, 0);
  EXPECT_NEAR(std::get<0>(grey), 125, 1);
  EXPECT_NEAR(std::get<1>(grey), 125, 1);
  EXPECT_NEAR(std::get<2>(grey), 125, 1);
  // Full lightness is white but for rounding.
  for (const Rgb& c : {Rgb(200, 100, 50), Rgb(0, 0, 0), Rgb(255, 0, 0)}) {
    const Rgb w = at(IU_ModifyHueSaturation(onePixel(c), 0, 0, 1), 0, 0);
    EXPECT_GE(std::get<0>(w), 254);
    EXPECT_GE(std::get<1>(w), 254);
    EXPECT_GE(std::get<2>(w), 254);
  }
}

TEST(ImageColours, BackgroundColourReplacedWhereverItOccurs) {
  QImage src = picture(3, 2, {10, 20, 30});
  set(src, 1, 0, {10, 20, 31});
  const QImage r = IU_ChangeBackground(src, 0xFF0000);  // Windows value: blue
  EXPECT_EQ(at(r, 0, 0), Rgb(0, 0, 255));
  EXPECT_EQ(at(r, 1, 0), Rgb(10, 20, 31));
  EXPECT_EQ(at(r, 2, 1), Rgb(0, 0, 255));  // an inner pixel of the same colour too
}

TEST(ImageFilters, OnePixelPictureIsThePixelTimesTheKernelSum) {
  const Rgb c(100, 50, 200);
  for (int id = FILTER_NEUTRAL; id <= FILTER_STAMP; ++id)
    EXPECT_EQ(at(IU_Filter(onePixel(c), id, false), 0, 0), c) << "filter " << id;
  for (int id : {FILTER_FEATURE, FILTER_WAX, FILTER_SCULPTURE})
    EXPECT_EQ(at(IU_Filter(onePixel(c), id, false), 0, 0), Rgb(0, 0, 0)) << "filter " << id;
  EXPECT_TRUE(IU_Filter(onePixel(c), 16, false).isNull());
  EXPECT_TRUE(IU_Filter(onePixel(c), -1, false).isNull());
}

TEST(ImageFilters, NeighboursOutsideThePictureAreThePixelItself) {
  // Glaze at the corner: 9 x 100 less five times itself less 80, 90, 90.
  QImage src = picture(3, 3, {0, 0, 0});
  set(src, 0, 0, {100, 100, 100});
  set(src, 1, 0, {80, 80, 80});
  set(src, 0, 1, {90, 90, 90});
  set(src, 1, 1, {90, 90, 90});
  EXPECT_EQ(at(IU_Filter(src, FILTER_GLAZE_ENGRAVED, false), 0, 0), Rgb(140, 140, 140));

  // Anti-alias averages a pixel with its right, lower and lower-right
  // neighbours; the last pixel has none and stays.
  QImage aa = picture(2, 2, {0, 0, 0});
  set(aa, 0, 0, {10, 10, 10});
  set(aa, 1, 0, {20, 20, 20});
  set(aa, 0, 1, {30, 30, 30});
  set(aa, 1, 1, {41, 41, 41});
  const QImage r = IU_AntiAlias(aa);
  EXPECT_EQ(at(r, 0, 0), Rgb(25, 25, 25));
  EXPECT_EQ(at(r, 1, 1), Rgb(41, 41, 41));
}

TEST(ImageFilters, GreyIsTheAverageBeforeTheLimit) {
  // Sharpen more at the centre: 3 x centre - 2 x neighbour = (300, 200, 10).
  QImage src = picture(3, 3, {150, 200, 10});
  set(src, 1, 1, {200, 200, 10});
  EXPECT_EQ(at(IU_Filter(src, FILTER_SHARPEN_MORE, true), 1, 1), Rgb(170, 170, 170));
  EXPECT_EQ(at(IU_Filter(src, FILTER_SHARPEN_MORE, false), 1, 1), Rgb(255, 200, 10));
  EXPECT_EQ(at(IU_GrayScale(onePixel({10, 20, 40})), 0, 0), Rgb(23, 23, 23));
}

TEST(ImageFilters, PerPixelFilters) {
  struct Case {
    int id;
    Rgb in, out;
  } cases[] = {
      {FILTER_FOG, {0, 255, 100}, {63, 255, 138}},
      {FILTER_BALANCE_FLESH, {100, 100, 100}, {95, 99, 103}},  // T[100] = 94
      {FILTER_BALANCE_FLESH, {0, 0, 0}, {0, 0, 0}},
      {FILTER_BALANCE_FLESH, {255, 255, 255}, {248, 254, 255}},  // T[255] = 128
      {FILTER_BALANCE_LANDSCAPE, {100, 100, 100}, {96, 100, 103}},
      {FILTER_BALANCE_LANDSCAPE, {255, 255, 255}, {249, 255, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(at(IU_Filter(onePixel(c.in), c.id, false), 0, 0), c.out) << "filter " << c.id;
  EXPECT_EQ(at(IU_Filter(onePixel({0, 255, 100}), FILTER_FOG, true), 0, 0), Rgb(152, 152, 152));
}

// The one-pass forms give the pictures of the chains they replace, on a
// picture with every channel value and a fourth byte to keep.
TEST(ImageColours, OnePassFormsEqualTheirChains) {
  QImage src(256, 64, QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      src.setPixel(x, y, qRgba(x, (x * 7 + y * 13) & 255, (255 - x + y * 5) & 255, (x + y) & 255));
  const std::pair<int, int> levels[] = {{40, 60}, {-50, -30}, {100, 255}, {-100, -255}, {0, 17}, {33, 0}};
  for (const auto& [contrast, brightness] : levels)
    EXPECT_EQ(IU_ModifyContrastBrightness(src, contrast, brightness),
              IU_ModifyBrightness(IU_ModifyContrast(src, contrast), brightness))
        << contrast << " " << brightness;
  for (int id : {FILTER_FOG, FILTER_BALANCE_FLESH, FILTER_BALANCE_LANDSCAPE, FILTER_SOFTEN, FILTER_SHARPEN}) {
    QImage chain = src;
    for (int times = 1; times <= 6; ++times) {
      chain = IU_Filter(chain, id, false);
      EXPECT_EQ(IU_FilterRepeated(src, id, times), chain) << "filter " << id << " x" << times;
    }
  }
  EXPECT_TRUE(IU_FilterRepeated(src, FILTER_FOG, 0).isNull());
}

// Large pictures are worked on in bands of rows on several threads: every
// row comes out as it does from a picture of a few rows, worked alone.
TEST(ImageColours, LargePicturesEqualTheirRowsWorkedAlone) {
  QImage src(720, 400, QImage::Format_RGB32);
  uint32_t seed = 7;
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      src.setPixel(x, y, qRgb((x + int(seed >> 27)) & 255, (y * 3 + int(seed >> 29)) & 255, (x ^ y) & 255));
    }
  const std::function<QImage(const QImage&)> ops[] = {
      [](const QImage& p) { return IU_ModifyHueSaturation(p, 0.1f, 0.3f, -0.05f); },
      [](const QImage& p) { return IU_FilterRepeated(p, FILTER_BALANCE_FLESH, 4); },
      [](const QImage& p) { return IU_Filter(p, FILTER_FOG, true); },
  };
  int i = 0;
  for (const auto& op : ops) {
    const QImage whole = op(src);
    for (int top : {0, 45, 49, 50, 51, 199, 200, 350, 396}) {
      const QRect rows(0, top, src.width(), 4);
      EXPECT_EQ(whole.copy(rows), op(src.copy(rows))) << "operation " << i << " rows from " << top;
    }
    ++i;
  }
}

// The part forms write exactly the whole result's pixels of their part,
// whatever the part's size and place, and nothing else: worked part by part,
// or in one part large enough for bands of rows, the result is the whole one.
TEST(ImageColours, PartsMakeUpTheWholeResult) {
  QImage src(640, 420, QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      src.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5 + x * 3) & 255, (x + y * 11) & 255, (x ^ y) & 255));
  using TPart = std::function<void(const QImage&, QImage&, const QRect&)>;
  const struct {
    const char* name;
    QImage whole;
    TPart part;
  } ops[] = {
      {"red, green, blue", IU_ModifyRGB(src, 30, -20, 10),
       [](const QImage& s, QImage& t, const QRect& r) { IU_ModifyRGBPart(s, 30, -20, 10, t, r); }},
      {"contrast and brightness", IU_ModifyContrastBrightness(src, 40, -60),
       [](const QImage& s, QImage& t, const QRect& r) { IU_ModifyContrastBrightnessPart(s, 40, -60, t, r); }},
      {"hue, saturation, lightness", IU_ModifyHueSaturation(src, 0.05f, 0.2f, -0.02f),
       [](const QImage& s, QImage& t, const QRect& r) { IU_ModifyHueSaturationPart(s, 0.05f, 0.2f, -0.02f, t, r); }},
  };
  const QRgb untouched = qRgba(1, 2, 3, 4);
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    QImage target(src.size(), op.whole.format());
    target.fill(untouched);
    const QRect first(37, 11, 200, 150);
    op.part(src, target, first);
    EXPECT_EQ(target.copy(first), op.whole.copy(first));
    for (const QPoint& p : {QPoint(36, 11), QPoint(37, 10), QPoint(237, 160), QPoint(100, 161)})
      EXPECT_EQ(target.pixel(p), untouched) << "outside the part at " << p.x() << "," << p.y();
    // The rest in parts of odd sizes, some reaching past the picture.
    const int xs[] = {0, 37, 237, 401, 700}, ys[] = {0, 11, 161, 300, 500};
    for (int i = 0; i + 1 < 5; ++i)
      for (int j = 0; j + 1 < 5; ++j) op.part(src, target, QRect(QPoint(xs[i], ys[j]), QPoint(xs[i + 1] - 1, ys[j + 1] - 1)));
    EXPECT_EQ(target, op.whole);
    QImage inOne(src.size(), op.whole.format());
    op.part(src, inOne, inOne.rect());
    EXPECT_EQ(inOne, op.whole);
    QImage small(10, 10, QImage::Format_RGB32), grey(src.size(), QImage::Format_Grayscale8);
    EXPECT_THROW(op.part(src, small, QRect(0, 0, 5, 5)), std::invalid_argument);
    EXPECT_THROW(op.part(src, grey, QRect(0, 0, 5, 5)), std::invalid_argument);
  }
}

TEST(ImageFilters, RedEyesInsideTheEllipseOnly) {
  const QImage src = picture(10, 10, {255, 0, 0}, QImage::Format_BGR888);
  const QImage r = IU_RemoveRedEyes(src);
  ASSERT_EQ(r.format(), QImage::Format_RGB32);
  for (auto [x, y] : {std::pair{4, 4}, {5, 5}, {0, 4}, {9, 5}, {4, 0}, {5, 9}})
    EXPECT_EQ(at(r, x, y), Rgb(0, 0, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}, {0, 1}})
    EXPECT_EQ(at(r, x, y), Rgb(255, 0, 0)) << x << "," << y;

  // Red becomes the smaller of green and blue.
  EXPECT_EQ(at(IU_RemoveRedEyes(onePixel({200, 60, 90})), 0, 0), Rgb(60, 60, 90));
}
