// The main window's settings and about commands, and the mail-settings
// question of the application services.
#include "lib/app/AppServices.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/album/About.h"
#include "wnd/album/Settings.h"

void TfMain::actFile_SettingsExecute() {
  TfSettings dlg(this);
  seams::Ui().ExecModal(&dlg);
}

void TfMain::actHelp_AboutExecute() {
  LostAllFocus(true, true);
  TfAbout dlg(this);
  seams::Ui().ExecModal(&dlg);
}

void TfMain::InstallSettingsHooks(bool AInstall) {
  SetMailSettingsEditor(AInstall ? std::function<void()>(&AskMailSettings) : std::function<void()>());
}
