// The work that waits until the main window is on screen, the command line
// ("/ADD=ALBUM package", "/ADD=IMAGE picture") and its hand-over by a later
// start of the program.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/ParamsQueue.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/HandOver.h"
#include "wnd/Main.h"
#include "wnd/Startup.h"
#include "wnd/pictures/Explorer.h"
#include "wnd/album/AlbumPackage.h"

namespace {

const QString kAddAlbum = QStringLiteral("/ADD=ALBUM");
const QString kAddImage = QStringLiteral("/ADD=IMAGE");

const QString kDocSection = QStringLiteral("DOC");
const QString kTutorialShown = QStringLiteral("TutorialShown");
constexpr int kTutorialAddressText = 795;  // dict: 795

const QString kEmptyLine = QStringLiteral("\r\n\r\n");

// The first run after the window shows, and each try again while the
// command line must wait.
constexpr int kParamsWaitMs = 200;

// A tip that shows every so many starts; its counter is kept under the tip
// key followed by "CNT" beside the silenced tips.
struct TStartTip {
  int TipKey;
  int Every;
  int Texts[3];
  // Between the second and the third text.
  const char* SecondJoin;
};
// dict: 1241 1242 1243 1441 1442 1443 1447 1448 1449
const TStartTip kStartTips[] = {
    {19, 20, {1241, 1242, 1243}, "\r\n\r\n"},
    {24, 13, {1441, 1442, 1443}, " "},
    {25, 15, {1447, 1448, 1449}, " "},
};

// The hourglass while a picture is added; normal again on every way out.
struct THourglass {
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
};

void Refuse(const QString& AText, int AKey) { ShowTips(TYPE_MSG_WARNING, AText, AKey, false); }

}  // namespace

void TfMain::timParamsTimer() {
  timParams->stop();
  // Once a quit has begun nothing starts any more: what waits stays in the
  // hand-over file for the next start.
  if (Quitting()) return;
  // A hand-over runs at once; any wait below is the usual one.
  timParams->setInterval(kParamsWaitMs);
  // A command handed over while a dialog or a pop-up menu is open, while a
  // command runs or while long work keeps the commands off would change the
  // catalogue under that work (or the page under the menu), and one given
  // before the window is on screen has nowhere to go: everything here waits
  // until it can run, and nothing is dropped meanwhile.
  if (IsLockCommand() || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
      !FEnabledMenus || FLockedButton || FControlDisabled || FCommandsRunning > 0) {
    timParams->start();
    return;
  }

  // Created only when missing: a hand-over passes here again. The window
  // comes at this turn, its tree at the next ones and the rest below at a
  // later one, so that no turn of the loop holds the window up for long.
  if (actView_VisibleExplorer->isChecked() && !FExplorer) {
    CreateExplorer(true);
    timParams->start(0);
    return;
  }

  // The command leaves the hand-over file once it has run, even when it
  // failed (its message was shown); the next is taken only then, so none
  // overtakes another and none is dropped.
  struct TNext {
    TfMain* m;
    ~TNext() {
      SetHandOverPending(false);
      try {
        PictavoParamsDone();
        TakeHandOver(*m);
      } catch (const std::exception& e) {
        LogAppend(QString::fromUtf8(e.what()));
      }
    }
  } next{this};

  TIniFile ini(GetSettingsFile());
  if (!ini.ReadBool(kDocSection, kTutorialShown, false)) {
    const QString address =
        delphi::Trim(gQivLang.Text(kTutorialAddressText)) + QStringLiteral("?v=") + PV_SOFT_VERSION;
    // The address is dictionary content: only a web address goes to the
    // desktop, never a file or a program.
    if (fu_IsWebAddress(address))
      OpenWebAddress(address);
    else
      LogAppend(QStringLiteral("The tutorial address is not a web address: ") + address);
    // Beside the window, as the start counters below.
    ini.WriteStringsBeside(kDocSection, {{kTutorialShown, QStringLiteral("1")}}, this, TIniFile::TellRefusedWrite);
  }

  ShowTipsByCounter();

  if (PictavoParamCount() > 0) {
    PictavoParamsStarting();
    CmdLineProc(false);
  }
}

namespace {
bool mHandOverPending = false;
}  // namespace

bool HandOverPending() { return mHandOverPending; }
void SetHandOverPending(bool APending) { mHandOverPending = APending; }

bool TakeHandOver(TfMain& AMain) {
  if (AMain.Quitting()) return false;
  while (PictavoParamsWaiting()) {
    PictavoReinitParams();
    if (PictavoParamCount() == 0) break;
    const QString command = delphi::UpperCase(PictavoParamStr(1));
    if (command == kAddAlbum || command == kAddImage) {
      mHandOverPending = true;
      // Carried out as soon as the event loop is free again.
      AMain.timParams->start(0);
      return true;
    }
    // Another switch is no command of the running window.
    PictavoParamsDone();
  }
  return false;
}

void TfMain::ShowTipsByCounter() {
  TIniFile ini(GetSettingsFile());
  QList<std::pair<QString, QString>> counters;
  for (const TStartTip& tip : kStartTips) {
    const QString counter = QString::number(tip.TipKey) + QStringLiteral("CNT");
    const int value = ini.ReadInteger(PV_TIPS_SECTION, counter, 1);
    if (value % tip.Every == 0)
      ShowTips(TYPE_MSG_YOUKNOW,
               gQivLang.Text(tip.Texts[0]) + kEmptyLine + gQivLang.Text(tip.Texts[1]) +
                   QString::fromLatin1(tip.SecondJoin) + gQivLang.Text(tip.Texts[2]),
               tip.TipKey, true);
    counters.append({counter, QString::number(value == tip.Every ? 1 : value + 1)});
  }
  // One write for the three counters, synced to the disc on a thread of its
  // own: this runs while the first window is still being drawn, and the
  // command line that follows does not wait for the disc, nor is it dropped
  // when the file cannot be written.
  ini.WriteStringsBeside(PV_TIPS_SECTION, counters, this, TIniFile::TellRefusedWrite);
}

bool TfMain::CmdLineProc(bool pIsTest) {
  if (PictavoParamCount() == 0) return false;
  const QString command = delphi::UpperCase(PictavoParamStr(1));
  const QString file = PictavoParamStr(2);

  if (command == kAddAlbum) {
    if (pIsTest) return true;
    const bool lockView = FLockView;
    // Pictures hidden and commands off while the package is read.
    FLockView = true;
    bool imported = false;
    try {
      imported = ImportAlbum(file, false, true, false, true);
    } catch (...) {
      FLockView = lockView;
      UpdateMenuStates();
      throw;
    }
    // A package refused or taken back leaves the window as it found it: the
    // page shown is still saved (refusing that lost every picture added
    // later in the session).
    if (!imported) {
      FLockView = lockView;
    } else if (FLockView && FPasswordValide) {
      // No album was opened (none chosen, or none with pages): the pass-code
      // check that ends an import did not run and the workspace is as before.
      FLockView = lockView;
    }
    UpdateMenuStates();
    return true;
  }

  if (command == kAddImage) {
    QString refusal;
    if (const int key = AddImageRefusal(refusal))
      Refuse(refusal, key);
    else {
      THourglass hourglass;
      // The explorer counts the page's pictures again, as after the menu's
      // import, even when the import failed half-way.
      try {
        IntegratesImage(file, nullptr);
      } catch (...) {
        if (FExplorer) FExplorer->UpdatePageNode();
        throw;
      }
      if (FExplorer) FExplorer->UpdatePageNode();
    }
  }
  return false;
}

// The window on screen is enough: whether the desktop gives it the focus
// (a window manager that does not focus new windows, a key pressed in
// another window meanwhile) must not decide whether a file the user named is
// carried out.
bool TfMain::IsLockCommand() const { return !isVisible(); }

void TfMain::FormActivate() { FWindowActivated = true; }

bool TfMain::AppMessage(quint32 AMessage) {
  if (AMessage != mMessageID) return false;
  // A window that is closing takes nothing more: the later start's command
  // line waits in the hand-over file for the next start.
  if (Quitting()) return true;
  // The application to the front, the dialog it shows above it when it
  // shows one.
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
    modal->raise();
    modal->activateWindow();
  }
  // A start without parameters only brings the window forward. While a
  // command waits or runs, the sets stay queued in the file: the timer takes
  // the next once that command is over.
  if (!HandOverPending()) TakeHandOver(*this);
  return true;
}
