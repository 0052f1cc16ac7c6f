#include "platform/ChildProcess.h"

#include <QProcess>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace childprocess {

void CloseAboveStdErrOnExec() {
  // One call on kernels since 5.11; older ones refuse the flag (EINVAL) or
  // the call (ENOSYS), and every descriptor the limit allows is marked
  // one by one.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                           limit.rlim_cur < 1048576
                       ? int(limit.rlim_cur)
                       : 1048576;
  for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void Prepare(QProcess& AProcess, std::function<void()> AInChild) {
  AProcess.setChildProcessModifier([inChild = std::move(AInChild)] {
    if (inChild) inChild();
    CloseAboveStdErrOnExec();
  });
}

}  // namespace childprocess
