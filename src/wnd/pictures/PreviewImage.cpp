/*
 * Shows one album's pictures full screen, one at a time, with a thumbnail strip, a caption panel,
 * zoom and a slide-show mode that counts down before it starts. LoadRows reads the album's rows
 * into FRows. The hidden ScrollBar's 1-based value is the single current position. Every change of
 * that value goes through ScrollBarChange to PreviewCurrentPicture and LoadImagesScroll, except
 * while FCanMove is false, which lets code set the position without a redisplay. Pictures are
 * decoded to the area CalculateMaxSizes leaves free, and the next row is read ahead. Slide-show
 * mode must be set before Prepare or ShowPicture, because LoadRows and the first show read
 * FSlideShow.
 */
#include "wnd/pictures/PreviewImage.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/CountText.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"
#include "lib/forms/WindowEnd.h"
#include "platform/ProgramLocale.h"

using namespace previewrules;

namespace {
// LoadIniDefaults and SaveIniDefaults use the same section and key names, so a key renamed in one
// must be renamed in the other.
const QString kSection = QStringLiteral("PREVIEWIMAGE");
constexpr TColor kDarkFill = 1841426;
constexpr TColor kHeadColor = 9803157;
constexpr TColor kTextColor = 13038322;
constexpr TColor kFrameCurrent = 16745090;
constexpr TColor kFrameOther = 16765650;
constexpr TColor kProgressColor = 8352079;
constexpr TColor kCursorEnd = 255;
constexpr TColor kCursorMiddle = 65535;
// This height is taken off the window height in CalculateMaxSizes, SetImageInfo and SetPanelInfo,
// so that the picture and captions stay above the strip in full view.
constexpr int kNavigHeight = 70;
constexpr int kButtonSize = 32;
// Each slot takes kThumbWidth + 1 pixels along the strip, so the slots sit 61 pixels apart.
constexpr int kThumbWidth = 60;
constexpr int kThumbHeight = 54;
constexpr int kThumbTop = 4;
constexpr int kCursorWidth = 8;
constexpr int kProgressHeight = 6;
// During a slide show the pointer is blanked once this much time passes without a mouse move;
// ShowCursor brings it back.
constexpr int kPointerHideMs = 3000;
// The name is looked up in the program folder without regard to case, and is decoded only once, on
// the first strip slot whose picture is missing.
const char* const kNotFoundFile = "notfound.jpg";
// Caption keys: description, date, place, by, comment.
constexpr int kCaptionKeys[5] = {585, 586, 588, 587, 1053};

// Without autoFillBackground a child widget does not paint its palette's Window colour. Base is
// set as well, so widgets that paint with it match.
void Fill(QWidget* w, TColor c) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(c));
  pal.setColor(QPalette::Base, wincolor::ToQColor(c));
  w->setPalette(pal);
}

void TextColor(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, wincolor::ToQColor(c));
  pal.setColor(QPalette::Text, wincolor::ToQColor(c));
  w->setPalette(pal);
}

// The button never takes keyboard focus, so key presses reach the dialog's keyPressEvent instead
// of a focused button.
QToolButton* NewButton(QWidget* parent, const char* name, const char* icon, int hintKey) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(QIcon(QPixmap::fromImage(TfMain::IconImage(QString::fromLatin1(icon), 22))));
  b->setIconSize(QSize(22, 22));
  b->setAutoRaise(true);
  b->setToolTip(gQivLang.Text(hintKey));
  b->resize(kButtonSize, kButtonSize);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A picture of the images folder, or "" when the row names no bare file.
QString RowFile(const TPreviewRow& ARow) {
  // The stored path is trimmed first, so spaces around a bare name do not make the row look like
  // it has no file.
  const QString name = delphi::Trim(ARow.PictPath);
  return IsBareFileName(name) ? GetImageFilePath(name) : QString();
}

// The picture decoded straight to its size on screen: halved until it fits
// AArea (an empty area: at full size). Null when missing or unreadable, or
// stopped by AStop.
QImage DecodeQuietly(const QString& AFile, const QSize& AArea = QSize(), const std::atomic<bool>* AStop = nullptr) {
  // An empty string or a missing file gives a null image at once, and callers only test isNull. A
  // decoder exception also ends as a null image.
  if (AFile.isEmpty() || !QFileInfo::exists(AFile)) return QImage();
  try {
    // An empty area decodes at full size; only the not-found thumbnail is decoded this way.
    if (AArea.isEmpty()) return jpegcodec::DecodeFile(AFile);
    return IU_JpegFileDecodeTo(
        AFile, [AArea](const QSize& s) { return FitByHalving(s, AArea); }, nullptr, jpegcodec::TJpegDamage::Keep,
        AStop);
  } catch (const std::exception&) {
    return QImage();
  }
}
}  // namespace

// FormCreate runs only after QivBuildComponents has created the widgets, because it moves the
// panels and sets the check boxes from the settings.
TfPreviewImage::TfPreviewImage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fPreviewImage"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

// A destructor must not throw, so a failure to save the settings is only logged. The override
// cursor is application-wide, so a blanked pointer has to be restored here or it would stay blank
// after the window is gone.
TfPreviewImage::~TfPreviewImage() {
  try {
    SaveIniDefaults();
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
  if (FCursorHidden) QApplication::restoreOverrideCursor();
  EndWindowHandlers(this);
}

void TfPreviewImage::CreateComponents() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  Fill(this, 0);
  // Mouse tracking makes mouseMoveEvent fire with no button held, which is what brings back a
  // blanked pointer.
  setMouseTracking(true);

  imgPreview = new TqivImage_PV(this);
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  imgPreview->SetStretch(true);
  // The filter lets eventFilter route clicks and double-clicks on the picture as if they were on
  // the window.
  imgPreview->installEventFilter(this);
  imgPreview->setMouseTracking(true);

  panNavig = new QFrame(this);
  panNavig->setObjectName(QStringLiteral("panNavig"));
  Fill(panNavig, 0);
  btnPreviousPage = NewButton(panNavig, "btnPreviousPage", "go-first", 1314);
  btnPreviousImage = NewButton(panNavig, "btnPreviousImage", "go-previous", 1315);
  shpProgress = new QFrame(panNavig);
  shpProgress->setObjectName(QStringLiteral("shpProgress"));
  Fill(shpProgress, kProgressColor);
  shpProgress->installEventFilter(this);
  // The cursor is transparent to the mouse, so a click on it falls through to shpProgress, where
  // eventFilter turns the x position into a row.
  shpCursor = new QFrame(shpProgress);
  shpCursor->setObjectName(QStringLiteral("shpCursor"));
  shpCursor->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each slot's "tag" property holds the 1-based row it shows, 0 for a missing picture and -1 for
  // an empty slot. MouseEnter records the slot in FHoverSlot and enlarges it, and MouseLeave
  // resets FHoverSlot to 0.
  for (int i = 0; i < STRIP_SLOTS; ++i) {
    auto* t = new TqivThumbnail_PV(panNavig);
    t->setObjectName(QStringLiteral("img%1").arg(i + 1));
    t->SetThumbIndex(i + 1);
    t->Shape()->SetBrushColor(0);
    t->setProperty("tag", -1);
    connect(t, &TqivThumbnail_PV::MouseEnter, this, [this, i] { SetThumbnailsPositions(FHoverSlot = i + 1); });
    connect(t, &TqivThumbnail_PV::MouseLeave, this, [this] { SetThumbnailsPositions(FHoverSlot = 0); });
    connect(t, &TqivThumbnail_PV::MouseDown, this, [this, i] { ThumbnailPressed(i); });
    FImages << t;
  }
  panButtons = new QFrame(panNavig);
  panButtons->setObjectName(QStringLiteral("panButtons"));
  Fill(panButtons, 0);
  btnNextImage = NewButton(panButtons, "btnNextImage", "go-next", 1316);
  btnZoomIn = NewButton(panButtons, "btnZoomIn", "zoom-in", 1318);
  btnZoomOut = NewButton(panButtons, "btnZoomOut", "zoom-out", 1319);
  btnNextPage = NewButton(panButtons, "btnNextPage", "go-last", 1317);
  btnClose = NewButton(panButtons, "btnClose", "window-close", 1320);
  chkShowDataFull = new TqivCheckBox_PV(panButtons);
  chkShowDataFull->setObjectName(QStringLiteral("chkShowDataFull"));
  chkShowDataFull->CaptionKey()->SetKey(1321);
  chkShowDataFull->setFocusPolicy(Qt::NoFocus);
  TextColor(chkShowDataFull, 0xFFFFFF);

  panData = new QFrame(this);
  panData->setObjectName(QStringLiteral("panData"));
  Fill(panData, kDarkFill);
  for (int i = 0; i < 5; ++i) {
    auto* head = new TqivLabel_PV(panData);
    head->setObjectName(QStringLiteral("lblCaption%1").arg(i + 1));
    head->CaptionKey()->SetKey(kCaptionKeys[i]);
    TextColor(head, kHeadColor);
    auto* text = new TqivLabel_PV(panData);
    text->setObjectName(QStringLiteral("lblValue%1").arg(i + 1));
    // Plain text keeps caption values read from the catalogue from being taken as rich text.
    text->setTextFormat(Qt::PlainText);
    TextColor(text, kTextColor);
    // With the filter on, clicks on caption labels reach eventFilter, which handles them like
    // clicks on the window.
    for (QWidget* w : {static_cast<QWidget*>(head), static_cast<QWidget*>(text)}) w->installEventFilter(this);
    FCaptionHeads << head;
    FCaptionTexts << text;
  }

  panNotFound = new QFrame(this);
  panNotFound->setObjectName(QStringLiteral("panNotFound"));
  Fill(panNotFound, kDarkFill);
  lblNotFoundTitle = new TqivLabel_PV(panNotFound);
  lblNotFoundTitle->setObjectName(QStringLiteral("lblNotFoundTitle"));
  lblNotFoundTitle->CaptionKey()->SetKey(328);
  QFont big = lblNotFoundTitle->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  lblNotFoundTitle->setFont(big);
  TextColor(lblNotFoundTitle, kTextColor);
  lblNotFoundText = new TqivLabel_PV(panNotFound);
  lblNotFoundText->setObjectName(QStringLiteral("lblNotFoundText"));
  lblNotFoundText->CaptionKey()->SetKey(329);
  lblNotFoundText->setWordWrap(true);
  TextColor(lblNotFoundText, kHeadColor);

  // The event filter on each slide-show panel means any press on it during a slide show reaches
  // eventFilter, which closes the dialog.
  auto panel = [this](const char* name) {
    auto* p = new QFrame(this);
    p->setObjectName(QString::fromLatin1(name));
    Fill(p, kDarkFill);
    p->installEventFilter(this);
    return p;
  };
  auto label = [](QWidget* parent, const char* name, int key, TColor color) {
    auto* l = new TqivLabel_PV(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (key) l->CaptionKey()->SetKey(key);
    l->setAlignment(Qt::AlignCenter);
    TextColor(l, color);
    return l;
  };
  panCinemaStart = panel("panCinemaStart");
  lblCinemaStart = label(panCinemaStart, "lblCinemaStart", 1313, kTextColor);
  QFont title = lblCinemaStart->font();
  title.setPointSize(title.pointSize() + 6);
  title.setBold(true);
  lblCinemaStart->setFont(title);
  panCinemaData = panel("panCinemaData");
  chkShowDataSlide = new TqivCheckBox_PV(panCinemaData);
  chkShowDataSlide->setObjectName(QStringLiteral("chkShowDataSlide"));
  chkShowDataSlide->CaptionKey()->SetKey(1436);
  chkShowLoopSlide = new TqivCheckBox_PV(panCinemaData);
  chkShowLoopSlide->setObjectName(QStringLiteral("chkShowLoopSlide"));
  chkShowLoopSlide->CaptionKey()->SetKey(1437);
  for (QWidget* c : {static_cast<QWidget*>(chkShowDataSlide), static_cast<QWidget*>(chkShowLoopSlide)}) {
    TextColor(c, kTextColor);
    c->setFocusPolicy(Qt::NoFocus);
  }
  lblDelayCaption = label(panCinemaData, "lblDelayCaption", 1438, kTextColor);
  lblDelayCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblDelay = label(panCinemaData, "lblDelay", 0, kTextColor);
  btnDelayDec = new QToolButton(panCinemaData);
  btnDelayDec->setObjectName(QStringLiteral("btnDelayDec"));
  btnDelayDec->setText(QStringLiteral("-"));
  btnDelayInc = new QToolButton(panCinemaData);
  btnDelayInc->setObjectName(QStringLiteral("btnDelayInc"));
  btnDelayInc->setText(QStringLiteral("+"));
  for (QToolButton* b : {btnDelayDec, btnDelayInc}) b->setFocusPolicy(Qt::NoFocus);
  panCinemaTimer = panel("panCinemaTimer");
  lblRemainingTime = label(panCinemaTimer, "lblRemainingTime", 0, kTextColor);
  QFont count = lblRemainingTime->font();
  count.setPointSize(count.pointSize() + 10);
  count.setBold(true);
  lblRemainingTime->setFont(count);
  panCinemaStop = panel("panCinemaStop");
  lblCinemaStop = label(panCinemaStop, "lblCinemaStop", 662, kTextColor);
  lblCinemaStop->setFont(title);

  ScrollBar = new QScrollBar(Qt::Horizontal, panNavig);
  ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  ScrollBar->hide();

  timSlideShow = new QTimer(this);
  timCountDown = new QTimer(this);
  // timCursor repeats every kPointerHideMs, but FCursorHidden lets only the first timeout push the
  // blank cursor. Override cursors stack, and each one needs its own restore.
  timCursor = new QTimer(this);
  timCursor->setInterval(kPointerHideMs);
  connect(timSlideShow, &QTimer::timeout, this, [this] { timSlideShowTimer(); });
  connect(timCountDown, &QTimer::timeout, this, [this] { timCountDownTimer(); });
  connect(timCursor, &QTimer::timeout, this, [this] {
    if (!FCursorHidden) {
      QApplication::setOverrideCursor(Qt::BlankCursor);
      FCursorHidden = true;
    }
  });

  // Page moves jump a full strip; MoveTo clamps them to the first or last row.
  connect(btnPreviousPage, &QToolButton::clicked, this, [this] { MoveBy(-STRIP_SLOTS); });
  connect(btnPreviousImage, &QToolButton::clicked, this, [this] { PreviousImage(); });
  connect(btnNextImage, &QToolButton::clicked, this, [this] { NextImage(); });
  connect(btnNextPage, &QToolButton::clicked, this, [this] { MoveBy(STRIP_SLOTS); });
  connect(btnZoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
  connect(btnZoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
  connect(btnClose, &QToolButton::clicked, this, [this] { reject(); });
  connect(chkShowDataFull, &QCheckBox::clicked, this, [this] { chkShowDataFullClick(); });
  // SetSlideStates restarts the countdown, so each change of the delay starts it again from the
  // new value.
  connect(btnDelayInc, &QToolButton::clicked, this, [this] {
    FShow.IncDelay();
    SetSlideStates();
  });
  connect(btnDelayDec, &QToolButton::clicked, this, [this] {
    FShow.DecDelay();
    SetSlideStates();
  });
  // Turning the slide captions on or off changes the free area for pictures, so the sizes are
  // recomputed and the countdown restarts.
  for (QCheckBox* c : {static_cast<QCheckBox*>(chkShowDataSlide), static_cast<QCheckBox*>(chkShowLoopSlide)})
    connect(c, &QCheckBox::clicked, this, [this] {
      CalculateMaxSizes();
      SetSlideStates();
    });
  // The scroll bar is never shown; it only holds the position, and its valueChanged signal drives
  // the display.
  connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
}

void TfPreviewImage::FormCreate() {
  // The panels are parked far below the window until the layout code places them.
  for (QWidget* p : {panData, panNotFound, panCinemaStart, panCinemaData, panCinemaTimer, panCinemaStop})
    p->move(p->x(), 3000);
  FKeyLocked = false;
  FCanMove = true;
  FLastSlideKey = -1;
  // The strip's designed places: after the two "previous" buttons.
  const int left0 = 2 * (kButtonSize + 2) + 8;
  for (int i = 0; i < STRIP_SLOTS; ++i) FGeomatic << QRect(left0 + i * (kThumbWidth + 1), kThumbTop, kThumbWidth, kThumbHeight);
  LoadIniDefaults();
}

void TfPreviewImage::LoadIniDefaults() {
  // Defaults when a key is absent: captions shown in both modes, no loop, and a delay of 3.
  const TIniFile ini(GetSettingsFile());
  chkShowDataFull->setChecked(ini.ReadBool(kSection, QStringLiteral("chkShowDataFull"), true));
  chkShowDataSlide->setChecked(ini.ReadBool(kSection, QStringLiteral("chkShowDataSlide"), true));
  chkShowLoopSlide->setChecked(ini.ReadBool(kSection, QStringLiteral("chkShowLoopSlide"), false));
  FShow = TSlideShow(ini.ReadInteger(kSection, QStringLiteral("lblDelay"), 3));
  // The label shows the delay FShow keeps, not the raw value that was read.
  lblDelay->setText(QString::number(FShow.Delay()));
}

void TfPreviewImage::SaveIniDefaults() {
  TIniFile ini(GetSettingsFile());
  ini.WriteBool(kSection, QStringLiteral("chkShowDataFull"), chkShowDataFull->isChecked());
  ini.WriteBool(kSection, QStringLiteral("chkShowDataSlide"), chkShowDataSlide->isChecked());
  ini.WriteBool(kSection, QStringLiteral("chkShowLoopSlide"), chkShowLoopSlide->isChecked());
  ini.WriteInteger(kSection, QStringLiteral("lblDelay"), FShow.Delay());
}

void TfPreviewImage::SetSlideShow(bool AValue) {
  FSlideShow = AValue;
  // LoadRows and FormShow read FSlideShow, so it must be set before Prepare or ShowPicture.
  panNavig->setVisible(!AValue);
}

void TfPreviewImage::Prepare(int pAlbKey, int pPicKey) {
  FAlbKey = pAlbKey;
  FPicKey = pPicKey;
  LoadRows();
}

int TfPreviewImage::ShowPicture(int pAlbKey, int pPicKey) {
  Prepare(pAlbKey, pPicKey);
  // Without a primary screen the geometry is left as it is, and only the full-screen state is
  // requested.
  if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());
  setWindowState(windowState() | Qt::WindowFullScreen);
  return seams::Ui().ExecModal(this);
}

void TfPreviewImage::LoadRows() {
  // The pictures' own columns: a join of three tables that share column
  // names must not answer with the page's or the album's.
  TDM& dm = *DM;
  TIBQuery q;
  q.SetDatabase(&dm.PictavoDatabase);
  q.SetTransaction(&dm.PictavoTransaction);
  q.SQL = QStringList{
      QStringLiteral("SELECT PICTURE.PICT_KEY, PICTURE.PICTPATH, PICTURE.DESCRIPTION, PICTURE.\"DATE\","),
      QStringLiteral("  PICTURE.SHOWDATE, PICTURE.PLACE, PICTURE.\"BY\", PICTURE.\"COMMENT\""),
      QStringLiteral("FROM PICTURE, \"PAGE\", ALBUM"),
      QStringLiteral("WHERE PICTURE.PICTPAGE_KEY = \"PAGE\".PAGE_KEY AND"),
      QStringLiteral("\"PAGE\".PAGEALBUM_KEY = ALBUM.ALBUM_KEY AND"),
      QStringLiteral("ALBUM.ALBUM_KEY = :AlbumKey"),
      QStringLiteral("ORDER BY \"PAGE\".\"ORDER\", PICTURE.PICT_KEY")};
  // Only the album's pictures are read, ordered by page order and then key, so row numbers follow
  // the album's pages.
  q.ParamByName(QStringLiteral("AlbumKey")).SetAsInteger(FAlbKey);
  q.Open();
  FRows.clear();
  for (q.First(); !q.Eof(); q.Next()) {
    TPreviewRow r;
    r.Key = q.Fields(0)->AsInteger();
    r.PictPath = q.Fields(1)->AsString();
    r.Description = q.Fields(2)->AsString();
    r.Date = q.Fields(3)->AsDate();
    // The flag is stored as text; only a value that is "T" after trimming shows the date.
    r.ShowDate = delphi::Trim(q.Fields(4)->AsString()) == QLatin1String("T");
    r.Place = q.Fields(5)->AsString();
    r.By = q.Fields(6)->AsString();
    r.Comment = q.Fields(7)->AsString();
    FRows << r;
  }
  q.Close();
  // The thumbnail cache is keyed by row number, which means something else once the rows are read
  // again.
  FStripThumbs.clear();
  // With FCanMove false, setting the range and value only stores the position. The first picture
  // is shown later by FormActivate.
  FCanMove = false;
  // The range has at least one step, so an empty album still has position 1; code that indexes
  // FRows[Position() - 1] checks for no rows first.
  ScrollBar->setRange(1, std::max(1, int(FRows.size())));
  int position = 1;
  // Only in full view does the requested picture pick the start row; a slide show always starts at
  // row 1. A key that is not found leaves position 1, and the loop does not stop at the first
  // match.
  if (!FSlideShow && FPicKey != -1)
    for (int i = 0; i < FRows.size(); ++i)
      if (FRows[i].Key == FPicKey) position = i + 1;
  ScrollBar->setValue(position);
  FCanMove = true;
  // Recording the first row's key lets the first slide tick tell whether NextImage really moved.
  if (FSlideShow && !FRows.isEmpty()) FLastSlideKey = FRows.first().Key;
}

// Position is 1-based; the matching row is FRows[Position() - 1].
int TfPreviewImage::Position() const { return ScrollBar->value(); }

QList<int> TfPreviewImage::StripTags() const {
  QList<int> tags;
  for (TqivThumbnail_PV* t : FImages) tags << t->property("tag").toInt();
  return tags;
}

void TfPreviewImage::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show runs the setup. An exception is shown as a message instead of passing back
  // into Qt's event loop.
  if (FShown) return;
  FShown = true;
  try {
    FormShow();
    FormActivate();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TfPreviewImage::FormShow() {
  if (FSlideShow) {
    // The slide show starts from the first row, set without a redisplay. FKeyLocked stays true,
    // and is handed to KeyAction, until the first slide tick clears it.
    FCanMove = false;
    ScrollBar->setValue(1);
    FCanMove = true;
    SetSlideStates();
    FKeyLocked = true;
  } else {
    SetPanelInfo();
    LoadImagesScroll();
  }
}

void TfPreviewImage::FormActivate() {
  SetPanelInfo();
  if (FSlideShow) {
    imgPreview->hide();
    SetPanStart();
  }
  // With no rows the start key is 0, which PreviewCurrentPicture shows as not found.
  const int start = FRows.isEmpty() ? 0 : FRows[Position() - 1].Key;
  const int keep = FPicKey;
  // FPicKey is cleared so that PreviewCurrentPicture sees a change and decodes the picture even
  // when the key equals the one requested.
  FPicKey = -1;
  FCanMove = false;
  // A slide show, or a request without a key, starts at the current row; otherwise the requested
  // key is shown.
  PreviewCurrentPicture(keep == -1 || FSlideShow ? start : keep);
  FCanMove = true;
  SetPreviewPosition();
}

void TfPreviewImage::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Before the first show the widgets have no layout to redo.
  if (!FShown) return;
  SetPanelInfo();
  if (FSlideShow && panCinemaStart->isVisible()) SetPanStart();
  SetImageInfo();
  SetPreviewPosition();
}

// The free area for the picture is the window minus the navigation strip, a 10-pixel margin and,
// when captions are on, the caption panel. For example, a 1920 x 1080 full view with a 40-pixel
// caption panel gives 1910 x 960. Both values are kept at least 1 for the decoder and zoom.
void TfPreviewImage::CalculateMaxSizes() {
  const int dataH = panData->height();
  if (FSlideShow) {
    FMaxPicHei = height() - 10 - (chkShowDataSlide->isChecked() ? dataH : 0);
    FMaxPicWid = width();
  } else {
    FMaxPicHei = height() - kNavigHeight - 10 - (chkShowDataFull->isChecked() ? dataH : 0);
    FMaxPicWid = width() - 10;
  }
  FMaxPicHei = std::max(1, FMaxPicHei);
  FMaxPicWid = std::max(1, FMaxPicWid);
}

void TfPreviewImage::SetPanelInfo() {
  CalculateMaxSizes();
  const int rows = int(FRows.size());
  // A slot is visible only when there is a row for it; three rows show slots 1 to 3.
  for (int i = 0; i < STRIP_SLOTS; ++i) FImages[i]->setVisible(rows >= i + 1);
  btnPreviousPage->move(4, (kNavigHeight - kButtonSize) / 2 - 4);
  btnPreviousImage->move(btnPreviousPage->x() + kButtonSize + 2, btnPreviousPage->y());
  const int stripLeft = FGeomatic.first().left();
  const int shown = std::min(rows, STRIP_SLOTS);
  // The hidden scroll bar spans the visible slots and serves as the anchor for panButtons. For
  // three rows it is 3 * 61 = 183 wide from x 76, so panButtons starts at 76 + 183 + 5 = 264.
  ScrollBar->setGeometry(stripLeft, kThumbTop, std::max(1, shown) * (kThumbWidth + 1), kThumbHeight);
  panButtons->setGeometry(ScrollBar->geometry().right() + 1 + 5, 0, 0, kNavigHeight);
  int x = 0;
  for (QToolButton* b : {btnNextImage, btnZoomIn, btnZoomOut, btnNextPage, btnClose}) {
    b->move(x, btnPreviousPage->y());
    x += kButtonSize + 2;
  }
  chkShowDataFull->adjustSize();
  chkShowDataFull->move(x + 6, btnPreviousPage->y() + (kButtonSize - chkShowDataFull->height()) / 2);
  panButtons->resize(chkShowDataFull->geometry().right() + 4, kNavigHeight);
  // The progress bar appears only for seven rows or more.
  if (rows < 7) {
    shpProgress->hide();
  } else {
    const int barLeft = stripLeft - 1;
    // The bar runs from just after the previous-image button to 20 pixels short of panButtons, and
    // is at least 10 wide.
    const int barWidth = panButtons->x() - (btnPreviousImage->geometry().right() + 1) - 20;
    shpProgress->setGeometry(barLeft, kNavigHeight - kProgressHeight - 4, std::max(10, barWidth), kProgressHeight);
    shpProgress->show();
    SetCursorPos();
  }
  panNavig->resize(panButtons->geometry().right() + 1 + 2, kNavigHeight);
  // The strip is centred horizontally and flush with the bottom of the window.
  panNavig->move((width() - panNavig->width()) / 2, height() - kNavigHeight);
  panNavig->setVisible(!FSlideShow);
}

void TfPreviewImage::SetCursorPos() {
  if (!shpProgress->isVisible() && FRows.size() < 7) return;
  const int max = ScrollBar->maximum();
  // CursorLeft places the cursor on the bar from the position and the maximum, and CursorAtEnd
  // picks the colour for the end positions over the one for the middle.
  const int left = CursorLeft(Position(), max, 0, shpProgress->width(), kCursorWidth);
  shpCursor->setGeometry(left, 0, kCursorWidth, shpProgress->height());
  Fill(shpCursor, CursorAtEnd(Position(), max) ? kCursorEnd : kCursorMiddle);
}

// The start, settings and countdown panels are stacked in the middle of the window with 20-pixel
// gaps. All three take the width of the widest content: the start title plus 40 (at least 420), or
// the settings' rightmost control plus 16.
void TfPreviewImage::SetPanStart() {
  for (QWidget* p : {panCinemaStart, panCinemaData, panCinemaTimer}) p->show();
  panCinemaStop->hide();
  panData->hide();
  lblCinemaStart->adjustSize();
  panCinemaStart->resize(std::max(420, lblCinemaStart->width() + 40), lblCinemaStart->height() + 30);
  lblCinemaStart->setGeometry(0, 0, panCinemaStart->width(), panCinemaStart->height());
  chkShowDataSlide->adjustSize();
  chkShowLoopSlide->adjustSize();
  lblDelayCaption->adjustSize();
  const int line = std::max(chkShowDataSlide->height(), 24);
  chkShowDataSlide->move(16, 10);
  chkShowLoopSlide->move(16, 10 + line + 4);
  lblDelayCaption->move(16, 10 + 2 * (line + 4));
  btnDelayDec->setGeometry(lblDelayCaption->geometry().right() + 10, lblDelayCaption->y() - 2, 24, 24);
  lblDelay->setGeometry(btnDelayDec->geometry().right() + 2, lblDelayCaption->y() - 2, 30, 24);
  btnDelayInc->setGeometry(lblDelay->geometry().right() + 2, lblDelayCaption->y() - 2, 24, 24);
  const int dataW = std::max({chkShowDataSlide->geometry().right(), chkShowLoopSlide->geometry().right(),
                              btnDelayInc->geometry().right()}) + 16;
  panCinemaData->resize(std::max(panCinemaStart->width(), dataW), lblDelayCaption->y() + 34);
  panCinemaStart->resize(panCinemaData->width(), panCinemaStart->height());
  lblCinemaStart->resize(panCinemaStart->size());
  panCinemaTimer->resize(panCinemaData->width(), lblRemainingTime->sizeHint().height() + 20);
  lblRemainingTime->setGeometry(0, 0, panCinemaTimer->width(), panCinemaTimer->height());
  // The extra 40 covers the two 20-pixel gaps between the three panels, so the stack is centred as
  // a whole.
  const int total = panCinemaStart->height() + panCinemaData->height() + panCinemaTimer->height() + 40;
  int y = (height() - total) / 2;
  for (QWidget* p : {panCinemaStart, panCinemaData, panCinemaTimer}) {
    p->move((width() - p->width()) / 2, y);
    p->raise();
    y += p->height() + 20;
  }
}

void TfPreviewImage::ShowNotFound(bool AShow) {
  panNotFound->setVisible(AShow);
  // While the slide show's start panel is up, the picture stays hidden even when it was found.
  imgPreview->setVisible(!AShow && !(FSlideShow && panCinemaStart->isVisible()));
  // ZoomIn and ZoomOut test these buttons, so hiding them also stops zoom by wheel in full view.
  btnZoomIn->setVisible(!AShow);
  btnZoomOut->setVisible(!AShow);
}

void TfPreviewImage::ReadAhead(int ARow) {
  // Rows out of range are ignored, as is a row already being read ahead.
  if (ARow < 0 || ARow >= FRows.size() || ARow == FAheadRow) return;
  // The one ahead before is let go, decoding or not: the user turned away.
  FAheadRow = ARow;
  FAheadArea = QSize(FMaxPicWid, FMaxPicHei);
  // The file and area are captured by value, so the task does not read FRows or the size fields
  // when it runs.
  FAhead.Start([file = RowFile(FRows[ARow]), area = FAheadArea](const std::atomic<bool>& AStopped) {
    return DecodeQuietly(file, area, &AStopped);
  });
}

QImage TfPreviewImage::DecodeRow(int ARow) {
  const QSize area(FMaxPicWid, FMaxPicHei);
  // The read-ahead result is used only for the same row and an unchanged area. For example,
  // toggling the captions changes the area, so the result is dropped and the row is decoded again.
  // FAheadRow is reset so that a result is never taken twice.
  if (ARow == FAheadRow && FAhead.Started()) {
    FAheadRow = -1;
    QImage ahead = FAhead.Take();
    if (FAheadArea == area) return ahead;
  }
  return DecodeQuietly(RowFile(FRows[ARow]), area);
}

void TfPreviewImage::PreviewCurrentPicture(int pPicKey) {
  // The wait cursor is used only in full view, because a slide show manages the pointer through
  // timCursor.
  const bool hourglass = !FSlideShow;
  if (hourglass) QApplication::setOverrideCursor(Qt::WaitCursor);
  panCinemaStop->hide();
  // The picture is decoded and laid out only for a new key or after FPicKey was cleared to -1; the
  // same key only updates the progress cursor.
  if (FPicKey == -1 || FPicKey != pPicKey) {
    FPicKey = pPicKey;
    int row = -1;
    for (int i = 0; i < FRows.size(); ++i)
      if (FRows[i].Key == pPicKey) row = i;
    if (row >= 0) {
      const bool canMove = FCanMove;
      // The position is moved with FCanMove false, so ScrollBarChange does not call back into this
      // method.
      FCanMove = false;
      ScrollBar->setValue(row + 1);
      FCanMove = canMove;
    }
    CalculateMaxSizes();
    // Decoded straight to the halved size that fits, which also smooths it.
    QImage picture = row >= 0 && pPicKey != 0 ? DecodeRow(row) : QImage();
    if (!picture.isNull()) {
      ShowNotFound(false);
      FPicture = picture;
      imgPreview->SetPicture(picture);
      imgPreview->resize(picture.size());
    } else {
      FPicture = QImage();
      ShowNotFound(true);
    }
    SetImageInfo();
    SetActivePhoto();
    SetPreviewPosition();
    SetControlsState();
    // The next row is read ahead while this picture is on screen; past the last row ReadAhead
    // ignores it.
    ReadAhead(row + 1);
  }
  SetCursorPos();
  if (hourglass) QApplication::restoreOverrideCursor();
}

void TfPreviewImage::SetImageInfo() {
  // Nothing is laid out while the slide show's start panel is up.
  if (FSlideShow && panCinemaStart->isVisible()) return;
  if (FRows.isEmpty()) {
    panData->hide();
    return;
  }
  const TPreviewRow& r = FRows[Position() - 1];
  // "\r\n" is replaced first, so a Windows line break becomes one space rather than two.
  auto clean = [](QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return delphi::Trim(s);
  };
  const QString values[5] = {clean(r.Description),
                             r.ShowDate ? ShortDateText(r.Date) : QString(),
                             clean(r.Place), clean(r.By), clean(r.Comment)};
  int x = 4, y = 2, rowWidth = 0, widest = 0;
  const int lineH = FCaptionHeads.first()->sizeHint().height();
  bool any = false;
  for (int i = 0; i < 5; ++i) {
    TqivLabel_PV* head = FCaptionHeads[i];
    TqivLabel_PV* text = FCaptionTexts[i];
    // Each empty value hides its heading as well, so no caption is left without a value.
    if (values[i].isEmpty()) {
      head->hide();
      text->hide();
      continue;
    }
    any = true;
    text->setText(values[i]);
    head->adjustSize();
    text->adjustSize();
    const int pairW = head->width() + 5 + text->width();
    // A pair moves to a new line when it is not the first on its line and would end within 28
    // pixels of the window's right edge. For example, in a 1000-pixel window, a 400-pixel pair at
    // x 600 needs 1020, which is more than 992, so it starts again at x 4, one line lower.
    if (x > 4 && x + pairW + 20 > width() - 8) {
      x = 4;
      y += lineH;
    }
    head->move(x, y);
    text->move(x + head->width() + 5, y);
    head->show();
    text->show();
    rowWidth = text->geometry().right() + 1;
    widest = std::max(widest, rowWidth);
    x = rowWidth + 24;
  }
  // The panel is as wide as the longest line plus 8 and ends 4 pixels below the last line.
  panData->resize(widest + 8, y + lineH + 4);
  // In full view the panel sits on top of the navigation strip; in a slide show it sits 4 pixels
  // above the bottom edge.
  const int bottom = FSlideShow ? height() - 4 : height() - kNavigHeight;
  panData->move((width() - panData->width()) / 2, bottom - panData->height());
  const bool wanted = FSlideShow ? chkShowDataSlide->isChecked() : chkShowDataFull->isChecked();
  // With no values, or with captions off for the current mode, the panel is hidden even though it
  // was laid out.
  panData->setVisible(any && wanted);
  panData->raise();
}

void TfPreviewImage::SetActivePhoto() {
  for (TqivThumbnail_PV* t : FImages)
    t->Shape()->SetPenColor(t->property("tag").toInt() == Position() ? kFrameCurrent : kFrameOther);
}

void TfPreviewImage::SetPreviewPosition() {
  CalculateMaxSizes();
  for (QWidget* w : {static_cast<QWidget*>(imgPreview), static_cast<QWidget*>(panNotFound)}) {
    if (w == panNotFound) {
      lblNotFoundTitle->adjustSize();
      // The not-found panel is at least 360 wide, or as wide as its title plus 40, and the text is
      // wrapped to that width minus the margins.
      const int wNF = std::max(360, lblNotFoundTitle->width() + 40);
      lblNotFoundTitle->setGeometry(20, 16, wNF - 40, lblNotFoundTitle->height());
      lblNotFoundText->setGeometry(20, lblNotFoundTitle->geometry().bottom() + 8, wNF - 40,
                                   lblNotFoundText->heightForWidth(wNF - 40));
      panNotFound->resize(wNF, lblNotFoundText->geometry().bottom() + 16);
    }
    // Both the picture and the not-found panel are centred horizontally and within the free
    // picture height, 5 pixels down.
    w->move((width() - w->width()) / 2, (FMaxPicHei - w->height()) / 2 + 5);
  }
}

void TfPreviewImage::SetControlsState() {
  const int p = Position(), max = int(FRows.size());
  btnPreviousImage->setEnabled(p > 1);
  btnPreviousPage->setEnabled(p > 1);
  btnNextImage->setEnabled(p < max);
  btnNextPage->setEnabled(p < max);
}

void TfPreviewImage::LoadImagesScroll() {
  if (FSlideShow) return;
  const int count = int(FRows.size());
  // StripFirst gives the row in slot 1, and the slots follow on from it; slots past the last row
  // are cleared and tagged -1.
  const int first = StripFirst(Position(), count);
  for (int i = 0; i < STRIP_SLOTS; ++i) {
    TqivThumbnail_PV* t = FImages[i];
    const int record = first + i;
    if (record > count) {
      t->Image()->SetPicture(QImage());
      t->setProperty("tag", -1);
      continue;
    }
    QImage thumb = StripThumbnail(record);
    if (!thumb.isNull()) {
      t->setProperty("tag", record);
    } else {
      // A missing or unreadable picture shows the not-found picture and opens the not-found panel.
      if (FNotFoundThumb.isNull())
        FNotFoundThumb = DecodeQuietly(FindNameNoCase(GetProgramFolder(), QString::fromLatin1(kNotFoundFile)));
      thumb = FNotFoundThumb;
      t->setProperty("tag", 0);
    }
    // The picture is replaced only when it is a different image, so that an unchanged slot is not
    // repainted.
    if (t->Image()->Picture().cacheKey() != thumb.cacheKey()) t->Image()->SetPicture(thumb);
  }
  SetThumbnailsPositions(0);
  SetActivePhoto();
  // The flag keeps repeated strip loads from queueing more than one read-ahead at a time.
  if (!FStripAheadQueued) {
    FStripAheadQueued = true;
    QTimer::singleShot(0, this, [this] { ReadStripAhead(); });
  }
}

QImage TfPreviewImage::StripThumbnail(int ARecord) {
  // The cache also keeps null results, so a missing file is not checked again until LoadRows
  // clears the cache.
  const auto known = FStripThumbs.constFind(ARecord);
  if (known != FStripThumbs.constEnd()) return *known;
  const TPreviewRow& r = FRows[ARecord - 1];
  const QString file = RowFile(r);
  QImage thumb;
  if (!file.isEmpty() && QFileInfo::exists(file)) {
    try {
      thumb = DM->GetThumbnail(r.Key, QStringLiteral("P"), file);
    } catch (const std::exception&) {
    }
  }
  FStripThumbs.insert(ARecord, thumb);
  return thumb;
}

// One thumbnail a turn of the event loop: a key pressed meanwhile waits for
// one catalogue read at most, not for the whole strip.
void TfPreviewImage::ReadStripAhead() {
  // The flag is cleared first, so the next LoadImagesScroll can queue a new pass.
  FStripAheadQueued = false;
  if (!DM || FSlideShow || FRows.isEmpty() || !isVisible()) return;
  const int count = int(FRows.size());
  const int position = Position();
  // The strips for one row forward and one row back are checked, in that order. At position 10,
  // for example, the strip around 11 is filled first, then the strip around 9. Each call reads the
  // first uncached record, queues itself again and returns; it stops once both strips are cached.
  for (const int next : {position + 1, position - 1}) {
    if (next < 1 || next > count) continue;
    const int first = StripFirst(next, count);
    for (int record = first; record < first + STRIP_SLOTS && record <= count; ++record) {
      if (FStripThumbs.contains(record)) continue;
      StripThumbnail(record);
      FStripAheadQueued = true;
      QTimer::singleShot(0, this, [this] { ReadStripAhead(); });
      return;
    }
  }
}

void TfPreviewImage::SetThumbnailsPositions(int APanelIndex) {
  for (int i = 0; i < STRIP_SLOTS; ++i) {
    TqivThumbnail_PV* t = FImages[i];
    const bool hovered = APanelIndex == i + 1;
    QImage pic = t->Image()->Picture();
    // An empty slot is sized from its designed place, 4 narrower and 10 lower, instead of from a
    // picture.
    const QSize size = pic.isNull() ? QSize(FGeomatic[i].width() - 4, FGeomatic[i].height() - 10) : pic.size();
    if (hovered) {
      t->SetLeftMarging(2);
      t->SetTopMarging(2);
      t->SetRightMarging(2);
      t->SetBottomMarging(10);
    } else {
      t->SetLeftMarging(1);
      t->SetTopMarging(1);
      t->SetRightMarging(1);
      t->SetBottomMarging(5);
    }
    const QRect r = ThumbnailBounds(FGeomatic[i], size, hovered, FGeomatic.first().width());
    // Geometry is set, and the thumbnail redrawn, only when ThumbnailBounds gives a different
    // rectangle.
    if (t->geometry() != r) {
      t->setGeometry(r);
      t->UpdateThumb();
      t->update();
    }
    // The hovered slot is raised so its enlarged frame lies over its neighbours.
    if (hovered) t->raise();
  }
}

void TfPreviewImage::ThumbnailPressed(int AIndex) {
  const int tag = FImages[AIndex]->property("tag").toInt();
  // An empty slot ignores the press. A not-found slot opens the not-found panel without moving;
  // any other slot moves to its row through MoveTo.
  if (tag < 0) return;
  if (tag == 0) {
    ShowNotFound(true);
    SetPreviewPosition();
    return;
  }
  MoveTo(tag);
}

void TfPreviewImage::ScrollBarChange() {
  // This is the single path from a change of position to the display; it is skipped while FCanMove
  // is false.
  if (!FCanMove || FRows.isEmpty()) return;
  PreviewCurrentPicture(FRows[Position() - 1].Key);
  LoadImagesScroll();
  SetActivePhoto();
}

void TfPreviewImage::MoveTo(int APosition) {
  if (FRows.isEmpty()) return;
  // The target is clamped to 1 through the row count. With 5 rows, moving a full strip ahead from
  // row 3 lands on 5. Setting the value it already has emits no valueChanged, so nothing is
  // redisplayed.
  ScrollBar->setValue(std::clamp(APosition, 1, int(FRows.size())));
}

void TfPreviewImage::MoveBy(int ADistance) { MoveTo(Position() + ADistance); }

void TfPreviewImage::NextImage() {
  if (Position() < FRows.size()) MoveBy(1);
  SetActivePhoto();
}

void TfPreviewImage::PreviousImage() {
  if (Position() > 1) MoveBy(-1);
  SetActivePhoto();
}

void TfPreviewImage::ZoomIn() {
  // In full view the zoom works only while its button is visible, that is while a picture and not
  // the not-found panel is shown; a slide show skips that test.
  if (!btnZoomIn->isVisible() && !FSlideShow) return;
  if (imgPreview->isHidden()) return;
  // The new size is limited by the current free area for the picture.
  imgPreview->resize(previewrules::ZoomIn(imgPreview->size(), {FMaxPicWid, FMaxPicHei}));
  SetPreviewPosition();
}

void TfPreviewImage::ZoomOut() {
  if (!btnZoomOut->isVisible() && !FSlideShow) return;
  if (imgPreview->isHidden()) return;
  imgPreview->resize(previewrules::ZoomOut(imgPreview->size()));
  SetPreviewPosition();
}

void TfPreviewImage::chkShowDataFullClick() {
  CalculateMaxSizes();
  SetImageInfo();
  // Turning the captions on shrinks the free area, so the picture is shrunk to fit it.
  imgPreview->resize(ShrinkToFit(imgPreview->size(), {FMaxPicWid, FMaxPicHei}));
  SetPreviewPosition();
}

void TfPreviewImage::HandleKey(int AKey) {
  // KeyAction maps the key to an action from the mode and the key lock.
  switch (KeyAction(AKey, FSlideShow, FKeyLocked)) {
    case TViewerKey::Next:
      NextImage();
      break;
    case TViewerKey::Previous:
      PreviousImage();
      break;
    case TViewerKey::Close:
      reject();
      break;
    case TViewerKey::None:
      break;
  }
}

void TfPreviewImage::keyPressEvent(QKeyEvent* e) {
  // Modifier keys alone are no key of their own.
  if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt ||
      e->key() == Qt::Key_Meta)
    return;
  HandleKey(e->key());
}

void TfPreviewImage::mousePressEvent(QMouseEvent* e) {
  // During a slide show any click closes the dialog.
  if (FSlideShow) {
    reject();
    return;
  }
  // Only one button on its own counts: right goes forward and left goes back, and both together do
  // nothing.
  if (e->buttons() == Qt::RightButton)
    NextImage();
  else if (e->buttons() == Qt::LeftButton)
    PreviousImage();
}

void TfPreviewImage::mouseDoubleClickEvent(QMouseEvent*) {
  if (!FSlideShow) PreviousImage();
}

void TfPreviewImage::mouseMoveEvent(QMouseEvent* e) {
  ShowCursor();
  QDialog::mouseMoveEvent(e);
}

void TfPreviewImage::ShowCursor() {
  if (FCursorHidden) {
    QApplication::restoreOverrideCursor();
    FCursorHidden = false;
  }
}

void TfPreviewImage::wheelEvent(QWheelEvent* e) {
  // Scrolling up zooms in and scrolling down zooms out; a purely horizontal scroll does nothing.
  if (e->angleDelta().y() > 0)
    ZoomIn();
  else if (e->angleDelta().y() < 0)
    ZoomOut();
}

bool TfPreviewImage::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove && watched == imgPreview) ShowCursor();
  if (e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (watched == shpProgress && !FSlideShow) {
      // A click on the progress bar moves to the row matching its x position; the bar is only used
      // in full view.
      MoveTo(PositionAtX(int(me->position().x()), ScrollBar->maximum(), shpProgress->width()));
      return true;
    }
    // During a slide show a press on any filtered widget closes the dialog, the same as a press on
    // the window.
    if (FSlideShow) {
      reject();
      return true;
    }
    // The picture and its captions take clicks as the window does.
    if (watched == imgPreview || FCaptionHeads.contains(static_cast<TqivLabel_PV*>(watched)) ||
        FCaptionTexts.contains(static_cast<TqivLabel_PV*>(watched))) {
      mousePressEvent(me);
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonDblClick && watched == imgPreview) {
    mouseDoubleClickEvent(static_cast<QMouseEvent*>(e));
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// ------------------------------------------------------------------ slide show

void TfPreviewImage::SetSlideStates() {
  // Every change of the slide settings restarts the countdown from the start and stops any running
  // slide timer.
  btnDelayDec->setEnabled(FShow.CanDecDelay());
  lblDelay->setText(QString::number(FShow.Delay()));
  FShow.Restart();
  timSlideShow->stop();
  timCountDown->start(FShow.Interval());
  UpdateRemainingCaption();
}

void TfPreviewImage::UpdateRemainingCaption() {
  // dict: 1439 1440
  lblRemainingTime->setText(CountText(FShow.Count(), 1440, 1439));
}

void TfPreviewImage::timCountDownTimer() {
  // When the countdown reaches its start step, the settings panels close and FPicKey is cleared,
  // which forces the current row to be decoded. Then the pointer timer and the slide timer start.
  if (FShow.CountDownTick() == TSlideShow::TStep::Start) {
    timCountDown->stop();
    for (QWidget* p : {panCinemaStart, panCinemaData, panCinemaTimer}) p->hide();
    CalculateMaxSizes();
    FPicKey = -1;
    PreviewCurrentPicture(FRows.isEmpty() ? 0 : FRows[Position() - 1].Key);
    timCursor->start();
    timSlideShow->start(FShow.Interval());
  } else {
    timCountDown->setInterval(FShow.Interval());
    UpdateRemainingCaption();
  }
}

void TfPreviewImage::timSlideShowTimer() {
  // The first slide tick releases the key lock set in FormShow.
  FKeyLocked = false;
  timSlideShow->stop();
  NextImage();
  const int key = FRows.isEmpty() ? -1 : FRows[Position() - 1].Key;
  // At the last row NextImage does not move, so the key stays the same and SlideTick is told that
  // nothing moved; SlideTick then chooses to loop, end or close.
  const bool moved = key != FLastSlideKey;
  if (moved) FLastSlideKey = key;
  switch (FShow.SlideTick(moved, chkShowLoopSlide->isChecked())) {
    case TSlideShow::TStep::Loop:
      // The loop jumps back to the first row and records its key, so the next tick compares
      // against it.
      MoveTo(1);
      FLastSlideKey = FRows.isEmpty() ? -1 : FRows.first().Key;
      break;
    case TSlideShow::TStep::ShowEnd:
      imgPreview->hide();
      panData->hide();
      lblCinemaStop->adjustSize();
      panCinemaStop->resize(lblCinemaStop->width() + 60, lblCinemaStop->height() + 30);
      lblCinemaStop->setGeometry(0, 0, panCinemaStop->width(), panCinemaStop->height());
      panCinemaStop->move((width() - panCinemaStop->width()) / 2, (height() - panCinemaStop->height()) / 2);
      panCinemaStop->show();
      panCinemaStop->raise();
      break;
    case TSlideShow::TStep::Close:
      // Closing returns before the timer is restarted.
      reject();
      return;
    default:
      break;
  }
  // The timer restarts on every tick with the current interval, so a delay changed meanwhile takes
  // effect on the next slide.
  timSlideShow->start(FShow.Interval());
}
