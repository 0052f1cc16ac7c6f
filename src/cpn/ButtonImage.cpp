/*
 * Draws a picture tile: a raised frame holding a TImageEx that stretches its picture over its own
 * geometry, an optional white card, red hover bars, caption labels and, made on the first hover
 * that wants them, tool buttons that are tiles themselves. Setting a picture leads to
 * SetBtnImgPos, which hides every caption, places picture and card by tilegeo's fit for the view
 * mode and lets SetCaptions show the lines that mode uses and set the tooltip. Presses and
 * releases on the tile and, through eventFilter, on its picture, card, separator and album and
 * page lines meet in TileMouseDown and TileMouseUp. Event work runs inside Guarded, which shows a
 * thrown std::exception as a message.
 */
#include "cpn/ButtonImage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "cpn/ButtonImageGeometry.h"
#include "platform/ProgramLocale.h"
#include "lib/lan/QivControls.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

namespace {

// Width and height of a new tile before its owner sizes it.
constexpr int kTileSize = 125;
constexpr TColor kHotColor = 0x0000FF;   // red
constexpr TColor kLineColor = 0x595959;  // the page and album lines
// Colour of the text line in detailed view, set by SetBtnImgPos after HideLabels has reset it to
// black.
constexpr TColor kDetailedText = 0x800000;
// Titles of the hint lines.
constexpr int kHintAlbum = 919;     // dict: 919
constexpr int kHintPage = 920;      // dict: 920
constexpr int kHintText = 231;      // dict: 231
constexpr int kHintDate = 232;      // dict: 232
constexpr int kHintPlace = 233;     // dict: 233
constexpr int kHintBy = 234;        // dict: 234
constexpr int kHintComment = 1276;  // dict: 1276
// Breaks between hint lines; SetShowHint turns each into a plain newline for the tooltip.
const QString kCrLf = QStringLiteral("\r\n");

// "Arial" 8 and 7 of the design at the pixel heights they have on a 96-dpi
// screen, so that the caption lines keep their height on any screen.
QFont CaptionFont(int APixelSize, bool ABold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(APixelSize);
  f.setBold(ABold);
  return f;
}

// The colour goes through the palette's WindowText role, which QLabel paints its text with;
// WidgetFontColor reads it back from the same role.
void SetWidgetFontColor(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, wincolor::ToQColor(c));
  w->setPalette(p);
}

TColor WidgetFontColor(const QWidget* w) { return wincolor::FromQColor(w->palette().color(QPalette::WindowText)); }

// Every shape is filled in its pen's colour, so a bar or card shows as a solid block, and starts
// hidden until the layout shows it.
TqivShape_Lan* NewShape(QWidget* AParent, TColor AColor, int APenWidth) {
  auto* s = new TqivShape_Lan(AParent);
  s->SetPenColor(AColor);
  s->SetPenWidth(APenWidth);
  s->SetPenStyle(Qt::SolidLine);
  s->SetBrushColor(AColor);
  s->SetBrushStyle(Qt::SolidPattern);
  s->hide();
  return s;
}

// Only the three button events are handled by eventFilter; moves and everything else pass through.
bool IsMouseEvent(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

}  // namespace

// ====================================================================== TImageEx

TImageEx::TImageEx(QWidget* parent) : QWidget(parent) {}

// The picture is scaled only when painted, so a resize needs no new image.
void TImageEx::SetPicture(const QImage& APicture) {
  FPicture = APicture;
  update();
}

void TImageEx::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Draws over the whole widget rectangle: the picture's proportions are kept only by the geometry
  // TButtonImage gives this widget.
  p.drawImage(rect(), FPicture);
}

void TImageEx::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TImageEx::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (OnMouseLeave) OnMouseLeave(this);
}

// ====================================================================== TActiveLabel

TActiveLabel::TActiveLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

// While hot the label shows red, so the colour to report is the one saved in FBackColor.
TColor TActiveLabel::FontColor() const { return FHot ? FBackColor : WidgetFontColor(this); }

void TActiveLabel::SetFontColor(TColor AColor) {
  // Under the pointer the label stays red; the colour waits for the pointer to leave.
  if (FHot)
    FBackColor = AColor;
  else
    SetWidgetFontColor(this, AColor);
}

// FHot keeps a second enter without a leave from saving the red as the colour to restore.
void TActiveLabel::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  if (!FHot) {
    FBackColor = WidgetFontColor(this);
    FHot = true;
    SetWidgetFontColor(this, kHotColor);
  }
  if (OnMouseEnter) OnMouseEnter(this);
}

void TActiveLabel::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  if (FHot) {
    FHot = false;
    SetWidgetFontColor(this, FBackColor);
  }
  if (OnMouseLeave) OnMouseLeave(this);
}

// Only a left press arms the click; accepting keeps the press from reaching the tile behind.
void TActiveLabel::mousePressEvent(QMouseEvent* e) {
  FPressed = e->button() == Qt::LeftButton;
  e->accept();
}

void TActiveLabel::mouseReleaseEvent(QMouseEvent* e) {
  // A click needs a left press and a left release inside the label, so dragging off the label
  // cancels it.
  const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  FPressed = false;
  e->accept();
  if (!click || !OnActiveClick) return;
  // An exception from the handler is shown as a message instead of leaving the event handler.
  try {
    OnActiveClick(this);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

// ====================================================================== TButtonImage

TButtonImage::TButtonImage(QWidget* parent) : QFrame(parent) {
  // Four red bars, 2 pixels wide, frame the picture on hover; DoImageMouseEnter places them.
  FImgShpLeft = NewShape(this, kHotColor, 2);
  FImgShpTop = NewShape(this, kHotColor, 2);
  FImgShpRight = NewShape(this, kHotColor, 2);
  FImgShpBottom = NewShape(this, kHotColor, 2);
  for (QWidget* w : HoverBars()) w->setObjectName(QStringLiteral("FImgShp"));

  FPolaroidShape = NewShape(this, wincolor::clWhite, 1);
  FPolaroidShape->setObjectName(QStringLiteral("FPolaroidShape"));
  // The card, the picture, the separator and the album and page lines pass their mouse button
  // events to this tile through eventFilter.
  FPolaroidShape->installEventFilter(this);

  FButtonImage = new TImageEx(this);
  FButtonImage->setObjectName(QStringLiteral("FButtonImage"));
  FButtonImage->installEventFilter(this);
  // Entering or leaving the picture runs through Guarded like the tile's own pointer events.
  FButtonImage->OnMouseEnter = [this](TImageEx*) { Guarded([this] { DoImageMouseEnter(); }); };
  FButtonImage->OnMouseLeave = [this](TImageEx*) { Guarded([this] { DoImageMouseLeave(); }); };

  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  resize(kTileSize, kTileSize);
  // The picture fills the frame's inside until SetBtnImgPos fits it.
  FButtonImage->setGeometry(contentsRect());

  auto lineLabel = [this](const char* AName) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(AName));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // Album and page lines: 9-pixel font, grey, hidden until detailed view shows them.
    l->setFont(CaptionFont(9, false));
    // The album line ends on the tile's frame: its letters start at the top
    // of the line so that their descenders stay inside.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetWidgetFontColor(l, kLineColor);
    l->installEventFilter(this);
    l->hide();
    return l;
  };
  FLabelAlbum = lineLabel("FLabelAlbum");
  FLabelPage = lineLabel("FLabelPage");

  auto activeLabel = [this](const char* AName, bool ABold) {
    auto* l = new TActiveLabel(this);
    l->setObjectName(QString::fromLatin1(AName));
    l->setWordWrap(true);
    l->setFont(CaptionFont(11, ABold));
    // A click on any of the four active lines goes to DoActiveClick.
    l->OnActiveClick = [this](TActiveLabel* s) { DoActiveClick(s); };
    l->hide();
    return l;
  };
  FLabelText = activeLabel("FLabelText", true);
  FLabelDate = activeLabel("FLabelDate", false);
  FLabelBy = activeLabel("FLabelBy", false);
  FLabelPlace = activeLabel("FLabelPlace", false);

  // One caption line as the design measures it (14 pixels for its 11-pixel
  // font): fonts that reserve more room above and below their letters than
  // Arial would otherwise push the last lines of a detailed tile out.
  const QFontMetrics fm(FLabelPlace->font());
  // Example: with the 11-pixel font and a font whose height measures 17, the line is min(17, 13) +
  // 1 = 14 pixels; a font measuring 12 gives 13.
  FLabelHeight = std::min(fm.height(), FLabelPlace->font().pixelSize() + 2) + 1;
  FShape = NewShape(this, wincolor::clBlack, 1);
  FShape->setObjectName(QStringLiteral("FShape"));
  FShape->installEventFilter(this);
}

TButtonImage::~TButtonImage() = default;

// Each pointer and mouse event runs its work here, so an exception from a handler or from the
// layout it starts is shown through the UI seam and the event handler returns normally.
void TButtonImage::Guarded(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

QWidget* TButtonImage::PolaroidShape() const { return FPolaroidShape; }
QWidget* TButtonImage::Separator() const { return FShape; }
// DoImageMouseEnter pairs these by index with the rectangles of tilegeo::HoverBars, so the order
// here decides which bar goes where.
QList<QWidget*> TButtonImage::HoverBars() const { return {FImgShpLeft, FImgShpTop, FImgShpRight, FImgShpBottom}; }

QList<QLabel*> TButtonImage::CaptionLabels() const {
  // The six labels HideLabels resets: the four active lines and the album and page lines.
  return {FLabelText, FLabelDate, FLabelPlace, FLabelBy, FLabelAlbum, FLabelPage};
}

// Sets the frame's background, which autoFillBackground paints from the Window role.
void TButtonImage::SetColor(TColor AColor) {
  QPalette p = palette();
  p.setColor(QPalette::Window, wincolor::ToQColor(AColor));
  setPalette(p);
}

// ---------------------------------------------------------------- pictures

void TButtonImage::SetGlyph(const QImage& value) {
  // Unlike SetGlyphByFile, always lays the tile out again.
  FGlyph = value;
  SetButtonImage(FGlyph);
}

void TButtonImage::SetGlyphByFile(const QImage& AGlyph) {
  // Size of the picture shown before the change, used to tell whether the new one fits the same
  // place.
  const QSize before = ShownPicture().size();
  FGlyph = AGlyph;
  // A tile on screen whose new picture fits where the old one did (the
  // thumbnail coming in over its placeholder) keeps its layout: laying the
  // captions out again for each of a list's thumbnails costs more than the
  // pictures.
  if (!isHidden() && FRespectRatio && !before.isEmpty() && !FGlyph.isNull()) {
    const int C = tilegeo::CaptionBlockHeight(FViewMode, !FCaptionText.isEmpty(), FCaptionDate != 0, FLabelHeight);
    const tilegeo::TTileFit was = tilegeo::FitPicture(size(), before, FViewMode, FPolaroid, C);
    const tilegeo::TTileFit now = tilegeo::FitPicture(size(), FGlyph.size(), FViewMode, FPolaroid, C);
    // Both fits equal and the picture widget still where the fit puts it: only the image is
    // swapped, and captions, card and bars stay as they are.
    if (was.Picture == now.Picture && was.Card == now.Card && FButtonImage->geometry() == now.Picture) {
      FButtonImage->SetPicture(FGlyph);
      return;
    }
  }
  // Otherwise a full layout, which hides and shows the captions anew.
  SetButtonImage(FGlyph);
}

// While hovered this can be FHotGlyph rather than FGlyph, and it decides the fit in SetBtnImgPos.
const QImage& TButtonImage::ShownPicture() const { return FButtonImage->Picture(); }

void TButtonImage::SetButtonImage(const QImage& AImage) {
  FButtonImage->SetPicture(AImage);
  SetBtnImgPos();
  update();
}

// Becoming visible shows FGlyph again, laid out at the tile's current size, whatever picture was
// left on screen.
void TButtonImage::setVisible(bool visible) {
  if (visible && isHidden()) SetButtonImage(FGlyph);
  QFrame::setVisible(visible);
}

// ---------------------------------------------------------------- layout

void TButtonImage::HideLabels() {
  // Each label goes back to one unwrapped, hidden line; SetCaptions sets geometry and wrap again
  // only for the lines it shows.
  for (QLabel* l : CaptionLabels()) {
    l->hide();
    l->setWordWrap(false);
    l->resize(l->width(), FLabelHeight);
  }
  FShape->hide();
  QFont f = FLabelText->font();
  f.setBold(false);
  FLabelText->setFont(f);
  // Black again until SetBtnImgPos colours it for detailed view; under the pointer the change
  // waits for the pointer to leave.
  FLabelText->SetFontColor(wincolor::clBlack);
}

void TButtonImage::SetBtnImgPos() {
  HideLabels();
  // Without FRespectRatio the picture is stretched over the whole inside, no caption is shown and
  // the card is left as it was.
  if (!FRespectRatio) {
    FButtonImage->setGeometry(contentsRect());
    return;
  }
  const QImage& shown = ShownPicture();
  // Height of the caption block, from the view mode, whether there is text, whether there is a
  // date and the line height.
  const int C = tilegeo::CaptionBlockHeight(FViewMode, !FCaptionText.isEmpty(), FCaptionDate != 0, FLabelHeight);
  const tilegeo::TTileFit fit = tilegeo::FitPicture(size(), shown.size(), FViewMode, FPolaroid, C);
  if (FViewMode == vmDetailed) FLabelText->SetFontColor(kDetailedText);
  FButtonImage->setGeometry(fit.Picture);
  if (FPolaroid) {
    // An empty card rectangle leaves the card where it was, still shown.
    if (!fit.Card.isNull()) FPolaroidShape->setGeometry(fit.Card);
    FPolaroidShape->show();
    // The card goes under the picture so the picture is drawn over it.
    FPolaroidShape->stackUnder(FButtonImage);
  } else {
    FPolaroidShape->hide();
  }
  SetCaptions();
}

void TButtonImage::SetCaptions() {
  switch (FViewMode) {
    case vmSimple:
      // Simple view shows no caption line; the tooltip carries them.
      SetShowHint(true);
      break;
    case vmShort: {
      SetShowHint(true);
      // Date and text lines are each shown only when the tile has them; tilegeo places them within
      // the tile's size.
      const bool hasDate = FCaptionDate != 0, hasText = !FCaptionText.isEmpty();
      const tilegeo::TShortCaptions lines = tilegeo::ShortCaptionLines(size(), FLabelHeight, hasText, hasDate);
      if (hasDate) {
        FLabelDate->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        FLabelDate->setText(tilegeo::DateText(FCaptionDate));
        FLabelDate->setGeometry(lines.Date);
        FLabelDate->show();
      }
      if (hasText) {
        const QFontMetrics fm(FLabelText->font());
        FLabelText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // The caption is shortened to the tile's width, measured with the label's own font.
        FLabelText->setText(tilegeo::ShortCaption(FCaptionText, width(),
                                                  [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
        FLabelText->setGeometry(lines.Text);
        FLabelText->show();
      }
      break;
    }
    case vmDetailed: {
      // Detailed view starts with no tooltip; it comes back only when tilegeo's layout sets
      // HintOn.
      SetShowHint(false);
      struct TLine {
        TActiveLabel* Label;
        QString Text;
      };
      // Only lines that have a value are listed, in the order text, date, place, by; widths,
      // d.Lines and d.Shown are read by the same index.
      QList<TLine> present;
      if (!FCaptionText.isEmpty()) present << TLine{FLabelText, FCaptionText};
      if (FCaptionDate != 0)
        present << TLine{FLabelDate, FCaptionDateTitle + QLatin1Char(' ') + tilegeo::DateText(FCaptionDate)};
      if (!FCaptionPlace.isEmpty())
        present << TLine{FLabelPlace, FCaptionPlaceTitle + QLatin1Char(' ') + FCaptionPlace};
      if (!FCaptionBy.isEmpty()) present << TLine{FLabelBy, FCaptionByTitle + QLatin1Char(' ') + FCaptionBy};
      QList<int> widths;
      // Each width is measured in its own label's font.
      for (const TLine& l : present) widths << QFontMetrics(l.Label->font()).horizontalAdvance(l.Text);
      // The card sits 2 pixels left of the picture; without a card the lines
      // keep the same room.
      const int cardLeft = FButtonImage->x() - POLAROIDLEFT;
      const tilegeo::TDetailedCaptions d = tilegeo::DetailedCaptionLines(size(), cardLeft, FLabelHeight, widths);
      for (int i = 0; i < present.size(); ++i) {
        TActiveLabel* l = present[i].Label;
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setWordWrap(true);
        l->setText(present[i].Text);
        l->setGeometry(d.Lines[i]);
        // Lines tilegeo marks as not shown stay hidden.
        l->setVisible(d.Shown[i]);
      }
      if (d.HintOn) SetShowHint(true);
      // The line held by FLabelPage shows the album, the one held by
      // FLabelAlbum the page.
      FLabelPage->setText(FCaptionAlbumTitle + QLatin1Char(' ') + FCaptionAlbum);
      FLabelPage->setGeometry(d.AlbumLine);
      FLabelPage->show();
      FLabelAlbum->setText(FCaptionPageTitle + QLatin1Char(' ') + FCaptionPage);
      FLabelAlbum->setGeometry(d.PageLine);
      FLabelAlbum->show();
      FShape->setGeometry(d.Separator);
      FShape->show();
      break;
    }
  }
}

// ---------------------------------------------------------------- hint

void TButtonImage::SetHintText(const QString& AHint) {
  FHint = AHint;
  // Applies the current show state again so the new text reaches the tooltip at once.
  SetShowHint(FShowHint);
}

void TButtonImage::SetShowHint(bool v) {
  FShowHint = v;
  // A copy, since replace changes the string it is called on and FHint must keep its CR LF breaks.
  QString tip = FHint;
  setToolTip(v ? QivPlainToolTip(tip.replace(kCrLf, QStringLiteral("\n"))) : QString());
}

void TButtonImage::SetHint() {
  // Each line is the dictionary title, a space and the trimmed value; the album and page lines are
  // always there, the others only when set.
  auto line = [](int AKey, const QString& AValue) {
    return gQivLang.Text(AKey) + QLatin1Char(' ') + delphi::Trim(AValue);
  };
  QStringList lines;
  lines << line(kHintAlbum, FCaptionAlbum) << line(kHintPage, FCaptionPage);
  if (!FCaptionText.isEmpty()) lines << line(kHintText, FCaptionText);
  if (FCaptionDate != 0) lines << line(kHintDate, tilegeo::DateText(FCaptionDate));
  if (!FCaptionPlace.isEmpty()) lines << line(kHintPlace, FCaptionPlace);
  if (!FCaptionBy.isEmpty()) lines << line(kHintBy, FCaptionBy);
  if (!FCaptionComment.isEmpty()) lines << line(kHintComment, FCaptionComment);
  // The extra hint is added trimmed, without a title.
  if (!FAdditionnalHint.isEmpty()) lines << delphi::Trim(FAdditionnalHint);
  SetHintText(lines.join(kCrLf));
}

// ---------------------------------------------------------------- pointer

void TButtonImage::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  Guarded([this] {
    // The hint handler gets the tile's own glyph type before the enter work runs.
    if (OnToolHint) OnToolHint(this, FGlyphType);
    DoMouseEnter();
  });
}

void TButtonImage::leaveEvent(QEvent* e) {
  QFrame::leaveEvent(e);
  Guarded([this] { DoMouseLeave(); });
}

void TButtonImage::DoMouseEnter() {
  // An empty hot glyph (width 0) leaves the picture as it is.
  if (FHotGlyph.width() > 0) SetButtonImage(FHotGlyph);
  ShowToolButtons();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TButtonImage::DoMouseLeave() {
  if (FHotGlyph.width() > 0) SetButtonImage(FGlyph);
  HideToolButtons();
}

void TButtonImage::DoImageMouseEnter() {
  // Bars only when the active shape is asked for; they are placed around the picture's current
  // geometry.
  if (FUseActiveShape) {
    const QList<QRect> bars = tilegeo::HoverBars(FButtonImage->geometry());
    const QList<QWidget*> shapes = HoverBars();
    for (int i = 0; i < shapes.size(); ++i) {
      shapes[i]->setGeometry(bars[i]);
      shapes[i]->show();
      shapes[i]->raise();
    }
  }
  DoMouseEnter();
}

void TButtonImage::DoImageMouseLeave() {
  // Moving from the picture onto another part of the tile keeps the tile
  // hovered; the tile's own leave ends it.
  if (!underMouse()) DoMouseLeave();
  // The bars go either way, since they belong to the picture alone.
  for (QWidget* w : HoverBars()) w->hide();
}

// ---------------------------------------------------------------- mouse

void TButtonImage::TileMouseDown(QMouseEvent* e, QWidget* AFrom) {
  FDown = true;
  // Which part was pressed, so TileMouseUp can tell a click from a press dragged to another part.
  FDownOn = AFrom;
  setFrameShadow(QFrame::Sunken);
  if (OnMouseDown) {
    // Coordinates are mapped into the tile so handlers see the same positions whichever part got
    // the press.
    const QPoint p = AFrom == this ? e->position().toPoint() : AFrom->mapTo(this, e->position().toPoint());
    OnMouseDown(this, e->button(), p.x(), p.y());
  }
}

void TButtonImage::TileMouseUp(QMouseEvent* e, QWidget* AFrom) {
  // Read before the reset, since the click test below needs the part the press began on.
  QWidget* downOn = FDownOn;
  FDown = false;
  FDownOn = nullptr;
  setFrameShadow(QFrame::Raised);
  if (OnMouseUp) {
    const QPoint p = AFrom == this ? e->position().toPoint() : AFrom->mapTo(this, e->position().toPoint());
    OnMouseUp(this, e->button(), p.x(), p.y());
  }
  // Only the left button makes a click; the up handler above hears every button.
  if (e->button() != Qt::LeftButton) return;
  // A release on the card clicks whatever part the press began on.
  if (AFrom == FPolaroidShape) {
    if (OnClick) OnClick(this);
    return;
  }
  const bool clicked = downOn == AFrom && AFrom->rect().contains(e->position().toPoint());
  if (!clicked) return;
  // The picture and the album and page lines make the glyph click, the frame the tile's click; a
  // release on the separator makes none.
  if (AFrom == FButtonImage || AFrom == FLabelAlbum || AFrom == FLabelPage)
    GlyphOnClick();
  else if (AFrom == this && OnClick)
    OnClick(this);
}

void TButtonImage::GlyphOnClick() {
  if (OnClick) OnClick(this);
}

void TButtonImage::mousePressEvent(QMouseEvent* e) {
  e->accept();
  Guarded([&] { TileMouseDown(e, this); });
}

void TButtonImage::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  Guarded([&] { TileMouseUp(e, this); });
}

void TButtonImage::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  // The second press of a double click lowers the tile but makes no click.
  FDown = true;
  // No part is remembered, so the release that follows the double click fails the click test in
  // TileMouseUp.
  FDownOn = nullptr;
  setFrameShadow(QFrame::Sunken);
  if (e->button() == Qt::LeftButton && OnDblClick) Guarded([this] { OnDblClick(this); });
}

void TButtonImage::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // A tile sized after its picture was given lays itself out again.
  SetBtnImgPos();
}

void TButtonImage::contextMenuEvent(QContextMenuEvent* e) {
  // With a menu set, it opens at the pointer and the event stops here; otherwise QFrame handles
  // it.
  if (FPopupMenu) {
    e->accept();
    FPopupMenu->popup(e->globalPos());
  } else {
    QFrame::contextMenuEvent(e);
  }
}

bool TButtonImage::eventFilter(QObject* watched, QEvent* e) {
  if (!IsMouseEvent(e->type())) return QFrame::eventFilter(watched, e);
  auto* w = qobject_cast<QWidget*>(watched);
  // Only the tile's own parts are handled here; any other watched object goes on to QFrame's
  // filter.
  const bool ours = w && (w == FButtonImage || w == FPolaroidShape || w == FShape || w == FLabelAlbum ||
                          w == FLabelPage);
  if (!ours) return QFrame::eventFilter(watched, e);
  auto* me = static_cast<QMouseEvent*>(e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      Guarded([&] { TileMouseDown(me, w); });
      break;
    case QEvent::MouseButtonRelease:
      Guarded([&] { TileMouseUp(me, w); });
      break;
    // The double click, handled as mouseDoubleClickEvent handles it.
    default:
      FDown = true;
      FDownOn = nullptr;
      setFrameShadow(QFrame::Sunken);
      if (me->button() == Qt::LeftButton && OnDblClick) Guarded([this] { OnDblClick(this); });
      break;
  }
  // Returning true keeps the part itself from seeing the event.
  return true;
}

// ---------------------------------------------------------------- tool buttons

TButtonImage* TButtonImage::NewToolButton(QWidget* AOwner, TGlyphImageType AType, const char* AName, int ASize,
                                          const std::function<void(QImage&, TGlyphImageType, QString&)>& AInfo,
                                          const std::function<void(TButtonImage*)>& AOnClick,
                                          const std::function<void(TButtonImage*, TGlyphImageType)>& AOnHint) {
  auto* b = new TButtonImage(AOwner);
  b->setObjectName(QString::fromLatin1(AName));
  b->resize(ASize, ASize);
  b->SetGlyphType(AType);
  b->OnClick = AOnClick;
  // Single and double click run the same action.
  b->OnDblClick = AOnClick;
  b->OnToolHint = AOnHint;
  QImage glyph, hot;
  QString hint, hotHint;
  AInfo(glyph, AType, hint);
  // The hot glyph is asked for as the glyph type numbered one past AType.
  AInfo(hot, TGlyphImageType(int(AType) + 1), hotHint);
  b->SetGlyph(glyph);
  b->SetHintText(hint);
  b->SetHotGlyph(hot);
  // Tool buttons stay hidden until ShowToolButtons places them.
  b->hide();
  return b;
}

QList<TButtonImage*> TButtonImage::ToolButtons() const {
  QList<TButtonImage*> out;
  for (TButtonImage* b : {FToolEditor, FToolProperty, FToolPrint, FToolMail})
    if (b) out << b;
  return out;
}

void TButtonImage::LoadToolInfos() {
  // Made once per tile, on the first hover that shows tool buttons.
  if (FToolInfoLoaded) return;
  auto make = [this](TButtonImage*& AButton, TGlyphImageType AType, const char* AName) {
    if (AButton) return;
    AButton = NewToolButton(
        this, AType, AName, BUTTON_SIZE_BUTTON,
        [this](QImage& g, TGlyphImageType t, QString& h) {
          // Glyphs and hints come from the owner's OnToolInfo through this tile; with no handler
          // the images stay null and the hint empty.
          if (OnToolInfo) OnToolInfo(this, g, t, h);
        },
        [this](TButtonImage* b) { DoToolClick(b); }, [this](TButtonImage* b, TGlyphImageType t) { DoToolHint(b, t); });
    AButton->SetColor(wincolor::clWhite);
  };
  make(FToolEditor, gimImageEditor, "FToolEditor");
  make(FToolProperty, gimImageProperty, "FToolProperty");
  make(FToolPrint, gimImagePrint, "FToolPrint");
  make(FToolMail, gimImageMail, "FToolMail");
  FToolInfoLoaded = true;
}

void TButtonImage::ShowToolButtons() {
  if (!FShowToolsButton) return;
  LoadToolInfos();
  // A picture of a read-only album is never offered to the editor.
  QList<TButtonImage*> order = {FToolProperty, FToolEditor, FToolPrint, FToolMail};
  // The editor button is hidden and left out of the positions, so the other buttons close up.
  if (!FCanBeEdited) {
    order.removeOne(FToolEditor);
    FToolEditor->hide();
  }
  QList<QSize> sizes;
  for (TButtonImage* b : order) sizes << b->size();
  // Positions for the buttons in this order, from their sizes, the tile's width and the border.
  const QList<QPoint> at = movinggeo::ToolButtonPositions(sizes, width(), BUTTON_BORDER_BUTTON);
  for (int i = 0; i < order.size(); ++i) {
    order[i]->move(at[i]);
    order[i]->show();
    order[i]->raise();
  }
}

void TButtonImage::HideToolButtons() {
  for (TButtonImage* b : ToolButtons()) b->hide();
}

void TButtonImage::DoToolClick(TButtonImage* Sender) {
  // A hidden button or a missing handler ends the click here.
  if (!OnToolAction || !Sender || Sender->isHidden()) return;
  // Checked again at the click, since FCanBeEdited may have changed after the buttons were shown.
  if (Sender->GlyphType() == gimImageEditor && !FCanBeEdited) return;
  OnToolAction(this, Sender->GlyphType());
}

void TButtonImage::DoToolHint(TButtonImage*, TGlyphImageType ActionType) {
  // Reports the hovered tool's action type as this tile's hint, so the owner gets the tile, not
  // the tool button.
  if (OnToolHint) OnToolHint(this, ActionType);
}

void TButtonImage::DoActiveClick(TActiveLabel*) {
  // A caption line opens the picture's properties.
  if (OnToolAction) OnToolAction(this, gimImageProperty);
}
