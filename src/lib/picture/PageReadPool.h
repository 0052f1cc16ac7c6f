#pragma once
// The thread pool a page reads its pictures in. Not the application's
// global pool: Qt's own picture work (scaling, format conversions) splits
// itself over that one and waits for it, so the window drawing a page would
// wait behind the page's own reads.
class QThreadPool;

// One thread fewer than the processors, so that one stays free for the
// window building and drawing the page while its pictures are read.
QThreadPool& PageReadPool();
