#pragma once
// A disc that is full below one folder: every write of the file seam there
// fails with ENOSPC, as the system answers; writes elsewhere go through.
//
// TFileSizeLimit reaches what the file seam does not (xorriso, which the
// disc writer starts): no file of this process or of the programs it
// starts meanwhile may grow past a size; a write beyond it fails with
// EFBIG, as on a disc whose file system cannot hold more.
#include <sys/resource.h>

#include <QDir>
#include <QMap>
#include <QString>
#include <cerrno>
#include <csignal>

#include "platform/DiscSpace.h"
#include "platform/Seams.h"

class TFullDisc : public TFileSeam {
 public:
  explicit TFullDisc(const QString& AFolder) : FFolder(AFolder) { seams::SetFiles(this); }
  ~TFullDisc() override { seams::SetFiles(nullptr); }
  int refused = 0;  // writes refused so far
  int room = 0;     // writes there that still go through before it is full

  void WriteFileAtomic(const QString& fileName, const QByteArray& data) override {
    check(fileName);
    TFileSeam::WriteFileAtomic(fileName, data);
  }
  void WriteNewFile(const QString& fileName, const QByteArray& data) override {
    check(fileName);
    TFileSeam::WriteNewFile(fileName, data);
  }
  void CopyFile(const QString& fromName, const QString& toName) override {
    check(toName);
    TFileSeam::CopyFile(fromName, toName);
  }

 private:
  void check(const QString& fileName) {
    if (!fileName.startsWith(FFolder)) return;
    if (room > 0) {
      --room;
      return;
    }
    ++refused;
    throw EFileWriteError(fileName, ENOSPC);
  }
  QString FFolder;
};

// Discs with the room a test gives them: the file seam's free space below
// each folder named is the bytes given for it (whatever CI's disc holds);
// elsewhere the real disc's.
class TDiscRoom : public TDiscSpaceSeam {
 public:
  TDiscRoom() { seams::SetDiscSpace(this); }
  ~TDiscRoom() override { seams::SetDiscSpace(nullptr); }
  QMap<QString, qint64> free;  // folder: bytes free below it

  qint64 FreeSpace(const QString& folder) override {
    const QString f = QDir::cleanPath(folder);
    for (auto it = free.cbegin(); it != free.cend(); ++it) {
      const QString below = QDir::cleanPath(it.key());
      if (f == below || f.startsWith(below + QLatin1Char('/'))) return it.value();
    }
    return TDiscSpaceSeam::FreeSpace(folder);
  }
};

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t ABytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    // Ignored, the signal lets the write fail with EFBIG instead of ending
    // the program; started programs inherit both.
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = FOld;
    l.rlim_cur = ABytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FOld{};
  void (*FOldSignal)(int) = SIG_DFL;
};
