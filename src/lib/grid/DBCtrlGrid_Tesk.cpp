/*
 * Draws a vertical stack of panels, one per dataset row from FTopRow on, each described by the
 * owner's OnPaintPanel handler and rendered into a cached image. Dataset notices only mark the
 * grid dirty. The next paintEvent calls RefreshPanels, which walks the dataset over the visible
 * rows, lets the owner lay out columns of lines of objects, draws them with DrawObjects and keeps
 * each panel's clickable zones, then puts the current row back. Mouse and key handlers look those
 * zones up by panel and report object IDs through OnObjectClick. While FPainting is set, data
 * notices and scroll bar changes are ignored and CurrentRow answers the row kept before the walk.
 */
#include "lib/grid/DBCtrlGrid_Tesk.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "db/IBCustomDataSet.h"
#include "lib/picture/ImageUtils.h"

// Hears the dataset: rows changed, current row moved.
class TDBCtrlGrid_Tesk::TGridLink : public TDataLink {
 public:
  // The grid owns the link through FLink and detaches it in its destructor, so this raw pointer
  // never outlives the grid.
  explicit TGridLink(TDBCtrlGrid_Tesk* grid) : FGrid(grid) {}

 protected:
  // Dataset-level notices pass true so the top row is re-clamped around the current row.
  void ActiveChanged() override { FGrid->DataChanged(true); }
  void DataSetChanged() override { FGrid->DataChanged(true); }
  void DataSetScrolled() override { FGrid->DataChanged(true); }
  // A field change moves no row, so it only redraws.
  void RecordChanged(TField*) override { FGrid->DataChanged(false); }

 private:
  TDBCtrlGrid_Tesk* FGrid;
};

TDBCtrlGrid_Tesk::TDBCtrlGrid_Tesk(QWidget* parent) : QWidget(parent), FLink(std::make_unique<TGridLink>(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  FScrollBar = new QScrollBar(Qt::Vertical, this);
  FScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  FScrollBar->hide();
  // Ignored while painting, and when the value already equals FTopRow, as when UpdateScrollBar's
  // setValue echoes the grid's own top row.
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (FPainting || v == FTopRow) return;
    FTopRow = v;
    FDirty = true;
    update();
  });
}

TDBCtrlGrid_Tesk::~TDBCtrlGrid_Tesk() {
  // Detached first, so dataset notices no longer reach the grid while it is torn down.
  FLink->SetDataSource(nullptr);
  ClearAllObjects();
}

TDataSource* TDBCtrlGrid_Tesk::DataSource() const { return FLink->DataSource(); }

void TDBCtrlGrid_Tesk::SetDataSource(TDataSource* ds) {
  FLink->SetDataSource(ds);
  DataChanged(true);
}

void TDBCtrlGrid_Tesk::SetRowCount(int AValue) {
  // At least one row; the widget's height is always exactly RowCount panels.
  FRowCount = qMax(1, AValue);
  resize(width(), FRowCount * FPanelHeight);
  DataChanged(true);
}

void TDBCtrlGrid_Tesk::SetPanelHeight(int AValue) {
  // At least 1, because PanelAt divides by the panel height.
  FPanelHeight = qMax(1, AValue);
  resize(width(), FRowCount * FPanelHeight);
  DataChanged(true);
}

int TDBCtrlGrid_Tesk::PanelWidth() const {
  // isVisibleTo keeps the answer right while the grid itself is hidden.
  return qMax(1, width() - (FScrollBar->isVisibleTo(this) ? FScrollBar->sizeHint().width() : 0));
}

void TDBCtrlGrid_Tesk::SetPanelActiveColor(TColor Value) {
  FPanelActiveColor = Value;
  // The selected colour changes at once, even without focus; the next focus event sets it again
  // from the active or normal colour.
  FSelectedColor = Value;
  FDirty = true;
  update();
}

void TDBCtrlGrid_Tesk::Loaded() {
  // A colour still 0 counts as unset and takes its default.
  if (FPanelActiveColor == 0) FPanelActiveColor = PV_GRID_ACTIVE_COLOR;
  if (FPanelNormalColor == 0) FPanelNormalColor = PV_GRID_NORMAL_COLOR;
  FColor = FPanelNormalColor;
  FSelectedColor = hasFocus() ? FPanelActiveColor : FPanelNormalColor;
  FDirty = true;
  update();
}

// ------------------------------------------------------------------ layout

int TDBCtrlGrid_Tesk::InsertColumn() {
  FObjectsCols.append(TColumn());
  // The 1-based index of the new column, as AddObject counts.
  return int(FObjectsCols.size());
}

int TDBCtrlGrid_Tesk::InsertLine() {
  // A line asked for before any column creates one; lines always go to the last column.
  if (FObjectsCols.isEmpty()) InsertColumn();
  FObjectsCols.last().append(TLine());
  return int(FObjectsCols.last().size());
}

void TDBCtrlGrid_Tesk::AddObject(int AColumn, int ARow, TCtrlGridObject* AObject) {
  if (!AObject) return;
  // The grid owns every object passed in, so one aimed outside the layout is deleted: with 2
  // columns, AColumn 3 frees it.
  if (AColumn < 1 || AColumn > FObjectsCols.size() || ARow < 1 || ARow > FObjectsCols[AColumn - 1].size()) {
    delete AObject;
    return;
  }
  FObjectsCols[AColumn - 1][ARow - 1].append(AObject);
}

void TDBCtrlGrid_Tesk::ClearAllObjects() {
  for (TColumn& col : FObjectsCols)
    for (TLine& line : col) qDeleteAll(line);
  FObjectsCols.clear();
}

// ------------------------------------------------------------------ zones

int TDBCtrlGrid_Tesk::FindZone(int X, int Y) {
  // Kept for GetObjectID and for the hover highlight in DrawObjects.
  FLastX = X;
  FLastY = Y;
  const int panel = PanelAt(Y);
  if (panel < 0) return ZONE_NOT_FOUND;
  // Into the panel's coordinates: Y 75 with height 30 is panel 2 at local y 15.
  const QPoint p(X, Y - panel * FPanelHeight);
  for (const TZoneDefinition& z : FZones.value(panel))
    if (z.Zone.contains(p)) return z.PrimaryKey;
  return ZONE_NOT_FOUND;
}

int TDBCtrlGrid_Tesk::GetObjectID(int AKey) const {
  // Reads the panel at the last FindZone position, so call FindZone first.
  for (const TZoneDefinition& z : FZones.value(PanelAt(FLastY)))
    if (z.PrimaryKey == AKey) return z.ObjectID;
  return UNDEFINED_OBJECT_ID;
}

bool TDBCtrlGrid_Tesk::IsValidHotKey(int AKey, int& AObjectID) const {
  if (AKey == 0) return false;
  // Hot keys count only on the selected panel; the first matching zone wins.
  for (const TZoneDefinition& z : FZones.value(SelectedPanel())) {
    if (z.HotKey == AKey) {
      AObjectID = z.ObjectID;
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------------ panels

int TDBCtrlGrid_Tesk::RecordCount() const {
  TIBCustomDataSet* ds = FLink->DataSet();
  // An inactive dataset counts as no rows.
  return ds && ds->Active() ? ds->RecordCount() : 0;
}

int TDBCtrlGrid_Tesk::CurrentRow() const {
  // While the panels are drawn the dataset visits each row: the selected
  // row is the one it left.
  if (FPainting) return FKeptRow;
  TIBCustomDataSet* ds = FLink->DataSet();
  // RecNo counts from 1; an empty dataset answers -1.
  return ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() - 1 : -1;
}

int TDBCtrlGrid_Tesk::PanelAt(int Y) const {
  if (Y < 0) return -1;
  const int panel = Y / FPanelHeight;
  // With 5 records and FTopRow 3, panel 2 would be row 5, past the last, so -1.
  if (panel >= FRowCount || FTopRow + panel >= RecordCount()) return -1;
  return panel;
}

int TDBCtrlGrid_Tesk::SelectedPanel() const {
  const int cur = CurrentRow();
  // -1 when the current row is scrolled out or the dataset is empty.
  if (cur < FTopRow || cur >= FTopRow + FRowCount) return -1;
  return cur - FTopRow;
}

// A negative panel is never active, and no panel is active without focus.
bool TDBCtrlGrid_Tesk::IsActivePanel(int APanel) const { return APanel >= 0 && APanel == SelectedPanel() && hasFocus(); }

bool TDBCtrlGrid_Tesk::GotoRow(int ARow) {
  TIBCustomDataSet* ds = FLink->DataSet();
  if (!ds || !ds->Active() || ARow < 0 || ARow >= ds->RecordCount()) return false;
  // RecNo is 1-based, hence the +1.
  ds->SetRecNo(ARow + 1);
  return true;
}

void TDBCtrlGrid_Tesk::EnsureCurrentVisible() {
  const int count = RecordCount();
  const int cur = CurrentRow();
  if (cur >= 0) {
    // Scrolls just enough: with 3 rows, top 2 and current 7, the top becomes 5.
    if (cur < FTopRow) FTopRow = cur;
    if (cur >= FTopRow + FRowCount) FTopRow = cur - FRowCount + 1;
  }
  // Keeps the last page full: with 10 records and 3 rows the top stays within 0..7.
  FTopRow = qBound(0, FTopRow, qMax(0, count - FRowCount));
}

void TDBCtrlGrid_Tesk::UpdateScrollBar() {
  const int count = RecordCount();
  // With 10 records and 3 rows the range is 0..7 with page 3; the bar shows only when records
  // exceed rows.
  const bool needed = count > FRowCount;
  FScrollBar->setRange(0, qMax(0, count - FRowCount));
  FScrollBar->setPageStep(FRowCount);
  FScrollBar->setValue(FTopRow);
  const int w = FScrollBar->sizeHint().width();
  FScrollBar->setGeometry(width() - w, 0, w, height());
  FScrollBar->setVisible(needed);
}

void TDBCtrlGrid_Tesk::DataChanged(bool AScrolled) {
  // RefreshPanels moves the dataset, whose notices would otherwise recurse into another redraw.
  if (FPainting) return;
  if (AScrolled) EnsureCurrentVisible();
  FDirty = true;
  update();
}

QImage TDBCtrlGrid_Tesk::PreparePicture(const QImage& APicture, TColor ABackground) const {
  QImage pic = APicture;
  if (pic.hasAlphaChannel()) {
    // Transparent parts take the panel's colour before the background swap.
    QImage flat(pic.size(), QImage::Format_RGB32);
    flat.fill(wincolor::ToQColor(ABackground));
    QPainter p(&flat);
    p.drawImage(0, 0, pic);
    p.end();
    pic = flat;
  } else {
    pic = pic.convertToFormat(QImage::Format_RGB32);
  }
  // Applied only after the picture is opaque RGB32, and the grey version only when the grid is
  // disabled.
  pic = IU_ChangeBackground(pic, ABackground);
  if (!isEnabled()) pic = IU_GrayScale(pic);
  return pic;
}

QImage TDBCtrlGrid_Tesk::DrawObjects(int AIndex) {
  // Zones get PrimaryKey 1, 2, 3 … in drawing order; they and the drawn texts replace whatever
  // this panel held before.
  QList<TZoneDefinition> zones;
  QStringList texts;
  const bool active = IsActivePanel(AIndex);
  const TColor back = active ? FSelectedColor : FColor;
  QImage img(PanelWidth(), FPanelHeight, QImage::Format_RGB32);
  img.fill(wincolor::ToQColor(back));
  QPainter painter(&img);
  const QPoint mouse(FLastX, FLastY - AIndex * FPanelHeight);
  // The hover highlight applies only when the last mouse position lies on this very panel.
  const bool mouseHere = PanelAt(FLastY) == AIndex;
  int nextKey = 1;
  int rightEnd = 0;
  for (int c = 0; c < FObjectsCols.size(); ++c) {
    int x0 = 0;
    // Later columns start COLUMN_SPACING past the previous column's end: no ColsWidth entry and a
    // widest line of 120 put column 1 at 122.
    if (c > 0) x0 = rightEnd + COLUMN_SPACING;
    // A text that runs past its column's end, or the panel's edge, ends in
    // "…" there, as the program's other cut texts do.
    const int textEnd = (c < int(ColsWidth.size()) && ColsWidth[size_t(c)] >= 1) ? ColsWidth[size_t(c)] : PanelWidth();
    int colEnd = rightEnd;
    // Each line moves down by its tallest object.
    int y = 1;
    for (const TLine& line : FObjectsCols[c]) {
      int x = x0;
      int kept = 0;
      int lineHeight = 0;
      for (TCtrlGridObject* o : line) {
        // A hidden hot object does not move x, but its width still counts toward the column's end
        // through kept.
        const bool shown = !o->HotObject || active;
        if (o->ObjectType == otText) {
          // A text that goes on with a comma follows the one before it
          // without the gap between objects, which would read as a blank
          // before the comma.
          if (x > x0 && o->Text.startsWith(QLatin1Char(','))) x -= H_MARGING;
          // The font decides the size: measure with the one drawn.
          TCtrlGridFont font = o->Font;
          // The hover test uses the plain font's size, so the zone under the mouse does not change
          // with the font it selects.
          QFontMetrics fmPlain(o->Font.Font);
          const QRect plainZone(QPoint(x, y),
                                QPoint(qMin(x + fmPlain.horizontalAdvance(o->Text), textEnd), y + fmPlain.height()));
          if (!shown) {
            kept += fmPlain.horizontalAdvance(o->Text) + H_MARGING;
            continue;
          }
          // Hover on a clickable object of the active panel gets ActiveFont; otherwise an enabled
          // grid uses HotFont on the active panel and Font elsewhere.
          if (active && o->ObjectID != UNDEFINED_OBJECT_ID && mouseHere && plainZone.contains(mouse))
            font = o->ActiveFont;
          else if (isEnabled())
            font = active ? o->HotFont : o->Font;
          if (!isEnabled()) font.Color = wincolor::clSilver;
          QFontMetrics fm(font.Font);
          QString text = o->Text;
          // Cut with "…" at the column's end; a start past the end elides to width 0.
          if (x + fm.horizontalAdvance(text) > textEnd)
            text = fm.elidedText(text, Qt::ElideRight, qMax(0, textEnd - x));
          const int w = fm.horizontalAdvance(text);
          const int h = fm.height();
          // Only clickable objects get a zone, sized to the text as drawn, after any cut.
          if (o->ObjectID != UNDEFINED_OBJECT_ID) {
            TZoneDefinition z;
            z.Zone = QRect(QPoint(x, y), QPoint(x + w, y + h));
            z.ObjectID = o->ObjectID;
            z.PrimaryKey = nextKey++;
            z.HotKey = o->HotKey;
            o->_ObjectKey = z.PrimaryKey;
            zones << z;
          }
          painter.setFont(font.Font);
          painter.setPen(wincolor::ToQColor(font.Color));
          painter.drawText(QRect(x, y, w + 1, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
          texts << text;
          x += w + H_MARGING;
          lineHeight = qMax(lineHeight, h);
        } else {
          // An empty HotBitmap falls back to the plain picture.
          const QImage& base = (active && !o->HotBitmap.isNull()) ? o->HotBitmap : o->Bitmap;
          if (!shown) {
            kept += base.width() + H_MARGING;
            continue;
          }
          // The zone follows the hot or plain picture, so a larger ActiveBitmap does not widen it.
          const QRect zoneRect(QPoint(x, y + V_MARGE), QPoint(x + base.width(), y + V_MARGE + base.height()));
          QImage pic = base;
          if (active && o->ObjectID != UNDEFINED_OBJECT_ID && mouseHere && zoneRect.contains(mouse) &&
              !o->ActiveBitmap.isNull())
            pic = o->ActiveBitmap;
          if (o->ObjectID != UNDEFINED_OBJECT_ID) {
            TZoneDefinition z;
            z.Zone = zoneRect;
            z.ObjectID = o->ObjectID;
            z.PrimaryKey = nextKey++;
            z.HotKey = o->HotKey;
            o->_ObjectKey = z.PrimaryKey;
            zones << z;
          }
          if (!pic.isNull()) painter.drawImage(x, y + V_MARGE, PreparePicture(pic, back));
          x += pic.width() + H_MARGING;
          lineHeight = qMax(lineHeight, pic.height() + V_MARGE);
        }
      }
      // A line's extent includes the widths kept free for hidden objects.
      colEnd = qMax(colEnd, x + kept);
      y += lineHeight;
    }
    // A ColsWidth entry of 1 or more fixes the column's end; otherwise its widest line does.
    rightEnd = (c < int(ColsWidth.size()) && ColsWidth[size_t(c)] >= 1) ? ColsWidth[size_t(c)] : colEnd;
  }
  painter.end();
  FZones.insert(AIndex, zones);
  FTexts.insert(AIndex, texts);
  return img;
}

void TDBCtrlGrid_Tesk::RefreshPanels() {
  FZones.clear();
  FImages.clear();
  FTexts.clear();
  FDirty = false;
  TIBCustomDataSet* ds = FLink->DataSet();
  const int count = RecordCount();
  if (!ds || count == 0) {
    UpdateScrollBar();
    return;
  }
  FTopRow = qBound(0, FTopRow, qMax(0, count - FRowCount));
  // RecNo before the walk; FKeptRow is its 0-based form, for CurrentRow while painting.
  const int keep = ds->RecNo();
  FKeptRow = keep - 1;
  FPainting = true;
  ds->DisableControls();
  try {
    for (int i = 0; i < FRowCount && FTopRow + i < count; ++i) {
      ds->SetRecNo(FTopRow + i + 1);
      // Each panel's handler starts from an empty layout; its objects are freed once drawn.
      ClearAllObjects();
      if (OnPaintPanel) OnPaintPanel(this, i);
      FImages.insert(i, DrawObjects(i));
    }
  } catch (...) {
    // Puts the row, the controls and the flag back before passing the error on to paintEvent.
    ClearAllObjects();
    ds->SetRecNo(keep);
    ds->EnableControls();
    FPainting = false;
    throw;
  }
  ClearAllObjects();
  ds->SetRecNo(keep);
  ds->EnableControls();
  FPainting = false;
  UpdateScrollBar();
}

void TDBCtrlGrid_Tesk::paintEvent(QPaintEvent*) {
  // The drawing is lazy: every change only sets FDirty, and the panels are rebuilt here once.
  if (FDirty && !FPainting) {
    try {
      RefreshPanels();
    } catch (...) {
      // A panel the owner cannot describe stays blank; the grid goes on.
      FDirty = false;
    }
  }
  QPainter p(this);
  // Fills the area below the last record's panel.
  p.fillRect(rect(), wincolor::ToQColor(FColor));
  for (auto it = FImages.constBegin(); it != FImages.constEnd(); ++it)
    p.drawImage(0, it.key() * FPanelHeight, it.value());
}

void TDBCtrlGrid_Tesk::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateScrollBar();
  // The next paint rebuilds the panels at the new width.
  FDirty = true;
}

// ------------------------------------------------------------------ mouse and keys

void TDBCtrlGrid_Tesk::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // FindZone also records the position the hover highlight follows.
  const bool over = FindZone(pos.x(), pos.y()) != ZONE_NOT_FOUND;
  setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (OnMouseMove) OnMouseMove(e);
  // Fonts and pictures follow the mouse.
  FDirty = true;
  update();
}

void TDBCtrlGrid_Tesk::mousePressEvent(QMouseEvent* e) {
  // A click focuses the grid, which turns the selected panel active.
  if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
  const QPoint pos = e->position().toPoint();
  // The zone the user saw under the mouse, on the panel clicked.
  const int zone = FindZone(pos.x(), pos.y());
  // Zones are as last drawn; the ID is taken before GotoRow moves the row.
  const int objectID = zone != ZONE_NOT_FOUND ? GetObjectID(zone) : UNDEFINED_OBJECT_ID;
  const int panel = PanelAt(pos.y());
  // Only the left button moves the row; other buttons still reach OnMouseDown.
  if (panel >= 0 && e->button() == Qt::LeftButton) GotoRow(FTopRow + panel);
  if (zone != ZONE_NOT_FOUND && e->button() == Qt::LeftButton && OnObjectClick) OnObjectClick(this, objectID);
  if (OnMouseDown) OnMouseDown(e);
}

void TDBCtrlGrid_Tesk::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int panel = PanelAt(pos.y());
  // A double-click counts only on a panel's empty area; a click on a zone is handled at the press.
  if (panel < 0 || e->button() != Qt::LeftButton) return;
  if (FindZone(pos.x(), pos.y()) != ZONE_NOT_FOUND) return;
  GotoRow(FTopRow + panel);
  // The default object acts for the row as a whole.
  if (FDefaultObjectID != UNDEFINED_OBJECT_ID && OnObjectClick) OnObjectClick(this, FDefaultObjectID);
}

void TDBCtrlGrid_Tesk::keyPressEvent(QKeyEvent* e) {
  const int count = RecordCount();
  // With no current row (-1), Down goes to row 0.
  const int cur = CurrentRow();
  int target = -1;
  switch (e->key()) {
    case Qt::Key_Up: target = cur - 1; break;
    case Qt::Key_Down: target = cur + 1; break;
    case Qt::Key_PageUp: target = cur - FRowCount; break;
    case Qt::Key_PageDown: target = cur + FRowCount; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    default: QWidget::keyPressEvent(e); return;
  }
  // Clamped into range: with 6 records, 3 rows and row 4 current, PageDown gives 7, kept at 5.
  if (count > 0) GotoRow(qBound(0, target, count - 1));
  e->accept();
}

void TDBCtrlGrid_Tesk::keyReleaseEvent(QKeyEvent* e) {
  if (OnKeyUp) OnKeyUp(e);
  int objectID = UNDEFINED_OBJECT_ID;
  // OnKeyUp runs first; a hot key then clicks its object on the selected panel.
  if (IsValidHotKey(e->key(), objectID) && OnObjectClick) OnObjectClick(this, objectID);
  QWidget::keyReleaseEvent(e);
}

void TDBCtrlGrid_Tesk::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The selected panel takes the active colour while the grid has focus, the normal one otherwise.
  FSelectedColor = FPanelActiveColor;
  FDirty = true;
  update();
}

void TDBCtrlGrid_Tesk::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  FSelectedColor = FPanelNormalColor;
  FDirty = true;
  update();
}

void TDBCtrlGrid_Tesk::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  unsetCursor();
}

void TDBCtrlGrid_Tesk::wheelEvent(QWheelEvent* e) {
  // An unhandled wheel is ignored, so Qt passes it to the parent.
  if (OnMouseWheel && OnMouseWheel(e->angleDelta().y())) {
    e->accept();
    return;
  }
  e->ignore();
}

void TDBCtrlGrid_Tesk::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    // Redraws so texts turn silver and pictures grey, or back.
    FDirty = true;
    update();
  }
}
