#pragma once
// The text table: one database table as a text file, the format of the
// album package. Line 1 holds the column names, every further line one
// record; each name and value is followed by "|%|". Date-only columns are
// written "**^^**" + YYYYMMDD (no date: 18991230); other values in their
// field text, line breaks as "|^|". Files are written in UTF-8 with CRLF
// line ends and read as UTF-8, falling back to Windows-1252 for bytes that
// are not UTF-8.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TIBCustomDataSet;

class TDBvsTXT {
 public:
  TDBvsTXT() = default;

  const QStringList& FieldNames() const { return FFields; }
  int RecordCount() const { return FRecordCount; }
  // True when the cursor is past the last record.
  bool Eof() const { return FCursor == FRecordCount; }

  // Writing.
  void PrepareNewFile();
  void SetFieldsNames(TIBCustomDataSet* ADataSet);
  // A sequence the format cannot carry inside a value, and the field that
  // held it.
  struct TStandIn {
    QString Field;
    QString Sequence;  // "|%|", "|^|", or "\n" for a lone CR or LF
  };
  // Appends the dataset's current row. The format has no escape: "|%|"
  // inside a value, or "|%" at its end (it would run into the separator
  // after it), is written "|% ", and the line-break marker "|^|" typed as
  // text (or "|^" just before a line break) is written "|^ ", so the record
  // always reads back whole. A lone CR or LF is written as a line break
  // and reads back as CR LF. Answers each value changed so.
  QList<TStandIn> AddRecord(TIBCustomDataSet* ADataSet);
  // What a sequence of TStandIn is written as.
  static QString StandInFor(const QString& ASequence);
  // Replaces the file; file errors reach the caller.
  void ExportTXT(const QString& AFileName);

  // Reading.
  bool ImportTXT(const QString& AFileName);  // false when the file is missing
  void First() { FCursor = 0; }
  void Next() {
    if (FCursor != FRecordCount) ++FCursor;
  }
  bool FieldExists(const QString& pFieldName) const;
  // The column's value in the current record ("" for an unknown column).
  QString GetValue(const QString& pFieldName) const;
  // The date of a "**^^**" value; an invalid date for anything else and
  // for the zero date 30 December 1899 (no date).
  QDate GetDateValue(const QString& pFieldName) const;
  // Moves to the first record whose value equals pValue exactly; false,
  // with the cursor at the end, when none does.
  bool FindValue(const QString& pFieldName, const QString& pValue);
  // True when the header names at least one column and every record holds
  // exactly one value a column (a lone line break inside a value, or a cut
  // file, breaks that).
  bool IsWellFormed() const;

 private:
  int fieldIndex(const QString& name) const;
  QString rawValue(int index) const;
  QStringList FFields;
  QStringList FLines;
  int FCursor = -1;
  int FRecordCount = 0;
};
