#pragma once
// The EXIF and IPTC values of a picture file kept as TAG rows, so that they
// survive the conversion of the file (the stored copy carries none of them).
// All rows of one picture share one tag key (PICTURE.PICTTAG_KEY), drawn from
// the generator GEN_TAG on the album database's shared transaction.
//
// Every read and write names one tag key and goes through a parameterised
// statement on the TAG table's indexes: the cost of a picture does not grow
// with the number of rows the catalogue already holds, and the data module's
// table objects are neither used nor read again.
//
//   TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
//   const int key = tags.LoadImageTags(fileName);   // commits (retaining)
//   for (const TTagRow& row : tags.ReadTags(key)) ...
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "lib/picture/TagVocabulary.h"

class TIBDatabase;
class TIBTransaction;
class TIBSQL;
class TImageInfo;

// One TAG row; an empty QVariant is a NULL column.
struct TTagRow {
  QString Type;  // "EXIF" or "IPTC"
  int Key = 0;
  int Order = 0;
  QString Code;
  QVariant Integer;   // int
  QVariant Float;     // double (4 decimals stored)
  QVariant DateTime;  // QDate
  QVariant Text;      // QString
};

class TPictureTags {
 public:
  // Column sizes of the TAG table; longer texts are cut to them.
  static constexpr int TYPE_SIZE = 4, CODE_SIZE = 30, TEXT_SIZE = 75;

  TPictureTags(TIBDatabase* ADatabase, TIBTransaction* ATransaction);
  ~TPictureTags();
  TPictureTags(const TPictureTags&) = delete;
  TPictureTags& operator=(const TPictureTags&) = delete;

  // Reads the file's attributes and stores those of gExifTags and gIptcTags
  // under a new key, then commits (retaining) unless ACommit is false: a
  // caller that commits the picture's row next has both committed at once.
  // The key is drawn even when the file has none of them. 0 when the file
  // does not exist or no key could be drawn (the generator has shown its
  // error).
  int LoadImageTags(const QString& AFileName, bool ACommit = true);
  // Writes the rows of one code list for attributes already read: one row
  // per code the file has, TAG_ORDER 1, 2, ... without gaps. A value that
  // cannot be converted leaves its column empty.
  void ImportTags(const TImageInfo& AInfo, const TTagVector& AVector, const QString& AType, int ATagKey);
  // Deletes the rows of one type and key; the caller commits.
  void DeleteImageTags(const QString& AType, int AKey);
  // Deletes every EXIF and IPTC row of the key; nothing for key 0. The
  // caller commits.
  void FlushTagsByKey(int AKey);
  // Copies every row of the key under a new key, TAG_ORDER numbered 1, 2, ...
  // across both types (EXIF rows first), and commits (retaining). 0 when
  // the key has no row or no key could be drawn.
  int DupplicateImageTags(int AKey);

  // The rows of a key, EXIF before IPTC, each type in TAG_ORDER.
  QList<TTagRow> ReadTags(int AKey);
  // VAL_TEXT / VAL_DATETIME of the row of that type, key and code; empty
  // (or an invalid date) when there is none.
  QString GetTagValue(const QString& AType, int AKey, const QString& ACode);
  QDate GetTagDate(const QString& AType, int AKey, const QString& ACode);

  // A text cut to ASize characters (code points, a pair of surrogates
  // counting as one), as the column holds it.
  static QString CutToColumn(const QString& AText, int ASize);

 private:
  int NewKey();
  void InsertRow(const TTagRow& ARow);
  TIBSQL& Statement(std::unique_ptr<TIBSQL>& AStatement, const QString& ASql);
  // The statement on the first row of that type, key and code (Eof when none).
  TIBSQL& FindRow(const QString& AType, int AKey, const QString& ACode);

  TIBDatabase* FDatabase;
  TIBTransaction* FTransaction;
  std::unique_ptr<TIBSQL> FInsert, FSelect, FDelete, FFind;
};
