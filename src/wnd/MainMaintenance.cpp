// The main window's maintenance command and its help commands.
#include <QUrl>
#include <memory>
#include <stdexcept>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/DesktopLaunches.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/SystemAnalizer.h"

namespace {
// The release named to the help pages.
const QString kHelpVersion = QStringLiteral("2007b");
// Keys of this range carry the number of their text.
constexpr int MSG_NO_BROWSER = 0x8000B60;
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

void TfMain::OpenWebAddress(const QString& AAddress) {
  // A desktop without a browser that starts would leave the user with
  // nothing; its launcher may say so only seconds later.
  const QString noBrowser = delphi::Format(gQivLang.Text(2912), {AAddress});
  auto watch = std::make_shared<QMetaObject::Connection>();
  *watch = connect(&seams::Launches(), &TDesktopLaunches::Finished, this,
                   [this, AAddress, noBrowser, watch](const QString& AUrl, bool AOpened) {
                     if (AUrl != AAddress) return;
                     QObject::disconnect(*watch);
                     if (!AOpened) ShowTips(TYPE_MSG_WARNING, noBrowser, MSG_NO_BROWSER, false);
                   });
  if (!seams::Ui().OpenDocument(AAddress)) {
    QObject::disconnect(*watch);
    ShowTips(TYPE_MSG_WARNING, noBrowser, MSG_NO_BROWSER, false);
  }
}

// dict: 700 701 704 707
void TfMain::actHelp_FileExecute() { OpenHelpAddress(700); }
void TfMain::actHelp_WebSiteExecute() { OpenHelpAddress(701); }
void TfMain::actHelp_FaqExecute() { OpenHelpAddress(704); }
void TfMain::actHelp_ReportProblemExecute() { OpenHelpAddress(707); }
