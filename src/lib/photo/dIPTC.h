#pragma once
// Reader of the IPTC-IIM data sets of a JPEG file's APP13 ("Photoshop 3.0")
// segment, listed as lines "description = value".
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "lib/photo/dEXIF.h"

namespace dIPTC {

struct TIPTCRow {
  quint16 Record;
  quint16 DataSet;
  const char* Name;  // short name; "SKIP" rows are never reported
  const char* Desc;
  int Size;  // the standard's maximum length, not enforced
};

constexpr int IPTCTAGCNT = 49;
const TIPTCRow* IPTCTable();

class TIPTCdata {
 public:
  explicit TIPTCdata(dEXIF::TimgData* AParent);
  dEXIF::TimgData* parent;

  // Lines parsed from the parent's IPTC segment; the file was read by the
  // parent, so the name is not used.
  QStringList ReadFileStrings(const QString& AFileName) const;
  static QStringList ParseIPTCStrings(const QByteArray& ABuff);
};

}  // namespace dIPTC
