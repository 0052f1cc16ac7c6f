#pragma once
// The full-screen viewer: the pictures of one album, one at a time, on a
// black borderless window, by hand with a strip of six thumbnails and zoom
// buttons, or as a slide show that advances by itself after a count-down.
// It reads the pictures with a query of its own, in page order, and changes
// no data.
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <memory>

#include "lib/picture/PictureAheadPool.h"
#include "wnd/pictures/PreviewRules.h"

class QCheckBox;
class QFrame;
class QLabel;
class QScrollBar;
class QTimer;
class QToolButton;
class TqivCheckBox_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TqivThumbnail_PV;

// One picture of the album as the viewer shows it.
struct TPreviewRow {
  int Key = 0;
  QString PictPath, Description, Place, By, Comment;
  QDate Date;
  bool ShowDate = false;
};

class TfPreviewImage : public QDialog {
  Q_OBJECT
 public:
  explicit TfPreviewImage(QWidget* parent = nullptr);
  ~TfPreviewImage() override;

  bool SlideShow() const { return FSlideShow; }
  void SetSlideShow(bool AValue);
  // Reads the album's pictures and shows the window modally from picture
  // pPicKey (-1: the first); returns the modal result.
  int ShowPicture(int pAlbKey, int pPicKey);
  // The first half of ShowPicture: reads the pictures without showing.
  void Prepare(int pAlbKey, int pPicKey);

  // ---- components
  TqivImage_PV* imgPreview = nullptr;
  QFrame* panNavig = nullptr;
  QFrame* shpProgress = nullptr;
  QFrame* shpCursor = nullptr;
  QToolButton *btnPreviousPage = nullptr, *btnPreviousImage = nullptr;
  QList<TqivThumbnail_PV*> FImages;  // img1..img6
  QFrame* panButtons = nullptr;
  QToolButton *btnNextImage = nullptr, *btnZoomIn = nullptr, *btnZoomOut = nullptr, *btnNextPage = nullptr,
              *btnClose = nullptr;
  TqivCheckBox_PV* chkShowDataFull = nullptr;
  QFrame* panData = nullptr;
  QList<TqivLabel_PV*> FCaptionHeads, FCaptionTexts;  // description, date, place, by, comment
  QFrame* panNotFound = nullptr;
  TqivLabel_PV *lblNotFoundTitle = nullptr, *lblNotFoundText = nullptr;
  QFrame *panCinemaStart = nullptr, *panCinemaData = nullptr, *panCinemaTimer = nullptr, *panCinemaStop = nullptr;
  TqivLabel_PV *lblCinemaStart = nullptr, *lblCinemaStop = nullptr, *lblDelayCaption = nullptr, *lblDelay = nullptr,
               *lblRemainingTime = nullptr;
  TqivCheckBox_PV *chkShowDataSlide = nullptr, *chkShowLoopSlide = nullptr;
  QToolButton *btnDelayDec = nullptr, *btnDelayInc = nullptr;
  QScrollBar* ScrollBar = nullptr;
  QTimer *timSlideShow = nullptr, *timCountDown = nullptr, *timCursor = nullptr;

  // ---- state the tests read
  const QList<TPreviewRow>& Rows() const { return FRows; }
  int Position() const;  // record number of the picture shown, from 1
  int PicKey() const { return FPicKey; }
  bool KeyLocked() const { return FKeyLocked; }
  QSize MaxPicSize() const { return {FMaxPicWid, FMaxPicHei}; }
  // Record number each strip slot shows: -1 empty, 0 missing file.
  QList<int> StripTags() const;
  previewrules::TSlideShow& Show() { return FShow; }

  // ---- commands (buttons, keys and mouse)
  void NextImage();
  void PreviousImage();
  void MoveBy(int ADistance);
  void MoveTo(int APosition);
  void ZoomIn();
  void ZoomOut();
  void HandleKey(int AKey);
  // The timers' bodies, also driven by the tests.
  void timCountDownTimer();
  void timSlideShowTimer();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void FormCreate();
  void FormShow();
  void FormActivate();
  void LoadRows();
  void LoadIniDefaults();
  void SaveIniDefaults();
  void CalculateMaxSizes();
  void SetPanelInfo();
  void SetPanStart();
  void PreviewCurrentPicture(int pPicKey);
  void SetImageInfo();
  void SetActivePhoto();
  void SetPreviewPosition();
  void SetControlsState();
  void SetCursorPos();
  void LoadImagesScroll();
  // The strip's picture of a record (from 1): its thumbnail, or null when
  // the file is missing or unreadable. Read once per record.
  QImage StripThumbnail(int ARecord);
  // Reads ahead the thumbnails that the next move either way brings into
  // the strip, while the user looks at the picture.
  void ReadStripAhead();
  void SetThumbnailsPositions(int APanelIndex);
  void SetSlideStates();
  void UpdateRemainingCaption();
  void ScrollBarChange();
  void ShowNotFound(bool AShow);
  void chkShowDataFullClick();
  void ThumbnailPressed(int AIndex);
  void ShowCursor();
  // The decoded picture of a row, from the read-ahead when it has it.
  QImage DecodeRow(int ARow);
  void ReadAhead(int ARow);

  int FAlbKey = -1, FPicKey = -1;
  bool FSlideShow = false;
  bool FKeyLocked = false;
  bool FCanMove = true;
  int FLastSlideKey = -1;
  int FMaxPicHei = 0, FMaxPicWid = 0;
  QList<QRect> FGeomatic;
  QList<TPreviewRow> FRows;
  QImage FPicture;  // the picture shown, as decoded
  previewrules::TSlideShow FShow;
  int FHoverSlot = 0;
  bool FShown = false;
  bool FCursorHidden = false;
  // The next picture, decoded on a worker while the current one is shown.
  int FAheadRow = -1;
  QSize FAheadArea;
  TBesideResult<QImage> FAhead{PictureAheadPool()};
  // Each thumbnail row is a read and a write of the catalogue: the strip
  // keeps what it has read for as long as the window lives.
  QHash<int, QImage> FStripThumbs;
  QImage FNotFoundThumb;
  bool FStripAheadQueued = false;
};
