/*
 * Checks the wait window TfWaiting: creating one makes it the current fWaiting and sets a wait
 * cursor. Its four task lines scroll with the oldest on top. A cancel button shows only when given
 * a caption, and the window grows to fit it. The caption gains dots on the window's own timer, and
 * nothing but deleting the window closes it. The fixture clears skin caches around each test and
 * pops every override cursor afterwards, so a wait cursor left by one window does not carry into
 * the next test.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "lib/app/AppServices.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "support/TestEnv.h"
#include "lib/forms/Waiting.h"

namespace {

class WaitingTest : public ::testing::Test {
 protected:
  TTestEnv env;

  // Each test starts with no cached skin, so a bitmap loaded earlier is never reused here.
  void SetUp() override { ClearSkinCaches(); }
  // The window pushes a wait cursor (checked in CreationState); a loop pops all of them, however
  // many windows were made.
  void TearDown() override {
    ClearSkinCaches();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }

  // Top line first: lblTask4 sits above lblTask3, so index 0 is the oldest task shown.
  static QStringList lines(const TfWaiting& w) {
    return {w.lblTask4->text(), w.lblTask3->text(), w.lblTask2->text(), w.lblTask1->text()};
  }
};

TEST_F(WaitingTest, CreationState) {
  // A skin folder with a settings file and an 800 by 60 bitmap for index 8, so the bookmark
  // picture can be matched by its size.
  const QString skin = GetSkinFolder() + "/" + PV_SKIN_CLASSICAL + "/";
  ASSERT_TRUE(QDir().mkpath(skin));
  WriteTextFile(skin + PV_SKIN_SETTINGS_FILE, "[SKIN]\r\n");
  QImage band(800, 60, QImage::Format_RGB32);
  band.fill(Qt::darkCyan);
  ASSERT_TRUE(band.save(skin + SkinBitmapFileName(8), "BMP"));
  LoadSkinColor();

  QWidget owner;
  TfWaiting w(&owner);
  EXPECT_EQ(fWaiting, &w);
  EXPECT_EQ(w.parent(), &owner);
  EXPECT_EQ(w.windowTitle(), gQivLang.Text(330));
  EXPECT_EQ(w.CaptionMessage(), gQivLang.Text(330));
  EXPECT_FALSE(w.Canceled());
  EXPECT_FALSE(w.btnCancel->isEnabled());
  EXPECT_TRUE(w.btnCancel->isHidden());
  EXPECT_EQ(lines(w), QStringList({"", "", "", ""}));
  EXPECT_EQ(w.imgBookmark->Picture().size(), QSize(800, 60));
  EXPECT_TRUE(w.AllowCancel());
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(env.clock.sleptMs, 0) << "the window waits for nothing as it opens";
  // The task lines: 404 wide, at least 13 high, 2 pixels apart, top to bottom.
  const int lineHeight = w.lblTask4->height();
  EXPECT_EQ(w.lblTask4->width(), 404);
  EXPECT_GE(lineHeight, 13);
  EXPECT_EQ(w.lblTask3->y() - w.lblTask4->y(), lineHeight + 2);
  EXPECT_EQ(w.lblTask1->y() - w.lblTask2->y(), lineHeight + 2);
}

// "my_photos" must not read "my photos": the underscore sits below the base
// line, where a line cut to 13 pixels loses it. Checked in the default font
// and in a large one, with and without the cancel button.
TEST_F(WaitingTest, TaskLinesHoldTheWholeHeightOfTheirFont) {
  const QFont original = QApplication::font();
  // Restores the application font when the test ends, whatever font the loop left set.
  struct TRestoreFont {
    QFont f;
    ~TRestoreFont() { QApplication::setFont(f); }
  } restore{original};
  // Zero keeps the default font; 13 and 22 set a pixel size on a copy of it.
  for (const int pixels : {0, 13, 22}) {
    SCOPED_TRACE(pixels);
    if (pixels > 0) {
      QFont f = original;
      f.setPixelSize(pixels);
      QApplication::setFont(f);
    }
    for (const bool cancel : {false, true}) {
      TfWaiting w;
      if (cancel) w.SetCancelButton("Cancel");
      w.show();
      w.SetTask("my_photos");
      // After two tasks, "my_photos" is on the top line and the underscores are on the second one.
      w.SetTask("____");
      const QList<TqivLabel_PV*> tasks = {w.lblTask4, w.lblTask3, w.lblTask2, w.lblTask1};
      for (TqivLabel_PV* l : tasks) {
        const QFontMetrics fm = l->fontMetrics();
        EXPECT_GE(l->height(), fm.lineSpacing());
        EXPECT_GE(l->height(), fm.height());
        // Where "my_photos" lands with the label's own alignment; the descender of the underscore
        // must fall inside the contents rectangle.
        const QRect text = fm.boundingRect(l->contentsRect(), int(l->alignment()), "my_photos");
        EXPECT_TRUE(l->contentsRect().contains(text))
            << "text " << text.y() << "+" << text.height() << " in a line of " << l->height();
        EXPECT_TRUE(w.panDetail->rect().contains(l->geometry()));
      }
      // Neighbouring lines may touch but never overlap.
      for (int i = 0; i + 1 < tasks.size(); ++i) EXPECT_LE(tasks[i]->geometry().bottom(), tasks[i + 1]->y());
      if (cancel) {
        EXPECT_GE(w.btnCancel->y(), w.panDetail->geometry().bottom());
      }
      // The underscores themselves are drawn: dark pixels on the second line.
      const QImage shot = w.lblTask3->grab().toImage();
      int dark = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
      EXPECT_GT(dark, 10) << "no underscore on the line";
    }
  }
}

TEST_F(WaitingTest, ShowsCentredOnTheMainWindow) {
  QMainWindow main;
  main.setGeometry(100, 80, 900, 700);
  main.show();
  QWidget caller;
  TfWaiting w(&caller);
  w.show();
  // The window is parented to a plain widget yet centres on the main window; 2 pixels allow for
  // rounding.
  EXPECT_LE((w.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(WaitingTest, TaskListKeepsTheLastFourOldestOnTop) {
  TfWaiting w;
  w.show();
  w.SetTask("one");
  w.SetTask("two");
  EXPECT_EQ(lines(w), QStringList({"one", "two", "", ""}));
  w.SetTask("three");
  w.SetTask("four");
  w.SetTask("five");
  // Six tasks were set, and only the last four remain, shifted up one line at each new task.
  EXPECT_EQ(lines(w), QStringList({"two", "three", "four", "five"}));
  w.SetTask("six");
  EXPECT_EQ(lines(w), QStringList({"three", "four", "five", "six"}));
}

TEST_F(WaitingTest, EmptyTaskLeavesItsLineFree) {
  TfWaiting w;
  w.SetTask("one");
  // An empty task is skipped: "two" takes the second line, not the third.
  w.SetTask("");
  w.SetTask("two");
  EXPECT_EQ(lines(w), QStringList({"one", "two", "", ""}));
}

TEST_F(WaitingTest, CancelByEnterEscapeAndClick) {
  const struct {
    const char* how;
    std::function<void(TfWaiting&)> act;
  } cases[] = {
      {"Enter", [](TfWaiting& w) { QTest::keyClick(&w, Qt::Key_Return); }},
      {"Escape", [](TfWaiting& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"click", [](TfWaiting& w) { QTest::mouseClick(w.btnCancel, Qt::LeftButton); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TfWaiting w;
    w.SetCaptionMessage("Exporting");
    w.show();
    // No cancel button yet: the keys change nothing.
    c.act(w);
    EXPECT_FALSE(w.Canceled());
    const int height = w.height();
    w.SetCancelButton("Stop");
    // Adding the button makes the window 31 pixels taller.
    EXPECT_EQ(w.height(), height + 31);
    EXPECT_EQ(w.btnCancel->text(), "Stop");
    EXPECT_TRUE(w.btnCancel->isVisible());
    c.act(w);
    EXPECT_TRUE(w.Canceled());
    EXPECT_FALSE(w.btnCancel->isEnabled());
    c.act(w);  // the button is disabled now: nothing more happens
    EXPECT_TRUE(w.Canceled());
    EXPECT_TRUE(w.isVisible());
  }
}

TEST_F(WaitingTest, EmptyCaptionHidesTheCancelButton) {
  TfWaiting w;
  w.show();
  w.SetCancelButton("Stop");
  const int height = w.height();
  // Hiding the button disables it, yet the window keeps the height it grew to.
  w.SetCancelButton("");
  EXPECT_FALSE(w.btnCancel->isEnabled());
  EXPECT_FALSE(w.btnCancel->isVisible());
  EXPECT_EQ(w.height(), height);
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_FALSE(w.Canceled());
}

TEST_F(WaitingTest, OnlyDeletingTheWindowClosesIt) {
  TfWaiting w;
  w.show();
  w.SetCancelButton("Stop");
  // close() is refused; reject, accept and Escape do not hide the window either, but Escape still
  // counts as a cancel because the button is there.
  EXPECT_FALSE(w.close());
  w.reject();
  w.accept();
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Canceled());
}

TEST_F(WaitingTest, CaptionAnimationCyclesOnItsOwnTimer) {
  TfWaiting w;
  TfWaiting other;
  // Each window owns a separate timer, parented to it, firing every 500 ms.
  ASSERT_NE(w.AnimationTimer(), other.AnimationTimer());
  EXPECT_EQ(w.AnimationTimer()->parent(), &w);
  EXPECT_EQ(w.AnimationTimer()->interval(), 500);
  EXPECT_TRUE(w.AnimationTimer()->isActive());
  w.SetCaptionMessage("Exporting");
  EXPECT_EQ(w.windowTitle(), "Exporting");
  QStringList seen;
  // Six ticks go through a cycle of five, one to four dots and then none, so the sixth tick shows
  // one dot again.
  for (int i = 0; i < 6; ++i) {
    w.DoAnimation();
    seen << w.windowTitle();
  }
  EXPECT_EQ(seen, QStringList({"Exporting.", "Exporting..", "Exporting...", "Exporting....", "Exporting",
                               "Exporting."}));
  EXPECT_EQ(other.windowTitle(), gQivLang.Text(330));
  // A new message shows at once; the dots go on from where they were.
  w.SetCaptionMessage("Importing");
  EXPECT_EQ(w.windowTitle(), "Importing");
}

TEST_F(WaitingTest, DestructionIsPromptAndForgetsTheWindow) {
  auto* w = new TfWaiting;
  w->show();
  w->SetTask("working");
  // The QPointer turns null once the timer is destroyed along with its parent window.
  QPointer<QTimer> timer = w->AnimationTimer();
  QElapsedTimer clock;
  clock.start();
  delete w;
  EXPECT_LT(clock.elapsed(), TestTimeLimit(1000));
  EXPECT_TRUE(timer.isNull());
  EXPECT_EQ(fWaiting, nullptr);
}

TEST_F(WaitingTest, LatestWindowIsTheCurrentOne) {
  TfWaiting first;
  {
    // The newest window becomes current. When it is destroyed, fWaiting becomes null, not the
    // still-open first window.
    TfWaiting second;
    EXPECT_EQ(fWaiting, &second);
  }
  EXPECT_EQ(fWaiting, nullptr);
}

}  // namespace
