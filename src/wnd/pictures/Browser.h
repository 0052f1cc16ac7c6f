#pragma once
// The catalogue's search window: the thumbnail list with a search panel on
// its left. The user enters one text (simplified mode) or separate criteria
// (detailed mode) and optionally a date range, and the window lists the
// pictures that match, each tile's hint telling where a text was found.
// Albums with a pass code are never searched. The main window creates it
// once and shows it modally each time; criteria and results stay.
//
// The criteria are compared with the rows the list reads; no user text ever
// becomes part of a statement.
#include <QRect>

#include "wnd/pictures/ImageList.h"

class QDateEdit;
class TqivButton_PV;
class TqivCheckBox_PV;
class TqivEdit_PV;
class TqivShape_PV;

class TfBrowser : public TfImageList {
  Q_OBJECT
 public:
  explicit TfBrowser(QWidget* parent = nullptr);
  ~TfBrowser() override;

  // ---- components
  TqivImage_PV* imgBck2 = nullptr;
  TqivLabel_PV *lblTitle = nullptr, *lblMode = nullptr;
  TqivComboBox_PV* cboSearchMode = nullptr;
  TqivPanel_PV *panSimplified = nullptr, *panDetailed = nullptr, *panBottom = nullptr, *panNote = nullptr;
  TqivLabel_PV *lblSimpText = nullptr, *lblSimpDate = nullptr, *lblSimpFrom = nullptr, *lblSimpTo = nullptr,
               *lblSimpNote = nullptr;
  TqivEdit_PV* edSimpText = nullptr;
  TqivCheckBox_PV *chkSimpDateFrom = nullptr, *chkSimpDateTo = nullptr;
  QDateEdit *edSimpDateFrom = nullptr, *edSimpDateTo = nullptr;
  TqivLabel_PV *lblDetailDesc = nullptr, *lblDetailPlace = nullptr, *lblDetailBy = nullptr,
               *lblDetailCategory = nullptr, *lblComment = nullptr, *lblDetailDate = nullptr,
               *lblDetailFrom = nullptr, *lblDetailTo = nullptr;
  TqivEdit_PV *edDetailDesc = nullptr, *edDetailPlace = nullptr, *edDetailBy = nullptr, *edComment = nullptr;
  TqivComboBox_PV* cboDetailCategory = nullptr;
  TqivCheckBox_PV *chkDetailDateFrom = nullptr, *chkDetailDateTo = nullptr;
  QDateEdit *edDetailDateFrom = nullptr, *edDetailDateTo = nullptr;
  TqivButton_PV *btnSearch = nullptr, *btnStop = nullptr;
  TqivShape_PV* Shape3 = nullptr;
  TqivLabel_PV *lblNoteTitle = nullptr, *lblNote = nullptr;

  // ---- handlers
  void btnSearchClick();
  void btnStopClick();
  void cboSearchModeClick();
  void chkSimpDateClick();
  void chkDetailDateClick();
  void cboViewModeClick() override;
  void LoadIniDefaults();
  void SaveIniDefaults();
  // The criteria the last search used.
  const imagelist::TSearchCriteria& Criteria() const { return FCriteria; }

 protected:
  bool IsCriteriaImage() override;
  void EnableControls() override;
  void DisableControls() override;
  void FormShow() override;
  void FormActivate() override;
  void FormClose() override;
  void DoEscapePress() override;
  void DoEnterPress() override;
  void resizeEvent(QResizeEvent* e) override;
  void DoListBuilt() override;
  QString CriteriaFilter() const override;
  void BindCriteria(TIBSQL& AQuery) const override;

 private:
  void CreateSearchComponents();
  void ReadCriteria();
  // The statement of the criteria as typed so far compiled ahead of Search.
  void PrepareSearchAhead();
  imagelist::TSearchCriteria FCriteria;
  QRect FLblMode, FCboMode;
  bool FIsClosing = false;
  // A search started by Search is under way (its end is the list's).
  bool FSearching = false;
  void SearchEnded();
};

// Section of the search window's remembered options.
extern const QString PV_BROWSER_SECTION;
