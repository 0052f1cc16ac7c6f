/*
 * Parses SQL parameters, compiles statements and runs them for two classes, TIBQuery and TIBSQL.
 * Reading parameters or preparing first re-parses the SQL text, but only when the text or
 * ParamCheck has changed, and values carry over by name. Prepare compiles into an
 * ibint::TStatement only when the parsed text differs from the one it holds. Running checks the
 * parameter count, binds each value converted from a QVariant, then opens a cursor or executes.
 * TIBSQL keeps the cursor and the current row as named QVariants, which Next refills until the end
 * closes it. DDL flushes the schema cache.
 */
#include "db/IBQuery.h"

#include <ibase.h>

#include "db/IBSQL.h"

using ibint::TValue;

namespace {
// Finds the parameters of a statement text once for each text; a parameter
// whose name is met again keeps its value.
void parseParams(const QString& text, bool paramCheck, QString& parsedText, QString& sqlText, TParams& params) {
  // ParamCheck is part of the key, so switching it reparses the same text: "SELECT :A" with
  // checking on gives the key "1SELECT :A".
  const QString key = (paramCheck ? QStringLiteral("1") : QStringLiteral("0")) + text;
  if (key == parsedText && !sqlText.isEmpty()) return;
  QStringList names;
  sqlText = paramCheck ? ibint::ParseParams(text, &names) : text;
  // The old list is copied before Clear so values can be looked up by name; "?" parameters, with
  // an empty name, start empty.
  TParams old = params;
  params.Clear();
  for (const QString& n : names) {
    params.Add(n);
    // A name that appears twice gets one entry per occurrence, and each copies the old value.
    if (!n.isEmpty())
      if (TParam* p = old.FindParam(n)) params[params.Count() - 1].Value = p->Value;
  }
  parsedText = key;
}
}  // namespace

TIBQuery::TIBQuery() = default;

TIBQuery::~TIBQuery() {
  try {
    // Close may throw from the engine; swallowing it lets FreeStatements still run.
    Close();
  } catch (...) {
  }
  FreeStatements();
}

void TIBQuery::syncParams() {
  // The parameters depend on the text and on whether they are looked for.
  parseParams(SQLText(), ParamCheck, FParsedText, FSqlText, FParams);
}

TParams& TIBQuery::Params() {
  syncParams();
  return FParams;
}

void TIBQuery::Prepare() {
  syncParams();
  if (FSqlText.trimmed().isEmpty()) DatabaseError(Name + QStringLiteral(": SQL text is empty"));
  Firebird::ITransaction* tr = ActiveTransaction();
  // The same text keeps its compiled statement, so a repeated ExecSQL skips compiling.
  if (!FStmt.Prepared() || FStmt.Sql() != FSqlText) FStmt.Prepare(Attachment(), tr, FSqlText, unsigned(Database()->SQLDialect));
}

void TIBQuery::setParams() {
  Firebird::ITransaction* tr = ActiveTransaction();
  // With ParamCheck off no names are parsed, so a text containing "?" has a nonzero InCount
  // against 0 given and fails here.
  if (int(FStmt.InCount()) != FParams.Count())
    DatabaseError(Name + QStringLiteral(": The statement has %1 parameters, %2 given").arg(FStmt.InCount()).arg(FParams.Count()));
  for (int i = 0; i < FParams.Count(); ++i) FStmt.SetParam(unsigned(i), TValue::FromVariant(FParams.ValueAt(i)), tr);
}

ibint::TStatement& TIBQuery::PrepareSelect() {
  Prepare();
  if (!FStmt.HasCursor()) DatabaseError(Name + QStringLiteral(": The statement returns no rows"));
  setParams();
  return FStmt;
}

void TIBQuery::ExecSQL() {
  Close();
  Prepare();
  setParams();
  Firebird::ITransaction* tr = ActiveTransaction();
  // A row-returning statement is opened and closed at once without fetching; if close throws, the
  // result set is released before rethrowing.
  if (FStmt.HasCursor()) {
    Firebird::IResultSet* rs = FStmt.OpenCursor(tr);
    ibint::Guard([&] {
      ibint::TStatus st;
      try {
        rs->close(&st);
      } catch (...) {
        rs->release();
        throw;
      }
    });
  } else {
    FStmt.Execute(tr);
  }
  FRowsAffected = int(FStmt.AffectedRecords());
  if (FStmt.Type() == isc_info_sql_stmt_ddl) Database()->FlushSchemaCache();
}

// ---------------------------------------------------------------- TIBSQL

TIBSQL::TIBSQL() = default;

TIBSQL::~TIBSQL() { FreeHandle(); }

void TIBSQL::syncParams() {
  parseParams(SQL.join(QLatin1Char('\n')), ParamCheck, FParsedText, FSqlText, FParams);
}

TParams& TIBSQL::Params() {
  syncParams();
  return FParams;
}

void TIBSQL::Prepare() {
  syncParams();
  if (FSqlText.trimmed().isEmpty()) DatabaseError(QStringLiteral("SQL text is empty"));
  Firebird::ITransaction* tr = ActiveTransaction();
  // An open cursor belongs to the old statement, so it is closed before recompiling.
  if (!FStmt.Prepared() || FStmt.Sql() != FSqlText) {
    Close();
    FStmt.Prepare(Attachment(), tr, FSqlText, unsigned(Database()->SQLDialect));
  }
}

bool TIBSQL::Prepared() {
  syncParams();
  return FStmt.Prepared() && FStmt.Sql() == FSqlText;
}

void TIBSQL::TakePrepared(TIBSQL& AOther) {
  // Acts only when this one lacks a statement for its text and AOther has one for the same text;
  // both cursors close first, and AOther receives this one's old statement.
  if (Prepared() || !AOther.Prepared() || AOther.FSqlText != FSqlText) return;
  Close();
  AOther.Close();
  FStmt.Swap(AOther.FStmt);
}

bool TIBSQL::HoldsPreparedOf(TIBSQL& AOther) {
  // Syncs AOther so its FSqlText matches its current SQL before comparing.
  AOther.syncParams();
  return FStmt.Prepared() && FStmt.Sql() == AOther.FSqlText;
}

void TIBSQL::readRow() {
  const auto& cols = FStmt.OutColumns();
  const ibint::TRecord r = ibint::TRecord::FromMessage(FStmt.OutBuffer(), cols);
  FValues.assign(cols.size(), TIBSQLValue());
  for (size_t i = 0; i < cols.size(); ++i) {
    FValues[i].Name = cols[i].name;
    // Blob contents are read at once in the active transaction, not on demand.
    FValues[i].Value = ibint::ToVariant(r, int(i), cols[i], [this](ISC_QUAD id) {
      return ibint::ReadBlob(Attachment(), ActiveTransaction(), id);
    });
  }
}

void TIBSQL::ExecQuery() {
  Close();
  Prepare();
  Firebird::ITransaction* tr = ActiveTransaction();
  if (int(FStmt.InCount()) != FParams.Count())
    DatabaseError(QStringLiteral("The statement has %1 parameters, %2 given").arg(FStmt.InCount()).arg(FParams.Count()));
  for (int i = 0; i < FParams.Count(); ++i) FStmt.SetParam(unsigned(i), TValue::FromVariant(FParams.ValueAt(i)), tr);
  FValues.clear();
  if (FStmt.HasCursor()) {
    FCursor = FStmt.OpenCursor(tr);
    FEof = false;
    Next();
  } else {
    FStmt.Execute(tr);
    FEof = true;
    // RETURNING or EXECUTE PROCEDURE leaves one row in the output buffer; it is exposed as if
    // fetched, with Eof false.
    if (!FStmt.OutColumns().empty()) {
      readRow();
      FEof = false;
    }
    if (FStmt.Type() == isc_info_sql_stmt_ddl) Database()->FlushSchemaCache();
  }
  FRowsAffected = int(FStmt.AffectedRecords());
}

void TIBSQL::Next() {
  if (!FCursor) {
    FEof = true;
    return;
  }
  const bool got = ibint::Guard([&] {
    ibint::TStatus st;
    return FCursor->fetchNext(&st, FStmt.OutBuffer()) == Firebird::IStatus::RESULT_OK;
  });
  if (got) {
    readRow();
  } else {
    FEof = true;
    Close();
    FEof = true;
  }
}

void TIBSQL::Close() {
  if (FCursor) {
    try {
      ibint::TStatus st;
      FCursor->close(&st);
    } catch (const Firebird::FbException&) {
      FCursor->release();
    }
    FCursor = nullptr;
  }
  FEof = true;
}

void TIBSQL::FreeHandle() {
  Close();
  FStmt.Free();
}

const TIBSQLValue& TIBSQL::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) DatabaseError(QStringLiteral("Field index %1 out of range").arg(i));
  return FValues[size_t(i)];
}

const TIBSQLValue& TIBSQL::FieldByName(const QString& name) const {
  for (const TIBSQLValue& v : FValues)
    if (v.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return v;
  DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}
