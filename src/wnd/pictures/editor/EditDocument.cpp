#include "wnd/pictures/editor/EditDocument.h"

#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/app/FileUtils.h"
#include "lib/forms/WriteFailure.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/Seams.h"
#include "platform/BackgroundWork.h"
#include "platform/PixelMemory.h"

namespace {

TPictureWriter& Writer() {
  static TPictureWriter writer;
  return writer;
}

void WritePicture(const QImage& APicture, const QString& AFileName) {
  if (Writer())
    Writer()(APicture, AFileName);
  else
    jpegcodec::EncodeStoredFile(APicture, AFileName);
}

void Push(std::deque<TEditStep>& AList, TEditStep AStep) {
  if (int(AList.size()) >= MAX_UNDOREDO_LEVEL) AList.pop_front();
  AList.push_back(std::move(AStep));
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void SetPictureWriter(TPictureWriter AWriter) { Writer() = std::move(AWriter); }

// Pixel buffers the document hands out for its pictures, moves and its
// tools' previews. A buffer comes back when the last copy of its picture
// goes, and the next picture of about the same byte size (turned or not)
// takes it. Two buffers are kept at most, those that came back last; the
// rest are given back to the system.
class TPixelPool : public std::enable_shared_from_this<TPixelPool> {
 public:
  ~TPixelPool() {
    for (const TSpare& s : FSpares) UnmapPixels(s.Data, s.Size);
  }

  // Readies ACount buffers of ASize bytes, counting those already kept, on
  // worker threads, so that the first moves after a picture is opened find
  // them written to once: memory no one wrote to for a while costs on its
  // first write as much as a quarter turn of a camera's picture, and more on
  // a virtual machine. Nothing is started while a preparation runs.
  void Prepare(qsizetype ASize, int ACount) {
    if (FRunning > 0) return;
    int need = ACount;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      if (FClosed) return;
      for (const TSpare& s : FSpares)
        if (Fits(s.Size, ASize)) --need;
    }
    // Nobody waits for the workers: each holds the pool until its buffer is
    // kept (or, the document gone, given back).
    const qsizetype capacity = Capacity(ASize);
    for (int i = 0; i < need; ++i) {
      ++FRunning;
      try {
        std::thread([pool = shared_from_this(), capacity] {
          LowerThisThread();
          if (uchar* data = MapPixels(capacity)) {
            for (qsizetype at = 0; at < capacity; at += 4096) data[at] = 0;
            pool->Keep(data, capacity);
          }
          --pool->FRunning;
        }).detach();
      } catch (const std::system_error&) {
        // No thread to be had: the buffer is made when it is taken.
        --FRunning;
      }
    }
  }

  // A 32-bit picture of AWidth x AHeight, its pixels undefined. A buffer
  // kept serves when it is as large or up to a quarter larger: the angle
  // tool's previews differ by a few pixels from one angle to the next.
  QImage Take(int AWidth, int AHeight) {
    if (AWidth <= 0 || AHeight <= 0) return QImage();
    const qsizetype line = qsizetype(AWidth) * 4, size = line * AHeight;
    // One still being readied is not waited for: its worker runs below the
    // window, and the buffer it makes serves the next picture.
    TSpare taken = TakeSpare(size);
    if (!taken.Data) taken = {MapPixels(Capacity(size)), Capacity(size)};
    if (!taken.Data) throw std::bad_alloc();
    auto* block = new TBlock{shared_from_this(), taken.Data, taken.Size};
    return QImage(taken.Data, AWidth, AHeight, line, QImage::Format_RGB32, &GiveBack, block);
  }

  // The document goes: buffers that come back from now on are freed.
  void Close() {
    const std::lock_guard<std::mutex> lock(FLock);
    FClosed = true;
    for (const TSpare& s : FSpares) UnmapPixels(s.Data, s.Size);
    FSpares.clear();
  }

 private:
  static constexpr size_t kKept = 2;
  struct TSpare {
    uchar* Data = nullptr;
    qsizetype Size = 0;
  };
  struct TBlock {
    std::shared_ptr<TPixelPool> Pool;
    uchar* Data;
    qsizetype Size;
  };

  static bool Fits(qsizetype ASpare, qsizetype ASize) { return ASpare >= ASize && ASpare - ASize <= ASize / 4; }
  // A buffer is made an eighth larger than asked: the picture turned by the
  // angle tool (up to three degrees) still fits in it.
  static qsizetype Capacity(qsizetype ASize) { return ASize + ASize / 8; }

  TSpare TakeSpare(qsizetype ASize) {
    const std::lock_guard<std::mutex> lock(FLock);
    // The one that came back last first: its memory is the most likely in use.
    for (auto s = FSpares.rbegin(); s != FSpares.rend(); ++s)
      if (Fits(s->Size, ASize)) {
        const TSpare taken = *s;
        FSpares.erase(std::next(s).base());
        return taken;
      }
    return {};
  }

  void Keep(uchar* AData, qsizetype ASize) {
    const std::lock_guard<std::mutex> lock(FLock);
    if (FClosed) {
      UnmapPixels(AData, ASize);
      return;
    }
    FSpares.push_back({AData, ASize});
    if (FSpares.size() > kKept) {
      UnmapPixels(FSpares.front().Data, FSpares.front().Size);
      FSpares.erase(FSpares.begin());
    }
  }

  // The last copy of a picture may go in any thread.
  static void GiveBack(void* AInfo) {
    const std::unique_ptr<TBlock> block(static_cast<TBlock*>(AInfo));
    block->Pool->Keep(block->Data, block->Size);
  }

  std::mutex FLock;
  // Workers readying buffers: Prepare and Take run in the document's thread.
  std::atomic<int> FRunning{0};
  std::vector<TSpare> FSpares;
  bool FClosed = false;
};

TPictureMove InverseMove(TPictureMove AMove) {
  if (AMove == pmTurn90) return pmTurn270;
  if (AMove == pmTurn270) return pmTurn90;
  return AMove;
}

void CopyAs32(const QImage& APicture, QImage& ATarget) {
  if (APicture.format() == QImage::Format_BGR888) {
    // The decoder's layout, converted here without an intermediate picture.
    for (int y = 0; y < APicture.height(); ++y) {
      const uchar* s = APicture.constScanLine(y);
      auto* d = reinterpret_cast<quint32*>(ATarget.scanLine(y));
      for (int x = 0; x < APicture.width(); ++x, s += 3) d[x] = 0xFF000000u | (quint32(s[2]) << 16) | (quint32(s[1]) << 8) | s[0];
    }
    return;
  }
  const QImage converted = Picture32(APicture);
  for (int y = 0; y < APicture.height(); ++y)
    std::memcpy(ATarget.scanLine(y), converted.constScanLine(y), size_t(APicture.width()) * 4);
}

QImage Picture32(const QImage& APicture) {
  // Copies share their pixels until one is written; the stacks rely on it to
  // hold a picture without copying it.
  if (APicture.format() == QImage::Format_RGB32) return APicture;
  return APicture.convertToFormat(QImage::Format_RGB32);
}

TScrollAxis ScrollRule(int APanelSize, int AViewSize, int APosition) {
  TScrollAxis a;
  a.Enabled = APanelSize < AViewSize;
  if (a.Enabled) {
    const int d = std::abs(AViewSize - APanelSize);
    a.Minimum = -(d / 2);
    a.Maximum = d / 2;
    a.LargeChange = (a.Maximum - a.Minimum) * 5 / 100;
    if (a.LargeChange < 1) a.LargeChange = 1;
    a.Position = Clamp(APosition, a.Minimum, a.Maximum);
  }
  a.Offset = APanelSize / 2 + a.Position - AViewSize / 2;
  return a;
}

TRect NormalizedZone(const TRect& AZone) {
  return Rect(qMin(AZone.Left, AZone.Right), qMin(AZone.Top, AZone.Bottom), qMax(AZone.Left, AZone.Right),
              qMax(AZone.Top, AZone.Bottom));
}

QImage CutZone(const QImage& APicture, const TRect& AZone) {
  const TRect z = NormalizedZone(AZone);
  if (z.Right <= z.Left || z.Bottom <= z.Top) return QImage();
  // The zone's right column and bottom row lie outside it, as the paste sees them.
  return IU_CropImage(APicture, Rect(z.Left, z.Top, z.Right - 1, z.Bottom - 1));
}

QImage ApplyZoneRule(const QImage& APicture, const TRect& AZone,
                     const std::function<QImage(const QImage&)>& AOperation, TRect* APasteRect) {
  if (AZone.Left < 0 || AZone.Top < 0) {
    if (APasteRect) *APasteRect = Rect(0, 0, APicture.width(), APicture.height());
    return Picture32(AOperation(APicture));
  }
  const QImage cut = CutZone(APicture, AZone);
  if (cut.isNull()) return QImage();
  const TRect z = NormalizedZone(AZone);
  const QImage result = AOperation(cut);
  if (result.isNull()) return QImage();
  // The result is pasted from the zone's top-left corner at its own size
  // (a quarter turn swaps the sides), never beyond the picture.
  const TRect paste = Rect(z.Left, z.Top, qMin(z.Left + result.width(), APicture.width()),
                           qMin(z.Top + result.height(), APicture.height()));
  if (APasteRect) *APasteRect = paste;
  return IU_MergeBitmap(APicture, result, paste);
}

TEditDocument::TEditDocument() : FPool(std::make_shared<TPixelPool>()) {}

TEditDocument::~TEditDocument() { FPool->Close(); }

QImage TEditDocument::TakePicture(int AWidth, int AHeight) { return FPool->Take(AWidth, AHeight); }

void TEditDocument::Load(const QString& AFileName) {
  FFileName = fu_FormatPath(AFileName);
  // The working picture's buffer and the first move's are readied while the
  // file is decoded.
  try {
    const QSize size = jpegcodec::TJpegReader(FFileName).Size();
    if (!size.isEmpty()) FPool->Prepare(qsizetype(size.width()) * 4 * size.height(), 2);
  } catch (const std::exception&) {
    // The decoding tells what is wrong with the file.
  }
  SetPicture(jpegcodec::DecodeFile(FFileName));
}

void TEditDocument::SetPicture(const QImage& APicture) {
  FOriginalImage = APicture;
  if (APicture.isNull() || APicture.format() == QImage::Format_RGB32) {
    FImgBuf = APicture;
  } else {
    // The working picture in one of the pool's buffers: the first move
    // leaves it to the next.
    FImgBuf = FPool->Take(APicture.width(), APicture.height());
    CopyAs32(APicture, FImgBuf);
  }
  // The first move needs a buffer of its own: the loaded picture stays as it is.
  if (!FImgBuf.isNull()) FPool->Prepare(FImgBuf.sizeInBytes(), 1);
  ReleaseUndo();
  ReleaseRedo();
  ResetSelection();
  FScale = SCALE_REAL_SIZE;
  FMustSave = FImageEdited = FRespectRatio = FIsSelecting = false;
}

void TEditDocument::UpdateUndoRedo(const QImage* APicture) {
  AddUndo(Picture32(APicture ? *APicture : FImgBuf));
  ReleaseRedo();
}

void TEditDocument::AddUndo(const QImage& APicture) {
  FMustSave = true;
  FImageEdited = true;
  Push(FUndoList, {APicture});
}

void TEditDocument::AddRedo(const QImage& APicture) { Push(FRedoList, {APicture}); }

bool TEditDocument::DoUndo() {
  if (FUndoList.empty()) return false;
  const TPictureMove move = FUndoList.back().Move;
  if (move != pmNone) {
    ApplyMove(move);
    Push(FRedoList, {QImage(), InverseMove(move)});
  } else {
    AddRedo(FImgBuf);
    FImgBuf = FUndoList.back().Picture;
  }
  FUndoList.pop_back();
  return true;
}

bool TEditDocument::DoRedo() {
  if (FRedoList.empty()) return false;
  const TPictureMove move = FRedoList.back().Move;
  if (move != pmNone) {
    ApplyMove(move);
    FMustSave = true;
    FImageEdited = true;
    Push(FUndoList, {QImage(), InverseMove(move)});
  } else {
    AddUndo(FImgBuf);
    FImgBuf = FRedoList.back().Picture;
  }
  FRedoList.pop_back();
  return true;
}

void TEditDocument::RestoreOriginal() {
  FImageEdited = false;
  FImgBuf = Picture32(FOriginalImage);
  ReleaseUndo();
  ReleaseRedo();
}

void TEditDocument::CommitResult(const QImage& AResult, const QImage& ABefore) {
  FImgBuf = Picture32(AResult);
  UpdateUndoRedo(&ABefore);
}

bool TEditDocument::ZoomIn(int AStep) {
  if (FScale >= SCALE_ZOOM_LIMIT) return false;
  FScale += AStep;
  return true;
}

bool TEditDocument::ZoomOut(int AStep) {
  if (FScale < SCALE_ZOOM_OUT_FLOOR) return false;
  FScale = qMax(FScale - AStep, SCALE_MINIMUM);
  return true;
}

QString TEditDocument::ZoomText(const QString& ARatioLabel) const {
  return ARatioLabel + QLatin1Char(' ') + QString::number(FScale) + QLatin1Char('%');
}

void TEditDocument::MarkerPress(int X, int Y) {
  FIsSelecting = true;
  const int px = ToPicture(X), py = ToPicture(Y);
  FSelRec = Rect(px, py, px, py);
}

QPoint TEditDocument::MarkerMove(int X, int Y) {
  QPoint corner(ToPicture(X + 1), ToPicture(Y + 1));
  if (FIsSelecting) {
    corner.setX(Clamp(corner.x(), 0, Width()));
    corner.setY(Clamp(corner.y(), 0, Height()));
    FSelRec.Right = corner.x();
    FSelRec.Bottom = corner.y();
  }
  return corner;
}

void TEditDocument::MarkerRelease(int X, int Y) {
  const int rx = Clamp(ToPicture(X + 1), 0, Width());
  const int ry = Clamp(ToPicture(Y + 1), 0, Height());
  if (HasZone()) {
    if (std::abs(FSelRec.Right - FSelRec.Left) < 5 || std::abs(FSelRec.Bottom - FSelRec.Top) < 5) {
      ResetSelection();
    } else {
      FSelRec.Right = rx;
      FSelRec.Bottom = ry;
    }
  }
  FIsSelecting = false;
}

void TEditDocument::MarkerCancel() {
  FIsSelecting = false;
  ResetSelection();
}

QString TEditDocument::StatusInfo(int X, int Y, const QString& ADetail, const TEditStatusTexts& T) const {
  if (!ADetail.isEmpty()) return ADetail;
  const QString w = T.Width.left(1), h = T.Height.left(1);
  if (!HasZone()) {
    QString s = T.Image + QLatin1Char(' ') + w + QLatin1Char('=') + QString::number(Width()) + QLatin1Char(' ') + h +
                QLatin1Char('=') + QString::number(Height());
    if (X != BAD_MOUSE_POSITION)
      s += QStringLiteral(", ") + T.Position + QStringLiteral(" X=") + QString::number(X) + QStringLiteral(" Y=") +
           QString::number(Y);
    return s;
  }
  const TRect& z = FSelRec;
  return T.Selection + QStringLiteral(" (%1,%2)  (%3,%4), ").arg(z.Left).arg(z.Top).arg(z.Right).arg(z.Bottom) +
         T.Size + QLatin1Char(' ') + w + QLatin1Char('=') + QString::number(std::abs(z.Right - z.Left)) +
         QLatin1Char(' ') + h + QLatin1Char('=') + QString::number(std::abs(z.Bottom - z.Top));
}

void TEditDocument::RunPixelCommand(const std::function<QImage(const QImage&)>& AOperation) {
  const QImage result = ApplyZoneRule(FImgBuf, FSelRec, AOperation);
  if (result.isNull()) return;
  ApplyResult(result);
}

void TEditDocument::ApplyResult(const QImage& AResult) {
  UpdateUndoRedo();
  FImgBuf = Picture32(AResult);
}

void TEditDocument::Flip() {
  if (HasZone())
    RunPixelCommand([](const QImage& p) { return IU_FlipMirror(true, false, Picture32(p)); });
  else
    MoveCommand(pmFlip);
}

void TEditDocument::Mirror() {
  if (HasZone())
    RunPixelCommand([](const QImage& p) { return IU_FlipMirror(false, true, Picture32(p)); });
  else
    MoveCommand(pmMirror);
}

void TEditDocument::MoveCommand(TPictureMove AMove) {
  if (FImgBuf.isNull()) return;
  ApplyMove(AMove);
  FMustSave = true;
  FImageEdited = true;
  Push(FUndoList, {QImage(), InverseMove(AMove)});
  ReleaseRedo();
}

void TEditDocument::ApplyMove(TPictureMove AMove) {
  if (AMove == pmTurn90 || AMove == pmTurn270) {
    QImage turned = FPool->Take(FImgBuf.height(), FImgBuf.width());
    IU_QuarterTurnInto(AMove == pmTurn90 ? 90 : 270, FImgBuf, turned);
    // The buffer left goes back to the pool once the window lets it go.
    FImgBuf = std::move(turned);
    // A turn always needs a second buffer. When none came back (the picture
    // turned was the loaded one, which the document keeps), the next is
    // readied now, while the user looks at this one.
    FPool->Prepare(FImgBuf.sizeInBytes(), 1);
    return;
  }
  const bool flip = AMove != pmMirror, mirror = AMove != pmFlip;
  if (FImgBuf.isDetached()) {
    IU_FlipMirrorInPlace(flip, mirror, FImgBuf);
    return;
  }
  // A shared buffer (the loaded picture, a picture on a stack or in a
  // window) stays as it is: the move goes into one of the pool's.
  QImage moved = FPool->Take(FImgBuf.width(), FImgBuf.height());
  IU_FlipMirrorInto(flip, mirror, FImgBuf, moved);
  FImgBuf = std::move(moved);
}

void TEditDocument::GreyScale() {
  RunPixelCommand([](const QImage& p) { return IU_GrayScale(p); });
}

void TEditDocument::Rotate(int AAngle) {
  if (!HasZone() && (AAngle == 90 || AAngle == 180 || AAngle == 270)) {
    MoveCommand(AAngle == 90 ? pmTurn90 : AAngle == 180 ? pmTurn180 : pmTurn270);
    if (AAngle != 180 && !FImgBuf.isNull()) FRespectRatio = true;
    return;
  }
  TRect paste;
  const QImage result =
      ApplyZoneRule(FImgBuf, FSelRec, [AAngle](const QImage& p) { return IU_RotateScanLine(AAngle, Picture32(p)); },
                    &paste);
  if (result.isNull()) return;
  ApplyResult(result);
  if (HasZone()) FSelRec = paste;
  if (AAngle == 90 || AAngle == 270) FRespectRatio = true;
}

bool TEditDocument::Crop() {
  if (!HasZone()) return false;
  const QImage cut = CutZone(FImgBuf, FSelRec);
  if (cut.isNull()) return false;
  UpdateUndoRedo();
  FImgBuf = Picture32(cut);
  FRespectRatio = true;
  ResetSelection();
  FScale = SCALE_REAL_SIZE;
  return true;
}

bool TEditDocument::RemoveRedEyes() {
  if (!HasZone()) return false;
  RunPixelCommand([](const QImage& p) { return IU_RemoveRedEyes(p); });
  return true;
}

bool TEditDocument::Save(QString& AError) {
  try {
    WritePicture(FImgBuf, FFileName);
  } catch (const EFileWriteError& e) {
    AError = WriteFailureText(e);
    return false;
  } catch (const std::exception& e) {
    AError = QString::fromUtf8(e.what());
    return false;
  }
  FMustSave = false;
  FModified = true;
  ReleaseUndo();
  ReleaseRedo();
  return true;
}
