#include "support/TestScreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

TScreenRun RunTestOnScreen(const QString& ATest, const QSize& AScreen, const QList<QPair<QString, QString>>& AEnv) {
  TScreenRun run;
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
  config.write(QStringLiteral(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(AScreen.width())
                   .arg(AScreen.height())
                   .toUtf8());
  config.close();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
  for (const auto& v : AEnv) env.insert(v.first, v.second);
  // The child runs its one test whatever share of the tests this run has.
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + ATest});
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    run.Output = QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(timed out)");
    return run;
  }
  run.Output = QString::fromLocal8Bit(p.readAll());
  run.Passed = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               run.Output.contains(QStringLiteral("[       OK ] ") + ATest);
  return run;
}
