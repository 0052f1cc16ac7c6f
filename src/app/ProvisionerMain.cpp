#include <QApplication>
#include <QDialog>
#include <cstdio>

#include "lib/app/AppServices.h"
#include "platform/Seams.h"
#include "provisioner/ProvMain.h"
#include "provisioner/ProvSignals.h"

namespace {

// With no screen (the offscreen or minimal platform of a scripted
// installation) nobody can answer a window: the skin window takes its
// preselected skin, and messages go to the error output.
class TUnattendedUi : public TUiSeam {
 public:
  int ExecModal(QDialog* dlg) override {
    dlg->done(mrOk);
    return dlg->result();
  }
  void ShowMessage(const QString& text) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Started only by the installer, which always passes this switch.
  if (!QCoreApplication::arguments().mid(1).contains(QStringLiteral("/PICTAVO"))) return 0;
  prov::TStopSignals stopSignals;
  InitAppServices();
  const QString platform = QGuiApplication::platformName();
  const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  TUnattendedUi unattendedUi;
  if (unattended) seams::SetUi(&unattendedUi);
  int code;
  {
    prov::TfMain w;
    w.Unattended = unattended;
    QObject::connect(&w, &QDialog::finished, &app, &QCoreApplication::quit);
    w.show();
    app.exec();
    code = prov::StopSignal() ? prov::StopExitCode() : (w.Succeeded() ? 0 : 1);
  }
  if (unattended) seams::SetUi(nullptr);
  return code;
}
