/*
 * A band of picture and label items is collected by AddImage and AddLabel and drawn by DrawPage
 * onto any painter at any resolution. PageImage, ExportToPdf and Print all call DrawPage. Prepare
 * must run first: it sets the page count to one, and before it the output loops and DrawPage draw
 * nothing. The QPrinter is created lazily by Printer and takes the report's settings there.
 * Prepare applies size, orientation and copies to a printer that already exists.
 */
#include "platform/Report.h"

#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>

namespace {
// A function-local static shared by every report; it stays empty until SetPreviewInterface fills
// it.
TqPrintReport::TPreviewInterface& PreviewInterface() {
  static TqPrintReport::TPreviewInterface f;
  return f;
}

// The sheet as Qt knows it: an exact custom size, never snapped to a
// standard one, so that the printed page is the size the user chose.
QPageSize SheetPageSize(const TQRPageSetup& APage) {
  return QPageSize(QSizeF(APage.Width, APage.Length), QPageSize::Inch, QString(), QPageSize::ExactMatch);
}
}  // namespace

TqPrintReport::TqPrintReport() = default;
TqPrintReport::~TqPrintReport() = default;

void TqPrintReport::Clear() {
  Items.clear();
  Title.clear();
  FPageCount = 0;
}

TQRItem& TqPrintReport::AddImage(const QRect& ABounds, const QImage& APicture, bool AStretch) {
  TQRItem item;
  item.Kind = TQRItem::qkImage;
  item.Bounds = ABounds;
  item.Picture = APicture;
  item.Stretch = AStretch;
  Items.append(item);
  // The returned reference points into Items, and a later append may reallocate the list, so
  // adjust the item before adding another.
  return Items.last();
}

TQRItem& TqPrintReport::AddLabel(const QString& ACaption, const QFont& AFont) {
  TQRItem item;
  item.Kind = TQRItem::qkLabel;
  item.Caption = ACaption;
  item.Font = AFont;
  // A label starts at the band's origin with its measured text size; the caller moves it.
  item.Bounds = QRect(QPoint(0, 0), TextSize(AFont, ACaption));
  Items.append(item);
  return Items.last();
}

QFont TqPrintReport::ReportFont(int APoints, bool ABold) {
  QFont f;
  // Points become report pixels: 12 points is 12 × 96 / 72 = 16 pixels, never below 1.
  f.setPixelSize(std::max(1, int(std::lround(APoints * QR_PIXELS_PER_INCH / 72.0))));
  f.setBold(ABold);
  return f;
}

QSize TqPrintReport::TextSize(const QFont& AFont, const QString& AText) {
  const QFontMetrics fm(AFont);
  return QSize(fm.horizontalAdvance(AText), fm.height());
}

QSizeF TqPrintReport::SheetSize() const {
  // Landscape swaps the sides: 8.5 × 11 inches becomes 11 × 8.5.
  if (Page.Orientation == QPageLayout::Landscape) return QSizeF(Page.Length, Page.Width);
  return QSizeF(Page.Width, Page.Length);
}

void TqPrintReport::Prepare() {
  // The single band always makes exactly one page.
  FPageCount = 1;
  if (FPrinter) {
    FPrinter->setPageSize(SheetPageSize(Page));
    FPrinter->setPageOrientation(Page.Orientation);
    FPrinter->setCopyCount(std::max(1, Copies));
  }
}

void TqPrintReport::DrawPage(QPainter& APainter, int APage, double APixelsPerInch) const {
  // Pages outside the range draw nothing, and so does every page before Prepare.
  if (APage < 0 || APage >= FPageCount) return;
  const QSizeF sheet = SheetSize();
  APainter.save();
  APainter.fillRect(QRectF(0, 0, sheet.width() * APixelsPerInch, sheet.height() * APixelsPerInch), Qt::white);
  // Margins follow the sheet as it lies: turned, the top margin is on the left.
  const bool landscape = Page.Orientation == QPageLayout::Landscape;
  const double left = landscape ? Page.TopMargin : Page.LeftMargin;
  const double top = landscape ? Page.LeftMargin : Page.TopMargin;
  const double right = landscape ? Page.BottomMargin : Page.RightMargin;
  const double bottom = landscape ? Page.RightMargin : Page.BottomMargin;
  // Portrait letter at 300 pixels per inch with 0.4-inch margins gives origin (120, 120) and size
  // 7.7 × 300 = 2310 by 10.2 × 300 = 3060.
  const QRectF printable(left * APixelsPerInch, top * APixelsPerInch,
                         std::max(0.0, sheet.width() - left - right) * APixelsPerInch,
                         std::max(0.0, sheet.height() - top - bottom) * APixelsPerInch);
  APainter.setClipRect(printable);
  APainter.translate(printable.topLeft());
  // Report pixels become device pixels: at 300 pixels per inch the scale is 300 / 96 = 3.125.
  const double scale = APixelsPerInch / QR_PIXELS_PER_INCH;
  APainter.scale(scale, scale);
  // The band is also cut at BandSize, measured in report pixels.
  APainter.setClipRect(QRect(QPoint(0, 0), BandSize), Qt::IntersectClip);
  APainter.setRenderHint(QPainter::SmoothPixmapTransform);
  APainter.setRenderHint(QPainter::TextAntialiasing);
  for (const TQRItem& item : Items) {
    // An item with empty bounds is skipped, including a label whose caption measures zero wide.
    if (item.Bounds.isEmpty()) continue;
    APainter.save();
    APainter.setClipRect(item.Bounds, Qt::IntersectClip);
    if (item.Kind == TQRItem::qkImage) {
      if (!item.Picture.isNull()) {
        if (item.Stretch)
          APainter.drawImage(QRectF(item.Bounds), item.Picture);
        else
          APainter.drawImage(item.Bounds.topLeft(), item.Picture);
      }
    } else {
      if (!item.Transparent) APainter.fillRect(item.Bounds, item.Background);
      APainter.setFont(item.Font);
      APainter.setPen(item.Color);
      APainter.drawText(item.Bounds, int(item.Alignment) | Qt::TextSingleLine, item.Caption);
    }
    APainter.restore();
  }
  APainter.restore();
}

QImage TqPrintReport::PageImage(int APage, double APixelsPerInch) const {
  const QSizeF sheet = SheetSize();
  // Each side is rounded and kept at least 1 pixel, so a zero-sized sheet still yields a valid
  // image.
  QImage img(std::max(1, int(std::lround(sheet.width() * APixelsPerInch))),
             std::max(1, int(std::lround(sheet.height() * APixelsPerInch))), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  DrawPage(p, APage, APixelsPerInch);
  p.end();
  return img;
}

bool TqPrintReport::ExportToPdf(const QString& AFileName, QString* AError) const {
  QPdfWriter writer(AFileName);
  writer.setTitle(Title);
  writer.setCreator(QStringLiteral("Pictavo"));
  writer.setResolution(300);
  // The margins are zero because DrawPage lays out the margins itself from the sheet's corner.
  writer.setPageLayout(QPageLayout(SheetPageSize(Page), Page.Orientation, QMarginsF(0, 0, 0, 0)));
  QPainter p;
  if (!p.begin(&writer)) {
    if (AError) *AError = QStringLiteral("cannot write %1").arg(AFileName);
    return false;
  }
  // The writer's own resolution is read back so that drawing matches the device.
  const double ppi = writer.resolution();
  for (int i = 0; i < FPageCount; ++i) {
    if (i > 0) writer.newPage();
    DrawPage(p, i, ppi);
  }
  return p.end();
}

QPrinter& TqPrintReport::Printer() {
  if (!FPrinter) {
    // Created only on the first call; later calls return it without copying the report's fields
    // again.
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!PrinterName.isEmpty()) FPrinter->setPrinterName(PrinterName);
    // Full-page mode puts the painter's origin at the sheet's corner, which DrawPage expects.
    FPrinter->setFullPage(true);
    FPrinter->setPageSize(SheetPageSize(Page));
    FPrinter->setPageOrientation(Page.Orientation);
    FPrinter->setCopyCount(std::max(1, Copies));
    FPrinter->setDocName(Title);
  }
  return *FPrinter;
}

bool TqPrintReport::Print(QString* AError) {
  QPrinter& printer = Printer();
  QPainter p;
  if (!printer.isValid() || !p.begin(&printer)) {
    // The only reason given is the printer's name.
    if (AError) *AError = printer.printerName();
    return false;
  }
  const double ppi = printer.resolution();
  for (int i = 0; i < FPageCount; ++i) {
    if (i > 0) printer.newPage();
    DrawPage(p, i, ppi);
  }
  return p.end();
}

void TqPrintReport::Preview() {
  if (PreviewInterface()) PreviewInterface()(*this);
}

void TqPrintReport::SetPreviewInterface(TPreviewInterface AInterface) { PreviewInterface() = std::move(AInterface); }
