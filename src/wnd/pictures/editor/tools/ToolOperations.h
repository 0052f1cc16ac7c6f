#pragma once
// The slider tools' parameters and their pure operations: each takes a
// picture and the tool's values and returns the adjusted picture, under the
// editor's zone rule. No window is involved.
#include <QImage>
#include <QRegion>
#include <functional>
#include <memory>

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

// A tool's effect as its preview works it out, part by part: the result's
// size for a source of a given size (the source's own when not given), and
// any part of the result (in the result's pixels) written into a 32-bit
// picture of that size (the part forms of ImageUtils). A pixel-for-pixel
// effect changes each pixel from the source pixel at the same place alone,
// so that under a zone its result is the source with the zone's part changed.
struct TToolEffect {
  std::function<QSize(const QSize&)> ResultSize;
  std::function<void(const QImage& ASource, QImage& ATarget, const QRect& APart)> Part;
  bool PixelForPixel = true;
};
TToolEffect ContrastPartEffect(const TContrastParams& AParams);
TToolEffect RGBPartEffect(const TRGBParams& AParams);
TToolEffect HueSaturPartEffect(const THueSaturParams& AParams);
TToolEffect CalibratePartEffect(const TCalibrateParams& AParams);

// A tool's result worked out only where it is looked at: the parts asked for
// are worked out into the result's memory and remembered, so that none is
// worked out twice, and the rest when the whole result is wanted. Every pixel
// is the one the whole effect gives under the zone rule (ApplyZoneRule).
class TPartialResult {
 public:
  // AMake makes the memory of a 32-bit picture of the size asked (its
  // pixels undefined); a plain picture when not given.
  using TMake = std::function<QImage(int, int)>;
  explicit TPartialResult(TMake AMake = {}) : FMake(std::move(AMake)) {}

  // A new result: AEffect on APicture under AZone (Left < 0: none), nothing
  // worked out yet. The memory of the previous result is used again when it
  // is large enough and nothing else holds that result any more. False, and
  // the previous result kept, when the effect gives no picture (an empty
  // zone, an effect without a result); std::bad_alloc when no memory could
  // be had.
  bool Start(const QImage& APicture, const TRect& AZone, const TToolEffect& AEffect);
  bool IsNull() const { return FResult.isNull(); }
  QSize Size() const { return FResult.size(); }
  // Works out what of ARect is not worked out yet; false when nothing was
  // left to do there.
  bool Cover(const QRect& ARect);
  bool Covers(const QRect& ARect) const;
  // The whole result, the rest worked out first.
  const QImage& Whole();
  // The result as worked out so far: the pixels of the parts not covered are
  // undefined.
  const QImage& Picture() const { return FResult; }
  // Lets the result and its memory go.
  void Clear();

 private:
  void Work(const QRect& APart);

  TMake FMake;
  QImage FSource;
  QRect FZone;  // the pixels a pixel-for-pixel effect changes under a zone
  bool FHasZone = false;
  TToolEffect FEffect;
  QImage FMemory;  // what the results are made over, held for the next one
  QImage FResult;
  QRegion FDone;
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
