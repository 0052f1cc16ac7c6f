#pragma once
// A real database for one test: made in the test's own program folder from
// SQL statements, opened with the album database's transaction settings.
#include <QStringList>
#include <memory>

#include "lib/app/AppServices.h"
#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "db/IBTable.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

struct TDbFixture {
  TTestEnv env;
  QString file;
  TIBDatabase db;
  TIBTransaction tr;

  explicit TDbFixture(const QStringList& sql, int pageSize = 4096) {
    file = CreateTestDatabase(env.path("test.gdb"), sql, pageSize);
    db.SetDatabaseName(file);
    db.Params = DatabaseLoginParams();
    db.Open();
    tr.SetDefaultDatabase(&db);
    tr.Params = QStringList{"read_committed", "rec_version", "nowait"};
    db.SetDefaultTransaction(&tr);
    tr.StartTransaction();
  }

  std::unique_ptr<TIBTable> table(const QString& name, const QString& order = QString()) {
    auto t = std::make_unique<TIBTable>();
    t->Name = "ib" + name;
    t->SetDatabase(&db);
    t->SetTableName(name);
    if (!order.isEmpty()) t->SetIndexFieldNames(order);
    return t;
  }

  // Runs a statement on the fixture's transaction; a select gives its first column.
  QVariant sql(const QString& text) {
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(text);
    q.ExecQuery();
    return q.Eof() || q.FieldCount() == 0 ? QVariant() : q.Fields(0).Value;
  }
  int count(const QString& tableAndWhere) { return sql("SELECT COUNT(*) FROM " + tableAndWhere).toInt(); }
};

// Reads the values of one column over all rows of a dataset, from the first.
template <class DS>
QStringList column(DS& t, const QString& name) {
  QStringList out;
  t.First();
  while (!t.Eof()) {
    out << t.FieldByName(name)->AsString();
    t.Next();
  }
  return out;
}
