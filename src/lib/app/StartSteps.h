#pragma once
// The first steps of every start of the album program, up to the
// single-instance decision: all a later start does before it hands its
// command line over to the running instance. They use QtCore only, so the
// small hand-over program that runs before the program itself takes them
// without loading any window, the database engine or the dictionary.
#include <QString>
#include <QStringList>

// The name of the single-instance guard.
extern const QString PV_APP_ID;

// Steps 1 to 5 for the command-line parameters AParams (without the program
// name): the folders the program writes into, the program folder as the
// current folder, the machine key (its InstallLanguage into ALang), the
// write test and, unless this start's parameters already wait (see
// StartParamsQueued), the parameters queued in "cmdparam.ini" for whichever
// instance carries them out. Returns 0, or the start-up error 1001 (no
// machine key) or 1003 (the program folder is not writable); it shows
// nothing. Throws when the parameter file cannot be written.
int PictavoFirstSteps(const QStringList& AParams, QString* ALang = nullptr);

// A later start's quick way out: when another instance runs, takes the
// steps above and tells it (nothing shown), and returns true; the process
// then ends. Otherwise (the first instance, an installation fault that the
// full start shows) returns false.
bool HandOverToRunningInstance(const QStringList& AParams);

// True when this start's parameters already wait in "cmdparam.ini": the
// quick way queued them and the running instance ended before it took the
// message. The full start then queues them no second time.
bool StartParamsQueued();
void SetStartParamsQueued(bool AQueued);

// The environment variable by which the hand-over program tells the program
// it starts that the quick way was taken ("done") or queued this start's
// parameters ("queued").
extern const char PV_QUICK_CHECK_ENV[];
