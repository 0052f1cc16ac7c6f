#pragma once
// The template chooser: the installed page-layout templates as small
// previews with check boxes, five to a row. The page filling takes the
// checked ones (normal mode: every template with at most FilesCount zones);
// the reorganize command shows only those with exactly FilesCount zones and
// lets one be checked (UniqueFilesCount). Modal result 1 OK, 2 cancel.
#include <QImage>
#include <QList>
#include <QScrollArea>

#include "lib/forms/SkinForm.h"

class TqivButton_PV;
class TqivCheckBox_PV;
class TqivImage_PV;
class TqivLabel_PV;

// One template shown in the chooser.
struct TTemplateInfo {
  int Group = 0;      // TPL_GROUP
  int Key = 0;        // TPL_KEY
  int Occurence = 0;  // TPL_OCCURENCES
  TqivImage_PV* Image = nullptr;
  TqivCheckBox_PV* Checkbox = nullptr;
};

// A template's page as the preview draws it: margins and zones in pixels of
// a page of APageSize.
struct TTemplateShape {
  int Group = 1;
  QSize PageSize;
  QList<QRect> Zones;
};

// The 64 x 45 preview of a template: the page, and its zones in the
// template's group colour (blue for the ordered layouts, red for the
// fanciful ones), each zone kept apart from its neighbours by at least one
// pixel.
QImage DrawTemplatePreview(const TTemplateShape& AShape);
constexpr int TEMPLATE_PREVIEW_WIDTH = 64;
constexpr int TEMPLATE_PREVIEW_HEIGHT = 45;

class TfTemplateList : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfTemplateList(QWidget* parent = nullptr);
  ~TfTemplateList() override;

  TqivLabel_PV* lblCaption = nullptr;
  QScrollArea* ScrollBox = nullptr;
  TqivLabel_PV* lblNoImage = nullptr;
  TqivCheckBox_PV *chkBlues = nullptr, *chkReds = nullptr;
  TqivButton_PV *btnOk = nullptr, *btnCancel = nullptr;
  // Previews by template key: the preview of key k is imgImages[k - 1].
  QList<QImage> imgImages;

  int FilesCount() const { return FFilesCount; }
  void SetFilesCount(int AValue) { FFilesCount = AValue; }
  bool UniqueFilesCount() const { return FUniqueFilesCount; }
  void SetUniqueFilesCount(bool AValue);

  // The listed templates, in list order.
  const QList<TTemplateInfo*>& List() const { return FList; }
  int TemplatesCount() const { return GetTemplatesCount(); }
  int GetTemplatesCount() const;
  // The i-th checked template counting from 0; nullptr when there is none.
  TTemplateInfo* Templates(int i) const { return GetTemplatesIndex(i); }
  TTemplateInfo* GetTemplatesIndex(int i) const;

  // Handlers.
  void ImageClick(TTemplateInfo* AInfo);
  void DoCheckboxClick(TTemplateInfo* AInfo);
  void chkHasardClick(TqivCheckBox_PV* ASender);
  void btnOkClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void FormShow();
  void UncheckUseAll(TTemplateInfo* AInfo);
  void ExclusiveCheck(int AKey);
  void ConnectCheckbox(TTemplateInfo* AInfo);
  template <class F>
  void Guard(F AHandler);

  QList<TTemplateInfo*> FList;
  QWidget* FContent = nullptr;
  int FFilesCount = 0;
  bool FUniqueFilesCount = false;
  bool FDisableUserAll = false;
  bool FExclusiveRunning = false;
  bool FShown = false;
};
