/*
 * Draws the next value of a named database generator with a GEN_ID query on RDB$DATABASE.
 * Increment opens the connection if needed and starts a transaction when none is active,
 * committing only one it started itself, on failure as well. Any database or standard exception
 * becomes a bilingual message box, and the result is -1.
 */
#include "lib/app/IBGenerator_Tesk.h"

#include <exception>

#include "db/IBErrors.h"
#include "db/IBInternal.h"
#include "db/IBSQL.h"
#include "platform/Seams.h"

void TIBGenerator_Tesk::SetGeneratorName(const QString& Value) {
  // A name that differs only in case is treated as the same generator and left unchanged.
  if (Value.compare(FGeneratorName, Qt::CaseInsensitive) == 0) return;
  FGeneratorName = Value;
}

int TIBGenerator_Tesk::Increment(int Step) {
  QString failure;
  try {
    CheckDatabase();
    CheckTransaction();
    if (!Database()->Connected()) Database()->Open();
    const bool wasActive = Transaction()->InTransaction();
    if (!wasActive) Transaction()->StartTransaction();
    try {
      // The generator is an identifier: quoted, never a text from outside.
      TIBSQL sql;
      sql.SetDatabase(Database());
      sql.SetTransaction(Transaction());
      sql.SetSQL(QStringLiteral("SELECT GEN_ID(") + ibint::QuoteIdent(FGeneratorName) + QStringLiteral(", ") +
                 QString::number(Step) + QStringLiteral(") FROM RDB$DATABASE"));
      sql.ExecQuery();
      if (sql.Eof()) DatabaseError(QStringLiteral("The generator returned no value"));
      FValue = int(sql.Fields(0).AsInt64());
      sql.Close();
    } catch (...) {
      // The transaction is committed here too, so a transaction it started is not left open when
      // the error passes on to the box below.
      if (!wasActive && Transaction()->InTransaction()) Transaction()->Commit();
      throw;
    }
    if (!wasActive && Transaction()->InTransaction()) Transaction()->Commit();
    return FValue;
  } catch (const EDatabaseError& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  FValue = -1;
  seams::Ui().ShowMessage(QStringLiteral("ERROR IB-101 : \r\n\r\n"
                                         "TIBGenerator_Tesk : Can not generate a new key.\r\n"
                                         "TIBGenerator_Tesk : Creation d'une nouvelle cl\u00e9 \u00e9chou\u00e9e.\r\n\r\n"
                                         "Description : ") +
                          failure);
  return -1;
}
