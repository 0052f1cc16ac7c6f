#pragma once
// What drawing a page's background comes to, apart from any widget: which
// colour or picture the page surface shows, what the cache of the last
// drawing saves, the size of a tiled background, and the display mode a
// page takes when it gets a background picture.
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/WinColor.h"

namespace pagebg {

// Display modes as the page row stores them.
inline const QString kSimple = QStringLiteral("F");
inline const QString kStretched = QStringLiteral("T");
inline const QString kTiled = QStringLiteral("M");

// The page being drawn.
struct TPageBackground {
  bool Locked = false;  // the album has a pass code that was not given
  QString PictPath;     // BGPICTPATH, trimmed; empty: no picture
  QString Mode;         // BGPICTSTRECH
  TColor Color = 0;     // BGCOLOR
};

// What the surface shows now.
struct TBackgroundCache {
  QString LastPictPath, LastPictPos;
  int LastBgColor = -1;  // -1: no colour drawn
};

enum TBackgroundStep {
  bsKeep,     // the surface already shows it
  bsColor,    // a plain colour
  bsPicture,  // a picture of the images folder
};

struct TBackgroundPlan {
  TBackgroundStep Step = bsKeep;
  TColor Color = 0;
  QString PictPath;
  QString Mode;
};

// The colour of a page whose album is still locked.
constexpr TColor kLockedPageColor = 0xFFFFFF;

// Plans the drawing of APage and updates ACache as the drawing leaves it.
TBackgroundPlan Plan(const TPageBackground& APage, TBackgroundCache& ACache);

// A tiled background covers the whole screen: as many whole tiles as needed
// plus one in each direction.
QSize TiledSize(QSize APicture, QSize AScreen);
// The picture repeated over TiledSize (32 bits a pixel); null for a null picture.
QImage Tile(const QImage& APicture, QSize AScreen);

// The mode a page keeps or takes when it gets a background picture: a page
// that had one keeps its mode; one that had none keeps "F" or "M" and takes
// "T" for any other mode.
QString ModeForNewPicture(bool AHadPicture, const QString& AMode);

// The CSS declarations, each led by "; ", that lay a page's background
// picture out in a web page or a mail as the page surface shows it:
// stretched over the whole page, tiled, or once at its own size.
QString CssLayout(const QString& AMode);

}  // namespace pagebg
