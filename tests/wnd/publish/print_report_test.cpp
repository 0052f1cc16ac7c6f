// The print reports: margins kept within the sheet, the layout scaled into
// the printable area, the caption rules of pages and pictures, and real
// pages written to PDF and read back as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/publish/PrintReport.h"

namespace {

// The picture colours the page tests look for in the rendered sheet, compared with a tolerance.
const QColor kRed(220, 30, 30), kBlue(30, 30, 220);

// True when each of the three channels differs by at most tol; the default of 40 is used for the
// pictures' colours.
bool Near(const QColor& a, const QColor& b, int tol = 40) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

// Writes a flat JPEG of one colour into the images folder; the default 200 x 150 matches the rows'
// WIDTH and HEIGHT.
void WritePicture(const QString& name, const QColor& color, int w = 200, int h = 150) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  jpegcodec::EncodeFile(img, GetImageFilePath(name));
}

// A picture placed in layout pixels, with no frame or own colours.
TPrintPicture Pict(const QString& file, int left, int top, int width, int height, const QString& desc = QString()) {
  TPrintPicture p;
  p.PictPath = file;
  p.Left = left;
  p.Top = top;
  p.Width = width;
  p.Height = height;
  p.Description = desc;
  return p;
}

// A sheet with the same margin on all four sides; Length and Width stay as given and only the
// orientation turns it.
TQRPageSetup Sheet(double length, double width, double margin, bool landscape) {
  TQRPageSetup s;
  s.Length = length;
  s.Width = width;
  s.LeftMargin = s.TopMargin = s.RightMargin = s.BottomMargin = margin;
  s.Orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  return s;
}

struct TPdfFacts {
  int pages = 0;
  QSizeF mediaBox;  // points, of the first page
};

// Pages and first page size of a PDF file, found by scanning its bytes as Latin-1; a file that
// cannot be opened gives zero pages and an empty size.
TPdfFacts ReadPdf(const QString& file) {
  QFile f(file);
  TPdfFacts facts;
  if (!f.open(QIODevice::ReadOnly)) return facts;
  const QByteArray pdf = f.readAll();
  const QString text = QString::fromLatin1(pdf);
  // The lookahead keeps /Pages and longer names starting with /Page out of the count.
  facts.pages = int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]")).match(text);
  // Only the first MediaBox with a 0 0 origin is read; without one the size stays empty.
  if (m.hasMatch()) facts.mediaBox = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  return facts;
}

// The first page of a PDF as a picture at 96 dots an inch: poppler's
// renderer reads back exactly what a viewer or a printer gets.
QImage RenderPdf(const QString& file, const QString& folder) {
  // A null picture is returned when pdftoppm is not found, fails or runs past 30 seconds; callers
  // then draw the page themselves.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (tool.isEmpty()) return QImage();
  const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
  QProcess p;
  p.start(tool, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-singlefile"), QStringLiteral("-png"), file, prefix});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QImage();
  return QImage(prefix + QStringLiteral(".png"));
}

// Fixture with an empty catalogue and the English dictionary; tests that need rows insert them.
class PrintReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
  }
  // The global frames list is deleted and cleared so the next test builds it again from its own
  // folder.
  void TearDown() override {
    delete gFramesList;
    gFramesList = nullptr;
    dm.reset();
  }
  // The oak frame of the installation, in this program folder.
  void InstallOakFrame() {
    QDir().mkpath(GetFrameFolder());
    // An ASSERT in a void helper only returns from the helper; the test carries on.
    for (const char* ext : {".ini", ".bmp"})
      ASSERT_TRUE(QFile::copy(SourcePath(QStringLiteral("/assets/FRAMES/OAK") + ext),
                              GetFrameFolder() + QStringLiteral("/OAK") + ext));
    // Built after both files are copied, so the list holds OAK.
    EnsureFramesList();
  }
  // First label whose caption starts with the prefix; an empty prefix matches any label. The
  // pointer stays valid only while the report's items are left unchanged.
  const TQRItem* FindLabel(const TqPrintReport& r, const QString& prefix) {
    for (const TQRItem& i : r.Items)
      if (i.Kind == TQRItem::qkLabel && i.Caption.startsWith(prefix)) return &i;
    return nullptr;
  }
  // Image items in the report's item order, so index 0 is the first picture's.
  QList<const TQRItem*> Images(const TqPrintReport& r) {
    QList<const TQRItem*> out;
    for (const TQRItem& i : r.Items)
      if (i.Kind == TQRItem::qkImage) out << &i;
    return out;
  }
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QTemporaryDir out;
};

}  // namespace

TEST(ValidMargin, KeepsAnInchOfPrintableLengthAndWidth) {
  struct Case {
    double length, width, margin;
    bool valid;
    double expected;
  };
  // The cases follow one rule: a margin is kept when it leaves at least one inch of the shorter
  // side, that is margin <= (min(length, width) - 1) / 2, otherwise it is replaced by that value
  // to the hundredth: (4.333 - 1) / 2 = 1.6665 becomes 1.67, and (1 - 1) / 2 = 0.
  const QList<Case> cases = {
      {11, 8.5, 0.4, true, 0.4},    // a letter sheet
      {5, 5, 3, false, 2.0},        // the user's 5-inch sheet with a 3-inch margin
      {11, 8.5, 4, false, 3.75},    // the width decides
      {3, 2, 0.5, true, 0.5},       // exactly one inch left
      {3, 2, 0.6, false, 0.5},
      {4.333, 20, 3, false, 1.67},  // to the hundredth
      {1, 1, 0.1, false, 0.0},      // no room at all
  };
  for (const Case& c : cases) {
    double m = c.margin;
    // The margin is passed by reference and corrected in place.
    EXPECT_EQ(ValidMargin(c.length, c.width, m), c.valid) << c.length << " x " << c.width << " margin " << c.margin;
    EXPECT_DOUBLE_EQ(m, c.expected) << c.length << " x " << c.width << " margin " << c.margin;
  }
}

TEST(PaperSizes, StandardSheetsKeepTheSizesOfTheTable) {
  const QList<TPaperSize>& p = PaperSizes();
  ASSERT_EQ(p.size(), 19);
  EXPECT_EQ(p[PV_CUSTOM_PAPER].CaptionNo, 1173);
  EXPECT_EQ(p[PV_DEFAULT_PAPER].CaptionNo, 1175);
  // Millimetres divided by 25, not by 25.4: letter is 11.18 x 8.64, not 11 x 8.5.
  const struct {
    int row;
    double length, width, margin;
  } rows[] = {{9, 11.88, 8.40, 1.0},  {10, 8.40, 5.92, 1.0}, {11, 5.92, 4.20, 1.0}, {12, 10.28, 7.28, 1.0},
              {16, 11.18, 8.64, 1.0}, {17, 14.22, 8.64, 1.0}, {18, 10.67, 7.36, 1.0}, {2, 7, 5, 0.4}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(p[r.row].Length, r.length) << "row " << r.row;
    EXPECT_DOUBLE_EQ(p[r.row].Width, r.width) << "row " << r.row;
    EXPECT_DOUBLE_EQ(p[r.row].Margin, r.margin) << "row " << r.row;
  }
}

TEST(CalculateAreaValues, FitsTheLayoutIntoThePrintableArea) {
  const TQRPageSetup portrait = Sheet(11, 8.5, 1.0, false);
  // 8.5 x 11 inches at 96 pixels, less one inch on each side.
  TPrintArea a = CalculateAreaValues(portrait, 600, 800);
  EXPECT_EQ(a.BandWidth, 624);
  EXPECT_EQ(a.BandHeight, 864);
  EXPECT_DOUBLE_EQ(a.Ratio, 1.0);
  // At ratio 1 the layout is not centred: SpaceX stays 0 though 24 pixels are free.
  EXPECT_EQ(a.SpaceX, 0);
  EXPECT_EQ(a.SpaceY, 0);

  a = CalculateAreaValues(Sheet(11, 8.5, 1.0, true), 600, 800);
  EXPECT_EQ(a.BandWidth, 864) << "turned, the length runs across";
  EXPECT_EQ(a.BandHeight, 624);
  EXPECT_NEAR(a.Ratio, std::pow(0.95, 5), 1e-9) << "800 x 0.95^5 = 619 fits 624, ^4 does not";

  // 1000 wide: 0.95^10 is the first step that fits 624 pixels, then centred.
  a = CalculateAreaValues(portrait, 1000, 500);
  EXPECT_NEAR(a.Ratio, std::pow(0.95, 10), 1e-9);
  // Only a shrunk layout is centred: the space left by the scaled width and height is halved.
  EXPECT_EQ(a.SpaceX, int(624 - 1000 * std::pow(0.95, 10)) / 2);
  EXPECT_EQ(a.SpaceY, int(864 - 500 * std::pow(0.95, 10)) / 2);

  a = CalculateAreaValues(portrait, -1, -1);
  EXPECT_DOUBLE_EQ(a.Ratio, 1.0) << "a page without pictures";

  // A sheet with no printable room: the shrinking still ends.
  a = CalculateAreaValues(Sheet(1, 1, 0.5, false), 100, 100);
  EXPECT_EQ(a.BandWidth, 0);
  EXPECT_LT(a.Ratio, 0.01);
}

TEST(TruncateText, CutsToTheLengthAndAlwaysEnds) {
  const QFont f = TqPrintReport::ReportFont(8, true);
  const QString text = QStringLiteral("A very long description of a summer afternoon by the sea");
  const QString cut = TruncateText(f, text, 100);
  ASSERT_TRUE(cut.endsWith("..."));
  const QString kept = cut.left(cut.size() - 3);
  EXPECT_TRUE(text.startsWith(kept));
  EXPECT_LE(TqPrintReport::TextSize(f, kept).width(), 100);
  // The kept part is less than 80% of the text, so the cut actually shortened it.
  EXPECT_LT(kept.size(), text.size() * 0.8);
  // A negative or zero length, even with empty text, still returns the three dots.
  EXPECT_EQ(TruncateText(f, text, -20), "...") << "a length nothing fits";
  EXPECT_EQ(TruncateText(f, QString(), 0), "...");
}

TEST(PictureCaption, DescriptionAndDateRules) {
  const QDate d(2007, 3, 15);
  // The date is expected in the default locale's "dd MMM yyyy" form.
  const QString date = QLocale().toString(d, "dd MMM yyyy");
  EXPECT_EQ(PictureCaption("Dune", true, d), "Dune (" + date + ")");
  // With an empty description the bracketed date stands alone, without a leading space.
  EXPECT_EQ(PictureCaption("", true, d), "(" + date + ")");
  EXPECT_EQ(PictureCaption("Dune", false, d), "Dune");
  EXPECT_EQ(PictureCaption("Dune", true, QDate()), "Dune") << "no date stored: nothing to show";
  EXPECT_EQ(PictureCaption("", false, d), "");
}

TEST_F(PrintReportTest, PageCaptionsTakeThePicturesColoursAndFitTheirPicture) {
  InstallOakFrame();
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) WritePicture(n, kRed);
  TPrintPageData page;
  page.PageName = "Beach";
  TPrintPicture own = Pict("a.jpg", 10, 10, 200, 150, "Own colours");
  own.PersoColor = true;
  own.BorderColor = 0x00FF00;  // green, as Windows writes it
  own.DescColor = 0x0000FF;    // red
  TPrintPicture framed = Pict("b.jpg", 220, 10, 200, 150, "Framed");
  framed.Frame = "oak";
  TPrintPicture plain = Pict("c.jpg", 10, 200, 200, 150, "Plain");
  TPrintPicture narrow = Pict("d.jpg", 220, 200, 60, 150, "A caption far wider than its small picture");
  page.Pictures = {own, framed, plain, narrow};
  TqPrintReport r;
  r.Page = Sheet(11, 8.5, 1.0, true);
  TPrintOptions o;
  o.Frame = true;
  // The page fits the landscape band (864 x 624) at ratio 1, so the items keep their layout
  // pixels.
  const TPrintTitles t = LayoutPageReport(r, page, o);
  EXPECT_EQ(t.PreviewTitle, gQivLang.Text(1214) + " [Beach]");
  EXPECT_EQ(r.Title, gQivLang.Text(408) + " - Beach");

  const TQRItem* l = FindLabel(r, "Own");
  ASSERT_NE(l, nullptr);
  // With own colours set, the caption takes the picture's border and description colours, read as
  // blue-green-red values.
  EXPECT_EQ(l->Background, QColor(0, 255, 0));
  EXPECT_EQ(l->Color, QColor(255, 0, 0));
  EXPECT_TRUE(l->Font.bold());
  EXPECT_EQ(l->Font.pixelSize(), TqPrintReport::ReportFont(8, true).pixelSize());
  EXPECT_FALSE(l->Transparent);
  EXPECT_EQ(l->Alignment & Qt::AlignHCenter, Qt::AlignHCenter);
  const TQRItem* img = Images(r)[0];
  // Inside the stored rectangle the picture is inset by 4 on the left and top (10 + 4 = 14), takes
  // 200 - 7 = 193 across, and leaves room for its caption below.
  EXPECT_EQ(img->Bounds, QRect(14, 14, 193, 150 - l->Bounds.height() - 7));
  EXPECT_EQ(l->Bounds, QRect(14, 14 + img->Bounds.height(), 193, l->Bounds.height())) << "under its picture";

  const TPictFrameSetting* oak = gFramesList->GetFrameSetting("OAK");
  ASSERT_NE(oak, nullptr);
  l = FindLabel(r, "Framed");
  ASSERT_NE(l, nullptr);
  // A framed picture's caption takes the frame's border and description colours.
  EXPECT_EQ(l->Background, wincolor::ToQColor(oak->BorderColor));
  EXPECT_EQ(l->Color, wincolor::ToQColor(oak->DescriptionColor));
  EXPECT_EQ(Images(r)[1]->Picture.size(), QSize(200, 150)) << "framed at the stored size";

  l = FindLabel(r, "Plain");
  ASSERT_NE(l, nullptr);
  // Without own colours or a frame the caption is navy on white.
  EXPECT_EQ(l->Background, QColor(Qt::white));
  EXPECT_EQ(l->Color, QColor(0, 0, 128));

  l = FindLabel(r, "A cap");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->Caption.endsWith("..."));
  // The narrow picture's caption has 60 - 7 = 53 pixels, so it is cut to fit them.
  EXPECT_LE(TqPrintReport::TextSize(l->Font, l->Caption.chopped(3)).width(), 53);

  // Without descriptions there are no labels and the pictures take the room.
  TqPrintReport bare;
  bare.Page = r.Page;
  o.Desc = false;
  LayoutPageReport(bare, page, o);
  EXPECT_EQ(FindLabel(bare, ""), nullptr);
  // Without a caption the image is 193 x 142, against 193 x (150 - lh - 7) with one.
  EXPECT_EQ(Images(bare)[0]->Bounds, QRect(14, 14, 193, 142));
}

TEST_F(PrintReportTest, AWideLayoutIsScaledCentredAndItsCaptionsShrink) {
  WritePicture("a.jpg", kRed);
  TPrintPageData page;
  // 5000 pixels wide on a 864-pixel band: 0.95^35 = 0.166.
  page.Pictures = {Pict("a.jpg", 4000, 0, 1000, 800, "Far away")};
  TqPrintReport r;
  r.Page = Sheet(11, 8.5, 1.0, true);
  TPrintOptions o;
  o.SubHeight = 51;
  LayoutPageReport(r, page, o);
  // The area is computed again from the same sheet and layout extent (4000 + 1000 across, 800
  // down), so the expected rectangle uses the same ratio and spacing.
  const TPrintArea a = CalculateAreaValues(r.Page, 5000, 800);
  ASSERT_LE(a.Ratio, 0.2);
  const TQRItem* l = FindLabel(r, "Far");
  ASSERT_NE(l, nullptr);
  // At this ratio the captions use the size 6 font instead of 8.
  EXPECT_EQ(l->Font.pixelSize(), TqPrintReport::ReportFont(6, true).pixelSize());
  const int lh = l->Bounds.height();
  // The sub height of 51 is taken off the top before scaling, like the 4 pixel inset; the width
  // 993 is 1000 - 7.
  const QRect expected(int(4004 * a.Ratio) + a.SpaceX, int((0 - 51 + 4) * a.Ratio) + a.SpaceY, int(993 * a.Ratio),
                       int((800 - lh - 7) * a.Ratio));
  EXPECT_EQ(Images(r)[0]->Bounds, expected);
  // The scaled picture ends within the band.
  EXPECT_LE(expected.right(), a.BandWidth);
}

TEST_F(PrintReportTest, PictureCaptionsStackUnderThePicture) {
  WritePicture("p.jpg", kRed, 400, 300);
  TPrintPicture p = Pict("p.jpg", 0, 0, 400, 300, "Harbour");
  p.Comment = "Evening light";
  p.By = "Anne";
  p.Place = "Honfleur";
  p.ShowDate = true;
  p.Date = QDate(2006, 8, 1);
  TqPrintReport r;
  r.Page = Sheet(11, 8.5, 1.0, false);
  // With no layout extent the area is the full upright band of 624 x 864 at ratio 1.
  const TPrintArea area = CalculateAreaValues(r.Page, -1, -1);

  // The description alone spans the printable width, centred, in black.
  TPrintOptions o;
  o.ImgDesc = true;
  TPrintTitles t = LayoutPictureReport(r, area, p, o);
  EXPECT_EQ(t.PreviewTitle, gQivLang.Text(1215) + " [Harbour]");
  // The description carries the date in brackets, as PictureCaption builds it.
  const TQRItem* d = FindLabel(r, "Harbour (");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Bounds.left(), 0);
  EXPECT_EQ(d->Bounds.width(), area.BandWidth);
  EXPECT_EQ(d->Color, QColor(Qt::black));
  EXPECT_EQ(d->Alignment & Qt::AlignHCenter, Qt::AlignHCenter);
  const QRect img = Images(r)[0]->Bounds;
  EXPECT_EQ(img.size(), QSize(400, 300));
  // The 400 pixel picture is centred across 624: (624 - 400) / 2 = 112.
  EXPECT_EQ(img.left(), (624 - 400) / 2);
  EXPECT_EQ(img.top(), img.left()) << "a wide area: the top margin equals the side margin";
  // The caption starts 3 pixels under the picture.
  EXPECT_EQ(d->Bounds.top(), img.top() + 300 + 3);

  // With other data: comment, by, place upward from the description, which
  // sits directly under the picture, left-aligned in navy.
  TqPrintReport r2;
  r2.Page = r.Page;
  o.ImgComment = o.ImgBy = o.ImgPlace = true;
  LayoutPictureReport(r2, area, p, o);
  const TQRItem* comment = FindLabel(r2, gQivLang.Text(1179));
  const TQRItem* by = FindLabel(r2, gQivLang.Text(1180));
  const TQRItem* place = FindLabel(r2, gQivLang.Text(1181));
  d = FindLabel(r2, "Harbour (");
  ASSERT_TRUE(comment && by && place && d);
  const int lh = comment->Bounds.height();
  const QRect img2 = Images(r2)[0]->Bounds;
  // The picture and its four caption lines are centred down the band, but never placed lower than
  // the side margin.
  EXPECT_EQ(img2.top(), std::min(img2.left(), (864 - 300 - 4 * lh) / 2));
  const int bottom = img2.top() + img2.height();
  EXPECT_EQ(d->Bounds.top(), bottom + 3);
  EXPECT_EQ(place->Bounds.top(), bottom + lh + 3);
  EXPECT_EQ(by->Bounds.top(), bottom + 2 * lh + 3);
  EXPECT_EQ(comment->Bounds.top(), bottom + 3 * lh + 3);
  EXPECT_EQ(d->Color, QColor(0, 0, 128));
  EXPECT_EQ(d->Bounds.left(), img2.left());
  const TQRItem* value = FindLabel(r2, "Evening");
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->Transparent);
  EXPECT_FALSE(value->Font.bold());
  // QRect's right is its last pixel, so the value starts 1 + 3 pixels past the title label.
  EXPECT_EQ(value->Bounds.left(), comment->Bounds.right() + 1 + 3);
  EXPECT_EQ(value->Bounds.top(), comment->Bounds.top());
}

TEST_F(PrintReportTest, APictureWithoutRoomStillEnds) {
  WritePicture("p.jpg", kRed, 400, 300);
  TPrintPicture p = Pict("p.jpg", 0, 0, 400, 300, "Harbour");
  p.Comment = QString(40, QLatin1Char('c'));
  TqPrintReport r;
  TPrintArea area;
  area.BandWidth = 300;
  area.BandHeight = 5;  // less than one caption line
  TPrintOptions o;
  o.ImgDesc = o.ImgComment = true;
  LayoutPictureReport(r, area, p, o);
  // A 5 pixel band leaves the picture no room, so its image is 0 x 0.
  EXPECT_EQ(Images(r)[0]->Bounds.size(), QSize(0, 0));
  const TQRItem* comment = FindLabel(r, gQivLang.Text(1179));
  ASSERT_NE(comment, nullptr);
  // The value label is the item right after its title label in the report's items.
  const TQRItem& value = r.Items[int(comment - r.Items.constData()) + 1];
  EXPECT_EQ(value.Caption, "...") << "no room: the value is cut to nothing";
}

TEST_F(PrintReportTest, APageWithPicturesAndCaptionsPrintsToPdf) {
  // Page 1 holds two pictures, the second without a description; page 2 holds none. Both pages
  // share the same BGCOLOR.
  RunTestSql(gDatabasePath,
             {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Summer')",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (1, 1, 1, 'Beach', 65535)",
              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (2, 1, 2, 'Empty', 65535)",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", \"WIDTH\", \"HEIGHT\", DESCRIPTION) "
              "VALUES (11, 1, 'red.jpg', 100, 100, 200, 150, 'Sea')",
              "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", \"WIDTH\", \"HEIGHT\", DESCRIPTION) "
              "VALUES (12, 1, 'blue.jpg', 400, 120, 160, 120, '')"});
  WritePicture("red.jpg", kRed);
  WritePicture("blue.jpg", kBlue);
  TqPrintReport r;
  r.Page = Sheet(11, 8.5, 1.0, true);
  TPrintOptions o;
  BuildPageReport(r, 1, o);
  // Prepare runs before the report is written out.
  r.Prepare();
  const QString pdf = out.filePath("page.pdf");
  ASSERT_TRUE(r.ExportToPdf(pdf));
  const TPdfFacts facts = ReadPdf(pdf);
  EXPECT_EQ(facts.pages, 1);
  // PDF sizes are in points, 72 an inch: landscape letter is 792 x 612.
  EXPECT_NEAR(facts.mediaBox.width(), 11 * 72, 1) << "landscape letter";
  EXPECT_NEAR(facts.mediaBox.height(), 8.5 * 72, 1);

  QImage page = RenderPdf(pdf, out.path());
  if (page.isNull()) page = r.PageImage(0, 96);  // without poppler, the report's own drawing
  // At 96 dots an inch, 11 x 96 = 1056 across and 8.5 x 96 = 816 down.
  ASSERT_EQ(page.size(), QSize(1056, 816));
  const TQRItem* label = FindLabel(r, "Sea");
  ASSERT_NE(label, nullptr);
  const int lh = label->Bounds.height();
  // Red at (100 + 4, 100 + 4), 193 x (150 - lh - 7), shifted by the inch of margin.
  const QRect red(96 + 104, 96 + 104, 193, 150 - lh - 7);
  // The points are taken 4 pixels inside the rectangle's corners and at its centre, away from its
  // edges.
  for (QPoint at : {red.center(), red.topLeft() + QPoint(4, 4), red.bottomRight() - QPoint(4, 4)})
    EXPECT_TRUE(Near(page.pixelColor(at), kRed)) << at.x() << "," << at.y();
  // Without a description there is no caption: 160 - 7 = 153 across and 120 - 8 = 112 down.
  const QRect blue(96 + 404, 96 + 124, 153, 112);
  for (QPoint at : {blue.center(), blue.topLeft() + QPoint(4, 4), blue.bottomRight() - QPoint(4, 4)})
    EXPECT_TRUE(Near(page.pixelColor(at), kBlue)) << at.x() << "," << at.y();
  // This point is inside the printable area but left of and above every picture.
  EXPECT_TRUE(Near(page.pixelColor(96 + 50, 96 + 50), Qt::white, 8)) << "no background asked for";
  // The caption: navy letters on white under the red picture.
  int navy = 0;
  // A pixel counts as navy when its blue is above 90 and its red below 60; more than 10 such
  // pixels in the caption's band show letters were drawn.
  for (int x = red.left(); x <= red.right(); ++x)
    for (int y = red.bottom() + 1; y <= red.bottom() + lh; ++y)
      if (page.pixelColor(x, y).blue() > 90 && page.pixelColor(x, y).red() < 60) ++navy;
  EXPECT_GT(navy, 10);

  // An empty page: one white sheet, or the page colour when the background is asked for.
  TqPrintReport empty;
  empty.Page = Sheet(11, 8.5, 1.0, false);
  BuildPageReport(empty, 2, o);
  empty.Prepare();
  const QString pdf2 = out.filePath("empty.pdf");
  ASSERT_TRUE(empty.ExportToPdf(pdf2));
  EXPECT_EQ(ReadPdf(pdf2).pages, 1);
  EXPECT_NEAR(ReadPdf(pdf2).mediaBox.width(), 8.5 * 72, 1);
  QImage white = RenderPdf(pdf2, out.path());
  if (white.isNull()) white = empty.PageImage(0, 96);
  // Upright, the sheet is 816 across and 1056 down.
  ASSERT_EQ(white.size(), QSize(816, 1056));
  for (QPoint at : {QPoint(10, 10), QPoint(408, 528), QPoint(800, 1000)})
    EXPECT_TRUE(Near(white.pixelColor(at), Qt::white, 8));

  TqPrintReport coloured;
  coloured.Page = empty.Page;
  o.Background = true;
  BuildPageReport(coloured, 2, o);
  coloured.Prepare();
  // Only the report's own drawing is checked here, with no PDF written.
  const QImage yellow = coloured.PageImage(0, 96);
  EXPECT_TRUE(Near(yellow.pixelColor(408, 528), QColor(255, 255, 0), 8)) << "the page colour fills the area";
  // The point at 40, 40 lies within the inch of margin, which stays white.
  EXPECT_TRUE(Near(yellow.pixelColor(40, 40), Qt::white, 8)) << "not the margins";
}

TEST_F(PrintReportTest, UnreadablePicturesAreRefused) {
  TPrintPageData page;
  page.Pictures = {Pict("missing.jpg", 0, 0, 100, 100)};
  TqPrintReport r;
  // A picture whose file is missing makes the layout throw.
  EXPECT_THROW(LayoutPageReport(r, page, TPrintOptions()), std::runtime_error);
  page.Pictures = {Pict("../outside.jpg", 0, 0, 100, 100)};
  // The file outside the images folder exists, so the thrown message must be about that name.
  WriteTextFile(GetImagesFolder() + "/../outside.jpg", "x");
  try {
    LayoutPageReport(r, page, TPrintOptions());
    ADD_FAILURE() << "a name that leaves the images folder was read";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("../outside.jpg"));
  }
}
