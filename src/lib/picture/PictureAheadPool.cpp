#include "lib/picture/PictureAheadPool.h"

TWorkPool& PictureAheadPool() {
  // Never freed before the program's end, so that a decode let go by a
  // window that has closed ends by itself.
  static TWorkPool pool(QStringLiteral("PictureAhead"), 0, 0);
  return pool;
}
