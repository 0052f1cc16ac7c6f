#pragma once
// What the bench programs share: their figures printed beside their floor
// and goal, the median and the worst of repeated runs, floors measured
// outside the program (djpeg as whole processes), the longest wait of the
// event loop, and an exit status that fails when any figure misses its goal.
//
//   TBenchReport report;
//   TBenchRuns next;
//   for (...) next.Add(ms);
//   report.Runs("next picture on screen", next, "ms", 40, 100, "decode 9.1 ms");
//   report.AtMost("first picture on screen", first, 100, "ms");
//   return report.Finish();  // 0 when every goal is met, 1 otherwise
//
// The source tree (assets, structure script) is found by SourcePath()
// (support/TestEnv.h) from any build folder.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline double BenchMs(const QElapsedTimer& AClock) { return double(AClock.nsecsElapsed()) / 1e6; }

// Presses and releases AKey as the keyboard delivers it: to the focused
// widget of AWindow, made the active window first (a window manager
// activates it again when a dialog over it closes). Both events are posted:
// the caller turns the event loop.
inline void BenchPressKey(QWidget* AWindow, Qt::Key AKey) {
  if (QApplication::activeWindow() != AWindow) QApplication::setActiveWindow(AWindow);
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : AWindow;
  QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, AKey, Qt::NoModifier));
  QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, AKey, Qt::NoModifier));
}

// Turns the event loop as the program's own does, asleep between its
// events, for AMs or until AUntil (looked at every ALookMs) holds. Not
// processEvents() in a loop: that never sleeps, and a window's thread that
// takes a whole processor waits its turn behind every busy loop beside it
// and takes it from the program's other threads and from what it starts.
inline void BenchTurnEventLoop(int AMs, const std::function<bool()>& AUntil = {}, int ALookMs = 50) {
  if (AUntil && AUntil()) return;
  QEventLoop loop;
  QTimer end, look;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (AUntil()) loop.quit();
  });
  end.start(AMs);
  if (AUntil) {
    look.setTimerType(Qt::PreciseTimer);
    look.start(ALookMs);
  }
  loop.exec();
}

// The values of one figure over its runs, in the order they came.
struct TBenchRuns {
  std::vector<double> Values;
  void Add(double AValue) { Values.push_back(AValue); }
  bool Empty() const { return Values.empty(); }
  int Count() const { return int(Values.size()); }
  double First() const { return Values.empty() ? 0 : Values.front(); }
  double Median() const {
    if (Values.empty()) return 0;
    std::vector<double> v = Values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double Worst() const { return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end()); }
  double Best() const { return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end()); }
};

class TBenchReport {
 public:
  // A figure that must not exceed AGoal; AFloor says what it is measured
  // against (empty when nothing). Returns whether the goal is met.
  bool AtMost(const QString& AWhat, double AValue, double AGoal, const char* AUnit, const QString& AFloor = QString()) {
    return Line(AWhat, QString::asprintf("%9.1f %s", AValue, AUnit),
                QString::asprintf("goal <= %.1f %s", AGoal, AUnit), AFloor, AValue <= AGoal);
  }
  // A figure that must reach AGoal (a rate, a quality).
  bool AtLeast(const QString& AWhat, double AValue, double AGoal, const char* AUnit, const QString& AFloor = QString()) {
    return Line(AWhat, QString::asprintf("%9.1f %s", AValue, AUnit),
                QString::asprintf("goal >= %.1f %s", AGoal, AUnit), AFloor, AValue >= AGoal);
  }
  // A ratio to a floor or a peer that must not exceed AGoal.
  bool Ratio(const QString& AWhat, double AValue, double AFloorValue, double AGoal, const QString& AFloor) {
    const double r = AFloorValue > 0 ? AValue / AFloorValue : 1e9;
    return Line(AWhat, QString::asprintf("%9.2f x", r), QString::asprintf("goal <= %.2f x", AGoal), AFloor, r <= AGoal);
  }
  // Repeated runs: the median beside the worst and the first; the median
  // must not exceed AGoalMedian and, when AGoalWorst >= 0, the worst AGoalWorst.
  bool Runs(const QString& AWhat, const TBenchRuns& ARuns, const char* AUnit, double AGoalMedian,
            double AGoalWorst = -1, const QString& AFloor = QString()) {
    const bool ok = !ARuns.Empty() && ARuns.Median() <= AGoalMedian && (AGoalWorst < 0 || ARuns.Worst() <= AGoalWorst);
    QString goal = QString::asprintf("goal median <= %.1f", AGoalMedian);
    if (AGoalWorst >= 0) goal += QString::asprintf(", worst <= %.1f", AGoalWorst);
    return Line(AWhat,
                QString::asprintf("median %7.1f %s, worst %7.1f, first %7.1f (%d runs)", ARuns.Median(), AUnit,
                                  ARuns.Worst(), ARuns.First(), ARuns.Count()),
                goal, AFloor, ok);
  }
  // Repeated runs with no goal of their own (a ratio of them has one).
  void Runs(const QString& AWhat, const TBenchRuns& ARuns, const char* AUnit, const QString& AFloor = QString()) {
    Note(AWhat, QString::asprintf("median %7.1f %s, worst %7.1f, first %7.1f (%d runs)", ARuns.Median(), AUnit,
                                  ARuns.Worst(), ARuns.First(), ARuns.Count()) +
                    (AFloor.isEmpty() ? QString() : QStringLiteral("   ") + AFloor));
  }
  // A figure with no goal, for the record.
  void Note(const QString& AWhat, const QString& AValue) {
    std::printf("  %-44s %s\n", qPrintable(AWhat), qPrintable(AValue));
    std::fflush(stdout);
  }
  // A goal decided by the bench itself (a count, a flat level).
  bool Check(const QString& AWhat, const QString& AValue, const QString& AGoal, bool AMet) {
    return Line(AWhat, AValue, AGoal, QString(), AMet);
  }

  int Missed() const { return int(FMissed.size()); }
  // Lists the goals missed; the program's exit status.
  int Finish() const {
    if (FMissed.isEmpty()) {
      std::printf("every goal met\n");
      return 0;
    }
    std::printf("GOALS MISSED (%d):\n", int(FMissed.size()));
    for (const QString& m : FMissed) std::printf("  %s\n", qPrintable(m));
    return 1;
  }

 private:
  bool Line(const QString& AWhat, const QString& AValue, const QString& AGoal, const QString& AFloor, bool AMet) {
    std::printf("  %-44s %s   %s%s%s   %s\n", qPrintable(AWhat), qPrintable(AValue), qPrintable(AGoal),
                AFloor.isEmpty() ? "" : "; ", qPrintable(AFloor), AMet ? "met" : "MISSED");
    std::fflush(stdout);
    if (!AMet) FMissed << AWhat;
    return AMet;
  }
  QStringList FMissed;
};

// The first of the programs that is an executable file, or "".
inline std::string BenchFindProgram(std::initializer_list<const char*> AFiles) {
  for (const char* f : AFiles)
    if (access(f, X_OK) == 0) return f;
  return std::string();
}

inline std::string BenchDjpeg() { return BenchFindProgram({"/usr/bin/djpeg", "/usr/local/bin/djpeg"}); }

// Starts a program with its output thrown away and returns its pid (0 when
// it could not start). It gets none of the bench's other descriptors: the
// database engine's files are not close-on-exec, and a child holding one
// keeps the engine's exclusive lock on a catalogue the bench has closed, so
// that opening it again is refused ("Database already opened with engine
// instance"). With AOwnSession it leads a session of its own, as a program
// the desktop starts does (a scheduling group of its own where the kernel
// groups by session).
inline pid_t BenchSpawn(const std::string& AProgram, const std::vector<std::string>& AArgs,
                        bool AOwnSession = false) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(AProgram.c_str()));
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (AOwnSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, AProgram.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// A whole process's wall time and processor time (user and system, its
// threads and waited-for children included), in ms.
struct TBenchProcessRun {
  double Ms = -1, CpuMs = 0, SystemMs = 0;
  bool Ok() const { return Ms >= 0; }
};

inline double BenchRusageMs(const timeval& ATime) { return double(ATime.tv_sec) * 1e3 + double(ATime.tv_usec) / 1e3; }

// Waits for a started process; Ms < 0 when it failed.
inline TBenchProcessRun BenchWaitProcess(pid_t APid, const QElapsedTimer& AClock) {
  TBenchProcessRun run;
  int status = 0;
  rusage usage{};
  if (APid == 0 || wait4(APid, &status, 0, &usage) != APid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return run;
  run.Ms = BenchMs(AClock);
  run.SystemMs = BenchRusageMs(usage.ru_stime);
  run.CpuMs = BenchRusageMs(usage.ru_utime) + run.SystemMs;
  return run;
}

inline TBenchProcessRun BenchProcessRun(const std::string& AProgram, const std::vector<std::string>& AArgs) {
  QElapsedTimer clock;
  clock.start();
  return BenchWaitProcess(BenchSpawn(AProgram, AArgs), clock);
}

// The time of AProgram run as a whole process, in ms; < 0 when it failed.
inline double BenchProcessMs(const std::string& AProgram, const std::vector<std::string>& AArgs) {
  return BenchProcessRun(AProgram, AArgs).Ms;
}

// This process's processor time so far (every thread), in ms.
inline double BenchOwnCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return BenchRusageMs(usage.ru_utime) + BenchRusageMs(usage.ru_stime);
}

// The floor of showing AFiles: djpeg decoding each of them as a whole
// process, AJobs processes at a time (every core when 0), scaled by
// AScale/8 (1..8; the smallest scale that still covers the size shown);
// the wall time of them all in ms, < 0 when djpeg is missing or failed.
inline double BenchDjpegFloorMs(const QStringList& AFiles, int AScale = 8, int AJobs = 0) {
  const std::string djpeg = BenchDjpeg();
  if (djpeg.empty() || AFiles.isEmpty()) return -1;
  const int jobs = AJobs > 0 ? AJobs : std::max(1, QThread::idealThreadCount());
  QElapsedTimer clock;
  clock.start();
  std::vector<pid_t> running;
  int next = 0;
  bool ok = true;
  while (next < AFiles.size() || !running.empty()) {
    while (int(running.size()) < jobs && next < AFiles.size()) {
      std::vector<std::string> args;
      if (AScale != 8) args = {"-scale", std::to_string(AScale) + "/8"};
      args.insert(args.end(), {"-outfile", "/dev/null", QFile::encodeName(AFiles[next++]).toStdString()});
      const pid_t pid = BenchSpawn(djpeg, args);
      if (pid == 0) return -1;
      running.push_back(pid);
    }
    // Only its own processes are waited for: a QProcess of the bench keeps its own.
    bool ended = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      if (waitpid(*it, &status, WNOHANG) == *it) {
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        it = running.erase(it);
        ended = true;
      } else {
        ++it;
      }
    }
    if (!ended) usleep(100);
  }
  return ok ? BenchMs(clock) : -1;
}

// libjpeg alone (not the program's decoder) decoding AFile scaled by
// AScale/8, three bytes a pixel, each row into the same buffer, as djpeg
// does when it writes to /dev/null; false when the file cannot be read.
inline bool BenchDecodeFile(const QString& AFile, int AScale = 8) {
  std::FILE* f = std::fopen(QFile::encodeName(AFile).constData(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = unsigned(AScale);
  cinfo.scale_denom = 8;
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  std::vector<unsigned char> row(size_t(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

// The floor of showing AFiles without process starts: BenchDecodeFile on
// each, scaled by AScale/8, on every core; the wall time in ms, < 0 when
// one failed.
inline double BenchDecodeFloorMs(const QStringList& AFiles, int AScale = 8) {
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&] {
    for (int i = next++; i < AFiles.size(); i = next++)
      if (!BenchDecodeFile(AFiles[i], AScale)) ok = false;
  };
  QElapsedTimer clock;
  clock.start();
  std::vector<std::thread> threads;
  for (int t = 1; t < std::max(1, QThread::idealThreadCount()); ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return ok ? BenchMs(clock) : -1;
}

// The smallest djpeg scale (n/8) whose result still covers AShown from a
// picture of ASource (both sides).
inline int BenchDjpegScale(int ASourceWidth, int ASourceHeight, int AShownWidth, int AShownHeight) {
  for (int n = 1; n < 8; ++n)
    if (ASourceWidth * n / 8 >= AShownWidth && ASourceHeight * n / 8 >= AShownHeight) return n;
  return 8;
}

// Takes AFile out of the system's file cache, so that the next read comes
// from the disc as on a first start of the day.
inline void BenchEvictFile(const QString& AFile) {
  const int fd = open(QFile::encodeName(AFile).constData(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// A line of /proc/self/status in kB (AKey "VmRSS:", "VmHWM:"), -1 when missing.
inline long BenchStatusKb(const char* AKey) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key(AKey);
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
  return -1;
}

inline long BenchResidentKb() { return BenchStatusKb("VmRSS:"); }

// The load average of the last minute, -1 when unknown.
inline double BenchLoadAverage() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// One spinning process per core for as long as it lives, each a new
// program started without a copy of the bench: a fork, even one that
// executes another program at once, write-protects every page of the
// bench, and each page the window then writes faults first, a cost the
// bench would lay on the window's first turn. In the bench's own session
// by default; with AOwnSession all of them in one session of their own,
// as another program of a desktop runs (the kernel then shares the
// processors between the two sessions first).
class TBusyCores {
 public:
  explicit TBusyCores(bool AOwnSession = false) {
    const int n = std::max(1, QThread::idealThreadCount());
    if (AOwnSession) {
      // One shell leads the session; the loops are its children, and the
      // whole group ends with it.
      const std::string loops = "i=0; while [ $i -lt " + std::to_string(n) +
                                " ]; do (while :; do :; done) & i=$((i+1)); done; wait";
      if (const pid_t pid = BenchSpawn("/bin/sh", {"-c", loops}, true)) FGroups.push_back(pid);
      return;
    }
    for (int i = 0; i < n; ++i)
      if (const pid_t pid = BenchSpawn("/bin/sh", {"-c", "while :; do :; done"})) FPids.push_back(pid);
  }
  ~TBusyCores() {
    for (pid_t group : FGroups) kill(-group, SIGKILL);
    for (pid_t pid : FPids) kill(pid, SIGKILL);
    for (pid_t pid : FGroups) waitpid(pid, nullptr, 0);
    for (pid_t pid : FPids) waitpid(pid, nullptr, 0);
  }
  // The spinning processes started (in one session of their own: one a core).
  int Count() const { return FGroups.empty() ? int(FPids.size()) : std::max(1, QThread::idealThreadCount()); }

 private:
  std::vector<pid_t> FPids, FGroups;
};

// The loads every figure is taken under: a quiet machine, every core busy
// with programs of their own sessions, and every core busy in the
// program's own session.
enum TBenchLoad { blQuiet, blBusyOwnSession, blBusyProgramSession, blCount };
inline const char* BenchLoadName(TBenchLoad ALoad) {
  switch (ALoad) {
    case blBusyOwnSession:
      return "busy, own session";
    case blBusyProgramSession:
      return "busy, program's session";
    default:
      return "quiet";
  }
}
// The load a command line names with --load (quiet, own, program); false
// for any other word.
inline bool BenchLoadNamed(const QByteArray& AWord, TBenchLoad* ALoad) {
  if (AWord == "quiet")
    *ALoad = blQuiet;
  else if (AWord == "own")
    *ALoad = blBusyOwnSession;
  else if (AWord == "program")
    *ALoad = blBusyProgramSession;
  else
    return false;
  return true;
}
// The busy processes of ALoad for as long as it lives (none when quiet).
inline std::unique_ptr<TBusyCores> BenchLoadOn(TBenchLoad ALoad) {
  if (ALoad == blQuiet) return nullptr;
  auto cores = std::make_unique<TBusyCores>(ALoad == blBusyOwnSession);
  // Their spinning has begun before the figure is taken.
  QThread::msleep(200);
  return cores;
}

// What the main thread is doing while its event loop waits: with
// PV_BENCH_STALLS set (to a number of ms, 40 when empty), a watch thread
// interrupts the main thread every 10 ms of a wait longer than that and
// prints its stack to stderr ("module(+offset)": addr2line -f -C -e MODULE
// OFFSET names the function). For finding what to move off the main thread;
// the figures it disturbs are not the ones to report.
class TBenchStallWatch {
 public:
  TBenchStallWatch() {
    if (!qEnvironmentVariableIsSet("PV_BENCH_STALLS")) return;
    FThresholdMs = qEnvironmentVariableIntValue("PV_BENCH_STALLS");
    if (FThresholdMs <= 0) FThresholdMs = 40;
    FMain = pthread_self();
    void* frames[2];
    backtrace(frames, 2);  // loads the unwinder before any signal needs it
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      void* frames[48];
      const int n = backtrace(frames, 48);
      static const char kHead[] = "---- main thread stack\n";
      (void)!write(STDERR_FILENO, kHead, sizeof kHead - 1);
      backtrace_symbols_fd(frames, n, STDERR_FILENO);
    };
    sigaction(SIGUSR2, &sa, nullptr);
    FThread = std::thread([this] {
      while (!FEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const qint64 last = FLastTurnNs.load();
        if (FActive && last > 0 && Now() - last > qint64(FThresholdMs) * 1000000) {
          std::fprintf(stderr, "---- main thread away from its loop for %.0f ms\n", double(Now() - last) / 1e6);
          pthread_kill(FMain, SIGUSR2);
        }
      }
    });
  }
  ~TBenchStallWatch() {
    FEnd = true;
    if (FThread.joinable()) FThread.join();
  }
  void Turn() { FLastTurnNs = Now(); }
  void SetActive(bool AActive) {
    Turn();
    FActive = AActive;
  }

 private:
  static qint64 Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  int FThresholdMs = 0;
  pthread_t FMain{};
  std::thread FThread;
  std::atomic<bool> FEnd{false}, FActive{false};
  std::atomic<qint64> FLastTurnNs{0};
};

// The calling thread's time on a processor and queued for one since it
// started, in ms (/proc/thread-self/schedstat); zeros when unknown.
struct TBenchSched {
  double Running = 0, Queued = 0;
  static TBenchSched Now() {
    TBenchSched s;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
      unsigned long long run = 0, queued = 0;
      if (std::fscanf(f, "%llu %llu", &run, &queued) == 2) {
        s.Running = double(run) / 1e6;
        s.Queued = double(queued) / 1e6;
      }
      std::fclose(f);
    }
    return s;
  }
};

// The longest the event loop waited for the program: a precise timer that
// fires every APeriodMs notes the longest gap between two of its turns, and
// the longest part of a gap the thread spent neither on a processor nor
// queued for one: asleep on a lock (or the disc) held elsewhere.
class TBenchLoopProbe {
 public:
  explicit TBenchLoopProbe(int APeriodMs = 2) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(APeriodMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
  }
  void Start() {
    FLongest = 0;
    FLongestBlocked = 0;
    FLongestQueued = 0;
    FSched = TBenchSched::Now();
    FGap.start();
    FTimer.start();
    FWatch.SetActive(true);
  }
  // Stops; a wait still under way counts.
  double Stop() {
    Turn();
    FTimer.stop();
    FWatch.SetActive(false);
    return FLongest;
  }
  double Longest() const { return FLongest; }
  // Of any gap, the longest time asleep on something beside the thread.
  double LongestBlocked() const { return FLongestBlocked; }
  // Of the longest gap, the time the thread waited in a queue for a
  // processor (the rest it worked, or slept): another thread's turn.
  double LongestQueued() const { return FLongestQueued; }
  // A turn made by the bench itself (a check of its own between events).
  void Turn() {
    const double gap = BenchMs(FGap);
    const TBenchSched now = TBenchSched::Now();
    if (gap > FLongest) {
      FLongest = gap;
      FLongestQueued = now.Queued - FSched.Queued;
    }
    FLongestBlocked = std::max(FLongestBlocked, gap - (now.Running - FSched.Running) - (now.Queued - FSched.Queued));
    FSched = now;
    FGap.restart();
    FWatch.Turn();
    if (OnTurn) OnTurn(gap);
  }
  // Called at each turn with the wait that ended (a bench's own look at the
  // window between events).
  std::function<void(double)> OnTurn;

 private:
  QTimer FTimer;
  QElapsedTimer FGap;
  double FLongest = 0, FLongestBlocked = 0, FLongestQueued = 0;
  TBenchSched FSched;
  TBenchStallWatch FWatch;
};

// The longest the user's input waited for a window: a thread of its own
// posts a key press (a key no control uses) to AWindow every APeriodMs,
// and the window's filter notes, as each comes, how long ago it was posted
// and keeps it from the window. Unlike a timer's turn, it waits whenever
// the main thread is held up, whatever holds it. Posted events are also
// delivered in event loops that hold back the window system's input
// (QEventLoop::ExcludeUserInputEvents), so such a loop is not counted as
// waiting. Stop before the window is freed.
class TBenchInputProbe : public QObject {
 public:
  explicit TBenchInputProbe(QWidget* AWindow, int APeriodMs = 2) : FWindow(AWindow), FPeriodMs(APeriodMs) {
    AWindow->installEventFilter(this);
    FThread = std::thread([this, AWindow] {
      while (!FEnd) {
        QCoreApplication::postEvent(AWindow, new TProbeKey(Now()));
        ++FPosted;
        std::this_thread::sleep_for(std::chrono::milliseconds(FPeriodMs));
      }
    });
  }
  ~TBenchInputProbe() override { Stop(); }
  // Stops posting; the longest wait in ms of the presses received.
  double Stop() {
    if (FThread.joinable()) {
      FEnd = true;
      FThread.join();
      if (FWindow) FWindow->removeEventFilter(this);
    }
    return FLongest;
  }
  int Received() const { return FReceived; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const auto* key = dynamic_cast<const TProbeKey*>(e);
    if (!key) return false;
    FLongest = std::max(FLongest, double(Now() - key->PostedNs) / 1e6);
    ++FReceived;
    return true;
  }

 private:
  struct TProbeKey : QKeyEvent {
    explicit TProbeKey(qint64 APostedNs) : QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier), PostedNs(APostedNs) {}
    qint64 PostedNs;
  };
  static qint64 Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  QPointer<QWidget> FWindow;
  int FPeriodMs;
  std::thread FThread;
  std::atomic<bool> FEnd{false};
  std::atomic<int> FPosted{0};
  double FLongest = 0;
  int FReceived = 0;
};
