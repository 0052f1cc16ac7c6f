#pragma once
// The end of the session (SIGTERM: logout, shutdown, kill), Ctrl+C in the
// terminal (SIGINT) and the close of the terminal that started the program
// (SIGHUP), delivered as a Qt signal on the GUI thread. The POSIX
// handler only writes the signal's number into a socket pair; a socket
// notifier reads it in the event loop, where the program may do anything.
#include <QObject>
#include <atomic>

class QSocketNotifier;

class TQuitSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers for the three signals. One object at a time.
  explicit TQuitSignals(QObject* parent = nullptr);
  // Gives the three signals their default action back.
  ~TQuitSignals() override;

  bool Installed() const { return FNotifier != nullptr; }
  // A signal came to the installed handlers, even if the event loop has not
  // turned since: for work that holds the loop up and can stop half way.
  static bool Arrived();
  // The same as a flag a decode can be told to stop at.
  static const std::atomic<bool>* ArrivedFlag();
  // Keeps the three signals pending for the calling thread and for every thread
  // it starts from now on. Called first thing in main(), before any library
  // starts a thread: a library that installs handlers of its own (the
  // database engine shuts itself down on them, under the program's feet)
  // never runs them, whenever the signal comes.
  static void Hold();
  // Takes the three signals back from such a library, then lets them through to
  // the calling thread, held ones included; the threads started while they
  // were held keep them blocked, so this thread alone receives them.
  void Rearm();

 signals:
  // Raised once per signal received, in the event loop.
  void Received(int ASignal);

 private:
  void ReadSignals();
  QSocketNotifier* FNotifier = nullptr;
};
