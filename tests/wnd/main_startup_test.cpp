// The work the main window does once it is on screen (explorer, tutorial,
// start-counter tips, command line) and the hand-over of a later start's
// command line, on a real catalogue; the later start is the real program.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <unistd.h>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "dm/PictureTags.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/ParamsQueue.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/photo/PhotoFixtures.h"
#include "platform/IniFile.h"
#include "support/FullDisc.h"
#include "support/StartupChooser.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "support/TestSecrets.h"
#include "wnd/HandOver.h"
#include "wnd/Logo.h"
#include "wnd/Main.h"
#include "wnd/Startup.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/album/Settings.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"
#include "wnd/publish/HTMLExport.h"
#include "wnd/publish/WebTubes.h"

namespace {

// Waits, keeping the events flowing, until ADone holds or the time is up.
bool WaitFor(const std::function<bool()>& ADone, int AMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > AMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct MainStartupTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QTemporaryDir pictures;  // where the user's picture lies, outside the program folder
  QString picture;         // a real JPEG with one EXIF and one IPTC value

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    gHistoryTips.clear();
    // The tip after an added picture, silenced as by its check box: these
    // tests count the refusals and warnings only.
    TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, QString::number(0x1000001), true);
    // No parameters unless a test gives some (the test program's own are not).
    PictavoReinitParams();
    picture = pictures.filePath("beach.jpg");
    writeTaggedJpeg(picture);
  }
  void TearDown() override {
    SetAlbumCheckList(nullptr);
    w.reset();
    dm.reset();
  }
  static void writeTaggedJpeg(const QString& AFile) {
    QImage img(160, 120, QImage::Format_BGR888);
    img.fill(QColor(40, 120, 200));
    jpegcodec::EncodeFile(img, AFile, 90);
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    using namespace fixtures;
    Dir d;
    d.entries = {Ascii(0x010F, "Canon")};
    bytes.insert(2, App1Exif(Tiff(false).build({d})) + Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}}))));
    ASSERT_TRUE(WriteFile(AFile, bytes));
  }
  void openWindow() {
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(w->actView_VisibleToolBar->isChecked());
    w->SetPageAreas();
  }
  // The program as the build made it: started by the tests as a later start.
  static QString pictavoExe() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../Pictavo"); }
  // The test plays the running instance: album "Summer", page "Beach" shown,
  // the start-up work over. Returns the page's key.
  int runningInstanceOnABeachPage() {
    addAlbum("Summer");
    const int page = addPage("Beach");
    EXPECT_FALSE(FindAppMutex("Pictavo")) << "this test plays the running instance";
    showWindow();
    EXPECT_TRUE(WaitFor([this] { return !w->timParams->isActive(); }));
    return page;
  }
  // Shows the window as the program does, the start-up chooser opening the
  // album it offers, and waits until the window is active.
  void showWindow() {
    openWindow();
    env.ui.answer = [](QDialog* d) { return OpenTheOfferedAlbum(d).value_or(int(mrOk)); };
    w->show();
    ASSERT_TRUE(WaitFor([this] { return w->FWindowActivated; })) << "the shown window is activated";
  }
  // Shown as the program shows it, its start-up work over.
  void shownAndSettled() {
    showWindow();
    ASSERT_TRUE(WaitFor([this] { return !w->timParams->isActive() && !HandOverPending(); }));
  }
  int addAlbum(const QString& name) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(const QString& name) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // A picture row of the current page with a file of its own in the images folder.
  void addPictureRow(const QString& AName, int ALeft) {
    writeTaggedJpeg(GetImageFilePath(AName));
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(AName);
    dm->ibPictureLEFT->SetAsInteger(ALeft);
    dm->ibPictureTOP->SetAsInteger(140);
    dm->ibPictureWIDTH->SetAsInteger(160);
    dm->ibPictureHEIGHT->SetAsInteger(120);
    dm->ibPictureSHOWDATE->SetAsString("F");
    dm->ibPicture.Post();
    dm->Commit();
  }
  void setReadOnly(bool AReadOnly) {
    dm->ibAlbum.Edit();
    dm->ibAlbumREADONLY->SetAsString(AReadOnly ? "T" : "F");
    dm->ibAlbum.Post();
    dm->Commit();
  }
  static void setParams(const QStringList& AParams) {
    QFile f(GetProgramFolder() + PV_CMDPARAM_FILE);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((AParams.join("\r\n") + "\r\n").toUtf8());
    f.close();
    PictavoReinitParams();
  }
  struct TStored {
    QString path;
    int tagKey = 0;
  };
  // The PICTURE rows of a page, read apart from the window's cursors.
  QList<TStored> stored(int APageKey) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL("SELECT PICTPATH, PICTTAG_KEY FROM PICTURE WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY");
    q.Params()[0].SetAsInteger(APageKey);
    q.Open();
    q.FetchAll();
    QList<TStored> out;
    for (q.First(); !q.Eof(); q.Next()) out << TStored{q.Fields(0)->AsString(), q.Fields(1)->AsInteger()};
    q.Close();
    return out;
  }
  // The page holds exactly the given picture: its converted file in the
  // images folder and the tags read from the user's file.
  void expectPictureStored(int APageKey) {
    const QList<TStored> rows = stored(APageKey);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(IsBareFileName(rows[0].path)) << rows[0].path.toStdString();
    EXPECT_TRUE(QImage(GetImageFilePath(rows[0].path)).size() == QSize(160, 120)) << "the picture's own file";
    ASSERT_GT(rows[0].tagKey, 0);
    TPictureTags tags(&dm->PictavoDatabase, &dm->PictavoTransaction);
    EXPECT_EQ(tags.ReadTags(rows[0].tagKey).size(), 2) << "the EXIF maker and the IPTC object name";
    EXPECT_TRUE(QFile::exists(picture)) << "the user's file is left where it is";
  }
  QStringList shownTitles() const {
    QStringList t;
    for (const auto& s : env.ui.shown) t << s.title;
    return t;
  }
};

}  // namespace

// ---------------------------------------------------------------- start counters

TEST_F(MainStartupTest, StartCountersShowTheirTipEverySoManyStarts) {
  openWindow();
  const struct {
    int c19, c24, c25;      // counters before the start (0: not yet in the file)
    QList<int> tips;        // tip keys shown, in order
    int a19, a24, a25;      // counters written back
  } cases[] = {
      {0, 0, 0, {}, 2, 2, 2},
      {19, 12, 14, {}, 20, 13, 15},
      {20, 13, 15, {19, 24, 25}, 1, 1, 1},
      {20, 2, 3, {19}, 1, 3, 4},
      {5, 13, 30, {24, 25}, 6, 1, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c19 << "/" << c.c24 << "/" << c.c25);
    QFile::remove(GetSettingsFile());
    TIniFile ini(GetSettingsFile());
    if (c.c19) ini.WriteInteger("Tips", "19CNT", c.c19);
    if (c.c24) ini.WriteInteger("Tips", "24CNT", c.c24);
    if (c.c25) ini.WriteInteger("Tips", "25CNT", c.c25);
    gHistoryTips.clear();
    env.ui.shown.clear();
    w->ShowTipsByCounter();
    QList<int> shown;
    for (const QString& key : gHistoryTips) shown << key.toInt();
    EXPECT_EQ(shown, c.tips);
    EXPECT_EQ(env.ui.shown.size(), c.tips.size());
    for (const auto& s : env.ui.shown) EXPECT_EQ(s.className, "TfKnowMsg");
    EXPECT_EQ(ini.ReadInteger("Tips", "19CNT", -1), c.a19);
    EXPECT_EQ(ini.ReadInteger("Tips", "24CNT", -1), c.a24);
    EXPECT_EQ(ini.ReadInteger("Tips", "25CNT", -1), c.a25);
  }
}

TEST_F(MainStartupTest, TipTextsAreJoinedAsTheirTableSays) {
  openWindow();
  TIniFile ini(GetSettingsFile());
  ini.WriteInteger("Tips", "19CNT", 20);
  ini.WriteInteger("Tips", "24CNT", 13);
  w->ShowTipsByCounter();
  ASSERT_EQ(env.ui.shown.size(), 2);
  const QString first = env.ui.shown[0].texts.join("|");
  const QString second = env.ui.shown[1].texts.join("|");
  for (int key : {1241, 1242, 1243}) EXPECT_TRUE(first.contains(gQivLang.Text(key))) << key;
  EXPECT_TRUE(second.contains(gQivLang.Text(1442) + " " + gQivLang.Text(1443))) << second.toStdString();
  // A silenced tip is not shown; its counter still moves on.
  env.ui.shown.clear();
  gHistoryTips.clear();
  ini.WriteInteger("Tips", "25CNT", 15);
  ini.WriteString("Tips", "25", "1");
  w->ShowTipsByCounter();
  EXPECT_TRUE(env.ui.shown.isEmpty());
  EXPECT_EQ(ini.ReadInteger("Tips", "25CNT", -1), 1);
}

// ---------------------------------------------------------------- tutorial

TEST_F(MainStartupTest, TheTutorialOpensOnceAtTheFirstStart) {
  addAlbum("Summer");
  addPage("Beach");
  shownAndSettled();
  EXPECT_EQ(env.ui.opened, QStringList{"https://www.pictavo.net/tutorial?v=2007b"});
  EXPECT_TRUE(TIniFile(GetSettingsFile()).ReadBool("DOC", "TutorialShown", false));
  w->timParamsTimer();
  w->ReleaseExplorer();
  w.reset();
  shownAndSettled();
  EXPECT_EQ(env.ui.opened.size(), 1) << "later starts do not open it again";
  w->hide();
}

// A desktop on which no browser starts: the user is told the tutorial's
// address in a message, at once or when the launcher gives up later.
TEST_F(MainStartupTest, TheTutorialNamesItsAddressWhenNoBrowserStarts) {
  struct TNoBrowserUi : TRecordingUi {
    bool OpenDocument(const QString& f) override {
      opened << f;
      return false;
    }
  } ui;
  QStringList warnings;
  ui.answer = [&](QDialog* d) {
    if (auto* box = qobject_cast<TfKnowMsg*>(d)) warnings << box->lblWarning->text().remove(QChar(0x2060));
    return int(mrOk);
  };
  seams::SetUi(&ui);
  addAlbum("Summer");
  addPage("Beach");
  shownAndSettled();
  seams::SetUi(&env.ui);
  w->hide();
  const QString address = "https://www.pictavo.net/tutorial?v=2007b";
  EXPECT_EQ(ui.opened, QStringList{address});
  ASSERT_EQ(warnings.filter(address).size(), 1) << warnings.join("\n").toStdString();
  EXPECT_TRUE(TIniFile(GetSettingsFile()).ReadBool("DOC", "TutorialShown", false)) << "and not tried again";
}

TEST_F(MainStartupTest, ATutorialAddressThatIsNoWebAddressIsNotOpened) {
  ASSERT_TRUE(dm->ibDictionary.Locate("DICT_KEY", 795));
  dm->ibDictionary.Edit();
  dm->ibDictionaryTEXTENGLISH->SetAsString("/usr/bin/xterm");
  dm->ibDictionary.Post();
  dm->Commit();
  addAlbum("Summer");
  addPage("Beach");
  shownAndSettled();
  w->hide();
  EXPECT_TRUE(env.ui.opened.isEmpty());
  EXPECT_TRUE(TIniFile(GetSettingsFile()).ReadBool("DOC", "TutorialShown", false)) << "and not tried again";
  EXPECT_TRUE(ReadTextFile(env.path("Pictavo.log")).contains("/usr/bin/xterm?v=2007b"));
}

// ---------------------------------------------------------------- command line

TEST_F(MainStartupTest, SwitchesAreReadWithoutRegardToCase) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  openWindow();
  w->LoadCanvas();
  const struct {
    const char* command;
    bool isTest;
    bool result;
    int pictures;  // on the page afterwards
  } cases[] = {
      {"/add=album", true, true, 0},
      {"/Add=Album", true, true, 0},
      {"/ADD=PAGE", false, false, 0},
      {"ADD=IMAGE", false, false, 0},
      {"/add=image", false, false, 1},
      {"/Add=Image", false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    setParams({c.command, picture});
    EXPECT_EQ(w->CmdLineProc(c.isTest), c.result);
    EXPECT_EQ(stored(page).size(), c.pictures);
    EXPECT_TRUE(env.ui.shown.isEmpty());
    EXPECT_FALSE(w->FLockView);
  }
  // The last set carried out leaves the file.
  PictavoParamsDone();
  PictavoReinitParams();
  EXPECT_FALSE(w->CmdLineProc(false)) << "no parameters: nothing";
  EXPECT_EQ(stored(page).size(), 2);
}

TEST_F(MainStartupTest, APictureIsRefusedInThisOrderAndNothingIsAdded) {
  openWindow();
  setParams({"/ADD=IMAGE", picture});
  auto refusal = [this](const QString& AHex, const QString& AText) {
    env.ui.shown.clear();
    EXPECT_FALSE(w->CmdLineProc(false));
    ASSERT_EQ(env.ui.shown.size(), 1);
    EXPECT_EQ(env.ui.shown[0].className, "TfKnowMsg");
    EXPECT_TRUE(env.ui.shown[0].title.endsWith("#" + AHex)) << env.ui.shown[0].title.toStdString();
    EXPECT_TRUE(env.ui.shown[0].texts.join("|").contains(AText)) << env.ui.shown[0].texts.join("|").toStdString();
    EXPECT_TRUE(QDir(GetImagesFolder()).entryList(QDir::Files).isEmpty());
  };
  // No album at all.
  refusal("8000019", gQivLang.Text(822) + "\n" + gQivLang.Text(823));
  // An album without a page.
  addAlbum("Summer");
  w->LoadCanvas();
  refusal("8000020", gQivLang.Text(824) + "\n" + gQivLang.Text(825));
  // Read-only and locked: read-only is said.
  const int page = addPage("Beach");
  setReadOnly(true);
  w->FLockView = true;
  refusal("8000021", gQivLang.Text(826));
  // Locked only.
  setReadOnly(false);
  refusal("8000022", gQivLang.Text(827));
  EXPECT_TRUE(stored(page).isEmpty());
  // Open: the picture is added to the current page.
  w->FLockView = false;
  w->LoadCanvas();
  env.ui.shown.clear();
  EXPECT_FALSE(w->CmdLineProc(false));
  EXPECT_TRUE(env.ui.shown.isEmpty());
  expectPictureStored(page);
}

TEST_F(MainStartupTest, APictureFromTheCommandLineIsCountedByTheOpenExplorer) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  dm->ibPage.Edit();
  dm->ibPagePAGEDATE->Clear();  // a new page is dated today
  dm->ibPage.Post();
  dm->Commit();
  openWindow();
  w->LoadCanvas();
  w->FormActivate();
  w->CreateExplorer();
  ASSERT_NE(w->FExplorer, nullptr);
  EXPECT_EQ(w->FExplorer->lblData2->text(), "0\u00A0pictures");
  setParams({"/ADD=IMAGE", picture});
  EXPECT_FALSE(w->CmdLineProc(false));
  expectPictureStored(page);
  EXPECT_EQ(w->FExplorer->lblData2->text(), "1\u00A0picture");
  w->ReleaseExplorer();
}

TEST_F(MainStartupTest, StartedAloneWithAPictureStoresItWithItsFileAndTags) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  // The start as the program makes it, the picture named from the folder the
  // user started it in.
  const QString before = QDir::currentPath();
  QDir::setCurrent(pictures.path());
  const int check = PictavoCheckStart({"/add=image", "beach.jpg"});
  QDir::setCurrent(before);
  ASSERT_EQ(check, scContinue);
  EXPECT_EQ(PictavoParamStr(2), picture);
  EXPECT_TRUE(QFile::exists(env.path("cmdparam.ini"))) << "kept until carried out";
  showWindow();
  ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); }));
  expectPictureStored(page);
  EXPECT_TRUE(WaitFor([&] { return !QFile::exists(env.path("cmdparam.ini")); })) << "carried out, and still there";
  ASSERT_EQ(w->ImgList.size(), 1);
  EXPECT_TRUE(w->ImgList[0]->isVisible());
  EXPECT_FALSE(w->timParams->isActive()) << "the timer ran once";
  w->hide();
  ReleaseAppMutex();
}

// Swallows the activation of one window, as a window manager that does not
// focus new windows (or none at all) leaves it.
class TNeverActivated : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::WindowActivate; }
};

// The command line waits for the window to be on screen and is then carried
// out, whether or not the desktop ever activates the window; it is never
// dropped meanwhile.
TEST_F(MainStartupTest, TheCommandLineRunsOnceTheWindowIsShownActiveOrNot) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  openWindow();
  TNeverActivated unfocused;
  w->installEventFilter(&unfocused);
  setParams({"/ADD=IMAGE", picture});
  ASSERT_TRUE(w->IsLockCommand());
  w->timParamsTimer();
  EXPECT_TRUE(stored(page).isEmpty());
  EXPECT_TRUE(w->timParams->isActive()) << "it waits, and tries again";

  env.ui.answer = [](QDialog* d) { return OpenTheOfferedAlbum(d).value_or(int(mrOk)); };
  w->show();
  ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); })) << "the picture was dropped";
  expectPictureStored(page);
  EXPECT_FALSE(w->FWindowActivated) << "the window was activated after all: the test shows nothing";
  EXPECT_EQ(w->ImgList.size(), 1);
  w->hide();
}

// The disc refuses the settings write that counts this start (a counter at
// 5 goes to 6); every other write goes through.
class TRefusedCount : public TFileSeam {
 public:
  TRefusedCount() { seams::SetFiles(this); }
  ~TRefusedCount() override { seams::SetFiles(nullptr); }
  void WriteFileAtomic(const QString& fileName, const QByteArray& data) override {
    if (fileName == GetSettingsFile() && data.contains("19CNT=6")) {
      ++refused;
      throw EFileWriteError(fileName, ENOSPC);
    }
    TFileSeam::WriteFileAtomic(fileName, data);
  }
  std::atomic<int> refused{0};
};

// The start counters are written as the window shows: a refusal is told,
// and the picture named on the command line is placed all the same.
TEST_F(MainStartupTest, ACounterWriteRefusedLeavesTheCommandLineToRun) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  setParams({"/ADD=IMAGE", picture});
  // A user who has started the program before.
  TIniFile(GetSettingsFile()).WriteBool("DOC", "TutorialShown", true);
  TIniFile(GetSettingsFile()).WriteString(PV_TIPS_SECTION, "19CNT", "5");
  {
    TRefusedCount disc;
    shownAndSettled();
    ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); }))
        << "the picture was dropped; told: " << env.ui.messages.join(" | ").toStdString();
    TIniFile::WaitForWritesBeside();
    EXPECT_EQ(disc.refused, 1);
  }
  ASSERT_TRUE(WaitFor([&] { return !env.ui.messages.isEmpty(); })) << "the refusal was not told";
  EXPECT_TRUE(env.ui.messages[0].contains(QString::fromLocal8Bit(strerror(ENOSPC))))
      << env.ui.messages[0].toStdString();
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString(PV_TIPS_SECTION, "19CNT", ""), "5") << "the file as it was";
  expectPictureStored(page);
  w->hide();
}

TEST_F(MainStartupTest, TheCommandLineWaitsWhileLongWorkKeepsTheCommandsOff) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  shownAndSettled();
  setParams({"/ADD=IMAGE", picture});
  w->FLockedButton = true;
  w->timParamsTimer();
  EXPECT_TRUE(stored(page).isEmpty());
  EXPECT_TRUE(w->timParams->isActive()) << "it tries again";
  w->LockButtons(false);
  ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); }));
  expectPictureStored(page);
}

// ---------------------------------------------------------------- packages

TEST_F(MainStartupTest, APackageFromTheCommandLineIsImportedAndOpened) {
  addAlbum("Summer");
  addPage("Beach");
  openWindow();
  w->LoadCanvas();
  const QString package = pictures.filePath("summer.pvpk");
  ASSERT_TRUE(w->ExportAlbums({dm->ibAlbumALBUM_KEY->AsInteger()}, false, package));
  setParams({"/add=album", package});

  // No album chosen: the workspace is as before, not left locked.
  QList<int> offered;
  bool choose = false;
  SetAlbumCheckList([&](const TAlbumCheckRequest& r) {
    offered.clear();
    for (const auto& row : r.Rows) offered << row.first;
    return choose ? offered : QList<int>();
  });
  env.ui.shown.clear();
  EXPECT_TRUE(w->CmdLineProc(false));
  EXPECT_EQ(offered.size(), 1);
  EXPECT_FALSE(w->FLockView);
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 1);

  // Chosen: imported and opened.
  choose = true;
  EXPECT_TRUE(w->CmdLineProc(false));
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 2);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Summer (2)");
  EXPECT_FALSE(w->FLockView);

  // A file that is no package: reported, and the workspace unlocked.
  setParams({"/ADD=ALBUM", picture});
  env.ui.shown.clear();
  EXPECT_TRUE(w->CmdLineProc(false));
  EXPECT_FALSE(env.ui.shown.isEmpty());
  EXPECT_FALSE(w->FLockView);
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 2);
}

// A package refused by the hand-over leaves the window as it found it: a
// picture handed over after it is stored with its page when the user quits,
// under its own file name, and its tags belong to it.
TEST_F(MainStartupTest, APictureHandedOverAfterARefusedPackageIsStoredAtTheQuit) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  shownAndSettled();
  w->LoadCanvas();
  const QString good = pictures.filePath("summer.pvpk");
  ASSERT_TRUE(w->ExportAlbums({dm->ibAlbumALBUM_KEY->AsInteger()}, false, good));
  QFile goodFile(good);
  ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
  const QByteArray whole = goodFile.readAll();
  goodFile.close();
  const struct {
    const char* what;
    QByteArray bytes;
    bool fullDisc;  // the work folder has no room left
  } packages[] = {
      {"cut short", whole.left(whole.size() / 2), false},
      {"no archive", QByteArray("PK\x03\x04 not really"), false},
      {"no room", whole, true},
  };
  int expected = 0;
  for (const auto& k : packages) {
    SCOPED_TRACE(k.what);
    const QString refused = pictures.filePath(QString("%1.pvpk").arg(k.what));
    WriteTextFile(refused, k.bytes);
    env.ui.shown.clear();
    {
      std::optional<TDiscRoom> disc;
      if (k.fullDisc) disc.emplace().free[GetWorkFolder()] = 0;
      PictavoQueueParams({"/ADD=ALBUM", refused});
      ASSERT_TRUE(w->AppMessage(mMessageID));
      ASSERT_TRUE(WaitFor([&] { return !env.ui.shown.isEmpty() && !HandOverPending(); })) << "the package was refused";
      if (k.fullDisc)
        EXPECT_TRUE(env.ui.shown.last().texts.join(' ').contains(GetWorkFolder().chopped(1)))
            << "refused for the room the work folder lacks";
    }
    PictavoQueueParams({"/ADD=IMAGE", picture});
    ASSERT_TRUE(w->AppMessage(mMessageID));
    ++expected;
    ASSERT_TRUE(WaitFor([&] { return w->ImgList.size() == expected && !HandOverPending(); }));
  }
  w->QuitWithoutQuestion();
  const QList<TStored> rows = stored(page);
  ASSERT_EQ(rows.size(), expected) << "the pictures handed over after the refused package were lost";
  QSet<int> tags;
  for (const TStored& r : rows) {
    EXPECT_TRUE(QFile::exists(GetImageFilePath(r.path))) << "still pending: " << r.path.toStdString();
    tags << r.tagKey;
  }
  EXPECT_EQ(tags.size(), expected) << "each picture keeps tags of its own";
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 1);
}

// A page turn the user makes while a handed-over picture is being placed
// waits until the picture is on its page and stored: the picture's row is
// whole (its file, its size), and the turn then goes on to the next page.
TEST_F(MainStartupTest, APageTurnQueuedBehindAHandOverWaitsUntilThePictureIsStored) {
  addAlbum("Summer");
  const int beach = addPage("Beach");
  addPage("Harbour");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", beach));
  shownAndSettled();
  w->LoadCanvas();
  QApplication::setActiveWindow(w.get());
  PictavoQueueParams({"/ADD=IMAGE", picture});
  ASSERT_TRUE(w->AppMessage(mMessageID));
  // The key comes as soon as the event loop turns once the picture is on its way.
  QTimer key;
  key.setSingleShot(true);
  key.setInterval(1);
  QObject::connect(&key, &QTimer::timeout, [this] {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(focus, Qt::Key_PageDown);
  });
  key.start();
  ASSERT_TRUE(WaitFor([&] { return !key.isActive() && !HandOverPending() && !w->timParams->isActive(); }));
  ASSERT_TRUE(WaitFor([&] { return w->lblHeadPageName->text() == "Harbour"; })) << "the turn was lost";
  const QList<TStored> rows = stored(beach);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0].path.isEmpty()) << "the picture was written without its file";
  EXPECT_TRUE(QFile::exists(GetImageFilePath(rows[0].path)));
  TIBQuery q;
  q.SetDatabase(&dm->PictavoDatabase);
  q.SetTransaction(&dm->PictavoTransaction);
  q.SetSQL("SELECT WIDTH, HEIGHT FROM PICTURE WHERE PICTPAGE_KEY = ?");
  q.Params()[0].SetAsInteger(beach);
  q.Open();
  EXPECT_GE(q.Fields(0)->AsInteger(), 160) << "stored before the picture was placed";
  EXPECT_GE(q.Fields(1)->AsInteger(), 120);
  q.Close();
  w->hide();
}

// ---------------------------------------------------------------- second instance

TEST_F(MainStartupTest, AHandOverBringsTheWindowForwardAndRunsOnlyAnAddCommand) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  shownAndSettled();
  EXPECT_FALSE(w->AppMessage(mMessageID + 1)) << "another message is not the hand-over";
  // Without a file: nothing to run.
  EXPECT_TRUE(w->AppMessage(mMessageID));
  EXPECT_FALSE(w->timParams->isActive());
  // Another switch: the list is taken (and the file gone) but nothing runs.
  setParams({});
  WriteTextFile(env.path("cmdparam.ini"), "/DEBUG\r\n");
  EXPECT_TRUE(w->AppMessage(mMessageID));
  EXPECT_EQ(PictavoParamStr(1), "/DEBUG");
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
  EXPECT_FALSE(w->timParams->isActive());
  // An add command: run by the timer.
  WriteTextFile(env.path("cmdparam.ini"), ("/Add=Image\r\n" + picture + "\r\n").toUtf8());
  EXPECT_TRUE(w->AppMessage(mMessageID));
  EXPECT_TRUE(w->timParams->isActive());
  ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); }));
  expectPictureStored(page);
  // The file was read once: a later hand-over without one adds nothing.
  EXPECT_TRUE(w->AppMessage(mMessageID));
  EXPECT_FALSE(w->timParams->isActive());
  EXPECT_EQ(stored(page).size(), 1);
}

// An imported picture's file is written under the program's pending name and
// takes its final name once its row is committed; what a kill leaves between
// the two goes at the next start, never the user's own file.
TEST_F(MainStartupTest, APictureFileIsNamedOnceItsRowIsCommitted) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  openWindow();
  w->LoadCanvas();
  auto files = [] { return QDir(GetImagesFolder()).entryList(QDir::Files); };
  {
    // Loaded, and the run ends before the page is saved.
    std::unique_ptr<TMovingImage> c(w->AddImage(picture, 0, false, nullptr));
    ASSERT_TRUE(c);
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(files()[0].endsWith(PV_PENDING_SUFFIX)) << files()[0].toStdString();
    EXPECT_TRUE(stored(page).isEmpty());
  }
  ResetAppServices();  // the next start
  EXPECT_EQ(SettleLeftoverPendingImages([this](const QString& n) { return ImageFileInUse(*dm, n); }).Removed, 1);
  EXPECT_TRUE(files().isEmpty());
  EXPECT_TRUE(QFile::exists(picture)) << "the user's file is never touched";

  // The file is on the disc with its folder (a new file of the file seam)
  // before its row exists, under its pending name and under no other.
  struct TNewFiles : TFileSeam {
    std::function<void(const QString&)> written;
    void WriteNewFile(const QString& fileName, const QByteArray& data) override {
      TFileSeam::WriteNewFile(fileName, data);
      written(fileName);
    }
  } newFiles;
  QStringList written;
  int rowsThen = -1;
  newFiles.written = [&](const QString& f) {
    written << QFileInfo(f).fileName();
    rowsThen = int(stored(page).size());
  };
  seams::SetFiles(&newFiles);
  w->FormActivate();
  w->IntegratesImage(picture, nullptr);
  seams::SetFiles(nullptr);
  expectPictureStored(page);
  EXPECT_EQ(files(), QStringList({stored(page)[0].path})) << "the committed row names the one file there";
  EXPECT_EQ(written, QStringList({stored(page)[0].path + PV_PENDING_SUFFIX}));
  EXPECT_EQ(rowsThen, 0) << "the row came before its file was on the disc";
}

// Right after the start the page shows with no picture picked: Delete asks
// nothing and removes nothing. A picture the user clicks is the one Delete
// then removes, with its row and file; the others stay.
TEST_F(MainStartupTest, DeleteActsOnlyOnThePictureTheUserPicked) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  const QStringList names{"a.jpg", "b.jpg", "c.jpg"};
  for (int i = 0; i < names.size(); ++i) addPictureRow(names[i], 20 + 220 * i);
  shownAndSettled();
  ASSERT_TRUE(WaitFor([this] { return !w->PicturesArriving(); }));
  ASSERT_EQ(w->ImgList.size(), 3);
  const auto pathsOnPage = [&] {
    QStringList paths;
    for (const TStored& r : stored(page)) paths << r.path;
    return paths;
  };
  const auto pressDelete = [&] {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(focus, Qt::Key_Delete);
    WaitFor([] { return false; }, 100);
  };
  env.ui.shown.clear();

  pressDelete();
  EXPECT_TRUE(shownTitles().isEmpty()) << "no question: " << shownTitles().join(", ").toStdString();
  EXPECT_EQ(pathsOnPage(), names);
  for (const QString& n : names) EXPECT_TRUE(QFile::exists(GetImageFilePath(n))) << n.toStdString();

  TMovingImage* picked = w->ImgList.at(1);
  ASSERT_EQ(picked->PictureName(), "b.jpg");
  QTest::mouseClick(picked->imgPicture, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  pressDelete();
  EXPECT_EQ(env.ui.shown.size(), 1) << "the removal is asked once";
  EXPECT_EQ(pathsOnPage(), QStringList({"a.jpg", "c.jpg"}));
  EXPECT_FALSE(QFile::exists(GetImageFilePath("b.jpg")));
  EXPECT_TRUE(QFile::exists(GetImageFilePath("a.jpg")));
  EXPECT_TRUE(QFile::exists(GetImageFilePath("c.jpg")));
  w->hide();
}

// Hand-overs that come while one is carried out, or while a modal window is
// open, wait in order; none replaces another.
TEST_F(MainStartupTest, HandOversQueueBehindAModalWindowAndRunInOrder) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  showWindow();
  ASSERT_TRUE(WaitFor([this] { return !w->timParams->isActive() && !HandOverPending(); }));
  QDialog modal(w.get());
  modal.setModal(true);
  modal.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &modal);

  QStringList files;
  for (int i = 0; i < 3; ++i) {
    files << pictures.filePath(QString("beach%1.jpg").arg(i));
    QImage img(160 + 40 * i, 120, QImage::Format_BGR888);
    img.fill(QColor(40, 120, 200));
    jpegcodec::EncodeFile(img, files.last(), 90);
    PictavoQueueParams({"/ADD=IMAGE", files.last()});
    EXPECT_TRUE(w->AppMessage(mMessageID));
  }
  PictavoQueueParams({"/DEBUG"});
  w->AppMessage(mMessageID);
  WaitFor([] { return false; }, 700);
  EXPECT_TRUE(stored(page).isEmpty()) << "nothing runs under the modal window";

  modal.close();
  ASSERT_TRUE(WaitFor([&] { return stored(page).size() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return !PictavoParamsWaiting() && !HandOverPending(); }));
  QList<int> widths;
  for (const TStored& r : stored(page)) widths << QImage(GetImageFilePath(r.path)).width();
  EXPECT_EQ(widths, QList<int>({160, 200, 240})) << "in the order they came";
  EXPECT_EQ(w->ImgList.size(), 3);
  w->hide();
}

// A picture handed over while a pop-up menu is open (the Picture menu of an
// empty page) waits under it: no control comes, and the commands on a
// picture stay off, until the user closes the menu.
TEST_F(MainStartupTest, AHandOverWaitsUnderAnOpenMenuUntilItCloses) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  shownAndSettled();
  QApplication::setActiveWindow(w.get());
  const QRect title = w->mnuMainMenu->actionGeometry(w->Action(maImage));
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    w->mnuMainMenu->mapTo(w.get(), title.center()));
  ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "the menu did not open";
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_EQ(menu, w->Action(maImage)->menu());

  PictavoQueueParams({"/ADD=IMAGE", picture});
  ASSERT_TRUE(w->AppMessage(mMessageID));
  // The timer has its turns while the user looks at the menu.
  WaitFor([] { return false; }, 700);
  ASSERT_EQ(QApplication::activePopupWidget(), menu) << "the menu closed by itself";
  EXPECT_TRUE(w->ImgList.isEmpty()) << "the picture landed under the menu";
  EXPECT_TRUE(stored(page).isEmpty());
  EXPECT_FALSE(w->actImage_Remove->isEnabled());
  EXPECT_FALSE(w->actImage_Cut->isEnabled());
  EXPECT_TRUE(PictavoParamsWaiting()) << "it waits where the next start finds it";

  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return stored(page).size() == 1 && !HandOverPending(); })) << "the picture never came";
  expectPictureStored(page);
  EXPECT_EQ(w->ImgList.size(), 1);
  EXPECT_FALSE(PictavoParamsWaiting());
  w->hide();
}

// The desktop's secret store answers over D-Bus: a read turns the event loop
// (the user's input left out) until the answer comes.
class TAnsweringLater : public TMemorySecrets {
 public:
  // Runs while the first read waits.
  std::function<void()> meanwhile;
  TSecretResult Read(const QString& key, QString& value) override {
    if (const std::function<void()> once = std::exchange(meanwhile, nullptr)) once();
    return TMemorySecrets::Read(key, value);
  }
};

// Settings read the mail password before their window shows. A picture
// handed over while the store answers waits until the command is over: no
// window is open yet, and only the count of commands holds it back.
TEST_F(MainStartupTest, AHandOverWaitsForACommandThatWaitsForTheSecretStore) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  shownAndSettled();
  TAnsweringLater store;
  seams::SetSecrets(&store);
  int rowsWhileWaiting = -1, controlsWhileWaiting = -1;
  bool windowOpen = true;
  store.meanwhile = [&] {
    PictavoQueueParams({"/ADD=IMAGE", picture});
    ASSERT_TRUE(w->AppMessage(mMessageID));
    ASSERT_EQ(w->timParams->interval(), 0) << "armed for the next turn";
    // The answer comes once the hand-over's timer has had its turn.
    QElapsedTimer t;
    t.start();
    while (w->timParams->interval() == 0 && stored(page).isEmpty() && t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    windowOpen = QApplication::activeModalWidget() != nullptr;
    rowsWhileWaiting = int(stored(page).size());
    controlsWhileWaiting = int(w->ImgList.size());
  };
  env.ui.answer = [](QDialog*) { return int(mrCancel); };
  w->RunAction(maFile_Settings);
  seams::SetSecrets(&TestSecrets());
  EXPECT_FALSE(windowOpen) << "the test plays no window";
  EXPECT_EQ(rowsWhileWaiting, 0) << "the picture was stored inside the settings command";
  EXPECT_EQ(controlsWhileWaiting, 0);
  ASSERT_TRUE(WaitFor([&] { return stored(page).size() == 1 && !HandOverPending(); }));
  expectPictureStored(page);
  w->hide();
}

// A page chosen from the Page menu's list is a command: a picture handed over
// just before it lands once it is over, on the page chosen, and nothing of
// it runs inside the choice (with the real clock: any wait of the choice
// turns the event loop).
TEST_F(MainStartupTest, AHandOverWaitsUntilAPageChosenFromTheListIsShown) {
  addAlbum("Summer");
  const int beach = addPage("Beach");
  const int harbour = addPage("Harbour");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", beach));
  shownAndSettled();
  ASSERT_EQ(w->FCurPageKey, beach);
  seams::SetClock(nullptr);
  emit w->popDynLPage->aboutToShow();
  QAction* entry = nullptr;
  for (QAction* a : w->popDynLPage->actions())
    if (a->data().toInt() == harbour) entry = a;
  ASSERT_NE(entry, nullptr);
  int rowsRightAfter = -1;
  // Connected after the window's own: runs as soon as the choice returns.
  QObject::connect(w->popDynLPage, &QMenu::triggered, w.get(),
                   [&] { rowsRightAfter = int(stored(beach).size() + stored(harbour).size()); });

  PictavoQueueParams({"/ADD=IMAGE", picture});
  ASSERT_TRUE(w->AppMessage(mMessageID));
  entry->trigger();
  seams::SetClock(&env.clock);
  EXPECT_EQ(rowsRightAfter, 0) << "the picture was placed inside the choice of the page";
  ASSERT_TRUE(WaitFor([&] { return stored(harbour).size() == 1 && !HandOverPending(); }));
  EXPECT_EQ(w->FCurPageKey, harbour);
  expectPictureStored(harbour);
  EXPECT_TRUE(stored(beach).isEmpty());
  w->hide();
}

// A run ended (a crash) while it carried a handed-over picture out: the next
// start passes that one over, saying so in the log, rather than ending the
// same way at every start; the picture handed over after it is placed.
TEST_F(MainStartupTest, AHandOverWhoseRunNeverEndedIsPassedOverAtTheNextStart) {
  addAlbum("Summer");
  const int page = addPage("Beach");
  const QString harbour = pictures.filePath("harbour.jpg");
  QImage img(200, 120, QImage::Format_BGR888);
  img.fill(QColor(200, 120, 40));
  jpegcodec::EncodeFile(img, harbour, 90);
  PictavoQueueParams({"/ADD=IMAGE", picture});
  PictavoQueueParams({"/ADD=IMAGE", harbour});
  // The run before: the first set loaded and begun, never done.
  PictavoReinitParams();
  ASSERT_EQ(PictavoParamStr(2), picture);
  PictavoParamsStarting();
  ResetAppServices();
  // The next start, as the program's start loads the oldest set.
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamStr(2), harbour);
  shownAndSettled();
  const QList<TStored> rows = stored(page);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(QImage(GetImageFilePath(rows[0].path)).width(), 200) << "the picture handed over after it";
  EXPECT_TRUE(ReadTextFile(env.path("Pictavo.log")).contains("passed over")) << "the log says nothing";
  EXPECT_FALSE(PictavoParamsWaiting());
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini.run")));
  w->hide();
}

// A web export runs inside its modal progress window, whose loop lets the
// window's own Cancel in: a picture handed over meanwhile is added only once
// the export is over, and a key pressed for the main window turns no page
// under it.
TEST_F(MainStartupTest, AWebExportKeepsAHandOverForAfterItWhileItsCancelStopsIt) {
  const int album = addAlbum("Summer");
  const int beach = addPage("Beach");
  addPictureRow("a.jpg", 20);
  addPictureRow("b.jpg", 240);
  addPage("Hills");
  addPictureRow("c.jpg", 20);
  addPictureRow("d.jpg", 240);
  for (QDirIterator it(SourcePath("/assets/HTML"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString from = it.next();
    const QString to = env.path("HTML") + from.mid(SourcePath("/assets/HTML").size());
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to));
  }
  shownAndSettled();
  ASSERT_EQ(w->FCurPageKey, beach);
  ASSERT_TRUE(WaitFor([this] { return !w->PicturesArriving(); }));
  const QString heading = w->lblHeadPageName->text();
  SetAlbumCheckList([album](const TAlbumCheckRequest&) { return QList<int>{album}; });
  env.ui.fileAnswers << env.path("site/index.html");

  TfHTMLProgress* progress = nullptr;
  int turns = 0;
  QStringList headings;
  int rowsAtTheEnd = -1;
  QTimer during;
  during.setInterval(0);
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (!progress) return;
    if (progress->btnCancel->isEnabled()) {
      headings << w->lblHeadPageName->text();
      if (++turns == 1) {
        PictavoQueueParams({"/ADD=IMAGE", picture});
        w->AppMessage(mMessageID);
        QTest::keyClick(w->windowHandle(), Qt::Key_PageDown);
      } else if (turns == 6) {
        QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
      }
    } else if (progress->btnClose->isEnabled() && rowsAtTheEnd < 0) {
      rowsAtTheEnd = int(stored(beach).size());
      progress->close();
    }
  });
  env.ui.answer = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfHTMLProgress*>(d)) {
      progress = p;
      during.start();
      const int result = p->exec();
      during.stop();
      progress = nullptr;
      return result;
    }
    return OpenTheOfferedAlbum(d).value_or(int(mrOk));
  };
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);

  ASSERT_GE(turns, 6) << "the export turned the loop while it ran";
  EXPECT_TRUE(gHTMLStopConfirm) << "Cancel stopped the export";
  EXPECT_FALSE(QFile::exists(env.path("site/index.html")));
  EXPECT_EQ(rowsAtTheEnd, 2) << "nothing handed over ran inside the export";
  EXPECT_EQ(headings.filter(heading).size(), headings.size()) << headings.join(", ").toStdString();
  ASSERT_TRUE(WaitFor([&] { return stored(beach).size() == 3 && !HandOverPending(); }))
      << "the picture handed over is added once the export is over";
  EXPECT_EQ(w->lblHeadPageName->text(), heading);
  w->hide();
}

// This test is the running instance; the real program, started from the
// build folder with a picture, is the later start. It hands the picture over
// before it does anything costly: it never reaches for a display (the one it
// is given does not exist).
TEST_F(MainStartupTest, ASecondStartPlacesThePictureInTheRunningInstance) {
  const QString exe = pictavoExe();
  ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
  const int page = runningInstanceOnABeachPage();
  // The start-up work is over; the window is then minimised.
  w->setWindowState(w->windowState() | Qt::WindowMinimized);

  QProcess p;
  QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
  pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  pe.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
  p.setProcessEnvironment(pe);
  p.setWorkingDirectory(pictures.path());
  p.start(exe, {QStringLiteral("/ADD=IMAGE"), QStringLiteral("beach.jpg")});
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  ASSERT_TRUE(WaitFor([&] { return !stored(page).isEmpty(); })) << "the running instance adds the picture";
  expectPictureStored(page);
  EXPECT_EQ(w->ImgList.size(), 1);
  EXPECT_FALSE(w->windowState() & Qt::WindowMinimized) << "the running instance is restored";
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
  EXPECT_FALSE(ReadTextFile(env.path("Pictavo.log")).contains("Open application"))
      << "the later start opened nothing of its own";
  w->hide();
}

// Twenty later starts from a shell loop, as fast as it runs, all at once:
// each picture is placed, none is lost.
TEST_F(MainStartupTest, ABurstOfLaterStartsPlacesEveryPicture) {
  const QString exe = pictavoExe();
  ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
  const int page = runningInstanceOnABeachPage();

  QProcess p;
  QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
  pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  pe.insert(QStringLiteral("PV_EXE"), exe);
  p.setProcessEnvironment(pe);
  p.setWorkingDirectory(pictures.path());
  // Each start's own exit status counts: a bare "wait" would say 0 whatever they said.
  p.start(QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"),
           QStringLiteral("pids=; for i in $(seq 20); do \"$PV_EXE\" /ADD=IMAGE beach.jpg & pids=\"$pids $!\"; done; "
                          "failed=0; for p in $pids; do wait \"$p\" || { echo \"a start ended with $?\" >&2; "
                          "failed=1; }; done; exit $failed")});
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 180000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  ASSERT_TRUE(WaitFor([&] { return stored(page).size() >= 20 && !HandOverPending(); }, 120000))
      << stored(page).size() << " pictures placed";
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(stored(page).size(), 20);
  EXPECT_EQ(w->ImgList.size(), 20);
  EXPECT_FALSE(PictavoParamsWaiting());
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files).size(), 20) << "one file a picture, all named";
  w->hide();
  ReleaseAppMutex();
}

// ---------------------------------------------------------------- a hand-over at a quit

namespace {

// The whole program run in this process, started without parameters as a
// user starts it: the splash ends, the start-up chooser opens the album it
// offers, AOnWindow answers the other windows (none: as the tests do) and
// AOnSettled runs once the main window stands with its start-up work (and
// any hand-over) over. Returns the exit code.
int RunTheProgram(TTestEnv& env, const std::function<void()>& AOnSettled,
                  const std::function<std::optional<int>(QDialog*)>& AOnWindow = {}) {
  QTimer settled;
  settled.setInterval(20);
  QObject::connect(&settled, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || QApplication::activeModalWidget() || HandOverPending() ||
        fMain->timParams->isActive())
      return;
    settled.stop();
    AOnSettled();
  });
  env.ui.answer = [&](QDialog* d) {
    if (qobject_cast<TfLogo*>(d)) return int(mrCancel);
    if (const std::optional<int> opened = OpenTheOfferedAlbum(d)) {
      settled.start();
      return *opened;
    }
    if (AOnWindow)
      if (const std::optional<int> answer = AOnWindow(d)) return *answer;
    return int(mrOk);
  };
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { ::kill(::getpid(), SIGTERM); });
  giveUp.start(int(TestTimeLimit(60000)));
  const int code = RunPictavo(*qApp, {});
  settled.stop();
  giveUp.stop();
  LetLoopsRunAgain();
  return code;
}

struct THandOverAtAQuit {
  const char* name;
  // The window open while the pictures are handed over, opened by its command.
  TMainAction command;
  bool (*isTheWindow)(QDialog*);
  // The session ends while that window is open (SIGTERM); otherwise the
  // user answers it yes.
  bool signal;
};

class HandOverAtAQuit : public ::testing::TestWithParam<THandOverAtAQuit> {};

// Two pictures are handed over while a window is open and the program then
// ends: the quit question answered yes, or the session ending while Settings
// are open. Nothing is placed during the quit, both wait in the hand-over
// file, and the next start places both, in the order they came, with their
// files.
TEST_P(HandOverAtAQuit, WaitsForTheNextStartWhichPlacesItInOrder) {
  const THandOverAtAQuit& k = GetParam();
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(
      env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
            "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)"});
  QDir().mkpath(GetImagesFolder());
  gHistoryTips.clear();
  // The tip after an added picture, silenced as by its check box.
  TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, QString::number(0x1000001), true);
  QTemporaryDir where;
  QStringList files;
  for (int i = 0; i < 2; ++i) {
    files << where.filePath(QString("beach%1.jpg").arg(i));
    jpegcodec::EncodeFile(MakePhotoLike(160 + 40 * i, 120), files.last(), 90);
  }
  const auto rows = [&catalogue] {
    return QueryTestScalar(catalogue, "SELECT LIST(PICTPATH, '|') FROM (SELECT PICTPATH FROM PICTURE WHERE "
                                      "PICTPAGE_KEY = 11 ORDER BY PICT_KEY)")
        .toString();
  };

  QString storedMeanwhile = "not asked";
  const int first = RunTheProgram(env, [&] { fMain->RunAction(k.command); }, [&](QDialog* d) -> std::optional<int> {
    if (!k.isTheWindow(d)) return std::nullopt;
    // On screen as the user sees it, in front of the main window.
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    for (const QString& f : files) {
      PictavoQueueParams({"/ADD=IMAGE", f});
      fMain->AppMessage(mMessageID);
    }
    WaitFor([] { return false; }, 500);
    storedMeanwhile = rows();
    if (k.signal) {
      ::kill(::getpid(), SIGTERM);
      WaitFor([] { return QuitRequested(); });
    }
    d->hide();
    return k.signal ? int(mrCancel) : int(mrOk);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(storedMeanwhile, "") << "placed under the window";
  EXPECT_EQ(rows(), "") << "placed during the quit";
  const QString waiting = ReadTextFile(env.path("cmdparam.ini"));
  EXPECT_TRUE(waiting.contains(files[0]) && waiting.contains(files[1])) << waiting.toStdString();

  const int next = RunTheProgram(env, [] { ::kill(::getpid(), SIGTERM); });
  EXPECT_EQ(next, 0);
  const QStringList placed = rows().split('|', Qt::SkipEmptyParts);
  ASSERT_EQ(placed.size(), 2) << "the pictures handed over were lost";
  QList<int> widths;
  for (const QString& p : placed) widths << QImage(GetImageFilePath(p)).width();
  EXPECT_EQ(widths, QList<int>({160, 200})) << "placed with their files, in the order they came";
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HandOverAtAQuit,
    ::testing::Values(
        THandOverAtAQuit{"QuitQuestionAnsweredYes", maFile_Exit,
                         [](QDialog* d) { return qobject_cast<TfAskMsg*>(d) != nullptr; }, false},
        THandOverAtAQuit{"SessionEndsUnderSettings", maFile_Settings,
                         [](QDialog* d) { return qobject_cast<TfSettings*>(d) != nullptr; }, true}),
    [](const ::testing::TestParamInfo<THandOverAtAQuit>& i) { return std::string(i.param.name); });

}  // namespace
