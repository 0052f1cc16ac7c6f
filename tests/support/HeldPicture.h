#pragma once
// A picture file that is a pipe: whoever reads it stays in its open or its
// read until the test lets it go, and then reads an empty file. A window
// that waits for such a reader would hang its test: past ASeconds the pipe
// lets its reader go by itself, and the test sees that it had to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class THeldPicture {
 public:
  explicit THeldPicture(const QString& AFile, int ASeconds = 30) : FFile(QFile::encodeName(AFile)) {
    QFile::remove(AFile);
    if (::mkfifo(FFile.constData(), 0600) != 0) return;
    FMade = true;
    FThread = std::thread([this, ASeconds] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
      std::unique_lock<std::mutex> lock(FLock);
      // Opening the writing end without waiting succeeds once a reader has
      // the pipe open (or waits in its open, which this completes).
      int fd = -1;
      while (!FLetGo && (fd = ::open(FFile.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
        if (FChanged.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)),
                                [this] { return FLetGo; }) ||
            std::chrono::steady_clock::now() >= deadline)
          break;
      FReaderIn = fd >= 0;
      FChanged.notify_all();
      if (fd >= 0) {
        FTimedOut = !FChanged.wait_until(lock, deadline, [this] { return FLetGo; });
        ::close(fd);
      }
      FDone = true;
      FChanged.notify_all();
    });
  }
  ~THeldPicture() {
    Release();
    if (FThread.joinable()) FThread.join();
  }
  THeldPicture(const THeldPicture&) = delete;
  THeldPicture& operator=(const THeldPicture&) = delete;

  bool Made() const { return FMade; }
  // Waits until a reader has the pipe open and stays in it; false if none
  // came in the pipe's time.
  bool WaitForReader() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FReaderIn || FDone; });
    return FReaderIn;
  }
  // Lets the reader go.
  void Release() {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FLetGo = true;
    }
    FChanged.notify_all();
  }
  // The reader was let go by the pipe's time, not by the test: something
  // waited for it.
  bool TimedOut() {
    const std::lock_guard<std::mutex> lock(FLock);
    return FTimedOut;
  }

 private:
  QByteArray FFile;
  bool FMade = false;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FLetGo = false, FReaderIn = false, FTimedOut = false, FDone = false;
  std::thread FThread;
};
