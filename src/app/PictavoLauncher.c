/* The file the desktop and the shell start as Pictavo. It holds the quit
 * signals (SIGTERM, SIGINT, SIGHUP) and starts the hand-over program, which
 * lies next to it and starts the program itself unless a running instance
 * takes the command line; the held signals go through both execs, so one
 * that comes while the program's many libraries are still being loaded
 * waits for the program's own handlers instead of ending it on the spot.
 * Linked statically, it runs from its first instruction with no loader
 * before it. */
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kProgram[] = "Pictavo.handover";

int main(int argc, char** argv) {
  (void)argc;
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGHUP);
  sigprocmask(SIG_BLOCK, &quit, NULL);

  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) path[n] = '\0';
  char* slash = n > 0 ? strrchr(path, '/') : NULL;
  if (!slash || (size_t)(slash + 1 - path) + sizeof kProgram > sizeof path) {
    fprintf(stderr, "Pictavo: cannot tell the program's folder\n");
    return 127;
  }
  memcpy(slash + 1, kProgram, sizeof kProgram);
  execv(path, argv);
  fprintf(stderr, "Pictavo: cannot start %s: %s\n", path, strerror(errno));
  return 127;
}
