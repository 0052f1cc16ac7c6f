#pragma once
// The address book: the recipient picker lists every entry of the EMAIL
// table with a check box and hands back the checked addresses; its Add,
// Edit and Delete change the table at once (committed), Edit and Delete only
// for the entry the user has chosen. The entry editor edits one row.
#include <QList>
#include <QStringList>

#include "lib/forms/SkinForm.h"

class TqivBitBtn_PV;
class TqivCheckListBox_PV;
class TqivDBEdit_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;

// The name of the EMAIL table's current entry: its first and second name
// (empty: none).
QString EmailEntryName();
// The name the address book gives AAddress (any letter case); empty when
// the address has no entry or its entry no name.
QString AddressBookName(const QString& AAddress);

// One listed entry: its row number when the list was loaded and its address.
struct TRecNoIdent {
  int RecNo = 0;
  QString Email;
};

class TfMailList : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfMailList(QWidget* parent = nullptr);

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivCheckListBox_PV* lstEmail = nullptr;
  TqivBitBtn_PV *btnOk = nullptr, *btnCancel = nullptr, *edDelete = nullptr, *btnEdit = nullptr,
                *btnAdd = nullptr;

  // Display texts with their entries, in the order of lstEmail's items.
  QStringList FEmailList;
  QList<TRecNoIdent> FEmailIdents;

  // The checked addresses in list order, joined by ";".
  QString SelectedEmails() const;
  // Checks every entry whose address AValue names (any case, with or
  // without a display name); the others stay as they are.
  void SetSelectedEmails(const QString& AValue);

  void LoadList();
  // Puts the EMAIL table on the chosen entry; false when none is chosen.
  bool lstEmailClick();
  void AddEmail();
  void EditEmail();
  void edDeleteClick();

  void DoEnterPress() override;
  void DoEscapePress() override;

 private:
  void CreateComponents();
  void UpdateButtons();
};

class TfEditEmail : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfEditEmail(QWidget* parent = nullptr);

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivLabel_PV *lblMail = nullptr, *lblFirstName = nullptr, *lblSecondName = nullptr;
  TqivDBEdit_PV *edMail = nullptr, *edFirstName = nullptr, *edSecondName = nullptr;
  TqivBitBtn_PV *btnSave = nullptr, *btnCancel = nullptr;

  // Posts and commits; a row the database refuses keeps the window open.
  void btnSaveClick();
  void btnCancelClick();

  void DoEnterPress() override;
  void DoEscapePress() override;

 public slots:
  void reject() override;

 private:
  void CreateComponents();
};
