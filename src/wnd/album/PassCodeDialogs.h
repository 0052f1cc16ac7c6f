#pragma once
// The album pass-code windows: a new pass code typed twice, the choice of how
// to open a protected album, and the pass-code prompt. The typed codes stay
// in the masked edits; callers hash or compare them (lib/app/PassCode.h) and
// never show or log them.
#include "lib/forms/SkinForm.h"

class TqivButton_PV;
class TqivEdit_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;

// A new album pass code, typed twice. Modal result 1 with the code in
// edFirst, 2 when cancelled.
class TfChgPwd : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfChgPwd(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV *lblFirst = nullptr, *lblSecond = nullptr;
  TqivEdit_PV *edFirst = nullptr, *edSecond = nullptr;
  TqivButton_PV *btnSave = nullptr, *btnCancel = nullptr;

  void btnSaveClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;

 private:
  void CreateComponents();
};

// How to open a protected album: ResultMode 2 with the pass code, 1 read
// only, 0 cancelled.
class TfAccessMode : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfAccessMode(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV* lblText = nullptr;
  TqivButton_PV *btnPass = nullptr, *btnReadOnly = nullptr, *btnCancel = nullptr;

  int ResultMode() const { return FResultMode; }
  void btnPassClick();
  void btnReadOnlyClick();
  void btnCancelClick();
  void DoEscapePress() override;

 protected:
  void FormCreate() override;

 private:
  void CreateComponents();
  int FResultMode = 0;
};

// The pass-code prompt for one album (lblAlbumName set by the caller):
// ResultValue 1 OK, 2 cancelled; the typed text in edPassword.
class TfPassword : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfPassword(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV *lblPrompt = nullptr, *lblAlbumName = nullptr, *lblCode = nullptr;
  TqivEdit_PV* edPassword = nullptr;
  TqivButton_PV *btnOK = nullptr, *btnCancel = nullptr;

  int ResultValue() const { return FResultValue; }
  void btnOKClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;

 private:
  void CreateComponents();
  int FResultValue = 2;
};

// Longest pass code the edits take.
constexpr int PV_PASS_CODE_MAX_LENGTH = 15;
