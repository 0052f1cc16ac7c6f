/*
 * Gives each test a private environment. TTestEnv points the program's home, both registry files
 * and the runtime folder into a temporary folder through environment variables. It installs the
 * recording UI, fixed clock and in-memory secrets as seams, and resets cached services. Its
 * destructor clears the seams, restores the old variables and current folder, and resets the
 * services again. The remaining functions are file, time-limit, event-loop and source-path
 * helpers.
 */
#include "support/TestEnv.h"
#include "support/TestSecrets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/MailAccount.h"
#include "lib/skin/Skins.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

int TRecordingUi::ExecModal(QDialog* dlg) {
  Shown s;
  // The dialog's own exec never runs: the record is taken, then the scripted answer's value is
  // returned as the modal result.
  s.className = QString::fromLatin1(dlg->metaObject()->className());
  s.title = dlg->windowTitle();
  // findChildren searches recursively by default, so labels inside nested child widgets are
  // recorded too.
  for (QLabel* l : dlg->findChildren<QLabel*>()) s.texts << l->text();
  shown << s;
  return answer(dlg);
}

TMemorySecrets& TestSecrets() {
  // One store serves the whole process; each TTestEnv clears it and marks it available, so secrets
  // or an outage from one test do not reach the next.
  static TMemorySecrets store;
  return store;
}

// Gives back the previous value so that the destructor can put it back.
static QByteArray swapEnv(const char* name, const QByteArray& value) {
  QByteArray old = qgetenv(name);
  qputenv(name, value);
  return old;
}

TTestEnv::TTestEnv() : FOldCurrent(QDir::currentPath()) {
  FDir.setAutoRemove(true);
  QDir(FDir.path()).mkpath(QStringLiteral("home"));
  QDir(FDir.path()).mkpath(QStringLiteral("run"));
  // Qt refuses a runtime folder others may read and falls back to a shared one.
  QFile::setPermissions(FDir.path() + QStringLiteral("/run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  FOldHome = swapEnv("PICTAVO_HOME", (FDir.path() + QStringLiteral("/home")).toUtf8());
  FOldMachine = swapEnv("PICTAVO_MACHINE_REGISTRY", (FDir.path() + QStringLiteral("/machine.ini")).toUtf8());
  FOldUser = swapEnv("PICTAVO_USER_REGISTRY", (FDir.path() + QStringLiteral("/user.ini")).toUtf8());
  FOldRuntime = swapEnv("XDG_RUNTIME_DIR", (FDir.path() + QStringLiteral("/run")).toUtf8());
  seams::SetUi(&ui);
  seams::SetClock(&clock);
  TestSecrets().entries.clear();
  TestSecrets().available = true;
  seams::SetSecrets(&TestSecrets());
  // Services and skin caches built under the previous variables are dropped, so they are rebuilt
  // from the new folders.
  ResetAppServices();
  ClearSkinCaches();
}

TTestEnv::~TTestEnv() {
  ReleaseAppMutex();
  seams::SetUi(nullptr);
  seams::SetClock(nullptr);
  seams::SetFiles(nullptr);
  seams::SetSecrets(nullptr);
  ForgetSessionMailPasswords();
  qputenv("PICTAVO_HOME", FOldHome);
  qputenv("PICTAVO_MACHINE_REGISTRY", FOldMachine);
  qputenv("PICTAVO_USER_REGISTRY", FOldUser);
  qputenv("XDG_RUNTIME_DIR", FOldRuntime);
  // Reset only after the variables are restored, so services built later read the real locations,
  // not the folder about to be removed.
  ResetAppServices();
  ClearSkinCaches();
  // This runs in the destructor's body, before the members are destroyed, so the process leaves
  // the folder before FDir's auto-remove deletes it.
  QDir::setCurrent(FOldCurrent);
}

QString TTestEnv::home() const { return FDir.path() + QStringLiteral("/home/"); }

void TTestEnv::writeMachineKey(const QString& language, const QString& installPath) {
  TRegistry reg(TRegRoot::LocalMachine);
  // On failure ASSERT_TRUE returns from this void function, leaving both values unwritten.
  ASSERT_TRUE(reg.OpenKey(PV_REGISTRY_KEY, true));
  reg.WriteString(QStringLiteral("InstallLanguage"), language);
  // An empty installPath writes the temporary program folder, with its trailing "/".
  reg.WriteString(QStringLiteral("InstallPath"), installPath.isEmpty() ? home() : installPath);
}

QString ReadTextFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

void WriteTextFile(const QString& fileName, const QByteArray& bytes) {
  QFile f(fileName);
  // On failure the function returns at once and the file name appears in the failure message.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
  f.write(bytes);
}

void WriteProgram(const QString& fileName, const QByteArray& script) {
  WriteTextFile(fileName, script);
  // Owner execute is added to whatever permissions the new file was given.
  QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner);
}

qint64 TestTimeLimit(qint64 ms) {
  bool ok = false;
  const int scale = qEnvironmentVariableIntValue("PV_TEST_TIME_SCALE", &ok);
  // The scale applies only when the variable parses as a number above 1: 2000 ms with a scale of 3
  // gives 6000; unset, 0, 1 or non-numeric text leave ms unchanged.
  return ok && scale > 1 ? ms * scale : ms;
}

void LetLoopsRunAgain() {
  // The zero-delay timer fires once exec has started, so the loop quits after one pass.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}

QString SourcePath(const QString& rel) {
  QString root = qEnvironmentVariable("PV_SOURCE_DIR");
  if (root.isEmpty()) {
    // The build folder names its source tree (tests/ and bench/ sit one
    // level down in it), wherever the build folder lies.
    const QString program = QCoreApplication::applicationDirPath();
    // A pv-source-dir file one folder above the program is tried before one beside it; the first
    // that opens supplies the root, trimmed of surrounding whitespace.
    for (const QString& at : {program + QStringLiteral("/../pv-source-dir"), program + QStringLiteral("/pv-source-dir")}) {
      QFile f(at);
      if (f.open(QIODevice::ReadOnly)) {
        root = QString::fromUtf8(f.readAll()).trimmed();
        break;
      }
    }
  }
  // The last fallback is two levels above the program's folder; rel is appended unchanged, so it
  // must start with "/".
  if (root.isEmpty()) root = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).absolutePath();
  return root + rel;
}
