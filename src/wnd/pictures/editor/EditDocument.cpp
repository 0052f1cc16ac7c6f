#include "wnd/pictures/editor/EditDocument.h"

#include <QFileInfo>
#include <cstdlib>

#include "lib/app/FileUtils.h"
#include "lib/jpeg/JpegCodec.h"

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

void Push(std::deque<QImage>& AList, const QImage& APicture) {
  if (int(AList.size()) >= MAX_UNDOREDO_LEVEL) AList.pop_front();
  AList.push_back(APicture);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void SetPictureWriter(TPictureWriter AWriter) { Writer() = std::move(AWriter); }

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

TEditDocument::TEditDocument() = default;

void TEditDocument::Load(const QString& AFileName) {
  FFileName = fu_FormatPath(AFileName);
  SetPicture(jpegcodec::DecodeFile(FFileName));
}

void TEditDocument::SetPicture(const QImage& APicture) {
  FOriginalImage = APicture;
  FImgBuf = Picture32(APicture);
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
  Push(FUndoList, APicture);
}

void TEditDocument::AddRedo(const QImage& APicture) { Push(FRedoList, APicture); }

bool TEditDocument::DoUndo() {
  if (FUndoList.empty()) return false;
  AddRedo(FImgBuf);
  FImgBuf = FUndoList.back();
  FUndoList.pop_back();
  return true;
}

bool TEditDocument::DoRedo() {
  if (FRedoList.empty()) return false;
  AddUndo(FImgBuf);
  FImgBuf = FRedoList.back();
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
  RunPixelCommand([](const QImage& p) { return IU_FlipMirror(true, false, Picture32(p)); });
}

void TEditDocument::Mirror() {
  RunPixelCommand([](const QImage& p) { return IU_FlipMirror(false, true, Picture32(p)); });
}

void TEditDocument::GreyScale() {
  RunPixelCommand([](const QImage& p) { return IU_GrayScale(p); });
}

void TEditDocument::Rotate(int AAngle) {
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
