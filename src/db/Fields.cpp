/*
 * Reads and writes one column of the dataset's current row through a field object, converting
 * between the column's stored kind and the requested C++ type. The stored kinds are integer with
 * decimal scale, float, date, time, timestamp, text, blob, boolean and db key. Reads go through
 * rec(), which yields no row when the field is unbound or detached, so each getter then returns 0,
 * an empty or invalid value, or false. Each write wraps one buffer change in beginWrite and
 * endWrite on the dataset. Setters that cannot store a value directly forward to the setter of the
 * column's own kind, so SetAsBoolean on a text column becomes SetAsString("T"). Parameter lists
 * look names up ignoring case, and repeated names share one value.
 */
#include "db/Fields.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "db/IBCustomDataSet.h"
#include "db/IBInternal.h"
#include "platform/Delphi.h"

using ibint::TColKind;
using ibint::TRecord;

namespace {

// Reinterprets the 8 bytes held in the row's integer slot as a timestamp by memcpy. tsToRaw does
// the reverse for writes.
ISC_TIMESTAMP rawToTs(qint64 raw) {
  ISC_TIMESTAMP ts;
  std::memcpy(&ts, &raw, 8);
  return ts;
}

qint64 tsToRaw(const ISC_TIMESTAMP& ts) {
  qint64 raw;
  std::memcpy(&raw, &ts, 8);
  return raw;
}

// Converts between a scaled integer and its value: scale -2 gives pow10d(2) = 100, so a stored
// 12345 reads as 123.45.
double pow10d(int n) { return std::pow(10.0, n); }

// Cuts a text to what the column holds: characters (code points), or bytes
// of UTF-8 for a column without character set.
QByteArray cutText(const QString& s, const ibint::TColumn& c) {
  // A bytesLimit column counts UTF-8 bytes, and the cut at charLength steps back over continuation
  // bytes (10xxxxxx) so no character is split. Example: with limit 4, "aéé" is 61 C3 A9 C3 A9.
  // u[4] is A9, a continuation byte, so n falls to 3 and "aé" remains.
  if (c.bytesLimit) {
    QByteArray u = s.toUtf8();
    if (u.size() > c.charLength) {
      int n = c.charLength;
      while (n > 0 && (uchar(u[n]) & 0xC0) == 0x80) --n;
      u.truncate(n);
    }
    return u;
  }
  // Otherwise charLength counts code points. A surrogate pair advances i by 2 but counts once, so
  // a limit of 2 keeps an emoji plus one more character. When the whole text fits, s is encoded
  // unchanged.
  int count = 0, i = 0;
  const int len = int(s.size());
  while (i < len && count < c.charLength) {
    i += (s[i].isHighSurrogate() && i + 1 < len && s[i + 1].isLowSurrogate()) ? 2 : 1;
    ++count;
  }
  return (i < len ? s.left(i) : s).toUtf8();
}

// Raised by the text-to-number, date and boolean conversions below. The message quotes the
// rejected text and the field name.
[[noreturn]] void conversionError(const TField& f, const QString& text, const char* what) {
  throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                           .arg(text, QLatin1String(what), f.FieldName()));
}

}  // namespace

TField::TField(TFieldType t, const QString& name) : FFieldName(name), FDataType(t) {}
TField::~TField() = default;

// Joins the names with no separator, dataset name first. A field without a dataset gives only the
// column name.
QString TField::Name() const { return (FDataSet ? FDataSet->Name : QString()) + FFieldName; }

int TField::Size() const {
  if (!FColumn) return 0;
  if (FColumn->kind == TColKind::Text) return FColumn->charLength;
  if (FColumn->kind == TColKind::Int && FColumn->scale < 0) return -FColumn->scale;
  return 0;
}

bool TField::FixedChar() const { return FColumn && FColumn->fixedChar; }
bool TField::Required() const { return FColumn && !FColumn->nullable; }

// Null when there is no dataset or the field is unbound. Which buffer counts as the current row is
// decided by the dataset's fieldRecord.
const TRecord* TField::rec() const { return FDataSet && FColumn ? FDataSet->fieldRecord() : nullptr; }

// Raises when the field has no dataset; otherwise the dataset hands back the record to change.
// Setters call this, make one Set on the record, then call endWrite.
TRecord& TField::beginWrite() {
  if (!FDataSet) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(FFieldName));
  return FDataSet->fieldWriteBegin(this);
}

// Relies on beginWrite having succeeded, so FDataSet is set.
void TField::endWrite() { FDataSet->fieldWriteEnd(this); }

// An unbound or detached field reads as NULL.
bool TField::IsNull() const {
  const TRecord* r = rec();
  return !r || r->IsNull(FColIndex);
}

void TField::Clear() {
  TRecord& r = beginWrite();
  r.SetNull(FColIndex);
  endWrite();
}

qint64 TField::AsLargeInt() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return 0;
  switch (FColumn->kind) {
    case TColKind::Int:
      // A scaled integer is divided back to its value and then rounded. Example: scale -2 and
      // stored 12345 give 123.45, which rounds to 123.
      if (FColumn->scale < 0) return delphi::Round(double(r->Int(FColIndex)) / pow10d(-FColumn->scale));
      return r->Int(FColIndex);
    case TColKind::Bool: return r->Int(FColIndex);
    case TColKind::Float: return delphi::Round(r->Float(FColIndex));
    // Date kinds truncate the day count from AsFloat, dropping the time of day.
    case TColKind::Date: case TColKind::Timestamp: case TColKind::Time: return delphi::Trunc(AsFloat());
    default: {
      // Text is parsed. Blank text reads as 0, and anything that is not an integer raises.
      const QString s = AsString().trimmed();
      if (s.isEmpty()) return 0;
      bool ok = false;
      const qint64 v = s.toLongLong(&ok);
      if (!ok) conversionError(*this, s, "integer");
      return v;
    }
  }
}

int TField::AsInteger() const { return int(AsLargeInt()); }

double TField::AsFloat() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return 0;
  const int i = FColIndex;
  switch (FColumn->kind) {
    case TColKind::Int: return double(r->Int(i)) / pow10d(-FColumn->scale);
    case TColKind::Bool: return double(r->Int(i));
    case TColKind::Float: return r->Float(i);
    // Subtracts kIscDateOfDayZero so the stored day number becomes a day count from that zero
    // date.
    case TColKind::Date: return double(qint64(r->Int(i)) - ibint::kIscDateOfDayZero);
    case TColKind::Time: return double(r->Int(i)) / 864000000.0;
    case TColKind::Timestamp: return ibint::TimestampToDays(rawToTs(r->Int(i)));
    default: {
      // Text and other kinds are parsed as a number. Blank text gives 0, and text that is not a
      // number raises.
      const QString s = AsString().trimmed();
      if (s.isEmpty()) return 0;
      bool ok = false;
      const double v = delphi::StrToFloatDef(s, 0, &ok);
      if (!ok) conversionError(*this, s, "floating point");
      return v;
    }
  }
}

QString TField::AsString() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return QString();
  const int i = FColIndex;
  switch (FColumn->kind) {
    // Each kind has its own text form. Scaled integers go through ScaledText, and booleans become
    // True or False.
    case TColKind::Int: return ibint::ScaledText(r->Int(i), FColumn->scale);
    case TColKind::Bool: return r->Int(i) ? QStringLiteral("True") : QStringLiteral("False");
    case TColKind::Float: return delphi::FloatToStr(r->Float(i));
    case TColKind::Date: return ibint::DateText(ibint::DecodeDate(ISC_DATE(r->Int(i))));
    case TColKind::Time: return ibint::TimeText(ibint::DecodeTime(ISC_TIME(r->Int(i))));
    case TColKind::Timestamp: return ibint::DateTimeText(AsDateTime());
    case TColKind::Text: return QString::fromUtf8(r->Bytes(i));
    // Blob text is fetched through AsBytes, so a blob held outside the row is read from the
    // dataset.
    case TColKind::Blob: return QString::fromUtf8(AsBytes());
    // A db key is shown as the hex of its 8 raw bytes.
    case TColKind::DbKey: return QString::fromLatin1(AsBytes().toHex());
  }
  return QString();
}

QDateTime TField::AsDateTime() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return QDateTime();
  const int i = FColIndex;
  switch (FColumn->kind) {
    case TColKind::Date: return QDateTime(ibint::DecodeDate(ISC_DATE(r->Int(i))), QTime(0, 0));
    // A time-only column is placed on 30 December 1899, the date that stands for day number 0.
    case TColKind::Time: return QDateTime(QDate(1899, 12, 30), ibint::DecodeTime(ISC_TIME(r->Int(i))));
    case TColKind::Timestamp: {
      const ISC_TIMESTAMP ts = rawToTs(r->Int(i));
      return QDateTime(ibint::DecodeDate(ts.timestamp_date), ibint::DecodeTime(ts.timestamp_time));
    }
    case TColKind::Text: case TColKind::Blob: {
      // Text and blob values are parsed. Blank text gives an invalid QDateTime, and text that is
      // not a date raises.
      const QString s = AsString().trimmed();
      if (s.isEmpty()) return QDateTime();
      bool ok = false;
      const QDateTime dt = ibint::ParseDateTime(s, &ok);
      if (!ok) conversionError(*this, s, "date");
      return dt;
    }
    default: {
      // Numeric and boolean kinds go through AsFloat as a day count, with 0 meaning no date.
      const double d = AsFloat();
      return d == 0 ? QDateTime() : delphi::DoubleToDateTime(d);
    }
  }
}

QDate TField::AsDate() const { return AsDateTime().date(); }
QTime TField::AsTime() const {
  const QDateTime dt = AsDateTime();
  // A NULL or unparsable value yields an invalid QTime.
  return dt.isValid() ? dt.time() : QTime();
}

bool TField::AsBoolean() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return false;
  switch (FColumn->kind) {
    case TColKind::Text: case TColKind::Blob: {
      // Text is trimmed and upper-cased, then counts as true when it starts with T or Y or is
      // exactly 1. So "yes" and "True" are true, but "2" is false.
      const QString s = AsString().trimmed().toUpper();
      return s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) || s == QLatin1String("1");
    }
    case TColKind::Float: return r->Float(FColIndex) != 0;
    // Other kinds are true when nonzero.
    default: return r->Int(FColIndex) != 0;
  }
}

QByteArray TField::AsBytes() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return QByteArray();
  const int i = FColIndex;
  switch (FColumn->kind) {
    // A blob stored inline in the row is returned directly; otherwise its id is read through the
    // dataset.
    case TColKind::Blob: return r->IsInline(i) ? r->Bytes(i) : FDataSet->readBlob(r->BlobId(i));
    case TColKind::Text: return r->Bytes(i);
    case TColKind::DbKey: {
      // A db key gives its 8 raw bytes in host byte order.
      const qint64 raw = r->Int(i);
      return QByteArray(reinterpret_cast<const char*>(&raw), 8);
    }
    default: return AsString().toUtf8();
  }
}

QVariant TField::AsVariant() const {
  const TRecord* r = rec();
  if (!r || r->IsNull(FColIndex)) return QVariant();
  // ToVariant does the conversion. The lambda lets it fetch blob contents through this field's
  // dataset.
  return ibint::ToVariant(*r, FColIndex, *FColumn, [this](ISC_QUAD id) { return FDataSet->readBlob(id); });
}

void TField::setText(const QByteArray& utf8) {
  TRecord& r = beginWrite();
  // Stores the bytes unchanged; text and blob setters reach the buffer through here.
  r.SetBytes(FColIndex, utf8);
  endWrite();
}

void TField::SetAsLargeInt(qint64 v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  switch (FColumn->kind) {
    case TColKind::Int: {
      // A scaled column stores v times 10^-scale, and SetAsFloat does that multiplication. So 5 on
      // scale -2 is stored as 500.
      if (FColumn->scale < 0) {
        SetAsFloat(double(v));
        return;
      }
      // Range check by SQL width: SQL_SHORT accepts -32768..32767, SQL_LONG the 32-bit range, and
      // any other type the 64-bit range. So 70000 into a SQL_SHORT column raises.
      const qint64 lo = FColumn->sqlType == SQL_SHORT ? std::numeric_limits<qint16>::min()
                        : FColumn->sqlType == SQL_LONG ? std::numeric_limits<qint32>::min()
                                                       : std::numeric_limits<qint64>::min();
      const qint64 hi = FColumn->sqlType == SQL_SHORT ? std::numeric_limits<qint16>::max()
                        : FColumn->sqlType == SQL_LONG ? std::numeric_limits<qint32>::max()
                                                       : std::numeric_limits<qint64>::max();
      if (v < lo || v > hi)
        throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'").arg(v).arg(FFieldName));
      TRecord& r = beginWrite();
      r.SetInt(FColIndex, v);
      endWrite();
      return;
    }
    case TColKind::Bool: SetAsBoolean(v != 0); return;
    // Float and date kinds take v as a number. Date kinds read it as a day count.
    case TColKind::Float: case TColKind::Date: case TColKind::Time: case TColKind::Timestamp:
      SetAsFloat(double(v));
      return;
    default: SetAsString(QString::number(v)); return;
  }
}

void TField::SetAsFloat(double v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  switch (FColumn->kind) {
    case TColKind::Int: {
      if (FColumn->scale == 0) {
        // An unscaled integer column rounds the value and reuses SetAsLargeInt's range check.
        SetAsLargeInt(delphi::Round(v));
        return;
      }
      TRecord& r = beginWrite();
      // A scaled column stores the value times 10^-scale, rounded: 12.3 on scale -2 is stored as
      // 1230.
      r.SetInt(FColIndex, qint64(std::llround(v * pow10d(-FColumn->scale))));
      endWrite();
      return;
    }
    case TColKind::Float: {
      TRecord& r = beginWrite();
      r.SetFloat(FColIndex, v);
      endWrite();
      return;
    }
    case TColKind::Date: case TColKind::Timestamp: case TColKind::Time: {
      // 0 means no date, so date and timestamp columns become NULL. A time column still stores the
      // time part of 0.
      if (v == 0 && FColumn->kind != TColKind::Time) {
        Clear();
        return;
      }
      // Converts the day count once. A date column keeps the day part, a time column the time of
      // day, and a timestamp column the whole pair packed into the 8-byte slot.
      ISC_TIMESTAMP ts = ibint::DaysToTimestamp(v);
      TRecord& r = beginWrite();
      if (FColumn->kind == TColKind::Date)
        r.SetInt(FColIndex, ts.timestamp_date);
      else if (FColumn->kind == TColKind::Time)
        r.SetInt(FColIndex, qint64(ts.timestamp_time));
      else
        r.SetInt(FColIndex, tsToRaw(ts));
      endWrite();
      return;
    }
    case TColKind::Bool: SetAsBoolean(v != 0); return;
    default: SetAsString(delphi::FloatToStr(v)); return;
  }
}

QString TField::FittedText(const QString& v) const {
  // Non-text columns get v unchanged, since no cut applies.
  if (!FColumn || FColumn->kind != TColKind::Text) return v;
  return QString::fromUtf8(cutText(v, *FColumn));
}

void TField::SetAsString(const QString& v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  // Text and blob columns store v untrimmed, and text is cut to the column size. Every other kind
  // trims first and treats blank as NULL.
  switch (FColumn->kind) {
    case TColKind::Text: setText(cutText(v, *FColumn)); return;
    case TColKind::Blob: setText(v.toUtf8()); return;
    default: break;
  }
  const QString s = v.trimmed();
  if (s.isEmpty()) {
    Clear();
    return;
  }
  switch (FColumn->kind) {
    case TColKind::Int: {
      qint64 x = 0;
      if (FColumn->scale == 0) {
        bool ok = false;
        x = s.toLongLong(&ok);
        if (!ok) conversionError(*this, s, "integer");
        SetAsLargeInt(x);
      } else {
        // Scaled text is parsed by ParseScaled straight into the stored integer, not through a
        // double.
        if (!ibint::ParseScaled(s, FColumn->scale, &x)) conversionError(*this, s, "numeric");
        TRecord& r = beginWrite();
        r.SetInt(FColIndex, x);
        endWrite();
      }
      return;
    }
    case TColKind::Float: {
      bool ok = false;
      const double d = delphi::StrToFloatDef(s, 0, &ok);
      if (!ok) conversionError(*this, s, "floating point");
      SetAsFloat(d);
      return;
    }
    case TColKind::Date: case TColKind::Time: case TColKind::Timestamp: {
      bool ok = false;
      const QDateTime dt = ibint::ParseDateTime(s, &ok);
      if (!ok) conversionError(*this, s, "date");
      // A time column keeps only the parsed time. Date and timestamp columns take the whole value.
      if (FColumn->kind == TColKind::Time)
        SetAsTime(dt.time());
      else
        SetAsDateTime(dt);
      return;
    }
    case TColKind::Bool: {
      const QString u = s.toUpper();
      // Accepts what AsBoolean reads as true, plus F, N or 0 for false. Anything else raises, so
      // "2" is rejected here although AsBoolean reads it as false.
      if (u.startsWith(QLatin1Char('T')) || u.startsWith(QLatin1Char('Y')) || u == QLatin1String("1"))
        SetAsBoolean(true);
      else if (u.startsWith(QLatin1Char('F')) || u.startsWith(QLatin1Char('N')) || u == QLatin1String("0"))
        SetAsBoolean(false);
      else
        conversionError(*this, s, "boolean");
      return;
    }
    // The db key is the remaining kind, and it cannot be set from text.
    default: conversionError(*this, s, "field");
  }
}

void TField::SetAsDateTime(const QDateTime& v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  if (!v.isValid()) {
    Clear();
    return;
  }
  switch (FColumn->kind) {
    case TColKind::Date: {
      TRecord& r = beginWrite();
      r.SetInt(FColIndex, ibint::EncodeDate(v.date()));
      endWrite();
      return;
    }
    case TColKind::Time: SetAsTime(v.time()); return;
    case TColKind::Timestamp: {
      ISC_TIMESTAMP ts;
      ts.timestamp_date = ibint::EncodeDate(v.date());
      ts.timestamp_time = ibint::EncodeTime(v.time());
      TRecord& r = beginWrite();
      r.SetInt(FColIndex, tsToRaw(ts));
      endWrite();
      return;
    }
    // Text columns receive the date in DateTimeText's form, then go through SetAsString.
    case TColKind::Text: case TColKind::Blob: SetAsString(ibint::DateTimeText(v)); return;
    // Numeric kinds receive the date as a day count.
    default: SetAsFloat(delphi::DateTimeToDouble(v)); return;
  }
}

void TField::SetAsDate(const QDate& v) {
  if (!v.isValid()) {
    Clear();
    return;
  }
  SetAsDateTime(QDateTime(v, QTime(0, 0)));
}

void TField::SetAsTime(const QTime& v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  if (!v.isValid()) {
    Clear();
    return;
  }
  if (FColumn->kind != TColKind::Time) {
    // A non-time column receives the time on 30 December 1899. A timestamp column stores that date
    // plus the time; a date column stores only that date.
    SetAsDateTime(QDateTime(QDate(1899, 12, 30), v));
    return;
  }
  TRecord& r = beginWrite();
  r.SetInt(FColIndex, qint64(ibint::EncodeTime(v)));
  endWrite();
}

void TField::SetAsBoolean(bool v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  switch (FColumn->kind) {
    case TColKind::Bool: {
      TRecord& r = beginWrite();
      r.SetInt(FColIndex, v ? 1 : 0);
      endWrite();
      return;
    }
    case TColKind::Text: case TColKind::Blob:
      // Text columns store "T" or "F", which AsBoolean reads back as the same value. Other
      // non-boolean kinds receive 1 or 0.
      SetAsString(v ? QStringLiteral("T") : QStringLiteral("F"));
      return;
    default: SetAsLargeInt(v ? 1 : 0); return;
  }
}

void TField::SetAsBytes(const QByteArray& v) {
  if (!FColumn) throw EDatabaseError(QStringLiteral("Field '%1' is not bound").arg(FFieldName));
  // Only blob columns keep the bytes raw. Other kinds decode them as UTF-8 and parse them like
  // text.
  if (FColumn->kind == TColKind::Blob) {
    setText(v);
    return;
  }
  SetAsString(QString::fromUtf8(v));
}

void TField::SetAsVariant(const QVariant& v) {
  // A null or invalid variant clears the field. Otherwise the variant's stored type picks the
  // setter, and unlisted types, strings included, go through their text form.
  if (!v.isValid() || v.isNull()) {
    Clear();
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Bool: SetAsBoolean(v.toBool()); break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
      SetAsLargeInt(v.toLongLong());
      break;
    case QMetaType::Double: case QMetaType::Float: SetAsFloat(v.toDouble()); break;
    case QMetaType::QDate: SetAsDate(v.toDate()); break;
    case QMetaType::QTime: SetAsTime(v.toTime()); break;
    case QMetaType::QDateTime: SetAsDateTime(v.toDateTime()); break;
    case QMetaType::QByteArray: SetAsBytes(v.toByteArray()); break;
    default: SetAsString(v.toString()); break;
  }
}

void TField::Assign(const TField& src) {
  if (src.IsNull()) {
    Clear();
    return;
  }
  // Text to text goes through AsString and SetAsString, so the copy is cut to this column's size.
  // Other pairs pass through a QVariant and the setter chosen by its type.
  if (FColumn && src.FColumn && FColumn->kind == TColKind::Text && src.FColumn->kind == TColKind::Text) {
    SetAsString(src.AsString());
    return;
  }
  SetAsVariant(src.AsVariant());
}

// ---------------------------------------------------------------- TParams

TParam& TParams::operator[](int i) {
  // An out-of-range index raises instead of reading past the vector.
  if (i < 0 || i >= Count()) throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(i));
  return FItems[size_t(i)];
}

TParam* TParams::FindParam(const QString& name) {
  for (TParam& p : FItems)
    if (!p.Name.isEmpty() && p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

TParam& TParams::ParamByName(const QString& name) {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
  return *p;
}

// A named parameter takes the value of its first occurrence, ignoring case. With items :A, :B, :a
// and only the first set, ValueAt(2) returns that first value. Unnamed parameters keep their own
// value.
QVariant TParams::ValueAt(int i) const {
  const TParam& p = FItems[size_t(i)];
  if (p.Name.isEmpty()) return p.Value;
  for (const TParam& q : FItems)
    if (q.Name.compare(p.Name, Qt::CaseInsensitive) == 0) return q.Value;
  return p.Value;
}
