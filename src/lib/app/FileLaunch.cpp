// Handing a file to the desktop goes through the UI seam, kept apart from the
// other file helpers so that what only reads and writes files does not link
// the windows.
#include "lib/app/FileUtils.h"
#include "platform/Seams.h"

void fu_ShellExecute(const QString&, const QString& AFileName) { seams::Ui().OpenDocument(AFileName); }
