/*
 * Reads a picture file's EXIF and IPTC attributes into TAG rows under one key drawn from the
 * GEN_TAG generator, and reads, copies and deletes those rows by key. Every statement runs on the
 * database and transaction given at construction, and each one is prepared once per object and
 * then reused. LoadImageTags draws a key, then writes one row for each attribute found from
 * gExifTags and gIptcTags. DupplicateImageTags copies all rows of a key under a new key. A
 * returned key of 0 means no rows were written.
 */
#include "dm/PictureTags.h"

#include <QFileInfo>
#include <cmath>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "lib/app/IBGenerator_Tesk.h"
#include "lib/photo/ImageInfo.h"
#include "platform/Delphi.h"

namespace {

const QString kColumns = QStringLiteral(
    "TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_INTEGER, VAL_FLOAT, VAL_DATETIME, VAL_TEXT");

// NUMERIC(18,4) holds magnitudes below 10^14.
constexpr double kFloatLimit = 1e14;

// Wraps a single value read; called once per column, so a failing conversion blanks only that
// column.
template <class F>
QVariant Guarded(F AGet) {
  try {
    return AGet();
  } catch (...) {
    // The column stays empty; the row is still written.
    return QVariant();
  }
}

// SQL NULL is read back as an invalid QVariant, the same form ImportTags leaves in a column it
// could not fill.
QVariant Nullable(const TIBSQLValue& AValue) { return AValue.IsNull() ? QVariant() : AValue.Value; }

}  // namespace

TPictureTags::TPictureTags(TIBDatabase* ADatabase, TIBTransaction* ATransaction)
    : FDatabase(ADatabase), FTransaction(ATransaction) {}

TPictureTags::~TPictureTags() = default;

// Counts characters, a surrogate pair counting as one, so a cut never splits a pair. Example:
// ASize 2 on "a", an emoji pair and "b" (4 units) steps i by 1, then 2, giving left(3).
QString TPictureTags::CutToColumn(const QString& AText, int ASize) {
  int count = 0, i = 0;
  const int len = int(AText.size());
  while (i < len && count < ASize) {
    i += (AText[i].isHighSurrogate() && i + 1 < len && AText[i + 1].isLowSurrogate()) ? 2 : 1;
    ++count;
  }
  return i < len ? AText.left(i) : AText;
}

// Creates and prepares the statement on the first call only; later calls ignore ASql, so each
// member must always be passed the same text.
TIBSQL& TPictureTags::Statement(std::unique_ptr<TIBSQL>& AStatement, const QString& ASql) {
  if (!AStatement) {
    AStatement = std::make_unique<TIBSQL>();
    AStatement->SetDatabase(FDatabase);
    AStatement->SetTransaction(FTransaction);
    AStatement->SetSQL(ASql);
  }
  return *AStatement;
}

// Any value that is not positive becomes 0, which every caller treats as no key.
int TPictureTags::NewKey() {
  TIBGenerator_Tesk gen;
  gen.SetDatabase(FDatabase);
  gen.SetTransaction(FTransaction);
  gen.SetGeneratorName(QStringLiteral("GEN_TAG"));
  const int key = gen.Increment(1);
  // A failed draw has been shown; no row is stored under -1.
  return key > 0 ? key : 0;
}

// Strings are cut to their column sizes; a null Code and an invalid Text go in as NULL.
void TPictureTags::InsertRow(const TTagRow& ARow) {
  TIBSQL& sql = Statement(FInsert, QStringLiteral("INSERT INTO TAG (") + kColumns +
                                       QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  TParams& p = sql.Params();
  p[0].SetAsString(CutToColumn(ARow.Type, TYPE_SIZE));
  p[1].SetAsInteger(ARow.Key);
  p[2].SetAsInteger(ARow.Order);
  p[3].Value = ARow.Code.isNull() ? QVariant() : QVariant(CutToColumn(ARow.Code, CODE_SIZE));
  p[4].Value = ARow.Integer;
  p[5].Value = ARow.Float;
  p[6].Value = ARow.DateTime;
  p[7].Value = ARow.Text.isValid() ? QVariant(CutToColumn(ARow.Text.toString(), TEXT_SIZE)) : QVariant();
  sql.ExecQuery();
}

// Returns 0 when the path is not a regular file or no key could be drawn. Otherwise it returns the
// key, even when no attribute was found and no row was written.
int TPictureTags::LoadImageTags(const QString& AFileName, bool ACommit) {
  if (!QFileInfo(AFileName).isFile()) return 0;
  const int key = NewKey();
  if (key == 0) return 0;
  TImageInfo info;
  info.ReadImageInfo(AFileName);
  ImportTags(info, gExifTags, QStringLiteral("EXIF"), key);
  ImportTags(info, gIptcTags, QStringLiteral("IPTC"), key);
  if (ACommit) FTransaction->CommitRetaining();
  return key;
}

void TPictureTags::ImportTags(const TImageInfo& AInfo, const TTagVector& AVector, const QString& AType,
                              int ATagKey) {
  const bool exif = AType == QLatin1String("EXIF");
  int order = 1;
  for (const TTagData& tag : AVector) {
    TImageAttribute* a = nullptr;
    // Missing attributes use no order number, so TAG_ORDER runs 1, 2, 3… without gaps within each
    // type.
    if (!AInfo.FindAttribute(tag.Code, a, -1) || !a) continue;
    TTagRow row;
    row.Type = AType;
    row.Key = ATagKey;
    row.Order = order;
    row.Code = tag.Code;
    // An EXIF attribute is stored as a date or as text, and also as an integer and a float
    // wherever those conversions succeed; IPTC attributes are stored as text only.
    if (exif) {
      if (a->DataType() == edtDateTime) {
        row.DateTime = Guarded([a]() -> QVariant {
          // 0 is no date: the column stays empty.
          const QDateTime dt = delphi::DoubleToDateTime(a->GetAsDateTime(0));
          return dt.isValid() ? QVariant(dt.date()) : QVariant();
        });
      } else {
        row.Text = Guarded([a] { return QVariant(a->GetAsString(0)); });
      }
      row.Integer = Guarded([a] { return QVariant(int(a->GetAsInteger(0))); });
      row.Float = Guarded([a]() -> QVariant {
        const double v = a->GetAsFloat(0);
        // Values that are not finite, or that are beyond NUMERIC(18,4), are stored as NULL: 2e14
        // gives NULL, while 5.5 is kept.
        return std::isfinite(v) && std::fabs(v) < kFloatLimit ? QVariant(v) : QVariant();
      });
    } else {
      row.Text = Guarded([a] { return QVariant(a->GetAsString(0)); });
    }
    InsertRow(row);
    ++order;
  }
}

void TPictureTags::DeleteImageTags(const QString& AType, int AKey) {
  TIBSQL& sql = Statement(FDelete, QStringLiteral("DELETE FROM TAG WHERE TAG_TYPE = ? AND TAG_KEY = ?"));
  sql.Params()[0].SetAsString(AType);
  sql.Params()[1].SetAsInteger(AKey);
  sql.ExecQuery();
}

void TPictureTags::FlushTagsByKey(int AKey) {
  // Key 0 is what a failed load returns, so there is nothing to delete.
  if (AKey == 0) return;
  DeleteImageTags(QStringLiteral("EXIF"), AKey);
  DeleteImageTags(QStringLiteral("IPTC"), AKey);
}

QList<TTagRow> TPictureTags::ReadTags(int AKey) {
  QList<TTagRow> rows;
  TIBSQL& sql = Statement(FSelect, QStringLiteral("SELECT ") + kColumns +
                                       QStringLiteral(" FROM TAG WHERE TAG_KEY = ? ORDER BY TAG_TYPE, TAG_ORDER"));
  sql.Params()[0].SetAsInteger(AKey);
  for (sql.ExecQuery(); !sql.Eof(); sql.Next()) {
    TTagRow row;
    row.Type = sql.Fields(0).AsString();
    row.Key = sql.Fields(1).AsInteger();
    row.Order = sql.Fields(2).AsInteger();
    row.Code = sql.Fields(3).AsString();
    row.Integer = Nullable(sql.Fields(4));
    row.Float = sql.Fields(5).IsNull() ? QVariant() : QVariant(sql.Fields(5).AsDouble());
    row.DateTime = sql.Fields(6).IsNull() ? QVariant() : QVariant(sql.Fields(6).Value.toDate());
    row.Text = Nullable(sql.Fields(7));
    rows << row;
  }
  sql.Close();
  return rows;
}

int TPictureTags::DupplicateImageTags(int AKey) {
  const QList<TTagRow> rows = ReadTags(AKey);
  if (rows.isEmpty()) return 0;
  const int key = NewKey();
  if (key == 0) return 0;
  int order = 1;
  // Renumbers across both types together: 3 EXIF rows and 2 IPTC rows become orders 1 to 5.
  for (TTagRow row : rows) {
    row.Key = key;
    row.Order = order++;
    InsertRow(row);
  }
  // Commits while keeping the transaction open, so the same statements stay usable.
  FTransaction->CommitRetaining();
  return key;
}

// Leaves the statement open on the matching rows; the caller reads the first row and must call
// Close.
TIBSQL& TPictureTags::FindRow(const QString& AType, int AKey, const QString& ACode) {
  TIBSQL& sql = Statement(FFind, QStringLiteral("SELECT VAL_TEXT, VAL_DATETIME FROM TAG "
                                                "WHERE TAG_TYPE = ? AND TAG_KEY = ? AND TAG_CODE = ? "
                                                "ORDER BY TAG_ORDER"));
  sql.Params()[0].SetAsString(AType);
  sql.Params()[1].SetAsInteger(AKey);
  sql.Params()[2].SetAsString(ACode);
  sql.ExecQuery();
  return sql;
}

QString TPictureTags::GetTagValue(const QString& AType, int AKey, const QString& ACode) {
  TIBSQL& sql = FindRow(AType, AKey, ACode);
  // Only the lowest-ordered match is read; the result is an empty string when no row matches.
  const QString text = sql.Eof() ? QString() : sql.Fields(0).AsString();
  sql.Close();
  return text;
}

QDate TPictureTags::GetTagDate(const QString& AType, int AKey, const QString& ACode) {
  TIBSQL& sql = FindRow(AType, AKey, ACode);
  // Gives a null date when there is no row or when its date column is NULL.
  const QDate date = sql.Eof() || sql.Fields(1).IsNull() ? QDate() : sql.Fields(1).Value.toDate();
  sql.Close();
  return date;
}
