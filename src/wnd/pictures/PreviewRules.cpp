/*
 * Implements the viewer's rules as free functions over positions, sizes and keys, plus a
 * slide-show state machine; the window calls them and applies what they return. TSlideShow moves
 * from CountDown to Showing, then End and Closed, and Restart puts it back in CountDown. After
 * each tick, Interval tells the caller how long to wait before the next one.
 */
#include "wnd/pictures/PreviewRules.h"

#include <Qt>
#include <algorithm>

namespace previewrules {

int StripFirst(int ACurrent, int ACount) {
  // Example: current 9 of 10 gives clamp(9, 1, 5) = 5, so the strip shows records 5 to 10.
  if (ACount <= STRIP_SLOTS) return 1;
  return std::clamp(ACurrent, 1, ACount - STRIP_SLOTS + 1);
}

int CursorLeft(int APosition, int AMaximum, int ABarLeft, int ABarWidth, int ACursorWidth) {
  if (AMaximum <= 1 || APosition <= 1) return ABarLeft + 2;
  if (APosition >= AMaximum) return ABarLeft + ABarWidth - ACursorWidth - 2;
  // The product is taken in qint64 so that large positions or widths cannot overflow, and half the
  // cursor width is subtracted to centre it. Example: position 3 of 5, bar left 10, width 400,
  // cursor 8 gives 10 + 2*400/4 - 4 = 206.
  return ABarLeft + int(qint64(APosition - 1) * ABarWidth / (AMaximum - 1)) - ACursorWidth / 2;
}

bool CursorAtEnd(int APosition, int AMaximum) { return APosition <= 1 || APosition >= AMaximum; }

int PositionAtX(int AX, int AMaximum, int ABarWidth) {
  if (ABarWidth <= 0 || AMaximum < 1) return 1;
  // Example: AX 100 on a bar of 400 with maximum 10 gives 1000/400 + 1 = 3; clicks past the right
  // end clamp to AMaximum.
  return std::clamp(int(qint64(AX) * AMaximum / ABarWidth) + 1, 1, AMaximum);
}

QSize FitByHalving(const QSize& APicture, const QSize& AArea) {
  int w = std::max(1, APicture.width()), h = std::max(1, APicture.height());
  // The (w > 1 || h > 1) guard stops at 1x1 even when an area side is zero or negative.
  while ((w > AArea.width() || h > AArea.height()) && (w > 1 || h > 1)) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return {w, h};
}

QSize ZoomIn(const QSize& ASize, const QSize& AArea) {
  const int w = int(ASize.width() * 1.2), h = int(ASize.height() * 1.2);
  // Example: 100x80 in a 110x200 area would become 120x96; 120 exceeds 110, so the size is kept.
  if (w > AArea.width() || h > AArea.height()) return ASize;
  return {w, h};
}

QSize ZoomOut(const QSize& ASize) {
  if (ASize.width() <= 50 && ASize.height() <= 50) return ASize;
  return {std::max(1, int(ASize.width() * 0.8)), std::max(1, int(ASize.height() * 0.8))};
}

QSize ShrinkToFit(const QSize& ASize, const QSize& AArea) {
  int w = std::max(1, ASize.width()), h = std::max(1, ASize.height());
  while ((w > AArea.width() || h > AArea.height()) && (w > 1 || h > 1)) {
    w = std::max(1, int(w * 0.8));
    h = std::max(1, int(h * 0.8));
  }
  return {w, h};
}

TViewerKey KeyAction(int AKey, bool ASlideShow, bool AKeyLocked) {
  switch (AKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
      if (!AKeyLocked) return TViewerKey::Next;
      break;
    case Qt::Key_Space:
    case Qt::Key_Down:
      return TViewerKey::Next;
    case Qt::Key_Left:
      if (!AKeyLocked) return TViewerKey::Previous;
      break;
    case Qt::Key_Up:
      return TViewerKey::Previous;
    case Qt::Key_Escape:
      return TViewerKey::Close;
    default:
      break;
  }
  // Before the show runs, Enter and the side arrows are keys like any other.
  return ASlideShow ? TViewerKey::Close : TViewerKey::None;
}

QRect ThumbnailBounds(const QRect& ADesigned, const QSize& APicture, bool AHovered, int AFirstDesignedWidth) {
  int rw = std::max(1, APicture.width()), rh = std::max(1, APicture.height());
  // The box keeps margins of 4 pixels across and 10 pixels down.
  while ((rw > ADesigned.width() - 4 || rh > ADesigned.height() - 10) && (rw > 1 || rh > 1)) {
    rw = std::max(1, int(rw * 0.8));
    rh = std::max(1, int(rh * 0.8));
  }
  int eh = 0, ev = 0;
  if (AHovered) {
    eh = int(rw * 0.6);
    ev = int(rh * 0.6);
    const int pw = APicture.width(), ph = APicture.height();
    auto tooBig = [&] {
      return pw < eh && ph < ev &&
             (pw <= rw + 2 * eh + 2 || ph <= rh + 2 * ev + 6 || 2 * AFirstDesignedWidth <= rw + 2 * ev + 2);
    };
    // Each 0.9 step truncates, so eh and ev reach 0 and the loop ends.
    while (tooBig() && (eh > 0 || ev > 0)) {
      eh = int(eh * 0.9);
      ev = int(ev * 0.9);
    }
  }
  // The rectangle is centred on the designed box and grows by eh and ev on each side.
  return {ADesigned.left() + ADesigned.width() / 2 - rw / 2 - eh - 3, ADesigned.top() + ADesigned.height() / 2 - rh / 2 - ev - 6,
          rw + 2 * eh + 3, rh + 2 * ev + 7};
}

void TSlideShow::Restart() {
  FPhase = TPhase::CountDown;
  FCount = 5;
  FInterval = 2000;
}

TSlideShow::TStep TSlideShow::CountDownTick() {
  if (FPhase != TPhase::CountDown) return TStep::Wait;
  // Example after Restart: the first four ticks drop the count from 5 to 1, one second apart; the
  // fifth starts the show.
  if (FCount < 2) {
    FPhase = TPhase::Showing;
    FInterval = FDelay * 1000;
    return TStep::Start;
  }
  FInterval = 1000;
  --FCount;
  return TStep::Wait;
}

TSlideShow::TStep TSlideShow::SlideTick(bool AMoved, bool ALoop) {
  FInterval = FDelay * 1000;
  if (FPhase == TPhase::Closed) return TStep::Close;
  if (AMoved) {
    FPhase = TPhase::Showing;
    return TStep::Next;
  }
  if (ALoop) return TStep::Loop;
  // Without looping, the first failed move shows the end panel, and the next tick closes.
  if (FPhase == TPhase::End) {
    FPhase = TPhase::Closed;
    return TStep::Close;
  }
  FPhase = TPhase::End;
  return TStep::ShowEnd;
}

}  // namespace previewrules
