// The full-screen viewer's rules without a window: the strip window, the
// progress cursor, fitting and zoom, the keys and the slide show's steps.
#include <gtest/gtest.h>

#include "wnd/pictures/PreviewRules.h"

using namespace previewrules;

// Each case reads current position, picture count, first strip slot. The strip starts at the
// current picture unless fewer than six follow it; then it shows the last six. So 6 of 10 starts
// at 5 (slots 5 to 10), 10 of 10 also starts at 5, and 7 of 7 starts at 2.
TEST(PreviewRules, StripShowsSixFromTheCurrentOrTheLastSix) {
  struct {
    int current, count, first;
  } cases[] = {{6, 10, 5}, {2, 10, 2}, {1, 10, 1}, {10, 10, 5}, {5, 10, 5}, {3, 3, 1}, {1, 1, 1}, {7, 7, 2}};
  for (const auto& c : cases) EXPECT_EQ(StripFirst(c.current, c.count), c.first) << c.current << "/" << c.count;
}

TEST(PreviewRules, CursorAtEitherEndAndProportionalBetween) {
  // The arguments appear to be position, count, the bar's left, its width and the cursor's width.
  // The first picture sits 2 pixels inside the left edge and the last one 2 pixels inside the
  // right. Between them the cursor is centred on its share of the bar: the fourth of ten gives 100
  // + 3·300/9 − 4 = 196.
  EXPECT_EQ(CursorLeft(1, 10, 100, 300, 8), 102);
  EXPECT_EQ(CursorLeft(10, 10, 100, 300, 8), 100 + 300 - 8 - 2);
  EXPECT_EQ(CursorLeft(4, 10, 100, 300, 8), 100 + 3 * 300 / 9 - 4);
  EXPECT_EQ(CursorLeft(1, 1, 0, 300, 8), 2) << "an album of one picture";
  EXPECT_TRUE(CursorAtEnd(1, 10));
  EXPECT_TRUE(CursorAtEnd(10, 10));
  EXPECT_FALSE(CursorAtEnd(5, 10));
  // A click maps to a picture in proportion to the bar. On a 300-wide bar of ten pictures, x = 150
  // gives 6. Any x past the end gives the last picture, and a bar of no width gives the first.
  EXPECT_EQ(PositionAtX(0, 10, 300), 1);
  EXPECT_EQ(PositionAtX(150, 10, 300), 6);
  EXPECT_EQ(PositionAtX(299, 10, 300), 10);
  EXPECT_EQ(PositionAtX(400, 10, 300), 10);
  EXPECT_EQ(PositionAtX(10, 10, 0), 1) << "a bar of no width";
}

TEST(PreviewRules, FittingAndZoomAlwaysEnd) {
  // Halving repeats while the picture exceeds the area. 2048x1536 becomes 1024x768, whose 768 rows
  // still exceed 650, so it halves again to 512x384.
  EXPECT_EQ(FitByHalving({2048, 1536}, {1014, 650}), QSize(512, 384));
  EXPECT_EQ(FitByHalving({800, 600}, {1014, 650}), QSize(800, 600));
  EXPECT_EQ(FitByHalving({2048, 1536}, {0, -5}), QSize(1, 1)) << "no area left: stops at one pixel";
  // One zoom step multiplies both sides by 1.2 (500x400 to 600x480). The size stays put when the
  // next step would pass either side of the area: 720x576 is larger than 700x560.
  EXPECT_EQ(ZoomIn({500, 400}, {1000, 700}), QSize(600, 480));
  EXPECT_EQ(ZoomIn({600, 480}, {700, 560}), QSize(600, 480)) << "would leave the area";
  // Zooming out multiplies by 0.8 and drops fractions, so 51x40 goes to 40x32 (40.8 becomes 40). A
  // picture with both sides at most 50 no longer shrinks.
  EXPECT_EQ(ZoomOut({100, 60}), QSize(80, 48));
  EXPECT_EQ(ZoomOut({50, 40}), QSize(50, 40)) << "both sides at most 50";
  EXPECT_EQ(ZoomOut({51, 40}), QSize(40, 32));
  // Shrinking also goes in 0.8 steps rather than to the exact ratio. 1000x800 becomes 800x640,
  // still wider than 700, and then 640x512.
  EXPECT_EQ(ShrinkToFit({1000, 800}, {700, 700}), QSize(640, 512));
  EXPECT_EQ(ShrinkToFit({1000, 800}, {0, 0}), QSize(1, 1));
}

TEST(PreviewRules, Keys) {
  using K = TViewerKey;
  // One row of the key table: the Qt key, whether a slide show is open, whether it is still before
  // its first step, and the action expected.
  struct {
    int key;
    bool slide, locked;
    K action;
  } cases[] = {
      {Qt::Key_Return, false, false, K::Next},  {Qt::Key_Right, false, false, K::Next},
      {Qt::Key_Space, false, false, K::Next},   {Qt::Key_Down, false, false, K::Next},
      {Qt::Key_Left, false, false, K::Previous}, {Qt::Key_Up, false, false, K::Previous},
      {Qt::Key_Escape, false, false, K::Close}, {Qt::Key_A, false, false, K::None},
      // A slide show before its first step: only Space, Up and Down move.
      {Qt::Key_Space, true, true, K::Next},     {Qt::Key_Up, true, true, K::Previous},
      {Qt::Key_Return, true, true, K::Close},   {Qt::Key_Right, true, true, K::Close},
      {Qt::Key_Left, true, true, K::Close},     {Qt::Key_A, true, true, K::Close},
      // Once it runs, Enter and the arrows move too.
      {Qt::Key_Right, true, false, K::Next},    {Qt::Key_Left, true, false, K::Previous},
      {Qt::Key_F1, true, false, K::Close},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyAction(c.key, c.slide, c.locked), c.action) << c.key << " slide " << c.slide << " locked " << c.locked;
}

// The constructor takes the delay in seconds and Interval() gives milliseconds. Restart sets the
// count-down to 5 with a one-delay interval. Each count-down tick lowers the count and switches to
// one-second ticks. The fifth tick returns Start and goes back to the delay.
TEST(PreviewRules, SlideShowCountsDownThenStepsToTheEndAndCloses) {
  using S = TSlideShow::TStep;
  TSlideShow show(2);
  show.Restart();
  EXPECT_EQ(show.Count(), 5);
  EXPECT_EQ(show.Interval(), 2000);
  for (int count : {4, 3, 2, 1}) {
    EXPECT_EQ(show.CountDownTick(), S::Wait);
    EXPECT_EQ(show.Count(), count);
    EXPECT_EQ(show.Interval(), 1000);
  }
  EXPECT_EQ(show.CountDownTick(), S::Start);
  EXPECT_EQ(show.Interval(), 2000) << "the delay";
  // Four pictures: three moves, then the last one stands still.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(show.SlideTick(true, false), S::Next);
  EXPECT_EQ(show.SlideTick(false, false), S::ShowEnd);
  EXPECT_EQ(show.SlideTick(false, false), S::Close);

  // A looping show with no next picture returns Loop, even without Restart.
  TSlideShow loop(3);
  EXPECT_EQ(loop.SlideTick(false, true), S::Loop);
  EXPECT_EQ(loop.SlideTick(true, true), S::Next);
}

TEST(PreviewRules, DelayChangesRestartTheCountDown) {
  // The delay never drops below one second, so DecDelay at 1 keeps 1 and CanDecDelay is false.
  TSlideShow show(1);
  EXPECT_FALSE(show.CanDecDelay());
  show.DecDelay();
  EXPECT_EQ(show.Delay(), 1);
  show.CountDownTick();
  show.CountDownTick();
  EXPECT_EQ(show.Count(), 3);
  // Changing the delay restarts the count-down at 5 and sets the interval to the new delay.
  show.IncDelay();
  EXPECT_EQ(show.Delay(), 2);
  EXPECT_EQ(show.Count(), 5);
  EXPECT_EQ(show.Interval(), 2000);
  EXPECT_TRUE(show.CanDecDelay());
}

TEST(PreviewRules, ThumbnailBoundsShrinkIntoTheSlotAndGrowUnderTheMouse) {
  const QRect designed(80, 4, 60, 54);
  const QRect plain = ThumbnailBounds(designed, {200, 150}, false, 60);
  // 200x150 shrinks by 0.8 to 51x38 (within 56x44), centred with the frame's 3/7 pixels.
  EXPECT_EQ(plain, QRect(80 + 30 - 25 - 3, 4 + 27 - 19 - 6, 51 + 3, 38 + 7));
  // Under the mouse the thumbnail grows about the same centre. Both x centres are halved before
  // comparing, so a rounding difference of a pixel can still pass.
  const QRect hovered = ThumbnailBounds(designed, {200, 150}, true, 60);
  EXPECT_GT(hovered.width(), plain.width());
  EXPECT_EQ(hovered.center().x() / 2, plain.center().x() / 2);
}
