// The tag vocabulary: its two fixed tables and the label and type look-ups
// over a real dictionary.
#include <gtest/gtest.h>

#include "lib/lan/lan_fixture.h"
#include "lib/picture/TagVocabulary.h"

TEST(TagVocabulary, FixedTables) {
  ASSERT_EQ(gExifTags.size(), 17u);
  ASSERT_EQ(gIptcTags.size(), 5u);
  // Keys run 828..849 in table order, one a row.
  int key = 828;
  // Exif rows take keys 828 to 844 and IPTC rows 845 to 849, one a row. Inserting or reordering a
  // row shifts every key after it.
  for (const TTagData& t : gExifTags) EXPECT_EQ(t.CaptionKey, key++) << t.Code.toStdString();
  for (const TTagData& t : gIptcTags) {
    EXPECT_EQ(t.CaptionKey, key++) << t.Code.toStdString();
    EXPECT_EQ(t.DataType, dtString);
  }
  EXPECT_EQ(gExifTags.front().Code, "EXIF-USERCOMMENT");
  EXPECT_EQ(gExifTags.back().Code, "EXIF-SCENECAPTURETYPE");
  EXPECT_EQ(gExifTags[6].Code, "CALC-FNUMBER");
  EXPECT_EQ(gIptcTags.front().Code, "IPTC-IMAGE-CAPTION");
  EXPECT_EQ(gIptcTags.back().Code, "IPTC-OBJECT-NAME");

  struct Case {
    const char* code;
    TDataType type;
  } cases[] = {{"EXIF-DATETIME", dtDateTime},        {"EXIF-EXIFIMAGELENGTH", dtInteger},
               {"EXIF-EXIFIMAGEWIDTH", dtInteger},   {"EXIF-MAKE", dtString},
               {"CALC-EXPOSURETIME", dtString},      {"exif-datetime", dtUnknown},
               {"IPTC-IMAGE-CAPTION", dtUnknown},    {"", dtUnknown}};
  // Codes match exactly, case included, and only within the table passed. A lower-case code, an
  // IPTC code in the Exif table and an empty code all give dtUnknown.
  for (const Case& c : cases) EXPECT_EQ(GetTagType(c.code, gExifTags), c.type) << c.code;
  EXPECT_EQ(GetTagType("IPTC-IMAGE-HEADLINE", gIptcTags), dtString);
}

TEST(TagVocabulary, LabelsComeFromTheDictionary) {
  // Each row gives a key with its English then French text, as the switch to lcFrench below shows.
  // Key 830 has empty texts in both.
  TLanFixture f({DictRow(829, "Camera maker", "Fabricant"), DictRow(830, "", ""),
                 DictRow(848, "Headline", "Titre")});
  EXPECT_EQ(GetTagLabel("EXIF-MAKE", gExifTags), "Camera maker");
  EXPECT_EQ(GetTagLabel("IPTC-IMAGE-HEADLINE", gIptcTags), "Headline");
  EXPECT_EQ(GetTagLabel("EXIF-MODEL", gExifTags), "EXIF-MODEL") << "an empty text gives the code";
  EXPECT_EQ(GetTagLabel("EXIF-GPS", gExifTags), "EXIF-GPS") << "unknown codes come back unchanged";
  EXPECT_EQ(GetTagLabel("exif-make", gExifTags), "exif-make") << "codes compare with their case";
  EXPECT_EQ(GetTagLabel("EXIF-MAKE", gIptcTags), "EXIF-MAKE") << "only the table asked counts";
  gQivLang.SetLangCode(lcFrench);
  EXPECT_EQ(GetTagLabel("EXIF-MAKE", gExifTags), "Fabricant");

  // When a code is held twice, its last row counts.
  const TTagVector twice = {{"X-CODE", 829, dtString}, {"X-CODE", 848, dtInteger}};
  // Keys 829 and 848 both carry text. Titre comes from 848, so the last row wins, and French set
  // above still holds.
  EXPECT_EQ(GetTagLabel("X-CODE", twice), "Titre");
  EXPECT_EQ(GetTagType("X-CODE", twice), dtInteger);
}
