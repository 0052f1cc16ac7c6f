#include "db/IBCancel.h"

#include "db/IBDatabase.h"
#include "db/IBInternal.h"

namespace {
// A refusal means there was nothing to act on (no statement running, no
// connection any more): nothing to report.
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

void CancelOperation(TIBDatabase& ADatabase) { SetCancel(ADatabase, fb_cancel_raise); }

void ArmCancel(TIBDatabase& ADatabase) { SetCancel(ADatabase, fb_cancel_enable); }

// Disabling also clears a cancel already raised.
void DisarmCancel(TIBDatabase& ADatabase) { SetCancel(ADatabase, fb_cancel_disable); }
