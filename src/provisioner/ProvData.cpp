/*
 * Holds the installer's two database connections and loads data into them. TDM pairs each database
 * with its own transaction: the destination DATINSTALL.GDB, with a table and an SQL object, and
 * the source catalogue, with a table and a query. OpenWith connects with the login parameters and
 * starts the transaction, and CloseWith commits and disconnects. SplitSqlScript cuts a script into
 * statements, and ImportTableData loads a template file into a table record by record.
 */
#include "provisioner/ProvData.h"

#include <QFile>

#include "lib/app/AppServices.h"
#include "platform/TextCodec.h"
#include "provisioner/ProvSignals.h"

namespace prov {

// Each database and transaction point at each other, so datasets attached to a database use its
// transaction by default.
TDM::TDM() {
  DstDat.SetDatabaseName(GetProgramFolder() + QStringLiteral("DATINSTALL.GDB"));
  DstDat.SetDefaultTransaction(&DstTrs);
  DstTrs.SetDefaultDatabase(&DstDat);
  DstTbl.SetDatabase(&DstDat);
  DstSql.SetDatabase(&DstDat);
  SrcDat.SetDatabaseName(GetProgramFolder() + PV_DATABASE_FILE);
  SrcDat.SetDefaultTransaction(&SrcTrs);
  SrcTrs.SetDefaultDatabase(&SrcDat);
  SrcTbl.SetDatabase(&SrcDat);
  qGenInit.SetDatabase(&SrcDat);
  DstTbl.Name = QStringLiteral("DstTbl");
  SrcTbl.Name = QStringLiteral("SrcTbl");
  qGenInit.Name = QStringLiteral("qGenInit");
}

// Datasets are closed before their databases. Errors from commit or close are swallowed so that
// the destructor never throws.
TDM::~TDM() {
  DstTbl.Close();
  SrcTbl.Close();
  qGenInit.Close();
  try {
    CloseWith(DstDat, DstTrs);
    CloseWith(SrcDat, SrcTrs);
  } catch (const std::exception&) {
  }
}

void TDM::OpenWith(TIBDatabase& db, TIBTransaction& tr) {
  // Login parameters are set only on a fresh connection; an open one is left as it is.
  if (!db.Connected()) {
    db.LoginPrompt = false;
    db.Params = DatabaseLoginParams();
    db.Open();
    TStopSignals::Reclaim();
  }
  // Starts a transaction only when none is running, so calling this twice does no harm.
  if (!tr.InTransaction()) tr.StartTransaction();
}

void TDM::CloseWith(TIBDatabase& db, TIBTransaction& tr) {
  // Commits pending work before disconnecting.
  if (tr.InTransaction()) tr.Commit();
  db.Close();
}

// Example: "CREATE TABLE A (X INT);\r\nDROP TABLE B;" gives "CREATE TABLE A (X INT);" and "DROP
// TABLE B;".
QStringList SplitSqlScript(const QString& AText) {
  QString text = AText;
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.replace(QLatin1Char(';'), QStringLiteral(";\n"));
  QStringList out;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) out << line;
  return out;
}

bool ImportTableData(TIBTable* ATable, const QString& AFileName, const QString& AKeyFields) {
  bool result = true;
  TIBTransaction* tr = ATable->Transaction();
  try {
    const QStringList keys = AKeyFields.split(QLatin1Char(';'));
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the template file");
    // Decoded so that templates saved as Windows-1252 keep their accents.
    QString text = textcodec::Decode(f.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece, which is dropped here.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.isEmpty()) throw std::runtime_error("empty template file");
    const QStringList columns = lines.takeFirst().split(QLatin1Char(';'));
    for (const QString& line : lines) {
      if (line.isEmpty()) continue;
      QStringList values = line.split(QStringLiteral("|%|"));
      // Example: with two columns, "1|%|Paris|%|" splits into three values with an empty last one,
      // which is removed.
      if (values.size() == columns.size() + 1 && values.last().isEmpty()) values.removeLast();
      // A line cut short or run into the next one is damage, not a record.
      if (values.size() != columns.size()) throw std::runtime_error("a template line does not match its columns");
      if (values.size() < keys.size()) throw std::runtime_error("a template line lacks its key");
      QVariantList keyValues;
      // Key values are the line's first values, so the header must list the key fields first, in
      // the same order as AKeyFields.
      for (int i = 0; i < keys.size(); ++i) keyValues << values[i];
      // A single key is located by its plain value, several keys by a list of values.
      const bool found = keys.size() == 1 ? ATable->Locate(AKeyFields, keyValues[0])
                                          : ATable->Locate(AKeyFields, QVariant(keyValues));
      if (found)
        ATable->Edit();
      else
        ATable->Append();
      for (int i = 0; i < columns.size(); ++i)
        ATable->FieldByName(columns[i].trimmed())->SetAsString(values[i]);
      ATable->Post();
    }
  } catch (const std::exception&) {
    // The first bad line stops the import and cancels only the pending edit or insert; rows
    // already posted remain.
    if (ATable->State() == dsEdit || ATable->State() == dsInsert) ATable->Cancel();
    result = false;
  }
  try {
    if (tr && tr->InTransaction()) tr->CommitRetaining();
    if (tr && tr->InTransaction()) tr->RollbackRetaining();
  } catch (const std::exception&) {
    result = false;
  }
  return result;
}

}  // namespace prov
