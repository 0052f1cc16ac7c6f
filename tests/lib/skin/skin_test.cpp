/*
 * Tests how a skin is chosen, read and applied. LoadSkinColor picks a skin folder from the
 * settings file, falling back to CLASSICAL, and loads its [SKIN] colours into globals and the
 * application hint colour. Numbered pictures are served from a per-process cache by
 * SetBitmapGlyph, SetJpegGlyph, GetSkinBitmap and SetCoolBarGlyph. SetSkin colours a form's
 * controls by class. ListSkinFolders feeds the choosers. Each fixture test builds folders under
 * GetSkinFolder, calls LoadSkinColor, then reads, with caches cleared and the hint colour restored
 * around every test.
 */
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
#include "lib/skin/Skins.h"
#include "platform/CoolBar.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"

using namespace wincolor;

namespace {

// Stands in for the product's panel class, which SetSkin knows by name only.
class TqivPanel_PV : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;
};

// An image control as the product's are: it takes its picture by SetPicture.
struct TPictureControl {
  QImage picture;
  // Counts SetPicture calls, so a test can prove a refused look-up never touched the control.
  int assigned = 0;
  void SetPicture(const QImage& p) {
    picture = p;
    ++assigned;
  }
};

// Plain filled pictures serve both as skin files and as the colours the tests expect back.
QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

class SkinTest : public ::testing::Test {
 protected:
  TTestEnv env;
  // Taken when the fixture is built, before SetUp changes it, so TearDown can restore the
  // process-wide hint colour later tests see.
  TColor oldHint = GetApplicationHintColor();

  void SetUp() override {
    // Pictures stay cached for the whole process, so without clearing here a previous test's
    // pictures would be served.
    ClearSkinCaches();
    // A known starting hint colour, since HintPanel defaults to whatever the hint colour is when
    // LoadSkinColor runs.
    SetApplicationHintColor(clInfoBk);
  }
  void TearDown() override {
    ClearSkinCaches();
    SetApplicationHintColor(oldHint);
  }

  // Ends with a slash so file names can be appended directly.
  QString skinDir(const QString& folder) const { return GetSkinFolder() + QLatin1Char('/') + folder + QLatin1Char('/'); }

  // A skin folder with the given [SKIN] lines and, optionally, window.ski.
  void makeSkin(const QString& folder, const QByteArray& skinLines, QColor windowColour = QColor()) {
    ASSERT_TRUE(QDir().mkpath(skinDir(folder)));
    // Rewrites the whole settings file, so calling makeSkin again on a folder replaces its earlier
    // [SKIN] lines.
    WriteTextFile(skinDir(folder) + PV_SKIN_SETTINGS_FILE, "[SKIN]\r\n" + skinLines);
    if (windowColour.isValid()) {
      // window.ski is picture 1, as GetSkinBitmap(1) and SetBitmapGlyph(…, 1) show below.
      ASSERT_TRUE(solid(8, 6, windowColour).save(skinDir(folder) + "window.ski", "BMP"));
    }
  }
  // LoadSkinColor takes the chosen folder from the Config/Skin entry written here.
  void chooseSkin(const QString& name) { TIniFile(GetSettingsFile()).WriteString("Config", "Skin", name); }
};

TEST_F(SkinTest, SkinChoiceFallsBackToClassical) {
  // Colours are Windows TColor values (0x00BBGGRR), so 255 reads back as 0x0000FF and 16711680 as
  // 0xFF0000.
  makeSkin("CLASSICAL", "GroupBox=255\r\n", Qt::red);
  makeSkin("Blue", "GroupBox=16711680\r\n", Qt::blue);
  ASSERT_TRUE(QDir().mkpath(skinDir("EMPTY")));
  const struct {
    const char* setting;  // nullptr: no Skin entry at all
    const char* name;
    TColor groupBox;
    QColor window;
  } cases[] = {
      {nullptr, "CLASSICAL", 0x0000FF, Qt::red},
      {"BLUE", "BLUE", 0xFF0000, Qt::blue},  // the folder's letter case does not matter
      {"EMPTY", "CLASSICAL", 0x0000FF, Qt::red},
      {"MISSING", "CLASSICAL", 0x0000FF, Qt::red},
      {"../SKINS/Blue", "CLASSICAL", 0x0000FF, Qt::red},
  };
  // Removing the settings file first makes the nullptr case mean no Skin entry at all. A folder
  // without settings, a missing folder and a relative path out of the skin folder all fall back to
  // CLASSICAL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    QFile::remove(GetSettingsFile());
    if (c.setting) chooseSkin(c.setting);
    ClearSkinCaches();
    LoadSkinColor();
    EXPECT_EQ(GetSkinName(), c.name);
    EXPECT_EQ(gSkinGrpBox, c.groupBox);
    // The window picture shows which folder the pictures came from, not only the colours.
    EXPECT_EQ(GetSkinBitmap(1).pixelColor(0, 0), c.window);
  }
}

TEST_F(SkinTest, ColoursTakeTheirDefaultsAndEveryNotation) {
  // Accepts $ hex, 0x hex and signed or unsigned decimals. The two decimals with the high bit set
  // are expected to give the system colours clBtnText and clHighlight.
  makeSkin("CLASSICAL",
           "Menu=$8000000D\r\nButton=0x00112233\r\nStatusBar=-2147483630\r\nGroupBox=2147483661\r\n"
           "ImageView=4210752\r\nToolEdit=not a colour\r\n");
  LoadSkinColor();
  EXPECT_EQ(gSkinMenCol, clHighlight);
  EXPECT_EQ(gSkinBtnCol, 0x112233);
  EXPECT_EQ(gSkinStaBar, clBtnText);
  EXPECT_EQ(gSkinGrpBox, clHighlight);
  EXPECT_EQ(gSkinView, 0x404040);
  EXPECT_EQ(gToolEdit, clBtnFace) << "an unreadable value takes the default";
  // Keys absent from the file take their defaults: white for the grid background and the current
  // hint colour for the hint panel.
  EXPECT_EQ(gActCtrlGrdPan, clWhite);
  EXPECT_EQ(gHintPanel, clInfoBk);
  // Without a Hint key the application hint colour is left as it was.
  EXPECT_EQ(GetApplicationHintColor(), clInfoBk);
}

TEST_F(SkinTest, HintPanelDefaultsToTheHintColourBeforeTheSkinChangesIt) {
  makeSkin("CLASSICAL", "Hint=$00E1FFFF\r\n");
  // Set before loading. The panel keeps this value even though the skin's Hint then changes the
  // application colour, so the default is read before Hint is applied.
  SetApplicationHintColor(0x00C0FFC0);
  LoadSkinColor();
  EXPECT_EQ(gHintPanel, 0x00C0FFC0);
  EXPECT_EQ(GetApplicationHintColor(), 0x00E1FFFF);
  // TColor $00E1FFFF is blue E1, green FF, red FF, which gives RGB (FF, FF, E1) in the tooltip
  // palette.
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFF, 0xFF, 0xE1));

  // An explicit HintPanel entry overrides that default.
  makeSkin("CLASSICAL", "Hint=$00E1FFFF\r\nHintPanel=255\r\n");
  LoadSkinColor();
  EXPECT_EQ(gHintPanel, 0x0000FF);
}

TEST_F(SkinTest, PicturesAreServedByNumberOnly) {
  makeSkin("CLASSICAL", "", Qt::green);
  // Each of pictures 2 to 16 has red equal to its number, so a loaded picture tells which file
  // SkinBitmapFileName mapped it to.
  for (int id = 2; id <= 16; ++id) {
    ASSERT_TRUE(solid(4, 4, QColor(id, 0, 0)).save(skinDir("CLASSICAL") + SkinBitmapFileName(id), "BMP"));
  }
  // Saved as JPEG; SetJpegGlyph serves it as picture 12 below.
  ASSERT_TRUE(solid(5, 3, Qt::yellow).save(skinDir("CLASSICAL") + "browserprof.ski", "JPEG"));
  LoadSkinColor();

  QLabel label;
  const QPixmap before = QPixmap::fromImage(solid(2, 2, Qt::black));
  // Numbers outside 1..16 return false and leave the label's pixmap untouched, as its unchanged
  // cacheKey shows.
  for (int id : {0, 17, -1}) {
    label.setPixmap(before);
    EXPECT_FALSE(SetBitmapGlyph(&label, id)) << id;
    EXPECT_EQ(label.pixmap().cacheKey(), before.cacheKey()) << id;
  }
  // SetJpegGlyph refuses every other number tried here, including the bitmap ids 1 and 11 and the
  // neighbours of 12.
  for (int id : {0, 1, 11, 13}) {
    QImage pic = solid(2, 2, Qt::black);
    EXPECT_FALSE(SetJpegGlyph(pic, id)) << id;
    EXPECT_EQ(pic.size(), QSize(2, 2));
  }
  for (int id = 2; id <= 16; ++id) {
    QImage pic;
    ASSERT_TRUE(SetBitmapGlyph(pic, id)) << id;
    // Pictures come back as BGR888 whatever format the file was saved in.
    EXPECT_EQ(pic.format(), QImage::Format_BGR888);
    EXPECT_EQ(pic.pixelColor(1, 1).red(), id) << "picture " << id << " from " << SkinBitmapFileName(id).toStdString();
  }
  ASSERT_TRUE(SetBitmapGlyph(&label, 1));
  EXPECT_EQ(label.pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
  TPictureControl control;
  EXPECT_FALSE(SetBitmapGlyph(&control, 17));
  EXPECT_FALSE(SetJpegGlyph(&control, 1));
  // The refused numbers made no SetPicture call at all.
  EXPECT_EQ(control.assigned, 0);
  ASSERT_TRUE(SetBitmapGlyph(&control, 1));
  EXPECT_EQ(control.picture.pixelColor(0, 0), QColor(Qt::green));
  ASSERT_TRUE(SetJpegGlyph(&control, 12));
  EXPECT_EQ(control.picture.size(), QSize(5, 3));
  QImage jpeg;
  ASSERT_TRUE(SetJpegGlyph(jpeg, 12));
  EXPECT_EQ(jpeg.size(), QSize(5, 3));
  EXPECT_EQ(jpeg.format(), QImage::Format_BGR888);
}

TEST_F(SkinTest, MissingPictureLeavesTheControlAlone) {
  makeSkin("CLASSICAL", "");
  LoadSkinColor();
  QLabel label;
  label.setText("no picture");
  // A missing file returns false without clearing what the control already shows.
  EXPECT_FALSE(SetBitmapGlyph(&label, 1));
  EXPECT_EQ(label.text(), "no picture");
  QImage pic = solid(3, 3, Qt::blue);
  EXPECT_FALSE(SetJpegGlyph(pic, 12));
  EXPECT_EQ(pic.pixelColor(0, 0), QColor(Qt::blue));

  TCoolBar bar;
  bar.SetBitmap(solid(2, 2, Qt::red));
  // With no tool-bar picture, SetCoolBarGlyph keeps the bar's own bitmap.
  SetCoolBarGlyph(&bar);
  EXPECT_EQ(bar.Bitmap().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(SkinTest, PicturesAreReadOncePerProcess) {
  makeSkin("CLASSICAL", "", Qt::red);
  makeSkin("OTHER", "", Qt::blue);
  LoadSkinColor();
  QImage first;
  ASSERT_TRUE(SetBitmapGlyph(first, 1));
  // Filling the copy must not reach the cache, since `again` below still reads red.
  first.fill(Qt::black);  // the caller's copy is its own

  ASSERT_TRUE(solid(8, 6, Qt::white).save(skinDir("CLASSICAL") + "window.ski", "BMP"));
  chooseSkin("OTHER");
  // Neither the overwritten window.ski nor the new skin's blue picture is read: the cached picture
  // wins.
  LoadSkinColor();  // a new skin in the same run keeps the pictures already shown
  QImage again;
  ASSERT_TRUE(SetBitmapGlyph(again, 1));
  EXPECT_EQ(again.pixelColor(0, 0), QColor(Qt::red));

  QFile::remove(skinDir("CLASSICAL") + "window.ski");
  // Served from the cache even after its file is gone.
  EXPECT_EQ(GetSkinBitmap(1).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(SkinTest, UndecodablePictureIsReportedToTheCaller) {
  makeSkin("CLASSICAL", "");
  // bookdata.ski is picture 3; its undecodable contents make SetBitmapGlyph throw and leave the
  // image null.
  WriteTextFile(skinDir("CLASSICAL") + "bookdata.ski", "not a bitmap");
  LoadSkinColor();
  QImage pic;
  EXPECT_THROW(SetBitmapGlyph(pic, 3), std::runtime_error);
  EXPECT_TRUE(pic.isNull());
  ASSERT_TRUE(solid(2, 2, Qt::red).save(skinDir("CLASSICAL") + "bookdata.ski", "BMP"));
  // Once the file is valid the same call succeeds, so the earlier failure was not kept.
  EXPECT_TRUE(SetBitmapGlyph(pic, 3)) << "a failed read is not cached";
}

TEST_F(SkinTest, CoolBarTakesTheToolBarPicture) {
  makeSkin("CLASSICAL", "");
  LoadSkinColor();
  QWidget form;
  auto* bar = new TCoolBar(&form);
  bar->SetBitmap(solid(2, 2, Qt::red));
  SetSkin(&form);
  // SetSkin clears a cool bar's bitmap when no tool-bar picture is cached, rather than keeping the
  // old one.
  EXPECT_TRUE(bar->Bitmap().isNull()) << "no tool-bar picture cached: the bitmap is cleared";

  ASSERT_TRUE(solid(3, 51, Qt::blue).save(skinDir("CLASSICAL") + "toolsbar.ski", "BMP"));
  auto* bar2 = new TCoolBar(&form);
  SetSkin(&form);
  // SetSkin only uses the cache. SetCoolBarGlyph reads the file and fills it, after which SetSkin
  // gives the picture to the first bar too.
  EXPECT_TRUE(bar2->Bitmap().isNull()) << "SetSkin uses only a picture already loaded";
  SetCoolBarGlyph(bar2);
  EXPECT_EQ(bar2->Bitmap().size(), QSize(3, 51));
  SetSkin(&form);
  EXPECT_EQ(bar->Bitmap().pixelColor(1, 1), QColor(Qt::blue));

  form.resize(40, 60);
  bar->setGeometry(0, 0, 40, 51);
  // The picture is 3 pixels wide, so blue at x = 20 shows it is repeated across the bar.
  EXPECT_EQ(bar->grab().toImage().pixelColor(20, 10), QColor(Qt::blue)) << "the picture is tiled across the bar";
}

TEST_F(SkinTest, SetSkinColoursControlsByClass) {
  // In BGR order Button is red, GroupBox green and StatusBar blue. Menu $00336699 becomes #996633
  // in the style sheet.
  makeSkin("CLASSICAL",
           "Button=$000000FF\r\nGroupBox=$0000FF00\r\nStatusBar=$00FF0000\r\nMenu=$00336699\r\n");
  LoadSkinColor();
  QWidget form;
  auto* group = new QGroupBox(&form);
  // A panel inside a group box takes the group box colour, and a check box inside it the button
  // colour.
  auto* panel = new TqivPanel_PV(group);
  auto* check = new QCheckBox(panel);
  auto* radio = new QRadioButton(&form);
  auto* button = new QPushButton(panel);
  auto* label = new QLabel(panel);
  label->setAutoFillBackground(true);
  auto* frame = new QFrame(&form);
  auto* status = new QStatusBar(&form);
  auto* scroll = new QScrollArea(&form);
  auto* gauge = new QProgressBar(&form);
  auto* menuBar = new QMenuBar(&form);
  auto* menu = menuBar->addMenu("File");
  auto* toolBar = new QToolBar(&form);
  auto* dialog = new QWidget(&form, Qt::Dialog);
  // A panel in a separate dialog window is not reached from this form.
  auto* dialogPanel = new TqivPanel_PV(dialog);
  // Captured before SetSkin to prove push buttons keep their own face colour.
  const QColor buttonFace = button->palette().color(QPalette::Button);
  // SetSkin finds panels by class name, so the moc class name must match this string.
  ASSERT_TRUE(panel->inherits("TqivPanel_PV"));

  SetSkin(&form);

  const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
  const struct {
    QWidget* w;
    const char* what;
    QPalette::ColorRole role;
    QColor colour;
  } coloured[] = {
      {group, "group box", QPalette::Window, green},  {panel, "panel in the group box", QPalette::Window, green},
      {check, "check box", QPalette::Window, red},    {radio, "radio button", QPalette::Window, red},
      {status, "status bar", QPalette::Window, blue}, {scroll->viewport(), "scroll box", QPalette::Window, green},
      {gauge, "gauge", QPalette::Base, green},
  };
  for (const auto& c : coloured) {
    EXPECT_EQ(c.w->palette().color(c.role), c.colour) << c.what;
    if (c.role == QPalette::Window) {
      // Colouring the Window role alone would not show without automatic background filling.
      EXPECT_TRUE(c.w->autoFillBackground()) << c.what;
    }
  }
  EXPECT_FALSE(label->autoFillBackground()) << "labels become transparent";
  EXPECT_FALSE(button->testAttribute(Qt::WA_SetPalette)) << "push buttons are left alone";
  EXPECT_EQ(button->palette().color(QPalette::Button), buttonFace);
  EXPECT_FALSE(frame->testAttribute(Qt::WA_SetPalette)) << "a plain frame is not a panel";
  EXPECT_FALSE(dialogPanel->testAttribute(Qt::WA_SetPalette)) << "another window skins itself";
  for (QWidget* w : std::initializer_list<QWidget*>{menuBar, menu, toolBar}) {
    // Menu bar, menu and tool bar all get the same generated style sheet.
    EXPECT_EQ(w->styleSheet(), SkinMenuStyleSheet());
    EXPECT_TRUE(w->styleSheet().contains("#996633")) << "menu icon background from the skin";
  }
}

TEST_F(SkinTest, ChoosersListFoldersWithSettings) {
  makeSkin("ZETA", "");
  // Replaces the [SKIN] lines with an [INFO] section giving the chooser names.
  WriteTextFile(skinDir("ZETA") + PV_SKIN_SETTINGS_FILE,
                "[INFO]\r\nFrenchName=Zêta\r\nEnglishName=Zeta\r\nDefaultName=Z\r\n");
  ASSERT_TRUE(solid(190, 150, Qt::cyan).save(skinDir("ZETA") + "Thumbnail.BMP", "BMP"));
  makeSkin("alpha", "");
  // Has no settings file, so it must not be listed.
  ASSERT_TRUE(QDir().mkpath(skinDir("NOSETTINGS")));

  const QList<TSkinInfo> skins = ListSkinFolders(GetSkinFolder());
  ASSERT_EQ(skins.size(), 2);
  // alpha sorts before ZETA, so the order ignores letter case; a plain code-point order would put
  // Z first.
  EXPECT_EQ(skins[0].FolderName, "alpha");
  EXPECT_TRUE(skins[0].EnglishName.isEmpty());
  EXPECT_TRUE(skins[0].Thumbnail.isNull());
  EXPECT_EQ(skins[1].FolderName, "ZETA");
  EXPECT_EQ(skins[1].FrenchName, QString::fromUtf8("Zêta"));
  EXPECT_EQ(skins[1].EnglishName, "Zeta");
  EXPECT_EQ(skins[1].DefaultName, "Z");
  EXPECT_EQ(skins[1].Thumbnail.size(), QSize(190, 150));
  // A missing root gives an empty list rather than an error.
  EXPECT_TRUE(ListSkinFolders(env.path("nowhere")).isEmpty());
}

// The skins shipped with the program: complete, decodable, sized for their windows.
TEST(ShippedSkins, AreComplete) {
  const QString root = SourcePath("/assets/SKINS");
  const QList<TSkinInfo> skins = ListSkinFolders(root);
  QStringList names;
  for (const TSkinInfo& s : skins) names << s.FolderName;
  ASSERT_TRUE(names.contains(PV_SKIN_CLASSICAL)) << names.join(",").toStdString();
  ASSERT_TRUE(names.contains(PV_SKIN_SETUP_DEFAULT)) << names.join(",").toStdString();
  for (const TSkinInfo& s : skins) {
    SCOPED_TRACE(s.FolderName.toStdString());
    EXPECT_FALSE(s.FrenchName.isEmpty());
    EXPECT_FALSE(s.EnglishName.isEmpty());
    EXPECT_FALSE(s.DefaultName.isEmpty());
    EXPECT_EQ(s.Thumbnail.size(), QSize(190, 150));
    const QString dir = root + QLatin1Char('/') + s.FolderName + QLatin1Char('/');
    const TIniFile ini(dir + PV_SKIN_SETTINGS_FILE);
    for (const char* key : {"Menu", "Button", "StatusBar", "GroupBox", "ImageView", "ToolEdit",
                            "ActiveCtrlGridBackground", "HintPanel", "Hint"}) {
      bool ok = false;
      ParseColor(ini.ReadString("SKIN", key, ""), 0, &ok);
      EXPECT_TRUE(ok) << key;
    }
    for (int id = 1; id <= 16; ++id) {
      QFile f(dir + SkinBitmapFileName(id));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << id;
      // The first two bytes are checked apart from decoding, so a picture of another format under
      // a .ski name fails.
      EXPECT_EQ(f.read(2), "BM") << SkinBitmapFileName(id).toStdString() << " is a Windows bitmap";
      EXPECT_FALSE(QImage(f.fileName(), "BMP").isNull()) << id;
    }
    EXPECT_FALSE(QImage(dir + "browserprof.ski", "JPEG").isNull());
    // These heights and the width match the bars and bands the pictures are drawn in.
    EXPECT_EQ(QImage(dir + "toolsbar.ski", "BMP").height(), 51) << "the cool bar with its tool bars";
    EXPECT_EQ(QImage(dir + "bookwait.ski", "BMP").height(), 60) << "the horizontal band";
    EXPECT_EQ(QImage(dir + "bookdata.ski", "BMP").width(), 58) << "the vertical band";
  }
}

}  // namespace

#include "skin_test.moc"

namespace {
struct TShippedSkin {
  QString folder;
  QColor caption, toolBar, band, window, statusBar, menu;
  QImage thumbnail;
};

QImage ReadSkinPicture(const QString& file) {
  QImageReader reader(file, "BMP");
  // Decodes by content, so a shipped picture not stored as a bitmap still gives a picture to
  // measure.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

// Mean colours of pictures 16, 2, 5 and 1 stand for the caption bar, tool bar, dialog band and
// window. Colour keys missing from settings.ski fall back to clBtnFace.
TShippedSkin ShippedSkin(const QString& name) {
  const QString dir = SourcePath("/assets/SKINS/") + name + QLatin1Char('/');
  const TIniFile ini(dir + QStringLiteral("settings.ski"));
  auto color = [&ini](const char* key) {
    return wincolor::ToQColor(wincolor::ParseColor(ini.ReadString("SKIN", key, QString()), wincolor::clBtnFace));
  };
  return {name,
          MeanColor(ReadSkinPicture(dir + SkinBitmapFileName(16))),
          MeanColor(ReadSkinPicture(dir + SkinBitmapFileName(2))),
          MeanColor(ReadSkinPicture(dir + SkinBitmapFileName(5))),
          MeanColor(ReadSkinPicture(dir + SkinBitmapFileName(1))),
          color("StatusBar"),
          color("Menu"),
          ReadSkinPicture(dir + QStringLiteral("thumbnail.bmp"))};
}

// Sum of the channel differences, from 0 to 765.
int Distance(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// A right of -1 means up to the image's right edge. The strip spans columns left to right and rows
// top to bottom, ends excluded.
QColor StripColor(const QImage& img, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = img.width();
  return MeanColor(img.copy(left, top, right - left, bottom - top));
}
}  // namespace

// The shipped skins look different where the user sees them, and each
// chooser preview shows that skin's own bars and colours.
TEST(ShippedSkins, DifferAndThePreviewShowsWhatEachGives) {
  const TShippedSkin a = ShippedSkin(QStringLiteral("CLASSICAL"));
  const TShippedSkin b = ShippedSkin(QStringLiteral("PRESTIGIOUS"));
  // Where the look is made: the main window's bars and the dialogs' bands.
  const struct { const char* what; QColor x, y; } parts[] = {{"caption bar", a.caption, b.caption},
                                                            {"tool bar", a.toolBar, b.toolBar},
                                                            {"dialog band", a.band, b.band},
                                                            {"status bar", a.statusBar, b.statusBar}};
  // More than 120 apart on each visible bar, so the two skins cannot pass as near copies.
  for (const auto& part : parts) EXPECT_GT(Distance(part.x, part.y), 120) << part.what;
  EXPECT_GT(Distance(a.menu, b.menu) + Distance(a.window, b.window), 60) << "menus and dialogs differ too";
  for (const TShippedSkin& s : {a, b}) {
    ASSERT_EQ(s.thumbnail.size(), QSize(190, 150)) << s.folder.toStdString();
    // Preview rows: menu 0-10, caption bar 10-21, cool bar 21-36, status bar 141-150.
    EXPECT_LT(Distance(StripColor(s.thumbnail, 1, 3, 2, 188), s.menu), 40) << s.folder.toStdString();
    EXPECT_LT(Distance(StripColor(s.thumbnail, 10, 21, 90), s.caption), 60) << s.folder.toStdString();
    EXPECT_LT(Distance(StripColor(s.thumbnail, 142, 148, 60, 188), s.statusBar), 40) << s.folder.toStdString();
    // Texts on the bars stay readable.
    EXPECT_GT(Distance(ReadableTextOn(s.caption), s.caption), 250) << s.folder.toStdString();
    EXPECT_GT(Distance(ReadableTextOn(s.statusBar), s.statusBar), 250) << s.folder.toStdString();
  }
}
