#pragma once
// The end of the session (SIGTERM: logout, shutdown, kill) and Ctrl+C in the
// terminal (SIGINT), delivered as a Qt signal on the GUI thread. The POSIX
// handler only writes the signal's number into a socket pair; a socket
// notifier reads it in the event loop, where the program may do anything.
#include <QObject>

class QSocketNotifier;

class TQuitSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers for SIGTERM and SIGINT. One object at a time.
  explicit TQuitSignals(QObject* parent = nullptr);
  // Gives both signals their default action back.
  ~TQuitSignals() override;

  bool Installed() const { return FNotifier != nullptr; }
  // Takes both signals back from a library that installed handlers of its
  // own since (the database engine shuts itself down on them, under the
  // program's feet); the program closes the engine in order instead.
  void Rearm();

 signals:
  // Raised once per signal received, in the event loop.
  void Received(int ASignal);

 private:
  void ReadSignals();
  QSocketNotifier* FNotifier = nullptr;
};
