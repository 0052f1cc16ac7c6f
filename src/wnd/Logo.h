#pragma once
// The splash window shown while the program loads its frames.
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

class TfLogo : public QDialog {
  Q_OBJECT
 public:
  explicit TfLogo(QWidget* parent = nullptr);

  QLabel* img = nullptr;
  QLabel* lblRelease = nullptr;
  QLabel* lblLegal = nullptr;
  QProgressBar* p = nullptr;
  QTimer* Timer = nullptr;

  void TimerTimer();

 protected:
  void showEvent(QShowEvent* e) override;
  // However the splash ends (its timer, Escape, a close request), the frames
  // list exists afterwards.
  void done(int r) override;

 private:
  void CreateComponents();
  static QImage DrawSplashPicture();
};

// Builds the frames list when it does not exist yet; every picture control
// relies on it once the splash has closed.
void EnsureFramesList();
