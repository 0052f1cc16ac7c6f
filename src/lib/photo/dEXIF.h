#pragma once
// Reader of the metadata of one picture file: splits a JPEG file into its
// segments, keeps the EXIF, IPTC and comment segments, and walks the EXIF
// directories into a list of tags, each with its raw bytes and a value text.
// TIFF and NEF files are walked from their first directory. Nothing is ever
// written.
//
// Every offset and length found in a file is checked against the bytes
// actually read: a damaged or crafted file gives fewer tags, never a read
// outside the segment.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>
#include <stdexcept>

class QIODevice;

namespace dIPTC {
class TIPTCdata;
}

// Failures raised by the readers and the attribute model. The class name is
// the runtime class the message is written for ("EConvertError"); error
// attributes show it as class name + " : " + message.
class EPhotoError : public std::runtime_error {
 public:
  EPhotoError(const QString& AClassName, const QString& AMessage);
  QString ClassName() const { return FClassName; }
  QString Message() const { return QString::fromUtf8(what()); }

 private:
  QString FClassName;
};

namespace dEXIF {

// TIFF field types.
enum : int {
  FMT_BYTE = 1,
  FMT_STRING = 2,
  FMT_USHORT = 3,
  FMT_ULONG = 4,
  FMT_URATIONAL = 5,
  FMT_SBYTE = 6,
  FMT_UNDEFINED = 7,
  FMT_SSHORT = 8,
  FMT_SLONG = 9,
  FMT_SRATIONAL = 10,
  FMT_SINGLE = 11,
  FMT_DOUBLE = 12
};

// Size of one value of a field type; 0 for type 0 and every unknown type.
int BytesPerFormat(int AFormat);

// Turns a value text into another text (flash description, comment...).
using TStrFunc = QString (*)(const QString&);

struct TTagEntry {
  int TID = 0;
  quint16 TType = 0;  // field type as found in the file
  quint16 ICode = 0;  // IPTC record number; unused for EXIF
  quint16 Tag = 0;    // 0 = no tag
  QString Name;
  QString Desc;
  QString Code;  // decode list "value:text,value:text", or empty
  QString Data;  // value text
  QByteArray Raw;
  int PRaw = 0;  // position of the value in the segment, counted from 1
  QString FormatS;
  int Size = 0;  // number of raw bytes
  TStrFunc CallBack = nullptr;
};

// The 250 TIFF and EXIF tags the walker lists, in ascending tag order.
constexpr int TAG_TABLE_COUNT = 250;
const TTagEntry* TagTable();
// The row of that tag number, or nullptr.
const TTagEntry* FindTagRow(int ATag);

// "," + AValue + ":" looked up in "," + AList + ","; the text up to the next
// ",", or "" when the list does not name the value.
QString DecodeField(const QString& AList, const QString& AValue);
// Text callbacks of the tag table.
QString FlashCallBack(const QString& AText);
QString ExtractComment(const QString& AText);
// The text of a UserComment value (its 8-byte character code first):
// "UNICODE" as UTF-16 in the file's byte order, any other code as bytes.
QString UserCommentText(const QByteArray& ARaw, bool AMotorolaOrder);

// Byte order and the bytes being walked. Positions count from 1.
class tEndInd {
 public:
  bool MotorolaOrder = false;  // true: "MM" (big-endian), false: "II"
  QByteArray llData;
  const QByteArray& DataBuff() const { return llData; }
  // 0 when the number would lie outside llData.
  quint32 Get16u(qint64 APos) const;
  quint32 Get32u(qint64 APos) const;
};

class TimgData;

// The directory walker.
class TImageInfo : public tEndInd {
 public:
  explicit TImageInfo(TimgData* AParent);
  TimgData* parent;
  int BuildList = 255;
  bool TiffFmt = false;
  QVector<TTagEntry> FITagArray;
  int FITagCount = 0;
  const TTagEntry& ITagArray(int AIndex) const { return FITagArray.at(AIndex); }

  // Walks the directory at ADirStart (position in llData). Offsets of the
  // directory count from AOffsetBase: the value at offset o is at position
  // AOffsetBase + o. Nothing outside llData is read.
  void ProcessExifDir(qint64 ADirStart, qint64 AOffsetBase, int ATagType);
  // Number text of raw bytes: at most 8 values joined by ", ".
  QString FormatNumber(const QByteArray& ARaw, int AFormat, const QString& AFormatS, const QString& ACode) const;
  // The raw bytes read as one unsigned number in the file's byte order, kept
  // to its low 32 bits and taken as signed; 0 for no bytes.
  qint32 CvtInt(const QByteArray& ABytes) const;
  // Numeric value of raw bytes; 0 for every failure.
  double GetNumber(const QByteArray& ARaw, int AFormat) const;

  // Directory pointers followed in this file so far (at most 99).
  int PointersFollowed() const { return FPointers; }

 private:
  void append(const TTagEntry& AEntry);
  int FPointers = 0;
  qint64 FListed = 0;  // bytes the list holds, against kMaxListedBytes
  bool FFull = false;
};

struct TSection {
  int Marker = 0;
  int Size = 0;
  QByteArray Data;  // the two length bytes followed by the payload
};

// One picture file.
class TimgData : public tEndInd {
 public:
  explicit TimgData(int ABuildCode = 255);
  ~TimgData();
  TimgData(const TimgData&) = delete;
  TimgData& operator=(const TimgData&) = delete;

  // True when the file was read and holds an EXIF, IPTC or comment segment.
  bool ProcessFile(const QString& AFileName);
  void reset();

  // The readings ProcessFile chooses by extension, also usable on any device.
  bool ReadJpegSections(QIODevice& AFile);
  bool ReadTiffSections(QIODevice& AFile);
  void ProcessEXIF();

  bool HasEXIF() const { return ExifSegment >= 0; }
  bool HasIPTC() const { return IPTCSegment >= 0; }
  bool HasComment() const { return CommentSegment >= 0; }
  // Bytes of a segment (empty when it was not found).
  QByteArray SegmentData(int ASegment) const;

  QVector<TSection> sections;
  int SectionCnt = 0;
  int ExifSegment = -1;  // index into sections, -1 = none
  int IPTCSegment = -1;
  int CommentSegment = -1;
  int HeaderSegment = -1;
  bool TiffFmt = false;
  int BuildList = 255;
  int TraceLevel = 0;
  QString Filename;
  std::unique_ptr<TImageInfo> ExifObj;
  std::unique_ptr<dIPTC::TIPTCdata> IptcObj;
};

// The EXIF Orientation (tag 0x0112) of the file's main picture, 1..8; 1
// when the file has none, or one outside 1..8, or cannot be read.
int ExifOrientation(const QString& AFileName);

}  // namespace dEXIF
