// Frame settings files: what makes a frame usable, and how its values read.
#include <QDir>
#include <QFile>
#include <QImage>

#include "lib/picture/Frames.h"
#include "support/TestEnv.h"

namespace {

const char* kCompleteFrame =
    "[INFORMATION]\r\nEnglishName=Oak\r\nFrenchName=Chene\r\n"
    "[SETTING]\r\nCornerRadial=10\r\nHorizontalWidth=20\r\nHorizontalLine=12\r\nVerticalHeight=24\r\n"
    "VerticalLine=14\r\nTransparentColor=FF00FF\r\n"
    "[COLOR]\r\nBorder=255\r\nDrop=0\r\nCaptionTitle=16777215\r\nCaptionValue=$00FF00\r\nDescription=8421504\r\n";

// The complete frame with one line replaced (or removed when ALine is empty).
QByteArray Variant(const QByteArray& AKey, const QByteArray& ALine) {
  QList<QByteArray> lines = QByteArray(kCompleteFrame).split('\n');
  for (QByteArray& l : lines)
    if (l.startsWith(AKey + '=')) l = ALine.isEmpty() ? QByteArray() : ALine + '\r';
  return lines.join('\n');
}

void WriteBmp(const QString& AFileName) {
  QImage g(40, 40, QImage::Format_RGB32);
  g.fill(Qt::darkGreen);
  ASSERT_TRUE(g.save(AFileName, "BMP"));
}

}  // namespace

TEST(FrameSettings, ValidityRules) {
  TTestEnv env;
  struct Case {
    const char* what;
    QByteArray text;
    bool valid;
  };
  const QList<Case> cases = {
      {"complete", kCompleteFrame, true},
      {"no names at all", Variant("EnglishName", "").replace("[INFORMATION]\r\n", "").replace("FrenchName=Chene\r\n", ""),
       true},
      {"empty English name", Variant("EnglishName", "EnglishName="), false},
      {"empty French name", Variant("FrenchName", "FrenchName="), false},
      {"corner equals the filler row", Variant("CornerRadial", "CornerRadial=14"), false},
      {"corner equals the filler column", Variant("CornerRadial", "CornerRadial=12"), false},
      {"corner just below both", Variant("CornerRadial", "CornerRadial=11"), true},
      {"no corner", Variant("CornerRadial", ""), false},
      {"zero piece width", Variant("HorizontalWidth", "HorizontalWidth=0"), false},
      {"negative piece height", Variant("VerticalHeight", "VerticalHeight=-4"), false},
      {"no filler row", Variant("VerticalLine", ""), false},
      {"border colour missing", Variant("Border", ""), false},
      {"drop colour -1", Variant("Drop", "Drop=-1"), false},
      {"description colour missing", Variant("Description", ""), false},
      {"caption title colour missing", Variant("CaptionTitle", ""), false},
      {"caption value colour missing", Variant("CaptionValue", ""), false},
  };
  for (int i = 0; i < cases.size(); ++i) {
    const QString base = env.path(QStringLiteral("case%1").arg(i));
    WriteTextFile(base + ".ini", cases[i].text);
    WriteBmp(base + ".bmp");
    TPictFrameSetting s;
    EXPECT_EQ(IU_ReadFrameSettings(base + ".ini", s), cases[i].valid) << cases[i].what;
  }
}

TEST(FrameSettings, ValuesCodeAndPictureLookup) {
  TTestEnv env;
  WriteTextFile(env.path("Oak.Wood.ini"), kCompleteFrame);
  TPictFrameSetting s;
  s.Glyph = QImage(2, 2, QImage::Format_RGB32);
  // The frame picture is looked for in any letter case, as Windows did.
  WriteBmp(env.path("OAK.WOOD.BMP"));
  ASSERT_TRUE(IU_ReadFrameSettings(env.path("Oak.Wood.ini"), s));
  EXPECT_EQ(s.Name, "OAK.WOOD");
  EXPECT_TRUE(s.Glyph.isNull());
  EXPECT_EQ(s.EnglishName, "Oak");
  EXPECT_EQ(s.FrenchName, "Chene");
  EXPECT_EQ(s.CornerRadial, 10);
  EXPECT_EQ(s.HorizontalWidth, 20);
  EXPECT_EQ(s.HorizontalLine, 12);
  EXPECT_EQ(s.VerticalHeight, 24);
  EXPECT_EQ(s.VerticalLine, 14);
  EXPECT_EQ(s.BorderColor, 255);
  EXPECT_EQ(s.DropColor, 0);
  EXPECT_EQ(s.CaptionTitleColor, 0xFFFFFF);
  EXPECT_EQ(s.CaptionValueColor, 0x00FF00);
  EXPECT_EQ(s.DescriptionColor, 0x808080);

  QFile::remove(env.path("OAK.WOOD.BMP"));
  EXPECT_FALSE(IU_ReadFrameSettings(env.path("Oak.Wood.ini"), s)) << "no frame picture";

  // Defaults of an empty file; the name loses a trailing dot.
  WriteTextFile(env.path("plain..ini"), "");
  WriteBmp(env.path("plain..bmp"));
  TPictFrameSetting d;
  EXPECT_FALSE(IU_ReadFrameSettings(env.path("plain..ini"), d));
  EXPECT_EQ(d.Name, "PLAIN");
  EXPECT_EQ(d.EnglishName, "???");
  EXPECT_EQ(d.FrenchName, "???");
  EXPECT_EQ(d.TransparentColor, 0);
  EXPECT_EQ(d.BorderColor, -1);
}

TEST(FrameSettings, TransparentColorIsRedGreenBlue) {
  TTestEnv env;
  struct Case {
    const char* text;
    TColor expected;  // colour value: red in the low byte
  };
  const Case cases[] = {
      {"FF00FF", 0xFF00FF},  // red 255, green 0, blue 255
      {"123456", 0x563412},  // red 0x12, green 0x34, blue 0x56
      {"ff8000", 0x0080FF},  // orange, lower-case digits
      {"000000", 0x000000},
      {"12ZZ56", 0x560012},  // a pair that is not hexadecimal counts as 0
  };
  for (const Case& c : cases) {
    WriteTextFile(env.path("t.ini"), Variant("TransparentColor", QByteArray("TransparentColor=") + c.text));
    TPictFrameSetting s;
    IU_ReadFrameSettings(env.path("t.ini"), s);
    EXPECT_EQ(s.TransparentColor, c.expected) << c.text;
  }
}

namespace {
// Contrast ratio of two colours as the accessibility guidelines define it.
double ContrastRatio(TColor a, TColor b) {
  auto lum = [](TColor c) {
    const QColor q = wincolor::ToQColor(c);
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(q.redF()) + 0.7152 * ch(q.greenF()) + 0.0722 * ch(q.blueF());
  };
  const double la = lum(a), lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

// The caption line of a framed picture is written in the frame's description
// colour on its border colour, the detail lines in the title and value
// colours on the drop colour: every shipped frame keeps them readable.
TEST(ShippedFrames, CaptionColoursAreReadable) {
  const QString folder = SourcePath("/assets/FRAMES/");
  const QStringList files = QDir(folder).entryList({"*.ini"}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    TPictFrameSetting s;
    ASSERT_TRUE(IU_ReadFrameSettings(folder + f, s)) << f.toStdString();
    EXPECT_GE(ContrastRatio(s.DescriptionColor, s.BorderColor), 4.5) << f.toStdString();
    EXPECT_GE(ContrastRatio(s.CaptionTitleColor, s.DropColor), 4.5) << f.toStdString();
    EXPECT_GE(ContrastRatio(s.CaptionValueColor, s.DropColor), 4.5) << f.toStdString();
  }
}
