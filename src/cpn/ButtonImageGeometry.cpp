/*
 * Pure geometry for a thumbnail tile, with no widget and no state. CaptionBlockHeight gives the
 * room under the picture, and FitPicture takes that room as ACaptionHeight. FitPicture shrinks the
 * picture in repeated 0.8 steps until it fits what is left, then places it and, with a card, the
 * card around it. The caption functions then lay text lines around that picture. In the detailed
 * view, the caption lines take the card's left edge as their limit.
 */
#include "cpn/ButtonImageGeometry.h"

#include <QDate>

#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"

namespace tilegeo {

namespace {
// Each shrinking step keeps 80% of both sides, truncated; e.g. 500x300 becomes 400x240, then
// 320x192.
constexpr double kReduction = 0.8;
// Room kept around the picture on the card, and between the picture and the
// tile's right edge in the detailed view.
constexpr int kCardRoom = 15;
constexpr int kDetailedRight = 10;
// Left inset of the detailed view's caption lines; the line width loses it on both sides.
constexpr int kLineLeft = 4;

// Truncation turns a side of 1 into 0 (0.8 truncates to 0), which is what lets the fitting loops
// end.
void Reduce(int& w, int& h) {
  h = int(delphi::Trunc(h * kReduction));
  w = int(delphi::Trunc(w * kReduction));
}
}  // namespace

int CaptionBlockHeight(TViewMode AMode, bool AHasText, bool AHasDate, int ALabelHeight) {
  // Only the short view stacks captions under the picture; e.g. a label height of 14 with both
  // text and date gives 28.
  if (AMode != vmShort) return 0;
  return (AHasText ? ALabelHeight : 0) + (AHasDate ? ALabelHeight : 0);
}

TTileFit FitPicture(QSize ATile, QSize APicture, TViewMode AMode, bool APolaroid, int ACaptionHeight) {
  const int W = ATile.width(), H = ATile.height(), C = ACaptionHeight;
  int w = APicture.width(), h = APicture.height();
  // Both sides reach 0 in the end, so every loop stops.
  if (APolaroid) {
    // Extra vertical and horizontal room the card needs in each view; the short view's negative mh
    // lets the picture be 6 pixels wider than kCardRoom alone allows.
    int mv = 0, mh = 0;
    if (AMode == vmShort) {
      mv = 0;
      mh = -6;
    } else if (AMode == vmDetailed) {
      mv = 8;
      mh = 8;
    }
    while (!(h < H - C - kCardRoom - mv && w < W - kCardRoom - mh) && (w > 0 || h > 0)) Reduce(w, h);
  } else {
    while ((H - C - 1 < h || W < w) && (w > 0 || h > 0)) Reduce(w, h);
  }
  // Worked fit without a card, tile 100x120, caption 28, picture 200x100: the limit is 91 high and
  // 100 wide, so 200x100 goes to 160x80, 128x64, 102x51, 81x40 and stops.
  int left;
  if (AMode == vmDetailed) {
    left = W - w - kDetailedRight;
  } else {
    left = W / 2 - w / 2;
    // An even left moves one pixel left, so a centred picture starts on an odd column; in the
    // example left is 50 - 40 = 10, then 9.
    if (left % 2 == 0) --left;
  }
  // Centred in the tile minus the caption block, one pixel up: (120 - 28) / 2 - 40 / 2 - 1 = 25 in
  // the example.
  const int top = (H - C) / 2 - h / 2 - 1;
  TTileFit fit;
  fit.Picture = QRect(left, top, w, h);
  // Card stays a null rectangle without a card or in the simple view; otherwise it is the picture
  // grown by the POLAROID margins on each side.
  if (APolaroid) {
    if (AMode == vmShort)
      fit.Card = QRect(left - POLAROIDLEFT, top - POLAROIDTOP, w + POLAROIDLEFT + POLAROIDRIGHT,
                       h + POLAROIDTOP + POLAROIDBOTTOM);
    else if (AMode == vmDetailed)
      fit.Card = QRect(left - POLAROIDLEFT, top - POLAROIDTOP, w + POLAROIDLEFT + POLAROIDRIGHT,
                       h + POLAROIDTOP + POLAROIDRIGHT);
  }
  return fit;
}

QString ShortCaption(const QString& AText, int ATileWidth, const std::function<int(const QString&)>& AMeasure) {
  // A text that already fits is returned unchanged, with no ellipsis; cutting aims 15 pixels
  // narrower than the tile, leaving room for the added ellipsis.
  if (AMeasure(AText) <= ATileWidth) return AText;
  QString text = AText;
  while (!text.isEmpty() && AMeasure(text) > ATileWidth - kCardRoom) text.chop(1);
  // Trim drops a space left at the cut; if chopping empties the text, the result is the ellipsis
  // alone.
  return delphi::Trim(text) + QChar(0x2026);
}

TShortCaptions ShortCaptionLines(QSize ATile, int ALabelHeight, bool AHasText, bool AHasDate) {
  const int W = ATile.width(), H = ATile.height();
  TShortCaptions out;
  // The date takes the last label line and the text sits just above it, or on the last line itself
  // without a date; e.g. height 120, label 14: date at y 105, text at 91.
  if (AHasDate) out.Date = QRect(1, H - ALabelHeight - 1, W, ALabelHeight);
  if (AHasText) out.Text = QRect(1, H - (AHasDate ? ALabelHeight : 0) - ALabelHeight - 1, W, ALabelHeight);
  return out;
}

TDetailedCaptions DetailedCaptionLines(QSize ATile, int ACardLeft, int ALabelHeight, const QList<int>& ATextWidths) {
  const int H = ATile.height();
  const int lineWidth = ACardLeft - 2 * kLineLeft;
  // The page and album lines take one label height each.
  const int limit = H - ALabelHeight - ALabelHeight - 2;
  TDetailedCaptions out;
  int top = kLineLeft;
  for (int textWidth : ATextWidths) {
    const int height = textWidth > lineWidth ? 2 * ALabelHeight : ALabelHeight;
    const QRect r(kLineLeft, top, lineWidth, height);
    // A line is shown only while its bottom stays above limit; since top only grows, once one line
    // fails every later line fails too. e.g. H 120, label 14: limit 90.
    const bool shown = top + height < limit;
    out.Lines << r;
    out.Shown << shown;
    if (!shown) out.HintOn = true;
    top += height;
  }
  // The album line sits at the bottom and the page line one label height above it, overlapping it
  // by one pixel; the separator is a one-pixel rule just above the page line.
  out.AlbumLine = QRect(kLineLeft, H - ALabelHeight + 1, ACardLeft - kLineLeft, ALabelHeight);
  out.PageLine = QRect(kLineLeft, out.AlbumLine.top() - ALabelHeight + 1, ACardLeft - kLineLeft, ALabelHeight);
  out.Separator = QRect(kLineLeft, out.PageLine.top() - 1, lineWidth, 1);
  return out;
}

QList<QRect> HoverBars(const QRect& APicture) {
  // Each bar is 2 pixels thick and lies just outside the picture; the side bars are H + 4 tall and
  // the top and bottom bars W + 4 wide, so the corners are covered.
  const int L = APicture.left(), T = APicture.top(), W = APicture.width(), H = APicture.height();
  return {QRect(L - 2, T - 2, 2, H + 4), QRect(L - 2, T - 2, W + 4, 2), QRect(L + W, T - 2, 2, H + 4),
          QRect(L - 2, T + H, W + 4, 2)};
}

// The fraction of the day number (its time of day) is dropped by Trunc.
QString DateText(double ADate) {
  // Day numbers count from 30 December 1899.
  return CaptionDateText(QDate(1899, 12, 30).addDays(delphi::Trunc(ADate)));
}

}  // namespace tilegeo
