#pragma once
// A private program folder for one test: $PICTAVO_HOME, both registry files
// and the runtime folder point into a temporary folder that is removed after
// the test, and every seam is restored.
#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "platform/Seams.h"

// A clock that stands still unless a test moves it; sleeping only advances it.
class TFixedClock : public TClockSeam {
 public:
  QDateTime now = QDateTime(QDate(2026, 5, 17), QTime(14, 30, 15, 250));
  int sleptMs = 0;
  QDateTime Now() override { return now; }
  void Sleep(int ms) override {
    sleptMs += ms;
    now = now.addMSecs(ms);
  }
};

// Records every modal window and plain message, answering from a script.
class TRecordingUi : public TUiSeam {
 public:
  struct Shown {
    QString className;  // the window's class ("TfErrorMessage")
    QString title;      // window title
    QStringList texts;  // every label's text, in creation order
  };
  QList<Shown> shown;
  QStringList messages;  // plain message boxes
  QStringList opened;    // documents and addresses handed to the desktop
  // Called with the live dialog before it "closes"; returns the modal result.
  std::function<int(QDialog*)> answer = [](QDialog*) { return int(mrOk); };
  QStringList fileAnswers;  // consumed by the file and folder dialogs, in order
  QStringList saveProposals;  // the names the save dialogs proposed, in order
  QStringList passCodes;    // consumed by the pass-code prompt; none left: cancelled

  int ExecModal(QDialog* dlg) override;
  void ShowMessage(const QString& text) override { messages << text; }
  QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return next(); }
  QStringList GetOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
    const QString n = next();
    return n.isEmpty() ? QStringList() : n.split(QLatin1Char('|'));
  }
  QString GetSaveFileName(QWidget*, const QString&, const QString& dir, const QString&) override {
    saveProposals << dir;
    return next();
  }
  QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return next(); }
  QString PromptPassCode(QWidget*, const QString&, const QString&, bool* ok) override {
    if (ok) *ok = !passCodes.isEmpty();
    return passCodes.isEmpty() ? QString() : passCodes.takeFirst();
  }
  bool OpenDocument(const QString& f) override {
    opened << f;
    return true;
  }

 private:
  QString next() { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); }
};

class TTestEnv {
 public:
  TTestEnv();
  ~TTestEnv();
  QString home() const;  // program folder, with trailing "/"
  QString path(const QString& name) const { return home() + name; }
  // Writes the machine key as the installer does.
  void writeMachineKey(const QString& language, const QString& installPath = QString());
  TRecordingUi ui;
  TFixedClock clock;

 private:
  QTemporaryDir FDir;
  QByteArray FOldHome, FOldMachine, FOldUser, FOldRuntime;
  // The program makes its folder current (commands, start-up steps): the
  // process gets its own back before that folder is removed.
  QString FOldCurrent;
};

// A file of the source tree, rel starting with "/"; CTest names the tree in
// $PV_SOURCE_DIR (kept out of the compile so that every checkout shares one
// build cache), else it is the build folder's parent.
QString SourcePath(const QString& rel);

// A time limit a test sets itself, in milliseconds, stretched by the factor
// in $PV_TEST_TIME_SCALE (an instrumented build runs several times slower).
qint64 TestTimeLimit(qint64 ms);

// After the whole program ran in the test process and ended through
// QCoreApplication::exit, the thread refuses new event loops until the
// application's own loop has run once: this lets the next test start afresh.
void LetLoopsRunAgain();

// Reads a whole file as text ("" when missing).
QString ReadTextFile(const QString& fileName);
void WriteTextFile(const QString& fileName, const QByteArray& bytes);
// A stand-in for a program the product starts: a shell script its owner may run.
void WriteProgram(const QString& fileName, const QByteArray& script);

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
