#pragma once
// The report engine: one band of pictures and labels laid out in report
// pixels (96 to the inch, the unit the album pages are stored in), placed on
// a sheet whose size and margins are given in inches. A prepared report is
// drawn with QPainter onto any device: the system's printers through
// QPrinter, a PDF file through QPdfWriter, page pictures for the preview.
//
// The band is printed once, even without data, so a prepared report has one
// page; what lies outside the printable area of the sheet is cut off.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// Report pixels to the inch.
constexpr double QR_PIXELS_PER_INCH = 96.0;

// One item of the band, in report pixels relative to the band's top left.
struct TQRItem {
  enum TKind { qkImage, qkLabel };
  TKind Kind = qkImage;
  QRect Bounds;
  // A picture: stretched over the bounds, or drawn at its own size from the
  // top left and cut at the bounds.
  QImage Picture;
  bool Stretch = false;
  // A label: its text in its font, aligned inside the bounds, on its
  // background unless transparent.
  QString Caption;
  QFont Font;
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
  QColor Color = Qt::black;
  QColor Background = Qt::white;
  bool Transparent = false;
};

// The sheet in inches, measured upright: Width across, Length down; the
// orientation turns it.
struct TQRPageSetup {
  double Length = 11.0;
  double Width = 8.5;
  double LeftMargin = 0.4, TopMargin = 0.4, RightMargin = 0.4, BottomMargin = 0.4;
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
};

class TqPrintReport {
 public:
  TqPrintReport();
  ~TqPrintReport();
  TqPrintReport(const TqPrintReport&) = delete;
  TqPrintReport& operator=(const TqPrintReport&) = delete;

  TQRPageSetup Page;
  int Copies = 1;
  // The printer the report goes to; empty: a PDF file.
  QString PrinterName;
  QString Title;
  QSize BandSize{3000, 3000};
  // Items in drawing order: the last one is on top.
  QList<TQRItem> Items;

  // Empties the band (items and title).
  void Clear();
  TQRItem& AddImage(const QRect& ABounds, const QImage& APicture, bool AStretch);
  TQRItem& AddLabel(const QString& ACaption, const QFont& AFont);

  // A font of APoints points as the report draws it (its size fixed in
  // report pixels, so that measures do not depend on the device).
  static QFont ReportFont(int APoints, bool ABold);
  // Size of a text in that font, in report pixels (an auto-sized label).
  static QSize TextSize(const QFont& AFont, const QString& AText);

  // The sheet turned by the orientation, in inches.
  QSizeF SheetSize() const;
  // Lays the band out on its pages.
  void Prepare();
  bool Prepared() const { return FPageCount > 0; }
  int PageCount() const { return FPageCount; }
  // Paints page APage (from 0) on a painter whose device has APixelsPerInch,
  // the sheet's top left at the painter's origin.
  void DrawPage(QPainter& APainter, int APage, double APixelsPerInch) const;
  // The page as a picture at that resolution.
  QImage PageImage(int APage, double APixelsPerInch) const;

  // Writes the prepared pages into a PDF file of the sheet's size; false
  // and the reason when the file cannot be written.
  bool ExportToPdf(const QString& AFileName, QString* AError = nullptr) const;
  // Sends the prepared pages to the printer PrinterName, Copies times;
  // false and the reason when the printer refuses.
  bool Print(QString* AError = nullptr);
  // The engine's printer, set from the report (size, orientation, copies,
  // printer name) each time it is asked for.
  QPrinter& Printer();

  // Hands the prepared report to the preview that the program registered;
  // returns once the preview is closed. Without one nothing is shown.
  void Preview();
  using TPreviewInterface = std::function<void(TqPrintReport&)>;
  static void SetPreviewInterface(TPreviewInterface AInterface);

 private:
  int FPageCount = 0;
  std::unique_ptr<QPrinter> FPrinter;
};
