#include "wnd/pictures/ImageList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "db/IBStatementThread.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ThumbnailFill.h"
#include "lib/picture/ThumbnailPool.h"
#include "lib/picture/Thumbnails.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"
#include "wnd/Startup.h"

const QString PV_IMAGELIST_SECTION = QStringLiteral("IMAGELIST");

namespace {
// dict: 960 952 953 1145 1144 1146 1293 1294 1295 1296 1282 1281 231 232 233 234 919 920 1026 1148 1291 950 1147
constexpr int kTitleDesc = 231, kTitleDate = 232, kTitlePlace = 233, kTitleBy = 234, kTitleAlbum = 919,
              kTitlePage = 920;
constexpr int kFoundText = 1026;
constexpr int kLayoutText = 1148;
constexpr int kLayoutTip = 1291;
constexpr int kLayoutTipKey = 22;
constexpr int kImgAlbum = 77, kImgPage = 78;
constexpr int kScrollStep = 25;
// Messages are pumped at most this often while the list is built or filled:
// with the work between two pumps and the painting, the window never waits
// long enough for the user to notice.
constexpr int kPumpMs = 20;
// A filling step reads thumbnails, or puts them into their tiles, for at
// most this long; a third of it while the list is being built, which has
// the rest of the event loop's turn.
constexpr int kFillSliceMs = 15;
// The album list is built again this long after a command or a building
// that held it back.
constexpr int kBuildRetryMs = 100;
// The tile shown while its thumbnail is being read, or when it cannot be read.
QImage Placeholder() {
  static QImage img = [] {
    QImage i(80, 60, QImage::Format_BGR888);
    i.fill(QColor(0xE8, 0xE8, 0xE8));
    QPainter g(&i);
    g.setPen(QColor(0xA0, 0xA0, 0xA0));
    g.drawRect(0, 0, 79, 59);
    g.drawLine(0, 0, 79, 59);
    g.drawLine(79, 0, 0, 59);
    return i;
  }();
  return img;
}

double DayNumber(const QDateTime& dt) { return dt.isValid() ? delphi::DateTimeToDouble(dt) : 0; }

// How long one turn of the event loop spends deleting the tiles of a list
// that is gone, and the pause between two such turns: nobody waits for the
// deleting, and a window's thread that sleeps between its turns is given
// a processor at once when the user presses a key, even with every core
// busy, where one that kept working would wait behind the other programs.
// A step well inside the scheduler's slice: with every core busy in the
// program's own session, a longer one was cut off half way and the window
// then waited for the busy programs' turns before it could end it.
constexpr qint64 kRetireStepMs = 1;
constexpr int kRetirePauseMs = 15;

// The widgets of a list that is gone (its tiles and headers, out of any
// window and never shown again), deleted a few at each turn of the event
// loop: a thousand tiles deleted at once held the window up for tens of
// milliseconds, several times that on a busy machine. Belongs to the list's
// owner, so that what is left when the owner goes is deleted with it.
class TRetiredTiles : public QObject {
 public:
  TRetiredTiles(QObject* AOwner, QList<QWidget*> AWidgets) : QObject(AOwner), FWidgets(std::move(AWidgets)) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(kRetirePauseMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
    FTimer.start();
  }
  ~TRetiredTiles() override { qDeleteAll(FWidgets); }

 private:
  void Step() {
    QElapsedTimer spent;
    spent.start();
    // A tile at a time, the last first (the cheapest to take out of its
    // parent), then the emptied parent.
    while (!FWidgets.isEmpty() && spent.elapsed() < kRetireStepMs) {
      QWidget* w = FWidgets.last();
      if (w->children().isEmpty())
        delete FWidgets.takeLast();
      else
        delete w->children().last();
    }
    if (FWidgets.isEmpty())
      deleteLater();
    else
      FTimer.start();
  }

  QList<QWidget*> FWidgets;
  QTimer FTimer;
};
}  // namespace

// ------------------------------------------------------------------ header parts

TPageBitBtn::TPageBitBtn(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
}

void TPageBitBtn::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (OnPress) {
    try {
      OnPress(this);
    } catch (const std::exception& ex) {
      ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(ex.what()), 0, false);
    }
  }
}

// Album and page names are the user's: shown as typed, never as markup.
THeaderLabel::THeaderLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
}

void THeaderLabel::SetFontColor(const QColor& c) {
  FColor = c;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

void THeaderLabel::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  FBackColor = FColor;
  SetFontColor(QColor(0xFF, 0, 0));
  FColor = FBackColor;
}

void THeaderLabel::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  SetFontColor(FBackColor.isValid() ? FBackColor : FColor);
}

void THeaderLabel::mousePressEvent(QMouseEvent* e) {
  SetFontColor(FColor);
  FPressed = e->button() == Qt::LeftButton;
  if (OnMouseDown) OnMouseDown(this, e->button());
}

void THeaderLabel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  FPressed = false;
  if (click && OnTaskClick) OnTaskClick(FPageBitBtn);
}

TListStatusBar::TListStatusBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("StatusBar"));
  setFixedHeight(19);
  setCursor(Qt::PointingHandCursor);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  Progress = new TStatusProgress(this);
  Counts = new QLabel(this);
  Counts->setObjectName(QStringLiteral("StatusCounts"));
  Counts->setTextFormat(Qt::PlainText);
  Counts->setMinimumWidth(220);
  Hints = new QLabel(this);
  Hints->setObjectName(QStringLiteral("StatusHints"));
  Hints->setTextFormat(Qt::PlainText);
  lay->addWidget(Progress);
  lay->addWidget(Counts);
  lay->addWidget(Hints, 1);
}

void THeaderPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  if (Separator) Separator->setGeometry(0, height() - 2, width(), 2);
  if (Label) Label->move(29, height() - (HeaderType == htAlbum ? 4 : 3) - Label->height());
}

// ------------------------------------------------------------------ window

TfImageList::TfImageList(QWidget* parent) : TfSkinForm(parent) {
  setObjectName(QStringLiteral("fImageList"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfImageList::~TfImageList() {
  AbandonBuilding();
  FCanceled = true;
  FClosing = true;
  // The statement still reading is cancelled and its thread ends by itself,
  // never waited for; what it had posted goes with it.
  FRowRun.reset();
  RestoreHintDelays();
  ClearCustom();
  RetireTiles();
  // The thumbnails of this list being made just now are told to stop and
  // end by themselves.
  FFill.reset();
}

void TfImageList::CreateComponents() {
  setSizeGripEnabled(true);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  resize(900, 620);

  panOptions = new TqivPanel_PV(this);
  panOptions->setObjectName(QStringLiteral("panOptions"));
  lblViewMode = new TqivLabel_PV(panOptions);
  lblViewMode->setObjectName(QStringLiteral("lblViewMode"));
  lblViewMode->CaptionKey()->SetKey(960);
  lblViewMode->setText(QStringLiteral("View :"));
  lblViewMode->setGeometry(8, 9, 60, 16);
  cboViewMode = new TqivComboBox_PV(panOptions);
  cboViewMode->setObjectName(QStringLiteral("cboViewMode"));
  cboViewMode->SetDropDownList(true);
  cboViewMode->addItems({QStringLiteral("Shortened"), QStringLiteral("Detailed")});
  cboViewMode->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("952"), QStringLiteral("953")});
  cboViewMode->SetItemsActiveLink(true);
  cboViewMode->setGeometry(70, 5, 130, 22);
  lblSort = new TqivLabel_PV(panOptions);
  lblSort->setObjectName(QStringLiteral("lblSort"));
  lblSort->CaptionKey()->SetKey(1145);
  lblSort->setText(QStringLiteral("Sort :"));
  lblSort->setGeometry(216, 9, 60, 16);
  cboSort = new TqivComboBox_PV(panOptions);
  cboSort->setObjectName(QStringLiteral("cboSort"));
  cboSort->SetDropDownList(true);
  cboSort->addItems({QStringLiteral("Album"), QStringLiteral("Page"), QStringLiteral("Description"),
                     QStringLiteral("Date"), QStringLiteral("Place"), QStringLiteral("By")});
  cboSort->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1144"), QStringLiteral("1146"),
                        QStringLiteral("1293"), QStringLiteral("1294"), QStringLiteral("1295"),
                        QStringLiteral("1296")});
  cboSort->SetItemsActiveLink(true);
  cboSort->setGeometry(278, 5, 130, 22);

  ImageList = new QScrollArea(this);
  ImageList->setObjectName(QStringLiteral("ImageList"));
  ImageList->setFrameShape(QFrame::NoFrame);
  ImageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImageList->setFocusPolicy(Qt::StrongFocus);
  ImageList->setWidgetResizable(false);
  Grid = new QWidget;
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setAutoFillBackground(true);
  ImageList->setWidget(Grid);
  ImageList->installEventFilter(this);
  ImageList->viewport()->installEventFilter(this);

  panParrot = new QFrame(Grid);
  panParrot->setObjectName(QStringLiteral("panParrot"));
  panParrot->setAutoFillBackground(true);
  panParrot->resize(420, 140);
  imgProfessor = new TqivImage_PV(panParrot);
  imgProfessor->setObjectName(QStringLiteral("imgProfessor"));
  imgProfessor->setGeometry(8, 8, 120, 120);
  imgProfessor->SetProportional(true);
  imgProfessor->SetStretch(true);
  lblParrot = new TqivLabel_PV(panParrot);
  lblParrot->setObjectName(QStringLiteral("lblParrot"));
  lblParrot->setWordWrap(true);
  lblParrot->setGeometry(136, 8, 276, 124);
  lblParrot->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  StatusBar = new TListStatusBar(this);

  FMakeTimer = new QTimer(this);
  FMakeTimer->setSingleShot(true);
  FMakeTimer->setInterval(0);
  connect(FMakeTimer, &QTimer::timeout, this, [this] { Guarded([this] { MakeTilesStep(); }); });

  timInit = new QTimer(this);
  timInit->setObjectName(QStringLiteral("timInit"));
  timInit->setInterval(500);
  timInit->setSingleShot(true);
  connect(timInit, &QTimer::timeout, this, [this] {
    // Not under a layout running with the messages pumped: it would move
    // the tiles under it. A building lays them out in the width it finds at
    // its end.
    if (FBuilding) return;
    if (FLaying) {
      timInit->start();
      return;
    }
    Guarded([this] { InitPosition(); });
  });
  FFillTimer = new QTimer(this);
  FFillTimer->setInterval(0);
  connect(FFillTimer, &QTimer::timeout, this, [this] { Guarded([this] { FillStep(); }); });
  connect(ImageList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FillShownSoon(); });

  connect(cboViewMode, qOverload<int>(&QComboBox::activated), this, [this](int) { Guarded([this] { cboViewModeClick(); }); });
  connect(cboSort, qOverload<int>(&QComboBox::activated), this, [this](int) { Guarded([this] { cboSortClick(); }); });

  CreateActions();
}

void TfImageList::CreateActions() {
  auto make = [this](TqivAction_PV*& a, const char* name, TMainAction from, std::function<void()> run) {
    a = new TqivAction_PV(this);
    a->setObjectName(QString::fromLatin1(name));
    if (fMain) {
      TqivAction_PV* m = fMain->Action(from);
      a->CaptionKey()->SetKey(m->CaptionKey()->Key());
      a->HintKey()->SetKey(m->HintKey()->Key());
      a->setText(m->text());
      a->setToolTip(m->toolTip());
      a->setIcon(m->icon());
    }
    connect(a, &QAction::triggered, this, [this, run] { Guarded(run); });
  };
  make(actImage_Editor, "actImage_Editor", maImage_ModImg, [this] { Image_ToolImage(FActiveImgBtn, gimImageEditor); });
  make(actImage_Property, "actImage_Property", maImage_Properties,
       [this] { Image_ToolImage(FActiveImgBtn, gimImageProperty); });
  make(actImage_Print, "actImage_Print", maImage_Print, [this] { Image_ToolImage(FActiveImgBtn, gimImagePrint); });
  make(actImage_ImageMail, "actImage_ImageMail", maImage_MailImage,
       [this] { Image_ToolImage(FActiveImgBtn, gimImageMail); });
  make(actImage_ExportFile, "actImage_ExportFile", maImage_ExportImage, [this] { actImage_ExportFileExecute(); });
  make(actImage_DeleteImage, "actImage_DeleteImage", maImage_Remove, [this] { DoImageTask(ttDeleteImage); });
  actImage_DeleteImage->CaptionKey()->SetKey(1282);
  actImage_DeleteImage->HintKey()->SetKey(1281);
  actImage_DeleteImage->setText(QStringLiteral("Delete the picture"));
  make(actPage_Properties, "actPage_Properties", maPage_Properties, [this] { DoPageTask(ttPageProperties); });
  make(actPage_Print, "actPage_Print", maPage_Print, [this] { DoPageTask(ttPagePrint); });
  make(actPage_Remove, "actPage_Remove", maPage_Remove, [this] { DoPageTask(ttPageDelete); });
  make(actPage_MailPage, "actPage_MailPage", maPage_MailPage, [this] { DoPageTask(ttPageMail); });
  make(actAlbum_Properties, "actAlbum_Properties", maAlbum_Properties, [this] { DoAlbumTask(ttAlbumProperties); });
  make(actAlbum_PageOrder, "actAlbum_PageOrder", maAlbum_PageOrder, [this] { DoAlbumTask(ttAlbumChangeOrder); });
  make(actTool_FullScreen, "actTool_FullScreen", maTool_FullScreen, [this] { DoAlbumTask(ttToolFullScreen); });
  make(actTool_SlideShow, "actTool_SlideShow", maTool_SlideShow, [this] { DoAlbumTask(ttToolSlideShow); });
  make(actTools, "actTools", maTools, [] {});
  make(actAlbum_ExportAlbumPvpk, "actAlbum_ExportAlbumPvpk", maAlbum_ExportPvpk,
       [this] { DoAlbumTask(ttToolAlbumExportPvpk); });
  make(actAlbum_ExportAlbumFolder, "actAlbum_ExportAlbumFolder", maAlbum_ExportFolder,
       [this] { DoAlbumTask(ttToolAlbumExportFolder); });

  popImage = new QMenu(this);
  popImage->setObjectName(QStringLiteral("popImage"));
  popImage->addActions({actImage_Editor, actImage_Property, actImage_Print, actImage_ImageMail, actImage_ExportFile});
  popImage->addSeparator();
  popImage->addAction(actImage_DeleteImage);
  connect(popImage, &QMenu::aboutToShow, this, [this] { Guarded([this] { popImagePopup(); }); });
  popPage = new QMenu(this);
  popPage->setObjectName(QStringLiteral("popPage"));
  popPage->addActions({actPage_Properties, actPage_Print, actPage_MailPage});
  popPage->addSeparator();
  popPage->addAction(actPage_Remove);
  connect(popPage, &QMenu::aboutToShow, this, [this] { Guarded([this] { popPagePopup(); }); });
  popAlbum = new QMenu(this);
  popAlbum->setObjectName(QStringLiteral("popAlbum"));
  popAlbum->addActions({actAlbum_Properties, actAlbum_PageOrder});
  popTools = popAlbum->addMenu(actTools->text());
  popTools->setObjectName(QStringLiteral("popTools"));
  popTools->menuAction()->setIcon(actTools->icon());
  popTools->addActions({actTool_FullScreen, actTool_SlideShow});
  popTools->addSeparator();
  popTools->addActions({actAlbum_ExportAlbumPvpk, actAlbum_ExportAlbumFolder});
  connect(popAlbum, &QMenu::aboutToShow, this, [this] { Guarded([this] { popAlbumPopup(); }); });
}

void TfImageList::FormCreate() {
  TfSkinForm::FormCreate();
  FCurrentOrder = -1;
  FUpdateMainForm = false;
  FActivated = false;
  FAutoUpdate = true;
  FItemsByLines = 6;
  FBase_Top = 3;
  SetSkin(this);
  QPalette white = Grid->palette();
  white.setColor(QPalette::Window, Qt::white);
  Grid->setPalette(white);
  ImageList->setPalette(white);
  ImageList->viewport()->setPalette(white);
  ImageList->viewport()->setAutoFillBackground(true);
  panParrot->setPalette(white);
  SetJpegGlyph(imgProfessor, 12);
  FButtonWidth = 100;
  FButtonHeight = 100;
  FButtonSpace = 2;
  cboViewMode->setCurrentIndex(0);
  FIgnoreSecurity = false;
}

void TfImageList::Guarded(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception& ex) {
    QApplication::restoreOverrideCursor();
    ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(ex.what()), 0, false);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
}

// ------------------------------------------------------------------ building

TButtonImage* TfImageList::NewTile() {
  auto* b = new TButtonImage(nullptr);
  b->setAttribute(Qt::WA_DeleteOnClose, false);
  b->SetPolaroid(true);
  b->SetUseActiveShape(true);
  b->SetPopupMenu(popImage);
  b->SetShowToolsButton(true);
  b->OnToolInfo = [this](TButtonImage* s, QImage& bmp, TGlyphImageType t, QString& h) { Image_ToolInfo(s, bmp, t, h); };
  b->OnToolAction = [this](TButtonImage* s, TGlyphImageType t) { Image_ToolImage(s, t); };
  b->OnToolHint = [this](TButtonImage* s, TGlyphImageType t) { Image_ToolHint(s, t); };
  b->OnMouseEnter = [this](TButtonImage* s) { FActiveImgBtn = s; };
  b->OnClick = [this](TButtonImage* s) { BtnOnClick(s); };
  b->OnMouseDown = [this](TButtonImage* s, Qt::MouseButton, int, int) { FActiveImgBtn = s; };
  return b;
}

void TfImageList::PrepareListStatement(TIBSQL& AQuery) const {
  TDM& dm = *DM;
  const int album = ListedAlbum();
  // The data module's connection, unless the statement has one of its own.
  if (!AQuery.Database()) {
    AQuery.SetDatabase(&dm.PictavoDatabase);
    AQuery.SetTransaction(&dm.PictavoTransaction);
  }
  // One statement; the album and the criteria are bound parameters. The
  // outer joins fix the order in which the engine reads the tables: from the
  // albums, through the pages' album index, to the pictures' page index. As
  // inner joins, with the index statistics of a catalogue made empty, it
  // walks the whole picture table first, even for one album. The rows come
  // unsorted: the engine sorts whole rows, every text at its declared size,
  // and holds the first row back until all are sorted, so the list sorts
  // them itself on their keys (RowsRead).
  AQuery.SetSQL(QStringLiteral(
               "SELECT A.ALBUM_KEY, A.NAME AS ANAME, A.DESCRIPTION AS ADESC, A.ALBUMTHEME, A.PASSWORD, A.READONLY, "
               "P.PAGE_KEY, P.NAME AS PNAME, P.DESCRIPTION AS PDESC, P.\"ORDER\" AS PORDER, "
               "I.PICT_KEY, I.PICTPATH, I.DESCRIPTION, I.\"BY\", I.PLACE, I.\"COMMENT\", I.FRAME, I.\"DATE\", "
               "I.SHOWDATE, I.WIDTH, I.HEIGHT, I.PICTTAG_KEY "
               "FROM ALBUM A LEFT JOIN \"PAGE\" P ON P.PAGEALBUM_KEY = A.ALBUM_KEY "
               "LEFT JOIN PICTURE I ON I.PICTPAGE_KEY = P.PAGE_KEY ") +
           QStringLiteral("WHERE I.PICT_KEY IS NOT NULL ") +
           (album >= 0 ? QStringLiteral("AND A.ALBUM_KEY = :AlbumKey ") : QString()) +
           (CriteriaFilter().isEmpty() ? QString() : QStringLiteral("AND (") + CriteriaFilter() + QStringLiteral(")")));
  if (album >= 0) AQuery.ParamByName(QStringLiteral("AlbumKey")).SetAsInteger(album);
  BindCriteria(AQuery);
}

void TfImageList::PrepareListAhead() {
  // While a list is read, the statement is the thread's.
  if (!FRowRun || FBuilding || FRowRun->Running() || !DM) return;
  PrepareListStatement(FRowRun->Query());
  FRowRun->Prepare();
}

void TfImageList::SetCanceled(bool v) {
  FCanceled = v;
  if (v && FRowRun) FRowRun->Cancel();
}

void TfImageList::StartList() {
  if (FBuilding) return;
  FPositionProgress = FFoundProgress = 0;
  FPlaced = 0;
  FPlacedWidth = -1;
  FFillIndex = -1;
  FFillTimer->stop();
  FMaximumProgress = 0;
  StatusBar->Counts->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FBuilding = true;
  DisableControls();
  try {
    FRows.clear();
    if (!FRowRun) FRowRun = std::make_unique<TIBStatementThread>(DM->PictavoDatabase);
    PrepareListStatement(FRowRun->Query());
    const bool all = FIgnoreSecurity;
    FRowRun->Start<TRow>(
        this,
        [all](const TIBSQL& q, TRow& r) {
          if (!all && !q.Fields(4).AsString().isEmpty()) return false;
          r = ReadRow(q);
          return true;
        },
        [this](QList<TRow> rows) { FRows.append(std::move(rows)); },
        [this](const QString& AError) { Guarded([this, AError] { RowsRead(AError); }); });
    // The list before goes while the engine reads the new one.
    ClearCustom();
    ClearTiles();
  } catch (...) {
    FRowRun.reset();
    EndBuilding();
    throw;
  }
  // Stop, Escape, closing and a quit set the flags; the statement is
  // cancelled as soon as one is seen.
  if (!FRowWatch) {
    FRowWatch = new QTimer(this);
    FRowWatch->setInterval(kPumpMs);
    connect(FRowWatch, &QTimer::timeout, this, [this] {
      if (FRowRun && (FCanceled || FClosing || QuitRequested())) FRowRun->Cancel();
    });
  }
  FRowWatch->start();
}

void TfImageList::EndBuilding() {
  FBuilding = false;
  // A list hidden meanwhile fills its tiles once it shows again.
  if (FFillIndex >= FBtnList.size() || !isVisible()) FFillIndex = -1;
  EnableControls();
  // Painted at the next turn of the event loop: painting the window here,
  // after the last tiles, would hold the loop up once more.
  update();
  SetFoundStats();
  UpdateProgress(0);
  QApplication::restoreOverrideCursor();
}

void TfImageList::RowsRead(const QString& AError) {
  if (FRowWatch) FRowWatch->stop();
  // Stopped or closed while the rows were read: the rows read so far are
  // not listed.
  if (FRowRun && FRowRun->Canceled()) FCanceled = true;
  if (QuitRequested()) FClosing = true;
  QList<TRow> rows;
  rows.swap(FRows);
  try {
    if (!AError.isEmpty()) throw std::runtime_error(AError.toStdString());
    // The progress runs over the album's pictures. A search over the
    // catalogue gets back only the pictures its statement lets through, so it
    // has no maximum to show.
    if (ListedAlbum() >= 0) FMaximumProgress = int(rows.size());
    // Album, page order (pages without one first, as the engine sorts a
    // missing value), page, picture.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
      if (a.AlbumKey != b.AlbumKey) return a.AlbumKey < b.AlbumKey;
      if (a.HasPageOrder != b.HasPageOrder) return !a.HasPageOrder;
      if (a.PageOrder != b.PageOrder) return a.PageOrder < b.PageOrder;
      if (a.PageKey != b.PageKey) return a.PageKey < b.PageKey;
      return a.PictKey < b.PictKey;
    });
    // Sorted by album or page, the tiles are in their final order as they
    // are made: each batch goes in its place at the end of its step, so the
    // first screenful shows at once and the rest follows.
    FMakeProgressive = FAutoUpdate && (cboSort->currentIndex() == imagelist::soAlbum ||
                                       cboSort->currentIndex() == imagelist::soPage);
    if (FMakeProgressive) {
      ImageList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      DoPrepareDisplay();
      FCurrentOrder = cboSort->currentIndex();
      // The thumbnails come in as the tiles are placed, the first screenful
      // first, while the rest is being made.
      FFillIndex = 0;
    }
  } catch (...) {
    EndBuilding();
    DoListBuilt();
    throw;
  }
  FMakeRows = std::move(rows);
  FMakeAt = 0;
  MakeTilesStep();
}

// The tiles are made a step at a time, each a few hundredths of a second,
// between turns of the window's own event loop: Stop, Escape and a close
// are seen between two steps, and no other command ever runs inside one.
void TfImageList::MakeTilesStep() {
  const QString tDesc = gQivLang.Text(kTitleDesc), tDate = gQivLang.Text(kTitleDate),
                tPlace = gQivLang.Text(kTitlePlace), tBy = gQivLang.Text(kTitleBy),
                tAlbum = gQivLang.Text(kTitleAlbum), tPage = gQivLang.Text(kTitlePage);
  const TViewMode mode = GetViewMode();
  const QColor back = ImageList->palette().color(QPalette::Window);
  const bool progressive = FMakeProgressive;
  QElapsedTimer step;
  step.start();
  auto finish = [this] {
    FMakeRows.clear();
    FMakeAt = 0;
    EndBuilding();
    DoListBuilt();
  };
  try {
    // A quit signal ends every event loop: the building stops with them, and
    // so does the thumbnail work the program's end would wait for.
    if (QuitRequested() && !FClosing) {
      FCanceled = true;
      FClosing = true;
      StopFilling();
    }
    for (; FMakeAt < FMakeRows.size(); ++FMakeAt) {
      if (FCanceled || FClosing) break;
      if (FAutoUpdate && step.elapsed() >= kPumpMs) {
        if (progressive && FPlaced < FBtnList.size()) {
          PlaceTiles(FPlaced, false);
          ResumeFilling();
        }
        StatusBar->Counts->setText(gQivLang.Text(kFoundText) + QLatin1Char(' ') + QString::number(FFoundProgress) +
                                   QStringLiteral(", ") + FRow.AlbumName);
        FMakeTimer->start();
        return;
      }
      FRow = FMakeRows[FMakeAt];
      // The criteria first: most rows of a search fail them, and they cost
      // less than asking the disk whether the file exists.
      if (IsCriteriaImage() && QFileInfo(GetImageFilePath(FRow.PictPath)).isFile()) {
        ++FFoundProgress;
        TButtonImage* b = NewTile();
        b->SetCanBeEdited(!FRow.ReadOnly);
        b->SetSortIndex(FFoundProgress);
        b->SetCaptionTextTitle(tDesc);
        b->SetCaptionDateTitle(tDate);
        b->SetCaptionPlaceTitle(tPlace);
        b->SetCaptionByTitle(tBy);
        b->SetCaptionAlbumTitle(tAlbum);
        b->SetCaptionPageTitle(tPage);
        b->SetCaptionAlbum(FRow.AlbumName);
        b->SetCaptionAlbumDesc(FRow.AlbumDesc);
        b->SetCaptionPage(FRow.PageName);
        b->SetCaptionPageDesc(FRow.PageDesc);
        b->SetCaptionDate(FRow.ShowDate ? FRow.Date : 0);
        b->SetCaptionText(FRow.Desc);
        b->SetCaptionBy(FRow.By);
        b->SetCaptionPlace(FRow.Place);
        b->SetCaptionComment(FRow.Comment);
        b->SetAdditionnalHint(FAdditionnalHint);
        b->SetFrameName(FRow.Frame);
        b->SetViewMode(mode);
        b->SetImageWidth(FRow.Width);
        b->SetImageHeight(FRow.Height);
        b->SetColor(wincolor::FromQColor(back));
        b->resize(FButtonWidth, FButtonHeight);
        b->SetAlbumID(FRow.AlbumKey);
        b->SetPageID(FRow.PageKey);
        b->SetPictureID(FRow.PictKey);
        b->SetImageFile(FRow.PictPath);
        b->SetPictureName(FRow.PictPath);
        // The thumbnail comes once the tiles are on screen.
        b->SetGlyphByFile(Placeholder());
        b->SetShowHint(true);
        b->SetHint();
        FBtnList << b;
      }
      ++FPositionProgress;
      DoLoadingProgress(FPositionProgress, FMaximumProgress, FFoundProgress);
    }
    FMakeRows.clear();
    if (!FClosing) {
      ImageList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      if (!progressive) DoPrepareDisplay();
      // The thumbnails (the rest of them) come in from now: the tip that
      // ends the layout waits for the user, and they would wait with it.
      ResumeFilling();
      // Placed as it was made, in the width it has now: the rest goes in
      // and the layout ends. Otherwise (another order, or the window was
      // resized meanwhile) the whole list is laid out.
      if (progressive && FPlacedWidth == LayoutWidth() && FCurrentOrder == cboSort->currentIndex()) {
        if (FPlaced < FBtnList.size()) PlaceTiles(FPlaced, false);
        EndLayout();
      } else {
        FCurrentOrder = -1;
        InitPosition();
      }
      DoEndSearch();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TfImageList::AbandonBuilding() {
  if (!FBuilding) return;
  FCanceled = true;
  FClosing = true;
  if (FMakeTimer) FMakeTimer->stop();
  FMakeRows.clear();
  FMakeAt = 0;
  // The statement's end would come through an event loop that no longer
  // turns: it is dropped, and the building ends here.
  FRowRun.reset();
  if (FRowWatch) FRowWatch->stop();
  EndBuilding();
  DoListBuilt();
}

bool TfImageList::IsCriteriaImage() { return true; }

TfImageList::TRow TfImageList::ReadRow(const TIBSQL& q) {
  TRow r;
  r.Password = q.Fields(4).AsString();
  r.AlbumKey = q.Fields(0).AsInteger();
  r.AlbumName = q.Fields(1).AsString();
  r.AlbumDesc = q.Fields(2).AsString();
  r.Theme = q.Fields(3).AsString();
  r.ReadOnly = q.Fields(5).AsString() == QLatin1String("T");
  r.PageKey = q.Fields(6).AsInteger();
  r.PageName = q.Fields(7).AsString();
  r.PageDesc = q.Fields(8).AsString();
  r.HasPageOrder = !q.Fields(9).IsNull();
  r.PageOrder = q.Fields(9).AsInteger();
  r.PictKey = q.Fields(10).AsInteger();
  r.PictPath = q.Fields(11).AsString();
  r.Desc = q.Fields(12).AsString();
  r.By = q.Fields(13).AsString();
  r.Place = q.Fields(14).AsString();
  r.Comment = q.Fields(15).AsString();
  r.Frame = q.Fields(16).AsString();
  r.Date = DayNumber(q.Fields(17).AsDateTime());
  r.ShowDate = q.Fields(18).AsString() == QLatin1String("T");
  r.Width = q.Fields(19).AsInteger();
  r.Height = q.Fields(20).AsInteger();
  r.TagKey = q.Fields(21).AsInteger();
  return r;
}


void TfImageList::FillTiles(const QList<TButtonImage*>& ATiles, bool AShown) {
  // A thumbnail that cannot be made (an unreadable picture, a damaged cache
  // row) keeps the placeholder: the list goes on with the next picture.
  QList<TThumbnailFill::TSource> sources;
  QHash<int, QPointer<TButtonImage>> tiles;
  for (TButtonImage* tile : ATiles) {
    if (tile->property("pvFilled").toBool()) continue;
    const QString file = GetImageFilePath(tile->ImageFile());
    if (!QFileInfo(file).isFile()) {
      tile->setProperty("pvFilled", true);
      continue;
    }
    sources << TThumbnailFill::TSource{tile->PictureID(), file};
    tiles.insert(tile->PictureID(), tile);
  }
  if (sources.isEmpty()) return;
  if (!FFill) {
    FFill = std::make_unique<TThumbnailFill>(
        QStringLiteral("P"), [] { return DM->NewThumbnailBatch(QStringLiteral("P")); },
        []() -> TThumbnailWriter& { return DM->ThumbnailWriter(); });
    // Many come back at once; they wait for the filling steps, which put
    // them into their tiles a batch at a time.
    FFill->OnReady = [this] {
      if (!FClosing && !FFillTimer->isActive()) FFillTimer->start();
    };
  }
  // Unread (the cache failed): the tiles stay unfilled, and are tried again
  // when the list fills again.
  if (!FFill->Start(sources, AShown)) return;
  for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
    it.value()->setProperty("pvFilled", true);
    FFillOut.insert(it.key(), it.value());
  }
}

void TfImageList::ApplyFillResults(QElapsedTimer& ASlice) {
  while (FFill && FFill->HasResult()) {
    const TThumbnailFill::TResult r = FFill->TakeResult();
    const QPointer<TButtonImage> tile = FFillOut.take(r.Key);
    if (tile && !r.Image.isNull()) tile->SetGlyphByFile(r.Image);
    if (ASlice.elapsed() >= FillSliceMs()) break;
  }
  // The made thumbnails are stored on the writer's own thread while the
  // list goes on.
  if (FFill) FFill->StoreMade();
}

bool TfImageList::Filling() const { return FFillIndex >= 0 || (FFill && FFill->Pending() > 0); }

QList<TButtonImage*> TfImageList::NextFillBatch(int AMax) {
  QList<TButtonImage*> batch;
  while (FFillIndex >= 0 && FFillIndex < FBtnList.size() && batch.size() < AMax) batch << FBtnList[FFillIndex++];
  // A list being built gets more tiles to fill.
  if (FFillIndex >= FBtnList.size() && !FBuilding) FFillIndex = -1;
  return batch;
}

int TfImageList::FillSliceMs() const { return FBuilding ? kFillSliceMs / 3 : kFillSliceMs; }

int TfImageList::FillRoom() const {
  return FFill ? FFill->Room() : TThumbnailFill::PER_THREAD * ThumbnailPool().MaxThreads();
}

void TfImageList::FillStep() {
  if (FClosing || !isVisible()) {
    FFillTimer->stop();
    return;
  }
  // A page being read in the main window comes first: the turns of the
  // event loop it makes between its pictures are for its own controls.
  if (fMain && fMain->FLoadingCanvas) return;
  QElapsedTimer slice;
  slice.start();
  while (FFill && FFill->HasResult() && slice.elapsed() < FillSliceMs()) ApplyFillResults(slice);
  FillShown();
  // The tiles ahead: filled in list order, as the lowered pool takes them.
  while (FFillIndex >= 0 && slice.elapsed() < FillSliceMs() && FillRoom() > 0) {
    const QList<TButtonImage*> batch = NextFillBatch(qMin<int>(FillRoom(), TThumbnailBatch::MAX_TAKE));
    if (batch.isEmpty()) break;
    FillTiles(batch, false);
  }
  // The thumbnails still in the thread pool start the steps again as they
  // come back, and a building as it places more tiles.
  if (!(FFill && FFill->HasResult()) && (FFillIndex < 0 || FFillIndex >= FBtnList.size() || FillRoom() <= 0))
    FFillTimer->stop();
}

QList<TButtonImage*> TfImageList::ShownTiles() const {
  QList<TButtonImage*> shown;
  if (!isVisible() || FPlaced <= 0) return shown;
  // The viewport in the grid's coordinates.
  const QRect view(-Grid->pos(), ImageList->viewport()->size());
  // Placed in list order, row after row: the first tile whose bottom is in
  // view, then each one until a tile starts below it.
  const auto placedEnd = FBtnList.cbegin() + qMin<qsizetype>(FPlaced, FBtnList.size());
  auto it = std::partition_point(FBtnList.cbegin(), placedEnd,
                                 [&view](const TButtonImage* b) { return b->geometry().bottom() < view.top(); });
  for (; it != placedEnd && (*it)->y() <= view.bottom(); ++it)
    if ((*it)->geometry().intersects(view)) shown << *it;
  return shown;
}

void TfImageList::FillShown() {
  QList<TButtonImage*> unfilled;
  QList<int> out;
  for (TButtonImage* tile : ShownTiles()) {
    if (!tile->property("pvFilled").toBool())
      unfilled << tile;
    else if (FFillOut.contains(tile->PictureID()))
      out << tile->PictureID();
  }
  if (FFill && !out.isEmpty()) FFill->Hurry(out);
  for (qsizetype i = 0; i < unfilled.size(); i += TThumbnailBatch::MAX_TAKE)
    FillTiles(unfilled.mid(i, TThumbnailBatch::MAX_TAKE), true);
}

void TfImageList::FillShownSoon() {
  if (FClosing || !isVisible() || FPlaced <= 0 || FFillTimer->isActive()) return;
  FFillTimer->start();
}

void TfImageList::ResumeFilling() {
  if (FClosing || !isVisible() || FBtnList.isEmpty()) return;
  if (FFillIndex < 0) FFillIndex = 0;
  if (!FFillTimer->isActive()) FFillTimer->start();
}

void TfImageList::StopFilling() {
  // What is queued never starts, what runs is told to stop, and nothing of
  // it comes back to the tiles.
  if (FFill) FFill->Stop();
  FFillIndex = -1;
  if (FFillTimer) FFillTimer->stop();
  for (const QPointer<TButtonImage>& tile : std::as_const(FFillOut))
    if (tile) tile->setProperty("pvFilled", false);
  FFillOut.clear();
  FFillOut.squeeze();
}

void TfImageList::ClearTiles() {
  StopFilling();
  FPlaced = 0;
  const QList<TButtonImage*> tiles = FBtnList;
  FBtnList.clear();
  FActiveImgBtn = nullptr;
  for (TButtonImage* b : tiles) delete b;
}

void TfImageList::RetireTiles() {
  StopFilling();
  FPlaced = 0;
  FActiveImgBtn = nullptr;
  // The tiles not placed yet have no parent; the others go with the scroll
  // box's contents, taken out of the window in one piece.
  QList<QWidget*> gone;
  for (TButtonImage* b : std::as_const(FBtnList))
    if (!b->parentWidget()) gone << b;
  FBtnList.clear();
  if (QWidget* contents = ImageList->takeWidget()) gone << contents;
  Grid = nullptr;
  panParrot = nullptr;
  if (!gone.isEmpty()) new TRetiredTiles(parent(), std::move(gone));
}

void TfImageList::RemoveTile(TButtonImage* ATile) {
  const int i = FBtnList.indexOf(ATile);
  if (i < 0) return;
  FBtnList.removeAt(i);
  if (FFillIndex > i) --FFillIndex;
  if (FPlaced > i) --FPlaced;
  if (FActiveImgBtn == ATile) FActiveImgBtn = nullptr;
  ATile->hide();
  ATile->deleteLater();
}

// ------------------------------------------------------------------ steps

// While the list is built or laid out its tiles and headers take no
// pointer: a command would free or move tiles the building still holds. The
// scroll box itself stays enabled, so the user scrolls through the tiles
// already there; disabling it would also reach every tile, once to grey
// their captions and once more, a thousand tiles at a time, to bring them
// back.
void TfImageList::DisableControls() {
  cboViewMode->setEnabled(false);
  Grid->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TfImageList::EnableControls() {
  cboViewMode->setEnabled(true);
  Grid->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TfImageList::DoPrepareDisplay() { panParrot->hide(); }

void TfImageList::DoEndSearch() {
  panParrot->setVisible(FBtnList.isEmpty());
  if (panParrot->isVisible()) {
    Grid->resize(qMax(ImageList->viewport()->width(), panParrot->width() + 20),
                 qMax(ImageList->viewport()->height(), panParrot->height() + 20));
    panParrot->move(qMax(0, (Grid->width() - panParrot->width()) / 2), qMax(0, (Grid->height() - panParrot->height()) / 2));
  }
}

void TfImageList::DoLoadingProgress(int AProgress, int AMaximumProgress, int) {
  if (AMaximumProgress <= 0) return;
  const int percent = int(delphi::Trunc(AProgress * 100.0 / AMaximumProgress));
  if (percent != StatusBar->Progress->Position()) UpdateProgress(percent);
}

void TfImageList::DoInitProgress(int AProgress, int AMaximumProgress) {
  const int percent = AMaximumProgress == 0 ? 0 : AProgress * 100 / AMaximumProgress;
  if (percent != StatusBar->Progress->Position()) UpdateProgress(percent);
}

void TfImageList::FinishView() { EnableControls(); }

void TfImageList::UpdateProgress(int APosition) { StatusBar->Progress->SetPosition(APosition); }

void TfImageList::SetFoundStats() {
  StatusBar->Counts->setText(gQivLang.Text(kFoundText) + QLatin1Char(' ') + QString::number(FBtnList.size()));
}

void TfImageList::RefreshXPLook() { SetSkin(this); }

TViewMode TfImageList::GetViewMode() const {
  switch (cboViewMode->currentIndex()) {
    case 0:
      return vmShort;
    case 1:
      return vmDetailed;
    default:
      return vmSimple;
  }
}

// ------------------------------------------------------------------ sorting and layout

void TfImageList::InitSort() {
  ClearCustom();
  if (cboSort->currentIndex() == FCurrentOrder) return;
  QList<imagelist::TSortKey> keys;
  keys.reserve(FBtnList.size());
  for (TButtonImage* b : FBtnList)
    keys << imagelist::TSortKey{b->SortIndex(), b->CaptionText(), b->CaptionPlace(), b->CaptionBy(), b->CaptionDate()};
  const QList<int> order = imagelist::SortOrder(keys, cboSort->currentIndex());
  QList<TButtonImage*> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted << FBtnList[i];
  // The filling goes on over the tiles not yet filled, in the new order.
  if (FFillIndex >= 0) FFillIndex = 0;
  FBtnList = sorted;
  FCurrentOrder = cboSort->currentIndex();
}

void TfImageList::InitPosition() {
  InitSort();
  DisableControls();
  HideCustom();
  StatusBar->Counts->setText(gQivLang.Text(kLayoutText));
  PlaceTiles(0, true);
  EndLayout();
}

int TfImageList::LayoutWidth() const { return ImageList->width(); }

void TfImageList::PlaceTiles(int AFrom, bool AShowProgress) {
  FLaying = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FLaying};
  const int width = LayoutWidth();
  imagelist::TLayoutParams p;
  p.Width = width;
  p.LeftMargin = FLeftMarging;
  p.TopMargin = FTopMarging;
  p.BaseTop = FBase_Top;
  p.ButtonWidth = FButtonWidth;
  p.ButtonHeight = FButtonHeight;
  p.ButtonSpace = FButtonSpace;
  p.Order = cboSort->currentIndex();
  QList<imagelist::TLayoutTile> tiles;
  tiles.reserve(FBtnList.size());
  for (TButtonImage* b : FBtnList) tiles << imagelist::TLayoutTile{b->AlbumID(), b->PageID()};
  const imagelist::TLayoutResult r = imagelist::Layout(tiles, p);
  FItemsByLines = r.ItemsByLine;
  for (const imagelist::TLayoutHeader& h : r.Headers) {
    const bool album = h.Kind == imagelist::hkAlbum;
    THeaderPanel* panel = GetHeaderPanel(h.AlbumID, album ? 0 : h.PageID, album ? htAlbum : htPage);
    if (!panel) {
      // The button's editability comes from the first tile under the header.
      bool editable = true;
      QString name;
      for (TButtonImage* b : FBtnList)
        if (b->AlbumID() == h.AlbumID && (album || b->PageID() == h.PageID)) {
          editable = b->CanBeEdited();
          name = album ? b->CaptionAlbum() : b->CaptionPage();
          break;
        }
      panel = album ? CreateAlbumPanel(h.AlbumID, editable, name)
                    : CreatePagePanel(h.AlbumID, h.PageID, editable, name);
    }
    panel->setGeometry(h.Left, h.Top, h.Width, panel->height());
    panel->show();
  }
  int bottom = 0;
  for (const QPoint& at : r.Tiles) bottom = qMax(bottom, at.y() + FButtonHeight);
  // The grid first, so that the scroll bar is there as the tiles come.
  Grid->resize(qMax(ImageList->viewport()->width(), 1), qMax(bottom + FButtonSpace, ImageList->viewport()->height()));
  FPlacedWidth = width;
  for (int i = AFrom; i < FBtnList.size(); ++i) {
    TButtonImage* b = FBtnList[i];
    b->resize(FButtonWidth, FButtonHeight);
    // A tile coming out of hiding lays its picture out as it shows.
    if (!b->isHidden()) b->SetBtnImgPos();
    b->move(r.Tiles[i]);
    if (b->parentWidget() != Grid) b->setParent(Grid);
    b->show();
    FPlaced = i + 1;
    if (AShowProgress) DoInitProgress(i + 1, int(FBtnList.size()));
  }
  // Tiles laid out again (another order, another width) bring others on
  // screen.
  FillShownSoon();
}

void TfImageList::EndLayout() {
  if (FBtnList.isEmpty()) DoEndSearch();
  DoInitProgress(0, 0);
  EnableControls();
  SetFoundStats();
  FinishView();
  if (!FBtnList.isEmpty() && isVisible()) ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(kLayoutTip), kLayoutTipKey, true);
}

void TfImageList::ClearCustom() {
  const QList<THeaderPanel*> panels = FPanList;
  FPanList.clear();
  if (FActivePageBtn) FActivePageBtn = nullptr;
  for (THeaderPanel* p : panels) {
    p->hide();
    p->deleteLater();
  }
}

void TfImageList::HideCustom() {
  for (THeaderPanel* p : FPanList) p->hide();
}

THeaderPanel* TfImageList::GetHeaderPanel(int AAlbumID, int APageID, THeaderType AType) const {
  for (THeaderPanel* p : FPanList)
    if (p->AlbumID == AAlbumID && p->PageID == APageID && p->HeaderType == AType) return p;
  return nullptr;
}

THeaderPanel* TfImageList::CreateAlbumPanel(int AAlbumID, bool ACanBeEdited, const QString& AName) {
  auto* panel = new THeaderPanel(Grid);
  panel->setObjectName(QStringLiteral("AlbumHeader%1").arg(AAlbumID));
  panel->AlbumID = AAlbumID;
  panel->HeaderType = htAlbum;
  panel->resize(Grid->width(), 50);
  auto* sep = new QFrame(panel);
  sep->setObjectName(QStringLiteral("Separator"));
  sep->setStyleSheet(QStringLiteral("background-color:#D6D6D6;border:1px solid black;"));
  auto* btn = new TPageBitBtn(panel);
  btn->setIcon(QIcon(QPixmap::fromImage(TfMain::MainImage(kImgAlbum))));
  btn->setGeometry(5, 25, 19, 19);
  btn->SetAlbumID(AAlbumID);
  btn->SetCanBeEdited(ACanBeEdited);
  btn->OnPress = [this](TPageBitBtn* b) { PopHeaderMenu(popAlbum, b); };
  auto* lbl = new THeaderLabel(panel);
  lbl->setObjectName(QStringLiteral("AlbumName"));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(19);
  f.setBold(true);
  lbl->setFont(f);
  lbl->SetFontColor(wincolor::ToQColor(0x800000));
  lbl->setText(delphi::Trim(AName));
  lbl->adjustSize();
  lbl->SetPageBitBtn(btn);
  btn->SetPageNameCtl(lbl);
  lbl->OnMouseDown = [this, btn](THeaderLabel*, Qt::MouseButton b) {
    if (b == Qt::RightButton) PopHeaderMenu(popAlbum, btn);
  };
  lbl->OnTaskClick = [this](TPageBitBtn* b) {
    Guarded([this, b] {
      FActivePageBtn = b;
      DoAlbumTask(ttAlbumProperties);
    });
  };
  panel->Separator = sep;
  panel->Button = btn;
  panel->Label = lbl;
  FPanList << panel;
  return panel;
}

THeaderPanel* TfImageList::CreatePagePanel(int AAlbumID, int APageID, bool ACanBeEdited, const QString& AName) {
  auto* panel = new THeaderPanel(Grid);
  panel->setObjectName(QStringLiteral("PageHeader%1").arg(APageID));
  panel->AlbumID = AAlbumID;
  panel->PageID = APageID;
  panel->HeaderType = htPage;
  panel->resize(Grid->width(), 30);
  auto* btn = new TPageBitBtn(panel);
  btn->setIcon(QIcon(QPixmap::fromImage(TfMain::MainImage(kImgPage))));
  btn->setGeometry(5, 8, 19, 19);
  btn->SetAlbumID(AAlbumID);
  btn->SetPageID(APageID);
  btn->SetCanBeEdited(ACanBeEdited);
  btn->OnPress = [this](TPageBitBtn* b) { PopHeaderMenu(popPage, b); };
  auto* lbl = new THeaderLabel(panel);
  lbl->setObjectName(QStringLiteral("PageName"));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(true);
  f.setUnderline(true);
  lbl->setFont(f);
  lbl->SetFontColor(Qt::black);
  lbl->setText(delphi::Trim(AName));
  lbl->adjustSize();
  lbl->SetPageBitBtn(btn);
  btn->SetPageNameCtl(lbl);
  lbl->OnMouseDown = [this, btn](THeaderLabel*, Qt::MouseButton b) {
    if (b == Qt::RightButton) PopHeaderMenu(popPage, btn);
  };
  lbl->OnTaskClick = [this](TPageBitBtn* b) {
    Guarded([this, b] {
      FActivePageBtn = b;
      DoPageTask(ttPageProperties);
    });
  };
  panel->Button = btn;
  panel->Label = lbl;
  FPanList << panel;
  return panel;
}

void TfImageList::PopHeaderMenu(QMenu* AMenu, TPageBitBtn* AButton) {
  FActivePageBtn = AButton;
  AMenu->popup(AButton->mapToGlobal(QPoint(0, AButton->height())));
}

// ------------------------------------------------------------------ user events

void TfImageList::cboViewModeClick() {
  DisableControls();
  for (TButtonImage* b : FBtnList) b->hide();
  const TViewMode mode = GetViewMode();
  if (mode == vmShort) {
    FButtonWidth = 100;
    FButtonHeight = 100;
    FButtonSpace = 2;
  } else if (mode == vmDetailed) {
    FButtonWidth = 375;
    FButtonHeight = 100;
    FButtonSpace = 2;
  }
  for (TButtonImage* b : FBtnList) b->SetViewMode(mode);
  InitPosition();
  if (ImageList->isVisible()) ImageList->setFocus();
  EnableControls();
}

void TfImageList::cboSortClick() {
  FCurrentOrder = -1;
  InitPosition();
}

void TfImageList::ScrollDown(int ASteps) {
  QScrollBar* bar = ImageList->verticalScrollBar();
  bar->setValue(bar->value() + kScrollStep * ASteps);
}

void TfImageList::ScrollUp(int ASteps) {
  QScrollBar* bar = ImageList->verticalScrollBar();
  bar->setValue(bar->value() - kScrollStep * ASteps);
}

void TfImageList::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down:
      ScrollDown();
      return;
    case Qt::Key_Up:
      ScrollUp();
      return;
    case Qt::Key_PageDown:
      ScrollDown(4);
      return;
    case Qt::Key_PageUp:
      ScrollUp(4);
      return;
    default:
      TfSkinForm::keyPressEvent(e);
  }
}

bool TfImageList::eventFilter(QObject* watched, QEvent* e) {
  if (!ImageList) return TfSkinForm::eventFilter(watched, e);
  if ((watched == ImageList || watched == ImageList->viewport()) && e->type() == QEvent::Wheel) {
    auto* w = static_cast<QWheelEvent*>(e);
    if (w->angleDelta().y() < 0)
      ScrollDown();
    else if (w->angleDelta().y() > 0)
      ScrollUp();
    return true;
  }
  if (watched == ImageList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up || k->key() == Qt::Key_PageDown ||
        k->key() == Qt::Key_PageUp) {
      keyPressEvent(k);
      return true;
    }
  }
  return TfSkinForm::eventFilter(watched, e);
}

void TfImageList::DoEscapePress() { TfSkinForm::DoEscapePress(); }

// ------------------------------------------------------------------ life cycle

bool TfImageList::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  if (e->type() == QEvent::WindowDeactivate) FormDeactivate();
  return TfSkinForm::event(e);
}

void TfImageList::FormActivate() {
  FActivated = true;
  UpdateProgress(0);
}

void TfImageList::FormDeactivate() { RestoreHintDelays(); }

void TfImageList::RestoreHintDelays() { FHintDelaysSaved = false; }

void TfImageList::FormShow() {
  FClosing = false;
  FCanceled = false;
  UpdateProgress(0);
  RefreshXPLook();
}

void TfImageList::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  // The list's own connection opens while the user looks at the window, not
  // after the search has been asked for; it closes as the window goes, so
  // that no work on the catalogue finds it open.
  if (!e->spontaneous() && !FRowRun && DM) {
    FRowRun = std::make_unique<TIBStatementThread>(DM->PictavoDatabase);
    FRowRun->Attach();
  }
  Guarded([this] { FormShow(); });
  // The tiles left unfilled when the list was hidden (the search window
  // keeps its results); a list being built fills them as it places them.
  if (!e->spontaneous() && !FBuilding) ResumeFilling();
}

void TfImageList::hideEvent(QHideEvent* e) {
  TfSkinForm::hideEvent(e);
  // Not when the window is only minimised.
  if (e->spontaneous()) return;
  StopFilling();
  // Closed while its rows were read: the building, stopped, ends here with
  // its statement dropped, rather than when the engine has let go of it (a
  // while on a busy machine). The window opened again meanwhile would have
  // taken the user's search for a press on Stop. (Once the rows are in, the
  // tiles' steps see the close themselves.)
  if (FClosing && FBuilding && FRowRun && FRowRun->Running()) AbandonBuilding();
  // A statement still ending (cancelled by the close) is let go once its
  // end has come, outside the tool's own calls.
  QTimer::singleShot(0, this, [this] { LetConnectionGo(); });
}

void TfImageList::LetConnectionGo() {
  if (isVisible() || !FRowRun) return;
  if (FBuilding)
    QTimer::singleShot(kPumpMs, this, [this] { LetConnectionGo(); });
  else
    FRowRun.reset();
}

void TfImageList::FormClose() {
  if (FUpdateMainForm) UpdateMainForm();
}

void TfImageList::closeEvent(QCloseEvent* e) {
  // A list being built stops first; the window closes once the building has
  // returned to the event loop. Its thumbnail work stops before the main
  // window reloads its page.
  FCanceled = true;
  FClosing = true;
  if (FRowRun) FRowRun->Cancel();
  StopFilling();
  Guarded([this] { FormClose(); });
  TfSkinForm::closeEvent(e);
}

void TfImageList::resizeEvent(QResizeEvent* e) {
  TfSkinForm::resizeEvent(e);
  const int w = width(), h = height();
  const int optionsH = panOptions->isVisible() && panOptions->width() >= w - 1 ? 33 : 0;
  if (panOptions->property("pvLeftPanel").toBool()) {
    panOptions->setGeometry(0, 0, panOptions->width(), h - StatusBar->height());
    ImageList->setGeometry(panOptions->width(), 0, w - panOptions->width(), h - StatusBar->height());
  } else {
    panOptions->setGeometry(0, 0, w, 33);
    ImageList->setGeometry(0, 33, w, h - 33 - StatusBar->height());
  }
  Q_UNUSED(optionsH);
  StatusBar->setGeometry(0, h - StatusBar->height(), w, StatusBar->height());
  // A building lays the tiles out in the width it finds at its end.
  if (FActivated && !FBuilding) timInit->start();
}

// ------------------------------------------------------------------ album image list

TfAlbumImageList::TfAlbumImageList(QWidget* parent) : TfImageList(parent) {
  setObjectName(QStringLiteral("fAlbumImageList"));
  QivBuildComponents(this, [this] {
    auto* form = new TqivFormCfg_PV(this);
    form->CaptionKey()->SetKey(950);
    setWindowTitle(QStringLiteral("Album pictures"));
    imgBck2 = new TqivImage_PV(panOptions);
    imgBck2->setObjectName(QStringLiteral("imgBck2"));
    // Maximised, the panel outgrows the picture: it still covers it.
    imgBck2->SetCover(true);
    imgBck2->lower();
  });
  timCreateList = new QTimer(this);
  timCreateList->setObjectName(QStringLiteral("timCreateList"));
  // The building waits for the activation to end and the window to show;
  // it adds no delay of its own, the tiles come at once.
  timCreateList->setInterval(0);
  timCreateList->setSingleShot(true);
  connect(timCreateList, &QTimer::timeout, this, [this] {
    if (FClosing) return;
    // Not under a running command, nor under a layout: they hold tiles that
    // a rebuild would free. A building stopped for another album returns
    // first.
    if (FBusy > 0 || Building() || LayingOut()) {
      timCreateList->start(kBuildRetryMs);
      return;
    }
    FCanceled = false;
    Guarded([this] { StartList(); });
  });
  setWindowState(Qt::WindowNoState);
  SetBitmapGlyph(imgBck2, 11);
  lblParrot->setText(gQivLang.Text(1147));
  resize(787, 537);
  cboViewMode->setCurrentIndex(1);
  QPalette p = panOptions->palette();
  p.setColor(QPalette::Window, wincolor::ToQColor(gSkinGrpBox));
  panOptions->setAutoFillBackground(true);
  panOptions->setPalette(p);
}

TfAlbumImageList::~TfAlbumImageList() = default;

void TfAlbumImageList::DisableControls() {
  TfImageList::DisableControls();
  cboSort->setEnabled(false);
  cboViewMode->setEnabled(false);
}

void TfAlbumImageList::EnableControls() {
  TfImageList::EnableControls();
  cboSort->setEnabled(true);
  cboViewMode->setEnabled(true);
}

void TfAlbumImageList::cboViewModeClick() {
  DisableControls();
  TfImageList::cboViewModeClick();
}

void TfAlbumImageList::FormShow() {
  TfImageList::FormShow();
  EnableControls();
  if (ImageList->isVisible()) ImageList->setFocus();
  const TIniFile ini(GetSettingsFile());
  auto read = [&ini](QComboBox* c, int def) {
    const int v = ini.ReadInteger(PV_IMAGELIST_SECTION, c->objectName(), def);
    c->setCurrentIndex(v >= 0 && v < c->count() ? v : 0);
  };
  read(cboSort, 1);
  read(cboViewMode, 0);
  // The view's tile sizes; the tiles come with the list.
  TfImageList::cboViewModeClick();
}

void TfAlbumImageList::SetAlbumKey(int Value) {
  if (Value == FAlbumKey) return;
  FAlbumKey = Value;
  if (!Activated() || FClosing) return;
  // The tiles being made are the other album's: the building stops at the
  // next picture and the timer builds this album's list once it has.
  if (Building()) FCanceled = true;
  timCreateList->start(0);
}

void TfAlbumImageList::FormActivate() {
  TfImageList::FormActivate();
  if (FAlbumKey >= 0) timCreateList->start(0);
}

void TfAlbumImageList::FormClose() {
  TfImageList::FormClose();
  TIniFile ini(GetSettingsFile());
  ini.WriteInteger(PV_IMAGELIST_SECTION, cboSort->objectName(), cboSort->currentIndex());
  ini.WriteInteger(PV_IMAGELIST_SECTION, cboViewMode->objectName(), cboViewMode->currentIndex());
}

void TfAlbumImageList::DoEscapePress() {
  TfImageList::DoEscapePress();
  close();
}

void TfAlbumImageList::resizeEvent(QResizeEvent* e) {
  TfImageList::resizeEvent(e);
  if (imgBck2) imgBck2->setGeometry(0, 0, panOptions->width(), panOptions->height());
  if (panParrot->isVisible()) DoEndSearch();
}
