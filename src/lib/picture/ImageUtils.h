#pragma once
// The maker's picture operations: colour changes, filters, red eyes, flips
// and quarter turns, crop and merge, resizing of pictures and JPEG files,
// free rotation and the editor's magnifying glass.
//
// Pixels are addressed through scan lines in the original byte order:
// 32-bit pictures are QImage::Format_RGB32 (or ARGB32), bytes B, G, R, fourth
// byte; 24-bit pictures are QImage::Format_BGR888, bytes B, G, R. Every
// operation returns a new picture that belongs to the caller and leaves its
// source alone (IU_AdjustAngle alone turns its source into 24 bits). "None"
// is a null QImage.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "lib/jpeg/JpegCodec.h"
#include "platform/WinColor.h"

// ------------------------------------------------------------ pixel model

using TColor32 = uint32_t;  // blue bits 0-7, green 8-15, red 16-23, fourth byte 24-31

struct TRGBTriple32 {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
  uint8_t rgbtAlpha;
};

constexpr TColor32 Color32(int R, int G, int B, int A = 0xFF) {
  return (TColor32(A & 0xFF) << 24) | (TColor32(R & 0xFF) << 16) | (TColor32(G & 0xFF) << 8) | TColor32(B & 0xFF);
}
constexpr int RedComponent(TColor32 c) { return int((c >> 16) & 0xFF); }
constexpr int GreenComponent(TColor32 c) { return int((c >> 8) & 0xFF); }
constexpr int BlueComponent(TColor32 c) { return int(c & 0xFF); }

// A rectangle as left, top, right, bottom. Crop and merge accept the corners
// in either order; for the magnifier right and bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};
inline TRect Rect(int ALeft, int ATop, int ARight, int ABottom) { return TRect{ALeft, ATop, ARight, ABottom}; }

// ------------------------------------------------------------ constants

constexpr int FILTER_NEUTRAL = 0;
constexpr int FILTER_ANTI_ALIAS = 1;
constexpr int FILTER_SOFTEN = 2;
constexpr int FILTER_SOFTEN_MORE = 3;
constexpr int FILTER_SHARPEN = 4;
constexpr int FILTER_SHARPEN_MORE = 5;
constexpr int FILTER_INTAGLIO = 6;
constexpr int FILTER_GLAZE_ENGRAVED = 7;
constexpr int FILTER_RELIEF = 8;
constexpr int FILTER_STAMP = 9;
constexpr int FILTER_FEATURE = 10;
constexpr int FILTER_WAX = 11;
constexpr int FILTER_SCULPTURE = 12;
constexpr int FILTER_FOG = 13;
constexpr int FILTER_BALANCE_FLESH = 14;
constexpr int FILTER_BALANCE_LANDSCAPE = 15;

constexpr int RESIZE_MODE_PERCENT = 1;
constexpr int RESIZE_MODE_PIXEL = 2;

// Error texts; English by default, the main window puts the dictionary's in.
extern QString IMAGEUTIL_0001;  // "Can only work with a 32 bits bitmap."
extern QString IMAGEUTIL_0002;  // "Can only rotate a 32 bits bitmap."
extern QString IMAGEUTIL_0003;  // "The angle is not positive value or a multiple of 90 degrees."
// Texts of the 24-bit flip and quarter turn.
extern const QString IU_FLIP24_ERROR;    // "Can Flip/Reverse only 24-bit bitmap"
extern const QString IU_ROTATE24_ERROR;  // "Can Rotate90 only 24-bit bitmap"
extern const QString IU_ANGLE24_ERROR;   // "Rotate90:  Angle not positive multiple of 90 degrees"

class EBitmapError : public std::runtime_error {
 public:
  explicit EBitmapError(const QString& AMessage) : std::runtime_error(AMessage.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

// ------------------------------------------------------------ colours and filters
// These work on 32-bit pictures; any other picture is worked on as a 32-bit
// copy and the result is 32 bits. Channels are limited to 0..255.

QImage IU_ModifyRGB(const QImage& pBitmap, int pRed, int pGreen, int pBlue);
// c + (k * (c - 127)) / 256 with k = pLevel * 256 / 100 (truncating).
QImage IU_ModifyContrast(const QImage& pBitmap, int pLevel);
// c * (pLevel + 256) / 256.
QImage IU_ModifyBrightness(const QImage& pBitmap, int pLevel);
// The contrast, then the brightness, in one pass: the same picture as
// IU_ModifyBrightness(IU_ModifyContrast(p, pContrastLevel), pBrightness).
QImage IU_ModifyContrastBrightness(const QImage& pBitmap, int pContrastLevel, int pBrightness);
// Adds to hue, saturation and lightness (0..1 scale). Hue wraps around the
// colour circle; saturation and lightness stay within 0.001..0.999.
QImage IU_ModifyHueSaturation(const QImage& pBitmap, float pHue, float pSaturation, float pLightness);
// Every pixel of the top-left pixel's colour takes pNewColor.
QImage IU_ChangeBackground(const QImage& pBitmap, TColor pNewColor);
QImage IU_GrayScale(const QImage& pBitmap);
QImage IU_AntiAlias(const QImage& pBitmap);
// The part forms: an editor's preview works out only the part of a result
// that its window shows. Each writes the part APart (in the result's pixels,
// cut to the result) of what the operation above gives into ATarget, a
// 32-bit picture (Format_RGB32 or ARGB32) of the result's size that the
// caller made; its pixels outside the part are left as they were, and a
// target of another size or format raises std::invalid_argument. Any part is
// the same as that part of the whole result.
void IU_ModifyRGBPart(const QImage& pBitmap, int pRed, int pGreen, int pBlue, QImage& ATarget, const QRect& APart);
void IU_ModifyContrastBrightnessPart(const QImage& pBitmap, int pContrastLevel, int pBrightness, QImage& ATarget,
                                     const QRect& APart);
void IU_ModifyHueSaturationPart(const QImage& pBitmap, float pHue, float pSaturation, float pLightness,
                                QImage& ATarget, const QRect& APart);
// Red := min(green, blue) inside the ellipse inscribed in the picture.
QImage IU_RemoveRedEyes(const QImage& pImage);
// FILTER_NEUTRAL..FILTER_BALANCE_LANDSCAPE; none for any other identifier.
QImage IU_Filter(const QImage& pBitmap, int pFilterID, bool pGrayScale);
// The filter applied pTimes in succession, each time to the previous result
// (not in grey); the pixel filters do it in one pass.
QImage IU_FilterRepeated(const QImage& pBitmap, int pFilterID, int pTimes);

// ------------------------------------------------------------ geometry

// 32-bit flips and quarter turns; other depths raise EBitmapError.
QImage IU_FlipMirror(bool pFlip, bool pMirror, const QImage& pBitmap);
// The same in pBitmap's own buffer (a shared picture is copied first, as any
// write to it is); also for a picture made over a buffer it does not own,
// which QImage's own in-place mirror copies.
void IU_FlipMirrorInPlace(bool pFlip, bool pMirror, QImage& pBitmap);
// The same written into pTarget, already of pBitmap's size and format, in one
// pass; a target of another size or format raises std::invalid_argument.
void IU_FlipMirrorInto(bool pFlip, bool pMirror, const QImage& pBitmap, QImage& pTarget);
// Counter-clockwise by pAngle degrees, a multiple of 90. A positive angle
// that is not a multiple of 90 and a negative one that would turn the
// picture (-90, -180, -270, ...) raise IMAGEUTIL_0003; -1..-89 and -360 copy.
QImage IU_RotateScanLine(int pAngle, const QImage& pBitmap);
// The same turn by 90 or 270 degrees of a 32-bit picture, written into
// pTarget, already of the turned size and the same format: for a caller that
// keeps its buffers from one command to the next. Other angles raise
// IMAGEUTIL_0003; a target of another size or format std::invalid_argument.
void IU_QuarterTurnInto(int pAngle, const QImage& pBitmap, QImage& pTarget);
// 32-bit picture of the rectangle, both corners included; the rectangle is
// cut to the picture; none when nothing of it lies inside.
QImage IU_CropImage(const QImage& pBitmap, const TRect& pRect);
// Copy of pBack (32-bit) whose rectangle, right column and bottom row
// excluded, takes pFront's pixels from its top-left corner; only what lies in
// both pictures is written.
QImage IU_MergeBitmap(const QImage& pBack, const QImage& pFront, const TRect& pRect);
// 24-bit picture of the new size with pSrc stretched over it (area average
// when reducing, bilinear when enlarging); none for an empty source or size.
QImage IU_BitmapResize(const QImage& pSrc, int pNewWidth, int pNewHeight);
// Writes a resized JPEG copy of pInput into pOutput (which may be pInput).
// False for a quality outside 1..100, a missing input or an empty new size
// (pOutput is then left as it was); decoding and writing errors raise
// EJpegError and leave pOutput as it was, and so does a new size the codec
// would refuse to read (#41). The file is decoded as IU_JpegFileDecodeTo.
bool IU_JpegFileResize(const QString& pInput, const QString& pOutput, int pNewWidth, int pNewHeight,
                       int pResizeMode, int pCompQuality, bool pAutoIfTooBig);

// ------------------------------------------------------------ decoding smaller
// A JPEG decoded only to be kept or shown smaller is decoded straight to
// that size: libjpeg decodes at the smallest of its scales (k/8) that is
// still at least the size wanted, skipping the detail the result cannot
// show, and its rows are reduced to the exact size (area average) as they
// come, so the full-size picture is never held. The result is a 24-bit
// picture (Format_BGR888); it differs from a full decode reduced with
// IU_BitmapResize by less than the eye can see. Decoding errors raise
// EJpegError, as do sizes the codec refuses (#41).

// MAX_RESOLUTION when the setting is empty or 0.
constexpr int IU_DEFAULT_MAX_RESOLUTION = 1024;

// The size a picture takes on import: both sides times 0.8, truncated,
// until neither exceeds AMaxResolution (IU_DEFAULT_MAX_RESOLUTION when 0 or
// less); ASize itself when it already fits.
QSize IU_ImportSize(const QSize& ASize, int AMaxResolution);
// ASize reduced to fit inside ABox with its proportions (rounded, at least
// one pixel a side); ASize itself when it fits. Never enlarges.
QSize IU_FitSize(const QSize& ASize, const QSize& ABox);

// ASize reduced with its proportions until it just covers ABox: the side
// that reaches its bound first meets it, the other may pass it (rounded
// up); ASize itself when it does not pass ABox's sides. Never enlarges.
QSize IU_CoverSize(const QSize& ASize, const QSize& ABox);

// Decodes the JPEG file AFileName straight to the size ATarget gives for the
// file's own size (handed to AOriginalSize as well). A target larger than
// the picture is enlarged from the full-size decode; an empty target gives
// none. ADamage as for jpegcodec::TJpegReader. Once *AStop (when given) is
// set, the decode ends early with EJpegStopped (TJpegReader::StopWhen).
QImage IU_JpegFileDecodeTo(const QString& AFileName, const std::function<QSize(const QSize&)>& ATarget,
                           QSize* AOriginalSize = nullptr,
                           jpegcodec::TJpegDamage ADamage = jpegcodec::TJpegDamage::Keep,
                           const std::atomic<bool>* AStop = nullptr);
// The picture import: the file decoded to IU_ImportSize(its size,
// AMaxResolution). The import compares AOriginalSize with the result's size
// to know whether the picture was reduced. A file that ends early or is
// damaged raises EJpegError (TJpegDamage::Refuse).
QImage IU_JpegFileDecodeReduced(const QString& AFileName, int AMaxResolution, QSize* AOriginalSize = nullptr);
// A picture to show in a box (picture control, viewer, strips and lists):
// the file decoded to IU_FitSize(its size, ABox).
QImage IU_JpegFileDecodeToBox(const QString& AFileName, const QSize& ABox, QSize* AOriginalSize = nullptr);
// A picture to show stretched over a box of any proportions (the picture
// control): the file decoded to IU_CoverSize(its size, ABox).
QImage IU_JpegFileDecodeToCover(const QString& AFileName, const QSize& ABox, QSize* AOriginalSize = nullptr,
                                const std::atomic<bool>* AStop = nullptr);

// The picture as the camera meant it to be seen, from the EXIF Orientation
// value (1..8): turned and, for 2, 4, 5 and 7, mirrored. Values outside 1..8
// leave it as it is. Any format; the result keeps it.
QImage IU_ExifOrient(const QImage& APicture, int AOrientation);

// Rotated by AAngle degrees (counter-clockwise on screen) into a picture
// just large enough, the uncovered corners in AForeground; 32-bit result.
// ABitmap is converted to 24 bits in place. None for an empty picture or an
// angle that is not a finite number.
QImage IU_AdjustAngle(QImage& ABitmap, TColor AForeground, double AAngle);
// The same turn, its source left as it is (a 24- or 32-bit picture is read
// where it lies): the editor's angle preview turns a camera's picture at
// each move of its slider. AMake, when given, makes the 32-bit result of the
// size asked, its pixels undefined (memory the caller recycles).
QImage IU_AdjustAngleOf(const QImage& ASource, TColor AForeground, double AAngle,
                        const std::function<QImage(int, int)>& AMake = {});
// The size of that turned picture for a source of ASource's size; empty when
// there is none.
QSize IU_AdjustAngleSize(const QSize& ASource, double AAngle);
// Its part form, as the colour changes' above: ATarget of
// IU_AdjustAngleSize(ASource.size(), AAngle); nothing is written when there is
// no turned picture.
void IU_AdjustAngleOfPart(const QImage& ASource, TColor AForeground, double AAngle, QImage& ATarget,
                          const QRect& APart);

// Draws the magnifying square into AControl, the picture an image control
// shows (the same size as ABuffer, displayed at AControlSize); ABuffer is the
// unmagnified picture. Returns the rectangle (right and bottom exclusive) to
// pass back as APriorRect next time; a Left of -1 means nothing to erase.
TRect ShowMagnifier(QImage& AControl, const QSize& AControlSize, const QImage& ABuffer, int X, int Y,
                    int ARadius, int AZoomFactor, const TRect& APriorRect, bool AShowBorder,
                    TColor ABorderColor, bool AStretch);

// 24-bit (Format_BGR888 or RGB888) flip and quarter turns of the picture
// control; other depths raise EBitmapError.
QImage FlipReverseScanLine(bool Flip, bool Reverse, const QImage& Bitmap);
QImage RotateScanline90(int angle, const QImage& Bitmap);
