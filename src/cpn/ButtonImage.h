#pragma once
// The thumbnail tile: a small raised panel that shows a picture fitted into
// it, optionally on a white card, with caption lines in one of three view
// modes, a red frame while the pointer is on the picture, a hover glyph and
// up to four small tool buttons of its own. The thumbnail list and search
// windows show one tile per picture; the picture control uses tiles without
// captions as its tool buttons.
//
// TImageEx is the picture inside a tile and TActiveLabel a caption line that
// turns red under the pointer. A tile never changes the catalogue: it
// reports clicks and tool actions to its owner through its events.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <functional>

#include "cpn/MovingImageGeometry.h"
#include "platform/WinColor.h"

class QMenu;
class TButtonImage;
class TqivShape_Lan;

// The picture of a tile, stretched over the control; it reports the pointer
// entering and leaving it.
class TImageEx : public QWidget {
  Q_OBJECT
 public:
  explicit TImageEx(QWidget* parent = nullptr);
  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& APicture);

  std::function<void(TImageEx* Sender)> OnMouseEnter;
  std::function<void(TImageEx* Sender)> OnMouseLeave;
  // Not fired by the class itself; kept for the owner's use.
  std::function<void(TImageEx* Sender, TGlyphImageType ActionType)> OnToolHint;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QImage FPicture;
};

// A caption line that turns red while the pointer is over it.
class TActiveLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TActiveLabel(QWidget* parent = nullptr);
  std::function<void(TActiveLabel* Sender)> OnActiveClick;
  std::function<void(TActiveLabel* Sender)> OnMouseEnter;
  std::function<void(TActiveLabel* Sender)> OnMouseLeave;
  // The font colour to come back to when the pointer leaves.
  TColor BackColor() const { return FBackColor; }
  // The font colour, kept while the pointer is over the label.
  void SetFontColor(TColor AColor);
  TColor FontColor() const;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TColor FBackColor = 0;
  bool FHot = false;
  bool FPressed = false;
};

using TTileNotifyEvent = std::function<void(TButtonImage* Sender)>;
using TTileToolEvent = std::function<void(TButtonImage* Sender, TGlyphImageType ActionType)>;
using TTileToolInfoEvent =
    std::function<void(TButtonImage* Sender, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint)>;
using TTileMouseEvent = std::function<void(TButtonImage* Sender, Qt::MouseButton Button, int X, int Y)>;

class TButtonImage : public QFrame {
  Q_OBJECT
 public:
  explicit TButtonImage(QWidget* parent = nullptr);
  ~TButtonImage() override;

  // --------------------------------------------------------- what it stands for
  QString ImageFile() const { return FImageFile; }
  void SetImageFile(const QString& v) { FImageFile = v; }
  int PictureID() const { return FPictureID; }
  void SetPictureID(int v) { FPictureID = v; }
  int PageID() const { return FPageID; }
  void SetPageID(int v) { FPageID = v; }
  int AlbumID() const { return FAlbumID; }
  void SetAlbumID(int v) { FAlbumID = v; }
  TGlyphImageType GlyphType() const { return FGlyphType; }
  void SetGlyphType(TGlyphImageType value) { FGlyphType = value; }
  QString FrameName() const { return FFrameName; }
  void SetFrameName(const QString& v) { FFrameName = v; }
  // False for a picture of a read-only album: the tile then offers no editor.
  bool CanBeEdited() const { return FCanBeEdited; }
  void SetCanBeEdited(bool v) { FCanBeEdited = v; }
  int SortIndex() const { return FSortIndex; }
  void SetSortIndex(int v) { FSortIndex = v; }
  QString PictureName() const { return FPictureName; }
  void SetPictureName(const QString& v) { FPictureName = v; }
  // The picture's stored size on its page.
  int ImageWidth() const { return FImageWidth; }
  void SetImageWidth(int v) { FImageWidth = v; }
  int ImageHeight() const { return FImageHeight; }
  void SetImageHeight(int v) { FImageHeight = v; }

  // --------------------------------------------------------- look
  const QImage& Glyph() const { return FGlyph; }
  // The bitmap becomes the normal glyph and the shown picture.
  void SetGlyph(const QImage& value);
  const QImage& HotGlyph() const { return FHotGlyph; }
  void SetHotGlyph(const QImage& value) { FHotGlyph = value; }
  // A decoded picture (a thumbnail) becomes the normal glyph and the shown
  // picture.
  void SetGlyphByFile(const QImage& AGlyph);
  // The picture the tile shows at the moment (the hot glyph while hovered).
  const QImage& ShownPicture() const;
  bool RespectRatio() const { return FRespectRatio; }
  void SetRespectRatio(bool v) { FRespectRatio = v; }
  TViewMode ViewMode() const { return FViewMode; }
  void SetViewMode(TViewMode v) { FViewMode = v; }
  bool Polaroid() const { return FPolaroid; }
  void SetPolaroid(bool v) { FPolaroid = v; }
  bool ShowToolsButton() const { return FShowToolsButton; }
  void SetShowToolsButton(bool v) { FShowToolsButton = v; }
  bool UseActiveShape() const { return FUseActiveShape; }
  void SetUseActiveShape(bool v) { FUseActiveShape = v; }
  // The tile's background.
  void SetColor(TColor AColor);
  int LabelHeight() const { return FLabelHeight; }

  // --------------------------------------------------------- captions
  QString CaptionAlbum() const { return FCaptionAlbum; }
  void SetCaptionAlbum(const QString& v) { FCaptionAlbum = v; }
  QString CaptionPage() const { return FCaptionPage; }
  void SetCaptionPage(const QString& v) { FCaptionPage = v; }
  QString CaptionText() const { return FCaptionText; }
  void SetCaptionText(const QString& v) { FCaptionText = v; }
  // Days since 30 December 1899; 0 = no date.
  double CaptionDate() const { return FCaptionDate; }
  void SetCaptionDate(double v) { FCaptionDate = v; }
  QString CaptionBy() const { return FCaptionBy; }
  void SetCaptionBy(const QString& v) { FCaptionBy = v; }
  QString CaptionPlace() const { return FCaptionPlace; }
  void SetCaptionPlace(const QString& v) { FCaptionPlace = v; }
  QString CaptionPageDesc() const { return FCaptionPageDesc; }
  void SetCaptionPageDesc(const QString& v) { FCaptionPageDesc = v; }
  QString CaptionAlbumDesc() const { return FCaptionAlbumDesc; }
  void SetCaptionAlbumDesc(const QString& v) { FCaptionAlbumDesc = v; }
  QString AdditionnalHint() const { return FAdditionnalHint; }
  void SetAdditionnalHint(const QString& v) { FAdditionnalHint = v; }
  QString CaptionComment() const { return FCaptionComment; }
  void SetCaptionComment(const QString& v) { FCaptionComment = v; }
  QString CaptionTextTitle() const { return FCaptionTextTitle; }
  void SetCaptionTextTitle(const QString& v) { FCaptionTextTitle = v; }
  QString CaptionDateTitle() const { return FCaptionDateTitle; }
  void SetCaptionDateTitle(const QString& v) { FCaptionDateTitle = v; }
  QString CaptionPlaceTitle() const { return FCaptionPlaceTitle; }
  void SetCaptionPlaceTitle(const QString& v) { FCaptionPlaceTitle = v; }
  QString CaptionByTitle() const { return FCaptionByTitle; }
  void SetCaptionByTitle(const QString& v) { FCaptionByTitle = v; }
  QString CaptionAlbumTitle() const { return FCaptionAlbumTitle; }
  void SetCaptionAlbumTitle(const QString& v) { FCaptionAlbumTitle = v; }
  QString CaptionPageTitle() const { return FCaptionPageTitle; }
  void SetCaptionPageTitle(const QString& v) { FCaptionPageTitle = v; }

  // --------------------------------------------------------- hint
  // The tile's hint and whether it is shown (as its tool tip).
  QString Hint() const { return FHint; }
  void SetHintText(const QString& AHint);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  // Builds the hint from the captions: album, page, then description, date,
  // place, author, comment and the additional hint when present.
  void SetHint();

  // The pop-up menu of a right click on the tile; not owned.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* v) { FPopupMenu = v; }

  // --------------------------------------------------------- layout
  // Fits the picture and lays the captions out.
  void SetBtnImgPos();
  // A hidden tile shown again starts from its normal glyph.
  void setVisible(bool visible) override;

  // --------------------------------------------------------- tool buttons
  void LoadToolInfos();
  void ShowToolButtons();
  void HideToolButtons();
  bool ToolInfoLoaded() const { return FToolInfoLoaded; }
  // The four tool buttons (editor, properties, print, mail); empty until made.
  QList<TButtonImage*> ToolButtons() const;
  // A tool button of a tile or a picture control, hidden: its glyph, hot
  // glyph (the next glyph number) and hint asked of its owner through AInfo,
  // its clicks and hints handed to AOnClick and AOnHint.
  static TButtonImage* NewToolButton(QWidget* AOwner, TGlyphImageType AType, const char* AName, int ASize,
                                     const std::function<void(QImage&, TGlyphImageType, QString&)>& AInfo,
                                     const std::function<void(TButtonImage*)>& AOnClick,
                                     const std::function<void(TButtonImage*, TGlyphImageType)>& AOnHint);
  void DoToolClick(TButtonImage* Sender);
  void DoToolHint(TButtonImage* Sender, TGlyphImageType ActionType);
  void DoActiveClick(TActiveLabel* Sender);
  void GlyphOnClick();
  // The pointer on the tile and on its picture.
  void DoMouseEnter();
  void DoMouseLeave();
  void DoImageMouseEnter();
  void DoImageMouseLeave();

  // --------------------------------------------------------- children
  TImageEx* ButtonImage() const { return FButtonImage; }
  QWidget* PolaroidShape() const;
  QWidget* Separator() const;
  QList<QWidget*> HoverBars() const;
  TActiveLabel* LabelText() const { return FLabelText; }
  TActiveLabel* LabelDate() const { return FLabelDate; }
  TActiveLabel* LabelBy() const { return FLabelBy; }
  TActiveLabel* LabelPlace() const { return FLabelPlace; }
  QLabel* LabelAlbum() const { return FLabelAlbum; }
  QLabel* LabelPage() const { return FLabelPage; }

  // --------------------------------------------------------- events
  TTileNotifyEvent OnClick;
  TTileNotifyEvent OnDblClick;
  TTileNotifyEvent OnMouseEnter;
  TTileToolEvent OnToolHint;
  TTileToolEvent OnToolAction;
  TTileToolInfoEvent OnToolInfo;
  TTileMouseEvent OnMouseDown;
  TTileMouseEvent OnMouseUp;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetButtonImage(const QImage& AImage);
  void HideLabels();
  void SetCaptions();
  void TileMouseDown(QMouseEvent* e, QWidget* AFrom);
  void TileMouseUp(QMouseEvent* e, QWidget* AFrom);
  // Runs an event from the event loop; a failure is reported, never thrown on.
  void Guarded(const std::function<void()>& AWork);
  QList<QLabel*> CaptionLabels() const;

  QString FImageFile;
  int FPictureID = 0, FPageID = 0, FAlbumID = 0;
  TGlyphImageType FGlyphType = gimRealSize;
  QImage FHotGlyph;
  TImageEx* FButtonImage = nullptr;
  QImage FGlyph;
  bool FRespectRatio = true;
  TViewMode FViewMode = vmSimple;
  bool FPolaroid = false;
  int FLabelHeight = 0;
  TqivShape_Lan* FShape = nullptr;
  TqivShape_Lan* FPolaroidShape = nullptr;
  QString FCaptionTextTitle, FCaptionDateTitle, FCaptionPlaceTitle, FCaptionByTitle, FCaptionAlbumTitle,
      FCaptionPageTitle;
  QString FPictureName;
  int FSortIndex = 0;
  QString FCaptionAlbumDesc, FCaptionAlbum, FCaptionPage, FCaptionPageDesc;
  double FCaptionDate = 0;
  QString FCaptionText, FCaptionBy, FCaptionPlace, FCaptionComment;
  QString FAdditionnalHint;
  QString FFrameName;
  TButtonImage *FToolEditor = nullptr, *FToolProperty = nullptr, *FToolPrint = nullptr, *FToolMail = nullptr;
  bool FToolInfoLoaded = false;
  bool FUseActiveShape = false;
  QLabel *FLabelAlbum = nullptr, *FLabelPage = nullptr;
  TActiveLabel *FLabelDate = nullptr, *FLabelText = nullptr, *FLabelBy = nullptr, *FLabelPlace = nullptr;
  bool FShowToolsButton = false;
  bool FCanBeEdited = true;
  int FImageWidth = 0, FImageHeight = 0;
  TqivShape_Lan *FImgShpLeft = nullptr, *FImgShpTop = nullptr, *FImgShpRight = nullptr, *FImgShpBottom = nullptr;
  QString FHint;
  bool FShowHint = true;
  QPointer<QMenu> FPopupMenu;
  // A button was pressed on the tile or one of its parts and not yet released.
  bool FDown = false;
  QWidget* FDownOn = nullptr;
};
