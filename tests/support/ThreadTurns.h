#pragma once
// The scheduler's turn of a thread as the system shows it: how long it may
// run before a waiting thread is given the processor (se.slice in
// /proc/self/task/TID/sched, in nanoseconds).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// -1 where the system shows none.
inline qint64 ThreadTurnNs(qint64 ATid) {
  QFile f(QStringLiteral("/proc/self/task/%1/sched").arg(ATid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("se.slice")) return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
  return -1;
}

inline qint64 ThisThreadsTurnNs() { return ThreadTurnNs(::syscall(SYS_gettid)); }

// The turn of a thread that asked for none, where the kernel grants a
// thread a shorter turn of its own and shows it (Linux 6.12 on); 0 where it
// does not. Asked by a thread of its own, with the kernel's call itself.
inline qint64 UsualTurnWhereShortOnesAreGranted() {
  qint64 usual = 0;
  std::thread([&usual] {
    struct {
      std::uint32_t Size, Policy;
      std::uint64_t Flags;
      std::int32_t Nice;
      std::uint32_t Priority;
      std::uint64_t Runtime, Deadline, Period;
    } attr{};
    attr.Size = sizeof attr;
    attr.Policy = SCHED_OTHER;
    attr.Nice = ::getpriority(PRIO_PROCESS, 0);
    if (::syscall(SYS_sched_setattr, 0, &attr, 0U) != 0) return;
    const qint64 asked = ThisThreadsTurnNs();
    attr.Runtime = 300000;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0U) == 0 && ThisThreadsTurnNs() == 300000 && asked > 300000)
      usual = asked;
  }).join();
  return usual;
}
