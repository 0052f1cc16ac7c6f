/*
 * Address book dialogs over the data module's ibEmail table. TfMailList shows each entry as a
 * checkbox row sorted by its label, turns checked rows into a semicolon-separated address string
 * and back, and opens TfEditEmail to add or edit. Both dialogs work through the table's current
 * row: the list locates the row by address before editing or deleting, and the editor binds its
 * fields to that row through dsibEmail, then posts or cancels it. Every change reloads the list,
 * which rebuilds the labels and the row identities in step. Button and list handlers run inside
 * Guarded, so an exception ends as a message instead of leaving the slot.
 */
#include "wnd/publish/MailList.h"

#include <QCollator>
#include <algorithm>
#include <functional>
#include <numeric>

#include "dm/DataMod.h"
#include "lib/forms/AskMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/publish/SendMail.h"

namespace {
// Standard exceptions show their text; anything else shows a fixed message.
void Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
}

// The caption key is applied only for controls with a language caption and only when non-zero.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h, int key = 0) {
  auto* c = new T(parent);
  c->setObjectName(QLatin1String(name));
  c->setGeometry(x, y, w, h);
  if constexpr (std::is_base_of_v<TqivCaptionLan, T>)
    if (key) c->CaptionKey()->SetKey(key);
  return c;
}

}  // namespace

QString EmailEntryName() {
  // Reads the current row; trimming means a missing first name gives just the second name, and
  // both missing give an empty name.
  return delphi::Trim(DM->ibEmailEMA_FIRSTNAME->AsString() + QLatin1Char(' ') + DM->ibEmailEMA_SECONDNAME->AsString());
}

QString AddressBookName(const QString& AAddress) {
  TIBTable& t = DM->ibEmail;
  // Moves the table's current row to the match as a side effect; empty when no entry has the
  // address, in any case.
  return t.Locate(QStringLiteral("EMA_MAIL"), AAddress, loCaseInsensitive) ? EmailEntryName() : QString();
}

// ---------------------------------------------------------------- picker

TfMailList::TfMailList(QWidget* parent) : TfSkinForm(parent) {
  // LoadList comes last, once the controls exist.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
  CentreOnOwner(this, parent ? parent->window() : nullptr);
  LoadList();
}

void TfMailList::CreateComponents() {
  resize(420, 400);
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName(QStringLiteral("qivFormCfg"));
  qivFormCfg->CaptionKey()->SetKey(1105);
  lstEmail = Make<TqivCheckListBox_PV>(this, "lstEmail", 12, 12, 396, 290);
  btnAdd = Make<TqivBitBtn_PV>(this, "btnAdd", 12, 312, 126, 27, 1116);
  btnEdit = Make<TqivBitBtn_PV>(this, "btnEdit", 147, 312, 126, 27, 1107);
  edDelete = Make<TqivBitBtn_PV>(this, "edDelete", 282, 312, 126, 27, 1106);
  btnOk = Make<TqivBitBtn_PV>(this, "btnOk", 92, 358, 116, 27, 1103);
  btnOk->setDefault(true);
  btnCancel = Make<TqivBitBtn_PV>(this, "btnCancel", 212, 358, 116, 27, 1104);

  // OK and Cancel only close; neither touches the table.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { AddEmail(); }); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { Guarded([this] { EditEmail(); }); });
  connect(edDelete, &QPushButton::clicked, this, [this] { Guarded([this] { edDeleteClick(); }); });
  connect(lstEmail, &QListWidget::itemSelectionChanged, this, [this] {
    Guarded([this] {
      // Keeps the table's current row on the selected entry before the buttons are updated.
      lstEmailClick();
      UpdateButtons();
    });
  });
  connect(lstEmail, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { EditEmail(); }); });
}

void TfMailList::UpdateButtons() {
  const bool chosen = !lstEmail->selectedItems().isEmpty();
  btnEdit->setEnabled(chosen);
  edDelete->setEnabled(chosen);
}

void TfMailList::LoadList() {
  FEmailList.clear();
  FEmailIdents.clear();
  TDM& dm = *DM;
  TIBTable& t = dm.ibEmail;
  // Reads every row at once before the walk.
  t.FetchAll();
  QList<QPair<QString, TRecNoIdent>> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    TRecNoIdent id;
    id.RecNo = t.RecNo();
    id.Email = dm.ibEmailEMA_MAIL->AsString();
    const QString name = EmailEntryName();
    // The label is "name, address", or the address alone when the entry has no name.
    rows << qMakePair(name.isEmpty() ? id.Email : name + QStringLiteral(", ") + id.Email, id);
  }
  // Compared ignoring case; the stable sort keeps equal labels in table order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return delphi::CompareText(a.first, b.first) < 0; });
  lstEmail->clear();
  // Both lists are filled in the sorted order, so row i of the list widget matches
  // FEmailIdents[i].
  for (const auto& r : rows) {
    FEmailList << r.first;
    FEmailIdents << r.second;
  }
  lstEmail->SetItems(FEmailList);
  // A reload drops every earlier check, including after an add, edit or delete.
  for (int i = 0; i < lstEmail->count(); ++i) lstEmail->SetChecked(i, false);
  UpdateButtons();
}

QString TfMailList::SelectedEmails() const {
  QStringList out;
  // Bounded by both counts; two checked rows give "a@x;b@y".
  for (int i = 0; i < lstEmail->count() && i < FEmailIdents.size(); ++i)
    if (lstEmail->Checked(i)) out << FEmailIdents[i].Email;
  return out.join(QLatin1Char(';'));
}

void TfMailList::SetSelectedEmails(const QString& AValue) {
  QStringList wanted;
  // A piece with a parsed address is matched by its written form, any other piece as typed.
  for (const TMailRecipient& r : RecipientPieces(AValue)) wanted << (r.Address.isEmpty() ? r.Piece : r.Written);
  for (int i = 0; i < lstEmail->count() && i < FEmailIdents.size(); ++i)
    for (const QString& w : wanted)
      if (!w.isEmpty() && delphi::SameText(w, FEmailIdents[i].Email)) lstEmail->SetChecked(i, true);
}

bool TfMailList::lstEmailClick() {
  const QList<QListWidgetItem*> chosen = lstEmail->selectedItems();
  if (chosen.isEmpty()) return false;
  // Only the first selected row counts; false when nothing is selected or the row has no identity.
  const int row = lstEmail->row(chosen.first());
  if (row < 0 || row >= FEmailIdents.size()) return false;
  // The address names the row for sure; the row number only while nothing changed.
  TIBTable& t = DM->ibEmail;
  return t.Locate(QStringLiteral("EMA_MAIL"), FEmailIdents[row].Email);
}

void TfMailList::AddEmail() {
  TfEditEmail editor(this);
  // The editor's fields work on the new row appended here; a row still being edited when the
  // dialog closes without saving is cancelled below.
  DM->ibEmail.Append();
  if (seams::Ui().ExecModal(&editor) == mrOk) LoadList();
  if (DM->ibEmail.State() != dsBrowse) DM->ibEmail.Cancel();
}

void TfMailList::EditEmail() {
  // Without a selected row the editor does not open.
  if (!lstEmailClick()) return;
  TfEditEmail editor(this);
  if (seams::Ui().ExecModal(&editor) == mrOk) LoadList();
  if (DM->ibEmail.State() != dsBrowse) DM->ibEmail.Cancel();
}

void TfMailList::edDeleteClick() {
  if (!lstEmailClick()) return;
  TDM& dm = *DM;
  const QString email = dm.ibEmailEMA_MAIL->AsString();
  // The question names the address; the row goes and is committed only on Yes.
  if (!Ask(this, gQivLang.Text(1108), delphi::Format(gQivLang.Text(1109), {email}), amYesNo)) return;
  dm.ibEmail.Delete();
  dm.Commit();
  LoadList();
}

void TfMailList::DoEnterPress() {
  TfSkinForm::DoEnterPress();
  // Enter closes the list as OK after the base handling.
  done(mrOk);
}

void TfMailList::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  done(mrCancel);
}

// ---------------------------------------------------------------- editor

TfEditEmail::TfEditEmail(QWidget* parent) : TfSkinForm(parent) {
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
  CentreOnOwner(this, parent ? parent->window() : nullptr);
}

void TfEditEmail::CreateComponents() {
  resize(420, 190);
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName(QStringLiteral("qivFormCfg"));
  qivFormCfg->CaptionKey()->SetKey(1110);
  lblMail = Make<TqivLabel_PV>(this, "lblMail", 12, 18, 120, 20, 1113);
  lblFirstName = Make<TqivLabel_PV>(this, "lblFirstName", 12, 52, 120, 20, 1114);
  lblSecondName = Make<TqivLabel_PV>(this, "lblSecondName", 12, 86, 120, 20, 1115);
  auto edit = [this](const char* name, const char* field, int y) {
    auto* e = Make<TqivDBEdit_PV>(this, name, 136, y, 270, 24);
    e->SetDataSource(&DM->dsibEmail);
    e->SetDataField(QLatin1String(field));
    return e;
  };
  edMail = edit("edMail", "EMA_MAIL", 16);
  edFirstName = edit("edFirstName", "EMA_FIRSTNAME", 50);
  edSecondName = edit("edSecondName", "EMA_SECONDNAME", 84);
  btnSave = Make<TqivBitBtn_PV>(this, "btnSave", 92, 140, 116, 27, 1111);
  btnSave->setDefault(true);
  btnCancel = Make<TqivBitBtn_PV>(this, "btnCancel", 212, 140, 116, 27, 1112);
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
}

void TfEditEmail::btnSaveClick() {
  TDM& dm = *DM;
  // Each edit's typed text is moved into its field before the post, so nothing typed is lost.
  for (TqivDBEdit_PV* e : {edMail, edFirstName, edSecondName}) e->DataLink().UpdateRecord();
  // With no pending change the dialog just closes as OK.
  if (dm.ibEmail.State() != dsBrowse) {
    try {
      dm.ibEmail.Post();
    } catch (const std::exception& e) {
      // The row stays as typed; the user corrects it or cancels.
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      return;
    }
    dm.Commit();
  }
  done(mrOk);
}

void TfEditEmail::btnCancelClick() {
  if (DM->ibEmail.State() != dsBrowse) DM->ibEmail.Cancel();
  done(mrCancel);
}

// Closing the window goes through cancel, so a pending row never stays open.
void TfEditEmail::reject() { Guarded([this] { btnCancelClick(); }); }

// Enter only does the base handling; unlike the list it does not close the dialog.
void TfEditEmail::DoEnterPress() { TfSkinForm::DoEnterPress(); }

void TfEditEmail::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  // Escape drops any pending row and closes as cancelled.
  btnCancelClick();
}
