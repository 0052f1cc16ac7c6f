#pragma once
// The room left on a disc, behind a seam of its own: a test gives a
// folder's disc the room it needs, whatever the disc it runs on holds.
#include <QString>

class TDiscSpaceSeam {
 public:
  virtual ~TDiscSpaceSeam() = default;
  // Bytes this user may still write on the disc that holds the folder (or
  // its nearest existing parent); -1 when the system cannot tell.
  virtual qint64 FreeSpace(const QString& folder);
};

namespace seams {
TDiscSpaceSeam& DiscSpace();
// Installs a replacement (not owned); nullptr restores the real disc.
void SetDiscSpace(TDiscSpaceSeam* s);
}  // namespace seams
