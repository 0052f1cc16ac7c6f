// A write the system refused, as the user reads it: the folder and the
// system's cause from the dictionary in the user's language, told once a run.
#include <QDialog>
#include <cerrno>
#include <gtest/gtest.h>

#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/lan/lan_fixture.h"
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
