/*
 * Builds the HTML and picture files of a page mail or a one-picture mail in a folder, reading the
 * rows through the data module's page and picture tables and filling the mail templates of the
 * program folder token by token. ComposePage walks the page's pictures in key order, writes each
 * readable one as a numbered JPEG at its page size with one filled fragment, then fills the page
 * template around the fragments and copies the logo under the next number. ComposePicture does the
 * same for one picture with the view template and two logos. A failure returns false with a
 * dictionary key in AErrorKey, and a quit during decoding returns false with key 0. PagePreview
 * draws a page into an image instead of writing files.
 */
#include "wnd/publish/MailComposer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"
#include "platform/QuitSignals.h"
#include "platform/TextCodec.h"
#include "platform/WinColor.h"
#include "platform/ProgramLocale.h"
#include "wnd/PageBackground.h"
#include "wnd/Startup.h"

const QString PV_MAIL_PAGE_TEMPLATE = QStringLiteral("HTML/MAIL/mailpage.html");
const QString PV_MAIL_PICT_TEMPLATE = QStringLiteral("HTML/MAIL/mailpict.html");
const QString PV_MAIL_VIEW_TEMPLATE = QStringLiteral("HTML/MAIL/mailview.html");
const QString PV_MAIL_BRIGHT_LOGO = QStringLiteral("HTML/IMAGES/brightlogo.gif");
const QString PV_MAIL_FADE_LOGO = QStringLiteral("HTML/IMAGES/fadelogo.jpg");

namespace {
// dict: 269 270 271 272 273 274 276 285 286 287 291 292 293 294 355 382 385
constexpr int kPageTitleText = 269;
// Dictionary keys of the heads put before a picture's description, date, place and author, in
// hints and in the view cells.
constexpr int kDescText = 270, kDateText = 271, kPlaceText = 272, kByText = 273;
constexpr int kGeneratedByText = 274;
constexpr int kCopyrightText = 276;
// Link target of the generated-by line; GeneratedBy escapes only the link text, never this
// address.
const QString kSiteAddress = QStringLiteral("https://pictavo.example.org/");

using TValues = QList<QPair<QString, QString>>;

// Every catalogue or row text passes through here before it reaches a template, so a description
// holding "<" or "&" shows as text rather than markup.
QString Html(const QString& AText) { return AText.toHtmlEscaped(); }

// An installation file of the program folder, whatever the case of its folders.
QString ProgramFile(const QString& ARelative) {
  // Each segment is matched against the folder built so far, and the slash added after the last
  // one is chopped: "HTML/MAIL/mailpage.html" gives three lookups and no trailing slash.
  QString path = GetProgramFolder();
  for (const QString& part : ARelative.split(QLatin1Char('/'))) path = FindNameNoCase(path, part) + QLatin1Char('/');
  path.chop(1);
  return path;
}

// False only when the file cannot be opened; the bytes are decoded through the platform text
// codec.
bool ReadText(const QString& AFile, QString& AText) {
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) return false;
  AText = textcodec::Decode(f.readAll());
  return true;
}

// The HTML is written as UTF-8 over any earlier file; false when opening, writing or flushing
// fails.
bool WriteText(const QString& AFile, const QString& AText) {
  QFile f(AFile);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AText.toUtf8()) >= 0 && f.flush();
}

// The picture file of a row; empty when the name is not a bare file name.
QString PictureFile(const QString& AName) { return IsBareFileName(AName) ? GetImageFilePath(AName) : QString(); }

// Reads the current row of the second picture table. Description, author and place are trimmed,
// the comment is not; a null date gives an invalid QDate, which later keeps the date out of
// captions, hints and subjects.
TMailPicture ReadRow(TDM& dm) {
  TMailPicture p;
  p.Key = dm.tSchPicturePICT_KEY->AsInteger();
  p.File = dm.tSchPicturePICTPATH->AsString();
  p.Left = dm.tSchPictureLEFT->AsInteger();
  p.Top = dm.tSchPictureTOP->AsInteger();
  p.Width = dm.tSchPictureWIDTH->AsInteger();
  p.Height = dm.tSchPictureHEIGHT->AsInteger();
  p.Description = delphi::Trim(dm.tSchPictureDESCRIPTION->AsString());
  p.By = delphi::Trim(dm.tSchPictureBY->AsString());
  p.Place = delphi::Trim(dm.tSchPicturePLACE->AsString());
  p.Comment = dm.tSchPictureCOMMENT->AsString();
  p.Date = dm.tSchPictureDATE->IsNull() ? QDate() : dm.tSchPictureDATE->AsDateTime().date();
  // Only "T" in either case counts as shown; "F" or an empty value gives false.
  p.ShowDate = dm.tSchPictureSHOWDATE->AsString().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
  return p;
}

// Walks the pictures of one page in the second picture table.
template <class F>
void ForEachPicture(int APageKey, F f) {
  // The callback returns false to stop the walk, which lets FindPicture leave at its match.
  TDM& dm = *DM;
  TIBTable& t = dm.tSchPicture;
  dm.OpenPagePictures(APageKey);
  for (t.First(); !t.Eof(); t.Next())
    if (!f(dm)) break;
}

// The second page table on the album of that page.
void ReopenPages(int APageKey) { DM->OpenAlbumPages(DM->PageAlbumKey(APageKey)); }

// The picture stretched to its size on the page, as JPEG; false when its
// file is missing or unreadable. A decode a quit stopped raises EJpegStopped:
// that picture is not missing, and no mail is to go.
bool WriteSizedPicture(const TMailPicture& APicture, const QString& ATarget, QSize* ANatural = nullptr) {
  // An empty name or a missing file fails before any decoding starts.
  const QString file = PictureFile(APicture.File);
  if (file.isEmpty() || !QFileInfo::exists(file)) return false;
  // Decoded straight to the size it is shown at, the detail it cannot show
  // skipped; a quit stops it at its next row.
  QImage img;
  try {
    img = IU_JpegFileDecodeTo(
        file,
        [&APicture](const QSize& ANaturalSize) {
          // The stored page size is used when both sides are positive; a row stored as 0 x 300 is
          // decoded at its natural size.
          return APicture.Width > 0 && APicture.Height > 0 ? QSize(APicture.Width, APicture.Height) : ANaturalSize;
        },
        ANatural, jpegcodec::TJpegDamage::Keep, TQuitSignals::ArrivedFlag());
  } catch (const EJpegStopped&) {
    // Caught ahead of the general handler so a stop is never turned into a missing picture;
    // callers abort the whole mail on it.
    throw;
  } catch (const std::exception&) {
    return false;
  }
  if (img.isNull()) return false;
  try {
    // Quality 90; an encoding failure, such as an unwritable target, counts as an unreadable
    // picture.
    jpegcodec::EncodeFile(img, ATarget, 90);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

QString HintText(const TMailPicture& p) {
  // One line for each non-empty value, its head first, in the order description, date, place,
  // author; a picture with a description and a place gives two lines.
  QStringList lines;
  if (!p.Description.isEmpty()) lines << gQivLang.Text(kDescText) + QLatin1Char(' ') + p.Description;
  if (p.ShowDate && p.Date.isValid())
    lines << gQivLang.Text(kDateText) + QLatin1Char(' ') + TMailComposer::FormatDate(p.Date);
  if (!p.Place.isEmpty()) lines << gQivLang.Text(kPlaceText) + QLatin1Char(' ') + p.Place;
  if (!p.By.isEmpty()) lines << gQivLang.Text(kByText) + QLatin1Char(' ') + p.By;
  return lines.join(QLatin1Char('\n'));
}

// Empty values show as " n/d " in the view cells, the spaces included.
QString OrNd(const QString& AValue) { return AValue.isEmpty() ? QStringLiteral(" n/d ") : AValue; }

QString GeneratedBy() {
  return QStringLiteral("<A target=\"_blank\" href=\"%1\">%2</A>").arg(kSiteAddress, Html(gQivLang.Text(kGeneratedByText)));
}

// Fits a size into 700 x 500 as the view pages do.
QSize FitView(QSize s) {
  // Height is fitted first, then width, each keeping the ratio and truncating. 1400 x 1000 gives
  // 700 x 500; 2000 x 500 leaves the height alone, then gives 700 x trunc(500 / (2000 / 700)) =
  // 700 x 175.
  double w = s.width(), h = s.height();
  if (h > 500) {
    w = delphi::Trunc(w / (h / 500));
    h = 500;
  }
  if (w > 700) {
    h = delphi::Trunc(h / (w / 700));
    w = 700;
  }
  return QSize(int(w), int(h));
}

QString ShownDate(const TMailPicture& p) {
  // Empty unless the date is both shown and stored.
  return p.ShowDate && p.Date.isValid() ? TMailComposer::FormatDate(p.Date) : QString();
}

// The caption under a picture of the page: its description and its date.
QString Caption(const TMailPicture& p) {
  // With no description but a shown date the caption starts with a space: " (date)".
  const QString date = ShownDate(p);
  return p.Description + (date.isEmpty() ? QString() : QStringLiteral(" (") + date + QLatin1Char(')'));
}

// The fragment without the line of its caption band, for a picture without
// a caption: an empty band would draw a bare stripe under the picture.
QString WithoutCaptionLine(const QString& AFragment) {
  // Every line holding the token, in any case, is dropped whole, so the template's caption band
  // must sit on the token's lines for this to remove it.
  QStringList lines = AFragment.split(QLatin1Char('\n'));
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const QString& l) { return l.contains(QLatin1String("%DESC-INFO-DATE%"), Qt::CaseInsensitive); }),
              lines.end());
  return lines.join(QLatin1Char('\n'));
}

// n is the picture's number in the mail, giving IMG-ID and the "IMAGE" + n file the HTML calls by
// cid, while OBJECT-NAME uses the row key. AUserMessage goes in as given: ComposePicture escapes
// it and turns its breaks into <BR> first. The view sizes come from the natural size fitted into
// 700 x 500, the IMG sizes from the stored page size.
TValues PictureValues(const TMailPicture& p, int n, const QString& AUserMessage, const QSize& ANatural) {
  const QString date = ShownDate(p);
  const QString descDate = Caption(p);
  const QSize view = FitView(ANatural);
  const QString title = gQivLang.Text(kPageTitleText) +
                        (p.Description.isEmpty() ? QString() : QStringLiteral(" [") + p.Description + QLatin1Char(']'));
  return {
      {QStringLiteral("%PAGE-TITLE%"), Html(title)},
      {QStringLiteral("%IMG-ID%"), QString::number(n)},
      {QStringLiteral("%PLACE-HEAD-VIEW%"), Html(gQivLang.Text(kPlaceText))},
      {QStringLiteral("%PLACE-HEAD%"), Html(gQivLang.Text(kPlaceText))},
      {QStringLiteral("%PLACE-INFO-VIEW%"), Html(OrNd(p.Place))},
      {QStringLiteral("%BY-HEAD-VIEW%"), Html(gQivLang.Text(kByText))},
      {QStringLiteral("%BY-HEAD%"), Html(gQivLang.Text(kByText))},
      {QStringLiteral("%BY-INFO-VIEW%"), Html(OrNd(p.By))},
      {QStringLiteral("%DATE-HEAD-VIEW%"), Html(gQivLang.Text(kDateText))},
      {QStringLiteral("%DATE-HEAD%"), Html(gQivLang.Text(kDateText))},
      {QStringLiteral("%DATE-INFO-VIEW%"), Html(OrNd(date))},
      {QStringLiteral("%DESC-HEAD-VIEW%"), Html(gQivLang.Text(kDescText))},
      {QStringLiteral("%DESC-HEAD%"), Html(gQivLang.Text(kDescText))},
      {QStringLiteral("%DESC-INFO-VIEW%"), Html(OrNd(p.Description))},
      {QStringLiteral("%DESC-INFO-DATE%"), Html(descDate)},
      {QStringLiteral("%HINT-TEXT%"), Html(HintText(p))},
      {QStringLiteral("%SIZED-IMG-FILE%"), QStringLiteral("IMAGE%1").arg(n)},
      {QStringLiteral("%OBJECT-NAME%"), QStringLiteral("pict%1").arg(p.Key)},
      {QStringLiteral("%OBJECT-LEFT%"), QString::number(p.Left)},
      {QStringLiteral("%OBJECT-TOP%"), QString::number(p.Top)},
      {QStringLiteral("%IMG-WIDTH%"), QString::number(p.Width)},
      {QStringLiteral("%DET-WIDTH-AND-4%"), QString::number(p.Width + 4)},
      {QStringLiteral("%DET-WIDTH%"), QString::number(p.Width)},
      {QStringLiteral("%IMG-HEIGHT%"), QString::number(p.Height)},
      {QStringLiteral("%USER-MESSAGE%"), AUserMessage},
      {QStringLiteral("%PICTAVO-VIEWER%"), QStringLiteral("PictavoViewer")},
      {QStringLiteral("%GENERATED-BY%"), GeneratedBy()},
      {QStringLiteral("%COPYRIGHTS%"), Html(gQivLang.Text(kCopyrightText))},
      {QStringLiteral("%VIEW-IMG-WIDTH%"), QString::number(view.width())},
      {QStringLiteral("%VIEW-IMG-HEIGHT%"), QString::number(view.height())},
      {QStringLiteral("%INCLUDES-PATH%"), QString()},
  };
}
}  // namespace

QString TMailComposer::Fill(QString ATemplate, const TValues& AValues) {
  // Tokens are replaced in list order, so a value that itself contains a later token would be
  // replaced as well.
  for (const auto& v : AValues) ATemplate.replace(v.first, v.second, Qt::CaseInsensitive);
  return ATemplate;
}

// QTextDocument's plain text marks each picture with an object replacement character, removed
// here.
QString TMailComposer::PlainTextOf(const QString& AHtml) {
  QTextDocument doc;
  doc.setHtml(AHtml);
  QStringList lines;
  for (QString line : doc.toPlainText().split(QLatin1Char('\n'))) {
    line.remove(QChar::ObjectReplacementCharacter);
    line = line.simplified();
    // A blank line is kept only after a non-blank one, so leading blanks vanish and runs collapse:
    // "A", "", "", "B", "" becomes "A\n\nB" once the trailing blank is dropped below.
    if (!line.isEmpty() || (!lines.isEmpty() && !lines.last().isEmpty())) lines << line;
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}

QString TMailComposer::FormatDate(const QDate& ADate) {
  return CaptionDateText(ADate);
}

QString TMailComposer::PictureSubject(const TMailPicture& APicture) {
  const QString d = APicture.Description;
  // With no shown date the subject is the description alone, possibly empty; "Beach" with a date
  // gives "Beach (date)", an empty description just "(date)".
  if (!APicture.ShowDate || !APicture.Date.isValid()) return d;
  const QString date = QLatin1Char('(') + FormatDate(APicture.Date) + QLatin1Char(')');
  return d.isEmpty() ? date : d + QLatin1Char(' ') + date;
}

QList<TMailPicture> TMailComposer::PagePictures(int APageKey) {
  QList<TMailPicture> list;
  ForEachPicture(APageKey, [&](TDM& dm) {
    list << ReadRow(dm);
    return true;
  });
  // Sorted by key so the numbering of ComposePage and the preview's drawing order follow the keys,
  // whatever the table's order.
  std::sort(list.begin(), list.end(), [](const TMailPicture& a, const TMailPicture& b) { return a.Key < b.Key; });
  return list;
}

// A negative page key fails without opening any table; APicture is left untouched when no row
// matches.
bool TMailComposer::FindPicture(int APictureKey, TMailPicture& APicture) {
  bool found = false;
  const int page = DM->PicturePageKey(APictureKey);
  if (page < 0) return false;
  ForEachPicture(page, [&](TDM& dm) {
    if (dm.tSchPicturePICT_KEY->AsInteger() != APictureKey) return true;
    APicture = ReadRow(dm);
    found = true;
    return false;
  });
  return found;
}

QImage TMailComposer::PagePreview(int APageKey) {
  TDM& dm = *DM;
  // The default colour stays when the page row is not found.
  TColor color = PV_DEFAULT_PAGE_COLOR;
  TIBTable& pages = dm.tSchPage;
  ReopenPages(APageKey);
  if (pages.Locate(QStringLiteral("PAGE_KEY"), APageKey)) color = TColor(dm.tSchPageBGCOLOR->AsInteger());
  const QList<TMailPicture> pictures = PagePictures(APageKey);
  QRect area(0, 0, 640, 480);
  // The area starts at 640 x 480 and grows to take in every picture, each at least 1 x 1.
  for (const TMailPicture& p : pictures) area |= QRect(p.Left, p.Top, qMax(p.Width, 1), qMax(p.Height, 1));
  // right() is left + width - 1, so the default area gives a 650 x 490 image; a picture at 700,
  // 100 of 200 x 150 widens it to 910.
  QImage page(area.right() + 11, area.bottom() + 11, QImage::Format_RGB32);
  page.fill(wincolor::ToQColor(color));
  QPainter painter(&page);
  for (const TMailPicture& p : pictures) {
    // A quit does not wait for the rest of the page: the window never shows.
    if (QuitRequested()) break;
    const QString file = PictureFile(p.File);
    const QRect r(p.Left, p.Top, qMax(p.Width, 1), qMax(p.Height, 1));
    QImage img;
    // A missing name or any decode exception leaves img null, and the picture's place is drawn
    // light grey.
    try {
      if (!file.isEmpty())
        img = IU_JpegFileDecodeTo(
            file, [&r](const QSize&) { return r.size(); }, nullptr, jpegcodec::TJpegDamage::Keep,
            TQuitSignals::ArrivedFlag());
    } catch (const std::exception&) {
    }
    if (img.isNull())
      painter.fillRect(r, Qt::lightGray);
    else
      painter.drawImage(r, img);
  }
  return page;
}

bool TMailComposer::ComposePage(int APageKey, bool AShowBackground, const QString& AFolder, int& AErrorKey) {
  // Reset first, so a failure before the pictures are counted leaves 0.
  FImageCount = 0;
  TDM& dm = *DM;
  TIBTable& pages = dm.tSchPage;
  ReopenPages(APageKey);
  // The page row must exist; its name, colour and background come from it.
  if (!pages.Locate(QStringLiteral("PAGE_KEY"), APageKey)) {
    AErrorKey = 291;
    return false;
  }
  const QString pageName = dm.tSchPageNAME->AsString();
  const TColor bgColor = TColor(dm.tSchPageBGCOLOR->AsInteger());
  const QString background = delphi::Trim(dm.tSchPageBGPICTPATH->AsString());
  const QString backgroundMode = dm.tSchPageBGPICTSTRECH->AsString();
  QString fragmentTemplate, pageTemplate;
  if (!ReadText(ProgramFile(PV_MAIL_PICT_TEMPLATE), fragmentTemplate)) {
    AErrorKey = 285;
    return false;
  }
  if (!ReadText(ProgramFile(PV_MAIL_PAGE_TEMPLATE), pageTemplate)) {
    AErrorKey = 294;
    return false;
  }
  QDir().mkpath(AFolder);
  const QString uncaptioned = WithoutCaptionLine(fragmentTemplate);
  QStringList fragments;
  // Stays -1 when no picture is written.
  int tableHeight = -1;
  // n counts only written pictures, so names stay consecutive: keys 5, 7 and 9 with 7 missing give
  // IMAGE1 and IMAGE2.
  int n = 1;
  for (const TMailPicture& p : PagePictures(APageKey)) {
    // A quit does not wait for the rest of the pictures: no mail goes.
    if (QuitRequested()) {
      // Key 0 tells the caller a quit stopped the mail, not an error.
      AErrorKey = 0;
      return false;
    }
    QSize natural;
    bool written = false;
    try {
      written = WriteSizedPicture(p, AFolder + QStringLiteral("/IMAGE%1.jpg").arg(n), &natural);
    } catch (const EJpegStopped&) {
      AErrorKey = 0;
      return false;
    }
    // A picture whose file is missing leaves its place empty, as on the web.
    if (!written) continue;
    // A picture with neither a description nor a shown date uses the fragment without its caption
    // band.
    fragments << Fill(Caption(p).isEmpty() ? uncaptioned : fragmentTemplate, PictureValues(p, n, QString(), natural));
    // The table is as high as the lowest picture bottom.
    tableHeight = qMax(tableHeight, p.Top + p.Height);
    ++n;
  }
  // n is one past the last written picture: three pictures give the logo IMAGE4.
  FImageCount = n;  // the logo's number
  QString bodyBackground;
  const QColor c = wincolor::ToQColor(bgColor);
  // Each channel becomes two lower-case hex digits, zero-padded: red 255, green 8, blue 0 gives
  // "#ff0800".
  QString bodyStyle = QStringLiteral("background-color: #%1%2%3")
                          .arg(c.red(), 2, 16, QLatin1Char('0'))
                          .arg(c.green(), 2, 16, QLatin1Char('0'))
                          .arg(c.blue(), 2, 16, QLatin1Char('0'));
  TValues values = {
      {QStringLiteral("%PAGE-TITLE%"), Html(gQivLang.Text(kPageTitleText) + QStringLiteral(" [") + pageName + QLatin1Char(']'))},
      {QStringLiteral("%TABLE-HEIGHT%"), QString::number(tableHeight)},
      {QStringLiteral("%LOGO-IMAGE%"), QStringLiteral("IMAGE%1").arg(FImageCount)},
  };
  if (AShowBackground && !background.isEmpty()) {
    // The background takes the number after the logo in the HTML, while its file is named by the
    // page key.
    ++FImageCount;
    const QString file = PictureFile(background);
    // Unlike a missing picture, a missing background fails the whole mail.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
      AErrorKey = 293;
      return false;
    }
    const QString target = AFolder + QStringLiteral("/xback%1.jpg").arg(APageKey);
    // QFile::copy does not overwrite an existing file, hence the removal first.
    QFile::remove(target);
    if (!QFile::copy(file, target)) {
      AErrorKey = 292;
      return false;
    }
    bodyBackground = QStringLiteral("background=\"cid:IMAGE%1\"").arg(FImageCount);
    bodyStyle += pagebg::CssLayout(backgroundMode);
  }
  values << qMakePair(QStringLiteral("%BODY-BACKGROUND%"), bodyBackground)
         << qMakePair(QStringLiteral("%BODY-BGCOLOR%"), QStringLiteral("style=\"%1\"").arg(bodyStyle))
         << qMakePair(QStringLiteral("%INCLUDES-PATH%"), QString())
         << qMakePair(QStringLiteral("%GENERATED-BY%"), GeneratedBy())
         << qMakePair(QStringLiteral("%COPYRIGHTS%"), Html(gQivLang.Text(kCopyrightText)))
         << qMakePair(QStringLiteral("%PICTAVO-VIEWER%"), QStringLiteral("PictavoViewer"));
  QString html = Fill(pageTemplate, values);
  // Inserted after Fill so the already filled fragments are not run through the page values again.
  html.replace(QStringLiteral("%IMAGE-SECTION%"), fragments.join(QLatin1Char('\n')), Qt::CaseInsensitive);
  if (!WriteText(AFolder + QStringLiteral("/mail.html"), html)) {
    AErrorKey = 355;
    return false;
  }
  const QString logo = ProgramFile(PV_MAIL_BRIGHT_LOGO);
  // The logo takes number n, as the page template's %LOGO-IMAGE% expects, with a .gif extension.
  if (!fu_CopyFile(logo, AFolder + QStringLiteral("/IMAGE%1.gif").arg(n), true)) {
    AErrorKey = 385;
    return false;
  }
  return true;
}

bool TMailComposer::ComposePicture(int APictureKey, const QString& AUserMessage, const QString& AFolder,
                                   int& AErrorKey) {
  // The numbers are fixed here: the picture 1, the fade logo 2, the bright logo 3.
  TMailPicture p;
  if (!FindPicture(APictureKey, p)) {
    AErrorKey = 382;
    return false;
  }
  QString viewTemplate;
  if (!ReadText(ProgramFile(PV_MAIL_VIEW_TEMPLATE), viewTemplate)) {
    AErrorKey = 286;
    return false;
  }
  QDir().mkpath(AFolder);
  QSize natural;
  bool written = false;
  try {
    written = WriteSizedPicture(p, AFolder + QStringLiteral("/IMAGE1.jpg"), &natural);
  } catch (const EJpegStopped&) {
    AErrorKey = 0;
    return false;
  }
  if (!written) {
    AErrorKey = 287;
    return false;
  }
  // The message keeps its line breaks; everything else of it is text.
  const QString message = Html(AUserMessage).replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("<BR>"));
  if (!WriteText(AFolder + QStringLiteral("/mail.html"), Fill(viewTemplate, PictureValues(p, 1, message, natural)))) {
    AErrorKey = 355;
    return false;
  }
  if (!fu_CopyFile(ProgramFile(PV_MAIL_FADE_LOGO), AFolder + QStringLiteral("/IMAGE2.jpg"), true) ||
      !fu_CopyFile(ProgramFile(PV_MAIL_BRIGHT_LOGO), AFolder + QStringLiteral("/IMAGE3.gif"), true)) {
    AErrorKey = 385;
    return false;
  }
  // Set only once every file is written, so a failed compose leaves the earlier count.
  FImageCount = 3;
  return true;
}
