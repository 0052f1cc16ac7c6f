#pragma once
#include <QString>

// A row changed on a connection and a thread of its own and held there,
// uncommitted, for AHoldMs before the change is committed: as the
// thumbnail writer holds a row it is rewriting. The constructor returns once
// the change is made; the destructor waits for the commit.
class THeldRowChange {
 public:
  THeldRowChange(const QString& fileName, const QString& change, int AHoldMs);
  ~THeldRowChange();
  THeldRowChange(const THeldRowChange&) = delete;
  THeldRowChange& operator=(const THeldRowChange&) = delete;
  // The change failed (the thread's error), empty when it was made.
  QString Error() const;

 private:
  struct TImpl;
  TImpl* F;
};
