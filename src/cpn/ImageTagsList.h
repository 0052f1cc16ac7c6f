#pragma once
// The tag viewer: the EXIF attributes kept for a picture in a two-column
// grid and its IPTC fields in read-only boxes. The main window fills it from
// the picture's stored tags and shows it modally.
#include <QList>
#include <QString>

#include "lib/forms/SkinForm.h"

class TqivButton_PV;
class TqivEdit_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivMemo_PV;
class TqivPageControl_PV;
class TqivPanel_PV;
class TqivStringGrid_PV;
class TqivTabSheet_PV;
struct TTagRow;

class TfImageTagsList : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfImageTagsList(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivPageControl_PV* pagSheets = nullptr;
  TqivTabSheet_PV *tabExif = nullptr, *tabIptc = nullptr;
  TqivStringGrid_PV* grdExif = nullptr;
  TqivLabel_PV *lblIptcName = nullptr, *lblIptcCaption = nullptr, *lblIptcAuthor = nullptr,
               *lblIptcHeadline = nullptr, *lblIptcInstruction = nullptr;
  TqivEdit_PV *IptcName = nullptr, *IptcAuthor = nullptr, *IptcHeadline = nullptr;
  TqivMemo_PV *IptcCaption = nullptr, *IptcInstruction = nullptr;
  TqivPanel_PV* Panel1 = nullptr;
  TqivImage_PV* imgBck2 = nullptr;
  TqivButton_PV* btnClose = nullptr;

  // One grid line: the attribute's label and its value.
  void AddExifRow(const QString& ALabel, const QString& AValue);
  // The IPTC box of a stored code; other codes are passed over.
  void SetIptcField(const QString& ACode, const QString& AText);
  // Fills the grid and the boxes from the stored tags of one picture: EXIF
  // rows labelled by the tag vocabulary, dates as dates; IPTC rows into
  // their boxes. Answers whether any row was there.
  bool LoadTags(const QList<TTagRow>& ARows);

  void btnCloseClick();
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CreateComponents();
  void PlaceCloseButton();
};
