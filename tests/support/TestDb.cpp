/*
 * Creates and fills scratch database files through the project's own database classes, and reads
 * them back. runAll is the shared path: one transaction, each non-blank statement executed and
 * committed in turn, then a final commit. Reads go through readCommitted, which opens a separate
 * connection and transaction, so they see only committed work.
 */
#include "support/TestEnv.h"
#include "lib/app/AppServices.h"
#include "support/TestDb.h"

#include <QFile>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "provisioner/ProvData.h"

static void runAll(TIBDatabase& db, const QStringList& statements) {
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  TIBSQL sql;
  sql.SetDatabase(&db);
  sql.SetTransaction(&tr);
  for (const QString& s : statements) {
    // Blank or whitespace-only entries are skipped rather than sent to the engine.
    if (s.trimmed().isEmpty()) continue;
    sql.SetSQL(s);
    sql.ExecQuery();
    sql.Close();
    // Committing after each statement means every earlier statement's work, such as a new table,
    // is committed before the next one runs.
    tr.CommitRetaining();
  }
  tr.Commit();
}

QString CreateTestDatabase(const QString& fileName, const QStringList& statements, int pageSize) {
  TIBDatabase db;
  db.SetDatabaseName(fileName);
  // Scratch files: no synchronous writes, so a test does not wait for the disc.
  db.Params = DatabaseCreateParams(pageSize) << QStringLiteral("force_write 0");
  db.CreateDatabase();
  runAll(db, statements);
  db.Close();
  return fileName;
}

void RunTestSql(const QString& fileName, const QStringList& statements) {
  TIBDatabase db;
  db.SetDatabaseName(fileName);
  db.Params = DatabaseLoginParams();
  db.Open();
  runAll(db, statements);
  db.Close();
}

QStringList ReadSqlScript(const QString& fileName) {
  QFile f(fileName);
  // A missing or unreadable file gives an empty list, so CatalogueScript then yields no statements
  // at all.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return prov::SplitSqlScript(QString::fromUtf8(f.readAll()));
}

QStringList CatalogueScript() { return ReadSqlScript(SourcePath("/assets/SQLINSTALL.SQL")); }

namespace {
// A connection and a read-committed transaction of their own, so that only
// committed work is seen.
template <class TRead>
void readCommitted(const QString& fileName, const QString& select, TRead read) {
  TIBDatabase db;
  db.SetDatabaseName(fileName);
  db.Params = DatabaseLoginParams();
  db.Open();
  TIBTransaction t;
  t.SetDefaultDatabase(&db);
  // read_committed with rec_version reads the latest committed version of each row, and nowait
  // makes a lock conflict fail at once instead of blocking the test.
  t.Params = QStringList{"read_committed", "rec_version", "nowait"};
  t.StartTransaction();
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&t);
  q.SetSQL(select);
  q.ExecQuery();
  read(q);
  q.Close();
  t.Commit();
  db.Close();
}
}  // namespace

QVariant QueryTestScalar(const QString& fileName, const QString& select) {
  QVariant v;
  readCommitted(fileName, select, [&v](TIBSQL& q) {
    // Only the first row is read; no row or no column leaves v as an invalid QVariant.
    if (!q.Eof() && q.FieldCount() > 0) v = q.Fields(0).Value;
  });
  return v;
}

QList<QStringList> QueryTestRows(const QString& fileName, const QString& select) {
  QList<QStringList> rows;
  readCommitted(fileName, select, [&rows](TIBSQL& q) {
    for (; !q.Eof(); q.Next()) {
      QStringList row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row << (q.Fields(i).Value.isNull() ? QStringLiteral("<null>") : q.Fields(i).Value.toString());
      rows << row;
    }
  });
  return rows;
}
