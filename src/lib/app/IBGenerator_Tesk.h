#pragma once
// Draws values from a database generator: Increment advances it by a step
// and returns the new value, or -1 after showing the library's "ERROR
// IB-101" box. The connection and transaction belong to the caller.
#include <QString>

#include "db/IBDatabase.h"

class TIBGenerator_Tesk : public TIBBase {
 public:
  TIBGenerator_Tesk() = default;

  const QString& GeneratorName() const { return FGeneratorName; }
  void SetGeneratorName(const QString& Value);
  int Value() const { return FValue; }
  // Without a transaction yet, the connection's default transaction becomes
  // the transaction; one already set is kept.
  void SetDatabase(TIBDatabase* Value) override { TIBBase::SetDatabase(Value); }
  void SetTransaction(TIBTransaction* Value) override { TIBBase::SetTransaction(Value); }

  // Connects, starts the transaction when it is not active (and then commits
  // it afterwards, whatever happened), runs GEN_ID and returns the value.
  int Increment(int Step);

 private:
  QString FGeneratorName;
  int FValue = 0;
};
