/*
 * Turns a page's lock state, picture and colour into one drawing step, or none when the cache
 * shows the surface already has it. A colour clears the remembered picture and a picture clears
 * the remembered colour, so switching back always redraws. Also builds tiled backgrounds and the
 * CSS for each mode.
 */
#include "wnd/PageBackground.h"

#include <QPainter>

namespace pagebg {

namespace {
// A repeated colour yields the default bsKeep plan.
TBackgroundPlan PlanColor(TColor AColor, TBackgroundCache& ACache) {
  ACache.LastPictPath.clear();
  ACache.LastPictPos.clear();
  TBackgroundPlan p;
  if (int(AColor) == ACache.LastBgColor) return p;
  ACache.LastBgColor = int(AColor);
  p.Step = bsColor;
  p.Color = AColor;
  return p;
}
}  // namespace

TBackgroundPlan Plan(const TPageBackground& APage, TBackgroundCache& ACache) {
  if (APage.Locked) return PlanColor(kLockedPageColor, ACache);
  if (APage.PictPath.isEmpty()) return PlanColor(APage.Color, ACache);
  // A later colour page, even the same colour as before, is then drawn again.
  ACache.LastBgColor = -1;
  TBackgroundPlan p;
  if (ACache.LastPictPath == APage.PictPath && ACache.LastPictPos == APage.Mode) return p;
  ACache.LastPictPath = APage.PictPath;
  ACache.LastPictPos = APage.Mode;
  p.Step = bsPicture;
  p.PictPath = APage.PictPath;
  p.Mode = APage.Mode;
  return p;
}

QSize TiledSize(QSize APicture, QSize AScreen) {
  if (APicture.width() <= 0 || APicture.height() <= 0) return QSize();
  // A 300x200 picture on a 1024x768 screen gives 4 by 4 tiles: 1200x800.
  const int nx = AScreen.width() / APicture.width() + 1;
  const int ny = AScreen.height() / APicture.height() + 1;
  return QSize(nx * APicture.width(), ny * APicture.height());
}

QImage Tile(const QImage& APicture, QSize AScreen) {
  const QSize size = TiledSize(APicture.size(), AScreen);
  if (size.isEmpty()) return QImage();
  QImage out(size, QImage::Format_RGB32);
  QPainter p(&out);
  // The size is a whole multiple of the tile, so the last row and column are never clipped.
  for (int y = 0; y < size.height(); y += APicture.height())
    for (int x = 0; x < size.width(); x += APicture.width()) p.drawImage(x, y, APicture);
  return out;
}

QString ModeForNewPicture(bool AHadPicture, const QString& AMode) {
  if (AHadPicture || AMode == kSimple || AMode == kTiled) return AMode;
  return kStretched;
}

QString CssLayout(const QString& AMode) {
  if (AMode == kStretched) return QStringLiteral("; background-size: 100% 100%; background-repeat: no-repeat");
  if (AMode == kTiled) return QStringLiteral("; background-repeat: repeat");
  // Simple and any unknown mode show the picture once.
  return QStringLiteral("; background-repeat: no-repeat");
}

}  // namespace pagebg
