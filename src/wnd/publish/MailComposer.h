#pragma once
// The HTML of a page mail or a picture mail, filled from the mail templates
// ("HTML/MAIL/mailpage.html" with one "HTML/MAIL/mailpict.html" fragment a
// picture, or "HTML/MAIL/mailview.html") with the template tokens of the web
// albums, and its pictures drawn from the picture files of the images
// folder: picture n is "IMAGE" + n + ".jpg" at its size on the page, which
// the HTML calls "cid:IMAGE" + n; the logo comes next, then the page
// background. Text from the catalogue is HTML-escaped.
#include <QImage>
#include <QList>
#include <QString>

// The mail's template and logo files, in the program folder.
extern const QString PV_MAIL_PAGE_TEMPLATE;     // "HTML/MAIL/mailpage.html"
extern const QString PV_MAIL_PICT_TEMPLATE;     // "HTML/MAIL/mailpict.html"
extern const QString PV_MAIL_VIEW_TEMPLATE;     // "HTML/MAIL/mailview.html"
extern const QString PV_MAIL_BRIGHT_LOGO;       // "HTML/IMAGES/brightlogo.gif"
extern const QString PV_MAIL_FADE_LOGO;         // "HTML/IMAGES/fadelogo.jpg"

// One PICTURE row as the mail needs it.
struct TMailPicture {
  int Key = -1;
  QString File;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  QString Description, By, Place, Comment;
  QDate Date;
  bool ShowDate = false;
};

class TMailComposer {
 public:
  // Fills the page mail into AFolder (created): "mail.html" and the
  // pictures; false with the dictionary key of the failure in AErrorKey
  // (0: stopped by a quit).
  bool ComposePage(int APageKey, bool AShowBackground, const QString& AFolder, int& AErrorKey);
  // The same for one picture: "mail.html", IMAGE1.jpg, the fade logo as
  // IMAGE2.jpg and the bright logo as IMAGE3.gif (AErrorKey 0: stopped by a
  // quit).
  bool ComposePicture(int APictureKey, const QString& AUserMessage, const QString& AFolder, int& AErrorKey);
  // Inline parts written for the page: the pictures, the logo, the background.
  int ImageCount() const { return FImageCount; }

  // The page's pictures, in key order (the data module's second picture table).
  static QList<TMailPicture> PagePictures(int APageKey);
  static bool FindPicture(int APictureKey, TMailPicture& APicture);
  // A picture of the page as it lies on the page: its background colour and
  // its pictures drawn from their files.
  static QImage PagePreview(int APageKey);
  // Every token of ATemplate (ignoring case) replaced by its value.
  static QString Fill(QString ATemplate, const QList<QPair<QString, QString>>& AValues);
  // The words a reader sees in AHtml, as plain text: one line a block,
  // pictures left out, one empty line between groups at most.
  static QString PlainTextOf(const QString& AHtml);
  // "dd mmm yyyy" in the dictionary's language.
  static QString FormatDate(const QDate& ADate);
  // The subject a picture mail proposes: the description, with the date
  // between brackets when it is shown and stored.
  static QString PictureSubject(const TMailPicture& APicture);

 private:
  int FImageCount = 0;
};
