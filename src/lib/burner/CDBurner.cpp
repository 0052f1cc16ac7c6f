/*
 * Queues files for a disc, stages them on a worker thread and runs xorriso on the staging folder.
 * AddFile and AddFolder fill three parallel lists: disc folders to create, sources, and
 * destinations on the disc. StartBurn copies those lists into FRun, so the worker never reads
 * lists the GUI thread may change. The worker then runs Execute: it copies each source into the
 * staging folder, checks the total against the capacity, and calls Burn. The finished signal is
 * queued back to the GUI thread as OnProcessCompleted. FAbort is shared with the worker: the
 * destructor sets it and waits, and both the copy loop and the xorriso wait loop stop on it.
 */
#include "lib/burner/CDBurner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "platform/ChildProcess.h"
#include "platform/FileWrites.h"
#include "platform/BackgroundWork.h"
#include "platform/Seams.h"

namespace {
const char* const kTxtCopy = "Some files has not been copied.";
const char* const kTxtCallApi = "No XP Compatible CDR API present: %s";
const char* const kTxtCleanFailed = "Cleanning failed! Cannot delete staging files while burning!";
const char* const kTxtDelFiles = "Files or folders left in the burn area that could not be deleted: %s";
const char* const kTxtTooLarge = "Total size is larger than mass storage.";

// Replaces every "%s" in text with arg, so a message template takes one argument.
QString Fmt(const char* text, const QString& arg) {
  return QString::fromLatin1(text).replace(QLatin1String("%s"), arg);
}

// "/dev/srN" of the first optical drive the kernel knows, empty when none.
QString FindRecorder() {
  // Entries are sorted by name, so sr0 is tried before sr1; the first one that has a device node
  // wins.
  const QStringList names = QDir(QStringLiteral("/sys/class/block"))
                                .entryList({QStringLiteral("sr*")}, QDir::AllEntries | QDir::System, QDir::Name);
  for (const QString& n : names) {
    const QString dev = QStringLiteral("/dev/") + n;
    if (QFileInfo::exists(dev)) return dev;
  }
  return QString();
}

// A disc folder as the queue keeps it: "/" + the folder, never leaving the
// disc's root (no "." or ".." parts, no empty parts).
bool NormalizeSubFolder(const QString& ASub, QString& AOut) {
  // Backslashes become slashes and empty parts are dropped, so "a\\b//" gives "/a/b" and "" gives
  // an empty string (the disc's root). "a/../b" is refused.
  QString s = ASub;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QStringList parts = s.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& p : parts)
    if (p == QLatin1String(".") || p == QLatin1String("..")) return false;
  AOut = parts.isEmpty() ? QString() : QLatin1Char('/') + parts.join(QLatin1Char('/'));
  return true;
}
}  // namespace

class TBurnThread : public QThread {
 public:
  explicit TBurnThread(TqivCDBurner* AOwner) : QThread(AOwner), fOwner(AOwner) {}

 protected:
  // The worker only runs the owner's Execute; the owner is also its QObject parent.
  void run() override {
    LowerThisThread();
    fOwner->Execute();
  }

 private:
  TqivCDBurner* fOwner;
};

TqivCDBurner::TqivCDBurner(QObject* AOwner) : QObject(AOwner) {
  auto* w = qobject_cast<QWidget*>(AOwner);
  // Construction throws before anything is set up, so a burner never exists without a window as
  // owner.
  if (!w || !w->isWindow()) throw std::invalid_argument("Error: Component must be owned by TForm");
  FBurnArea = fu_FormatPath(GetWorkFolder() + QStringLiteral("/CDBURN")) + QLatin1Char('/');
  FWriter = WriterProgram();
  // Without xorriso the error is reported and FInitialized stays false, so Equipped() is false and
  // every StartBurn completes at once with -1.
  if (FWriter.isEmpty()) {
    ProcessError(BURN_ERR_CALL_API, Fmt(kTxtCallApi, QStringLiteral("xorriso not found")));
    return;
  }
  const QString drive = FindRecorder();
  // When no recorder is found, FBurnDrive keeps its single blank, which HasRecorder treats as
  // none.
  if (!drive.isEmpty()) FBurnDrive = drive;
  FInitialized = true;
}

TqivCDBurner::~TqivCDBurner() {
  FInitialized = false;
  if (FThread) {
    // The worker sees FAbort in its copy loop and in Burn's wait loop, which kills xorriso. This
    // makes the wait below end instead of outliving the object.
    FAbort = true;
    FThread->wait();
  }
}

QString TqivCDBurner::WriterProgram() { return QStandardPaths::findExecutable(QStringLiteral("xorriso")); }

QProcessEnvironment TqivCDBurner::WriterEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL would override the messages' language: its value becomes the
  // default instead, so that names keep the user's character set.
  if (env.contains(QStringLiteral("LC_ALL"))) {
    env.insert(QStringLiteral("LANG"), env.value(QStringLiteral("LC_ALL")));
    env.remove(QStringLiteral("LC_ALL"));
  }
  env.remove(QStringLiteral("LANGUAGE"));
  env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
  return env;
}

int TqivCDBurner::WriterErrno(const QString& AOutput) {
  // The causes a refused write can have, as the C library words them.
  static const int kCauses[] = {ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO};
  // Lines are read from last to first, so the cause printed nearest the end decides; the first
  // line that matches returns.
  const QStringList lines = AOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    // xorriso measures the image against the free space before writing.
    if (line.contains(QLatin1String("exceeds free space on media"))) return ENOSPC;
    if (line.contains(QLatin1String("Neither stdio-path nor its directory exist"))) return ENOENT;
    // A file of the image that cannot be read is no refused write.
    if (line.contains(QLatin1String("source file"))) continue;
    for (int e : kCauses) {
      const char* text = strerrordesc_np(e);
      // strerrordesc_np gives the English description whatever the locale. A line ending in ": No
      // space left on device" yields ENOSPC.
      if (text && line.endsWith(QStringLiteral(": ") + QString::fromLatin1(text))) return e;
    }
    // A write the disc took only part of (the error number xorriso then
    // names is an older one): the disc is full.
    if (line.contains(QLatin1String("Cannot write all bytes")) || line.contains(QLatin1String("Cannot write desired amount")))
      return ENOSPC;
  }
  return 0;
}

QString TqivCDBurner::WriterComplaint(const QString& AOutput) {
  // Matches lines such as "xorriso : FAILURE : ..." after trimming; the first such line is
  // returned, not the last.
  static const QRegularExpression complaint(QStringLiteral("^\\S+\\s*:\\s*(FAILURE|SORRY)\\s*:"));
  for (const QString& line : AOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (complaint.match(line.trimmed()).hasMatch()) return line.trimmed();
  return QString();
}

QStringList TqivCDBurner::WriterArguments(const QString& AArea, const QString& ATarget, bool AIsImage) {
  // Any FAILURE event aborts the run, and SORRY or worse makes xorriso exit with 32. Burn
  // therefore sees a nonzero code for every complaint WriterComplaint can find.
  QStringList a{QStringLiteral("-no_rc"),       QStringLiteral("-abort_on"), QStringLiteral("FAILURE"),
                QStringLiteral("-return_with"), QStringLiteral("SORRY"),     QStringLiteral("32")};
  if (AIsImage)
    a << QStringLiteral("-outdev") << QStringLiteral("stdio:") + ATarget;
  else
    // A disc that holds sessions already gets one more: earlier backups stay.
    a << QStringLiteral("-dev") << ATarget;
  // The staging folder is mapped onto the root of the image, so the staging paths become the disc
  // paths.
  a << QStringLiteral("-joliet") << QStringLiteral("on") << QStringLiteral("-rockridge") << QStringLiteral("on")
    << QStringLiteral("-volid") << QStringLiteral("PICTAVO") << QStringLiteral("-map") << AArea << QStringLiteral("/")
    << QStringLiteral("-commit");
  if (!AIsImage) a << QStringLiteral("-eject") << QStringLiteral("all");
  return a;
}

qint64 TqivCDBurner::BurnSize() const {
  qint64 total = 0;
  // Hidden and system files are counted too, matching what AddFolder queues, so the capacity check
  // sees every staged byte.
  QDirIterator it(FBurnArea, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

bool TqivCDBurner::AddFile(const QString& FileName, const QString& SubFolder) {
  QString sub;
  // A refused SubFolder returns before anything is queued.
  if (!NormalizeSubFolder(SubFolder, sub)) return false;
  FBasisFolder << sub;
  const QFileInfo fi(FileName);
  if (!fi.isFile()) return false;
  FSrcFiles << FileName;
  FDstFiles << sub + QLatin1Char('/') + fi.fileName();
  return true;
}

bool TqivCDBurner::AddFolder(const QString& Path, const QString& SubFolder) {
  QString sub;
  if (!NormalizeSubFolder(SubFolder, sub)) return false;
  FBasisFolder << sub;
  QDir d(Path);
  if (Path.isEmpty() || !d.exists()) return false;
  bool ok = true;
  // Files are queued before sub-folders, each sorted by name, so a folder's own files are staged
  // first.
  for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    FSrcFiles << fi.absoluteFilePath();
    FDstFiles << sub + QLatin1Char('/') + fi.fileName();
  }
  for (const QFileInfo& fi : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    // A link to a folder is not followed: the walk stays inside Path.
    if (fi.isSymLink()) continue;
    // A trailing "/" marks a folder entry: Execute creates it instead of copying it.
    FSrcFiles << fi.absoluteFilePath() + QLatin1Char('/');
    FDstFiles << sub + QLatin1Char('/') + fi.fileName() + QLatin1Char('/');
    // Recursion goes on after a failing sub-folder, so as much as possible is queued; the result
    // is false if any level failed.
    if (!AddFolder(fi.absoluteFilePath(), sub + QLatin1Char('/') + fi.fileName())) ok = false;
  }
  return ok;
}

bool TqivCDBurner::ClearFiles() {
  // The queue is emptied even when the refusal below follows.
  FBasisFolder.clear();
  FSrcFiles.clear();
  FDstFiles.clear();
  if (FIsBurning) {
    ProcessError(BURN_ERR_CLEAN_FAILED, QString::fromLatin1(kTxtCleanFailed));
    return false;
  }
  // Throws rather than clearing a path that could resolve to the working folder.
  if (FBurnArea.isEmpty()) throw std::logic_error("ASSERT FAILED:  Will not EmptyFolder without explicit path.");
  if (!QFileInfo::exists(FBurnArea)) return true;
  fu_DeleteContentFolder(FBurnArea);
  int left = 0;
  // A second pass over whatever fu_DeleteContentFolder left: files and links are removed here,
  // folders are collected for later.
  QDirIterator it(FBurnArea, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  QStringList dirs;
  while (it.hasNext()) {
    it.next();
    if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
      dirs << it.filePath();
    else if (!QFile::remove(it.filePath()))
      ++left;
  }
  // Deepest folders first.
  std::sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& d : dirs)
    if (!QDir().rmdir(d)) ++left;
  if (left > 0) ProcessError(BURN_ERR_DEL_FILES, Fmt(kTxtDelFiles, QString::number(left)));
  return left == 0;
}

void TqivCDBurner::StartBurn() {
  // A run needs a device or an image file to write to; without either it ends at once with code
  // -1.
  const bool target = HasRecorder() || !FImageFile.isEmpty();
  if (FIsBurning || !Equipped() || !target) {
    if (OnProcessCompleted) OnProcessCompleted(this, -1);
    return;
  }
  if (FThread) {
    // The previous worker has finished by now or soon will; it is waited for and deleted before a
    // new one starts.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
  }
  // The run works on copies taken here, so the GUI thread may change the queue while the worker
  // runs.
  FRun.Basis = FBasisFolder;
  FRun.Src = FSrcFiles;
  FRun.Dst = FDstFiles;
  FRun.IsImage = !HasRecorder();
  FRun.Target = FRun.IsImage ? FImageFile : FBurnDrive;
  FRun.Capacity = FCdRomSize;
  FWriteFailedFile.clear();
  // Only the first write failure of a run is kept, so these are reset before each run.
  FWriteFailedErrno = 0;
  FWriterSaid.clear();
  FAbort = false;
  FIsBurning = true;
  FThread = new TBurnThread(this);
  connect(
      FThread, &QThread::finished, this, [this] { AnnounceCompleted(0); }, Qt::QueuedConnection);
  FThread->start();
}

void TqivCDBurner::AnnounceCompleted(int ACode) {
  FIsBurning = false;
  if (OnProcessCompleted) OnProcessCompleted(this, ACode);
}

void TqivCDBurner::ProcessError(int AErrorID, const QString& AErrorMessage) {
  if (OnProcessError) OnProcessError(this, AErrorID, AErrorMessage);
}

void TqivCDBurner::WriteFailed(const QString& AFile, int AErrno) {
  // Keeps only the first failure of a run, since later ones usually follow from it.
  if (FWriteFailedErrno != 0) return;
  FWriteFailedFile = AFile;
  FWriteFailedErrno = AErrno;
}

QString TqivCDBurner::StagingPath(const QString& ADestination) const {
  QString d = ADestination;
  while (d.startsWith(QLatin1Char('/'))) d.remove(0, 1);
  return FBurnArea + d;
}

void TqivCDBurner::Execute() {
  // Nothing may leave the worker: every failure becomes an error event and
  // the run still ends (the finished signal announces it).
  try {
    const int count = FRun.Src.size();
    if (OnBeginPreparing) OnBeginPreparing(this, count);
    QDir().mkpath(FBurnArea);
    // Every queued disc folder is created up front, so empty ones reach the disc as well.
    for (const QString& b : FRun.Basis) QDir().mkpath(StagingPath(b));
    int done = 0;
    bool stopped = false;
    for (int i = 0; i < count && !stopped && !FAbort; ++i) {
      const QString src = FRun.Src[i];
      if (OnProgressPreparing) OnProgressPreparing(this, i, count, src);
      const QString target = StagingPath(FRun.Dst[i]);
      if (src.endsWith(QLatin1Char('/'))) {
        if (QFileInfo::exists(target)) {
          // The default answer 7 counts an existing target as done without copying it. A handler
          // answering 2 stops the run; for a file, any other answer copies over it.
          int answer = 7;
          if (OnOverwrite) OnOverwrite(this, answer, src, target, otFolder);
          if (answer == 2)
            stopped = true;
          else
            ++done;
        } else if (QDir().mkpath(target)) {
          ++done;
        }
        continue;
      }
      if (QFileInfo::exists(target)) {
        int answer = 7;
        if (OnOverwrite) OnOverwrite(this, answer, src, target, otFile);
        if (answer == 2) {
          stopped = true;
          continue;
        }
        if (answer == 7) {
          ++done;
          continue;
        }
      }
      if (fu_CopyFile(src, target, false)) {
        ++done;
      } else if (fu_LastWriteError() != 0) {
        // A full disc refuses the rest as well.
        WriteFailed(target, fu_LastWriteError());
        stopped = true;
      }
    }
    if (OnFinishPreparing) OnFinishPreparing(this);
    // An aborted run raises no error and does not burn.
    if (FAbort) return;
    if (done != count)
      ProcessError(BURN_ERR_COPY, QString::fromLatin1(kTxtCopy));
    else if (BurnSize() > FRun.Capacity)
      ProcessError(BURN_TOO_LARGE_DATA, QString::fromLatin1(kTxtTooLarge));
    else {
      if (OnBeginBurn) OnBeginBurn(this);
      Burn();
      if (OnFinishBurn) OnFinishBurn(this);
    }
  } catch (const std::exception& e) {
    ProcessError(BURN_ERR_COPY, QString::fromUtf8(e.what()));
  } catch (...) {
    ProcessError(BURN_ERR_COPY, QString::fromLatin1(kTxtCopy));
  }
}

void TqivCDBurner::EndWithStarter(QProcess& AProcess) {
  // The pid is captured in the parent, so the child can compare it with getppid.
  const pid_t starter = ::getpid();
  childprocess::Prepare(AProcess, [starter] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Gone before the line above: no signal would come any more.
    if (::getppid() != starter) ::_exit(127);
  });
}

bool TqivCDBurner::Burn() {
  // An image goes to a file of its own beside the target, which replaces
  // the target only once whole: a failed write leaves no partial image and
  // keeps an older file of that name.
  QString output = FRun.Target;
  std::unique_ptr<TAtomicFileOut> image;
  if (FRun.IsImage) {
    // What a killed run left of an image of that name goes now.
    RemoveDeadWrites(FRun.Target);
    try {
      image = std::make_unique<TAtomicFileOut>(FRun.Target);
    } catch (const EFileWriteError& e) {
      WriteFailed(FRun.Target, e.Errno);
      ProcessError(BURN_ERR_WRITE, QStringLiteral("E") + QString::number(e.Errno));
      return false;
    }
    // xorriso writes to the temporary file; the target name only appears at Commit below.
    output = image->TempFileName();
  }
  QString area = FBurnArea;
  // The trailing "/" is dropped for -map, except for the root "/" itself.
  if (area.size() > 1 && area.endsWith(QLatin1Char('/'))) area.chop(1);
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setProcessEnvironment(WriterEnvironment());
  // A writer left running by a killed program would go on filling the image.
  EndWithStarter(p);
  p.start(FWriter, WriterArguments(area, output, FRun.IsImage));
  if (!p.waitForStarted(30000)) {
    ProcessError(BURN_ERR_CALL_API, Fmt(kTxtCallApi, p.errorString()));
    return false;
  }
  // Polling every 200 ms lets an abort be seen quickly. NotRunning covers a process that ended but
  // was not reported as finished.
  while (!p.waitForFinished(200)) {
    if (p.state() == QProcess::NotRunning) break;
    if (FAbort) {
      p.kill();
      p.waitForFinished(5000);
      return false;
    }
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    // Both channels are searched, since xorriso's complaint and the system's error text may be on
    // either.
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()) + QLatin1Char('\n') +
                         QString::fromLocal8Bit(p.readAllStandardOutput());
    FWriterSaid = WriterComplaint(said);
    const int cause = WriterErrno(said);
    if (cause != 0) WriteFailed(FRun.Target, cause);
    // Killed, the writer's exit code is the signal that ended it.
    if (p.exitStatus() != QProcess::NormalExit)
      ProcessError(BURN_ERR_WRITER_ENDED, QStringLiteral("SIG") + QString::number(p.exitCode()));
    else
      ProcessError(BURN_ERR_WRITE, QString::number(p.exitCode()));
    return false;
  }
  if (image) {
    try {
      // Reached only after xorriso exited with 0, so an image of a failed run never replaces the
      // target.
      image->Commit();
    } catch (const EFileWriteError& e) {
      WriteFailed(FRun.Target, e.Errno);
      ProcessError(BURN_ERR_WRITE, QStringLiteral("E") + QString::number(e.Errno));
      return false;
    }
  }
  return true;
}
