#pragma once
// What the file seam's atomic writes (TFileSeam, Seams.h) make of the files
// the user keeps: a symbolic link is written through to its file, a file the
// user made read-only is refused (EACCES), and the folder is synced after the
// rename. Their temporary files sit beside the target, named
// "<name>.pv<pid>-<n>" (the name cut to fit the system's limit on a name).
#include <QString>

// A file the user made read-only (no write bit at all, or none this user
// has); a symbolic link answers for its file.
bool IsReadOnlyFile(const QString& AFileName);
// The process id in the name of a temporary file an atomic write leaves
// beside its target when its run is killed; 0 for any other name.
qint64 AtomicWriteOwner(const QString& AFileName);
