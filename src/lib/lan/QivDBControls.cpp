/*
 * Implements the field data link and the four data-aware controls that use it. Each control's
 * constructor sets three link callbacks: OnDataChange copies the field into the control,
 * OnEditingChange sets read-only, and OnUpdateData writes the control's text into the field. A key
 * that would change text first goes through Edit() on the link. DoChange marks the link modified,
 * and leaving the control calls UpdateRecord, which writes only a modified value. While the
 * control writes, FUpdating mutes RecordChanged, so the field's own change notice does not reload
 * the control over what was typed.
 */
#include "lib/lan/QivDBControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <exception>

#include "db/IBCustomDataSet.h"
#include "platform/Seams.h"

namespace {
// Database errors give their Message(); any other exception gives what(), read as UTF-8.
QString ErrorText(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromUtf8(e.what());
}

// Keys that change the text and so must start editing the row first.
bool IsEditingKey(const QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
      e->matches(QKeySequence::Redo))
    return true;
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) return true;
  const QString t = e->text();
  // A printable first character (code 32 or above) without Ctrl counts. Ctrl shortcuts such as
  // select-all therefore never start editing the row.
  return !t.isEmpty() && t.at(0).unicode() >= 32 && !(e->modifiers() & Qt::ControlModifier);
}

// A key that would change the text: refused (and consumed) when the field
// cannot take the character or the row cannot be edited.
bool TypingRefused(TqivFieldDataLink& link, QKeyEvent* e) {
  if (!IsEditingKey(e)) return false;
  const QString t = e->text();
  // Only one-character text is checked against the field type. Paste, Backspace and Delete go
  // straight on to Edit().
  if (t.size() == 1 && !QivFieldAcceptsChar(link.Field(), t.at(0))) {
    QApplication::beep();
    e->accept();
    return true;
  }
  // A row that cannot be edited swallows the key silently; only the field-type refusal beeps.
  if (!link.Edit()) {
    e->accept();
    return true;
  }
  return false;
}

// Leaving a control writes its value into the field; a refused value keeps
// the user in the control with the text selected.
template <class W, class SelectAll>
void LeaveControl(W* w, TqivFieldDataLink& link, SelectAll selectAll) {
  // On failure the focus goes back to the control, but the caller still raises its Exit signal
  // afterwards.
  try {
    link.UpdateRecord();
  } catch (const std::exception& e) {
    selectAll();
    w->setFocus();
    seams::Ui().ShowMessage(ErrorText(e));
  }
}
}  // namespace

// ---------------------------------------------------------------- data link

void TqivFieldDataLink::SetFieldName(const QString& name) {
  // Setting the same name again skips the field lookup and the OnDataChange call.
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

void TqivFieldDataLink::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  UpdateEditing();
}

bool TqivFieldDataLink::CanModify() const {
  if (FReadOnly || !FField || FField->ReadOnly()) return false;
  TIBCustomDataSet* ds = DataSet();
  return ds && ds->CanModify();
}

bool TqivFieldDataLink::Edit() {
  // Without CanModify the dataset is not touched; the current editing state is returned.
  if (!CanModify()) return FEditing;
  // Called from key, mouse and change handlers: a refusal (a handler of the
  // table, a locked row) is reported here and the change does not happen.
  try {
    // The result is FEditing as it stands after this call; StateChanged and UpdateEditing keep it.
    TDataLink::Edit();
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(ErrorText(e));
    return false;
  }
  return FEditing;
}

void TqivFieldDataLink::Reset() {
  // A null field counts as a whole-record change, so FModified is cleared and the control shows
  // the field's value again.
  RecordChanged(nullptr);
}

void TqivFieldDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    // UpdateData restores FUpdating to true here, so it is cleared both after success and on the
    // rethrow path.
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TqivFieldDataLink::UpdateField() {
  TIBCustomDataSet* ds = DataSet();
  // A field is looked up only for an active dataset and a non-empty name; otherwise FField is
  // null.
  FField = ds && ds->Active() && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
  FModified = false;
  UpdateEditing();
  if (OnDataChange) OnDataChange();
}

void TqivFieldDataLink::UpdateEditing() {
  // Editing needs both the dataset in edit state and CanModify. Only a real change clears
  // FModified and fires OnEditingChange.
  const bool editing = TDataLink::Editing() && CanModify();
  if (editing == FEditing) return;
  FEditing = editing;
  FModified = false;
  if (OnEditingChange) OnEditingChange();
}

void TqivFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TqivFieldDataLink::RecordChanged(TField* field) {
  if (FUpdating) return;
  // A null field means the whole row changed, for example on scroll or Reset. A change to another
  // field leaves the control as it is.
  if (field == nullptr || field == FField) {
    FModified = false;
    if (OnDataChange) OnDataChange();
  }
}

void TqivFieldDataLink::StateChanged() { UpdateEditing(); }

void TqivFieldDataLink::UpdateData() {
  // An unmodified control writes nothing, so leaving it never overwrites a value changed
  // elsewhere.
  if (!FModified) return;
  const bool was = FUpdating;
  FUpdating = true;
  try {
    // The callbacks dereference Field(), so they run only when a field exists.
    if (FField && OnUpdateData) OnUpdateData();
  } catch (...) {
    FUpdating = was;
    throw;
  }
  FUpdating = was;
  // FModified clears only after a successful write; after a throw the next leave tries again.
  FModified = false;
}

bool QivFieldAcceptsChar(const TField* field, QChar ch) {
  // Only single characters are judged, not the whole text: '5' and '-' pass for an Integer field,
  // '.' does not, and a Float field takes "e" or ",".
  if (!field || ch.unicode() < 32) return true;
  switch (field->DataType()) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Largeint:
      return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-');
    case TFieldType::Float:
    case TFieldType::BCD:
      return ch.isDigit() || QStringLiteral("+-.,eE").contains(ch);
    default:
      return true;
  }
}

// ---------------------------------------------------------------- edit

TqivDBEdit_Lan::TqivDBEdit_Lan(QWidget* parent) : TqivEdit_Lan(parent, QStringLiteral("DBEdit")) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnEditingChange = [this] { setReadOnly(!FDataLink.Editing()); };
  FDataLink.OnUpdateData = [this] { FDataLink.Field()->SetAsString(text()); };
  setReadOnly(true);
}

void TqivDBEdit_Lan::SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
void TqivDBEdit_Lan::SetDataField(const QString& name) { FDataLink.SetFieldName(name); }

void TqivDBEdit_Lan::DataChange() {
  TField* f = FDataLink.Field();
  if (f) {
    const int size = f->DataType() == TFieldType::String ? f->Size() : 0;
    // A String field of Size 20 gives maxLength 20; an Integer field, or a size of 0, gives 32767.
    setMaxLength(size > 0 ? size : 32767);
    setText(f->AsString());
  } else {
    setText(QString());
  }
  // Read-only is synced here as well, because the data change can arrive without an editing
  // change.
  setReadOnly(!FDataLink.Editing());
}

void TqivDBEdit_Lan::keyPressEvent(QKeyEvent* e) {
  // Escape acts only with a field: the field's value comes back selected and the key is consumed.
  if (e->key() == Qt::Key_Escape && FDataLink.Field()) {
    FDataLink.Reset();
    selectAll();
    e->accept();
    return;
  }
  if (TypingRefused(FDataLink, e)) return;
  TqivEdit_Lan::keyPressEvent(e);
}

void TqivDBEdit_Lan::DoChange() {
  // The header says Change is raised by the user's typing only, so setText in DataChange never
  // marks the link modified.
  FDataLink.Modified();
  TqivEdit_Lan::DoChange();
}

void TqivDBEdit_Lan::DoExit() {
  LeaveControl(this, FDataLink, [this] { selectAll(); });
  TqivEdit_Lan::DoExit();
}

// ---------------------------------------------------------------- memo

TqivDBMemo_Lan::TqivDBMemo_Lan(QWidget* parent) : TqivMemo_Lan(parent, QStringLiteral("DBMemo")) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnEditingChange = [this] { setReadOnly(!FDataLink.Editing()); };
  FDataLink.OnUpdateData = [this] { FDataLink.Field()->SetAsString(Text()); };
  setReadOnly(true);
}

void TqivDBMemo_Lan::SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
void TqivDBMemo_Lan::SetDataField(const QString& name) { FDataLink.SetFieldName(name); }

void TqivDBMemo_Lan::DataChange() {
  TField* f = FDataLink.Field();
  // For non-String fields the size is 0, which means no limit for the memo.
  const int size = f && f->DataType() == TFieldType::String ? f->Size() : 0;
  SetMaxLength(size);
  SetText(f ? f->AsString() : QString());
  setReadOnly(!FDataLink.Editing());
}

void TqivDBMemo_Lan::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && FDataLink.Field()) {
    FDataLink.Reset();
    selectAll();
    e->accept();
    return;
  }
  // Return and Enter insert a line break in a memo, so they too must start editing the row.
  if ((IsEditingKey(e) || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !FDataLink.Edit()) {
    e->accept();
    return;
  }
  TqivMemo_Lan::keyPressEvent(e);
}

void TqivDBMemo_Lan::insertFromMimeData(const QMimeData* source) {
  // Dropped or pasted data is inserted only when the row enters edit state.
  if (FDataLink.Edit()) TqivMemo_Lan::insertFromMimeData(source);
}

void TqivDBMemo_Lan::DoChange() {
  FDataLink.Modified();
  TqivMemo_Lan::DoChange();
}

void TqivDBMemo_Lan::DoExit() {
  LeaveControl(this, FDataLink, [this] { selectAll(); });
  TqivMemo_Lan::DoExit();
}

// ---------------------------------------------------------------- check box

TqivDBCheckBox_Lan::TqivDBCheckBox_Lan(QWidget* parent) : TqivCheckBox_Lan(parent) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] {
    TField* f = FDataLink.Field();
    // A Boolean field takes the bool. Other types take the first entry of the list: with
    // ValueChecked "Y;Yes", the value written is "Y".
    if (f->DataType() == TFieldType::Boolean)
      f->SetAsBoolean(isChecked());
    else
      f->SetAsString((isChecked() ? ValueChecked : ValueUnchecked).section(QLatin1Char(';'), 0, 0));
  };
}

void TqivDBCheckBox_Lan::SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
void TqivDBCheckBox_Lan::SetDataField(const QString& name) { FDataLink.SetFieldName(name); }

void TqivDBCheckBox_Lan::DataChange() {
  TField* f = FDataLink.Field();
  Qt::CheckState st = Qt::Unchecked;
  if (f) {
    if (f->IsNull()) {
      st = Qt::PartiallyChecked;
    } else if (f->DataType() == TFieldType::Boolean) {
      st = f->AsBoolean() ? Qt::Checked : Qt::Unchecked;
    } else {
      const QString v = f->AsString();
      auto inList = [&v](const QString& list) {
        for (const QString& item : list.split(QLatin1Char(';')))
          if (item.compare(v, Qt::CaseInsensitive) == 0) return true;
        return false;
      };
      // A null value, or text in neither list, shows as partly checked. Matching ignores case, so
      // "yes" matches "Y;Yes".
      st = inList(ValueChecked) ? Qt::Checked : inList(ValueUnchecked) ? Qt::Unchecked : Qt::PartiallyChecked;
    }
  }
  // Tristate is on only while showing the undetermined state, so the user's clicks toggle between
  // two states.
  setTristate(st == Qt::PartiallyChecked);
  setCheckState(st);
}

void TqivDBCheckBox_Lan::nextCheckState() {
  // When editing is refused the check state stays as it was.
  if (!FDataLink.Edit()) return;
  setTristate(false);
  // From the partly checked state a click gives checked, because the test is "not Checked".
  setChecked(checkState() != Qt::Checked);
  FDataLink.Modified();
}

void TqivDBCheckBox_Lan::focusOutEvent(QFocusEvent* e) {
  TqivCheckBox_Lan::focusOutEvent(e);
  // The value is written on focus out; a refused value keeps the focus and shows the error.
  try {
    FDataLink.UpdateRecord();
  } catch (const std::exception& ex) {
    setFocus();
    seams::Ui().ShowMessage(ErrorText(ex));
  }
}

// ---------------------------------------------------------------- combo box

TqivDBComboBox_Lan::TqivDBComboBox_Lan(QWidget* parent) : TqivComboBox_Lan(parent, QStringLiteral("DBComboBox")) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnEditingChange = [this] { EditingChange(); };
  FDataLink.OnUpdateData = [this] { FDataLink.Field()->SetAsString(Text()); };
  // Called at construction, when no dataset is linked yet, so the edit part starts read-only.
  EditingChange();
}

void TqivDBComboBox_Lan::SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
void TqivDBComboBox_Lan::SetDataField(const QString& name) { FDataLink.SetFieldName(name); }

void TqivDBComboBox_Lan::DataChange() {
  TField* f = FDataLink.Field();
  // Text is the language-aware text; with KeyMode the field holds "::" plus the item's key.
  SetText(f ? f->AsString() : QString());
  EditingChange();
}

void TqivDBComboBox_Lan::Loaded() {
  TqivComboBox_Lan::Loaded();
  // Items filled by the translation pass may now match the field's value.
  DataChange();
}

void TqivDBComboBox_Lan::EditingChange() {
  // Only an editable combo has a line edit; the drop-down-list style has none.
  if (QLineEdit* le = lineEdit()) le->setReadOnly(!FDataLink.Editing());
}

void TqivDBComboBox_Lan::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && FDataLink.Field()) {
    FDataLink.Reset();
    if (QLineEdit* le = lineEdit()) le->selectAll();
    e->accept();
    return;
  }
  // Up and Down change the selected item, so they need the row in edit state first.
  if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !FDataLink.Edit()) {
    e->accept();
    return;
  }
  if (TypingRefused(FDataLink, e)) return;
  TqivComboBox_Lan::keyPressEvent(e);
}

void TqivDBComboBox_Lan::DoChange() {
  if (!FDataLink.Edit()) {
    // Typing is refused before it changes anything, so this was a choice
    // from the list while the row cannot be edited: it does not stand.
    hidePopup();
    // Reset puts the field's value back over the refused choice.
    FDataLink.Reset();
    return;
  }
  FDataLink.Modified();
  TqivComboBox_Lan::DoChange();
}

void TqivDBComboBox_Lan::DoExit() {
  LeaveControl(this, FDataLink, [this] {
    if (QLineEdit* le = lineEdit()) le->selectAll();
  });
  TqivComboBox_Lan::DoExit();
}
