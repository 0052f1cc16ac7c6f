#pragma once
// The album program's entry sequence: folders, installation checks, the
// hand-over to a running instance, the database version, then the data
// module, the splash and the main window.
#include <QString>
#include <QStringList>

class QApplication;

enum TStartCheck {
  scContinue = 0,       // every check passed: go on with the data module
  scSecondInstance = -1 // another instance runs and has been told
  // otherwise the start-up error number (1000..1003) that was shown
};

// Steps 1 to 9 for the command-line parameters AParams (without the program
// name): returns scContinue, scSecondInstance or the error number after its
// window was shown. ALang receives the installation language.
int PictavoCheckStart(const QStringList& AParams, QString* ALang = nullptr);

// The whole program: the checks, then the run; returns the exit code.
int RunPictavo(QApplication& app);
