#pragma once
// The installed program launched as a whole process by a bench, as the
// desktop launches it, and followed through the lines it writes to its
// standard error (PICTAVO_BENCH_START: "main window ready", "longest wait N
// ms", "list opened"; see the program's start-up).
//
//   TProgramCopy copy(install, "pictavo-quit-bench");   // a copy of the installation
//   copy.SetDatabaseFolder(folder);                       // its catalogue
//   TLaunched p(copy.Program(), copy.Env());
//   p.WaitFor("main window ready");
//   p.Signal(SIGTERM); p.Wait();
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

// A copy of the installation in $TMPDIR/AName/program with registry files
// and a runtime folder of its own (the single-instance lock lives there, and
// a Pictavo the user runs would otherwise take every launch over).
class TProgramCopy {
 public:
  TProgramCopy(const QString& AInstall, const QString& AName) {
    FWork = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/" + AName + "/program";
    QDir(FWork).removeRecursively();
    QDir().mkpath(FWork);
    QProcess::execute("cp", {"-a", AInstall + "/.", FWork});
    const QString machine = FWork + "/bench-machine.ini", user = FWork + "/bench-user.ini";
    QFile f(machine);
    if (f.open(QIODevice::WriteOnly))
      f.write(QString("[Software\\Pictavo]\r\nInstallLanguage=ENGLISH\r\nInstallPath=%1/\r\n").arg(FWork).toLocal8Bit());
    f.close();
    FEnv = QProcess::systemEnvironment().filter(QRegularExpression("^(?!XDG_RUNTIME_DIR=|PICTAVO_)"));
    QDir().mkpath(FWork + "/run");
    QFile::setPermissions(FWork + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FEnv << "XDG_RUNTIME_DIR=" + FWork + "/run" << "PICTAVO_HOME=" + FWork << "PICTAVO_MACHINE_REGISTRY=" + machine
         << "PICTAVO_USER_REGISTRY=" + user << "PICTAVO_BENCH_START=1";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
      FEnv << "QT_QPA_PLATFORM=offscreen";
  }
  QString Program() const { return FWork + "/Pictavo"; }
  QString Folder() const { return FWork; }
  QStringList Env() const { return FEnv; }
  void AddEnv(const QString& AVariable) { FEnv << AVariable; }

  // The settings file with AEntries set ("Section/Key" = value, case as
  // written), every other line kept.
  void SetSettings(const QList<QPair<QString, QString>>& AEntries) {
    QFile ini(FWork + "/ZazEvi.ini");
    QStringList lines;
    if (ini.open(QIODevice::ReadOnly)) {
      for (const QByteArray& l : ini.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(l).trimmed();
        if (!line.isEmpty()) lines << line;
      }
      ini.close();
    }
    for (const auto& e : AEntries) {
      const QString section = e.first.section('/', 0, 0), key = e.first.section('/', 1);
      // Drop the key where it stands, then write it under its section.
      int at = -1;
      QString current;
      for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith('[')) current = lines[i].mid(1, lines[i].size() - 2);
        if (current.compare(section, Qt::CaseInsensitive) != 0) continue;
        if (lines[i].startsWith('[')) at = i;
        else if (lines[i].section('=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0) lines.removeAt(i--);
      }
      if (at < 0) {
        lines << "[" + section + "]";
        at = int(lines.size()) - 1;
      }
      lines.insert(at + 1, key + "=" + e.second);
    }
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write((lines.join("\r\n") + "\r\n").toLocal8Bit());
  }

 private:
  QString FWork;
  QStringList FEnv;
};

// One launch of the program, timed from the fork.
class TLaunched {
 public:
  TLaunched(const QString& AProgram, const QStringList& AEnv, const QStringList& AArgs = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<QByteArray> env, args;
    for (const QString& e : AEnv) env.push_back(e.toLocal8Bit());
    args.push_back(AProgram.toLocal8Bit());
    for (const QString& a : AArgs) args.push_back(a.toLocal8Bit());
    std::vector<char*> envp, argv;
    for (QByteArray& e : env) envp.push_back(e.data());
    for (QByteArray& a : args) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    FClock.start();
    FPid = fork();
    if (FPid == 0) {
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    FFd = fds[0];
  }
  ~TLaunched() {
    if (FPid > 0 && !FEnded) {
      kill(FPid, SIGKILL);
      Wait();
    }
    if (FFd >= 0) close(FFd);
  }

  double Ms() const { return double(FClock.nsecsElapsed()) / 1e6; }

  // Waits (at most ATimeoutMs) for a line holding AText; the time since the
  // launch when it came, < 0 when it never did. AValue receives the number
  // that follows AText on its line.
  double WaitFor(const char* AText, int ATimeoutMs = 120000, double* AValue = nullptr) {
    QElapsedTimer wait;
    wait.start();
    for (;;) {
      for (size_t i = 0; i < FLines.size(); ++i) {
        const int at = FLines[i].Text.indexOf(AText);
        if (at < 0) continue;
        const double ms = FLines[i].Ms;
        if (AValue) *AValue = FLines[i].Text.mid(at + int(qstrlen(AText))).trimmed().split(' ').first().toDouble();
        FLines.erase(FLines.begin(), FLines.begin() + long(i) + 1);
        return ms;
      }
      const int left = ATimeoutMs - int(wait.elapsed());
      if (left <= 0 || !Read(left)) return -1;
    }
  }

  void Signal(int ASignal) {
    FSignalled.start();
    kill(FPid, ASignal);
  }
  // Ends the wait for the process: its exit status; APeakKb its peak
  // resident memory.
  int Wait(long* APeakKb = nullptr) {
    while (Read(100)) {
    }
    int status = 0;
    rusage usage{};
    wait4(FPid, &status, 0, &usage);
    FExitMs = FSignalled.isValid() ? double(FSignalled.nsecsElapsed()) / 1e6 : Ms();
    FEnded = true;
    if (APeakKb) *APeakKb = usage.ru_maxrss;
    return status;
  }
  // From the signal to the end of the process.
  double SignalToExitMs() const { return FExitMs; }
  const QByteArray& Output() const { return FSeen; }

 private:
  // Reads what came; false once the other end is closed or nothing came in time.
  bool Read(int ATimeoutMs) {
    if (FFd < 0) return false;
    pollfd p{FFd, POLLIN, 0};
    if (poll(&p, 1, ATimeoutMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(FFd, buf, sizeof buf);
    if (n <= 0) {
      close(FFd);
      FFd = -1;
      return false;
    }
    const double now = Ms();
    FSeen.append(buf, int(n));
    for (int end; (end = FSeen.indexOf('\n', FLooked)) >= 0; FLooked = end + 1)
      FLines.push_back({FSeen.mid(FLooked, end - FLooked), now});
    return true;
  }

  struct TLine {
    QByteArray Text;
    double Ms;
  };
  std::vector<TLine> FLines;
  pid_t FPid = -1;
  int FFd = -1;
  bool FEnded = false;
  QElapsedTimer FClock, FSignalled;
  QByteArray FSeen;
  int FLooked = 0;
  double FExitMs = 0;
};
