#pragma once
// What the file seam's atomic writes (TFileSeam, Seams.h) make of the files
// the user keeps: a symbolic link is written through to its file, a file the
// user made read-only is refused (EACCES), and the folder is synced after the
// rename. Their temporary files sit beside the target, named
// "<name>.pv<pid>-<n>" (the name cut to fit the system's limit on a name).
#include <QString>
#include <memory>

// A file the user made read-only (no write bit at all, or none this user
// has); a symbolic link answers for its file.
bool IsReadOnlyFile(const QString& AFileName);
// The process id in the name of a temporary file an atomic write leaves
// beside its target when its run is killed; 0 for any other name.
qint64 AtomicWriteOwner(const QString& AFileName);
// Keeps the file a name stands for (its links followed) under a temporary
// name beside it, so that the name can be written and later given back what
// it held: a second link to the same file, or a copy where the file system
// has no links. The kept file's name; empty when the name holds no file yet.
// EFileWriteError when the file cannot be kept.
QString KeepFileAside(const QString& AFileName);
// Gives the name (its links followed) the file KeepFileAside kept, and puts
// the change on the disc; false when it could not.
bool PutKeptFileBack(const QString& AKept, const QString& AFileName);

// Whether a file is the temporary file of an atomic write whose process no
// longer runs (a process still running keeps its own).
bool IsDeadWrite(const QString& AFileName);
// Removes the temporary files that atomic writes of ATarget (of its file,
// when it is a link) left beside it when their process died; the number
// removed.
int RemoveDeadWrites(const QString& ATarget);

class TTempOut;
// A whole file that another program writes (the disc writer's image): made
// empty under the temporary name of an atomic write of ATarget, it takes the
// target's place on Commit as an atomic write does (synced, renamed over the
// target's file, its folder synced). Unless committed it goes with the
// object. Both steps throw EFileWriteError.
class TAtomicFileOut {
 public:
  explicit TAtomicFileOut(const QString& ATarget);
  ~TAtomicFileOut();
  TAtomicFileOut(const TAtomicFileOut&) = delete;
  TAtomicFileOut& operator=(const TAtomicFileOut&) = delete;
  QString TempFileName() const;
  void Commit();

 private:
  std::unique_ptr<TTempOut> FOut;
};

namespace seams {
// The process id the temporary names carry. A test fixes one, so that the
// length of a name is known, and the count that follows it starts again
// from 1; 0 gives back this process's own id.
void SetWritePid(qint64 APid);
}  // namespace seams
