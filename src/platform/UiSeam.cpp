// The real windows behind the UI seam, apart from the clock and the file
// writes: a program that only reads and writes pictures through the seams
// then links neither the widgets nor, through the area's other objects, the
// mail client and the network.
#include "platform/ChildProcess.h"
#include "platform/DesktopLaunches.h"
#include "platform/FileDialogs.h"
#include "platform/Seams.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

int TUiSeam::ExecModal(QDialog* dlg) { return dlg->exec(); }

void TUiSeam::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

QString TUiSeam::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  return filedialogs::Run(parent, caption, dir, filter, filedialogs::TDialogKind::Open).value(0);
}

QStringList TUiSeam::GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter) {
  return filedialogs::Run(parent, caption, dir, filter, filedialogs::TDialogKind::OpenMany);
}

QString TUiSeam::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  return filedialogs::Run(parent, caption, dir, filter, filedialogs::TDialogKind::Save).value(0);
}

QString TUiSeam::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return filedialogs::Run(parent, caption, dir, QString(), filedialogs::TDialogKind::Folder).value(0);
}

bool TUiSeam::ChooseColor(QWidget* parent, QColor& color) {
  const QColor c = QColorDialog::getColor(color, parent);
  if (!c.isValid()) return false;
  color = c;
  return true;
}

QString TUiSeam::PromptPassCode(QWidget* parent, const QString& caption, const QString& prompt, bool* ok) {
  QInputDialog dlg(parent);
  dlg.setWindowTitle(caption);
  dlg.setLabelText(prompt);
  dlg.setTextEchoMode(QLineEdit::Password);
  // A prompt of a few sentences wraps instead of stretching the window.
  for (QLabel* l : dlg.findChildren<QLabel*>()) l->setWordWrap(true);
  if (prompt.size() > 60) dlg.resize(440, dlg.sizeHint().height());
  const bool accepted = dlg.exec() == QDialog::Accepted;
  if (ok) *ok = accepted;
  return accepted ? dlg.textValue() : QString();
}

bool TUiSeam::OpenDocument(const QString& fileOrUrl) {
  const QUrl url = fileOrUrl.contains(QLatin1String("://")) || fileOrUrl.startsWith(QLatin1String("mailto:"))
                       ? QUrl(fileOrUrl)
                       : QUrl::fromLocalFile(fileOrUrl);
  const QString scheme = url.scheme().toLower();
  // Web pages, and the sites the program writes, go to a browser whose
  // start the launcher answers for.
  const bool site = url.isLocalFile() &&
                    QFileInfo(url.toLocalFile()).suffix().startsWith(QLatin1String("htm"), Qt::CaseInsensitive);
  const bool page = scheme == QLatin1String("http") || scheme == QLatin1String("https") || site;
  // The desktop's launcher, started as every program this one starts is
  // (QDesktopServices would start it with all of this program's files).
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (launcher.isEmpty()) return false;
  // xdg-open ends with a non-zero code when no browser took the address, at
  // times only after seconds; on a plain desktop it stays as long as the
  // browser it started. It is left running (and owned by no one) when the
  // program ends first.
  auto* process = new QProcess;
  childprocess::Prepare(*process);
  process->setProgram(launcher);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, fileOrUrl, page](int code, QProcess::ExitStatus status) {
                     if (page) emit seams::Launches().Finished(fileOrUrl, status == QProcess::NormalExit && code == 0);
                     process->deleteLater();
                   });
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

namespace seams {
namespace {
TUiSeam gRealUi;
TUiSeam* gUi = &gRealUi;
}  // namespace

TUiSeam& Ui() { return *gUi; }
TDesktopLaunches& Launches() {
  static TDesktopLaunches launches;
  return launches;
}
void SetUi(TUiSeam* s) { gUi = s ? s : &gRealUi; }
}  // namespace seams

// The launcher's meta-object code goes with the seam that owns it rather
// than with the area's other objects.
#include "moc_DesktopLaunches.cpp"
