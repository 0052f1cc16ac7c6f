#pragma once
// A scrolling column of panels, one per row of a dataset, on which the owner
// lays out small drawn objects (texts and pictures) for each row: columns of
// lines of objects. The grid draws them, keeps the rectangle of every
// clickable object of every panel it drew (a zone), highlights the object
// under the mouse and reports clicks and hot keys as object identifiers.
//
// The owner's paint handler runs once per visible panel with the dataset on
// that panel's row and describes the panel with InsertColumn, InsertLine and
// AddObject. A click makes the clicked panel's row current before
// OnObjectClick is called, so the handler reads the row the user clicked.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "db/DataSource.h"
#include "platform/WinColor.h"

class QScrollBar;

enum TCtrlGridObjectType { otText = 0, otBitmap = 1 };

constexpr int UNDEFINED_OBJECT_ID = -1;
constexpr int ZONE_NOT_FOUND = -1;
constexpr int H_MARGING = 2;        // between objects
constexpr int V_MARGE = 2;          // picture offset
constexpr int COLUMN_SPACING = 2;

// A font and its colour (a Windows colour value).
struct TCtrlGridFont {
  QFont Font;
  TColor Color = wincolor::clBlack;
};

class TCtrlGridObject {
 public:
  QRect Zone;  // not used by the drawing
  TCtrlGridObjectType ObjectType = otText;
  // Normal panel, selected panel, under the mouse on the selected panel.
  TCtrlGridFont Font, HotFont, ActiveFont;
  // The same three states for a picture; an empty one means the plain one.
  QImage Bitmap, HotBitmap, ActiveBitmap;
  QString Text;
  // Shown only on the selected panel of a focused grid; its width is kept
  // free on the other panels.
  bool HotObject = false;
  // Reported when clicked; UNDEFINED_OBJECT_ID: not clickable.
  int ObjectID = UNDEFINED_OBJECT_ID;
  // The key of the zone the last drawing gave the object.
  int _ObjectKey = 0;
  // A key (Qt key code) that clicks the object; 0 none.
  int HotKey = 0;
};

// One clickable object drawn on a panel.
struct TZoneDefinition {
  QRect Zone;  // in the panel's coordinates, edges included
  int ObjectID = UNDEFINED_OBJECT_ID;
  int PrimaryKey = 0;  // 1, 2, 3 ... in drawing order
  int HotKey = 0;
};

class TDBCtrlGrid_Tesk : public QWidget {
  Q_OBJECT
 public:
  explicit TDBCtrlGrid_Tesk(QWidget* parent = nullptr);
  ~TDBCtrlGrid_Tesk() override;

  // ---- layout and data
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* ds);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int AValue);
  int PanelHeight() const { return FPanelHeight; }
  void SetPanelHeight(int AValue);
  int PanelWidth() const;

  // ---- colours (Windows colour values)
  TColor PanelActiveColor() const { return FPanelActiveColor; }
  // Also makes it the selected-panel colour at once.
  void SetPanelActiveColor(TColor Value);
  TColor PanelNormalColor() const { return FPanelNormalColor; }
  void SetPanelNormalColor(TColor Value) { FPanelNormalColor = Value; }
  // The background of the other panels, and of the selected one.
  TColor Color() const { return FColor; }
  TColor SelectedColor() const { return FSelectedColor; }

  int DefaultObjectID() const { return FDefaultObjectID; }
  void SetDefaultObjectID(int AValue) { FDefaultObjectID = AValue; }
  // When ColsWidth[i] is 1 or more, column i ends at that x.
  std::array<int, 128> ColsWidth{};

  // The settings are made: a panel colour still 0 takes its default, the
  // grid's colours the normal one.
  void Loaded();

  // ---- events
  std::function<void(TDBCtrlGrid_Tesk* Sender, int AIndex)> OnPaintPanel;
  std::function<void(TDBCtrlGrid_Tesk* Sender, int AObjectID)> OnObjectClick;
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QKeyEvent*)> OnKeyUp;
  // The wheel turned (delta > 0 up); true when the owner handled it.
  std::function<bool(int ADelta)> OnMouseWheel;

  // ---- layout of the panel being painted
  int InsertColumn();
  int InsertLine();
  // AColumn and ARow count from 1; the grid takes ownership.
  void AddObject(int AColumn, int ARow, TCtrlGridObject* AObject);
  void ClearAllObjects();

  // ---- zones
  // Records (X, Y), in the grid's coordinates, as the last mouse position and
  // answers the PrimaryKey of the first zone of the panel there containing
  // the point; ZONE_NOT_FOUND when none.
  int FindZone(int X, int Y);
  // The ObjectID of zone AKey of the panel at the last mouse position.
  int GetObjectID(int AKey) const;
  // False for key 0; else true with the ObjectID of the first zone of the
  // selected panel whose hot key is AKey.
  bool IsValidHotKey(int AKey, int& AObjectID) const;
  // The zones of visible panel APanel as drawn last.
  QList<TZoneDefinition> Zones(int APanel) const { return FZones.value(APanel); }
  // Draws the current layout for panel AIndex: its picture, and its zones
  // kept for that panel.
  QImage DrawObjects(int AIndex);

  // ---- panels
  // The visible panel at grid position Y (-1 outside any row's panel).
  int PanelAt(int Y) const;
  // The visible panel of the current row (-1 when not visible or empty).
  int SelectedPanel() const;
  int TopRow() const { return FTopRow; }
  // Draws every visible panel again (the owner's handler runs for each).
  void RefreshPanels();
  // The picture of visible panel APanel as drawn last.
  QImage PanelImage(int APanel) const { return FImages.value(APanel); }
  // The texts of visible panel APanel as drawn last, in drawing order (what
  // the user reads on it).
  QStringList PanelTexts(int APanel) const { return FTexts.value(APanel); }
  // The panel is active: selected, and the grid has the focus.
  bool IsActivePanel(int APanel) const;
  QPoint LastMousePos() const { return QPoint(FLastX, FLastY); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  class TGridLink;
  friend class TGridLink;
  using TLine = QList<TCtrlGridObject*>;
  using TColumn = QList<TLine>;
  void DataChanged(bool AScrolled);
  void EnsureCurrentVisible();
  void UpdateScrollBar();
  // Moves the dataset to row ARow (0-based); false when it has none there.
  bool GotoRow(int ARow);
  int RecordCount() const;
  int CurrentRow() const;
  QImage PreparePicture(const QImage& APicture, TColor ABackground) const;

  std::unique_ptr<TGridLink> FLink;
  QScrollBar* FScrollBar = nullptr;
  TColor FPanelActiveColor = 0;
  TColor FPanelNormalColor = 0;
  TColor FColor = 0xF8F8F8;
  TColor FSelectedColor = 0xF8F8F8;
  QList<TColumn> FObjectsCols;
  QHash<int, QList<TZoneDefinition>> FZones;
  QHash<int, QImage> FImages;
  QHash<int, QStringList> FTexts;
  int FDefaultObjectID = UNDEFINED_OBJECT_ID;
  int FLastX = 0, FLastY = 0;
  int FRowCount = 3;
  int FPanelHeight = 30;
  int FTopRow = 0;
  bool FPainting = false;
  int FKeptRow = -1;
  bool FDirty = true;
  int FPressZone = ZONE_NOT_FOUND;
};

// Default panel colours (Windows colour values).
constexpr TColor PV_GRID_ACTIVE_COLOR = 0xB1DEF7;
constexpr TColor PV_GRID_NORMAL_COLOR = 0xF8F8F8;
