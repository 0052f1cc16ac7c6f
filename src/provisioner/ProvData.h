#pragma once
// Provisioner's connections: the fresh database the installation delivers
// (DATINSTALL.GDB) and the catalogue of the previous release (PICTAVO.GDB).
#include <QString>
#include <QStringList>

#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "db/IBSQL.h"
#include "db/IBTable.h"

namespace prov {

class TDM {
 public:
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  TIBDatabase DstDat;
  TIBTransaction DstTrs;
  TIBTable DstTbl;
  TIBSQL DstSql;
  TIBDatabase SrcDat;
  TIBTransaction SrcTrs;
  TIBTable SrcTbl;
  TIBQuery qGenInit;

  // Connects with the administrator login, starting the transaction.
  static void OpenWith(TIBDatabase& db, TIBTransaction& tr);
  static void CloseWith(TIBDatabase& db, TIBTransaction& tr);
};

// The statements of a structure script: every line break removed, then one
// statement per ";" (kept), blank pieces skipped.
QStringList SplitSqlScript(const QString& AText);

// Loads a template file into an open table: first line the column names
// separated by ";", then one record a line with its values separated by
// "|%|" (a final "|%|" allowed); rows found by the key fields are updated,
// others appended. False when a line could not be imported, a line with more
// or fewer values than columns included (nothing is shown).
bool ImportTableData(TIBTable* ATable, const QString& AFileName, const QString& AKeyFields);

}  // namespace prov
