#include <QApplication>
#include <QStringList>

#include "platform/QuitSignals.h"
#include "wnd/Startup.h"

int main(int argc, char** argv) {
  TQuitSignals::Hold();
  // A later start hands its command line to the running instance before it
  // connects to the display or reads anything it would only need to run.
  QStringList params;
  for (int i = 1; i < argc; ++i) params << QString::fromLocal8Bit(argv[i]);
  if (HandOverToRunningInstance(params)) return 0;
  QApplication app(argc, argv);
  return RunPictavo(app);
}
