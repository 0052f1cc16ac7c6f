#pragma once
// The album program's entry sequence: folders, installation checks, the
// hand-over to a running instance, the database version, then the data
// module, the splash and the main window.
#include <QString>
#include <QStringList>

#include "lib/app/StartSteps.h"

class QApplication;

// The catalogue (or its thumbnail cache) could not be opened.
constexpr int PV_START_CATALOGUE_ERROR = 1004;

enum TStartCheck {
  scContinue = 0,       // every check passed: go on with the data module
  scSecondInstance = -1 // another instance runs and has been told
  // otherwise the start-up error number (1000..1004) that was shown
};

// Steps 1 to 9 for the command-line parameters AParams (without the program
// name): returns scContinue, scSecondInstance or the error number after its
// window was shown. ALang receives the installation language.
int PictavoCheckStart(const QStringList& AParams, QString* ALang = nullptr);

// The whole program: the checks, then the run; returns the exit code: 0
// after the quit command or SIGTERM/SIGINT/SIGHUP, 1 after a start-up error.
int RunPictavo(QApplication& app, const QStringList& AParams);
// The same with the process's own command line.
int RunPictavo(QApplication& app);
// True once SIGTERM, SIGINT or SIGHUP asked this run to end.
bool QuitRequested();

// The start-up error window for a database file that cannot be opened: in the
// installation language ALang, naming the file and what to do, with the
// engine's text ADetail beneath.
void CatalogueOpenError(const QString& ALang, const QString& AFileName, const QString& ADetail);
