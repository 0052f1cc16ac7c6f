#pragma once
// SIGTERM, SIGINT and SIGHUP (its terminal closed) end Provisioner at once
// with a non-zero exit code. The handler itself only writes the signal's
// number into a pipe; a socket notifier reads it on the GUI thread, records
// it and quits every event loop (an open window or message box included).
// The set-up sequence checks StopSignal() at each of its steps and unwinds
// from there, so a stop never falls between the renames of the database swap.
#include <QObject>

class QSocketNotifier;

namespace prov {

class TStopSignals : public QObject {
 public:
  TStopSignals();            // needs the application object
  ~TStopSignals() override;  // puts the earlier handlers back
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The embedded database engine sets handlers of its own at its first
  // connection; they only shut the engine down and leave the program
  // running. Called after every connection, this takes the signals back.
  static void Reclaim();

 private:
  void Arrived();
  QSocketNotifier* FNotifier = nullptr;
};

// The signal that asked the run to stop; 0 while none did.
int StopSignal();
// The exit code of a run ended by that signal (128 + its number, as a shell reports it).
int StopExitCode();

}  // namespace prov
