#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>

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

namespace {
// The system cuts every file of this process at ABytes while it lives: a
// write past it fails with EFBIG, as a full disc fails with ENOSPC.
struct TFileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit TFileSizeLimit(rlim_t ABytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit cut = old;
    cut.rlim_cur = ABytes;
    setrlimit(RLIMIT_FSIZE, &cut);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
};

QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// A write the system stops half-way leaves the old file whole, no partial
// or temporary file, and says which file and which cause.
TEST(FileSeam, AWriteTheSystemRefusesLeavesTheOldFileAndNamesTheCause) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/kept.jpg", source = dir.path() + "/big.bin";
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content");
  }
  const QByteArray big(256 * 1024, 'x');
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
  }
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"whole file", [&] { seams::Files().WriteFileAtomic(target, big); }},
      {"copy", [&] { seams::Files().CopyFile(source, target); }},
      {"text file", [&] { seams::Files().SaveTextFile(target, {QString(big)}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    QString file;
    {
      TFileSizeLimit limit(64 * 1024);
      try {
        c.write();
      } catch (const EFileWriteError& e) {
        error = e.Errno;
        file = e.FileName;
      }
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(file, target);
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"big.bin", "kept.jpg"}));
  }
  // Into a folder that does not exist.
  try {
    seams::Files().WriteFileAtomic(dir.path() + "/none/a.txt", "x");
    ADD_FAILURE() << "written into a missing folder";
  } catch (const EFileWriteError& e) {
    EXPECT_EQ(e.Errno, ENOENT);
  }
  // Once there is room, the copy replaces the file and keeps its rights.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  seams::Files().CopyFile(source, target);
  EXPECT_EQ(readAll(target), big);
  EXPECT_EQ(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
}
