#include "lib/picture/ThumbnailPool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The niceness of the thumbnail threads: a page read or the window, at the
// normal level, gets about nine tenths of a processor the two share.
constexpr int kThumbnailNice = 10;
}  // namespace

QThreadPool& ThumbnailPool() {
  // Freed at the program's end, once the work its lists told to stop has
  // ended.
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setObjectName(QStringLiteral("ThumbnailPool"));
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return true;
  }();
  (void)sized;
  return pool;
}

void StartThumbnailWork(std::function<void()> AWork) {
  ThumbnailPool().start([work = std::move(AWork)] {
    // Linux gives each thread its own niceness; raising it needs no right.
    thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), kThumbnailNice) == 0;
    (void)lowered;
    work();
  });
}
