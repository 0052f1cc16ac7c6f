/*
 * Wraps the Firebird client library's object interface for the database components. Metadata from
 * a prepared statement becomes a list of TColumn, whose offsets drive both directions of data
 * flow: FromMessage copies an engine output message into a compact TRecord, which ToVariant or
 * TValue::FromRecord read back, while writeParam converts a TValue into the statement's input
 * message. Library exceptions become EIBError through Raise, with any failed-write errno attached.
 * A TStatement must be prepared before parameters are set, then executed or given a cursor, and it
 * owns its statement and metadata until Free or destruction.
 */
#include "db/IBInternal.h"

#include "db/RowConflict.h"

#include <ibase.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/Delphi.h"

using namespace Firebird;

namespace ibint {

IMaster* Master() {
  // The lambda runs once, on the first call, so the lock-folder check and the environment change
  // both happen before the engine is loaded by fb_get_master_interface, which is the only point
  // where the variable can still take effect.
  static IMaster* m = [] {
    // The embedded engine keeps its lock files in /tmp/firebird. When that
    // folder belongs to another user (made by a run as root), this user gets
    // a lock folder of its own instead of a refused connection.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
      const QFileInfo shared(QStringLiteral("/tmp/firebird"));
      if (shared.exists() && !(shared.isWritable() && shared.isExecutable())) {
        // The folder is the temp path plus "/firebird-" and the user id, for example
        // ".../firebird-1000" for uid 1000, so each user gets a distinct folder.
        const QString own = QDir::tempPath() + QStringLiteral("/firebird-") + QString::number(getuid());
        QDir().mkpath(own);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(own));
      }
    }
    return fb_get_master_interface();
  }();
  return m;
}

IUtil* Util() {
  // Cached after the first call, like the master interface it comes from.
  static IUtil* u = Master()->getUtilInterface();
  return u;
}

}  // namespace ibint

bool StatusSystemError(const intptr_t* AStatus, int& AErrno, QString& AFile) {
  AErrno = 0;
  AFile.clear();
  if (!AStatus) return false;
  bool write = false;
  // Arguments of type isc_arg_cstring take three slots (type, length, pointer); every other
  // argument takes two (type, value), which is why the step differs.
  for (const intptr_t* p = AStatus; *p != isc_arg_end;) {
    const intptr_t type = *p;
    if (type == isc_arg_cstring) {
      const auto length = int(p[1]);
      const QString text = QString::fromLocal8Bit(reinterpret_cast<const char*>(p[2]), length);
      // A later path overwrites an earlier one, so the file reported is the last text argument
      // starting with '/'.
      if (text.startsWith(QLatin1Char('/'))) AFile = text;
      p += 3;
      continue;
    }
    if (type == isc_arg_string) {
      const QString text = QString::fromLocal8Bit(reinterpret_cast<const char*>(p[1]));
      if (text.startsWith(QLatin1Char('/'))) AFile = text;
    } else if (type == isc_arg_unix) {
      AErrno = int(p[1]);
    } else if (type == isc_arg_gds && p[1] == isc_io_write_err) {
      write = true;
    }
    p += 2;
  }
  // An errno found without an isc_io_write_err code in the same vector is discarded, so read or
  // open failures report 0.
  if (!write) AErrno = 0;
  return AErrno != 0;
}

// True only for an EIBError whose first status code is a deadlock, update conflict or lock
// conflict; any other exception, including EDatabaseError, gives false.
bool IsRowConflict(const std::exception& AError) {
  const auto* e = dynamic_cast<const EIBError*>(&AError);
  if (!e) return false;
  const long code = e->IBErrorCode();
  return code == isc_deadlock || code == isc_update_conflict || code == isc_lock_conflict;
}

namespace ibint {

void Raise(const FbException& e) {
  char buf[2048];
  buf[0] = 0;
  // The formatted message is truncated to 2047 characters by the buffer size.
  Util()->formatStatus(buf, sizeof buf, e.getStatus());
  const ISC_STATUS* v = e.getStatus()->getErrors();
  // Only the first code is kept, and only when the vector begins with a gds argument; otherwise
  // the code is 0.
  const long code = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
  const int sqlCode = v ? int(isc_sqlcode(v)) : 0;
  EIBError error(QString::fromUtf8(buf).trimmed(), sqlCode, code);
  int system = 0;
  QString file;
  if (StatusSystemError(v, system, file)) error.SetSystemError(system, file);
  throw error;
}

// Accepts 1 to 63 characters, an ASCII letter first, then ASCII letters, digits, '_' or '$'; any
// other name needs quoting to keep its exact spelling.
static bool isRegularIdent(const QString& s) {
  if (s.isEmpty() || s.size() > 63) return false;
  const QChar c0 = s[0];
  if (!((c0 >= QLatin1Char('A') && c0 <= QLatin1Char('Z')) || (c0 >= QLatin1Char('a') && c0 <= QLatin1Char('z'))))
    return false;
  for (QChar c : s) {
    const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('$');
    if (!ok) return false;
  }
  return true;
}

// Unquoted regular identifiers are stored upper-cased by the engine, so they are upper-cased here;
// other names are only trimmed and kept as typed.
QString StoredName(const QString& name) {
  const QString n = name.trimmed();
  return isRegularIdent(n) ? delphi::UpperCase(n) : n;
}

// "Name" becomes "NAME" and then "\"NAME\""; "my col" is not regular and becomes "\"my col\"",
// with any embedded '"' doubled.
QString QuoteIdent(const QString& name) {
  QString s = StoredName(name);
  s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

// The byte width of one character for a character-set id, used to turn a column's byte length into
// its length in characters; unlisted sets count one byte per character.
static int bytesPerChar(unsigned cs) {
  switch (cs) {
    case 3: return 3;                      // UNICODE_FSS
    case 4: case 69: return 4;             // UTF8, GB18030
    case 5: case 6: case 44: case 56: case 57: case 67: case 68: return 2;
    default: return 1;
  }
}

std::vector<TColumn> DescribeColumns(IMessageMetadata* meta) {
  std::vector<TColumn> cols;
  TStatus st;
  const unsigned n = meta->getCount(&st);
  cols.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    TColumn c;
    c.column = QString::fromUtf8(meta->getField(&st, i));
    c.relation = QString::fromUtf8(meta->getRelation(&st, i));
    c.name = QString::fromUtf8(meta->getAlias(&st, i));
    if (c.name.isEmpty()) c.name = c.column;
    // The low bit of the SQL type only marks nullability, so it is cleared before the type is
    // matched.
    c.sqlType = meta->getType(&st, i) & ~1u;
    c.subType = meta->getSubType(&st, i);
    c.scale = meta->getScale(&st, i);
    c.length = meta->getLength(&st, i);
    c.charSet = meta->getCharSet(&st, i);
    c.offset = meta->getOffset(&st, i);
    c.nullOffset = meta->getNullOffset(&st, i);
    c.nullable = meta->isNullable(&st, i);
    switch (c.sqlType) {
      case SQL_SHORT: case SQL_LONG: case SQL_INT64: c.kind = TColKind::Int; break;
      case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: c.kind = TColKind::Float; break;
      case SQL_TYPE_DATE: c.kind = TColKind::Date; break;
      case SQL_TYPE_TIME: c.kind = TColKind::Time; break;
      case SQL_TIMESTAMP: c.kind = TColKind::Timestamp; break;
      case SQL_BLOB: c.kind = TColKind::Blob; break;
      case SQL_BOOLEAN: c.kind = TColKind::Bool; break;
      case SQL_TEXT: case SQL_VARYING: {
        c.kind = TColKind::Text;
        c.fixedChar = c.sqlType == SQL_TEXT;
        const int bpc = bytesPerChar(c.charSet);
        // For a UTF8 column with 40 bytes, charLength is 40 / 4 = 10.
        c.charLength = int(c.length) / bpc;
        c.bytesLimit = c.charSet == 0 || c.charSet == 1;
        // An 8-byte column named DB_KEY in character set 1 is the row's key and is kept as raw
        // bytes rather than text.
        if (c.charSet == 1 && c.length == 8 && c.column == QLatin1String("DB_KEY")) c.kind = TColKind::DbKey;
        break;
      }
      default:
        throw EDatabaseError(QStringLiteral("Unsupported column type %1 for '%2'").arg(c.sqlType).arg(c.name));
    }
    cols.push_back(c);
  }
  return cols;
}

// ---------------------------------------------------------------- TRecord

TRecord::TRecord(int ncols) {
  // Layout: a 4-byte column count, a null bitmap and an inline bitmap of b bytes each, one 8-byte
  // slot per column, then appended inline bytes. For 10 columns b is 2 and the buffer starts at 4
  // + 4 + 80 = 88 bytes.
  const int b = (ncols + 7) / 8;
  d = QByteArray(4 + 2 * b + 8 * ncols, '\0');
  qint32 n = ncols;
  std::memcpy(d.data(), &n, 4);
  // A new record starts with every column null.
  for (int i = 0; i < b; ++i) d[4 + i] = char(0xFF);
}

int TRecord::Count() const {
  if (d.isEmpty()) return 0;
  qint32 n;
  std::memcpy(&n, d.constData(), 4);
  return n;
}

// The number of bytes in each bitmap.
int TRecord::nb() const { return (Count() + 7) / 8; }
// Slots sit after the count and both bitmaps; each holds an integer, a double, a blob id, or an
// (offset, length) pair for inline bytes.
const char* TRecord::slot(int i) const { return d.constData() + 4 + 2 * nb() + 8 * i; }
char* TRecord::slot(int i) { return d.data() + 4 + 2 * nb() + 8 * i; }

void TRecord::setBit(int base, int i, bool on) {
  char& c = d.data()[base + i / 8];
  if (on)
    c = char(uchar(c) | (1u << (i % 8)));
  else
    c = char(uchar(c) & ~(1u << (i % 8)));
}

bool TRecord::IsNull(int i) const { return uchar(d.constData()[4 + i / 8]) & (1u << (i % 8)); }
bool TRecord::IsInline(int i) const { return uchar(d.constData()[4 + nb() + i / 8]) & (1u << (i % 8)); }

qint64 TRecord::Int(int i) const {
  qint64 v;
  std::memcpy(&v, slot(i), 8);
  return v;
}

double TRecord::Float(int i) const {
  double v;
  std::memcpy(&v, slot(i), 8);
  return v;
}

QByteArray TRecord::Bytes(int i) const {
  quint32 off, len;
  std::memcpy(&off, slot(i), 4);
  std::memcpy(&len, slot(i) + 4, 4);
  // An empty value returns an empty but non-null array, keeping an empty string distinct from a
  // null value.
  if (len == 0) return QByteArray("");
  return QByteArray(d.constData() + off, int(len));
}

ISC_QUAD TRecord::BlobId(int i) const {
  ISC_QUAD q;
  std::memcpy(&q, slot(i), 8);
  return q;
}

void TRecord::SetNull(int i) {
  setBit(4, i, true);
  setBit(4 + nb(), i, false);
  // The slot is zeroed so that SameValue's 8-byte comparison treats two nulls written this way
  // alike.
  std::memset(slot(i), 0, 8);
}

void TRecord::SetInt(int i, qint64 v) {
  setBit(4, i, false);
  std::memcpy(slot(i), &v, 8);
}

void TRecord::SetFloat(int i, double v) {
  setBit(4, i, false);
  std::memcpy(slot(i), &v, 8);
}

void TRecord::SetRawSlot(int i, const void* p8) {
  setBit(4, i, false);
  std::memcpy(slot(i), p8, 8);
}

// Bytes are always appended, so replacing a value leaves the old bytes behind in the buffer until
// Compacted drops them.
void TRecord::SetBytes(int i, const QByteArray& v) {
  const quint32 off = quint32(d.size()), len = quint32(v.size());
  d.append(v);
  setBit(4, i, false);
  setBit(4 + nb(), i, true);
  std::memcpy(slot(i), &off, 4);
  std::memcpy(slot(i) + 4, &len, 4);
}

void TRecord::SetBlobId(int i, ISC_QUAD id) {
  setBit(4, i, false);
  setBit(4 + nb(), i, false);
  std::memcpy(slot(i), &id, 8);
}

// Two nulls are equal; inline values compare by content, not by offset; others compare their 8 raw
// slot bytes.
bool TRecord::SameValue(int i, const TRecord& o) const {
  if (IsNull(i) != o.IsNull(i)) return false;
  if (IsNull(i)) return true;
  if (IsInline(i) != o.IsInline(i)) return false;
  if (IsInline(i)) return Bytes(i) == o.Bytes(i);
  return std::memcmp(slot(i), o.slot(i), 8) == 0;
}

// Rebuilds the buffer keeping only bytes still referenced by non-null inline columns; a record
// with no leftover bytes is returned unchanged.
TRecord TRecord::Compacted() const {
  if (d.isEmpty()) return *this;
  const int n = Count();
  const int head = 4 + 2 * nb() + 8 * n;
  int total = head;
  for (int i = 0; i < n; ++i)
    if (!IsNull(i) && IsInline(i)) {
      quint32 len;
      std::memcpy(&len, slot(i) + 4, 4);
      total += int(len);
    }
  if (total == d.size()) return *this;
  TRecord r;
  r.d = QByteArray(total, Qt::Uninitialized);
  std::memcpy(r.d.data(), d.constData(), size_t(head));
  int pos = head;
  for (int i = 0; i < n; ++i)
    if (!IsNull(i) && IsInline(i)) {
      quint32 off, len;
      std::memcpy(&off, slot(i), 4);
      std::memcpy(&len, slot(i) + 4, 4);
      std::memcpy(r.d.data() + pos, d.constData() + off, len);
      const quint32 noff = quint32(pos);
      // Only the offset half of the slot changes; the length half was already copied with the
      // header.
      std::memcpy(r.slot(i), &noff, 4);
      pos += int(len);
    }
  return r;
}

// VARCHAR data starts with a 2-byte length; CHAR data has the column's full byte length and is
// trimmed of trailing blanks, so a CHAR value that ends in spaces loses them.
static int textLen(const unsigned char* msg, const TColumn& c, const unsigned char** start) {
  if (c.sqlType == SQL_VARYING) {
    quint16 len;
    std::memcpy(&len, msg + c.offset, 2);
    *start = msg + c.offset + 2;
    return len;
  }
  *start = msg + c.offset;
  int len = int(c.length);
  // Fixed characters are padded with blanks; a UTF-8 column to four bytes a character.
  while (len > 0 && (*start)[len - 1] == ' ') --len;
  return len;
}

// The first pass sums the sizes of non-null text values so the buffer is allocated once; the
// second fills slots and copies text after the header.
TRecord TRecord::FromMessage(const unsigned char* msg, const std::vector<TColumn>& cols) {
  const int n = int(cols.size());
  const int b = (n + 7) / 8;
  const int head = 4 + 2 * b + 8 * n;
  int total = head;
  for (const TColumn& c : cols) {
    if (c.kind != TColKind::Text) continue;
    qint16 nul;
    std::memcpy(&nul, msg + c.nullOffset, 2);
    if (nul) continue;
    const unsigned char* s;
    total += textLen(msg, c, &s);
  }
  TRecord r;
  // Unlike the constructor, the bitmaps start as zero here, and null bits are set only for columns
  // whose indicator is non-zero.
  r.d = QByteArray(total, '\0');
  char* p = r.d.data();
  qint32 nn = n;
  std::memcpy(p, &nn, 4);
  int pos = head;
  for (int i = 0; i < n; ++i) {
    const TColumn& c = cols[size_t(i)];
    char* sl = p + 4 + 2 * b + 8 * i;
    qint16 nul;
    std::memcpy(&nul, msg + c.nullOffset, 2);
    if (nul) {
      p[4 + i / 8] = char(uchar(p[4 + i / 8]) | (1u << (i % 8)));
      continue;
    }
    const unsigned char* src = msg + c.offset;
    qint64 iv = 0;
    switch (c.sqlType) {
      // Every integer width is widened to 64 bits so Int can read any of them from the same 8-byte
      // slot.
      case SQL_SHORT: { qint16 v; std::memcpy(&v, src, 2); iv = v; std::memcpy(sl, &iv, 8); break; }
      case SQL_LONG: { qint32 v; std::memcpy(&v, src, 4); iv = v; std::memcpy(sl, &iv, 8); break; }
      case SQL_INT64: std::memcpy(sl, src, 8); break;
      // FLOAT values are widened to double so Float reads every floating column alike.
      case SQL_FLOAT: { float f; std::memcpy(&f, src, 4); double dv = f; std::memcpy(sl, &dv, 8); break; }
      case SQL_DOUBLE: case SQL_D_FLOAT: std::memcpy(sl, src, 8); break;
      case SQL_TYPE_DATE: { ISC_DATE v; std::memcpy(&v, src, 4); iv = v; std::memcpy(sl, &iv, 8); break; }
      case SQL_TYPE_TIME: { ISC_TIME v; std::memcpy(&v, src, 4); iv = qint64(v); std::memcpy(sl, &iv, 8); break; }
      // Timestamp and blob id are both 8 bytes and are copied as they are.
      case SQL_TIMESTAMP: case SQL_BLOB: std::memcpy(sl, src, 8); break;
      case SQL_BOOLEAN: iv = *src ? 1 : 0; std::memcpy(sl, &iv, 8); break;
      default: {
        // DbKey columns have a text SQL type and so land in the default branch; their 8 bytes go
        // into the slot and are not counted in the first pass.
        if (c.kind == TColKind::DbKey) {
          std::memcpy(sl, src + (c.sqlType == SQL_VARYING ? 2 : 0), 8);
          break;
        }
        const unsigned char* s;
        const int len = textLen(msg, c, &s);
        std::memcpy(p + pos, s, size_t(len));
        const quint32 off = quint32(pos), l = quint32(len);
        std::memcpy(sl, &off, 4);
        std::memcpy(sl + 4, &l, 4);
        // Only text values set the inline bit; blob ids in slots stay non-inline.
        p[4 + b + i / 8] = char(uchar(p[4 + b + i / 8]) | (1u << (i % 8)));
        pos += len;
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------- dates

static const qint64 kJulianOfIscZero = 2400001;  // 17 November 1858

// ISC_DATE counts days from Julian day 2400001.
ISC_DATE EncodeDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - kJulianOfIscZero); }
QDate DecodeDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kJulianOfIscZero); }
// ISC_TIME counts tenths of a millisecond: 12:00:00 is 43,200,000 ms, stored as 432,000,000.
ISC_TIME EncodeTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QTime DecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

QString DateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }
QString TimeText(const QTime& t) { return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : QString(); }
QString DateTimeText(const QDateTime& dt) {
  if (!dt.isValid()) return QString();
  // A value at exact midnight prints as a date alone.
  if (dt.time() == QTime(0, 0)) return DateText(dt.date());
  return DateText(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
}

// Formats are tried in order and the first that parses wins. "31/12/2024" fails the ISO forms and
// matches "dd/MM/yyyy". Time-only text gets the date 1899-12-30.
QDateTime ParseDateTime(const QString& text, bool* ok) {
  const QString s = text.trimmed();
  static const char* const formats[] = {
      "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd hh:mm:ss.zzz",
      "yyyy-MM-ddThh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz", "dd/MM/yyyy", "dd/MM/yyyy hh:mm:ss",
      "dd/MM/yyyy hh:mm", "d/M/yyyy", "d/M/yyyy h:mm:ss", "dd.MM.yyyy", "dd.MM.yyyy hh:mm:ss", "hh:mm:ss", "hh:mm"};
  for (const char* f : formats) {
    const QString fmt = QString::fromLatin1(f);
    if (fmt.startsWith(QLatin1String("hh"))) {
      const QTime t = QTime::fromString(s, fmt);
      if (t.isValid()) {
        if (ok) *ok = true;
        return QDateTime(QDate(1899, 12, 30), t);
      }
      continue;
    }
    QDateTime dt = QDateTime::fromString(s, fmt);
    if (dt.isValid()) {
      if (ok) *ok = true;
      return dt;
    }
  }
  if (ok) *ok = false;
  return QDateTime();
}

const ISC_DATE kIscDateOfDayZero = 15018;

double TimestampToDays(const ISC_TIMESTAMP& ts) {
  // Days relative to ISC date 15018, with the time as a fraction: date 15019 at 432,000,000 ticks
  // gives 1 + 0.5 = 1.5.
  return double(qint64(ts.timestamp_date) - kIscDateOfDayZero) + double(ts.timestamp_time) / 864000000.0;
}

ISC_TIMESTAMP DaysToTimestamp(double days) {
  ISC_TIMESTAMP ts{};
  const double whole = std::floor(days);
  // Negative fractions move back a day: -0.25 floors to -1, so the date is 15017 and the time is
  // 0.75 of a day, 648,000,000.
  ts.timestamp_date = ISC_DATE(qint64(whole) + kIscDateOfDayZero);
  // The small 1e-3 nudge stops a fraction that should land on a whole tick from being floored one
  // tick short; the result is then clamped to the day's range.
  double t = std::floor((days - whole) * 864000000.0 + 1e-3);
  if (t >= 864000000.0) t = 864000000.0 - 1;
  if (t < 0) t = 0;
  ts.timestamp_time = ISC_TIME(t);
  return ts;
}

static qint64 pow10(int n) {
  qint64 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

QString ScaledText(qint64 v, int scale) {
  // With a non-negative scale the value is multiplied out, with no overflow check.
  if (scale >= 0) return QString::number(v * pow10(scale));
  const int dec = -scale;
  const bool neg = v < 0;
  // The magnitude is computed as -(v+1)+1 in unsigned form so the minimum int64 does not overflow
  // on negation.
  const quint64 a = neg ? quint64(-(v + 1)) + 1 : quint64(v);
  const quint64 p = quint64(pow10(dec));
  QString whole = QString::number(a / p);
  QString frac = QString::number(a % p).rightJustified(dec, QLatin1Char('0'));
  while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  QString r = neg ? QStringLiteral("-") : QString();
  r += whole;
  if (!frac.isEmpty()) r += QLatin1Char('.') + frac;
  return r;
}

// Returns the text as an integer in units of 10^scale, rounding half away from zero on the first
// dropped digit. "12.345" at scale -2 keeps "34", rounds up, and gives 1235.
bool ParseScaled(const QString& text, int scale, qint64* out) {
  QString s = text.trimmed();
  // A comma counts as the decimal point.
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  if (s.isEmpty()) return false;
  bool neg = false;
  int i = 0;
  if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
    neg = s[0] == QLatin1Char('-');
    i = 1;
  }
  QString whole, frac;
  bool dot = false;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('.') && !dot) {
      dot = true;
      continue;
    }
    if (!c.isDigit()) {
      // Exponent forms and the like: through a double.
      bool ok = false;
      // The fallback parses the original, untrimmed text, to which the comma replacement was not
      // applied.
      const double d = delphi::StrToFloatDef(text, 0, &ok);
      if (!ok) return false;
      *out = qint64(std::llround(d * std::pow(10.0, -scale)));
      return true;
    }
    (dot ? frac : whole) += c;
  }
  // A lone sign or a lone dot is rejected.
  if (whole.isEmpty() && frac.isEmpty()) return false;
  const int dec = std::max(0, -scale);
  bool roundUp = false;
  if (frac.size() > dec) {
    roundUp = frac[dec] >= QLatin1Char('5');
    frac.truncate(dec);
  }
  frac = frac.leftJustified(dec, QLatin1Char('0'));
  bool ok = true;
  // ".7" at scale 0 truncates the fraction to nothing but rounds up, so the empty digit string
  // yields 0 and then 1.
  qint64 v = (whole + frac).isEmpty() ? 0 : (whole + frac).toLongLong(&ok);
  if (!ok) return false;
  if (roundUp) ++v;
  // A positive scale divides, truncating: "1250" at scale 2 gives 12.
  if (scale > 0) v /= pow10(scale);
  *out = neg ? -v : v;
  return true;
}

// ---------------------------------------------------------------- TValue

TValue TValue::FromVariant(const QVariant& v) {
  TValue r;
  // Invalid or null variants leave the default-constructed value.
  if (!v.isValid() || v.isNull()) return r;
  switch (v.typeId()) {
    case QMetaType::Bool: r.type = Bool; r.i = v.toBool(); break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Long: case QMetaType::Char: case QMetaType::UChar:
      r.type = Int; r.i = v.toLongLong(); break;
    // Unsigned 64-bit values above the int64 maximum wrap to negative.
    case QMetaType::ULongLong: case QMetaType::ULong: r.type = Int; r.i = qint64(v.toULongLong()); break;
    case QMetaType::Double: case QMetaType::Float: r.type = Float; r.f = v.toDouble(); break;
    case QMetaType::QDate: r.type = Date; r.i = EncodeDate(v.toDate()); break;
    case QMetaType::QTime: r.type = Time; r.i = EncodeTime(v.toTime()); break;
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // An invalid QDateTime also yields the default value rather than a timestamp.
      if (!dt.isValid()) return r;
      r.type = Timestamp;
      r.ts.timestamp_date = EncodeDate(dt.date());
      r.ts.timestamp_time = EncodeTime(dt.time());
      break;
    }
    case QMetaType::QByteArray: r.type = Bytes; r.b = v.toByteArray(); break;
    // Any other variant type is carried as UTF-8 text from its string form.
    default: r.type = Text; r.b = v.toString().toUtf8(); break;
  }
  return r;
}

TValue TValue::FromRecord(const TRecord& rec, int i, const TColumn& c) {
  TValue r;
  if (rec.IsNull(i)) return r;
  switch (c.kind) {
    // The column's scale travels with the integer so writeParam can rescale it for another column.
    case TColKind::Int: r.type = Int; r.i = rec.Int(i); r.scale = c.scale; break;
    case TColKind::Bool: r.type = Bool; r.i = rec.Int(i); break;
    case TColKind::Float: r.type = Float; r.f = rec.Float(i); break;
    case TColKind::Date: r.type = Date; r.i = rec.Int(i); break;
    case TColKind::Time: r.type = Time; r.i = rec.Int(i); break;
    case TColKind::Timestamp: {
      r.type = Timestamp;
      const qint64 raw = rec.Int(i);
      // The slot holds the engine's 8-byte timestamp, so its bytes are copied straight into the
      // struct.
      std::memcpy(&r.ts, &raw, 8);
      break;
    }
    case TColKind::Text: r.type = Text; r.b = rec.Bytes(i); break;
    case TColKind::Blob:
      // A blob column holds inline bytes once a value has been set through SetBytes, and a blob id
      // when read from the engine.
      if (rec.IsInline(i)) {
        r.type = Bytes;
        r.b = rec.Bytes(i);
      } else {
        r.type = BlobId;
        r.id = rec.BlobId(i);
      }
      break;
    case TColKind::DbKey: {
      r.type = Bytes;
      const qint64 raw = rec.Int(i);
      r.b = QByteArray(reinterpret_cast<const char*>(&raw), 8);
      break;
    }
  }
  return r;
}

// ---------------------------------------------------------------- SQL texts

QString ParseParams(const QString& sql, QStringList* names) {
  QString out;
  out.reserve(sql.size());
  names->clear();
  const int n = int(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const int start = i++;
      while (i < n) {
        if (sql[i] == c) {
          // A doubled quote is an escaped quote inside the literal, not its end.
          if (i + 1 < n && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out += sql.mid(start, i - start);
      continue;
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      const int start = i;
      while (i < n && sql[i] != QLatin1Char('\n')) ++i;
      out += sql.mid(start, i - start);
      continue;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
      // An unclosed comment, like an unclosed quote, runs to the end of the text.
      const int stop = end < 0 ? n : end + 2;
      out += sql.mid(i, stop - i);
      i = stop;
      continue;
    }
    if (c == QLatin1Char('?')) {
      *names << QString();
      out += c;
      ++i;
      continue;
    }
    // The colon must be followed by a letter or '_' for a parameter, so text such as "::" or ":1"
    // is copied as is.
    if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
      int j = i + 1;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
      *names << sql.mid(i + 1, j - i - 1);
      out += QLatin1Char('?');
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

QVariant ToVariant(const TRecord& r, int i, const TColumn& c, const std::function<QByteArray(ISC_QUAD)>& loadBlob) {
  if (r.IsNull(i)) return QVariant();
  switch (c.kind) {
    case TColKind::Int:
      // Negative scales become doubles, so 12345 at scale -2 reads as 123.45.
      if (c.scale < 0) return double(r.Int(i)) / std::pow(10.0, -c.scale);
      if (c.sqlType == SQL_INT64) return QVariant(qlonglong(r.Int(i)));
      return QVariant(int(r.Int(i)));
    case TColKind::Bool: return QVariant(r.Int(i) != 0);
    case TColKind::Float: return r.Float(i);
    case TColKind::Date: return DecodeDate(ISC_DATE(r.Int(i)));
    case TColKind::Time: return DecodeTime(ISC_TIME(r.Int(i)));
    case TColKind::Timestamp: {
      const qint64 raw = r.Int(i);
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, &raw, 8);
      return QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
    }
    case TColKind::Text: return QString::fromUtf8(r.Bytes(i));
    case TColKind::Blob: {
      // The loader is called only for blobs that are not inline.
      const QByteArray b = r.IsInline(i) ? r.Bytes(i) : loadBlob(r.BlobId(i));
      // Sub-type 1 blobs are text and become QString; all others stay bytes.
      if (c.subType == 1) return QString::fromUtf8(b);
      return b;
    }
    case TColKind::DbKey: {
      const qint64 raw = r.Int(i);
      return QByteArray(reinterpret_cast<const char*>(&raw), 8);
    }
  }
  return QVariant();
}

// ---------------------------------------------------------------- blobs

QByteArray ReadBlob(IAttachment* att, ITransaction* tr, ISC_QUAD id) {
  // Segments are read in 32 KB pieces until the library returns a result other than OK or SEGMENT,
  // which ends the data.
  return Guard([&] {
    TStatus st;
    IBlob* blob = att->openBlob(&st, tr, &id, 0, nullptr);
    QByteArray out;
    char buf[32768];
    try {
      for (;;) {
        unsigned len = 0;
        const int rc = blob->getSegment(&st, sizeof buf, buf, &len);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
          out.append(buf, int(len));
        else
          break;
      }
      blob->close(&st);
    } catch (...) {
      // On any failure the blob interface is released here before the error propagates.
      blob->release();
      throw;
    }
    return out;
  });
}

ISC_QUAD WriteBlob(IAttachment* att, ITransaction* tr, const QByteArray& data) {
  return Guard([&] {
    TStatus st;
    // createBlob fills in the id, which the caller then stores in a message slot.
    ISC_QUAD id{};
    IBlob* blob = att->createBlob(&st, tr, &id, 0, nullptr);
    try {
      int pos = 0;
      while (pos < data.size()) {
        // Data goes in 32 KB segments; empty data writes no segment and still yields an id.
        const int n = std::min(32768, int(data.size()) - pos);
        blob->putSegment(&st, unsigned(n), data.constData() + pos);
        pos += n;
      }
      blob->close(&st);
    } catch (...) {
      blob->release();
      throw;
    }
    return id;
  });
}

// ---------------------------------------------------------------- TStatement

TStatement::~TStatement() { Free(); }

// Exchanges every member, including ownership of the statement and metadata interfaces.
void TStatement::Swap(TStatement& AOther) noexcept {
  std::swap(FAtt, AOther.FAtt);
  std::swap(FStmt, AOther.FStmt);
  std::swap(FIn, AOther.FIn);
  std::swap(FOut, AOther.FOut);
  FInCols.swap(AOther.FInCols);
  FOutCols.swap(AOther.FOutCols);
  FInBuf.swap(AOther.FInBuf);
  FOutBuf.swap(AOther.FOutBuf);
  std::swap(FType, AOther.FType);
  FSql.swap(AOther.FSql);
}

void TStatement::Free() {
  if (FIn) FIn->release();
  if (FOut) FOut->release();
  FIn = FOut = nullptr;
  if (FStmt) {
    try {
      TStatus st;
      // If freeing the statement fails, the interface is only released, so Free and the destructor
      // never throw from it.
      FStmt->free(&st);
    } catch (const FbException&) {
      FStmt->release();
    }
  }
  FStmt = nullptr;
  FAtt = nullptr;
  FInCols.clear();
  FOutCols.clear();
  FInBuf.clear();
  FOutBuf.clear();
  FSql.clear();
}

void TStatement::Prepare(IAttachment* att, ITransaction* tr, const QString& sql, unsigned dialect) {
  // Any earlier statement is freed first, so preparing again on the same object drops the old one.
  Free();
  Guard([&] {
    TStatus st;
    const QByteArray text = sql.toUtf8();
    FStmt = att->prepare(&st, tr, unsigned(text.size()), text.constData(), dialect,
                         IStatement::PREPARE_PREFETCH_METADATA);
    FAtt = att;
    FType = FStmt->getType(&st);
    FIn = FStmt->getInputMetadata(&st);
    FOut = FStmt->getOutputMetadata(&st);
    FInBuf.assign(FIn->getMessageLength(&st), 0);
    FOutBuf.assign(FOut->getMessageLength(&st), 0);
  });
  // Column description happens after FStmt is set, so an unsupported column type throws with the
  // statement still owned and freed later.
  FInCols = DescribeColumns(FIn);
  FOutCols = DescribeColumns(FOut);
  // Every input starts as NULL, so parameters never set are sent as NULL.
  for (const TColumn& c : FInCols) {
    const qint16 nul = -1;
    std::memcpy(FInBuf.data() + c.nullOffset, &nul, 2);
  }
  FSql = sql;
}

bool TStatement::HasCursor() const {
  return FType == isc_info_sql_stmt_select || FType == isc_info_sql_stmt_select_for_upd;
}

static void badParam(const TColumn& c) {
  throw EDatabaseError(QStringLiteral("Value cannot be converted for parameter %1").arg(c.name));
}

// The index must be below the number of input columns; parameters must be set after Prepare.
void TStatement::SetParam(unsigned i, const TValue& v, ITransaction* tr) {
  if (i >= FInCols.size()) throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(i));
  writeParam(i, v, tr);
}

void TStatement::writeParam(unsigned i, const TValue& v, ITransaction* tr) {
  const TColumn& c = FInCols[i];
  unsigned char* p = FInBuf.data() + c.offset;
  // The null indicator is written first, and a null value leaves the data bytes untouched.
  qint16 nul = v.type == TValue::Null ? -1 : 0;
  std::memcpy(FInBuf.data() + c.nullOffset, &nul, 2);
  if (nul) return;
  // Rescales an integer from its own scale to the column's, rounding half away from zero: 12345 at
  // scale -2 into scale -1 gives q 1234, remainder 5, so 1235; -12345 gives -1235.
  auto asScaled = [&](int scale) -> qint64 {
    switch (v.type) {
      case TValue::Int: case TValue::Bool: {
        const int diff = v.scale - scale;
        if (diff >= 0) return v.i * pow10(diff);
        const qint64 p10 = pow10(-diff);
        const qint64 q = v.i / p10, rem = v.i % p10;
        return q + (std::llabs(rem) * 2 >= p10 ? (v.i < 0 ? -1 : 1) : 0);
      }
      case TValue::Float: return qint64(std::llround(v.f * std::pow(10.0, -scale)));
      case TValue::Text: {
        qint64 r;
        if (!ParseScaled(QString::fromUtf8(v.b), scale, &r)) badParam(c);
        return r;
      }
      default: badParam(c);
    }
    return 0;
  };
  auto asDouble = [&]() -> double {
    switch (v.type) {
      case TValue::Int: case TValue::Bool: return double(v.i) / std::pow(10.0, -v.scale);
      case TValue::Float: return v.f;
      case TValue::Text: {
        bool ok = false;
        const double d = delphi::StrToFloatDef(QString::fromUtf8(v.b), 0, &ok);
        if (!ok) badParam(c);
        return d;
      }
      default: badParam(c);
    }
    return 0;
  };
  auto asTimestamp = [&]() -> ISC_TIMESTAMP {
    ISC_TIMESTAMP ts{};
    switch (v.type) {
      case TValue::Timestamp: return v.ts;
      case TValue::Date: ts.timestamp_date = ISC_DATE(v.i); return ts;
      // A lone time is placed on day 15018, the day TimestampToDays counts as zero.
      case TValue::Time: ts.timestamp_date = kIscDateOfDayZero; ts.timestamp_time = ISC_TIME(v.i); return ts;
      case TValue::Float: return DaysToTimestamp(v.f);
      case TValue::Text: {
        bool ok = false;
        const QDateTime dt = ParseDateTime(QString::fromUtf8(v.b), &ok);
        if (!ok) badParam(c);
        ts.timestamp_date = EncodeDate(dt.date());
        ts.timestamp_time = EncodeTime(dt.time());
        return ts;
      }
      default: badParam(c);
    }
    return ts;
  };
  auto asText = [&]() -> QByteArray {
    switch (v.type) {
      case TValue::Text: case TValue::Bytes: return v.b;
      case TValue::Int: return ScaledText(v.i, v.scale).toUtf8();
      // Booleans written as text read back through the SQL_BOOLEAN branch below, which accepts a
      // leading 'T'.
      case TValue::Bool: return v.i ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
      case TValue::Float: return delphi::FloatToStr(v.f).toUtf8();
      case TValue::Date: return DateText(DecodeDate(ISC_DATE(v.i))).toUtf8();
      case TValue::Time: return TimeText(DecodeTime(ISC_TIME(v.i))).toUtf8();
      case TValue::Timestamp:
        return DateTimeText(QDateTime(DecodeDate(v.ts.timestamp_date), DecodeTime(v.ts.timestamp_time))).toUtf8();
      default: badParam(c);
    }
    return {};
  };
  switch (c.sqlType) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
      const qint64 x = asScaled(c.scale);
      // SMALLINT and INTEGER columns reject values outside their range instead of truncating.
      if (c.sqlType == SQL_SHORT) {
        if (x < std::numeric_limits<qint16>::min() || x > std::numeric_limits<qint16>::max())
          throw EDatabaseError(QStringLiteral("Arithmetic overflow for parameter %1").arg(c.name));
        const qint16 s = qint16(x);
        std::memcpy(p, &s, 2);
      } else if (c.sqlType == SQL_LONG) {
        if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max())
          throw EDatabaseError(QStringLiteral("Arithmetic overflow for parameter %1").arg(c.name));
        const qint32 s = qint32(x);
        std::memcpy(p, &s, 4);
      } else {
        std::memcpy(p, &x, 8);
      }
      break;
    }
    case SQL_FLOAT: { const float f = float(asDouble()); std::memcpy(p, &f, 4); break; }
    case SQL_DOUBLE: case SQL_D_FLOAT: { const double d = asDouble(); std::memcpy(p, &d, 8); break; }
    case SQL_TYPE_DATE: {
      const ISC_DATE dd = v.type == TValue::Date ? ISC_DATE(v.i) : asTimestamp().timestamp_date;
      std::memcpy(p, &dd, 4);
      break;
    }
    case SQL_TYPE_TIME: {
      const ISC_TIME t = v.type == TValue::Time ? ISC_TIME(v.i) : asTimestamp().timestamp_time;
      std::memcpy(p, &t, 4);
      break;
    }
    case SQL_TIMESTAMP: { const ISC_TIMESTAMP ts = asTimestamp(); std::memcpy(p, &ts, 8); break; }
    case SQL_BOOLEAN: {
      unsigned char b = 0;
      if (v.type == TValue::Text) {
        const QString s = QString::fromUtf8(v.b).trimmed().toUpper();
        // Text counts as true when it starts with 'T' or 'Y' or is exactly "1", after trimming and
        // upper-casing; anything else is false.
        b = (s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) || s == QLatin1String("1")) ? 1 : 0;
      } else if (v.type == TValue::Float) {
        b = v.f != 0;
      } else {
        b = v.i != 0;
      }
      *p = b;
      break;
    }
    case SQL_BLOB: {
      ISC_QUAD id{};
      if (v.type == TValue::BlobId)
        id = v.id;
      else
        id = WriteBlob(FAtt, tr, asText());
      std::memcpy(p, &id, 8);
      break;
    }
    case SQL_TEXT: case SQL_VARYING: {
      const QByteArray b = asText();
      // The limit is the column's length in bytes, not characters.
      if (unsigned(b.size()) > c.length)
        throw EDatabaseError(QStringLiteral("String too long for parameter %1").arg(c.name));
      if (c.sqlType == SQL_VARYING) {
        const quint16 len = quint16(b.size());
        std::memcpy(p, &len, 2);
        std::memcpy(p + 2, b.constData(), size_t(b.size()));
      } else {
        // CHAR values are padded with blanks to the full column length; VARCHAR values carry a
        // 2-byte length prefix.
        std::memset(p, ' ', c.length);
        std::memcpy(p, b.constData(), size_t(b.size()));
      }
      break;
    }
    default: badParam(c);
  }
}

void TStatement::Execute(ITransaction* tr) {
  Guard([&] {
    TStatus st;
    // The output message is passed only when the statement has output columns.
    FStmt->execute(&st, tr, FIn, FInBuf.data(), FOutCols.empty() ? nullptr : FOut,
                   FOutCols.empty() ? nullptr : FOutBuf.data());
  });
}

// Passes the whole output metadata and input buffer; the returned result set belongs to the
// caller.
IResultSet* TStatement::OpenCursor(ITransaction* tr) {
  return Guard([&] {
    TStatus st;
    return FStmt->openCursor(&st, tr, FIn, FInBuf.data(), FOut, 0);
  });
}

// The count reported by the engine for the last execution.
quint64 TStatement::AffectedRecords() {
  return Guard([&] {
    TStatus st;
    return quint64(FStmt->getAffectedRecords(&st));
  });
}

}  // namespace ibint

void DatabaseError(const QString& msg) { throw EDatabaseError(msg); }
