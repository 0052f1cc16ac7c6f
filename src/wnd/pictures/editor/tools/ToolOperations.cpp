#include "wnd/pictures/editor/tools/ToolOperations.h"

#include <algorithm>
#include <cmath>

QImage ContrastEffect(const QImage& APicture, const TContrastParams& AParams) {
  if (AParams.Contrast == 0 && AParams.Brightness == 0) return APicture;
  return IU_ModifyContrastBrightness(APicture, ContrastLevel(AParams.Contrast), AParams.Brightness);
}

QImage RGBEffect(const QImage& APicture, const TRGBParams& AParams) {
  if (AParams.Red == 0 && AParams.Green == 0 && AParams.Blue == 0) return APicture;
  return IU_ModifyRGB(APicture, AParams.Red, AParams.Green, AParams.Blue);
}

QImage HueSaturEffect(const QImage& APicture, const THueSaturParams& AParams) {
  const float hue = float(AParams.Hue) / 1000.0f, saturation = float(AParams.Saturation * 5) / 1000.0f,
              lightness = float(AParams.Lightness) / 1000.0f;
  return IU_ModifyHueSaturation(APicture, hue, saturation, lightness);
}

QImage CalibrateEffect(const QImage& APicture, const TCalibrateParams& AParams,
                       const std::function<QImage(int, int)>& AMake) {
  if (AParams.Angle == 0) return APicture;
  return IU_AdjustAngleOf(APicture, AParams.Foreground, AParams.Angle / 100.0, AMake);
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
