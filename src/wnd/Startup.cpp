#include "wnd/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <ctime>
#include <memory>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "dm/PendingEdits.h"
#include "lib/app/FileUtils.h"
#include "lib/app/ParamsQueue.h"
#include "lib/app/PendingImages.h"
#include "lib/app/StartSteps.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/ProgramFolder.h"
#include "platform/QuitSignals.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "lib/forms/ErrorMessage.h"
#include "wnd/Logo.h"
#include "wnd/Main.h"
#include "wnd/MainTags.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"
#include "lib/lan/PvCpn.h"
#include "wnd/publish/SendMail.h"

namespace {

// The quit signals of the run under way (none when the checks run alone).
TQuitSignals* mQuitSignals = nullptr;

// A start-up error window waits for the user, and a logout or a closed
// terminal meanwhile must end the program as it does anywhere else: the
// signals main() held (and any the database engine took once it loaded) come
// back to the program before the window opens; one that came meanwhile
// arrives now and closes the window as cancelled.
void LetQuitSignalsIn() {
  if (mQuitSignals) mQuitSignals->Rearm();
}

void StartError(const QString& number, const QString& lang, const QStringList& texts) {
  LetQuitSignalsIn();
  GlobalMessage(number, lang, texts);
}

// Set once SIGTERM, SIGINT or SIGHUP asked the program to end.
bool mQuitRequested = false;

// The program's windows as the user sees them, but once the session is
// ending a modal window is cancelled as its Cancel button would cancel it:
// one open when the signal came, as soon as its loop returns, and one opened
// after it, instead of being shown. An edit takes back what the user has not
// confirmed, a question is answered no, and any row still being appended or
// edited is dropped: the code that opened the window goes on as after a
// cancel, and nothing it then posts or commits carries an unconfirmed row.
class TQuitAwareUi : public TUiSeam {
 public:
  explicit TQuitAwareUi(TUiSeam& AInner) : FInner(AInner) {}

  int ExecModal(QDialog* dlg) override {
    if (!mQuitRequested) {
      const int result = FInner.ExecModal(dlg);
      if (!mQuitRequested) return result;
    }
    // Confirmed just before the signal: the window has saved and closed.
    if (dlg->result() == mrOk && !dlg->isVisible()) return mrOk;
    dlg->reject();
    // A window that refuses its close button (a new page must be saved
    // first) is taken back as its Cancel button takes an edit back.
    if (DM && HasPendingEdits(*DM)) {
      CancelPendingEdits(*DM);
      DM->Rollback();
    }
    if (dlg->isVisible()) dlg->done(mrCancel);
    return dlg->result() == mrOk ? int(mrCancel) : dlg->result();
  }
  void ShowMessage(const QString& text) override {
    if (!mQuitRequested) FInner.ShowMessage(text);
  }
  QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return mQuitRequested ? QString() : FInner.GetOpenFileName(parent, caption, dir, filter);
  }
  QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) override {
    return mQuitRequested ? QStringList() : FInner.GetOpenFileNames(parent, caption, dir, filter);
  }
  QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return mQuitRequested ? QString() : FInner.GetSaveFileName(parent, caption, dir, filter);
  }
  QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override {
    return mQuitRequested ? QString() : FInner.GetExistingDirectory(parent, caption, dir);
  }
  bool ChooseColor(QWidget* parent, QColor& color) override {
    return !mQuitRequested && FInner.ChooseColor(parent, color);
  }
  QString PromptPassCode(QWidget* parent, const QString& caption, const QString& prompt, bool* ok) override {
    if (!mQuitRequested) return FInner.PromptPassCode(parent, caption, prompt, ok);
    if (ok) *ok = false;
    return QString();
  }
  bool OpenDocument(const QString& fileOrUrl) override {
    return !mQuitRequested && FInner.OpenDocument(fileOrUrl);
  }

 private:
  TUiSeam& FInner;
};

// The start-up and quit benches launch the installed program and follow it
// through its standard error, as no display is there to watch:
// PICTAVO_BENCH_START=1 makes the start-up album chooser open the album it
// shows first, as its Open button does, and tells "Pictavo: main window
// ready" once the main window is on screen with its explorer built, then
// "Pictavo: longest wait N ms", the longest the event loop was kept waiting
// in the first five seconds after the main window showed, with the most
// processor time the window's thread spent between two turns (a wait far
// longer than its processor time is the thread waiting for a processor);
// PICTAVO_BENCH_OPEN_LIST=1 then opens the album's picture list and tells
// "Pictavo: list opened"; PICTAVO_BENCH_TURNS=1 presses PageDown three times
// and PageUp three times, all queued at once as a fast hand queues them, and
// tells "Pictavo: turns pressed"; PICTAVO_BENCH_MAIL=1 opens the mail of the
// page, gives it a recipient, presses Send (a pass code asked for is
// given) and tells "Pictavo: mail sent". The program then runs until it is
// told to end.
class TBenchDrive : public TUiSeam {
 public:
  explicit TBenchDrive(TUiSeam& AInner) : FInner(AInner) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(2);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
  }
  static bool Wanted() { return qEnvironmentVariableIsSet("PICTAVO_BENCH_START"); }

  // From the main window's show on.
  void Start(TfMain* AMain) {
    FMain = AMain;
    FSinceShown.start();
    FGap.start();
    FTurnCpu = ThreadCpuMs();
    FTimer.start();
  }

  int ExecModal(QDialog* dlg) override {
    if (auto* mail = qobject_cast<TfSendMail*>(dlg); mail && !FMailSent) {
      FMailSent = true;
      mail->cboTo->setEditText(QStringLiteral("bench@example.org"));
      QTimer::singleShot(0, mail, [mail] {
        Tell("mail sent");
        mail->btnSend->click();
      });
    }
    auto* chooser = qobject_cast<TfAlbumListOpenApp*>(dlg);
    if (!chooser || FChooserAnswered) return FInner.ExecModal(dlg);
    FChooserAnswered = true;
    chooser->btnOpenClick();
    return chooser->result();
  }
  void ShowMessage(const QString& text) override { FInner.ShowMessage(text); }
  QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return FInner.GetOpenFileName(parent, caption, dir, filter);
  }
  QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) override {
    return FInner.GetOpenFileNames(parent, caption, dir, filter);
  }
  QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return FInner.GetSaveFileName(parent, caption, dir, filter);
  }
  QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override {
    return FInner.GetExistingDirectory(parent, caption, dir);
  }
  bool ChooseColor(QWidget* parent, QColor& color) override { return FInner.ChooseColor(parent, color); }
  QString PromptPassCode(QWidget* parent, const QString& caption, const QString& prompt, bool* ok) override {
    if (FMailSent) {
      if (ok) *ok = true;
      return QStringLiteral("bench");
    }
    return FInner.PromptPassCode(parent, caption, prompt, ok);
  }
  bool OpenDocument(const QString& fileOrUrl) override { return FInner.OpenDocument(fileOrUrl); }

 private:
  static void Tell(const QByteArray& ALine) {
    std::fputs(("Pictavo: " + ALine + "\n").constData(), stderr);
    std::fflush(stderr);
  }
  // The processor time the calling thread has used, in ms.
  static double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  void Turn() {
    const double gap = double(FGap.nsecsElapsed()) / 1e6;
    FGap.restart();
    const double cpuNow = ThreadCpuMs(), cpu = cpuNow - FTurnCpu;
    FTurnCpu = cpuNow;
    if (FProbing) {
      FLongest = std::max(FLongest, gap);
      FMostCpu = std::max(FMostCpu, cpu);
      if (gap > kNotedMs)
        FNoted += " " + QByteArray::number(gap, 'f', 0) + "/" + QByteArray::number(cpu, 'f', 0) + "@" +
                  QByteArray::number(FSinceShown.elapsed() - gap, 'f', 0);
      if (FSinceShown.elapsed() >= kProbeMs) {
        FProbing = false;
        Tell("longest wait " + QByteArray::number(FLongest, 'f', 1) + " ms, most processor time between turns " +
             QByteArray::number(FMostCpu, 'f', 1) + " ms (waits over " + QByteArray::number(kNotedMs) +
             " ms, ms/processor ms@since shown:" + FNoted + ")");
      }
    }
    if (!FReady && FMain && FMain->FExplorer && FMain->FExplorer->Builded() && FMain->FExplorer->isVisible()) {
      // Told at the next turn, once what the tree showed has painted.
      if (!FBuiltSeen) {
        FBuiltSeen = true;
      } else {
        FReady = true;
        Tell("main window ready");
        if (qEnvironmentVariableIsSet("PICTAVO_BENCH_OPEN_LIST")) {
          QTimer::singleShot(0, FMain, [] { Tell("list opened"); });
          QTimer::singleShot(0, FMain, [main = FMain] { main->RunAction(maAlbum_ImageList); });
        }
        if (qEnvironmentVariableIsSet("PICTAVO_BENCH_TURNS")) {
          for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp,
                                    Qt::Key_PageUp, Qt::Key_PageUp}) {
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : FMain;
            QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
          }
          Tell("turns pressed");
        }
        if (qEnvironmentVariableIsSet("PICTAVO_BENCH_MAIL"))
          QTimer::singleShot(0, FMain, [main = FMain] { main->RunAction(maPage_MailPage); });
      }
    }
    if (!FProbing && FReady) FTimer.stop();
  }

  static constexpr int kProbeMs = 5000, kNotedMs = 25;
  QByteArray FNoted;
  TUiSeam& FInner;
  TfMain* FMain = nullptr;
  QTimer FTimer;
  QElapsedTimer FSinceShown, FGap;
  double FLongest = 0, FMostCpu = 0, FTurnCpu = 0;
  bool FProbing = true, FReady = false, FBuiltSeen = false, FChooserAnswered = false, FMailSent = false;
};

}  // namespace

void CatalogueOpenError(const QString& ALang, const QString& AFileName, const QString& ADetail) {
  const QString file = QDir::toNativeSeparators(AFileName);
  QStringList texts;
  if (!QFileInfo::exists(AFileName)) {
    texts << QStringLiteral("FRENCH:Pictavo ne trouve pas son catalogue, le fichier « %1 ».\r\n\r\n"
                            "Restaurez ce fichier depuis votre dernière sauvegarde, ou réinstallez Pictavo.")
                 .arg(file)
          << QStringLiteral("ENGLISH:Pictavo cannot find its catalogue, the file \"%1\".\r\n\r\n"
                            "Restore this file from your last backup, or reinstall Pictavo.")
                 .arg(file);
  } else {
    texts << QStringLiteral("FRENCH:Pictavo ne peut pas ouvrir son catalogue, le fichier « %1 » : il est "
                            "endommagé ou utilisé par un autre programme.\r\n\r\nFermez le programme qui "
                            "l'utilise et relancez Pictavo. S'il est endommagé, restaurez-le depuis votre "
                            "dernière sauvegarde, ou réinstallez Pictavo.")
                 .arg(file)
          << QStringLiteral("ENGLISH:Pictavo cannot open its catalogue, the file \"%1\": it is damaged or in "
                            "use by another program.\r\n\r\nClose the program that uses it and start Pictavo "
                            "again. If it is damaged, restore it from your last backup, or reinstall Pictavo.")
                 .arg(file);
  }
  LetQuitSignalsIn();
  GlobalMessage(QString::number(PV_START_CATALOGUE_ERROR), ALang, texts, ADetail);
}

namespace {

// The picture files a run that was killed left under their pending names:
// only the catalogue tells a saved picture from an unsaved one, so while it
// cannot be read every file stays for a later start.
void SettleLeftoverPictureFiles(TDM& ADM) {
  try {
    const TLeftoverPendingImages settled =
        SettleLeftoverPendingImages([&ADM](const QString& AName) { return ImageFileInUse(ADM, AName); });
    if (settled.Finished > 0)
      LogAppend(QStringLiteral("Saved picture files named: ") + QString::number(settled.Finished));
    if (settled.Removed > 0)
      LogAppend(QStringLiteral("Unsaved picture files removed: ") + QString::number(settled.Removed));
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
}

}  // namespace

int PictavoCheckStart(const QStringList& AParams, QString* ALang) {
  // 1 to 5. The folders, the machine key, the write test, the parameters.
  QString lLang;
  const int first = PictavoFirstSteps(AParams, &lLang);
  if (ALang) *ALang = lLang;
  if (first == 1001) {
    StartError(QStringLiteral("1001"), QStringLiteral("ENGLISH"), {QStringLiteral("FRENCH:Reinstall Pictavo.")});
    return 1001;
  }
  if (first == 1003) {
    StartError(QStringLiteral("1003"), lLang,
               {QStringLiteral("FRENCH:Votre usager de Windows n'a pas le droit d'écriture dans le répertoire de "
                               "Pictavo.  Veuillez contacter le technicien de votre ordinateur."),
                QStringLiteral("ENGLISH:Your user of Windows does not have the right of write in the Pictavo "
                               "folder.  You must contact your computer technician.")});
    return 1003;
  }
  const QString lAppPath = GetProgramFolder();

  // 6. A running instance takes the parameters over.
  if (FindAppMutex(PV_APP_ID)) return scSecondInstance;
  // This is the first instance: it loads the oldest waiting set from the
  // file (its own, unless a start handed one over to an instance that ended
  // before carrying it out); the main window carries it out and takes the
  // rest in order.
  if (!AParams.isEmpty()) PictavoReinitParams();

  // 7. An unfinished installation.
  if (QFileInfo::exists(FindNameNoCase(lAppPath, PV_INSTALL_LOG))) {
    StartError(QStringLiteral("1000"), lLang,
               {QStringLiteral("FRENCH:La dernière installation a échouée.  Vous devez réinstaller Pictavo."),
                QStringLiteral("ENGLISH:The last installation has failed.  You must reinstall Pictavo.")});
    return 1000;
  }

  // 8. Where the program runs from, for the user's other tools.
  {
    TRegistry lReg(TRegRoot::CurrentUser);
    if (lReg.OpenKey(PV_REGISTRY_KEY, true)) lReg.WriteString(QStringLiteral("CurrentPath"), lAppPath);
  }

  // 9. The catalogue must open and belong to this release.
  QString version;
  try {
    version = GetDatabaseVersion();
  } catch (const ECatalogueOpen& e) {
    CatalogueOpenError(lLang, e.FileName, QString::fromUtf8(e.what()));
    return PV_START_CATALOGUE_ERROR;
  }
  if (version != PV_SOFT_VERSION) {
    StartError(QStringLiteral("1002"), lLang,
               {QStringLiteral("FRENCH:La version du logiciel et de la base de données ne correspondent pas.  "
                               "Vous devez réinstaller Pictavo."),
                QStringLiteral("ENGLISH:Software and database versions does not matches.  You must reinstall "
                               "Pictavo.")});
    return 1002;
  }
  return scContinue;
}

// A signal is a quit as soon as it comes: work that keeps the event loop
// waiting looks here and stops before the loop has seen it.
bool QuitRequested() { return mQuitRequested || (mQuitSignals && TQuitSignals::Arrived()); }

int RunPictavo(QApplication& app) { return RunPictavo(app, QCoreApplication::arguments().mid(1)); }

int RunPictavo(QApplication& app, const QStringList& AParams) {
  // A logout, kill, Ctrl+C or the close of its terminal ends the program as
  // its quit command does, without the question; the run below checks the
  // flag between its steps.
  mQuitRequested = false;
  // The request belongs to this run: whatever runs in the process after it
  // (another run, the windows the test programs make) starts without it.
  struct TRunOver {
    ~TRunOver() { mQuitRequested = false; }
  } runOver;
  TQuitSignals quitSignals;
  mQuitSignals = &quitSignals;
  struct TSignalsGone {
    ~TSignalsGone() { mQuitSignals = nullptr; }
  } signalsGone;
  QObject::connect(&quitSignals, &TQuitSignals::Received, &app, [](int) {
    mQuitRequested = true;
    // Every event loop returns, the modal ones included; none starts again.
    QCoreApplication::exit(0);
  });
  // Modal windows open or opened from now on end as cancelled on a quit.
  TUiSeam& ui = seams::Ui();
  TQuitAwareUi quitAwareUi(ui);
  seams::SetUi(&quitAwareUi);
  std::unique_ptr<TBenchDrive> benchDrive;
  if (TBenchDrive::Wanted()) {
    benchDrive = std::make_unique<TBenchDrive>(quitAwareUi);
    seams::SetUi(benchDrive.get());
  }
  struct TUiBack {
    TUiSeam* Ui;
    ~TUiBack() { seams::SetUi(Ui); }
  } uiBack{&ui};

  // The instance guard this run takes is given up as it ends, whichever
  // way: the process may end without its libraries' own ends.
  struct TGuardBack {
    bool HeldBefore = mAppInstanceHeldHere;
    ~TGuardBack() {
      if (!HeldBefore) ReleaseAppMutex();
    }
  } guardBack;

  InitAppServices();
  QString lang;
  int check;
  try {
    check = PictavoCheckStart(AParams, &lang);
  } catch (const std::exception& e) {
    LetQuitSignalsIn();
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    return 1;
  }
  SetStartParamsQueued(false);
  if (check == scSecondInstance) return 0;
  if (check != scContinue) return 1;

  LogAppend(QString());
  LogAppend(QStringLiteral("Open application"));
  app.setApplicationName(QStringLiteral("Pictavo"));
  // Qt's own texts (edit menus, standard dialogs) in the installation's language.
  QTranslator qtTexts;
  if (delphi::UpperCase(lang) == QLatin1String("FRENCH") &&
      qtTexts.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  std::unique_ptr<TDM> dm;
  QString openFile, openError;
  try {
    dm = std::make_unique<TDM>();
  } catch (const ECatalogueOpen& e) {
    openFile = e.FileName;
    openError = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    openFile = gDatabasePath;
    openError = QString::fromUtf8(e.what());
  }
  // The database engine has taken the two signals for itself by now (main()
  // held them until here, so its handlers never ran); a signal that came
  // meanwhile arrives now.
  quitSignals.Rearm();
  if (!dm) {
    CatalogueOpenError(lang, openFile, openError);
    LogAppend(QStringLiteral("Close application"));
    LogAppend(QString());
    return 1;
  }
  SettleLeftoverPictureFiles(*dm);

  if (!mQuitRequested) {
    TfLogo splash;
    seams::Ui().ExecModal(&splash);
  }
  LoadSkinColor();
  InstallPictureWindows();

  // The main window runs until the user closes it.
  int result = 0;
  if (!mQuitRequested) {
    std::unique_ptr<TfMain> mainForm;
    // The album pickers of the package and picture exports and of the
    // package import are the main window's check list.
    SetAlbumCheckList(&TfMain::AlbumCheckListWindow);
    try {
      mainForm = std::make_unique<TfMain>();
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      result = 1;
    }
    if (mainForm) {
      // Start-up benches time the launch to the first window on screen: with
      // this variable the program says so at the first turn of an event loop
      // (the album picker's, which the main window opens as it shows), once
      // what is shown has painted, and ends as on a quit signal.
      if (qEnvironmentVariableIsSet("PICTAVO_EXIT_AFTER_FIRST_WINDOW")) {
        QTimer::singleShot(0, &app, [] {
          // Only what is shown paints: the run ends here, acting on no input.
          QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          std::fputs("Pictavo: first window shown\n", stderr);
          std::fflush(stderr);
          mQuitRequested = true;
          QCoreApplication::exit(0);
        });
      }
      mainForm->show();
      if (benchDrive) benchDrive->Start(mainForm.get());
      if (!mQuitRequested) result = app.exec();
      if (mQuitRequested) {
        try {
          mainForm->QuitWithoutQuestion();
        } catch (const std::exception& e) {
          LogAppend(QString::fromUtf8(e.what()));
        }
        result = 0;
      }
      // No event loop turns after this: what is still posted would go with
      // the program unread, and each object going with the window (the page's
      // controls, thousands after fast page turns) would otherwise walk the
      // whole queue for its own as it is freed.
      QCoreApplication::removePostedEvents(nullptr);
    }
  }
  SetAlbumCheckList(nullptr);
  // The catalogue closes here, keeping what was posted.
  dm.reset();

  LogAppend(QStringLiteral("Close application"));
  LogAppend(QString());
  return result;
}
