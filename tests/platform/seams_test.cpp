#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/DesktopLaunches.h"
#include "platform/FileWrites.h"
#include "platform/Seams.h"
#include "support/TestEnv.h"

namespace {
// A desktop launcher that answers with the given exit code after a pause,
// put first on PATH for the test's lifetime.
struct TStandInLauncher {
  QTemporaryDir dir;
  QByteArray oldPath = qgetenv("PATH");
  explicit TStandInLauncher(int code) {
    WriteProgram(dir.path() + "/xdg-open", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\nsleep 0.3\nexit " +
                                               QByteArray::number(code) + "\n");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
  }
  ~TStandInLauncher() { qputenv("PATH", oldPath); }
  QString asked() {
    QFile f(dir.path() + "/asked");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
};
}  // namespace

// A web address goes to the desktop's launcher; what it answers, even
// later, is reported once for that address.
TEST(DesktopLaunches, TheLaunchersAnswerIsReportedForTheAddress) {
  TUiSeam real;
  QTemporaryDir sites;
  // A web address, and a site the program wrote, which the launcher gets as
  // its file:// address.
  const QString site = sites.path() + "/my site.html";
  const QList<std::pair<QString, QString>> addresses = {
      {"https://example.org/help?v=2007b", "https://example.org/help?v=2007b"},
      {site, QUrl::fromLocalFile(site).toString(QUrl::FullyEncoded)}};
  for (const auto& [address, asked] : addresses) {
    for (const auto& c : {std::pair{4, false}, std::pair{0, true}}) {
      SCOPED_TRACE(address.toStdString());
      TStandInLauncher launcher(c.first);
      QSignalSpy spy(&seams::Launches(), &TDesktopLaunches::Finished);
      ASSERT_TRUE(real.OpenDocument(address)) << "the launcher started";
      EXPECT_TRUE(spy.isEmpty()) << "nothing known before it ends";
      for (int i = 0; i < 100 && spy.isEmpty(); ++i) spy.wait(50);
      ASSERT_EQ(spy.size(), 1) << c.first;
      EXPECT_EQ(spy[0][0].toString(), address);
      EXPECT_EQ(spy[0][1].toBool(), c.second) << c.first;
      EXPECT_EQ(launcher.asked(), asked);
    }
  }
}

namespace {
// The system cuts every file of this process at ABytes while it lives: a
// write past it fails with EFBIG, as a full disc fails with ENOSPC.
struct TFileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit TFileSizeLimit(rlim_t ABytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit cut = old;
    cut.rlim_cur = ABytes;
    setrlimit(RLIMIT_FSIZE, &cut);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
};

QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}
}  // namespace

// A write the system stops half-way leaves the old file whole, no partial
// or temporary file, and says which file and which cause.
TEST(FileSeam, AWriteTheSystemRefusesLeavesTheOldFileAndNamesTheCause) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/kept.jpg", source = dir.path() + "/big.bin";
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content");
  }
  const QByteArray big(256 * 1024, 'x');
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
  }
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"whole file", [&] { seams::Files().WriteFileAtomic(target, big); }},
      {"copy", [&] { seams::Files().CopyFile(source, target); }},
      {"text file", [&] { seams::Files().SaveTextFile(target, {QString(big)}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    QString file;
    {
      TFileSizeLimit limit(64 * 1024);
      try {
        c.write();
      } catch (const EFileWriteError& e) {
        error = e.Errno;
        file = e.FileName;
      }
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(file, target);
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"big.bin", "kept.jpg"}));
  }
  // Into a folder that does not exist.
  try {
    seams::Files().WriteFileAtomic(dir.path() + "/none/a.txt", "x");
    ADD_FAILURE() << "written into a missing folder";
  } catch (const EFileWriteError& e) {
    EXPECT_EQ(e.Errno, ENOENT);
  }
  // Once there is room, the copy replaces the file and keeps its rights.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  seams::Files().CopyFile(source, target);
  EXPECT_EQ(readAll(target), big);
  EXPECT_EQ(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
}

// A new file (a picture under its pending name) is written in place and
// only there: never over a file already under that name or through a link
// there, and a write the system stops half-way leaves no file at all.
TEST(FileSeam, ANewFileIsNeverWrittenOverAnotherAndAFailedOneLeavesNothing) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/new.jpg.pvpart";
  const QByteArray big(256 * 1024, 'x');
  seams::Files().WriteNewFile(target, big);
  EXPECT_EQ(readAll(target), big);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"new.jpg.pvpart"})) << "no temporary file";

  const QString elsewhere = dir.path() + "/elsewhere.jpg", link = dir.path() + "/link.jpg.pvpart";
  WriteFile(elsewhere, "kept");
  ASSERT_TRUE(QFile::link(elsewhere, link));
  for (const QString& taken : {target, link}) {
    SCOPED_TRACE(taken.toStdString());
    try {
      seams::Files().WriteNewFile(taken, "other");
      ADD_FAILURE() << "written over a file already there";
    } catch (const EFileWriteError& e) {
      EXPECT_EQ(e.Errno, EEXIST);
      EXPECT_EQ(e.FileName, taken);
    }
  }
  EXPECT_EQ(readAll(target), big);
  EXPECT_EQ(readAll(elsewhere), "kept");

  const QString cut = dir.path() + "/cut.jpg.pvpart";
  int error = 0;
  {
    TFileSizeLimit limit(64 * 1024);
    try {
      seams::Files().WriteNewFile(cut, big);
    } catch (const EFileWriteError& e) {
      error = e.Errno;
    }
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(QFileInfo::exists(cut)) << "a half-written file stays behind";
}

// What the user made of a target stays so: a link is written through to its
// file and stays a link, a read-only file is refused and named, whoever runs
// the program (as the administrator the system itself would let it through).
TEST(FileSeam, ALinkIsWrittenThroughAndAReadOnlyFileRefused) {
  QTemporaryDir dir;
  const QString source = dir.path() + "/source.bin";
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new content");
  }
  QDir(dir.path()).mkdir("kept");
  const struct {
    const char* what;
    std::function<void(const QString&)> write;
    QByteArray written;
  } writers[] = {
      {"whole file", [](const QString& t) { seams::Files().WriteFileAtomic(t, "new content"); }, "new content"},
      {"copy", [&](const QString& t) { seams::Files().CopyFile(source, t); }, "new content"},
      {"text file", [](const QString& t) { seams::Files().SaveTextFile(t, {"new content"}); }, "new content\r\n"},
  };
  auto entries = [&](const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name); };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const QString real = dir.path() + "/kept/real.html", link = dir.path() + "/link.html";
    const QString chain = dir.path() + "/chain.html", dangling = dir.path() + "/dangling.html";
    QFile::remove(real);
    QFile::remove(dir.path() + "/kept/later.html");
    for (const QString& l : {link, chain, dangling}) QFile::remove(l);
    WriteFile(real, "old content");
    // An absolute link, a relative link to that link, and a link whose file
    // is yet to be made.
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(::symlink("link.html", QFile::encodeName(chain).constData()), 0);
    ASSERT_EQ(::symlink("kept/later.html", QFile::encodeName(dangling).constData()), 0);

    w.write(chain);
    EXPECT_TRUE(QFileInfo(chain).isSymLink());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), w.written);
    w.write(dangling);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readAll(dir.path() + "/kept/later.html"), w.written);

    // Made read-only: refused through the link and directly, left as it was.
    WriteFile(real, "old content");
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_TRUE(IsReadOnlyFile(real));
    EXPECT_TRUE(IsReadOnlyFile(link));
    for (const QString& target : {real, link}) {
      int error = 0;
      QString named;
      try {
        w.write(target);
      } catch (const EFileWriteError& e) {
        error = e.Errno;
        named = e.FileName;
      }
      EXPECT_EQ(error, EACCES) << target.toStdString();
      EXPECT_EQ(named, target);
    }
    EXPECT_EQ(readAll(real), "old content");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(entries(dir.path() + "/kept"), QStringList({"later.html", "real.html"})) << "no temporary file left";
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  EXPECT_FALSE(IsReadOnlyFile(dir.path() + "/kept/real.html"));
  EXPECT_FALSE(IsReadOnlyFile(dir.path() + "/none.html"));
}

// The temporary name beside a target never outgrows the file system's limit
// on a name, whatever the target's own name takes of it, and a name cut to
// fit is cut between two characters. Each copy reads a pipe, so that its
// temporary file is seen while the copy is under way; the writer's id is
// fixed, so that the cut of the accented name falls inside a character.
TEST(FileSeam, NamesUpToTheLimitAreWritten) {
  QTemporaryDir dir, pipeDir;
  const QByteArray pipe = QFile::encodeName(pipeDir.path() + "/source");
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
  // ".pv1234567-1" takes 12 bytes: 243 are left, which end inside an "é".
  const qint64 pid = 1234567;
  const QString accented = QString(125, QChar(0xE9)) + ".jpg";  // 254 bytes in UTF-8
  for (const QString& name : {QString(250, 'a'), QString(251, 'b') + ".jpg", accented}) {
    SCOPED_TRACE(QFile::encodeName(name).size());
    const QString target = dir.path() + "/" + name;
    seams::SetWritePid(pid);
    EXPECT_NO_THROW(seams::Files().WriteFileAtomic(target, "written"));
    EXPECT_EQ(readAll(target), "written");

    seams::SetWritePid(pid);
    QByteArray temporary;
    std::thread feeder([&] {
      const int fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      (void)!::write(fd, "copied", 6);
      QElapsedTimer clock;
      clock.start();
      while (temporary.isEmpty() && clock.elapsed() < 10000) {
        if (DIR* d = ::opendir(QFile::encodeName(dir.path()).constData())) {
          while (const dirent* e = ::readdir(d))
            if (std::strstr(e->d_name, ".pv")) temporary = e->d_name;
          ::closedir(d);
        }
        if (temporary.isEmpty()) QThread::msleep(5);
      }
      ::close(fd);
    });
    EXPECT_NO_THROW(seams::Files().CopyFile(QFile::decodeName(pipe), target));
    feeder.join();
    EXPECT_EQ(readAll(target), "copied");
    ASSERT_FALSE(temporary.isEmpty()) << "the copy's temporary file was not seen";
    EXPECT_LE(temporary.size(), NAME_MAX);
    EXPECT_EQ(QString::fromUtf8(temporary).toUtf8(), temporary) << "a name cut inside a character";
    EXPECT_EQ(AtomicWriteOwner(QString::fromUtf8(temporary)), pid);
  }
  seams::SetWritePid(0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file left";
}

TEST(FileSeam, TheTemporaryFilesOfAWriteAreKnownByTheirName) {
  const struct {
    const char* name;
    qint64 owner;
  } cases[] = {
      {"a.jpg.pv1234-1", 1234},
      {"a.jpg.pvpart.pv77-12", 77},
      {".pv5-1", 5},
      {"a.jpg", 0},
      {"a.jpg.pvpart", 0},
      {"a.pv12", 0},
      {"a.pv-1", 0},
      {"a.pv12-", 0},
      {"a.pv12-1.jpg", 0},
      {"a.pv0-1", 0},
      {"a.pv12-1x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AtomicWriteOwner(c.name), c.owner) << c.name;
}
