#pragma once
// The components' own plumbing over the Firebird client library: the master
// interface, conversion of its failures, quoted identifiers, column
// descriptions, packed row buffers and prepared statements with typed
// parameters. Used by src/db only.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "db/IBErrors.h"

namespace ibint {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
[[noreturn]] void Raise(const Firebird::FbException& e);

// A status that throws FbException and disposes itself.
class TStatus : public Firebird::ThrowStatusWrapper {
 public:
  TStatus() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
  ~TStatus() { dispose(); }
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;
};

// Runs f, turning the client library's exceptions into EIBError.
template <class F>
decltype(auto) Guard(F&& f) {
  try {
    return f();
  } catch (const Firebird::FbException& e) {
    Raise(e);
  }
}

// An identifier as it must appear in SQL text: a regular name is written in
// upper case (as the server stores unquoted names), anything else verbatim;
// both inside double quotes with embedded quotes doubled, so reserved words
// ("ORDER", "PAGE") and odd names are always safe.
QString QuoteIdent(const QString& name);
// The stored form of a name (regular names upper-cased).
QString StoredName(const QString& name);

enum class TColKind : unsigned char { Int, Float, Date, Time, Timestamp, Text, Blob, DbKey, Bool };

struct TColumn {
  QString name;       // field name (alias)
  QString column;     // column name in its table
  QString relation;   // table
  unsigned sqlType = 0;
  int subType = 0;
  int scale = 0;
  unsigned length = 0;   // bytes in the message
  unsigned charSet = 0;
  unsigned offset = 0, nullOffset = 0;
  TColKind kind = TColKind::Int;
  int charLength = 0;    // characters (text) or bytes (charset NONE / OCTETS)
  bool bytesLimit = false;  // the size limit counts bytes, not characters
  bool nullable = true;
  bool fixedChar = false;
};

std::vector<TColumn> DescribeColumns(Firebird::IMessageMetadata* meta);

// One row, packed in one allocation: count, null bits, inline-blob bits, one
// 8-byte slot a column (numbers, dates, blob ids) and a tail holding texts
// and loaded blob contents. An empty record is a deleted row.
class TRecord {
 public:
  TRecord() = default;
  explicit TRecord(int ncols);
  bool IsEmpty() const { return d.isEmpty(); }
  int Count() const;
  bool IsNull(int i) const;
  bool IsInline(int i) const;
  qint64 Int(int i) const;
  double Float(int i) const;
  QByteArray Bytes(int i) const;
  ISC_QUAD BlobId(int i) const;
  void SetNull(int i);
  void SetInt(int i, qint64 v);
  void SetFloat(int i, double v);
  void SetBytes(int i, const QByteArray& v);  // text, or loaded blob contents
  void SetBlobId(int i, ISC_QUAD id);
  void SetRawSlot(int i, const void* p8);
  TRecord Compacted() const;
  bool SameValue(int i, const TRecord& o) const;

  // Builds a row from an output message.
  static TRecord FromMessage(const unsigned char* msg, const std::vector<TColumn>& cols);

 private:
  int nb() const;
  char* slot(int i);
  const char* slot(int i) const;
  void setBit(int base, int i, bool on);
  QByteArray d;
};

// A value on its way to a parameter, independent of the parameter's type.
struct TValue {
  enum Type { Null, Int, Float, Date, Time, Timestamp, Text, Bytes, BlobId, Bool } type = Null;
  qint64 i = 0;  // Int (with scale), Date (ISC_DATE), Time (ISC_TIME), Bool
  int scale = 0;
  double f = 0;
  ISC_TIMESTAMP ts{};
  QByteArray b;  // Text (UTF-8) and Bytes
  ISC_QUAD id{};
  static TValue FromVariant(const QVariant& v);
  static TValue FromRecord(const TRecord& r, int i, const TColumn& c);
};

// Date and time conversions between the server's encodings and Qt.
ISC_DATE EncodeDate(const QDate& d);
QDate DecodeDate(ISC_DATE d);
ISC_TIME EncodeTime(const QTime& t);
QTime DecodeTime(ISC_TIME t);

// Texts of the date forms that fields show and read.
QString DateText(const QDate& d);
QString DateTimeText(const QDateTime& dt);
QString TimeText(const QTime& t);
QDateTime ParseDateTime(const QString& s, bool* ok);
// Days since 30 December 1899 (with the fraction of the day) and back, the
// time cut to the server's 100 microseconds.
double TimestampToDays(const ISC_TIMESTAMP& ts);
ISC_TIMESTAMP DaysToTimestamp(double days);
extern const ISC_DATE kIscDateOfDayZero;  // 30 December 1899
QString ScaledText(qint64 v, int scale);
bool ParseScaled(const QString& s, int scale, qint64* out);

// A prepared statement with its message buffers.
class TStatement {
 public:
  TStatement() = default;
  ~TStatement();
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  void Prepare(Firebird::IAttachment* att, Firebird::ITransaction* tr, const QString& sql, unsigned dialect);
  void Free();
  // Exchanges the compiled statements (and all that goes with them).
  void Swap(TStatement& AOther) noexcept;
  bool Prepared() const { return FStmt != nullptr; }
  const QString& Sql() const { return FSql; }
  unsigned Type() const { return FType; }
  bool HasCursor() const;  // SELECT or SELECT FOR UPDATE
  unsigned InCount() const { return unsigned(FInCols.size()); }
  const std::vector<TColumn>& InColumns() const { return FInCols; }
  const std::vector<TColumn>& OutColumns() const { return FOutCols; }

  void SetParam(unsigned i, const TValue& v, Firebird::ITransaction* tr);
  // Runs a statement without a cursor; a statement that returns one row
  // (RETURNING, EXECUTE PROCEDURE) leaves it in OutBuffer.
  void Execute(Firebird::ITransaction* tr);
  Firebird::IResultSet* OpenCursor(Firebird::ITransaction* tr);
  unsigned char* OutBuffer() { return FOutBuf.data(); }
  quint64 AffectedRecords();

 private:
  void writeParam(unsigned i, const TValue& v, Firebird::ITransaction* tr);
  Firebird::IAttachment* FAtt = nullptr;
  Firebird::IStatement* FStmt = nullptr;
  Firebird::IMessageMetadata* FIn = nullptr;
  Firebird::IMessageMetadata* FOut = nullptr;
  std::vector<TColumn> FInCols, FOutCols;
  std::vector<unsigned char> FInBuf, FOutBuf;
  unsigned FType = 0;
  QString FSql;
};

// SQL text with ":NAME" and "?" parameters: returns the text with "?" for
// each and the names in order ("" for "?"). Quoted texts, quoted
// identifiers and comments are left alone.
QString ParseParams(const QString& sql, QStringList* names);
// A value of a row as a QVariant (blobs through loadBlob).
QVariant ToVariant(const TRecord& r, int i, const TColumn& c, const std::function<QByteArray(ISC_QUAD)>& loadBlob);

// Reads a whole blob.
QByteArray ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tr, ISC_QUAD id);
ISC_QUAD WriteBlob(Firebird::IAttachment* att, Firebird::ITransaction* tr, const QByteArray& data);

}  // namespace ibint
