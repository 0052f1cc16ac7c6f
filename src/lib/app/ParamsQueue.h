#pragma once
// Parameter sets handed over by later starts wait in "cmdparam.ini", one
// parameter a line, a blank line between two sets, in the order they came.
// Writers and the reader take the file's lock ("cmdparam.ini.lock"), so no
// set overwrites another. PictavoReinitParams (AppServices.h) loads the
// oldest set, which stays in the file until PictavoParamsDone: a set the
// program accepted but had not carried out when it ended is carried out by
// the next start. The file goes with its last set.
#include <QStringList>

// Appends one set; throws std::runtime_error when it cannot be written.
void PictavoQueueParams(const QStringList& AParams);
// True while a set is in the file, the one being carried out included.
bool PictavoParamsWaiting();
// Marks the set PictavoReinitParams loaded as being carried out (in
// "cmdparam.ini.run"): a run that ends before PictavoParamsDone (a crash)
// leaves the mark, and the next start passes that set over rather than
// ending the same way.
void PictavoParamsStarting();
// Takes the set PictavoReinitParams loaded out of the file, once its command
// has run or was refused; nothing when none was loaded from the file.
void PictavoParamsDone();
