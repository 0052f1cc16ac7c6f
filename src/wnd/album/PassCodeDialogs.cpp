/*
 * Builds three modal album pass-code windows on skinned forms. Each constructor lays out its
 * controls through QivBuildComponents and then runs FormCreate, whose IsFormCreated guard makes
 * any later call do nothing. Buttons call the click methods, and Enter and Escape first run the
 * base handler and then the same method as OK/Save or Cancel. Each window closes with done(mrOk)
 * or done(mrCancel). TfAccessMode and TfPassword also keep a result number that the caller reads
 * afterwards.
 */
#include "wnd/album/PassCodeDialogs.h"

#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"

namespace {
// Picture index that both banded windows pass to SetBandBitmap.
constexpr int kBandPicture = 12;
constexpr int kLeft = 72;

TqivLabel_PV* NewLabel(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivLabel_PV>(parent, name, key, r);
}

TqivButton_PV* NewButton(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivButton_PV>(parent, name, key, r);
}

// Masked entry capped at PV_PASS_CODE_MAX_LENGTH characters, so a code longer than that cannot be
// typed or pasted whole into either dialog.
TqivEdit_PV* NewCodeEdit(QWidget* parent, const char* name, const QRect& r) {
  auto* e = new TqivEdit_PV(parent);
  e->setObjectName(QLatin1String(name));
  e->setEchoMode(QLineEdit::Password);
  e->setMaxLength(PV_PASS_CODE_MAX_LENGTH);
  e->setGeometry(r);
  return e;
}
}  // namespace

// ------------------------------------------------------------------ TfChgPwd

TfChgPwd::TfChgPwd(QWidget* parent) : TfSkinFormVBand(parent) {
  setObjectName(QStringLiteral("fChgPwd"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfChgPwd::CreateComponents() {
  resize(380, 161);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(675);
  lblFirst = NewLabel(this, "lblFirst", 549, QRect(kLeft, 14, 296, 16));
  edFirst = NewCodeEdit(this, "edFirst", QRect(kLeft, 32, 170, 22));
  lblSecond = NewLabel(this, "lblSecond", 550, QRect(kLeft, 62, 296, 16));
  edSecond = NewCodeEdit(this, "edSecond", QRect(kLeft, 80, 170, 22));
  btnSave = NewButton(this, "btnSave", 551, QRect(196, 122, 85, 27));
  btnCancel = NewButton(this, "btnCancel", 552, QRect(287, 122, 85, 27));
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfChgPwd::FormCreate() {
  // A second call leaves the edits and band as they are.
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(kBandPicture);
  // A window opens with both edits empty, never with an earlier code in them.
  edFirst->clear();
  edSecond->clear();
}

// Only the first edit is tested for emptiness, because the equality test then also rejects an
// empty second edit. For example, "abc" and "" fail at the mismatch step, with the focus on
// edSecond.
void TfChgPwd::btnSaveClick() {
  if (edFirst->text().isEmpty()) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(1121), 0x8000027, false);
    edFirst->setFocus();
    return;
  }
  if (edFirst->text() != edSecond->text()) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(261), 0x8000006, false);
    edSecond->setFocus();
    return;
  }
  done(mrOk);
}

void TfChgPwd::btnCancelClick() { done(mrCancel); }

// Enter is checked like a Save click, so an empty or mismatched code keeps the window open.
void TfChgPwd::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  btnSaveClick();
}

void TfChgPwd::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  btnCancelClick();
}

// ------------------------------------------------------------------ TfAccessMode

TfAccessMode::TfAccessMode(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fAccessMode"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfAccessMode::CreateComponents() {
  resize(420, 130);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(673);
  lblText = NewLabel(this, "lblText", 527, QRect(12, 12, 396, 60));
  lblText->setWordWrap(true);
  lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btnPass = NewButton(this, "btnPass", 525, QRect(12, 90, 128, 27));
  btnReadOnly = NewButton(this, "btnReadOnly", 524, QRect(146, 90, 128, 27));
  btnCancel = NewButton(this, "btnCancel", 526, QRect(280, 90, 128, 27));
  // Marked as the default button; Escape is the only key this window overrides.
  btnPass->setDefault(true);
  connect(btnPass, &QPushButton::clicked, this, [this] { btnPassClick(); });
  connect(btnReadOnly, &QPushButton::clicked, this, [this] { btnReadOnlyClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfAccessMode::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  // Reset to 0 so that a window closed without any button reads as cancelled.
  FResultMode = 0;
}

void TfAccessMode::btnPassClick() {
  FResultMode = 2;
  done(mrOk);
}

void TfAccessMode::btnReadOnlyClick() {
  FResultMode = 1;
  done(mrOk);
}

void TfAccessMode::btnCancelClick() {
  FResultMode = 0;
  done(mrCancel);
}

void TfAccessMode::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  btnCancelClick();
}

// ------------------------------------------------------------------ TfPassword

TfPassword::TfPassword(QWidget* parent) : TfSkinFormVBand(parent) {
  setObjectName(QStringLiteral("fPassword"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfPassword::CreateComponents() {
  resize(380, 161);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(1134);
  lblPrompt = NewLabel(this, "lblPrompt", 582, QRect(kLeft, 12, 296, 16));
  lblAlbumName = NewLabel(this, "lblAlbumName", 0, QRect(kLeft, 32, 296, 18));
  QFont bold = lblAlbumName->font();
  bold.setBold(true);
  lblAlbumName->setFont(bold);
  // Plain text, so an album name containing markup is shown as typed and not rendered.
  lblAlbumName->setTextFormat(Qt::PlainText);
  lblCode = NewLabel(this, "lblCode", 1133, QRect(kLeft, 62, 296, 16));
  edPassword = NewCodeEdit(this, "edPassword", QRect(kLeft, 80, 170, 22));
  btnOK = NewButton(this, "btnOK", 583, QRect(196, 122, 85, 27));
  btnCancel = NewButton(this, "btnCancel", 584, QRect(287, 122, 85, 27));
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfPassword::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(kBandPicture);
  // Starts at 2 and only btnOKClick sets 1, so any close other than OK or Enter reads as
  // cancelled.
  FResultValue = 2;
}

void TfPassword::btnOKClick() {
  FResultValue = 1;
  done(mrOk);
}

void TfPassword::btnCancelClick() {
  FResultValue = 2;
  done(mrCancel);
}

void TfPassword::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  btnOKClick();
}

void TfPassword::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  btnCancelClick();
}
