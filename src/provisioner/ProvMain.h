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

class TfMain : public QDialog {
  Q_OBJECT
 public:
  explicit TfMain(QWidget* parent = nullptr);
  ~TfMain() override;

  QLabel* Image1 = nullptr;
  QPlainTextEdit* memLog = nullptr;
  QTimer* Timer = nullptr;
  QStringList FLibraryTables;

  // Adds the text of the chosen language to the log and pauses so each step stays readable.
  void AddLog(const QString& AEnglish, const QString& AFrench);
  // The whole sequence; true when every step succeeded.
  bool RunSequence();
  bool Succeeded() const { return FSucceeded; }

  // The steps, each in the installation folder.
  bool RescueDatabase();
  void CreateStructure();
  void IntegrateLibraries();
  void ImportData();
  void InitGenerators();
  void SetDefaultSettings();
  bool FinalizeMigration();
  bool InitDatabase();

  // "yyyymmddnnss" of the current time: year, month, day, minutes, seconds.
  static QString TimeStamp();
  static QString Folder();  // the installation folder, with trailing "/"

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateComponents();
  void TimerTimer();
  void Error(int ACode, const QString& AStep, const QString& AEnglish, const QString& AFrench);
  void SaveLog();
  TDM* FDM = nullptr;
  bool FSucceeded = false;
  bool FFinished = false;
  bool FStarted = false;
};

}  // namespace prov
