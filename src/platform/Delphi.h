#pragma once
// Semantics of the original runtime that the program's rules are written in:
// trimming, ASCII case rules, rounding, date-times as day numbers and a
// format routine for dictionary texts that cannot crash on bad arguments.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

namespace delphi {

// Removes leading and trailing characters up to and including the blank (code <= 32).
QString Trim(const QString& s);
QString TrimRight(const QString& s);
QString TrimLeft(const QString& s);

// Upper-cases a..z only; every other character is kept.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
// Compares with a..z folded to A..Z only: < 0, 0 or > 0.
int CompareText(const QString& a, const QString& b);
bool SameText(const QString& a, const QString& b);

// Banker's rounding: halves go to the even neighbour.
qint64 Round(double v);
qint64 Trunc(double v);

// Date-times as days since 1899-12-30 with the time as the fraction of a day.
// An invalid QDateTime is 0, and 0 reads back as an invalid QDateTime (no date).
double DateTimeToDouble(const QDateTime& dt);
QDateTime DoubleToDateTime(double d);
// General float format with up to 15 significant digits and "." as separator.
QString FloatToStr(double v);
// Number read with "." or "," as decimal separator; ok = false on junk.
double StrToFloatDef(const QString& s, double def, bool* ok = nullptr);
int StrToIntDef(const QString& s, int def);

// "%s", "%d", "%x", "%%" formatting for texts from the dictionary: a missing
// argument formats as empty, a surplus argument is ignored, an unknown
// directive is written as it stands.
QString Format(const QString& fmt, const QVector<QVariant>& args);

}  // namespace delphi
