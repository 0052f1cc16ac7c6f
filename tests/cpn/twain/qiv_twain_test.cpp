// The scanner component over SANE's "test" device: the device choice, the
// scan window built from the device's options, pictures delivered one by one
// with their indexes, and the conversion of SANE's frame layouts.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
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
  // Makes the open device a slow one: 200 ms after each 64 KB, over a
  // 200 x 200 mm picture at 300 dpi (some 50 s), so a scan started ends
  // only when cancelled; or the usual one again (the backend keeps its
  // settings from one opening to the next). These options are not all in
  // the scan window.
  static void MakeSlow(void* AHandle, bool ASlow = true) {
    auto set = [AHandle](const char* AName, SANE_Word AValue) {
      SANE_Int count = 0;
      ASSERT_EQ(sane_control_option(AHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
      for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(AHandle, i);
        if (d && d->name && qstrcmp(d->name, AName) == 0) {
          ASSERT_EQ(sane_control_option(AHandle, i, SANE_ACTION_SET_VALUE, &AValue, nullptr), SANE_STATUS_GOOD)
              << AName;
          return;
        }
      }
      FAIL() << "no option " << AName;
    };
    set("read-delay", ASlow ? SANE_TRUE : SANE_FALSE);
    if (ASlow) set("read-delay-duration", 200000);
    set("br-x", SANE_FIX(ASlow ? 200.0 : 40.0));
    set("br-y", SANE_FIX(ASlow ? 200.0 : 30.0));
    set("resolution", SANE_FIX(ASlow ? 300.0 : 25.0));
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

// A device that answers slowly: closing its scan window (Escape) mid-scan
// returns without waiting for it. The device is closed, the window freed
// and the cancel raised when the scan's end arrives; until then the scanner
// refuses another source, then scans again as usual.
TEST_F(QivTwainTest, ClosingTheScanWindowMidScanLeavesTheDeviceToEndOnItsOwn) {
  TqivTwain twain;
  QList<int> indexes;
  int cancels = 0;
  twain.OnImageAcquired = [&](TqivTwain*, int i, const QImage&) { indexes << i; };
  twain.OnAcquireCancel = [&](TqivTwain*, int) { ++cancels; };
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  ASSERT_EQ(twain.AcquireByTwain(), 0);
  TSaneAcquire* acquire = twain.Acquire();
  QPointer<TfTwainScan> scan = acquire->ScanWindow();
  ASSERT_FALSE(scan.isNull());
  MakeSlow(acquire->Handle());
  if (HasFatalFailure()) return;
  QTest::mouseClick(scan->btnScan, Qt::LeftButton);
  ASSERT_TRUE(acquire->Scanning());
  QTest::keyClick(scan, Qt::Key_Escape);
  EXPECT_FALSE(scan->isVisible());

  // Looked at just after the close has been carried out, before anything
  // the scan thread posts since: the scan cannot have ended but by the
  // cancel the close gives.
  bool looked = false, deviceOpen = false, shown = true;
  int cancelsThen = -1;
  short another = -1;
  QMetaObject::invokeMethod(
      acquire,
      [&] {
        looked = true;
        deviceOpen = acquire->Handle() != nullptr;
        shown = scan && scan->isVisible();
        cancelsThen = cancels;
        another = twain.AcquireByTwain();
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(waitFor([&] { return looked; }));
  EXPECT_TRUE(deviceOpen) << "the close waited for the device";
  EXPECT_EQ(cancelsThen, 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(another, 3) << "another source while the scan still ends";

  ASSERT_TRUE(waitFor([&] { return cancels == 1 && scan.isNull(); }));
  EXPECT_EQ(acquire->Handle(), nullptr);
  EXPECT_FALSE(twain.Enabled());
  EXPECT_TRUE(indexes.isEmpty());

  ASSERT_EQ(twain.AcquireByTwain(), 0);
  scan = acquire->ScanWindow();
  ASSERT_FALSE(scan.isNull());
  MakeSlow(acquire->Handle(), false);
  if (HasFatalFailure()) return;
  QTest::mouseClick(scan->btnScan, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return indexes.size() == 1 && !acquire->Scanning(); }));
  EXPECT_EQ(indexes, QList<int>({0}));
  scan->close();
  ASSERT_TRUE(waitFor([&] { return cancels == 2; }));
}

// The component freed mid-scan (its owner goes at a quit) ends the scan
// before the device and SANE go; SANE serves the next one as before.
TEST_F(QivTwainTest, FreeingTheComponentMidScanEndsTheScanFirst) {
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  {
    TqivTwain twain;
    ASSERT_EQ(twain.AcquireByTwain(), 0);
    MakeSlow(twain.Acquire()->Handle());
    if (HasFatalFailure()) return;
    QTest::mouseClick(twain.Acquire()->ScanWindow()->btnScan, Qt::LeftButton);
    ASSERT_TRUE(twain.Acquire()->Scanning());
  }
  TqivTwain twain;
  int pictures = 0;
  twain.OnImageAcquired = [&](TqivTwain*, int, const QImage&) { ++pictures; };
  ASSERT_EQ(twain.AcquireByTwain(), 0);
  twain.Acquire()->ScanWindow()->btnScan->click();
  ASSERT_TRUE(waitFor([&] { return pictures == 1 && !twain.Acquire()->Scanning(); }));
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
