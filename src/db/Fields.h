#pragma once
// Field objects (one a column of a dataset, typed after the column) and
// parameters of queries and statements. A field reads the current row of its
// dataset; NULL reads as 0, "" or an invalid date. Assigned text is cut to
// the column's size. Dates are QDate/QDateTime; as numbers they are days
// since 30 December 1899 (0 = no date = NULL).
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

class TIBCustomDataSet;
namespace ibint {
struct TColumn;
class TRecord;
}  // namespace ibint

enum class TFieldType {
  Unknown, Smallint, Integer, Largeint, Float, BCD, String, Date, Time, DateTime, Blob, Memo, Boolean
};

class TField {
 public:
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const QString& FieldName() const { return FFieldName; }
  // The object's name: dataset name + column ("ibPagePAGE_KEY").
  QString Name() const;
  TFieldType DataType() const { return FDataType; }
  TIBCustomDataSet* DataSet() const { return FDataSet; }
  int Index() const { return FIndex; }  // position among the dataset's fields, -1 unbound
  // Characters of a text column (bytes for a column without character set),
  // decimals of a fixed-point one, 0 otherwise.
  int Size() const;
  bool FixedChar() const;
  bool Required() const;
  bool ReadOnly() const { return FReadOnly; }
  bool IsBound() const { return FColumn != nullptr; }

  bool IsNull() const;
  void Clear();

  int AsInteger() const;
  qint64 AsLargeInt() const;
  double AsFloat() const;
  QString AsString() const;
  QDateTime AsDateTime() const;
  QDate AsDate() const;
  QTime AsTime() const;
  bool AsBoolean() const;
  QByteArray AsBytes() const;  // blob contents; texts as UTF-8
  QVariant AsVariant() const;  // null QVariant for NULL
  QVariant Value() const { return AsVariant(); }
  QString DisplayText() const { return AsString(); }

  void SetAsInteger(int v) { SetAsLargeInt(v); }
  void SetAsLargeInt(qint64 v);
  void SetAsFloat(double v);
  void SetAsString(const QString& v);
  // What SetAsString keeps of v: v cut to the column's size.
  QString FittedText(const QString& v) const;
  void SetAsDateTime(const QDateTime& v);  // invalid: NULL
  void SetAsDate(const QDate& v);          // invalid: NULL
  void SetAsTime(const QTime& v);
  void SetAsBoolean(bool v);
  void SetAsBytes(const QByteArray& v);
  void SetAsVariant(const QVariant& v);
  void SetValue(const QVariant& v) { SetAsVariant(v); }
  // Copies the value of another field (of any dataset).
  void Assign(const TField& src);

 protected:
  TField(TFieldType t, const QString& name);

 private:
  friend class TIBCustomDataSet;
  const ibint::TRecord* rec() const;
  ibint::TRecord& beginWrite();
  void endWrite();
  void setText(const QByteArray& utf8);
  QString FFieldName;
  TFieldType FDataType;
  TIBCustomDataSet* FDataSet = nullptr;
  const ibint::TColumn* FColumn = nullptr;
  int FColIndex = -1;  // column in the row buffer
  int FIndex = -1;
  bool FDeclared = false;
  bool FReadOnly = false;
};

class TIntegerField : public TField {
 public:
  explicit TIntegerField(const QString& name = QString()) : TField(TFieldType::Integer, name) {}
 protected:
  TIntegerField(TFieldType t, const QString& name) : TField(t, name) {}
};
class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(const QString& name = QString()) : TIntegerField(TFieldType::Smallint, name) {}
};
class TLargeintField : public TField {
 public:
  explicit TLargeintField(const QString& name = QString()) : TField(TFieldType::Largeint, name) {}
};
class TFloatField : public TField {
 public:
  explicit TFloatField(const QString& name = QString()) : TField(TFieldType::Float, name) {}
};
// Fixed-point (NUMERIC/DECIMAL), exact to its scale.
class TIBBCDField : public TField {
 public:
  explicit TIBBCDField(const QString& name = QString()) : TField(TFieldType::BCD, name) {}
};
class TIBStringField : public TField {
 public:
  explicit TIBStringField(const QString& name = QString()) : TField(TFieldType::String, name) {}
};
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(const QString& name = QString()) : TField(TFieldType::DateTime, name) {}
 protected:
  TDateTimeField(TFieldType t, const QString& name) : TField(t, name) {}
};
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(const QString& name = QString()) : TDateTimeField(TFieldType::Date, name) {}
};
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(const QString& name = QString()) : TDateTimeField(TFieldType::Time, name) {}
};
class TBlobField : public TField {
 public:
  explicit TBlobField(const QString& name = QString()) : TField(TFieldType::Blob, name) {}
 protected:
  TBlobField(TFieldType t, const QString& name) : TField(t, name) {}
};
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(const QString& name = QString()) : TBlobField(TFieldType::Memo, name) {}
};
class TBooleanField : public TField {
 public:
  explicit TBooleanField(const QString& name = QString()) : TField(TFieldType::Boolean, name) {}
};

// A parameter of a query or statement: a name (empty for "?") and a value.
class TParam {
 public:
  QString Name;
  QVariant Value;
  bool IsNull() const { return !Value.isValid() || Value.isNull(); }
  void Clear() { Value = QVariant(); }
  void SetAsInteger(int v) { Value = v; }
  void SetAsLargeInt(qint64 v) { Value = v; }
  void SetAsFloat(double v) { Value = v; }
  void SetAsString(const QString& v) { Value = v; }
  void SetAsDate(const QDate& v) { Value = v.isValid() ? QVariant(v) : QVariant(); }
  void SetAsDateTime(const QDateTime& v) { Value = v.isValid() ? QVariant(v) : QVariant(); }
  void SetAsBoolean(bool v) { Value = v; }
  void SetAsBlob(const QByteArray& v) { Value = v; }
  int AsInteger() const { return Value.toInt(); }
  QString AsString() const { return Value.toString(); }
};

class TParams {
 public:
  int Count() const { return int(FItems.size()); }
  TParam& operator[](int i);
  TParam& Items(int i) { return (*this)[i]; }
  // The first parameter of that name (case ignored); raises when none.
  TParam& ParamByName(const QString& name);
  TParam* FindParam(const QString& name);
  void Clear() { FItems.clear(); }
  void Add(const QString& name) { FItems.push_back(TParam{name, QVariant()}); }
  // Values by position, a named parameter that occurs several times sharing
  // the value of its first occurrence.
  QVariant ValueAt(int i) const;

 private:
  std::vector<TParam> FItems;
};
