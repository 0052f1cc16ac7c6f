/*
 * Opens an address through the desktop and, when no browser takes it, warns with the address to
 * open by hand, whether OpenDocument fails at once or the launcher's Finished signal reports
 * failure later. The listener holds its own connection so it can disconnect after the first answer
 * for this address.
 */
#include "lib/forms/OpenAddress.h"

#include <QObject>
#include <QUrl>
#include <memory>

#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/DesktopLaunches.h"
#include "platform/Seams.h"

namespace {
// Keys of this range carry the number of their text.
constexpr int MSG_NO_BROWSER = 0x8000B60;
constexpr int kNoBrowserText = 2912;  // dict: 2912

// What the user types into a browser: a file as its file:// address.
QString ShownAddress(const QString& AAddress) {
  if (AAddress.contains(QLatin1String("://"))) return AAddress;
  return QUrl::fromLocalFile(AAddress).toString();
}
}  // namespace

void OpenInBrowser(const QString& AAddress, QObject* AContext) {
  const QString noBrowser = delphi::Format(gQivLang.Text(kNoBrowserText), {ShownAddress(AAddress)});
  // Shared so the lambda can reach and cut its own connection.
  auto watch = std::make_shared<QMetaObject::Connection>();
  *watch = QObject::connect(&seams::Launches(), &TDesktopLaunches::Finished, AContext,
                            [AAddress, noBrowser, watch](const QString& AUrl, bool AOpened) {
                              // Answers for other launches are ignored.
                              if (AUrl != AAddress) return;
                              QObject::disconnect(*watch);
                              if (!AOpened) ShowTips(TYPE_MSG_WARNING, noBrowser, MSG_NO_BROWSER, false);
                            });
  if (!seams::Ui().OpenDocument(AAddress)) {
    // Cut before warning, so a later Finished cannot warn a second time.
    QObject::disconnect(*watch);
    ShowTips(TYPE_MSG_WARNING, noBrowser, MSG_NO_BROWSER, false);
  }
}
