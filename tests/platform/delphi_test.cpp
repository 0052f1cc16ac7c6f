/*
 * Checks the routines of the delphi namespace, the text decoder and the colour conversion against
 * fixed inputs and exact outputs. The routines covered are string trimming, ASCII-only case rules,
 * rounding, day-count dates, float text and formatting. Each test stands alone and shares no state
 * with the others.
 */
#include <gtest/gtest.h>

#include "platform/Delphi.h"
#include "platform/TextCodec.h"
#include "platform/WinColor.h"

using namespace delphi;

TEST(Delphi, TrimCutsEveryControlCharacterAndBlank) {
  EXPECT_EQ(Trim(QString("\t 2007b \r\n")), "2007b");
  EXPECT_EQ(Trim(QString(QChar(0)) + "a" + QChar(31)), "a");
  // The no-break space lies above the blank, so Trim keeps it: only codes 0 to 32 are cut.
  EXPECT_EQ(Trim(QString::fromUtf8("\u00a0a\u00a0")), QString::fromUtf8("\u00a0a\u00a0")) << "only codes up to the blank";
}

TEST(Delphi, CaseRulesAreAsciiOnly) {
  // Only ASCII letters change, so the accented letters stay as they are while the plain ones are
  // raised.
  EXPECT_EQ(UpperCase(QString::fromUtf8("été ok")), QString::fromUtf8("éTé OK"));
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  // With an equal prefix the longer string compares greater.
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_FALSE(SameText(QString::fromUtf8("é"), QString::fromUtf8("É")));
}

TEST(Delphi, RoundGoesHalfToEvenAndTruncCuts) {
  // Round picks the even neighbour at a half, so 1.5 and 2.5 both give 2. Trunc cuts toward zero,
  // so -2.7 gives -2 where Round gives -3.
  const struct { double v; qint64 r, t; } cases[] = {
      {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {2.4999, 2, 2}, {-2.7, -3, -2}};
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.v), c.r) << c.v;
    EXPECT_EQ(Trunc(c.v), c.t) << c.v;
  }
}

TEST(Delphi, DateTimesAreDaysSince1899) {
  EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
  // Two days after the zero day give 2, and noon adds half a day, so 2.5.
  EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
  // An invalid date time maps to 0 and 0 maps back to invalid, so the zero instant itself does not
  // survive a round trip.
  EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime()), 0.0);
  EXPECT_FALSE(DoubleToDateTime(0).isValid()) << "0 means no date";
  const QDateTime t(QDate(2026, 12, 12), QTime(18, 22, 34, 125));
  // The round trip keeps milliseconds.
  EXPECT_EQ(DoubleToDateTime(DateTimeToDouble(t)), t);
  EXPECT_EQ(DateTimeToDouble(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), 36526.0);
}

TEST(Delphi, FloatToStrWritesGeneralFormat) {
  EXPECT_EQ(FloatToStr(0.97), "0.97");
  EXPECT_EQ(FloatToStr(2.0), "2");
  EXPECT_EQ(FloatToStr(46367.765675), "46367.765675");
  // A comma is taken as the decimal mark, so "1,25" reads as 1.25.
  EXPECT_DOUBLE_EQ(StrToFloatDef("1,25", 0), 1.25);
  bool ok = true;
  // Unreadable text returns the default and clears ok.
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", -1, &ok), -1);
  EXPECT_FALSE(ok);
}

TEST(Delphi, FormatNeverFailsOnArguments) {
  // Missing arguments give empty text and extra ones are ignored. An unknown specifier or a
  // trailing percent passes through, and %x writes upper-case hex, so 255 becomes FF.
  const struct { const char* fmt; QVector<QVariant> args; const char* out; } cases[] = {
      {"%s pictures in %s", {3, "Summer"}, "3 pictures in Summer"},
      {"%d%% done", {40}, "40% done"},
      {"missing %s and %d", {"one"}, "missing one and "},
      {"extra %s", {"a", "b"}, "extra a"},
      {"odd %q end%", {}, "odd %q end%"},
      {"key %x", {255}, "key FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, c.args), QString::fromUtf8(c.out)) << c.fmt;
}

TEST(TextCodec, Utf8WithWindows1252Fallback) {
  EXPECT_EQ(textcodec::Decode("caf\xc3\xa9"), QString::fromUtf8("café"));
  // Bytes that are not valid UTF-8 are read as Windows-1252 one by one, as the expected text
  // shows.
  EXPECT_EQ(textcodec::Decode("caf\xe9 \x80"), QString::fromUtf8("café €"));
  // A leading byte-order mark is dropped.
  EXPECT_EQ(textcodec::Decode("\xef\xbb\xbf" "abc"), "abc");
  // Valid sequences and fallback bytes can mix in one string.
  EXPECT_EQ(textcodec::Decode("mixed \xc3\xa9 and \xe8"), QString::fromUtf8("mixed é and è"));
  EXPECT_EQ(textcodec::Decode("\xc3"), QString::fromUtf8("Ã")) << "a cut sequence falls back byte by byte";
}

TEST(WinColor, WindowsByteOrderAndSystemColours) {
  // TColor keeps red in the low byte and blue in the third. So 0x0003B8DE gives red 0xDE = 222,
  // green 0xB8 = 184 and blue 3.
  const struct { TColor c; int r, g, b; } cases[] = {
      {0x000000FF, 255, 0, 0}, {0x0003B8DE, 222, 184, 3}, {0x00B1DEF7, 247, 222, 177}, {0x00FF0000, 0, 0, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(wincolor::ToQColor(c.c), QColor(c.r, c.g, c.b)) << std::hex << c.c;
    EXPECT_EQ(wincolor::FromQColor(QColor(c.r, c.g, c.b)), c.c);
  }
  // clBtnFace is a system colour, not a plain RGB value, yet it must still convert to a valid
  // opaque colour.
  EXPECT_TRUE(wincolor::ToQColor(wincolor::clBtnFace).isValid());
  EXPECT_EQ(wincolor::ToQColor(wincolor::clBtnFace).alpha(), 255) << "system colours are opaque";
}
