#pragma once
// Data-aware dictionary controls: an edit, a memo, a check box and a combo
// box that show one column of a table object's current row and edit it.
// Typing starts editing the row; the control's value goes into the field
// when the control is left and before the row is posted; Escape gives the
// field's value back. While the row cannot be edited the controls are
// read-only.
#include <functional>

#include "db/DataSource.h"
#include "lib/lan/QivControls.h"

class TField;

// Ties a control to one field of a data source's dataset.
class TqivFieldDataLink : public TDataLink {
 public:
  TqivFieldDataLink() = default;
  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  // The field of the dataset's current row (nullptr when closed or unknown).
  TField* Field() const { return FField; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Editing is allowed: not read-only, a field, a dataset that can be written.
  bool CanModify() const;
  // The dataset is editing the row and the control may change it.
  bool Editing() const { return FEditing; }
  // Puts the row in edit state when it can; true when editing. A refusal
  // of the dataset is shown in the plain message box (EAbort silently).
  bool Edit();
  // The control's value differs from the field's.
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // Gives the control the field's value again.
  void Reset();
  // Writes a modified control value into the field.
  void UpdateRecord();

  std::function<void()> OnDataChange;     // show the field's value
  std::function<void()> OnEditingChange;  // Editing() changed
  std::function<void()> OnUpdateData;     // write the control's value into Field()
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void StateChanged() override;
  void UpdateData() override;

 private:
  void UpdateField();
  void UpdateEditing();
  QString FFieldName;
  TField* FField = nullptr;
  bool FReadOnly = false;
  bool FEditing = false;
  bool FModified = false;
  bool FUpdating = false;
};

// Whether a typed character fits the field (digits for numbers...).
bool QivFieldAcceptsChar(const TField* field, QChar ch);

class TqivDBEdit_Lan : public TqivEdit_Lan {
  Q_OBJECT
 public:
  explicit TqivDBEdit_Lan(QWidget* parent = nullptr);
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  TField* Field() const { return FDataLink.Field(); }
  TqivFieldDataLink& DataLink() { return FDataLink; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void DoChange() override;
  void DoExit() override;

 private:
  void DataChange();
  TqivFieldDataLink FDataLink;
};

class TqivDBMemo_Lan : public TqivMemo_Lan {
  Q_OBJECT
 public:
  explicit TqivDBMemo_Lan(QWidget* parent = nullptr);
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  TField* Field() const { return FDataLink.Field(); }
  TqivFieldDataLink& DataLink() { return FDataLink; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
  void DoChange() override;
  void DoExit() override;

 private:
  void DataChange();
  TqivFieldDataLink FDataLink;
};

// A check box over a field: checked when the field holds ValueChecked (a
// ";"-separated list, compared ignoring case) or true for a Boolean field.
class TqivDBCheckBox_Lan : public TqivCheckBox_Lan {
  Q_OBJECT
 public:
  explicit TqivDBCheckBox_Lan(QWidget* parent = nullptr);
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  TField* Field() const { return FDataLink.Field(); }
  QString ValueChecked = QStringLiteral("True");
  QString ValueUnchecked = QStringLiteral("False");
  TqivFieldDataLink& DataLink() { return FDataLink; }

 protected:
  void nextCheckState() override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void DataChange();
  TqivFieldDataLink FDataLink;
};

// A combo box over a field. The field and the control exchange the
// language-aware Text: with KeyMode the field holds "::" + the item's key.
class TqivDBComboBox_Lan : public TqivComboBox_Lan {
  Q_OBJECT
 public:
  explicit TqivDBComboBox_Lan(QWidget* parent = nullptr);
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  TField* Field() const { return FDataLink.Field(); }
  TqivFieldDataLink& DataLink() { return FDataLink; }

 protected:
  // The items come from the dictionary only now: show the field's value again.
  void Loaded() override;
  void keyPressEvent(QKeyEvent* e) override;
  void DoChange() override;
  void DoExit() override;

 private:
  void DataChange();
  void EditingChange();
  TqivFieldDataLink FDataLink;
};
