/*
 * Converts dataset rows to the text table and back, through the state in FFields, FLines, FCursor
 * and FRecordCount. For writing, PrepareNewFile empties the lists, SetFieldsNames fills the header
 * names, each AddRecord appends one joined line, and ExportTXT writes the header line followed by
 * the records. For reading, ImportTXT loads the header and the raw lines. GetValue, GetDateValue
 * and FindValue then split the line under the cursor on every access and undo the line-break
 * marker.
 */
#include "lib/app/DBvsTXT.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include "db/IBCustomDataSet.h"
#include "lib/app/FileUtils.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"

namespace {
const QString kSep = QStringLiteral("|%|");
const QString kBreak = QStringLiteral("|^|");
const QString kDate = QStringLiteral("**^^**");

// A bad cursor or column index surfaces as std::out_of_range, with the index in its text.
[[noreturn]] void indexError(int i) {
  throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(i).toStdString());
}
}  // namespace

void TDBvsTXT::PrepareNewFile() {
  FFields.clear();
  FLines.clear();
  // With the cursor at -1, reading a value before ImportTXT throws in rawValue.
  FCursor = -1;
}

void TDBvsTXT::SetFieldsNames(TIBCustomDataSet* ADataSet) { ADataSet->GetFieldNames(FFields); }

// Examples: "|%|" gives "|% |", "|^|" gives "|^ |", and "\n" gives "\r\n".
QString TDBvsTXT::StandInFor(const QString& ASequence) {
  if (ASequence == QLatin1String("\n")) return QStringLiteral("\r\n");
  return ASequence.left(2) + QLatin1Char(' ') + ASequence.mid(2);
}

QList<TDBvsTXT::TStandIn> TDBvsTXT::AddRecord(TIBCustomDataSet* ADataSet) {
  // "|^" that would read back as a line break: before "|", CR or LF.
  static const QRegularExpression markerStart(QStringLiteral("\\|\\^(?=[|\r\n])"));
  // "|%" followed by "|" or by the end of the value.
  static const QRegularExpression separatorStart(QStringLiteral("\\|%(?=\\||$)"));
  QList<TStandIn> changed;
  QString line;
  for (int i = 0; i < ADataSet->FieldCount(); ++i) {
    TField* f = ADataSet->Fields(i);
    QString value;
    // Only date-only columns take the prefixed form. A null date is written as 18991230, and
    // GetDateValue turns that back into an invalid date.
    if (f->DataType() == TFieldType::Date) {
      const QDate d = f->IsNull() ? QDate(1899, 12, 30) : f->AsDate();
      value = kDate + d.toString(QStringLiteral("yyyyMMdd"));
    } else {
      value = f->AsString();
      if (value.contains(markerStart)) {
        value.replace(markerStart, QStringLiteral("|^ "));
        changed << TStandIn{f->FieldName(), kBreak};
      }
      // Every line break, also a lone CR or LF, travels as the marker; a lone
      // one comes back as a pair, so it is named.
      static const QRegularExpression loneBreak(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
      if (value.contains(loneBreak)) changed << TStandIn{f->FieldName(), QStringLiteral("\n")};
      // CR LF must be replaced before the lone characters, or one break would turn into two
      // markers. Example: "a\r\nb" and "a\nb" both become "a|^|b".
      value.replace(QStringLiteral("\r\n"), kBreak);
      value.replace(QLatin1Char('\r'), kBreak);
      value.replace(QLatin1Char('\n'), kBreak);
      // This check runs after the breaks become markers. "x|%" followed by LF becomes "x|%|^|",
      // and it is only at that point that "|%" stands before "|" and gets its space.
      if (value.contains(separatorStart)) {
        value.replace(separatorStart, QStringLiteral("|% "));
        changed << TStandIn{f->FieldName(), kSep};
      }
    }
    // The separator follows every value, the last one included, so a record with n values splits
    // into n + 1 pieces.
    line += value + kSep;
  }
  FLines << line;
  return changed;
}

void TDBvsTXT::ExportTXT(const QString& AFileName) {
  QStringList lines;
  QString header;
  for (const QString& n : FFields) header += n + kSep;
  lines << header << FLines;
  seams::Files().SaveTextFile(fu_FormatPath(AFileName), lines);
}

bool TDBvsTXT::ImportTXT(const QString& AFileName) {
  // The cursor is reset even when the file turns out to be missing.
  FCursor = 0;
  QFile f(fu_FormatPath(AFileName));
  if (!QFileInfo(f.fileName()).isFile()) return false;
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(("Cannot open file \"" + f.fileName() + "\". " + f.errorString()).toStdString());
  // Lines are split on any line end. The empty piece after a final line end is dropped on the next
  // line.
  QStringList lines = textcodec::Decode(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // An empty file throws an index error for 0 instead of returning.
  if (lines.isEmpty()) indexError(0);
  FFields = lines.first().split(kSep);
  // Example: the header "A|%|B|%|" splits into "A", "B" and "", and the trailing empty piece is
  // dropped.
  if (!FFields.isEmpty() && FFields.last().isEmpty()) FFields.removeLast();
  lines.removeFirst();
  FLines = lines;
  FRecordCount = int(FLines.size());
  return true;
}

int TDBvsTXT::fieldIndex(const QString& name) const {
  for (int i = 0; i < FFields.size(); ++i)
    if (FFields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TDBvsTXT::FieldExists(const QString& pFieldName) const { return fieldIndex(pFieldName) >= 0; }

QString TDBvsTXT::rawValue(int index) const {
  // The end position reached by Next or a failed FindValue (FCursor equal to FRecordCount) also
  // throws.
  if (FCursor < 0 || FCursor >= FLines.size()) indexError(FCursor);
  const QStringList values = FLines[FCursor].split(kSep);
  // Each value is followed by the separator: the piece after the last one
  // is not a value.
  if (index >= values.size() - 1) indexError(index);
  return values[index];
}

QString TDBvsTXT::GetValue(const QString& pFieldName) const {
  const int i = fieldIndex(pFieldName);
  if (i < 0) return QString();
  QString v = rawValue(i);
  // Only the marker is undone; the "|% " and "|^ " written by AddRecord stay as they are.
  v.replace(kBreak, QStringLiteral("\r\n"));
  return v;
}

QDate TDBvsTXT::GetDateValue(const QString& pFieldName) const {
  const QString v = GetValue(pFieldName);
  if (!v.startsWith(kDate)) return QDate();
  // Positions 6 to 13 come right after the six-character prefix: year, month and day. Non-digit
  // text gives 0 parts and therefore an invalid date.
  const QDate d(v.mid(6, 4).toInt(), v.mid(10, 2).toInt(), v.mid(12, 2).toInt());
  if (d == QDate(1899, 12, 30)) return QDate();
  return d;
}

bool TDBvsTXT::FindValue(const QString& pFieldName, const QString& pValue) {
  // A linear scan from the first record that leaves the cursor on the match. Since an unknown
  // column reads as "", searching it for "" matches the first record.
  for (FCursor = 0; FCursor < FRecordCount; ++FCursor)
    if (GetValue(pFieldName) == pValue) return true;
  return false;
}

bool TDBvsTXT::IsWellFormed() const {
  if (FFields.isEmpty()) return false;
  // Separators are found left to right without overlapping, as the values
  // are split: a value starting with "%|" makes "|%|%|", one separator.
  for (const QString& line : FLines)
    if (line.split(kSep).size() - 1 != FFields.size() || !line.endsWith(kSep)) return false;
  return true;
}
