#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include "lib/app/AppInstance.h"
#include "support/TestEnv.h"

namespace {
class AppInstanceTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseAppMutex(); }

  // Starts this test program again as a later start of the program; the
  // child checks FindAppMutex's answer against `expectRunning`.
  static int runSecondStart(bool expectRunning) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PV_GUARD_CHILD"), expectRunning ? QStringLiteral("1") : QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=AppInstanceChild.SecondStart")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return -1;
    // A child that skipped its check proves nothing.
    const QByteArray out = p.readAllStandardOutput();
    if (!out.contains("[       OK ] AppInstanceChild.SecondStart")) return -2;
    return p.exitCode();
  }

  static QString runtimeFile(const QString& suffix) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Pictavo") + suffix;
  }
};
}  // namespace

// Runs only inside the process started by runSecondStart.
TEST(AppInstanceChild, SecondStart) {
  const QByteArray expect = qgetenv("PV_GUARD_CHILD");
  if (expect.isEmpty()) GTEST_SKIP() << "helper of AppInstanceTest";
  TRecordingUi ui;
  seams::SetUi(&ui);
  EXPECT_EQ(FindAppMutex(QStringLiteral("/opt/pictavo/Pictavo")), expect == "1");
  EXPECT_TRUE(ui.messages.isEmpty());
  ReleaseAppMutex();
  seams::SetUi(nullptr);
}

TEST_F(AppInstanceTest, SecondStartFindsFirstAndHandsOver) {
  TTestEnv env;
  // The guard lives in this test's own runtime folder, never a shared one.
  ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
            QDir::cleanPath(env.home() + QStringLiteral("../run")));
  QSignalSpy spy(AppInstanceListener(), &TAppInstanceListener::MessageReceived);

  EXPECT_FALSE(FindAppMutex(QStringLiteral("Pictavo")));
  EXPECT_EQ(mAppID, QStringLiteral("Pictavo"));
  EXPECT_TRUE(env.ui.messages.isEmpty());
  EXPECT_TRUE(spy.isEmpty());
  const quint32 ownId = mMessageID;

  // Only this user may reach the running instance.
  const QFileInfo sock(runtimeFile(QStringLiteral(".sock")));
  ASSERT_TRUE(sock.exists());
  EXPECT_EQ(sock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());

  // A later start in another process (whose identifier comes with a folder).
  EXPECT_EQ(runSecondStart(true), 0);
  ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
  EXPECT_EQ(spy.takeFirst().at(0).value<quint32>(), ownId);

  // Every later start posts again.
  EXPECT_EQ(runSecondStart(true), 0);
  ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));

  // Once the first instance has ended, the next start is a first instance.
  ReleaseAppMutex();
  EXPECT_EQ(runSecondStart(false), 0);
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST_F(AppInstanceTest, SameProcessAskedAgainSeesItself) {
  TTestEnv env;
  QSignalSpy spy(AppInstanceListener(), &TAppInstanceListener::MessageReceived);
  ASSERT_FALSE(FindAppMutex(QStringLiteral("Pictavo")));
  EXPECT_TRUE(FindAppMutex(QStringLiteral("Pictavo")));
  ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
  EXPECT_EQ(spy.takeFirst().at(0).value<quint32>(), mMessageID);
}

TEST_F(AppInstanceTest, LockLeftByEndedProcessIsTakenOver) {
  TTestEnv env;
  // A process that has ended leaves its pid behind, as after a crash.
  QProcess gone;
  gone.start(QStringLiteral("/bin/true"), {});
  ASSERT_TRUE(gone.waitForFinished(10000));
  const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
  QFile::remove(runtimeFile(QStringLiteral(".lock")));
  WriteTextFile(runtimeFile(QStringLiteral(".lock")),
                QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n\n");
  WriteTextFile(runtimeFile(QStringLiteral(".sock")), "left over");

  EXPECT_FALSE(FindAppMutex(QStringLiteral("Pictavo")));
  EXPECT_TRUE(env.ui.messages.isEmpty());
  EXPECT_EQ(runSecondStart(true), 0);
}

TEST_F(AppInstanceTest, GuardThatCannotBeMadeShowsMessageAndGoesOn) {
  TTestEnv env;
  // An identifier without a file-name part names nothing that can be made.
  EXPECT_FALSE(FindAppMutex(QStringLiteral("/opt/pictavo/")));
  EXPECT_EQ(env.ui.messages, QStringList{RSC_MUTEX_00001});
}
