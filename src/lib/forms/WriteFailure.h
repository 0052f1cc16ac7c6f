#pragma once
// A write the system refused, told to the user: the folder it went to and
// the cause the system gave, in the user's language, once for a whole run
// of writes (an import of many files, a package, a web album, a backup).
#include <QString>

class EFileWriteError;

// The cause of a system error number in the user's language ("No space
// left on device"); a number the dictionary has no text for is named.
QString SystemErrorText(int AErrno);
// "Pictavo could not write in the folder <folder>: <cause>. ..." for a file
// that could not be written (with no file: the catalogue's folder); a file
// the user made read-only is named itself.
QString WriteFailureText(const QString& AFileName, int AErrno);
QString WriteFailureText(const EFileWriteError& AError);
// The same words for work refused before a byte was written because the
// disc of AFolder has less room than it takes: the folder, how much the
// work takes and how much is free.
QString DiscFullText(const QString& AFolder, qint64 ANeeded, qint64 AFree);
// Tells that text as a write failure is told, and logs it.
void ShowDiscFull(const QString& AFolder, qint64 ANeeded, qint64 AFree);

// Tells the first write failure of a run and stays silent for the rest;
// the owner stops the run once Failed() is true.
class TWriteFailureReport {
 public:
  void Show(const QString& AFileName, int AErrno);
  void Show(const EFileWriteError& AError);
  bool Failed() const { return FFailed; }

 private:
  bool FFailed = false;
};

// A run made of runs (a backup writes one package an album): while it
// lives, every report tells only the first failure of them all.
class TWriteFailureBatch {
 public:
  TWriteFailureBatch();
  ~TWriteFailureBatch();
  TWriteFailureBatch(const TWriteFailureBatch&) = delete;
  TWriteFailureBatch& operator=(const TWriteFailureBatch&) = delete;
  // True once a failure was told inside it.
  bool Failed() const;
};
