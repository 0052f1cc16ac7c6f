#include "lib/app/StartSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/ParamsQueue.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/Seams.h"

const QString PV_APP_ID = QString::fromLatin1(PV_APP_NAME);

namespace {
bool mParamsQueued = false;
}

bool StartParamsQueued() { return mParamsQueued; }
void SetStartParamsQueued(bool AQueued) { mParamsQueued = AQueued; }

int PictavoFirstSteps(const QStringList& AParams, QString* ALang) {
  // A file given by a relative name is named from the folder the program was
  // started in; the program folder is current from step 2 on.
  const QDir lStartFolder(QDir::currentPath());
  // 1. The folders the program writes into.
  QDir().mkpath(GetImagesFolder());
  QDir().mkpath(GetWorkFolder());

  // 2. Relative names resolve in the program folder for anything that uses them.
  QDir::setCurrent(GetProgramFolder());

  // 3. The installation's machine key.
  {
    TRegistry lReg(TRegRoot::LocalMachine);
    if (!lReg.OpenKeyReadOnly(PV_REGISTRY_KEY)) return 1001;
    const QString lLang = lReg.ReadString(QStringLiteral("InstallLanguage"));
    lReg.CloseKey();
    if (ALang) *ALang = lLang;
  }

  // 4. Prove that the program folder is writable.
  const QString lAppPath = GetProgramFolder();
  try {
    QFile::remove(lAppPath + PV_CHECKRIGHT_FILE);
    seams::Files().WriteCheckFile(fu_FormatPath(lAppPath + PV_CHECKRIGHT_FILE), {progfolder::ExeName()});
  } catch (const std::exception&) {
    return 1003;
  }

  // 5. Parameters for whichever instance will carry them out.
  if (!AParams.isEmpty() && !mParamsQueued) {
    QStringList params = AParams;
    // The switch stays as given; the file after it must name the same file
    // in the running instance, whose current folder is the program folder.
    for (int i = 1; i < params.size(); ++i)
      if (!params[i].isEmpty() && QFileInfo(params[i]).isRelative())
        params[i] = QDir::cleanPath(lStartFolder.absoluteFilePath(params[i]));
    // Appended, never rewritten: sets handed over a moment before this one
    // may still wait for the running instance.
    PictavoQueueParams(params);
  }
  return 0;
}
