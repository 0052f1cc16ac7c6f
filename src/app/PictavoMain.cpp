#include <QApplication>

#include "wnd/Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return RunPictavo(app);
}
