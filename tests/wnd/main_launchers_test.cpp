// The main window's launchers: every command opens its window or runs its
// action, the help commands open their web pages (and nothing else), and no
// command is left without a body except those whose windows are still to
// come.
#include <gtest/gtest.h>

#include "lib/forms/KnowMsg.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "platform/DesktopLaunches.h"
#include "platform/Seams.h"
#include "support/TestEnv.h"
#include "support/TestScreen.h"
#include "wnd/Main.h"
#include "wnd/MainActions.h"
#include "wnd/album/AlbumPackage.h"

namespace {

struct LaunchersTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QStringList opened;  // class names of the windows shown, in order

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env, {"UPDATE SETTING SET SMTP = '127.0.0.1:1', MAIL = 'anne@example.org'"});
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    QFile::copy(SourcePath("/assets/licence.txt"), env.path("licence.txt"));
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("Summer");
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("Beach");
    dm->ibPageORDER->SetAsInteger(1);
    dm->ibPage.Post();
    QImage img(QSize(120, 80), QImage::Format_BGR888);
    img.fill(Qt::red);
    jpegcodec::EncodeFile(img, GetImageFilePath("a.jpg"), 90);
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString("a.jpg");
    dm->ibPictureLEFT->SetAsInteger(10);
    dm->ibPictureTOP->SetAsInteger(100);
    dm->ibPictureWIDTH->SetAsInteger(120);
    dm->ibPictureHEIGHT->SetAsInteger(80);
    dm->ibPicture.Post();
    dm->Commit();
    env.ui.answer = [this](QDialog* d) {
      opened << QString::fromLatin1(d->metaObject()->className());
      return int(mrCancel);
    };
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->LoadCanvas();
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  QStringList Run(TMainAction id) {
    opened.clear();
    env.ui.opened.clear();
    w->Action(id)->setEnabled(true);
    w->RunAction(id);
    return opened;
  }
  void SetDictionaryText(int key, const QString& text) {
    ASSERT_TRUE(dm->ibDictionary.Locate("DICT_KEY", key));
    dm->ibDictionary.Edit();
    dm->ibDictionaryTEXTENGLISH->SetAsString(text);
    dm->ibDictionary.Post();
  }
};

// Runs only inside the programs that WindowsTheMenusReach starts: there the
// offscreen screen has the size of a user's screen.
TEST_F(LaunchersTest, OnScreenChildWindowsOpenCentredOnTheMainWindow) {
  if (qEnvironmentVariableIsEmpty("PV_LAUNCHERS_ON_SCREEN")) GTEST_SKIP() << "helper of WindowsTheMenusReach";
  const QRect area = w->screen()->availableGeometry();
  struct TPlaced {
    QString window;
    QRect frame, main;
  };
  QList<TPlaced> placed;
  env.ui.answer = [&](QDialog* d) {
    // As a modal window would: shown over the main window, the active one.
    QApplication::setActiveWindow(w.get());
    d->show();
    placed << TPlaced{QString::fromLatin1(d->metaObject()->className()), d->frameGeometry(), w->frameGeometry()};
    d->hide();
    return int(mrCancel);
  };
  SetAlbumCheckList([](const TAlbumCheckRequest& r) {
    QList<int> keys;
    for (const auto& row : r.Rows) keys << row.first;
    return keys;
  });
  // The start: the main window, the first one, takes the screen's middle and
  // the album chooser opens over it.
  w->show();
  ASSERT_FALSE(placed.isEmpty());
  EXPECT_EQ(placed[0].window, "TfAlbumListOpenApp");
  EXPECT_LE((placed[0].main.center() - area.center()).manhattanLength(), 1);
  // The main window away from the screen's middle, as the user may leave it.
  w->setWindowState(Qt::WindowNoState);
  w->setGeometry(area.left() + area.width() * 2 / 5, area.top() + area.height() / 3, area.width() * 11 / 20,
                 area.height() * 3 / 5);
  QCoreApplication::processEvents();
  // Back on the album and page, whatever the start left.
  dm->ibAlbum.First();
  w->LoadCanvas();
  for (TMainAction id : {maFile_Settings, maMaintenance, maTool_Backup, maHelp_About, maPage_Print, maPage_MailPage,
                         maAlbum_Properties, maPage_Properties, maAlbum_ViewList, maPage_ViewList, maAlbum_PageOrder,
                         maAlbum_ImageList, maTool_Browser, maTool_ExportWebSite})
    Run(id);
  QStringList seen;
  for (const TPlaced& p : placed) {
    seen << p.window;
    QRect expected(QPoint(0, 0), p.frame.size());
    expected.moveCenter(p.main.center());
    expected.moveLeft(std::max(area.left(), std::min(expected.left(), area.right() + 1 - expected.width())));
    expected.moveTop(std::max(area.top(), std::min(expected.top(), area.bottom() + 1 - expected.height())));
    EXPECT_LE((p.frame.topLeft() - expected.topLeft()).manhattanLength(), 1)
        << p.window.toStdString() << " at " << p.frame.x() << "," << p.frame.y() << " " << p.frame.width() << "x"
        << p.frame.height() << ", expected at " << expected.x() << "," << expected.y();
    EXPECT_TRUE(area.contains(p.frame)) << p.window.toStdString();
  }
  // The windows the issue names among them, the web options behind their
  // progress window that is never shown.
  for (const char* name : {"TfSettings", "TfSystemAnalizer", "TfBackup", "TfPrintDlg", "TfSendMail", "TfAlbumProp",
                           "TfPageProp", "TfAlbumList", "TfPageList", "TfOrderSelect", "TfAlbumImageList", "TfBrowser",
                           "TfHTMLProperty", "TfAbout"})
    EXPECT_TRUE(seen.contains(name)) << name << " not opened; opened: " << seen.join(", ").toStdString();
  SetAlbumCheckList(nullptr);
}

struct WindowsTheMenusReach : ::testing::TestWithParam<QSize> {};

TEST_P(WindowsTheMenusReach, OpenCentredOnTheMainWindow) {
  const TScreenRun run = RunTestOnScreen("LaunchersTest.OnScreenChildWindowsOpenCentredOnTheMainWindow", GetParam(),
                                         {{"PV_LAUNCHERS_ON_SCREEN", "1"}});
  EXPECT_TRUE(run.Passed) << run.Output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsTheMenusReach, ::testing::Values(QSize(1366, 768), QSize(1920, 1080)));

}  // namespace

TEST_F(LaunchersTest, EveryCommandWithoutABodyBelongsToAWindowStillToCome) {
  // The commands whose windows other parts of the program bring.
  const QSet<QString> toCome = {
      "actAlbum_New",        "actAlbum_Remove",    "actAlbum_PageOrder",    "actPage_New",
      "actPage_Append",      "actPage_Insert",     "actPage_Remove",        "actPage_Previous",
      "actPage_Next",        "actPage_MoveTo",     "actImage_New",          "actImage_AddFolder",
      "actImage_Twain",      "actImage_ChangeImage", "actImage_NewImages",  "actPage_ReorganizeImages",
      "actAlbum_ImageList",  "actTool_Browser",    "actTool_ExportWebSite"};
  for (const TMainActionDef& d : MainActionTable()) {
    if (d.Header || d.Execute) continue;
    EXPECT_TRUE(toCome.contains(QString::fromLatin1(d.Name))) << d.Name << " has no body";
  }
  for (TMainAction id : {maMaintenance, maHelp_File, maHelp_WebSite, maHelp_Faq, maHelp_ReportProblem,
                         maFile_Settings, maFile_Exit, maTool_Backup, maTool_FullScreen, maTool_SlideShow,
                         maPage_Print, maImage_Print, maPage_MailPage, maImage_MailImage, maImage_ModImg,
                         maHelp_About})
    EXPECT_NE(MainActionDef(id).Execute, nullptr) << MainActionDef(id).Name;
}

TEST_F(LaunchersTest, EachCommandOpensItsWindow) {
  struct Case {
    TMainAction id;
    QStringList windows;
  };
  const Case cases[] = {
      {maFile_Settings, {"TfSettings"}},
      {maMaintenance, {"TfSystemAnalizer"}},
      {maTool_Backup, {"TfBackup"}},
      {maHelp_About, {"TfAbout"}},
      {maPage_Print, {"TfPrintDlg"}},
      {maPage_MailPage, {"TfKnowMsg", "TfSendMail"}},  // the page-mail tip comes first
      {maTool_FullScreen, {"TfPreviewImage"}},
      {maTool_SlideShow, {"TfKnowMsg", "TfPreviewImage"}},  // the slide-show tip
  };
  for (const Case& c : cases) {
    const QStringList shown = Run(c.id);
    // Tips are shown once: compare the windows that are not tips when the list differs.
    EXPECT_EQ(shown.mid(shown.size() - 1), c.windows.mid(c.windows.size() - 1)) << MainActionDef(c.id).Name;
  }
  // The picture commands work on the active picture.
  ASSERT_FALSE(w->ImgList.isEmpty());
  w->Image_GetControl(w->ImgList.first());
  for (const Case& c : {Case{maImage_Print, {"TfPrintDlg"}}, Case{maImage_MailImage, {"TfSendMail"}}}) {
    const QStringList shown = Run(c.id);
    EXPECT_EQ(shown.mid(shown.size() - 1), c.windows) << MainActionDef(c.id).Name;
  }
  w->Image_GetControl(w->ImgList.first());
  EXPECT_FALSE(Run(maImage_ModImg).isEmpty()) << "the picture editor";

  EXPECT_TRUE(env.ui.messages.isEmpty()) << env.ui.messages.join("\n").toStdString();

  // Exit asks first; confirmed, the window closes.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  w->show();
  Run(maFile_Exit);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(LaunchersTest, HelpCommandsOpenOnlyWebAddresses) {
  const struct {
    TMainAction id;
    int key;
  } help[] = {{maHelp_File, 700}, {maHelp_WebSite, 701}, {maHelp_Faq, 704}, {maHelp_ReportProblem, 707}};
  for (const auto& h : help) {
    Run(h.id);
    EXPECT_EQ(env.ui.opened, QStringList{gQivLang.Text(h.key) + "?v=2007b"}) << MainActionDef(h.id).Name;
    EXPECT_TRUE(env.ui.opened.value(0).startsWith("https://"));
  }
  SetDictionaryText(700, "http://example.org/help");
  Run(maHelp_File);
  EXPECT_EQ(env.ui.opened, QStringList{"http://example.org/help?v=2007b"});
  // A dictionary that names a file, a program or nothing opens nothing.
  for (const QString& text : {QString("file:///etc/passwd"), QString("/usr/bin/xterm"),
                              QString("javascript:alert(1)"), QString("https://"), QString()}) {
    SetDictionaryText(700, text);
    Run(maHelp_File);
    EXPECT_TRUE(env.ui.opened.isEmpty()) << text.toStdString();
  }
}

// A desktop on which no browser starts.
class TNoBrowserUi : public TRecordingUi {
 public:
  bool OpenDocument(const QString& f) override {
    opened << f;
    return false;
  }
};

TEST_F(LaunchersTest, HelpNamesTheAddressWhenNoBrowserStarts) {
  QStringList warnings;
  env.ui.answer = [&](QDialog* d) {
    // Read as the user reads it: the joiners that keep the address on one
    // line are not seen.
    if (auto* box = qobject_cast<TfKnowMsg*>(d)) warnings << box->lblWarning->text().remove(QChar(0x2060));
    return int(mrOk);
  };
  Run(maHelp_File);
  EXPECT_TRUE(warnings.isEmpty()) << "a browser started: nothing to say";
  TNoBrowserUi ui;
  ui.answer = env.ui.answer;
  seams::SetUi(&ui);
  Run(maHelp_File);
  EXPECT_EQ(ui.opened.size(), 1);
  const QString address = gQivLang.Text(700) + "?v=2007b";
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(address)) << warnings[0].toStdString();

  // The launcher started, and tells seconds later that no browser took the
  // address: the same warning, once, and only for that address.
  seams::SetUi(&env.ui);
  emit seams::Launches().Finished(address, true);  // the first launch above
  warnings.clear();
  Run(maHelp_File);
  emit seams::Launches().Finished("https://elsewhere.example.org/", false);
  EXPECT_TRUE(warnings.isEmpty());
  emit seams::Launches().Finished(address, false);
  emit seams::Launches().Finished(address, false);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(address));
  // A browser that took it: nothing to say.
  Run(maHelp_File);
  emit seams::Launches().Finished(address, true);
  emit seams::Launches().Finished(address, false);
  EXPECT_EQ(warnings.size(), 1);
}

namespace {
// A browser the desktop's launcher started and that outlives the program:
// xdg-open first on PATH, which leaves a child behind and stays itself. It
// writes both numbers once both run; both are killed at the end.
struct TLingeringBrowser {
  QTemporaryDir dir;
  QByteArray oldPath = qgetenv("PATH");
  TLingeringBrowser() {
    WriteProgram(dir.path() + "/xdg-open",
                 "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nsleep 600 &\necho $! $$ > \"$d/pids.tmp\"\n"
                 "mv \"$d/pids.tmp\" \"$d/pids\"\nexec sleep 600\n");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
  }
  ~TLingeringBrowser() {
    Kill();
    qputenv("PATH", oldPath);
  }
  void Kill() {
    for (qint64 pid : pids()) ::kill(pid_t(pid), SIGKILL);
  }
  QList<qint64> pids() const {
    QList<qint64> out;
    for (const QString& n : ReadTextFile(dir.path() + "/pids").split(' ', Qt::SkipEmptyParts)) out << n.toLongLong();
    return out;
  }
};

// What the descriptors of a process point at, by number.
QMap<int, QString> OpenFiles(const QString& AProcess) {
  QMap<int, QString> out;
  const QString folder = "/proc/" + AProcess + "/fd";
  for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::System))
    out.insert(n.toInt(), QFile::symLinkTarget(folder + "/" + n));
  return out;
}

// The desktop's own launcher behind the seam; the windows as recorded.
class TRealLauncherUi : public TRecordingUi {
 public:
  bool OpenDocument(const QString& f) override { return TUiSeam::OpenDocument(f); }
};
}  // namespace

// Help opened with F1 starts a browser that stays after the user quits:
// it holds none of the program's files, and the catalogue opens again while
// it runs.
TEST_F(LaunchersTest, ABrowserStartedByHelpLetsTheCatalogueOpenAgain) {
  TLingeringBrowser browser;
  TRealLauncherUi ui;
  ui.answer = env.ui.answer;
  seams::SetUi(&ui);
  w->show();
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_F1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.pids().size() == 2; }, int(TestTimeLimit(20000))))
      << "the launcher did not start";
  QSet<QString> ours;
  for (const QString& f : OpenFiles("self")) ours << f;
  ASSERT_TRUE(ours.contains(QFileInfo(gDatabasePath).canonicalFilePath()));
  for (qint64 pid : browser.pids()) {
    const QMap<int, QString> files = OpenFiles(QString::number(pid));
    EXPECT_FALSE(files.isEmpty()) << pid << " not seen";
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      EXPECT_FALSE(it.key() > 2 && ours.contains(*it)) << pid << " holds " << it.key() << ": " << it->toStdString();
  }
  // The user quits; the browser stays; the next start opens the catalogue.
  w.reset();
  dm.reset();
  try {
    dm = std::make_unique<TDM>();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // The launcher's end is told within this test, not in a later one.
  QSignalSpy ended(&seams::Launches(), &TDesktopLaunches::Finished);
  browser.Kill();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, int(TestTimeLimit(20000))));
}
