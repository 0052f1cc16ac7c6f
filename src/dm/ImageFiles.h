#pragma once
// The files of the images folder that catalogue rows name: two rows may
// share one (after a restore, for one), so a file goes only with the last
// row that names it.
#include <QString>

class TDM;

// True when a picture row, or a page row other than AExceptPageKey, names
// the file AName of the images folder (as the catalogue's transaction sees them).
bool ImageFileInUse(TDM& ADM, const QString& AName, int AExceptPageKey = -1);
// Deletes the file AName of the images folder unless a row still names it;
// true when the file is gone or kept for such a row, false when it could
// not be deleted.
bool DeleteImageFile(TDM& ADM, const QString& AName, int AExceptPageKey = -1);
