#pragma once
// The picture attributes that are kept as tags of a picture (TAG.TAG_CODE):
// the EXIF ones and the IPTC ones, each with the dictionary key of its label
// and the kind of its value. The codes are the attribute names of the
// picture-attribute model.
#include <QString>
#include <vector>

enum TDataType { dtUnknown = 0, dtString = 1, dtInteger = 2, dtFloat = 3, dtDateTime = 4 };

struct TTagData {
  QString Code;    // attribute name as stored in TAG.TAG_CODE
  int CaptionKey;  // dictionary key of its label
  TDataType DataType;
};

using TTagVector = std::vector<TTagData>;

extern const TTagVector gExifTags;  // 17 rows
extern const TTagVector gIptcTags;  // 5 rows

// The label of the last row whose Code is ACode (case-sensitive), in the
// dictionary's language; ACode itself when no row holds it or its text is empty.
QString GetTagLabel(const QString& ACode, const TTagVector& AVector);
// The value kind of the last row whose Code is ACode; dtUnknown when none.
TDataType GetTagType(const QString& ACode, const TTagVector& AVector);
