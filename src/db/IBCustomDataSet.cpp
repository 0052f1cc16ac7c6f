/*
 * Holds a query's whole result in memory and lets a cursor browse, filter, search, bookmark and
 * edit it. Open prepares the select, binds fields to its output columns and fetches every row into
 * FRows; FView lists the indexes of the rows that pass the filter, and FCur is a position in
 * FView, not a row index. Fields read through fieldRecord, which picks the probe row, the edit
 * buffer or the current row. Edits go to FEditRec and reach the database through InternalInsert or
 * InternalUpdate on Post. Deleted rows stay in FRows as empty records, so row indexes held by the
 * view and bookmarks keep pointing at the same rows.
 */
#include "db/IBCustomDataSet.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/FilterExpr.h"
#include "platform/Delphi.h"

using namespace Firebird;
using ibint::TColKind;
using ibint::TRecord;

namespace {

// Any type without its own case, Unknown included, gets a string field.
std::unique_ptr<TField> makeField(TFieldType t, const QString& name) {
  switch (t) {
    case TFieldType::Smallint: return std::make_unique<TSmallintField>(name);
    case TFieldType::Integer: return std::make_unique<TIntegerField>(name);
    case TFieldType::Largeint: return std::make_unique<TLargeintField>(name);
    case TFieldType::Float: return std::make_unique<TFloatField>(name);
    case TFieldType::BCD: return std::make_unique<TIBBCDField>(name);
    case TFieldType::String: return std::make_unique<TIBStringField>(name);
    case TFieldType::Date: return std::make_unique<TDateField>(name);
    case TFieldType::Time: return std::make_unique<TTimeField>(name);
    case TFieldType::DateTime: return std::make_unique<TDateTimeField>(name);
    case TFieldType::Blob: return std::make_unique<TBlobField>(name);
    case TFieldType::Memo: return std::make_unique<TMemoField>(name);
    case TFieldType::Boolean: return std::make_unique<TBooleanField>(name);
    default: return std::make_unique<TIBStringField>(name);
  }
}

// Integer columns with a negative scale are decimals (BCD); otherwise the integer size comes from
// sqlType. Text blobs (subtype 1) become memo fields, other blobs binary ones, and db keys read as
// strings.
TFieldType typeForColumn(const ibint::TColumn& c) {
  switch (c.kind) {
    case TColKind::Int:
      if (c.scale < 0) return TFieldType::BCD;
      if (c.sqlType == SQL_SHORT) return TFieldType::Smallint;
      if (c.sqlType == SQL_LONG) return TFieldType::Integer;
      return TFieldType::Largeint;
    case TColKind::Float: return TFieldType::Float;
    case TColKind::Date: return TFieldType::Date;
    case TColKind::Time: return TFieldType::Time;
    case TColKind::Timestamp: return TFieldType::DateTime;
    case TColKind::Text: return TFieldType::String;
    case TColKind::Blob: return c.subType == 1 ? TFieldType::Memo : TFieldType::Blob;
    case TColKind::Bool: return TFieldType::Boolean;
    case TColKind::DbKey: return TFieldType::String;
  }
  return TFieldType::Unknown;
}

// A declared field takes a column of its own type, a smallint column for an Integer field, and
// blob and memo either way round; bindFields raises on anything else.
bool compatible(TFieldType declared, TFieldType column) {
  return declared == column || (declared == TFieldType::Integer && column == TFieldType::Smallint) ||
         (declared == TFieldType::Blob && column == TFieldType::Memo) ||
         (declared == TFieldType::Memo && column == TFieldType::Blob);
}

const char* typeName(TFieldType t) {
  switch (t) {
    case TFieldType::Smallint: return "Smallint";
    case TFieldType::Integer: return "Integer";
    case TFieldType::Largeint: return "Largeint";
    case TFieldType::Float: return "Float";
    case TFieldType::BCD: return "BCD";
    case TFieldType::String: return "String";
    case TFieldType::Date: return "Date";
    case TFieldType::Time: return "Time";
    case TFieldType::DateTime: return "DateTime";
    case TFieldType::Blob: return "Blob";
    case TFieldType::Memo: return "Memo";
    case TFieldType::Boolean: return "Boolean";
    default: return "Unknown";
  }
}

// For example pow10i(2) is 100; zero or a negative n gives 1.
qint64 pow10i(int n) {
  qint64 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// What a located column must hold, converted once to the column's own form.
struct TTarget {
  TField* field = nullptr;
  // The column's index in each record, the field's FColIndex.
  int col = -1;
  // The wanted value is NULL: only null cells match.
  bool null = false;
  bool impossible = false;  // the value cannot occur in this column
  // The integer form of the wanted value: a scaled integer, 0 or 1 for booleans, an encoded date
  // or time, or the 8 bytes of a timestamp.
  qint64 i = 0;
  double f = 0;
  // UTF-8 of the text, compared byte for byte when the search is neither case-insensitive nor
  // partial.
  QByteArray bytes;
  QString text;
  bool slow = false;  // compared through the field's text
};

}  // namespace

// Restores the probe row when filtering ends, also on exceptions.
struct TProbeGuard {
  // Refers to the dataset's FProbe; while it is set, fieldRecord returns that row, so fields read
  // it instead of the current row.
  const TRecord*& p;
  TProbeGuard(const TRecord*& ref, const TRecord* r) : p(ref) { p = r; }
  // Sets null rather than any earlier value.
  ~TProbeGuard() { p = nullptr; }
};

TIBCustomDataSet::TIBCustomDataSet() = default;

// Detaches every data source and owned field, so none keeps a pointer to this dataset.
TIBCustomDataSet::~TIBCustomDataSet() {
  for (TDataSource* s : FSources) s->FDataSet = nullptr;
  for (auto& f : FOwnedFields) f->FDataSet = nullptr;
}

// The dataset is closed and its prepared statements freed before the database changes, so nothing
// prepared on the old one remains.
void TIBCustomDataSet::SetDatabase(TIBDatabase* db) {
  if (db == Database()) return;
  Close();
  FreeStatements();
  TIBBase::SetDatabase(db);
}

void TIBCustomDataSet::CheckActive() const {
  if (!Active()) DatabaseError(Name + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

void TIBCustomDataSet::checkCanModify() const {
  if (!CanModify()) DatabaseError(Name + QStringLiteral(": Cannot modify a read-only dataset"));
}

void TIBCustomDataSet::checkEditing() const {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(Name + QStringLiteral(": Dataset not in edit or insert mode"));
}

// ---------------------------------------------------------------- fields

void TIBCustomDataSet::adoptDeclared(std::unique_ptr<TField> f) {
  // Declared fields are matched by name to columns at the next bindFields.
  if (Active()) DatabaseError(Name + QStringLiteral(": Cannot declare fields on an open dataset"));
  f->FDataSet = this;
  f->FDeclared = true;
  FOwnedFields.push_back(std::move(f));
}

// The field objects remain, pointing at no column; only FFields, the visible list, is emptied.
void TIBCustomDataSet::unbindFields() {
  for (auto& f : FOwnedFields) {
    f->FColumn = nullptr;
    f->FColIndex = -1;
    f->FIndex = -1;
  }
  FFields.clear();
}

// Each visible column (all but the last HiddenColumns()) gets one field: a declared field of the
// same name, compared without case, must be of a compatible type or an error is raised; an
// undeclared field left from an earlier open is reused only with the exact type; otherwise a new
// field is made. A declared field that matches no column raises "not found", and undeclared fields
// left unmatched are destroyed.
void TIBCustomDataSet::bindFields() {
  unbindFields();
  const int n = int(FColumns.size()) - HiddenColumns();
  std::vector<bool> used(FOwnedFields.size(), false);
  QStringList names;
  for (int i = 0; i < n; ++i) {
    const ibint::TColumn& c = FColumns[size_t(i)];
    // A name met before is told apart as NAME_1, NAME_2...
    QString name = c.name;
    // For example columns NAME, NAME, NAME become NAME, NAME_1, NAME_2; the count goes on past a
    // name already taken by another column.
    for (int k = 1; names.contains(name, Qt::CaseInsensitive); ++k) name = c.name + QLatin1Char('_') + QString::number(k);
    names << name;
    const TFieldType t = typeForColumn(c);
    TField* field = nullptr;
    for (size_t k = 0; k < FOwnedFields.size() && !field; ++k) {
      TField* f = FOwnedFields[k].get();
      // used[k] keeps a field from binding to two columns.
      if (used[k] || f->FFieldName.compare(name, Qt::CaseInsensitive) != 0) continue;
      if (f->FDeclared) {
        if (!compatible(f->FDataType, t))
          DatabaseError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(f->Name(), QLatin1String(typeName(f->FDataType)), QLatin1String(typeName(t))));
      } else if (f->FDataType != t) {
        continue;
      }
      used[k] = true;
      field = f;
    }
    if (!field) {
      auto f = makeField(t, name);
      f->FDataSet = this;
      field = f.get();
      FOwnedFields.push_back(std::move(f));
      // Keeps used in step with FOwnedFields, so the new field survives the cleanup below.
      used.push_back(true);
    }
    // A pointer into FColumns, valid until FColumns is replaced; that is why every replacement of
    // FColumns is followed by bindFields.
    field->FColumn = &FColumns[size_t(i)];
    field->FColIndex = i;
    field->FIndex = int(FFields.size());
    field->FReadOnly = ColumnReadOnly(i);
    FFields.push_back(field);
  }
  for (size_t k = 0; k < FOwnedFields.size(); ++k)
    if (!used[k] && FOwnedFields[k]->FDeclared)
      DatabaseError(Name + QStringLiteral(": Field '%1' not found").arg(FOwnedFields[k]->FFieldName));
  // Fields of columns that are gone (another query text) go with them.
  std::vector<std::unique_ptr<TField>> kept;
  // Kept fields keep their order.
  for (size_t k = 0; k < FOwnedFields.size(); ++k)
    if (used[k]) kept.push_back(std::move(FOwnedFields[k]));
  FOwnedFields = std::move(kept);
}

TField* TIBCustomDataSet::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) DatabaseError(Name + QStringLiteral(": Field index out of range"));
  return FFields[size_t(i)];
}

// While closed, declared fields are found as well, so they can be set up before Open.
TField* TIBCustomDataSet::FindField(const QString& name) const {
  const QString n = name.trimmed();
  for (TField* f : FFields)
    if (f->FFieldName.compare(n, Qt::CaseInsensitive) == 0) return f;
  if (!Active())
    for (const auto& f : FOwnedFields)
      if (f->FDeclared && f->FFieldName.compare(n, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField* TIBCustomDataSet::FieldByName(const QString& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Name + QStringLiteral(": Field '%1' not found").arg(name));
  return f;
}

void TIBCustomDataSet::GetFieldNames(QStringList& list) const {
  list.clear();
  for (TField* f : FFields) list << f->FFieldName;
}

// Names are separated by ';', each trimmed and blanks skipped; an unknown name raises through
// FieldByName. For example "ID; NAME" gives two fields.
std::vector<TField*> TIBCustomDataSet::parseFieldList(const QString& names) const {
  std::vector<TField*> out;
  for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!n.trimmed().isEmpty()) out.push_back(FieldByName(n.trimmed()));
  return out;
}

// Null with no current row, or when the current row is an empty record (a deleted row or the
// placeholder of an unposted insert).
const TRecord* TIBCustomDataSet::CurrentRecord() const {
  const int r = currentRow();
  return r >= 0 && !FRows[size_t(r)].IsEmpty() ? &FRows[size_t(r)] : nullptr;
}

// In this order: the probe row set by TProbeGuard during filtering and Locate, the edit buffer
// while editing or inserting, nothing while closed, else the current row.
const TRecord* TIBCustomDataSet::fieldRecord() const {
  if (FProbe) return FProbe;
  if (FState == dsEdit || FState == dsInsert) return &FEditRec;
  if (FState == dsInactive) return nullptr;
  return CurrentRecord();
}

// Raises when closed, not editing, or the field is read-only; the caller writes into the returned
// buffer and then calls fieldWriteEnd, which marks the record modified and notifies the sources.
TRecord& TIBCustomDataSet::fieldWriteBegin(const TField* f) {
  CheckActive();
  checkEditing();
  if (f->FReadOnly) DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f->FFieldName));
  return FEditRec;
}

void TIBCustomDataSet::fieldWriteEnd(TField* f) {
  FModified = true;
  DataEvent(TDataSource::evRecord, f);
}

// Blob contents are read on demand through the active transaction from the blob id held in the
// record.
QByteArray TIBCustomDataSet::readBlob(ISC_QUAD id) { return ibint::ReadBlob(Attachment(), ActiveTransaction(), id); }

// ---------------------------------------------------------------- rows

QByteArray TIBCustomDataSet::RowKey(const TRecord& r) const {
  QByteArray key;
  for (int c : KeyColumns()) {
    if (r.IsNull(c)) {
      key += 'N';
    } else if (r.IsInline(c)) {
      const QByteArray b = r.Bytes(c);
      const qint32 len = qint32(b.size());
      key += 'T';
      key.append(reinterpret_cast<const char*>(&len), 4);
      key += b;
    } else {
      const qint64 v = r.Int(c);
      key += 'V';
      key.append(reinterpret_cast<const char*>(&v), 8);
    }
  }
  return key;
}

// Every row of the result is read into memory at once, replacing the old rows.
void TIBCustomDataSet::fetchRows(ibint::TStatement& st) {
  ITransaction* tr = ActiveTransaction();
  FRows.clear();
  const auto& cols = st.OutColumns();
  IResultSet* rs = st.OpenCursor(tr);
  ibint::Guard([&] {
    ibint::TStatus status;
    try {
      unsigned char* buf = st.OutBuffer();
      while (rs->fetchNext(&status, buf) == IStatus::RESULT_OK) FRows.push_back(TRecord::FromMessage(buf, cols));
      rs->close(&status);
    } catch (...) {
      // On an exception the result set is released instead of closed and the exception goes on.
      rs->release();
      throw;
    }
  });
  // Each full fetch starts a new generation, so bookmarks from an earlier fetch are found by key
  // rather than by row index.
  ++FGeneration;
}

// With filtering on, a row must satisfy the filter text when there is one, and then
// OnFilterRecord, which can still reject it; both read fields through the probe row.
bool TIBCustomDataSet::acceptRow(int row) {
  if (!FFiltered) return true;
  TProbeGuard g(FProbe, &FRows[size_t(row)]);
  bool accept = true;
  if (FFilterExpr)
    accept = FFilterExpr->Evaluate([this](int i) { return FFilterFields[size_t(i)]->AsVariant(); });
  if (accept && OnFilterRecord) OnFilterRecord(this, accept);
  return accept;
}

// Filter column names are resolved to fields first, raising on an unknown name. Non-empty rows
// that pass are listed in FRows order. The cursor stays on keepRow if it still shows, otherwise
// goes to the first row, or to -1 when nothing shows; Bof and Eof are left to the callers.
void TIBCustomDataSet::rebuildView(int keepRow) {
  if (FFiltered && FFilterExpr) {
    FFilterFields.clear();
    for (const QString& n : FFilterExpr->FieldNames()) FFilterFields.push_back(FieldByName(n));
  }
  FView.clear();
  FView.reserve(FRows.size());
  for (int r = 0; r < int(FRows.size()); ++r)
    if (!FRows[size_t(r)].IsEmpty() && acceptRow(r)) FView.push_back(r);
  FCur = keepRow >= 0 ? viewPosOfRow(keepRow) : -1;
  if (FCur < 0) FCur = FView.empty() ? -1 : 0;
}

int TIBCustomDataSet::viewPosOfRow(int row) const {
  for (int i = 0; i < int(FView.size()); ++i)
    if (FView[size_t(i)] == row) return i;
  return -1;
}

// ---------------------------------------------------------------- life

void TIBCustomDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  try {
    ibint::TStatement& st = PrepareSelect();
    FColumns = st.OutColumns();
    bindFields();
    fetchRows(st);
    FState = dsBrowse;
    FModified = false;
    FEditRow = -1;
    rebuildView(-1);
  } catch (...) {
    FState = dsInactive;
    FRows.clear();
    FView.clear();
    FCur = -1;
    throw;
  }
  // The cursor starts on the first row with Bof set, and Eof set only when no row shows.
  FBof = true;
  FEof = FView.empty();
  DataEvent(TDataSource::evActive);
  Fire(AfterOpen);
  Fire(AfterScroll);
}

// Fields keep their columns; only rows, view and edit buffer are dropped, their memory released.
void TIBCustomDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  FState = dsInactive;
  FEditRec = TRecord();
  FEditRow = -1;
  FModified = false;
  FRows.clear();
  FRows.shrink_to_fit();
  FView.clear();
  FView.shrink_to_fit();
  FCur = -1;
  FBof = FEof = true;
  DataEvent(TDataSource::evActive);
  Fire(AfterClose);
}

// Runs the select again and returns to the same row: by key when the dataset has key columns, else
// to the old position clamped to the new view. With atFirst the cursor stays on the first row.
// Only evDataSet is sent, no scroll events.
void TIBCustomDataSet::Requery(bool atFirst) {
  const int row = currentRow();
  const QByteArray key = row >= 0 && !FRows[size_t(row)].IsEmpty() ? RowKey(FRows[size_t(row)]) : QByteArray();
  const int oldPos = FCur;
  ibint::TStatement& st = PrepareSelect();
  // Another text or a changed table brings other columns: bind them anew.
  const auto& cols = st.OutColumns();
  // A difference in type, length, scale or name of any column, or in their count, rebinds the
  // fields.
  bool same = cols.size() == FColumns.size();
  for (size_t i = 0; same && i < cols.size(); ++i)
    same = cols[i].sqlType == FColumns[i].sqlType && cols[i].length == FColumns[i].length &&
           cols[i].scale == FColumns[i].scale && cols[i].name == FColumns[i].name;
  if (!same) {
    FColumns = cols;
    bindFields();
  }
  fetchRows(st);
  rebuildView(-1);
  if (!atFirst && !FView.empty()) {
    int pos = -1;
    if (!KeyColumns().empty() && !key.isEmpty()) {
      for (int i = 0; i < int(FView.size()) && pos < 0; ++i)
        if (RowKey(FRows[size_t(FView[size_t(i)])]) == key) pos = i;
    }
    // For example position 7 with a new view of 5 rows goes to position 4.
    if (pos < 0) pos = std::clamp(oldPos, 0, int(FView.size()) - 1);
    FCur = pos;
  }
  FBof = atFirst || FView.empty();
  FEof = FView.empty();
  DataEvent(TDataSource::evDataSet);
}

void TIBCustomDataSet::Refresh() {
  CheckActive();
  // A pending edit is posted, or cancelled when unchanged, before reading again.
  CheckBrowseMode();
  Fire(BeforeRefresh);
  Requery(false);
  Fire(AfterRefresh);
}

// The dataset closes and frees its statements when its connection closes.
void TIBCustomDataSet::DatabaseDisconnecting() {
  Close();
  FreeStatements();
}

void TIBCustomDataSet::TransactionEnding() { Close(); }

// The dataset stays open: an unposted edit is dropped and the rows are fetched again.
void TIBCustomDataSet::TransactionRolledBackRetaining() {
  if (!Active()) return;
  if (FState == dsEdit || FState == dsInsert) {
    cancelEditBuffer();
    DataEvent(TDataSource::evState);
  }
  Requery(false);
}

// ---------------------------------------------------------------- cursor

void TIBCustomDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  FCur = FView.empty() ? -1 : 0;
  FBof = true;
  FEof = FView.empty();
  DataEvent(TDataSource::evScroll);
  Fire(AfterScroll);
}

void TIBCustomDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  // -1 when the view is empty.
  FCur = int(FView.size()) - 1;
  FEof = true;
  FBof = FView.empty();
  DataEvent(TDataSource::evScroll);
  Fire(AfterScroll);
}

// Moves within the view, stopping at either end and setting Eof or Bof there, and returns the
// distance moved. For example at position 3 of 5 rows MoveBy(10) lands on 4, sets Eof and returns
// 1. BeforeScroll fires even when the move is clamped to nothing, but AfterScroll only on a real
// move.
int TIBCustomDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0 || (distance > 0 && FEof) || (distance < 0 && FBof)) return 0;
  Fire(BeforeScroll);
  int target = FCur + distance;
  FBof = FEof = false;
  if (target >= int(FView.size())) {
    target = int(FView.size()) - 1;
    FEof = true;
  }
  if (target < 0) {
    target = 0;
    FBof = true;
  }
  const int moved = target - FCur;
  FCur = target;
  if (moved != 0) {
    DataEvent(TDataSource::evScroll);
    Fire(AfterScroll);
  }
  return moved;
}

// n counts from 1 and is clamped: with 5 rows 0 goes to the first and 99 to the fifth. Both Bof
// and Eof are cleared, even at the ends.
void TIBCustomDataSet::SetRecNo(int n) {
  CheckBrowseMode();
  if (FView.empty()) return;
  const int target = std::clamp(n - 1, 0, int(FView.size()) - 1);
  if (target == FCur) return;
  Fire(BeforeScroll);
  FCur = target;
  FBof = FEof = false;
  DataEvent(TDataSource::evScroll);
  Fire(AfterScroll);
}

// Searches the view from the first row for a row whose key fields hold the values, moves the
// cursor there and returns true; otherwise the cursor stays and the result is false. Each value is
// converted once into its column's stored form, so rows compare without building field values; a
// value the column cannot hold matches no row.
bool TIBCustomDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = parseFieldList(keyFields);
  if (fields.empty()) return false;
  QVariantList values;
  // A single field takes a plain value; otherwise keyValues must be a list with one value per
  // field, in order.
  if (fields.size() == 1 && keyValues.typeId() != QMetaType::QVariantList)
    values << keyValues;
  else
    values = keyValues.toList();
  if (values.size() != int(fields.size()))
    DatabaseError(Name + QStringLiteral(": Locate needs one value for each of '%1'").arg(keyFields));
  const bool noCase = options & loCaseInsensitive;
  const bool partial = options & loPartialKey;

  std::vector<TTarget> targets;
  for (size_t k = 0; k < fields.size(); ++k) {
    TTarget t;
    t.field = fields[k];
    t.col = fields[k]->FColIndex;
    const ibint::TColumn& c = *fields[k]->FColumn;
    const QVariant& v = values[int(k)];
    // An invalid or null value looks for NULL cells.
    if (!v.isValid() || v.isNull()) {
      t.null = true;
      targets.push_back(t);
      continue;
    }
    switch (c.kind) {
      case TColKind::Int: {
        const ibint::TValue tv = ibint::TValue::FromVariant(v);
        if (tv.type == ibint::TValue::Int || tv.type == ibint::TValue::Bool) {
          // For example 12 in a column of scale -2 is looked for as 1200.
          t.i = tv.i * pow10i(-c.scale);
        } else if (tv.type == ibint::TValue::Float) {
          // For example 12.345 at scale -2 gives 1234.5, which has a fraction, so no stored value
          // can equal it.
          const double scaled = tv.f * std::pow(10.0, -c.scale);
          t.impossible = scaled != std::floor(scaled);
          t.i = qint64(scaled);
        } else if (!ibint::ParseScaled(v.toString(), c.scale, &t.i)) {
          t.impossible = true;
        } else if (c.scale == 0) {
          // At scale 0 the text must also read as a whole number, else no row matches.
          bool ok = false;
          v.toString().trimmed().toLongLong(&ok);
          t.impossible = !ok;
        }
        break;
      }
      case TColKind::Bool: t.i = v.toBool() ? 1 : 0; break;
      case TColKind::Float: {
        bool ok = true;
        // Strings go through delphi::StrToFloatDef, other values through QVariant's conversion; a
        // failed conversion matches no row.
        t.f = v.typeId() == QMetaType::QString ? delphi::StrToFloatDef(v.toString(), 0, &ok) : v.toDouble(&ok);
        t.impossible = !ok;
        break;
      }
      // A date means midnight of that day, a time is given a fixed date, any other value is parsed
      // as text. The result is encoded as the column stores it, a timestamp as its 8 bytes, so one
      // integer compare checks date and time together.
      case TColKind::Date: case TColKind::Time: case TColKind::Timestamp: {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDate)
          dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (v.typeId() == QMetaType::QDateTime)
          dt = v.toDateTime();
        else if (v.typeId() == QMetaType::QTime)
          dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        else {
          bool ok = false;
          dt = ibint::ParseDateTime(v.toString(), &ok);
          if (!ok) t.impossible = true;
        }
        if (c.kind == TColKind::Date) {
          t.i = ibint::EncodeDate(dt.date());
        } else if (c.kind == TColKind::Time) {
          t.i = qint64(ibint::EncodeTime(dt.time()));
        } else {
          ISC_TIMESTAMP ts;
          ts.timestamp_date = ibint::EncodeDate(dt.date());
          ts.timestamp_time = ibint::EncodeTime(dt.time());
          std::memcpy(&t.i, &ts, 8);
        }
        break;
      }
      case TColKind::Text: {
        t.text = v.toString();
        // Trailing blanks are dropped from the wanted text of fixed-length columns.
        if (c.fixedChar)
          while (t.text.endsWith(QLatin1Char(' '))) t.text.chop(1);
        t.bytes = t.text.toUtf8();
        break;
      }
      // Other kinds compare through the field's AsString text.
      default:
        t.slow = true;
        t.text = v.toString();
        break;
    }
    targets.push_back(t);
  }

  // Every target must hold; the first that fails rejects the row.
  auto matches = [&](const TRecord& r) -> bool {
    for (const TTarget& t : targets) {
      if (t.null) {
        if (!r.IsNull(t.col)) return false;
        continue;
      }
      // A non-null wanted value never matches a NULL cell.
      if (t.impossible || r.IsNull(t.col)) return false;
      const ibint::TColumn& c = *t.field->FColumn;
      switch (c.kind) {
        case TColKind::Float:
          if (r.Float(t.col) != t.f) return false;
          break;
        case TColKind::Text: {
          // An exact, case-sensitive search compares the stored bytes; otherwise the cell is
          // decoded and compared as text, a partial key as a prefix: "Sm" finds "Smith".
          if (!noCase && !partial) {
            if (r.Bytes(t.col) != t.bytes) return false;
          } else {
            const QString s = QString::fromUtf8(r.Bytes(t.col));
            const Qt::CaseSensitivity cs = noCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (partial ? !s.startsWith(t.text, cs) : s.compare(t.text, cs) != 0) return false;
          }
          break;
        }
        default:
          if (t.slow) {
            // The probe makes the field read row r instead of the current row.
            TProbeGuard g(FProbe, &r);
            const QString s = t.field->AsString();
            const Qt::CaseSensitivity cs = noCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (partial ? !s.startsWith(t.text, cs) : s.compare(t.text, cs) != 0) return false;
          } else if (r.Int(t.col) != t.i) {
            return false;
          }
      }
    }
    return true;
  };

  // The first matching row in view order wins.
  for (int pos = 0; pos < int(FView.size()); ++pos) {
    if (!matches(FRows[size_t(FView[size_t(pos)])])) continue;
    Fire(BeforeScroll);
    FCur = pos;
    FBof = FEof = false;
    DataEvent(TDataSource::evScroll);
    Fire(AfterScroll);
    return true;
  }
  return false;
}

// Empty with no current row. During an insert the key comes from the edit buffer, since the row in
// FRows is still an empty placeholder.
TBookmark TIBCustomDataSet::GetBookmark() const {
  TBookmark b;
  const int row = currentRow();
  if (row < 0) return b;
  b.row = row;
  b.generation = FGeneration;
  const TRecord& r = (FState == dsInsert && row == FEditRow) ? FEditRec : FRows[size_t(row)];
  b.key = RowKey(r);
  return b;
}

// From the same fetch the bookmark's row must still show in the view. From an earlier fetch the
// row is found by key when there are key columns; otherwise the stored row index is taken as a
// view position if in range. -1 for an empty or unfound bookmark.
static int findBookmark(const TBookmark& b, quint64 generation, const std::vector<TRecord>& rows,
                        const std::vector<int>& view, bool keyed, const std::function<QByteArray(const TRecord&)>& keyOf) {
  if (b.IsNull()) return -1;
  if (b.generation == generation) {
    for (int i = 0; i < int(view.size()); ++i)
      if (view[size_t(i)] == b.row) return i;
    return -1;
  }
  if (keyed) {
    for (int i = 0; i < int(view.size()); ++i)
      if (keyOf(rows[size_t(view[size_t(i)])]) == b.key) return i;
    return -1;
  }
  return b.row < int(view.size()) ? b.row : -1;
}

bool TIBCustomDataSet::BookmarkValid(const TBookmark& b) const {
  return findBookmark(b, FGeneration, FRows, FView, !KeyColumns().empty(),
                      [this](const TRecord& r) { return RowKey(r); }) >= 0;
}

void TIBCustomDataSet::GotoBookmark(const TBookmark& b) {
  CheckBrowseMode();
  const int pos = findBookmark(b, FGeneration, FRows, FView, !KeyColumns().empty(),
                               [this](const TRecord& r) { return RowKey(r); });
  // Raises "Record not found" when findBookmark gives -1.
  if (pos < 0) DatabaseError(Name + QStringLiteral(": Record not found"));
  Fire(BeforeScroll);
  FCur = pos;
  FBof = FEof = false;
  DataEvent(TDataSource::evScroll);
  Fire(AfterScroll);
}

// ---------------------------------------------------------------- editing

void TIBCustomDataSet::CheckBrowseMode() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) {
    DataEvent(TDataSource::evUpdate);
    if (FModified)
      Post();
    else
      Cancel();
  }
}

// Does nothing while already editing; on an empty view it starts an insert instead. FEditRow
// remembers which row Post writes back to.
void TIBCustomDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  if (FView.empty()) {
    Insert();
    return;
  }
  checkCanModify();
  Fire(BeforeEdit);
  FEditRow = currentRow();
  FEditRec = FRows[size_t(FEditRow)];
  FState = dsEdit;
  FModified = false;
  DataEvent(TDataSource::evState);
  Fire(AfterEdit);
}

// An empty placeholder goes at the end of FRows and its index into the view, at the cursor for
// Insert (first position without a row) or at the end for Append. The buffer gets one blank value
// per column, hidden ones too. FModified is cleared after InitNewRecord, so values it writes alone
// count as no change and CheckBrowseMode cancels such a record. FRowBeforeInsert lets a cancel go
// back.
void TIBCustomDataSet::beginInsertAppend(bool append) {
  CheckBrowseMode();
  checkCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  FRowBeforeInsert = currentRow();
  const int r = int(FRows.size());
  FRows.push_back(TRecord());  // a place holder until the row is posted
  const int pos = append ? int(FView.size()) : std::max(FCur, 0);
  FView.insert(FView.begin() + pos, r);
  FCur = pos;
  FEditRow = r;
  FEditRec = TRecord(int(FColumns.size()));
  FState = dsInsert;
  FBof = FEof = false;
  InitNewRecord();
  FModified = false;
  DataEvent(TDataSource::evDataSet);
  DataEvent(TDataSource::evState);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TIBCustomDataSet::Insert() { beginInsertAppend(false); }
void TIBCustomDataSet::Append() { beginInsertAppend(true); }

// An insert goes through InternalInsert; an edit sends only the visible, writable columns whose
// value changed, and nothing when none did. The buffer, compacted, then replaces the row in FRows.
// If a write throws, the dataset stays in edit or insert state with its buffer. The view is not
// rebuilt, so the posted row shows even if the filter would reject it.
void TIBCustomDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(TDataSource::evUpdate);
  Fire(BeforePost);
  if (FState == dsInsert) {
    InternalInsert(FEditRec);
    AfterWrite(FEditRec);
    FRows[size_t(FEditRow)] = FEditRec.Compacted();
  } else {
    const TRecord& old = FRows[size_t(FEditRow)];
    std::vector<int> changed;
    for (int i = 0; i < int(FColumns.size()) - HiddenColumns(); ++i)
      if (!ColumnReadOnly(i) && !FEditRec.SameValue(i, old)) changed.push_back(i);
    if (!changed.empty()) {
      InternalUpdate(old, FEditRec, changed);
      AfterWrite(FEditRec);
    }
    FRows[size_t(FEditRow)] = FEditRec.Compacted();
  }
  FState = dsBrowse;
  FModified = false;
  FEditRow = -1;
  FEditRec = TRecord();
  DataEvent(TDataSource::evState);
  DataEvent(TDataSource::evDataSet);
  Fire(AfterPost);
}

// For an insert the placeholder leaves the view (only when the cursor is still on it) and the
// cursor returns to the row current before the insert, else the nearest position; the placeholder
// stays in FRows as an empty record, which rebuildView skips. For an edit only the buffer is
// dropped. No events are sent.
void TIBCustomDataSet::cancelEditBuffer() {
  if (FState == dsInsert) {
    if (FCur >= 0 && FCur < int(FView.size()) && FView[size_t(FCur)] == FEditRow) FView.erase(FView.begin() + FCur);
    const int back = FRowBeforeInsert >= 0 ? viewPosOfRow(FRowBeforeInsert) : -1;
    FCur = back >= 0 ? back : std::min(FCur, int(FView.size()) - 1);
    if (FView.empty()) FCur = -1;
    FBof = FEof = FView.empty();
  }
  FState = dsBrowse;
  FModified = false;
  FEditRow = -1;
  FEditRec = TRecord();
}

void TIBCustomDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(BeforeCancel);
  cancelEditBuffer();
  DataEvent(TDataSource::evState);
  DataEvent(TDataSource::evDataSet);
  Fire(AfterCancel);
}

// During an insert, deleting cancels it; an edit in progress is discarded, not posted. The row
// becomes an empty record instead of being erased, so other row indexes stay valid, and the cursor
// keeps its position, landing on the next row.
void TIBCustomDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FView.empty()) DatabaseError(Name + QStringLiteral(": Cannot perform this operation on an empty dataset"));
  checkCanModify();
  if (FState == dsEdit) {
    cancelEditBuffer();
    DataEvent(TDataSource::evState);
  }
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  const int row = currentRow();
  InternalDelete(FRows[size_t(row)]);
  FRows[size_t(row)] = TRecord();
  FView.erase(FView.begin() + FCur);
  // For example deleting the last of 3 rows puts the cursor on position 1; deleting the only row
  // gives -1.
  if (FCur >= int(FView.size())) FCur = int(FView.size()) - 1;
  FBof = FEof = FView.empty();
  DataEvent(TDataSource::evDataSet);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

// ---------------------------------------------------------------- filter

void TIBCustomDataSet::SetFilter(const QString& text) {
  // The text is parsed first, so a bad text raises before anything changes; blank text leaves no
  // expression, and rows then pass only through OnFilterRecord.
  std::unique_ptr<TFilterExpr> expr;
  if (!text.trimmed().isEmpty()) expr = std::make_unique<TFilterExpr>(text);
  FFilterExpr = std::move(expr);
  FFilterText = text;
  // The view is rebuilt only while open and filtered, and the cursor goes to the first row.
  if (Active() && FFiltered) {
    CheckBrowseMode();
    rebuildView(-1);
    First();
  }
}

void TIBCustomDataSet::SetFiltered(bool on) {
  if (on == FFiltered) return;
  // A pending edit ends before filtering switches.
  if (Active()) CheckBrowseMode();
  FFiltered = on;
  if (Active()) {
    rebuildView(-1);
    First();
  }
}

// ---------------------------------------------------------------- controls

void TIBCustomDataSet::DataEvent(TDataSource::TEvent e, TField* f) {
  // While controls are disabled, events other than evUpdate are not sent but remembered as a
  // pending open or close, or a pending data change.
  if (FDisableCount > 0 && e != TDataSource::evUpdate) {
    if (e == TDataSource::evActive)
      FPendingActive = true;
    else
      FPendingChange = true;
    return;
  }
  // A copy of the list is walked and a source removed by an earlier notify is skipped, so handlers
  // may detach sources.
  for (TDataSource* s : std::vector<TDataSource*>(FSources))
    if (std::find(FSources.begin(), FSources.end(), s) != FSources.end()) s->notify(e, f);
}

// Without a matching disable it does nothing. At the last enable one event stands for all held
// back, evActive after an open or close and evDataSet otherwise, sent even when nothing was held
// back.
void TIBCustomDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  const bool active = FPendingActive;
  FPendingActive = FPendingChange = false;
  DataEvent(active ? TDataSource::evActive : TDataSource::evDataSet);
}
