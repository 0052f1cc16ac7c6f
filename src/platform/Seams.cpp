#include "platform/Seams.h"

#include "platform/FileWrites.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <climits>
#include <csignal>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QDateTime TClockSeam::Now() { return QDateTime::currentDateTime(); }

void TClockSeam::Sleep(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    // The window keeps painting; input waits until the sleeper's work is
    // over, so that no command runs inside it.
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(std::min<qint64>(10, std::max<qint64>(0, ms - t.elapsed())));
  }
}

EFileWriteError::EFileWriteError(const QString& AFileName, int AErrno)
    : std::runtime_error(("Cannot write file \"" + AFileName + "\". " + QString::fromLocal8Bit(std::strerror(AErrno)))
                             .toStdString()),
      FileName(AFileName),
      Errno(AErrno) {}

bool IsReadOnlyFile(const QString& AFileName) {
  const QByteArray name = QFile::encodeName(AFileName);
  struct stat st;
  if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The mode bits decide, not a failing open: the administrator can open
  // anything, yet a file its owner made read-only stays so for everyone.
  if ((st.st_mode & 0222) == 0) return true;
  return ::access(name.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

qint64 AtomicWriteOwner(const QString& AFileName) {
  static const QRegularExpression temp(QStringLiteral("\\.pv([1-9][0-9]{0,9})-[1-9][0-9]{0,9}$"));
  const QRegularExpressionMatch m = temp.match(AFileName);
  return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// Whether the process of that id still runs (this one included).
static bool ProcessRuns(qint64 APid) {
  if (APid <= 0 || APid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(pid_t(APid), 0) == 0 || errno == EPERM;
}

bool IsDeadWrite(const QString& AFileName) {
  const qint64 owner = AtomicWriteOwner(AFileName);
  return owner > 0 && !ProcessRuns(owner);
}

namespace {
std::atomic<qint64> gWritePid{0};
std::atomic<int> gWriteCount{0};

// The file a name stands for once every symbolic link on its last part is
// followed: writing there keeps the link the user made.
QByteArray FollowLinks(const QByteArray& AName, int& AError) {
  QByteArray name = AName;
  for (int hops = 0; hops < 40; ++hops) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
    if (n < 0) return name;  // not a link, or nothing there yet
    QByteArray target(buffer, int(n));
    const int slash = name.lastIndexOf('/');
    if (!target.startsWith('/') && slash >= 0) target = name.left(slash + 1) + target;
    name = target;
  }
  AError = ELOOP;
  return name;
}

// A temporary name beside ATarget that fits the file system's name limit:
// the target's own name is cut (on a whole character) to leave room for
// the suffix.
QByteArray TempNameFor(const QByteArray& ATarget, const QByteArray& ASuffix) {
  const int slash = ATarget.lastIndexOf('/');
  const QByteArray folder = ATarget.left(slash + 1);
  QByteArray base = ATarget.mid(slash + 1);
  const int room = NAME_MAX - int(ASuffix.size());
  if (base.size() > room) {
    int cut = std::max(0, room);
    while (cut > 0 && (uchar(base[cut]) & 0xC0) == 0x80) --cut;
    base.truncate(cut);
  }
  return folder + base + ASuffix;
}

// The running number of this process's temporary names.
int NextTempNumber() { return ++gWriteCount; }

QByteArray TempSuffix() {
  const qint64 pid = gWritePid ? gWritePid.load() : qint64(::getpid());
  return ".pv" + QByteArray::number(pid) + '-' + QByteArray::number(NextTempNumber());
}

// Puts the folder of AFile on the disc, so that a rename done there lasts a
// power cut; the system's error number, 0 when done or when the file
// system cannot sync folders.
int SyncFolderOf(const QByteArray& AFile) {
  const int slash = AFile.lastIndexOf('/');
  const QByteArray folder = slash > 0 ? AFile.left(slash) : QByteArray(slash == 0 ? "/" : ".");
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  const int synced = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  return synced != 0 && error != EINVAL && error != ENOTSUP && error != EROFS ? error : 0;
}

}  // namespace

void seams::SetWritePid(qint64 APid) {
  gWritePid = APid;
  gWriteCount = 0;
}

int RemoveDeadWrites(const QString& ATarget) {
  int error = 0;
  const QByteArray target = FollowLinks(QFile::encodeName(ATarget), error);
  if (error) return 0;
  const int slash = target.lastIndexOf('/');
  const QString folder = QFile::decodeName(slash >= 0 ? target.left(slash + 1) : QByteArray("./"));
  const QByteArray base = target.mid(slash + 1);
  int removed = 0;
  for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
    if (!IsDeadWrite(e.fileName())) continue;
    const QByteArray name = QFile::encodeName(e.fileName());
    const QByteArray stem = name.left(name.lastIndexOf(".pv"));
    // A long target's name is cut to leave room for the suffix, which then
    // fills the name to the limit.
    const bool ours = stem == base || (!stem.isEmpty() && base.startsWith(stem) && name.size() >= NAME_MAX - 3);
    if (ours && QFile::remove(e.absoluteFilePath())) ++removed;
  }
  return removed;
}

// A file written under a temporary name beside its own and renamed over it
// once complete: the system's error number of any failed step is kept, and
// the temporary file goes unless it was committed. A symbolic link is
// written through to its file; a file made read-only is refused.
class TTempOut {
 public:
  explicit TTempOut(const QString& target) : FTarget(target) {
    int error = 0;
    FTargetName = FollowLinks(QFile::encodeName(target), error);
    if (error) Fail(error);
    if (IsReadOnlyFile(QFile::decodeName(FTargetName))) Fail(EACCES);
    for (int tries = 0;; ++tries) {
      FTempName = TempNameFor(FTargetName, TempSuffix());
      FFd = ::open(FTempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (FFd >= 0) break;
      if (errno != EEXIST || tries > 100) Fail(errno);
    }
    // A replaced file keeps its permissions.
    struct stat st;
    if (::stat(FTargetName.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(FFd, st.st_mode & 07777);
  }
  ~TTempOut() {
    if (FFd >= 0) ::close(FFd);
    if (!FDone) ::unlink(FTempName.constData());
  }
  void Write(const char* data, qint64 size) {
    while (size > 0) {
      const ssize_t n = ::write(FFd, data, size_t(size));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      data += n;
      size -= n;
    }
  }
  const QByteArray& TempName() const { return FTempName; }
  // Another program writes the file: it is opened again to be synced.
  void Release() {
    ::close(FFd);
    FFd = -1;
  }
  void Commit() {
    if (FFd < 0) {
      FFd = ::open(FTempName.constData(), O_RDONLY | O_CLOEXEC);
      if (FFd < 0) Fail(errno);
    }
    // A file system that cannot sync says so with EINVAL; a full disc may
    // only answer here.
    if (::fsync(FFd) != 0 && errno != EINVAL && errno != ENOTSUP) Fail(errno);
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    if (::rename(FTempName.constData(), FTargetName.constData()) != 0) Fail(errno);
    FDone = true;
    // The new name is on the disc only once its folder is: without this a
    // power cut can leave the old file, or none, under the name.
    if (const int error = SyncFolderOf(FTargetName)) Fail(error);
  }

 private:
  [[noreturn]] void Fail(int error) { throw EFileWriteError(FTarget, error); }
  QString FTarget;
  QByteArray FTargetName, FTempName;
  int FFd = -1;
  bool FDone = false;
};

TAtomicFileOut::TAtomicFileOut(const QString& ATarget) : FOut(std::make_unique<TTempOut>(ATarget)) { FOut->Release(); }
TAtomicFileOut::~TAtomicFileOut() = default;
QString TAtomicFileOut::TempFileName() const { return QFile::decodeName(FOut->TempName()); }
void TAtomicFileOut::Commit() { FOut->Commit(); }

void TFileSeam::SaveTextFile(const QString& fileName, const QStringList& lines) {
  QByteArray data;
  for (const QString& l : lines) data += l.toUtf8() + "\r\n";
  WriteFileAtomic(fileName, data);
}

void TFileSeam::WriteNewFile(const QString& fileName, const QByteArray& data) {
  const QByteArray name = QFile::encodeName(fileName);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw EFileWriteError(fileName, errno);
  int error = 0;
  for (qint64 done = 0; done < data.size() && !error;) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n >= 0)
      done += n;
    else if (errno != EINTR)
      error = errno;
  }
  // A file system that cannot sync says so with EINVAL; a full disc may
  // only answer here.
  if (!error && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno;
  if (::close(fd) != 0 && errno != EINTR && !error) error = errno;
  // The new name lasts a power cut only once its folder is on the disc.
  if (!error) error = SyncFolderOf(name);
  if (error) {
    ::unlink(name.constData());
    throw EFileWriteError(fileName, error);
  }
}

void TFileSeam::WriteCheckFile(const QString& fileName, const QStringList& lines) {
  QByteArray data;
  for (const QString& l : lines) data += l.toUtf8() + "\r\n";
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size() || !f.flush())
    throw std::runtime_error(("Cannot write file \"" + fileName + "\". " + f.errorString()).toStdString());
}

void TFileSeam::WriteFileAtomic(const QString& fileName, const QByteArray& data) {
  TTempOut out(fileName);
  out.Write(data.constData(), data.size());
  out.Commit();
}

void TFileSeam::CopyFile(const QString& fromName, const QString& toName) {
  QFile in(fromName);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error(("Cannot open file \"" + fromName + "\". " + in.errorString()).toStdString());
  TTempOut out(toName);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error(("Cannot read file \"" + fromName + "\". " + in.errorString()).toStdString());
    if (n == 0) break;
    out.Write(buffer.constData(), n);
  }
  out.Commit();
}

QString KeepFileAside(const QString& AFileName) {
  int error = 0;
  const QByteArray target = FollowLinks(QFile::encodeName(AFileName), error);
  if (error) throw EFileWriteError(AFileName, error);
  struct stat st;
  if (::stat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  for (int tries = 0;; ++tries) {
    const QByteArray kept = TempNameFor(target, TempSuffix());
    if (::link(target.constData(), kept.constData()) == 0) {
      if ((error = SyncFolderOf(kept)) != 0) {
        ::unlink(kept.constData());
        throw EFileWriteError(AFileName, error);
      }
      return QFile::decodeName(kept);
    }
    if (errno == EEXIST && tries < 100) continue;
    // A file system without links (a memory stick's): a copy keeps it,
    // written as any file is.
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
      const QString copy = QFile::decodeName(kept);
      seams::Files().CopyFile(QFile::decodeName(target), copy);
      return copy;
    }
    throw EFileWriteError(AFileName, errno);
  }
}

bool PutKeptFileBack(const QString& AKept, const QString& AFileName) {
  int error = 0;
  const QByteArray target = FollowLinks(QFile::encodeName(AFileName), error);
  const QByteArray kept = QFile::encodeName(AKept);
  if (error) return false;
  // Never written meanwhile, the name still holds the kept file itself, and
  // a rename between two links of one file does nothing: the spare link goes.
  struct stat a, b;
  if (::stat(kept.constData(), &a) == 0 && ::stat(target.constData(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return ::unlink(kept.constData()) == 0;
  if (::rename(kept.constData(), target.constData()) != 0) return false;
  return SyncFolderOf(target) == 0;
}

namespace seams {
namespace {
TClockSeam gRealClock;
TFileSeam gRealFiles;
TClockSeam* gClock = &gRealClock;
TFileSeam* gFiles = &gRealFiles;
}  // namespace

TClockSeam& Clock() { return *gClock; }
TFileSeam& Files() { return *gFiles; }
void SetClock(TClockSeam* s) { gClock = s ? s : &gRealClock; }
void SetFiles(TFileSeam* s) { gFiles = s ? s : &gRealFiles; }
}  // namespace seams
