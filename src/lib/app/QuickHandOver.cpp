#include "lib/app/QuickHandOver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

const char PV_APP_NAME[] = "Pictavo";
const char PV_CMDPARAM_NAME[] = "cmdparam.ini";
const char PV_CHECKRIGHT_NAME[] = "checkright.txt";
const char PV_SETTINGS_NAME[] = "ZazEvi.ini";
const char PV_IMAGES_NAME[] = "IMAGES";
const char PV_WORK_NAME[] = "WORK";
const char PV_REGISTRY_KEY_NAME[] = "Software\\Pictavo";
const char PV_QUICK_CHECK_ENV[] = "PICTAVO_QUICK_CHECK";

namespace {

constexpr int kParamsLockWaitMs = 10000;
constexpr int kHandOverTimeoutMs = 1000;

bool ReadFile(const std::string& AName, std::string& AText, size_t AMax = size_t(-1)) {
  const int fd = ::open(AName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  AText.clear();
  char buf[4096];
  while (AText.size() < AMax) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, AMax - AText.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    AText.append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int AFd, const std::string& AData) {
  for (size_t done = 0; done < AData.size();) {
    const ssize_t n = ::write(AFd, AData.data() + done, AData.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string FileNameOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

std::string ReadLink(const std::string& APath) {
  char buf[4096];
  const ssize_t n = ::readlink(APath.c_str(), buf, sizeof buf);
  return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

bool IsDir(const std::string& APath) {
  struct stat st;
  return ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& APath) {
  struct stat st;
  return ::stat(APath.c_str(), &st) == 0;
}

// Text Qt reads as it stands: well-formed UTF-8, no byte-order mark ahead.
// Anything else Qt reads its own way, and this start leaves to the full one.
bool PlainUtf8(const std::string& AText) {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t size = AText.size();
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
  for (size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n > size - i) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// --- QLockFile's contents and its view of a lock's owner ---

std::string ProcessNameByPid(long long APid) {
  std::string exe = ReadLink("/proc/" + std::to_string(APid) + "/exe");
  // The pid is gone: a name no program has.
  if (exe.empty()) return "/ERROR/";
  static const char kDeleted[] = " (deleted)";
  const size_t deletedLength = sizeof kDeleted - 1;
  if (exe.size() >= deletedLength && exe.compare(exe.size() - deletedLength, deletedLength, kDeleted) == 0)
    exe.resize(exe.size() - deletedLength);
  return FileNameOf(exe);
}

std::string MachineName() {
  struct utsname u;
  return ::uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

std::string MachineUniqueId() {
  std::string id;
  if (!ReadFile("/var/lib/dbus/machine-id", id, 32) && errno == ENOENT)
    ReadFile("/usr/local/var/lib/dbus/machine-id", id, 32);
  return id;
}

std::string BootUniqueId() {
  std::string id;
  ReadFile("/proc/sys/kernel/random/boot_id", id, 36);
  return id.size() == 36 ? id : std::string();
}

std::string LockFileContents() {
  const long long pid = ::getpid();
  return std::to_string(pid) + '\n' + ProcessNameByPid(pid) + '\n' + MachineName() + '\n' + MachineUniqueId() +
         '\n' + BootUniqueId() + '\n';
}

bool IsProcessRunning(long long APid, const std::string& AAppName) {
  if (::kill(pid_t(APid), 0) == -1 && errno == ESRCH) return false;
  // A pid taken over by another program.
  std::string name = AAppName;
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) name = ReadLink(name);
  return ProcessNameByPid(APid) == FileNameOf(name);
}

bool ParsePid(const std::string& ALine, long long& APid) {
  size_t i = 0;
  while (i < ALine.size() && std::isspace(static_cast<unsigned char>(ALine[i]))) ++i;
  const size_t start = i;
  if (i < ALine.size() && (ALine[i] == '+' || ALine[i] == '-')) ++i;
  const size_t digits = i;
  while (i < ALine.size() && ALine[i] >= '0' && ALine[i] <= '9') ++i;
  if (i == digits) return false;
  const size_t end = i;
  while (i < ALine.size() && std::isspace(static_cast<unsigned char>(ALine[i]))) ++i;
  if (i != ALine.size()) return false;
  errno = 0;
  APid = std::strtoll(ALine.substr(start, end - start).c_str(), nullptr, 10);
  return errno == 0;
}

long long NowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void SleepMs(int AMs) {
  timespec t{AMs / 1000, (AMs % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// --- The program's settings files, read as its ini reader reads them ---

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

struct TIniAnswer {
  bool Decided = true;  // false: a file Qt decodes its own way
  bool Section = false;
  bool Key = false;
  std::string Value;
};

TIniAnswer ReadIni(const std::string& AFile, const std::string& ASection, const std::string& AKey) {
  TIniAnswer answer;
  std::string text;
  if (!ReadFile(AFile, text)) return answer;
  if (!PlainUtf8(text)) {
    answer.Decided = false;
    return answer;
  }
  std::vector<std::string> lines;
  for (size_t from = 0;;) {
    const size_t nl = text.find('\n', from);
    lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  bool inSection = false;
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[' && t.find(']') != std::string::npos) {
      if (answer.Section) break;
      inSection = SameText(Trim(t.substr(1, t.find(']') - 1)), Trim(ASection));
      answer.Section = inSection;
    } else if (inSection && !AKey.empty() && !t.empty() && t[0] != ';' && t.find('=') != std::string::npos) {
      if (!SameText(Trim(t.substr(0, t.find('='))), Trim(AKey))) continue;
      answer.Key = true;
      answer.Value = Trim(line.substr(line.find('=') + 1));
      break;
    }
  }
  return answer;
}

// --- Paths as the program's Qt side spells them ---

// Each pair of slashes made one.
std::string FormatPath(const std::string& APath) {
  std::string r;
  for (size_t i = 0; i < APath.size(); ++i) {
    r += APath[i];
    if (APath[i] == '/' && i + 1 < APath.size() && APath[i + 1] == '/') ++i;
  }
  return r;
}

void MakePath(const std::string& APath) {
  std::string path = APath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || ::mkdir(path.c_str(), 0777) == 0 || IsDir(path)) return;
  if (errno != ENOENT) return;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  MakePath(path.substr(0, slash));
  ::mkdir(path.c_str(), 0777);
}

std::string CurrentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The program folder with a trailing "/", as the program finds it.
std::string ProgramFolder(const std::string& AExe) {
  const char* home = std::getenv("PICTAVO_HOME");
  std::string p;
  if (home && *home) {
    p = home;
    if (p[0] != '/') p = CurrentFolder() + '/' + p;
  } else {
    p = AExe.substr(0, AExe.rfind('/'));
  }
  p = CleanAbsolutePath(p);
  if (p.back() != '/') p += '/';
  return p;
}

bool PrivateFolder(const std::string& APath) {
  struct stat st;
  return ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// The user's name in the system's own user list.
std::string UserName() {
  std::string list;
  if (!ReadFile("/etc/passwd", list)) return std::string();
  const std::string uid = std::to_string(::geteuid());
  for (size_t from = 0; from < list.size();) {
    size_t nl = list.find('\n', from);
    if (nl == std::string::npos) nl = list.size();
    const std::string line = list.substr(from, nl - from);
    from = nl + 1;
    const size_t name = line.find(':'), password = line.find(':', name + 1);
    if (name == std::string::npos || password == std::string::npos) continue;
    if (line.compare(password + 1, uid.size() + 1, uid + ':') == 0) return line.substr(0, name);
  }
  return std::string();
}

// The runtime folder Qt gives the guard's files when Qt would use it as it
// stands; empty otherwise (Qt then makes or mends one of its own).
std::string RuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/' && PrivateFolder(dir)) return CleanAbsolutePath(dir);
  if (dir && *dir && dir[0] != '/') return std::string();
  // None named, or one Qt refuses: Qt's own beside the temporary files.
  const char* tmp = std::getenv("TMPDIR");
  char real[PATH_MAX];
  if (!::realpath(tmp && *tmp ? tmp : "/tmp", real)) return std::string();
  const std::string user = UserName();
  if (user.empty()) return std::string();
  const std::string folder = std::string(real) + "/runtime-" + user;
  return PrivateFolder(folder) ? folder : std::string();
}

std::string MachineKeyFile() {
  const char* named = std::getenv("PICTAVO_MACHINE_REGISTRY");
  if (named && *named) return named;
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    base = CleanAbsolutePath(home) + "/.config";
  }
  return base + "/pictavo/machine.ini";
}

}  // namespace

// --- The lock ---

TLockFile::TLockFile(std::string AFileName, int AStaleLockTimeMs)
    : FFileName(std::move(AFileName)), FStaleLockTimeMs(AStaleLockTimeMs) {}

TLockFile::~TLockFile() { Unlock(); }

TLockFile::TError TLockFile::tryLockOnce() {
  const int fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    switch (errno) {
      case EEXIST:
        return LockFailedError;
      case EACCES:
      case EROFS:
        return PermissionError;
      default:
        return UnknownError;
    }
  }
  // Nobody removes it while it is held.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (!WriteAll(fd, LockFileContents())) {
    ::close(fd);
    ::unlink(FFileName.c_str());
    return UnknownError;
  }
  FFd = fd;
  // The one sync of a later start, as QLockFile makes it.
  ::fdatasync(fd);
  return NoError;
}

bool TLockFile::isApparentlyStale() const {
  std::string text;
  if (ReadFile(FFileName, text)) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (int i = 0; i < 5; ++i) {
      const size_t nl = text.find('\n', from);
      std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl + 1 - from);
      if (!line.empty()) line.pop_back();
      lines.push_back(line);
      from = nl == std::string::npos ? text.size() : nl + 1;
    }
    long long pid = 0;
    if (!lines[0].empty() && ParsePid(lines[0], pid) && pid > 0) {
      bool sameHost = lines[2].empty() || lines[2] == MachineName();
      if (!lines[3].empty()) {
        const std::string ours = MachineUniqueId();
        if (!ours.empty()) sameHost = ours == lines[3];
      }
      if (sameHost) {
        // Made before the last boot: its owner is gone.
        if (!lines[4].empty() && lines[4] != BootUniqueId()) return true;
        if (!IsProcessRunning(pid, lines[1])) return true;
      }
    }
  }
  if (FStaleLockTimeMs <= 0) return false;
  struct stat st;
  if (::stat(FFileName.c_str(), &st) != 0) return false;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long age = (long long)(now.tv_sec - st.st_mtim.tv_sec) * 1000 + (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  return std::llabs(age) > FStaleLockTimeMs;
}

bool TLockFile::removeStaleLock() const {
  const int fd = ::open(FFileName.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // An owner still holding it keeps it, however stale it looks.
  const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(FFileName.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool TLockFile::TryLock(int ATimeoutMs) {
  const long long deadline = ATimeoutMs < 0 ? -1 : NowMs() + ATimeoutMs;
  int sleepMs = 100;
  for (;;) {
    FError = FFd >= 0 ? LockFailedError : tryLockOnce();
    switch (FError) {
      case NoError:
        return true;
      case PermissionError:
      case UnknownError:
        return false;
      case LockFailedError:
        if (FFd < 0 && isApparentlyStale()) {
          // One process at a time takes a stale lock away.
          TLockFile rmlock(FFileName + ".rmlock");
          if (rmlock.TryLock(0) && isApparentlyStale() && removeStaleLock()) continue;
        }
        break;
    }
    if (deadline >= 0) {
      const long long left = deadline - NowMs();
      if (left <= 0) return false;
      if (sleepMs > left) sleepMs = int(left);
    }
    SleepMs(sleepMs);
    if (sleepMs < 5000) sleepMs *= 2;
  }
}

void TLockFile::Unlock() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
  ::unlink(FFileName.c_str());
}

// --- The guard and its message ---

uint32_t HandOverMessageId(const std::string& AAppName) {
  // CRC-16 of ISO 3309 (the checksum qChecksum gives by default).
  uint16_t crc = 0xFFFF;
  for (const unsigned char c : AAppName) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
  }
  crc = uint16_t(~crc);
  // Registered messages live in 0xC000..0xFFFF.
  return 0xC000u + (crc % 0x4000u);
}

bool SendHandOverMessage(const std::string& ASocketPath, uint32_t AMessageId) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (ASocketPath.empty() || ASocketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, ASocketPath.data(), ASocketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // An instance too busy to take connections fills its queue; a connect
  // and a send then wait for it no longer than this.
  timeval limit{kHandOverTimeoutMs / 1000, (kHandOverTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool written = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const unsigned char buf[4] = {static_cast<unsigned char>(AMessageId >> 24), static_cast<unsigned char>(AMessageId >> 16),
                                  static_cast<unsigned char>(AMessageId >> 8), static_cast<unsigned char>(AMessageId)};
    ssize_t n;
    do n = ::send(fd, buf, sizeof buf, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    written = n == ssize_t(sizeof buf);
  }
  ::close(fd);
  return written;
}

bool GuardHeld(const std::string& ALockFile) {
  // Age never makes the guard stale: only one left by a process that no
  // longer runs is free.
  TLockFile lock(ALockFile, 0);
  if (lock.TryLock(0)) return false;
  return lock.Error() == TLockFile::LockFailedError;
}

// --- The parameter file ---

bool AppendParamSet(const std::string& AFileName, const std::vector<std::string>& ASet, std::string* AError) {
  if (ASet.empty()) return true;
  TLockFile lock(AFileName + ".lock");
  if (!lock.TryLock(kParamsLockWaitMs)) {
    if (AError) *AError = "Cannot lock file \"" + AFileName + "\".";
    return false;
  }
  const int fd = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (AError) *AError = "Cannot create file \"" + AFileName + "\". " + std::strerror(errno);
    return false;
  }
  struct stat st;
  std::string data = ::fstat(fd, &st) == 0 && st.st_size > 0 ? "\r\n" : "";
  for (const std::string& p : ASet) data += p + "\r\n";
  const bool written = WriteAll(fd, data);
  const int error = errno;
  ::close(fd);
  if (!written && AError) *AError = "Cannot write file \"" + AFileName + "\". " + std::strerror(error);
  return written;
}

std::string CleanAbsolutePath(const std::string& APath) {
  std::vector<std::string> parts;
  for (size_t from = 0; from <= APath.size();) {
    size_t slash = APath.find('/', from);
    if (slash == std::string::npos) slash = APath.size();
    const std::string part = APath.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    // Above the root stays above the root, as Qt keeps it.
    if (part == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else
      parts.push_back(part);
  }
  std::string r;
  for (const std::string& p : parts) r += '/' + p;
  return r.empty() ? "/" : r;
}

// --- The whole way ---

namespace {

// Steps 1 to 5 of a start (see PictavoFirstSteps): 0, 1001 (no machine
// key), 1003 (the program folder is not writable), -1 (the parameters could
// not be queued) or -2 (a start the full one decides).
int FirstSteps(const std::vector<std::string>& AParams, const std::string& AStartFolder) {
  std::string exeReal;
  {
    char buf[PATH_MAX];
    if (!::realpath("/proc/self/exe", buf)) return -2;
    exeReal = buf;
  }
  if (!PlainUtf8(exeReal)) return -2;
  const std::string prog = ProgramFolder(exeReal);
  if (!PlainUtf8(prog)) return -2;

  // 1. The folders the program writes into.
  const TIniAnswer dbFolder = ReadIni(prog + PV_SETTINGS_NAME, "Config", "DatabaseFolder");
  if (!dbFolder.Decided || !PlainUtf8(dbFolder.Value)) return -2;
  std::string db = FormatPath((dbFolder.Key ? dbFolder.Value : prog) + '/');
  if (!IsDir(db)) db = prog;
  MakePath(FormatPath(db + PV_IMAGES_NAME));
  MakePath(FormatPath(prog + '/' + PV_WORK_NAME));

  // 2. Relative names resolve in the program folder.
  if (::chdir(prog.c_str()) != 0) return -2;

  // 3. The installation's machine key.
  const std::string keyFile = MachineKeyFile();
  if (keyFile.empty() || !PlainUtf8(keyFile)) return -2;
  if (!Exists(keyFile)) return 1001;
  const TIniAnswer key = ReadIni(keyFile, PV_REGISTRY_KEY_NAME, std::string());
  if (!key.Decided) return -2;
  if (!key.Section) return 1001;

  // 4. The program folder is writable.
  ::unlink((prog + PV_CHECKRIGHT_NAME).c_str());
  const int fd = ::open(FormatPath(prog + PV_CHECKRIGHT_NAME).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1003;
  const bool written = WriteAll(fd, exeReal + "\r\n");
  if (::close(fd) != 0 && errno != EINTR) return 1003;
  if (!written) return 1003;

  // 5. The parameters, a file after the switch named from the start folder.
  if (!AParams.empty()) {
    std::vector<std::string> params = AParams;
    for (size_t i = 1; i < params.size(); ++i) {
      std::string& p = params[i];
      // Absolute, or one of Qt's resource names (":..."): kept as given.
      if (p.empty() || p[0] == '/' || p[0] == ':') continue;
      p = CleanAbsolutePath(AStartFolder + '/' + p);
    }
    if (!AppendParamSet(prog + PV_CMDPARAM_NAME, params, nullptr)) return -1;
  }
  return 0;
}

}  // namespace

TQuickHandOver QuickHandOver(const std::vector<std::string>& AParams) {
  const std::string runtime = RuntimeFolder();
  if (runtime.empty() || !PlainUtf8(runtime)) return TQuickHandOver::NotTaken;
  // Names Qt would read its own way are left to the full start.
  for (const std::string& p : AParams)
    if (!PlainUtf8(p)) return TQuickHandOver::NotTaken;
  const std::string lockFile = runtime + '/' + PV_APP_NAME + ".lock";
  if (!GuardHeld(lockFile)) return TQuickHandOver::NotTaken;
  const std::string startFolder = CurrentFolder();
  if (startFolder.empty() || !PlainUtf8(startFolder)) return TQuickHandOver::NotTaken;
  const int check = FirstSteps(AParams, startFolder);
  if (check == 0) {
    // 6. The running instance takes the parameters over. One that refuses
    // the message but still holds the guard is told no better by the full
    // start, which would end here too.
    if (SendHandOverMessage(runtime + '/' + PV_APP_NAME + ".sock", HandOverMessageId(PV_APP_NAME)) ||
        GuardHeld(lockFile))
      return TQuickHandOver::HandedOver;
  }
  // The running instance ended in the meantime, or the installation has a
  // fault to show: the full start goes on from where this one began.
  const int back = ::chdir(startFolder.c_str());
  (void)back;
  return check == 0 && !AParams.empty() ? TQuickHandOver::Queued : TQuickHandOver::NotTaken;
}
