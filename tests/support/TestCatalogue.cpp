/*
 * Builds a catalogue file from the structure script, one settings row and any extra statements,
 * and gives tests small helpers that count or change rows through a connection and transaction
 * they pass in. MakeTestCatalogue resets the application services after creating the file, so
 * services that cached an earlier state read the new one.
 */
#include "support/TestCatalogue.h"

#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

QString MakeTestCatalogue(TTestEnv& env, const QStringList& extra, const QString& version) {
  QStringList statements = CatalogueScript();
  statements << QStringLiteral(
                    "INSERT INTO SETTING (SOFT_VERSION, SOFT_USER, SMTP_DELAY, SLIDESHOW_DELAY, IMG_SIZE_DEF, "
                    "MAX_RESOLUTION, SHOW_TIPS) VALUES ('%1', '', 60, 5, 65, 1024, 'T')")
                    .arg(version);
  statements << extra;
  // The file lands in the program folder under PV_DATABASE_FILE, with 8192-byte pages rather than
  // the 4096 that CreateTestDatabase uses by default.
  const QString file = CreateTestDatabase(env.path(PV_DATABASE_FILE), statements, 8192);
  ResetAppServices();
  return file;
}

int QueryCount(TIBDatabase& db, TIBTransaction& tr, const QString& sql) {
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQL(sql);
  // Field 0 is read straight after ExecQuery without checking for a row, so the statement must
  // yield one; a COUNT always does.
  q.ExecQuery();
  return q.Fields(0).AsInteger();
}

void ExecCommitted(TIBDatabase& db, TIBTransaction& tr, const QStringList& sqls) {
  for (const QString& sql : sqls) {
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
  }
  // Every statement shares the caller's transaction; one CommitRetaining at the end commits them
  // all and keeps the transaction open for the caller's own tables.
  tr.CommitRetaining();
}

int CountThumbnailRows(TDM& dm) {
  return QueryCount(dm.ThumbDatabase, dm.ThumbTransaction, QStringLiteral("SELECT COUNT(*) FROM THUMBNAIL"));
}
