#pragma once
// A statement without a dataset: execute it, read the columns of its
// (first) result row, move on with Next. The key generator reads its one
// integer this way.
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "db/Fields.h"
#include "db/IBDatabase.h"
#include "db/IBInternal.h"

struct TIBSQLValue {
  QString Name;
  QVariant Value;
  bool IsNull() const { return !Value.isValid() || Value.isNull(); }
  int AsInteger() const { return IsNull() ? 0 : Value.toInt(); }
  qint64 AsInt64() const { return IsNull() ? 0 : Value.toLongLong(); }
  double AsDouble() const { return IsNull() ? 0 : Value.toDouble(); }
  QString AsString() const { return IsNull() ? QString() : Value.toString(); }
  QDateTime AsDateTime() const { return IsNull() ? QDateTime() : Value.toDateTime(); }
};

class TIBSQL : public TIBBase {
 public:
  TIBSQL();
  ~TIBSQL() override;

  QStringList SQL;
  void SetSQL(const QString& text) { SQL = QStringList{text}; }
  // Off: ":NAME" stays in the text (PSQL blocks with local variables).
  bool ParamCheck = true;
  TParams& Params();
  TParam& ParamByName(const QString& name) { return Params().ParamByName(name); }

  void Prepare();
  // Compiled for its present text.
  bool Prepared();
  // Takes AOther's compiled statement when it was compiled for this one's
  // text and this one is not: the text is not compiled twice.
  void TakePrepared(TIBSQL& AOther);
  // Holds a statement compiled for AOther's present text; reads nothing of
  // this one's own text and parameters.
  bool HoldsPreparedOf(TIBSQL& AOther);
  // Runs the statement; a select reads its first row (Eof when none).
  void ExecQuery();
  void Next();
  bool Eof() const { return FEof; }
  bool Open() const { return FCursor != nullptr; }
  void Close();
  void FreeHandle();
  int FieldCount() const { return int(FValues.size()); }
  const TIBSQLValue& Fields(int i) const;
  const TIBSQLValue& FieldByName(const QString& name) const;
  int RowsAffected() const { return FRowsAffected; }

 protected:
  void DatabaseDisconnecting() override { FreeHandle(); }
  void TransactionEnding() override { Close(); }

 private:
  void syncParams();
  void readRow();
  QString FParsedText, FSqlText;
  TParams FParams;
  ibint::TStatement FStmt;
  Firebird::IResultSet* FCursor = nullptr;
  std::vector<TIBSQLValue> FValues;
  bool FEof = true;
  int FRowsAffected = -1;
};
