#pragma once
// The about box: the about picture, which gives the window its size, the
// release line, the rights line, a line of system facts and the licence
// agreement. A click on the picture or on one of its lines, the close
// button, Enter or Escape closes it.
#include <QDialog>

class QLabel;
class QTextEdit;
class TqivBitBtn_PV;
class TqivImage_PV;
class TqivLabel_PV;

// Installation files of the about box, in the program folder.
extern const QString PV_ABOUT_PICTURE;  // "about.jpg"
extern const QString PV_LICENCE_FILE;   // "licence.txt"

class TfAbout : public QDialog {
  Q_OBJECT
 public:
  // Throws std::runtime_error when the licence agreement cannot be read.
  explicit TfAbout(QWidget* parent = nullptr);

  TqivImage_PV* img = nullptr;
  TqivLabel_PV* lblRelease = nullptr;
  TqivLabel_PV* lblRights = nullptr;
  QLabel* lblSystem = nullptr;
  QTextEdit* rchLicence = nullptr;
  TqivBitBtn_PV* btnClose = nullptr;

  // The release line: text 262 + ", " + text 257, with the release.
  static QString ReleaseText();
  // The agreement, the user's language first.
  static QString LicenceText(const QString& AText, bool AFrenchFirst);
  // The operating system and the installed memory.
  static QString SystemText();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  void FormCreate();
};
