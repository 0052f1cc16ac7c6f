#pragma once
// The thumbnail tile's sizes and positions, apart from any widget: how a
// picture is fitted into a tile (with or without the white card, in each view
// mode), where the short and detailed caption lines go, which of them fit
// above the page line, and where the tile's own tool buttons go.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "cpn/MovingImageGeometry.h"

namespace tilegeo {

// Height of the caption block under the picture: in the short view one line
// for a description and one for a date; nothing in the other views.
int CaptionBlockHeight(TViewMode AMode, bool AHasText, bool AHasDate, int ALabelHeight);

struct TTileFit {
  QRect Picture;
  // The card's new bounds; null when the card keeps the bounds it had (the
  // simple view) or there is no card.
  QRect Card;
};

// Fits a picture of APicture's size into a tile of ATile's size, keeping its
// proportions: sides times 0.8 (truncated) until the picture fits the room
// the view mode leaves, then centred (the detailed view puts it 10 pixels
// from the right edge). ACaptionHeight is CaptionBlockHeight's result.
TTileFit FitPicture(QSize ATile, QSize APicture, TViewMode AMode, bool APolaroid, int ACaptionHeight);

// The short view's description as it fits a tile ATileWidth wide: unchanged
// when it fits the tile; otherwise cut until it fits ATileWidth - 15, trimmed,
// and followed by "…".
QString ShortCaption(const QString& AText, int ATileWidth, const std::function<int(const QString&)>& AMeasure);

// The short view's two lines (null rectangles for an absent line).
struct TShortCaptions {
  QRect Text;
  QRect Date;
};
TShortCaptions ShortCaptionLines(QSize ATile, int ALabelHeight, bool AHasText, bool AHasDate);

// The detailed view: the caption lines at the left of the picture, one under
// the other from the top; a line is shown only while it stays above the page
// and album lines at the bottom, and any line left out switches the tile's
// hint on. ATextWidths are the present lines' text widths in pixels, in the
// order description, date, place, author; a text wider than its line takes
// two line heights.
struct TDetailedCaptions {
  QList<QRect> Lines;
  QList<bool> Shown;
  QRect PageLine;   // above the album line
  QRect AlbumLine;  // the tile's last line
  QRect Separator;
  bool HintOn = false;
};
TDetailedCaptions DetailedCaptionLines(QSize ATile, int ACardLeft, int ALabelHeight, const QList<int>& ATextWidths);

// The four bars of the red hover frame around a picture: left, top, right,
// bottom.
QList<QRect> HoverBars(const QRect& APicture);

// A day number (days since 30 December 1899) as a caption's date.
QString DateText(double ADate);

}  // namespace tilegeo
