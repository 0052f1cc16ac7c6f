#pragma once
// Parameter sets handed over by later starts wait in "cmdparam.ini", one
// parameter a line, a blank line between two sets, in the order they came.
// Writers and the reader take the file's lock ("cmdparam.ini.lock"), so no
// set overwrites another. PictavoReinitParams (AppServices.h) takes the
// oldest set: it leaves the file, which goes with its last set.
#include <QStringList>

// Appends one set; throws std::runtime_error when it cannot be written.
void PictavoQueueParams(const QStringList& AParams);
// True while a handed-over set waits.
bool PictavoParamsWaiting();
