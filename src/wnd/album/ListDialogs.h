#pragma once
// Two small lists of keyed texts filled by their caller: a check list from
// which the user ticks one row (or several) and a list the user reorders.
//
// Use: create, AddItem(key, text) for each row, set lblCaption (and the
// options), show modally, then read ResultButton (1 after OK) and
// GetCheckedKeys or KeyLst.
#include <QList>
#include <QPoint>
#include <QStringList>

#include "lib/forms/SkinForm.h"

class QListWidgetItem;
class QTimer;
class TqivButton_PV;
class TqivCheckListBox_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivListBox_PV;

class TfListCheck : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfListCheck(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivImage_PV* imgPictavo = nullptr;
  TqivLabel_PV* lblCaption = nullptr;
  TqivCheckListBox_PV* lstCheck = nullptr;
  TqivButton_PV *btnOk = nullptr, *btnCancel = nullptr, *btnSelAll = nullptr, *btnUnselAll = nullptr;

  void AddItem(int pKey, const QString& pDes);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue);
  // 1 when closed with OK, 0 otherwise.
  int ResultButton() const { return FResultButton; }
  // After OK: the keys of the ticked rows in row order; else none.
  QList<int> GetCheckedKeys() const;
  void CheckAll();

  void btnOkClick();
  void btnCancelClick();
  void btnSelAllClick();
  void btnUnselAllClick();
  // A row's tick changed by the user.
  void lstCheckClickCheck(int AIndex);
  void DoEnterPress() override;
  void DoEscapePress() override;
  void reject() override;

 protected:
  void FormCreate() override;

 private:
  void CreateComponents();
  void SetAllChecks(bool AChecked);
  QStringList FListItem;  // keys as decimal texts, in row order
  bool FMultiSelect = false;
  int FResultButton = 0;
  int FSettingChecks = 0;
};

// The index the dragged row ADragged takes when dropped on row ADropRow of a
// list of ACount rows: the row under the drop point once the dragged row is
// taken out, the end when that point is now below the last row. -1 (nothing
// moves) when the drop is below the last row (ADropRow -1) or out of range.
int OrderDropIndex(int ACount, int ADragged, int ADropRow);
// Moves one entry of a list from AFrom to ATo (indexes of the list after the
// entry is taken out), as the order list moves a row and its key together.
void OrderMoveItem(QStringList& AList, int AFrom, int ATo);

class TfOrderSelect : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfOrderSelect(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivImage_PV* imgPictavo = nullptr;
  TqivLabel_PV* lblCaption = nullptr;
  TqivListBox_PV* lstItems = nullptr;
  TqivButton_PV *btnMoveUp = nullptr, *btnMoveDown = nullptr, *btnOk = nullptr, *btnCancel = nullptr;
  QTimer* Timer = nullptr;

  void AddItem(int pKey, const QString& pDes);
  // The keys as decimal texts, in the rows' order.
  const QStringList& KeyLst() const { return FKeyLst; }
  int ResultButton() const { return FResultButton; }

  void SetBtnStates();
  void btnMoveUpClick();
  void btnMoveDownClick();
  void btnOkClick();
  void btnCancelClick();
  // A row dropped at APoint (the list's viewport coordinates).
  void lstItemsDragDrop(const QPoint& APoint);
  // A drag over the form or its other controls at AFormPos (form
  // coordinates); the drop is refused there, the timer scrolls while the
  // cursor is just above or below the list. AListDrag: the dragged object is
  // a list box.
  void FormDragOver(const QPoint& AFormPos, bool AListDrag);
  void FormDragLeave();
  // One tick of the scrolling timer with the cursor at AFormPos; false when
  // it stopped the timer.
  bool TimerTick(const QPoint& AFormPos);
  void DoEnterPress() override;
  void DoEscapePress() override;
  void reject() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void MoveRow(int AFrom, int ATo);
  void TimerTimer();
  QStringList FKeyLst;
  int FResultButton = 0;
};
