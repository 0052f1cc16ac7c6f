#include "lib/picture/PageReadPool.h"

TWorkPool& PageReadPool() {
  static TWorkPool pool(QStringLiteral("PageReadPool"));
  return pool;
}
