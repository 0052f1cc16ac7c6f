/*
 * Dates and plurals follow one locale: the source given to SetProgramLocaleSource, asked on every
 * call, else English (United Kingdom).
 */
#include "platform/ProgramLocale.h"

namespace {
std::function<QLocale()>& source() {
  static std::function<QLocale()> s;
  return s;
}
}  // namespace

QLocale ProgramLocale() {
  if (source()) return source()();
  return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

void SetProgramLocaleSource(std::function<QLocale()> ASource) { source() = std::move(ASource); }

QString ShortDateText(const QDate& ADate) {
  return ADate.isValid() ? ProgramLocale().toString(ADate, ShortDateFormat()) : QString();
}

QString ShortDateFormat() { return ProgramLocale().dateFormat(QLocale::ShortFormat); }

QString CaptionDateText(const QDate& ADate) { return ProgramLocale().toString(ADate, QStringLiteral("dd MMM yyyy")); }

bool ProgramPlural(qint64 ACount) {
  // In French only counts beyond ±1 are plural, so 0 is singular; elsewhere every count but 1 and
  // -1 is plural, 0 included.
  if (ProgramLocale().language() == QLocale::French) return ACount > 1 || ACount < -1;
  return ACount != 1 && ACount != -1;
}
