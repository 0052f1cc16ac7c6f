// The full-screen viewer on a real catalogue: the strip and position
// control, the pictures' own captions, a missing file, an album of one
// picture, the slide show driven tick by tick, the next picture read ahead
// and let go without waiting, and the main window's commands that open it.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Thumbnails.h"
#include "support/HeldPicture.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/PreviewImage.h"

namespace {

struct PreviewImageTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  int album = 0;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
  }
  void TearDown() override { dm.reset(); }
  // An album of APages pages with the given number of pictures each; the
  // page, album and pictures carry different descriptions.
  void makeAlbum(const QList<int>& APictures, bool AFiles = true) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("Holidays");
    dm->ibAlbumDESCRIPTION->SetAsString("album text");
    dm->ibAlbum.Post();
    album = dm->ibAlbumALBUM_KEY->AsInteger();
    int n = 0;
    for (int p = 0; p < APictures.size(); ++p) {
      dm->ibPage.Append();
      dm->ibPageNAME->SetAsString(QString("Page %1").arg(p + 1));
      dm->ibPageORDER->SetAsInteger(p + 1);
      dm->ibPageDESCRIPTION->SetAsString("page text");
      dm->ibPage.Post();
      for (int i = 0; i < APictures[p]; ++i) {
        ++n;
        const QString file = QString("pic%1.jpg").arg(n);
        if (AFiles) {
          QImage img(400, 300, QImage::Format_RGB32);
          img.fill(QColor(20 * n % 255, 100, 150));
          jpegcodec::EncodeFile(img, GetImageFilePath(file));
        }
        dm->ibPicture.Append();
        dm->ibPicturePICTPATH->SetAsString(file);
        dm->ibPictureDESCRIPTION->SetAsString(QString("picture %1").arg(n));
        dm->ibPicturePLACE->SetAsString("Brest");
        dm->ibPicture.Post();
      }
    }
    dm->Commit();
  }
  std::unique_ptr<TfPreviewImage> open(int APicKey = -1, bool ASlide = false) {
    auto v = std::make_unique<TfPreviewImage>();
    v->SetSlideShow(ASlide);
    v->resize(1024, 768);
    v->Prepare(album, APicKey);
    v->show();
    return v;
  }
  int keyAt(TfPreviewImage& v, int position) { return v.Rows()[position - 1].Key; }
};

TEST_F(PreviewImageTest, ThreePicturesShowThreeThumbnailsAndNoProgressBar) {
  makeAlbum({2, 1});
  auto v = open();
  ASSERT_EQ(v->Rows().size(), 3);
  EXPECT_EQ(v->Position(), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v->FImages[i]->isVisibleTo(v.get()), i < 3) << i;
  EXPECT_FALSE(v->shpProgress->isVisibleTo(v.get()));
  EXPECT_EQ(v->ScrollBar->width(), 3 * 61);
  EXPECT_EQ(v->StripTags(), (QList<int>{1, 2, 3, -1, -1, -1}));
  // The pictures' own captions, not the page's or the album's.
  EXPECT_EQ(v->FCaptionTexts[0]->text(), "picture 1");
  EXPECT_EQ(v->FCaptionTexts[2]->text(), "Brest");
  EXPECT_FALSE(v->btnPreviousImage->isEnabled());
  v->NextImage();
  v->NextImage();
  EXPECT_EQ(v->Position(), 3);
  EXPECT_FALSE(v->btnNextImage->isEnabled());
  EXPECT_EQ(v->FCaptionTexts[0]->text(), "picture 3");
}

TEST_F(PreviewImageTest, StripFollowsThePositionWithTenPictures) {
  makeAlbum({4, 4, 2});
  auto v = open();
  EXPECT_TRUE(v->shpProgress->isVisibleTo(v.get()));
  v->MoveTo(6);
  EXPECT_EQ(v->StripTags(), (QList<int>{5, 6, 7, 8, 9, 10}));
  v->MoveTo(2);
  EXPECT_EQ(v->StripTags(), (QList<int>{2, 3, 4, 5, 6, 7}));
  v->MoveBy(6);
  EXPECT_EQ(v->Position(), 8);
  v->MoveBy(6);
  EXPECT_EQ(v->Position(), 10) << "bounded by the last picture";
  EXPECT_EQ(v->PicKey(), keyAt(*v, 10));
}

TEST_F(PreviewImageTest, TheStripReadsEachThumbnailOnceAWindow) {
  // Each thumbnail served is a write to the catalogue: going back and forth
  // must not repeat them.
  makeAlbum({4, 4, 2});
  auto v = open();
  for (int round = 0; round < 2; ++round) {
    for (int p = 2; p <= 10; ++p) v->MoveTo(p);
    for (int p = 9; p >= 1; --p) v->MoveTo(p);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(v->StripTags(), (QList<int>{1, 2, 3, 4, 5, 6}));
  // The cache's table object holds one key at a time: read each row through
  // the keyed lookup, which leaves the table on that row.
  for (int p = 1; p <= 10; ++p) {
    const TPreviewRow& row = v->Rows()[p - 1];
    const int key = row.Key;
    ASSERT_TRUE(IsThumbnailCurrent(&dm->ibThumbnail, key, "P", GetImageFilePath(row.PictPath))) << p;
    EXPECT_EQ(dm->ibThumbnailTHUMB_KEY->AsInteger(), key) << p;
    EXPECT_EQ(dm->ibThumbnailTHUMB_COUNTER->AsInteger(), 1) << p;
  }
}

TEST_F(PreviewImageTest, AMissingFileShowsTheNotFoundPanelAndTheShowGoesOn) {
  makeAlbum({2});
  QFile::remove(GetImageFilePath("pic2.jpg"));
  auto v = open();
  EXPECT_FALSE(v->panNotFound->isVisible());
  EXPECT_EQ(v->StripTags(), (QList<int>{1, 0, -1, -1, -1, -1}));
  v->NextImage();
  EXPECT_TRUE(v->panNotFound->isVisible());
  EXPECT_FALSE(v->imgPreview->isVisible());
  EXPECT_FALSE(v->btnZoomIn->isVisible());
  v->PreviousImage();
  EXPECT_FALSE(v->panNotFound->isVisible());
  EXPECT_TRUE(v->imgPreview->isVisible());
}

TEST_F(PreviewImageTest, OnePictureAlbumAndZoomBounds) {
  makeAlbum({1});
  auto v = open();
  EXPECT_EQ(v->Position(), 1);
  EXPECT_EQ(v->imgPreview->size(), QSize(400, 300));
  for (int i = 0; i < 20; ++i) v->ZoomIn();
  const QSize big = v->imgPreview->size();
  EXPECT_LE(big.width(), v->MaxPicSize().width());
  EXPECT_LE(big.height(), v->MaxPicSize().height());
  EXPECT_GT(big.width(), 400);
  for (int i = 0; i < 40; ++i) v->ZoomOut();
  EXPECT_LE(v->imgPreview->width(), 50);
  EXPECT_LE(v->imgPreview->height(), 50);
  v->NextImage();
  EXPECT_EQ(v->Position(), 1);
}

TEST_F(PreviewImageTest, SlideShowOfFourWithoutLoopEndsAfterTheEndPanel) {
  makeAlbum({2, 2});
  auto v = open(-1, true);
  EXPECT_TRUE(v->KeyLocked());
  EXPECT_TRUE(v->panCinemaStart->isVisible());
  EXPECT_FALSE(v->panNavig->isVisible());
  v->HandleKey(Qt::Key_Down);
  EXPECT_EQ(v->Position(), 2) << "Down moves during the count-down";
  v->HandleKey(Qt::Key_Up);
  for (int i = 0; i < 5; ++i) v->timCountDownTimer();
  EXPECT_FALSE(v->panCinemaStart->isVisible());
  EXPECT_TRUE(v->imgPreview->isVisible());
  EXPECT_EQ(v->Position(), 1);
  for (int p = 2; p <= 4; ++p) {
    v->timSlideShowTimer();
    EXPECT_EQ(v->Position(), p);
  }
  EXPECT_FALSE(v->KeyLocked());
  EXPECT_TRUE(v->isVisible());
  v->timSlideShowTimer();
  EXPECT_TRUE(v->panCinemaStop->isVisible()) << "the end panel for one delay";
  v->timSlideShowTimer();
  EXPECT_FALSE(v->isVisible()) << "then the viewer closes";
  EXPECT_EQ(v->result(), int(QDialog::Rejected));
}

TEST_F(PreviewImageTest, LoopingSlideShowReturnsToTheFirstPicture) {
  makeAlbum({2});
  auto v = open(-1, true);
  v->chkShowLoopSlide->setChecked(true);
  for (int i = 0; i < 5; ++i) v->timCountDownTimer();
  v->timSlideShowTimer();
  EXPECT_EQ(v->Position(), 2);
  v->timSlideShowTimer();
  EXPECT_EQ(v->Position(), 1);
  EXPECT_TRUE(v->isVisible());
}

// The next picture is read ahead while one is shown; a picture whose read
// never ends stands for a camera photo on a busy desktop. The slide show's
// count-down shows no strip, which would read that picture itself.
TEST_F(PreviewImageTest, ClosingTheViewerLetsThePictureAheadGoWithoutWaiting) {
  makeAlbum({2});
  THeldPicture held(GetImageFilePath("pic2.jpg"));
  ASSERT_TRUE(held.Made());
  auto v = open(-1, true);
  ASSERT_TRUE(held.WaitForReader()) << "the second picture is read ahead";
  QTest::keyClick(v.get(), Qt::Key_Escape);
  EXPECT_FALSE(v->isVisible());
  v.reset();
  EXPECT_FALSE(held.TimedOut()) << "the viewer's end waited for the picture ahead";
}

TEST_F(PreviewImageTest, TurningBackLetsThePictureAheadGoWithoutWaiting) {
  makeAlbum({3});
  auto heldPicture = std::make_unique<THeldPicture>(GetImageFilePath("pic3.jpg"));
  THeldPicture& held = *heldPicture;
  ASSERT_TRUE(held.Made());
  auto v = open(-1, true);
  QTest::keyClick(v.get(), Qt::Key_Down);
  ASSERT_EQ(v->Position(), 2);
  EXPECT_FALSE(v->panNotFound->isVisibleTo(v.get())) << "the picture read ahead is shown";
  ASSERT_TRUE(held.WaitForReader()) << "the third picture is read ahead";
  QTest::keyClick(v.get(), Qt::Key_Up);
  EXPECT_EQ(v->Position(), 1);
  EXPECT_FALSE(held.TimedOut()) << "turning back waited for the picture ahead";
  // Forward again: the second picture, read ahead anew, is shown. The third
  // is a plain picture by then, which the next read ahead finds.
  heldPicture.reset();
  QFile::remove(GetImageFilePath("pic3.jpg"));
  QImage img(400, 300, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  jpegcodec::EncodeFile(img, GetImageFilePath("pic3.jpg"));
  QTest::keyClick(v.get(), Qt::Key_Down);
  EXPECT_EQ(v->Position(), 2);
  EXPECT_FALSE(v->panNotFound->isVisibleTo(v.get()));
}

TEST_F(PreviewImageTest, MainWindowCommandsWarnForAnEmptyAlbumAndOpenTheViewer) {
  makeAlbum({0});
  TfMain w;
  w.ValidateSecurity();
  w.RunAction(maTool_FullScreen);
  ASSERT_FALSE(env.ui.shown.isEmpty());
  EXPECT_TRUE(env.ui.shown.last().texts.join(' ').contains(gQivLang.Text(222)));
  QImage img(200, 150, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  jpegcodec::EncodeFile(img, GetImageFilePath("x.jpg"));
  dm->ibPicture.Append();
  dm->ibPicturePICTPATH->SetAsString("x.jpg");
  dm->ibPicture.Post();
  dm->Commit();
  w.LoadCanvas();  // the page's picture control holds the row
  env.ui.shown.clear();
  w.RunAction(maTool_SlideShow);
  QStringList classes;
  for (const auto& s : env.ui.shown) classes << s.className;
  EXPECT_EQ(classes, (QStringList{"TfKnowMsg", "TfPreviewImage"})) << "the tip, then the viewer";
}

}  // namespace
