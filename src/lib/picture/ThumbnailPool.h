#pragma once
// The thread pool the thumbnail lists decode and make their thumbnails in,
// apart from the pool where a page reads its pictures (PageReadPool.h): a
// page never waits behind a list's thumbnails.
#include <functional>

class QThreadPool;

// The pool: one thread fewer than the processors, so that one stays free
// for the window and the page.
QThreadPool& ThumbnailPool();

// Runs AWork in ThumbnailPool on a thread of lowered scheduling priority:
// the page's reads and the window come first whenever they compete with
// the thumbnails for the processors.
void StartThumbnailWork(std::function<void()> AWork);
