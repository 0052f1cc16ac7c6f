#pragma once
// A yes/no, OK/cancel or yes/no/cancel question.
#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class TqivBitBtn_PV;
class TqivLabel_PV;

enum TAskMode { amYesNo = 0, amOkCancel = 1, amYesNoCancel = 2 };

class TfAskMsg : public QDialog {
  Q_OBJECT
 public:
  explicit TfAskMsg(QWidget* parent = nullptr);

  TAskMode AskMode() const { return FAskMode; }
  // Gives the buttons the texts of the mode.
  void SetAskMode(TAskMode value);
  // Fits the window to the question; runs when the box is shown.
  void FormShow();

  QFrame* Panel1 = nullptr;
  QFrame* Panel_Image = nullptr;
  QLabel* imgQuestion = nullptr;
  TqivLabel_PV* lblHeader = nullptr;
  QFrame* Panel_Separator = nullptr;
  QLabel* lblQuestion = nullptr;
  QPlainTextEdit* memMemo = nullptr;
  TqivBitBtn_PV* btnOk = nullptr;
  TqivBitBtn_PV* btnNo = nullptr;  // shown by amYesNoCancel only
  TqivBitBtn_PV* btnCancel = nullptr;

 public slots:
  // Escape and the window's close button answer as the last button.
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* ev) override;
  void showEvent(QShowEvent* ev) override;

 private:
  void CreateComponents();
  void FormCreate();
  void LayoutComponents();
  TAskMode FAskMode = amOkCancel;
};

// True when the user chose Yes or OK.
bool Ask(QWidget* AForm, const QString& ATitle, const QString& ACaption, TAskMode AButtons);

enum TAskAnswer { aaYes, aaNo, aaCancel };
// A yes/no/cancel question; Escape and the close button answer Cancel.
TAskAnswer AskYesNoCancel(QWidget* AForm, const QString& ATitle, const QString& ACaption);
