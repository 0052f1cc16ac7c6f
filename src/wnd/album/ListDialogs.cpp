/*
 * Provides two list dialogs that share a logo-and-caption header: a check list that returns the
 * keys of the ticked rows, and an order list whose rows are rearranged with buttons or by
 * dragging. Each dialog keeps a string list of keys in step with its visible rows, filled by
 * AddItem, so a key follows its row by index. A result flag set by OK or Cancel controls what the
 * caller can read. While a drag from the list hovers above or below it, the order dialog scrolls
 * the list on a timer.
 */
#include "wnd/album/ListDialogs.h"

#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <exception>

#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Seams.h"

namespace {
constexpr int kLogoPicture = 6;

TqivButton_PV* NewButton(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivButton_PV>(parent, name, key, r);
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// The caption is plain, word-wrapped text with a 10-pixel margin on each side of the form.
void BuildHeader(QWidget* form, TqivImage_PV*& logo, TqivLabel_PV*& caption, int width) {
  logo = new TqivImage_PV(form);
  logo->setObjectName(QStringLiteral("imgPictavo"));
  logo->setGeometry(8, 8, 200, 56);
  caption = new TqivLabel_PV(form);
  caption->setObjectName(QStringLiteral("lblCaption"));
  caption->setGeometry(10, 70, width - 20, 44);
  caption->setWordWrap(true);
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
}  // namespace

// ================================================================== TfListCheck

TfListCheck::TfListCheck(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fListCheck"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfListCheck::CreateComponents() {
  resize(420, 420);
  FormCfg = new TqivFormCfg_PV(this);
  BuildHeader(this, imgPictavo, lblCaption, width());
  lstCheck = new TqivCheckListBox_PV(this);
  lstCheck->setObjectName(QStringLiteral("lstCheck"));
  lstCheck->setGeometry(10, 118, 400, 218);
  btnSelAll = NewButton(this, "btnSelAll", 574, QRect(10, 342, 130, 25));
  btnUnselAll = NewButton(this, "btnUnselAll", 575, QRect(146, 342, 130, 25));
  btnOk = NewButton(this, "btnOk", 576, QRect(224, 382, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 577, QRect(320, 382, 90, 27));
  connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnSelAll, &QPushButton::clicked, this, [this] { btnSelAllClick(); });
  connect(btnUnselAll, &QPushButton::clicked, this, [this] { btnUnselAllClick(); });
  // Code that sets ticks raises FSettingChecks around its changes, so only user ticks reach
  // lstCheckClickCheck.
  connect(lstCheck, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
    if (FSettingChecks == 0) lstCheckClickCheck(lstCheck->row(it));
  });
}

void TfListCheck::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  SetBitmapGlyph(imgPictavo, kLogoPicture);
  // The dialog starts in single-select mode with the select-all buttons disabled.
  FResultButton = 0;
  SetMultiSelect(false);
}

void TfListCheck::AddItem(int pKey, const QString& pDes) {
  // The counter is raised while the row is built, so itemChanged from setting its check state is
  // ignored.
  ++FSettingChecks;
  auto* it = new QListWidgetItem(pDes, lstCheck);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Unchecked);
  --FSettingChecks;
  // The key is stored as text at the row's index; GetCheckedKeys converts it back with toInt.
  FListItem << QString::number(pKey);
}

void TfListCheck::SetMultiSelect(bool AValue) {
  FMultiSelect = AValue;
  btnSelAll->setEnabled(AValue);
  btnUnselAll->setEnabled(AValue);
}

QList<int> TfListCheck::GetCheckedKeys() const {
  QList<int> keys;
  // Returns an empty list unless the dialog ended with OK; the loop stops at the shorter of the
  // two lists.
  if (FResultButton != 1) return keys;
  for (int i = 0; i < lstCheck->count() && i < FListItem.size(); ++i)
    if (lstCheck->Checked(i)) keys << FListItem[i].toInt();
  return keys;
}

void TfListCheck::SetAllChecks(bool AChecked) {
  ++FSettingChecks;
  for (int i = 0; i < lstCheck->count(); ++i) lstCheck->SetChecked(i, AChecked);
  --FSettingChecks;
}

void TfListCheck::CheckAll() { SetAllChecks(true); }

void TfListCheck::btnSelAllClick() { SetAllChecks(true); }

void TfListCheck::btnUnselAllClick() { SetAllChecks(false); }

void TfListCheck::lstCheckClickCheck(int AIndex) {
  // In single-select mode, a new tick clears every other tick and makes its row current.
  // Unticking, multi-select mode or a negative row changes nothing.
  if (FMultiSelect || AIndex < 0 || !lstCheck->Checked(AIndex)) return;
  ++FSettingChecks;
  for (int i = 0; i < lstCheck->count(); ++i)
    if (i != AIndex) lstCheck->SetChecked(i, false);
  --FSettingChecks;
  lstCheck->setCurrentRow(AIndex);
}

void TfListCheck::btnOkClick() {
  bool any = false;
  for (int i = 0; i < lstCheck->count() && !any; ++i) any = lstCheck->Checked(i);
  // OK with no tick shows a warning and keeps the dialog open, and FResultButton stays 0.
  if (!any) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(259), 0x8000008, false);
    return;
  }
  FResultButton = 1;
  done(mrOk);
}

void TfListCheck::btnCancelClick() {
  FResultButton = 0;
  done(mrCancel);
}

void TfListCheck::reject() { btnCancelClick(); }

void TfListCheck::DoEnterPress() {
  TfSkinForm::DoEnterPress();
  // Enter runs OK inside Guarded, so a thrown error is shown instead of escaping.
  Guarded([this] { btnOkClick(); });
}

void TfListCheck::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  btnCancelClick();
}

// ================================================================== order moves

int OrderDropIndex(int ACount, int ADragged, int ADropRow) {
  // Returns -1 when either row is out of range, which lstItemsDragDrop treats as no move. Example:
  // with 4 rows, dragging row 0 onto row 3 gives 3, and the dragged row ends last.
  if (ADragged < 0 || ADragged >= ACount || ADropRow < 0 || ADropRow >= ACount) return -1;
  // With the dragged row taken out, the slot of the drop row holds the row
  // that followed it, or lies below the last row when it was the last slot:
  // either way the dragged row goes back in at that slot.
  return qMin(ADropRow, ACount - 1);
}

void OrderMoveItem(QStringList& AList, int AFrom, int ATo) {
  // The item is taken out and inserted at ATo, so ATo is its final index: moving 0 to 2 in [a, b,
  // c] gives [b, c, a].
  if (AFrom < 0 || AFrom >= AList.size() || ATo < 0 || ATo >= AList.size() || AFrom == ATo) return;
  const QString item = AList.takeAt(AFrom);
  AList.insert(ATo, item);
}

// ================================================================== TfOrderSelect

TfOrderSelect::TfOrderSelect(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fOrderSelect"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfOrderSelect::CreateComponents() {
  resize(420, 420);
  FormCfg = new TqivFormCfg_PV(this);
  BuildHeader(this, imgPictavo, lblCaption, width());
  lstItems = new TqivListBox_PV(this);
  lstItems->setObjectName(QStringLiteral("lstItems"));
  lstItems->setGeometry(10, 118, 300, 250);
  // Single selection makes the current row the dragged row in lstItemsDragDrop.
  lstItems->setSelectionMode(QAbstractItemView::SingleSelection);
  lstItems->setDragEnabled(true);
  lstItems->setAcceptDrops(true);
  lstItems->setDragDropMode(QAbstractItemView::DragDrop);
  lstItems->setDefaultDropAction(Qt::MoveAction);
  // Drops land on the viewport, so its events go to eventFilter, which moves the rows itself.
  lstItems->viewport()->installEventFilter(this);
  btnMoveUp = NewButton(this, "btnMoveUp", 578, QRect(318, 118, 92, 27));
  btnMoveDown = NewButton(this, "btnMoveDown", 579, QRect(318, 151, 92, 27));
  btnOk = NewButton(this, "btnOk", 580, QRect(224, 382, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 581, QRect(320, 382, 90, 27));
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // Each 100 ms tick scrolls the list one step.
  Timer->setInterval(100);
  // The form and its pictures hear drags too, to scroll the list from its edges.
  setAcceptDrops(true);
  for (QWidget* w : std::initializer_list<QWidget*>{this, imgBck, imgPictavo, lblCaption}) {
    w->setAcceptDrops(true);
    if (w != this) w->installEventFilter(this);
  }
  connect(btnMoveUp, &QPushButton::clicked, this, [this] { btnMoveUpClick(); });
  connect(btnMoveDown, &QPushButton::clicked, this, [this] { btnMoveDownClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(lstItems, &QListWidget::currentRowChanged, this, [this] { SetBtnStates(); });
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TfOrderSelect::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  SetBitmapGlyph(imgPictavo, kLogoPicture);
  FResultButton = 0;
  // The form filters its own events too, so drags over its empty area reach eventFilter.
  installEventFilter(this);
}

void TfOrderSelect::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  // The first row is made current, so the move buttons have a row to act on.
  if (lstItems->count() > 0) lstItems->setCurrentRow(0);
  SetBtnStates();
}

void TfOrderSelect::AddItem(int pKey, const QString& pDes) {
  lstItems->addItem(pDes);
  FKeyLst << QString::number(pKey);
}

void TfOrderSelect::SetBtnStates() {
  const int row = lstItems->currentRow();
  // Up needs a row above and down needs a row below; with no current row (-1), both are disabled.
  btnMoveUp->setEnabled(row > 0);
  btnMoveDown->setEnabled(row >= 0 && row < lstItems->count() - 1);
}

void TfOrderSelect::MoveRow(int AFrom, int ATo) {
  // The item and its key move together, so their indices stay paired; equal or out-of-range
  // indices do nothing.
  if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= lstItems->count() || ATo >= lstItems->count()) return;
  QListWidgetItem* it = lstItems->takeItem(AFrom);
  lstItems->insertItem(ATo, it);
  OrderMoveItem(FKeyLst, AFrom, ATo);
  lstItems->setCurrentRow(ATo);
  SetBtnStates();
}

void TfOrderSelect::btnMoveUpClick() {
  const int row = lstItems->currentRow();
  if (row > 0) MoveRow(row, row - 1);
}

void TfOrderSelect::btnMoveDownClick() {
  const int row = lstItems->currentRow();
  if (row >= 0 && row < lstItems->count() - 1) MoveRow(row, row + 1);
}

void TfOrderSelect::btnOkClick() {
  FResultButton = 1;
  done(mrOk);
}

void TfOrderSelect::btnCancelClick() {
  FResultButton = 0;
  done(mrCancel);
}

void TfOrderSelect::reject() { btnCancelClick(); }

void TfOrderSelect::DoEnterPress() {
  TfSkinForm::DoEnterPress();
  btnOkClick();
}

void TfOrderSelect::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  btnCancelClick();
}

void TfOrderSelect::lstItemsDragDrop(const QPoint& APoint) {
  Timer->stop();
  const int dragged = lstItems->currentRow();
  // A drop on empty space below the rows finds no item, gives -1 and moves nothing.
  QListWidgetItem* under = lstItems->itemAt(APoint);
  const int to = OrderDropIndex(lstItems->count(), dragged, under ? lstItems->row(under) : -1);
  if (to < 0) return;
  MoveRow(dragged, to);
}

void TfOrderSelect::FormDragOver(const QPoint& AFormPos, bool AListDrag) {
  if (!AListDrag) {
    Timer->stop();
    return;
  }
  const QRect list = lstItems->geometry();
  // Scrolling starts only for a list drag that is within the list's columns but above or below it.
  // With the list at x 10 to 310 and y 118 to 368, a point at (100, 110) starts the timer.
  const bool within = AFormPos.x() > list.left() && AFormPos.x() < list.left() + list.width();
  if (within && (AFormPos.y() < list.top() || AFormPos.y() > list.top() + list.height()))
    Timer->start();
  else
    Timer->stop();
}

void TfOrderSelect::FormDragLeave() { Timer->stop(); }

bool TfOrderSelect::TimerTick(const QPoint& AFormPos) {
  const QRect list = lstItems->geometry();
  const bool within = AFormPos.x() > list.left() && AFormPos.x() < list.left() + list.width();
  QScrollBar* bar = lstItems->verticalScrollBar();
  // Each tick scrolls one step toward the cursor. Once the cursor is back over the list or outside
  // its columns, the timer stops and false is returned.
  if (within && AFormPos.y() < list.top()) {
    bar->setValue(bar->value() - bar->singleStep());
  } else if (within && AFormPos.y() > list.top() + list.height()) {
    bar->setValue(bar->value() + bar->singleStep());
  } else {
    Timer->stop();
    return false;
  }
  return true;
}

// A timer tick carries no position, so the global cursor position is mapped into the form.
void TfOrderSelect::TimerTimer() { TimerTick(mapFromGlobal(QCursor::pos())); }

bool TfOrderSelect::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  // Events other than drags pass to the base filter untouched.
  if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::DragLeave && t != QEvent::Drop)
    return TfSkinForm::eventFilter(watched, e);
  if (watched == lstItems->viewport()) {
    // A DragLeave on the viewport is not consumed; the list handles it itself.
    if (t == QEvent::DragLeave) return false;
    auto* de = static_cast<QDropEvent*>(e);
    // A drag counts as a list drag only when its source is a QListWidget.
    const bool fromList = qobject_cast<QListWidget*>(de->source()) != nullptr;
    if (t == QEvent::Drop) {
      if (fromList) lstItemsDragDrop(de->position().toPoint());
      // The rows are moved here; the list must not move them again.
      de->setDropAction(Qt::IgnoreAction);
      de->accept();
      return true;
    }
    // Over the list itself, scrolling stops and only list drags are accepted.
    Timer->stop();
    if (fromList) {
      de->setDropAction(Qt::MoveAction);
      de->accept();
    } else {
      de->ignore();
    }
    return true;
  }
  auto* w = qobject_cast<QWidget*>(watched);
  // Only the form itself and widgets inside its window are handled here.
  if (!w || (w != this && w->window() != this)) return TfSkinForm::eventFilter(watched, e);
  if (t == QEvent::DragLeave) {
    FormDragLeave();
    return true;
  }
  auto* de = static_cast<QDropEvent*>(e);
  // A drop beside the list is refused and stops the scrolling.
  if (t == QEvent::Drop) {
    Timer->stop();
    de->ignore();
    return true;
  }
  const bool fromList = qobject_cast<QListWidget*>(de->source()) != nullptr;
  FormDragOver(w->mapTo(this, de->position().toPoint()), fromList);
  if (t == QEvent::DragEnter) {
    // Accepted so that the moves keep coming; the drop itself is refused.
    de->acceptProposedAction();
  } else {
    de->ignore();
  }
  return true;
}
