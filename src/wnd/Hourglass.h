#pragma once
// The hourglass while the main window works; the normal cursor comes back on
// every way out, or earlier through Restore (before a window is shown).
#include <QApplication>

class THourglass {
 public:
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { Restore(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
  void Restore() {
    if (FOn) QApplication::restoreOverrideCursor();
    FOn = false;
  }

 private:
  bool FOn = true;
};
