#include "lib/picture/PageReadPool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

QThreadPool& PageReadPool() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setObjectName(QStringLiteral("PageReadPool"));
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return true;
  }();
  (void)sized;
  return pool;
}
