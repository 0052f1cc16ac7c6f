// The picture editor on a 1024 x 768 photograph: the time of each slider
// tool's preview (the user drags a slider), and the memory that undo and
// redo hold over 20 steps.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "wnd/pictures/editor/EditDocument.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kRuns = 15;

// Something like a photograph: smooth gradients with fine grain and edges.
QImage makePhoto() {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8;
      const int band = ((x / 300 + y / 200) & 1) ? 40 : 0;
      p[x] = qRgb(std::clamp(128 + band - grain, 0, 255), std::clamp(y * 255 / kHeight + band + grain, 0, 255),
                  std::clamp(x * 255 / kWidth + grain, 0, 255));
    }
  }
  return img;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long rssKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

template <class F>
void preview(const char* name, const QImage& photo, const TRect& zone, F effect) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    const QImage r = ApplyZoneRule(photo, zone, effect);
    ms.push_back(t.nsecsElapsed() / 1e6);
    if (r.isNull()) std::printf("%s: no result\n", name);
  }
  std::printf("  %-34s %7.1f ms (median of %d, worst %.1f)\n", name, median(ms), kRuns,
              *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QImage photo = makePhoto();
  const TRect none = Rect(-1, -1, -1, -1);
  const TRect zone = Rect(200, 150, 712, 534);
  std::printf("picture: %d x %d\n", photo.width(), photo.height());
  for (const TRect& z : {none, zone}) {
    std::printf(z.Left < 0 ? "preview, whole picture:\n" : "preview, zone of 512 x 384:\n");
    preview("Brightness/Contrast (40, 60)", photo, z, [](const QImage& p) { return ContrastEffect(p, {40, 60}); });
    preview("Red/Green/Blue (30, -20, 10)", photo, z, [](const QImage& p) { return RGBEffect(p, {30, -20, 10}); });
    preview("Hue/Saturation/Lightness (50, 40, -20)", photo, z,
            [](const QImage& p) { return HueSaturEffect(p, {50, 40, -20}); });
    preview("Angle adjustment (1.5 degrees)", photo, z, [](const QImage& p) { return CalibrateEffect(p, {150, 0}); });
  }
  {
    QElapsedTimer t;
    t.start();
    const QList<QImage> r = BalancingResults(photo, FILTER_BALANCE_FLESH, IMAGE_COUNT);
    std::printf("flesh balancing chooser (6 results): %.1f ms\n", t.nsecsElapsed() / 1e6);
  }

  // Undo and redo: 20 commands, then 20 undos and 20 redos.
  const double pictureMb = double(photo.sizeInBytes()) / (1024 * 1024);
  const long before = rssKb();
  long peak = before;
  size_t peakBuffers = 0;
  {
    TEditDocument doc;
    doc.SetPicture(photo);
    const auto count = [&] {
      std::set<const uchar*> buffers{doc.Picture().constBits(), doc.Original().constBits()};
      for (const QImage& i : doc.UndoList()) buffers.insert(i.constBits());
      for (const QImage& i : doc.RedoList()) buffers.insert(i.constBits());
      peakBuffers = std::max(peakBuffers, buffers.size());
      peak = std::max(peak, rssKb());
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
      if (i % 2)
        doc.Mirror();
      else
        doc.Flip();
      count();
    }
    const double commands = t.nsecsElapsed() / 1e6;
    t.restart();
    for (int i = 0; i < 20; ++i) {
      doc.DoUndo();
      count();
    }
    for (int i = 0; i < 20; ++i) {
      doc.DoRedo();
      count();
    }
    std::printf("20 commands %.1f ms; 20 undos and 20 redos %.2f ms\n", commands, t.nsecsElapsed() / 1e6);
  }
  std::printf("picture copy: %.1f MB; most pictures held at once: %zu; memory growth at the peak: %.1f MB (%.1f copies)\n",
              pictureMb, peakBuffers, (peak - before) / 1024.0, (peak - before) / 1024.0 / pictureMb);
  return 0;
}
