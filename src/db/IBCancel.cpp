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

void DisarmCancel(TIBDatabase& ADatabase) {
  Firebird::IAttachment* att = ADatabase.Handle();
  if (!att) return;
  try {
    ibint::TStatus st;
    // Disabling also clears a cancel already raised.
    att->cancelOperation(&st, fb_cancel_disable);
  } catch (const Firebird::FbException&) {
  }
}
