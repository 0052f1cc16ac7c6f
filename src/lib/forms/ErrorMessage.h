#pragma once
// The start-up error window: shown before the dictionary and the database
// exist, with texts built into the program in French and English.
#include <QDialog>
#include <QStringList>

class QLabel;
class QFrame;
class QPlainTextEdit;
class QPushButton;

extern const QString PV_WEB_ADDRESS;

class TfErrorMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TfErrorMessage(QWidget* parent = nullptr);

  QLabel* Image1 = nullptr;
  QLabel* lblError = nullptr;
  QFrame* Shape1 = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblWebCaption = nullptr;
  QLabel* lblWeb = nullptr;
  QPushButton* btnOK = nullptr;
  // The failure as the system reported it, under the message; hidden when
  // there is none.
  QPlainTextEdit* memDetail = nullptr;

  // Puts the message and its detail in and fits the window's height to them
  // (never below its designed size).
  void SetMessage(const QString& AMessage, const QString& ADetail = QString());

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void CreateComponents();
  void lblWebClick();
};

// Shows the error window modally with AErrorID as title and AMessage as text;
// ADetail, when given, is shown beneath as the system's own words.
void _Show(const QString& AMessage, const QString& AErrorID, const QString& ADetail = QString());
// Each element of AStrings is a language tag, a colon and the message.
void GlobalMessage(const QString& AErrorID, const QString& ALanguage, const QStringList& AStrings,
                   const QString& ADetail = QString());
