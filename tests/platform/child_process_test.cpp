// Programs started the way the program starts every program of its own:
// they get none of its files, and a program that cannot start is still told
// as one.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ChildProcess.h"

namespace {
// What the descriptors of a shell started by AProcess point at, one a line.
QStringList ChildsFiles(QProcess& AProcess) {
  AProcess.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done")});
  EXPECT_TRUE(AProcess.waitForFinished(30000));
  return QString::fromLocal8Bit(AProcess.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}  // namespace

TEST(ChildProcess, GetsNoneOfTheFilesThisProgramOpenedWithoutCloseOnExec) {
  QTemporaryDir dir;
  const QString held = dir.path() + QStringLiteral("/catalogue.gdb");
  // Opened as the database engine opens its files.
  const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 3);
  QProcess plain;
  EXPECT_TRUE(ChildsFiles(plain).contains(held)) << "a program started as it comes holds the file";
  QProcess prepared;
  childprocess::Prepare(prepared);
  const QStringList files = ChildsFiles(prepared);
  EXPECT_FALSE(files.isEmpty()) << "the shell listed its descriptors";
  EXPECT_FALSE(files.contains(held)) << files.join(QLatin1Char(' ')).toStdString();
  ::close(fd);
}

// What runs in the child before the program, and a program that cannot
// start: the start fails, as for a process set up no other way.
TEST(ChildProcess, RunsTheChildsOwnStepAndTellsAFailedStart) {
  QProcess p;
  childprocess::Prepare(p, [] { ::setpgid(0, 0); });
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cut -d' ' -f5 /proc/$$/stat")});
  ASSERT_TRUE(p.waitForStarted(30000));
  const qint64 pid = p.processId();
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed().toLongLong(), pid) << "a process group of its own";

  QTemporaryDir dir;
  QProcess missing;
  childprocess::Prepare(missing);
  missing.start(dir.path() + QStringLiteral("/no-such-program"), {});
  EXPECT_FALSE(missing.waitForStarted(30000));
  EXPECT_EQ(missing.error(), QProcess::FailedToStart);
}
