/*
 * Shows a fixed-size dialog of five check boxes for the picture export, whose states are read by
 * LoadDefaults and written by SaveDefaults in the EXPORTIMAGE section. The stored states are
 * loaded once, on the first show. OK saves them and closes with mrOk, even when saving fails;
 * Cancel closes with mrCancel without saving.
 */
#include "wnd/album/ExportImageSetting.h"

#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "platform/Seams.h"

const QString PV_EXPORTIMAGE_SECTION = QStringLiteral("EXPORTIMAGE");

TfExportImageSetting::TfExportImageSetting(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fExportImageSetting"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfExportImageSetting::CreateComponents() {
  setFixedSize(380, 258);
  TqivFormCfg_PV* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("qivFormCfg"));
  cfg->CaptionKey()->SetKey(1418);

  lblInfo = new TqivLabel_PV(this);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->CaptionKey()->SetKey(1425);
  lblInfo->setWordWrap(true);
  lblInfo->setGeometry(16, 12, 348, 40);

  // dict: 1421 1422 1423 1424 1444
  struct Box {
    TqivCheckBox_PV** box;
    const char* name;
    int key;
  };
  const Box boxes[] = {{&chkWriteAlbum, "chkWriteAlbum", 1421},
                       {&chkWritePage, "chkWritePage", 1422},
                       {&chkWriteDesc, "chkWriteDesc", 1423},
                       {&chkWriteDate, "chkWriteDate", 1424},
                       {&chkExportBackground, "chkExportBackground", 1444}};
  // The boxes are placed 26 pixels apart at 58, 84, 110, 136 and 162. top ends at 188, so the
  // background box is then moved to 188 - 26 + 8 = 170.
  int top = 58;
  for (const Box& b : boxes) {
    auto* c = new TqivCheckBox_PV(this);
    c->setObjectName(QString::fromLatin1(b.name));
    c->CaptionKey()->SetKey(b.key);
    c->setGeometry(24, top, 340, 22);
    *b.box = c;
    top += 26;
  }
  // The background option stands apart from the parts of the names.
  chkExportBackground->move(24, top - 26 + 8);

  btnOk = new TqivButton_PV(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->CaptionKey()->SetKey(1419);
  btnOk->setGeometry(190, 216, 85, 27);
  btnCancel = new TqivButton_PV(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->CaptionKey()->SetKey(1420);
  btnCancel->setGeometry(281, 216, 85, 27);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfExportImageSetting::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
}

void TfExportImageSetting::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  // Later shows do not overwrite the user's ticks with the stored values.
  if (FDefaultsLoaded) return;
  FDefaultsLoaded = true;
  try {
    // A load failure only shows its message; the boxes keep their unticked defaults.
    LoadDefaults(PV_EXPORTIMAGE_SECTION);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TfExportImageSetting::btnOkClick() {
  try {
    SaveDefaults(PV_EXPORTIMAGE_SECTION);
  } catch (const std::exception& ex) {
    // The options still serve this export; only remembering them failed.
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
  done(mrOk);
}

void TfExportImageSetting::btnCancelClick() { done(mrCancel); }

void TfExportImageSetting::DoEnterPress() {
  TfSkinForm::DoEnterPress();
  // Enter works like OK, including saving the ticks.
  btnOkClick();
}

void TfExportImageSetting::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  btnCancelClick();
}
