/*
 * A picture control for a page: the picture, a one-line caption under it and a detail panel with
 * place and author that slides out. It also has eight transparent grab zones that draw the border
 * ring and resize the control, and tool buttons made on first use. ReadPictureFile reads a file,
 * possibly reduced and with a prescaled copy, and SetPictPath takes that result into the glyph and
 * sizes the control. UpdateGraphic then stretches the glyph into the picture box, draws the cut
 * mark and applies any frame with its colours. Self_OnResize lays out the children from movinggeo,
 * except while FreezePictSize holds the layout during the detail animation. That animation is
 * stepped by Timer, with HeightBase as the height to return to. Mouse events of all child widgets
 * pass through eventFilter, and owners react through the On... callbacks.
 */
#include "cpn/MovingImage.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "cpn/ButtonImage.h"
#include "cpn/MovingImageGrab.h"
#include "platform/ProgramLocale.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivControls.h"
#include "lib/lan/QivLan.h"
#include "lib/lan/Typography.h"
#include "lib/photo/dEXIF.h"
#include "lib/picture/Frames.h"
#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

QString RSC_STR_MOVING_1001 = QStringLiteral("Description:");
QString RSC_STR_MOVING_1002 = QStringLiteral("Date:");
QString RSC_STR_MOVING_1003 = QStringLiteral("Place:");
QString RSC_STR_MOVING_1004 = QStringLiteral("By:");
QString RSC_STR_MOVING_1005 = QStringLiteral("Unable to import the picture!");
QString RSC_STR_MOVING_1006 = QStringLiteral("The file doesn't exists!");
QString RSC_STR_MOVING_1007 = QStringLiteral("JPEG Image File (*.jpg, *.jpeg)");
QString RSC_STR_MOVING_1008 = QStringLiteral("Unable to find the image file");
QString RSC_STR_MOVING_1009 = QStringLiteral("Unable to load the picture from the specified path");
QString RSC_STR_MOVING_1010 = QStringLiteral("Bitmap Image File (*.bmp)");
QString RSC_STR_MOVING_1011 = QStringLiteral("Graphics Images (*.jpg, *.jpeg, *.bmp)");
QString RSC_STR_MOVING_1012 = QStringLiteral("Physical Dimensions :");
QString RSC_STR_MOVING_1013 = QStringLiteral("Displayed Dimensions :");
QString RSC_STR_MOVING_1014 = QStringLiteral("pixels");
QString RSC_STR_MOVING_1015 = QStringLiteral("All images are converted in 32 bits JPEG format.");
QString RSC_STR_MOVING_1016 = QStringLiteral("Image file size :");
QString RSC_STR_MOVING_1017 = QStringLiteral("Integration date :");
QString RSC_STR_MOVING_1018 = QStringLiteral("Folder :");
QString RSC_STR_MOVING_1019 = QStringLiteral("File :");
QString RSC_STR_MOVING_1020 = QStringLiteral("Unable to find the image file");

namespace {

// Background of an inactive control, and the fill of a picture box that has no picture.
constexpr TColor kInactiveColor = wincolor::clSilver;
// Offset added to child coordinates in the mouse callbacks, and the detail panel's left inset.
constexpr int kBorder = 3;
// Pixels the control grows or shrinks per timer tick while the detail panel slides.
constexpr int kDetailStep = 9;
constexpr int kDetailLabelHeight = 14;
// Top that parks the detail panel out of sight.
constexpr int kOutOfSightTop = -100;
// How far the visible region reaches below the control while the pointer is over it.
const QString kCrLf = QStringLiteral("\r\n");

// One runner shared by every control, set through SetPictPropertiesRunner; while it is empty,
// SetImgProp does nothing.
TPictPropertiesRunner& PropertiesRunner() {
  static TPictPropertiesRunner runner;
  return runner;
}

// A palette colour is painted only with autoFillBackground on, so it is set here as well.
void SetBackgroundColor(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, wincolor::ToQColor(c));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// A handle draws only its part of the border ring; the rest of its grab zone
// shows what lies under it.
void PaintBorderRing(QWidget* AHandle, const QSize& AControl, TColor AColor) {
  QPainter p(AHandle);
  // The ring is computed in control coordinates and shifted by the handle's position, so each
  // handle paints only the part of the ring it covers.
  const QRegion ring = movinggeo::BorderRing(AControl.width(), AControl.height()).translated(-AHandle->pos());
  for (const QRect& r : ring) p.fillRect(r, wincolor::ToQColor(AColor));
}

void SetFontColor(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, wincolor::ToQColor(c));
  w->setPalette(p);
}

// "MS Sans Serif" 8 of the original design: the desktop's sans face at the
// same pixel height.
QFont CaptionFont(bool ABold) {
  QFont f = QApplication::font();
  f.setPixelSize(11);
  f.setBold(ABold);
  return f;
}

// Upper-cased suffix with a leading dot: photo.jpeg gives .JPEG; a name with no suffix gives an
// empty string.
QString UpperExt(const QString& AFileName) {
  const QString suffix = QFileInfo(AFileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + delphi::UpperCase(suffix);
}

bool IsJpegExt(const QString& AExt) { return AExt == QLatin1String(".JPG") || AExt == QLatin1String(".JPEG"); }

// The hourglass for the length of a file operation, restored in every case.
struct TWaitCursor {
  TWaitCursor() {
    // Only a QApplication has cursors; under a plain core application nothing is set and nothing
    // restored.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      active = true;
    }
  }
  ~TWaitCursor() {
    if (active) QApplication::restoreOverrideCursor();
  }
  bool active = false;
};

QString DialogFilter() { return PictureImportFilter(); }

}  // namespace

// A file-dialog filter with three choices: all supported pictures, JPEG only, bitmap only.
QString PictureImportFilter() {
  return RSC_STR_MOVING_1011 + QStringLiteral(" (*.jpg *.jpeg *.bmp);;") + RSC_STR_MOVING_1007 +
         QStringLiteral(" (*.jpg *.jpeg);;") + RSC_STR_MOVING_1010 + QStringLiteral(" (*.bmp)");
}

// Decided by the extension alone; the content is not looked at.
bool IsPictureImportFile(const QString& AFileName) {
  const QString ext = UpperExt(AFileName);
  return IsJpegExt(ext) || ext == QLatin1String(".BMP");
}

QImage LoadPictureFile(const QString& AFileName) {
  // Throws std::runtime_error for a missing file or an invalid bitmap.
  if (!QFileInfo(AFileName).isFile())
    throw std::runtime_error(("File not found: " + AFileName).toStdString());
  QImage img;
  if (IsJpegExt(UpperExt(AFileName))) {
    img = jpegcodec::DecodeFile(AFileName);
  } else {
    if (!img.load(AFileName)) throw std::runtime_error(("Bitmap image is not valid: " + AFileName).toStdString());
  }
  // Every picture is returned as 24-bit BGR, whatever the file held.
  if (img.format() != QImage::Format_BGR888) img = img.convertToFormat(QImage::Format_BGR888);
  return img;
}

QSize PictureBoxFor(const QSize& ASize, bool ACaptionShown) {
  // As the control lays itself out (Self_OnResize): never under 20 pixels.
  return movinggeo::Layout(qMax(ASize.width(), 20), qMax(ASize.height(), 20), ACaptionShown, 0).Picture.size();
}

TPictureRead ReadPictureFile(const QString& AFileName, const QSize& AShown, const QSize& ABox,
                             const std::atomic<bool>* AStop) {
  TPictureRead read;
  try {
    // An existing JPEG with a shown size goes through IU_JpegFileDecodeToCover, which also fills
    // FullSize; anything else is read whole and FullSize is its own size.
    if (!AShown.isEmpty() && IsJpegExt(UpperExt(AFileName)) && QFileInfo(AFileName).isFile()) {
      read.Picture = IU_JpegFileDecodeToCover(AFileName, AShown, &read.FullSize, AStop);
      if (read.Picture.isNull()) throw std::runtime_error(("Cannot read " + AFileName).toStdString());
    } else {
      read.Picture = LoadPictureFile(AFileName);
      read.FullSize = read.Picture.size();
    }
  } catch (const std::exception& e) {
    read = TPictureRead();
    read.Error = QString::fromUtf8(e.what());
  }
  // Shown is a copy scaled to the picture box in RGB32; UpdateGraphic uses it as long as the box
  // size still matches.
  if (!read.Picture.isNull() && !ABox.isEmpty())
    read.Shown = IU_BitmapResize(read.Picture, ABox.width(), ABox.height()).convertToFormat(QImage::Format_RGB32);
  return read;
}

void TPictureBox::paintEvent(QPaintEvent*) {
  // An empty bitmap leaves the box unpainted.
  if (FBitmap.isNull()) return;
  QPainter p(this);
  p.drawImage(rect(), FBitmap);
}

// ====================================================================== construction

TMovingImage::TMovingImage(QObject* AOwner) : QFrame(nullptr), FOwner(AOwner) {
  setObjectName(QStringLiteral("TMovingImage"));
  // The control starts with no parent widget, so it is deleted when its owner is destroyed.
  if (AOwner) connect(AOwner, &QObject::destroyed, this, [this] { delete this; });
  FEditState = esBrowse;
  FCanUpdateGraphic = false;
  FToolInfoLoaded = false;
  ControlsCreated = false;
  FHeightDetail = HEIGHT_DETAIL;
  FLockHideDetail = false;
  FCanShowPropWindow = true;

  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFrameShape(QFrame::NoFrame);
  setGeometry(0, 0, 185, 41);
  PaintBackground(kInactiveColor);

  auto handle = [this](QFrame*& AHandle, const char* AName) {
    AHandle = new QFrame(this);
    AHandle->setObjectName(QString::fromLatin1(AName));
    AHandle->setFrameShape(QFrame::NoFrame);
    // Transparent but for the border ring it draws (eventFilter): its grab
    // zone lies over the picture's edge.
    AHandle->setAutoFillBackground(false);
    // The control's eventFilter paints each handle and takes its mouse events.
    AHandle->installEventFilter(this);
  };
  handle(panTopLeft, "panTopLeft");
  handle(panLeft, "panLeft");
  handle(panBottomLeft, "panBottomLeft");
  handle(panTop, "panTop");
  handle(panBottom, "panBottom");
  handle(panTopRight, "panTopRight");
  handle(panRight, "panRight");
  handle(panRightBottom, "panRightBottom");
  // Gives the handles their resize cursors.
  SetCanBeMoved(true);

  imgPicture = new TPictureBox(this);
  imgPicture->setObjectName(QStringLiteral("imgPicture"));
  imgPicture->setCursor(Qt::PointingHandCursor);
  imgPicture->setMouseTracking(true);
  // Tracking is on so moves with no button pressed reach eventFilter; they open the detail panel.
  imgPicture->installEventFilter(this);

  lblDesc = new QLabel(this);
  lblDesc->setObjectName(QStringLiteral("lblDesc"));
  lblDesc->setTextFormat(Qt::PlainText);
  lblDesc->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblDesc->setFont(CaptionFont(true));
  SetFontColor(lblDesc, FDescriptionColor);
  SetBackgroundColor(lblDesc, FBorderColor);
  lblDesc->setCursor(Qt::PointingHandCursor);
  lblDesc->setMouseTracking(true);
  lblDesc->installEventFilter(this);

  panDetail = new QFrame(this);
  panDetail->setObjectName(QStringLiteral("panDetail"));
  panDetail->setFrameShape(QFrame::NoFrame);
  // Kept hidden and far above the control until ShowDetailLabels places it.
  panDetail->hide();
  panDetail->move(0, -2000);
  SetBackgroundColor(panDetail, FDetColor);
  panDetail->setMouseTracking(true);
  panDetail->installEventFilter(this);

  auto detailLabel = [this](QLabel*& ALabel, const char* AName, const QString& AText, bool ABold, TColor AColor) {
    ALabel = new QLabel(panDetail);
    ALabel->setObjectName(QString::fromLatin1(AName));
    ALabel->setTextFormat(Qt::PlainText);
    ALabel->hide();
    // Labels keep their default width until ShowDetailLabels sets their geometry.
    ALabel->resize(ALabel->width(), kDetailLabelHeight);
    ALabel->setFont(CaptionFont(ABold));
    ALabel->setText(AText);
    SetFontColor(ALabel, AColor);
    ALabel->setMouseTracking(true);
    ALabel->installEventFilter(this);
  };
  detailLabel(lblPlaceTitle, "lblPlaceTitle", RSC_STR_MOVING_1003, true, FTitleCaptionColor);
  detailLabel(lblPlace, "lblPlace", FInfoPlace, false, FValueCaptionColor);
  detailLabel(lblByTitle, "lblByTitle", RSC_STR_MOVING_1004, true, FTitleCaptionColor);
  detailLabel(lblBy, "lblBy", FInfoBy, false, FValueCaptionColor);

  // The grab zones lie over the picture, the caption and the detail panel.
  for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) Handle(TMovingHandle(i))->raise();

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // FAnimDetDelay paces the slide; the interval is switched to FShowDetDelay while the panel rests
  // open.
  Timer->setInterval(FAnimDetDelay);
  connect(Timer, &QTimer::timeout, this, [this] { TimerProc(); });

  // ControlsCreated is still false here, so SetDescription does not cut the text and event() does
  // not lay out again on a change of parent.
  Self_OnResize();
  ControlsCreated = true;
  FNewWidth = FNewHeight = 0;
  SetDefaultColors();
  SetHint();
}

// Stopped first so no tick reaches a control whose members are going.
TMovingImage::~TMovingImage() { Timer->stop(); }

QFrame* TMovingImage::Handle(TMovingHandle AHandle) const {
  switch (AHandle) {
    case mhTopLeft: return panTopLeft;
    case mhLeft: return panLeft;
    case mhBottomLeft: return panBottomLeft;
    case mhTop: return panTop;
    case mhBottom: return panBottom;
    case mhTopRight: return panTopRight;
    case mhRight: return panRight;
    case mhRightBottom: return panRightBottom;
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

QList<TButtonImage*> TMovingImage::ToolButtons() const {
  // Empty until LoadToolInfos has made the buttons.
  if (!FToolInfoLoaded) return {};
  return {FToolEditor, FToolProperty, FToolZoomIn, FToolZoomOut, FToolRealSize, FToolRatio, FToolPrint};
}

// With no owner and no parent there is no window to show a message in; ReportError throws
// EMovingImageError instead.
bool TMovingImage::Windowless() const { return !FOwner && !parentWidget(); }

void TMovingImage::ReportError(const QString& AText, int AKey) {
  if (Windowless()) throw EMovingImageError(AKey, AText);
  ShowTips(TYPE_MSG_ERROR, AText, AKey, false);
}

// Used around every event handler: a std::exception becomes a message instead of leaving the Qt
// event handler.
void TMovingImage::Guarded(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// ====================================================================== layout

void TMovingImage::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const QSize old = size();
  setGeometry(ALeft, ATop, AWidth, AHeight);
  // A hidden widget gets its resize event only when shown; the layout must
  // follow at once (a measuring control is never shown).
  if (old != size()) Self_OnResize();
}

bool TMovingImage::event(QEvent* e) {
  const bool handled = QFrame::event(e);
  // A control placed on a page takes its page look (the cut border, the
  // caption cut to its line) at once.
  if (e->type() == QEvent::ParentChange && ControlsCreated) Self_OnResize();
  return handled;
}

void TMovingImage::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Self_OnResize();
}

// A caption shows for any description or any non-zero date; 0 stands for no date.
bool TMovingImage::CaptionShown() const { return !FInfoDesc.isEmpty() || FInfoDate != 0; }

void TMovingImage::Self_OnResize() {
  // The caption text is refreshed even while the layout is frozen.
  SetDescription();
  // While the detail panel slides, the children keep their geometry.
  if (FreezePictSize) return;
  int W = width(), H = height();
  // The control is never smaller than 20x20; e.g. 15x40 becomes 20x40.
  if (W < 20 || H < 20) {
    W = qMax(W, 20);
    H = qMax(H, 20);
    setGeometry(x(), y(), W, H);
  }
  const bool caption = CaptionShown();
  // Room for the detail panel is kept in the layout only once it is fully open (DetailVisible).
  const movinggeo::TMovingLayout l = movinggeo::Layout(W, H, caption, DetailVisible ? HEIGHT_DETAIL : 0);
  // The grab-zone width depends on the screen's horizontal DPI.
  const auto grab = movinggeo::GrabHandles(W, H, movinggeo::GrabZone(logicalDpiX()));
  for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) Handle(TMovingHandle(i))->setGeometry(grab[i]);
  imgPicture->setGeometry(l.Picture);
  if (caption) {
    lblDesc->setGeometry(l.Desc);
    lblDesc->setVisible(true);
    // The text is cut to the line's new width.
    SetDescription();
  } else {
    lblDesc->setVisible(false);
  }
  // Under the pointer while the panel slides out, the whole control shows,
  // at its new size: a pointer already resting there when the control
  // appeared (the frame chooser opens under it) sends no enter of its own.
  if (parentWidget()) SetWindowRegion(DetailShowing && underMouse() ? rect() : l.InnerRegion);
}

// The mask clips the control: nothing outside the rectangle is drawn or gets mouse events.
void TMovingImage::SetWindowRegion(const QRect& ARect) { setMask(QRegion(ARect)); }

QString TMovingImage::DateText() const {
  // Day numbers count from 30 December 1899; 0 is that day itself.
  return CaptionDateText(QDate(1899, 12, 30).addDays(delphi::Trunc(FInfoDate)));
}

void TMovingImage::SetDescription() {
  // With a parent and built children, the caption is cut to lblDesc's width using the label's own
  // font; otherwise the full text is set.
  QString text = movinggeo::CaptionText(FInfoDesc, FInfoDate != 0 ? DateText() : QString());
  if (parentWidget() && ControlsCreated) {
    const QFontMetrics fm(lblDesc->font());
    text = movinggeo::TruncateCaption(text, lblDesc->width(),
                                      [&fm](const QString& s) { return fm.horizontalAdvance(s); });
  }
  lblDesc->setText(text);
}

void TMovingImage::SetHint() {
  // A picture whose date is not shown has no date line: day 0 would read
  // as 30 December 1899, a date the picture never had.
  FDescHint = RSC_STR_MOVING_1001 + QLatin1Char(' ') + FInfoDesc + kCrLf;
  if (FInfoDate != 0) FDescHint += RSC_STR_MOVING_1002 + QLatin1Char(' ') + DateText() + kCrLf;
  FDescHint += RSC_STR_MOVING_1003 + QLatin1Char(' ') + FInfoPlace + kCrLf + RSC_STR_MOVING_1004 + QLatin1Char(' ') +
               FInfoBy;
  // FDescHint keeps CR LF line breaks; the tooltip copy gets plain newlines.
  QString shown = FDescHint;
  // No tooltip at all while hints are off.
  lblDesc->setToolTip(FShowHint ? QivPlainToolTip(shown.replace(kCrLf, QStringLiteral("\n"))) : QString());
}

void TMovingImage::SetShowHint(bool value) {
  FShowHint = value;
  SetHint();
}

void TMovingImage::SetDesc(const QString& value) {
  FInfoDesc = value;
  // Self_OnResize follows because a caption appearing or going changes the picture box.
  SetDescription();
  Self_OnResize();
  SetHint();
}

void TMovingImage::SetDateFrom(double value) {
  FInfoDate = value;
  SetDescription();
  Self_OnResize();
  SetHint();
}

void TMovingImage::SetInfoPlace(const QString& value) {
  FInfoPlace = value;
  lblPlace->setText(value);
  SetHint();
}

void TMovingImage::SetInfoBy(const QString& value) {
  FInfoBy = value;
  lblBy->setText(value);
  SetHint();
}

// ====================================================================== picture

QString TMovingImage::LoadFailureText(const QString& ATitle, const QString& AFile) const {
  // Title, a blank line, then folder and file name in upper case; e.g. /a/b/c.jpg gives folder
  // /A/B/ and file C.JPG.
  const QFileInfo fi(AFile);
  QString folder = fi.path();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return Typeset(ATitle + QStringLiteral(" :")) + kCrLf + kCrLf + RSC_STR_MOVING_1018 + QLatin1Char(' ') +
         folder.toUpper() + kCrLf + RSC_STR_MOVING_1019 + QLatin1Char(' ') + fi.fileName().toUpper();
}

void TMovingImage::SetPictPath(const QString& value) {
  // An empty path clears the picture and falls back to the empty-picture image, if one is set.
  if (value.isEmpty()) {
    FPictPath.clear();
    ApplyEmptyPicture();
    return;
  }
  // A picture whose row is not yet committed is read from its pending file.
  SetPictPath(value, ReadPictureFile(FileOnDisc(fu_FormatPath(value)), QSize()));
}

void TMovingImage::SetPictPath(const QString& value, const TPictureRead& ARead) {
  if (value.isEmpty()) {
    SetPictPath(value);
    return;
  }
  const QString file = fu_FormatPath(value);
  // A failed read shows an error (or throws when windowless) and leaves the control with no path.
  if (ARead.Picture.isNull()) {
    const QString text = LoadFailureText(RSC_STR_MOVING_1008, file);
    if (Windowless()) {
      FPictPath.clear();
      throw EMovingImageError(0x9000013, text);
    }
    ShowTips(TYPE_MSG_ERROR, text, 0x9000013, false);
    ApplyEmptyPicture();
    FPictPath.clear();
    return;
  }
  // The glyph comes before the prescaled copy, since SetGlyph clears FShown.
  SetGlyph(ARead.Picture, ARead.FullSize);
  FShown = ARead.Shown;
  imgPicture->setVisible(true);
  // The new picture's path is known to the layout and the events that follow.
  FPictPath = value;
  // Sizes the control to the picture and draws it; any further read uses FPictPath.
  SetRealSize();
  PictureLoaded = true;
  panDetail->move(panDetail->x(), kOutOfSightTop);
  MoveOutDetCtls();
}

void TMovingImage::SetEmptyPictPath(const QString& value) {
  FEmptyPictPath = value;
  ApplyEmptyPicture();
}

void TMovingImage::ApplyEmptyPicture() {
  if (FEmptyPictPath.isEmpty()) {
    // With no empty image set, the picture box shows only while a path is set.
    imgPicture->setVisible(!FPictPath.isEmpty());
    return;
  }
  // The empty image never replaces a real picture.
  if (!FPictPath.isEmpty()) return;
  const QString file = fu_FormatPath(FEmptyPictPath);
  try {
    SetGlyph(LoadPictureFile(file));
  } catch (const std::exception&) {
    ReportError(LoadFailureText(RSC_STR_MOVING_1009, file), 0x9000005);
    return;
  }
  imgPicture->setVisible(true);
  // The control takes the empty image's own size.
  SetBounds(x(), y(), FGlyph.width(), FGlyph.height());
}

void TMovingImage::MoveOutDetCtls() { panDetail->move(panDetail->x(), kOutOfSightTop); }

void TMovingImage::SetRealSize() {
  ResetShowDetail();
  // The full picture size is limited to FMaxWidth x FMaxHeight, then grown to the control size for
  // that picture, with or without a caption.
  const QSize picture = movinggeo::FitToMax(FPictureSize, FMaxWidth, FMaxHeight);
  const QSize control = movinggeo::ControlForPicture(picture, CaptionShown());
  SetBounds(x(), y(), control.width(), control.height());
  // HeightBase is the height without the detail panel, which the slide returns to.
  HeightBase = control.height();
  Self_OnResize();
  DoUpdate();
  UpdateGraphic();
}

void TMovingImage::SetZoom(int Zoom) {
  // The panel is closed first, so the zoom scales the height without it.
  HideDetailNow();
  const int w = movinggeo::Zoom(width(), Zoom);
  const int h = movinggeo::Zoom(height(), Zoom);
  HeightBase = h;
  SetBounds(x(), y(), w, h);
  Self_OnResize();
  // The panel goes right under the caption, or under the picture with no caption, inset by kBorder
  // on each side (width - 6).
  const int top = lblDesc->isVisibleTo(this) ? lblDesc->geometry().bottom() + 1 : imgPicture->geometry().bottom() + 1;
  panDetail->setGeometry(kBorder, top, width() - 6, HEIGHT_DETAIL);
  panDetail->setVisible(true);
  DoUpdate();
  UpdateGraphic();
}

void TMovingImage::RespectRatio() {
  HideDetailNow();
  const QSize s = movinggeo::RespectRatio(size(), FPictureSize);
  SetBounds(x(), y(), s.width(), s.height());
  UpdateGraphic();
}

void TMovingImage::SetNewSize() {
  // 0 x 0 means no pending size; the pending size is cleared before it is applied, so each one is
  // applied once.
  if (FNewWidth == 0 && FNewHeight == 0) return;
  const int w = FNewWidth, h = FNewHeight;
  FNewWidth = FNewHeight = 0;
  SetBounds(x(), y(), w, h);
  DoUpdate();
}

void TMovingImage::DoUpdate() {
  if (OnUpdate) OnUpdate(this);
}

// ====================================================================== activation

void TMovingImage::PaintBackground(TColor AColor) { SetBackgroundColor(this, AColor); }

void TMovingImage::ActiveControl() {
  // The tool buttons are made the first time they show: a page would
  // otherwise build seven for each of its pictures before it appears.
  FToolsWanted = true;
  if (OnGetControl) OnGetControl(this);
  FActive = true;
  // The active colour replaces the inactive silver background.
  PaintBackground(FActiveColor);
}

void TMovingImage::LostControl() {
  FActive = false;
  PaintBackground(kInactiveColor);
}

void TMovingImage::LostFocus() {
  ResetShowDetail();
  // Ends every mouse leave: the panel starts closing, the tools hide and the parts show again.
  HideToolButtons();
  ShowCtls();
}

void TMovingImage::ShowCtls() {
  imgPicture->setVisible(true);
  // The panel shows only when place or author has more than spaces.
  if (HavingDetailsData()) panDetail->setVisible(true);
  if (CaptionShown()) lblDesc->setVisible(true);
}

bool TMovingImage::HavingDetailsData() const {
  return !delphi::Trim(FInfoPlace).isEmpty() || !delphi::Trim(FInfoBy).isEmpty();
}

void TMovingImage::SetCanBeMoved(bool value) {
  FCanBeMoved = value;
  // With moving off every handle shows the arrow cursor; Handle_OnMouseUp also refuses to resize.
  auto cursorOf = [value](Qt::CursorShape AShape) { return value ? AShape : Qt::ArrowCursor; };
  panTopLeft->setCursor(cursorOf(Qt::SizeFDiagCursor));
  panRightBottom->setCursor(cursorOf(Qt::SizeFDiagCursor));
  panTopRight->setCursor(cursorOf(Qt::SizeBDiagCursor));
  panBottomLeft->setCursor(cursorOf(Qt::SizeBDiagCursor));
  panTop->setCursor(cursorOf(Qt::SizeVerCursor));
  panBottom->setCursor(cursorOf(Qt::SizeVerCursor));
  panLeft->setCursor(cursorOf(Qt::SizeHorCursor));
  panRight->setCursor(cursorOf(Qt::SizeHorCursor));
}

// ====================================================================== detail panel

void TMovingImage::ShowDetail() {
  // Runs once per hover: FShowDetDone stays set until ResetShowDetail. Nothing happens before
  // FAnimActivated is set, or while place and author are blank.
  if (FShowDetDone || !FAnimActivated || !HavingDetailsData()) return;
  // The side grab zones grow and the bottom ones move down by the panel height less the border, to
  // match the grown control.
  const int grow = HEIGHT_DETAIL - kBorder;
  panLeft->resize(panLeft->width(), panLeft->height() + grow);
  panRight->resize(panRight->width(), panRight->height() + grow);
  panBottom->move(panBottom->x(), panBottom->y() + grow);
  panRightBottom->move(panRightBottom->x(), panRightBottom->y() + grow);
  panBottomLeft->move(panBottomLeft->x(), panBottomLeft->y() + grow);
  // From here the layout is frozen, and each timer tick grows the control until HeightBase +
  // HEIGHT_DETAIL.
  FreezePictSize = true;
  DetailShowing = true;
  HeightBase = height();
  FDetailShowed = true;
  Timer->setInterval(FAnimDetDelay);
  Timer->start();
  FShowDetDone = true;
  ShowDetailLabels();
}

void TMovingImage::ShowDetailLabels() {
  // Nothing is placed before a picture has loaded.
  if (!PictureLoaded) return;
  const int W = width();
  // Titles at LEFT_SPACE and values from x 55, in two rows 14 apart starting at 4.
  lblPlaceTitle->setGeometry(LEFT_SPACE, 4, 50, kDetailLabelHeight);
  lblPlace->setGeometry(55, 4, W - 56, kDetailLabelHeight);
  lblByTitle->setGeometry(LEFT_SPACE, 18, 50, kDetailLabelHeight);
  lblBy->setGeometry(55, 18, W - 56, kDetailLabelHeight);
  for (QLabel* l : {lblPlaceTitle, lblPlace, lblByTitle, lblBy}) {
    l->setVisible(true);
    l->raise();
  }
  const int top = lblDesc->isVisibleTo(this) ? lblDesc->geometry().bottom() + 1 : imgPicture->geometry().bottom() + 1;
  panDetail->setGeometry(kBorder, top, W - 6, HEIGHT_DETAIL);
  panDetail->setVisible(true);
}

void TMovingImage::TimerProc() {
  // Each tick stops the timer and restarts it only when another step is due, so steps never
  // overlap.
  Timer->stop();
  if (!HavingDetailsData()) return;
  try {
    if (FDetailShowed) {
      // Opening grows by kDetailStep without passing the target; e.g. base 200 and target 240 give
      // 209, 218, 227, 236, 240.
      if (height() < HeightBase + HEIGHT_DETAIL) {
        panDetail->setVisible(true);
        SetBounds(x(), y(), width(), qMin(height() + kDetailStep, HeightBase + HEIGHT_DETAIL));
        Timer->start();
      } else {
        // Fully open: the panel joins the layout. With FDetailShow on and hiding not locked, the
        // timer waits FShowDetDelay, and its next tick starts closing, since FDetailShowed is now
        // false.
        FIsShowed = true;
        FDetailShowed = false;
        DetailVisible = true;
        Timer->setInterval(FShowDetDelay);
        FreezePictSize = false;
        Self_OnResize();
        // The panel's lines were laid out while the control was still
        // growing: drawn once more, or a band of what lay there before stays
        // over them.
        panDetail->update();
        if (!FDetailShow) {
          SetNewSize();
        } else if (!FLockHideDetail) {
          Timer->start();
        }
      }
    } else {
      // Closing shrinks by kDetailStep down to HeightBase; with FLockHideDetail set, the timer is
      // not restarted, so no further step follows.
      if (HeightBase < height()) {
        SetBounds(x(), y(), width(), qMax(height() - kDetailStep, HeightBase));
        if (!FLockHideDetail) Timer->start();
      } else {
        FIsShowed = false;
        Timer->stop();
        DetailShowing = false;
        DetailVisible = false;
        FreezePictSize = false;
        panDetail->setVisible(false);
        panDetail->move(panDetail->x(), panDetail->y() + 4);
        Self_OnResize();
        SetNewSize();
      }
      // The slide interval is restored for the next opening.
      Timer->setInterval(FAnimDetDelay);
    }
  } catch (...) {
    // A failing step leaves the panel where it is; the next move retries.
  }
}

void TMovingImage::HideDetail() {
  if (!HavingDetailsData() || FLockHideDetail) return;
  // A panel still sliding out slides back from where it has come: left to
  // its steps it would open fully once the pointer (or the command that
  // took it) had gone, and stay.
  if (DetailShowing && FDetailShowed) {
    FDetailShowed = false;
    FreezePictSize = true;
    Timer->stop();
    Timer->setInterval(FAnimDetDelay);
    Timer->start();
    return;
  }
  // Nothing to close until the panel has finished opening.
  if (!FIsShowed) return;
  FreezePictSize = true;
  Timer->stop();
  // A panel resting open (timer set to the show delay) starts closing after 10 ms instead of the
  // full delay.
  if (Timer->interval() == FShowDetDelay) Timer->setInterval(10);
  Timer->start();
}

// Lets ShowDetail run again on the next hover, then closes the panel.
void TMovingImage::ResetShowDetail() {
  FShowDetDone = false;
  HideDetail();
}

void TMovingImage::HideDetailNow() {
  // A panel still sliding out is closed too: left to its animation it would
  // open fully under whatever window comes next.
  if (!(FIsShowed || DetailShowing) || !HavingDetailsData()) return;
  const QRect before = geometry();
  FreezePictSize = true;
  // Goes straight to the base height with the layout frozen, so no layout runs at the panel
  // height.
  SetBounds(x(), y(), width(), HeightBase);
  FreezePictSize = false;
  // Closed means closed: no closing step left to run and no room kept for
  // the panel in the layout.
  Timer->stop();
  Timer->setInterval(FAnimDetDelay);
  DetailShowing = false;
  DetailVisible = false;
  FDetailShowed = false;
  panDetail->setVisible(false);
  Self_OnResize();
  SetNewSize();
  FIsShowed = false;
  // The page repaints where the panel was, whatever the region the control
  // let through while it was open.
  if (parentWidget()) parentWidget()->update(before);
}

// ====================================================================== colours and drawing

void TMovingImage::SetBorderColor(TColor value) {
  FBorderColor = value;
  // The ring is painted by the handles, so each is asked to repaint; the caption's background
  // takes the same colour.
  for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) Handle(TMovingHandle(i))->update();
  SetBackgroundColor(lblDesc, value);
}

void TMovingImage::SetDescriptionColor(TColor value) {
  FDescriptionColor = value;
  SetFontColor(lblDesc, value);
}

void TMovingImage::SetTitleCaptionColor(TColor value) {
  FTitleCaptionColor = value;
  SetFontColor(lblPlaceTitle, value);
  SetFontColor(lblByTitle, value);
}

void TMovingImage::SetValueCaptionColor(TColor value) {
  FValueCaptionColor = value;
  SetFontColor(lblPlace, value);
  SetFontColor(lblBy, value);
}

void TMovingImage::SetColor(TColor value) {
  FDetColor = value;
  SetBackgroundColor(panDetail, value);
}

void TMovingImage::SetActiveColor(TColor value) {
  FActiveColor = value;
  PaintBackground(value);
}

void TMovingImage::SetDefaultColors() {
  // Custom colours are never overwritten by the defaults.
  if (FPersoColor) return;
  SetBorderColor(wincolor::clWhite);
  SetDescriptionColor(wincolor::clNavy);
  SetColor(wincolor::clWhite);
  SetTitleCaptionColor(wincolor::clNavy);
  SetValueCaptionColor(wincolor::clRed);
}

void TMovingImage::SetEditState(TEditState value) {
  // Redraws only on a real change.
  if (value == FEditState) return;
  FEditState = value;
  UpdateGraphic();
}

void TMovingImage::SetGlyph(const QImage& APicture, const QSize& AFullSize) {
  FGlyph = APicture;
  FShown = QImage();
  // AFullSize is the file's real size when the glyph was read reduced; an empty one means the
  // glyph is the full picture.
  FPictureSize = AFullSize.isEmpty() ? APicture.size() : AFullSize;
}

void TMovingImage::EnsureGlyphCovers(const QSize& AShown) {
  // No re-read without a glyph, with a glyph already at full size, or with no path to read from.
  if (FGlyph.isNull() || FGlyph.size() == FPictureSize || FPictPath.isEmpty()) return;
  const QSize needed = IU_CoverSize(FPictureSize, AShown);
  if (needed.width() <= FGlyph.width() && needed.height() <= FGlyph.height()) return;
  // Shown larger than it was read: read again; a failure keeps what is held.
  const TPictureRead read = ReadPictureFile(FileOnDisc(fu_FormatPath(FPictPath)), AShown);
  if (!read.Picture.isNull()) SetGlyph(read.Picture, read.FullSize);
}

void TMovingImage::UpdateGraphic() {
  // Nothing is drawn until SetCanUpdateGraphic has allowed it.
  if (!FCanUpdateGraphic) return;
  const int w = imgPicture->width(), h = imgPicture->height();
  if (w > 0 && h > 0) EnsureGlyphCovers(QSize(w, h));
  QImage& bmp = imgPicture->Bitmap();
  // A box with no area holds no bitmap.
  if (w <= 0 || h <= 0) {
    bmp = QImage();
  } else {
    // Stretched here rather than by a painter, whose smooth drawing hands
    // its rows to Qt's thread pool and waits for it: behind a page's reads
    // and a busy machine, that wait outlasted the drawing many times over.
    if (!FGlyph.isNull())
      bmp = FShown.size() == QSize(w, h) ? FShown
                                         : IU_BitmapResize(FGlyph, w, h).convertToFormat(QImage::Format_RGB32);
    // The prescaled copy is used at most once; later draws stretch the glyph again.
    FShown = QImage();
    // Without a glyph the box shows the inactive silver.
    if (bmp.isNull()) {
      bmp = QImage(w, h, QImage::Format_RGB32);
      bmp.fill(wincolor::ToQColor(kInactiveColor));
    }
    // The cut state inverts two diagonals across the box, then draws two circles and two crossing
    // lines around its centre.
    if (FEditState == esCut) {
      QPainter p(&bmp);
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      p.setPen(QPen(Qt::white, 1));
      p.drawLine(0, 0, w, h);
      p.drawLine(w, 0, 0, h);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      const int x0 = w / 2 - 30, y0 = h / 2 - 16;
      p.setPen(QPen(Qt::black, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRect(QPoint(x0, y0), QPoint(x0 + 14, y0 + 14)));
      p.drawEllipse(QRect(QPoint(x0, y0 + 17), QPoint(x0 + 14, y0 + 31)));
      p.drawLine(x0 + 15, y0 + 12, x0 + 65, y0 + 23);
      p.drawLine(x0 + 15, y0 + 19, x0 + 65, y0 + 8);
    }
  }
  TPictFrameSetting* frame = nullptr;
  // The frame is looked up by code on every draw; with no frames list it counts as no frame.
  if (!FInfoFrame.isEmpty() && gFramesList) {
    try {
      frame = gFramesList->GetFrameSetting(FInfoFrame);
    } catch (const std::exception& e) {
      // A frame whose picture cannot be read draws as no frame.
      LogAppend(QString::fromUtf8(e.what()));
      frame = nullptr;
    }
  }
  if (frame) {
    if (!bmp.isNull()) UI_SetPictureFrame(bmp, frame);
    // Frame colours are applied unless custom colours are on; with no frame, SetDefaultColors
    // resets them, again unless custom.
    if (!FPersoColor) {
      SetBorderColor(frame->BorderColor);
      SetDescriptionColor(frame->DescriptionColor);
      SetColor(frame->DropColor);
      SetTitleCaptionColor(frame->CaptionTitleColor);
      SetValueCaptionColor(frame->CaptionValueColor);
    }
  } else {
    SetDefaultColors();
  }
  imgPicture->update();
}

// ====================================================================== mouse

void TMovingImage::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  Guarded([this] { OnMouseEnter(); });
}

void TMovingImage::leaveEvent(QEvent* e) {
  QFrame::leaveEvent(e);
  Guarded([this] { OnMouseLeave(); });
}

void TMovingImage::OnMouseEnter() {
  // The whole control, and not a pixel more: a mask reaching past the
  // control's rectangle leaves a blank band on the page when it moves.
  if (parentWidget()) SetWindowRegion(rect());
  if (FCanBeMoved) ShowToolButtons();
}

void TMovingImage::OnMouseLeave() {
  // On leave the mask shrinks back to the inner region of a layout with no caption and no panel.
  if (parentWidget()) SetWindowRegion(movinggeo::Layout(width(), height(), false, 0).InnerRegion);
  LostFocus();
}

bool TMovingImage::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // Handle paints are taken over entirely: each draws its part of the ring and nothing else.
  if (t == QEvent::Paint) {
    for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) {
      if (watched == Handle(TMovingHandle(i))) {
        PaintBorderRing(Handle(TMovingHandle(i)), size(), FBorderColor);
        return true;
      }
    }
  }
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove &&
      t != QEvent::MouseButtonDblClick)
    return QFrame::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  for (int i = 0; i < MOVING_HANDLE_COUNT; ++i) {
    if (watched == Handle(TMovingHandle(i))) {
      // A left press records where in the handle it was grabbed; the resize is applied only on
      // release.
      if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        Xdn = me->position().toPoint().x();
        Ydn = me->position().toPoint().y();
      }
      if (t == QEvent::MouseButtonRelease) Guarded([&] { Handle_OnMouseUp(TMovingHandle(i), me); });
      // Every mouse event on a handle is consumed, presses and moves included.
      return true;
    }
  }
  const bool picture = watched == imgPicture;
  const bool caption = watched == lblDesc;
  if (picture || caption) {
    switch (t) {
      case QEvent::MouseButtonPress:
        Guarded([&] { picture ? imgPicture_OnMouseDown(me) : lblDesc_OnMouseDown(me); });
        return true;
      case QEvent::MouseButtonRelease:
        Guarded([&] {
          imgPicture_OnMouseUp(watched, me);
          // A click is a left release that is still inside the widget that had the press.
          if (me->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(me->position().toPoint()))
            Controls_OnClick();
        });
        return true;
      case QEvent::MouseButtonDblClick:
        Guarded([&] { imgPicture_DblClick(); });
        return true;
      case QEvent::MouseMove:
        Guarded([&] { Controls_OnMouseMove(watched, me); });
        return true;
      default:
        break;
    }
  }
  // Moves over the panel and its labels also reach Controls_OnMouseMove, which may close the
  // panel.
  if (t == QEvent::MouseMove &&
      (watched == panDetail || watched == lblPlaceTitle || watched == lblPlace || watched == lblByTitle ||
       watched == lblBy)) {
    Guarded([&] { Controls_OnMouseMove(watched, me); });
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TMovingImage::imgPicture_OnMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // The picture position is shifted by kBorder for OnMouseDown; the caption's is also shifted by
  // the picture height.
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), pos.x() + kBorder, pos.y() + kBorder);
  FDownCursor = QCursor::pos();
  Xdn = pos.x();
  Ydn = pos.y();
  ActiveControl();
  // Only a bare right button, with no other button or modifier, opens the menu, or else the
  // properties window.
  if (e->button() == Qt::RightButton && e->modifiers() == Qt::NoModifier && e->buttons() == Qt::RightButton) {
    if (FPopupMenu)
      FPopupMenu->popup(FDownCursor);
    else if (FCanShowPropWindow)
      SetImgProp();
  }
}

void TMovingImage::lblDesc_OnMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseDown)
    OnMouseDown(this, e->button(), e->modifiers(), pos.x() + kBorder, pos.y() + imgPicture->height() + kBorder);
  Xdn = pos.x();
  Ydn = pos.y();
  ActiveControl();
}

void TMovingImage::Controls_OnMouseMove(QObject* ASender, QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseMove) {
    if (ASender == imgPicture)
      OnMouseMove(this, e->buttons(), e->modifiers(), pos.x() + kBorder, pos.y() + kBorder);
    else if (ASender == lblDesc)
      OnMouseMove(this, e->buttons(), e->modifiers(), pos.x() + kBorder, pos.y() + imgPicture->height() + kBorder);
  }
  // Every move raises the control above its siblings and reports OnLostFocus.
  raise();
  if (OnLostFocus) OnLostFocus(this);
  const bool animating = Timer->isActive();
  // Moving over a picture with a path opens the panel unless a tick is pending; moving over the
  // caption or the panel labels while it is open starts closing it.
  if (!animating && ASender == imgPicture && !FPictPath.isEmpty()) {
    ShowDetail();
  } else if (FIsShowed && (ASender == lblDesc || ASender == lblPlaceTitle || ASender == lblPlace ||
                           ASender == lblByTitle || ASender == lblBy)) {
    ResetShowDetail();
  }
  if (e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier && FCanBeMoved &&
      (ASender == imgPicture || ASender == lblDesc)) {
    HideToolButtons();
    // Dragging keeps the point grabbed at press (Xdn, Ydn) under the pointer: the control moves by
    // the pointer's distance from it.
    move(pos.x() + x() - Xdn, pos.y() + y() - Ydn);
    if (OnAfterMouseMove) OnAfterMouseMove(this);
  } else {
    ShowCtls();
    if (FCanBeMoved) ShowToolButtons();
  }
}

void TMovingImage::imgPicture_OnMouseUp(QObject* ASender, QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseUp) {
    const int dy = ASender == lblDesc ? imgPicture->height() + kBorder : kBorder;
    OnMouseUp(this, e->button(), e->modifiers(), pos.x() + kBorder, pos.y() + dy);
  }
  ShowCtls();
}

void TMovingImage::Controls_OnClick() {
  if (OnClick) OnClick(this);
}

void TMovingImage::imgPicture_DblClick() {
  if (OnDblClick) OnDblClick(this);
  // A double click also opens the properties window when allowed.
  if (FCanShowPropWindow) SetImgProp();
}

void TMovingImage::Handle_OnMouseUp(TMovingHandle AHandle, QMouseEvent* e) {
  if (!FCanBeMoved) return;
  MoveOutDetCtls();
  // The side follows the pointer from where it was grabbed (Xdn, Ydn, in the
  // handle), wherever in the grab zone that was.
  const QPoint pos = e->position().toPoint();
  const QRect r = movinggeo::ResizeByHandle(AHandle, geometry(), pos.x() - Xdn, pos.y() - Ydn);
  // While the panel shows, the base height follows the resize, so closing returns to the new size.
  const int dh = r.height() - height();
  SetBounds(r.x(), r.y(), r.width(), r.height());
  if (DetailShowing) HeightBase += dh;
  UpdateGraphic();
}

// ====================================================================== files

QString TMovingImage::ImagesFolder() const {
  // Path, images folder and a trailing slash, passed through fu_FormatPath.
  return fu_FormatPath(FPath + QLatin1Char('/') + FImagesDir + QLatin1Char('/'));
}

QString TMovingImage::StoredFile() const {
  // Only a bare file name is looked up in the images folder; a name with a path gives an empty
  // string.
  if (!IsBareFileName(FPictureName)) return QString();
  return ImagesFolder() + FPictureName;
}

namespace {
// The name of an imported picture: the date-time as a day number in the
// locale's notation, then a counter while that name is taken.
QString ImportName(int ACounter) {
  // e.g. a day number 100.5 in a comma locale gives 100,5.jpg, then 100,51.jpg while that name is
  // taken.
  QString n = delphi::FloatToStr(delphi::DateTimeToDouble(seams::Clock().Now()));
  n.replace(QLatin1Char('.'), QLocale().decimalPoint());
  if (ACounter > 0) n += QString::number(ACounter);
  return n + QStringLiteral(".jpg");
}
}  // namespace

void TMovingImage::SetImportPicture(const QString& AFileName, const QImage& APicture, const QSize& AOriginalSize) {
  FImportPictureFile = AFileName;
  // Kept as 24-bit BGR so LoadPicture can use it without converting.
  FImportPicture = APicture.format() == QImage::Format_BGR888 ? APicture
                                                               : APicture.convertToFormat(QImage::Format_BGR888);
  FImportPictureSize = AOriginalSize;
}

bool TMovingImage::LoadPicture(const QString& AFileName, bool AUserGUID) {
  DoUpdate();
  // The name before the import, whose file may be removed once the new one is stored.
  const QString previousName = FPictureName;
  bool result = false;
  try {
    ResetShowDetail();
    if (!AFileName.isEmpty()) {
      FSourceFile = AFileName;
    } else {
      // With no file name the user chooses; the first choice is imported now and the rest are kept
      // in FFilesToImport.
      const QStringList chosen =
          seams::Ui().GetOpenFileNames(parentWidget(), QString(), FCurrentDir, DialogFilter());
      if (chosen.isEmpty()) {
        if (AUserGUID) DoUpdate();
        // A cancelled dialog returns false and leaves the picture as it was.
        return false;
      }
      FSourceFile = chosen.first();
      FFilesToImport = chosen.mid(1);
    }
    const QString folder = ImagesFolder();
    QString newName = ImportName(0);
    // A name is taken as well while its file waits for its row.
    auto taken = [&folder](const QString& AName) {
      return QFileInfo::exists(folder + AName) || QFileInfo::exists(folder + AName + PV_PENDING_SUFFIX);
    };
    // Counters 1, 2, ... are tried until neither the name nor its pending file exists.
    for (int counter = 1; taken(newName); ++counter) newName = ImportName(counter);
    FCurrentDir = fu_GetFilePath(FSourceFile);

    if (!QFileInfo(FSourceFile).isFile()) {
      ReportError(RSC_STR_MOVING_1006, 0x9000006);
    } else {
      const QString ext = UpperExt(FSourceFile);
      const bool bitmapSource = ext == QLatin1String(".BMP");
      if (bitmapSource || IsJpegExt(ext)) {
        QImage picture;
        bool decoded = true;
        try {
          const QString source = fu_FormatPath(FSourceFile);
          // A picture handed over by SetImportPicture for this same JPEG file is used instead of
          // decoding it again.
          if (!FImportPicture.isNull() && FImportPictureFile == FSourceFile && !bitmapSource) {
            picture = FImportPicture;
            FImportOriginalSize = FImportPictureSize;
          } else if (FImportMaxResolution > 0 && !bitmapSource) {
            picture = IU_JpegFileDecodeReduced(source, FImportMaxResolution, &FImportOriginalSize);
            if (picture.format() != QImage::Format_BGR888) picture = picture.convertToFormat(QImage::Format_BGR888);
          } else {
            // Shown pictures keep what can be read of a damaged file; a
            // picture taken in must be whole.
            picture = bitmapSource ? LoadPictureFile(source)
                                   : jpegcodec::DecodeFile(source, jpegcodec::TJpegDamage::Refuse);
            if (picture.format() != QImage::Format_BGR888) picture = picture.convertToFormat(QImage::Format_BGR888);
            FImportOriginalSize = picture.size();
          }
          if (!bitmapSource) {
            // A camera held upright stores its picture on its side and says
            // so in EXIF; the stored copy carries no EXIF, so it is turned
            // here, and everything that shows it later sees it upright. The
            // reduction is the same for both sides, so turning the reduced
            // decode gives what turning the full picture first would.
            const int orientation = dEXIF::ExifOrientation(source);
            // EXIF orientations 5 to 8 swap width and height, so the recorded original size is
            // swapped to match.
            if (orientation >= 5) FImportOriginalSize.transpose();
            picture = IU_ExifOrient(picture, orientation);
          }
          if (OnImportImage) OnImportImage(this, picture);
        } catch (const std::exception& e) {
          // Without an OnImportError handler a decode failure propagates; with one, the handler is
          // told and nothing is stored.
          if (!OnImportError) throw;
          decoded = false;
          OnImportError(this, QString::fromUtf8(e.what()), FSourceFile);
        }
        if (decoded) {
          // The file takes its name once the row that names it is committed.
          const QString target = folder + newName + PV_PENDING_SUFFIX;
          bool written = true;
          try {
            // Its pending name already keeps a half-written file from being
            // taken for a picture: written in place, synced with its folder
            // before the row that names it can be committed.
            seams::Files().WriteNewFile(target, jpegcodec::EncodeStored(picture));
          } catch (const EFileWriteError&) {
            // The folder refused the file (a full disc): the import tells it
            // once for all its files and stops.
            throw;
          } catch (const std::exception& e) {
            written = false;
            LogAppend(QString::fromUtf8(e.what()));
            // Other write failures are logged and shown, and this file's import ends with false.
            ReportError(RSC_STR_MOVING_1005, bitmapSource ? 0x9000030 : 0x9000007);
          }
          if (written) {
            // Recorded as pending until its row is committed.
            FPictureName = newName;
            AddPendingImage(newName);
            // Owner read and write; group and others read only.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
            // Shown from memory: what was just encoded into the file is this
            // picture, and reading the file back would decode it a second
            // time while the user waits.
            if (picture.format() != QImage::Format_BGR888) picture = picture.convertToFormat(QImage::Format_BGR888);
            // Shown from the picture in memory, with no prescaled copy.
            SetPictPath(folder + newName, TPictureRead{picture, picture.size(), QString()});
            FPictureID = 0;
            result = true;
            // The old file is removed only when it was a bare name; OnChangeImage can veto by
            // clearing canDelete.
            if (!previousName.isEmpty() && IsBareFileName(previousName)) {
              const QString oldFile = folder + previousName;
              bool canDelete = true;
              if (OnChangeImage) OnChangeImage(this, oldFile, canDelete);
              // The old picture may still wait for its row.
              if (canDelete) QFile::remove(FileOnDisc(oldFile));
            }
          }
        }
      }
    }
  } catch (...) {
    // The handed-over picture is dropped on failure too, before the exception continues.
    FImportPicture = QImage();
    FImportPictureFile.clear();
    if (AUserGUID) DoUpdate();
    throw;
  }
  FImportPicture = QImage();
  FImportPictureFile.clear();
  if (AUserGUID) {
    DoUpdate();
    // The pointer moves queued while the dialog was open are stale.
    QCoreApplication::removePostedEvents(this, QEvent::MouseMove);
  }
  return result;
}

QStringList TMovingImage::GetFilesSelection() {
  return seams::Ui().GetOpenFileNames(parentWidget(), QString(), FCurrentDir, DialogFilter());
}

bool TMovingImage::SetPictureName(const QString& Value) {
  QImage picture;
  try {
    // A name with a path is refused like a missing file.
    if (!IsBareFileName(Value)) throw std::runtime_error("not a file of the images folder");
    picture = LoadPictureFile(ImagesFolder() + Value);
  } catch (const std::exception&) {
    ReportError(RSC_STR_MOVING_1020, 0x900001C);
    return false;
  }
  SetGlyph(picture);
  FPictureName = Value;
  // The new name replaces the file part of FPictPath, keeping its folder.
  FPictPath = fu_FormatPath(fu_GetFilePath(FPictPath) + QLatin1Char('/') + Value);
  FPictureID = 0;
  return true;
}

void TMovingImage::ReloadPicture() {
  // Read again from disc, from the pending file while its row is not committed.
  SetGlyph(LoadPictureFile(FileOnDisc(fu_FormatPath(FPictPath))));
  UpdateGraphic();
}

void TMovingImage::TransformStoredFile(const std::function<QImage(const QImage&)>& ATransform) {
  // A picture whose row is not yet committed is turned in its pending file.
  const QString file = FileOnDisc(fu_FormatPath(FPictPath));
  // The format is chosen from FPictPath's extension.
  const bool jpeg = IsJpegExt(UpperExt(fu_FormatPath(FPictPath)));
  QImage source;
  if (jpeg) {
    source = jpegcodec::DecodeFile(file);
  } else {
    if (!source.load(file)) throw std::runtime_error(("Bitmap image is not valid: " + file).toStdString());
    source = source.convertToFormat(QImage::Format_BGR888);
  }
  // The transform gets the whole stored picture, and its result is written back in the same
  // format.
  const QImage result = ATransform(source);
  QByteArray data;
  if (jpeg) {
    data = jpegcodec::EncodeStored(result);
  } else {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!result.save(&buffer, "BMP")) throw std::runtime_error(("Cannot encode " + file).toStdString());
  }
  // The new content replaces the file only once it is completely written,
  // so a failed write leaves the picture as it was.
  seams::Files().WriteFileAtomic(file, data);
  // The glyph becomes the new full picture.
  SetGlyph(result);
}

void TMovingImage::FlipReverse(bool pFlip, bool pReverse) {
  TWaitCursor wait;
  DoUpdate();
  TransformStoredFile([&](const QImage& b) { return FlipReverseScanLine(pFlip, pReverse, b); });
  HideDetail();
  SetNewSize();
  UpdateGraphic();
}

void TMovingImage::Rotate(int pAngle) {
  TWaitCursor wait;
  DoUpdate();
  TransformStoredFile([&](const QImage& b) { return RotateScanline90(pAngle, b); });
  // A quarter turn swaps the sides; while the panel shows, its height is taken off the new width.
  int newWidth = height();
  const int newHeight = width();
  if (DetailVisible && FIsShowed && pAngle % 180 != 0) {
    newWidth -= HEIGHT_DETAIL;
    HeightBase = newHeight + HEIGHT_DETAIL;
  }
  // A pending size, applied at once by SetNewSize below.
  FNewWidth = newWidth;
  FNewHeight = newHeight;
  HideDetail();
  SetNewSize();
  UpdateGraphic();
}

bool TMovingImage::MakeCopy(TMovingImage*& obj) {
  try {
    // Owned by the same parent widget, so it is deleted when that parent is destroyed.
    auto* c = new TMovingImage(parentWidget());
    c->SetShowHint(FShowHint);
    c->SetCaption(FCaption);
    c->SetPictPath(FPictPath);
    c->SetPictureID(0);
    c->StorePictureName(FPictureName);
    c->SetDesc(FInfoDesc);
    c->SetEmptyPictPath(FEmptyPictPath);
    c->SetDateFrom(FInfoDate);
    c->SetInfoPlace(FInfoPlace);
    c->SetInfoBy(FInfoBy);
    c->SetAnimDetailDelay(FAnimDetDelay);
    c->SetShowDetailDelay(FShowDetDelay);
    c->SetEnabledShowDetail(FDetailShow);
    c->SetColor(FDetColor);
    c->SetActiveColor(FActiveColor);
    c->SetImagesDir(FImagesDir);
    c->SetPath(FPath);
    c->SetInfoComment(FInfoComment);
    c->SetInfoFrame(FInfoFrame);
    // Only the mouse-up, get-control and lost-focus callbacks are copied.
    c->OnMouseUp = OnMouseUp;
    c->OnGetControl = OnGetControl;
    c->OnLostFocus = OnLostFocus;
    c->SetPopupMenu(FPopupMenu);
    c->SetShowHint(FShowHint);
    c->SetHeight(height());
    c->SetWidth(width());
    c->SetLeft(x());
    c->SetTop(y());
    c->SetTagKey(FTagKey);
    c->SetBorderColor(FBorderColor);
    c->SetDescriptionColor(FDescriptionColor);
    c->SetTitleCaptionColor(FTitleCaptionColor);
    c->SetValueCaptionColor(FValueCaptionColor);
    c->SetPersoColor(FPersoColor);
    obj = c;
    return true;
  } catch (const std::exception& e) {
    // A failure is logged and answered with false and a null obj.
    LogAppend(QString::fromUtf8(e.what()));
    obj = nullptr;
    return false;
  }
}

// ====================================================================== properties dialog

void TMovingImage::SetPictPropertiesRunner(TPictPropertiesRunner ARunner) { PropertiesRunner() = std::move(ARunner); }


void TMovingImage::SetInformations(TPictPropData& pDlg) {
  const QString file = StoredFile();
  // The physical size is FPictureSize, the full picture, even when the glyph was read reduced.
  pDlg.Information1 = RSC_STR_MOVING_1012 + QLatin1Char(' ') + QString::number(FPictureSize.width()) +
                      QStringLiteral(" x ") + QString::number(FPictureSize.height()) + QLatin1Char(' ') +
                      RSC_STR_MOVING_1014;
  pDlg.Information3 = RSC_STR_MOVING_1016 + QLatin1Char(' ') + fu_GetSizeToStr(fu_GetFileSize(file));
  pDlg.Information4 = RSC_STR_MOVING_1015;
  // With no stored file the date is left empty.
  const QDateTime modified = file.isEmpty() ? QDateTime() : fu_GetModifiedFileTime(file);
  pDlg.Information5 = RSC_STR_MOVING_1017 + QLatin1Char(' ') +
                      (modified.isValid() ? modified.toString(QStringLiteral("dd-MM-yyyy")) : QString());
}

bool TMovingImage::SetImgProp() {
  ActiveControl();
  const TPictPropertiesRunner& runner = PropertiesRunner();
  // Without a runner no dialog opens and the answer is false.
  if (!runner) return false;
  bool result = false;
  try {
    TPictPropData d;
    QString backWidth, backHeight;
    {
      TWaitCursor wait;
      d.ImageFileName = FPictPath;
      d.TagKey = FTagKey;
      d.PersoColor = FPersoColor;
      d.BorderColor = FBorderColor;
      d.DescColor = FDescriptionColor;
      d.DropColor = FDetColor;
      d.TitleColor = FTitleCaptionColor;
      d.ValueColor = FValueCaptionColor;
      // Closed first, so the picture box sizes read below are those without the panel.
      HideDetailNow();
      d.Desc = FInfoDesc;
      d.Place = FInfoPlace;
      d.By = FInfoBy;
      d.Comment = FInfoComment;
      d.Date = FInfoDate;
      // A zero date means no date, so the box starts unchecked.
      d.DateChecked = FInfoDate != 0;
      // The frame entry is the frames-list index plus one, with 0 for no frame.
      d.FrameIndex = (gFramesList ? gFramesList->GetFrameIndex(FInfoFrame) : -1) + 1;
      d.SaveEnabled = FCanBeEdited;
      d.WidthText = QString::number(imgPicture->width());
      d.HeightText = QString::number(imgPicture->height());
      backWidth = d.WidthText;
      backHeight = d.HeightText;
      SetInformations(d);
      // With /DEBUG the dialog caption shows the control's coordinates.
      if (IsAppParam(QStringLiteral("/DEBUG")))
        d.Caption = QStringLiteral("(x1,y1=%1,%2) (x2,y2=%3,%4) (w,h=%5,%6)")
                        .arg(x())
                        .arg(y())
                        .arg(x() + width())
                        .arg(y() + height())
                        .arg(width())
                        .arg(height());
    }
    if (runner(this, d) == mrOk) {
      result = true;
      HideDetailNow();
      FInfoDesc = d.Desc;
      FInfoDate = d.Date;
      FInfoPlace = d.Place;
      FInfoBy = d.By;
      FInfoComment = d.Comment;
      FInfoFrame = d.FrameIndex > 0 && gFramesList ? gFramesList->GetFrameCode(d.FrameIndex - 1) : QString();
      SetPersoColor(d.PersoColor);
      SetBorderColor(d.BorderColor);
      SetDescriptionColor(d.DescColor);
      SetColor(d.DropColor);
      SetTitleCaptionColor(d.TitleColor);
      SetValueCaptionColor(d.ValueColor);
      // A size below 10 pixels or no number at all is never applied.
      constexpr int kMinimumSize = 10;
      bool ok = false;
      // A size is applied only when the user changed it; the control adds 6 pixels of border, and
      // the caption height to a height, e.g. 300 wide gives SetWidth(306).
      if (d.WidthText != backWidth) {
        const int w = d.WidthText.trimmed().toInt(&ok);
        if (ok && w >= kMinimumSize) SetWidth(w + 6);
      }
      if (d.HeightText != backHeight) {
        const int h = d.HeightText.trimmed().toInt(&ok);
        if (ok && h >= kMinimumSize) SetHeight(h + (lblDesc->isVisibleTo(this) ? lblDesc->height() : 0) + 6);
      }
      SetDesc(d.Desc);
      // An unchecked date is stored as 0.
      SetDateFrom(d.DateChecked ? d.Date : 0);
      SetInfoPlace(d.Place);
      SetInfoBy(d.By);
      UpdateGraphic();
    }
  } catch (...) {
    // DoUpdate runs on both the failing and the normal exit.
    DoUpdate();
    throw;
  }
  DoUpdate();
  return result;
}

// ====================================================================== tool buttons

void TMovingImage::LoadToolInfos() {
  if (FToolInfoLoaded) return;
  // Seven buttons, each asking OnToolInfo for its glyph and reporting clicks and hints through
  // DoToolClick and DoToolHint.
  auto make = [this](TButtonImage*& AButton, TGlyphImageType AType, const char* AName) {
    AButton = TButtonImage::NewToolButton(
        this, AType, AName, BUTTON_SIZE_MOVING,
        [this](QImage& g, TGlyphImageType t, QString& h) {
          if (OnToolInfo) OnToolInfo(this, g, t, h);
        },
        [this](TButtonImage* b) { DoToolClick(b); }, [this](TButtonImage* b, TGlyphImageType t) { DoToolHint(b, t); });
    // The glyphs stay readable over any picture and active colour.
    SetBackgroundColor(AButton, wincolor::clWhite);
  };
  make(FToolEditor, gimImageEditor, "FToolEditor");
  make(FToolProperty, gimImageProperty, "FToolProperty");
  make(FToolZoomIn, gimZoomIn, "FToolZoomIn");
  make(FToolZoomOut, gimZoomOut, "FToolZoomOut");
  make(FToolRealSize, gimRealSize, "FToolRealSize");
  make(FToolRatio, gimRatio, "FToolRatio");
  make(FToolPrint, gimImagePrint, "FToolPrint");
  FToolInfoLoaded = true;
}

void TMovingImage::ShowToolButtons() {
  // The buttons are made on the first show after ActiveControl has asked for them.
  if (FToolsWanted) LoadToolInfos();
  if (!FToolInfoLoaded) return;
  const QList<TButtonImage*> order = {FToolProperty, FToolEditor, FToolZoomIn, FToolZoomOut,
                                      FToolRealSize, FToolRatio,  FToolPrint};
  QList<QSize> sizes;
  for (TButtonImage* b : order) sizes << b->size();
  // Positions come from the buttons' sizes and the control's width, in the order above.
  const QList<QPoint> at = movinggeo::ToolButtonPositions(sizes, width());
  for (int i = 0; i < order.size(); ++i) {
    order[i]->move(at[i]);
    order[i]->show();
    order[i]->raise();
  }
}

void TMovingImage::HideToolButtons() {
  if (!FToolInfoLoaded) return;
  for (TButtonImage* b : ToolButtons()) b->hide();
}

void TMovingImage::DoToolClick(TButtonImage* Sender) {
  // Clicks on a hidden button are ignored.
  if (OnToolAction && Sender && !Sender->isHidden()) OnToolAction(this, Sender->GlyphType());
}

void TMovingImage::DoToolHint(TButtonImage* Sender, TGlyphImageType ActionType) {
  if (OnToolHint) OnToolHint(this, ActionType);
}
