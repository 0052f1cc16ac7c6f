#include "lib/picture/ThumbnailPool.h"

namespace {
// The niceness of the thumbnails ahead: a page read, the tiles on screen or
// the window, at the normal level, gets about nine tenths of a processor
// the two share.
constexpr int kThumbnailNice = 10;
}  // namespace

TWorkPool& ThumbnailPool() {
  // Freed at the program's end, once the work its lists told to stop has
  // ended.
  static TWorkPool pool(QStringLiteral("ThumbnailPool"), 0, kThumbnailNice);
  return pool;
}

TWorkPool& ShownThumbnailPool() {
  static TWorkPool pool(QStringLiteral("ShownThumbnails"), 0, 0);
  return pool;
}
