#pragma once
// The start-up error window: shown before the dictionary and the database
// exist, with texts built into the program in French and English.
#include <QDialog>
#include <QStringList>

class QLabel;
class QFrame;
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

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void CreateComponents();
  void lblWebClick();
};

// Shows the error window modally with AErrorID as title and AMessage as text.
void _Show(const QString& AMessage, const QString& AErrorID);
// Each element of AStrings is a language tag, a colon and the message.
void GlobalMessage(const QString& AErrorID, const QString& ALanguage, const QStringList& AStrings);
