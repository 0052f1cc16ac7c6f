/*
 * Tests TIPTCdata::ParseIPTCStrings, which scans an APP13 buffer for IPTC data sets and turns each
 * recognized one into a "description = value" line, and the description table those lines come
 * from. Buffers come from fixture helpers: IptcData makes the data sets, Photoshop wraps them, and
 * App13Bytes strips the segment's first two bytes. The tests cover which data sets are listed,
 * where the scan begins, sizes that run past the end and how values are decoded.
 */
#include <gtest/gtest.h>

#include "PhotoFixtures.h"
#include "support/TestEnv.h"
#include "lib/photo/dIPTC.h"

using namespace fixtures;
using dIPTC::TIPTCdata;

namespace {
// An APP13 section's bytes as the reader keeps them: length, then payload.
QByteArray App13Bytes(const QByteArray& payload) { return Segment(0xED, payload).mid(2); }
}  // namespace

// Only record 2 and record 8 data sets are listed. Data set 2:0 and the record 1 set give no line.
// Repeated keywords give one line each in file order, and the unknown 200 becomes "Custom_200".
TEST(IptcReader, ListsDataSetsAsDescriptionAndValue) {
  const QByteArray buff = App13Bytes(Photoshop(IptcData({{2, 0, QByteArray("\0\4", 2)},
                                                          {2, 120, "Boats on the lake"},
                                                          {2, 105, "Summer"},
                                                          {2, 25, "lake"},
                                                          {2, 25, "boat"},
                                                          {2, 200, "mine"},
                                                          {1, 90, "\x1B%G"},
                                                          {8, 10, "sub"},
                                                          {2, 116, "(c) Anna"}})));
  const QStringList expected = {"Image caption = Boats on the lake",
                                "Image headline = Summer",
                                "Keywords = lake",
                                "Keywords = boat",
                                "Custom_200 = mine",
                                "Subfile = sub",
                                "Copyright Notice = (c) Anna"};
  EXPECT_EQ(TIPTCdata::ParseIPTCStrings(buff), expected);
}

TEST(IptcReader, WhereTheSearchStarts) {
  // Without the Photoshop header the search starts at position 13.
  QByteArray bare = QByteArray(12, 'z') + IptcData({{2, 5, "Object"}});
  // Twelve filler bytes put the data set's 0x1C exactly where the scan begins, so it is found.
  EXPECT_EQ(TIPTCdata::ParseIPTCStrings(bare), QStringList{"Object name = Object"});
  // A data set that starts before position 13 is not found.
  QByteArray early = QByteArray(4, 'z') + IptcData({{2, 5, "Object"}, {2, 40, "Keep dry"}});
  // The first data set lies before the scan start; only the second one, further on, is listed.
  EXPECT_EQ(TIPTCdata::ParseIPTCStrings(early), QStringList{"Special Instructions = Keep dry"});
  // No 0x1C 0x02 or 0x1C 0x08 pair: nothing.
  EXPECT_TRUE(TIPTCdata::ParseIPTCStrings(App13Bytes(Photoshop(IptcData({{1, 90, "x"}})))).isEmpty());
  // An empty buffer or a lone 0x1C gives no lines and does not read past the end.
  EXPECT_TRUE(TIPTCdata::ParseIPTCStrings(QByteArray()).isEmpty());
  EXPECT_TRUE(TIPTCdata::ParseIPTCStrings(QByteArray("\x1C", 1)).isEmpty());
}

TEST(IptcReader, SizesPastTheEndAreCutShort) {
  // The caption is 40 bytes. After the chop only 10 of them remain, and those 10 become the value.
  QByteArray buff = App13Bytes(Photoshop(IptcData({{2, 5, "Name"}, {2, 120, QByteArray(40, 'c')}})));
  // The caption claims more bytes than remain.
  buff.chop(30);
  const QStringList lines = TIPTCdata::ParseIPTCStrings(buff);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "Object name = Name");
  EXPECT_EQ(lines[1], "Image caption = " + QString(10, 'c'));
  // A size of 0xFFFF at the very end.
  const QByteArray tail = QByteArray(13, 'z') + QByteArray("\x1C\x02\x78\xFF\xFF", 5);
  // A size field of 0xFFFF with no bytes after it gives an empty value, not a failure.
  EXPECT_EQ(TIPTCdata::ParseIPTCStrings(tail), QStringList{"Image caption = "});
}

TEST(IptcReader, ValuesDecodeAsUtf8OrWindows1252) {
  const QByteArray buff = App13Bytes(
      Photoshop(IptcData({{2, 120, QByteArray("\xC3\xA9t\xC3\xA9")}, {2, 122, QByteArray("Ren\xE9")}})));
  // Bytes that are valid UTF-8 decode as UTF-8. "Ren\xE9" is not valid UTF-8, so it falls back to
  // Windows-1252, where 0xE9 is é.
  EXPECT_EQ(TIPTCdata::ParseIPTCStrings(buff),
            (QStringList{QString::fromUtf8("Image caption = été"), QString::fromUtf8("Image caption writer = René")}));
}

TEST(IptcReader, TableHoldsTheStoredDescriptions) {
  const dIPTC::TIPTCRow* t = dIPTC::IPTCTable();
  // A linear search over IPTCTAGCNT rows that returns an empty QString when no row matches, so a
  // missing row shows as an empty text in the failure.
  auto desc = [&](int record, int number) {
    for (int i = 0; i < dIPTC::IPTCTAGCNT; ++i)
      if (t[i].Record == record && t[i].DataSet == number) return QString::fromLatin1(t[i].Desc);
    return QString();
  };
  EXPECT_EQ(desc(2, 5), "Object name");
  EXPECT_EQ(desc(2, 40), "Special Instructions");
  EXPECT_EQ(desc(2, 105), "Image headline");
  EXPECT_EQ(desc(2, 120), "Image caption");
  EXPECT_EQ(desc(2, 122), "Image caption writer");
  EXPECT_EQ(desc(8, 10), "Subfile");
}
