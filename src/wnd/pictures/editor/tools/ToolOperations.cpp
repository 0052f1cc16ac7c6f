/*
 * Implements the slider tools' adjustments in two forms: a whole-picture form for a finished
 * picture, and a part form that writes any rectangle of the result. Each part form is a
 * TToolEffect whose Part closure holds the converted slider values. TPartialResult::Start releases
 * the previous result, finds memory for the new one and records the source, effect and zone. Cover
 * and Whole then run Work on only the rectangles not yet in FDone, so no pixel is worked out
 * twice. An effect that moves pixels under a zone is worked out whole inside Start instead. The
 * file also holds the balancing chooser's results and tile layout.
 */
#include "wnd/pictures/editor/tools/ToolOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "wnd/pictures/editor/EditDocument.h"

namespace {

// The slider values as the hue, saturation and lightness change takes them.
struct THueSaturValues {
  float Hue, Saturation, Lightness;
};
THueSaturValues HueSaturValues(const THueSaturParams& AParams) {
  // Hue and Lightness are divided by 1000, and Saturation is multiplied by 5 first, so the slider
  // ends differ: Saturation 200 gives 1.0, while Hue or Lightness 200 gives 0.2.
  return {float(AParams.Hue) / 1000.0f, float(AParams.Saturation * 5) / 1000.0f, float(AParams.Lightness) / 1000.0f};
}

// The pixels of APart of ASource at the same place in ATarget (both 32 bits).
void CopyPart(const QImage& ASource, QImage& ATarget, const QRect& APart) {
  if (APart.isEmpty()) return;
  uchar* const out = ATarget.bits();
  const uchar* const in = ASource.constBits();
  const qsizetype outLine = ATarget.bytesPerLine(), inLine = ASource.bytesPerLine();
  // Four bytes per pixel. Each row starts at its own picture's bytesPerLine, so the two pictures
  // may pad their lines differently but must share the part's coordinates.
  for (int y = APart.top(); y <= APart.bottom(); ++y)
    std::memcpy(out + y * outLine + APart.left() * 4, in + y * inLine + APart.left() * 4, size_t(APart.width()) * 4);
}

// The effect on a whole picture, from its part form.
QImage WholeEffect(const TToolEffect& AEffect, const QImage& APicture) {
  // An empty size gives a null picture, which Start turns into false.
  const QSize size = AEffect.ResultSize ? AEffect.ResultSize(APicture.size()) : APicture.size();
  if (size.isEmpty()) return QImage();
  QImage r(size, QImage::Format_RGB32);
  // A null picture of a non-empty size can only mean allocation failed, reported the same way
  // Start reports it.
  if (r.isNull()) throw std::bad_alloc();
  AEffect.Part(Picture32(APicture), r, r.rect());
  return r;
}

}  // namespace

QImage ContrastEffect(const QImage& APicture, const TContrastParams& AParams) {
  // With both values zero, the input picture itself is returned and no operation runs.
  if (AParams.Contrast == 0 && AParams.Brightness == 0) return APicture;
  return IU_ModifyContrastBrightness(APicture, ContrastLevel(AParams.Contrast), AParams.Brightness);
}

QImage RGBEffect(const QImage& APicture, const TRGBParams& AParams) {
  if (AParams.Red == 0 && AParams.Green == 0 && AParams.Blue == 0) return APicture;
  return IU_ModifyRGB(APicture, AParams.Red, AParams.Green, AParams.Blue);
}

QImage HueSaturEffect(const QImage& APicture, const THueSaturParams& AParams) {
  const THueSaturValues v = HueSaturValues(AParams);
  return IU_ModifyHueSaturation(APicture, v.Hue, v.Saturation, v.Lightness);
}

QImage CalibrateEffect(const QImage& APicture, const TCalibrateParams& AParams,
                       const std::function<QImage(int, int)>& AMake) {
  // The angle is stored in hundredths of a degree, so 150 turns the picture by 1.5 degrees.
  if (AParams.Angle == 0) return APicture;
  return IU_AdjustAngleOf(APicture, AParams.Foreground, AParams.Angle / 100.0, AMake);
}

TToolEffect ContrastPartEffect(const TContrastParams& AParams) {
  // The level is worked out once here rather than per part: contrast 128 gives level 50.
  const int level = ContrastLevel(AParams.Contrast), brightness = AParams.Brightness;
  TToolEffect e;
  e.Part = [level, brightness](const QImage& ASource, QImage& ATarget, const QRect& APart) {
    IU_ModifyContrastBrightnessPart(ASource, level, brightness, ATarget, APart);
  };
  return e;
}

TToolEffect RGBPartEffect(const TRGBParams& AParams) {
  TToolEffect e;
  // The parameters are captured by value, so the effect outlives the struct it was made from.
  e.Part = [AParams](const QImage& ASource, QImage& ATarget, const QRect& APart) {
    IU_ModifyRGBPart(ASource, AParams.Red, AParams.Green, AParams.Blue, ATarget, APart);
  };
  return e;
}

TToolEffect HueSaturPartEffect(const THueSaturParams& AParams) {
  const THueSaturValues v = HueSaturValues(AParams);
  TToolEffect e;
  e.Part = [v](const QImage& ASource, QImage& ATarget, const QRect& APart) {
    IU_ModifyHueSaturationPart(ASource, v.Hue, v.Saturation, v.Lightness, ATarget, APart);
  };
  return e;
}

TToolEffect CalibratePartEffect(const TCalibrateParams& AParams) {
  TToolEffect e;
  // No angle leaves the picture as it is, as CalibrateEffect does.
  if (AParams.Angle == 0) {
    // With no ResultSize and PixelForPixel left true, the result is the source copied rect by
    // rect.
    e.Part = CopyPart;
    return e;
  }
  const double angle = AParams.Angle / 100.0;
  const TColor foreground = AParams.Foreground;
  // The turn moves pixels and changes the size, so under a zone Start works it out whole, and
  // ResultSize gives the turned size.
  e.PixelForPixel = false;
  e.ResultSize = [angle](const QSize& ASource) { return IU_AdjustAngleSize(ASource, angle); };
  e.Part = [angle, foreground](const QImage& ASource, QImage& ATarget, const QRect& APart) {
    IU_AdjustAngleOfPart(ASource, foreground, angle, ATarget, APart);
  };
  return e;
}

// ------------------------------------------------------------ partial result

bool TPartialResult::Start(const QImage& APicture, const TRect& AZone, const TToolEffect& AEffect) {
  // Returns before anything is released, so the previous result stays usable.
  if (APicture.isNull() || !AEffect.Part) return false;
  const QImage source = Picture32(APicture);
  // A zone is present only when both Left and Top are non-negative.
  const bool zone = AZone.Left >= 0 && AZone.Top >= 0;
  if (zone && !AEffect.PixelForPixel) {
    // A result that does not keep to the pixels' places is worked out whole,
    // cut out and pasted back as the zone rule does.
    const QImage whole =
        ApplyZoneRule(source, AZone, [&AEffect](const QImage& p) { return WholeEffect(AEffect, p); });
    if (whole.isNull()) return false;
    FResult = whole;
    // Marking everything done means Cover never calls Work on this result. The stored effect and
    // source are kept only for consistency.
    FDone = QRegion(whole.rect());
    FSource = source;
    FEffect = AEffect;
    FHasZone = true;
    return true;
  }
  QRect changed;
  if (zone) {
    // The pixels the zone rule changes: the zone, right column and bottom row
    // excluded, within the picture.
    const TRect z = NormalizedZone(AZone);
    // A degenerate zone returns false before the previous result is released.
    if (z.Right <= z.Left || z.Bottom <= z.Top) return false;
    // For example, a zone Left 10, Top 20, Right 30, Bottom 25 changes x 10..29 and y 20..24,
    // which is 20 by 5 pixels.
    changed = QRect(QPoint(z.Left, z.Top), QPoint(z.Right - 1, z.Bottom - 1)).intersected(source.rect());
    if (changed.isEmpty()) return false;
  }
  const QSize size = AEffect.ResultSize ? AEffect.ResultSize(source.size()) : source.size();
  if (size.isEmpty()) return false;

  // The previous result's memory serves again once nothing holds that result.
  FResult = QImage();
  FDone = QRegion();
  const qsizetype line = qsizetype(size.width()) * 4;
  // Memory is reused only when this object is its sole owner and it has room for width*4 bytes per
  // line. For example, 4000x3000 needs 48,000,000 bytes.
  if (FMemory.isNull() || !FMemory.isDetached() || FMemory.sizeInBytes() < line * size.height()) {
    // The old memory is let go before the new is made, so the two never exist at once.
    FMemory = QImage();
    FMemory = FMake ? FMake(size.width(), size.height()) : QImage(size, QImage::Format_RGB32);
    if (FMemory.isNull()) throw std::bad_alloc();
  }
  // The result is a picture of its own size over that memory, which it keeps
  // for as long as it lives (also as the working picture after OK).
  uchar* const bits = FMemory.bits();
  // The heap copy holds a share of FMemory for as long as FResult or any copy of it lives. The
  // cleanup function deletes that copy when the last one goes, which keeps FMemory from counting
  // as detached meanwhile.
  auto* held = new QImage(FMemory);
  // The result uses its own tight line length over the start of the memory, which may be larger
  // than needed.
  FResult = QImage(
      bits, size.width(), size.height(), line, QImage::Format_RGB32,
      [](void* AHeld) { delete static_cast<QImage*>(AHeld); }, held);
  FSource = source;
  FEffect = AEffect;
  FHasZone = zone;
  FZone = changed;
  return true;
}

void TPartialResult::Work(const QRect& APart) {
  // Without a zone, the effect writes the whole part directly.
  if (!FHasZone) {
    FEffect.Part(FSource, FResult, APart);
    return;
  }
  // Outside the zone the picture stays as it is.
  for (const QRect& r : QRegion(APart).subtracted(FZone)) CopyPart(FSource, FResult, r);
  const QRect inside = APart.intersected(FZone);
  if (!inside.isEmpty()) FEffect.Part(FSource, FResult, inside);
}

bool TPartialResult::Covers(const QRect& ARect) const {
  // A null result counts as covered, so callers ask for no work. Parts outside the result are
  // ignored.
  return FResult.isNull() || QRegion(ARect.intersected(FResult.rect())).subtracted(FDone).isEmpty();
}

bool TPartialResult::Cover(const QRect& ARect) {
  if (FResult.isNull()) return false;
  // Clipping and subtracting FDone keep each pixel worked out at most once, even for overlapping
  // requests.
  const QRegion todo = QRegion(ARect.intersected(FResult.rect())).subtracted(FDone);
  if (todo.isEmpty()) return false;
  for (const QRect& r : todo) Work(r);
  FDone += todo;
  return true;
}

const QImage& TPartialResult::Whole() {
  // Once everything is covered, Cover does nothing and returns false.
  Cover(FResult.rect());
  return FResult;
}

void TPartialResult::Clear() {
  FResult = QImage();
  FMemory = QImage();
  FSource = QImage();
  FDone = QRegion();
  FEffect = TToolEffect();
}

int AngleToHundredths(double ADegrees) {
  const double h = ADegrees * 100.0;
  // The value is nudged 1e-6 away from zero before truncating toward zero. For example, 1.15*100
  // lands just below 115 in binary, and the nudge lifts it past 115.
  return int(h + (h >= 0 ? 1e-6 : -1e-6));
}

QList<QImage> BalancingResults(const QImage& APicture, int AFilterID, int ACount) {
  QList<QImage> results;
  QImage current = APicture;
  // Each step filters the previous result. A null result stops the loop, so fewer than ACount
  // results come back, and none when ACount is zero or less.
  for (int k = 0; k < ACount; ++k) {
    current = IU_Filter(current, AFilterID, false);
    if (current.isNull()) break;
    results.append(current);
  }
  return results;
}

TTileLayout PrepareButtonsLayout(int AImageCount, int AImageWidth, int AImageHeight) {
  TTileLayout l;
  // Results fill two rows: 6 results give 3 columns, and 1 still gives 1.
  l.Columns = qMax(1, AImageCount / 2);
  int w = AImageWidth, h = AImageHeight;
  // With the constants, maxH is 495/2 - 5 = 242. With 3 columns, maxW is 695/3 - 5 = 226.
  const int maxH = (MAXIMAL_HEIGHT - MARGING_BORDER) / 2 - MARGING_BORDER;
  const int maxW = (MAXIMAL_WIDTH - MARGING_BORDER) / l.Columns - MARGING_BORDER;
  // Both sides shrink by 0.8 together, keeping roughly the aspect ratio, until both fit or one
  // reaches zero. For example, 400x300 becomes 320x240, then 256x192, then 204x153.
  while ((h > maxH || w > maxW) && w > 0 && h > 0) {
    w = int(w * 0.8);
    h = int(h * 0.8);
  }
  l.TileWidth = w;
  l.TileHeight = h;
  // For 3 columns of 204, this gives (204+5)*3+11 = 638.
  l.FormWidth = (w + MARGING_BORDER) * l.Columns + 11;
  return l;
}
