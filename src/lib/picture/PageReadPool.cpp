#include "lib/picture/PageReadPool.h"

TWorkPool& PageReadPool() {
  // At the window's priority: the user waits for the page being shown, and
  // other programs must not take its processor (the window is still
  // scheduled as one thread among its readers).
  static TWorkPool pool(QStringLiteral("PageReadPool"), 0, 0);
  return pool;
}
