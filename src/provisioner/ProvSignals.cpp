#include "provisioner/ProvSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace prov {

namespace {
int mPipe[2] = {-1, -1};
int mStop = 0;
TStopSignals* mActive = nullptr;
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction mOld[3];

// Only async-signal-safe calls here.
void OnSignal(int sig) {
  const int saved = errno;
  const char c = char(sig);
  if (mPipe[1] >= 0) (void)!::write(mPipe[1], &c, 1);
  errno = saved;
}

void Claim() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    // Started under nohup, it was told to outlive its terminal.
    if (kSignals[i] == SIGHUP && mOld[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &sa, nullptr);
  }
}
}  // namespace

TStopSignals::TStopSignals() {
  if (mActive) return;  // one owner at a time; a second one stays inert
  if (::pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    mPipe[0] = mPipe[1] = -1;
    return;
  }
  mActive = this;
  mStop = 0;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &mOld[i]);
  FNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignals::Arrived);
  Claim();
}

TStopSignals::~TStopSignals() {
  if (mActive != this) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &mOld[i], nullptr);
  delete FNotifier;
  ::close(mPipe[0]);
  ::close(mPipe[1]);
  mPipe[0] = mPipe[1] = -1;
  mActive = nullptr;
  // The stop belonged to this owner's run; the next run starts without one.
  mStop = 0;
}

void TStopSignals::Reclaim() {
  if (mActive) Claim();
}

void TStopSignals::Arrived() {
  char buf[16];
  ssize_t n;
  while ((n = ::read(mPipe[0], buf, sizeof buf)) > 0)
    if (mStop == 0) mStop = buf[0];
  if (mStop == 0) return;
  // Every running event loop ends (a modal window's too) and new ones return
  // at once; the sequence notices the stop at its next step.
  QCoreApplication::exit(StopExitCode());
}

int StopSignal() { return mStop; }

int StopExitCode() { return mStop ? 128 + mStop : 0; }

}  // namespace prov
