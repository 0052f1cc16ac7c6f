// The first program of every start, between the launcher and the program
// itself: a later start hands its command line over to the running instance
// from here and ends; any other start goes on in the program, which
// replaces this one in the same process (the quit signals the launcher
// holds stay held through it). Written without Qt and linked statically, it
// loads no library: a later start lives about as long as a small C program.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/app/QuickHandOver.h"

int main(int argc, char** argv) {
  // Held already when the launcher started this program; held here too when
  // it was started on its own.
  sigset_t quit;
  sigemptyset(&quit);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, s);
  sigprocmask(SIG_BLOCK, &quit, nullptr);

  const TQuickHandOver outcome = QuickHandOver(std::vector<std::string>(argv + 1, argv + argc));
  if (outcome == TQuickHandOver::HandedOver) return 0;
  setenv(PV_QUICK_CHECK_ENV, outcome == TQuickHandOver::Queued ? "queued" : "done", 1);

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
  execv(path, argv);
  std::fprintf(stderr, "Pictavo: cannot start %s: %s\n", path, std::strerror(errno));
  return 127;
}
