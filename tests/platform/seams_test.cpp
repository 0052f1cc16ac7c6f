#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/DesktopLaunches.h"
#include "platform/Seams.h"

namespace {
// A desktop launcher that answers with the given exit code after a pause,
// put first on PATH for the test's lifetime.
struct TStandInLauncher {
  QTemporaryDir dir;
  QByteArray oldPath = qgetenv("PATH");
  explicit TStandInLauncher(int code) {
    QFile f(dir.path() + "/xdg-open");
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\nsleep 0.3\nexit " + QByteArray::number(code) + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
  }
  ~TStandInLauncher() { qputenv("PATH", oldPath); }
  QString asked() {
    QFile f(dir.path() + "/asked");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
};
}  // namespace

// A web address goes to the desktop's launcher; what it answers, even
// later, is reported once for that address.
TEST(DesktopLaunches, TheLaunchersAnswerIsReportedForTheAddress) {
  TUiSeam real;
  const QString address = "https://example.org/help?v=2007b";
  for (const auto& c : {std::pair{4, false}, std::pair{0, true}}) {
    TStandInLauncher launcher(c.first);
    QSignalSpy spy(&seams::Launches(), &TDesktopLaunches::Finished);
    ASSERT_TRUE(real.OpenDocument(address)) << "the launcher started";
    EXPECT_TRUE(spy.isEmpty()) << "nothing known before it ends";
    for (int i = 0; i < 100 && spy.isEmpty(); ++i) spy.wait(50);
    ASSERT_EQ(spy.size(), 1) << c.first;
    EXPECT_EQ(spy[0][0].toString(), address);
    EXPECT_EQ(spy[0][1].toBool(), c.second) << c.first;
    EXPECT_EQ(launcher.asked(), address);
  }
}
