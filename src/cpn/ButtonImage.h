#pragma once
// The small picture button of the program. Here it serves as the tool button
// of the picture control: a glyph, a hot glyph shown while the pointer is over
// it, the action it stands for, and its click and tool-hint events.
#include <QFrame>
#include <QImage>
#include <functional>

#include "cpn/MovingImageGeometry.h"

class TButtonImage : public QFrame {
  Q_OBJECT
 public:
  explicit TButtonImage(QWidget* parent = nullptr);

  TGlyphImageType GlyphType() const { return FGlyphType; }
  void SetGlyphType(TGlyphImageType value) { FGlyphType = value; }
  const QImage& Glyph() const { return FGlyph; }
  void SetGlyph(const QImage& value);
  const QImage& HotGlyph() const { return FHotGlyph; }
  void SetHotGlyph(const QImage& value) { FHotGlyph = value; }
  // The picture the button shows at the moment (the hot glyph while hovered).
  const QImage& ShownPicture() const { return FShown; }

  std::function<void(TButtonImage* Sender)> OnClick;
  std::function<void(TButtonImage* Sender)> OnDblClick;
  // The button reports its action when the pointer enters it.
  std::function<void(TButtonImage* Sender, TGlyphImageType ActionType)> OnToolHint;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void SetButtonImage(const QImage& AImage);
  TGlyphImageType FGlyphType = gimRealSize;
  QImage FGlyph;
  QImage FHotGlyph;
  QImage FShown;
  bool FDown = false;
};
