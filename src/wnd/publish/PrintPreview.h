#pragma once
// The print preview: the pages of a prepared report, zoomed in and out, sent
// to the printer or to a PDF file, with one line telling which printer,
// paper and orientation were chosen.
#include <QScrollArea>
#include <QString>

#include "lib/forms/SkinForm.h"

class QLabel;
class QMenu;
class TCoolBar;
class TqPrintReport;
class TqivAction_PV;
class TqivLabel_PV;
class TqivStatusBar_PV;
class TqivToolBar_PV;

// Written by the print dialog before each print or preview.
extern QString gReportTitle;
extern QString gPrinterName;
extern QString gPaperSize;
extern QString gOrientation;

// Zoom limits of the preview, in percent.
constexpr int PV_PREVIEW_ZOOM_STEP = 10;
constexpr int PV_PREVIEW_ZOOM_MAX = 500;

// The pages of a report at a zoom (100: the sheet at its real size on a
// 96-dot-per-inch screen), one under the other.
class TQRPreview : public QScrollArea {
  Q_OBJECT
 public:
  TQRPreview(QWidget* parent, TqPrintReport* AReport);
  int Zoom() const { return FZoom; }
  void SetZoom(int AZoom);
  // The zoom that shows a whole page in the visible area.
  int FitZoom() const;
  void ZoomToFit() { SetZoom(FitZoom()); }
  TqPrintReport* Report() const { return FReport; }
 signals:
  void ZoomChanged(int AZoom);
  void WheelZoom(bool AUp);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Render();
  TqPrintReport* FReport;
  QLabel* FPages;
  int FZoom = 100;
};

class TfPrintPreview : public TfSkinForm {
  Q_OBJECT
 public:
  TfPrintPreview(QWidget* AOwner, TqPrintReport* AReport);
  static TfPrintPreview* CreatePreview(QWidget* AOwner, TqPrintReport* AReport) {
    return new TfPrintPreview(AOwner, AReport);
  }

  TCoolBar* CoolBar = nullptr;
  TqivToolBar_PV* ToolBar = nullptr;
  TQRPreview* QRPreview = nullptr;
  TqivLabel_PV* lblDetails = nullptr;
  TqivStatusBar_PV* StatusBar = nullptr;
  QLabel* StatusZoom = nullptr;   // panel 0
  QLabel* StatusHints = nullptr;  // panel 1
  QMenu* PopupMenu = nullptr;
  TqivAction_PV *actClose = nullptr, *actPrint = nullptr, *actPrinterSetup = nullptr, *actZoomIn = nullptr,
                *actZoomOut = nullptr;

  bool PleaseInit() const { return FPleaseInit; }

  void actCloseExecute();
  void actPrintExecute();
  void actPrinterSetupExecute();
  void actZoomInExecute();
  void actZoomOutExecute();
  void FormShow();
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CreateComponents();
  void LayoutControls();
  void UpdateZoomPanel();
  void FitFirstPage();
  TqPrintReport* FReport;
  bool FPleaseInit = true;
};

// Sends a prepared report out: to its printer, or, for the PDF entry, into a
// file the user names. Failures are told in the message box; false when
// nothing was printed.
bool SendReportToPrinter(TqPrintReport& AReport, QWidget* AOwner);

// The preview the print dialog hands to the report engine: the preview
// window, shown until the user closes it.
void ShowPrintPreview(TqPrintReport& AReport);
