#include "lib/picture/Thumbnails.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"

// The thumbnail picture and its bitmap alone, apart from the cache's rows,
// so that what only makes pictures does not bring the database in.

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
QImage MakeThumbnail(const QString& AFileName, int AMaximumWidth, int AMaximumHeight,
                     const std::atomic<bool>* AStop) {
  QSize target;
  const QImage doubled = IU_JpegFileDecodeTo(
      AFileName,
      [&](const QSize& s) {
        target = ThumbnailSize(s, AMaximumWidth, AMaximumHeight);
        return target * 2;
      },
      nullptr, jpegcodec::TJpegDamage::Keep, AStop);
  const QImage smooth = IU_AntiAlias(doubled.convertToFormat(QImage::Format_RGB32));
  return StretchDraw(smooth, target.width(), target.height()).convertToFormat(QImage::Format_BGR888);
}

// Written here rather than by QImage::save: Qt's writer first loads every
// image format plugin to ask whether one of them takes bitmaps, which costs
// more than the thumbnail itself the first time a process stores one. The
// bytes are the ones Qt's writer gives for a 32-bit picture without alpha:
// a 24-bit bottom-up Windows bitmap with its rows padded to four bytes.
QByteArray ThumbnailBitmap(const QImage& AThumbnail) {
  const QImage picture = AThumbnail.convertToFormat(QImage::Format_RGB32);
  if (picture.isNull()) throw EBitmapError(QStringLiteral("Cannot store the thumbnail bitmap."));
  constexpr qint64 kFileHeader = 14, kInfoHeader = 40;
  const int width = picture.width(), height = picture.height();
  const qint64 rowBytes = (qint64(width) * 24 + 31) / 32 * 4;
  const qint64 total = kFileHeader + kInfoHeader + rowBytes * height;
  if (total > std::numeric_limits<qint32>::max()) throw EBitmapError(QStringLiteral("Cannot store the thumbnail bitmap."));
  QByteArray bytes(int(total), '\0');
  uchar* out = reinterpret_cast<uchar*>(bytes.data());
  const auto put16 = [&out](quint16 v) {
    qToLittleEndian(v, out);
    out += 2;
  };
  const auto put32 = [&out](quint32 v) {
    qToLittleEndian(v, out);
    out += 4;
  };
  *out++ = 'B';
  *out++ = 'M';
  put32(quint32(total));
  put16(0);
  put16(0);
  put32(quint32(kFileHeader + kInfoHeader));
  put32(quint32(kInfoHeader));
  put32(quint32(width));
  put32(quint32(height));
  put16(1);   // planes
  put16(24);  // bits a pixel
  put32(0);   // no compression
  put32(quint32(rowBytes * height));
  // 72 dpi where the picture says nothing, as Qt's writer does.
  put32(quint32(picture.dotsPerMeterX() ? picture.dotsPerMeterX() : 2834));
  put32(quint32(picture.dotsPerMeterY() ? picture.dotsPerMeterY() : 2834));
  put32(0);  // colours used
  put32(0);  // colours that matter
  for (int y = height - 1; y >= 0; --y, out += rowBytes) {
    const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    uchar* p = out;
    for (int x = 0; x < width; ++x) {
      *p++ = uchar(qBlue(in[x]));
      *p++ = uchar(qGreen(in[x]));
      *p++ = uchar(qRed(in[x]));
    }
  }
  return bytes;
}
