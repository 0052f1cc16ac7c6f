// Page backgrounds: the drawing plan and its cache, tiling, the mode a page
// takes with a new picture, and the background commands on a real
// catalogue with real picture files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/PageBackground.h"
#include "wnd/album/AlbumProp.h"

namespace {

using namespace pagebg;

TEST(PageBackgroundPlan, LockedAlbumsAreWhiteWhateverThePageHolds) {
  TBackgroundCache cache;
  // Aggregate initialisation follows field order; the leading true is what turns the plan white
  // even though a picture and a green colour are also given.
  TPageBackground page{true, "back.jpg", "T", 0x00FF00};
  const TBackgroundPlan p = Plan(page, cache);
  EXPECT_EQ(p.Step, bsColor);
  EXPECT_EQ(p.Color, TColor(0xFFFFFF));
  page.PictPath.clear();
  // The cache already records white, so a second locked page that also resolves to white plans
  // bsKeep, even with a different picture path.
  EXPECT_EQ(Plan(page, cache).Step, bsKeep) << "white already shown";
}

// The cache remembers either the last picture with its mode or the last colour, never both, so
// switching kind always draws again.
TEST(PageBackgroundPlan, TheSamePageIsDrawnOnce) {
  TBackgroundCache cache;
  const TPageBackground picture{false, "back.jpg", "M", 0};
  EXPECT_EQ(Plan(picture, cache).Step, bsPicture);
  EXPECT_EQ(Plan(picture, cache).Step, bsKeep);
  // Only the mode differs from the page just cached, and that alone is enough to plan another
  // picture draw.
  TPageBackground stretched = picture;
  stretched.Mode = "T";
  EXPECT_EQ(Plan(stretched, cache).Step, bsPicture) << "another mode draws again";

  const TPageBackground colour{false, "", "F", 0xECFFFF};
  const TBackgroundPlan c = Plan(colour, cache);
  EXPECT_EQ(c.Step, bsColor);
  EXPECT_EQ(c.Color, TColor(0xECFFFF));
  // Clearing LastPictPath here is what makes the later return to the stretched picture plan
  // bsPicture rather than bsKeep.
  EXPECT_TRUE(cache.LastPictPath.isEmpty()) << "a colour forgets the picture";
  EXPECT_EQ(Plan(colour, cache).Step, bsKeep);
  EXPECT_EQ(Plan(stretched, cache).Step, bsPicture);
  EXPECT_EQ(cache.LastBgColor, -1) << "a picture forgets the colour";
  // Because the picture draw reset LastBgColor to -1, the same colour as before is drawn again
  // instead of kept.
  EXPECT_EQ(Plan(colour, cache).Step, bsColor);
}

// TiledSize gives (screen / tile + 1) tiles per axis in integer division: 1280/100 = 12 + 1 = 13
// tiles, so 1300 wide, and 1024/100 = 10 + 1 = 11, so 1100 high; an exact fit such as 1280/640 = 2
// still gets the extra tile, giving 1920.
TEST(PageBackgroundPlan, TilesCoverTheScreen) {
  EXPECT_EQ(TiledSize(QSize(100, 100), QSize(1280, 1024)), QSize(1300, 1100));
  EXPECT_EQ(TiledSize(QSize(640, 512), QSize(1280, 1024)), QSize(1920, 1536));
  // A tile with a zero dimension yields an empty size rather than a count of tiles.
  EXPECT_TRUE(TiledSize(QSize(0, 10), QSize(1280, 1024)).isEmpty());
  QImage tile(100, 100, QImage::Format_RGB32);
  tile.fill(Qt::blue);
  tile.setPixelColor(0, 0, Qt::red);
  const QImage out = Tile(tile, QSize(1280, 1024));
  EXPECT_EQ(out.size(), QSize(1300, 1100));
  // The three points are all multiples of 100, so each lands on a tile's red top-left pixel.
  for (const QPoint at : {QPoint(0, 0), QPoint(1200, 1000), QPoint(300, 700)})
    EXPECT_EQ(out.pixelColor(at), QColor(Qt::red)) << "a tile starts at every multiple of its size";
  // The bottom-right pixel is the last pixel of the last tile, so it stays blue.
  EXPECT_EQ(out.pixelColor(1299, 1099), QColor(Qt::blue));
}

// With no earlier picture, M and F are kept and anything else, including empty or unknown letters,
// becomes T; with an earlier picture the mode is kept unchanged, even when it is empty.
TEST(PageBackgroundPlan, ModeOfANewPicture) {
  const struct {
    bool had;
    const char* mode;
    const char* result;
  } table[] = {{false, "M", "M"}, {false, "F", "F"}, {false, "", "T"}, {false, "X", "T"},
               {false, "T", "T"}, {true, "", ""},   {true, "F", "F"},  {true, "M", "M"}};
  for (const auto& t : table)
    EXPECT_EQ(ModeForNewPicture(t.had, t.mode), QString(t.result)) << t.had << " " << t.mode;
}

// Each test runs against a fresh environment holding one unlocked album "A" with one page "P", and
// a main window built only after the rows are committed.
struct MainBackgroundTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    // The ASSERT stops the setup if the dictionary file cannot be read.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    // The images folder is created here because the tests write background files into it directly.
    QDir().mkpath(GetImagesFolder());
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("A");
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("P");
    dm->ibPageORDER->SetAsInteger(1);
    dm->ibPage.Post();
    // Committing before the window is constructed lets the window find the album and page when it
    // starts.
    dm->Commit();
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(true);
    w->SetPageAreas();
  }
  // The window is destroyed before the data module, the reverse of their creation order.
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // Writes a solid-colour JPEG at quality 90; the default 40x30 size is what the surface checks
  // expect whenever a picture is drawn at its own size.
  static void writeJpeg(const QString& file, QColor color, QSize size = QSize(40, 30)) {
    QImage img(size, QImage::Format_BGR888);
    img.fill(color);
    jpegcodec::EncodeFile(img, file, 90);
  }
  // Edits the current page's picture path and mode and commits them, so the next DrawBackground
  // reads the new values.
  void setBackground(const QString& name, const QString& mode) {
    dm->ibPage.Edit();
    dm->ibPageBGPICTPATH->SetAsString(name);
    dm->ibPageBGPICTSTRECH->SetAsString(mode);
    dm->ibPage.Post();
    dm->Commit();
  }
  QString background() const { return dm->ibPageBGPICTPATH->AsString(); }
  QString mode() const { return dm->ibPageBGPICTSTRECH->AsString(); }
  // Message keys are matched as substrings of the titles the test UI recorded, stopping at the
  // first match.
  bool shownKey(const QString& hex) const {
    for (const auto& s : env.ui.shown)
      if (s.title.contains(hex)) return true;
    return false;
  }
  // The image currently held by the background control, which is what each check measures.
  QImage surface() const { return w->imgBackground->Picture(); }
};

TEST_F(MainBackgroundTest, PageColourLockedAlbumAndPictureDrawnOnce) {
  EXPECT_TRUE(w->DrawBackground(false));
  ASSERT_EQ(surface().size(), QSize(1, 1));
  EXPECT_EQ(surface().pixelColor(0, 0), QColor(255, 255, 236)) << "0xECFFFF is blue EC, green FF, red FF";
  EXPECT_TRUE(w->imgBackground->Stretch());

  // Setting a password while FPasswordValide is false makes the album count as locked, so the page
  // turns white; the flag is set back so the later picture steps draw normally.
  dm->ibAlbum.Edit();
  dm->ibAlbumPASSWORD->SetAsString("hash");
  dm->ibAlbum.Post();
  w->FPasswordValide = false;
  w->DrawBackground(false);
  EXPECT_EQ(surface().pixelColor(0, 0), QColor(Qt::white));
  w->FPasswordValide = true;

  writeJpeg(GetImageFilePath("back.jpg"), Qt::darkGreen);
  setBackground("back.jpg", "F");
  EXPECT_TRUE(w->DrawBackground(false));
  EXPECT_EQ(surface().size(), QSize(40, 30));
  EXPECT_FALSE(w->imgBackground->Stretch());
  // An unchanged QImage cacheKey shows that no new image was handed to the control.
  const qint64 drawn = surface().cacheKey();
  EXPECT_TRUE(w->DrawBackground(false));
  EXPECT_EQ(surface().cacheKey(), drawn) << "the same page is not loaded again";

  setBackground("back.jpg", "T");
  w->DrawBackground(false);
  EXPECT_TRUE(w->imgBackground->Stretch());
  // Mode M tiles the picture, so the surface grows to the tiled size for the primary screen rather
  // than the picture's own 40x30.
  setBackground("back.jpg", "M");
  w->DrawBackground(false);
  EXPECT_FALSE(w->imgBackground->Stretch());
  EXPECT_EQ(surface().size(), TiledSize(QSize(40, 30), QGuiApplication::primaryScreen()->size()));
}

// While FLockView is set, the background stays hidden and DrawBackground still reports success;
// once the flag is cleared, the next call must show the picture.
TEST_F(MainBackgroundTest, AHiddenPageIsDrawnOnceShown) {
  writeJpeg(GetImageFilePath("back.jpg"), Qt::darkGreen);
  setBackground("back.jpg", "F");
  w->FLockView = true;
  EXPECT_TRUE(w->DrawBackground(false));
  EXPECT_TRUE(w->imgBackground->isHidden());
  w->FLockView = false;
  w->DrawBackground(false);
  EXPECT_FALSE(w->imgBackground->isHidden());
  EXPECT_EQ(surface().size(), QSize(40, 30));
}

// A missing file makes DrawBackground return false, hide the background and report key 9000002;
// the second call checks that the report is not repeated.
TEST_F(MainBackgroundTest, AMissingBackgroundFileIsReported) {
  setBackground("gone.jpg", "T");
  EXPECT_FALSE(w->DrawBackground(false));
  EXPECT_TRUE(shownKey("9000002"));
  EXPECT_TRUE(w->imgBackground->isHidden());
  env.ui.shown.clear();
  w->DrawBackground(false);
  EXPECT_TRUE(env.ui.shown.isEmpty()) << "reported once, not at every redraw";
}

// The chosen file is copied into the images folder under a stored name, and the mode follows
// ModeForNewPicture with no earlier picture and an empty mode, giving T.
TEST_F(MainBackgroundTest, ChoosingAPictureCopiesItAndAppliesTheModeRule) {
  writeJpeg(env.path("chosen.jpg"), Qt::blue);
  setBackground("", "");
  w->UpdateMenuStates();
  env.ui.fileAnswers = {env.path("chosen.jpg")};
  w->RunAction(maPage_SetBack);
  const QString first = background();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath(first)));
  EXPECT_EQ(mode(), "T") << "no picture and no mode: stretched";
  // The remove action is enabled once the page has a background.
  EXPECT_TRUE(w->Action(maPage_RemoveBack)->isEnabled());

  // A second picture replaces the first, whose file goes.
  env.clock.now = env.clock.now.addSecs(60);
  env.ui.fileAnswers = {env.path("chosen.jpg")};
  w->RunAction(maPage_SetBack);
  EXPECT_NE(background(), first);
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath(first)));
  EXPECT_EQ(mode(), "T");

  // A tiled page without picture stays tiled.
  w->DeleteBackground();
  EXPECT_EQ(mode(), "F");
  setBackground("", "M");
  env.ui.fileAnswers = {env.path("chosen.jpg")};
  w->RunAction(maPage_SetBack);
  EXPECT_EQ(mode(), "M");
}

// A file that does not decode must leave the page's path, mode, file and drawing as they were,
// with no copy left in the images folder.
TEST_F(MainBackgroundTest, AFailedChangeKeepsTheOldBackground) {
  writeJpeg(GetImageFilePath("old.jpg"), Qt::darkGreen);
  setBackground("old.jpg", "F");
  w->UpdateMenuStates();
  WriteTextFile(env.path("broken.jpg"), "not a picture");
  const QStringList before = QDir(GetImagesFolder()).entryList(QDir::Files);
  env.ui.fileAnswers = {env.path("broken.jpg")};
  w->RunAction(maPage_SetBack);
  EXPECT_EQ(background(), "old.jpg");
  EXPECT_EQ(mode(), "F");
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("old.jpg")));
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files), before) << "the copy of the broken file is gone";
  EXPECT_EQ(surface().size(), QSize(40, 30)) << "the old background is shown again";

  env.ui.shown.clear();
  // A chosen path that does not exist reports key 8000001 and leaves the background untouched.
  env.ui.fileAnswers = {env.path("none.jpg")};
  w->RunAction(maPage_SetBack);
  EXPECT_TRUE(shownKey("8000001"));
  EXPECT_EQ(background(), "old.jpg");
}

// A background comes in through the picture import: stored as a JPEG file
// reduced to the maximum resolution, whatever kind of file was chosen; a file
// the import does not take is refused with a message and the page keeps
// what it had.
TEST_F(MainBackgroundTest, ABackgroundIsStoredByThePictureImport) {
  writeJpeg(GetImageFilePath("old.jpg"), Qt::darkGreen);
  setBackground("old.jpg", "F");
  w->UpdateMenuStates();
  QImage photo(2000, 1500, QImage::Format_RGB32);
  photo.fill(QColor(200, 120, 40));
  ASSERT_TRUE(photo.save(env.path("scan.png"), "PNG"));
  // PNG data saved under a .jpg name, to reach the import's JPEG check rather than its file-type
  // check.
  ASSERT_TRUE(photo.save(env.path("png inside.jpg"), "PNG"));
  ASSERT_TRUE(photo.save(env.path("scan.bmp"), "BMP"));
  const QStringList before = QDir(GetImagesFolder()).entryList(QDir::Files);

  const struct {
    const char* file;
    const char* messageKey;
  } refused[] = {
      {"scan.png", "9002820"},       // a kind the import does not take
      {"png inside.jpg", "9002800"}, // named JPEG but not one: the import's "not a JPEG" error
  };
  for (const auto& c : refused) {
    env.ui.shown.clear();
    env.ui.fileAnswers = {env.path(c.file)};
    w->RunAction(maPage_SetBack);
    EXPECT_TRUE(shownKey(c.messageKey)) << c.file;
    EXPECT_FALSE(env.ui.shown.isEmpty()) << c.file << ": the user is told";
    EXPECT_EQ(background(), "old.jpg") << c.file;
    EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files), before) << c.file << ": nothing left behind";
    EXPECT_EQ(surface().size(), QSize(40, 30)) << c.file << ": the page shows what it had";
  }

  env.clock.now = env.clock.now.addSecs(60);
  env.ui.fileAnswers = {env.path("scan.bmp")};
  w->RunAction(maPage_SetBack);
  const QString stored = background();
  ASSERT_NE(stored, "old.jpg");
  QFile f(GetImageFilePath(stored));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the file has its final name once the page names it";
  // A JPEG file starts with the start-of-image marker FF D8.
  EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xD8", 2)) << "stored as JPEG";
  f.close();
  const QImage decoded = jpegcodec::DecodeFile(GetImageFilePath(stored));
  EXPECT_LE(qMax(decoded.width(), decoded.height()), 1024) << "reduced to the maximum resolution";
  EXPECT_EQ(decoded.width() * 3, decoded.height() * 4);
  EXPECT_EQ(surface().size(), decoded.size()) << "drawn";
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath("old.jpg"))) << "the replaced background goes";
  // No file carrying the pending suffix remains once the import has finished.
  EXPECT_TRUE(QDir(GetImagesFolder()).entryList({"*" + PV_PENDING_SUFFIX}).isEmpty());
}

// A page without pictures shows the background chosen in its properties
// as soon as they are saved.
TEST_F(MainBackgroundTest, ABackgroundChosenInThePagePropertiesIsDrawnOnceSaved) {
  // An 80x60 picture, unlike the 40x30 ones in other tests, so the final size check can only match
  // this file.
  writeJpeg(env.path("chosen.jpg"), Qt::blue, QSize(80, 60));
  w->UpdateMenuStates();
  ASSERT_TRUE(dm->ibPicture.IsEmpty());
  w->DrawBackground(false);
  // Any dialog other than the page properties is answered OK; in the properties dialog the second
  // background entry is selected, the file is chosen and the dialog is saved, and its own result
  // is returned.
  env.ui.answer = [&](QDialog* d) {
    auto* p = qobject_cast<TfPageProp*>(d);
    if (!p) return int(mrOk);
    p->cboBackground->setCurrentIndex(1);
    p->cboBackgroundChange();
    env.ui.fileAnswers = {env.path("chosen.jpg")};
    p->SelectBackground();
    p->btnSaveClick();
    return p->result();
  };
  w->RunAction(maPage_Properties);
  ASSERT_FALSE(background().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath(background())));
  EXPECT_FALSE(w->imgBackground->isHidden());
  EXPECT_EQ(surface().size(), QSize(80, 60)) << "drawn without going to another page";
}

// Even when the file is already gone and key 9000029 is reported, the path is cleared and the mode
// set to F.
TEST_F(MainBackgroundTest, RemovingABackgroundWhoseFileIsGone) {
  setBackground("gone.jpg", "T");
  w->UpdateMenuStates();
  env.ui.shown.clear();
  w->RunAction(maPage_RemoveBack);
  EXPECT_TRUE(shownKey("9000029"));
  EXPECT_EQ(background(), "");
  EXPECT_EQ(mode(), "F");
}

// The three actions end on F, the mode the page started with, and each must leave its own action
// checked.
TEST_F(MainBackgroundTest, DisplayModes) {
  writeJpeg(GetImageFilePath("back.jpg"), Qt::darkGreen);
  setBackground("back.jpg", "F");
  w->LoadCanvas();
  for (const auto& [id, letter] : {std::pair{maPage_MosaicBack, "M"}, std::pair{maPage_StretchBack, "T"},
                                   std::pair{maPage_SimpleBack, "F"}}) {
    w->RunAction(id);
    EXPECT_EQ(mode(), letter);
    EXPECT_TRUE(w->Action(id)->isChecked()) << letter;
  }
}

TEST_F(MainBackgroundTest, APictureBecomesTheBackgroundAndBack) {
  // The picture row is 66x46 while its file is 60x40.
  writeJpeg(GetImageFilePath("pic.jpg"), Qt::red, QSize(60, 40));
  dm->ibPicture.Append();
  dm->ibPicturePICTPATH->SetAsString("pic.jpg");
  dm->ibPictureLEFT->SetAsInteger(10);
  dm->ibPictureTOP->SetAsInteger(100);
  dm->ibPictureWIDTH->SetAsInteger(66);
  dm->ibPictureHEIGHT->SetAsInteger(46);
  dm->ibPicture.Post();
  dm->Commit();
  w->LoadCanvas();
  // Pictures load asynchronously, so the test waits up to 30 seconds for them to arrive before
  // counting the controls.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 30000));
  ASSERT_EQ(w->ImgList.size(), 1);
  // The only picture control is passed to Image_GetControl before the conversion action runs.
  w->Image_GetControl(w->ImgList[0]);
  w->RunAction(maImage_ConvertBack);
  EXPECT_EQ(background(), "pic.jpg");
  EXPECT_TRUE(w->ImgList.isEmpty());
  EXPECT_TRUE(dm->ibPicture.IsEmpty()) << "the picture's row goes";
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("pic.jpg"))) << "its file is the background's now";
  EXPECT_EQ(mode(), "T") << "the stretch question answered yes";

  // Back to a picture: placed first, then the background goes.
  env.clock.now = env.clock.now.addSecs(60);
  // Converting back creates a picture with a positive ID, clears the page's background, removes
  // pic.jpg and keeps the file named by the new picture.
  w->RunAction(maPage_ConvertImage);
  ASSERT_EQ(w->ImgList.size(), 1);
  EXPECT_GT(w->ImgList[0]->PictureID(), 0);
  EXPECT_EQ(background(), "");
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath("pic.jpg")));
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath(w->ImgList[0]->PictureName())));
}

// A background file that does not decode cannot become a picture, so no control appears and both
// the path and the file remain.
TEST_F(MainBackgroundTest, ABackgroundThatCannotBecomeAPictureStays) {
  WriteTextFile(GetImageFilePath("broken.jpg"), "not a picture");
  setBackground("broken.jpg", "T");
  w->LoadCanvas();
  w->UpdateMenuStates();
  w->RunAction(maPage_ConvertImage);
  EXPECT_TRUE(w->ImgList.isEmpty());
  EXPECT_EQ(background(), "broken.jpg");
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("broken.jpg")));
}

// Editing a background whose file is missing reports key 9000014.
TEST_F(MainBackgroundTest, EditingAMissingBackgroundIsReported) {
  setBackground("gone.jpg", "T");
  w->UpdateMenuStates();
  env.ui.shown.clear();
  w->RunAction(maPage_ModBack);
  EXPECT_TRUE(shownKey("9000014"));
}

}  // namespace
