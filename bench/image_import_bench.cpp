// Picture import speed: decode a 24-megapixel JPEG, reduce it by steps of 0.8
// to at most 1024 pixels, encode it at quality 90 and make a 200 x 200
// thumbnail; printed beside a bare libjpeg-turbo decode of the same file,
// which is the floor. The import should stay under 1.5 times the floor.
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "lib/picture/ImageUtils.h"
#include "lib/jpeg/JpegCodec.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kLimit = 1024, kRuns = 5;

// Something like a photograph: smooth gradients with fine grain and edges.
QImage makePhoto() {
  QImage img(kWidth, kHeight, QImage::Format_BGR888);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uchar* p = img.scanLine(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8;
      const int band = ((x / 300 + y / 200) & 1) ? 40 : 0;
      p[0] = uchar(std::clamp(x * 255 / kWidth + grain, 0, 255));
      p[1] = uchar(std::clamp(y * 255 / kHeight + band + grain, 0, 255));
      p[2] = uchar(std::clamp(128 + band - grain, 0, 255));
    }
  }
  return img;
}

// The floor: the file read and decoded by the library alone.
void bareDecode(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  const QByteArray data = f.readAll();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  std::vector<unsigned char> out(size_t(cinfo.output_width) * 3 * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

struct TImportTimes {
  double decode = 0, reduce = 0, encode = 0, thumb = 0;
  double total() const { return decode + reduce + encode + thumb; }
};

TImportTimes import(const QString& file, const QString& out, const QString& thumbOut) {
  TImportTimes t;
  QElapsedTimer clock;
  clock.start();
  const QImage picture = jpegcodec::DecodeFile(file);
  t.decode = clock.nsecsElapsed() / 1e6;

  clock.restart();
  int w = picture.width(), h = picture.height();
  while (w > kLimit || h > kLimit) {
    w = int(w * 0.8);
    h = int(h * 0.8);
  }
  const QImage reduced = IU_BitmapResize(picture, w, h);
  t.reduce = clock.nsecsElapsed() / 1e6;

  clock.restart();
  jpegcodec::EncodeFile(reduced, out, 90);
  t.encode = clock.nsecsElapsed() / 1e6;

  clock.restart();
  const double f = std::min(200.0 / w, 200.0 / h);
  const QImage thumb = IU_BitmapResize(reduced, std::max(1, int(w * f)), std::max(1, int(h * f)));
  jpegcodec::EncodeFile(thumb, thumbOut, 90);
  t.thumb = clock.nsecsElapsed() / 1e6;
  return t;
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end(), [](const T& a, const T& b) { return a < b; });
  return v[v.size() / 2];
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const QString file = dir.filePath("photo.jpg");
  jpegcodec::EncodeFile(makePhoto(), file, 90);
  std::printf("source: %d x %d, %lld bytes\n", kWidth, kHeight, (long long)QFile(file).size());

  std::vector<double> floor, total, decode, reduce, encode, thumb;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer clock;
    clock.start();
    bareDecode(file);
    floor.push_back(clock.nsecsElapsed() / 1e6);
    const TImportTimes t = import(file, dir.filePath("imported.jpg"), dir.filePath("thumb.jpg"));
    total.push_back(t.total());
    decode.push_back(t.decode);
    reduce.push_back(t.reduce);
    encode.push_back(t.encode);
    thumb.push_back(t.thumb);
  }
  const QImage written = jpegcodec::DecodeFile(dir.filePath("imported.jpg"));
  std::printf("imported picture: %d x %d\n", written.width(), written.height());
  std::printf("bare decode (floor): %8.1f ms\n", median(floor));
  std::printf("import:              %8.1f ms  (decode %.1f, reduce %.1f, encode %.1f, thumbnail %.1f)\n",
              median(total), median(decode), median(reduce), median(encode), median(thumb));
  const double ratio = median(total) / median(floor);
  std::printf("import / floor:      %8.2f  (%s 1.5)\n", ratio, ratio < 1.5 ? "under" : "OVER");
  return 0;
}
