// The picture control's sizes and positions, without any widget.
#include <gtest/gtest.h>

#include "cpn/MovingImageGeometry.h"
#include "cpn/MovingImageGrab.h"

using namespace movinggeo;

// The cases expect the picture halved, dropping any fraction, until it fits both limits. For
// example, 3000x2000 under 800x600 goes to 1500x1000 and then to 750x500. A zero limit on either
// side leaves the picture at its own size. A picture already inside or on the limits is kept.
TEST(MovingGeometry, FittingHalvesUnderBothLimitsOnly) {
  struct TCase {
    QSize picture;
    int maxW, maxH;
    QSize fitted;
  } cases[] = {
      {{3000, 2000}, 800, 600, {750, 500}},
      {{3000, 2000}, 800, 0, {3000, 2000}},   // one limit alone reduces nothing
      {{3000, 2000}, 0, 600, {3000, 2000}},
      {{801, 401}, 800, 600, {400, 200}},     // each side truncated
      {{640, 480}, 800, 600, {640, 480}},     // already inside
      {{640, 480}, 640, 480, {640, 480}},     // on the limit
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FitToMax(c.picture, c.maxW, c.maxH), c.fitted) << c.picture.width() << "x" << c.picture.height();
  // The control adds a 3-pixel border on each side, so 750+6 = 756 wide. The caption line adds 14
  // rows below: 500+6+14 = 520, or 506 without a caption.
  EXPECT_EQ(ControlForPicture({750, 500}, true), QSize(756, 520));
  EXPECT_EQ(ControlForPicture({750, 500}, false), QSize(756, 506));
}

// Zoom scales by percent/100 and rounds halves to the even neighbour. 101 at 150 gives 151.5, so
// 152; 25 at 90 gives 22.5, so 22; 35 at 50 gives 17.5, so 18; 7 at 10 gives 0.7, so 1.
TEST(MovingGeometry, ZoomRoundsHalvesToEven) {
  struct TCase {
    int value, percent, result;
  } cases[] = {{101, 150, 152}, {25, 90, 22}, {33, 50, 16}, {35, 50, 18}, {200, 110, 220}, {7, 10, 1}};
  for (const TCase& c : cases) EXPECT_EQ(Zoom(c.value, c.percent), c.result) << c.value << " at " << c.percent;
}

TEST(MovingGeometry, RatioKeepsTheLongerSideOfTheControl) {
  // The kept side stays and the other side follows the picture's proportions, dropping the
  // fraction: 200 x 400/300 = 266.67, so 266.
  EXPECT_EQ(RespectRatio({100, 200}, {400, 300}), QSize(266, 200));  // narrower than high: height kept
  EXPECT_EQ(RespectRatio({300, 100}, {400, 300}), QSize(300, 225));  // otherwise width kept
  // A square control does not count as narrower than high, so its width is kept: 300 x 300/100 =
  // 900.
  EXPECT_EQ(RespectRatio({300, 300}, {100, 300}), QSize(300, 900));
  EXPECT_EQ(RespectRatio({300, 100}, {0, 0}), QSize(300, 100)) << "no picture, no change";
}

TEST(MovingGeometry, LayoutPlacesHandlesPictureAndCaption) {
  // For a 200x150 control with a caption, the picture gets 200-6 = 194 by 150-6-14 = 130. The
  // caption gets its 14 rows right under it, at 3+130 = 133.
  const TMovingLayout l = Layout(200, 150, true, 0);
  // The grab zones run from the edge 6 pixels in, over the picture's edge.
  EXPECT_EQ(l.Handles[mhTopLeft], QRect(0, 0, 6, 6));
  EXPECT_EQ(l.Handles[mhTop], QRect(6, 0, 188, 6));
  EXPECT_EQ(l.Handles[mhTopRight], QRect(194, 0, 6, 6));
  EXPECT_EQ(l.Handles[mhRight], QRect(194, 6, 6, 138));
  EXPECT_EQ(l.Handles[mhBottomLeft], QRect(0, 144, 6, 6));
  EXPECT_EQ(l.Handles[mhBottom], QRect(6, 144, 188, 6));
  EXPECT_EQ(l.Handles[mhRightBottom], QRect(194, 144, 6, 6));
  EXPECT_EQ(l.Handles[mhLeft], QRect(0, 6, 6, 138));
  EXPECT_EQ(l.Picture, QRect(3, 3, 194, 130));
  EXPECT_EQ(l.Desc, QRect(3, 133, 194, 14));
  EXPECT_EQ(l.InnerRegion, QRect(3, 3, 194, 144)) << "the 3-pixel border is cut away";

  // The 36 rows beyond 150 go to the panel below, so the picture and caption sit exactly where the
  // closed layout puts them.
  const TMovingLayout open = Layout(200, 186, true, HEIGHT_DETAIL);
  EXPECT_EQ(open.Picture, QRect(3, 3, 194, 130)) << "the open panel keeps the picture's size";
  EXPECT_EQ(open.Desc, QRect(3, 133, 194, 14));

  // Without a caption the picture also takes the caption's 14 rows: 150-6 = 144. The caption rect
  // is null.
  const TMovingLayout bare = Layout(200, 150, false, 0);
  EXPECT_EQ(bare.Picture, QRect(3, 3, 194, 144));
  EXPECT_TRUE(bare.Desc.isNull());
}

TEST(MovingGeometry, GrabZonesGrowWithTheScreenAndLeaveTheMiddleToMoving) {
  const struct {
    double dpi;
    int zone;
  } cases[] = {{72, 6}, {96, 6}, {120, 8}, {144, 9}, {192, 12}};
  // The expected zones are 6 pixels at 96 dpi, scaled with the screen: at 120 dpi, 6 x 120/96 =
  // 7.5, so 8. At 72 dpi the zone stays at 6.
  for (const auto& c : cases) EXPECT_EQ(GrabZone(c.dpi), c.zone) << c.dpi;
  EXPECT_EQ(GrabHandles(400, 300, 12)[mhRightBottom], QRect(388, 288, 12, 12));
  EXPECT_EQ(GrabHandles(400, 300, 12)[mhLeft], QRect(0, 12, 12, 276));
  // A small control keeps its middle third for moving.
  EXPECT_EQ(GrabHandles(60, 24, 12)[mhTopLeft], QRect(0, 0, 8, 8));
  EXPECT_EQ(GrabHandles(60, 24, 12)[mhTop], QRect(8, 0, 44, 8));

  // Only the 2-pixel ring one pixel inside the edge is drawn.
  const QRegion ring = BorderRing(200, 150);
  // The inside points lie 1 or 2 pixels from an edge (197 = 200-3, 147 = 150-3). The outside
  // points lie 0 or 3 pixels in.
  for (QPoint in : {QPoint(1, 1), QPoint(2, 75), QPoint(197, 148), QPoint(100, 147)})
    EXPECT_TRUE(ring.contains(in)) << in.x() << "," << in.y();
  for (QPoint out : {QPoint(0, 0), QPoint(3, 3), QPoint(100, 146), QPoint(199, 149)})
    EXPECT_FALSE(ring.contains(out)) << out.x() << "," << out.y();
}

TEST(MovingGeometry, HandlesResizeAsTheirSideMoves) {
  // A handle on the top or left moves that edge and shrinks the size by as much, keeping the far
  // edge put; mhTopLeft with 5,7 gives 105,107 and 195x143. Right and bottom handles only grow the
  // size.
  const QRect b(100, 100, 200, 150);
  const int X = 5, Y = 7;
  struct TCase {
    TMovingHandle handle;
    QRect after;
  } cases[] = {
      {mhTopLeft, QRect(105, 107, 195, 143)}, {mhTop, QRect(100, 107, 200, 143)},
      {mhTopRight, QRect(100, 107, 205, 143)}, {mhLeft, QRect(105, 100, 195, 150)},
      {mhRight, QRect(100, 100, 205, 150)},   {mhBottomLeft, QRect(105, 100, 195, 157)},
      {mhBottom, QRect(100, 100, 200, 157)},  {mhRightBottom, QRect(100, 100, 205, 157)},
  };
  for (const TCase& c : cases) EXPECT_EQ(ResizeByHandle(c.handle, b, X, Y), c.after) << int(c.handle);
  // Negative deltas move the top-left edge outwards, so the rect grows to 90,80 with 210x170.
  EXPECT_EQ(ResizeByHandle(mhTopLeft, b, -10, -20), QRect(90, 80, 210, 170)) << "dragged outwards";
}

TEST(MovingGeometry, CaptionCutEndsInAnEllipsisFourShorterThanWhatFitted) {
  // Each character measures 10 pixels, which makes every width easy to trace.
  auto tenPerChar = [](const QString& s) { return int(s.size()) * 10; };
  EXPECT_EQ(TruncateCaption("Short", 95, tenPerChar), "Short");
  // 9 characters fit in 95 pixels; 5 of them stay, then "…".
  EXPECT_EQ(TruncateCaption("Holidays in Brittany", 95, tenPerChar), "Holid…");
  // Only 3 characters fit here, fewer than the four dropped, so only the ellipsis is left.
  EXPECT_EQ(TruncateCaption("Holidays", 30, tenPerChar), "…");
  // The date goes in parentheses after a space, and only when both parts are given.
  EXPECT_EQ(CaptionText("Beach", "17 May 2026"), "Beach (17 May 2026)");
  EXPECT_EQ(CaptionText("", "17 May 2026"), "(17 May 2026)");
  EXPECT_EQ(CaptionText("Beach", ""), "Beach");
}

TEST(MovingGeometry, ToolButtonsStayInOneRowFromTwoHundredPixels) {
  // At width 200 the seven buttons sit at 6 + 26i in one row. At 199 the seventh moves to a second
  // row 26 lower. At 70 only two fit per row.
  const QList<QSize> seven(7, QSize(BUTTON_SIZE_MOVING, BUTTON_SIZE_MOVING));
  const QList<QPoint> wide = ToolButtonPositions(seven, 200);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(wide[i], QPoint(6 + 26 * i, 6));
  const QList<QPoint> narrow = ToolButtonPositions(seven, 199);
  EXPECT_EQ(narrow[5], QPoint(136, 6));
  EXPECT_EQ(narrow[6], QPoint(6, 32)) << "the last one starts a second row";
  const QList<QPoint> tiny = ToolButtonPositions(seven, 70);
  EXPECT_EQ(tiny[1], QPoint(32, 6));
  EXPECT_EQ(tiny[2], QPoint(6, 32));
}
