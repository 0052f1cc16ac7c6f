/*
 * Loads the chosen skin's colours into globals, serves its pictures from memory after the first
 * read, and colours a form's controls by their class. LoadSkinColor sets mSkinName, and
 * skinFilePath builds every picture path from it, so pictures should be asked for only after it
 * has run. Bitmaps 1 to 16 fill mBitmapCache and the JPEG fills mSkinBrowserProf; each entry is
 * kept until ClearSkinCaches empties it. SetSkin walks a form's widget tree and applies the first
 * matching rule to each widget. ListSkinFolders reads each candidate folder's settings on its own,
 * for the skin choosers.
 */
#include "lib/skin/Skins.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <stdexcept>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/CoolBar.h"
#include "platform/IniFile.h"

using namespace wincolor;

const QString PV_SKIN_CLASSICAL = QStringLiteral("CLASSICAL");
const QString PV_SKIN_SETUP_DEFAULT = QStringLiteral("PRESTIGIOUS");
const QString PV_SKIN_SETTINGS_FILE = QStringLiteral("settings.ski");
const QString PV_SKIN_THUMBNAIL_FILE = QStringLiteral("thumbnail.bmp");

TColor gSkinMenCol = clBtnFace;
TColor gSkinBtnCol = clBtnFace;
TColor gSkinStaBar = clBtnFace;
TColor gSkinGrpBox = clBtnFace;
TColor gSkinView = clBtnFace;
TColor gToolEdit = clBtnFace;
TColor gActCtrlGrdPan = clWhite;
TColor gHintPanel = clInfoBk;

namespace {

QString mSkinName;
TColor mApplicationHintColor = clInfoBk;

// File names of the numbered pictures, index = number.
const char* const kBitmapFiles[17] = {
    nullptr,           "window.ski",       "toolsbar.ski",  "bookdata.ski", "bookweb.ski",  "bookset.ski",
    "pictavohead.ski", "bookmail.ski",     "bookwait.ski",  "bookprint.ski", "booktag.ski", "bookimgalb.ski",
    "bookpwd.ski",     "readcd.ski",       "burncd.ski",    "bookbackup.ski", "captionbar.ski"};
const char* const kBrowserProfFile = "browserprof.ski";
constexpr int kToolBarPicture = 2;
constexpr int kJpegPicture = 12;

// mSkinWindow ... mSkinCaption at 1..16, mSkinBrowserProf at 0 of the JPEG cache.
QImage mBitmapCache[17];
QImage mSkinBrowserProf;

// Each step is matched without regard to case: first the skin folder inside the skins folder, then
// the file inside that folder.
QString skinFilePath(const QString& AFileName) {
  const QString folder = FindNameNoCase(GetSkinFolder(), mSkinName);
  return fu_FormatPath(FindNameNoCase(folder, AFileName));
}

// Reads a picture file whatever its extension says; pictures are kept as
// 24-bit B, G, R rows.
QImage readBitmap(const QString& AFileName) {
  // The "BMP" hint is only a first guess: because the reader decides by content, the ".ski"
  // extension never stops a file being read.
  QImageReader reader(AFileName, "BMP");
  reader.setDecideFormatFromContent(true);
  QImage img = reader.read();
  // The throw leaves the caller's cache entry null, so the next request reads the file again.
  if (img.isNull())
    throw std::runtime_error(QStringLiteral("%1: %2").arg(AFileName, reader.errorString()).toStdString());
  return img.convertToFormat(QImage::Format_BGR888);
}

QImage readJpeg(const QString& AFileName) { return jpegcodec::DecodeFile(AFileName); }

// Cached picture or, when the cache is empty and the file exists, the file
// read into the cache. Later calls never look at the disk again.
const QImage& cachedPicture(QImage& ACache, const QString& AFileName, QImage (*ARead)(const QString&)) {
  // A missing file also leaves the entry null, so every request for it checks the disk again; only
  // a picture that was read is served without looking.
  if (ACache.isNull()) {
    const QString path = skinFilePath(AFileName);
    if (QFileInfo(path).isFile()) ACache = ARead(path);
  }
  return ACache;
}

// A missing or empty key gives an empty string, which ParseColor turns into the default def.
TColor readColor(const TIniFile& ini, const QString& key, TColor def) {
  return ParseColor(ini.ReadString(QStringLiteral("SKIN"), key, QString()), def);
}

void setBackColor(QWidget* w, TColor c, QPalette::ColorRole role = QPalette::Window) {
  QPalette p = w->palette();
  p.setColor(role, ToQColor(c));
  w->setPalette(p);
  // A child widget paints its Window colour only when it fills its own background; other roles
  // leave that setting untouched.
  if (role == QPalette::Window) w->setAutoFillBackground(true);
}

// Product classes are matched by their meta-object class name, so their headers are not needed
// here.
bool inheritsAny(const QObject* o, std::initializer_list<const char*> classNames) {
  for (const char* n : classNames)
    if (o->inherits(n)) return true;
  return false;
}

// The first matching rule colours the control; others are left alone.
void skinControl(QObject* o) {
  QWidget* w = qobject_cast<QWidget*>(o);
  // Objects that are not widgets are not coloured, but skinChildren still descends into their
  // children.
  if (!w) return;
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    setBackColor(w, gSkinBtnCol);
  } else if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w) || qobject_cast<QToolBar*>(w)) {
    w->setStyleSheet(SkinMenuStyleSheet());
  } else if (inheritsAny(w, {"TPanel", "TqivPanel_Lan", "TqivPanel_PV"})) {
    setBackColor(w, gSkinGrpBox);
  } else if (qobject_cast<QStatusBar*>(w)) {
    setBackColor(w, gSkinStaBar);
    // The status texts are children of the bar: they follow its text colour.
    setBackColor(w, wincolor::FromQColor(ReadableTextOn(ToQColor(gSkinStaBar))), QPalette::WindowText);
  } else if (TCoolBar* bar = qobject_cast<TCoolBar*>(w)) {
    // This reads the cache directly and does not load it: a cool bar gets a picture only after
    // GetSkinBitmap(2) or SetCoolBarGlyph has filled that entry.
    bar->SetBitmap(mBitmapCache[kToolBarPicture]);
  } else if (qobject_cast<QScrollArea*>(w) || qobject_cast<QGroupBox*>(w)) {
    setBackColor(w, gSkinGrpBox);
  } else if (qobject_cast<QProgressBar*>(w) || inheritsAny(w, {"TGauge", "TqivGauge_Lan"})) {
    // The Base role is used here instead of Window, and autofill is left as it was.
    setBackColor(w, gSkinGrpBox, QPalette::Base);
  } else if (qobject_cast<QLabel*>(w)) {
    // With no fill of its own, the label shows its parent's skinned colour through it.
    w->setAutoFillBackground(false);
  }
}

void skinChildren(QObject* parent) {
  for (QObject* o : parent->children()) {
    QWidget* w = qobject_cast<QWidget*>(o);
    // Another window inside the form skins itself when it is created; menus
    // are pop-up windows but belong to the form's look.
    if (w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
    skinControl(o);
    skinChildren(o);
  }
}

// Gives "#rrggbb" with no alpha, the form the style sheet expects.
QString css(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

TColor GetApplicationHintColor() { return mApplicationHintColor; }

void SetApplicationHintColor(TColor AColor) {
  mApplicationHintColor = AColor;
  // QToolTip's palette is shared by the whole application, so every tool tip opened after this
  // call uses the new colour.
  QPalette p = QToolTip::palette();
  p.setColor(QPalette::ToolTipBase, ToQColor(AColor));
  QToolTip::setPalette(p);
}

void LoadSkinColor() {
  mSkinName = TIniFile(GetSettingsFile()).ReadString(QStringLiteral("Config"), QStringLiteral("Skin"), PV_SKIN_CLASSICAL);
  // Only a sub-folder of the skins folder can be a skin.
  if (!IsBareFileName(mSkinName) || !QFileInfo(skinFilePath(PV_SKIN_SETTINGS_FILE)).isFile())
    mSkinName = PV_SKIN_CLASSICAL;
  // When the fallback above was taken, this path now points at CLASSICAL's settings.
  const TIniFile ini(skinFilePath(PV_SKIN_SETTINGS_FILE));
  gSkinMenCol = readColor(ini, QStringLiteral("Menu"), clBtnFace);
  gSkinBtnCol = readColor(ini, QStringLiteral("Button"), clBtnFace);
  gSkinStaBar = readColor(ini, QStringLiteral("StatusBar"), clBtnFace);
  gSkinGrpBox = readColor(ini, QStringLiteral("GroupBox"), clBtnFace);
  gSkinView = readColor(ini, QStringLiteral("ImageView"), clBtnFace);
  gToolEdit = readColor(ini, QStringLiteral("ToolEdit"), clBtnFace);
  gActCtrlGrdPan = readColor(ini, QStringLiteral("ActiveCtrlGridBackground"), clWhite);
  // The order matters: HintPanel falls back to the hint colour in force before this skin, because
  // the next line is what changes it.
  gHintPanel = readColor(ini, QStringLiteral("HintPanel"), GetApplicationHintColor());
  SetApplicationHintColor(readColor(ini, QStringLiteral("Hint"), GetApplicationHintColor()));
}

QString GetSkinName() { return mSkinName; }

QString SkinBitmapFileName(int AImageID) {
  // Checked before indexing the array, whose slot 0 holds nullptr.
  if (AImageID < 1 || AImageID > 16) return QString();
  return QString::fromLatin1(kBitmapFiles[AImageID]);
}

QImage GetSkinBitmap(int AImageID) {
  if (AImageID < 1 || AImageID > 16) return QImage();
  // A decoding error from readBitmap passes through to the caller.
  return cachedPicture(mBitmapCache[AImageID], SkinBitmapFileName(AImageID), readBitmap);
}

QImage GetSkinJpeg(int AImageID) {
  // Only number 12 maps to the JPEG; every other number returns a null picture.
  if (AImageID != kJpegPicture) return QImage();
  return cachedPicture(mSkinBrowserProf, QString::fromLatin1(kBrowserProfFile), readJpeg);
}

bool SetBitmapGlyph(QImage& APicture, int AImageID) {
  // Empty is the only failure answered here; APicture keeps its old value when it comes.
  const QImage img = GetSkinBitmap(AImageID);
  if (img.isNull()) return false;
  APicture = img;
  return true;
}

bool SetJpegGlyph(QImage& APicture, int AImageID) {
  const QImage img = GetSkinJpeg(AImageID);
  if (img.isNull()) return false;
  APicture = img;
  return true;
}

void SetCoolBarGlyph(TCoolBar* ACoolBar) {
  // Unlike skinControl, this goes through GetSkinBitmap, so it loads the tool-bar picture into the
  // cache when it is still empty.
  const QImage img = GetSkinBitmap(kToolBarPicture);
  if (ACoolBar && !img.isNull()) ACoolBar->SetBitmap(img);
}

void SetSkin(QWidget* pForm) {
  if (pForm) skinChildren(pForm);
}

QString SkinMenuStyleSheet() {
  const QColor gutter = ToQColor(gSkinMenCol);
  const QColor highlight = ToQColor(clHighlight);
  const QColor text = ToQColor(clMenuText);
  const QColor base = ToQColor(clWindow);
  // The selection is a light wash of the highlight colour with a frame in the
  // highlight colour itself, so dark text stays readable on it.
  QColor wash = highlight;
  // Each channel moves three quarters of the way to white: a highlight of (0, 120, 215) becomes
  // (191, 221, 245).
  wash.setRgbF(0.25f * highlight.redF() + 0.75f, 0.25f * highlight.greenF() + 0.75f,
               0.25f * highlight.blueF() + 0.75f);
  // Qt's darker(115) divides the colour's value by 1.15, giving a border just slightly darker than
  // the gutter.
  const QColor line = gutter.darker(115);
  // %1 gutter, %2 highlight, %3 text, %4 wash, %5 line, %6 menu base, %7 disabled text. The
  // 26-pixel left border paints the icon column in the gutter colour; a selected item's left
  // border switches to the wash so the whole row lights up.
  return QStringLiteral(
             "QMenuBar { background: %1; color: %3; border-bottom: 1px solid %5; }"
             "QMenuBar::item { background: transparent; padding: 3px 8px; }"
             "QMenuBar::item:selected { background: %4; border: 1px solid %2; }"
             "QMenuBar::item:pressed { background: %1; border: 1px solid %5; }"
             "QMenu { background: %6; color: %3; border: 1px solid %5; padding: 1px; }"
             "QMenu::item { border-left: 26px solid %1; padding: 4px 24px 4px 0px; }"
             "QMenu::item:selected { background: %4; border: 1px solid %2; border-left: 26px solid %4; }"
             "QMenu::item:disabled { color: %7; }"
             "QMenu::icon { position: relative; left: -18px; }"
             "QMenu::separator { height: 1px; background: %5; border-left: 26px solid %1; margin: 0px; }"
             "QToolBar { background: transparent; border: none; spacing: 2px; padding: 1px; }"
             "QToolBar QToolButton { background: transparent; border: 1px solid transparent; padding: 2px; }"
             "QToolBar QToolButton:hover { background: %4; border: 1px solid %2; }"
             "QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: %1; border: 1px solid %2; }")
      .arg(css(gutter), css(highlight), css(text), css(wash), css(line), css(base),
           css(ToQColor(clGrayText)));
}

QColor ReadableTextOn(const QColor& ABackground) {
  // Uses the Rec. 601 luma weights; mid grey (0.5) is not below 0.5 and so gets the near-black
  // text.
  const double luminance = 0.299 * ABackground.redF() + 0.587 * ABackground.greenF() + 0.114 * ABackground.blueF();
  return luminance < 0.5 ? QColor(0xf4, 0xee, 0xdc) : QColor(0x10, 0x10, 0x10);
}

QColor MeanColor(const QImage& APicture) {
  if (APicture.isNull()) return QColor();
  // Scaling to a single pixel with smoothing averages every pixel into it.
  return APicture.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
}

void ClearSkinCaches() {
  for (QImage& img : mBitmapCache) img = QImage();
  mSkinBrowserProf = QImage();
}

QList<TSkinInfo> ListSkinFolders(const QString& ASkinsFolder) {
  QList<TSkinInfo> result;
  const QDir dir(ASkinsFolder);
  // Sorted by name without regard to case; "." and ".." are left out.
  const QStringList folders =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& folder : folders) {
    const QString path = dir.filePath(folder);
    const QString settings = FindNameNoCase(path, PV_SKIN_SETTINGS_FILE);
    // A folder without a settings file is not a skin and is skipped.
    if (!QFileInfo(settings).isFile()) continue;
    const TIniFile ini(settings);
    TSkinInfo info;
    info.FolderName = folder;
    info.FrenchName = ini.ReadString(QStringLiteral("INFO"), QStringLiteral("FrenchName"), QString());
    info.EnglishName = ini.ReadString(QStringLiteral("INFO"), QStringLiteral("EnglishName"), QString());
    info.DefaultName = ini.ReadString(QStringLiteral("INFO"), QStringLiteral("DefaultName"), QString());
    info.ThumbnailFile = FindNameNoCase(path, PV_SKIN_THUMBNAIL_FILE);
    QImageReader reader(info.ThumbnailFile, "BMP");
    reader.setDecideFormatFromContent(true);
    const QImage thumb = reader.read();
    // An unreadable thumbnail leaves the entry's picture null without throwing, unlike readBitmap.
    if (!thumb.isNull()) info.Thumbnail = thumb.convertToFormat(QImage::Format_BGR888);
    result << info;
  }
  return result;
}
