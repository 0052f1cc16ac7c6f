// How the program ends when the session ends, and what it says when its
// catalogue cannot be opened.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/forms/ErrorMessage.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Startup.h"

namespace {

QByteArray fileBytes(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------- catalogue

struct CatalogueCase {
  const char* name;
  const char* language;
  const char* content;  // nullptr: no catalogue file at all
  const char* title;
  const char* advice;   // a part of the message that tells what to do
};

class UnopenableCatalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(UnopenableCatalogue, NamesTheFileAndWhatToDoInTheUsersLanguage) {
  const CatalogueCase& c = GetParam();
  TTestEnv env;
  env.writeMachineKey(c.language);
  const QString file = env.path("PICTAVO.GDB");
  if (c.content) WriteTextFile(file, QByteArray(c.content).repeated(512));
  const QByteArray before = fileBytes(file);
  const QDateTime stamp = QFileInfo(file).lastModified();
  QString detail;
  env.ui.answer = [&detail](QDialog* dlg) {
    if (auto* m = dlg->findChild<QPlainTextEdit*>(QStringLiteral("memDetail")); m && m->isVisibleTo(dlg))
      detail = m->toPlainText();
    return int(mrOk);
  };

  EXPECT_EQ(PictavoCheckStart({}), PV_START_CATALOGUE_ERROR);

  ASSERT_EQ(env.ui.shown.size(), 1);
  const auto& w = env.ui.shown.first();
  EXPECT_EQ(w.className, "TfErrorMessage");
  EXPECT_TRUE(w.texts.contains(QString::fromUtf8(c.title))) << w.texts.join('|').toStdString();
  const QString message = w.texts.filter(QString::fromUtf8(c.advice)).value(0);
  ASSERT_FALSE(message.isEmpty()) << w.texts.join('|').toStdString();
  EXPECT_TRUE(message.contains(file)) << "the message names the file";
  EXPECT_FALSE(detail.trimmed().isEmpty()) << "the engine's own words come as the detail";
  EXPECT_FALSE(message.contains(detail.trimmed())) << "the detail is not the message";
  // Nothing was made or changed.
  EXPECT_EQ(QFileInfo::exists(file), c.content != nullptr);
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(QFileInfo(file).lastModified(), stamp);
  EXPECT_FALSE(QFileInfo::exists(env.path("THUMBNAILS.GDB")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnopenableCatalogue,
    ::testing::Values(
        CatalogueCase{"MissingEnglish", "ENGLISH", nullptr, "ERROR-1004", "from your last backup, or reinstall Pictavo"},
        CatalogueCase{"MissingFrench", "FRENCH", nullptr, "ERREUR-1004", "dernière sauvegarde, ou réinstallez Pictavo"},
        CatalogueCase{"DamagedEnglish", "ENGLISH", "not a database ", "ERROR-1004", "damaged or in use by another program"},
        CatalogueCase{"DamagedFrench", "FRENCH", "pas une base ", "ERREUR-1004", "endommagé ou utilisé par un autre programme"}),
    [](const ::testing::TestParamInfo<CatalogueCase>& i) { return std::string(i.param.name); });

TEST(UnopenableCatalogueRun, EndsWithExitCodeOne) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("FRENCH"));
  EXPECT_EQ(RunPictavo(*qApp), 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].texts.contains(QStringLiteral("ERREUR-1004")));
  EXPECT_FALSE(QFileInfo::exists(env.path("PICTAVO.GDB")));
}

// A damaged thumbnail cache is named as such; the catalogue itself is fine.
TEST(UnopenableCatalogueRun, DamagedThumbnailCacheIsNamed) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  MakeTestCatalogue(env);
  const QString thumbs = env.path("THUMBNAILS.GDB");
  WriteTextFile(thumbs, QByteArray("broken ").repeated(300));
  const QByteArray before = fileBytes(thumbs);
  EXPECT_EQ(RunPictavo(*qApp), 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_FALSE(env.ui.shown[0].texts.filter(thumbs).isEmpty()) << env.ui.shown[0].texts.join('|').toStdString();
  EXPECT_EQ(fileBytes(thumbs), before);
}

// ---------------------------------------------------------------- signals

// The real program, started from the build folder in a prepared program
// folder, ends on SIGTERM or SIGINT as its quit command does.
class QuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignal, EndsTheProgramWithExitCodeZeroAndReleasesTheLock) {
  const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../Pictavo");
  ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  MakeTestCatalogue(env);
  const QString lock = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/Pictavo.lock");

  QProcess p;
  QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
  pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(pe);
  p.start(exe, {QStringLiteral("/DEBUG")});
  ASSERT_TRUE(p.waitForStarted(10000));
  // Running: the instance lock is held and the main window is up.
  const QString log = env.path("Pictavo.log");
  for (int i = 0; i < 300 && !(QFileInfo::exists(lock) && ReadTextFile(log).contains("Open application")); ++i)
    p.waitForFinished(100);
  ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
  ASSERT_TRUE(QFileInfo::exists(lock));
  p.waitForFinished(1500);  // the splash and the main window's first show

  ::kill(pid_t(p.processId()), GetParam());
  ASSERT_TRUE(p.waitForFinished(20000)) << "the signal ends the program";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(lock)) << "the instance lock is released";
  const QString text = ReadTextFile(log);
  EXPECT_GT(text.lastIndexOf("Close application"), text.lastIndexOf("Open application"));
  // A new start finds no running instance.
  EXPECT_FALSE(FindAppMutex(QStringLiteral("Pictavo")));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
