/*
 * Gives the product's controls their behaviour. The edits, memos and combo boxes share one
 * auto-capitalisation state per control: entering sets it pending, and the first change with text
 * spends it. Pictures and shapes re-emit mouse entering and leaving with themselves as sender, and
 * the thumbnail re-emits every mouse event of its two parts as its own. The picture button and
 * picture check box choose their glyph from the enabled, under-the-mouse and held-down flags that
 * their mouse handlers keep. The colour button opens the colour dialog from its button or its
 * swatch, then raises Click.
 */
#include "lib/lan/PvCpn.h"

#include <QTextCursor>

#include "platform/Seams.h"

namespace {
// First change after entering an edit: a lone character becomes a capital
// and the caret goes to the end, once per entry.
template <class Edit>
void AutoUpperLineEdit(Edit* ed, TAutoUpper& state) {
  // An empty first change leaves Pending set, so the next change that brings text still counts.
  if (!state.Use || !state.Pending || ed->text().isEmpty()) return;
  // Only a one-character text is capitalised: typing "a" gives "A", while a first change that
  // leaves "ab" is kept as typed but still spends Pending.
  if (ed->text().size() == 1) ed->setText(ed->text().toUpper());
  // The selection is dropped and the caret moved to the end whether or not the text changed.
  ed->deselect();
  ed->setCursorPosition(ed->text().size());
  state.Pending = false;
}

template <class Memo>
void AutoUpperMemo(Memo* m, TAutoUpper& state) {
  if (!state.Use || !state.Pending || m->Text().isEmpty()) return;
  if (m->Text().size() == 1) m->SetText(m->Text().toUpper());
  // textCursor returns a copy, so the moved cursor must be set back for the caret to move.
  QTextCursor c = m->textCursor();
  c.movePosition(QTextCursor::End);
  m->setTextCursor(c);
  state.Pending = false;
}

template <class Combo>
void AutoUpperCombo(Combo* cb, TAutoUpper& state) {
  // Unlike the edits, any length is capitalised at its first letter: "paris" becomes "Paris".
  if (!state.Use || !state.Pending) return;
  const QString t = cb->EditText();
  if (t.isEmpty()) return;
  cb->SetText(t.left(1).toUpper() + t.mid(1));
  // A combo box that is not editable has no line edit, and then only the text is changed.
  if (QLineEdit* le = cb->lineEdit()) {
    le->deselect();
    le->setCursorPosition(le->text().size());
  }
  state.Pending = false;
}
}  // namespace

// DoEnter arms Pending before the base handler. DoChange capitalises before the base handler, so
// the base's change handling runs on the capitalised text.
#define PV_AUTO_UPPER_HANDLERS(Name, Base, Apply) \
  void Name::DoEnter() {                          \
    FAutoUpper.Pending = true;                    \
    Base::DoEnter();                              \
  }                                               \
  void Name::DoChange() {                         \
    Apply(this, FAutoUpper);                      \
    Base::DoChange();                             \
  }

// Each line pairs a control with its base and the helper for its widget kind.
PV_AUTO_UPPER_HANDLERS(TqivEdit_PV, TqivEdit_Lan, AutoUpperLineEdit)
PV_AUTO_UPPER_HANDLERS(TqivMemo_PV, TqivMemo_Lan, AutoUpperMemo)
PV_AUTO_UPPER_HANDLERS(TqivDBEdit_PV, TqivDBEdit_Lan, AutoUpperLineEdit)
PV_AUTO_UPPER_HANDLERS(TqivDBMemo_PV, TqivDBMemo_Lan, AutoUpperMemo)
PV_AUTO_UPPER_HANDLERS(TqivComboBox_PV, TqivComboBox_Lan, AutoUpperCombo)
PV_AUTO_UPPER_HANDLERS(TqivDBComboBox_PV, TqivDBComboBox_Lan, AutoUpperCombo)

#undef PV_AUTO_UPPER_HANDLERS

// ---------------------------------------------------------------- image and shape

void TqivImage_PV::enterEvent(QEnterEvent* e) {
  // The base handler runs first, then the signal reports this control as sender; the shape and the
  // thumbnail handlers below follow the same order.
  TqivImage_Lan::enterEvent(e);
  emit MouseEnter(this);
}
void TqivImage_PV::leaveEvent(QEvent* e) {
  TqivImage_Lan::leaveEvent(e);
  emit MouseLeave(this);
}
void TqivShape_PV::enterEvent(QEnterEvent* e) {
  TqivShape_Lan::enterEvent(e);
  emit MouseEnter(this);
}
void TqivShape_PV::leaveEvent(QEvent* e) {
  TqivShape_Lan::leaveEvent(e);
  emit MouseLeave(this);
}

// ---------------------------------------------------------------- thumbnail

TqivThumbnail_PV::TqivThumbnail_PV(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(false);
  // The shape is created before the image, so the image lies above it: white behind, picture in
  // front, no outline.
  FShape = new TqivShape_PV(this);
  FShape->SetPenStyle(Qt::NoPen);
  FShape->SetBrushColor(wincolor::clWhite);
  FShape->setGeometry(rect());
  FImage = new TqivImage_PV(this);
  FImage->SetStretch(true);
  // The filter sends presses and releases on either part to eventFilter, which reports them as the
  // thumbnail's.
  for (QWidget* part : {static_cast<QWidget*>(FShape), static_cast<QWidget*>(FImage)}) part->installEventFilter(this);
  // Entering or leaving a part is reported with the thumbnail as sender, not the part.
  connect(FShape, &TqivShape_PV::MouseEnter, this, [this] { emit MouseEnter(this); });
  connect(FShape, &TqivShape_PV::MouseLeave, this, [this] { emit MouseLeave(this); });
  connect(FImage, &TqivImage_PV::MouseEnter, this, [this] { emit MouseEnter(this); });
  connect(FImage, &TqivImage_PV::MouseLeave, this, [this] { emit MouseLeave(this); });
}

void TqivThumbnail_PV::UpdateThumb() {
  FShape->setGeometry(rect());
  // A 100 by 80 thumbnail with every margin 4 puts the image at (4,4), 91 by 72: the width loses
  // one pixel more than the margins.
  FImage->setGeometry(FLeftMarging, FTopMarging, width() - FLeftMarging - FRightMarging - 1,
                      height() - FTopMarging - FBottomMarging);
}

void TqivThumbnail_PV::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  emit MouseEnter(this);
}
void TqivThumbnail_PV::leaveEvent(QEvent* e) {
  QFrame::leaveEvent(e);
  emit MouseLeave(this);
}
void TqivThumbnail_PV::mousePressEvent(QMouseEvent* e) {
  emit MouseDown(this, e->button(), e->position().toPoint());
}
void TqivThumbnail_PV::mouseReleaseEvent(QMouseEvent* e) {
  emit MouseUp(this, e->button(), e->position().toPoint());
}
void TqivThumbnail_PV::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // Only the shape follows a resize; the image keeps its place until UpdateThumb is called.
  FShape->setGeometry(rect());
}

bool TqivThumbnail_PV::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FShape || watched == FImage) {
    auto* w = static_cast<QWidget*>(watched);
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(e);
      // The position is mapped into thumbnail coordinates: a press at (10,5) in an image placed at
      // (4,4) is reported at (14,9).
      const QPoint pos = w->mapTo(this, me->position().toPoint());
      if (e->type() == QEvent::MouseButtonPress)
        emit MouseDown(this, me->button(), pos);
      else
        emit MouseUp(this, me->button(), pos);
      // The event is consumed, so the part never handles it itself; other events go on to the
      // base.
      return true;
    }
  }
  return QFrame::eventFilter(watched, e);
}

// ---------------------------------------------------------------- image button

TqivImageButton_PV::TqivImageButton_PV(QWidget* parent) : TqivImage_Lan(parent) {}

void TqivImageButton_PV::Loaded() {
  TqivImage_Lan::Loaded();
  // The picture just loaded is kept as the original before a glyph replaces it on screen.
  FOriginal = Picture();
  // A disabled button keeps showing the loaded picture until SetEnabled.
  if (isEnabled()) Show(FGlyphEnable);
}

void TqivImageButton_PV::SetGlyphEnable(const QImage& g) {
  FGlyphEnable = g;
  // The other glyph setters only store; this one shows at once when enabled, even while the mouse
  // is over.
  if (isEnabled()) Show(FGlyphEnable);
}

void TqivImageButton_PV::SetEnabled(bool v) {
  setEnabled(v);
  // Re-enabling shows the over glyph if the pointer was last inside.
  if (!v)
    Show(FGlyphDisable);
  else
    Show(FIsOver ? FGlyphOver : FGlyphEnable);
}

void TqivImageButton_PV::enterEvent(QEnterEvent* e) {
  TqivImage_Lan::enterEvent(e);
  FIsOver = true;
  // Coming back while still held down shows the down glyph again.
  if (isEnabled()) Show(FIsClickedDown ? FGlyphDown : FGlyphOver);
}

void TqivImageButton_PV::leaveEvent(QEvent* e) {
  TqivImage_Lan::leaveEvent(e);
  FIsOver = false;
  // Leaving shows the enabled glyph even while held; the held flag stays set until release.
  if (isEnabled()) Show(FGlyphEnable);
}

void TqivImageButton_PV::mousePressEvent(QMouseEvent* e) {
  FIsClickedDown = true;
  if (isEnabled()) Show(FGlyphDown);
  emit MouseDown(this, e->button(), e->position().toPoint());
}

void TqivImageButton_PV::mouseReleaseEvent(QMouseEvent* e) {
  // The pointer is grabbed while a button is held: where it is released
  // decides whether this was a click.
  FIsOver = rect().contains(e->position().toPoint());
  // A release at (-3,10) sets FIsOver false, so no Click; any mouse button can click, and Click
  // comes before MouseUp.
  FIsClickedDown = false;
  if (isEnabled()) Show(FIsOver ? FGlyphOver : FGlyphEnable);
  if (FIsOver) emit Click(this);
  emit MouseUp(this, e->button(), e->position().toPoint());
}

// ---------------------------------------------------------------- check box button

TqivCheckboxButton_PV::TqivCheckboxButton_PV(QWidget* parent) : TqivImage_Lan(parent) {}

void TqivCheckboxButton_PV::UpdateGlyph() {
  // Disabled wins, then held down, then under the mouse, then enabled; each picks its checked or
  // unchecked glyph, so an enabled, held, checked box shows FGlyphCheckedDown.
  if (!isEnabled())
    SetPicture(FChecked ? FGlyphCheckedDisable : FGlyphUncheckDisable);
  else if (FIsClickedDown)
    SetPicture(FChecked ? FGlyphCheckedDown : FGlyphUncheckDown);
  else if (FIsOver)
    SetPicture(FChecked ? FGlyphCheckedOver : FGlyphUncheckOver);
  else
    SetPicture(FChecked ? FGlyphCheckedEnable : FGlyphUncheckEnable);
}

void TqivCheckboxButton_PV::Loaded() {
  TqivImage_Lan::Loaded();
  UpdateGlyph();
}

void TqivCheckboxButton_PV::SetChecked(bool v) {
  FChecked = v;
  UpdateGlyph();
}

void TqivCheckboxButton_PV::SetEnabled(bool v) {
  setEnabled(v);
  UpdateGlyph();
}

void TqivCheckboxButton_PV::enterEvent(QEnterEvent* e) {
  TqivImage_Lan::enterEvent(e);
  FIsOver = true;
  UpdateGlyph();
}

void TqivCheckboxButton_PV::leaveEvent(QEvent* e) {
  TqivImage_Lan::leaveEvent(e);
  FIsOver = false;
  UpdateGlyph();
}

void TqivCheckboxButton_PV::mousePressEvent(QMouseEvent* e) {
  FIsClickedDown = true;
  UpdateGlyph();
  emit MouseDown(this, e->button(), e->position().toPoint());
}

void TqivCheckboxButton_PV::mouseReleaseEvent(QMouseEvent* e) {
  const bool over = rect().contains(e->position().toPoint());
  FIsOver = over;
  // A left click released over the control toggles it before the button
  // counts as released, as a click does.
  if (over && e->button() == Qt::LeftButton) {
    FChecked = !FChecked;
    // While Click is raised the toggled down glyph is shown; the second UpdateGlyph then shows the
    // over glyph.
    UpdateGlyph();
    emit Click(this);
  }
  FIsClickedDown = false;
  UpdateGlyph();
  emit MouseUp(this, e->button(), e->position().toPoint());
}

// ---------------------------------------------------------------- colour button

TqivButtonColor_PV::TqivButtonColor_PV(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  // The 46 by 20 frame holds the 20-pixel button at the left and the 26-pixel swatch beside it.
  resize(46, 20);
  FButton = new TqivButton_PV(this);
  FButton->setGeometry(0, 0, 20, 20);
  FButton->setText(QStringLiteral("..."));
  FShape = new TqivShape_Lan(this);
  FShape->setGeometry(20, 0, 26, 20);
  FShape->SetPenStyle(Qt::DotLine);
  FShape->SetPenWidth(1);
  FShape->SetBrushStyle(Qt::SolidPattern);
  FShape->setCursor(Qt::PointingHandCursor);
  FShape->installEventFilter(this);
  connect(FButton, &QPushButton::clicked, this, [this] { Clicked(FButton); });
}

// A missing swatch gives colour 0.
TColor TqivButtonColor_PV::Color() const { return FShape ? FShape->BrushColor() : 0; }
void TqivButtonColor_PV::SetColor(TColor c) { FShape->SetBrushColor(c); }

void TqivButtonColor_PV::SetEnabled(bool v) {
  setEnabled(v);
  FShape->setEnabled(v);
  FButton->setEnabled(v);
}

void TqivButtonColor_PV::PickColor() {
  QColor c = wincolor::ToQColor(Color());
  // The dialog edits c in place; the swatch changes only when it is confirmed.
  if (seams::Ui().ChooseColor(this, c)) SetColor(wincolor::FromQColor(c));
}

void TqivButtonColor_PV::Clicked(QObject* sender) {
  PickColor();
  // Click is raised after the dialog whatever its outcome, with the button or the swatch as
  // sender.
  emit Click(sender);
}

bool TqivButtonColor_PV::eventFilter(QObject* watched, QEvent* e) {
  // Only a release on an enabled swatch is handled; it opens the dialog only inside the swatch but
  // is consumed either way, and presses pass to the base.
  if (watched == FShape && e->type() == QEvent::MouseButtonRelease && FShape->isEnabled()) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (FShape->rect().contains(me->position().toPoint())) Clicked(FShape);
    return true;
  }
  return QFrame::eventFilter(watched, e);
}
