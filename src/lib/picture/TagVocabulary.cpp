/*
 * Holds two tables, one for EXIF and one for IPTC, that pair each tag code with a caption key and
 * a data type, and answers lookups by code in whichever table the caller passes. Both lookups
 * share one backward scan, so when a code appears twice the later row wins. A label falls back to
 * the code itself when no row or no caption text is found.
 */
#include "lib/picture/TagVocabulary.h"

#include "lib/lan/QivLan.h"

const TTagVector gExifTags = {
    {QStringLiteral("EXIF-USERCOMMENT"), 828, dtString},
    {QStringLiteral("EXIF-MAKE"), 829, dtString},
    {QStringLiteral("EXIF-MODEL"), 830, dtString},
    {QStringLiteral("EXIF-DATETIME"), 831, dtDateTime},
    {QStringLiteral("EXIF-EXPOSUREMODE"), 832, dtString},
    {QStringLiteral("EXIF-EXPOSUREPROGRAM"), 833, dtString},
    {QStringLiteral("CALC-FNUMBER"), 834, dtString},
    {QStringLiteral("CALC-EXPOSURETIME"), 835, dtString},
    {QStringLiteral("EXIF-FOCALLENGTH"), 836, dtString},
    {QStringLiteral("EXIF-FLASH"), 837, dtString},
    {QStringLiteral("EXIF-WHITEBALANCE"), 838, dtString},
    {QStringLiteral("EXIF-CONTRAST"), 839, dtString},
    {QStringLiteral("EXIF-SUBJECTDISTANCERANGE"), 840, dtString},
    {QStringLiteral("EXIF-EXIFIMAGELENGTH"), 841, dtInteger},
    {QStringLiteral("EXIF-EXIFIMAGEWIDTH"), 842, dtInteger},
    {QStringLiteral("EXIF-ORIENTATION"), 843, dtString},
    {QStringLiteral("EXIF-SCENECAPTURETYPE"), 844, dtString},
};

const TTagVector gIptcTags = {
    {QStringLiteral("IPTC-IMAGE-CAPTION"), 845, dtString},
    {QStringLiteral("IPTC-SPECIAL-INSTRUCTIONS"), 846, dtString},
    {QStringLiteral("IPTC-IMAGE-CAPTION-WRITER"), 847, dtString},
    {QStringLiteral("IPTC-IMAGE-HEADLINE"), 848, dtString},
    {QStringLiteral("IPTC-OBJECT-NAME"), 849, dtString},
};

namespace {
// Searches from the end, so a duplicate code resolves to its last row; gives nullptr for no match
// or an empty table.
const TTagData* LastRowOf(const QString& ACode, const TTagVector& AVector) {
  for (auto it = AVector.rbegin(); it != AVector.rend(); ++it)
    if (it->Code == ACode) return &*it;
  return nullptr;
}
}  // namespace

QString GetTagLabel(const QString& ACode, const TTagVector& AVector) {
  const TTagData* row = LastRowOf(ACode, AVector);
  if (!row) return ACode;
  const QString text = gQivLang.Text(row->CaptionKey);
  // An empty caption text counts as missing, so the code is shown instead.
  return text.isEmpty() ? ACode : text;
}

TDataType GetTagType(const QString& ACode, const TTagVector& AVector) {
  const TTagData* row = LastRowOf(ACode, AVector);
  // An unknown code gives dtUnknown rather than an error.
  return row ? row->DataType : dtUnknown;
}
