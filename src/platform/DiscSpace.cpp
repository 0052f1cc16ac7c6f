/*
 * Measures free space through QStorageInfo on the folder's nearest existing ancestor, behind a
 * global seam that tests can replace and that falls back to the real one.
 */
#include "platform/DiscSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

qint64 TDiscSpaceSeam::FreeSpace(const QString& folder) {
  QString existing = QDir::cleanPath(QDir(folder).absolutePath());
  // Climbs to the parent until a path exists; the root is its own parent, which ends the loop.
  while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
    existing = QFileInfo(existing).absolutePath();
  const QStorageInfo storage(existing);
  if (!storage.isValid() || !storage.isReady()) return -1;
  return storage.bytesAvailable();
}

namespace seams {
namespace {
TDiscSpaceSeam gRealDiscSpace;
TDiscSpaceSeam* gDiscSpace = &gRealDiscSpace;
}  // namespace

TDiscSpaceSeam& DiscSpace() { return *gDiscSpace; }
void SetDiscSpace(TDiscSpaceSeam* s) { gDiscSpace = s ? s : &gRealDiscSpace; }
}  // namespace seams
