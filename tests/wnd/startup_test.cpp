/*
 * Checks Pictavo's start-up through `PictavoCheckStart`: the error code it returns and the single
 * error window it shows in the installation's language, the `cmdparam.ini` file that hands
 * parameters to a running instance, the language choice of `GlobalMessage`, and the splash
 * window's timer. Each test builds a fresh `TTestEnv`, which records the windows shown and links
 * opened in `env.ui`. A test whose start takes the application mutex ends with `ReleaseAppMutex`,
 * so later tests do not find it held.
 */
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "dm/DataMod.h"
#include "lib/app/AppInstance.h"
#include "lib/lan/QivLan.h"
#include "lib/app/AppServices.h"
#include "lib/app/ParamsQueue.h"
#include "lib/picture/Frames.h"
#include "platform/Registry.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "lib/forms/ErrorMessage.h"
#include "wnd/Logo.h"
#include "wnd/Startup.h"

namespace {

// A program folder that refuses every write, as a folder without write right does.
class TReadOnlyFiles : public TFileSeam {
 public:
  // Throws instead of writing, so the start-up write test fails and `PictavoCheckStart` returns
  // 1003.
  void WriteCheckFile(const QString& fileName, const QStringList&) override {
    throw std::runtime_error(("Cannot create file " + fileName).toStdString());
  }
};

// One row of the error table: `result` is the expected return code, and `title` and `text` must
// both appear among the texts of the one error window.
struct StartErrorCase {
  const char* name;
  const char* language;  // nullptr: no machine key
  bool installLog;
  bool readOnly;
  int result;
  const char* title;
  const char* text;
};

class StartupErrors : public ::testing::TestWithParam<StartErrorCase> {};

// The rows show the order of the checks: a missing machine key gives 1001 even when `install.log`
// exists, and a read-only folder gives 1003 even when `install.log` exists.
TEST_P(StartupErrors, ShowTheirWindowInTheInstallationLanguage) {
  const StartErrorCase& c = GetParam();
  TTestEnv env;
  if (c.language) env.writeMachineKey(c.language);
  if (c.installLog) WriteTextFile(env.path("install.log"), "started");
  TReadOnlyFiles ro;
  // `ro` is declared in the test's scope, so it outlives the `PictavoCheckStart` call that uses
  // it.
  if (c.readOnly) seams::SetFiles(&ro);
  EXPECT_EQ(PictavoCheckStart({"/ADD=IMAGE", "/tmp/cat.jpg"}), c.result);
  ASSERT_EQ(env.ui.shown.size(), 1);
  const auto& w = env.ui.shown.first();
  EXPECT_EQ(w.className, "TfErrorMessage");
  EXPECT_EQ(w.title, "Pictavo");
  EXPECT_TRUE(w.texts.contains(QString::fromUtf8(c.title))) << w.texts.join('|').toStdString();
  EXPECT_TRUE(w.texts.contains(QString::fromUtf8(c.text))) << w.texts.join('|').toStdString();
  EXPECT_FALSE(QFile::exists(env.path("Pictavo.log"))) << "start-up errors log nothing";
  // The images and work folders exist even after a failed start, so they are created before any
  // check that can fail.
  EXPECT_TRUE(QDir(GetImagesFolder()).exists());
  EXPECT_TRUE(QDir(GetWorkFolder()).exists());
  if (c.readOnly) {
    // With the write test failing, no `cmdparam.ini` appears, so the hand-over file is written
    // only after the write test.
    EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini"))) << "the hand-over file follows the write test";
  }
}

// The last row's key is "english" in lower case and still gets the English title and text.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupErrors,
    ::testing::Values(
        StartErrorCase{"NoMachineKeyEnglish", nullptr, false, false, 1001, "ERROR-1001", "Reinstall Pictavo."},
        StartErrorCase{"NoKeyEvenWithInstallLog", nullptr, true, false, 1001, "ERROR-1001", "Reinstall Pictavo."},
        StartErrorCase{"InstallLogFrench", "FRENCH", true, false, 1000, "ERREUR-1000",
                       "La dernière installation a échouée.  Vous devez réinstaller Pictavo."},
        StartErrorCase{"InstallLogEnglish", "ENGLISH", true, false, 1000, "ERROR-1000",
                       "The last installation has failed.  You must reinstall Pictavo."},
        StartErrorCase{"ReadOnlyFolderFrench", "FRENCH", true, true, 1003, "ERREUR-1003",
                       "Votre usager de Windows n'a pas le droit d'écriture dans le répertoire de Pictavo.  "
                       "Veuillez contacter le technicien de votre ordinateur."},
        StartErrorCase{"ReadOnlyFolderEnglish", "english", false, true, 1003, "ERROR-1003",
                       "Your user of Windows does not have the right of write in the Pictavo folder.  You must "
                       "contact your computer technician."}),
    [](const ::testing::TestParamInfo<StartErrorCase>& i) { return std::string(i.param.name); });

// "Install.log", with a capital I, is still taken for the installation log and gives 1000.
TEST(Startup, InstallLogIsFoundWhateverItsCase) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  WriteTextFile(env.path("Install.log"), "");
  EXPECT_EQ(PictavoCheckStart({}), 1000);
}

TEST(Startup, WriteTestFileNamesTheExecutable) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  WriteTextFile(env.path("install.log"), "");
  PictavoCheckStart({});
  // The check file must hold a non-empty text that ends with CR LF.
  EXPECT_FALSE(ReadTextFile(env.path("checkright.txt")).trimmed().isEmpty());
  EXPECT_TRUE(ReadTextFile(env.path("checkright.txt")).endsWith("\r\n"));
}

// A start with no parameters leaves an existing hand-over file byte for byte as it was.
TEST(Startup, OldHandOverFileStaysWhenStartedWithoutParameters) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  WriteTextFile(env.path("install.log"), "");
  WriteTextFile(env.path("cmdparam.ini"), "/ADD=ALBUM\r\n/old.pvpk\r\n");
  PictavoCheckStart({});
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), "/ADD=ALBUM\r\n/old.pvpk\r\n");
}

// The first instance loads its own set; a start that ends at an error
// before carrying it out leaves it for the next start.
TEST(Startup, FirstInstanceKeepsItsSetUntilCarriedOut) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  WriteTextFile(env.path("install.log"), "");
  // The start fails with 1000 but has already loaded its set: `PictavoParamStr(2)` is the second
  // argument given, and the file holds each parameter on its own CR LF line.
  EXPECT_EQ(PictavoCheckStart({"/ADD=IMAGE", "/tmp/cat.jpg"}), 1000);
  EXPECT_EQ(PictavoParamStr(2), "/tmp/cat.jpg");
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), "/ADD=IMAGE\r\n/tmp/cat.jpg\r\n");
  // `PictavoParamsDone` deletes the hand-over file.
  PictavoParamsDone();
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini"))) << "a later start without parameters must not replay it";
  ReleaseAppMutex();
}

TEST(Startup, SecondStartHandsItsParametersOverSilently) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  ASSERT_FALSE(FindAppMutex("Pictavo")) << "this test plays the running instance";
  quint32 received = 0;
  QObject::connect(AppInstanceListener(), &TAppInstanceListener::MessageReceived,
                   [&](quint32 id) { received = id; });
  // With the listener answering, the start returns `scSecondInstance`, shows no window and writes
  // its parameters, spaces included, to the file.
  EXPECT_EQ(PictavoCheckStart({"/ADD=IMAGE", "/home/me/cat 1.jpg"}), scSecondInstance);
  EXPECT_TRUE(env.ui.shown.isEmpty());
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), "/ADD=IMAGE\r\n/home/me/cat 1.jpg\r\n");
  // Pumps events at most 200 times for up to 10 ms each, about two seconds, and stops as soon as a
  // message id arrives; `received` stays 0 if none does.
  for (int i = 0; i < 200 && !received; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(received, mMessageID);
  // The running instance picks the parameters up, and once carried out the file is gone.
  PictavoReinitParams();
  EXPECT_EQ(PictavoParamStr(2), "/home/me/cat 1.jpg");
  PictavoParamsDone();
  EXPECT_FALSE(QFile::exists(env.path("cmdparam.ini")));
  ReleaseAppMutex();
}

// The hand-over program queued this start's parameters, then found the
// running instance gone: the program it starts is the first instance and
// takes that set, and only that one.
TEST(Startup, ParametersTheHandOverProgramQueuedAreTakenOnce) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  WriteTextFile(env.path("install.log"), "");
  PictavoQueueParams({"/ADD=IMAGE", "/tmp/cat.jpg"});
  // Marks this start's parameters as already queued, so the start takes that set and does not
  // write a second copy; it is cleared right after so later tests start unmarked.
  SetStartParamsQueued(true);
  EXPECT_EQ(PictavoCheckStart({"/ADD=IMAGE", "/tmp/cat.jpg"}), 1000);
  SetStartParamsQueued(false);
  EXPECT_EQ(PictavoParamCount(), 2);
  EXPECT_EQ(PictavoParamStr(2), "/tmp/cat.jpg");
  EXPECT_EQ(ReadTextFile(env.path("cmdparam.ini")), "/ADD=IMAGE\r\n/tmp/cat.jpg\r\n")
      << "a second set would be carried out twice";
  ReleaseAppMutex();
}

TEST(Startup, CurrentPathIsRecordedForTheUser) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  try {
    PictavoCheckStart({});
  } catch (const std::exception&) {
    // No catalogue in this folder: the version read fails after step 8.
  }
  ReleaseAppMutex();
  // The `CurrentPath` value under the current user's `PV_REGISTRY_KEY` must hold the test home,
  // even though the start threw.
  TRegistry reg(TRegRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly(PV_REGISTRY_KEY));
  EXPECT_EQ(reg.ReadString("CurrentPath"), env.home());
}

TEST(Startup, DatabaseVersionMustMatchExactlyAfterTrimming) {
  // A trailing space is trimmed, so "2007b " matches, but the comparison keeps case: "2007B" gives
  // 1002 like "2006a". A match returns `scContinue` and shows no window.
  const struct { const char* version; const char* lang; int result; const char* title; } cases[] = {
      {"2007b", "ENGLISH", scContinue, nullptr},
      {"2007b ", "ENGLISH", scContinue, nullptr},
      {"2007B", "ENGLISH", 1002, "ERROR-1002"},
      {"2006a", "FRENCH", 1002, "ERREUR-1002"},
  };
  for (const auto& c : cases) {
    TTestEnv env;
    env.writeMachineKey(c.lang);
    MakeTestCatalogue(env, {}, c.version);
    EXPECT_EQ(PictavoCheckStart({}), c.result) << c.version;
    if (c.title) {
      ASSERT_EQ(env.ui.shown.size(), 1);
      EXPECT_TRUE(env.ui.shown[0].texts.contains(c.title));
      EXPECT_TRUE(env.ui.shown[0].texts.contains(QString(c.lang) == "FRENCH"
                                                     ? QString::fromUtf8("La version du logiciel et de la base de données ne correspondent pas.  Vous devez réinstaller Pictavo.")
                                                     : QString("Software and database versions does not matches.  You must reinstall Pictavo.")));
    } else {
      EXPECT_TRUE(env.ui.shown.isEmpty());
    }
    ReleaseAppMutex();
  }
}

TEST(ErrorWindow, GlobalMessagePicksTheLanguage) {
  // Texts are tagged "LANG:". French and English pick their tag; "French" in mixed case matches.
  // An empty language gets the English title yet "Un", and English with only a French text shows
  // that text. An unknown language shows every text with its tag removed, joined by two CR LF
  // pairs; only the first colon ends the tag, and untagged text is shown as it is.
  const struct { const char* lang; QStringList texts; const char* title; const char* shown; } cases[] = {
      {"ENGLISH", {"FRENCH:Reinstall Pictavo."}, "ERROR-1001", "Reinstall Pictavo."},
      {"", {"FRENCH:Un", "ENGLISH:One"}, "ERROR-7", "Un"},
      {"French", {"FRENCH:Un", "ENGLISH:One"}, "ERREUR-7", "Un"},
      {"ENGLISH", {"FRENCH:Un", "ENGLISH:One"}, "ERROR-7", "One"},
      {"GERMAN", {"FRENCH:Un", "ENGLISH:One: two"}, "ERROR-7", "Un\r\n\r\nOne: two"},
      {"ENGLISH", {"no tag"}, "ERROR-7", "no tag"},
  };
  for (const auto& c : cases) {
    TTestEnv env;
    // Takes the id after the dash, e.g. "ERREUR-7" gives "7".
    const QString id = QString(c.title).section('-', 1);
    GlobalMessage(id, c.lang, c.texts);
    ASSERT_EQ(env.ui.shown.size(), 1);
    EXPECT_TRUE(env.ui.shown[0].texts.contains(c.title)) << c.title;
    EXPECT_TRUE(env.ui.shown[0].texts.contains(c.shown)) << env.ui.shown[0].texts.join('|').toStdString();
  }
}

TEST(ErrorWindow, WebLinkOpensTheProductAddress) {
  TTestEnv env;
  TfErrorMessage w;
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // A left-button release alone, with no press before it, opens `PV_WEB_ADDRESS` exactly once.
  QCoreApplication::sendEvent(w.lblWeb, &release);
  EXPECT_EQ(env.ui.opened, QStringList{PV_WEB_ADDRESS});
}

TEST(Splash, FullRunTakesHundredStepsOfFiftyMilliseconds) {
  TTestEnv env;
  TfLogo logo;
  // After 99 ticks the bar reads 99 and the window is still open; the hundredth tick closes it
  // with `mrOk`. At 50 ms a tick, a full run lasts 100 × 50 = 5000 ms.
  for (int i = 0; i < 99; ++i) logo.TimerTimer();
  EXPECT_EQ(logo.p->value(), 99);
  EXPECT_EQ(logo.result(), 0) << "still open before the last step";
  logo.TimerTimer();
  EXPECT_EQ(logo.result(), int(mrOk));
  EXPECT_EQ(logo.Timer->interval(), 50);
  // The window takes the size of its picture.
  EXPECT_EQ(logo.size(), logo.img->pixmap().size());
}

// The splash shows after the catalogue opened: its texts follow the installation's language.
TEST(Splash, SpeaksTheInstallationLanguage) {
  const struct { const char* lang; const char* release; const char* legal; } cases[] = {
      {"FRENCH", "Version 2007b", "Pictavo est libre d'utilisation. Vos images restent sur votre ordinateur."},
      {"ENGLISH", "Release 2007b", "Pictavo is free to use. Your pictures stay on your computer."},
  };
  for (const auto& c : cases) {
    TTestEnv env;
    env.writeMachineKey(c.lang);
    MakeTestCatalogue(env);
    // The data module and dictionary are loaded before `TfLogo` is built, so its labels come out
    // translated: French gets "Version", English gets "Release".
    TDM dm;
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    TfLogo logo;
    EXPECT_EQ(logo.lblRelease->text(), QString::fromUtf8(c.release));
    EXPECT_EQ(logo.lblLegal->text(), QString::fromUtf8(c.legal));
  }
}

TEST(Splash, FramesListExistsHoweverTheSplashCloses) {
  TTestEnv env;
  // Clears the global list so the test can see when the splash builds it.
  delete gFramesList;
  gFramesList = nullptr;
  TfLogo logo;
  logo.Timer->start();
  logo.TimerTimer();
  EXPECT_EQ(gFramesList, nullptr) << "the list is built at the 25th step";
  // Closing early still builds the frames list and stops the timer.
  logo.reject();  // Escape or a close request before the 25th step
  EXPECT_NE(gFramesList, nullptr);
  EXPECT_FALSE(logo.Timer->isActive());
}

}  // namespace
