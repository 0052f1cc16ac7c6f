#pragma once
// Provisioner's window: it runs the set-up sequence once, shortly after it is
// shown, and shows each step in its log.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace prov {

class TDM;

extern const QString PROV_SOFT_VERSION;  // the release written into SETTING
extern const QString PROV_SUPPORT_ADDRESS;  // the support pages named in failure messages

class TfMain : public QDialog {
  Q_OBJECT
 public:
  explicit TfMain(QWidget* parent = nullptr);
  ~TfMain() override;

  QLabel* Image1 = nullptr;
  QPlainTextEdit* memLog = nullptr;
  QTimer* Timer = nullptr;
  QStringList FLibraryTables;
  // Set when nobody can see the window (a scripted installation): every log
  // line is also written to the standard output, and a failure ends the run
  // instead of waiting for the window to be closed.
  bool Unattended = false;

  // Adds the text of the chosen language to the log and pauses so each step stays readable.
  void AddLog(const QString& AEnglish, const QString& AFrench);
  // The whole sequence; true when every step succeeded.
  bool RunSequence();
  bool Succeeded() const { return FSucceeded; }

  // The steps, each in the installation folder.
  bool RescueDatabase();
  void CreateStructure();
  bool IntegrateLibraries();  // false when a library file could not be imported
  void ImportData();
  void InitGenerators();
  void SetDefaultSettings();
  bool FinalizeMigration();
  bool InitDatabase();

  // "yyyyMMddhhmmss" of the current time.
  static QString TimeStamp();
  // Where a catalogue set aside is kept: "PVPACK" + the time stamp + AExtension,
  // with "-2", "-3"... after the stamp while a file of that name exists.
  static QString KeptName(const QString& AExtension);
  static QString Folder();  // the installation folder, with trailing "/"

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateComponents();
  void TimerTimer();
  void Error(int ACode, const QString& AStep, const QString& AEnglish, const QString& AFrench);
  void Report(const QString& AEnglish, const QString& AFrench);  // in the log and a message box
  void CheckStop();  // leaves the sequence when a stop signal has arrived
  void WriteLog(const QString& ALine);
  void RescueFailed();
  void SaveLog();
  TDM* FDM = nullptr;
  bool FSucceeded = false;
  bool FFinished = false;
  bool FStarted = false;
};

}  // namespace prov
