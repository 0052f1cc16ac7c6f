#include "db/IBCancel.h"

#include "db/IBDatabase.h"
#include "db/IBInternal.h"

void CancelOperation(TIBDatabase& ADatabase) {
  Firebird::IAttachment* att = ADatabase.Handle();
  if (!att) return;
  try {
    ibint::TStatus st;
    att->cancelOperation(&st, fb_cancel_raise);
  } catch (const Firebird::FbException&) {
    // Nothing was running: nothing to cancel.
  }
}

namespace {
void SetCancel(TIBDatabase& ADatabase, int AOption) {
  Firebird::IAttachment* att = ADatabase.Handle();
  if (!att) return;
  try {
    ibint::TStatus st;
    att->cancelOperation(&st, AOption);
  } catch (const Firebird::FbException&) {
  }
}
}  // namespace

void ArmCancel(TIBDatabase& ADatabase) { SetCancel(ADatabase, fb_cancel_enable); }

// Disabling also clears a cancel already raised.
void DisarmCancel(TIBDatabase& ADatabase) { SetCancel(ADatabase, fb_cancel_disable); }
