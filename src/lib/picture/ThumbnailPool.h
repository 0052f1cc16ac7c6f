#pragma once
// The pool the thumbnail lists decode and make their thumbnails in, apart
// from the pool where a page reads its pictures (PageReadPool.h): a page
// never waits behind a list's thumbnails.
#include "platform/BackgroundWork.h"

// One thread fewer than the processors, so that one stays free for the
// window and the page; its threads run at a lowered priority, so the page's
// reads and the window come first whenever they compete with the thumbnails
// for the processors.
TWorkPool& ThumbnailPool();
