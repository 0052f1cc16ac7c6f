#include "cpn/ButtonImage.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/Seams.h"

TButtonImage::TButtonImage(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
}

void TButtonImage::SetGlyph(const QImage& value) {
  FGlyph = value;
  SetButtonImage(FGlyph);
}

void TButtonImage::SetButtonImage(const QImage& AImage) {
  FShown = AImage;
  update();
}

void TButtonImage::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (FShown.isNull()) return;
  QPainter p(this);
  // Glyphs are drawn at their own size; only a larger one is fitted in.
  const QSize fitted = FShown.width() <= width() && FShown.height() <= height()
                           ? FShown.size()
                           : FShown.size().scaled(size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(rect().center());
  if (FDown) target.translate(1, 1);
  p.drawImage(target, FShown);
}

void TButtonImage::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  try {
    if (OnToolHint) OnToolHint(this, FGlyphType);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
  if (FHotGlyph.width() > 0) SetButtonImage(FHotGlyph);
}

void TButtonImage::leaveEvent(QEvent* e) {
  QFrame::leaveEvent(e);
  if (FHotGlyph.width() > 0) SetButtonImage(FGlyph);
}

void TButtonImage::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    FDown = true;
    update();
  }
  e->accept();
}

void TButtonImage::mouseReleaseEvent(QMouseEvent* e) {
  const bool wasDown = FDown;
  FDown = false;
  update();
  e->accept();
  if (!wasDown || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !OnClick) return;
  try {
    OnClick(this);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TButtonImage::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !OnDblClick) return;
  try {
    OnDblClick(this);
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}
