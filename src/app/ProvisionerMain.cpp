#include <QApplication>

#include "lib/app/AppServices.h"
#include "platform/Seams.h"
#include "provisioner/ProvMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Started only by the installer, which always passes this switch.
  if (!QCoreApplication::arguments().mid(1).contains(QStringLiteral("/PICTAVO"))) return 0;
  InitAppServices();
  prov::TfMain w;
  QObject::connect(&w, &QDialog::finished, &app, &QCoreApplication::quit);
  w.show();
  app.exec();
  return w.Succeeded() ? 0 : 1;
}
