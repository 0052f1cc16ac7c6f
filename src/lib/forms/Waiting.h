#pragma once
// The progress window of the long operations: a modeless tool window with an
// animated caption, the last four task lines and an optional cancel button.
//
// Callers create it owned by their window, set CaptionMessage, show() it,
// optionally SetCancelButton(caption), then write SetTask lines and poll
// Canceled() during the work, and delete it at the end: deleting it is the
// only way it closes. Creation turns the screen cursor into the hourglass
// (an override cursor); the caller restores it with
// QGuiApplication::restoreOverrideCursor().
#include <QString>

#include "lib/forms/KnowMsg.h"
#include "lib/forms/SkinForm.h"

class QTimer;
class TqivButton_PV;
class TqivLabel_PV;

class TfWaiting : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfWaiting(QWidget* parent = nullptr);
  ~TfWaiting() override;

  TqivPanel_PV* panDetail = nullptr;
  // Top to bottom.
  TqivLabel_PV* lblTask4 = nullptr;
  TqivLabel_PV* lblTask3 = nullptr;
  TqivLabel_PV* lblTask2 = nullptr;
  TqivLabel_PV* lblTask1 = nullptr;
  TqivButton_PV* btnCancel = nullptr;

  // The caption the animation cycles through: the text, then the text with
  // one to four dots, one step every 500 ms.
  QString CaptionMessage() const { return FCaptionMessage; }
  void SetCaptionMessage(const QString& value);
  // Adds one task line below the others; with four lines in use the oldest
  // goes. Processes pending events so the window keeps painting.
  void SetTask(const QString& Value);
  // A caption shows and enables the cancel button (the window grows to hold
  // it); an empty one hides and disables it.
  void SetCancelButton(const QString& ACaption);
  // True once the user cancelled (button, Enter or Escape).
  bool Canceled() const { return FCanceled; }

  // One step of the caption animation (run by the window's timer).
  void DoAnimation();
  void btnCancelClick();
  void DoEscapePress() override;
  void DoEnterPress() override;

  // The animation timer, owned by the window.
  QTimer* AnimationTimer() const { return FTimerAnim; }

 public slots:
  // Nothing closes the window but deleting it.
  void done(int r) override;

 protected:
  void FormCreate() override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  void SetOuterSize(int width, int height);
  int TaskHeight() const;

  int FDotCounter = 0;
  QString FCaptionMessage;
  QTimer* FTimerAnim = nullptr;
  bool FCanceled = false;
  bool FCentred = false;
  bool FWasActive = false;
  // The window's work is a batch: its tips wait until the window is gone.
  TTipsBatch FTipsBatch;
};

// The most recently created progress window; null once it is deleted.
extern TfWaiting* fWaiting;
