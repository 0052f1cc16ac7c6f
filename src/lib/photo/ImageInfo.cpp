/*
 * Turns the EXIF and IPTC data of an image file into a name-sorted set of typed attributes (text,
 * number, code, date-time), each able to format its values for display. A format table is built
 * once from the reader's tag table, the type, picture and routine rows here and the GPS rows, and
 * gives each tag its descriptor, looked up by tag and upper-cased name. ReadImageInfo clears the
 * set and walks the reader's EXIF tags one value at a time through addEXIFValue, which makes an
 * attribute for value 0 and fills it for the later values. It then adds the IPTC data sets and
 * finally fills in the taken date and the CALC- attributes from what was read. Failures are
 * recorded as ERROR- attributes rather than thrown; number and date pictures are rendered by
 * FormatFloat and FormatDateTime.
 */
#include "lib/photo/ImageInfo.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "lib/photo/dIPTC.h"
#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"

using namespace imageinfo;

namespace {

// Fallback pictures for a descriptor whose picture is blank: numbers show up to three decimals and
// at least one integer digit, and dates show every part. X stands for an optional digit (see
// PrepareFormatStr).
const QString kNumberDefault = QStringLiteral("XXX,XXX,XX0.XXX");
const QString kDateDefault = QStringLiteral("YYYY-MM-DD HH:NN:SS");

// Type, picture and formatting routine of the tags that have one; every other
// tag of the reader's table is edtUnknown without picture.
struct TFormatRow {
  quint16 Tag;
  TEXIFDataType DataType;
  const char* Format;
  TFormatProc FormatProc;
};

// Double-quoted text prints as it stands, X is an optional digit, 0 is a digit that always prints,
// and a comma before the point asks for grouping. kVersion prints 2.2 as "V2.20".
const char* const kPixels = "XXX,XXX,XXX \"pixels\"";
const char* const kFNumber = "\"f/\"XXX,XXX,XXX.XX";
const char* const kMm = "XXX,XXX,XXX.XX \"mm\"";
const char* const kIso = "\"ISO\" XXX,XXX,XXX";
const char* const kVersion = "VX.00";
const char* const kCoeff = "XXX,XXX,XX0.000";

// Rows overlay the reader's table by tag number alone, so every reader entry with that tag gets
// this type, picture and routine. A null routine leaves the formatting to the attribute class, and
// an empty picture falls back to the defaults above.
const TFormatRow kFormatRows[] = {
    {0x0001, edtString, "", nullptr},
    {0x0002, edtNumber, kVersion, nullptr},
    {0x0100, edtNumber, kPixels, nullptr},
    {0x0101, edtNumber, kPixels, nullptr},
    {0x0102, edtNumber, "", nullptr},
    {0x0103, edtCode, "", nullptr},
    {0x0106, edtCode, "", nullptr},
    {0x010D, edtString, "", nullptr},
    {0x010E, edtString, "", nullptr},
    {0x010F, edtString, "", nullptr},
    {0x0110, edtString, "", nullptr},
    {0x0112, edtCode, "", nullptr},
    {0x0115, edtNumber, "", nullptr},
    {0x0116, edtNumber, "", nullptr},
    {0x011A, edtNumber, "", nullptr},
    {0x011B, edtNumber, "", nullptr},
    {0x011D, edtString, "", nullptr},
    {0x0128, edtCode, "", nullptr},
    {0x0131, edtString, "", nullptr},
    {0x0132, edtDateTime, "", nullptr},
    {0x013B, edtString, "", nullptr},
    {0x013C, edtString, "", nullptr},
    {0x014D, edtString, "", nullptr},
    {0x0151, edtString, "", nullptr},
    {0x0211, edtNumber, kCoeff, nullptr},
    {0x0213, edtCode, "", nullptr},
    {0x0301, edtNumber, kCoeff, nullptr},
    {0x0302, edtString, "", nullptr},
    {0x0320, edtString, "", nullptr},
    {0x1000, edtString, "", nullptr},
    {0x1001, edtNumber, kPixels, nullptr},
    {0x1002, edtNumber, kPixels, nullptr},
    {0x4746, edtNumber, "", nullptr},
    {0x4749, edtNumber, "", nullptr},
    {0x5010, edtNumber, "", nullptr},
    {0x5013, edtNumber, kPixels, nullptr},
    {0x5014, edtNumber, kPixels, nullptr},
    {0x5020, edtNumber, kPixels, nullptr},
    {0x5021, edtNumber, kPixels, nullptr},
    {0x5025, edtString, "", nullptr},
    {0x5026, edtString, "", nullptr},
    {0x5027, edtString, "", nullptr},
    {0x5032, edtString, "", nullptr},
    {0x5033, edtDateTime, "", nullptr},
    {0x5034, edtString, "", nullptr},
    {0x5037, edtNumber, kCoeff, nullptr},
    {0x503B, edtString, "", nullptr},
    {0x800D, edtString, "", nullptr},
    {0x828F, edtString, "", nullptr},
    {0x8298, edtString, "", nullptr},
    {0x829A, edtFractionReduced, "", FormatExposureTime},
    {0x829D, edtNumber, kFNumber, nullptr},
    {0x8822, edtCode, "", nullptr},
    {0x8824, edtString, "", nullptr},
    {0x8827, edtNumber, kIso, nullptr},
    {0x9000, edtNumber, kVersion, nullptr},
    {0x9003, edtDateTime, "", nullptr},
    {0x9004, edtDateTime, "", nullptr},
    {0x9102, edtFractionReduced, "", nullptr},
    {0x9201, edtFractionReduced, "", FormatExposureTime},
    {0x9202, edtNumber, kFNumber, nullptr},
    {0x9203, edtNumber, "", nullptr},
    {0x9204, edtFractionReduced, "", nullptr},
    {0x9205, edtNumber, "", nullptr},
    {0x9206, edtNumber, "XXX,XXX,XXX.XX \"m\"", nullptr},
    {0x9207, edtCode, "", nullptr},
    {0x9208, edtCode, "", nullptr},
    {0x9209, edtCode, "", nullptr},
    {0x920A, edtNumber, kMm, nullptr},
    {0x920E, edtNumber, "", nullptr},
    {0x920F, edtNumber, "", nullptr},
    {0x9210, edtCode, "", nullptr},
    {0x9212, edtString, "", nullptr},
    {0x9213, edtString, "", nullptr},
    {0x9215, edtNumber, kIso, nullptr},
    {0x9286, edtString, "", nullptr},
    {0x9290, edtNumber, "XXX,XXX,XXX", nullptr},
    {0x9291, edtNumber, "XXX,XXX,XXX", nullptr},
    {0x9292, edtNumber, "XXX,XXX,XXX", nullptr},
    {0x9C9B, edtString, "", nullptr},
    {0x9C9C, edtString, "", nullptr},
    {0x9C9D, edtString, "", nullptr},
    {0x9C9E, edtString, "", nullptr},
    {0x9C9F, edtString, "", nullptr},
    {0xA000, edtNumber, kVersion, nullptr},
    {0xA001, edtCode, "", nullptr},
    {0xA002, edtNumber, kPixels, nullptr},
    {0xA003, edtNumber, kPixels, nullptr},
    {0xA004, edtString, "", nullptr},
    {0xA20E, edtNumber, "", nullptr},
    {0xA20F, edtNumber, "", nullptr},
    {0xA210, edtCode, "", nullptr},
    {0xA215, edtNumber, kIso, nullptr},
    {0xA217, edtCode, "", nullptr},
    {0xA300, edtCode, "", nullptr},
    {0xA301, edtCode, "", nullptr},
    {0xA401, edtCode, "", nullptr},
    {0xA402, edtCode, "", nullptr},
    {0xA403, edtCode, "", nullptr},
    {0xA404, edtNumber, "", nullptr},
    {0xA405, edtNumber, kMm, nullptr},
    {0xA406, edtCode, "", nullptr},
    {0xA407, edtCode, "", nullptr},
    {0xA408, edtCode, "", nullptr},
    {0xA409, edtCode, "", nullptr},
    {0xA40A, edtCode, "", nullptr},
    {0xA40C, edtCode, "", nullptr},
    {0xA420, edtString, "", nullptr},
};

// Its tag number is its position in kGpsRows.
struct TGpsRow {
  const char* Name;
  TEXIFDataType DataType;
};

// GPS tags 0x00-0x1E, in tag order.
const TGpsRow kGpsRows[31] = {
    {"GPSVersionID", edtUnknown},       {"GPSLatitudeRef", edtString},      {"GPSLatitude", edtFractionAsIs},
    {"GPSLongitudeRef", edtString},     {"GPSLongitude", edtFractionAsIs},  {"GPSAltitudeRef", edtNumber},
    {"GPSAltitude", edtFractionAsIs},   {"GPSTimeStamp", edtFractionAsIs},  {"GPSSatellites", edtString},
    {"GPSStatus", edtString},           {"GPSMeasureMode", edtString},      {"GPSDOP", edtFractionAsIs},
    {"GPSSpeedRef", edtString},         {"GPSSpeed", edtNumber},            {"GPSTrackRef", edtString},
    {"GPSTrack", edtNumber},            {"GPSImgDirectionRef", edtString},  {"GPSImgDirection", edtNumber},
    {"GPSMapDatum", edtString},         {"GPSDestLatitudeRef", edtString},  {"GPSDestLatitude", edtFractionAsIs},
    {"GPSDestLongitudeRef", edtString}, {"GPSDestLongitude", edtFractionAsIs}, {"GPSDestBearingRef", edtString},
    {"GPSDestBearing", edtNumber},      {"GPSDestDistanceRef", edtString},  {"GPSDestDistance", edtNumber},
    {"GPSProcessingMethod", edtUnknown}, {"GPSAreaInformation", edtUnknown}, {"GPSDateStamp", edtString},
    {"GPSDifferential", edtNumber},
};

// The rows are never changed after construction, so descriptor pointers into them stay valid for
// the rest of the run.
struct TFormatTable {
  QVector<TEXIFFrmtDesc> rows;
  QHash<QPair<int, QString>, int> byKey;  // (tag, upper-cased name) -> first row
  // Appends, in order, one row per reader tag with the overlay applied, one "Unknown" text row,
  // and the 31 GPS rows with tags 0 to 30. GPS tag numbers may equal those of other rows, so byKey
  // keys on the name as well.
  TFormatTable() {
    QHash<int, const TFormatRow*> extra;
    // QHash::insert replaces, so if a tag appeared twice in kFormatRows only the last row would
    // count.
    for (const TFormatRow& r : kFormatRows) extra.insert(r.Tag, &r);
    const dEXIF::TTagEntry* tags = dEXIF::TagTable();
    for (int i = 0; i < dEXIF::TAG_TABLE_COUNT; ++i) {
      TEXIFFrmtDesc d;
      d.Tag = tags[i].Tag;
      d.Name = tags[i].Name;
      // value() gives nullptr for a tag with no overlay row, and the descriptor then keeps its
      // defaults.
      if (const TFormatRow* r = extra.value(d.Tag)) {
        d.DataType = r->DataType;
        d.Format = QString::fromUtf8(r->Format);
        d.FormatProc = r->FormatProc;
      }
      rows.append(d);
    }
    TEXIFFrmtDesc unknown;
    unknown.Name = QStringLiteral("Unknown");
    unknown.DataType = edtString;
    rows.append(unknown);
    for (int g = 0; g < 31; ++g) {
      TEXIFFrmtDesc d;
      d.Tag = quint16(g);
      d.Name = QString::fromLatin1(kGpsRows[g].Name);
      d.DataType = kGpsRows[g].DataType;
      rows.append(d);
    }
    // Only the first row of each (tag, name) pair is indexed, so a later duplicate is never
    // returned by FindFormatDesc.
    for (int i = 0; i < rows.size(); ++i) {
      const auto key = qMakePair(int(rows[i].Tag), delphi::UpperCase(rows[i].Name));
      if (!byKey.contains(key)) byKey.insert(key, i);
    }
  }
};

// Built on first use; C++ constructs a function-local static once, even when several threads reach
// it together.
const TFormatTable& formatTable() {
  static const TFormatTable table;
  return table;
}

// The list's order: ASCII letters compared as capitals, as the runtime's
// CompareText does, without building upper-cased copies on every step.
int compareNames(const QString& A, const QString& B) {
  // Only a to z are folded; every other character compares by code unit. When one name is a prefix
  // of the other, the shorter sorts first: "EXIF-F" comes before "exif-fnumber".
  const int n = std::min(A.size(), B.size());
  for (int i = 0; i < n; ++i) {
    ushort a = A[i].unicode(), b = B[i].unicode();
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return int(a) - int(b);
  }
  return int(A.size()) - int(B.size());
}

// describeCurrentException turns these into "ERangeError : Range check error" and the like for
// error attributes.
EPhotoError RangeError() { return EPhotoError(QStringLiteral("ERangeError"), QStringLiteral("Range check error")); }

EPhotoError InvalidCast() {
  return EPhotoError(QStringLiteral("EInvalidCast"), QStringLiteral("Invalid class typecast"));
}

// Class name + " : " + message of the exception being handled.
QString describeCurrentException() {
  // Call only from inside a catch handler: the bare throw rethrows the exception being handled,
  // and with none active C++ calls std::terminate.
  try {
    throw;
  } catch (const EPhotoError& e) {
    return e.ClassName() + QStringLiteral(" : ") + e.Message();
  } catch (const std::bad_alloc&) {
    return QStringLiteral("EOutOfMemory : Out of memory");
  } catch (const std::exception& e) {
    return QStringLiteral("Exception : ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Exception : unknown failure");
  }
}

// The attribute of class T for a tag: the one found for an earlier value, or
// a new one.
template <class T>
T* ensureAttribute(TImageAttribute* AFound, std::unique_ptr<TImageAttribute>& ANew, const QString& AName,
                   int ATagId, int AValueCount, const TEXIFFrmtDesc* ADesc) {
  // A value after the first reuses the attribute found by name and tag. If that attribute is of
  // another class, InvalidCast is thrown, and the caller's catch records it.
  if (AFound) {
    T* t = dynamic_cast<T*>(AFound);
    if (!t) throw InvalidCast();
    return t;
  }
  // ANew owns the new attribute at once, so it is freed if a later step throws; the caller decides
  // whether to release it into the set.
  auto* t = new T(AName, ATagId, AValueCount, ADesc);
  ANew.reset(t);
  return t;
}

}  // namespace

// Counts every row: the reader's tags, the Unknown row and the 31 GPS rows.
int HG_TAG_CNT() { return formatTable().rows.size(); }

// The rows are contiguous, so this pointer together with HG_TAG_CNT lets a caller walk every
// descriptor.
const TEXIFFrmtDesc* HG_DEFAULT_FRMT() { return formatTable().rows.constData(); }

// The tag must match exactly; the name matches in any case because it is upper-cased both when
// indexed and here. Gives nullptr for an unknown pair.
const TEXIFFrmtDesc* FindFormatDesc(int ATag, const QString& AName) {
  const TFormatTable& t = formatTable();
  const auto it = t.byKey.constFind(qMakePair(ATag, delphi::UpperCase(AName)));
  return it == t.byKey.constEnd() ? nullptr : &t.rows[*it];
}

// ---------------------------------------------------------------- formatting

namespace imageinfo {

namespace {

// A number picture taken apart once: the attribute model formats many values
// with the same picture in a row.
struct TNumberPicture {
  // Literal covers quoted text and any non-placeholder character; # and 0 are Digit, '.' is Point
  // and ',' is Comma.
  enum Kind { Literal, Digit, Point, Comma };
  struct Token {
    Kind kind;
    QChar c;  // the literal character or the placeholder
  };
  QString source;
  QVector<Token> tokens;
  // decCount counts the digit placeholders after the point; minInt and minDec are the integer and
  // decimal digits always printed; grouping is set by a comma before the point.
  int decCount = 0, minInt = 0, minDec = 0;
  bool grouping = false;

  // A double or single quote opens literal text that only the same quote closes; an unclosed quote
  // runs to the end of the picture.
  explicit TNumberPicture(const QString& AFormat) : source(AFormat) {
    QChar quote;
    for (const QChar c : AFormat) {
      if (!quote.isNull()) {
        if (c == quote)
          quote = QChar();
        else
          tokens.append({Literal, c});
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        quote = c;
      } else if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
        tokens.append({Digit, c});
      } else if (c == QLatin1Char('.')) {
        tokens.append({Point, c});
      } else if (c == QLatin1Char(',')) {
        tokens.append({Comma, c});
      } else {
        tokens.append({Literal, c});
      }
    }
    // Only the first point counts, and commas after it are ignored. Example "###,###,##0.#0#":
    // nine integer places with the first 0 at position 8 give minInt 1, and the last decimal 0 at
    // position 1 gives minDec 2.
    int intCount = 0, firstIntZero = -1, lastDecZero = -1;
    bool afterPoint = false;
    for (const Token& t : tokens) {
      if (t.kind == Point && !afterPoint) {
        afterPoint = true;
      } else if (t.kind == Comma && !afterPoint) {
        grouping = true;
      } else if (t.kind == Digit) {
        const bool zero = t.c == QLatin1Char('0');
        if (afterPoint) {
          if (zero) lastDecZero = decCount;
          ++decCount;
        } else {
          if (zero && firstIntZero < 0) firstIntZero = intCount;
          ++intCount;
        }
      }
    }
    // A 0 forces every integer place to its right as well, so "#0#" always prints two integer
    // digits.
    minInt = firstIntZero < 0 ? 0 : intCount - firstIntZero;
    // Likewise a 0 forces every decimal place to its left.
    minDec = lastDecZero + 1;
  }
};

// Only the last picture is kept, per thread; the reference stays valid until this thread asks for
// a different picture.
const TNumberPicture& numberPicture(const QString& AFormat) {
  thread_local std::unique_ptr<TNumberPicture> last;
  if (!last || last->source != AFormat) last = std::make_unique<TNumberPicture>(AFormat);
  return *last;
}

}  // namespace

// Rounds to the picture's decimal places, drops the optional zeros, and then walks the tokens.
// Literals print in place, all integer digits print at the first placeholder or point, and each
// decimal placeholder prints one kept decimal. Example, "###,###,##0.###" in an English locale:
// 1234.5 becomes "1234.500" and then "1,234.5".
QString FormatFloat(const QString& AFormat, double AValue) {
  if (std::isnan(AValue)) return QStringLiteral("NAN");
  if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

  const TNumberPicture& picture = numberPicture(AFormat);
  using Token = TNumberPicture::Token;
  const int decCount = picture.decCount, minInt = picture.minInt, minDec = picture.minDec;
  const bool grouping = picture.grouping;
  // QString::number rounds the magnitude; the sign is added back in front of the output.
  const QString fixed = QString::number(std::fabs(AValue), 'f', decCount);
  const int dot = fixed.indexOf(QLatin1Char('.'));
  QString intDigits = dot < 0 ? fixed : fixed.left(dot);
  QString decDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
  while (intDigits.startsWith(QLatin1Char('0'))) intDigits.remove(0, 1);
  while (decDigits.size() > minDec && decDigits.endsWith(QLatin1Char('0'))) decDigits.chop(1);
  // True when the rounded value has no nonzero digit, so -0.0001 with the default picture prints
  // "0", not "-0".
  bool allZero = true;
  for (const QChar c : fixed)
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) allZero = false;
  while (intDigits.size() < minInt) intDigits.prepend(QLatin1Char('0'));

  const QLocale locale = ProgramLocale();
  // Separators go every three digits from the right, after the zero padding: "1234567" becomes
  // "1,234,567" in an English locale.
  if (grouping && intDigits.size() > 3) {
    const QString sep = locale.groupSeparator();
    for (int i = intDigits.size() - 3; i > 0; i -= 3) intDigits.insert(i, sep);
  }

  QString out;
  // The sign goes before everything, leading literals included: -2 with "\"f/\"#" gives "-f/2".
  if (AValue < 0 && !allZero) out += QLatin1Char('-');
  bool intDone = false, pointDone = false;
  int decUsed = 0;
  for (const Token& t : picture.tokens) {
    switch (t.kind) {
      case TNumberPicture::Literal:
        out += t.c;
        break;
      // intDigits is already grouped, so comma tokens print nothing.
      case TNumberPicture::Comma:
        break;
      case TNumberPicture::Point:
        // The point prints only when a decimal survives: 3.0 with "#.##" gives "3", not "3.".
        if (!intDone) {
          out += intDigits;
          intDone = true;
        }
        if (!pointDone && !decDigits.isEmpty()) out += locale.decimalPoint();
        pointDone = true;
        break;
      case TNumberPicture::Digit:
        if (!pointDone) {
          if (!intDone) {
            out += intDigits;
            intDone = true;
          }
        } else if (decUsed < decDigits.size()) {
          out += decDigits[decUsed++];
        }
        break;
    }
  }
  // A picture with no placeholder or point still shows the number, after its literals.
  if (!intDone) out += intDigits;
  return out;
}

// Tokens match in any case: YYYY, YY, MM (always the month), DD, HH, NN (minutes) and SS, each
// zero-padded. Quoted text is copied without its quotes, and any other character is copied as it
// stands.
QString FormatDateTime(const QString& AFormat, double ADateTime) {
  const QDateTime dt = delphi::DoubleToDateTime(ADateTime);
  const QDate d = dt.date();
  const QTime t = dt.time();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  QString out;
  const QString up = delphi::UpperCase(AFormat);
  int i = 0;
  while (i < AFormat.size()) {
    const QChar c = AFormat[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // An unclosed quote copies the rest of the picture.
      const int end = AFormat.indexOf(c, i + 1);
      const int stop = end < 0 ? AFormat.size() : end;
      out += AFormat.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    auto at = [&](const char* token) { return up.mid(i).startsWith(QLatin1String(token)); };
    // YYYY is tried before YY, so four Ys give one four-digit year rather than two two-digit
    // years.
    if (at("YYYY")) {
      out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
      i += 4;
    } else if (at("YY")) {
      out += two(d.year() % 100);
      i += 2;
    } else if (at("MM")) {
      out += two(d.month());
      i += 2;
    } else if (at("DD")) {
      out += two(d.day());
      i += 2;
    } else if (at("HH")) {
      out += two(t.hour());
      i += 2;
    } else if (at("NN")) {
      out += two(t.minute());
      i += 2;
    } else if (at("SS")) {
      out += two(t.second());
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Reads six numbers split at spaces and colons, as in "YYYY:MM:DD HH:MM:SS", and a part that is
// not a number counts as 0. Any other number of parts, a year outside 1 to 9999, or an impossible
// date or time gives 0, which the date attributes treat as no date. "0000:00:00 00:00:00"
// therefore gives 0.
double EXIFDateStrToDateTime(const QString& AText) {
  QStringList parts;
  QString part;
  for (const QChar c : AText) {
    if (c == QLatin1Char(' ') || c == QLatin1Char(':')) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  parts << part;
  if (parts.size() != 6) return 0;
  int v[6];
  for (int i = 0; i < 6; ++i) v[i] = delphi::StrToIntDef(parts[i], 0);
  const QDate date(v[0], v[1], v[2]);
  const QTime time(v[3], v[4], v[5]);
  if (v[0] < 1 || v[0] > 9999 || !date.isValid() || !time.isValid()) return 0;
  return delphi::DateTimeToDouble(QDateTime(date, time));
}

// Works on the magnitudes as unsigned values, so INT64_MIN has a magnitude; a result of 2^63 is
// clamped to INT64_MAX. The result is negative when exactly one argument is: SafeGCD(10, -4) = -2,
// so dividing both terms moves the sign to the numerator, giving -5/2. SafeGCD(0, 0) = 0.
qint64 SafeGCD(qint64 A, qint64 B) {
  quint64 a = A < 0 ? 0 - quint64(A) : quint64(A);
  quint64 b = B < 0 ? 0 - quint64(B) : quint64(B);
  while (b != 0) {
    const quint64 r = a % b;
    a = b;
    b = r;
  }
  const qint64 g = a > quint64(INT64_MAX) ? INT64_MAX : qint64(a);
  return (A < 0) != (B < 0) ? -g : g;
}

// An exposure under a second is shown as its reciprocal: 0.004 with the default picture gives
// "1/250 s". One second or more, 0 and non-finite values are shown as they stand, so 2.5 gives
// "2.5 s". Reads the float value, so any stored fraction is ignored.
QString FormatExposureTime(const TImageAttribute* AAttribute, int AValueIndex, const QString& AFormat) {
  const double v = AAttribute->GetAsFloat(AValueIndex);
  // An exposure of 0 has no reciprocal; it is shown as it stands.
  if (v >= 1 || v == 0 || !std::isfinite(v)) return FormatFloat(AFormat, v) + QStringLiteral(" s");
  return QStringLiteral("1/") + FormatFloat(AFormat, 1 / v) + QStringLiteral(" s");
}

}  // namespace imageinfo

// ---------------------------------------------------------------- attributes

TImageAttribute::TImageAttribute(const QString& ATagName, int ATagID, int AValueCount,
                                 const TEXIFFrmtDesc* AFormatDesc)
    : fName(ATagName), fTagId(ATagID), fDefaultFormat(AFormatDesc), fValueCount(std::max(0, AValueCount)) {}

// Every per-value accessor checks here first; an index outside 0 to count-1 raises ERangeError.
void TImageAttribute::checkIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= fValueCount) throw RangeError();
}

template <class F>
QString TImageAttribute::joinValues(int AValueIndex, F AOne) const {
  if (AValueIndex >= 0) {
    checkIndex(AValueIndex);
    return AOne(AValueIndex);
  }
  QStringList parts;
  for (int i = 0; i < fValueCount; ++i) parts << AOne(i);
  return parts.join(QStringLiteral(", "));
}

// Classes that have no float reading throw here; the number class overrides this.
double TImageAttribute::GetAsFloat(int) const {
  throw EImageInfoException(QStringLiteral("TImageAttribute.GetAsFloat : Value cannot be accessed as float"));
}

// Any class that cannot give a float fails with the integer message instead. A value that is not
// finite or lies outside the qint32 range also fails, checked before rounding.
qint32 TImageAttribute::GetAsInteger(int AIndex) const {
  const QString failure = QStringLiteral("TImageAttribute.GetAsInteger : Value cannot be accessed as integer");
  double v = 0;
  try {
    v = GetAsFloat(AIndex);
  } catch (const EImageInfoException&) {
    throw EImageInfoException(failure);
  }
  if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) throw EImageInfoException(failure);
  return qint32(delphi::Round(v));
}

// Ignores the index and formats every value, joined, with the default picture.
QString TImageAttribute::GetAsString(int) const { return FormatValue(QString(), -1); }

double TImageAttribute::GetAsDateTime(int) const {
  throw EImageInfoException(
      QStringLiteral("TImageAttribute.GetAsDateTime : Value cannot be accessed as datetime"));
}

// Uses the descriptor's picture unless it is blank; otherwise the date default for date attributes
// and the number default for all others.
QString TImageAttribute::GetDefaultFormatStr() const {
  if (fDefaultFormat && !delphi::Trim(fDefaultFormat->Format).isEmpty()) return fDefaultFormat->Format;
  return DataType() == edtDateTime ? kDateDefault : kNumberDefault;
}

// Turns X and x outside quotes into #, for FormatFloat: "XXX,XXX,XXX \"pixels\"" becomes
// "###,###,### \"pixels\"", and the x of "pixels" stays because it is quoted. Either quote
// character toggles the quoted state.
QString TImageAttribute::PrepareFormatStr(const QString& AFormat) const {
  QString f = delphi::Trim(AFormat).isEmpty() ? GetDefaultFormatStr() : AFormat;
  bool quoted = false;
  for (QChar& c : f) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
      quoted = !quoted;
    else if (!quoted && (c == QLatin1Char('X') || c == QLatin1Char('x')))
      c = QLatin1Char('#');
  }
  return f;
}

// String

TImageAttributeString::TImageAttributeString(const QString& ATagName, int ATagID, int AValueCount,
                                             const TEXIFFrmtDesc* AFormatDesc)
    : TImageAttribute(ATagName, ATagID, AValueCount, AFormatDesc), fValues(fValueCount) {}

// Trims, then drops one pair of enclosing quotes of either kind (they need not match) when no
// quote is left inside, and trims again. "' abc '" becomes "abc"; "'a'b'" is only trimmed.
QString TImageAttributeString::CleanupValue(const QString& AValue) {
  const QString t = delphi::Trim(AValue);
  auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
  if (t.size() >= 2 && isQuote(t.front()) && isQuote(t.back())) {
    const QString inner = t.mid(1, t.size() - 2);
    if (!inner.contains(QLatin1Char('"')) && !inner.contains(QLatin1Char('\''))) return delphi::Trim(inner);
  }
  return t;
}

void TImageAttributeString::SetValue(int AIndex, const QString& AValue) {
  checkIndex(AIndex);
  fValues[AIndex] = CleanupValue(AValue);
}

// The picture is ignored. Line breaks become ", " and NUL characters are removed.
QString TImageAttributeString::FormatValue(const QString&, int AValueIndex) const {
  return joinValues(AValueIndex, [this](int i) {
    QString v = fValues[i];
    v.replace(QLatin1String("\r\n"), QLatin1String(", "));
    v.remove(QChar(0));
    return v;
  });
}

// Number

TImageAttributeNumber::TImageAttributeNumber(const QString& ATagName, int ATagID, int AValueCount,
                                             const TEXIFFrmtDesc* AFormatDesc)
    : TImageAttribute(ATagName, ATagID, AValueCount, AFormatDesc),
      fValues(fValueCount),
      fNumerators(fValueCount),
      fDenominators(fValueCount),
      fIsFraction(fValueCount) {}

// Gives the quotient even for a fraction: 1/250 reads 0.004.
double TImageAttributeNumber::GetAsFloat(int AIndex) const {
  checkIndex(AIndex);
  return fValues[AIndex];
}

// A plain value clears the fraction flag; any stored numerator and denominator stay but are no
// longer shown.
void TImageAttributeNumber::SetValue(int AIndex, double AValue) {
  checkIndex(AIndex);
  fValues[AIndex] = AValue;
  fIsFraction[AIndex] = false;
}

// Keeps the raw terms and their quotient, which is 0 for a zero denominator. Only the two fraction
// types can show a fraction, and only when the denominator does not divide the numerator: 10/1 and
// 20/10 show as numbers, 1/250 as a fraction. edtFractionReduced also divides by the GCD, so 10/20
// becomes 1/2, while edtFractionAsIs keeps 10/20.
void TImageAttributeNumber::SetValue(int AIndex, qint64 ANumerator, qint64 ADenominator) {
  checkIndex(AIndex);
  fNumerators[AIndex] = ANumerator;
  fDenominators[AIndex] = ADenominator;
  fValues[AIndex] = ADenominator == 0 ? 0 : double(ANumerator) / double(ADenominator);
  fIsFraction[AIndex] = false;
  const TEXIFDataType type = DataType();
  if (type != edtFractionAsIs && type != edtFractionReduced) return;
  const qint64 g = SafeGCD(ANumerator, ADenominator);
  if (std::llabs(ADenominator) != std::llabs(g)) fIsFraction[AIndex] = true;
  // Dividing by ±1 would change nothing; g is 0 only when both terms are 0.
  if (type == edtFractionReduced && (g < -1 || g > 1)) {
    fNumerators[AIndex] = ANumerator / g;
    fDenominators[AIndex] = ADenominator / g;
  }
}

bool TImageAttributeNumber::IsFraction(int AIndex) const {
  checkIndex(AIndex);
  return fIsFraction[AIndex];
}

qint64 TImageAttributeNumber::Numerator(int AIndex) const {
  checkIndex(AIndex);
  return fNumerators[AIndex];
}

qint64 TImageAttributeNumber::Denominator(int AIndex) const {
  checkIndex(AIndex);
  return fDenominators[AIndex];
}

// The picture is prepared once for all values. A descriptor routine, such as the exposure-time
// one, takes over completely. Otherwise a fraction prints each term with the picture, as "1/250",
// and any other value prints its quotient.
QString TImageAttributeNumber::FormatValue(const QString& AFormat, int AValueIndex) const {
  const QString format = PrepareFormatStr(AFormat);
  return joinValues(AValueIndex, [&](int i) {
    if (fDefaultFormat && fDefaultFormat->FormatProc) return fDefaultFormat->FormatProc(this, i, format);
    if (fIsFraction[i])
      return FormatFloat(format, double(fNumerators[i])) + QLatin1Char('/') +
             FormatFloat(format, double(fDenominators[i]));
    return FormatFloat(format, fValues[i]);
  });
}

// Code

TImageAttributeCode::TImageAttributeCode(const QString& ATagName, int ATagID, int AValueCount,
                                         const TEXIFFrmtDesc* AFormatDesc)
    : TImageAttribute(ATagName, ATagID, AValueCount, AFormatDesc), fValues(fValueCount), fCodes(fValueCount) {}

// Returns the stored code directly, not through GetAsFloat.
qint32 TImageAttributeCode::GetAsInteger(int AIndex) const {
  checkIndex(AIndex);
  return fValues[AIndex];
}

void TImageAttributeCode::SetValue(int AIndex, qint32 ACode, const QString& AText) {
  checkIndex(AIndex);
  fValues[AIndex] = ACode;
  fCodes[AIndex] = AText;
}

// A non-blank picture is a comma-separated list of "code:text" pairs; the first pair whose code
// matches gives its text, untrimmed. "1:Auto,2:Manual" with code 2 gives "Manual". A blank
// picture, a blank text, an unreadable code or no match falls back to the reader's text.
QString TImageAttributeCode::FormatValue(const QString& AFormat, int AValueIndex) const {
  const bool blank = delphi::Trim(AFormat).isEmpty();
  const QStringList pairs = AFormat.split(QLatin1Char(','));
  return joinValues(AValueIndex, [&](int i) {
    if (blank) return fCodes[i];
    for (const QString& pair : pairs) {
      const QStringList parts = pair.split(QLatin1Char(':'));
      bool ok = false;
      const int code = delphi::Trim(parts[0]).toInt(&ok);
      if (!ok || code != fValues[i]) continue;
      const QString text = parts.size() > 1 ? parts[1] : QString();
      return delphi::Trim(text).isEmpty() ? fCodes[i] : text;
    }
    return fCodes[i];
  });
}

// Date-time

TImageAttrbuteDateTime::TImageAttrbuteDateTime(const QString& ATagName, int ATagID, int AValueCount,
                                               const TEXIFFrmtDesc* AFormatDesc)
    : TImageAttribute(ATagName, ATagID, AValueCount, AFormatDesc), fValues(fValueCount) {}

double TImageAttrbuteDateTime::GetAsDateTime(int AIndex) const {
  checkIndex(AIndex);
  return fValues[AIndex];
}

void TImageAttrbuteDateTime::SetValue(int AIndex, double AValue) {
  checkIndex(AIndex);
  fValues[AIndex] = AValue;
}

// A value of 0 means no date and prints as empty.
QString TImageAttrbuteDateTime::FormatValue(const QString& AFormat, int AValueIndex) const {
  const QString format = PrepareFormatStr(AFormat);
  return joinValues(AValueIndex,
                    [&](int i) { return fValues[i] == 0 ? QString() : FormatDateTime(format, fValues[i]); });
}

// ---------------------------------------------------------------- the set

TImageInfo::~TImageInfo() { ClearAttributes(); }

// The set owns its attributes; the destructor also deletes them through this method.
void TImageInfo::ClearAttributes() {
  qDeleteAll(fAttributes);
  fAttributes.clear();
}

// Binary search for the first attribute whose name is not less than AName under compareNames.
int TImageInfo::lowerBound(const QString& AName) const {
  int lo = 0, hi = fAttributes.size();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (compareNames(fAttributes[mid]->Name(), AName) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void TImageInfo::AddAttribute(TImageAttribute* AAttribute) {
  // Before every attribute of an equal name, so that a lookup by name finds
  // the one added last.
  fAttributes.insert(lowerBound(AAttribute->Name()), AAttribute);
}

// Upper-cases the query and scans the run of names equal to it ignoring ASCII case. With ATagId
// negative, the first name in that run wins, which is the one added last. Otherwise both the tag
// id and the exact upper-case name must match.
bool TImageInfo::FindAttribute(const QString& ATagName, TImageAttribute*& AAttribute, int ATagId) const {
  AAttribute = nullptr;
  const QString name = delphi::UpperCase(ATagName);
  // Every name equal to the upper-cased one sits in the run of names that
  // compare equal ignoring case, so both searches start there.
  for (int i = lowerBound(name); i < fAttributes.size(); ++i) {
    TImageAttribute* a = fAttributes[i];
    if (compareNames(a->Name(), name) != 0) break;
    if (ATagId < 0 || (a->TagId() == ATagId && a->Name() == name)) {
      AAttribute = a;
      return true;
    }
  }
  return false;
}

// Replaces every character but ASCII letters and digits with '-' and leaves the case alone:
// "ERROR-TImageInfo.AddEXIFTag" becomes "ERROR-TImageInfo-AddEXIFTag".
QString TImageInfo::MakeCleanAttributeName(const QString& AAttribName) {
  QString s = AAttribName;
  for (QChar& c : s) {
    const ushort u = c.unicode();
    const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    if (!keep) c = QLatin1Char('-');
  }
  return s;
}

// Each error becomes a single-value text with tag id -1. Errors of the same context all stay, and
// a lookup by name finds the latest.
void TImageInfo::AddErrorTag(const QString& AContext, const QString& AErrorMessage) {
  auto* a = new TImageAttributeString(MakeCleanAttributeName(QStringLiteral("ERROR-") + AContext), -1, 1, nullptr);
  // Owned here until AddAttribute takes it, so a throw from SetValue frees it.
  std::unique_ptr<TImageAttribute> own(a);
  a->SetValue(0, AErrorMessage);
  AddAttribute(own.release());
}

void TImageInfo::AddIPTCTag(const QString& ATagName, const QString& AValue) {
  // Upper-casing comes before cleaning, so "Object Name" and "object name" both become
  // IPTC-OBJECT-NAME.
  const QString name = MakeCleanAttributeName(QStringLiteral("IPTC-") + delphi::UpperCase(ATagName));
  TImageAttribute* existing = nullptr;
  if (FindAttribute(name, existing, -1)) return;  // the first data set of a name wins
  auto* a = new TImageAttributeString(name, -1, 1, nullptr);
  std::unique_ptr<TImageAttribute> own(a);
  a->SetValue(0, AValue);
  AddAttribute(own.release());
}

// Builds "EXIF-", then the descriptor's prefix and a '-' when it has one, then the upper-cased tag
// name, all cleaned: a name "Ab.c" with no prefix gives "EXIF-AB-C". Answers false when no
// descriptor exists.
bool TImageInfo::describeEXIFTag(const dEXIF::TTagEntry& AEXIFTag, const TEXIFFrmtDesc*& ADesc,
                                 QString& AName) const {
  ADesc = FindFormatDesc(AEXIFTag.Tag, AEXIFTag.Name);
  if (!ADesc) return false;
  AName = QStringLiteral("EXIF-");
  if (!ADesc->Prefix.isEmpty()) AName += ADesc->Prefix + QLatin1Char('-');
  AName = MakeCleanAttributeName(AName + delphi::UpperCase(AEXIFTag.Name));
  return true;
}

// Skips tag 0; a tag with no descriptor records an error attribute for this value instead of
// storing it.
void TImageInfo::AddEXIFTag(dEXIF::TimgData& AEXIFObj, const dEXIF::TTagEntry& AEXIFTag, int AValueIndex,
                            int AValueCount) {
  if (AEXIFTag.Tag == 0) return;
  const TEXIFFrmtDesc* desc = nullptr;
  QString name;
  if (!describeEXIFTag(AEXIFTag, desc, name)) {
    AddErrorTag(QStringLiteral("TImageInfo.AddEXIFTag"), QStringLiteral("Format descriptor for tag ") +
                                                             delphi::UpperCase(AEXIFTag.Name) +
                                                             QStringLiteral(" not found"));
    return;
  }
  addEXIFValue(AEXIFObj, AEXIFTag, AValueIndex, AValueCount, desc, name);
}

// Value 0 makes an attribute of the class its data type and format call for. Each later value is
// written at its own index into the attribute found by name and tag.
void TImageInfo::addEXIFValue(dEXIF::TimgData& AEXIFObj, const dEXIF::TTagEntry& AEXIFTag, int AValueIndex,
                              int AValueCount, const TEXIFFrmtDesc* desc, const QString& name) {
  using namespace dEXIF;
  if (!AEXIFObj.ExifObj) return;
  const dEXIF::TImageInfo& reader = *AEXIFObj.ExifObj;

  TImageAttribute* found = nullptr;
  // Value 0 never looks anything up, so a tag met twice gives two attributes of the same name.
  if (AValueIndex > 0) FindAttribute(name, found, AEXIFTag.Tag);
  std::unique_ptr<TImageAttribute> made;

  const int format = AEXIFTag.TType;
  const int size = BytesPerFormat(format);
  // An undefined-format tag keeps all its bytes as one value. Any other format takes its value's
  // own slice: value 2 of a 2-byte format is bytes 4 and 5.
  const QByteArray raw = format == FMT_UNDEFINED ? AEXIFTag.Raw : AEXIFTag.Raw.mid(AValueIndex * size, size);
  const int n = AValueIndex;
  const int tag = AEXIFTag.Tag;
  // Numerator and denominator of an APEX value.
  auto apex = [&](double& AExponent) {
    // The numerator comes from the first four bytes and the denominator from the next four, both
    // through the reader's CvtInt. A zero denominator answers false and leaves AExponent
    // unchanged.
    const qint32 den = reader.CvtInt(raw.mid(4, 4));
    if (den == 0) return false;
    AExponent = double(reader.CvtInt(raw.left(4))) / den;
    return true;
  };
  // A non-finite result from an extreme exponent is stored as 0.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };

  // Dates always go to index 0, parsed from the reader's text.
  if (desc->DataType == edtDateTime) {
    ensureAttribute<TImageAttrbuteDateTime>(found, made, name, tag, AValueCount, desc)
        ->SetValue(0, EXIFDateStrToDateTime(AEXIFTag.Data));
  } else if (name == QLatin1String("EXIF-APERTUREVALUE")) {
    // The APEX aperture value as an f-number; a zero denominator gives 0.
    double e = 0;
    // f-number = sqrt(2)^APEX, so an APEX value of 4 gives 4. Stored as a single value whatever
    // the tag's count.
    const double v = apex(e) ? finite(std::pow(std::sqrt(2.0), e)) : 0;
    ensureAttribute<TImageAttributeNumber>(found, made, name, tag, 1, desc)->SetValue(0, v);
  } else if (name == QLatin1String("EXIF-SHUTTERSPEEDVALUE")) {
    // The APEX shutter speed as seconds; a zero denominator gives 0.
    double e = 0;
    // seconds = 1 / 2^APEX, so an APEX value of 8 gives 0.00390625, which FormatExposureTime shows
    // as "1/256 s".
    const double v = apex(e) ? finite(1 / std::pow(2.0, e)) : 0;
    ensureAttribute<TImageAttributeNumber>(found, made, name, tag, 1, desc)->SetValue(0, v);
  } else if (AEXIFTag.CallBack) {
    // A tag the reader decodes itself keeps the reader's text, whatever its format.
    ensureAttribute<TImageAttributeString>(found, made, name, tag, AValueCount, desc)->SetValue(n, AEXIFTag.Data);
  } else if (format == FMT_STRING || format == 0 || format > 12) {
    ensureAttribute<TImageAttributeString>(found, made, name, tag, AValueCount, desc)->SetValue(n, AEXIFTag.Data);
  } else if (format == FMT_URATIONAL || format == FMT_SRATIONAL) {
    // The terms are kept so that SetValue can decide whether to show a fraction.
    ensureAttribute<TImageAttributeNumber>(found, made, name, tag, AValueCount, desc)
        ->SetValue(n, qint64(reader.CvtInt(raw.left(4))), qint64(reader.CvtInt(raw.mid(4, 4))));
  } else if (format == FMT_UNDEFINED) {
    if (name == QLatin1String("EXIF-INTEROPERABILITYVERSION") || name == QLatin1String("EXIF-EXIFVERSION") ||
        name == QLatin1String("EXIF-FLASHPIXVERSION")) {
      // These bytes are ASCII digits: "0220" reads 220 and is stored as 2.2, which a "VX.00"
      // picture shows as "V2.20". Bytes that do not read as a number give 0.
      const int v = delphi::StrToIntDef(QString::fromLatin1(raw), 0);
      ensureAttribute<TImageAttributeNumber>(found, made, name, tag, AValueCount, desc)->SetValue(n, v / 100.0);
    } else {
      ensureAttribute<TImageAttributeString>(found, made, name, tag, AValueCount, desc)
          ->SetValue(n, AEXIFTag.Data);
    }
  } else if (format == FMT_SINGLE || format == FMT_DOUBLE) {
    ensureAttribute<TImageAttributeNumber>(found, made, name, tag, AValueCount, desc)
        ->SetValue(n, reader.GetNumber(raw, format));
  } else {
    // For the integer formats, a tag with a non-blank Code becomes a rounded code attribute with
    // the reader's text as its default wording; any other becomes a plain number.
    const double v = reader.GetNumber(raw, format);
    if (!delphi::Trim(AEXIFTag.Code).isEmpty())
      ensureAttribute<TImageAttributeCode>(found, made, name, tag, AValueCount, desc)
          ->SetValue(n, qint32(delphi::Round(v)), AEXIFTag.Data);
    else
      ensureAttribute<TImageAttributeNumber>(found, made, name, tag, AValueCount, desc)->SetValue(n, v);
  }
  // Later values fill the attribute made for value 0; one made for a later
  // value whose first was not kept stays out of the set.
  if (made && AValueIndex == 0) AddAttribute(made.release());
}

// Adds CALC-EXPOSURETIME (tag id 0) and CALC-FNUMBER (tag id 1) from the first source found of
// each pair. Each copies its source's first value and descriptor, so it formats like its source. A
// source that is not a number attribute throws InvalidCast, and one with no values throws
// ERangeError; ReadImageInfo records either as ERROR-GENERAL.
void TImageInfo::CalcDerivedTags() {
  struct Derived {
    const char* first;
    const char* second;
    const char* name;
    int tagId;
  };
  static const Derived kDerived[] = {{"EXIF-EXPOSURETIME", "EXIF-SHUTTERSPEEDVALUE", "CALC-EXPOSURETIME", 0},
                                     {"EXIF-FNUMBER", "EXIF-APERTUREVALUE", "CALC-FNUMBER", 1}};
  for (const Derived& d : kDerived) {
    TImageAttribute* source = nullptr;
    if (!FindAttribute(QLatin1String(d.first), source, -1) && !FindAttribute(QLatin1String(d.second), source, -1))
      continue;
    const auto* number = dynamic_cast<TImageAttributeNumber*>(source);
    if (!number) throw InvalidCast();
    auto calc = std::make_unique<TImageAttributeNumber>(QLatin1String(d.name), d.tagId, 1, source->DefaultFormat());
    calc->SetValue(0, number->GetAsFloat(0));
    AddAttribute(calc.release());
  }
}

// Fills EXIF-DATETIME from DateTimeOriginal, else DateTimeDigitized, when it is missing or holds
// 0, taking the first non-zero source. An existing date attribute is updated in place. Otherwise a
// new one is made with the DateTime descriptor; it is inserted ahead of any same-named attribute
// of another class, so later lookups by name find it.
void TImageInfo::CalcTakenDate() {
  TImageAttribute* current = nullptr;
  FindAttribute(QStringLiteral("EXIF-DATETIME"), current, -1);
  if (current && current->DataType() == edtDateTime && current->AsDateTime(0) != 0) return;
  for (const char* name : {"EXIF-DATETIMEORIGINAL", "EXIF-DATETIMEDIGITIZED"}) {
    TImageAttribute* source = nullptr;
    if (!FindAttribute(QLatin1String(name), source, -1) || source->DataType() != edtDateTime) continue;
    const double taken = source->AsDateTime(0);
    if (taken == 0) continue;
    if (auto* date = dynamic_cast<TImageAttrbuteDateTime*>(current)) {
      date->SetValue(0, taken);
      return;
    }
    auto made = std::make_unique<TImageAttrbuteDateTime>(QStringLiteral("EXIF-DATETIME"), 0x0132, 1,
                                                         FindFormatDesc(0x0132, QStringLiteral("DateTime")));
    made->SetValue(0, taken);
    AddAttribute(made.release());
    return;
  }
}

// EXIF and IPTC are read in separate try blocks, so a failure in one keeps what that part had
// already added and still lets the other run. The taken date and the derived values are computed
// afterwards even when ProcessFile fails; on an empty set they add nothing.
void TImageInfo::ReadImageInfo(const QString& AFileName) {
  try {
    ClearAttributes();
    dEXIF::TimgData reader(255);
    reader.TraceLevel = 1;
    if (reader.ProcessFile(AFileName)) {
      if (reader.HasEXIF() && reader.ExifObj) {
        try {
          const dEXIF::TImageInfo& walker = *reader.ExifObj;
          for (int i = 0; i < walker.FITagCount; ++i) {
            const dEXIF::TTagEntry& tag = walker.ITagArray(i);
            const int size = dEXIF::BytesPerFormat(tag.TType);
            // Fixed-size formats hold the tag's byte size over the format size, so 6 bytes of a
            // 2-byte format are 3 values. Texts, undefined bytes and reader-decoded tags count as
            // one value, and a size under one value still counts as one.
            int count = 1;
            if (tag.TType != dEXIF::FMT_STRING && tag.TType != dEXIF::FMT_UNDEFINED && !tag.CallBack && size > 0)
              count = tag.Size / size;
            if (count == 0) count = 1;
            // The descriptor and the name are the same for every value.
            const TEXIFFrmtDesc* desc = nullptr;
            QString name;
            // AddEXIFTag skips tag 0 and records one error attribute for each value of a tag with
            // no descriptor.
            if (tag.Tag == 0 || !describeEXIFTag(tag, desc, name)) {
              for (int n = 0; n < count; ++n) AddEXIFTag(reader, tag, n, count);
              continue;
            }
            for (int n = 0; n < count; ++n) addEXIFValue(reader, tag, n, count, desc, name);
          }
        } catch (...) {
          // The EXIF walk stops at the first failure; the attributes already added stay.
          AddErrorTag(QStringLiteral("EXIF"), describeCurrentException());
        }
      }
      if (reader.HasIPTC() && reader.IptcObj) {
        try {
          // Each line is "name=value" as the IPTC reader gives it, read by file name.
          const QStringList lines = reader.IptcObj->ReadFileStrings(AFileName);
          for (const QString& line : lines) {
            const int eq = line.indexOf(QLatin1Char('='));
            // Only the first '=' splits, so a value may contain more; a line without one is a name
            // with an empty value.
            const QString name = eq < 0 ? line : line.left(eq);
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            AddIPTCTag(delphi::Trim(name), delphi::Trim(value));
          }
        } catch (...) {
          AddErrorTag(QStringLiteral("IPTC"), describeCurrentException());
        }
      }
    }
    CalcTakenDate();
    CalcDerivedTags();
  } catch (...) {
    // Recording the error can fail in its turn, for example when memory runs out. That second
    // failure is swallowed, so ReadImageInfo never throws.
    try {
      AddErrorTag(QStringLiteral("GENERAL"), describeCurrentException());
    } catch (...) {
      // Nothing more can be recorded.
    }
  }
}
