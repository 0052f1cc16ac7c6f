#pragma once
// The pools the thumbnail lists decode and make their thumbnails in, apart
// from the pool where a page reads its pictures (PageReadPool.h): a page
// never waits behind a list's thumbnails.
#include "platform/BackgroundWork.h"

// The thumbnails ahead of what the list shows, which nobody waits for yet.
// One thread fewer than the processors, so that one stays free for the
// window and the page; its threads run at a lowered priority, so the page's
// reads, the tiles on screen and the window come first whenever they
// compete with them for the processors.
TWorkPool& ThumbnailPool();
// The thumbnails of the tiles on screen, which the user waits for: at the
// window's priority, so that other programs do not take their processors.
// As many threads as ThumbnailPool.
TWorkPool& ShownThumbnailPool();
