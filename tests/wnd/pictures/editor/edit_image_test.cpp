// The picture editor's window with its tools and chooser, on a real
// catalogue and a real JPEG file of the images folder, in both languages.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/FullDisc.h"
#include "support/HeldRow.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestScreen.h"
#include "wnd/Main.h"
#include "wnd/album/About.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/UserPlaces.h"
#include "wnd/pictures/editor/EditImage.h"
#include "wnd/pictures/editor/PreviewSelect.h"
#include "wnd/pictures/editor/tools/ToolWindows.h"

namespace {

// Builds the test photo: red rises from 0 with x, green rises with y, and blue alternates between
// 100 and 180 in 20×15 cells, so every flip, turn or colour change alters some pixels. For
// example, at (25, 0) in a 160-wide photo, red is 25 * 255 / 160 = 39 after integer division, and
// blue is 180 because (1 + 0) & 1 is 1.
QImage Photo(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 100 + ((x / 20 + y / 15) & 1) * 80));
  return img;
}

// A catalogue in the given language and a photo in its images folder.
struct EditorFixture {
  // env.ui records each modal window shown (class name and texts) and each message. Its answer
  // callback decides the result of every modal window the code under test opens.
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfEditImage> w;
  QString file;

  // The machine key fixes the language before the catalogue and the data module are made. The
  // photo goes through the JPEG encoder, so the tests compare against the decoded doc().Picture(),
  // never against Photo's exact pixels.
  void prepare(const char* ALanguage, const QSize& APhoto) {
    gHistoryTips.clear();
    env.writeMachineKey(ALanguage);
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    file = GetImageFilePath("20260517143015.jpg");
    jpegcodec::EncodeFile(Photo(APhoto.width(), APhoto.height()), file);
  }
  // The editor goes first because it works on the data module. SetPictureWriter({}) puts back the
  // normal writer, which some tests replace with one that throws.
  void release() {
    w.reset();
    SetPictureWriter({});
    dm.reset();
  }
  // The path must be set before LoadImage. Showing the window gives the view, tool bars and
  // placement real visibility and geometry.
  void open() {
    w = std::make_unique<TfEditImage>();
    w->SetImagePath(file);
    w->LoadImage();
    w->show();
  }
  TEditDocument& doc() { return w->Document(); }
};

// The parameter is the language name passed to writeMachineKey, so each test runs once per
// language.
struct EditImageTest : ::testing::TestWithParam<const char*>, EditorFixture {
  void SetUp() override { prepare(GetParam(), QSize(160, 120)); }
  void TearDown() override { release(); }
  // The texts of the modal windows shown so far.
  QString shownTexts() const {
    QString all;
    for (const auto& s : env.ui.shown) all += s.className + ": " + s.texts.join(" | ") + "\n";
    return all;
  }
};

// The photo is 160×120, so at 100 % the view matches it one to one.
TEST_P(EditImageTest, OpensOnThePictureWithItsStatusLine) {
  open();
  EXPECT_EQ(doc().Picture().size(), QSize(160, 120));
  EXPECT_EQ(w->ViewPicture().size(), QSize(160, 120));
  EXPECT_EQ(w->ImageView->size(), QSize(160, 120));
  EXPECT_EQ(w->StatusText(0), gQivLang.Text(245) + " " + gQivLang.Text(246).left(1) + "=160 " +
                                  gQivLang.Text(247).left(1) + "=120");
  EXPECT_EQ(w->StatusText(1), gQivLang.Text(237));
  EXPECT_EQ(w->StatusText(2), gQivLang.Text(1098) + " 100%");
  EXPECT_FALSE(w->actUndo->isEnabled());
  EXPECT_FALSE(w->actRestoreOriginal->isEnabled());
  // Zoom(25) adds 25 to the scale: 160 * 1.25 = 200 and 120 * 1.25 = 150.
  w->Zoom(25);
  EXPECT_EQ(w->ImageView->size(), QSize(200, 150));
  EXPECT_EQ(w->StatusText(2), gQivLang.Text(1098) + " 125%");
  // The turned picture is 120×160, and at the same 125 % the view becomes 150×200.
  w->actRotate90->trigger();
  EXPECT_TRUE(w->actUndo->isEnabled());
  EXPECT_TRUE(w->actRestoreOriginal->isEnabled());
  EXPECT_EQ(w->ImageView->size(), QSize(150, 200)) << "rescaled at the current scale";
  EXPECT_TRUE(w->RespectRatio());
  // The view toggles are remembered for the next editor.
  EXPECT_TRUE(w->tooTools->isVisible());
  w->actShowToolBar->trigger();
  EXPECT_FALSE(w->tooTools->isVisible());
  // Destroying the editor and opening a new one checks that the tool bar toggle was stored and
  // read back, while the floating bar keeps its checked state.
  w.reset();
  open();
  EXPECT_FALSE(w->actShowToolBar->isChecked());
  EXPECT_FALSE(w->tooTools->isVisible());
  EXPECT_TRUE(w->actShowFloatingBar->isChecked());
}

// mirrored(false, true) is the vertical mirror that actFlip is expected to give. The expected
// turned picture is built from it with the same rotation routine.
TEST_P(EditImageTest, FlipsAndTurnsShowInTheViewAndUndoGivesThePictureBack) {
  open();
  const QImage loaded = doc().Picture().copy();
  const QImage flipped = loaded.mirrored(false, true);
  const QImage turned = IU_RotateScanLine(90, flipped);
  w->actFlip->trigger();
  EXPECT_EQ(w->ViewPicture(), flipped);
  w->actRotate90->trigger();
  EXPECT_EQ(doc().Picture(), turned);
  EXPECT_EQ(w->ViewPicture(), turned);
  EXPECT_EQ(w->ImageView->size(), QSize(120, 160));
  // Two undos remove both steps, and the undo action greys out once the list is empty. Redo then
  // replays only the first step, the flip.
  w->actUndo->trigger();
  w->actUndo->trigger();
  EXPECT_EQ(doc().Picture(), loaded);
  EXPECT_EQ(w->ViewPicture(), loaded);
  EXPECT_EQ(w->ImageView->size(), QSize(160, 120));
  EXPECT_FALSE(w->actUndo->isEnabled());
  w->actRedo->trigger();
  EXPECT_EQ(w->ViewPicture(), flipped);
  EXPECT_TRUE(w->actUndo->isEnabled());
  EXPECT_TRUE(doc().MustSave());
}

TEST_P(EditImageTest, PointerModesAndTheZoneNeededByCommands) {
  // Both commands need a zone: each shows one message and leaves the undo list empty.
  open();
  // Crop and red eyes without a zone: the message, nothing changes.
  w->actCrop->trigger();
  w->actRemoveRedEyes->trigger();
  ASSERT_EQ(env.ui.shown.size(), 2);
  EXPECT_TRUE(shownTexts().contains(gQivLang.Text(241))) << shownTexts().toStdString();
  EXPECT_TRUE(shownTexts().contains(gQivLang.Text(1472))) << shownTexts().toStdString();
  EXPECT_EQ(doc().UndoCount(), 0);
  // Marker: a drag makes a zone, the view shows it drawn.
  w->actBoundaries->trigger();
  // A drag from (20, 20) to (79, 59) gives Rect(20, 20, 80, 60). The end is one past the last
  // pixel, so the zone is 60×40.
  w->ViewMouseDown(Qt::LeftButton, 20, 20);
  w->ViewMouseMove(Qt::LeftButton, 79, 59);
  w->ViewMouseUp(Qt::LeftButton, 79, 59);
  ASSERT_TRUE(doc().HasZone());
  EXPECT_EQ(doc().Zone(), Rect(20, 20, 80, 60));
  EXPECT_NE(w->ViewPicture(), doc().Picture()) << "the zone is drawn over the view";
  EXPECT_TRUE(w->StatusText(0).startsWith(gQivLang.Text(242)));
  // The angle tool refuses a zone.
  env.ui.shown.clear();
  w->actAngle->trigger();
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(shownTexts().contains(gQivLang.Text(332)));
  // Changing mode drops the zone; the magnifier draws into the view only.
  w->actMagnifier->trigger();
  EXPECT_FALSE(doc().HasZone());
  // A move with no button pressed draws the magnifier into the view picture only. Leaving the view
  // removes it again, and the working picture is never touched.
  w->ViewMouseMove(Qt::NoButton, 80, 60);
  EXPECT_NE(w->ViewPicture(), doc().Picture());
  w->ViewMouseLeave();
  EXPECT_EQ(w->ViewPicture(), doc().Picture());
  // A press in magnifier mode goes back to normal.
  w->ViewMouseDown(Qt::LeftButton, 10, 10);
  EXPECT_EQ(w->SelectionMode(), smNormal);
}

// Each tool lives in its own block, so its destructor runs before the checks that follow.
TEST_P(EditImageTest, ToolPreviewOkAndCancel) {
  open();
  const QImage before = doc().Picture();
  {
    // OK before any preview: one undo entry equal to the picture.
    TfToolContrast t(w.get());
    t.show();
    t.trkContrast->setValue(100);
    // A slider move only starts the preview timer; no preview has been made yet, which is why OK
    // is still disabled.
    EXPECT_TRUE(t.Timer()->isActive());
    EXPECT_EQ(t.edContrast->value(), 100);
    EXPECT_TRUE(w->StatusText(0).contains(gQivLang.Text(267) + " = 100")) << w->StatusText(0).toStdString();
    EXPECT_FALSE(t.btnOK->isEnabled());
    // Return accepts the tool even with no preview. It still adds one undo entry and marks the
    // picture for saving, although the pixels are unchanged.
    QTest::keyClick(&t, Qt::Key_Return);
  }
  EXPECT_EQ(doc().Picture(), before);
  EXPECT_EQ(doc().UndoCount(), 1);
  EXPECT_TRUE(doc().MustSave());
  {
    // The preview the user saw is what OK keeps, not a later slider move.
    TfToolRGB t(w.get());
    t.show();
    t.trkRed->setValue(80);
    // The timer slot is called directly, so the preview is made at once instead of after the
    // timer's delay.
    t.timTimerTimer();
    const QImage preview = IU_ModifyRGB(before, 80, 0, 0);
    EXPECT_EQ(w->ViewPicture(), preview);
    EXPECT_EQ(doc().Picture(), before) << "the working picture is untouched until OK";
    EXPECT_TRUE(t.btnOK->isEnabled());
    // The slider moves after the preview but before the next timer tick. OK keeps the previewed
    // picture (red +80), not one made with -200, and stops the pending timer.
    t.trkRed->setValue(-200);
    t.btnOK->click();
    EXPECT_EQ(doc().Picture(), preview);
    EXPECT_FALSE(t.Timer()->isActive());
  }
  EXPECT_EQ(doc().UndoCount(), 2);
  // The undo entry holds the picture as it was before the RGB change.
  EXPECT_EQ(doc().UndoList().back().Picture, before);
  const QImage afterRGB = doc().Picture();
  {
    // Closed by its frame: Cancel, and the view no longer shows the preview.
    TfToolHueSatur t(w.get());
    t.show();
    t.trkSaturation->setValue(-200);
    t.timTimerTimer();
    EXPECT_NE(w->ViewPicture(), afterRGB);
    // Closing by the frame works as Cancel. The view drops the preview and no undo entry is added.
    t.close();
  }
  EXPECT_EQ(doc().Picture(), afterRGB);
  EXPECT_EQ(w->ViewPicture(), afterRGB);
  EXPECT_EQ(doc().UndoCount(), 2);
}

TEST_P(EditImageTest, ToolsChangeOnlyTheZone) {
  open();
  const QImage before = doc().Picture();
  // Rect takes right and bottom one past the zone, so the zone is 60×60 from (40, 30). (10, 10)
  // and (139, 100) lie outside it, and (60, 50) lies inside.
  doc().SetZone(Rect(40, 30, 100, 90));
  TfToolContrast t(w.get());
  t.show();
  // Typing into the edit box must also move the slider, shown by trkBrightness reading 60.
  t.edBrightness->setValue(60);
  t.timTimerTimer();
  EXPECT_EQ(t.trkBrightness->value(), 60) << "the slider follows its edit";
  t.btnOK->click();
  const QImage& after = doc().Picture();
  EXPECT_EQ(after.pixel(10, 10), before.pixel(10, 10));
  EXPECT_EQ(after.pixel(139, 100), before.pixel(139, 100));
  EXPECT_NE(after.pixel(60, 50), before.pixel(60, 50));
  // Inside the zone the result equals the brightness filter applied to that 60×60 piece alone.
  EXPECT_EQ(after.copy(40, 30, 60, 60), IU_ModifyBrightness(before.copy(40, 30, 60, 60), 60));
}

TEST_P(EditImageTest, AngleToolReadsHundredthsAndKeepsItsColour) {
  open();
  // Every question asked during the test is answered with OK.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  {
    TfToolCalibrate t(w.get());
    t.show();
    // The edit box holds degrees and the slider holds hundredths: 1.15 becomes 115, and slider -1
    // shows -0.01.
    t.edAngle->setText(QivFloatToText(1.15));
    t.timTimerTimer();
    EXPECT_EQ(t.trkAngle->value(), 115);
    t.trkAngle->setValue(-1);
    EXPECT_EQ(t.edAngle->text(), QivFloatToText(-0.01));
    EXPECT_TRUE(w->StatusText(0).startsWith(gQivLang.Text(1465) + " = " + QivFloatToText(-0.01)));
    // A lone minus sign is not an angle yet. The timer must leave the slider at -1 and not fail.
    t.edAngle->setText("-");
    t.timTimerTimer();  // no angle yet: nothing breaks
    EXPECT_EQ(t.trkAngle->value(), -1);
    // The fill colour is used for the corners that the turn uncovers.
    t.SetForeground(0x00FF00);
    // 200 hundredths is 2 degrees. The turned picture grows past 160 pixels wide, and its corner
    // (0, 0) shows the green fill.
    t.trkAngle->setValue(200);
    t.timTimerTimer();
    EXPECT_EQ(w->ImageView->size(), w->ViewPicture().size()) << "the view takes the turned preview's size";
    t.btnOK->click();
  }
  EXPECT_GT(doc().Picture().width(), 160);
  EXPECT_EQ(doc().Picture().pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  // A new tool window starts with the fill colour chosen in the previous one.
  TfToolCalibrate again(w.get());
  again.show();
  EXPECT_EQ(again.Foreground(), TColor(0x00FF00));
}

TEST_P(EditImageTest, AnglePreviewsShowTheTurnedPictureAndOkKeepsTheLast) {
  // Each preview is made in memory the editor recycles: a preview, the one
  // on screen and the picture kept on OK must never share it.
  open();
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  const QImage before = doc().Picture().copy();
  QImage last;
  {
    TfToolCalibrate t(w.get());
    t.show();
    t.SetForeground(0x0000FF);
    QImage previous;
    // Consecutive angles always differ, and 150 and 151 come back later. A preview drawn into
    // reused memory would therefore show up as a copy kept earlier that now equals the view, or as
    // a mismatch with the expected picture.
    for (int angle : {150, 151, -120, 300, 150, 7, -300, 151}) {
      SCOPED_TRACE(angle);
      t.trkAngle->setValue(angle);
      t.timTimerTimer();
      // The slider value in hundredths is turned into degrees here, for example 151 / 100.0 =
      // 1.51.
      const QImage expected = IU_AdjustAngleOf(before, 0x0000FF, angle / 100.0);
      EXPECT_TRUE(w->ViewPicture() == expected) << "the view shows the turned picture";
      if (!previous.isNull()) EXPECT_TRUE(previous != w->ViewPicture()) << "a kept copy is not overwritten";
      previous = w->ViewPicture().copy();
      last = expected;
    }
    t.btnOK->click();
  }
  EXPECT_TRUE(doc().Picture() == last);
  // The picture kept survives the commands that take recycled memory next.
  w->actRotate90->trigger();
  w->actRotate90->trigger();
  w->actRotate270->trigger();
  EXPECT_TRUE(doc().Picture() == IU_RotateScanLine(90, last));
  w->actUndo->trigger();
  w->actUndo->trigger();
  w->actUndo->trigger();
  EXPECT_TRUE(doc().Picture() == last);
  w->actUndo->trigger();
  EXPECT_TRUE(doc().Picture() == before) << "the tool's step goes back to the picture it turned";
}

// A camera's picture is larger than the window: a preview works out what is
// in sight, and what comes into sight on scrolling, never showing the pixels
// of an earlier preview there; OK keeps the whole result.
struct EditLargePictureTest : ::testing::Test, EditorFixture {
  // A 1400×1000 photo, so the editor can only show part of it at 100 %.
  void SetUp() override { prepare("ENGLISH", QSize(1400, 1000)); }
  void TearDown() override { release(); }
  // The picture's pixels in the window (the scale is 100 %).
  QRect inSight() const {
    // When scrolled, the view widget sits at a negative position inside panView. Its negated
    // position is therefore the picture pixel at the top left of the window, and panView's size is
    // how much of the picture shows.
    return QRect(-w->ImageView->pos(), w->panView->size()).intersected(w->ImageView->rect());
  }
  void scrollTo(int AHorizontal, int AVertical) {
    w->ScrollHor->setValue(AHorizontal);
    w->ScrollVer->setValue(AVertical);
  }
  // What the view paints where the picture is in sight is AExpected's.
  void expectInSight(const QImage& AExpected, const char* AWhere) {
    const QRect r = inSight();
    ASSERT_FALSE(r.isEmpty()) << AWhere;
    // Only the visible rectangle is compared. The test checks what is in sight, not the parts of
    // the preview that are not in sight.
    EXPECT_TRUE(w->ViewPicture().copy(r) == AExpected.copy(r)) << AWhere;
  }
};

TEST_F(EditLargePictureTest, PreviewsShowTheResultWhereverScrolledAndOkKeepsTheWhole) {
  open();
  const QImage before = doc().Picture().copy();
  ASSERT_LT(inSight().width(), before.width());
  ASSERT_LT(inSight().height(), before.height());
  {
    TfToolRGB t(w.get());
    t.show();
    t.trkRed->setValue(80);
    t.timTimerTimer();
    expectInSight(IU_ModifyRGB(before, 80, 0, 0), "first preview");
    // Going to both maximums shows the bottom right corner, which then has to be worked out for
    // the first preview.
    scrollTo(w->ScrollHor->maximum(), w->ScrollVer->maximum());
    expectInSight(IU_ModifyRGB(before, 80, 0, 0), "first preview, a corner");
    scrollTo(0, 0);
    // The next preview is made over the same memory: the corner seen before
    // must not show the first preview's pixels.
    t.trkRed->setValue(-120);
    t.timTimerTimer();
    const QImage expected = IU_ModifyRGB(before, -120, 0, 0);
    expectInSight(expected, "second preview");
    for (const QPoint& at : {QPoint(w->ScrollHor->maximum(), w->ScrollVer->maximum()),
                             QPoint(w->ScrollHor->minimum(), w->ScrollVer->minimum()),
                             QPoint(w->ScrollHor->minimum(), w->ScrollVer->maximum())}) {
      scrollTo(at.x(), at.y());
      expectInSight(expected, "second preview, scrolled");
    }
    // As painted on screen.
    const QRect r = inSight();
    // grab paints the widget as the screen would. It is converted to RGB32 so that the comparison
    // does not depend on the grab's pixel format.
    EXPECT_TRUE(w->ImageView->grab(r).toImage().convertToFormat(QImage::Format_RGB32) == expected.copy(r));
    t.btnOK->click();
    EXPECT_TRUE(doc().Picture() == expected) << "OK keeps the whole result";
  }
  const QImage coloured = doc().Picture().copy();
  {
    // The turned picture is larger: the view takes its size, and shows it,
    // fill colour included, wherever scrolled to.
    TfToolCalibrate t(w.get());
    t.show();
    t.SetForeground(0x00FF00);
    // 250 hundredths is 2.5 degrees, matching the angle passed to IU_AdjustAngleOf below. The view
    // widget must take the larger size of the turned picture.
    t.trkAngle->setValue(250);
    t.timTimerTimer();
    const QImage expected = IU_AdjustAngleOf(coloured, 0x00FF00, 2.5);
    EXPECT_EQ(w->ImageView->size(), expected.size());
    expectInSight(expected, "turned");
    scrollTo(w->ScrollHor->minimum(), w->ScrollVer->minimum());
    expectInSight(expected, "turned, a corner");
    t.btnOK->click();
    EXPECT_TRUE(doc().Picture() == expected) << "OK keeps the whole turned picture";
  }
}

TEST_P(EditImageTest, BalancingChooserOffersSixGradedResults) {
  open();
  const QImage before = doc().Picture();
  // Cancel: nothing changes.
  env.ui.answer = [](QDialog* d) {
    auto* c = qobject_cast<TfPreviewSelect*>(d);
    return c ? int(mrCancel) : int(mrOk);
  };
  w->actFleshBalancing->trigger();
  EXPECT_EQ(doc().Picture(), before);
  EXPECT_EQ(doc().UndoCount(), 0);
  // A click on the third tile: the filter applied three times.
  int tiles = 0;
  QSize tileSize;
  // The chooser's result is the one set by the tile click, which the callback passes back as the
  // modal result.
  env.ui.answer = [&](QDialog* d) {
    auto* c = qobject_cast<TfPreviewSelect*>(d);
    if (!c) return int(mrOk);
    tiles = int(c->Buttons().size());
    tileSize = c->Buttons()[2]->size();
    c->Buttons()[2]->click();
    return c->result();
  };
  w->actLandscapeBalancing->trigger();
  EXPECT_EQ(tiles, IMAGE_COUNT);
  // Each tile is 2 pixels wider and taller than the 160×120 picture.
  EXPECT_EQ(tileSize, QSize(162, 122));
  QImage expected = before;
  // Tile index 2 stands for three passes of the landscape filter, and the expected picture is made
  // the same way. The whole choice is one undo step.
  for (int k = 0; k < 3; ++k) expected = IU_Filter(expected, FILTER_BALANCE_LANDSCAPE, false);
  EXPECT_EQ(doc().Picture(), expected);
  EXPECT_EQ(doc().UndoCount(), 1);
  EXPECT_EQ(w->StatusText(1), gQivLang.Text(237));
}

TEST_P(EditImageTest, ChooserTilesFitTheWindow) {
  open();
  TfPreviewSelect c(w.get());
  // Six tiles for a 1000×800 window. Tile 4 lands at x 5 + 213 and y 7 + 171, which puts it second
  // in the second row of three, with 3 pixels between tiles.
  c.PrepareButtons(IMAGE_COUNT, 1000, 800);
  ASSERT_EQ(c.Buttons().size(), 6);
  EXPECT_EQ(c.Buttons()[0]->geometry(), QRect(5, 7, 210, 168));
  EXPECT_EQ(c.Buttons()[4]->geometry(), QRect(213 + 5, 166 + 5 + 7, 210, 168));
  for (QToolButton* b : c.Buttons()) EXPECT_LE(b->geometry().right(), c.width());
  EXPECT_LE(c.btnCancel->geometry().bottom(), c.height());
}

TEST_P(EditImageTest, AFailedSaveKeepsTheWorkAndTheWindowOpen) {
  open();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  w->actGreyscale->trigger();
  // The writer throws the error a full disc would give. The message shown is exactly the error's
  // text, and the edit stays in the undo list, still waiting to be saved.
  SetPictureWriter([](const QImage&, const QString&) { throw EJpegError(-1, "Disk full"); });
  w->actSave->trigger();
  EXPECT_EQ(env.ui.messages, QStringList{"Disk full"});
  EXPECT_EQ(doc().UndoCount(), 1);
  EXPECT_TRUE(doc().MustSave());
  // Modified reports whether the file was written. It stays false after a failed save.
  EXPECT_FALSE(w->Modified());
  // Closing asks to save; the save fails again, so the window stays.
  env.ui.answer = [](QDialog*) { return int(mrOk); };  // Yes
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  f.close();
  // With a working disk the same answer saves and closes.
  SetPictureWriter({});
  // Back on the normal writer, the same Yes saves and closes, and Modified turns true.
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(w->Modified());
  const QRgb written = jpegcodec::DecodeFile(file).pixel(50, 50);
  // In the greyscale picture red and blue are equal except for JPEG rounding, hence the small
  // tolerance of 4.
  EXPECT_LE(std::abs(qRed(written) - qBlue(written)), 4) << "the greyscale picture was written";
}

TEST_P(EditImageTest, ASaveOnAFullDiscNamesTheFolderAndTheCauseInTheUsersLanguage) {
  open();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  w->actGreyscale->trigger();
  {
    // The disc is full only while this block lasts, so the save below meets it and later reads do
    // not.
    TFullDisc disc(GetImagesFolder());
    w->actSave->trigger();
  }
  ASSERT_EQ(env.ui.messages.size(), 1);
  const QString text = env.ui.messages[0];
  // The message must carry the images folder as a clean path, and the system's own text for the
  // cause in the catalogue's language.
  EXPECT_TRUE(text.contains(QDir::cleanPath(GetImagesFolder()))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString(GetParam()) == "FRENCH"
                                ? QString::fromUtf8("Il n'y a plus de place sur le périphérique")
                                : QString("No space left on device")))
      << text.toStdString();
  EXPECT_TRUE(doc().MustSave());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  // The images folder still holds only the original file.
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files).size(), 1) << "no partial file beside it";
}

TEST_P(EditImageTest, EscapeAnsweredNoClosesWithoutSaving) {
  open();
  w->actMirror->trigger();
  // Escape asks the save question. No closes the window, writes nothing, and shows only that one
  // question.
  env.ui.answer = [](QDialog*) { return int(mrNo); };
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Modified());
  EXPECT_EQ(env.ui.shown.size(), 1) << "the save question";
}

TEST_P(EditImageTest, CancelOnTheSaveQuestionKeepsTheEditorAndItsWork) {
  open();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  w->actMirror->trigger();
  const QImage edited = doc().Picture();
  // The callback also checks that the question offers both No and Cancel before it answers Cancel.
  env.ui.answer = [](QDialog* d) {
    auto* ask = qobject_cast<TfAskMsg*>(d);
    EXPECT_TRUE(ask && ask->btnNo->isVisibleTo(ask) && ask->btnCancel->isVisibleTo(ask));
    return int(mrCancel);
  };
  // By the frame and by Escape: the question, then nothing closes.
  EXPECT_FALSE(w->close());
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_EQ(env.ui.shown.size(), 2);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->CanClose());
  EXPECT_EQ(doc().Picture(), edited);
  EXPECT_EQ(w->ViewPicture(), edited);
  EXPECT_EQ(doc().UndoCount(), 1);
  EXPECT_TRUE(doc().MustSave());
  EXPECT_FALSE(w->Modified());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes) << "nothing written";
  f.close();
  // The work goes on; No then closes without saving.
  w->actFlip->trigger();
  EXPECT_EQ(doc().UndoCount(), 2);
  env.ui.answer = [](QDialog*) { return int(mrNo); };
  // After more work, No closes without saving and the file keeps its first bytes.
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->Modified());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
}

// A tool the user moved reopens there, whether it was left by OK or Cancel;
// the other tools keep their own place beside the picture.
TEST_P(EditImageTest, AToolTheUserMovedReopensWhereItWasLeft) {
  // Stored places are forgotten at the start and the end, so no other test inherits or leaves a
  // place.
  ForgetUserPlaces();
  open();
  const QRect area = w->screen()->availableGeometry();
  QPoint userPlace;
  // Cancel is tried first and OK second, each with a different place, so the second check cannot
  // pass on the first place.
  for (bool ok : {false, true}) {
    userPlace = area.topLeft() + (ok ? QPoint(77, 43) : QPoint(37, 23));
    {
      TfToolRGB t(w.get());
      t.show();
      // The move is made only once the window is exposed, so it is the user's move and not the
      // tool's own first placement.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
      ASSERT_NE(t.frameGeometry().topLeft(), userPlace);
      t.move(userPlace);
      if (ok)
        t.btnOKClick();
      else
        t.btnCancelClick();
    }
    TfToolRGB again(w.get());
    again.show();
    EXPECT_EQ(again.frameGeometry().topLeft(), userPlace) << (ok ? "after OK" : "after Cancel");
    again.btnCancelClick();
  }
  // A different kind of tool does not take the place stored for the RGB tool.
  TfToolContrast other(w.get());
  other.show();
  EXPECT_NE(other.frameGeometry().topLeft(), userPlace);
  other.btnCancelClick();
  ForgetUserPlaces();
}

TEST_P(EditImageTest, ToolWindowsOpenBesideThePicture) {
  open();
  const QRect area = w->screen()->availableGeometry();
  // Two editor positions near the top left, each followed by processing events, so the geometry
  // read below is the new one.
  for (const QPoint& at : {area.topLeft() + QPoint(10, 10), area.topLeft() + QPoint(60, 40)}) {
    w->move(at);
    QCoreApplication::processEvents();
    // The picture in sight is the view widget clipped to panView, in screen coordinates.
    const QRect picture =
        QRect(w->ImageView->mapToGlobal(QPoint(0, 0)), w->ImageView->size())
            .intersected(QRect(w->panView->mapToGlobal(QPoint(0, 0)), w->panView->size()));
    // Area of the picture a tool rectangle covers, or 0 when they do not meet.
    const auto hidden = [&](const QRect& ATool) {
      const QRect r = ATool.intersected(picture);
      return r.isEmpty() ? 0 : r.width() * r.height();
    };
    for (int kind = 0; kind < 4; ++kind) {
      std::unique_ptr<TfToolImgEdit> t;
      switch (kind) {
        case 0: t = std::make_unique<TfToolContrast>(w.get()); break;
        case 1: t = std::make_unique<TfToolRGB>(w.get()); break;
        case 2: t = std::make_unique<TfToolHueSatur>(w.get()); break;
        default: t = std::make_unique<TfToolCalibrate>(w.get()); break;
      }
      t->show();
      const QRect placed = t->frameGeometry();
      EXPECT_TRUE(area.contains(placed)) << "tool " << kind;
      // The small screen leaves no room beside the editor: the tool still
      // hides less of the picture than over the editor's middle.
      QRect centred = placed;
      // The reference is the same tool window centred on the editor. The tool's own place must
      // cover strictly less of the picture than that.
      centred.moveCenter(w->frameGeometry().center());
      EXPECT_LT(hidden(placed), hidden(centred)) << "tool " << kind << " at " << at.x() << "," << at.y();
      if (w->EditFloatingBar()->isVisible()) {
        EXPECT_FALSE(placed.intersects(w->EditFloatingBar()->frameGeometry())) << "tool " << kind;
      }
      t->close();
    }
  }
}

TEST(EditorToolWindowPlace, BesideTheEditorElseBesideThePictureElseHidingLeastOfIt) {
  const QRect area(0, 0, 1366, 740);
  const QSize tool(400, 300);
  struct Case {
    const char* name;
    QRect editor, palette, picture;
    QPoint expected;
  };
  const Case cases[] = {
      {"room on the right", QRect(100, 40, 700, 600), QRect(), QRect(150, 120, 600, 500), QPoint(806, 40)},
      {"the palette on the right: under it", QRect(100, 40, 700, 600), QRect(806, 40, 170, 200),
       QRect(150, 120, 600, 500), QPoint(806, 246)},
      {"against the right edge: on the left", QRect(500, 40, 866, 600), QRect(), QRect(520, 120, 820, 500),
       QPoint(94, 40)},
      {"maximised, a small picture: right of it", QRect(0, 0, 1366, 740), QRect(4, 84, 170, 200),
       QRect(583, 270, 200, 200), QPoint(789, 219)},
      {"maximised, a small picture under the right corner: on its left", QRect(0, 0, 1366, 740),
       QRect(4, 84, 170, 200), QRect(1000, 20, 300, 400), QPoint(594, 69)},
      {"the picture fills the view: a strip of it at the top right, off the edges", QRect(0, 0, 1366, 740),
       QRect(4, 84, 170, 200), QRect(0, 80, 1346, 620), QPoint(950, 16)},
      {"the picture fills the view but for its bottom: over that, off the edges", QRect(0, 0, 1366, 740),
       QRect(4, 84, 170, 200), QRect(0, 80, 1346, 380), QPoint(950, 424)},
  };
  for (const Case& c : cases) {
    // ToolWindowPlace is a pure function, so each case gives an exact point. In the first case the
    // editor's right edge is 100 + 700 = 800 and the tool goes at 806, 6 pixels to its right. With
    // the palette there, the tool goes under it at 40 + 200 + 6 = 246. Against the right edge it
    // goes at 500 - 400 - 6 = 94.
    const QPoint at = ToolWindowPlace(area, c.editor, c.palette, c.picture, tool);
    EXPECT_EQ(at, c.expected) << c.name;
    const QRect placed(at, tool);
    // Every placement keeps 16 pixels from each side of the area and never covers the palette.
    EXPECT_TRUE(area.adjusted(16, 16, -16, -16).contains(placed)) << c.name << ": against a screen edge";
    EXPECT_FALSE(placed.intersects(c.palette)) << c.name;
  }
}

TEST_P(EditImageTest, HelpAboutOpensTheAboutBox) {
  // The about box needs its picture and licence file. With both copied in, it opens with no
  // message.
  QFile::copy(SourcePath("/assets/about.jpg"), env.path(PV_ABOUT_PICTURE));
  QFile::copy(SourcePath("/assets/licence.txt"), env.path(PV_LICENCE_FILE));
  open();
  w->actAbout->trigger();
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfAbout");
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST_P(EditImageTest, EditPictureSavesAndRefreshesTheThumbnail) {
  // A missing picture is reported.
  EXPECT_FALSE(EditPicture("missing.jpg", 7));
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(shownTexts().contains("MISSING.JPG")) << shownTexts().toStdString();
  EXPECT_FALSE(EditPicture("../20260517143015.jpg", 7)) << "only pictures of the images folder";
  env.ui.shown.clear();
  // The user turns the picture and saves.
  dm->SetThumbnail(7, "P", file, 200, 200);
  const QImage oldThumb = dm->GetThumbnail(7, "P", file);
  // The editor runs modally inside EditPicture. The callback turns and saves from within it, then
  // answers OK to close it and any question.
  env.ui.answer = [](QDialog* d) {
    if (auto* e = qobject_cast<TfEditImage*>(d)) {
      e->actRotate90->trigger();
      e->actSave->trigger();
    }
    return int(mrOk);
  };
  bool respectRatio = false;
  EXPECT_TRUE(EditPicture("20260517143015.jpg", 7, &respectRatio))
      << env.ui.messages.join("\n").toStdString() << shownTexts().toStdString();
  EXPECT_TRUE(respectRatio);
  // The file on disc is now 120×160, and the refreshed thumbnail is taller than it is wide.
  EXPECT_EQ(jpegcodec::DecodeFile(file).size(), QSize(120, 160));
  const QImage thumb = dm->GetThumbnail(7, "P", file);
  ASSERT_FALSE(thumb.isNull());
  EXPECT_LT(thumb.width(), thumb.height()) << "the thumbnail follows the turned picture";
  EXPECT_NE(thumb.size(), oldThumb.size());
  // Closed without saving: false.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  EXPECT_FALSE(EditPicture("20260517143015.jpg", 7));
}

// The thumbnail writer is rewriting the picture's row when the user saves:
// the save says nothing but success, and the thumbnail shows the edit.
TEST_P(EditImageTest, SavingWhileTheWriterRewritesTheThumbnailSaysNothing) {
  dm->SetThumbnail(7, "P", file, 200, 200);
  env.ui.answer = [](QDialog* d) {
    if (auto* e = qobject_cast<TfEditImage*>(d)) {
      e->actRotate90->trigger();
      e->actSave->trigger();
    }
    return int(mrOk);
  };
  {
    // A second connection holds a change on the thumbnail row with the number 7 while the editor
    // saves. The check below makes sure the hold was really taken before EditPicture runs.
    THeldRowChange writer(dm->ThumbDatabase.DatabaseName(),
                          "UPDATE THUMBNAIL SET THUMB_MODIFIED = THUMB_MODIFIED WHERE THUMB_KEY = 7", 500);
    ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
    EXPECT_TRUE(EditPicture("20260517143015.jpg", 7));
  }
  // No message at all, and the thumbnail still shows the turned picture.
  EXPECT_TRUE(env.ui.messages.isEmpty()) << env.ui.messages.join("\n").toStdString();
  const QImage thumb = dm->GetThumbnail(7, "P", file);
  ASSERT_FALSE(thumb.isNull());
  EXPECT_LT(thumb.width(), thumb.height()) << "the thumbnail follows the turned picture";
}

TEST_P(EditImageTest, TheMainWindowCommandWithoutAnActivePicture) {
  // A main window with no active picture. Its edit command must open nothing and leave the window
  // enabled.
  TfMain m;
  ASSERT_EQ(m.ActiveImage, nullptr);
  m.actImage_ModImgExecute();
  EXPECT_TRUE(env.ui.shown.isEmpty()) << "no active picture: nothing to edit";
  EXPECT_TRUE(m.isEnabled());
}

// Where the palette goes for an editor the window manager has placed.
TEST(EditorPalettePlace, BesideTheEditorElseOverAFreeCornerOfTheView) {
  const QRect area(0, 0, 1366, 740);
  const QSize palette(170, 200);
  struct Case {
    const char* name;
    QRect editor, view, picture;
    QPoint expected;
  };
  const Case cases[] = {
      {"centred with room on the right", QRect(180, 40, 1000, 700), QRect(190, 120, 970, 580),
       QRect(190, 120, 970, 580), QPoint(1186, 40)},
      {"against the right edge: on the left", QRect(300, 40, 1066, 700), QRect(310, 120, 1040, 580),
       QRect(310, 120, 1040, 580), QPoint(124, 40)},
      {"low on the screen: lifted to stay on it", QRect(0, 700, 900, 300), QRect(10, 760, 880, 200),
       QRect(10, 760, 880, 200), QPoint(906, 540)},
      {"maximised, a small picture: a free corner", QRect(0, 0, 1366, 740), QRect(0, 80, 1346, 620),
       QRect(573, 290, 200, 200), QPoint(4, 84)},
      {"maximised, the picture fills the view: the top left corner", QRect(0, 0, 1366, 740),
       QRect(0, 80, 1346, 620), QRect(0, 80, 1346, 620), QPoint(4, 84)},
      {"maximised, a wide picture at the top: a bottom corner", QRect(0, 0, 1366, 740), QRect(0, 80, 1346, 620),
       QRect(0, 80, 1346, 300), QPoint(4, 80 + 620 - 4 - 200)},
  };
  for (const Case& c : cases) {
    // Each case gives an exact point. The editor ends at 180 + 1000 = 1180, so the palette goes at
    // 1186. On the left it goes at 300 - 170 - 6 = 124. Low on the screen it is lifted to 740 -
    // 200 = 540. In a free corner it sits 4 pixels inside the view, as in (4, 84).
    const QPoint at = PalettePlace(area, c.editor, palette, c.view, c.picture);
    EXPECT_EQ(at, c.expected) << c.name;
    const QRect placed(at, palette);
    EXPECT_TRUE(area.contains(placed)) << c.name;
    // When the picture fills the whole view there is no free corner, so the overlap check only
    // applies otherwise.
    if (c.picture != c.view) {
      EXPECT_FALSE(placed.intersects(c.picture)) << c.name;
    }
  }
}

// Runs only inside the processes that EditorOnScreen starts: there the
// offscreen screen has the size the parent asked for.
TEST(EditorOnScreenChild, ThePaletteStaysOffThePicture) {
  const QByteArray language = qgetenv("PV_EDITOR_SCREEN_LANGUAGE");
  // The variable is set only by the EditorOnScreen runs. Without it this test is skipped.
  if (language.isEmpty()) GTEST_SKIP() << "helper of EditorOnScreen";
  // The fixture is used by hand here because this test is not a fixture test, so release must be
  // called at the end.
  EditorFixture f;
  f.prepare(language.constData(), QSize(3000, 2000));
  f.open();
  TfEditImage& w = *f.w;
  const QRect area = w.screen()->availableGeometry();
  // Several passes, so that moves and the palette placement they cause are handled before geometry
  // is read.
  const auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  // The palette must stay visible and off the whole view, and both it and the editor must stay on
  // the screen's available area.
  const auto check = [&](const char* AWhen) {
    settle();
    const QWidget* palette = w.EditFloatingBar();
    ASSERT_TRUE(palette->isVisible()) << AWhen;
    const QRect view(w.panView->mapToGlobal(QPoint(0, 0)), w.panView->size());
    const QRect placed = palette->frameGeometry();
    EXPECT_FALSE(placed.intersects(view)) << AWhen << ": palette " << placed.x() << "," << placed.y() << " "
                                          << placed.width() << "x" << placed.height() << ", view " << view.x()
                                          << "," << view.y() << " " << view.width() << "x" << view.height();
    EXPECT_TRUE(area.contains(placed)) << AWhen;
    EXPECT_TRUE(area.contains(w.frameGeometry())) << AWhen;
  };
  check("as opened");
  // The tool windows stay off the palette and hide less of the picture than
  // over the editor's middle; none at all where the screen has room.
  {
    const QRect picture = QRect(w.ImageView->mapToGlobal(QPoint(0, 0)), w.ImageView->size())
                              .intersected(QRect(w.panView->mapToGlobal(QPoint(0, 0)), w.panView->size()));
    const auto hidden = [&](const QRect& ATool) {
      const QRect r = ATool.intersected(picture);
      return r.isEmpty() ? 0 : r.width() * r.height();
    };
    TfToolRGB tool(&w);
    tool.show();
    settle();
    const QRect placed = tool.frameGeometry();
    QRect centred = placed;
    centred.moveCenter(w.frameGeometry().center());
    EXPECT_TRUE(area.contains(placed));
    EXPECT_FALSE(placed.intersects(w.EditFloatingBar()->frameGeometry()));
    EXPECT_LT(hidden(placed), hidden(centred));
    tool.close();
  }
  // The tool bar shows all its buttons.
  EXPECT_LE(w.tooTools->sizeHint().width(), w.tooTools->width());
  // Window managers centre a dialog whatever it asked for; the user may then
  // take it to either edge: the palette follows to the free side.
  const QSize frame = w.frameGeometry().size();
  // The editor is first centred the way window managers place a dialog. It is then taken to each
  // edge, and the palette must move to the free side.
  w.move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
  check("centred by the window manager");
  // right() is the last pixel, so right() + 1 - width puts the frame flush with the right edge.
  w.move(area.right() + 1 - frame.width(), area.top());
  check("at the right edge");
  EXPECT_LT(w.EditFloatingBar()->frameGeometry().right(), w.frameGeometry().left());
  w.move(area.topLeft());
  check("at the left edge");
  EXPECT_GT(w.EditFloatingBar()->frameGeometry().left(), w.frameGeometry().right());
  f.release();
}

// The editor on a large photo, on screens of the sizes users have, in both
// languages: each case runs in a program of its own with a screen that size.
struct EditorOnScreen : ::testing::TestWithParam<std::tuple<QSize, const char*>> {};

TEST_P(EditorOnScreen, ThePaletteStaysOffThePicture) {
  const auto [screen, language] = GetParam();
  // The child test runs in a process of its own with the asked screen size and language. Its
  // output is shown if it fails.
  const TScreenRun run = RunTestOnScreen("EditorOnScreenChild.ThePaletteStaysOffThePicture", screen,
                                         {{"PV_EDITOR_SCREEN_LANGUAGE", language}});
  EXPECT_TRUE(run.Passed) << run.Output.toStdString();
}

// Two screen sizes times two languages give four runs of the child.
INSTANTIATE_TEST_SUITE_P(Screens, EditorOnScreen,
                         ::testing::Combine(::testing::Values(QSize(1366, 768), QSize(1920, 1080)),
                                            ::testing::Values("ENGLISH", "FRENCH")));

// Every EditImageTest runs once in English and once in French.
INSTANTIATE_TEST_SUITE_P(Languages, EditImageTest, ::testing::Values("ENGLISH", "FRENCH"));

}  // namespace
