#pragma once
// The full-screen viewer's rules without its window: the thumbnail strip's
// window on the album, the progress cursor, fitting and zooming the picture,
// what each key does and the slide show's steps, so that each is tested on
// its own and the window only applies them.
#include <QRect>
#include <QSize>

namespace previewrules {

constexpr int STRIP_SLOTS = 6;

// Record number of the first picture of the strip: six consecutive pictures
// from the current one, or the last six when fewer remain (1 for shorter
// albums).
int StripFirst(int ACurrent, int ACount);

// Left of the progress cursor of width ACursorWidth on a bar starting at
// ABarLeft: proportional to the position, at the bar's left end (+2) on the
// first position and at its right end on the last. An album of one picture
// stands at the left end.
int CursorLeft(int APosition, int AMaximum, int ABarLeft, int ABarWidth, int ACursorWidth);
// The cursor is red at either end, yellow elsewhere.
bool CursorAtEnd(int APosition, int AMaximum);
// Position chosen by a click at AX pixels into a bar of ABarWidth pixels,
// kept within 1..AMaximum.
int PositionAtX(int AX, int AMaximum, int ABarWidth);

// The picture's width and height halved together until both fit AArea; a
// side never falls below one pixel, so the loop ends for any area.
QSize FitByHalving(const QSize& APicture, const QSize& AArea);
// One zoom step: x1.2 (truncated) unless either side would leave AArea;
// x0.8 unless both sides are already at most 50. The size is returned
// unchanged when the step is refused.
QSize ZoomIn(const QSize& ASize, const QSize& AArea);
QSize ZoomOut(const QSize& ASize);
// The picture shrunk by 0.8 until it fits AArea again (at least one pixel).
QSize ShrinkToFit(const QSize& ASize, const QSize& AArea);

// Bounds of a strip thumbnail designed at ADesigned showing a picture of
// APicture: the picture reduced by 0.8 steps into the designed box less its
// margins, and, under the mouse, enlarged by 60 % on each side (cut by 0.9
// steps while too big for the picture it shows).
QRect ThumbnailBounds(const QRect& ADesigned, const QSize& APicture, bool AHovered, int AFirstDesignedWidth);

enum class TViewerKey { None, Next, Previous, Close };
// What a key does: Enter and Right step forward and Left back only while
// the keys are not locked (the start of a slide show); Space and Down step
// forward, Up back; Escape closes, and in a slide show so does any other key.
TViewerKey KeyAction(int AKey, bool ASlideShow, bool AKeyLocked);

// The slide show: a count-down of five (2 s, then 1 s a step) before the
// first picture, then one step a delay; at the last picture the show loops
// or shows the end panel for one delay and closes.
class TSlideShow {
 public:
  enum class TPhase { CountDown, Showing, End, Closed };
  enum class TStep { Wait, Start, Next, Loop, ShowEnd, Close };

  explicit TSlideShow(int ADelay = 3) : FDelay(ADelay < 1 ? 1 : ADelay) {}
  int Delay() const { return FDelay; }
  // Plus and minus: the delay stays at least one second; every change
  // restarts the count-down.
  void IncDelay() { ++FDelay; Restart(); }
  void DecDelay() {
    if (FDelay > 1) --FDelay;
    Restart();
  }
  bool CanDecDelay() const { return FDelay > 1; }
  // The count-down starts again at 5, its next tick after 2 s.
  void Restart();
  TPhase Phase() const { return FPhase; }
  int Count() const { return FCount; }
  // Interval of the next tick in milliseconds.
  int Interval() const { return FInterval; }
  // One tick of the count-down: Wait (the count dropped) or Start.
  TStep CountDownTick();
  // One slide tick, after the window moved one picture on: AMoved tells
  // whether the picture changed. Next (go on), Loop (back to the first),
  // ShowEnd (end panel) or Close.
  TStep SlideTick(bool AMoved, bool ALoop);

 private:
  int FDelay;
  int FCount = 5;
  int FInterval = 2000;
  TPhase FPhase = TPhase::CountDown;
};

}  // namespace previewrules
