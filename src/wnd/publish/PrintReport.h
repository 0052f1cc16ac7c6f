#pragma once
// The reports of the print dialog, built from the catalogue without any
// window: the current page as it is laid out on screen, or one picture on a
// sheet of its own, with their captions, frames and background. The dialog
// gives the choices; the report engine prints, previews or writes the result.
#include <QDate>
#include <QFont>
#include <QList>
#include <QString>

#include "platform/Report.h"
#include "platform/WinColor.h"

// One row of the paper list: its dictionary caption and its size in inches,
// the same margin on all four sides.
struct TPaperSize {
  int CaptionNo = 0;
  double Length = 0;
  double Width = 0;
  double Margin = 0;
};

// The paper list, in the order the list shows it.
const QList<TPaperSize>& PaperSizes();
constexpr int PV_CUSTOM_PAPER = 0;    // the user-sized row
constexpr int PV_DEFAULT_PAPER = 16;  // the row of a first run
constexpr double MINIMUM_PAPER_SIZE = 1.0;
constexpr double MAXIMUM_PAPER_SIZE = 20.0;
constexpr double MINIMUM_PAPER_MARGIN = 0.1;
constexpr double MAXIMUM_PAPER_MARGIN = 5.0;
// Step of the shrinking that fits a layout or a picture into the sheet.
constexpr double RATIO_FACTOR = 0.95;

// Keeps at least one inch of printable length and width: a margin that eats
// more is brought down to (side - 1) / 2, to the hundredth. False when the
// margin had to change.
bool ValidMargin(double ALength, double AWidth, double& AMargin);

// AText cut to fit ALength report pixels in AFont: characters go from the
// end until it fits, then four fifths of what is left are kept and "..."
// follows. A text that cannot fit at all leaves only "...".
QString TruncateText(const QFont& AFont, const QString& AText, int ALength);

// The printable area and the scale that fits a page layout into it.
struct TPrintArea {
  double Ratio = 1.0;
  int SpaceX = 0, SpaceY = 0;
  int BandWidth = 0, BandHeight = 0;
};
// ARight and ABottom: the layout's right and bottom edges (-1 without
// pictures), in report pixels.
TPrintArea CalculateAreaValues(const TQRPageSetup& APage, int ARight, int ABottom);

// The caption of a picture: its description, with its date in brackets when
// the date is to be shown (the date alone when there is no description).
QString PictureCaption(const QString& ADescription, bool AShowDate, const QDate& ADate);

// A PICTURE row as the reports read it.
struct TPrintPicture {
  int Key = 0;
  QString PictPath;
  int Top = 0, Left = 0, Width = 0, Height = 0;
  QString Description, By, Place, Comment, Frame;
  QDate Date;
  bool ShowDate = false;
  TColor DescColor = 0, BorderColor = 0;
  bool PersoColor = false;
};

// What the dialog asks for.
struct TPrintOptions {
  // a page
  bool Background = false, Stretch = false, Frame = true, Desc = true;
  // a picture
  bool ImgMaxSize = false, ImgFrame = false, ImgDesc = false, ImgPlace = false, ImgComment = false, ImgBy = false;
  // subtracted from every stored picture top
  int SubHeight = 0;
};

// The texts a built report hands to the preview.
struct TPrintTitles {
  QString ReportTitle;   // the report's own title
  QString PreviewTitle;  // the preview window's caption
};

// The page APageKey of the catalogue (data module's connection) on the sheet
// of AReport. Throws std::runtime_error when a picture cannot be read.
TPrintTitles BuildPageReport(TqPrintReport& AReport, int APageKey, const TPrintOptions& AOptions);
// Picture APictureID alone, the printable area measured over the pictures of
// page APageKey. Throws std::runtime_error when the picture cannot be read.
TPrintTitles BuildPictureReport(TqPrintReport& AReport, int APageKey, int APictureID, const TPrintOptions& AOptions);

// The same from rows already read (the catalogue-free part of the building).
struct TPrintPageData {
  QString PageName;
  QString BackPath;  // background file in the images folder ("" none)
  TColor BgColor = 0xFFFFFF;
  QList<TPrintPicture> Pictures;
};
TPrintTitles LayoutPageReport(TqPrintReport& AReport, const TPrintPageData& APage, const TPrintOptions& AOptions);
TPrintTitles LayoutPictureReport(TqPrintReport& AReport, const TPrintArea& AArea, const TPrintPicture& APicture,
                                 const TPrintOptions& AOptions);
