#pragma once
// The slider tools' parameters and their pure operations: each takes a
// picture and the tool's values and returns the adjusted picture, under the
// editor's zone rule. No window is involved.
#include <QImage>
#include <functional>

#include "lib/picture/ImageUtils.h"
#include "platform/WinColor.h"

struct TContrastParams {
  int Brightness = 0;  // -255 .. 255
  int Contrast = 0;    // -255 .. 255
};
struct TRGBParams {
  int Red = 0, Green = 0, Blue = 0;  // -255 .. 255
};
struct THueSaturParams {
  int Hue = 0, Saturation = 0, Lightness = 0;  // -200 .. 200
};
struct TCalibrateParams {
  int Angle = 0;  // hundredths of a degree, -300 .. 300
  TColor Foreground = 0;
};

// The effect on a whole picture.
QImage ContrastEffect(const QImage& APicture, const TContrastParams& AParams);
QImage RGBEffect(const QImage& APicture, const TRGBParams& AParams);
QImage HueSaturEffect(const QImage& APicture, const THueSaturParams& AParams);
// AMake, when given, makes the turned picture's memory (IU_AdjustAngleOf).
QImage CalibrateEffect(const QImage& APicture, const TCalibrateParams& AParams,
                       const std::function<QImage(int, int)>& AMake = {});

// The contrast level the operation takes for a slider value (truncated
// toward zero: 255 gives 100, -128 gives -50).
inline int ContrastLevel(int AContrast) { return AContrast * 100 / 255; }
// An angle in degrees as read from the edit, to hundredths: the integer
// part of the hundredths, safe from the binary error of decimal fractions
// (1.15 gives 115, 1.239 gives 123, -0.01 gives -1).
int AngleToHundredths(double ADegrees);

// The balancing chooser's results: the filter applied 1 .. ACount times in
// succession, each from the previous one.
QList<QImage> BalancingResults(const QImage& APicture, int AFilterID, int ACount);

// The chooser's tile layout for ACount results of a picture of the given size.
struct TTileLayout {
  int Columns = 0;
  int TileWidth = 0;   // the tile picture's size
  int TileHeight = 0;
  int FormWidth = 0;   // the chooser's client width
};
constexpr int MARGING_BORDER = 5;
constexpr int MAXIMAL_WIDTH = 700;
constexpr int MAXIMAL_HEIGHT = 500;
TTileLayout PrepareButtonsLayout(int AImageCount, int AImageWidth, int AImageHeight);
