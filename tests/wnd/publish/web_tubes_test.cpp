// The web generator and the web export window on a real catalogue with real
// pictures and the installation's templates: the variable table, the fitted
// view size, the button positions, the files of an exported album and of a
// site of albums, every token filled, catalogue text shown as typed, and the
// export's failures (an unreadable picture, a refused pass code, files of
// the folder that would be replaced).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/DesktopLaunches.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"
#include "wnd/album/PassCodeDialogs.h"
#include "wnd/publish/HTMLExport.h"
#include "wnd/publish/WebTubes.h"

namespace {

// Copies every file below from to the same relative path below to, making each parent folder
// first; QFile::copy does not overwrite, so a file already at the target is kept.
void CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    // The relative part keeps its leading slash: from "/x/HTML" and f "/x/HTML/inc/a.css" give to
    // + "/inc/a.css".
    const QString t = to + f.mid(from.size());
    QDir().mkpath(QFileInfo(t).path());
    QFile::copy(f, t);
  }
}

// Lists every file below folder as a path relative to it, sorted, so two listings compare equal
// whatever order the iterator walks in.
QStringList Listing(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(folder.size() + 1);
  files.sort();
  return files;
}

// Every "%NAME%" left in the HTML files of a folder.
QStringList TokensLeft(const QString& folder) {
  QStringList left;
  // Only upper-case names are matched, so a lower-case "%name%" is not reported; each hit is
  // recorded as the file's path below folder (with its leading slash), a space and the token.
  const QRegularExpression token(QStringLiteral("%[A-Z][A-Z0-9-]*%"));
  QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    auto m = token.globalMatch(ReadTextFile(f));
    while (m.hasNext()) left << f.mid(folder.size()) + QLatin1Char(' ') + m.next().captured();
  }
  return left;
}

// The fixture for the window tests: the dialog answer set up in SetUp writes into boxes and asked
// and reads passTyped and answerYes, so a test sets those before an export and clears them between
// exports.
struct WebTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QStringList boxes;
  QString passTyped;  // typed into the pass-code prompt; empty: cancelled
  bool answerYes = true;
  QStringList asked;
  int album1 = -1, album2 = -1, page1 = -1, page2 = -1;

  // The order matters: the catalogue and the copied templates must exist before the data module
  // opens, and the dictionary must load before any dialog text is read.
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    CopyTree(SourcePath("/assets/HTML"), env.path("HTML"));
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    gQivLang.SetLangCode(lcEnglish);
    // Every dialog the code under test shows comes here: a warning box records its text and falls
    // through to mrOk, a question records its text and is answered by answerYes, and the pass-code
    // prompt is cancelled when passTyped is empty or filled and confirmed otherwise.
    env.ui.answer = [this](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) boxes << box->lblWarning->text();
      if (auto* ask = qobject_cast<TfAskMsg*>(d)) {
        asked << ask->lblQuestion->text();
        return int(answerYes ? mrOk : mrCancel);
      }
      if (auto* p = qobject_cast<TfPassword*>(d)) {
        if (passTyped.isEmpty()) {
          p->btnCancelClick();
          return int(mrCancel);
        }
        p->edPassword->setText(passTyped);
        p->btnOKClick();
      }
      return int(mrOk);
    };
    // The picture files are encoded into this folder by addPicture, so it must exist before the
    // first one.
    QDir().mkpath(GetImagesFolder());
    // Names, themes and descriptions carry &, quotes, angle brackets and a line break so the tests
    // below can check how each is escaped in the HTML.
    album1 = addAlbum("Tom & \"Jerry\" <2>", "Cats & mice", "First line\nSecond <line>");
    page1 = addPage(album1, "The <beach> & sea", 1);
    page2 = addPage(album1, "Hills", 2);
    // Left, top, width and height place the picture on its page; the 160x120 here is the size the
    // small copy is expected to have.
    addPicture(page1, "one.jpg", 10, 20, 160, 120, "Sand & \"sea\" <b>", "Nice <port>", "Anne & Bob");
    addPicture(page1, "two.jpg", 200, 40, 80, 60, "", "", "");
    addPicture(page2, "three.jpg", 30, 30, 120, 90, "Peak", "", "");
    album2 = addAlbum("Winter", "Snow", "");
    addPicture(addPage(album2, "Ice", 1), "four.jpg", 0, 0, 100, 75, "", "", "");
    // Committed so that the generators, which read the catalogue afresh, see every row added
    // above.
    dm->Commit();
  }
  void TearDown() override { dm.reset(); }

  // Returns the new album's key, read after Post; a pass code is stored only as its hash, and only
  // when one is given.
  int addAlbum(const QString& name, const QString& theme, const QString& desc, const QString& pass = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbum.FieldByName("ALBUMTHEME")->SetAsString(theme);
    dm->ibAlbum.FieldByName("DESCRIPTION")->SetAsString(desc);
    if (!pass.isEmpty()) dm->ibAlbumPASSWORD->SetAsString(HashPassCode(pass));
    dm->ibAlbum.Post();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(int album, const QString& name, int order) {
    dm->ibPage.Append();
    dm->ibPage.FieldByName("PAGEALBUM_KEY")->SetAsInteger(album);
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(order);
    dm->ibPage.Post();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  int addPicture(int page, const QString& file, int left, int top, int w, int h, const QString& desc,
                 const QString& place, const QString& by) {
    // Whatever its place on the page, every picture file is the same 320x240 image, which is why a
    // view page shows width 320 and height 240.
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    jpegcodec::EncodeFile(img, GetImageFilePath(file), 90);
    dm->ibPicture.Append();
    dm->ibPicture.FieldByName("PICTPAGE_KEY")->SetAsInteger(page);
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureLEFT->SetAsInteger(left);
    dm->ibPictureTOP->SetAsInteger(top);
    dm->ibPictureWIDTH->SetAsInteger(w);
    dm->ibPictureHEIGHT->SetAsInteger(h);
    dm->ibPictureDESCRIPTION->SetAsString(desc);
    dm->ibPicturePLACE->SetAsString(place);
    dm->ibPictureBY->SetAsString(by);
    // Showing the date with a fixed day lets a view page be checked for "14 Jul 2006".
    dm->ibPictureSHOWDATE->SetAsString("T");
    dm->ibPictureDATE->SetAsDate(QDate(2006, 7, 14));
    dm->ibPicture.Post();
    return dm->ibPicturePICT_KEY->AsInteger();
  }
  template <class G>
  void setUp(G& g) {
    // Points every script, frame, menu and background field of a generator at the installed
    // template files and turns both buttons on; it fits TW1TubeAlbum and TW1TubeAlbumList alike,
    // which share these field names.
    const TWebFiles f = TWebFiles::Installed(GetProgramFolder());
    g.FScriptImagePath = f.Picture;
    g.FScriptViewPath = f.View;
    g.FPageScriptFile = f.Page;
    g.FScriptMenuFile = f.Menu;
    g.FScriptEmptyAlbum = f.Empty;
    g.FScriptFrameFile = f.Frame;
    g.FBackMenuFile = f.MenuBack;
    g.FViewBackImg = f.ViewBack;
    g.FIncludeFiles = f.Includes;
    g.FShowPrintButton = true;
    g.FShowCloseButton = true;
  }
  // Each test writes its site below the test folder as "site_" plus a name, e.g. out("one") is
  // env.path("site_one").
  QString out(const QString& name) { return env.path("site_" + name); }
  // The progress window run as the main window's command runs it, without
  // the album chooser.
  std::unique_ptr<TfHTMLProgress> exportAlbums(const QList<int>& keys, const QString& target) {
    // The count must match the list of keys; the target is queued as the answer to the save
    // prompt, and an empty target queues nothing, for a caller that answers with its own UI.
    auto w = std::make_unique<TfHTMLProgress>();
    w->FSelectList = keys;
    w->FAlbumsCount = int(keys.size());
    w->FShowCloseButton = w->FShowPrintButton = true;
    w->FIndexTitle = "Our <albums>";
    if (!target.isEmpty()) env.ui.fileAnswers << target;
    // The tests read the files, the log and the boxes as soon as this returns.
    w->timStartProcTimer();
    return w;
  }
  // Reads the first column's UserRole text of each log row; the tests treat a leading "1" as an
  // error line and a leading "3" as the success line.
  QStringList log(TfHTMLProgress& w) {
    QStringList lines;
    for (int r = 0; r < w.gridLog->rowCount(); ++r)
      if (auto* i = w.gridLog->item(r, 0)) lines << i->data(Qt::UserRole).toString();
    return lines;
  }
};

// Names are stored upper-case and matched regardless of case, a second Add of the same name is
// refused and keeps the first value, and Apply replaces whole tokens only, so %DET-WIDTH% is not
// found inside %DET-WIDTH-AND-4% and an unknown token stays as it is.
TEST(WebVariables, FirstValueStaysAndTokensMatchWhole) {
  TW1TubeVariables v;
  EXPECT_TRUE(v.Add("%det-width%", "120"));
  EXPECT_FALSE(v.Add("%DET-WIDTH%", "999")) << "a name registers once";
  EXPECT_TRUE(v.Add("%DET-WIDTH-AND-4%", "124"));
  ASSERT_EQ(v.Count(), 2);
  EXPECT_EQ(v.GetVariable(0), "%DET-WIDTH%");
  EXPECT_EQ(v.GetValue(0), "120");
  EXPECT_EQ(v.Apply(QString("<%Det-Width%|%DET-WIDTH-AND-4%|%UNKNOWN%>")), "<120|124|%UNKNOWN%>");
  EXPECT_EQ(v.Apply(QStringList{"a %det-width%", "b"}), (QStringList{"a 120", "b"}));
  v.Clear();
  EXPECT_EQ(v.Count(), 0);
}

// Sizes are fitted into 700 by 500 keeping the ratio and never enlarged: 2000x1000 is bound by the
// width, 800x1000 by the height, 640x480 stays, and 1400x501 scales by 0.5 to 700x250.5, truncated
// to 250; a zero size stays zero.
TEST(WebVariables, FormatBigRatio) {
  const struct {
    QSize in, out;
  } cases[] = {{{2000, 1000}, {700, 350}}, {{800, 1000}, {400, 500}}, {{640, 480}, {640, 480}},
               {{3000, 3000}, {500, 500}}, {{1400, 501}, {700, 250}}, {{0, 0}, {0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(FormatBigRatio(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

// Each row gives the language, the two flags and the expected print and close left positions,
// which shift with the length of the print word in that language.
TEST_F(WebTest, ButtonPositionsFollowThePrintWord) {
  const struct {
    TLangCode lang;
    bool full, close;
    QString print, closeLeft;
  } cases[] = {{lcEnglish, false, false, "70", "0"}, {lcEnglish, false, true, "125", "75"},
               {lcEnglish, true, true, "110", "60"},  {lcFrench, false, false, "110", "0"},
               {lcFrench, true, true, "170", "80"},   {lcFrench, false, true, "185", "95"}};
  for (const auto& c : cases) {
    // The language is global, so it is set back to English after the loop for the tests that
    // follow.
    gQivLang.SetLangCode(c.lang);
    TW1TubeVariables v;
    SetButtonsPositions(v, c.full, c.close);
    EXPECT_EQ(v.Apply(QString("%PRINT-LEFT-POSITION%/%CLOSE-LEFT-POSITION%")), c.print + "/" + c.closeLeft)
        << int(c.lang) << c.full << c.close;
  }
  gQivLang.SetLangCode(lcEnglish);
}

// A text that fits comes back unchanged, a long one is cut and ends in "...", and a width too
// small even for the dots gives a single space.
TEST_F(WebTest, ShortenedCaptions) {
  EXPECT_EQ(FormatInfoText("Short", 400, TYPE_PLACE), "Short");
  const QString cut = FormatInfoText(QString(80, QLatin1Char('W')), 150, TYPE_DESC);
  EXPECT_TRUE(cut.endsWith("...")) << cut.toStdString();
  EXPECT_LT(cut.size(), 80);
  EXPECT_EQ(FormatInfoText("Anything at all", 40, TYPE_BY), " ") << "no room left even for the dots";
}

TEST_F(WebTest, AlbumExportsItsFilesWithEveryTokenFilled) {
  QString work;
  {
    TW1TubeAlbum album;
    setUp(album);
    ASSERT_TRUE(album.Process(album1, false));
    ASSERT_TRUE(album.SaveAlbum(out("one"), "index.html"));
    work = album.WorkDirectory();
    EXPECT_TRUE(QDir(work).exists());
  }
  EXPECT_FALSE(QDir(work).exists()) << "the work folder goes with the generator";
  // The picture keys are read in key order; the expected list puts k[0] and k[1] on page 1 and
  // k[2] on page 2, which holds when keys follow insertion order, and k[3] belongs to the second
  // album, which is not exported here.
  TIBQuery q;
  q.SetDatabase(&dm->PictavoDatabase);
  q.SetSQL("SELECT PICT_KEY FROM PICTURE ORDER BY PICT_KEY");
  q.Open();
  q.FetchAll();
  QList<int> k;
  for (q.First(); !q.Eof(); q.Next()) k << q.Fields(0)->AsInteger();
  ASSERT_EQ(k.size(), 4);
  // Each picture gives a view page, a big copy and a small copy named after its key, each page
  // folder gets its own pvalbm.jpg, and the shared scripts and menu background sit at the top
  // level.
  QStringList expected = {"albmenu.html",
                          "images/menuback.jpg",
                          "includes/lib_slidemenu.js",
                          "includes/standard.css",
                          "index.html",
                          QString("page1/%1view.html").arg(k[0]),
                          QString("page1/%1view.html").arg(k[1]),
                          QString("page1/images/%1big.jpg").arg(k[0]),
                          QString("page1/images/%1big.jpg").arg(k[1]),
                          QString("page1/images/%1small.jpg").arg(k[0]),
                          QString("page1/images/%1small.jpg").arg(k[1]),
                          "page1/images/pvalbm.jpg",
                          "page1/page1.html",
                          QString("page2/%1view.html").arg(k[2]),
                          QString("page2/images/%1big.jpg").arg(k[2]),
                          QString("page2/images/%1small.jpg").arg(k[2]),
                          "page2/images/pvalbm.jpg",
                          "page2/page2.html"};
  expected.sort();
  EXPECT_EQ(Listing(out("one")), expected);
  EXPECT_EQ(TokensLeft(out("one")), QStringList());

  // The frame opens on the first page, lists the pages by order in a select box and escapes the
  // album name in its title.
  const QString frame = ReadTextFile(out("one/index.html"));
  EXPECT_TRUE(frame.contains("src=\"page1/page1.html\""));
  EXPECT_TRUE(frame.contains("<OPTION VALUE=\"1\">The &lt;beach&gt; &amp; sea</OPTION><OPTION VALUE=\"2\">Hills</OPTION>"));
  EXPECT_TRUE(frame.contains("<title>Tom &amp; &quot;Jerry&quot; &lt;2&gt;</title>"));
  const QString page = ReadTextFile(out("one/page1/page1.html"));
  EXPECT_TRUE(page.contains("Pictavo [The &lt;beach&gt; &amp; sea]"));
  EXPECT_FALSE(page.contains("Sand & \"sea\" <b>")) << "a caption's markup is shown, not applied";
  EXPECT_TRUE(page.contains("Sand &amp; &quot;sea&quot; &lt;b&gt;"));
  EXPECT_TRUE(page.contains(QString("JavaScript:OpenImage('%1view.html', 0)").arg(k[0])));
  const QString view = ReadTextFile(out(QString("one/page1/%1view.html").arg(k[0])));
  EXPECT_TRUE(view.contains("Nice &lt;port&gt;"));
  EXPECT_TRUE(view.contains("Anne &amp; Bob"));
  // The view shows the whole 320x240 file, since that size already fits FormatBigRatio's bounds
  // and is left as it is.
  EXPECT_TRUE(view.contains("width=\"320\" height=\"240\""));
  EXPECT_TRUE(view.contains("14 Jul 2006"));
  // The sized picture has the size of the picture on its page.
  EXPECT_EQ(QImage(out(QString("one/page1/images/%1small.jpg").arg(k[0]))).size(), QSize(160, 120));
}

// The page's background picture is laid out as the page surface shows it.
TEST_F(WebTest, BackgroundFollowsThePagesDisplayMode) {
  // A small plain picture to stand behind page 1 in every case below.
  QImage bg(40, 30, QImage::Format_RGB32);
  bg.fill(Qt::yellow);
  jpegcodec::EncodeFile(bg, GetImageFilePath("bg.jpg"), 90);
  const struct {
    const char* mode;
    const char* style;
  } cases[] = {{"T", "background-size: 100% 100%; background-repeat: no-repeat"},
               {"M", "; background-repeat: repeat\""},
               {"F", "; background-repeat: no-repeat\""},
               {"", "; background-repeat: no-repeat\""}};
  for (const auto& c : cases) {
    // The page table holds the current album's pages only.
    ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", album1));
    ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", page1));
    // The page row is changed and committed afresh for each mode, since each generator reads the
    // catalogue anew.
    dm->ibPage.Edit();
    dm->ibPageBGPICTPATH->SetAsString("bg.jpg");
    dm->ibPageBGPICTSTRECH->SetAsString(c.mode);
    dm->ibPage.Post();
    dm->Commit();
    TW1TubeAlbum album;
    setUp(album);
    album.FShowBackground = true;
    ASSERT_TRUE(album.Process(album1, false));
    // Each mode writes to its own folder, e.g. "site_bgM", and the empty mode to "site_bg".
    const QString site = out(QString("bg") + c.mode);
    ASSERT_TRUE(album.SaveAlbum(site, "index.html"));
    const QString page = ReadTextFile(site + "/page1/page1.html");
    EXPECT_TRUE(page.contains(c.style)) << c.mode << ": " << page.toStdString();
    EXPECT_TRUE(page.contains("xback")) << c.mode;
  }
}

// The list generator takes the album templates through setUp and its own index, item and header
// templates from the installation.
TEST_F(WebTest, SiteOfAlbumsLinksEveryAlbum) {
  TW1TubeAlbumList list;
  setUp(list);
  const TWebFiles f = TWebFiles::Installed(GetProgramFolder());
  list.FListScriptFile = f.Index;
  list.FItemScriptFile = f.Item;
  list.FHeaderImageFile = f.Header;
  list.FIndexTitlePage = "Family & friends";
  list.FAlbumNewWindow = true;
  // Albums are written to folders album1, album2 in the order the keys are given, each with the
  // same files as a single-album export.
  ASSERT_TRUE(list.Process({album1, album2}, false));
  ASSERT_TRUE(list.SaveList(out("two"), "index.html"));
  EXPECT_EQ(TokensLeft(out("two")), QStringList());
  for (const char* f : {"index.html", "images/idxhead.jpg", "includes/standard.css", "album1/album1.html",
                        "album1/albmenu.html", "album1/page2/page2.html", "album2/album2.html",
                        "album2/page1/page1.html"})
    EXPECT_TRUE(QFile::exists(out("two/") + f)) << f;
  const QString index = ReadTextFile(out("two/index.html"));
  EXPECT_TRUE(index.contains("<title>Family &amp; friends</title>"));
  EXPECT_TRUE(index.contains("JavaScript:OpenAlbum('album2/album2.html')"));
  EXPECT_TRUE(index.contains("Tom &amp; &quot;Jerry&quot; &lt;2&gt;"));
  // A line break in an album description becomes <BR>, and the rest of the text is escaped.
  EXPECT_TRUE(index.contains("First line<BR>Second &lt;line&gt;"));
  EXPECT_TRUE(index.contains("images/idxhead.jpg"));
}

// An album with no pages still gets a frame, which points at the empty-album page instead of a
// first page.
TEST_F(WebTest, AlbumWithoutPagesShowsTheEmptyPage) {
  const int empty = addAlbum("Nothing yet", "", "");
  dm->Commit();
  TW1TubeAlbum album;
  setUp(album);
  ASSERT_TRUE(album.Process(empty, false));
  ASSERT_TRUE(album.SaveAlbum(out("empty"), "a.html"));
  EXPECT_TRUE(QFile::exists(out("empty/albempty.html")));
  EXPECT_TRUE(ReadTextFile(out("empty/a.html")).contains("src=\"albempty.html\""));
  EXPECT_EQ(TokensLeft(out("empty")), QStringList());
}

// A successful export writes the chosen file and its pages, opens that file once, ends its log
// with a success line and shows no warning.
TEST_F(WebTest, ExportWindowWritesTheSiteAndOpensIt) {
  auto w = exportAlbums({album1}, out("win/my album.html"));
  EXPECT_TRUE(QFile::exists(out("win/my album.html")));
  EXPECT_TRUE(QFile::exists(out("win/page2/page2.html")));
  EXPECT_EQ(env.ui.opened, QStringList{out("win/my album.html")});
  EXPECT_TRUE(log(*w).last().startsWith("3")) << log(*w).join('\n').toStdString();
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_TRUE(w->FFinished);
}

// No browser takes the finished site: the user is told its address (a file
// written as the file:// address a browser reads), when the desktop refuses
// at once as when its launcher answers later; a browser that took it is
// not spoken of.
TEST_F(WebTest, NoBrowserForTheFinishedSiteNamesItsAddress) {
  // A UI that records the document it was asked to open and reports that nothing took it.
  struct TNoBrowserUi : TRecordingUi {
    bool OpenDocument(const QString& f) override {
      opened << f;
      return false;
    }
  } ui;
  ui.answer = env.ui.answer;
  const QString site = out("no browser/my album.html");
  const QString address = "file://" + site;
  ui.fileAnswers << site;
  // The global UI is swapped only for this export and put back at once, so later dialogs go to
  // env.ui again.
  seams::SetUi(&ui);
  auto w = exportAlbums({album1}, QString());
  seams::SetUi(&env.ui);
  EXPECT_EQ(ui.opened, QStringList{site});
  ASSERT_EQ(boxes.size(), 1);
  // The box text carries U+2060 characters, removed before looking for the address.
  EXPECT_TRUE(boxes[0].remove(QChar(0x2060)).contains(address)) << boxes[0].toStdString();
  EXPECT_TRUE(w->FFinished);

  // The launcher started, and says later whether a browser took the site.
  for (const bool taken : {false, true}) {
    boxes.clear();
    env.ui.opened.clear();
    const QString later = out(taken ? "taken/index.html" : "later/index.html");
    // env.ui opens the file without refusing, so no message is due until the launcher reports.
    auto again = exportAlbums({album1}, later);
    ASSERT_EQ(env.ui.opened, QStringList{later});
    EXPECT_TRUE(boxes.isEmpty()) << "nothing known yet";
    // Dropping the window first checks that the late answer is handled without it.
    again.reset();  // the window is gone when the answer comes
    emit seams::Launches().Finished(later, taken);
    // The second report for the same file must not add a box, whatever the first one said.
    emit seams::Launches().Finished(later, false);  // told once
    ASSERT_EQ(boxes.size(), taken ? 0 : 1);
    if (!taken) {
      EXPECT_TRUE(boxes[0].remove(QChar(0x2060)).contains("file://" + later));
    }
  }
}

// Overwriting two.jpg with text makes its decoding fail while the other pictures stay readable.
TEST_F(WebTest, UnreadablePictureIsAnErrorLineAndTheExportGoesOn) {
  WriteTextFile(GetImageFilePath("two.jpg"), "not a picture");
  auto w = exportAlbums({album1}, out("bad/index.html"));
  const QStringList lines = log(*w);
  // Exactly one error line, naming the bad file; the export still finishes its other pages.
  EXPECT_EQ(lines.filter(QRegularExpression("^1")).size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.filter(QRegularExpression("^1")).first().contains("two.jpg"));
  EXPECT_TRUE(QFile::exists(out("bad/page2/page2.html"))) << "the pages after it are written";
  EXPECT_EQ(TokensLeft(out("bad")), QStringList()) << "the failed picture leaves no raw fragment";
  EXPECT_EQ(boxes.size(), 1) << "the user is told the export had errors";
  EXPECT_EQ(env.ui.opened.size(), 1) << "what was saved is still opened";
}

// The disc fills up half-way through the site: one message, with the folder
// and the cause, and nothing of the site left; what the user had there stays.
TEST_F(WebTest, AFullDiscIsToldOnceAndTheHalfSiteIsTakenAway) {
  // Files the user had before the export, two of them where the site writes nothing, one inside a
  // folder the site also uses.
  QDir().mkpath(out("full/images"));
  WriteTextFile(out("full/notes.txt"), "mine");
  WriteTextFile(out("full/images/mine.txt"), "mine too");
  // A page of an earlier export, which the user lets the site replace.
  QDir().mkpath(out("full/page1"));
  WriteTextFile(out("full/page1/page1.html"), "my own page");
  {
    // room counts the writes the disc still allows; each write past it is refused and counted in
    // refused, and the disc is in place only inside this block.
    TFullDisc disc(out("full"));
    disc.room = 3;  // the scripts and a first picture still fit
    auto w = exportAlbums({album1}, out("full/index.html"));
    EXPECT_GT(disc.refused, 0);
    EXPECT_FALSE(log(*w).filter("No space left on device").isEmpty()) << log(*w).join('\n').toStdString();
  }
  ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
  EXPECT_TRUE(boxes[0].contains("No space left on device")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(out("full"))) << boxes[0].toStdString();
  // Only page1/page1.html is a file the site would replace, so notes.txt and images/mine.txt raise
  // no question.
  EXPECT_EQ(asked.size(), 1) << "the earlier page only";
  EXPECT_TRUE(env.ui.opened.isEmpty()) << "a site that was not written is not opened";
  QStringList left;
  // Folders and hidden files are listed too, so any leftover temporary file or new folder of the
  // half site would show up here.
  QDirIterator it(out("full"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) left << QDir(out("full")).relativeFilePath(it.next());
  left.sort();
  EXPECT_EQ(left, QStringList({"images", "images/mine.txt", "notes.txt", "page1", "page1/page1.html"}));
  EXPECT_EQ(ReadTextFile(out("full/page1/page1.html")), "my own page");
}

// Every file below a folder and its bytes.
static QMap<QString, QByteArray> Snapshot(const QString& folder) {
  // Maps each file's path relative to folder, hidden files included, to its whole content.
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    out.insert(f.mid(folder.size() + 1), file.readAll());
  }
  return out;
}

// The links of the HTML files below a folder that lead to no file.
static QStringList DanglingLinks(const QString& folder, int& links) {
  // Every link target in an HTML file below folder that names no existing file, counting the
  // checked links in links.
  QStringList dangling;
  links = 0;
  // Group 1 is the value of an href or src attribute, group 2 the argument of an OpenImage or
  // OpenAlbum call; exactly one of them is filled for each match.
  const QRegularExpression link(QStringLiteral("(?:href|src)\\s*=\\s*\"([^\"]+)\"|Open(?:Image|Album)\\('([^']+)'"),
                                QRegularExpression::CaseInsensitiveOption);
  QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    auto m = link.globalMatch(ReadTextFile(f));
    while (m.hasNext()) {
      const QRegularExpressionMatch one = m.next();
      const QString target = one.captured(1).isEmpty() ? one.captured(2) : one.captured(1);
      // JavaScript calls, addresses with a scheme and anchors are not files, so they are neither
      // counted nor checked.
      if (target.startsWith("JavaScript:", Qt::CaseInsensitive) || target.contains("://") || target.startsWith('#'))
        continue;
      ++links;
      // A target is resolved against the folder of the file that links it, e.g. "images/3big.jpg"
      // in page1/page1.html is looked up as page1/images/3big.jpg.
      if (!QFileInfo::exists(QFileInfo(f).path() + '/' + target))
        dangling << f.mid(folder.size() + 1) + " -> " + target;
    }
  }
  return dangling;
}

// A site exported again over the earlier one, after pictures were added to a
// page, on a disc that fills up at any point of the save: the earlier site
// stays byte for byte what it was, with no link of it leading nowhere, and
// the message that nothing half-written was kept is true.
TEST_F(WebTest, AFailedExportOverAnEarlierSiteLeavesItWhole) {
  // The earlier site, written in full with room to spare, and its bytes kept to compare against.
  exportAlbums({album1, album2}, out("site/index.html"));
  const QMap<QString, QByteArray> earlier = Snapshot(out("site"));
  int links = 0;
  ASSERT_EQ(DanglingLinks(out("site"), links), QStringList());
  ASSERT_GT(links, 10);
  // Two more pictures on page 1 make the new site differ from the earlier one, so a half-written
  // save would change files.
  addPicture(page1, "five.jpg", 40, 200, 120, 90, "New", "", "");
  addPicture(page1, "six.jpg", 180, 200, 120, 90, "Newer", "", "");
  dm->Commit();
  // How many files the new site writes, counted on another folder.
  int writes = 0;
  {
    TFullDisc probe(out("probe"));
    probe.room = 100000;
    exportAlbums({album1, album2}, out("probe/index.html"));
    writes = 100000 - probe.room;
  }
  ASSERT_GT(writes, 10);
  // The disc is made to fill after 0, 3, 6, ... writes, so the save fails at many points along the
  // way.
  for (int room = 0; room < writes; room += 3) {
    boxes.clear();
    asked.clear();
    env.ui.opened.clear();
    {
      TFullDisc disc(out("site"));
      disc.room = room;
      exportAlbums({album1, album2}, out("site/index.html"));
      ASSERT_GT(disc.refused, 0) << room;
    }
    ASSERT_EQ(boxes.size(), 1) << room;
    EXPECT_TRUE(boxes[0].contains("No space left on device")) << boxes[0].toStdString();
    EXPECT_TRUE(env.ui.opened.isEmpty()) << room;
    const QMap<QString, QByteArray> now = Snapshot(out("site"));
    EXPECT_EQ(now.keys(), earlier.keys()) << "after " << room << " files were written";
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
      EXPECT_TRUE(now.value(it.key()) == it.value()) << it.key().toStdString() << " changed after " << room;
    EXPECT_EQ(DanglingLinks(out("site"), links), QStringList()) << room;
    // The first failing room value is enough to report, so the loop stops there.
    if (HasFailure()) break;
  }
  // With room enough the new site replaces the earlier one.
  boxes.clear();
  // With no disc limit the export must succeed, change the site and leave every link whole.
  exportAlbums({album1, album2}, out("site/index.html"));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  EXPECT_EQ(DanglingLinks(out("site"), links), QStringList());
  EXPECT_NE(Snapshot(out("site")), earlier);
  // A name ending in ".pv" digits "-" digits is a file set aside during the save; none may remain
  // after success.
  EXPECT_EQ(Snapshot(out("site")).keys().filter(QRegularExpression("\\.pv\\d+-\\d+$")), QStringList())
      << "no file kept aside is left";
}

// The album is stored with the hash of "right", so the export asks for the pass code.
TEST_F(WebTest, RefusedPassCodeIsAFailure) {
  const int locked = addAlbum("Secret", "", "", "right");
  addPicture(addPage(locked, "P", 1), "five.jpg", 0, 0, 100, 75, "", "", "");
  dm->Commit();
  // A wrong code and a cancelled prompt must both give the refusal line, no success line, a
  // warning and no written site.
  for (const QString& typed : {QString("wrong"), QString()}) {
    passTyped = typed;
    boxes.clear();
    env.ui.opened.clear();
    auto w = exportAlbums({locked}, out("locked/index.html"));
    const QStringList lines = log(*w);
    EXPECT_TRUE(lines.contains("1" + gQivLang.Text(324))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^3")).isEmpty()) << "no success line";
    EXPECT_FALSE(boxes.isEmpty()) << "the warning box tells the user";
    EXPECT_TRUE(env.ui.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(out("locked/index.html")));
  }
  // With the right code the same export writes the site.
  passTyped = "right";
  auto w = exportAlbums({locked}, out("locked/index.html"));
  EXPECT_TRUE(QFile::exists(out("locked/index.html")));
}

// The folder already holds a page the site would replace and a file it does not write.
TEST_F(WebTest, FilesOfTheFolderAreReplacedOnlyWhenTheUserSays) {
  QDir().mkpath(out("mine/page1"));
  WriteTextFile(out("mine/page1/page1.html"), "my own page");
  WriteTextFile(out("mine/notes.txt"), "mine");
  // Refusing the question stops the export before anything is written, and the log records it.
  answerYes = false;
  auto w = exportAlbums({album1}, out("mine/index.html"));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(ReadTextFile(out("mine/page1/page1.html")), "my own page");
  EXPECT_FALSE(QFile::exists(out("mine/index.html")));
  EXPECT_TRUE(env.ui.opened.isEmpty());
  EXPECT_TRUE(log(*w).contains("1" + gQivLang.Text(320)));

  // Agreeing lets the site replace the page but leaves notes.txt as it was.
  answerYes = true;
  asked.clear();
  auto again = exportAlbums({album1}, out("mine/index.html"));
  EXPECT_EQ(asked.size(), 1);
  EXPECT_NE(ReadTextFile(out("mine/page1/page1.html")), "my own page");
  EXPECT_EQ(ReadTextFile(out("mine/notes.txt")), "mine") << "a file the site does not write stays";
}

TEST_F(WebTest, CancelStopsTheExport) {
  auto w = std::make_unique<TfHTMLProgress>();
  w->FSelectList = {album1};
  // Pressed while the generator runs (it lets the events through).
  QTimer::singleShot(0, w.get(), [&] { w->btnCancelClick(); });
  env.ui.fileAnswers << out("stop/index.html");
  w->timStartProcTimer();
  // Cancelling sets the global stop flag, logs the stopped line, writes no frame file and leaves
  // the close button usable.
  EXPECT_TRUE(gHTMLStopConfirm);
  EXPECT_TRUE(log(*w).contains("1" + gQivLang.Text(320)));
  EXPECT_FALSE(QFile::exists(out("stop/index.html")));
  EXPECT_TRUE(w->btnClose->isEnabled());
}

TEST_F(WebTest, OptionsFollowTheNumberOfAlbums) {
  // With one album the new-window option is off and the index title is disabled and empty; the
  // defaults button then sits 2 pixels left of the next button.
  TfHTMLProperty one;
  one.SetMultiAlbums(false);
  one.UpdateStatus();
  EXPECT_FALSE(one.chkNewWindowAlbum->isChecked());
  EXPECT_FALSE(one.edIndexTitle->isEnabled());
  EXPECT_TRUE(one.edIndexTitle->text().isEmpty());
  EXPECT_EQ(one.btnDefaults->x() + one.btnDefaults->width() + 2, one.btnNext->x());
  // With several albums the new-window and close options are checked, the close option can no
  // longer be changed, and the index title takes dictionary text 327.
  TfHTMLProperty several;
  several.SetMultiAlbums(true);
  several.UpdateStatus();
  EXPECT_TRUE(several.chkNewWindowAlbum->isChecked());
  EXPECT_TRUE(several.chkShowClose->isChecked());
  EXPECT_FALSE(several.chkShowClose->isEnabled());
  EXPECT_EQ(several.edIndexTitle->text(), gQivLang.Text(327));
}

}  // namespace
