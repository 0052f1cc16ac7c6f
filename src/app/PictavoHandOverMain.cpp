// The first program of every start, between the launcher and the program
// itself: a later start hands its command line over to the running instance
// from here, with QtCore alone loaded, and ends; any other
// start goes on in the program, which replaces this one in the same process
// (the quit signals the launcher holds stay held through it).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "lib/app/StartSteps.h"

int main(int argc, char** argv) {
  // Held already when the launcher started this program; held here too when
  // it was started on its own.
  sigset_t quit;
  sigemptyset(&quit);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, s);
  sigprocmask(SIG_BLOCK, &quit, nullptr);
  // The command line as given, for the program: Qt may take options out of argv.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  bool queued = false;
  {
    QCoreApplication app(argc, argv);
    QStringList params;
    for (int i = 1; i < int(args.size()) - 1; ++i) params << QString::fromLocal8Bit(args[size_t(i)]);
    if (HandOverToRunningInstance(params)) return 0;
    queued = StartParamsQueued();
  }
  setenv(PV_QUICK_CHECK_ENV, queued ? "queued" : "done", 1);

  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) path[n] = '\0';
  char* slash = n > 0 ? std::strrchr(path, '/') : nullptr;
  static const char kProgram[] = "Pictavo.bin";
  if (!slash || size_t(slash + 1 - path) + sizeof kProgram > sizeof path) {
    std::fprintf(stderr, "Pictavo: cannot tell the program's folder\n");
    return 127;
  }
  std::memcpy(slash + 1, kProgram, sizeof kProgram);
  execv(path, args.data());
  std::fprintf(stderr, "Pictavo: cannot start %s: %s\n", path, std::strerror(errno));
  return 127;
}
