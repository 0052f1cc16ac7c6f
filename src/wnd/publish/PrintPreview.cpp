/*
 * Shows a prepared report's pages in a scrolling, zoomable window and sends the report to a
 * printer or to a PDF file. TQRPreview renders every page at the current zoom into one tall
 * picture held by a label inside the scroll area. It turns wheel turns into a WheelZoom signal,
 * and turns zoom changes and resizes into ZoomChanged. TfPrintPreview builds the toolbar, popup
 * menu, details line and status bar, and places them by hand on each resize. On show it fits the
 * first page into the view once, guarded by FPleaseInit. Its actions lead to SendReportToPrinter,
 * which chooses between PDF export and printing, and ShowPrintPreview runs the form modally.
 */
#include "wnd/publish/PrintPreview.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "lib/app/FileUtils.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "platform/Report.h"
#include "platform/Seams.h"
#include "wnd/Main.h"

// Text for the window title and the details line; FormShow reads them each time it runs, and
// printer setup rewrites gPrinterName.
QString gReportTitle;
QString gPrinterName;
QString gPaperSize;
QString gOrientation;

namespace {
QString Text(int AKey) { return gQivLang.Text(AKey); }
// Pixels around and between the rendered sheets; FitZoom takes it off both sides, so a fitted page
// does not touch the edge of the view.
constexpr int kPageGap = 12;
// A sheet that could not be printed or written.
constexpr int kPrintFailureKey = 0x900004A;
}  // namespace

// ------------------------------------------------------------------ TQRPreview

TQRPreview::TQRPreview(QWidget* parent, TqPrintReport* AReport) : QScrollArea(parent), FReport(AReport) {
  // The label holds the single composed picture of all pages. The scroll area does not resize it,
  // so the label keeps the picture's size and scroll bars appear when it is larger than the
  // viewport.
  FPages = new QLabel;
  FPages->setAlignment(Qt::AlignCenter);
  FPages->setAutoFillBackground(false);
  setWidget(FPages);
  setAlignment(Qt::AlignCenter);
  setWidgetResizable(false);
  // Both the viewport and the label are filtered, so a wheel turn anywhere over the preview zooms
  // instead of scrolling.
  viewport()->installEventFilter(this);
  FPages->installEventFilter(this);
  // Rendered at once at the default zoom of 100, so the label has a size from the start.
  Render();
}

void TQRPreview::SetZoom(int AZoom) {
  // Out-of-range values are pulled into 1..PV_PREVIEW_ZOOM_MAX. The early return skips
  // re-rendering an unchanged zoom, but not while no picture has been made yet.
  const int zoom = std::clamp(AZoom, 1, PV_PREVIEW_ZOOM_MAX);
  if (zoom == FZoom && !FPages->pixmap().isNull()) return;
  // The point at the middle of the view stays there.
  auto middle = [](const QScrollBar* b) {
    // Finds the fraction of the whole scroll length at which the middle of the visible part sits.
    // For example, value 200, page step 400 and maximum 600 give (200+200)/1000 = 0.4. With no
    // scroll length the middle counts as 0.5.
    return b->maximum() + b->pageStep() > 0 ? (b->value() + b->pageStep() / 2.0) / (b->maximum() + b->pageStep())
                                            : 0.5;
  };
  const double mx = middle(horizontalScrollBar()), my = middle(verticalScrollBar());
  FZoom = zoom;
  Render();
  // After Render the ranges match the new picture size, so the same fraction is turned back into a
  // value that puts that point in the middle again.
  for (auto [bar, at] : {std::pair{horizontalScrollBar(), mx}, std::pair{verticalScrollBar(), my}})
    bar->setValue(int(at * (bar->maximum() + bar->pageStep()) - bar->pageStep() / 2.0));
  emit ZoomChanged(FZoom);
}

int TQRPreview::FitZoom() const {
  if (!FReport) return 100;
  // The sheet in pixels at zoom 100.
  const QSizeF sheet = FReport->SheetSize() * QR_PIXELS_PER_INCH;
  if (sheet.width() <= 0 || sheet.height() <= 0) return 100;
  const QSize room = viewport()->size() - QSize(2 * kPageGap, 2 * kPageGap);
  // The smaller ratio makes both sides fit. For example, room of 800x600 for an 816x1056 sheet
  // gives min(0.98, 0.568) and a zoom of 56.
  const double fit = std::min(room.width() / sheet.width(), room.height() / sheet.height());
  // Rounded down so rounding never makes the page overflow, and kept at 1 or more when the
  // viewport is tiny or smaller than the gaps.
  return std::max(1, int(std::floor(fit * 100)));
}

void TQRPreview::Render() {
  // With no pages, an empty pixmap and a 1x1 label clear whatever was shown before.
  if (!FReport || FReport->PageCount() == 0) {
    FPages->setPixmap(QPixmap());
    FPages->resize(1, 1);
    return;
  }
  // The dots per inch handed to the report for each page image; at zoom 150 this is 1.5 times
  // QR_PIXELS_PER_INCH.
  const double ppi = QR_PIXELS_PER_INCH * FZoom / 100.0;
  QList<QImage> pages;
  // The width is that of the widest sheet; the height starts with the top gap and adds each sheet
  // plus the gap below it.
  int width = 0, height = kPageGap;
  for (int i = 0; i < FReport->PageCount(); ++i) {
    pages.append(FReport->PageImage(i, ppi));
    width = std::max(width, pages.last().width());
    height += pages.last().height() + kPageGap;
  }
  // Around the sheets the preview's own colour shows through.
  QImage all(width + 2 * kPageGap, height, QImage::Format_ARGB32_Premultiplied);
  all.fill(Qt::transparent);
  {
    QPainter p(&all);
    int y = kPageGap;
    for (const QImage& page : pages) {
      // Narrower sheets are centred within the width of the widest one.
      const int x = kPageGap + (width - page.width()) / 2;
      p.fillRect(x + 3, y + 3, page.width(), page.height(), QColor(0, 0, 0, 90));  // shadow of the sheet
      p.drawImage(x, y, page);
      p.setPen(Qt::darkGray);
      p.drawRect(x - 1, y - 1, page.width() + 1, page.height() + 1);
      y += page.height() + kPageGap;
    }
  }
  FPages->setPixmap(QPixmap::fromImage(all));
  // The label is sized to the picture by hand, because the scroll area does not resize its widget.
  FPages->resize(all.size());
}

bool TQRPreview::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Wheel) {
    auto* w = static_cast<QWheelEvent*>(e);
    // Only vertical wheel movement is taken. It is consumed, so the area does not also scroll, and
    // the form decides how far to zoom. Horizontal turns pass on.
    if (w->angleDelta().y() != 0) {
      emit WheelZoom(w->angleDelta().y() > 0);
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, e);
}

void TQRPreview::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // The zoom itself is unchanged; the signal only makes the form refresh its zoom panel.
  emit ZoomChanged(FZoom);
}

// ------------------------------------------------------------------ TfPrintPreview

TfPrintPreview::TfPrintPreview(QWidget* AOwner, TqPrintReport* AReport) : TfSkinForm(AOwner), FReport(AReport) {
  setObjectName(QStringLiteral("fPrintPreview"));
  // The widgets are built inside QivBuildComponents, then FormCreate completes them.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfPrintPreview::CreateComponents() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  // The size it takes back when the user restores it from maximised. A
  // window the user may size: a fixed one cannot be maximised at all.
  setSizeGripEnabled(true);
  resize(900, 680);
  setWindowState(windowState() | Qt::WindowMaximized);
  // dict: 2701
  TqivFormCfg_PV* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("qivFormCfg"));
  cfg->CaptionKey()->SetKey(2701);

  CoolBar = new TCoolBar(this);
  CoolBar->setObjectName(QStringLiteral("CoolBar"));
  ToolBar = new TqivToolBar_PV(CoolBar);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setIconSize(QSize(22, 22));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  // One row per action: where to store its pointer, its object name, its caption and hint text
  // keys, its icon name and the member it runs.
  struct TDef {
    TqivAction_PV** action;
    const char* name;
    int caption, hint;
    const char* icon;
    void (TfPrintPreview::*run)();
  };
  // The order here is the toolbar and menu order; the separators inserted before actZoomIn split
  // the print actions from the zoom ones.
  const TDef defs[] = {
      {&actClose, "actClose", 1205, 1209, "application-exit", &TfPrintPreview::actCloseExecute},
      {&actPrint, "actPrint", 1206, 1210, "document-print", &TfPrintPreview::actPrintExecute},
      {&actPrinterSetup, "actPrinterSetup", 1233, 1234, "document-page-setup", &TfPrintPreview::actPrinterSetupExecute},
      {&actZoomIn, "actZoomIn", 1207, 1211, "zoom-in", &TfPrintPreview::actZoomInExecute},
      {&actZoomOut, "actZoomOut", 1208, 1212, "zoom-out", &TfPrintPreview::actZoomOutExecute},
  };
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  for (const TDef& d : defs) {
    auto* a = new TqivAction_PV(this);
    a->setObjectName(QString::fromLatin1(d.name));
    a->CaptionKey()->SetKey(d.caption);
    a->HintKey()->SetKey(d.hint);
    const QImage icon = TfMain::IconImage(QString::fromLatin1(d.icon), 22);
    // A missing icon leaves the action with text only.
    if (!icon.isNull()) a->setIcon(QIcon(QPixmap::fromImage(icon)));
    *d.action = a;
    ToolBar->addAction(a);
    PopupMenu->addAction(a);
    // The member pointer is copied out of the row, so the lambda does not refer to the local array
    // after this function returns.
    const auto run = d.run;
    connect(a, &QAction::triggered, this, [this, run] {
      // A std::exception thrown by any action is shown as a message instead of leaving the slot.
      try {
        (this->*run)();
      } catch (const std::exception& ex) {
        seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
      }
    });
    // The hints go to the second panel of the status bar.
    connect(a, &QAction::hovered, this, [this, a] {
      // The check covers a hover before the label exists, since it is created further down.
      if (StatusHints) StatusHints->setText(a->toolTip());
    });
  }
  ToolBar->insertSeparator(actZoomIn);
  PopupMenu->insertSeparator(actZoomIn);

  lblDetails = new TqivLabel_PV(this);
  lblDetails->setObjectName(QStringLiteral("lblDetails"));
  lblDetails->setTextFormat(Qt::PlainText);
  lblDetails->setContentsMargins(8, 4, 8, 4);

  QRPreview = new TQRPreview(this, FReport);
  QRPreview->setObjectName(QStringLiteral("QRPreview"));
  QPalette pal = QRPreview->palette();
  // The viewport's window colour shows through the transparent parts of the rendered picture;
  // autoFillBackground makes the viewport paint it.
  pal.setColor(QPalette::Window, wincolor::ToQColor(gSkinView));
  QRPreview->setPalette(pal);
  QRPreview->viewport()->setPalette(pal);
  QRPreview->viewport()->setAutoFillBackground(true);
  QRPreview->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(QRPreview, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu->popup(QRPreview->mapToGlobal(pos)); });
  // Every zoom change and every resize of the preview refreshes the status text.
  connect(QRPreview, &TQRPreview::ZoomChanged, this, [this] { UpdateZoomPanel(); });
  // Wheel up zooms in and wheel down zooms out, one step each, with the same limits as the
  // buttons.
  connect(QRPreview, &TQRPreview::WheelZoom, this, [this](bool up) {
    try {
      if (up)
        actZoomInExecute();
      else
        actZoomOutExecute();
    } catch (const std::exception& ex) {
      seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
    }
  });

  StatusBar = new TqivStatusBar_PV(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  // The form itself has the size grip, so the status bar's is off.
  StatusBar->setSizeGripEnabled(false);
  StatusZoom = new QLabel(StatusBar);
  StatusZoom->setObjectName(QStringLiteral("StatusZoom"));
  StatusZoom->setMinimumWidth(110);
  StatusHints = new QLabel(StatusBar);
  StatusHints->setObjectName(QStringLiteral("StatusHints"));
  StatusBar->addWidget(StatusZoom);
  // The hints label takes the stretch, and the zoom label keeps its minimum width of 110.
  StatusBar->addWidget(StatusHints, 1);
}

void TfPrintPreview::FormCreate() {
  // Runs once; any later call returns at once.
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  SetCoolBarGlyph(CoolBar);
  // The skin's colours must not hide the sheet's own grey surround.
  QPalette pal = QRPreview->viewport()->palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(gSkinView));
  QRPreview->viewport()->setPalette(pal);
  // Placing the widgets needs all of them created and the skin applied first.
  LayoutControls();
}

void TfPrintPreview::LayoutControls() {
  // The bar is at least 34 pixels tall, and the toolbar sits 2 pixels inside it on each side.
  const int barHeight = std::max(ToolBar->sizeHint().height() + 4, 34);
  CoolBar->setGeometry(0, 0, width(), barHeight);
  ToolBar->setGeometry(2, 2, width() - 4, barHeight - 4);
  const int detailsHeight = lblDetails->sizeHint().height();
  lblDetails->setGeometry(0, barHeight, width(), detailsHeight);
  const int statusHeight = StatusBar->sizeHint().height();
  StatusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
  // The preview gets the height left between the details line and the status bar, and never less
  // than zero in a window too small for the bars.
  QRPreview->setGeometry(0, barHeight + detailsHeight, width(),
                         std::max(0, height() - barHeight - detailsHeight - statusHeight));
}

void TfPrintPreview::resizeEvent(QResizeEvent* e) {
  TfSkinForm::resizeEvent(e);
  LayoutControls();
  // After a resize, FitFirstPage acts only while the first fit is still pending.
  FitFirstPage();
}

void TfPrintPreview::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  FormShow();
}

void TfPrintPreview::FormShow() {
  // Each show, and each printer setup through FormShow, asks again for the first page to be
  // fitted.
  FPleaseInit = true;
  setWindowTitle(gReportTitle);
  // dict: 1213 1216 1217
  lblDetails->setText(Text(1213) + QLatin1Char(' ') + gPrinterName + QStringLiteral(", ") + Text(1216) +
                      QLatin1Char(' ') + gPaperSize + QStringLiteral(", ") + Text(1217) + QLatin1Char(' ') +
                      gOrientation);
  LayoutControls();
  // If the window is not visible or has no pages yet, the request stays pending and a later resize
  // carries it out.
  FitFirstPage();
}

void TfPrintPreview::FitFirstPage() {
  if (!FPleaseInit || !isVisible() || !FReport || FReport->PageCount() == 0) return;
  // A page smaller than the window is shown at its real size, not enlarged.
  QRPreview->SetZoom(std::min(QRPreview->FitZoom(), 100));
  // Clearing the flag keeps later resizes from overriding the zoom the user has chosen.
  FPleaseInit = false;
  UpdateZoomPanel();
}

void TfPrintPreview::UpdateZoomPanel() {
  // dict: 1232
  StatusZoom->setText(Text(1232) + QLatin1Char(' ') + QString::number(QRPreview->Zoom()) + QLatin1Char('%'));
}

// Closing leaves the dialog with mrCancel, whether or not anything was printed.
void TfPrintPreview::actCloseExecute() { done(mrCancel); }

void TfPrintPreview::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  actCloseExecute();
}

void TfPrintPreview::actPrintExecute() {
  // Uses the same routine as printing without a preview; its result is not used here.
  if (FReport) SendReportToPrinter(*FReport, this);
}

void TfPrintPreview::actPrinterSetupExecute() {
  if (!FReport) return;
  QPrinter& printer = FReport->Printer();
  QPrintDialog dlg(&printer, this);
  // Cancelling leaves the report and the details line as they were.
  if (seams::Ui().ExecModal(&dlg) != QDialog::Accepted) return;
  // The dialog edits the report's printer in place; the name and copy count are also copied into
  // the report's own fields.
  FReport->PrinterName = printer.printerName();
  FReport->Copies = printer.copyCount();
  // With no printer name the printer writes to a file, and the details line shows that file name
  // instead.
  gPrinterName = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
  // Rewrites the details line and fits the first page again, since the paper may have changed.
  FormShow();
}

// Steps by PV_PREVIEW_ZOOM_STEP. From 495 the next step is 500, and further clicks stay at the
// maximum.
void TfPrintPreview::actZoomInExecute() {
  // Beyond this the page picture would only eat memory.
  QRPreview->SetZoom(std::min(QRPreview->Zoom() + PV_PREVIEW_ZOOM_STEP, PV_PREVIEW_ZOOM_MAX));
}

void TfPrintPreview::actZoomOutExecute() {
  // Zooms out only while above one step, so 10 stays at 10 and 15 goes down to 5, which is then
  // the lowest.
  if (QRPreview->Zoom() > PV_PREVIEW_ZOOM_STEP) QRPreview->SetZoom(QRPreview->Zoom() - PV_PREVIEW_ZOOM_STEP);
}

// ------------------------------------------------------------------ output

bool SendReportToPrinter(TqPrintReport& AReport, QWidget* AOwner) {
  // The PDF path is taken only when the report has no printer name and its printer has no output
  // file.
  const bool toFile = AReport.PrinterName.isEmpty() && AReport.Printer().outputFileName().isEmpty();
  if (toFile) {
    // dict: 1169 1193
    QString name = AReport.Title;
    // Characters not allowed in file names are blanked before the title becomes the proposed name.
    for (QChar& c : name)
      if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char(' ');
    const QString proposed = QDir(fu_GetMyDocumentsPath()).filePath(delphi::Trim(name) + QStringLiteral(".pdf"));
    QString file = seams::Ui().GetSaveFileName(AOwner, Text(1169), proposed, QStringLiteral("PDF (*.pdf)"));
    // An empty name means the user cancelled: nothing is written and false is returned.
    if (file.isEmpty()) return false;
    // For example, "Holiday" becomes "Holiday.pdf", and "a.PDF" is kept as it is.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    if (!AReport.ExportToPdf(file)) {
      ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(1193), {file}), kPrintFailureKey, false);
      return false;
    }
    return true;
  }
  // Otherwise the report goes to its printer, or to the output file set on that printer.
  if (!AReport.Print()) {
    // dict: 1168
    ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(1168), {AReport.PrinterName}), kPrintFailureKey, false);
    return false;
  }
  return true;
}

void ShowPrintPreview(TqPrintReport& AReport) {
  // The form lives on the stack and runs modally, so the report only has to outlive this call.
  TfPrintPreview preview(nullptr, &AReport);
  preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
  seams::Ui().ExecModal(&preview);
}
