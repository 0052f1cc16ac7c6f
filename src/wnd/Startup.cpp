#include "wnd/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "dm/DataMod.h"
#include "lib/app/FileUtils.h"
#include "lib/skin/Skins.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "lib/forms/ErrorMessage.h"
#include "wnd/Logo.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"

namespace {

const QString kAppId = QStringLiteral("Pictavo");

void StartError(const QString& number, const QString& lang, const QStringList& texts) {
  GlobalMessage(number, lang, texts);
}

}  // namespace

int PictavoCheckStart(const QStringList& AParams, QString* ALang) {
  // 1. The folders the program writes into.
  QDir().mkpath(GetImagesFolder());
  QDir().mkpath(GetWorkFolder());

  // 2. Relative names resolve in the program folder for anything that uses them.
  QDir::setCurrent(GetProgramFolder());

  // 3. The installation's machine key.
  QString lLang;
  {
    TRegistry lReg(TRegRoot::LocalMachine);
    if (!lReg.OpenKeyReadOnly(PV_REGISTRY_KEY)) {
      StartError(QStringLiteral("1001"), QStringLiteral("ENGLISH"), {QStringLiteral("FRENCH:Reinstall Pictavo.")});
      return 1001;
    }
    lLang = lReg.ReadString(QStringLiteral("InstallLanguage"));
    lReg.CloseKey();
  }
  if (ALang) *ALang = lLang;

  // 4. Prove that the program folder is writable.
  const QString lAppPath = GetProgramFolder();
  try {
    QFile::remove(lAppPath + PV_CHECKRIGHT_FILE);
    seams::Files().SaveTextFile(fu_FormatPath(lAppPath + PV_CHECKRIGHT_FILE), {progfolder::ExeName()});
  } catch (const std::exception&) {
    StartError(QStringLiteral("1003"), lLang,
               {QStringLiteral("FRENCH:Votre usager de Windows n'a pas le droit d'écriture dans le répertoire de "
                               "Pictavo.  Veuillez contacter le technicien de votre ordinateur."),
                QStringLiteral("ENGLISH:Your user of Windows does not have the right of write in the Pictavo "
                               "folder.  You must contact your computer technician.")});
    return 1003;
  }

  // 5. Parameters for whichever instance will carry them out.
  const bool wroteParams = !AParams.isEmpty();
  if (wroteParams) {
    QFile::remove(lAppPath + PV_CMDPARAM_FILE);
    seams::Files().SaveTextFile(lAppPath + PV_CMDPARAM_FILE, AParams);
  }

  // 6. A running instance takes the parameters over.
  if (FindAppMutex(kAppId)) return scSecondInstance;
  // This is the first instance: its own parameters are already in the
  // parameter list, so the hand-over file it wrote must not be replayed later.
  if (wroteParams) QFile::remove(lAppPath + PV_CMDPARAM_FILE);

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

  // 9. The catalogue must belong to this release.
  if (GetDatabaseVersion() != PV_SOFT_VERSION) {
    StartError(QStringLiteral("1002"), lLang,
               {QStringLiteral("FRENCH:La version du logiciel et de la base de données ne correspondent pas.  "
                               "Vous devez réinstaller Pictavo."),
                QStringLiteral("ENGLISH:Software and database versions does not matches.  You must reinstall "
                               "Pictavo.")});
    return 1002;
  }
  return scContinue;
}

int RunPictavo(QApplication& app) {
  InitAppServices();
  int check;
  try {
    check = PictavoCheckStart(QCoreApplication::arguments().mid(1));
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QStringLiteral("Pictavo cannot open its catalogue:\r\n\r\n") + QString::fromUtf8(e.what()));
    return 1;
  }
  if (check == scSecondInstance) return 0;
  if (check != scContinue) return 1;

  LogAppend(QString());
  LogAppend(QStringLiteral("Open application"));
  app.setApplicationName(QStringLiteral("Pictavo"));
  app.setApplicationDisplayName(QStringLiteral("Pictavo"));

  std::unique_ptr<TDM> dm;
  try {
    dm = std::make_unique<TDM>();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QStringLiteral("Pictavo cannot open its catalogue:\r\n\r\n") + QString::fromUtf8(e.what()));
    LogAppend(QStringLiteral("Close application"));
    LogAppend(QString());
    return 1;
  }

  {
    TfLogo splash;
    seams::Ui().ExecModal(&splash);
  }
  LoadSkinColor();

  // The main window runs until the user closes it.
  int result = 0;
  {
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
      mainForm->show();
      result = app.exec();
    }
  }
  SetAlbumCheckList(nullptr);

  LogAppend(QStringLiteral("Close application"));
  LogAppend(QString());
  return result;
}
