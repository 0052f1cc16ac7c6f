// The picture control as a real widget on the offscreen platform, over real
// JPEG files in a private images folder.
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "cpn/ButtonImage.h"
#include "cpn/MovingImage.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "support/TestEnv.h"

namespace {

// A picture whose corners can be told apart: red top-left, blue bottom-left.
QImage Sample(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::green);
  // Only the left half is painted, red in the top rows and blue in the bottom rows; the right half
  // stays green. This shows where each corner went after a turn or a flip.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) img.setPixelColor(x, y, Qt::red);
  for (int y = h / 2; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) img.setPixelColor(x, y, Qt::blue);
  return img;
}

// A file seam whose writes fail, as a full disc would.
class TFailingWrites : public TFileSeam {
 public:
  // The calls are counted so the rewrite test can check that each of its two operations tried
  // exactly one write.
  int attempts = 0;
  void WriteFileAtomic(const QString& fileName, const QByteArray&) override {
    ++attempts;
    // Nothing is written before the throw, so any later check of the target file sees what was
    // there before.
    throw std::runtime_error(("Cannot write file " + fileName).toStdString());
  }
};

class MovingImageTest : public ::testing::Test {
 protected:
  // gHistoryTips is cleared and the images folder is made. The surface is sized so that the drag
  // test's far point (900,700) lies on it but off the control.
  void SetUp() override {
    gHistoryTips.clear();
    QDir().mkpath(images());
    surface.resize(1000, 800);
  }
  void TearDown() override {
    // The runners set in the tests capture test locals by reference, so the runner is reset here
    // and none is called after its test ends. The frame list is deleted and nulled so each test
    // starts without one.
    TMovingImage::SetPictPropertiesRunner(nullptr);
    delete gFramesList;
    gFramesList = nullptr;
  }
  // The trailing slash lets names be appended directly. This is the folder that page controls get
  // from SetPath plus SetImagesDir.
  QString images() const { return env.home() + "IMAGES/"; }
  QString writeJpeg(const QString& name, int w, int h) {
    const QString f = images() + name;
    jpegcodec::EncodeFile(Sample(w, h), f);
    return f;
  }
  // Import sources live outside the images folder. The default 64x48 is the size the import checks
  // expect.
  QString source(const QString& name, int w = 64, int h = 48) {
    QDir().mkpath(env.home() + "src");
    const QString f = env.home() + "src/" + name;
    jpegcodec::EncodeFile(Sample(w, h), f);
    return f;
  }
  // A control on the page surface, as the page loads it.
  TMovingImage* pageControl() {
    auto* c = new TMovingImage(&surface);
    // The constructor's argument is the owner, which the copy test reads back with Owner().
    // setParent then puts the control on the page as a child. A control made with neither is the
    // measuring kind, which raises errors instead of showing a box.
    c->setParent(&surface);
    c->SetPath(env.home());
    c->SetImagesDir("IMAGES");
    // Without this nothing is drawn (see the drawing test), so page controls start with drawing
    // on.
    c->SetCanUpdateGraphic(true);
    return c;
  }
  // Errors are written to this log with their key, which the failure tests search for.
  QString log() const { return ReadTextFile(env.path(PV_LOG_FILE)); }
  // An imported picture waits under its pending name until a row naming it
  // is committed; this is where its content is meanwhile.
  QString onDisc(const QString& name) const { return FileOnDisc(images() + name); }
  // Import names come from the clock's time as a floating day number. A second import in the same
  // tick appends a counter, so counter 1 turns N.jpg into N1.jpg.
  QString expectedName(int counter) const {
    QString n = delphi::FloatToStr(delphi::DateTimeToDouble(env.clock.now));
    if (counter) n += QString::number(counter);
    return n + ".jpg";
  }
  // Opens the detail panel and runs its steps; returns the heights seen.
  QList<int> openDetail(TMovingImage* c) {
    QList<int> heights;
    // The steps run by calling TimerProc directly instead of waiting. There are at most 10, and
    // the loop stops once the panel counts as visible, so the last height recorded is the full
    // one.
    c->ShowDetail();
    for (int i = 0; i < 10 && !c->IsDetailVisible(); ++i) {
      c->TimerProc();
      heights << c->height();
    }
    return heights;
  }
  void send(QWidget* w, QEvent::Type t, QPoint pos, Qt::MouseButton b, Qt::MouseButtons bs) {
    // The global position is mapped from the widget's own, and sendEvent delivers the event
    // synchronously to exactly this child.
    QMouseEvent e(t, QPointF(pos), w->mapToGlobal(QPointF(pos)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // Supplies the home folder, a settable clock, the recorded message boxes and queued file
  // answers, and the log path.
  TTestEnv env;
  QWidget surface;
};

}  // namespace

TEST_F(MovingImageTest, PictureFitsItsLimitAndTheControlFollowsTheCaption) {
  const QString f = writeJpeg("big.jpg", 3000, 2000);
  TMovingImage* c = pageControl();
  // 3000x2000 under 800x600 is halved twice to 750x500. The control adds the border and the
  // caption (756x520), with the caption line at 3+500 = 503.
  c->SetMaxWidth(800);
  c->SetMaxHeight(600);
  c->SetDesc("Beach");
  c->SetPictPath(f);
  EXPECT_EQ(c->size(), QSize(756, 520));
  EXPECT_EQ(c->imgPicture->geometry(), QRect(3, 3, 750, 500));
  EXPECT_EQ(c->lblDesc->geometry(), QRect(3, 503, 750, 14));
  EXPECT_EQ(c->Glyph().size(), QSize(3000, 2000)) << "the full resolution is kept";
  EXPECT_TRUE(c->IsPictureLoaded());

  // Clearing the caption and resizing again drops its 14 rows and hides the line.
  c->SetDesc("");
  c->SetRealSize();
  EXPECT_EQ(c->size(), QSize(756, 506));
  EXPECT_FALSE(c->lblDesc->isVisibleTo(c));

  // With one limit alone the picture is not reduced, giving 3000+6 by 2000+6.
  c->SetMaxHeight(0);  // one limit alone
  c->SetRealSize();
  EXPECT_EQ(c->size(), QSize(3006, 2006));
}

// A page reads its pictures ahead, each no larger than its control shows
// it: the control sizes itself and reports dimensions from the picture's
// own size, draws the picture it holds, and reads it again larger when it
// grows past it (zoom, real size).
TEST_F(MovingImageTest, PictureReadAtTheSizeShownIsReadAgainWhenTheControlGrows) {
  const QString f = writeJpeg("big.jpg", 2000, 1600);
  // To cover 200x100 with 2000x1600 kept in proportion, the larger of 200/2000 and 100/1600 is
  // used. That scale is 0.1, giving 200x160.
  const TPictureRead read = ReadPictureFile(f, QSize(200, 100));
  EXPECT_EQ(read.FullSize, QSize(2000, 1600));
  EXPECT_EQ(read.Picture.size(), QSize(200, 160)) << "covers the box, its proportions kept";
  EXPECT_TRUE(read.Error.isEmpty());
  // A missing file gives a null picture and an error text, not an exception.
  const TPictureRead none = ReadPictureFile(images() + "gone.jpg", QSize(200, 100));
  EXPECT_TRUE(none.Picture.isNull());
  EXPECT_FALSE(none.Error.isEmpty());

  TMovingImage* c = pageControl();
  c->SetCanUpdateGraphic(false);
  c->SetMaxWidth(800);
  c->SetMaxHeight(800);
  // With drawing off, the size comes from FullSize. 2000x1600 is halved twice under 800x800 to
  // 500x400, and 6 is added each way.
  c->SetPictPath(f, read);
  EXPECT_EQ(c->PictureSize(), QSize(2000, 1600));
  EXPECT_EQ(c->size(), QSize(506, 406)) << "sized from the picture's own size";
  // A 206x166 control without a caption has a 200x160 picture box. That is exactly what was read,
  // so the read is reused.
  c->SetBounds(0, 0, 206, 166);
  c->SetCanUpdateGraphic(true);
  c->UpdateGraphic();
  EXPECT_EQ(c->Glyph().size(), QSize(200, 160)) << "no second read while it covers the control";
  const QImage& shown = c->imgPicture->Bitmap();
  // Red near the top-left and blue near the bottom-left show the picture was neither turned nor
  // flipped.
  EXPECT_GT(shown.pixelColor(10, 10).red(), 200);
  EXPECT_GT(shown.pixelColor(10, shown.height() - 10).blue(), 200);

  // Doubling the control makes the 200x160 read too small. The picture is read again, at least as
  // large as the box but below full resolution.
  c->SetZoom(200);
  EXPECT_GE(c->Glyph().width(), c->imgPicture->width()) << "read again to cover the larger control";
  EXPECT_GE(c->Glyph().height(), c->imgPicture->height());
  EXPECT_LT(c->Glyph().width(), 2000);
  // Real size applies the 800x800 limits again, so the picture is 500x400 and is read at exactly
  // that size.
  c->SetRealSize();
  EXPECT_EQ(c->imgPicture->size(), QSize(500, 400));
  EXPECT_EQ(c->Glyph().size(), QSize(500, 400));
}

// A page's reads also stretch each picture to the box its control draws it
// in: the box is the one the control lays out, and the control draws that
// picture as it was read; once the box changes it stretches its own again.
TEST_F(MovingImageTest, APictureStretchedWithItsReadIsDrawnAsRead) {
  const QString f = writeJpeg("s.jpg", 1200, 900);
  const struct {
    QSize control;
    bool caption;
  } boxes[] = {{{206, 166}, true}, {{206, 166}, false}, {{10, 10}, true}, {{400, 25}, true}};
  // Each box, including a 10x10 control and one only 25 high with a caption, must give the same
  // picture box from the free function and from the laid-out control.
  for (const auto& b : boxes) {
    TMovingImage* c = pageControl();
    c->SetDesc(b.caption ? "caption" : "");
    c->SetBounds(0, 0, b.control.width(), b.control.height());
    EXPECT_EQ(PictureBoxFor(b.control, b.caption), c->imgPicture->size())
        << b.control.width() << "x" << b.control.height() << " caption " << b.caption;
    delete c;
  }

  // 206x166 with a caption gives a box of 200 by 166-6-14 = 146.
  const QSize box = PictureBoxFor(QSize(206, 166), true);
  // The third argument asks for Shown, the picture stretched to that box.
  const TPictureRead read = ReadPictureFile(f, QSize(206, 166), box);
  ASSERT_EQ(read.Shown.size(), box);
  EXPECT_TRUE(ReadPictureFile(f, QSize(206, 166)).Shown.isNull()) << "stretched only when asked";
  TMovingImage* c = pageControl();
  c->SetCanUpdateGraphic(false);
  c->SetPictPath(f, read);
  c->SetBounds(0, 0, 206, 166);
  c->SetDesc("caption");
  c->SetCanUpdateGraphic(true);
  c->UpdateGraphic();
  // An equal cacheKey means the control drew the very image the read produced.
  EXPECT_EQ(c->imgPicture->Bitmap().cacheKey(), read.Shown.cacheKey()) << "not stretched a second time";

  // Without the caption the box grows to 200x160, so the control stretches its own picture. The
  // corners then confirm the orientation.
  c->SetDesc("");
  c->UpdateGraphic();
  const QImage& shown = c->imgPicture->Bitmap();
  ASSERT_EQ(shown.size(), c->imgPicture->size()) << "the larger box without caption";
  EXPECT_GT(shown.pixelColor(10, 10).red(), 200);
  EXPECT_GT(shown.pixelColor(10, shown.height() - 10).blue(), 200);
}

TEST_F(MovingImageTest, ZoomRatioAndMinimumSize) {
  const QString f = writeJpeg("p.jpg", 400, 300);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetBounds(10, 10, 101, 100);
  // Zoom scales the control's current size, not the picture's. 101x100 at 150 gives 151.5, rounded
  // to even 152, by 150.
  c->SetZoom(150);
  EXPECT_EQ(c->width(), 152);
  EXPECT_EQ(c->height(), 150);
  c->SetBounds(10, 10, 25, 40);
  // 25x40 at 90 gives 22.5, rounded to even 22, and 36.
  c->SetZoom(90);
  EXPECT_EQ(c->width(), 22);
  EXPECT_EQ(c->height(), 36);

  c->SetBounds(10, 10, 100, 200);
  // The picture is 400x300 and the control is higher than wide. Height 200 is kept and the width
  // becomes 200 x 400/300 = 266.
  c->RespectRatio();
  EXPECT_EQ(c->size(), QSize(266, 200));

  c->SetBounds(10, 10, 5, 3);
  EXPECT_EQ(c->size(), QSize(20, 20)) << "never below 20 x 20";
}

TEST_F(MovingImageTest, CaptionIsCutToItsLineAndHintHasFourLines) {
  const QString f = writeJpeg("p.jpg", 120, 80);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetInfoPlace("Quimper");
  c->SetInfoBy("Anne");
  // The date set here joins the caption in parentheses, so the full text is the description plus
  // that suffix.
  c->SetDateFrom(delphi::DateTimeToDouble(QDateTime(QDate(2026, 5, 17), QTime(0, 0))));
  c->SetDesc("A very long description of a summer afternoon at the seaside");
  const QString shown = c->lblDesc->text();
  // U+2026 is the one-character ellipsis that ends the cut text.
  ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  const QFontMetrics fm(c->lblDesc->font());
  EXPECT_LE(fm.horizontalAdvance(shown), c->lblDesc->width());
  const QString full = "A very long description of a summer afternoon at the seaside (17 May 2026)";
  // chopped(1) drops the ellipsis, which leaves the prefix the control kept.
  const QString kept = shown.chopped(1);
  EXPECT_TRUE(full.startsWith(kept));
  EXPECT_GT(fm.horizontalAdvance(full.left(kept.size() + 5)), c->lblDesc->width())
      << "the longest prefix that fitted is four characters longer than what is kept";
  EXPECT_LE(fm.horizontalAdvance(full.left(kept.size() + 4)), c->lblDesc->width());

  // The hint lines are joined by CRLF, in this order: description, date, place, author.
  EXPECT_EQ(c->DescHint(),
            "Description: A very long description of a summer afternoon at the seaside\r\nDate: 17 May 2026\r\n"
            "Place: Quimper\r\nBy: Anne");
  EXPECT_FALSE(c->lblDesc->toolTip().isEmpty());
  // Turning hints off also clears the caption's tooltip.
  c->SetShowHint(false);
  EXPECT_TRUE(c->lblDesc->toolTip().isEmpty());

  // A measuring control has no line to cut to.
  TMovingImage measuring;
  measuring.SetDesc("A very long description of a summer afternoon at the seaside");
  EXPECT_EQ(measuring.lblDesc->text(), "A very long description of a summer afternoon at the seaside");
}

TEST_F(MovingImageTest, DetailPanelOpensInStepsAndClosesAfterItsDelay) {
  const QString f = writeJpeg("p.jpg", 200, 150);
  TMovingImage* c = pageControl();
  c->SetDesc("Beach");
  c->SetPictPath(f);
  c->SetInfoPlace("Quimper");
  c->SetEnabledShowDetail(true);
  c->SetShowDetailDelay(40);
  // This is the height with the panel closed; every step is measured from it.
  const int base = c->height();

  const QList<int> heights = openDetail(c);
  // The panel opens 9 rows per step up to 36. The fifth step keeps 36 and marks the panel visible.
  EXPECT_EQ(heights, (QList<int>{base + 9, base + 18, base + 27, base + 36, base + 36}));
  EXPECT_TRUE(c->IsDetailVisible());
  EXPECT_TRUE(c->panDetail->isVisibleTo(c));
  // The panel starts 3 rows above the bottom, on the border, and spans the inner width.
  EXPECT_EQ(c->panDetail->geometry(), QRect(3, base - 3, c->width() - 6, 36));
  EXPECT_EQ(c->lblPlace->text(), "Quimper");
  EXPECT_EQ(c->imgPicture->height(), 150) << "the picture keeps its size while the panel is open";
  // While the panel is open, the timer runs with the show-detail delay as its interval.
  EXPECT_TRUE(c->Timer->isActive()) << "holding open";
  EXPECT_EQ(c->Timer->interval(), 40);

  // qWaitFor processes events, letting the 40 ms timer fire and close the panel. The base height
  // comes back and the picture is untouched.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->IsDetailShowing(); }, 3000));
  EXPECT_EQ(c->height(), base);
  EXPECT_FALSE(c->IsDetailVisible());
  EXPECT_FALSE(c->panDetail->isVisibleTo(c));
  EXPECT_EQ(c->imgPicture->height(), 150);

  // Opened once per visit of the pointer.
  c->ShowDetail();
  EXPECT_FALSE(c->Timer->isActive());
  // ResetShowDetail re-arms the once-per-visit rule for the next part.
  c->ResetShowDetail();

  // Without EnabledShowDetail the open panel stays.
  c->SetEnabledShowDetail(false);
  openDetail(c);
  EXPECT_TRUE(c->IsDetailVisible());
  EXPECT_FALSE(c->Timer->isActive());
  // HideDetailNow takes all 36 rows off at once instead of stepping back.
  c->HideDetailNow();
  EXPECT_EQ(c->height(), base);
  EXPECT_FALSE(c->IsDetailVisible());
  EXPECT_EQ(c->imgPicture->height(), 150) << "closed at once, nothing kept for the panel";
}

// A panel caught while it slides out closes too: before the properties dialog
// and on request. Left to its steps it would open under the next window.
TEST_F(MovingImageTest, APanelStillOpeningClosesAtOnce) {
  const QString f = writeJpeg("p.jpg", 200, 150);
  TMovingImage* c = pageControl();
  c->SetDesc("Beach");
  c->SetPictPath(f);
  c->SetInfoPlace("Quimper");
  c->SetEnabledShowDetail(true);
  const int base = c->height();

  c->ShowDetail();
  // After one step the panel is 9 rows out.
  c->TimerProc();
  ASSERT_EQ(c->height(), base + 9);
  // Closing mid-slide stops the timer and restores the base height at once.
  c->HideDetailNow();
  EXPECT_EQ(c->height(), base);
  EXPECT_FALSE(c->IsDetailShowing());
  EXPECT_FALSE(c->Timer->isActive());
  EXPECT_FALSE(c->panDetail->isVisibleTo(c));

  // The panel is re-armed and caught again after one step, this time before the dialog.
  c->ResetShowDetail();
  c->ShowDetail();
  c->TimerProc();
  int heightInDialog = 0;
  bool panelInDialog = true;
  // The runner records the height and panel state at the moment the dialog would run. Its cancel
  // makes SetImgProp return false.
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage* m, TPictPropData&) {
    heightInDialog = m->height();
    panelInDialog = m->panDetail->isVisibleTo(m) || m->Timer->isActive();
    return int(mrCancel);
  });
  EXPECT_FALSE(c->SetImgProp());
  EXPECT_EQ(heightInDialog, base);
  EXPECT_FALSE(panelInDialog);
}

// The details go when the pointer leaves, also when it leaves before they
// are all out, as it does after a drag.
TEST_F(MovingImageTest, DetailsGoWhenThePointerLeavesAfterADrag) {
  const QString f = writeJpeg("p.jpg", 200, 150);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetInfoPlace("Quimper");
  c->SetInfoBy("Anne");
  // The control is moved to 100,100 so that the drag below shows as a change of position.
  c->SetBounds(100, 100, c->width(), c->height());
  // Slow steps: the pointer surely leaves while the details slide out.
  c->SetAnimDetailDelay(150);
  // The surface and control are shown and exposed so real pointer moves reach the control.
  surface.show();
  c->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
  const int base = c->height();
  // Below the tool buttons, which show at the top.
  QTest::mouseMove(c->imgPicture, {100, 120});
  QTest::mousePress(c->imgPicture, Qt::LeftButton, {}, {100, 120});
  // Moving with the button held drags the control, and because the pointer is over the picture, it
  // also starts the details.
  QTest::mouseMove(c->imgPicture, {130, 135});
  ASSERT_TRUE(c->IsDetailShowing());
  // The control followed the pointer, which is over the same spot again.
  QTest::mouseRelease(c->imgPicture, Qt::LeftButton, {}, {100, 120});
  EXPECT_NE(c->pos(), QPoint(100, 100)) << "dragged";
  // 900,700 lies on the 1000x800 surface but off the control, so this move is a leave.
  QTest::mouseMove(&surface, {900, 700});
  // The 150 ms steps are still running when the leave arrives, yet the panel must end closed at
  // the base height.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->IsDetailShowing(); }, 3000));
  EXPECT_FALSE(c->panDetail->isVisibleTo(c));
  EXPECT_EQ(c->height(), base);

  // Back on the picture, the details come out again, and go again.
  QTest::mouseMove(c->imgPicture, {100, 120});
  EXPECT_TRUE(c->IsDetailShowing());
  QTest::mouseMove(&surface, {900, 700});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->IsDetailShowing(); }, 3000));
  EXPECT_EQ(c->height(), base);
}

TEST_F(MovingImageTest, NoPlaceAndNoAuthorNeverOpenThePanel) {
  const QString f = writeJpeg("p.jpg", 200, 150);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  // Null and whitespace-only text both count as blank.
  for (const QString& blank : {QString(), QString("   ")}) {
    c->SetInfoPlace(blank);
    c->SetInfoBy(blank);
    // The rule is re-armed each time, so only the blank fields can keep the panel shut.
    c->ResetShowDetail();
    c->ShowDetail();
    EXPECT_FALSE(c->IsDetailShowing());
    EXPECT_FALSE(c->Timer->isActive());
  }
  c->SetInfoBy("Anne");
  // Even with an author set, turning the animation off keeps the panel closed.
  c->SetAnimActivated(false);
  c->ShowDetail();
  EXPECT_FALSE(c->IsDetailShowing());
}

TEST_F(MovingImageTest, FramesGiveTheirColoursAndUnknownCodesTheDefaults) {
  QDir().mkpath(GetFrameFolder());
  // The frame is copied from the test assets into the frame folder before the list is built.
  for (const char* n : {"OAK.ini", "OAK.bmp"})
    ASSERT_TRUE(QFile::copy(SourcePath(QString("/assets/FRAMES/") + n), GetFrameFolder() + "/" + n));
  EnsureFramesList();
  TPictFrameSetting* oak = gFramesList->GetFrameSetting("OAK");
  ASSERT_NE(oak, nullptr);

  const QString f = writeJpeg("p.jpg", 300, 200);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  const QImage plain = c->imgPicture->Bitmap().copy();
  // The code is given in lower case, and the checks below expect OAK's colours anyway.
  c->SetInfoFrame("oak");
  c->UpdateGraphic();
  EXPECT_EQ(c->BorderColor(), oak->BorderColor);
  EXPECT_EQ(c->DescriptionColor(), oak->DescriptionColor);
  EXPECT_EQ(c->DetailBgColor(), oak->DropColor);
  EXPECT_EQ(c->TitleCaptionColor(), oak->CaptionTitleColor);
  EXPECT_EQ(c->ValueCaptionColor(), oak->CaptionValueColor);
  // Pixel (2,2) lies on the drawn border ring, where the frame replaces the picture's colour.
  EXPECT_NE(c->imgPicture->Bitmap().pixel(2, 2), plain.pixel(2, 2)) << "the frame is drawn over the picture";

  // An unknown code falls back to fixed default colours, and the ring pixel matches the plain
  // picture again.
  c->SetInfoFrame("NOSUCHFRAME");
  c->UpdateGraphic();
  EXPECT_EQ(c->BorderColor(), 0xFFFFFF);
  EXPECT_EQ(c->DescriptionColor(), 0x800000);
  EXPECT_EQ(c->DetailBgColor(), 0xFFFFFF);
  EXPECT_EQ(c->TitleCaptionColor(), 0x800000);
  EXPECT_EQ(c->ValueCaptionColor(), 0x0000FF);
  EXPECT_EQ(c->imgPicture->Bitmap().pixel(2, 2), plain.pixel(2, 2));

  // The picture's own colours win over the frame's.
  c->SetPersoColor(true);
  c->SetBorderColor(0x123456);
  c->SetInfoFrame("OAK");
  c->UpdateGraphic();
  EXPECT_EQ(c->BorderColor(), 0x123456);
  // The control's own border colour also becomes the caption's background.
  EXPECT_EQ(c->lblDesc->palette().color(QPalette::Window), wincolor::ToQColor(0x123456));
}

TEST_F(MovingImageTest, NothingIsDrawnBeforeGraphicUpdatesAreAllowed) {
  const QString f = writeJpeg("p.jpg", 100, 80);
  // pageControl is not used here, so graphic updates stay off.
  auto* c = new TMovingImage(&surface);
  c->setParent(&surface);
  c->SetPictPath(f);
  c->SetEditState(esCut);
  c->SetZoom(120);
  // The path, edit state and zoom were all set, yet nothing was painted.
  EXPECT_TRUE(c->imgPicture->Bitmap().isNull());

  c->SetCanUpdateGraphic(true);
  c->SetEditState(esBrowse);
  // cacheKey changes when the bitmap is repainted, so equal keys below mean no repaint happened.
  const qint64 browse = c->imgPicture->Bitmap().cacheKey();
  c->SetEditState(esCut);
  const qint64 cut = c->imgPicture->Bitmap().cacheKey();
  EXPECT_NE(cut, browse);
  c->SetEditState(esCut);
  EXPECT_EQ(c->imgPicture->Bitmap().cacheKey(), cut) << "the same state does not repaint";
  // The cut mark's diagonals invert the picture.
  const QImage& bmp = c->imgPicture->Bitmap();
  // Near the top-right corner, where a diagonal of the cut mark passes, the painted pixel differs
  // from the glyph's.
  EXPECT_NE(bmp.pixel(bmp.width() - 2, 1), c->Glyph().pixel(c->Glyph().width() - 2, 1));
}

TEST_F(MovingImageTest, UnreadablePictureBoxOnAPageRaisesOnAMeasuringControl) {
  TMovingImage* c = pageControl();
  c->SetPictPath(images() + "missing.jpg");
  // A page control answers a missing file by clearing its path, showing one box and logging the
  // name upper-cased.
  EXPECT_TRUE(c->PicturePath().isEmpty());
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(log().contains("[ERRO 9000013] Unable to find the image file: ")) << log().toStdString();
  EXPECT_TRUE(log().contains("MISSING.JPG"));

  TMovingImage measuring;
  try {
    // Without a page, the same failure is thrown, carrying the same key as the log line.
    measuring.SetPictPath(images() + "missing.jpg");
    FAIL() << "no failure raised";
  } catch (const EMovingImageError& e) {
    EXPECT_EQ(e.Key(), 0x9000013);
    EXPECT_TRUE(e.Message().startsWith("Unable to find the image file"));
  }
  EXPECT_EQ(env.ui.shown.size(), 1) << "no box without a window";

  // A measuring control lays itself out without being shown.
  measuring.SetDesc("Beach");
  // 200x100 plus the border and the caption gives 206x120.
  measuring.SetPictPath(writeJpeg("p.jpg", 200, 100));
  EXPECT_EQ(measuring.size(), QSize(206, 120));
  EXPECT_EQ(measuring.imgPicture->size(), QSize(200, 100));
}

TEST_F(MovingImageTest, ImportsWithinOneTickTakeTheCounter) {
  TMovingImage* c = pageControl();
  const QString a = source("a.jpg");
  // false means the file is given by name, so no dialog opens.
  ASSERT_TRUE(c->LoadPicture(a, false));
  EXPECT_EQ(c->PictureName(), expectedName(0));
  EXPECT_EQ(c->PicturePath(), images() + expectedName(0));
  EXPECT_EQ(c->SourceFile(), a);
  EXPECT_EQ(c->CurrentDir(), env.home() + "src/");
  // A new import has no stored row yet, so its ID is 0.
  EXPECT_EQ(c->PictureID(), 0);
  EXPECT_FALSE(QFile::exists(images() + expectedName(0))) << "no row names it yet";
  // The pending content keeps the source's 64x48.
  const QImage written = jpegcodec::DecodeFile(onDisc(expectedName(0)));
  EXPECT_EQ(written.size(), QSize(64, 48));

  TMovingImage* d = pageControl();
  // The clock has not moved, so this second import gets counter 1, because the first import's
  // pending file still counts as taken.
  ASSERT_TRUE(d->LoadPicture(source("b.jpg"), false));
  EXPECT_EQ(d->PictureName(), expectedName(1)) << "a waiting file takes its name too";
  EXPECT_TRUE(QFile::exists(onDisc(expectedName(0))));

  // A picture not yet committed is turned in the file it waits in.
  c->Rotate90();
  // The quarter turn makes 64x48 into 48x64, and no message is shown.
  EXPECT_EQ(jpegcodec::DecodeFile(onDisc(expectedName(0))).size(), QSize(48, 64));
  EXPECT_TRUE(env.ui.shown.isEmpty());
}

TEST_F(MovingImageTest, ReplacingAPictureDeletesTheOldFileOnlyWhenAllowed) {
  TMovingImage* c = pageControl();
  ASSERT_TRUE(c->LoadPicture(source("a.jpg"), false));
  const QString first = images() + c->PictureName();
  const QString firstOnDisc = onDisc(c->PictureName());
  QStringList offered;
  bool allow = false;
  // The handler decides whether the replaced file may go by setting canDelete.
  c->OnChangeImage = [&](TMovingImage*, const QString& old, bool& canDelete) {
    offered << old;
    canDelete = allow;
  };
  // Moving the clock on a second gives the next import a new name without a counter.
  env.clock.now = env.clock.now.addSecs(1);
  ASSERT_TRUE(c->LoadPicture(source("b.jpg"), false));
  EXPECT_EQ(offered, QStringList{first}) << "the owner is offered the picture's own name";
  EXPECT_TRUE(QFile::exists(firstOnDisc)) << "kept: the owner said no";

  const QString second = onDisc(c->PictureName());
  ASSERT_TRUE(QFile::exists(second));
  allow = true;
  env.clock.now = env.clock.now.addSecs(1);
  ASSERT_TRUE(c->LoadPicture(source("c.jpg"), false));
  EXPECT_FALSE(QFile::exists(second)) << "deleted, though it still waited for its row";

  // A committed picture (under its final name) goes the same way.
  const QString third = images() + c->PictureName();
  ASSERT_TRUE(QFile::rename(onDisc(c->PictureName()), third));
  env.clock.now = env.clock.now.addSecs(1);
  ASSERT_TRUE(c->LoadPicture(source("d.jpg"), false));
  EXPECT_FALSE(QFile::exists(third));

  // A refused source changes nothing: no message, same name, same file.
  const QString name = c->PictureName();
  const QString gif = env.home() + "src/anim.gif";
  // Only a GIF signature is written; the import refuses the file, and the checks below confirm
  // nothing changed.
  WriteTextFile(gif, "GIF89a");
  offered.clear();
  EXPECT_FALSE(c->LoadPicture(gif, false));
  EXPECT_EQ(c->PictureName(), name);
  EXPECT_TRUE(QFile::exists(onDisc(name)));
  EXPECT_TRUE(offered.isEmpty());
  EXPECT_TRUE(env.ui.shown.isEmpty());
}

TEST_F(MovingImageTest, ImportFailuresAreReportedAndChangeNothing) {
  TMovingImage* c = pageControl();
  ASSERT_TRUE(c->LoadPicture(source("a.jpg"), false));
  const QString name = c->PictureName();

  // Missing source.
  EXPECT_FALSE(c->LoadPicture(env.home() + "src/nothere.jpg", false));
  // A missing source returns false, and the error is logged with its key.
  EXPECT_TRUE(log().contains("[ERRO 9000006] The file doesn't exists!"));

  // Undecodable: the library's number reaches the handler.
  const QString bad = env.home() + "src/bad.jpg";
  WriteTextFile(bad, "this is not a picture");
  QString error, errorFile;
  // With a handler set, the decoder's failure goes to the handler, together with the file, instead
  // of being thrown.
  c->OnImportError = [&](TMovingImage*, const QString& e, const QString& file) {
    error = e;
    errorFile = file;
  };
  EXPECT_FALSE(c->LoadPicture(bad, false));
  EXPECT_TRUE(error.contains("#")) << error.toStdString();
  EXPECT_EQ(errorFile, bad);
  c->OnImportError = nullptr;
  EXPECT_THROW(c->LoadPicture(bad, false), EJpegError) << "without a handler the failure reaches the caller";

  // The write fails: the images folder is gone.
  const QString jpgSource = source("b.jpg");
  const QString bmpSource = env.home() + "src/c.bmp";
  ASSERT_TRUE(Sample(20, 10).save(bmpSource, "BMP"));
  // The refusal goes up to the import, which tells it once for its batch.
  QDir(images()).removeRecursively();
  EXPECT_THROW(c->LoadPicture(jpgSource, false), EFileWriteError);
  // A BMP source fails on the same write. In both cases the name stays and the folder is not
  // recreated.
  EXPECT_THROW(c->LoadPicture(bmpSource, false), EFileWriteError);
  EXPECT_EQ(c->PictureName(), name);
  EXPECT_FALSE(QDir(images()).exists()) << "nothing half-written";
}

TEST_F(MovingImageTest, ImportFromTheDialogLeavesTheOtherFilesToTheCaller) {
  TMovingImage* c = pageControl();
  const QStringList files = {source("1.jpg"), source("2.jpg"), source("3.jpg"), source("4.jpg")};
  int updates = 0;
  c->OnUpdate = [&](TMovingImage*) { ++updates; };
  QList<QSize> handed;
  // The handler gets the decoded source at 64x48 and may replace it; the 32x24 it returns is what
  // gets written.
  c->OnImportImage = [&](TMovingImage*, QImage& img) {
    handed << img.size();
    img = img.scaled(32, 24);  // the owner may reduce it
  };
  // The dialog's answer is queued as the files joined by '|'.
  env.ui.fileAnswers << files.join('|');
  ASSERT_TRUE(c->LoadPicture(QString(), true));
  EXPECT_EQ(c->SourceFile(), files[0]);
  // Only the first file is imported; the other three wait in FilesToImport for the caller.
  EXPECT_EQ(c->FilesToImport(), files.mid(1));
  EXPECT_EQ(handed, QList<QSize>{QSize(64, 48)});
  EXPECT_EQ(jpegcodec::DecodeFile(FileOnDisc(c->PicturePath())).size(), QSize(32, 24));
  EXPECT_GE(updates, 2);

  // Cancelled: nothing.
  const QString name = c->PictureName();
  // No answer is queued now, and the import returns false with the name unchanged.
  EXPECT_FALSE(c->LoadPicture(QString(), true));
  EXPECT_EQ(c->PictureName(), name);
  // A file given by name leaves the list alone.
  env.clock.now = env.clock.now.addSecs(1);
  // A file given by name leaves the waiting list alone.
  ASSERT_TRUE(c->LoadPicture(files[3], false));
  EXPECT_EQ(c->FilesToImport(), files.mid(1));

  env.ui.fileAnswers << files.mid(0, 2).join('|');
  // GetFilesSelection splits the queued answer back into the two files.
  EXPECT_EQ(c->GetFilesSelection(), files.mid(0, 2));
}

TEST_F(MovingImageTest, QuarterTurnSwapsTheSidesAlsoWithTheDetailPanelOpen) {
  const QString f = writeJpeg("p.jpg", 60, 40);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetBounds(10, 10, 300, 200);
  // A quarter turn swaps the control's sides, rewrites the file turned, and turns the glyph with
  // it.
  c->Rotate90();
  EXPECT_EQ(c->size(), QSize(200, 300));
  EXPECT_EQ(jpegcodec::DecodeFile(f).size(), QSize(40, 60));
  EXPECT_EQ(c->Glyph().size(), QSize(40, 60));

  c->SetBounds(10, 10, 300, 200);
  c->SetInfoPlace("Quimper");
  openDetail(c);
  // 200 plus the 36-row panel.
  ASSERT_EQ(c->height(), 236);
  c->Rotate90();
  // The swap uses the height without the panel, 200, and closing the panel afterwards takes
  // nothing off the new 300.
  EXPECT_EQ(c->size(), QSize(200, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->IsDetailShowing(); }, 3000));
  EXPECT_EQ(c->size(), QSize(200, 300));
  EXPECT_FALSE(c->IsDetailVisible());
}

TEST_F(MovingImageTest, FlipRewritesTheFileUpsideDown) {
  const QString f = images() + "p.bmp";
  // BMP keeps the colours exact when they are read back.
  ASSERT_TRUE(Sample(40, 20).save(f, "BMP"));
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->FlipPicture();
  // A vertical flip keeps left on the left, so the blue quarter moves to the top and red to the
  // bottom.
  QImage flipped(f);
  EXPECT_EQ(flipped.size(), QSize(40, 20));
  EXPECT_EQ(QColor(flipped.pixel(2, 2)), QColor(Qt::blue)) << "the bottom-left quarter is on top";
  EXPECT_EQ(QColor(flipped.pixel(2, 17)), QColor(Qt::red));
}

TEST_F(MovingImageTest, AFailedRewriteKeepsTheOldFile) {
  const QString f = writeJpeg("p.jpg", 60, 40);
  QFile in(f);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The file's bytes are kept for comparison after the failed rewrites.
  const QByteArray bytes = in.readAll();
  in.close();
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetBounds(10, 10, 300, 200);
  TFailingWrites failing;
  // From here on, every file write throws.
  seams::SetFiles(&failing);
  EXPECT_THROW(c->Rotate90(), std::runtime_error);
  EXPECT_THROW(c->FlipPicture(), std::runtime_error);
  // The seam is restored before the checks, since its object is local to this test.
  seams::SetFiles(nullptr);
  EXPECT_EQ(failing.attempts, 2);
  QFile after(f);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes) << "the picture is as it was";
  // The size and the glyph stay as they were before the turn.
  EXPECT_EQ(c->size(), QSize(300, 200));
  EXPECT_EQ(c->Glyph().size(), QSize(60, 40));
  EXPECT_EQ(QDir(images()).entryList(QDir::Files), QStringList{"p.jpg"}) << "no temporary file left";
  EXPECT_TRUE(QApplication::overrideCursor() == nullptr) << "the hourglass is gone";
}

TEST_F(MovingImageTest, SwitchingToAnotherStoredFileTakesBareNamesOnly) {
  const QString a = writeJpeg("a.jpg", 60, 40);
  writeJpeg("b.jpg", 30, 20);
  TMovingImage* c = pageControl();
  c->SetPictPath(a);
  // The stored name and ID stand as if they had been loaded from a row.
  c->StorePictureName("a.jpg");
  c->SetPictureID(7);
  const QSize size = c->size();
  // A bare name in the images folder switches the file. The ID goes back to 0 and the glyph
  // becomes b's 30x20.
  EXPECT_TRUE(c->SetPictureName("b.jpg"));
  EXPECT_EQ(c->PictureName(), "b.jpg");
  EXPECT_EQ(c->PicturePath(), images() + "b.jpg");
  EXPECT_EQ(c->PictureID(), 0);
  EXPECT_EQ(c->Glyph().size(), QSize(30, 20));
  EXPECT_EQ(c->size(), size) << "the owner resizes and repaints";

  QDir().mkpath(env.home() + "elsewhere");
  jpegcodec::EncodeFile(Sample(8, 8), env.home() + "elsewhere/x.jpg");
  // A path with "..", an absolute path elsewhere and a missing name are each refused and logged
  // once.
  for (const QString& bad : {QString("../elsewhere/x.jpg"), env.home() + "elsewhere/x.jpg", QString("nothere.jpg")}) {
    EXPECT_FALSE(c->SetPictureName(bad)) << bad.toStdString();
    EXPECT_EQ(c->PictureName(), "b.jpg");
  }
  EXPECT_EQ(log().count("[ERRO 900001C] Unable to find the image file"), 3);
}

TEST_F(MovingImageTest, CopyTakesTheDataButNotTheOtherEvents) {
  QDir().mkpath(GetFrameFolder());
  const QString f = writeJpeg("p.jpg", 60, 40);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->StorePictureName("p.jpg");
  c->SetPictureID(12);
  c->SetDesc("Beach");
  c->SetInfoPlace("Quimper");
  c->SetInfoBy("Anne");
  c->SetInfoComment("sunny");
  c->SetInfoFrame("OAK");
  c->SetTagKey(5);
  c->SetPersoColor(true);
  c->SetBorderColor(0x010203);
  c->SetBounds(40, 50, 200, 120);
  int mouseUps = 0, clicks = 0;
  // Both handlers are set so the copy can show which ones it carries over.
  c->OnMouseUp = [&](TMovingImage*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++mouseUps; };
  c->OnClick = [&](TMovingImage*) { ++clicks; };
  TMovingImage* copy = nullptr;
  // MakeCopy hands back the new control through the reference.
  ASSERT_TRUE(c->MakeCopy(copy));
  ASSERT_NE(copy, nullptr);
  // The copy has no parent but keeps the same owner, so it is not yet on the page.
  EXPECT_EQ(copy->parentWidget(), nullptr);
  EXPECT_EQ(copy->Owner(), &surface);
  // The ID is not copied; the rest of the data is.
  EXPECT_EQ(copy->PictureID(), 0);
  EXPECT_EQ(copy->PictureName(), "p.jpg");
  EXPECT_EQ(copy->PicturePath(), f);
  EXPECT_EQ(copy->InfoDesc(), "Beach");
  EXPECT_EQ(copy->InfoPlace(), "Quimper");
  EXPECT_EQ(copy->InfoComment(), "sunny");
  EXPECT_EQ(copy->InfoFrame(), "OAK");
  EXPECT_EQ(copy->TagKey(), 5);
  EXPECT_TRUE(copy->PersoColor());
  EXPECT_EQ(copy->BorderColor(), 0x010203);
  EXPECT_EQ(copy->geometry(), QRect(40, 50, 200, 120));
  EXPECT_TRUE(bool(copy->OnMouseUp));
  EXPECT_FALSE(bool(copy->OnClick));
  EXPECT_TRUE(copy->mask().isEmpty()) << "nothing to cut without a page";
  copy->setParent(&surface);
  // 200x120 less the 3-pixel border on each side gives 194x114 at 3,3.
  EXPECT_EQ(copy->mask(), QRegion(3, 3, 194, 114)) << "placed on the page: the border is cut away";
  delete copy;
}

TEST_F(MovingImageTest, PropertiesRoundTripAppliesWhatWasSaved) {
  const QString f = writeJpeg("p.jpg", 200, 100);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->StorePictureName("p.jpg");
  // An empty frame code shows as frame index 0 in the dialog data.
  c->SetInfoFrame("");
  TPictPropData seen;
  int answer = mrOk;
  // The runner records what the dialog is given, then fills in fields as a user would and returns
  // the answer.
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage* owner, TPictPropData& d) {
    EXPECT_EQ(owner, c);
    seen = d;
    d.Desc = "Beach";
    d.Place = "Quimper";
    d.DateChecked = true;
    d.Date = 46159;
    return answer;
  });
  ASSERT_TRUE(c->SetImgProp());
  EXPECT_EQ(seen.ImageFileName, f);
  // The width and height text are the picture's own size, 200 and 100.
  EXPECT_EQ(seen.WidthText, "200");
  EXPECT_EQ(seen.HeightText, "100");
  EXPECT_FALSE(seen.DateChecked);
  EXPECT_EQ(seen.FrameIndex, 0);
  EXPECT_EQ(seen.Information1, "Physical Dimensions : 200 x 100 pixels");
  EXPECT_TRUE(seen.Information3.startsWith("Image file size : "));
  EXPECT_EQ(seen.Information4, "All images are converted in 32 bits JPEG format.");
  EXPECT_TRUE(seen.Information5.startsWith("Integration date : "));
  EXPECT_TRUE(seen.SaveEnabled);
  EXPECT_EQ(c->InfoDesc(), "Beach");
  EXPECT_EQ(c->InfoPlace(), "Quimper");
  EXPECT_EQ(c->InfoDate(), 46159);
  // The height field was left unchanged, so the caption's 14 rows come out of the picture and the
  // height stays 100+6.
  EXPECT_EQ(c->height(), 106) << "the height field was not changed: the caption takes from the picture";
  EXPECT_TRUE(c->lblDesc->isVisibleTo(c));

  // Saved with a new width; cancelled changes nothing.
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage*, TPictPropData& d) {
    d.WidthText = "150";
    return answer;
  });
  ASSERT_TRUE(c->SetImgProp());
  // 150 plus the 6-pixel border gives 156.
  EXPECT_EQ(c->width(), 156);
  // A size no picture can take is never applied, whatever the window hands back.
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage*, TPictPropData& d) {
    d.WidthText = "5";
    d.HeightText = "abc";
    return answer;
  });
  const int heightBefore = c->height();
  ASSERT_TRUE(c->SetImgProp());
  // "5" is too small and "abc" is not a number, so neither changes the size.
  EXPECT_EQ(c->width(), 156);
  EXPECT_EQ(c->height(), heightBefore);
  answer = mrCancel;
  // A control that cannot be edited hands the dialog SaveEnabled false, and the cancel changes
  // nothing.
  c->SetCanBeEdited(false);
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage*, TPictPropData& d) {
    seen = d;
    d.Desc = "changed";
    return answer;
  });
  EXPECT_FALSE(c->SetImgProp());
  EXPECT_FALSE(seen.SaveEnabled);
  EXPECT_EQ(c->InfoDesc(), "Beach");
}

TEST_F(MovingImageTest, ToolButtonsTakeTheOwnersGlyphsAndReportTheirAction) {
  const QString f = writeJpeg("p.jpg", 194, 100);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  QList<int> asked;
  // The owner gives each glyph type an image coloured by its number and a hint naming that number.
  c->OnToolInfo = [&](TMovingImage*, QImage& bmp, TGlyphImageType t, QString& hint) {
    asked << int(t);
    bmp = QImage(16, 16, QImage::Format_RGB32);
    bmp.fill(QColor(int(t) * 10, 0, 0));
    hint = QString("hint %1").arg(int(t));
  };
  QList<int> actions, hints;
  c->OnToolAction = [&](TMovingImage*, TGlyphImageType t) { actions << int(t); };
  c->OnToolHint = [&](TMovingImage*, TGlyphImageType t) { hints << int(t); };
  int got = 0;
  c->OnGetControl = [&](TMovingImage*) { ++got; };
  c->ShowToolButtons();
  EXPECT_TRUE(c->ToolButtons().isEmpty()) << "a control never activated shows no tool buttons";
  // Activating the control calls OnGetControl once and colours its background.
  c->ActiveControl();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(c->palette().color(QPalette::Window), wincolor::ToQColor(0xA00000));
  EXPECT_TRUE(asked.isEmpty()) << "the buttons are made when they first show";
  EXPECT_TRUE(c->ToolButtons().isEmpty());

  // Showing the control gives it its width, so the buttons can be laid out.
  surface.show();
  c->show();
  ASSERT_EQ(c->width(), 200);
  c->ShowToolButtons();
  // Fourteen glyph types are asked for, two per button, in this order.
  EXPECT_EQ(asked, (QList<int>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13}));
  const QList<TButtonImage*> tools = c->ToolButtons();
  ASSERT_EQ(tools.size(), 7);
  EXPECT_EQ(tools[0]->toolTip(), "hint 8");
  // tools[0] takes the first type's hint and the second type's glyph as its hot glyph: 9 x 10 = 90
  // red.
  EXPECT_EQ(QColor(tools[0]->HotGlyph().pixel(0, 0)), QColor(90, 0, 0));
  for (TButtonImage* b : tools) EXPECT_FALSE(b->isHidden());
  // Reading order: properties, editor, zoom in, zoom out, real size, ratio, print.
  EXPECT_EQ(tools[1]->pos(), QPoint(6, 6));
  // tools[1] is placed first and tools[0] second, so the list order is not the row order.
  EXPECT_EQ(tools[0]->pos(), QPoint(32, 6));
  EXPECT_EQ(tools[6]->pos(), QPoint(162, 6));
  c->SetWidth(199);
  c->ShowToolButtons();
  // At 199 wide the seventh button wraps to a second row, as in the geometry cases.
  EXPECT_EQ(tools[6]->pos(), QPoint(6, 32));

  // The zoom-in button reports type 4 through OnToolAction.
  QTest::mouseClick(tools[2], Qt::LeftButton);
  EXPECT_EQ(actions, QList<int>{4});
  c->DoToolHint(tools[2], gimZoomIn);
  EXPECT_EQ(hints, QList<int>{4});
  c->HideToolButtons();
  // Once the buttons are hidden, the same click reports nothing.
  c->DoToolClick(tools[2]);
  EXPECT_EQ(actions, QList<int>{4}) << "a hidden button reports nothing";

  c->LostControl();
  // Losing control restores the inactive background.
  EXPECT_EQ(c->palette().color(QPalette::Window), wincolor::ToQColor(0xC0C0C0));
}

// The sides and corners grab 6 pixels in from the edge (over the picture's
// edge); only the thin border is drawn there, the picture shows through.
TEST_F(MovingImageTest, SidesAndCornersGrabSixPixelsInAndDrawOnlyTheBorder) {
  const QString f = writeJpeg("p.jpg", 200, 100);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetBounds(100, 100, 206, 106);
  surface.show();
  c->show();
  // 206x106 is a 200x100 picture with the border and no caption.
  const int W = c->width(), H = c->height();
  // The pointer over the control: its whole area is let through.
  QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), c->mapToGlobal(QPointF(50, 50)));
  QApplication::sendEvent(c, &enter);
  // Not a pixel past the control: on screen, a mask reaching below it left a
  // white band under the picture once it moved, and a press held in the
  // corner moved the picture instead of resizing it.
  EXPECT_EQ(c->mask(), QRegion(c->rect()));
  const struct {
    QPoint at;
    QFrame* handle;
  } cases[] = {
      {{W - 3, H - 3}, c->panRightBottom}, {{W - 6, H - 6}, c->panRightBottom}, {{0, 0}, c->panTopLeft},
      {{5, 5}, c->panTopLeft},             {{5, 50}, c->panLeft},               {{100, 5}, c->panTop},
      {{W - 6, 50}, c->panRight},          {{100, H - 6}, c->panBottom},        {{W - 6, 2}, c->panTopRight},
      {{2, H - 6}, c->panBottomLeft},
  };
  // Each point within 6 pixels of an edge lands on the handle frame for that side or corner.
  for (const auto& k : cases)
    EXPECT_EQ(c->childAt(k.at), k.handle) << k.at.x() << "," << k.at.y() << " " << k.handle->objectName().toStdString();
  EXPECT_EQ(c->childAt(QPoint(6, 6)), c->imgPicture) << "inside the zones the picture moves";
  EXPECT_EQ(c->childAt(QPoint(W - 7, H - 7)), c->imgPicture);

  // Grabbed 3 pixels inside the corner, the corner follows the pointer.
  const QPoint down = c->panRightBottom->mapFrom(c, QPoint(W - 3, H - 3));
  send(c->panRightBottom, QEvent::MouseButtonPress, down, Qt::LeftButton, Qt::LeftButton);
  send(c->panRightBottom, QEvent::MouseButtonRelease, down + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
  // Released 20 to the right and 10 down, the corner drags the size to 226x116 while the position
  // stays.
  EXPECT_EQ(c->geometry(), QRect(100, 100, 226, 116));

  // Drawn: the border ring in the border colour, the picture under the rest
  // of the zone (red top-left, blue bottom-left).
  c->clearMask();
  const QImage shot = c->grab().toImage();
  const QColor border = wincolor::ToQColor(c->BorderColor());
  EXPECT_EQ(shot.pixelColor(1, 1), border);
  EXPECT_EQ(shot.pixelColor(2, 60), border);
  EXPECT_EQ(shot.pixelColor(c->width() - 2, 60), border);
  // JPEG compression shifts colours, so the picture's pixels are compared with a tolerance of 60
  // per channel.
  auto near = [](QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
  };
  // (4,5) lies in the grab zone but off the ring, where the picture shows through.
  EXPECT_TRUE(near(shot.pixelColor(4, 5), Qt::red)) << shot.pixelColor(4, 5).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(5, c->height() - 5), Qt::blue)) << shot.pixelColor(5, c->height() - 5).name().toStdString();
}

TEST_F(MovingImageTest, MouseDragsHandlesResizeAndRightClickPrefersTheMenu) {
  const QString f = writeJpeg("p.jpg", 200, 100);
  TMovingImage* c = pageControl();
  c->SetPictPath(f);
  c->SetDesc("Beach");
  // 206x120 is the 200x100 picture with the border and the caption, so the caption line sits at
  // 3,103.
  c->SetBounds(100, 100, 206, 120);
  surface.show();
  c->show();
  QList<QPoint> downs;
  c->OnMouseDown = [&](TMovingImage*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { downs << QPoint(x, y); };
  int after = 0;
  c->OnAfterMouseMove = [&](TMovingImage*) { ++after; };

  send(c->imgPicture, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  send(c->imgPicture, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
  send(c->imgPicture, QEvent::MouseButtonRelease, {30, 25}, Qt::LeftButton, Qt::NoButton);
  // The drag moved the control by 20,15 from 100,100.
  EXPECT_EQ(c->pos(), QPoint(120, 115));
  EXPECT_EQ(after, 1);
  // Pressing the caption at 5,4 reports 8,107, the line's origin 3,103 added. The picture press at
  // 10,10 likewise reported 13,13.
  send(c->lblDesc, QEvent::MouseButtonPress, {5, 4}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(downs, (QList<QPoint>{{13, 13}, {8, 107}})) << "in the control's coordinates";
  send(c->lblDesc, QEvent::MouseButtonRelease, {5, 4}, Qt::LeftButton, Qt::NoButton);

  send(c->panRightBottom, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
  send(c->panRightBottom, QEvent::MouseButtonRelease, {14, -10}, Qt::LeftButton, Qt::NoButton);
  // Pressed at the corner's origin and released 14 right and 10 up, the control becomes 220x110.
  EXPECT_EQ(c->geometry(), QRect(120, 115, 220, 110));
  c->SetCanBeMoved(false);
  // With moving off, a release on the corner leaves the geometry as it was.
  send(c->panRightBottom, QEvent::MouseButtonRelease, {14, -10}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(c->geometry(), QRect(120, 115, 220, 110)) << "a fixed control keeps its size";
  c->SetCanBeMoved(true);

  int dialogs = 0;
  TMovingImage::SetPictPropertiesRunner([&](TMovingImage*, TPictPropData&) {
    ++dialogs;
    return int(mrCancel);
  });
  QMenu menu;
  menu.addAction("Copy");
  c->SetPopupMenu(&menu);
  // With a pop-up menu set, a right click on the picture shows the menu and does not open the
  // properties dialog.
  send(c->imgPicture, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(dialogs, 0);
  menu.hide();
  // On the caption line, a right click opens neither the menu nor the dialog.
  send(c->lblDesc, QEvent::MouseButtonPress, {5, 4}, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(dialogs, 0) << "no pop-up from the caption line";
  c->SetPopupMenu(nullptr);
  // Without a menu, the right click on the picture opens the properties dialog, which the runner
  // counts.
  send(c->imgPicture, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(dialogs, 1);
}
