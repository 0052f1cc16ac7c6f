// A write the system refused, as the user reads it: the folder and the
// system's cause from the dictionary in the user's language, told once a run.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/lan/lan_fixture.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"

TEST(WriteFailure, TheCauseIsTheDictionarysInEitherLanguage) {
  TLanFixture lan;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  const struct {
    int error;
    const char *english, *french;
  } cases[] = {
      {ENOSPC, "No space left on device", "Il n'y a plus de place sur le périphérique"},
      {EACCES, "Permission denied", "Permission refusée"},
      {EPERM, "Permission denied", "Permission refusée"},
      {EROFS, "Read-only file system", "Système de fichiers en lecture seule"},
      {EDQUOT, "Disk quota exceeded", "Quota de disque dépassé"},
      {EIO, "Input/output error", "Erreur d'entrée/sortie"},
      {ENOENT, "No such file or directory", "Aucun fichier ou dossier de ce nom"},
      {EFBIG, "File too large", "Fichier trop volumineux"},
      {EMLINK, "system error 31", "erreur système 31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    gQivLang.SetLangCode(lcEnglish);
    EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.english));
    const QString english = WriteFailureText("/data/Pictavo/IMAGES/a.jpg", c.error);
    EXPECT_TRUE(english.contains("/data/Pictavo/IMAGES: ")) << english.toStdString();
    EXPECT_TRUE(english.contains(QString::fromUtf8(c.english)));
    gQivLang.SetLangCode(lcFrench);
    EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.french));
    EXPECT_TRUE(WriteFailureText("/data/Pictavo/IMAGES/a.jpg", c.error).contains("/data/Pictavo/IMAGES"));
  }
  gQivLang.SetLangCode(lcEnglish);
}

TEST(WriteFailure, ARunTellsItsFirstFailureOnly) {
  TLanFixture lan;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  TTestEnv& env = lan.env;
  TWriteFailureReport report;
  EXPECT_FALSE(report.Failed());
  report.Show("/full/a.jpg", ENOSPC);
  report.Show("/full/b.jpg", ENOSPC);
  EXPECT_TRUE(report.Failed());
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].texts.join(' ').contains("/full"));

  // Runs inside a batch (one package an album): one message for them all.
  env.ui.shown.clear();
  {
    TWriteFailureBatch batch;
    EXPECT_FALSE(batch.Failed());
    for (int i = 0; i < 3; ++i) TWriteFailureReport().Show(EFileWriteError("/full/p.pvpk", ENOSPC));
    EXPECT_TRUE(batch.Failed());
  }
  EXPECT_EQ(env.ui.shown.size(), 1);
  // The next batch tells its own.
  TWriteFailureBatch next;
  EXPECT_FALSE(next.Failed());
  TWriteFailureReport().Show("/full/q.pvpk", EROFS);
  EXPECT_EQ(env.ui.shown.size(), 2);
}

// The folder named is where the write went: the catalogue's folder when the
// engine's error names no file, and the file itself when the user made it
// read-only (the folder is fine there).
TEST(WriteFailure, TheMessageNamesTheCataloguesFolderOrTheReadOnlyFile) {
  TLanFixture lan;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  TTestEnv& env = lan.env;
  QDir().mkpath(env.path("data"));
  TIniFile(GetSettingsFile()).WriteString("Config", "DatabaseFolder", env.path("data/"));
  ResetAppServices();
  QDir::setCurrent(GetProgramFolder());  // as the program runs
  TWriteFailureReport().Show(QString(), ENOSPC);
  ASSERT_EQ(env.ui.shown.size(), 1);
  const QString text = env.ui.shown[0].texts.join(' ');
  EXPECT_TRUE(text.contains(delphi::Format(gQivLang.Text(2962), {env.path("data"), gQivLang.Text(2963)})))
      << text.toStdString();

  const QString page = env.path("data/page.html");
  WriteTextFile(page, "mine");
  QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  for (const auto language : {lcEnglish, lcFrench}) {
    gQivLang.SetLangCode(language);
    const QString refused = WriteFailureText(EFileWriteError(page, EACCES));
    EXPECT_EQ(refused, delphi::Format(gQivLang.Text(3150), {page})) << refused.toStdString();
    EXPECT_NE(gQivLang.Text(3150), "") << "in the dictionary";
  }
  gQivLang.SetLangCode(lcEnglish);
  // A writable file refused is the folder's doing.
  QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_TRUE(WriteFailureText(page, EACCES).contains(env.path("data") + ": "));
}
