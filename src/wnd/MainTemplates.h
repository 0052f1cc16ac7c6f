#pragma once
// The template choice of the page filling, apart from the window so that it
// can be checked on its own.
#include <QList>

// Which of the checked templates (their zone counts in list order) the next
// page takes, given the files still to place and a random draw (any
// non-negative number): the only one; else the draw's pick, unless it has
// more zones than files remain, in which case the last template with exactly
// that many zones, else the last with fewer, else the draw's pick after all.
// -1 when nothing is checked.
int ChooseTemplateIndex(const QList<int>& AZoneCounts, int ARemaining, int ADraw);
