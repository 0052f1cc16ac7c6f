/*
 * Keeps the bar's bitmap both as an image and as a pixmap converted once, which is tiled over the
 * frame before the frame paints itself.
 */
#include "platform/CoolBar.h"

#include <QPainter>

TCoolBar::TCoolBar(QWidget* parent) : QFrame(parent) { setAutoFillBackground(true); }

void TCoolBar::SetBitmap(const QImage& ABitmap) {
  FBitmap = ABitmap;
  FTile = ABitmap.isNull() ? QPixmap() : QPixmap::fromImage(ABitmap);
  update();
}

void TCoolBar::paintEvent(QPaintEvent* e) {
  if (!FTile.isNull()) {
    QPainter p(this);
    p.drawTiledPixmap(rect(), FTile);
  }
  QFrame::paintEvent(e);
}
