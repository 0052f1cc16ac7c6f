#include "platform/QuitSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// [0] written by the handler, [1] read by the notifier.
int mSignalFds[2] = {-1, -1};
const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Set by the handler itself, for work that keeps the event loop waiting
// (lock-free, so the handler may set it).
std::atomic<bool> mArrived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: one write() and nothing else.
extern "C" void OnQuitSignal(int ASignal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(ASignal);
  mArrived.store(true);
  if (mSignalFds[0] >= 0) {
    ssize_t written = ::write(mSignalFds[0], &number, 1);
    (void)written;
  }
  errno = savedErrno;
}

void setHandler(int ASignal, void (*AHandler)(int)) {
  struct sigaction action = {};
  action.sa_handler = AHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(ASignal, &action, nullptr);
}

// A program started under nohup was told to outlive its terminal: the
// hang-up stays ignored. Read once, before this unit first sets a handler.
bool hangUpIgnored() {
  static const bool ignored = [] {
    struct sigaction now = {};
    ::sigaction(SIGHUP, nullptr, &now);
    return now.sa_handler == SIG_IGN;
  }();
  return ignored;
}

void setHandlers(void (*AHandler)(int)) {
  for (int s : kQuitSignals) setHandler(s, s == SIGHUP && hangUpIgnored() ? SIG_IGN : AHandler);
}

void setBlocked(bool ABlocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kQuitSignals) sigaddset(&set, s);
  ::pthread_sigmask(ABlocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
  if (mSignalFds[0] >= 0) return;
  mArrived.store(false);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mSignalFds) != 0) {
    mSignalFds[0] = mSignalFds[1] = -1;
    return;
  }
  // A burst of signals must never block the handler.
  for (int fd : mSignalFds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  FNotifier = new QSocketNotifier(mSignalFds[1], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TQuitSignals::ReadSignals);
  setHandlers(OnQuitSignal);
}

void TQuitSignals::Hold() {
  hangUpIgnored();
  setBlocked(true);
}

void TQuitSignals::Rearm() {
  if (!FNotifier) return;
  setHandlers(OnQuitSignal);
  setBlocked(false);
}

TQuitSignals::~TQuitSignals() {
  if (!FNotifier) return;
  setHandlers(SIG_DFL);
  mArrived.store(false);
  delete FNotifier;
  FNotifier = nullptr;
  for (int& fd : mSignalFds) {
    ::close(fd);
    fd = -1;
  }
}

bool TQuitSignals::Arrived() { return mArrived.load(); }

const std::atomic<bool>* TQuitSignals::ArrivedFlag() { return &mArrived; }

void TQuitSignals::ReadSignals() {
  unsigned char number = 0;
  while (::read(mSignalFds[1], &number, 1) == 1) emit Received(int(number));
}
