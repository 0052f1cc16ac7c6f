#include "lib/picture/Thumbnails.h"

#include <QBuffer>
#include <QFileInfo>
#include <QVariantList>
#include <algorithm>

#include "db/IBCustomDataSet.h"
#include "db/IBTable.h"
#include "lib/app/FileUtils.h"
#include "lib/picture/ImageUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

namespace {

const QString THUMB_KEY_FIELDS = QStringLiteral("THUMB_KEY;THUMB_TYPE");

void CancelPending(TIBCustomDataSet* ATable) {
  if (ATable->State() == dsEdit || ATable->State() == dsInsert) ATable->Cancel();
}

// A table object ordered on its primary key reads the one row of the key
// (a bound range), so a lookup costs the same in a cache of any size; other
// datasets are searched among the rows they hold.
bool LocateRow(TIBCustomDataSet* ATable, int AKey, const QString& AType) {
  const QVariantList key{AKey, AType};
  if (auto* table = dynamic_cast<TIBTable*>(ATable);
      table && table->IndexFieldNames().isEmpty() && table->IndexName().isEmpty() && !table->MasterSource()) {
    if (table->Range() != key || !table->Active()) {
      table->SetRange(key);
      if (!table->Active()) table->Open();
    }
  }
  return ATable->Locate(THUMB_KEY_FIELDS, key);
}

// File systems keep finer times than the TIMESTAMP column; QDateTime holds
// whole milliseconds, which the column stores exactly, so a time written and
// read back compares equal to the file's.
QDateTime FileTime(const QString& AFileName) { return fu_GetModifiedFileTime(AFileName); }

bool RowMatches(TIBCustomDataSet* ATable, const QString& AFileName, const QDateTime& AExpected) {
  return ATable->FieldByName(QStringLiteral("THUMB_TIMESTAMP"))->AsDateTime() == AExpected &&
         ATable->FieldByName(QStringLiteral("THUMB_FILENAME"))->AsString() == QFileInfo(AFileName).fileName();
}

QByteArray BitmapFile(const QImage& APicture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The bitmap writer stores 32-bit pictures without alpha at 24 bits.
  if (!APicture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
    throw EBitmapError(QStringLiteral("Cannot store the thumbnail bitmap."));
  return bytes;
}

}  // namespace

void SetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                  int AMaximumWidth, int AMaximumHeight) {
  CancelPending(ATable);
  StoreThumbnail(ATable, AKey, AType, AFileName, MakeThumbnail(AFileName, AMaximumWidth, AMaximumHeight));
}

void StoreThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QImage& AThumbnail) {
  const QByteArray bitmap = BitmapFile(AThumbnail);
  CancelPending(ATable);
  const QDateTime now = seams::Clock().Now();
  try {
    if (LocateRow(ATable, AKey, AType)) {
      ATable->Edit();
    } else {
      ATable->Append();
      ATable->FieldByName(QStringLiteral("THUMB_CREATED"))->SetAsDateTime(now);
      ATable->FieldByName(QStringLiteral("THUMB_COUNTER"))->SetAsInteger(0);
    }
    ATable->FieldByName(QStringLiteral("THUMB_KEY"))->SetAsInteger(AKey);
    ATable->FieldByName(QStringLiteral("THUMB_TYPE"))->SetAsString(AType);
    ATable->FieldByName(QStringLiteral("THUMB_TIMESTAMP"))->SetAsDateTime(FileTime(AFileName));
    ATable->FieldByName(QStringLiteral("THUMB_MODIFIED"))->SetAsDateTime(now);
    ATable->FieldByName(QStringLiteral("THUMB_ACCESSED"))->SetAsDateTime(now);
    ATable->FieldByName(QStringLiteral("THUMB_FILENAME"))->SetAsString(QFileInfo(AFileName).fileName());
    ATable->FieldByName(QStringLiteral("THUMB_IMAGE"))->SetAsBytes(bitmap);
    ATable->Post();
  } catch (...) {
    CancelPending(ATable);
    throw;
  }
  ATable->Transaction()->CommitRetaining();
}

QByteArray TakeStoredThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                               const QDateTime& AExpected) {
  CancelPending(ATable);
  if (!LocateRow(ATable, AKey, AType) || !RowMatches(ATable, AFileName, AExpected)) return QByteArray();
  const QByteArray stored = ATable->FieldByName(QStringLiteral("THUMB_IMAGE"))->AsBytes();
  if (stored.isEmpty()) return stored;
  try {
    ATable->Edit();
    ATable->FieldByName(QStringLiteral("THUMB_ACCESSED"))->SetAsDateTime(seams::Clock().Now());
    TField* counter = ATable->FieldByName(QStringLiteral("THUMB_COUNTER"));
    counter->SetAsInteger(counter->AsInteger() + 1);
    ATable->Post();
  } catch (...) {
    CancelPending(ATable);
    throw;
  }
  ATable->Transaction()->CommitRetaining();
  return stored;
}

QImage DecodeThumbnail(const QByteArray& AStored) {
  const QImage stored = QImage::fromData(AStored, "BMP");
  return stored.isNull() ? stored : stored.convertToFormat(QImage::Format_BGR888);
}

QDateTime ThumbnailSourceTime(const QString& AFileName) { return FileTime(AFileName); }

QImage GetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QDateTime& AReserved) {
  CancelPending(ATable);
  if (!QFileInfo(AFileName).isFile()) return QImage();
  const QDateTime expected = AReserved.isValid() ? AReserved : FileTime(AFileName);
  // A row whose bitmap cannot be read is made again like a stale one.
  const QImage stored = DecodeThumbnail(TakeStoredThumbnail(ATable, AKey, AType, AFileName, expected));
  if (!stored.isNull()) return stored;
  if (AReserved.isValid()) return QImage();
  SetThumbnail(ATable, AKey, AType, AFileName, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
  return GetThumbnail(ATable, AKey, AType, AFileName, expected);
}

bool IsThumbnailCurrent(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName) {
  CancelPending(ATable);
  if (!QFileInfo(AFileName).isFile()) return false;
  return LocateRow(ATable, AKey, AType) && RowMatches(ATable, AFileName, FileTime(AFileName));
}
