/*
 * Implements a dataset over one table by generating its SQL. PrepareSelect builds a SELECT of
 * every column (plus RDB$DB_KEY when the table has no primary key), a WHERE on the leading
 * ordering columns when a master or range is set, and an ORDER BY from the column list, the index
 * or the primary key. That preparation also records which output columns form the row key
 * (FKeyCols) and which are writable (FWritable), and the insert, update, delete and refresh
 * statements are built from those. Statements are cached until FreeStatements drops them, and a
 * TMasterLink forwards master notifications to masterChanged.
 */
#include "db/IBTable.h"

#include <ibase.h>

#include <cstring>

using ibint::QuoteIdent;
using ibint::StoredName;
using ibint::TColKind;
using ibint::TRecord;
using ibint::TValue;

// Every kind of notification from the master's data source is sent to masterChanged, which decides
// whether a requery is needed by comparing key values.
class TIBTable::TMasterLink : public TDataLink {
 public:
  explicit TMasterLink(TIBTable* t) : FTable(t) {}

 protected:
  void ActiveChanged() override { FTable->masterChanged(); }
  void DataSetChanged() override { FTable->masterChanged(); }
  void DataSetScrolled() override { FTable->masterChanged(); }
  void RecordChanged(TField*) override { FTable->masterChanged(); }

 private:
  TIBTable* FTable;
};

TIBTable::TIBTable() = default;

// Close can raise, and a destructor must not, so its failure is swallowed. The master link goes
// before the statements so no notification reaches a half-destroyed table.
TIBTable::~TIBTable() {
  try {
    Close();
  } catch (...) {
  }
  FMasterLink.reset();
  FreeStatements();
}

void TIBTable::SetTableName(const QString& name) {
  if (name == FTableName) return;
  if (Active()) DatabaseError(Name + QStringLiteral(": Cannot change the table of an open table object"));
  FTableName = name;
  // The cached statements name the old table, so all of them are dropped and rebuilt on next use.
  FreeStatements();
}

// Shared by index, field-list and range changes: an open table is re-read under the new SQL and
// reports a scroll, since the current row is now the first of the new order.
void TIBTable::orderingChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  Requery(true);
  Fire(AfterScroll);
}

void TIBTable::SetIndexFieldNames(const QString& names) {
  // Nothing changes only when the same list is set while no index name is in force; otherwise
  // setting the list also switches away from the index.
  if (names == FIndexFieldNames && FIndexName.isEmpty()) return;
  FIndexFieldNames = names;
  FIndexName.clear();
  orderingChanged();
}

void TIBTable::SetIndexName(const QString& name) {
  if (name == FIndexName && FIndexFieldNames.isEmpty()) return;
  FIndexName = name;
  FIndexFieldNames.clear();
  orderingChanged();
}

// Attaching a source does not requery by itself; the link's notifications do that once the master
// reports changes.
void TIBTable::SetMasterSource(TDataSource* ds) {
  if (ds == FMasterSource) return;
  FMasterSource = ds;
  if (!ds) {
    FMasterLink.reset();
  } else {
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    FMasterLink->SetDataSource(ds);
  }
}

void TIBTable::SetMasterFields(const QString& names) {
  FMasterFields = names;
  masterChanged();
}

bool TIBTable::hasMaster() const { return FMasterSource && !FMasterFields.trimmed().isEmpty(); }

// With a master set, the range is only stored: linkValues prefers the master's values, so the
// range takes effect when the master is removed.
void TIBTable::SetRange(const QVariantList& AValues) {
  if (AValues == FRange) return;
  FRange = AValues;
  if (hasMaster()) return;
  orderingChanged();
}

// One value per master field. A missing, closed or empty master yields NULLs, and since a
// comparison with NULL is never true in SQL, the detail's WHERE then matches no row.
QVariantList TIBTable::masterValues() const {
  QVariantList values;
  if (!hasMaster()) return values;
  TIBCustomDataSet* m = FMasterSource->DataSet();
  for (const QString& n : FMasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (!m || !m->Active() || m->IsEmpty()) {
      values << QVariant();
      continue;
    }
    values << m->FieldByName(n.trimmed())->AsVariant();
  }
  return values;
}

// FMasterValues holds the values of the last select, so scrolls or edits that leave the master's
// key unchanged cost no requery.
void TIBTable::masterChanged() {
  if (!Active() || !FMasterSource) return;
  const QVariantList values = masterValues();
  if (values == FMasterValues) return;
  CheckBrowseMode();
  Requery(true);
  Fire(AfterScroll);
}

// A missing table is raised as an error here; Exists below makes the same lookup without raising.
const TIBTableInfo& TIBTable::info() {
  Attachment();
  ActiveTransaction();
  const TIBTableInfo& ti = Database()->TableInfo(FTableName, Transaction());
  if (!ti.exists) DatabaseError(Name + QStringLiteral(": Table '%1' does not exist").arg(FTableName));
  return ti;
}

bool TIBTable::Exists() {
  Attachment();
  ActiveTransaction();
  return Database()->TableInfo(FTableName, Transaction()).exists;
}

// Example: "TAG_TYPE; TAG_KEY DESC" gives QuoteIdent("TAG_TYPE") and QuoteIdent("TAG_KEY") + "
// DESC"; an " ASC" suffix is dropped because ascending is the default.
QStringList TIBTable::orderColumns() {
  QStringList raw;
  if (!FIndexFieldNames.trimmed().isEmpty())
    raw = FIndexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  else if (!FIndexName.trimmed().isEmpty())
    raw = Database()->IndexColumns(FIndexName, Transaction());
  else
    raw = info().primaryKey;
  QStringList out;
  for (QString c : raw) {
    c = c.trimmed();
    if (c.isEmpty()) continue;
    QString dir;
    if (c.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
      dir = QStringLiteral(" DESC");
      c.chop(5);
    } else if (c.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
      c.chop(4);
    }
    out << QuoteIdent(c.trimmed()) + dir;
  }
  return out;
}

// The link columns are the first n ordering columns, n being the number of master fields or range
// values. Example: a two-value range on a table ordered by its primary key (THUMB_KEY, THUMB_TYPE)
// links both key columns.
QStringList TIBTable::linkColumns() {
  QStringList out;
  const int n = hasMaster() ? int(FMasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts).size()) : int(FRange.size());
  if (n == 0) return out;
  QStringList raw;
  if (!FIndexFieldNames.trimmed().isEmpty())
    raw = FIndexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  else if (!FIndexName.trimmed().isEmpty())
    raw = Database()->IndexColumns(FIndexName, Transaction());
  else
    raw = info().primaryKey;
  // Columns are returned unquoted, as stored; PrepareSelect quotes them, and InitNewRecord looks
  // fields up by them.
  for (int i = 0; i < n && i < raw.size(); ++i) {
    QString c = raw[i].trimmed();
    if (c.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) c.chop(5);
    out << StoredName(c.trimmed());
  }
  if (out.size() < n)
    DatabaseError(Name + QStringLiteral(": The ordering has fewer columns than the master fields or the range"));
  return out;
}

// The SQL is rebuilt on every call because master values, range and ordering may have changed; it
// is re-prepared only when its text differs from the prepared one.
ibint::TStatement& TIBTable::PrepareSelect() {
  if (FTableName.trimmed().isEmpty()) DatabaseError(Name + QStringLiteral(": Table name is missing"));
  Firebird::ITransaction* tr = ActiveTransaction();
  const TIBTableInfo& ti = info();
  QStringList cols;
  for (const QString& c : ti.columns) cols << QuoteIdent(c);
  // Without a primary key, rows are identified by RDB$DB_KEY, which is selected as the last,
  // hidden output column.
  const bool dbKey = ti.primaryKey.isEmpty();
  QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
                (dbKey ? QStringLiteral(", RDB$DB_KEY") : QString()) + QStringLiteral(" FROM ") + QuoteIdent(ti.name);
  const QStringList links = linkColumns();
  if (!links.isEmpty()) {
    QStringList conds;
    for (const QString& l : links) conds << QuoteIdent(l) + QStringLiteral(" = ?");
    sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  }
  const QStringList order = orderColumns();
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

  if (!FSelect.Prepared() || FSelect.Sql() != sql) {
    FSelect.Prepare(Attachment(), tr, sql, unsigned(Database()->SQLDialect));
    FHasDbKey = dbKey;
    const auto& out = FSelect.OutColumns();
    FKeyCols.clear();
    // The DB_KEY is the last output column; otherwise each primary key column is found in the
    // output by name, in key order.
    if (dbKey) {
      FKeyCols.push_back(int(out.size()) - 1);
    } else {
      for (const QString& k : ti.primaryKey)
        for (int i = 0; i < int(out.size()); ++i)
          if (out[size_t(i)].column == k) FKeyCols.push_back(i);
    }
    FWritable.clear();
    // The select lists the columns in ti.columns order, so the same index identifies a column in
    // both; computed columns are left out of inserts.
    for (int i = 0; i < ti.columns.size(); ++i)
      if (!ti.computed.value(i)) FWritable.push_back(i);
  }
  // Recorded before binding so masterChanged can tell whether a later master change needs a
  // requery.
  FMasterValues = masterValues();
  const QVariantList values = linkValues();
  for (int i = 0; i < links.size(); ++i) FSelect.SetParam(unsigned(i), TValue::FromVariant(values.value(i)), tr);
  return FSelect;
}

// Out-of-range indexes and the hidden DB_KEY column count as read-only, as does any computed
// column.
bool TIBTable::ColumnReadOnly(int col) const {
  if (col < 0 || col >= int(Columns().size())) return true;
  if (Columns()[size_t(col)].kind == TColKind::DbKey) return true;
  return std::find(FWritable.begin(), FWritable.end(), col) == FWritable.end();
}

// A new row in a detail or ranged table gets its link columns set to the master's values or the
// range, so it belongs to the rows being shown.
void TIBTable::InitNewRecord() {
  const QStringList links = linkColumns();
  if (links.isEmpty()) return;
  const QVariantList values = linkValues();
  for (int i = 0; i < links.size(); ++i) FieldByName(links[i])->SetAsVariant(values.value(i));
}

QString TIBTable::whereKey() const {
  if (FHasDbKey) return QStringLiteral(" WHERE RDB$DB_KEY = ?");
  QStringList conds;
  for (int c : FKeyCols) conds << QuoteIdent(Columns()[size_t(c)].column) + QStringLiteral(" = ?");
  return QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

// Binds the key values taken from rec starting at parameter index first; updates pass the number
// of SET parameters so the key follows them.
void TIBTable::setKeyParams(ibint::TStatement& st, unsigned first, const TRecord& rec) {
  Firebird::ITransaction* tr = Transaction()->Handle();
  for (size_t k = 0; k < FKeyCols.size(); ++k) {
    const int c = FKeyCols[k];
    st.SetParam(first + unsigned(k), TValue::FromRecord(rec, c, Columns()[size_t(c)]), tr);
  }
}

void TIBTable::InternalInsert(TRecord& rec) {
  Firebird::ITransaction* tr = ActiveTransaction();
  const auto& cols = Columns();
  if (!FInsert.Prepared()) {
    QStringList names, marks;
    for (int c : FWritable) {
      names << QuoteIdent(cols[size_t(c)].column);
      marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO ") + QuoteIdent(FTableName) + QStringLiteral(" (") +
                  names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                  QLatin1Char(')');
    // A table keyed by DB_KEY needs the new row's DB_KEY to update or delete it later, so the
    // insert returns it.
    if (FHasDbKey) sql += QStringLiteral(" RETURNING RDB$DB_KEY");
    FInsert.Prepare(Attachment(), tr, sql, unsigned(Database()->SQLDialect));
  }
  for (size_t k = 0; k < FWritable.size(); ++k) {
    const int c = FWritable[k];
    FInsert.SetParam(unsigned(k), TValue::FromRecord(rec, c, cols[size_t(c)]), tr);
  }
  FInsert.Execute(tr);
  if (FHasDbKey) {
    const ibint::TColumn& out = FInsert.OutColumns().front();
    // A VARYING output value is preceded by its 2-byte length in the message buffer; the raw key
    // bytes start after it.
    const unsigned char* p = FInsert.OutBuffer() + out.offset + (out.sqlType == SQL_VARYING ? 2 : 0);
    rec.SetRawSlot(FKeyCols.front(), p);
  }
}

void TIBTable::InternalUpdate(const TRecord& old, TRecord& rec, const std::vector<int>& changed) {
  Firebird::ITransaction* tr = ActiveTransaction();
  const auto& cols = Columns();
  QString key;
  // Statements are cached per set of changed columns; changing columns 2 and 5 gives the key
  // "2,5,".
  for (int c : changed) key += QString::number(c) + QLatin1Char(',');
  std::shared_ptr<ibint::TStatement>& st = FUpdates[key];
  if (!st) {
    // operator[] has already inserted an empty entry; clearing the cache removes it, and the call
    // starts again with an empty cache, which keeps it at most 65 statements.
    if (FUpdates.size() > 64) {
      FUpdates.clear();
      return InternalUpdate(old, rec, changed);
    }
    st = std::make_shared<ibint::TStatement>();
    QStringList sets;
    for (int c : changed) sets << QuoteIdent(cols[size_t(c)].column) + QStringLiteral(" = ?");
    const QString sql =
        QStringLiteral("UPDATE ") + QuoteIdent(FTableName) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + whereKey();
    st->Prepare(Attachment(), tr, sql, unsigned(Database()->SQLDialect));
  }
  for (size_t k = 0; k < changed.size(); ++k) {
    const int c = changed[k];
    st->SetParam(unsigned(k), TValue::FromRecord(rec, c, cols[size_t(c)]), tr);
  }
  // The key comes from the old record, so the row is found even when the update changes key
  // columns.
  setKeyParams(*st, unsigned(changed.size()), old);
  st->Execute(tr);
  // Zero rows means the key matched nothing: the row was deleted or its key changed since it was
  // read.
  if (st->AffectedRecords() == 0)
    DatabaseError(Name + QStringLiteral(": Record not found or changed by another user"));
}

void TIBTable::InternalDelete(const TRecord& rec) {
  Firebird::ITransaction* tr = ActiveTransaction();
  if (!FDelete.Prepared())
    FDelete.Prepare(Attachment(), tr, QStringLiteral("DELETE FROM ") + QuoteIdent(FTableName) + whereKey(),
                    unsigned(Database()->SQLDialect));
  setKeyParams(FDelete, 0, rec);
  FDelete.Execute(tr);
}

void TIBTable::AfterWrite(TRecord& rec) {
  if (!ForcedRefresh) return;
  Firebird::ITransaction* tr = ActiveTransaction();
  // The refresh reuses the select's column list, cut before its WHERE or ORDER BY, with a WHERE on
  // the row key instead.
  if (!FRefresh.Prepared()) {
    QString sql = FSelect.Sql();
    const int where = sql.indexOf(QStringLiteral(" WHERE "));
    const int order = sql.indexOf(QStringLiteral(" ORDER BY "));
    sql = sql.left(where >= 0 ? where : (order >= 0 ? order : sql.size())) + whereKey();
    FRefresh.Prepare(Attachment(), tr, sql, unsigned(Database()->SQLDialect));
  }
  setKeyParams(FRefresh, 0, rec);
  Firebird::IResultSet* rs = FRefresh.OpenCursor(tr);
  ibint::Guard([&] {
    ibint::TStatus st;
    try {
      // When the row is not found, rec keeps the values that were posted.
      if (rs->fetchNext(&st, FRefresh.OutBuffer()) == Firebird::IStatus::RESULT_OK)
        rec = TRecord::FromMessage(FRefresh.OutBuffer(), FRefresh.OutColumns());
      rs->close(&st);
    } catch (...) {
      rs->release();
      throw;
    }
  });
}

// The statement has no WHERE, so master and range are ignored; an open table is re-read afterwards
// to show the empty result.
void TIBTable::EmptyTable() {
  if (Active()) CheckBrowseMode();
  Firebird::ITransaction* tr = ActiveTransaction();
  ibint::TStatement st;
  st.Prepare(Attachment(), tr, QStringLiteral("DELETE FROM ") + QuoteIdent(FTableName), unsigned(Database()->SQLDialect));
  st.Execute(tr);
  if (Active()) {
    Requery(true);
    Fire(AfterScroll);
  }
}

void TIBTable::FreeStatements() {
  FSelect.Free();
  FInsert.Free();
  FDelete.Free();
  FRefresh.Free();
  FUpdates.clear();
}
