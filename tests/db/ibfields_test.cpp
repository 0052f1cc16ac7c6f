// Field objects: NULL, cutting texts, numbers, dates to the server's
// precision and blobs.
#include <gtest/gtest.h>

#include "DbFixture.h"

namespace {

// There is one column of each kind the field classes handle. The single row holds only its key, so
// every other column starts as NULL.
const QStringList kTypes = {
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(5), C CHAR(3), D DATE, TS TIMESTAMP, "
    "N NUMERIC(18,4), F DOUBLE PRECISION, B BLOB SUB_TYPE 0, M BLOB SUB_TYPE 1, SI SMALLINT, BI BIGINT)",
    "INSERT INTO T (ID) VALUES (1)"};

TEST(IBField, NullReadsAsZeroOrEmptyAndTextIsCutToTheColumn) {
  TDbFixture f(kTypes);
  auto t = f.table("T");
  t->Open();
  // The loop starts at 1 to skip ID, the only column that has a value.
  for (int i = 1; i < t->FieldCount(); ++i) {
    TField* fld = t->Fields(i);
    SCOPED_TRACE(fld->FieldName().toStdString());
    EXPECT_TRUE(fld->IsNull());
    EXPECT_EQ(fld->AsInteger(), 0);
    EXPECT_EQ(fld->AsFloat(), 0.0);
    EXPECT_EQ(fld->AsString(), "");
    EXPECT_FALSE(fld->AsDateTime().isValid());
    EXPECT_TRUE(fld->AsBytes().isEmpty());
    EXPECT_FALSE(fld->AsVariant().isValid());
  }
  // A field refuses a write while its dataset is browsing, so Edit must come first.
  EXPECT_THROW(t->FieldByName("S")->SetAsString("x"), EDatabaseError) << "not in edit mode";

  t->Edit();
  t->FieldByName("S")->SetAsString("abcdefgh");
  // VARCHAR(5) keeps the first five characters, and the longer text raises no error.
  EXPECT_EQ(t->FieldByName("S")->AsString(), "abcde");
  t->FieldByName("C")->SetAsString("\u00e9\u00e8\u00e0\u00f9");
  EXPECT_EQ(t->FieldByName("C")->AsString(), "\u00e9\u00e8\u00e0") << "characters, not bytes";
  // The comma is taken as the decimal mark, and the value reads back with a dot after the reopen.
  t->FieldByName("N")->SetAsString("12,5");
  t->FieldByName("SI")->SetAsInteger(-7);
  // 40000 lies outside the SMALLINT range of -32768..32767, so the write raises instead of
  // wrapping round.
  EXPECT_THROW(t->FieldByName("SI")->SetAsInteger(40000), EDatabaseError);
  // A text that is not a whole number raises instead of being partly read.
  EXPECT_THROW(t->FieldByName("BI")->SetAsString("12x"), EDatabaseError);
  t->FieldByName("BI")->SetAsLargeInt(9000000000LL);
  t->FieldByName("F")->SetAsString("0.25");
  t->Post();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("S")->AsString(), "abcde");
  EXPECT_EQ(t->FieldByName("N")->AsString(), "12.5");
  EXPECT_DOUBLE_EQ(t->FieldByName("N")->AsFloat(), 12.5);
  EXPECT_EQ(t->FieldByName("SI")->AsInteger(), -7);
  EXPECT_EQ(t->FieldByName("BI")->AsLargeInt(), 9000000000LL);
  EXPECT_EQ(t->FieldByName("F")->AsString(), "0.25");
  // NUMERIC(18,4) becomes a BCD field whose Size is the scale, 4.
  EXPECT_EQ(t->FieldByName("N")->DataType(), TFieldType::BCD);
  EXPECT_EQ(t->FieldByName("N")->Size(), 4);

  t->Edit();
  t->FieldByName("C")->SetAsString("x");
  t->FieldByName("S")->SetAsString("");
  t->FieldByName("N")->SetAsString("");
  t->Post();
  t->Refresh();
  EXPECT_EQ(t->FieldByName("C")->AsString(), "x") << "fixed characters come back without their padding";
  EXPECT_FALSE(t->FieldByName("S")->IsNull()) << "an empty text is a value";
  EXPECT_TRUE(t->FieldByName("N")->IsNull()) << "an empty number is NULL";
}

TEST(IBField, DatesAndTimestampsRoundTripToTheServersPrecision) {
  TDbFixture f(kTypes);
  auto t = f.table("T");
  t->Open();
  t->Edit();
  // TIMESTAMP keeps units of 100 microseconds, so 123 ms survives exactly; the CAST shows it as
  // four fraction digits.
  const QDateTime stamp(QDate(2026, 5, 17), QTime(14, 30, 15, 123));
  t->FieldByName("D")->SetAsDate(QDate(2007, 3, 15));
  t->FieldByName("TS")->SetAsDateTime(stamp);
  t->Post();
  t->Refresh();
  EXPECT_EQ(t->FieldByName("D")->AsDate(), QDate(2007, 3, 15));
  EXPECT_EQ(t->FieldByName("D")->AsString(), "2007-03-15");
  EXPECT_EQ(t->FieldByName("TS")->AsDateTime(), stamp);
  EXPECT_EQ(t->FieldByName("TS")->AsString(), "2026-05-17 14:30:15");
  EXPECT_EQ(f.sql("SELECT CAST(TS AS VARCHAR(30)) FROM T").toString(), "2026-05-17 14:30:15.1230");

  // As day numbers: a time finer than 100 microseconds is cut.
  const double days = 39156.5 + 1.23456e-4 / 86400.0;  // 2007-03-15 12:00:00.000123456
  t->Edit();
  // SetAsFloat reads whole days plus a fraction of a day. The extra 0.000123456 s is cut to 0.0001
  // s, not rounded.
  t->FieldByName("TS")->SetAsFloat(days);
  // A DATE also accepts a day/month/year text.
  t->FieldByName("D")->SetAsString("15/03/2007");
  t->Post();
  EXPECT_EQ(f.sql("SELECT CAST(TS AS VARCHAR(30)) FROM T").toString(), "2007-03-15 12:00:00.0001");
  // The tolerance of 1e-11 days is under a microsecond, so only the cut value passes, not the one
  // that was sent.
  EXPECT_NEAR(t->FieldByName("TS")->AsFloat(), 39156.5 + 1e-4 / 86400.0, 1e-11);
  EXPECT_DOUBLE_EQ(t->FieldByName("D")->AsFloat(), 39156.0);

  // Zero and an invalid date are "no date".
  t->Edit();
  // Zero days means no date and is written as NULL, the same as the invalid QDateTime on the next
  // line.
  t->FieldByName("D")->SetAsFloat(0);
  t->FieldByName("TS")->SetAsDateTime(QDateTime());
  t->Post();
  EXPECT_EQ(f.count("T WHERE D IS NULL AND TS IS NULL"), 1);
  t->Edit();
  // A day that its month does not have raises instead of rolling over, and Cancel then drops the
  // edit.
  EXPECT_THROW(t->FieldByName("D")->SetAsString("31/02/2007"), EDatabaseError);
  t->Cancel();
}

TEST(IBField, BlobsOfAnySizeIncludingNone) {
  TDbFixture f(kTypes);
  auto t = f.table("T");
  t->Open();
  // 300000 bytes of a pattern built from i*31 mod 251 vary from byte to byte, so a misplaced or
  // lost chunk would show in the comparison.
  QByteArray big(300000, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 31 % 251);
  t->Edit();
  // An empty byte array is stored as a zero-length blob, not as NULL.
  t->FieldByName("B")->SetAsBytes(QByteArray());
  // The text blob must keep the CR LF pair and the accented character through the round trip.
  t->FieldByName("M")->SetAsString("ligne 1\r\nl\u00e9gende");
  t->Post();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(2);
  t->FieldByName("B")->SetAsBytes(big);
  t->Post();
  t->Close();
  t->Open();
  EXPECT_FALSE(t->FieldByName("B")->IsNull()) << "zero bytes are not NULL";
  EXPECT_EQ(t->FieldByName("B")->AsBytes(), QByteArray());
  EXPECT_EQ(t->FieldByName("M")->AsString(), "ligne 1\r\nl\u00e9gende");
  EXPECT_EQ(t->FieldByName("M")->DataType(), TFieldType::Memo);
  t->Next();
  EXPECT_EQ(t->FieldByName("B")->AsBytes(), big);
  // Editing another column leaves the blob as it is.
  t->Edit();
  t->FieldByName("S")->SetAsString("z");
  t->Post();
  // The length is checked on the server, so the blob was not written again empty when only S
  // changed.
  EXPECT_EQ(f.sql("SELECT OCTET_LENGTH(B) FROM T WHERE ID = 2").toInt(), big.size());
}

}  // namespace
