// The main window's maintenance command and its help commands.
#include <QUrl>
#include <memory>
#include <stdexcept>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/OpenAddress.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/SystemAnalizer.h"

namespace {
// The release named to the help pages.
const QString kHelpVersion = QStringLiteral("2007b");
}  // namespace

void TfMain::actMaintenanceExecute() {
  try {
    // The analysis works in a transaction of its own: the page as it stands
    // and everything pending is committed first, so that it neither waits on
    // the main window's work nor removes rows that were just added.
    SaveCanvas();
    if (DM) DM->Commit();
    {
      TfSystemAnalizer dlg(this);
      seams::Ui().ExecModal(&dlg);
    }
    // The analyser read the data module's tables again: show what is left.
    UpdateHeaders();
    LoadCanvas();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  UpdateMenuStates();
}

void TfMain::OpenHelpAddress(int ATextKey) {
  const QString address = gQivLang.Text(ATextKey).trimmed() + QStringLiteral("?v=") + kHelpVersion;
  // The address is dictionary content: only a web address goes to the desktop.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return;
  OpenWebAddress(address);
}

void TfMain::OpenWebAddress(const QString& AAddress) { OpenInBrowser(AAddress, this); }

// dict: 700 701 704 707
void TfMain::actHelp_FileExecute() { OpenHelpAddress(700); }
void TfMain::actHelp_WebSiteExecute() { OpenHelpAddress(701); }
void TfMain::actHelp_FaqExecute() { OpenHelpAddress(704); }
void TfMain::actHelp_ReportProblemExecute() { OpenHelpAddress(707); }
