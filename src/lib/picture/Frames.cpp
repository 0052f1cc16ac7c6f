/*
 * Reads frame settings files, keeps the valid frames in a sorted list, and paints a frame's
 * picture around a picture. LoadFrames passes every ".ini" file of the frames folder to
 * IU_ReadFrameSettings and keeps the valid ones under their display name. GetFrameSetting loads a
 * frame's picture the first time it is asked for. UI_SetPictureFrame has PaintFrame copy that
 * picture's corners and repeated edge pieces through PaintPiece, which writes pixels with
 * TPixelWriter. UI_SetForeground lays one picture over another, skipping a mask colour.
 */
#include "lib/picture/Frames.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/picture/ImageUtils.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "lib/forms/KnowMsg.h"

const QString FRAME_INFORMATION_SECTION = QStringLiteral("INFORMATION");
const QString FRAME_SETTING_SECTION = QStringLiteral("SETTING");
const QString FRAME_COLOR_SECTION = QStringLiteral("COLOR");

namespace {

constexpr int FRAME_INVALID_TEXT = 1136;
constexpr int FRAME_INVALID_MSG_KEY = 0x9000041;
const QString FRAME_SETTINGS_EXT = QStringLiteral(".ini");
const QString FRAME_PICTURE_EXT = QStringLiteral(".bmp");

// A colour value (red in the low byte) as the RGB of a pixel.
QRgb PixelOf(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Six hexadecimal digits red, green, blue; a pair that is not hexadecimal
// (or missing) counts as 0.
TColor ParseRgbHex(const QString& AText) {
  // Reads two hex digits at offset at. Example: "FF8000" gives red 0xFF, green 0x80 and blue 0,
  // packed as 0x0080FF with red in the low byte.
  auto pair = [&](int at) {
    bool ok = false;
    const int v = AText.mid(at, 2).toInt(&ok, 16);
    return ok ? (v & 0xFF) : 0;
  };
  return TColor(pair(0) | (pair(2) << 8) | (pair(4) << 16));
}

// The frame code is the file name without its last extension or any trailing dots, upper-cased:
// "gold.frame.ini" gives "GOLD.FRAME" and "gold..ini" gives "GOLD".
QString FrameCodeOf(const QString& AFileName) {
  QString name = QFileInfo(AFileName).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  while (name.endsWith(QLatin1Char('.'))) name.chop(1);
  return delphi::UpperCase(name);
}

// Writes pixels into a picture of any of the depths a framed picture has.
class TPixelWriter {
 public:
  // Picks a write path once from the format, so that Put does not test the format for each pixel.
  explicit TPixelWriter(QImage& AImage) : FImage(AImage) {
    switch (AImage.format()) {
      case QImage::Format_RGB32:
      case QImage::Format_ARGB32:
      case QImage::Format_ARGB32_Premultiplied:
        FKind = kRgb32;
        break;
      case QImage::Format_BGR888:
        FKind = kBgr24;
        break;
      case QImage::Format_RGB888:
        FKind = kRgb24;
        break;
      default:
        FKind = kOther;
    }
  }
  // True for 32-bit and 24-bit layouts, which Put writes straight into the scan line.
  bool Direct() const { return FKind != kOther; }
  void Put(int x, int y, QRgb c) {
    uchar* line = FImage.scanLine(y);
    switch (FKind) {
      case kRgb32:
        // The alpha byte is forced opaque.
        reinterpret_cast<QRgb*>(line)[x] = c | 0xFF000000u;
        break;
      case kBgr24:
        // BGR888 stores blue first; RGB888 below stores red first.
        line[x * 3] = uchar(qBlue(c));
        line[x * 3 + 1] = uchar(qGreen(c));
        line[x * 3 + 2] = uchar(qRed(c));
        break;
      case kRgb24:
        line[x * 3] = uchar(qRed(c));
        line[x * 3 + 1] = uchar(qGreen(c));
        line[x * 3 + 2] = uchar(qBlue(c));
        break;
      case kOther:
        // Any other format goes through setPixel, one call per pixel.
        FImage.setPixel(x, y, c | 0xFF000000u);
        break;
    }
  }

 private:
  enum TKind { kRgb32, kBgr24, kRgb24, kOther };
  QImage& FImage;
  TKind FKind = kOther;
};

// One piece: the source rectangle of the frame picture (32 bits) stretched
// without smoothing onto the destination rectangle of the picture, where the
// source is not of the transparent colour. Right and bottom are excluded.
// Destination pixels outside the picture, and those whose source pixel lies
// outside the frame picture, are left alone.
void PaintPiece(TPixelWriter& P, int PW, int PH, const QImage& G, const TRect& dst, const TRect& src,
                QRgb transparent) {
  // Nearest-neighbour stretch: each destination row and column picks its source by dy * sh / dh,
  // computed in 64 bits. Example: dh = 10, sh = 5 gives source offsets 0, 0, 1, 1, 2 and so on.
  const int dw = dst.Right - dst.Left, dh = dst.Bottom - dst.Top;
  const int sw = src.Right - src.Left, sh = src.Bottom - src.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int GW = G.width(), GH = G.height();
  for (int dy = 0; dy < dh; ++dy) {
    const int py = dst.Top + dy;
    if (py < 0 || py >= PH) continue;
    const int sy = src.Top + int(qint64(dy) * sh / dh);
    if (sy < 0 || sy >= GH) continue;
    const QRgb* gline = reinterpret_cast<const QRgb*>(G.constScanLine(sy));
    for (int dx = 0; dx < dw; ++dx) {
      const int px = dst.Left + dx;
      if (px < 0 || px >= PW) continue;
      const int sx = src.Left + int(qint64(dx) * sw / dw);
      if (sx < 0 || sx >= GW) continue;
      // Colours are compared without the alpha byte, so a glyph pixel's alpha never stops it
      // matching the transparent colour.
      const QRgb c = gline[sx] & 0x00FFFFFFu;
      if (c == (transparent & 0x00FFFFFFu)) continue;
      P.Put(px, py, c);
    }
  }
}

// Paints the corners first, then the left and right edges, then the top and bottom edges; later
// pieces overwrite earlier ones where they overlap.
void PaintFrame(QImage& APicture, const TPictFrameSetting& S, const QImage& G) {
  TPixelWriter P(APicture);
  const int PW = APicture.width(), PH = APicture.height();
  const int GW = G.width(), GH = G.height();
  const int C = S.CornerRadial, HW = S.HorizontalWidth, HL = S.HorizontalLine;
  const int VH = S.VerticalHeight, VL = S.VerticalLine;
  const QRgb T = PixelOf(S.TransparentColor);
  auto piece = [&](const TRect& d, const TRect& s) { PaintPiece(P, PW, PH, G, d, s, T); };

  // Corners.
  piece(Rect(0, 0, C, C), Rect(0, 0, C, C));
  // Each corner is taken from the matching corner of the frame picture, whatever the two pictures'
  // sizes.
  piece(Rect(PW - C, 0, PW, C), Rect(GW - C, 0, GW, C));
  piece(Rect(PW - C, PH - C, PW, PH), Rect(GW - C, GH - C, GW, GH));
  piece(Rect(0, PH - C, C, PH), Rect(0, GH - C, C, GH));

  // Left and right edges.
  {
    // n whole pieces of VH rows fit between the corners; start centres them, and rest is the
    // leftover height. Example: PH = 100, C = 10, VH = 20 gives n = 4, start = 10 and rest = 0.
    const int n = (PH - 2 * C) / VH;
    const int start = PH / 2 - (n * VH) / 2;
    const int rest = PH - (n * VH + 2 * C);
    auto fillerRow = [&](int y) {
      piece(Rect(0, y, C, y + 1), Rect(0, VL, C, VL + 1));
      piece(Rect(PW - C, y, PW, y + 1), Rect(GW - C, VL, GW, VL + 1));
    };
    // Filler rows grow inward from each corner, one row past half the gap, before the pieces are
    // drawn, so the pieces cover any overlap. With rest = 0 this fills rows 9 and 10, and 90 and
    // 89.
    for (int k = 0; k <= rest / 2 + 1; ++k) {
      fillerRow(C - 1 + k);
      fillerRow(PH - C - k);
    }
    // The repeated piece comes from the frame picture's vertical middle; with an odd VH it spans
    // VH - 1 source rows stretched to VH. Example: GH = 100, VH = 21 gives rows 40 to 60.
    const int srcTop = GH / 2 - VH / 2, srcBottom = GH / 2 + VH / 2;
    for (int i = 0; i < n; ++i) {
      const int y = start + i * VH;
      piece(Rect(0, y, C, y + VH), Rect(0, srcTop, C, srcBottom));
      piece(Rect(PW - C, y, PW, y + VH), Rect(GW - C, srcTop, GW, srcBottom));
    }
    // On an odd height with an even count, the middle row is painted with filler after the pieces.
    if (PH % 2 == 1 && n % 2 == 0) fillerRow(PH / 2);
  }

  // Top and bottom edges.
  {
    // The same layout across the width, using HW pieces and the filler column HL.
    const int n = (PW - 2 * C) / HW;
    const int start = PW / 2 - (n * HW) / 2;
    const int rest = PW - (n * HW + 2 * C);
    auto fillerColumn = [&](int x) {
      piece(Rect(x, 0, x + 1, C), Rect(HL, 0, HL + 1, C));
      piece(Rect(x, PH - C, x + 1, PH), Rect(HL, GH - C, HL + 1, GH));
    };
    for (int k = 0; k <= rest / 2 + 1; ++k) {
      fillerColumn(C - 1 + k);
      fillerColumn(PW - C - k);
    }
    const int srcLeft = GW / 2 - HW / 2, srcRight = GW / 2 + HW / 2;
    for (int i = 0; i < n; ++i) {
      const int x = start + i * HW;
      piece(Rect(x, 0, x + HW, C), Rect(srcLeft, 0, srcRight, C));
      piece(Rect(x, PH - C, x + HW, PH), Rect(srcLeft, GH - C, srcRight, GH));
    }
    if (PW % 2 == 1 && n % 2 == 0) fillerColumn(PW / 2);
  }
}

}  // namespace

// ------------------------------------------------------------ settings

bool IU_ReadFrameSettings(const QString& AFileName, TPictFrameSetting& ASettings) {
  // Name and Glyph are set first; every field is filled even when the function returns false.
  ASettings.Name = FrameCodeOf(AFileName);
  ASettings.Glyph = QImage();

  const TIniFile ini(AFileName);
  ASettings.EnglishName = ini.ReadString(FRAME_INFORMATION_SECTION, QStringLiteral("EnglishName"), QStringLiteral("???"));
  ASettings.FrenchName = ini.ReadString(FRAME_INFORMATION_SECTION, QStringLiteral("FrenchName"), QStringLiteral("???"));
  ASettings.CornerRadial = ini.ReadInteger(FRAME_SETTING_SECTION, QStringLiteral("CornerRadial"), 0);
  ASettings.HorizontalWidth = ini.ReadInteger(FRAME_SETTING_SECTION, QStringLiteral("HorizontalWidth"), 0);
  ASettings.HorizontalLine = ini.ReadInteger(FRAME_SETTING_SECTION, QStringLiteral("HorizontalLine"), 0);
  ASettings.VerticalHeight = ini.ReadInteger(FRAME_SETTING_SECTION, QStringLiteral("VerticalHeight"), 0);
  ASettings.VerticalLine = ini.ReadInteger(FRAME_SETTING_SECTION, QStringLiteral("VerticalLine"), 0);
  // Written as six hex digits RRGGBB; the default is black.
  ASettings.TransparentColor =
      ParseRgbHex(ini.ReadString(FRAME_SETTING_SECTION, QStringLiteral("TransparentColor"), QStringLiteral("000000")));
  // The [COLOR] values are read as plain integers; -1 marks one that is missing, which the check
  // below refuses.
  ASettings.BorderColor = ini.ReadInteger(FRAME_COLOR_SECTION, QStringLiteral("Border"), -1);
  ASettings.DropColor = ini.ReadInteger(FRAME_COLOR_SECTION, QStringLiteral("Drop"), -1);
  ASettings.CaptionTitleColor = ini.ReadInteger(FRAME_COLOR_SECTION, QStringLiteral("CaptionTitle"), -1);
  ASettings.CaptionValueColor = ini.ReadInteger(FRAME_COLOR_SECTION, QStringLiteral("CaptionValue"), -1);
  ASettings.DescriptionColor = ini.ReadInteger(FRAME_COLOR_SECTION, QStringLiteral("Description"), -1);

  const QFileInfo settingsFile(AFileName);
  QString base = settingsFile.fileName();
  const int dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) base.truncate(dot);
  // The picture must be the settings file's base name plus ".bmp" in the same folder, looked up
  // through FindNameNoCase.
  const bool pictureExists =
      QFileInfo(FindNameNoCase(settingsFile.absolutePath(), base + FRAME_PICTURE_EXT)).isFile();

  const TPictFrameSetting& s = ASettings;
  // Requiring the corner to be smaller than VerticalLine and HorizontalLine keeps the filler row
  // and column outside the corner squares of the frame picture.
  return pictureExists && !s.FrenchName.isEmpty() && !s.EnglishName.isEmpty() && s.CornerRadial > 0 &&
         s.HorizontalWidth > 0 && s.HorizontalLine > 0 && s.VerticalHeight > 0 && s.VerticalLine > 0 &&
         s.CornerRadial < s.VerticalLine && s.CornerRadial < s.HorizontalLine && s.BorderColor != -1 &&
         s.DropColor != -1 && s.CaptionTitleColor != -1 && s.CaptionValueColor != -1 && s.DescriptionColor != -1;
}

// ------------------------------------------------------------ drawing

bool UI_SetPictureFrame(QImage& APicture, const TPictFrameSetting* ASettings) {
  // A frame whose picture was never loaded (see GetFrameSetting) draws nothing.
  if (!ASettings || ASettings->Glyph.isNull() || APicture.isNull()) return false;
  const int C = ASettings->CornerRadial;
  // Zero-sized pieces would divide by zero; nothing sensible can be drawn.
  if (C <= 0 || ASettings->HorizontalWidth <= 0 || ASettings->VerticalHeight <= 0) return false;
  if (APicture.height() < 2 * C || APicture.width() < 2 * C) return false;

  // PaintPiece reads the frame picture as four-byte pixels, so any other layout is converted.
  const QImage G = ASettings->Glyph.format() == QImage::Format_RGB32 || ASettings->Glyph.format() == QImage::Format_ARGB32
                       ? ASettings->Glyph
                       : ASettings->Glyph.convertToFormat(QImage::Format_RGB32);
  // Layouts that TPixelWriter writes directly are painted in place; any other is painted on an
  // RGB32 copy and converted back to its own format.
  if (TPixelWriter(APicture).Direct()) {
    PaintFrame(APicture, *ASettings, G);
  } else {
    QImage work = APicture.convertToFormat(QImage::Format_RGB32);
    PaintFrame(work, *ASettings, G);
    APicture = work.convertToFormat(APicture.format());
  }
  return true;
}

QImage UI_SetForeground(const QImage& ABackground, const QImage& AForeground, TColor AMaskColor) {
  if (ABackground.isNull()) return QImage();
  // A copy, so the caller's background is left as it was.
  QImage result = ABackground.copy();
  if (!TPixelWriter(result).Direct()) result = result.convertToFormat(QImage::Format_RGB32);
  if (AForeground.isNull()) return result;
  const QImage fg = AForeground.convertToFormat(QImage::Format_RGB32);
  TPixelWriter out(result);
  const QRgb mask = PixelOf(AMaskColor) & 0x00FFFFFFu;
  // Only the overlap of the two pictures, from their top-left corners, is written.
  const int w = std::min(result.width(), fg.width()), h = std::min(result.height(), fg.height());
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(fg.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = line[x] & 0x00FFFFFFu;
      if (c != mask) out.Put(x, y, c);
    }
  }
  return result;
}

// ------------------------------------------------------------ frames list

TFramesList* gFramesList = nullptr;

namespace {
// Frees the list when the program ends.
struct TFramesListFinalizer {
  // Runs at static destruction and frees the list built by EnsureFramesList.
  ~TFramesListFinalizer() {
    delete gFramesList;
    gFramesList = nullptr;
  }
} gFramesListFinalizer;
}  // namespace

void EnsureFramesList() {
  // Builds the list only once; later calls keep the existing one.
  if (!gFramesList) gFramesList = new TFramesList();
}

TFramesList::TFramesList() { LoadFrames(); }

TFramesList::~TFramesList() { UnloadFrames(); }

QString TFramesList::GetFrameName(int Index) const {
  if (Index < 0 || Index >= GetCount()) return QString();
  return FFrameList[size_t(Index)].DisplayName;
}

QString TFramesList::GetFrameCode(int Index) const {
  if (Index < 0 || Index >= GetCount()) return QString();
  return FFrameList[size_t(Index)].Setting->Name;
}

// Codes are stored upper-cased by FrameCodeOf, so the lookup ignores case. If two files give the
// same code, the first one in sorted order wins.
int TFramesList::GetFrameIndex(const QString& ACode) const {
  const QString code = delphi::UpperCase(ACode);
  for (int i = 0; i < GetCount(); ++i)
    if (FFrameList[size_t(i)].Setting->Name == code) return i;
  return -1;
}

TPictFrameSetting* TFramesList::GetFrameSetting(const QString& ACode) {
  if (ACode.isEmpty()) return nullptr;
  const int i = GetFrameIndex(ACode);
  if (i < 0) return nullptr;
  // The list keeps ownership; the pointer stays valid until UnloadFrames or destruction.
  TPictFrameSetting* s = FFrameList[size_t(i)].Setting.get();
  if (s->Glyph.isNull()) {
    const QString file = FindNameNoCase(GetFrameFolder(), s->Name + FRAME_PICTURE_EXT);
    QImage picture;
    if (!picture.load(file, "BMP"))
      throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(file).toStdString());
    // The loaded picture is cached in the setting, so later calls skip the file.
    s->Glyph = picture.convertToFormat(QImage::Format_RGB32);
  }
  return s;
}

void TFramesList::LoadFrames() {
  const QString folder = GetFrameFolder();
  // Windows matched "*.ini" in any letter case; list everything and pick.
  QStringList files;
  // Files are listed with the pattern "*" and then filtered on a case-insensitive ".ini" ending.
  fu_LoadFileListFromDir(folder, QStringLiteral("*"), files);
  for (const QString& name : files) {
    if (!name.endsWith(FRAME_SETTINGS_EXT, Qt::CaseInsensitive)) continue;
    auto setting = std::make_unique<TPictFrameSetting>();
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    if (IU_ReadFrameSettings(path, *setting)) {
      // The display name follows the dictionary language at load time; a later change of language
      // does not rename entries.
      const QString display = gQivLang.LangCode() == lcFrench ? setting->FrenchName : setting->EnglishName;
      FFrameList.push_back(TEntry{display, std::move(setting)});
    } else {
      // An invalid frame is reported by its file name, formatted into dictionary text
      // FRAME_INVALID_TEXT, and left out of the list.
      ShowTips(TYPE_MSG_ERROR, delphi::Format(gQivLang.Text(FRAME_INVALID_TEXT), {name}), FRAME_INVALID_MSG_KEY,
               false);
    }
  }
  // In the shown language's order, so "Ébène" sorts among the E's.
  QCollator order(QLocale(gQivLang.LangCode() == lcFrench ? QLocale::French : QLocale::English));
  order.setCaseSensitivity(Qt::CaseInsensitive);
  // stable_sort keeps folder order among names the collator counts as equal.
  std::stable_sort(FFrameList.begin(), FFrameList.end(), [&order](const TEntry& a, const TEntry& b) {
    return order.compare(a.DisplayName, b.DisplayName) < 0;
  });
}

// Frees every setting and its picture; pointers returned by GetFrameSetting are no longer valid
// afterwards.
void TFramesList::UnloadFrames() { FFrameList.clear(); }
