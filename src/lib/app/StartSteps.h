#pragma once
// The first steps of every start of the album program, up to the
// single-instance decision. A later start takes the same steps without Qt
// (QuickHandOver.h) before it hands its command line over to the running
// instance.
#include <QString>
#include <QStringList>

#include "lib/app/QuickHandOver.h"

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

// True when this start's parameters already wait in "cmdparam.ini": the
// quick way (QuickHandOver) queued them and the running instance ended
// before it took the message. The full start then queues them no second
// time.
bool StartParamsQueued();
void SetStartParamsQueued(bool AQueued);
