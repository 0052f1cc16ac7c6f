#include "lib/picture/Thumbnails.h"

#include <algorithm>

#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"

// The thumbnail picture alone, apart from the cache's rows, so that what
// only makes pictures does not bring the database in.

namespace {

// Nearest-pixel stretch: every target pixel takes one source pixel.
QImage StretchDraw(const QImage& ASource, int AWidth, int AHeight) {
  const QImage src = ASource.convertToFormat(QImage::Format_RGB32);
  QImage out(AWidth, AHeight, QImage::Format_RGB32);
  const int sw = src.width(), sh = src.height();
  for (int y = 0; y < AHeight; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(int(qint64(y) * sh / AHeight)));
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < AWidth; ++x) line[x] = in[qint64(x) * sw / AWidth];
  }
  return out;
}

// The thumbnail's size: the picture halved until it fits.
QSize ThumbnailSize(const QSize& APicture, int AMaximumWidth, int AMaximumHeight) {
  const int maxW = std::max(1, AMaximumWidth), maxH = std::max(1, AMaximumHeight);
  double w = APicture.width(), h = APicture.height();
  while (w > maxW || h > maxH) {
    w /= 2;
    h /= 2;
  }
  // A very long, thin picture would lose its short side entirely.
  return QSize(std::max<int>(1, int(delphi::Trunc(w))), std::max<int>(1, int(delphi::Trunc(h))));
}

}  // namespace

// Halving needs no resampling filter; the stretch to twice the size and the
// anti-alias kernel smooth the result at little cost. The file is decoded
// straight to twice the size, never at full size.
QImage MakeThumbnail(const QString& AFileName, int AMaximumWidth, int AMaximumHeight) {
  QSize target;
  const QImage doubled = IU_JpegFileDecodeTo(AFileName, [&](const QSize& s) {
    target = ThumbnailSize(s, AMaximumWidth, AMaximumHeight);
    return target * 2;
  });
  const QImage smooth = IU_AntiAlias(doubled.convertToFormat(QImage::Format_RGB32));
  return StretchDraw(smooth, target.width(), target.height()).convertToFormat(QImage::Format_BGR888);
}

