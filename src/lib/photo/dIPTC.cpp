/*
 * Turns the data sets of an IPTC segment into lines of the form "description = value".
 * ParseIPTCStrings finds the "Photoshop 3.0" marker and scans past it for the first 0x1C byte that
 * is followed by record 2 or 8. It then calls ExtractTag repeatedly; each call decodes one data
 * set (record, number, two-byte big-endian length, data) and steps to the next. Names and
 * descriptions come from kRows, looked up by record and data-set number. TIPTCdata only fetches
 * its parent's IPTC segment and hands it to the parser.
 */
#include "lib/photo/dIPTC.h"

#include "platform/TextCodec.h"

namespace dIPTC {

namespace {

// One row per known data set: record, data-set number, short name, description and the standard's
// maximum length, IPTCTAGCNT rows in all.
const TIPTCRow kRows[IPTCTAGCNT] = {
    {2, 0, "SKIP", "Record Version", 2},
    {2, 3, "ObjectType", "Object Type Ref", 67},
    {2, 4, "ObjectAttr", "Object Attribute Ref", 68},
    {2, 5, "ObjectName", "Object name", 64},
    {2, 7, "EditStatus", "Edit Status", 64},
    {2, 8, "EditorialUpdate", "Editorial Update", 2},
    {2, 10, "Urgency", "Urgency", 1},
    {2, 12, "SubRef", "Subject Reference", 236},
    {2, 15, "Category", "Category", 3},
    {2, 20, "SuppCategory", "Supplemental category", 32},
    {2, 22, "FixtureID", "Fixture ID", 32},
    {2, 25, "Keywords", "Keywords", 64},
    {2, 26, "ContentLocCode", "Content Location Code", 3},
    {2, 27, "ContentLocName", "Content Location Name", 64},
    {2, 30, "ReleaseDate", "Release Date", 8},
    {2, 35, "ReleaseTime", "Release Time", 11},
    {2, 37, "ExpireDate", "Expiration Date", 8},
    {2, 38, "ExpireTime", "Expiration Time", 11},
    {2, 40, "SpecialInstru", "Special Instructions", 256},
    {2, 42, "ActionAdvised", "Action Advised", 2},
    {2, 45, "RefService", "Reference Service", 10},
    {2, 47, "RefDate", "Reference Date", 8},
    {2, 50, "RefNumber", "Reference Number", 8},
    {2, 55, "DateCreated", "Date created", 8},
    {2, 60, "TimeCreated", "Time created", 11},
    {2, 62, "DigitizeDate", "Digital Creation Date", 8},
    {2, 63, "DigitizeTime", "Digital Creation Time", 11},
    {2, 65, "OriginatingProgram", "Originating Program", 32},
    {2, 70, "ProgramVersion", "Program version", 10},
    {2, 75, "ObjectCycle", "Object Cycle", 1},
    {2, 80, "ByLine", "ByLine", 32},
    {2, 85, "ByLineTitle", "ByLine Title", 32},
    {2, 90, "City", "City", 32},
    {2, 92, "SubLocation", "Sublocation", 32},
    {2, 95, "State", "Province/State", 32},
    {2, 100, "LocationCode", "Country/Primary Location Code", 3},
    {2, 101, "LocationName", "Country/Primary Location Name", 64},
    {2, 103, "TransmissionRef", "Original Transmission Reference", 32},
    {2, 105, "ImageHeadline", "Image headline", 256},
    {2, 110, "ImageCredit", "Image credit", 32},
    {2, 115, "Source", "Source", 32},
    {2, 116, "Copyright", "Copyright Notice", 128},
    {2, 118, "Contact", "Contact", 128},
    {2, 120, "ImageCaption", "Image caption", 2000},
    {2, 122, "ImageCaptionWriter", "Image caption writer", 32},
    {2, 130, "ImageType", "Image type", 2},
    {2, 131, "Orientation", "Image Orientation", 1},
    {2, 135, "LangID", "Language ID", 3},
    {8, 10, "Subfile", "Subfile", 0},
};

// Linear search: the first row whose record and data-set numbers both match, or nullptr when none
// does.
const TIPTCRow* findRow(int ARecord, int ADataSet) {
  for (const TIPTCRow& r : kRows)
    if (r.Record == ARecord && r.DataSet == ADataSet) return &r;
  return nullptr;
}

// Reads the data set whose record-number byte is at position q (counted from
// 1) and moves q onto the record-number byte of the next one. True when the
// data set is reported.
bool ExtractTag(const QByteArray& ABuff, qint64& q, dEXIF::TTagEntry& AEntry) {
  const auto* b = reinterpret_cast<const uchar*>(ABuff.constData());
  const int record = b[q - 1];
  const int number = b[q];
  const qint64 size = qint64(b[q + 1]) << 8 | b[q + 2];
  // Here q is 1-based, so b[q - 1] is the record byte, b[q] the number and b[q + 1], b[q + 2] the
  // length. Example: record byte at index 10, so q = 11, with length bytes 0x00 0x05; q becomes
  // 15, the data is indices 14 to 18, and then q becomes 21, the record byte after the 0x1C at
  // index 19.
  q += 4;
  // mid returns only the bytes that are left when the length runs past the buffer's end.
  const QByteArray data = q - 1 < ABuff.size() ? ABuff.mid(int(q - 1), int(size)) : QByteArray();
  q += size + 1;
  // Records other than 2 and 8 are not reported, but q has already moved past them.
  if (record != 2 && record != 8) return false;
  AEntry = dEXIF::TTagEntry();
  AEntry.ICode = quint16(record);
  AEntry.Tag = quint16(number);
  AEntry.Data = textcodec::Decode(data);
  if (const TIPTCRow* row = findRow(record, number)) {
    // The record-version row (2:0) is read and passed over.
    if (qstrcmp(row->Name, "SKIP") == 0) return false;
    AEntry.Name = QString::fromLatin1(row->Name);
    AEntry.Desc = QString::fromLatin1(row->Desc);
    AEntry.Size = row->Size;
  } else {
    // A data set missing from the table is still reported, as Custom_<number>, with 64 as its
    // size.
    AEntry.Name = AEntry.Desc = QStringLiteral("Custom_%1").arg(number);
    AEntry.Size = 64;
  }
  return true;
}

}  // namespace

const TIPTCRow* IPTCTable() { return kRows; }

TIPTCdata::TIPTCdata(dEXIF::TimgData* AParent) : parent(AParent) {}

QStringList TIPTCdata::ReadFileStrings(const QString&) const {
  // A null parent gives an empty list.
  return parent ? ParseIPTCStrings(parent->SegmentData(parent->IPTCSegment)) : QStringList();
}

QStringList TIPTCdata::ParseIPTCStrings(const QByteArray& ABuff) {
  QStringList lines;
  // "Photoshop 3.0" is 13 bytes long, so the scan below starts at the byte right after the marker;
  // with no marker it starts at index 12.
  const qint64 p = ABuff.indexOf("Photoshop 3.0") + 1;  // 0 when absent
  // The first 0x1C followed by a record number 2 or 8, from position p + 13 on.
  qint64 q = 0;
  for (qint64 i = p + 13; i + 1 <= ABuff.size(); ++i) {
    if (uchar(ABuff[int(i - 1)]) == 0x1C && (ABuff[int(i)] == 2 || ABuff[int(i)] == 8)) {
      // ABuff[i - 1] is the 0x1C and ABuff[i] the record byte, counted from 0, so i + 1 is the
      // record byte counted from 1, as ExtractTag expects.
      q = i + 1;
      break;
    }
  }
  if (q == 0) return lines;
  dEXIF::TTagEntry entry;
  // Keeps q + 2, the last length byte ExtractTag reads, inside the buffer.
  while (q < ABuff.size() - 2) {
    if (ExtractTag(ABuff, q, entry)) lines << entry.Desc + QStringLiteral(" = ") + entry.Data;
  }
  return lines;
}

}  // namespace dIPTC
