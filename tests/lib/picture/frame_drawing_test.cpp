// Drawing a frame over pictures of various sizes with a colour-coded frame
// picture: every region of the frame picture has its own colour, so each
// pixel of the result tells which piece painted it.
#include <QImage>

#include "lib/picture/Frames.h"
#include "support/TestEnv.h"

namespace {

constexpr int C = 4, HW = 6, VH = 6, HL = 5, VL = 5, GW = 20, GH = 20;

const QRgb kPicture = qRgb(128, 128, 128);
const QRgb kTransparent = qRgb(255, 0, 255);
const QRgb kCornerTL = qRgb(200, 0, 0), kCornerTR = qRgb(0, 200, 0), kCornerBR = qRgb(0, 0, 200),
           kCornerBL = qRgb(200, 200, 0);
const QRgb kTopPiece = qRgb(10, 20, 30), kBottomPiece = qRgb(11, 21, 31), kLeftPiece = qRgb(12, 22, 32),
           kRightPiece = qRgb(13, 23, 33);
const QRgb kTopFiller = qRgb(50, 60, 70), kBottomFiller = qRgb(51, 61, 71), kLeftFiller = qRgb(52, 62, 72),
           kRightFiller = qRgb(53, 63, 73);

QImage ColourCodedGlyph() {
  QImage g(GW, GH, QImage::Format_RGB32);
  g.fill(kTransparent);
  auto fill = [&](int l, int t, int r, int b, QRgb c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) g.setPixel(x, y, c);
  };
  fill(0, 0, C, C, kCornerTL);
  fill(GW - C, 0, GW, C, kCornerTR);
  fill(GW - C, GH - C, GW, GH, kCornerBR);
  fill(0, GH - C, C, GH, kCornerBL);
  fill(GW / 2 - HW / 2, 0, GW / 2 + HW / 2, C, kTopPiece);
  fill(GW / 2 - HW / 2, GH - C, GW / 2 + HW / 2, GH, kBottomPiece);
  fill(0, GH / 2 - VH / 2, C, GH / 2 + VH / 2, kLeftPiece);
  fill(GW - C, GH / 2 - VH / 2, GW, GH / 2 + VH / 2, kRightPiece);
  fill(HL, 0, HL + 1, C, kTopFiller);
  fill(HL, GH - C, HL + 1, GH, kBottomFiller);
  fill(0, VL, C, VL + 1, kLeftFiller);
  fill(GW - C, VL, GW, VL + 1, kRightFiller);
  g.setPixel(1, 1, kTransparent);  // a hole in the top-left corner
  return g;
}

TPictFrameSetting ColourCodedFrame() {
  TPictFrameSetting s;
  s.Name = QStringLiteral("CODED");
  s.Glyph = ColourCodedGlyph();
  s.CornerRadial = C;
  s.HorizontalWidth = HW;
  s.HorizontalLine = HL;
  s.VerticalHeight = VH;
  s.VerticalLine = VL;
  s.TransparentColor = 0xFF00FF;
  return s;
}

QImage Picture(int w, int h, QImage::Format f = QImage::Format_BGR888) {
  QImage p(w, h, f);
  p.fill(QColor(kPicture));
  return p;
}

QRgb At(const QImage& p, int x, int y) { return p.pixel(x, y) & 0x00FFFFFFu; }
QRgb Rgb(QRgb c) { return c & 0x00FFFFFFu; }

// Every pixel away from the border keeps the picture.
void ExpectInsideUntouched(const QImage& p) {
  for (int y = C; y < p.height() - C; ++y)
    for (int x = C; x < p.width() - C; ++x)
      ASSERT_EQ(At(p, x, y), Rgb(kPicture)) << x << "," << y;
}

}  // namespace

TEST(FrameDrawing, CornersHolesAndOddEdgeWithOddPieceCount) {
  // Height 2C + 3 VH + 1: odd with three pieces, the middle row lies inside
  // the middle piece. Width 30: three pieces and filler columns around them.
  for (QImage::Format f : {QImage::Format_BGR888, QImage::Format_RGB32}) {
    const TPictFrameSetting s = ColourCodedFrame();
    QImage p = Picture(30, 2 * C + 3 * VH + 1, f);
    ASSERT_TRUE(UI_SetPictureFrame(p, &s));
    EXPECT_EQ(p.format(), f);
    const int PW = p.width(), PH = p.height();

    EXPECT_EQ(At(p, 0, 0), Rgb(kCornerTL));
    EXPECT_EQ(At(p, 1, 1), Rgb(kPicture)) << "transparent pixels keep the picture";
    EXPECT_EQ(At(p, PW - 1, 0), Rgb(kCornerTR));
    EXPECT_EQ(At(p, PW - 1, PH - 1), Rgb(kCornerBR));
    EXPECT_EQ(At(p, 0, PH - 1), Rgb(kCornerBL));

    // Left and right: pieces on rows 4..21, filler rows 3 and 22..23 (the
    // first filler rows overlap the corners by one line).
    EXPECT_EQ(At(p, 0, 3), Rgb(kLeftFiller));
    EXPECT_EQ(At(p, PW - 1, 3), Rgb(kRightFiller));
    for (int y = 4; y < 22; ++y) {
      EXPECT_EQ(At(p, 0, y), Rgb(kLeftPiece)) << y;
      EXPECT_EQ(At(p, PW - 1, y), Rgb(kRightPiece)) << y;
    }
    EXPECT_EQ(At(p, C - 1, PH / 2), Rgb(kLeftPiece)) << "no extra filler on the middle row";
    EXPECT_EQ(At(p, 0, 22), Rgb(kLeftFiller));
    EXPECT_EQ(At(p, 0, 23), Rgb(kLeftFiller));
    EXPECT_EQ(At(p, 0, 24), Rgb(kCornerBL));

    // Top and bottom: pieces on columns 6..23, filler columns 3..5 and 24..26.
    for (int x : {3, 4, 5, 24, 25, 26}) {
      EXPECT_EQ(At(p, x, 0), Rgb(kTopFiller)) << x;
      EXPECT_EQ(At(p, x, PH - 1), Rgb(kBottomFiller)) << x;
    }
    for (int x = 6; x < 24; ++x) {
      EXPECT_EQ(At(p, x, C - 1), Rgb(kTopPiece)) << x;
      EXPECT_EQ(At(p, x, PH - C), Rgb(kBottomPiece)) << x;
    }
    EXPECT_EQ(At(p, 2, 0), Rgb(kCornerTL));
    EXPECT_EQ(At(p, 27, 0), Rgb(kCornerTR));
    ExpectInsideUntouched(p);
  }
}

TEST(FrameDrawing, OddEdgeWithEvenPieceCountTakesAMiddleFiller) {
  const TPictFrameSetting s = ColourCodedFrame();
  // Two whole pieces each way and an odd length: the middle line is filler.
  const int W = 2 * C + 2 * HW + 1, H = 2 * C + 2 * VH + 1;
  QImage p = Picture(W, H);
  ASSERT_TRUE(UI_SetPictureFrame(p, &s));
  EXPECT_EQ(At(p, W / 2, 0), Rgb(kTopFiller));
  EXPECT_EQ(At(p, W / 2, H - 1), Rgb(kBottomFiller));
  EXPECT_EQ(At(p, W / 2 - 1, 0), Rgb(kTopPiece));
  EXPECT_EQ(At(p, W / 2 + 1, 0), Rgb(kTopPiece));
  EXPECT_EQ(At(p, 0, H / 2), Rgb(kLeftFiller));
  EXPECT_EQ(At(p, W - 1, H / 2), Rgb(kRightFiller));
  EXPECT_EQ(At(p, 0, H / 2 - 1), Rgb(kLeftPiece));
  EXPECT_EQ(At(p, 0, H / 2 + 1), Rgb(kLeftPiece));
  ExpectInsideUntouched(p);

  // The same with an even length: no filler between the pieces.
  QImage e = Picture(2 * C + 2 * HW, 2 * C + 2 * VH);
  ASSERT_TRUE(UI_SetPictureFrame(e, &s));
  for (int x = C; x < e.width() - C; ++x) EXPECT_EQ(At(e, x, 0), Rgb(kTopPiece)) << x;
  for (int y = C; y < e.height() - C; ++y) EXPECT_EQ(At(e, 0, y), Rgb(kLeftPiece)) << y;
}

TEST(FrameDrawing, PictureOfTwoCornersAndTooSmallPictures) {
  const TPictFrameSetting s = ColourCodedFrame();
  // Exactly 2C wide: no top piece fits, the filler columns meet between the corners.
  QImage p = Picture(2 * C, 40);
  ASSERT_TRUE(UI_SetPictureFrame(p, &s));
  EXPECT_EQ(At(p, 0, 0), Rgb(kCornerTL));
  EXPECT_EQ(At(p, C - 1, 0), Rgb(kTopFiller));
  EXPECT_EQ(At(p, C, 0), Rgb(kTopFiller));
  EXPECT_EQ(At(p, 2 * C - 1, 0), Rgb(kCornerTR));

  for (QSize size : {QSize(2 * C - 1, 40), QSize(40, 2 * C - 1), QSize(1, 1)}) {
    QImage small = Picture(size.width(), size.height());
    const QImage before = small.copy();
    EXPECT_FALSE(UI_SetPictureFrame(small, &s)) << size.width() << "x" << size.height();
    EXPECT_EQ(small, before);
  }

  // Settings without a picture, or with a piece size that cannot repeat.
  QImage q = Picture(40, 40);
  const QImage before = q.copy();
  TPictFrameSetting noGlyph = ColourCodedFrame();
  noGlyph.Glyph = QImage();
  EXPECT_FALSE(UI_SetPictureFrame(q, &noGlyph));
  TPictFrameSetting noPiece = ColourCodedFrame();
  noPiece.VerticalHeight = 0;
  EXPECT_FALSE(UI_SetPictureFrame(q, &noPiece));
  EXPECT_FALSE(UI_SetPictureFrame(q, nullptr));
  EXPECT_EQ(q, before);
}

TEST(FrameDrawing, OddPieceSizeIsStretchedWithoutSmoothing) {
  TPictFrameSetting s = ColourCodedFrame();
  // A 5-pixel piece is drawn from the 4 middle columns of the frame picture;
  // one column repeats, and no colour is blended.
  s.HorizontalWidth = 5;
  QImage g = s.Glyph;
  for (int x = GW / 2 - 2; x < GW / 2 + 2; ++x)
    for (int y = 0; y < C; ++y) g.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  s.Glyph = g;
  QImage p = Picture(2 * C + 5, 30);
  ASSERT_TRUE(UI_SetPictureFrame(p, &s));
  for (int x = C; x < C + 5; ++x) {
    const QRgb c = At(p, x, 0);
    EXPECT_TRUE(c == Rgb(qRgb(0, 0, 0)) || c == Rgb(qRgb(255, 255, 255))) << x;
  }
}

TEST(FrameDrawing, FaultyFrameNeverReadsOutsideItsPicture) {
  // Filler positions far outside a tiny frame picture: what lies outside is
  // not drawn, and nothing else goes wrong.
  TPictFrameSetting s = ColourCodedFrame();
  s.HorizontalLine = 500;
  s.VerticalLine = -7;
  s.HorizontalWidth = 900;
  QImage p = Picture(41, 33);
  ASSERT_TRUE(UI_SetPictureFrame(p, &s));
  EXPECT_EQ(At(p, 0, 0), Rgb(kCornerTL));
  EXPECT_EQ(At(p, 20, 0), Rgb(kPicture)) << "filler column outside the frame picture";
  EXPECT_EQ(At(p, 0, 16), Rgb(kLeftPiece));
  ExpectInsideUntouched(p);

  // A frame picture smaller than the corners.
  TPictFrameSetting tiny = ColourCodedFrame();
  tiny.Glyph = tiny.Glyph.copy(0, 0, 2, 2);
  QImage q = Picture(30, 30);
  ASSERT_TRUE(UI_SetPictureFrame(q, &tiny));
  EXPECT_EQ(At(q, 0, 0), Rgb(kCornerTL));
  ExpectInsideUntouched(q);
}

TEST(FrameDrawing, SetForegroundMasksOneColour) {
  QImage back(4, 3, QImage::Format_BGR888);
  back.fill(QColor(255, 0, 0));
  QImage fore(2, 5, QImage::Format_RGB32);
  fore.fill(qRgb(0, 0, 255));
  fore.setPixel(1, 1, qRgb(0, 255, 0));  // the mask colour
  fore.setPixel(0, 2, qRgb(0, 254, 0));  // close to it, but not it
  const QImage before = back.copy();

  const QImage r = UI_SetForeground(back, fore, 0x00FF00);
  ASSERT_EQ(r.size(), QSize(4, 3));
  EXPECT_EQ(r.format(), QImage::Format_BGR888);
  EXPECT_EQ(back, before) << "the background is not changed";
  EXPECT_EQ(At(r, 0, 0), Rgb(qRgb(0, 0, 255)));
  EXPECT_EQ(At(r, 1, 1), Rgb(qRgb(255, 0, 0)));
  EXPECT_EQ(At(r, 0, 2), Rgb(qRgb(0, 254, 0)));
  EXPECT_EQ(At(r, 3, 0), Rgb(qRgb(255, 0, 0))) << "beyond the foreground";

  // The mask colour is a colour value: red in the low byte.
  const QImage blueMasked = UI_SetForeground(back, fore, 0xFF0000);
  EXPECT_EQ(At(blueMasked, 0, 0), Rgb(qRgb(255, 0, 0)));
  EXPECT_EQ(At(blueMasked, 1, 1), Rgb(qRgb(0, 255, 0)));
}
