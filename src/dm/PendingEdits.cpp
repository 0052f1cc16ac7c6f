/*
 * Finds and cancels unposted rows. Both operations walk the same fixed list of eight tables, in
 * details-first order.
 */
#include "dm/PendingEdits.h"

#include <array>

#include "dm/DataMod.h"

namespace {
// The tables whose rows the program appends or edits, details first.
std::array<TIBTable*, 8> EditedTables(TDM& ADM) {
  return {&ADM.ibPicture, &ADM.ibTag, &ADM.ibPage, &ADM.ibAlbum,
          &ADM.ibTplEle,  &ADM.ibTpl, &ADM.ibSetting, &ADM.ibEmail};
}

// Only edit and insert states count; a table that is only browsing has nothing to cancel.
bool Pending(const TIBTable* ATable) { return ATable->State() == dsEdit || ATable->State() == dsInsert; }
}  // namespace

bool HasPendingEdits(TDM& ADM) {
  for (TIBTable* t : EditedTables(ADM))
    if (Pending(t)) return true;
  return false;
}

void CancelPendingEdits(TDM& ADM) {
  for (TIBTable* t : EditedTables(ADM))
    if (Pending(t)) t->Cancel();
}
