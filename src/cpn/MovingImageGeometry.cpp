/*
 * Size and position arithmetic for the picture control, with no widget and no state: picture and
 * control sizes, proportions, handle zones, and where the picture, caption line and tool buttons
 * go inside a given width and height. Each function works from its arguments and fixed constants
 * only.
 */
#include "cpn/MovingImageGeometry.h"

#include <QList>
#include <QPoint>

#include "cpn/MovingImageGrab.h"
#include "platform/Delphi.h"

namespace movinggeo {

namespace {
// Frame thickness on each side, caption line height, and the space tool buttons keep from the
// control's right edge.
constexpr int kBorder = 3;
constexpr int kCaptionLine = 14;
constexpr int kToolMargin = 12;
}  // namespace

// Both sides are halved together, so proportions hold only up to truncation: 1000x600 under
// 300x300 becomes 500x300, still too wide, then 250x150.
QSize FitToMax(QSize APicture, int AMaxWidth, int AMaxHeight) {
  int w = APicture.width(), h = APicture.height();
  if (AMaxWidth != 0 && AMaxHeight != 0) {
    // A limit of zero or below would halve forever; stop at one pixel.
    while ((h > AMaxHeight || w > AMaxWidth) && (w > 1 || h > 1)) {
      w /= 2;
      h /= 2;
    }
  }
  return QSize(w, h);
}

QSize ControlForPicture(QSize APicture, bool ACaptionShown) {
  return QSize(APicture.width() + 2 * kBorder,
               APicture.height() + (ACaptionShown ? 2 * kBorder + kCaptionLine : 2 * kBorder));
}

// The product is taken in double before rounding, so Zoom(150, 125) is exactly 187.5 and rounds to
// 188.
int Zoom(int AValue, int APercent) { return int(delphi::Round(double(APercent) * double(AValue) / 100.0)); }

// With a 400x200 picture (r = 2), a 100x300 control becomes 600x300 and a 300x100 control becomes
// 300x150; a picture with no area leaves the control as it is.
QSize RespectRatio(QSize AControl, QSize APicture) {
  if (APicture.width() <= 0 || APicture.height() <= 0) return AControl;
  const double r = double(APicture.width()) / double(APicture.height());
  if (AControl.width() < AControl.height()) return QSize(int(delphi::Trunc(r * AControl.height())), AControl.height());
  return QSize(AControl.width(), int(delphi::Trunc(AControl.width() / r)));
}

// At 144 dpi the zone is 6 * 144 / 96 = 9 pixels; at 96 dpi or less it stays 6.
int GrabZone(double ALogicalDpi) {
  if (ALogicalDpi <= 96.0) return MOVING_GRAB_ZONE;
  return int(delphi::Round(MOVING_GRAB_ZONE * ALogicalDpi / 96.0));
}

std::array<QRect, MOVING_HANDLE_COUNT> GrabHandles(int W, int H, int AGrab) {
  // G is the zone thickness: at most a third of the shorter side, never below kBorder. A 12x12
  // control with AGrab 6 gets G = 4; corners are G-square and side zones fill the span between two
  // corners.
  const int G = qMax(kBorder, qMin(AGrab, qMin(W, H) / 3));
  std::array<QRect, MOVING_HANDLE_COUNT> h;
  h[mhTopLeft] = QRect(0, 0, G, G);
  h[mhTop] = QRect(G, 0, W - 2 * G, G);
  h[mhTopRight] = QRect(W - G, 0, G, G);
  h[mhRight] = QRect(W - G, G, G, H - 2 * G);
  h[mhBottomLeft] = QRect(0, H - G, G, G);
  h[mhBottom] = QRect(G, H - G, W - 2 * G, G);
  h[mhRightBottom] = QRect(W - G, H - G, G, G);
  h[mhLeft] = QRect(0, G, G, H - 2 * G);
  return h;
}

QRegion BorderRing(int W, int H) {
  return QRegion(1, 1, W - 2, H - 2).subtracted(QRegion(kBorder, kBorder, W - 2 * kBorder, H - 2 * kBorder));
}

// Uses the 96-dpi zone, not GrabZone. For 206x120 with a caption and no detail panel, Picture is
// (3, 3, 200, 100) and Desc (3, 103, 200, 14), directly below it; 20 is 2 * kBorder + kCaptionLine
// and 17 is kBorder + kCaptionLine.
TMovingLayout Layout(int W, int H, bool ACaptionShown, int ADetailHeight) {
  TMovingLayout l;
  const int D = ADetailHeight;
  const std::array<QRect, MOVING_HANDLE_COUNT> handles = GrabHandles(W, H, MOVING_GRAB_ZONE);
  for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) l.Handles[i] = handles[i];
  l.Picture = QRect(kBorder, kBorder, W - 6, ACaptionShown ? H - 20 - D : H - 6 - D);
  if (ACaptionShown) l.Desc = QRect(kBorder, H - 17 - D, W - 6, kCaptionLine);
  l.InnerRegion = QRect(QPoint(kBorder, kBorder), QPoint(W - kBorder - 1, H - kBorder - 1));
  return l;
}

// Left and top handles move the origin and shrink the size by the same amount, so the opposite
// edge stays put: mhTopLeft on (10, 10, 100, 80) released at (-5, -4) gives (5, 6, 105, 84), right
// edge still at 110.
QRect ResizeByHandle(TMovingHandle AHandle, const QRect& ABounds, int X, int Y) {
  int left = ABounds.left(), top = ABounds.top(), width = ABounds.width(), height = ABounds.height();
  switch (AHandle) {
    case mhTopLeft:
      left += X;
      width -= X;
      top += Y;
      height -= Y;
      break;
    case mhTop:
      top += Y;
      height -= Y;
      break;
    case mhTopRight:
      top += Y;
      height -= Y;
      width += X;
      break;
    case mhLeft:
      left += X;
      width -= X;
      break;
    case mhRight:
      width += X;
      break;
    case mhBottomLeft:
      height += Y;
      left += X;
      width -= X;
      break;
    case mhBottom:
      height += Y;
      break;
    case mhRightBottom:
      height += Y;
      width += X;
      break;
  }
  return QRect(left, top, width, height);
}

QString CaptionText(const QString& ADesc, const QString& ADateText) {
  if (ADateText.isEmpty()) return ADesc;
  if (ADesc.isEmpty()) return QLatin1Char('(') + ADateText + QLatin1Char(')');
  return ADesc + QStringLiteral(" (") + ADateText + QLatin1Char(')');
}

// Measures once for each removed character. If the longest fitting prefix of a 30-character text
// is 20 characters, the result is the first 16 plus the ellipsis; if no prefix fits, only the
// ellipsis remains.
QString TruncateCaption(const QString& AText, int AWidth, const std::function<int(const QString&)>& AMeasure) {
  if (AMeasure(AText) <= AWidth) return AText;
  QString fit = AText;
  while (!fit.isEmpty() && AMeasure(fit) > AWidth) fit.chop(1);
  return fit.left(qMax(0, int(fit.size()) - 4)) + QChar(0x2026);
}

// A wrapped row moves down by the wrapping button's own height. Four 26x26 buttons at width 100
// from border 6 land at (6,6), (32,6), (58,6), then 84 + 26 > 88 wraps the fourth to (6,32).
QList<QPoint> ToolButtonPositions(const QList<QSize>& AButtons, int AControlWidth, int ABorder) {
  QList<QPoint> out;
  int left = ABorder, top = ABorder;
  for (int i = 0; i < AButtons.size(); ++i) {
    if (i > 0) {
      const int prevRight = out[i - 1].x() + AButtons[i - 1].width();
      if (prevRight + AButtons[i].width() > AControlWidth - kToolMargin) {
        left = ABorder;
        top += AButtons[i].height();
      } else {
        left = prevRight;
      }
    }
    out << QPoint(left, top);
  }
  return out;
}

}  // namespace movinggeo
