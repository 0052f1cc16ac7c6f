#pragma once
// A free query: SQL text with positional ("?") or named (":NAME")
// parameters. Open reads its rows like a table object (read-only);
// ExecSQL runs a statement without rows, DDL included.
#include <QStringList>

#include "db/IBCustomDataSet.h"

class TIBQuery : public TIBCustomDataSet {
 public:
  TIBQuery();
  ~TIBQuery() override;

  QStringList SQL;
  void SetSQL(const QString& text) { SQL = QStringList{text}; }
  QString SQLText() const { return SQL.join(QLatin1Char('\n')); }
  // The parameters of the current SQL text (values kept by name when the
  // text changes).
  // Off: ":NAME" stays in the text (PSQL blocks with local variables).
  bool ParamCheck = true;
  TParams& Params();
  TParam& ParamByName(const QString& name) { return Params().ParamByName(name); }

  void Prepare();
  void UnPrepare() { FreeStatements(); }
  bool Prepared() const { return FStmt.Prepared(); }
  void ExecSQL();
  int RowsAffected() const { return FRowsAffected; }

 protected:
  ibint::TStatement& PrepareSelect() override;
  void FreeStatements() override { FStmt.Free(); }

 private:
  void syncParams();
  void setParams();
  QString FParsedText;  // SQL text the parameters were read from
  QString FSqlText;     // the text sent to the server
  TParams FParams;
  ibint::TStatement FStmt;
  int FRowsAffected = -1;
};
