#pragma once
// Skins: a named look chosen once for the whole program. A skin is a
// sub-folder of the program's SKINS folder holding "settings.ski" (colours in
// [SKIN], display names in [INFO]), "thumbnail.bmp" (its preview) and the
// numbered pictures. Colours are read once at start; pictures are read from
// disk on first request and then served from memory for the rest of the
// process, so a change of skin shows fully only at the next start.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <type_traits>
#include <QList>
#include <QString>

#include "platform/WinColor.h"

class QWidget;
class TCoolBar;

// Names the system fixes, spelled once.
extern const QString PV_SKIN_CLASSICAL;       // "CLASSICAL": the fallback skin
extern const QString PV_SKIN_SETUP_DEFAULT;   // "PRESTIGIOUS": proposed by set-up
extern const QString PV_SKIN_SETTINGS_FILE;   // "settings.ski"
extern const QString PV_SKIN_THUMBNAIL_FILE;  // "thumbnail.bmp"

// The skin's colours, filled by LoadSkinColor.
extern TColor gSkinMenCol;     // [SKIN] Menu: icon background of menus
extern TColor gSkinBtnCol;     // Button: check boxes and radio buttons
extern TColor gSkinStaBar;     // StatusBar: status bars, progress panels
extern TColor gSkinGrpBox;     // GroupBox: panels, group boxes, scroll boxes, gauges
extern TColor gSkinView;       // ImageView: behind the picture in the editor and print preview
extern TColor gToolEdit;       // ToolEdit: the editor's tool dialogs
extern TColor gActCtrlGrdPan;  // ActiveCtrlGridBackground: selected panel of the pickers
extern TColor gHintPanel;      // HintPanel: hint panels of the assistant and the search window

// The application's hint colour (the tool tips' background); clInfoBk until
// the skin sets another.
TColor GetApplicationHintColor();
void SetApplicationHintColor(TColor AColor);

// Reads [Config] Skin (default CLASSICAL) and that skin's colours. A skin
// folder without "settings.ski" is replaced by CLASSICAL.
void LoadSkinColor();
// The folder name of the skin in use ("" before LoadSkinColor).
QString GetSkinName();

// Skin pictures 1 to 16 (window.ski ... captionbar.ski) and the JPEG picture
// 12 (browserprof.ski). The image returned shares the cached picture (Qt
// copies on write, so the cache never changes); null for any other number or
// a missing file. A file that exists but cannot be decoded throws
// std::runtime_error, and is tried again at the next request.
QImage GetSkinBitmap(int AImageID);
QImage GetSkinJpeg(int AImageID);
// File name of picture AImageID (1 to 16), "" for any other number.
QString SkinBitmapFileName(int AImageID);

// Puts skin picture AImageID into an image control: a control with
// SetPicture(QImage) (the product's image controls), a QLabel (as its
// pixmap) or a picture itself. Any other number, or a missing picture file,
// leaves the control unchanged and answers false.
bool SetBitmapGlyph(QImage& APicture, int AImageID);
template <class TImageControl>
bool SetBitmapGlyph(TImageControl* AImageControl, int AImageID);
// The same for the JPEG picture: only 12 is served.
bool SetJpegGlyph(QImage& APicture, int AImageID);
template <class TImageControl>
bool SetJpegGlyph(TImageControl* AImageControl, int AImageID);
// The tool-bar picture (skin picture 2) as the cool bar's background;
// nothing when the skin has none.
void SetCoolBarGlyph(TCoolBar* ACoolBar);

// Colours every control of a form by its class, first matching rule:
// check boxes and radio buttons; menus, menu bars and tool bars (menu style
// sheet); panels; status bars; cool bars (cached tool-bar picture); scroll
// boxes and group boxes; gauges (background = palette Base); labels
// (transparent). Windows inside the form are left to their own skinning.
void SetSkin(QWidget* pForm);

// The look of menus, menu bars and tool bars in the skin's colours: the icon
// column of menus in gSkinMenCol, tool bars transparent over their cool bar.
QString SkinMenuStyleSheet();

// Text that reads on a background of the skin: near-black on light colours,
// a light cream on dark ones.
QColor ReadableTextOn(const QColor& ABackground);
// The mean colour of a picture (its look from afar); invalid for none.
QColor MeanColor(const QImage& APicture);

// Empties the picture caches (unit start-up; tests).
void ClearSkinCaches();

// One skin folder as the skin choosers list it.
struct TSkinInfo {
  QString FolderName;   // the sub-folder's name as found on disk
  QString FrenchName;   // [INFO] FrenchName
  QString EnglishName;  // [INFO] EnglishName
  QString DefaultName;  // [INFO] DefaultName ("" when missing)
  QString ThumbnailFile;
  QImage Thumbnail;     // thumbnail.bmp, null when missing or unreadable
};
// Every sub-folder of ASkinsFolder that holds "settings.ski", by name.
QList<TSkinInfo> ListSkinFolders(const QString& ASkinsFolder);

namespace skins_detail {
template <class TImageControl>
bool assign(TImageControl* AImageControl, const QImage& APicture) {
  if (!AImageControl || APicture.isNull()) return false;
  if constexpr (std::is_base_of_v<QLabel, TImageControl>)
    AImageControl->setPixmap(QPixmap::fromImage(APicture));
  else
    AImageControl->SetPicture(APicture);
  return true;
}
}  // namespace skins_detail

template <class TImageControl>
bool SetBitmapGlyph(TImageControl* AImageControl, int AImageID) {
  return skins_detail::assign(AImageControl, GetSkinBitmap(AImageID));
}

template <class TImageControl>
bool SetJpegGlyph(TImageControl* AImageControl, int AImageID) {
  return skins_detail::assign(AImageControl, GetSkinJpeg(AImageID));
}
