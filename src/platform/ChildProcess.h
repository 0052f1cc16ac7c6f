#pragma once
// Every program this one starts is set up here before its start: the
// desktop's launcher, the disc writer, whatever comes. The program started
// gets none of this one's descriptors above standard error. The database
// engine opens the catalogue and its own lock, monitor and trace files
// without close-on-exec; a browser the launcher left running that held one
// of them would hold the engine's lock on the catalogue long after this
// program ended, and the next start would find its catalogue in use.
#include <functional>

class QProcess;

namespace childprocess {
// Sets AProcess up for its start(). AInChild, when given, runs in the child
// as well, just before the program replaces it: only async-signal-safe calls
// there. A process set up here takes no other child-process modifier.
void Prepare(QProcess& AProcess, std::function<void()> AInChild = {});
// Marks every descriptor of the calling process above standard error
// close-on-exec (async-signal-safe). Marked rather than closed: QProcess
// reports a program that cannot start through a pipe of its own that must
// stay open until the program replaces the child.
void CloseAboveStdErrOnExec();
}  // namespace childprocess
