#pragma once
// The picture editor's editing state, without any widget: the working
// picture and the one it was loaded as, the undo and redo stacks, the marker
// zone, the zoom and the pointer rules. The editor window shows it; the
// tests drive it directly.
#include <QImage>
#include <QPoint>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include "lib/picture/ImageUtils.h"

constexpr int MAX_UNDOREDO_LEVEL = 5;
constexpr int MAGNIFIER_RADIUS = 70;
constexpr int MAGNIFIER_ZOOM = 2;
constexpr int IMAGE_COUNT = 6;
constexpr int BAD_MOUSE_POSITION = 999999999;

// The zoom is kept in hundredths so that steps add up exactly.
constexpr int SCALE_REAL_SIZE = 100;
constexpr int SCALE_ZOOM_LIMIT = 800;  // zoom in acts below 8x
constexpr int SCALE_ZOOM_OUT_FLOOR = 20;  // zoom out acts from 0.2x
constexpr int SCALE_MINIMUM = 10;  // a larger step out stops here

// One scroll bar after the scroll rule: the view's offset in the panel and
// the bar's state.
struct TScrollAxis {
  bool Enabled = false;
  int Minimum = 0;
  int Maximum = 0;
  int Position = 0;
  int LargeChange = 10;
  int Offset = 0;  // the view's left (or top) in the panel
};
// Position 0 centres the view; a view larger than the panel scrolls over
// -(d div 2) .. d div 2, d the difference of the sizes.
TScrollAxis ScrollRule(int APanelSize, int AViewSize, int APosition);

// The words of the information panel (dictionary texts 245, 246, 247, 244,
// 242, 243).
struct TEditStatusTexts {
  QString Image, Width, Height, Position, Selection, Size;
};

// The zone rule: with no zone (Left < 0) the operation takes the picture;
// otherwise it takes the zone cut out and its result is pasted back over a
// copy of the picture from the zone's top-left corner. APasteRect receives
// where the result went (clamped to the picture). A null result of the
// operation gives a null result.
QImage ApplyZoneRule(const QImage& APicture, const TRect& AZone,
                     const std::function<QImage(const QImage&)>& AOperation, TRect* APasteRect = nullptr);
// The zone's pixels (none for an empty zone).
QImage CutZone(const QImage& APicture, const TRect& AZone);
// The zone with its corners in order; Right and Bottom are exclusive.
TRect NormalizedZone(const TRect& AZone);

// Writes the picture as a JPEG file. The program's writer goes through a
// temporary file renamed over the target; tests replace it to make a write fail.
using TPictureWriter = std::function<void(const QImage&, const QString&)>;
void SetPictureWriter(TPictureWriter AWriter);  // empty: the real writer

// A move of the whole picture that loses nothing: the step back is a move too.
enum TPictureMove { pmNone, pmFlip, pmMirror, pmTurn90, pmTurn180, pmTurn270 };
TPictureMove InverseMove(TPictureMove AMove);

// One undo or redo step: the picture to go back to, or, for a flip, mirror
// or turn of the whole picture, the move that leads back to it, so that
// those commands keep no copy of a large picture.
struct TEditStep {
  QImage Picture;
  TPictureMove Move = pmNone;
};

class TPixelPool;

class TEditDocument {
 public:
  TEditDocument();
  ~TEditDocument();
  TEditDocument(const TEditDocument&) = delete;
  TEditDocument& operator=(const TEditDocument&) = delete;

  // Decodes the JPEG file (EJpegError when it cannot) and starts afresh.
  void Load(const QString& AFileName);
  // Starts afresh on a picture already in memory.
  void SetPicture(const QImage& APicture);
  const QString& FileName() const { return FFileName; }
  const QImage& Picture() const { return FImgBuf; }
  const QImage& Original() const { return FOriginalImage; }
  int Width() const { return FImgBuf.width(); }
  int Height() const { return FImgBuf.height(); }

  // ---- flags
  bool MustSave() const { return FMustSave; }
  bool Modified() const { return FModified; }
  bool ImageEdited() const { return FImageEdited; }
  bool RespectRatio() const { return FRespectRatio; }
  void SetRespectRatio(bool v) { FRespectRatio = v; }

  // ---- undo and redo
  // Pushes a copy of APicture (the working picture when null) on the undo
  // stack and empties the redo stack.
  void UpdateUndoRedo(const QImage* APicture = nullptr);
  void AddUndo(const QImage& APicture);
  void AddRedo(const QImage& APicture);
  bool DoUndo();
  bool DoRedo();
  void ReleaseUndo() { FUndoList.clear(); }
  void ReleaseRedo() { FRedoList.clear(); }
  int UndoCount() const { return int(FUndoList.size()); }
  int RedoCount() const { return int(FRedoList.size()); }
  const std::deque<TEditStep>& UndoList() const { return FUndoList; }
  const std::deque<TEditStep>& RedoList() const { return FRedoList; }
  // Back to the loaded picture; both stacks emptied, the save flag kept.
  void RestoreOriginal();
  // A tool's result becomes the working picture; its before-picture goes on
  // the undo stack.
  void CommitResult(const QImage& AResult, const QImage& ABefore);

  // ---- zoom, in hundredths
  int ScaleHundredths() const { return FScale; }
  double Scale() const { return FScale / 100.0; }
  bool ZoomIn(int AStep);
  bool ZoomOut(int AStep);
  // 100 %, whatever the scale.
  void RealSize() { FScale = SCALE_REAL_SIZE; }
  int ViewWidth() const { return int(qint64(FImgBuf.width()) * FScale / 100); }
  int ViewHeight() const { return int(qint64(FImgBuf.height()) * FScale / 100); }
  // View pixels to picture pixels (integer part).
  int ToPicture(int AViewCoord) const { return int(qint64(AViewCoord) * 100 / FScale); }
  // The width of the zone and cross-hair lines: wider when reduced.
  int PenWidth() const { return FScale >= 100 ? 1 : (100 - FScale) / 10 + 2; }
  QString ZoomText(const QString& ARatioLabel) const;

  // ---- zone and pointer
  const TRect& Zone() const { return FSelRec; }
  bool HasZone() const { return FSelRec.Left >= 0 && FSelRec.Top >= 0; }
  void ResetSelection() { FSelRec = Rect(-1, -1, -1, -1); }
  void SetZone(const TRect& AZone) { FSelRec = AZone; }
  bool IsSelecting() const { return FIsSelecting; }
  // Marker mode, in view pixels.
  void MarkerPress(int X, int Y);
  // The moving corner in picture pixels (kept within the picture while a
  // zone is being dragged).
  QPoint MarkerMove(int X, int Y);
  void MarkerRelease(int X, int Y);
  void MarkerCancel();

  // Information panel text: ADetail itself when not empty, else the sizes
  // and pointer position, or the zone.
  QString StatusInfo(int X, int Y, const QString& ADetail, const TEditStatusTexts& ATexts) const;

  // ---- picture commands (each pushes one undo entry)
  // Flip, Mirror and Rotate of the whole picture (and their undo and redo)
  // work in the working picture's own buffer when nothing else holds it, or
  // in one the document kept from an earlier picture: a window showing the
  // picture lets its copy go first.
  void RunPixelCommand(const std::function<QImage(const QImage&)>& AOperation);
  void Flip();
  void Mirror();
  void GreyScale();
  // 90, 180 or 270; a turned zone follows the turned cut-out, within the picture.
  void Rotate(int AAngle);
  // False (and nothing done) without a zone.
  bool Crop();
  bool RemoveRedEyes();
  // A filter result already computed (under the zone rule): one undo entry.
  void ApplyResult(const QImage& AResult);

  // A 32-bit picture of AWidth x AHeight, its pixels undefined, over memory
  // the document recycles for its moves: a tool's preview is made in it.
  QImage TakePicture(int AWidth, int AHeight);

  // ---- saving
  // Writes the working picture over the file. On success the stacks are
  // emptied and the picture no longer needs saving; on failure nothing
  // changes and AError tells why.
  bool Save(QString& AError);

 private:
  // A flip, mirror or turn: of the whole picture as a move kept on the undo
  // stack, of a zone through the zone rule.
  void MoveCommand(TPictureMove AMove);
  void ApplyMove(TPictureMove AMove);

  QString FFileName;
  QImage FImgBuf;
  QImage FOriginalImage;
  std::deque<TEditStep> FUndoList;
  std::deque<TEditStep> FRedoList;
  std::shared_ptr<TPixelPool> FPool;
  TRect FSelRec{-1, -1, -1, -1};
  int FScale = SCALE_REAL_SIZE;
  bool FMustSave = false;
  bool FModified = false;
  bool FImageEdited = false;
  bool FRespectRatio = false;
  bool FIsSelecting = false;
};

// Makes a 32-bit copy that shares nothing with its source.
QImage Picture32(const QImage& APicture);
// APicture's pixels as 32 bits into ATarget, a Format_RGB32 picture of its size.
void CopyAs32(const QImage& APicture, QImage& ATarget);
