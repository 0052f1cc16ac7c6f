// The frames list over a real frames folder, and the frames shipped with
// the program.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "lib/app/AppServices.h"
#include "lib/picture/Frames.h"
#include "lib/lan/lan_fixture.h"
#include "lib/lan/QivLan.h"
#include "support/TestEnv.h"

namespace {

// Builds a frame settings text with CRLF line ends. Both filler lines are fixed at 10, so the
// default corner of 6 stays below them, while a corner of 10 equals the filler and makes the frame
// invalid.
QByteArray FrameText(const QByteArray& AEnglish, const QByteArray& AFrench, int ACorner = 6) {
  return "[INFORMATION]\r\nEnglishName=" + AEnglish + "\r\nFrenchName=" + AFrench +
         "\r\n[SETTING]\r\nCornerRadial=" + QByteArray::number(ACorner) +
         "\r\nHorizontalWidth=8\r\nHorizontalLine=10\r\nVerticalHeight=8\r\nVerticalLine=10\r\n"
         "TransparentColor=FF00FF\r\n[COLOR]\r\nBorder=0\r\nDrop=0\r\nCaptionTitle=0\r\nCaptionValue=0\r\n"
         "Description=0\r\n";
}

// Creates the folder if needed and writes the settings text. A 32 x 32 dark red BMP is saved
// beside it only when ABmpName is not empty; an empty name writes the text file alone.
void WriteFrame(const QString& AFolder, const QString& AIniName, const QString& ABmpName, const QByteArray& AText) {
  QDir().mkpath(AFolder);
  WriteTextFile(AFolder + AIniName, AText);
  if (!ABmpName.isEmpty()) {
    QImage g(32, 32, QImage::Format_RGB32);
    g.fill(Qt::darkRed);
    // A failing ASSERT in a void helper returns only from this helper, so the calling test goes
    // on.
    ASSERT_TRUE(g.save(AFolder + ABmpName, "BMP"));
  }
}

// Deletes the global list and restores English at scope exit. Later tests then start with no list,
// even when an assertion here ends the test early.
struct TListGuard {
  ~TListGuard() {
    delete gFramesList;
    gFramesList = nullptr;
    gQivLang.SetLangCode(lcEnglish);
  }
};

}  // namespace

TEST(FramesList, ValidFramesListedInvalidOnesReported) {
  TLanFixture lan({DictRow(1136, "The frame file %s is not valid.", "Le cadre %s n'est pas valide.")});
  TTestEnv& env = lan.env;
  TListGuard guard;
  const QString folder = GetFrameFolder() + "/";
  WriteFrame(folder, "wood.ini", "WOOD.BMP", FrameText("Wood", "Bois"));
  WriteFrame(folder, "broken.ini", "broken.bmp", FrameText("Broken", "Casse", 10));  // corner = filler
  // A file that is not a settings file draws no report: the single message checked below names
  // only broken.ini.
  WriteFrame(folder, "notes.txt", "", "not a frame");

  // EnsureFramesList creates the global list only when none exists, so the second call must leave
  // the same pointer.
  EnsureFramesList();
  ASSERT_NE(gFramesList, nullptr);
  TFramesList* first = gFramesList;
  EnsureFramesList();
  EXPECT_EQ(gFramesList, first) << "made once";

  // Only wood.ini is listed. broken.ini is reported once, with number 9000041 in both the message
  // title and the log file.
  EXPECT_EQ(gFramesList->Count(), 1);
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfKnowMsg");
  EXPECT_TRUE(env.ui.shown[0].title.endsWith("#9000041")) << env.ui.shown[0].title.toStdString();
  EXPECT_TRUE(env.ui.shown[0].texts.contains("The frame file broken.ini is not valid."))
      << env.ui.shown[0].texts.join("|").toStdString();
  EXPECT_TRUE(ReadTextFile(GetProgramFolder() + PV_LOG_FILE).contains("[ERRO 9000041]"));

  EXPECT_EQ(gFramesList->GetFrameName(0), "Wood");
  // The code comes from the settings file name, upper-cased: wood.ini gives WOOD.
  EXPECT_EQ(gFramesList->GetFrameCode(0), "WOOD");
  // Indexes outside the list, here -1 and 1 past the single entry, give empty strings instead of
  // failing.
  EXPECT_EQ(gFramesList->GetFrameName(-1), "");
  EXPECT_EQ(gFramesList->GetFrameCode(-1), "");
  EXPECT_EQ(gFramesList->GetFrameName(1), "");
  // Lookup by code ignores letter case, and a frame rejected as invalid is never found.
  EXPECT_EQ(gFramesList->GetFrameIndex("wood"), 0);
  EXPECT_EQ(gFramesList->GetFrameIndex("BROKEN"), -1);

  EXPECT_EQ(gFramesList->GetFrameSetting(""), nullptr);
  EXPECT_EQ(gFramesList->GetFrameSetting("BROKEN"), nullptr);
  TPictFrameSetting* s = gFramesList->GetFrameSetting("wood");
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->Glyph.isNull()) << "picture loaded on first use";
  EXPECT_EQ(s->Glyph.size(), QSize(32, 32));
  // The mask drops the fourth byte, so only red, green and blue are compared.
  EXPECT_EQ(s->Glyph.pixel(0, 0) & 0xFFFFFF, QColor(Qt::darkRed).rgb() & 0xFFFFFF);
  // Both lookups return the same object, so the picture loaded above is kept for later calls.
  EXPECT_EQ(gFramesList->FrameSetting("WOOD"), s);
}

TEST(FramesList, NamesInTheDictionaryLanguageSortedOnce) {
  TTestEnv env;
  TListGuard guard;
  const QString folder = GetFrameFolder() + "/";
  WriteFrame(folder, "a.ini", "a.bmp", FrameText("Zebra", "Abeille"));
  WriteFrame(folder, "b.ini", "b.bmp", FrameText("apple", "Zinc"));
  WriteFrame(folder, "c.ini", "c.bmp", FrameText("Mango", "mangue"));
  WriteFrame(folder, "d.ini", "d.bmp", FrameText("Ebony", "\xc3\x89" "b\xc3\xa8" "ne"));  // "Ébène" among the E's

  gQivLang.SetLangCode(lcEnglish);
  {
    // The list sorts by the names of the language set when it is built. The sort ignores case, so
    // "apple" comes before "Ebony".
    TFramesList list;
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetFrameName(0), "apple");
    EXPECT_EQ(list.GetFrameName(1), "Ebony");
    EXPECT_EQ(list.GetFrameName(2), "Mango");
    EXPECT_EQ(list.GetFrameName(3), "Zebra");
    // Sorting moves entries but keeps each code tied to its file: a.ini, named "Zebra", is last
    // with code A.
    EXPECT_EQ(list.GetFrameCode(3), "A");
  }
  // A list built after switching to French sorts the French names, with the accented É among the
  // E's.
  gQivLang.SetLangCode(lcFrench);
  TFramesList list;
  EXPECT_EQ(list.GetFrameName(0), "Abeille");
  EXPECT_EQ(list.GetFrameName(1), QString::fromUtf8("\xc3\x89" "b\xc3\xa8" "ne"));
  EXPECT_EQ(list.GetFrameName(2), "mangue");
  EXPECT_EQ(list.GetFrameName(3), "Zinc");
  // Every frame is valid, so no message is shown.
  EXPECT_TRUE(env.ui.shown.isEmpty());
}

TEST(FramesList, PictureMissingAtFirstUseRaises) {
  TTestEnv env;
  const QString folder = GetFrameFolder() + "/";
  WriteFrame(folder, "gone.ini", "gone.bmp", FrameText("Gone", "Parti"));
  TFramesList list;
  ASSERT_EQ(list.Count(), 1);
  // Removing the picture after the list is built makes the first use throw. The entry keeps no
  // failure, so once the picture is written again the next lookup loads it.
  QFile::remove(folder + "gone.bmp");
  EXPECT_THROW(list.GetFrameSetting("GONE"), std::runtime_error);
  // Once the picture is back it loads.
  WriteFrame(folder, "gone.ini", "gone.bmp", FrameText("Gone", "Parti"));
  ASSERT_NE(list.GetFrameSetting("GONE"), nullptr);
  EXPECT_FALSE(list.GetFrameSetting("GONE")->Glyph.isNull());
}

TEST(FramesList, ShippedFramesAreValidAndDraw) {
  TTestEnv env;
  const QString shipped = SourcePath("/assets/FRAMES/");
  const QString folder = GetFrameFolder() + "/";
  QDir().mkpath(folder);
  // The shipped frames are copied into the frames folder, so the list reads them the way it reads
  // any user's folder.
  for (const QString& f : QDir(shipped).entryList(QDir::Files)) ASSERT_TRUE(QFile::copy(shipped + f, folder + f));

  TFramesList list;
  EXPECT_TRUE(env.ui.shown.isEmpty()) << "no shipped frame is reported invalid";
  EXPECT_GE(list.Count(), 6);
  for (int i = 0; i < list.Count(); ++i) {
    const QString code = list.GetFrameCode(i);
    TPictFrameSetting* s = list.GetFrameSetting(code);
    ASSERT_NE(s, nullptr) << code.toStdString();
    EXPECT_NE(s->EnglishName, "???") << code.toStdString();
    EXPECT_NE(s->FrenchName, "???") << code.toStdString();
    // The odd sizes make sure frames that divide unevenly along a side still draw.
    for (QSize size : {QSize(640, 480), QSize(200, 150), QSize(301, 457)}) {
      QImage p(size, QImage::Format_BGR888);
      p.fill(Qt::gray);
      EXPECT_TRUE(UI_SetPictureFrame(p, s)) << code.toStdString();
      // The frame is painted on the border, the middle of the picture shows.
      EXPECT_EQ(p.pixel(size.width() / 2, size.height() / 2), QColor(Qt::gray).rgb()) << code.toStdString();
      // The left edge at mid-height must differ from the gray fill, showing that the frame painted
      // there.
      EXPECT_NE(p.pixel(0, size.height() / 2), QColor(Qt::gray).rgb()) << code.toStdString();
    }
  }
}
