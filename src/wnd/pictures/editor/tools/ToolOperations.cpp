#include "wnd/pictures/editor/tools/ToolOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The colour operations work pixel by pixel, so bands of a large picture
// can be worked on at once: the preview keeps up with the slider.
constexpr qsizetype kParallelPixels = 200000;

template <class F>
QImage InBands(const QImage& APicture, F AOperation) {
  const int h = APicture.height();
  const int bands = int(std::min<unsigned>(4, std::max(1u, std::thread::hardware_concurrency())));
  if (qsizetype(APicture.width()) * h < kParallelPixels || bands < 2) return AOperation(APicture);
  std::vector<QImage> results(bands);
  std::vector<std::thread> workers;
  const int step = (h + bands - 1) / bands;
  for (int i = 0; i < bands; ++i) {
    const int top = i * step, rows = std::min(step, h - top);
    if (rows <= 0) break;
    const QImage band = APicture.copy(0, top, APicture.width(), rows);
    workers.emplace_back([&results, i, band, &AOperation] { results[i] = AOperation(band); });
  }
  for (std::thread& t : workers) t.join();
  QImage out(APicture.width(), h, results[0].format());
  for (int i = 0; i < int(workers.size()); ++i) {
    const QImage& r = results[i];
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(out.scanLine(i * step + y), r.constScanLine(y), size_t(r.bytesPerLine()));
  }
  return out;
}

}  // namespace

QImage ContrastEffect(const QImage& APicture, const TContrastParams& AParams) {
  return InBands(APicture, [&AParams](const QImage& band) {
    QImage p = band;
    if (AParams.Contrast != 0) p = IU_ModifyContrast(p, ContrastLevel(AParams.Contrast));
    if (AParams.Brightness != 0) p = IU_ModifyBrightness(p, AParams.Brightness);
    return p;
  });
}

QImage RGBEffect(const QImage& APicture, const TRGBParams& AParams) {
  if (AParams.Red == 0 && AParams.Green == 0 && AParams.Blue == 0) return APicture;
  return InBands(APicture, [&AParams](const QImage& band) {
    return IU_ModifyRGB(band, AParams.Red, AParams.Green, AParams.Blue);
  });
}

QImage HueSaturEffect(const QImage& APicture, const THueSaturParams& AParams) {
  const float hue = float(AParams.Hue) / 1000.0f, saturation = float(AParams.Saturation * 5) / 1000.0f,
              lightness = float(AParams.Lightness) / 1000.0f;
  return InBands(APicture, [=](const QImage& band) {
    return IU_ModifyHueSaturation(band, hue, saturation, lightness);
  });
}

QImage CalibrateEffect(const QImage& APicture, const TCalibrateParams& AParams) {
  if (AParams.Angle == 0) return APicture;
  QImage source = APicture;  // the operation turns its source into 24 bits
  return IU_AdjustAngle(source, AParams.Foreground, AParams.Angle / 100.0);
}

int AngleToHundredths(double ADegrees) {
  const double h = ADegrees * 100.0;
  return int(h + (h >= 0 ? 1e-6 : -1e-6));
}

QList<QImage> BalancingResults(const QImage& APicture, int AFilterID, int ACount) {
  QList<QImage> results;
  QImage current = APicture;
  for (int k = 0; k < ACount; ++k) {
    current = IU_Filter(current, AFilterID, false);
    if (current.isNull()) break;
    results.append(current);
  }
  return results;
}

TTileLayout PrepareButtonsLayout(int AImageCount, int AImageWidth, int AImageHeight) {
  TTileLayout l;
  l.Columns = qMax(1, AImageCount / 2);
  int w = AImageWidth, h = AImageHeight;
  const int maxH = (MAXIMAL_HEIGHT - MARGING_BORDER) / 2 - MARGING_BORDER;
  const int maxW = (MAXIMAL_WIDTH - MARGING_BORDER) / l.Columns - MARGING_BORDER;
  while ((h > maxH || w > maxW) && w > 0 && h > 0) {
    w = int(w * 0.8);
    h = int(h * 0.8);
  }
  l.TileWidth = w;
  l.TileHeight = h;
  l.FormWidth = (w + MARGING_BORDER) * l.Columns + 11;
  return l;
}
