/*
 * Runs one test of this test program again as a child process whose environment sets the screen
 * the child's platform plugin sees. RunTestOnScreen writes an offscreen platform configuration
 * file into a temporary folder and passes its path in QT_QPA_PLATFORM. RunTestUnderWindowManager
 * starts a virtual X server and a window manager, waits until the manager is ready, then points
 * the child at that display. Both end in RunTest, which removes the sharding variables, starts the
 * child with a gtest filter and judges it from its exit and its output.
 */
#include "support/TestScreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

TScreenRun RunTestOnScreen(const QString& ATest, const QSize& AScreen, const QList<QPair<QString, QString>>& AEnv) {
  TScreenRun run;
  // The temporary folder and the file in it are removed only when dir goes out of scope, after
  // RunTest has returned, so the child can read the file for its whole run.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    run.Output = QStringLiteral("no temporary folder");
    return run;
  }
  QFile config(dir.filePath(QStringLiteral("screen.json")));
  if (!config.open(QIODevice::WriteOnly)) {
    run.Output = QStringLiteral("no screen file");
    return run;
  }
  // One screen at the origin with 96 dpi and a device pixel ratio of 1, so logical and device
  // pixels agree; for a 1366 by 768 screen the file names width 1366 and height 768.
  config.write(QStringLiteral(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(AScreen.width())
                   .arg(AScreen.height())
                   .toUtf8());
  config.close();
  QList<QPair<QString, QString>> env{{QStringLiteral("QT_QPA_PLATFORM"),
                                      QStringLiteral("offscreen:configfile=") + config.fileName()}};
  // The caller's variables come after the platform one and RunTest inserts them in order, so a
  // QT_QPA_PLATFORM in AEnv would replace this one.
  env += AEnv;
  return RunTest(ATest, env);
}

TScreenRun RunTestUnderWindowManager(const QString& ATest, const QSize& AScreen) {
  TScreenRun run;
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (xvfb.isEmpty() || wm.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    run.Unavailable = true;
    run.Output = QStringLiteral("Xvfb, openbox or xdotool is not installed");
    return run;
  }
  // The server picks a free display and names it on its output.
  QProcess server;
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(AScreen.width()).arg(AScreen.height()),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  QString display;
  // Both waits must succeed; a server that starts but prints nothing leaves display empty, which
  // counts as an unavailable setup rather than a failed test.
  if (server.waitForStarted(10000) && server.waitForReadyRead(20000))
    display = QString::fromLatin1(server.readLine()).trimmed();
  if (display.isEmpty()) {
    run.Unavailable = true;
    run.Output = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server.readAllStandardError());
    server.kill();
    server.waitForFinished();
    return run;
  }
  // The server prints a bare number such as 99, which becomes ":99" for DISPLAY.
  display.prepend(QLatin1Char(':'));
  QProcess manager;
  QProcessEnvironment wmEnv = QProcessEnvironment::systemEnvironment();
  wmEnv.insert(QStringLiteral("DISPLAY"), display);
  manager.setProcessEnvironment(wmEnv);
  manager.start(wm, {});
  // Ready once it names itself on the root window.
  QElapsedTimer waited;
  waited.start();
  bool ready = false;
  // The loop stops when a probe sees the window id, after 20 seconds, or when the manager never
  // started; each probe may take up to 5 seconds and a miss waits 100 ms before the next.
  while (manager.waitForStarted(1000) && !ready && waited.elapsed() < 20000) {
    QProcess probe;
    probe.setProcessEnvironment(wmEnv);
    probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    probe.waitForFinished(5000);
    ready = probe.readAllStandardOutput().contains("window id");
    if (!ready) QThread::msleep(100);
  }
  // Unlike RunTestOnScreen, no caller variables are added here; the child learns of this setup
  // only through PV_TEST_WINDOW_MANAGER.
  if (ready)
    run = RunTest(ATest, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                          {QStringLiteral("DISPLAY"), display},
                          {QStringLiteral("PV_TEST_WINDOW_MANAGER"), QStringLiteral("1")}});
  else {
    run.Unavailable = true;
    run.Output = QStringLiteral("the window manager did not start");
  }
  // Every path that started both helpers stops them here, so no server or manager outlives the
  // run.
  manager.terminate();
  manager.waitForFinished(5000);
  server.terminate();
  server.waitForFinished(5000);
  return run;
}

TScreenRun RunTest(const QString& ATest, const QList<QPair<QString, QString>>& AEnv) {
  TScreenRun run;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& v : AEnv) env.insert(v.first, v.second);
  // The child runs its one test whatever share of the tests this run has.
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The child is this same executable, filtered down to the one test.
  p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + ATest});
  // A child still running after two minutes is killed; what it printed so far is kept and Passed
  // stays false.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    run.Output = QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(timed out)");
    return run;
  }
  run.Output = QString::fromLocal8Bit(p.readAll());
  // A zero exit is not enough: a skipped test, or a filter that matches nothing, also exits 0, so
  // the gtest OK line for this exact test name must be in the output.
  run.Passed = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               run.Output.contains(QStringLiteral("[       OK ] ") + ATest);
  return run;
}
