// The main window's backup command.
#include <stdexcept>

#include "lib/forms/KnowMsg.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/Backup.h"

void TfMain::actTool_BackupExecute() {
  try {
    TfBackup dlg(this);
    seams::Ui().ExecModal(&dlg);
  } catch (const std::exception& e) {
    // A failure while building or running the backup dialog is shown to the user instead of
    // escaping the command.
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // Reached whether the dialog closed normally or threw, so the menu states are refreshed either
  // way.
  UpdateMenuStates();
}
