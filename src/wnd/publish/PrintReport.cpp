/*
 * Turns album data into the items of a print report: either a whole page with its pictures,
 * captions and background, or one picture with its caption lines. The Build functions read the
 * page and picture rows from the database. CalculateAreaValues finds the printable band and a
 * shrink ratio that makes the stored layout fit, and the Layout functions add images and labels to
 * the report and set its title. Helper routines read picture files, draw frames, shorten captions
 * that are too wide and clamp margins. An unreadable picture file or a missing picture row is
 * raised as std::runtime_error with a localised message.
 */
#include "wnd/publish/PrintReport.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"

namespace {

QString Text(int AKey) { return gQivLang.Text(AKey); }

// A picture file of the images folder. Names from the catalogue must be bare
// file names; anything else is refused as an unreadable file.
QImage ReadPicture(const QString& AName) {
  // dict: 1178
  if (!IsBareFileName(AName))
    throw std::runtime_error(delphi::Format(Text(1178), {AName}).toStdString());
  // The decoder's own error is kept below the localised message, two line breaks apart.
  try {
    return jpegcodec::DecodeFile(GetImageFilePath(AName));
  } catch (const std::exception& e) {
    throw std::runtime_error((delphi::Format(Text(1178), {AName}) + QStringLiteral("\n\n") +
                              QString::fromUtf8(e.what()))
                                 .toStdString());
  }
}

// The picture stretched to the stored size with its frame drawn over it.
QImage FramedPicture(const QImage& APicture, int AWidth, int AHeight, const TPictFrameSetting* AFrame) {
  // Both sides are at least 1, so a zero or negative stored size still gives a valid image.
  QImage framed(std::max(1, AWidth), std::max(1, AHeight), QImage::Format_RGB32);
  framed.fill(Qt::white);
  {
    QPainter p(&framed);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is scaled to fill the whole image, ignoring its aspect ratio, and the frame is
    // applied afterwards at the stored size.
    p.drawImage(QRect(QPoint(0, 0), framed.size()), APicture);
  }
  UI_SetPictureFrame(framed, AFrame);
  return framed;
}

const TPictFrameSetting* FrameOf(const QString& ACode) {
  // With no frames list or a blank code there is no frame, and the list is not asked.
  if (!gFramesList || delphi::Trim(ACode).isEmpty()) return nullptr;
  return gFramesList->GetFrameSetting(ACode);
}

// Truncates toward zero into an int; used for every pixel value below.
int Trunc(double v) { return int(delphi::Trunc(v)); }

}  // namespace

// A static local, built on the first call and returned by reference on every later call, so
// indexes into it stay stable.
const QList<TPaperSize>& PaperSizes() {
  // dict: 1173 1192 1170 1172 1171 1189 1188 1190 1191 1200 1201 1202 1203 1197 1198 1199 1175 1176 1204
  // The standard sheets (rows 9 to 12 and 16 to 18) carry their millimetres
  // divided by 25: layouts and stored choices were made on these sizes.
  static const QList<TPaperSize> sizes = {
      {1173, 0, 0, 0},        {1192, 3, 2, 0.4},       {1170, 7, 5, 0.4},       {1172, 6, 4, 0.4},
      {1171, 10, 8, 0.4},     {1189, 12, 8, 0.4},      {1188, 14, 11, 0.4},     {1190, 8, 4, 0.4},
      {1191, 7, 5, 0.4},      {1200, 11.88, 8.40, 1.0}, {1201, 8.40, 5.92, 1.0}, {1202, 5.92, 4.20, 1.0},
      {1203, 10.28, 7.28, 1.0}, {1197, 6, 4, 0.4},     {1198, 8, 5, 0.4},       {1199, 5, 3, 0.4},
      {1175, 11.18, 8.64, 1.0}, {1176, 14.22, 8.64, 1.0}, {1204, 10.67, 7.36, 1.0},
  };
  return sizes;
}

// Each side must keep at least one unit between its two margins. When twice the margin is more
// than a side minus 1, the margin becomes (side-1)/2, rounded to two decimals, and false is
// returned. For example, length 6, width 4 and margin 2 pass on the length (4 is not over 5) but
// fail on the width (4 > 3), so the margin becomes 1.5.
bool ValidMargin(double ALength, double AWidth, double& AMargin) {
  bool valid = true;
  // The width is checked after the length, using the margin as already reduced, so the tighter
  // side decides.
  for (double side : {ALength, AWidth}) {
    if (2 * AMargin > side - 1) {
      AMargin = double(delphi::Round((side - 1) / 2 * 100)) / 100;
      valid = false;
    }
  }
  return valid;
}

// Drops characters from the end until the text fits ALength, then keeps only the first 80 per cent
// of what fits, truncated, and adds three dots. For example, 10 fitting characters become 8
// characters plus "...".
QString TruncateText(const QFont& AFont, const QString& AText, int ALength) {
  QString text = AText;
  // Ends at the latest with the empty text, whatever the length asked for.
  while (!text.isEmpty() && TqPrintReport::TextSize(AFont, text).width() > ALength) text.chop(1);
  // 80 per cent of 0 is 0, so when nothing fits only the dots remain.
  return text.left(Trunc(0.8 * text.size())) + QStringLiteral("...");
}

TPrintArea CalculateAreaValues(const TQRPageSetup& APage, int ARight, int ABottom) {
  const double ppi = QR_PIXELS_PER_INCH;
  TPrintArea a;
  // Sheet size and margins are multiplied by QR_PIXELS_PER_INCH. The band is the sheet less the
  // left margin on both sides of its width and the top margin on both sides of its length, with
  // the two swapped in landscape.
  const int width = Trunc(APage.Width * ppi), length = Trunc(APage.Length * ppi);
  const int left = Trunc(APage.LeftMargin * ppi), top = Trunc(APage.TopMargin * ppi);
  if (APage.Orientation == QPageLayout::Landscape) {
    a.BandWidth = length - 2 * top;
    a.BandHeight = width - 2 * left;
  } else {
    a.BandWidth = width - 2 * left;
    a.BandHeight = length - 2 * top;
  }
  // A layout that already fits keeps TPrintArea's own ratio and spacing.
  if (ARight <= a.BandWidth && ABottom <= a.BandHeight) return a;
  double right = ARight, bottom = ABottom;
  // A sheet with no room at all would never be reached: stop once the
  // layout has shrunk to nothing.
  while ((right > a.BandWidth || bottom > a.BandHeight) && (right >= 1 || bottom >= 1)) {
    // Both extents shrink by the same factor, so the layout keeps its proportions.
    right *= RATIO_FACTOR;
    bottom *= RATIO_FACTOR;
  }
  // The ratio is the total shrink, taken from whichever extent is positive; with neither positive
  // it is 1.
  a.Ratio = ARight > 0 ? right / ARight : (ABottom > 0 ? bottom / ABottom : 1.0);
  // The shrunken layout is centred with half the spare room on each side. For example, a band 700
  // wide with the right edge shrunk to 600 gives a SpaceX of 50.
  a.SpaceX = Trunc(a.BandWidth - right) / 2;
  a.SpaceY = Trunc(a.BandHeight - bottom) / 2;
  return a;
}

QString PictureCaption(const QString& ADescription, bool AShowDate, const QDate& ADate) {
  // A picture without a date shows no date, even when asked to.
  if (!AShowDate || !ADate.isValid()) return ADescription;
  // A description "Beach" with a date gives "Beach (date)", and an empty description gives just
  // "(date)".
  const QString date = CaptionDateText(ADate);
  if (ADescription.isEmpty()) return QStringLiteral("(") + date + QStringLiteral(")");
  return ADescription + QStringLiteral(" (") + date + QStringLiteral(")");
}

TPrintTitles LayoutPageReport(TqPrintReport& AReport, const TPrintPageData& APage, const TPrintOptions& AOptions) {
  // Starts at -1, so a page without pictures passes negative extents, which fit any band that is
  // not itself negative.
  int right = -1, bottom = -1;
  for (const TPrintPicture& pict : APage.Pictures) {
    right = std::max(right, pict.Left + pict.Width);
    bottom = std::max(bottom, pict.Top + pict.Height);
  }
  // The shrink ratio and centring offsets found here apply to every picture below.
  const TPrintArea area = CalculateAreaValues(AReport.Page, right, bottom);

  if (AOptions.Background) {
    QImage back;
    // A background is read only when its name is a bare file name that exists in the images
    // folder.
    if (!delphi::Trim(APage.BackPath).isEmpty() && IsBareFileName(APage.BackPath) &&
        QFileInfo::exists(GetImageFilePath(APage.BackPath))) {
      try {
        back = jpegcodec::DecodeFile(GetImageFilePath(APage.BackPath));
      } catch (const std::exception&) {
        back = QImage();  // an unreadable background falls back to the page colour
      }
    }
    // The background covers the whole band from its origin and is not moved by the centring
    // offsets.
    const QRect bounds(0, 0, area.BandWidth, area.BandHeight);
    if (!back.isNull()) {
      AReport.AddImage(bounds, back, AOptions.Stretch);
    } else {
      // Without a readable background, a 1x1 image of the page colour is added over the band
      // instead.
      QImage pixel(1, 1, QImage::Format_RGB32);
      pixel.fill(wincolor::ToQColor(APage.BgColor));
      AReport.AddImage(bounds, pixel, true);
    }
  }

  for (const TPrintPicture& pict : APage.Pictures) {
    const TPictFrameSetting* frame = FrameOf(pict.Frame);
    const QString caption = AOptions.Desc ? PictureCaption(pict.Description, pict.ShowDate, pict.Date) : QString();
    int label = -1;
    int labelHeight = 0;
    QFont font;
    if (!caption.isEmpty()) {
      // Pages shrunk to a ratio of 0.2 or less get size 6 text instead of 8.
      font = TqPrintReport::ReportFont(area.Ratio <= 0.2 ? 6 : 8, true);
      TQRItem& l = AReport.AddLabel(caption, font);
      l.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
      l.Transparent = false;
      // The colours come from the picture's own settings first, then from its frame, and otherwise
      // are navy on white.
      if (pict.PersoColor) {
        l.Background = wincolor::ToQColor(pict.BorderColor);
        l.Color = wincolor::ToQColor(pict.DescColor);
      } else if (frame) {
        l.Background = wincolor::ToQColor(frame->BorderColor);
        l.Color = wincolor::ToQColor(frame->DescriptionColor);
      } else {
        l.Background = Qt::white;
        l.Color = QColor(0, 0, 128);  // navy
      }
      labelHeight = l.Bounds.height();
      // The label is added first to learn its height; its index is kept so that its place can be
      // set once the picture's box is known.
      label = int(AReport.Items.size()) - 1;
    }
    // The stored box is inset: 4 pixels from the top and left, the width reduced by 7, and the
    // height reduced by 8, or by the label height plus 7 when there is a caption. For example, a
    // 200x150 box at (10,30) with a SubHeight of 20 and no caption becomes 193x142 at (14,14).
    int top = pict.Top - AOptions.SubHeight + 4;
    int left = pict.Left + 4;
    int width = pict.Width - 7;
    int height = caption.isEmpty() ? pict.Height - 8 : pict.Height - labelHeight - 7;
    // Positions and sizes are scaled only when the layout had to shrink, and are then moved by the
    // centring offsets.
    if (area.Ratio != 1.0) {
      left = Trunc(left * area.Ratio);
      top = Trunc(top * area.Ratio);
      width = Trunc(width * area.Ratio);
      height = Trunc(height * area.Ratio);
    }
    left += area.SpaceX;
    top += area.SpaceY;
    // A picture that cannot be read throws here and stops the whole page.
    const QImage picture = ReadPicture(pict.PictPath);
    // A framed picture is drawn at its stored size before being placed in the scaled box.
    const QImage shown =
        AOptions.Frame && frame ? FramedPicture(picture, pict.Width, pict.Height, frame) : picture;
    const QRect bounds(left, top, width, height);
    AReport.AddImage(bounds, shown, true);
    if (label >= 0) {
      TQRItem& l = AReport.Items[label];
      // The caption is shortened to the picture's width and placed right under it.
      if (TqPrintReport::TextSize(font, l.Caption).width() > width) l.Caption = TruncateText(font, l.Caption, width);
      l.Bounds = QRect(left, top + height, width, labelHeight);
    }
  }

  TPrintTitles t;
  // The report title always carries the page name, even an empty one; the preview title adds it in
  // brackets only when it is not blank.
  t.ReportTitle = Text(408) + QStringLiteral(" - ") + APage.PageName;
  t.PreviewTitle = delphi::Trim(APage.PageName).isEmpty()
                       ? Text(1214)
                       : Text(1214) + QStringLiteral(" [") + APage.PageName + QStringLiteral("]");
  AReport.Title = t.ReportTitle;
  return t;
}

TPrintTitles LayoutPictureReport(TqPrintReport& AReport, const TPrintArea& AArea, const TPrintPicture& APicture,
                                 const TPrintOptions& AOptions) {
  struct TPair {
    QString Label, Value;
    QColor Color = Qt::black;
    bool Span = false;
  };
  QList<TPair> pairs;
  // dict: 1179 1180 1181
  if (AOptions.ImgComment && !APicture.Comment.isEmpty()) pairs.append({Text(1179), APicture.Comment});
  if (AOptions.ImgBy && !APicture.By.isEmpty()) pairs.append({Text(1180), APicture.By});
  if (AOptions.ImgPlace && !APicture.Place.isEmpty()) pairs.append({Text(1181), APicture.Place});
  const QString desc = PictureCaption(APicture.Description, APicture.ShowDate, APicture.Date);
  // The description spans the band, centred, when it is the only line; next to other lines it
  // stays a label without a value, in navy.
  if (AOptions.ImgDesc && !desc.isEmpty()) {
    TPair p{desc, QString()};
    if (pairs.isEmpty()) {
      p.Span = true;
    } else {
      p.Color = QColor(0, 0, 128);  // navy
    }
    pairs.append(p);
  }
  const QFont labelFont = TqPrintReport::ReportFont(8, true);
  const QFont valueFont = TqPrintReport::ReportFont(8, false);
  int captionHeight = 0;
  // Reserves one label-font line per pair under the picture.
  for (const TPair& p : pairs) captionHeight += TqPrintReport::TextSize(labelFont, p.Label).height();

  const QImage picture = ReadPicture(APicture.PictPath);
  // With ImgMaxSize the file's own pixel size is the starting size; otherwise the stored size is.
  const int chosenWidth = AOptions.ImgMaxSize ? picture.width() : APicture.Width;
  const int chosenHeight = AOptions.ImgMaxSize ? picture.height() : APicture.Height;
  int width = chosenWidth, height = chosenHeight;
  // Shrinks by RATIO_FACTOR until the picture fits the band with the caption lines below it.
  while (width > AArea.BandWidth || height > AArea.BandHeight - captionHeight) {
    const int w = Trunc(width * RATIO_FACTOR), h = Trunc(height * RATIO_FACTOR);
    // Once nothing shrinks any more the picture cannot get smaller.
    if (w == width && h == height) break;
    width = w;
    height = h;
  }
  const TPictFrameSetting* frame = AOptions.ImgFrame ? FrameOf(APicture.Frame) : nullptr;
  // The frame is drawn at the chosen size, before the picture is shrunk into its final box.
  const QImage shown = frame ? FramedPicture(picture, chosenWidth, chosenHeight, frame) : picture;
  const int left = (AArea.BandWidth - width) / 2;
  // Centred vertically, but never placed lower than the left offset. For example, a 700x1000 band,
  // a 500x400 picture and 30 of caption give left 100, a centred top of 285, and so a top of 100.
  const int top = std::min(left, (AArea.BandHeight - height - captionHeight) / 2);
  AReport.AddImage(QRect(left, top, width, height), shown, true);

  const int bottom = top + height;
  for (int k = 0; k < pairs.size(); ++k) {
    const TPair& p = pairs[k];
    TQRItem& first = AReport.AddLabel(p.Label, labelFont);
    first.Color = p.Color;
    first.Transparent = false;
    const int labelHeight = first.Bounds.height();
    // Lines are laid upward from the bottom of the caption area. With three lines of 15 and the
    // picture bottom at 400, pair 0 sits at 433, pair 1 at 418 and pair 2 at 403.
    const int labelTop = bottom + captionHeight - (k + 1) * labelHeight + 3;
    if (p.Span) {
      first.Bounds = QRect(0, labelTop, AArea.BandWidth, labelHeight);
      first.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
      continue;
    }
    const int labelWidth = first.Bounds.width();
    // A pair without a value is cut to the picture width.
    if (p.Value.isEmpty()) {
      if (labelWidth > width) first.Caption = TruncateText(labelFont, first.Caption, width);
      first.Bounds = QRect(left, labelTop, std::min(labelWidth, std::max(0, width)), labelHeight);
      continue;
    }
    first.Bounds = QRect(left, labelTop, labelWidth, labelHeight);
    QString value = p.Value;
    // The value starts 3 pixels right of its label and is shortened when label and value together
    // are wider than the picture.
    if (labelWidth + TqPrintReport::TextSize(valueFont, value).width() > width)
      value = TruncateText(valueFont, value, width - labelWidth + 3);
    TQRItem& second = AReport.AddLabel(value, valueFont);
    second.Transparent = true;
    second.Color = Qt::black;
    second.Bounds.moveTo(left + labelWidth + 3, labelTop);
  }

  TPrintTitles t;
  // The report title always carries the description; the preview title adds it in brackets only
  // when it is not blank.
  t.ReportTitle = Text(407) + QStringLiteral(" - ") + APicture.Description;
  t.PreviewTitle = delphi::Trim(APicture.Description).isEmpty()
                       ? Text(1215)
                       : Text(1215) + QStringLiteral(" [") + APicture.Description + QStringLiteral("]");
  AReport.Title = t.ReportTitle;
  return t;
}

namespace {

// Maps one PICTURE row to TPrintPicture; a NULL date becomes an invalid QDate, which
// PictureCaption leaves out.
TPrintPicture ReadPictureRow(TIBQuery& q) {
  auto s = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name))->AsString(); };
  auto i = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name))->AsInteger(); };
  TPrintPicture p;
  p.Key = i("PICT_KEY");
  p.PictPath = s("PICTPATH");
  p.Top = i("TOP");
  p.Left = i("LEFT");
  p.Width = i("WIDTH");
  p.Height = i("HEIGHT");
  p.Description = s("DESCRIPTION");
  p.By = s("BY");
  p.Place = s("PLACE");
  p.Comment = s("COMMENT");
  p.Frame = s("FRAME");
  p.Date = q.FieldByName(QStringLiteral("DATE"))->IsNull() ? QDate() : q.FieldByName(QStringLiteral("DATE"))->AsDate();
  // The flags are single letters after trimming: SHOWDATE is true only for "T" and PERSOCOLOR only
  // for "O".
  p.ShowDate = delphi::Trim(s("SHOWDATE")) == QLatin1String("T");
  p.DescColor = TColor(i("DESCCOLOR"));
  p.BorderColor = TColor(i("BORDERCOLOR"));
  p.PersoColor = delphi::Trim(s("PERSOCOLOR")) == QLatin1String("O");
  return p;
}

// Every picture whose PICTPAGE_KEY is the page, in the order the query returns them; a page
// without pictures gives an empty list.
QList<TPrintPicture> ReadPagePictures(int APageKey) {
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetSQL(QStringLiteral("SELECT * FROM PICTURE WHERE PICTPAGE_KEY = ?"));
  q.Params()[0].SetAsInteger(APageKey);
  q.Open();
  QList<TPrintPicture> out;
  for (q.First(); !q.Eof(); q.Next()) out.append(ReadPictureRow(q));
  return out;
}

}  // namespace

// Name, background and colour come from the page joined with its album. A missing page leaves them
// at TPrintPageData's defaults and still lays out its pictures.
TPrintTitles BuildPageReport(TqPrintReport& AReport, int APageKey, const TPrintOptions& AOptions) {
  TPrintPageData page;
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetSQL(QStringLiteral(
      "SELECT \"PAGE\".DESCRIPTION AS PAGEDESC, ALBUM.DESCRIPTION AS ALBDESC, \"PAGE\".\"NAME\" AS PAGENAME, "
      "ALBUM.\"NAME\" AS ALBNAME, \"PAGE\".BGPICTPATH AS BACKPATH, \"PAGE\".BGCOLOR FROM \"PAGE\", ALBUM "
      "WHERE \"PAGE\".PAGE_KEY = ? AND \"PAGE\".PAGEALBUM_KEY = ALBUM.ALBUM_KEY"));
  q.Params()[0].SetAsInteger(APageKey);
  q.Open();
  if (!q.IsEmpty()) {
    page.PageName = q.FieldByName(QStringLiteral("PAGENAME"))->AsString();
    page.BackPath = q.FieldByName(QStringLiteral("BACKPATH"))->AsString();
    page.BgColor = TColor(q.FieldByName(QStringLiteral("BGCOLOR"))->AsInteger());
  }
  q.Close();
  page.Pictures = ReadPagePictures(APageKey);
  return LayoutPageReport(AReport, page, AOptions);
}

// The page's whole layout decides the band; LayoutPictureReport uses only the band's width and
// height.
TPrintTitles BuildPictureReport(TqPrintReport& AReport, int APageKey, int APictureID, const TPrintOptions& AOptions) {
  int right = -1, bottom = -1;
  for (const TPrintPicture& pict : ReadPagePictures(APageKey)) {
    right = std::max(right, pict.Left + pict.Width);
    bottom = std::max(bottom, pict.Top + pict.Height);
  }
  const TPrintArea area = CalculateAreaValues(AReport.Page, right, bottom);
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetSQL(QStringLiteral("SELECT * FROM PICTURE WHERE PICT_KEY = ?"));
  q.Params()[0].SetAsInteger(APictureID);
  q.Open();
  // An unknown picture key raises the same unreadable-picture message, with the key in place of a
  // file name.
  if (q.IsEmpty()) throw std::runtime_error(delphi::Format(Text(1178), {QString::number(APictureID)}).toStdString());
  const TPrintPicture pict = ReadPictureRow(q);
  q.Close();
  return LayoutPictureReport(AReport, area, pict, AOptions);
}
