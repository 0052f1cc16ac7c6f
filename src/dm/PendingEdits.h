#pragma once
// Catalogue rows still being appended or edited: not posted, so confirmed
// by nobody yet.
class TDM;

// Whether one of the catalogue's tables holds such a row.
bool HasPendingEdits(TDM& ADM);
// Drops every such row unposted; what was posted stays.
void CancelPendingEdits(TDM& ADM);
