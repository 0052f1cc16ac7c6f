/*
 * Reads the metadata of one JPEG, TIFF or NEF file and turns its EXIF directories into a list of
 * tags with raw bytes and value texts. ProcessFile picks a reader by the file extension. The JPEG
 * reader splits the file into marker sections and hands the first EXIF-headed APP1 section to
 * ProcessEXIF, while the TIFF reader keeps up to 256000 bytes after the header. In both cases a
 * TImageInfo walker gets the bytes and runs ProcessExifDir, which looks each tag up in a table
 * built once from kTagRows, formats the value, follows sub-directory pointers and appends entries
 * under a byte budget. ExifOrientation runs this chain and reads one tag from the result.
 */
#include "lib/photo/dEXIF.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <cmath>
#include <cstring>

#include "lib/photo/dIPTC.h"
#include "platform/Delphi.h"
#include "platform/TextCodec.h"

// The message becomes the std::runtime_error text returned by what(); the class name is kept apart
// so that callers can show both.
EPhotoError::EPhotoError(const QString& AClassName, const QString& AMessage)
    : std::runtime_error(AMessage.toStdString()), FClassName(AClassName) {}

namespace dEXIF {

namespace {

// A TIFF or NEF file is read for this many bytes after its header.
constexpr qint64 TiffReadLimit = 256000;
// A JPEG file is read for this many sections at most.
constexpr int MaxSections = 20;
// Directory pointers followed in one file.
constexpr int MaxDirPointers = 99;
// Bytes the tag list of one file may hold (raw bytes, value texts and a
// fixed share per entry). Real files list a few kilobytes; a crafted file can
// point hundreds of entries at the same large value or re-enter its
// directories, and must not make the reader or the attribute model allocate
// without end.
constexpr qint64 kMaxListedBytes = 1 << 20;
// Fixed cost charged by append for every listed entry on top of its raw bytes and text. A single
// entry costs at least 65 bytes, because every listed value has at least one raw byte, so the 1
// MiB budget holds fewer than 16132 entries.
constexpr qint64 kEntryCost = 64;

// Declared ahead because the tag table below names these callbacks before their bodies appear.
QString ComponentsCallBack(const QString& AText);
QString ShutterSpeedCallBack(const QString& AText);
QString WideTextCallBack(const QString& AText);

// Plain-text form of one table row. Code, FormatS and CallBack default to empty, so most rows give
// only the tag and the name; TTagTableData turns each row into a TTagEntry.
struct TTagRow {
  quint16 Tag;
  const char* Name;
  const char* Code = "";
  const char* FormatS = "";
  TStrFunc CallBack = nullptr;
};

// A Code list holds "value:text" pairs read by DecodeField, and a FormatS is applied by
// FormatNumber. A CallBack rewrites the finished value text and also spares that row the
// 50-character cap in ProcessExifDir. Lookup goes through the hash in TTagTableData, not through
// the order of the rows.
const TTagRow kTagRows[TAG_TABLE_COUNT] = {
    {0x0001, "InteroperabilityIndex"},
    {0x0002, "InteroperabilityVersion"},
    {0x00FE, "NewSubfileType"},
    {0x00FF, "SubfileType"},
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression", "6:Jpeg,3:Uncompressed,1:TIFF"},
    {0x0106, "PhotometricInterpretation", "1:Monochrome, 2:RGB, 6:YCbCr"},
    {0x0107, "Thresholding"},
    {0x0108, "CellWidth"},
    {0x0109, "CellLength"},
    {0x010A, "FillOrder"},
    {0x010D, "DocumentName"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation", "1:Normal,3:Rotated 180°,6:CounterClockwise 90°,8:Clockwise 90°"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x0118, "MinSampleValue"},
    {0x0119, "MaxSampleValue"},
    {0x011A, "XResolution", "", "%5.2f"},
    {0x011B, "YResolution", "", "%5.2f"},
    {0x011C, "PlanarConfiguration"},
    {0x011D, "PageName"},
    {0x011E, "XPosition"},
    {0x011F, "YPosition"},
    {0x0120, "FreeOffsets"},
    {0x0121, "FreeByteCounts"},
    {0x0122, "GrayResponseUnit"},
    {0x0123, "GrayResponseCurve"},
    {0x0124, "T4Options"},
    {0x0125, "T6Options"},
    {0x0128, "ResolutionUnit", "1:None Specified,2:Inch,3:Centimeter"},
    {0x0129, "PageNumber"},
    {0x012D, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013C, "HostComputer"},
    {0x013D, "Predictor"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0140, "ColorMap"},
    {0x0141, "HalftoneHints"},
    {0x0142, "TileWidth"},
    {0x0143, "TileLength"},
    {0x0144, "TileOffsets"},
    {0x0145, "TileByteCounts"},
    {0x0146, "BadFaxLines"},
    {0x0147, "CleanFaxData"},
    {0x0148, "ConsecutiveBadFaxLines"},
    {0x014A, "SubIFDs"},
    {0x014C, "InkSet"},
    {0x014D, "InkNames"},
    {0x014E, "NumberOfInks"},
    {0x0150, "DotRange"},
    {0x0151, "TargetPrinter"},
    {0x0152, "ExtraSamples"},
    {0x0153, "SampleFormat"},
    {0x0154, "SMinSampleValue"},
    {0x0155, "SMaxSampleValue"},
    {0x0156, "TransferRange"},
    {0x0157, "ClipPath"},
    {0x0158, "XClipPathUnits"},
    {0x0159, "YClipPathUnits"},
    {0x015A, "Indexed"},
    {0x015B, "JPEGTables"},
    {0x015F, "OPIProxy"},
    {0x01B1, "Decode"},
    {0x0200, "JPEGProc"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0203, "JPEGRestartInterval"},
    {0x0205, "JPEGLosslessPredictors"},
    {0x0206, "JPEGPointTransforms"},
    {0x0207, "JPEGQTables"},
    {0x0208, "JPEGDCTables"},
    {0x0209, "JPEGACTables"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning", "1:Centered,2:Co-sited"},
    {0x0214, "ReferenceBlackWhite"},
    {0x02BC, "ApplicationNotes"},
    {0x0301, "Gamma"},
    {0x0302, "ICCProfileDescriptor"},
    {0x0303, "SRGBRenderingIntent"},
    {0x0320, "ImageTitle"},
    {0x1000, "RelatedImageFileFormat"},
    {0x1001, "RelatedImageWidth"},
    {0x1002, "RelatedImageHeight"},
    {0x4746, "Rating"},
    {0x4749, "RatingPercent"},
    {0x5001, "ResolutionXUnit"},
    {0x5002, "ResolutionYUnit"},
    {0x5003, "ResolutionXLengthUnit"},
    {0x5004, "ResolutionYLengthUnit"},
    {0x5005, "PrintFlags"},
    {0x5006, "PrintFlagsVersion"},
    {0x5007, "PrintFlagsCrop"},
    {0x5008, "PrintFlagsBleedWidth"},
    {0x5009, "PrintFlagsBleedWidthScale"},
    {0x500A, "HalftoneLPI"},
    {0x500B, "HalftoneLPIUnit"},
    {0x500C, "HalftoneDegree"},
    {0x500D, "HalftoneShape"},
    {0x500E, "HalftoneMisc"},
    {0x500F, "HalftoneScreen"},
    {0x5010, "JPEGQuality"},
    {0x5011, "GridSize"},
    {0x5012, "ThumbnailFormat"},
    {0x5013, "ThumbnailWidth"},
    {0x5014, "ThumbnailHeight"},
    {0x5015, "ThumbnailColorDepth"},
    {0x5016, "ThumbnailPlanes"},
    {0x5017, "ThumbnailRawBytes"},
    {0x5018, "ThumbnailSize"},
    {0x5019, "ThumbnailCompressedSize"},
    {0x501A, "ColorTransferFunction"},
    {0x501B, "ThumbnailData"},
    {0x5020, "ThumbnailImageWidth"},
    {0x5021, "ThumbnailImageHeight"},
    {0x5022, "ThumbnailBitsPerSample"},
    {0x5023, "ThumbnailCompression"},
    {0x5024, "ThumbnailPhotometricInterp"},
    {0x5025, "ThumbnailImageDescription"},
    {0x5026, "ThumbnailEquipMake"},
    {0x5027, "ThumbnailEquipModel"},
    {0x5028, "ThumbnailStripOffsets"},
    {0x5029, "ThumbnailOrientation"},
    {0x502A, "ThumbnailSamplesPerPixel"},
    {0x502B, "ThumbnailRowsPerStrip"},
    {0x502C, "ThumbnailStripBytesCount"},
    {0x502D, "ThumbnailResolutionX"},
    {0x502E, "ThumbnailResolutionY"},
    {0x502F, "ThumbnailPlanarConfig"},
    {0x5030, "ThumbnailResolutionUnit"},
    {0x5031, "ThumbnailTransferFunction"},
    {0x5032, "ThumbnailSoftwareUsed"},
    {0x5033, "ThumbnailDateTime"},
    {0x5034, "ThumbnailArtist"},
    {0x5035, "ThumbnailWhitePoint"},
    {0x5036, "ThumbnailPrimaryChromaticities"},
    {0x5037, "ThumbnailYCbCrCoefficients"},
    {0x5038, "ThumbnailYCbCrSubsampling"},
    {0x5039, "ThumbnailYCbCrPositioning"},
    {0x503A, "ThumbnailRefBlackWhite"},
    {0x503B, "ThumbnailCopyRight"},
    {0x5090, "LuminanceTable"},
    {0x5091, "ChrominanceTable"},
    {0x5100, "FrameDelay"},
    {0x5101, "LoopCount"},
    {0x5110, "PixelUnit"},
    {0x5111, "PixelPerUnitX"},
    {0x5112, "PixelPerUnitY"},
    {0x5113, "PaletteHistogram"},
    {0x800D, "ImageID"},
    {0x80E3, "Matteing"},
    {0x80E4, "DataType"},
    {0x80E5, "ImageDepth"},
    {0x80E6, "TileDepth"},
    {0x828D, "CFARepeatPatternDim"},
    {0x828E, "CFAPattern"},
    {0x828F, "BatteryLevel"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime", "", "%s sec"},
    {0x829D, "FNumber", "", "F%0.1f"},
    {0x83BB, "IPTC/NAA"},
    {0x8649, "ImageResources"},
    {0x8769, "ExifOffset"},
    {0x8773, "InterColorProfile"},
    {0x8822, "ExposureProgram", "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPSInfo"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x8829, "Interlace"},
    {0x882A, "TimeZoneOffset"},
    {0x882B, "SelfTimerMode"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration", "", "", ComponentsCallBack},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue", "", "", ShutterSpeedCallBack},
    {0x9202, "ApertureValue", "", "F%0.1f"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue", "", "F%0.1f"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode", "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial"},
    {0x9208, "LightSource", "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C"},
    {0x9209, "Flash", "", "", FlashCallBack},
    {0x920A, "FocalLength", "", "%5.2f mm"},
    {0x920B, "FlashEnergy"},
    {0x920C, "SpatialFrequencyResponse"},
    {0x920D, "Noise"},
    {0x920E, "FocalPlaneXResolution"},
    {0x920F, "FocalPlaneYResolution"},
    {0x9210, "FocalPlaneResolutionUnit", "1:None Specified,2:Inch,3:Centimeter"},
    {0x9211, "ImageNumber"},
    {0x9212, "SecurityClassification"},
    {0x9213, "ImageHistory"},
    {0x9214, "SubjectLocation"},
    {0x9215, "ExposureIndex"},
    {0x9216, "TIFF/EPStandardID"},
    {0x927C, "MakerNote"},
    {0x9286, "UserComment", "", "", ExtractComment},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0x9C9B, "XPTitle", "", "", WideTextCallBack},
    {0x9C9C, "XPComment", "", "", WideTextCallBack},
    {0x9C9D, "XPAuthor", "", "", WideTextCallBack},
    {0x9C9E, "XPKeywords", "", "", WideTextCallBack},
    {0x9C9F, "XPSubject", "", "", WideTextCallBack},
    {0xA000, "FlashPixVersion"},
    {0xA001, "ColorSpace", "0:sBW,1:sRGB"},
    {0xA002, "ExifImageWidth"},
    {0xA003, "ExifImageLength"},
    {0xA004, "RelatedSoundFile"},
    {0xA005, "InteroperabilityOffset"},
    {0xA20B, "FlashEnergy"},
    {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit", "1:None Specified,2:Inch,3:Centimeter"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA216, "TIFF/EPStandardID"},
    {0xA217, "SensingMethod", "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear"},
    {0xA300, "FileSource", "1:Unknown,3:Digital Still Camera"},
    {0xA301, "SceneType", "0:Unknown,1:Directly Photographed"},
    {0xA302, "CFAPattern"},
    {0xA401, "CustomRendered", "0:Normal process,1:Custom process"},
    {0xA402, "ExposureMode", "0:Auto,1:Manual,2:Auto bracket"},
    {0xA403, "WhiteBalance", "0:Auto,1:Manual"},
    {0xA404, "DigitalZoomRatio"},
    {0xA405, "FocalLengthin35mmFilm", "", "%5.2f mm"},
    {0xA406, "SceneCaptureType", "0:Standard,1:Landscape,2:Portrait,3:Night scene"},
    {0xA407, "GainControl", "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down"},
    {0xA408, "Contrast", "0:Normal,1:Soft,2:Hard"},
    {0xA409, "Saturation", "0:Normal,1:Low,2:High"},
    {0xA40A, "Sharpness", "0:Normal,1:Soft,2:Hard"},
    {0xA40B, "DeviceSettingDescription"},
    {0xA40C, "SubjectDistanceRange", "0:Unknown,1:Macro,2:Close view,3:Distant view"},
    {0xA420, "ImageUniqueID", "0:Close view,1:Distant view"},
};

// The QString rows, plus a hash from tag number to row index. If a tag number appeared twice,
// insert would keep the later row. The rows are never changed after construction, so pointers
// handed out by TagTable and FindTagRow stay valid for the whole program.
struct TTagTableData {
  QVector<TTagEntry> rows;
  QHash<int, int> byTag;
  TTagTableData() {
    rows.reserve(TAG_TABLE_COUNT);
    for (const TTagRow& r : kTagRows) {
      TTagEntry e;
      e.Tag = r.Tag;
      e.Name = QString::fromUtf8(r.Name);
      e.Code = QString::fromUtf8(r.Code);
      e.FormatS = QString::fromUtf8(r.FormatS);
      e.CallBack = r.CallBack;
      byTag.insert(r.Tag, rows.size());
      rows.append(e);
    }
  }
};

// Built on the first call; initialization of a function-local static happens once even with
// concurrent callers.
const TTagTableData& tableData() {
  static const TTagTableData data;
  return data;
}

// Every conversion of file bytes to text in this file goes through this one decoder.
QString Bytes(const QByteArray& ABytes) { return textcodec::Decode(ABytes); }

// The message follows the runtime's integer-conversion error, so error attributes read as
// "EConvertError : 'x' is not a valid integer value".
EPhotoError ConvertError(const QString& AText) {
  return EPhotoError(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid integer value").arg(AText));
}

// Decimal, or "$" and hexadecimal, as the runtime's integer conversion reads it.
qint32 StrToInt(const QString& AText) {
  bool ok = false;
  // Parsed as 64-bit so that values outside the 32-bit range throw instead of wrapping. For
  // example, "$10" gives 16, while "4294967296" and the empty text throw.
  const qint64 v = AText.startsWith(QLatin1Char('$')) ? AText.mid(1).toLongLong(&ok, 16) : AText.toLongLong(&ok, 10);
  if (!ok || v < INT32_MIN || v > INT32_MAX) throw ConvertError(AText);
  return qint32(v);
}

// The value is FMT_UNDEFINED, so the walker passes it as quoted text cut at the first zero byte.
// The quotes and any other characters fall outside 1..6 and are skipped. For example, bytes
// 1,2,3,0 give "YCbCr".
QString ComponentsCallBack(const QString& AText) {
  // The four bytes name the channels in their order: 1 Y, 2 Cb, 3 Cr, 4 R, 5 G, 6 B.
  static const char* const kNames[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
  QString out;
  for (const QChar c : AText) {
    const ushort u = c.unicode();
    if (u >= 1 && u <= 6) out += QLatin1String(kNames[u]);
  }
  return out;
}

// Receives "num/den" from FormatNumber. With several values, section keeps only the text before
// the first comma as the first denominator. The exposure time is 2^-(num/den): "8/1" gives 1/256
// and so "1/256 sec", while "-1/1" gives 2 and so "2.0 sec". Unparsable text, a zero denominator
// or a non-finite result returns the input unchanged.
QString ShutterSpeedCallBack(const QString& AText) {
  // "num/den" of the APEX shutter speed, shown as the exposure time.
  const int slash = AText.indexOf(QLatin1Char('/'));
  if (slash < 0) return AText;
  bool okN = false, okD = false;
  const double num = AText.left(slash).toDouble(&okN);
  const double den = AText.mid(slash + 1).section(QLatin1Char(','), 0, 0).toDouble(&okD);
  if (!okN || !okD || den == 0) return AText;
  const double t = std::pow(2.0, -(num / den));
  if (!std::isfinite(t) || t <= 0) return AText;
  if (t >= 1) return QString::asprintf("%0.1f sec", t);
  return QStringLiteral("1/%1 sec").arg(QString::number(1 / t, 'f', 0));
}

// Pairs of values form one character, low byte first. A zero pair ends the text, and an unpaired
// last value is ignored. For example, "72, 0, 105, 0" gives "Hi".
QString WideTextCallBack(const QString& AText) {
  // The value text lists the bytes of a little-endian UTF-16 text.
  const QStringList parts = AText.split(QStringLiteral(", "));
  QString out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const ushort u = ushort((parts[i].toUInt() & 0xFF) | ((parts[i + 1].toUInt() & 0xFF) << 8));
    if (u == 0) break;
    out += QChar(u);
  }
  return out;
}

}  // namespace

// Indexed by the TIFF type number; RATIONAL (5) takes 8 bytes. ProcessExifDir skips any entry
// whose byte count comes out 0, which includes every unknown type.
int BytesPerFormat(int AFormat) {
  static const int kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return AFormat >= 0 && AFormat <= 12 ? kSizes[AFormat] : 0;
}

// Points at the first of the TAG_TABLE_COUNT rows of the static table.
const TTagEntry* TagTable() { return tableData().rows.constData(); }

// One hash lookup; the returned pointer is into the static rows and must not be freed.
const TTagEntry* FindTagRow(int ATag) {
  const TTagTableData& d = tableData();
  const auto it = d.byTag.constFind(ATag);
  return it == d.byTag.constEnd() ? nullptr : &d.rows[*it];
}

// The commas on both sides let the first pair match and stop "1:" from matching inside "11:". For
// example, list "0:Auto,1:Manual" and value "1" become ",0:Auto,1:Manual," and ",1:". The key is
// found at 7, the text starts at 10, the next comma is at 16, and the result is "Manual".
QString DecodeField(const QString& AList, const QString& AValue) {
  const QString list = QLatin1Char(',') + AList + QLatin1Char(',');
  const QString key = QLatin1Char(',') + AValue + QLatin1Char(':');
  const int p = list.indexOf(key);
  if (p < 0) return QString();
  const int start = p + key.size();
  const int end = list.indexOf(QLatin1Char(','), start);
  return list.mid(start, end - start);
}

// StrToInt throws EConvertError when the text is not one integer, such as a multi-value list. Bit
// 0 tells whether the flash fired, bits 1–2 give the return light, bits 3–4 the mode, and bits 5
// and 6 are flags. For example, 0x19 gives "On, auto mode".
QString FlashCallBack(const QString& AText) {
  const qint32 v = StrToInt(AText);
  QString s = (v & 1) ? QStringLiteral("On") : QStringLiteral("Off");
  switch (v & 6) {
    case 2: s += QStringLiteral(", UNKNOWN"); break;
    case 4: s += QStringLiteral(", no strobe return"); break;
    case 6: s += QStringLiteral(", strobe return"); break;
  }
  switch (v & 0x18) {
    case 0x08: s += QStringLiteral(", forced"); break;
    case 0x10: s += QStringLiteral(", surpressed"); break;
    case 0x18: s += QStringLiteral(", auto mode"); break;
  }
  if (v & 0x20) s += QStringLiteral(", no flash function");
  if (v & 0x40) s += QStringLiteral(", red-eye reduction");
  return s;
}

// For UserComment (0x9286), ProcessExifDir overwrites this result with UserCommentText decoded
// from the raw bytes.
QString ExtractComment(const QString& AText) { return AText.mid(8); }

// The first 8 bytes are the character code and are never part of the text. For example,
// "UNICODE\0" followed by 00 48 00 69 in Motorola order gives "Hi".
QString UserCommentText(const QByteArray& ARaw, bool AMotorolaOrder) {
  const QByteArray body = ARaw.mid(8);
  if (!ARaw.startsWith(QByteArray("UNICODE\0", 8))) return Bytes(body);
  // UTF-16 in the byte order of the file, as the standard and today's tools
  // write it; an odd last byte is no character.
  QString out;
  // Half the body size, because each character takes two bytes.
  out.reserve(body.size() / 2);
  const auto* p = reinterpret_cast<const uchar*>(body.constData());
  for (int i = 0; i + 1 < body.size(); i += 2)
    out += QChar(AMotorolaOrder ? ushort(p[i] << 8 | p[i + 1]) : ushort(p[i + 1] << 8 | p[i]));
  // A surrogate without its partner would not survive the trip to UTF-8.
  for (int i = 0; i < out.size(); ++i) {
    // A valid high-low pair is kept and skipped over as a whole.
    if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      ++i;
    } else if (out[i].isSurrogate()) {
      // A lone surrogate is replaced by U+FFFD.
      out[i] = QChar::ReplacementCharacter;
    }
  }
  return out;
}

// ---------------------------------------------------------------- tEndInd

quint32 tEndInd::Get16u(qint64 APos) const {
  // APos counts from 1, so the second byte at APos+1 may be at most size. With 10 bytes, position
  // 9 reads bytes 9 and 10, and position 10 gives 0. Returning 0 makes a directory count read past
  // the end mean an empty directory.
  if (APos < 1 || APos + 1 > llData.size()) return 0;
  const auto* p = reinterpret_cast<const uchar*>(llData.constData()) + (APos - 1);
  return MotorolaOrder ? quint32(p[0]) << 8 | p[1] : quint32(p[1]) << 8 | p[0];
}

// Four bytes at APos..APos+3 (counted from 1), so the last valid position is size−3.
quint32 tEndInd::Get32u(qint64 APos) const {
  if (APos < 1 || APos + 3 > llData.size()) return 0;
  const auto* p = reinterpret_cast<const uchar*>(llData.constData()) + (APos - 1);
  if (MotorolaOrder) return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
  return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// ---------------------------------------------------------------- walker

TImageInfo::TImageInfo(TimgData* AParent) : parent(AParent) {
  // Copies the parent's settings at construction, so TiffFmt must be set on the parent before the
  // walker is made, as ReadTiffSections does.
  if (AParent) {
    BuildList = AParent->BuildList;
    TiffFmt = AParent->TiffFmt;
  }
}

// Bytes are shifted in most significant first, in the file's order. For example, 01 00 gives 1 in
// "II" order and 256 in "MM" order. With more than 4 bytes, only the last 4 shifted in survive the
// shifting.
qint32 TImageInfo::CvtInt(const QByteArray& ABytes) const {
  quint32 v = 0;
  const auto* p = reinterpret_cast<const uchar*>(ABytes.constData());
  const int n = ABytes.size();
  if (MotorolaOrder) {
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return qint32(v);
}

// Integer types are read as one number from every byte passed in, so callers pass one value's
// bytes when they want a single value, as ExifOrientation does.
double TImageInfo::GetNumber(const QByteArray& ARaw, int AFormat) const {
  switch (AFormat) {
    case FMT_BYTE:
    case FMT_USHORT:
    case FMT_ULONG:
    case FMT_SBYTE:
    case FMT_SSHORT:
    case FMT_SLONG:
      return CvtInt(ARaw);
    case FMT_URATIONAL:
    case FMT_SRATIONAL: {
      // Only the first 8 bytes count: numerator first, then denominator. For example, 28/10 gives
      // 2.8, and a zero denominator gives 0.
      const qint32 den = CvtInt(ARaw.mid(4, 4));
      if (den == 0) return 0;
      return double(CvtInt(ARaw.left(4))) / den;
    }
    case FMT_SINGLE: {
      if (ARaw.size() < 4) return 0;
      // The four bytes, put in the file's byte order, are reinterpreted as an IEEE single.
      const quint32 bits = quint32(CvtInt(ARaw.left(4)));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case FMT_DOUBLE: {
      if (ARaw.size() < 8) return 0;
      // In "MM" order the first four bytes are the high half; in "II" order they are the low half.
      const quint64 lo = quint32(CvtInt(MotorolaOrder ? ARaw.mid(4, 4) : ARaw.left(4)));
      const quint64 hi = quint32(CvtInt(MotorolaOrder ? ARaw.left(4) : ARaw.mid(4, 4)));
      const quint64 bits = (hi << 32) | lo;
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default:
      return 0;
  }
}

QString TImageInfo::FormatNumber(const QByteArray& ARaw, int AFormat, const QString& AFormatS,
                                 const QString& ACode) const {
  const int size = BytesPerFormat(AFormat);
  // An unknown type lists as "0" without reading any bytes.
  if (size == 0) return QStringLiteral("0");
  QStringList parts;
  // At most 8 values are listed. Bytes left over from a partial value at the end are ignored.
  const int count = std::min(8, int(ARaw.size() / size));
  for (int i = 0; i < count; ++i) {
    const QByteArray one = ARaw.mid(i * size, size);
    switch (AFormat) {
      case FMT_BYTE:
      case FMT_USHORT:
      case FMT_ULONG:
      case FMT_SBYTE:
      case FMT_SSHORT:
      case FMT_SLONG: {
        const QString dec = QString::number(CvtInt(one));
        // An integer is looked up in the row's Code list when it has one; a value the list does
        // not name yields an empty part.
        parts << (ACode.isEmpty() ? dec : DecodeField(ACode, dec));
        break;
      }
      case FMT_URATIONAL:
      case FMT_SRATIONAL:
        // Numerator and denominator are shown as read, without reducing. For example, 50/1 stays
        // "50/1".
        parts << QStringLiteral("%1/%2").arg(CvtInt(one.left(4))).arg(CvtInt(one.mid(4, 4)));
        break;
      case FMT_SINGLE:
      case FMT_DOUBLE:
        parts << QStringLiteral("-9999.99");
        break;
      default:
        parts << QStringLiteral("?");
    }
  }
  QString text = parts.join(QStringLiteral(", "));
  // "%s" gets the whole joined text, as in "1/250 sec". Every other format in the table takes one
  // double, which GetNumber computes from the raw bytes; for example, "%5.2f mm" with 50/1 gives
  // "50.00 mm".
  if (!AFormatS.isEmpty()) {
    // The formats come from the tag table only, never from the file.
    if (AFormatS.contains(QLatin1String("%s")))
      text = QString(AFormatS).replace(QLatin1String("%s"), text);
    else
      text = QString::asprintf(AFormatS.toLatin1().constData(), GetNumber(ARaw, AFormat));
  }
  return text;
}

void TImageInfo::append(const TTagEntry& AEntry) {
  // QString holds two bytes per character, hence the doubled text size. For example, 100 raw bytes
  // and a 40-character text cost 64+100+80=244.
  const qint64 cost = kEntryCost + AEntry.Size + qint64(AEntry.Data.size()) * 2;
  // Once an entry would pass the budget, FFull stops every later append and every loop in
  // ProcessExifDir, including the recursive ones.
  if (FListed + cost > kMaxListedBytes) {
    FFull = true;
    return;
  }
  FListed += cost;
  FITagArray.append(AEntry);
  FITagCount = FITagArray.size();
}

void TImageInfo::ProcessExifDir(qint64 ADirStart, qint64 AOffsetBase, int ATagType) {
  if (FFull) return;
  const qint64 len = llData.size();
  if (ADirStart < 1 || ADirStart + 1 > len) return;
  const qint64 count = Get16u(ADirStart);
  // Needs the 2-byte count and all 12-byte entries inside the data. For example, start 17 with 10
  // entries needs at least 138 bytes. A directory that does not fit is dropped whole.
  if (ADirStart + 2 + 12 * count - 1 > len) return;

  for (qint64 k = 0; k < count && !FFull; ++k) {
    // Each entry holds tag (2 bytes), type (2), component count (4), then the value itself or its
    // offset (4).
    const qint64 entry = ADirStart + 2 + 12 * k;
    const int tag = int(Get16u(entry));
    const int format = int(Get16u(entry + 2));
    const qint64 components = Get32u(entry + 4);
    // The count is up to 2^32−1 and the type size up to 8, so the product fits in qint64.
    const qint64 byteCount = components * BytesPerFormat(format);
    if (byteCount == 0) continue;
    const TTagEntry* row = FindTagRow(tag);
    // Tags the table does not know are never listed nor followed.
    if (!row) continue;
    // A value of up to 4 bytes sits in the entry itself; a longer one is at the offset, counted
    // from AOffsetBase.
    const qint64 valuePos = byteCount <= 4 ? entry + 8 : AOffsetBase + qint64(Get32u(entry + 8));
    if (valuePos < 1 || valuePos > len) continue;  // the value lies outside the segment
    // A value running past the end is cut to the bytes present, so the text and Size describe only
    // those bytes.
    const qint64 size = std::min(byteCount, len - valuePos + 1);
    const QByteArray raw = llData.mid(int(valuePos - 1), int(size));

    QString text;
    if (format == FMT_STRING) {
      // The last byte is dropped as the string's terminator.
      text = Bytes(raw.left(raw.size() - 1));
    } else if (format == FMT_UNDEFINED) {
      const int zero = raw.indexOf('\0');
      // Shown in quotes and cut at the first zero byte.
      text = QLatin1Char('"') + Bytes(zero < 0 ? raw : raw.left(zero)) + QLatin1Char('"');
    } else {
      text = FormatNumber(raw, format, row->FormatS, row->Code);
    }
    if (row->CallBack) {
      text = row->CallBack(text);
    } else {
      // Text without a callback is capped at 50 characters, and control characters become '.', so
      // binary values do not break the list.
      text = text.left(50);
      for (QChar& c : text)
        if (c.unicode() < 32) c = QLatin1Char('.');
    }
    if (tag == 0x9286) {
      // Without the 8-byte character code. The comment has no terminator of
      // its own: padding zeros and blanks go with the trimming, so the last
      // character of an unpadded comment stays.
      text = delphi::Trim(UserCommentText(raw, MotorolaOrder));
    }

    // SubIFDs, ExifOffset and Interoperability pointers are followed through their first 32-bit
    // value, relative to the same base. The sub-directory's tags are appended before the pointer
    // entry itself. The count is shared by the whole file, which bounds directories that re-enter
    // each other.
    if (tag == 0x014A || tag == 0x8769 || tag == 0xA005) {
      if (FPointers < MaxDirPointers) {
        ++FPointers;
        try {
          ProcessExifDir(AOffsetBase + qint64(Get32u(valuePos)), AOffsetBase, ATagType);
        } catch (const EPhotoError&) {
          // A damaged sub-directory loses its own tags only.
        }
      }
    }

    // The copy brings name, Code, FormatS and callback from the table; the remaining fields are
    // the ones found in this file.
    TTagEntry e = *row;
    e.Data = text;
    e.Raw = raw;
    e.Size = raw.size();
    e.PRaw = int(valuePos);
    e.TType = quint16(format);
    append(e);
  }
}

// ---------------------------------------------------------------- file

TimgData::TimgData(int ABuildCode) : BuildList(ABuildCode) {}

TimgData::~TimgData() = default;

// Clears every reading so the object can take another file; the walker and the IPTC object are
// destroyed with it.
void TimgData::reset() {
  sections.clear();
  SectionCnt = 0;
  ExifSegment = IPTCSegment = CommentSegment = HeaderSegment = -1;
  TiffFmt = false;
  MotorolaOrder = false;
  llData.clear();
  ExifObj.reset();
  IptcObj.reset();
}

QByteArray TimgData::SegmentData(int ASegment) const {
  // An index of −1, which marks a segment that was not found, gives an empty array.
  return ASegment >= 0 && ASegment < sections.size() ? sections[ASegment].Data : QByteArray();
}

// The reader is chosen by extension only, compared in lower case; the content is never sniffed.
// The catch turns any exception, such as a failing callback in the top directory, into false.
bool TimgData::ProcessFile(const QString& AFileName) {
  reset();
  Filename = AFileName;
  try {
    QFileInfo fi(AFileName);
    if (!fi.exists() || !fi.isFile()) return false;
    const QString ext = delphi::LowerCase(fi.suffix());
    const bool jpeg = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe");
    const bool tiff = ext == QLatin1String("tif") || ext == QLatin1String("tiff") || ext == QLatin1String("nef");
    if (!jpeg && !tiff) return false;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return jpeg ? ReadJpegSections(f) : ReadTiffSections(f);
  } catch (...) {
    return false;
  }
}

bool TimgData::ReadJpegSections(QIODevice& AFile) {
  char a = 0, b = 0;
  // The file must begin with the JPEG start marker FF D8.
  if (!AFile.getChar(&a) || !AFile.getChar(&b) || uchar(a) != 0xFF || uchar(b) != 0xD8) return false;
  auto found = [this] { return ExifSegment >= 0 || IPTCSegment >= 0 || CommentSegment >= 0; };

  while (SectionCnt < MaxSections) {
    char c = 0;
    int marker = -1;
    // Bytes are skipped up to the first one that is not 0xFF, and that byte is taken as the
    // marker.
    while (AFile.getChar(&c)) {
      if (uchar(c) != 0xFF) {
        marker = uchar(c);
        break;
      }
    }
    if (marker < 0) break;  // end of the file
    ++SectionCnt;
    char hi = 0, lo = 0;
    if (!AFile.getChar(&hi) || !AFile.getChar(&lo)) break;
    // Big-endian length that includes its own two bytes, so 2 means an empty payload.
    const int length = int(uchar(hi)) << 8 | uchar(lo);
    if (length < 2) continue;
    TSection s;
    s.Marker = marker;
    s.Size = length;
    s.Data.resize(length);
    s.Data[0] = hi;
    s.Data[1] = lo;
    // On a short read the section is dropped; the next pass reads at the end of the file and stops
    // the loop.
    if (AFile.read(s.Data.data() + 2, length - 2) != length - 2) continue;

    // Taken before this section is handled. When five sections have passed without EXIF, IPTC or
    // comment, reading stops, and the fifth section itself is not examined.
    const bool hadMetadata = found();
    if (SectionCnt == 5 && !hadMetadata) break;

    // End of image, or start of scan data; no metadata follows that this reader looks at.
    if (marker == 0xD9 || marker == 0xDA) break;
    if (marker == 0xE1) {
      // APP1 also carries XMP packets, which many tools place before the
      // EXIF block: only a section with the EXIF header is taken, and the
      // search goes on past any other.
      const bool exifHeader = s.Data.size() >= 7 && std::memcmp(s.Data.constData() + 2, "Exif\0", 5) == 0;
      // Only the first EXIF-headed APP1 within the first five sections is kept and walked; other
      // APP1 sections are never stored.
      if (SectionCnt <= 5 && ExifSegment < 0 && exifHeader) {
        sections.append(s);
        ExifSegment = sections.size() - 1;
        ProcessEXIF();
      } else if (ExifSegment >= 0) {
        --SectionCnt;  // further APP1 sections (XMP...) do not count
      }
      continue;
    }
    sections.append(s);
    const int index = sections.size() - 1;
    if (marker == 0xED) {
      // Only the first APP13 section becomes the IPTC segment, and the IPTC object receives this
      // TimgData.
      if (IPTCSegment < 0) {
        IPTCSegment = index;
        IptcObj = std::make_unique<dIPTC::TIPTCdata>(this);
      }
    } else if (marker == 0xFE) {
      // A later comment or APP0 section replaces the earlier index.
      CommentSegment = index;
    } else if (marker == 0xE0) {
      HeaderSegment = index;
    }
  }
  return found();
}

void TimgData::ProcessEXIF() {
  ExifObj = std::make_unique<TImageInfo>(this);
  TImageInfo& w = *ExifObj;
  w.llData = SegmentData(ExifSegment);
  const QByteArray& d = w.llData;
  // "Exif" and a zero byte after the two length bytes, then the byte order.
  if (d.size() < 16 || std::memcmp(d.constData() + 2, "Exif\0", 5) != 0) return;
  // Bytes 0–1 are the length and 2–7 are "Exif" with padding, so the TIFF header starts at byte 8,
  // which is position 9. An unknown order leaves the walker with no tags.
  if (d.mid(8, 2) == "MM")
    w.MotorolaOrder = true;
  else if (d.mid(8, 2) == "II")
    w.MotorolaOrder = false;
  else
    return;
  MotorolaOrder = w.MotorolaOrder;
  // Position 13 covers bytes 12–15: the offset of the first directory from the TIFF header. Offset
  // o is therefore at position 9+o. Offset 0 falls back to 17, just past the 8-byte header, the
  // same place that offset 8 gives.
  const qint64 offset = w.Get32u(13);
  const qint64 dirStart = offset == 0 ? 17 : offset + 9;
  w.ProcessExifDir(dirStart, 9, 0);
}

bool TimgData::ReadTiffSections(QIODevice& AFile) {
  // Unlike a JPEG section, this section's data has no length bytes in front.
  const QByteArray order = AFile.read(2);
  if (order == "MM")
    MotorolaOrder = true;
  else if (order == "II")
    MotorolaOrder = false;
  else
    return false;
  TiffFmt = true;
  // Skips the magic number and the first-directory offset; the directory is assumed to follow the
  // header.
  AFile.read(6);
  TSection s;
  s.Data = AFile.read(TiffReadLimit);
  s.Size = s.Data.size();
  sections.append(s);
  ExifSegment = sections.size() - 1;
  ExifObj = std::make_unique<TImageInfo>(this);
  ExifObj->MotorolaOrder = MotorolaOrder;
  ExifObj->llData = s.Data;
  // The first directory is taken right after the 8-byte header; offsets are
  // file offsets, and the data starts at file offset 8.
  ExifObj->ProcessExifDir(1, -7, 0);
  // True even when the walk found no tags.
  return true;
}

int ExifOrientation(const QString& AFileName) {
  TimgData data;
  // Any failure to read gives the default orientation 1.
  if (!data.ProcessFile(AFileName) || !data.ExifObj) return 1;
  // The main picture's directory is walked first; a thumbnail directory
  // that carries the tag as well comes after it.
  for (const TTagEntry& e : data.ExifObj->FITagArray) {
    if (e.Tag != 0x0112) continue;
    // Only the first value's bytes are read, for example 2 bytes for a SHORT, so a multi-value
    // entry still gives one number.
    const int value = int(data.ExifObj->GetNumber(e.Raw.left(BytesPerFormat(e.TType)), e.TType));
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace dEXIF
