/*
 * Implements the runtime's rules on Qt types: trimming and case rules touch only codes up to 32
 * and the ASCII letters, rounding follows the current floating-point mode, and date-times convert
 * to and from day counts from a fixed day zero. Format reads its directives by hand, so a bad or
 * missing argument yields text and never an error.
 */
#include "platform/Delphi.h"

#include <cmath>

namespace delphi {

// Every control character counts as blank, not only the space.
static bool isBlank(QChar c) { return c.unicode() <= 32; }

QString Trim(const QString& s) {
  int b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

QString TrimRight(const QString& s) {
  int e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return s.left(e);
}

QString TrimLeft(const QString& s) {
  int b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return s.mid(b);
}

QString UpperCase(const QString& s) {
  QString r = s;
  // Letters are shifted by 32 only inside a..z, so an accented letter such as "ä" is left as it
  // is.
  for (QChar& c : r)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  return r;
}

QString LowerCase(const QString& s) {
  QString r = s;
  for (QChar& c : r)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return r;
}

// Returns the difference of the first unequal upper-cased code units, else of the lengths: "abc"
// against "ABD" gives 'C' - 'D' = -1, and "ab" against "ABC" gives 2 - 3 = -1.
int CompareText(const QString& a, const QString& b) {
  const QString ua = UpperCase(a), ub = UpperCase(b);
  const int n = std::min(ua.size(), ub.size());
  for (int i = 0; i < n; ++i)
    if (ua[i] != ub[i]) return int(ua[i].unicode()) - int(ub[i].unicode());
  return int(ua.size()) - int(ub.size());
}

bool SameText(const QString& a, const QString& b) { return CompareText(a, b) == 0; }

qint64 Round(double v) { return static_cast<qint64>(std::nearbyint(v)); }

qint64 Trunc(double v) { return static_cast<qint64>(std::trunc(v)); }

static const QDate kEpoch(1899, 12, 30);

double DateTimeToDouble(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  const qint64 days = kEpoch.daysTo(dt.date());
  const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
  // Before the epoch the fraction counts away from zero, as the day number does.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime DoubleToDateTime(double d) {
  if (d == 0) return QDateTime();
  // The whole part picks the day and the absolute fraction the time: -1.25 gives whole -1 and
  // fraction 0.25, which is 1899-12-29 at 06:00.
  const double whole = std::trunc(d);
  double frac = std::fabs(d - whole);
  qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
  QDate date = kEpoch.addDays(static_cast<qint64>(whole));
  // Rounding to milliseconds can reach a full day (0.9999999999 rounds to 86400000 ms), which
  // becomes midnight of the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    date = date.addDays(1);
  }
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString FloatToStr(double v) {
  // With 15 significant digits, 'g' switches to exponent form for very large or very small values:
  // 1e20 reads "1e+20" and then "1E+20".
  QString s = QString::number(v, 'g', 15);
  if (s.contains(QLatin1Char('e'))) {
    // The original writes the exponent as E+NN / E-NN.
    s = s.toUpper();
  }
  return s;
}

double StrToFloatDef(const QString& s, double def, bool* ok) {
  QString t = Trim(s);
  // A comma becomes the decimal point, so "3,5" reads as 3.5, while "1.234,5" turns into "1.234.5"
  // and falls back to def.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool good = false;
  const double v = t.toDouble(&good);
  if (ok) *ok = good;
  return good ? v : def;
}

int StrToIntDef(const QString& s, int def) {
  bool good = false;
  // Surrounding blanks are ignored (" 42 " gives 42); text that is not a number, or one too large
  // for an int, gives def.
  const int v = Trim(s).toInt(&good);
  return good ? v : def;
}

QString Format(const QString& fmt, const QVector<QVariant>& args) {
  QString out;
  int argi = 0;
  for (int i = 0; i < fmt.size(); ++i) {
    const QChar c = fmt[i];
    // A '%' that is the last character is copied as it stands.
    if (c != QLatin1Char('%') || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    // The letter is lowered, so "%S" and "%X" also work; "%%" is tested on the character as
    // written.
    const QChar d = fmt[i + 1].toLower();
    if (fmt[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
    } else if (d == QLatin1Char('s') || d == QLatin1Char('d') || d == QLatin1Char('x') ||
               d == QLatin1Char('u')) {
      if (argi < args.size()) {
        const QVariant& a = args[argi];
        // Written as upper-case hexadecimal of the 64-bit value: 255 becomes "FF".
        if (d == QLatin1Char('x'))
          out += QString::number(a.toLongLong(), 16).toUpper();
        else
          out += a.toString();
      }
      // The argument index moves on even when the argument is missing, so every later directive
      // comes out empty as well.
      ++argi;
      ++i;
    } else {
      // For an unknown directive only the '%' is written here; the next pass writes the letter, so
      // "%q" stays "%q".
      out += c;
    }
  }
  return out;
}

}  // namespace delphi
