#include "platform/ProgramLocale.h"

namespace {
QLocale& current() {
  static QLocale locale(QLocale::English, QLocale::UnitedKingdom);
  return locale;
}
}  // namespace

QLocale ProgramLocale() { return current(); }

void SetProgramLocale(const QLocale& ALocale) { current() = ALocale; }

bool ProgramPlural(qint64 ACount) {
  if (current().language() == QLocale::French) return ACount > 1 || ACount < -1;
  return ACount != 1 && ACount != -1;
}
