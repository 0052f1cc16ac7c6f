// The scanner component over SANE's "test" device: the device choice, the
// scan window built from the device's options, pictures delivered one by one
// with their indexes, and the conversion of SANE's frame layouts.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sane/sane.h>

#include "cpn/twain/QivTwain.h"
#include "lib/lan/QivLan.h"
#include "support/SaneTest.h"
#include "support/TestEnv.h"

namespace {

struct QivTwainTest : ::testing::Test {
  TTestEnv env;
  void SetUp() override {
    UseSaneTestDevice();
  }
  static bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
};

TEST_F(QivTwainTest, ClosingTheChoiceWithoutADeviceIsACancelNotAFailure) {
  TqivTwain twain;
  QStringList offered;
  env.ui.answer = [&](QDialog* d) {
    auto* dlg = qobject_cast<TfTwainSource*>(d);
    if (dlg)
      for (int i = 0; i < dlg->lstSources->count(); ++i) offered << dlg->lstSources->item(i)->text();
    return int(mrCancel);
  };
  EXPECT_EQ(twain.AcquireByTwain(), 1);
  EXPECT_TRUE(twain.SelectionCancelled());
  EXPECT_FALSE(twain.Enabled());
  ASSERT_EQ(offered.size(), 1);
  EXPECT_TRUE(offered[0].contains("test:0"));
}

TEST_F(QivTwainTest, TwoScansInOneSessionArriveAsPicturesZeroAndOne) {
  TqivTwain twain;
  QList<int> indexes;
  QList<QSize> sizes;
  int cancels = 0;
  twain.OnImageAcquired = [&](TqivTwain*, int i, const QImage& img) {
    indexes << i;
    sizes << img.size();
  };
  twain.OnAcquireCancel = [&](TqivTwain*, int) { ++cancels; };
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  ASSERT_EQ(twain.AcquireByTwain(), 0);
  TfTwainScan* scan = twain.Acquire()->ScanWindow();
  ASSERT_NE(scan, nullptr);
  EXPECT_TRUE(scan->isVisible());
  EXPECT_FALSE(scan->isModal());
  // The window offers the device's own options.
  EXPECT_NE(scan->findChild<QWidget*>("mode"), nullptr);
  auto* resolution = scan->findChild<QDoubleSpinBox*>("resolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->value(), 25);

  scan->btnScan->click();
  ASSERT_TRUE(waitFor([&] { return indexes.size() == 1 && !twain.Acquire()->Scanning(); }));
  ASSERT_TRUE(waitFor([&] { return scan->btnScan->isEnabled(); }));
  resolution->setValue(50);  // an option set in the window reaches the device
  scan->btnScan->click();
  ASSERT_TRUE(waitFor([&] { return indexes.size() == 2 && !twain.Acquire()->Scanning(); }));
  EXPECT_EQ(indexes, QList<int>({0, 1}));
  // 40 x 30 mm at 25 then 50 dpi.
  EXPECT_NEAR(sizes[0].width(), 39, 1);
  EXPECT_NEAR(sizes[1].width(), 79, 1);
  EXPECT_EQ(cancels, 0);
  scan->close();
  ASSERT_TRUE(waitFor([&] { return cancels == 1; }));
  EXPECT_FALSE(twain.Enabled());
}

TEST_F(QivTwainTest, FramesOfEveryLayoutBecomeBgrPictures) {
  // Gray 8: one byte a pixel, rows padded to bytes-per-line.
  QImage g = TSaneAcquire::FrameToImage(SANE_FRAME_GRAY, 8, 2, 4, 2, QByteArray("\x10\x20..\x30\x40..", 8));
  ASSERT_EQ(g.size(), QSize(2, 2));
  EXPECT_EQ(g.format(), QImage::Format_BGR888);
  EXPECT_EQ(g.pixel(1, 1), qRgb(0x40, 0x40, 0x40));
  // Line art: a set bit is black.
  QImage l = TSaneAcquire::FrameToImage(SANE_FRAME_GRAY, 1, 3, 1, 1, QByteArray("\xA0", 1));
  EXPECT_EQ(l.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(l.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(l.pixel(2, 0), qRgb(0, 0, 0));
  // RGB 8 and RGB 16 (native order, the high byte kept).
  QImage c = TSaneAcquire::FrameToImage(SANE_FRAME_RGB, 8, 1, 3, 1, QByteArray("\x11\x22\x33", 3));
  EXPECT_EQ(c.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
  const quint16 w16[3] = {0x1100, 0x2200, 0x3300};
  QImage c16 = TSaneAcquire::FrameToImage(SANE_FRAME_RGB, 16, 1, 6, 1,
                                          QByteArray(reinterpret_cast<const char*>(w16), 6));
  EXPECT_EQ(c16.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
  // Too little data for what the parameters claim: only whole rows, or none.
  EXPECT_EQ(TSaneAcquire::FrameToImage(SANE_FRAME_GRAY, 8, 2, 2, 100, QByteArray("abcd", 4)).height(), 2);
  EXPECT_TRUE(TSaneAcquire::FrameToImage(SANE_FRAME_RGB, 8, 4, 3, 1, QByteArray(12, 'x')).isNull());
  EXPECT_TRUE(TSaneAcquire::FrameToImage(SANE_FRAME_GRAY, 12, 1, 2, 1, QByteArray(2, 'x')).isNull());
}

}  // namespace
