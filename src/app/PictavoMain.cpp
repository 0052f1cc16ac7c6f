#include <QApplication>

#include "platform/QuitSignals.h"
#include "wnd/Startup.h"

int main(int argc, char** argv) {
  TQuitSignals::Hold();
  QApplication app(argc, argv);
  return RunPictavo(app);
}
