// Operations of the workspace whose full behaviour comes with the template
// filling. Until that unit takes them over, these bodies keep the workspace
// consistent on their own.
#include <QImage>
#include <QTimer>

#include "cpn/MovingImage.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"

// Until the template filling arrives, pictures meant for template pages go
// in cascade on the current page, so none is lost.
void TfMain::IntegratesByAssistant(QStringList& AFileList, TDefaultData* ADefaultData) {
  IntegratesInCascade(AFileList, ADefaultData);
}
