#pragma once
// A later start's whole way to the running instance, written with the C++
// standard library and the system's own calls only: the hand-over program
// that runs before the program itself links it statically and loads no
// shared library at all, so a later start begins and ends as fast as a
// small C program. The running program's Qt side reads what it writes: the
// same parameter file, the same lock files (QLockFile's own format and
// locks) and the same message on the same local socket.
#include <cstdint>
#include <string>
#include <vector>

// The name of the single-instance guard, its lock and its socket.
extern const char PV_APP_NAME[];        // "Pictavo"
// File names the program and the hand-over share.
extern const char PV_CMDPARAM_NAME[];   // "cmdparam.ini"
extern const char PV_CHECKRIGHT_NAME[]; // "checkright.txt"
extern const char PV_SETTINGS_NAME[];   // "ZazEvi.ini"
extern const char PV_IMAGES_NAME[];     // "IMAGES"
extern const char PV_WORK_NAME[];       // "WORK"
extern const char PV_REGISTRY_KEY_NAME[];  // "Software\Pictavo"

// The environment variable by which the hand-over program tells the program
// it starts that the quick way was tried ("done") or queued this start's
// parameters ("queued").
extern const char PV_QUICK_CHECK_ENV[];

// A lock file made and read as QLockFile makes and reads it: created
// exclusively, held with flock(2) for as long as it is locked, and holding
// the owner's pid, program name, host name, machine and boot identifiers. A
// lock whose owner no longer runs (or is older than the stale time, when
// that is not 0) is taken over, unless its owner still holds it with flock.
class TLockFile {
 public:
  enum TError { NoError, LockFailedError, PermissionError, UnknownError };
  explicit TLockFile(std::string AFileName, int AStaleLockTimeMs = 30000);
  ~TLockFile();
  TLockFile(const TLockFile&) = delete;
  TLockFile& operator=(const TLockFile&) = delete;
  // Waits up to ATimeoutMs (-1: for ever), retrying after 100 ms, doubled
  // up to 6.4 s, as QLockFile does.
  bool TryLock(int ATimeoutMs);
  void Unlock();
  TError Error() const { return FError; }

 private:
  TError tryLockOnce();
  bool isApparentlyStale() const;
  bool removeStaleLock() const;
  std::string FFileName;
  int FStaleLockTimeMs;
  int FFd = -1;
  TError FError = NoError;
};

// The hand-over message's number for a guard name; the same in every
// process for one name (a 16-bit checksum of the name in 0xC000..0xFFFF).
uint32_t HandOverMessageId(const std::string& AAppName);
// Sends the message to the instance listening on the local socket
// ASocketPath (four bytes, big-endian); waits at most a second for an
// instance too busy to take it. False when no instance took it.
bool SendHandOverMessage(const std::string& ASocketPath, uint32_t AMessageId);
// True when a running process holds the guard whose lock file is ALockFile
// (it is taken over when its owner has ended; it is then free).
bool GuardHeld(const std::string& ALockFile);

// Appends one set to the parameter file AFileName (one parameter a line,
// CRLF, a blank line between two sets) under its lock AFileName + ".lock".
// False, with the reason in AError, when it cannot be written.
bool AppendParamSet(const std::string& AFileName, const std::vector<std::string>& ASet, std::string* AError);

// What QDir::cleanPath makes of an absolute path.
std::string CleanAbsolutePath(const std::string& APath);

enum class TQuickHandOver {
  // A running instance took the start's parameters (queued) and message.
  HandedOver,
  // The parameters were queued but no instance runs any more: the program
  // carries them out and queues them no second time.
  Queued,
  // Nothing was taken over (no instance runs, the installation has a fault
  // the full start shows, or the start is one this way does not decide):
  // the full start goes on from where this one began.
  NotTaken,
};
// Takes a later start's first steps for the command-line parameters AParams
// (without the program name), as the full start takes them (the folders,
// the program folder as current folder, the machine key, the write test,
// the parameters queued with relative file names made absolute), and tells
// the running instance. Nothing is done unless an instance runs.
TQuickHandOver QuickHandOver(const std::vector<std::string>& AParams);
