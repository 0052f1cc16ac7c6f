/*
 * Runs a wizard that backs albums up to discs or disc images and restores them from drives or
 * image files. Page 1 picks the mode. A backup exports each chosen album to a package in a
 * temporary folder, splits the packages into discs, and writes one disc at a time through a disc
 * writer whose callbacks only set flags that StartBurn polls. A restore reads the index files from
 * every CD drive or from one image, lists discs and packages in a grid for ticking, and imports
 * each ticked package. FIsRunning and FCanceled link Cancel and done() to the running loops, which
 * check FCanceled after each processEvents call.
 */
#include "wnd/publish/Backup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/burner/CDBurner.h"
#include "lib/burner/DiscImage.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"
#include "platform/ProgramLocale.h"

// Settings section that holds the chosen disc type index: FormCreate reads it and done() writes it
// back.
const QString PV_BURNER_SECTION = QStringLiteral("BURNER");

namespace {
// The dialog has a fixed size; every page panel uses the same rectangle, 524 by 272, at (8, 102).
constexpr int kWidth = 540, kHeight = 440;
constexpr int kWriterErrorKey = 0x9001343;
constexpr int kPanelLeft = 8, kPanelTop = 102, kPanelWidth = kWidth - 16, kPanelHeight = 272;
// Icon indices for GridIcon: any value other than the disc or the ticked index draws an empty box.
const int kIconDisc = 0, kIconUnticked = 1, kIconTicked = 2;

// A function-local static, so the factory exists on first use; while it is empty, InitCDBurner
// builds a TqivCDBurner_PV.
TfBackup::TBurnerFactory& Factory() {
  static TfBackup::TBurnerFactory f;
  return f;
}

QString Text(int key) { return gQivLang.Text(key); }
QString Fmt(int key, const QVector<QVariant>& args) { return delphi::Format(Text(key), args); }

// What a disc writer's error means for the user's disc, in the user's words,
// with the writer's code for support after it.
QString WriterErrorText(int AErrorID, const QString& ACode, bool AImage) {
  // dict: 3720 3721 3722 3723 3725 3726 3727 3728
  int key = 3728;
  // Any error ID not listed in the switch keeps this default key; for write and writer-ended
  // errors, the image flag picks the second key of each pair.
  switch (AErrorID) {
    case BURN_ERR_WRITE:
      key = AImage ? 3721 : 3720;
      break;
    case BURN_ERR_WRITER_ENDED:
      key = AImage ? 3723 : 3722;
      break;
    case BURN_ERR_COPY:
      key = 3725;
      break;
    case BURN_ERR_CALL_API:
      key = 3726;
      break;
    case BURN_TOO_LARGE_DATA:
      key = 3727;
      break;
  }
  // The error's number, then what the writer answered where it answered,
  // joined by a no-break hyphen so that the code stays on one line.
  const bool writer = AErrorID == BURN_ERR_WRITE || AErrorID == BURN_ERR_WRITER_ENDED;
  // If BURN_ERR_WRITE were 12 and the writer answered "E4", the code would read "12‑E4"; for every
  // other error only the number appears, and ACode is ignored.
  const QString code = QString::number(AErrorID) + (writer ? QChar(0x2011) + ACode : QString());
  // The result is the key's text, a space, then key 3724 formatted with that code.
  return Text(key) + QLatin1Char(' ') + Fmt(3724, {code});
}

// Creates a child of AParent, names it and gives it a fixed geometry; Qt parenting makes the
// parent its owner.
template <class T>
T* Make(QWidget* AParent, const char* AName, int x, int y, int w, int h) {
  auto* c = new T(AParent);
  c->setObjectName(QString::fromLatin1(AName));
  c->setGeometry(x, y, w, h);
  return c;
}

// The caption comes from the language key; the text is plain, wraps and sits at the top left of
// its box.
TqivLabel_PV* MakeLabel(QWidget* AParent, const char* AName, int AKey, int x, int y, int w, int h) {
  auto* l = Make<TqivLabel_PV>(AParent, AName, x, y, w, h);
  l->CaptionKey()->SetKey(AKey);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

// Every page panel is built at the shared rectangle; SetPage shows one at a time.
TqivPanel_PV* MakePanel(QWidget* AParent, const char* AName) {
  auto* p = Make<TqivPanel_PV>(AParent, AName, kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

// The restore list's icons: a disc, an empty and a ticked box.
QIcon GridIcon(int AIndex) {
  // 14 by 14 matches the grid's icon size set in CreateComponents.
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (AIndex == kIconDisc) {
    p.setPen(QPen(QColor(90, 90, 110), 1));
    QRadialGradient g(QPointF(5, 5), 8);
    g.setColorAt(0, QColor(235, 240, 250));
    g.setColorAt(1, QColor(160, 175, 205));
    p.setBrush(g);
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(5, 5, 4, 4));
    return QIcon(pm);
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 1.5, 11, 11));
  // The ticked icon is the empty box with a green check drawn over it.
  if (AIndex == kIconTicked) {
    p.setPen(QPen(QColor(0, 110, 0), 2));
    p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(6, 10), QPointF(11, 4)}));
  }
  return QIcon(pm);
}

// The normal pointer while the user answers a question in the middle of long work.
struct TNormalCursor {
  // Busy is set before the constructor body runs. An arrow is pushed only when some override
  // cursor, such as ExportAlbums' wait cursor, is already active, and the destructor pops only
  // that arrow, so the outer cursor comes back.
  bool Busy = QApplication::overrideCursor() != nullptr;
  TNormalCursor() {
    if (Busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~TNormalCursor() {
    if (Busy) QApplication::restoreOverrideCursor();
  }
};

// Removes what one restore extracted from an image.
struct TRemoveFile {
  QString File;
  // Runs when the object leaves scope, so the extracted package is removed even when an import
  // throws; an empty name means nothing was extracted.
  ~TRemoveFile() {
    if (!File.isEmpty()) QFile::remove(File);
  }
};
}  // namespace

// The new factory takes effect at the next InitCDBurner; the current writer is kept.
void TfBackup::SetBurnerFactory(TBurnerFactory AFactory) { Factory() = std::move(AFactory); }

template <class F>
void TfBackup::Guard(F AHandler) {
  // A std::exception from a handler becomes a message instead of leaving through Qt's event loop;
  // exceptions of other types pass through.
  try {
    AHandler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// CreateComponents runs first because FormCreate needs the controls to load settings and create
// the writer.
TfBackup::TfBackup(TfMain* AOwner) : TfSkinFormHBand(AOwner), FMain(AOwner) {
  setObjectName(QStringLiteral("fBackup"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

// FreeCDBurner detaches the writer's callbacks before deleting it, so nothing calls back into the
// half-destroyed window.
TfBackup::~TfBackup() { FreeCDBurner(); }

void TfBackup::CreateComponents() {
  resize(kWidth, kHeight);
  setFixedSize(kWidth, kHeight);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->setObjectName(QStringLiteral("FormCfg"));
  FormCfg->CaptionKey()->SetKey(1354);
  setWindowTitle(QStringLiteral("Backups management"));

  lblTitle = Make<TqivLabel_PV>(this, "lblTitle", 14, 68, kWidth - 28, 28);
  lblTitle->setTextFormat(Qt::PlainText);
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont tf = lblTitle->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.2);
  lblTitle->setFont(tf);

  // ---- page 1: the mode
  panMode = MakePanel(this, "panMode");
  // textWidth is 524 - 134 - 4 = 386; the radio buttons start 14 px further left, so they are 14
  // px wider.
  const int textLeft = 134, textWidth = kPanelWidth - textLeft - 4;
  imgBurn = Make<TqivImage_PV>(panMode, "imgBurn", 16, 6, 96, 96);
  radModeBurn = Make<TqivRadioButton_PV>(panMode, "radModeBurn", 120, 8, textWidth + 14, 22);
  radModeBurn->CaptionKey()->SetKey(1324);
  lblModeBurn = MakeLabel(panMode, "lblModeBurn", 1330, textLeft, 32, textWidth, 70);
  imgRead = Make<TqivImage_PV>(panMode, "imgRead", 16, 130, 96, 96);
  radModeRead = Make<TqivRadioButton_PV>(panMode, "radModeRead", 120, 132, textWidth + 14, 22);
  radModeRead->CaptionKey()->SetKey(1325);
  lblModeRead = MakeLabel(panMode, "lblModeRead", 1329, textLeft, 156, textWidth, 80);
  btnReadImage = Make<TqivButton_PV>(panMode, "btnReadImage", textLeft, 240, 260, 28);
  btnReadImage->CaptionKey()->SetKey(1369);
  for (TqivRadioButton_PV* r : {radModeBurn, radModeRead}) {
    QFont f = r->font();
    f.setBold(true);
    r->setFont(f);
  }

  // ---- page 2, backup
  panBurnCD = MakePanel(this, "panBurnCD");
  lblCdType = Make<TqivLabel_PV>(panBurnCD, "lblCdType", 0, 5, 150, 20);
  lblCdType->CaptionKey()->SetKey(1341);
  cboCdType = Make<TqivComboBox_PV>(panBurnCD, "cboCdType", 154, 2, 220, 26);
  // The disc type combo's index is what InitCDBurner passes to BackupDiscCapacity.
  cboCdType->SetDropDownList(true);
  cboCdType->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1340")});
  cboCdType->SetItemsActiveLink(true);
  gauBurnCD = Make<TqivGauge_PV>(panBurnCD, "gauBurnCD", 0, 38, kPanelWidth, 20);
  // The log fills the rest of the panel: 272 - 66 = 206 px high.
  lstExportLog = Make<TqivListBox_PV>(panBurnCD, "lstExportLog", 0, 66, kPanelWidth, kPanelHeight - 66);
  lstExportLog->setWordWrap(true);
  lstExportLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // ---- page 2, restore list
  panReadCD = MakePanel(this, "panReadCD");
  // Columns as FillGrid uses them: 0 for the disc icon, 1 for the tick box, 2 for the text.
  grdAlbumList = Make<TqivDrawGrid_PV>(panReadCD, "grdAlbumList", 0, 0, kPanelWidth, kPanelHeight);
  grdAlbumList->setColumnCount(3);
  grdAlbumList->horizontalHeader()->hide();
  grdAlbumList->verticalHeader()->hide();
  // Rows have a fixed height of 18 px, so one wheel step in eventFilter moves exactly one row.
  grdAlbumList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdAlbumList->verticalHeader()->setDefaultSectionSize(18);
  grdAlbumList->setShowGrid(false);
  grdAlbumList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdAlbumList->setSelectionMode(QAbstractItemView::SingleSelection);
  grdAlbumList->setSelectionBehavior(QAbstractItemView::SelectItems);
  grdAlbumList->setIconSize(QSize(14, 14));
  grdAlbumList->setColumnWidth(0, 24);
  grdAlbumList->setColumnWidth(1, 24);
  grdAlbumList->horizontalHeader()->setStretchLastSection(true);
  grdAlbumList->setStyleSheet(QStringLiteral("QTableWidget::item { border-bottom: 1px solid #e4e4e4; }"));
  // The filter sits on the viewport, where wheel events arrive, so eventFilter can turn them into
  // moves between package rows.
  grdAlbumList->viewport()->installEventFilter(this);
  // A click on any cell of a row toggles that row; ToggleRow ignores disc rows and out-of-range
  // rows.
  connect(grdAlbumList, &QTableWidget::cellClicked, this,
          [this](int row, int) { Guard([this, row] { ToggleRow(row); }); });

  // ---- page 3, restore progress
  panReadProgress = MakePanel(this, "panReadProgress");
  gauRead = Make<TqivGauge_PV>(panReadProgress, "gauRead", 0, 2, kPanelWidth, 20);
  lstReadLog = Make<TqivListBox_PV>(panReadProgress, "lstReadLog", 0, 30, kPanelWidth, kPanelHeight - 30);
  lstReadLog->setWordWrap(true);
  lstReadLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // ---- buttons
  const int top = kHeight - 44;
  // Buttons are right-aligned at x = 198, 310 and 422, each 106 px wide with 6 px gaps, on the row
  // at 396.
  btnPrevious = Make<TqivButton_PV>(this, "btnPrevious", kWidth - 342, top, 106, 30);
  btnPrevious->CaptionKey()->SetKey(1326);
  btnNext = Make<TqivButton_PV>(this, "btnNext", kWidth - 230, top, 106, 30);
  btnCancel = Make<TqivButton_PV>(this, "btnCancel", kWidth - 118, top, 106, 30);
  btnCancel->CaptionKey()->SetKey(1327);
  connect(btnPrevious, &QPushButton::clicked, this, [this] { Guard([this] { btnPreviousClick(); }); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Guard([this] { btnNextClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guard([this] { btnCancelClick(); }); });
  connect(btnReadImage, &QPushButton::clicked, this, [this] { Guard([this] { btnReadImageClick(); }); });
}

void TfBackup::FormCreate() {
  // Guards against a second run, which would create the writer and read the settings again.
  if (IsFormCreated()) return;
  TfSkinFormHBand::FormCreate();
  FIsRunning = false;
  FCanceled = false;
  FIsError = false;
  SetBandBitmap(15);
  SetBitmapGlyph(imgRead, 13);
  SetBitmapGlyph(imgBurn, 14);
  const int type = TIniFile(GetSettingsFile()).ReadInteger(PV_BURNER_SECTION, QStringLiteral("cboCdType"), 0);
  // A stored index that is negative or beyond the combo's items falls back to 0.
  cboCdType->setCurrentIndex(type >= 0 && type < cboCdType->count() ? type : 0);
  // The writer must exist before Equipped is asked; a writer that is not equipped opens the wizard
  // in restore mode.
  InitCDBurner();
  if (FCDBurner->Equipped())
    radModeBurn->setChecked(true);
  else
    radModeRead->setChecked(true);
  SetPage(1);
}

void TfBackup::InitCDBurner() {
  // The old writer goes first, so at most one writer is alive and wired to this window.
  FreeCDBurner();
  FCDBurner = Factory() ? Factory()(this) : new TqivCDBurner_PV(this);
  // The callbacks only set flags and fields; StartBurn's wait loop reads them. The error ID and
  // message are written under FErrorLock, the lock under which StartBurn reads them.
  FCDBurner->OnFinishBurn = [this](TqivCDBurner*) { FBurnFinished = true; };
  FCDBurner->OnProcessError = [this](TqivCDBurner*, int AErrorID, const QString& AMessage) {
    {
      QMutexLocker lock(&FErrorLock);
      FErrorID = AErrorID;
      FErrorMessage = AMessage;
    }
    FIsError = true;
  };
  FCDBurner->OnProcessCompleted = [this](TqivCDBurner*, int ACode) {
    FBurnEndCode = ACode;
    FBurnEnded = true;
  };
  FCDBurner->ClearFiles();
  // A capacity of 0 or less leaves the writer's own disc size in place.
  const qint64 capacity = BackupDiscCapacity(cboCdType->currentIndex());
  if (capacity > 0) FCDBurner->SetCdRomSize(capacity);
}

void TfBackup::FreeCDBurner() {
  if (!FCDBurner) return;
  // No event of the old writer may reach this window any more.
  FCDBurner->OnFinishBurn = nullptr;
  FCDBurner->OnProcessError = nullptr;
  FCDBurner->OnProcessCompleted = nullptr;
  delete FCDBurner;
  FCDBurner = nullptr;
}

void TfBackup::SetButtonsState(bool AEnabled) {
  // Previous is only ever enabled from page 2 on.
  btnPrevious->setEnabled(AEnabled && FPageIndex > 1);
  btnNext->setEnabled(AEnabled);
}

void TfBackup::SetTitle(int AKey) { lblTitle->setText(Text(AKey)); }

void TfBackup::SetPage(int APageIndex) {
  FPageIndex = APageIndex;
  // Every page change empties the backup log.
  lstExportLog->clear();
  for (TqivPanel_PV* p : {panMode, panBurnCD, panReadCD, panReadProgress}) {
    p->hide();
    p->move(kPanelLeft, kPanelTop);
  }
  SetButtonsState(true);
  // On the last page of the current mode, Next gets the closing caption and btnNextClick closes
  // with mrOk.
  const bool closing = radModeRead->isChecked() ? FPageIndex >= MAX_READ_PAGE_INDEX : FPageIndex >= MAX_BURN_PAGE_INDEX;
  btnNext->setText(Text(closing ? 1332 : 1331));
  switch (FPageIndex) {
    case 1:
      panMode->show();
      SetTitle(1336);
      break;
    case 2:
      if (radModeRead->isChecked()) {
        panReadCD->show();
        SetTitle(1372);
        grdAlbumList->setFocus();
      } else {
        panBurnCD->show();
        SetTitle(1337);
      }
      break;
    // Every page above 2 shows the restore progress panel.
    default:
      panReadProgress->show();
      SetTitle(1352);
      break;
  }
}

void TfBackup::btnPreviousClick() {
  if (FPageIndex > 1) SetPage(FPageIndex - 1);
}

void TfBackup::btnNextClick() {
  const bool read = radModeRead->isChecked();
  if ((read && FPageIndex >= MAX_READ_PAGE_INDEX) || (!read && FPageIndex >= MAX_BURN_PAGE_INDEX)) {
    // On the last page Next closes the wizard through done(), which also cleans the work folder
    // and saves the disc type.
    done(mrOk);
    return;
  }
  if (!read && FPageIndex == 1) {
    if (!FCDBurner->Equipped()) {
      // The messages are joined by blank lines.
      const QString dbl = QStringLiteral("\r\n\r\n");
      ShowTips(TYPE_MSG_ERROR,
               Text(1360) + dbl + Text(1361) + dbl + Text(1362) + QLatin1Char(' ') + Text(1363) + dbl + Text(1364),
               0x9000054, false);
      return;
    }
    if (SelectAlbums() && cboCdType->currentIndex() >= 0) {
      SetPage(2);
      // The wizard closes at once only when the export ran to its end and a writer error was
      // reported; otherwise it stays on page 2 with the log.
      if (ExportAlbums() && FIsError) done(mrOk);
    }
    return;
  }
  if (read && FPageIndex == 1) {
    SetPage(2);
    // Goes back to page 1 when no drive held a readable index and no entry was added.
    if (!LoadCdRoms()) SetPage(1);
    return;
  }
  if (read && FPageIndex == 2) {
    // Restoring needs at least one ticked package row; disc rows never count.
    bool any = false;
    for (const auto& r : FPvpkList)
      if (r->InfoType == itPvpk && r->Checked) any = true;
    if (!any) {
      ShowTips(TYPE_MSG_WARNING, Text(1365), 0x8000031, false);
      return;
    }
    SetPage(3);
    ImportAlbums();
  }
}

void TfBackup::btnReadImageClick() {
  const QString file = seams::Ui().GetOpenFileName(this, Text(1370), fu_GetMyDocumentsPath(),
                                                   Text(1342) + QStringLiteral(" (*.iso *.ISO)"));
  if (file.isEmpty()) return;
  // An image file always switches the wizard to restore mode; if the image cannot be read, it goes
  // back to page 1.
  radModeRead->setChecked(true);
  SetPage(2);
  if (!LoadImage(file)) SetPage(1);
}

void TfBackup::btnCancelClick() {
  btnPrevious->setEnabled(false);
  btnNext->setEnabled(false);
  // During a run Cancel only sets FCanceled, which the export and import loops check after
  // processEvents; otherwise the wizard closes.
  if (FIsRunning)
    FCanceled = true;
  else
    done(mrCancel);
}

void TfBackup::DoEnterPress() {
  TfSkinFormHBand::DoEnterPress();
  // Enter acts as Next, but only while Next is enabled.
  if (btnNext->isEnabled()) btnNext->click();
}

void TfBackup::DoEscapePress() {
  if (btnCancel->isEnabled()) btnCancel->click();
}

void TfBackup::done(int r) {
  // FCanceled is set first so that a running loop stops. While running, done() returns without
  // closing; ImportAlbums calls done(mrCancel) itself once its loop ends.
  FCanceled = true;
  if (FIsRunning) return;
  try {
    // The temporary packages and the disc writer's staging folder go.
    FreeCDBurner();
    // Errors during cleanup are shown, and the dialog still closes.
    fu_DeleteContentFolder(GetWorkFolder());
    TIniFile(GetSettingsFile()).WriteInteger(PV_BURNER_SECTION, QStringLiteral("cboCdType"), cboCdType->currentIndex());
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  TfSkinFormHBand::done(r);
}

void TfBackup::AddLog(TqivListBox_PV* AList, const QString& AText) {
  AList->addItem(AText);
  // The newest entry is selected and scrolled into view.
  AList->setCurrentRow(AList->count() - 1);
  AList->scrollToBottom();
}

// ------------------------------------------------------------------ backup

bool TfBackup::SelectAlbums() {
  TDM& dm = *DM;
  TIBQuery q;
  q.SetDatabase(&dm.PictavoDatabase);
  q.SetTransaction(&dm.PictavoTransaction);
  // All albums are offered, ordered by name and then key; each row shows the name and, when
  // present, the last change date in brackets.
  q.SetSQL(QStringLiteral("SELECT ALBUM_KEY, NAME, LASTMODIF FROM ALBUM ORDER BY NAME, ALBUM_KEY"));
  q.Open();
  TAlbumCheckRequest req;
  req.Owner = this;
  req.Label = Text(1333);
  req.Title = Text(1334);
  req.Button = Text(1335);
  req.MultiSelect = true;
  for (; !q.Eof(); q.Next()) {
    QString text = q.FieldByName(QStringLiteral("NAME"))->AsString();
    TField* last = q.FieldByName(QStringLiteral("LASTMODIF"));
    if (!last->IsNull())
      text +=
          QStringLiteral(" [") + ShortDateText(last->AsDateTime().date()) + QLatin1Char(']');
    req.Rows << qMakePair(q.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger(), text);
  }
  q.Close();
  const QList<int> keys = ShowAlbumCheckList(req);
  // An empty selection returns false and keeps the previous FAlbumKeys.
  if (keys.isEmpty()) return false;
  FAlbumKeys = keys;
  return true;
}

bool TfBackup::ExportAlbums() {
  const QDateTime now = seams::Clock().Now();
  // The folder name uses a hyphen in the time because colons are not allowed in Windows paths; the
  // index text keeps the colon.
  const QString subFolder = now.toString(QStringLiteral("yyyy-MM-dd hh-mm"));
  const QString indexTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  FDiskCount = 0;
  FIsRunning = true;
  FCanceled = false;
  FIsError = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetButtonsState(false);
  cboCdType->setEnabled(false);
  bool cancelled = false;
  // A full disc is told once, whatever number of packages it refused.
  TWriteFailureBatch writes;
  try {
    const QString temp = GetTempFolder();
    QDir().mkpath(temp);

    // Packing: one package per album.
    QList<TBackupPackage> packages;
    QStringList names;
    // Full once every album is packed (a range of 0 to 0 would show a busy bar).
    gauBurnCD->setRange(0, std::max(1, int(FAlbumKeys.size())));
    gauBurnCD->setValue(0);
    TIBQuery q;
    q.SetDatabase(&DM->PictavoDatabase);
    q.SetTransaction(&DM->PictavoTransaction);
    q.SetSQL(QStringLiteral("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = :KEY"));
    // A key whose album no longer exists is skipped, with no log line and no gauge step.
    for (int key : FAlbumKeys) {
      q.ParamByName(QStringLiteral("KEY")).SetAsInteger(key);
      q.Open();
      const bool found = !q.Eof();
      const QString name = found ? q.FieldByName(QStringLiteral("NAME"))->AsString() : QString();
      q.Close();
      if (found) {
        AddLog(lstExportLog, Fmt(1338, {name}));
        names << name;
        // Packages are named by their position among the found albums (0.pvpk, 1.pvpk, ...), so
        // two albums with the same name never overwrite each other.
        const QString file = QString::number(names.size() - 1) + QStringLiteral(".pvpk");
        const QString path = temp + QLatin1Char('/') + file;
        // A package that could not be written (its writer said why) stays off the discs.
        if (FMain->ExportAlbums({key}, false, path) && QFileInfo(path).isFile())
          packages << TBackupPackage{path, name, 0};
        gauBurnCD->setValue(gauBurnCD->value() + 1);
      }
      // The wizard is modal: its Cancel comes in, nothing else does.
      QApplication::processEvents();
      if (FCanceled || writes.Failed()) break;
    }
    // Stopping in either way ends the run before any disc is planned.
    cancelled = FCanceled || writes.Failed();

    SetTitle(1339);
    if (!cancelled && !packages.isEmpty()) {
      // plan holds sizes and bare file names for the disc planner and the index, while packages
      // keeps the full paths for AddFile; both lists share the same order, so the indices in
      // discs.Discs address both.
      QList<TBackupPackage> plan = packages;
      for (TBackupPackage& p : plan) {
        p.Size = fu_GetFileSize(p.FileName);
        p.FileName = QFileInfo(p.FileName).fileName();
      }
      const TDiscPlan discs = PlanBackupDiscs(plan, indexTime, FCDBurner->CdRomSize());
      // A negative TooLarge means every package fits on a disc.
      if (discs.TooLarge >= 0) {
        TNormalCursor normal;
        ShowTips(TYPE_MSG_ERROR, Text(1359), 0x9000053, false);
        cancelled = true;
      }
      for (const QList<int>& disc : discs.Discs) {
        // Disc folders are numbered from 0 by FDiskCount; the log and the proposed image name
        // count the same disc from 1.
        const QString discFolder = subFolder + QLatin1Char(' ') + QString::number(FDiskCount);
        QStringList index = BackupIndexHeader();
        for (int i : disc) {
          AddLog(lstExportLog, Fmt(1355, {plan[i].AlbumName}));
          FCDBurner->AddFile(packages[i].FileName, discFolder);
          index << BackupIndexEntry(plan[i].FileName, plan[i].AlbumName, indexTime);
        }
        // Writes this disc's index into the temporary folder, adds it to the disc and resets the
        // list to the header for the next disc.
        SaveIndexFile(index, temp, discFolder);
        // StartBurn returns false when the user declines, names no image file, or the writer could
        // not start (end code -1).
        if (!StartBurn(discFolder, subFolder)) {
          cancelled = true;
          break;
        }
        // After a writer's error no further disc is started.
        if (FIsError) break;
      }
    }
  } catch (const EFileWriteError& e) {
    TNormalCursor normal;
    TWriteFailureReport().Show(e);
    cancelled = true;
  } catch (const std::exception& e) {
    TNormalCursor normal;
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    cancelled = true;
  }
  // After a run Cancel and Previous stay disabled, so the wizard can only go forward.
  SetButtonsState(true);
  btnCancel->setEnabled(false);
  btnPrevious->setEnabled(false);
  cboCdType->setEnabled(true);
  FIsRunning = false;
  QApplication::restoreOverrideCursor();
  return !cancelled;
}

void TfBackup::SaveIndexFile(QStringList& AIndex, const QString& ATempFolder, const QString& ASubFolder) {
  const QString file = ATempFolder + QLatin1Char('/') + BACKUP_INDEX_FILE;
  // One index path is reused for every disc, so the previous disc's index is removed before this
  // one is written.
  if (QFileInfo::exists(file)) QFile::remove(file);
  seams::Files().SaveTextFile(file, AIndex);
  AIndex = BackupIndexHeader();
  FCDBurner->AddFile(file, ASubFolder);
}

bool TfBackup::StartBurn(const QString& ASubFolder, const QString& ABackupName) {
  {
    TNormalCursor normal;
    // The normal pointer is shown while the user confirms; declining is logged and starts nothing.
    if (!Ask(this, Text(1356), Text(1357), amOkCancel)) {
      AddLog(lstExportLog, Text(1358));
      return false;
    }
    if (!FCDBurner->HasRecorder()) {
      // Without a recorder the disc becomes an image file the user names;
      // the name proposed numbers the disc as the log does, from 1.
      const QString proposed = ABackupName + QLatin1Char(' ') + QString::number(FDiskCount + 1) + QStringLiteral(".iso");
      QString file = seams::Ui().GetSaveFileName(this, Text(1328), fu_GetMyDocumentsPath() + QLatin1Char('/') + proposed,
                                                 Text(1342) + QStringLiteral(" (*.iso)"));
      if (file.isEmpty()) {
        AddLog(lstExportLog, Text(1358));
        return false;
      }
      // A name typed without a suffix gets ".iso".
      if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".iso");
      FCDBurner->SetImageFile(file);
    }
  }
  // Reset before StartBurn because the callbacks set them; stale values would end the wait at
  // once.
  FBurnFinished = false;
  FBurnEnded = false;
  SetButtonsState(false);
  btnCancel->setEnabled(false);
  AddLog(lstExportLog, Fmt(1344, {FDiskCount + 1}));
  FCDBurner->StartBurn();
  // The end of a run comes through the event loop; a writer that could not
  // start says so at once (-1) and the wait ends as well.
  while (!FBurnEnded) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!FBurnEnded) QThread::msleep(20);
  }
  bool started = FBurnEndCode != -1;
  if (FIsError) {
    QString said, detail;
    {
      QMutexLocker lock(&FErrorLock);
      // Without a recorder the run wrote an image file, which picks the image variant of the
      // message.
      said = WriterErrorText(FErrorID, FErrorMessage, !FCDBurner->HasRecorder());
      detail = QString::number(FErrorID) + QLatin1Char(' ') + FErrorMessage;
    }
    // The writer's own words are for support: they go to the log.
    if (!FCDBurner->WriterSaid().isEmpty()) detail += QStringLiteral(": ") + FCDBurner->WriterSaid();
    // A failure to write the log is ignored so that the user still sees the error.
    try {
      LogAppend(QStringLiteral("Disc writer error ") + detail);
    } catch (const std::exception&) {
    }
    AddLog(lstExportLog, Text(1343) + QLatin1Char(' ') + said);
    // The wizard closes after a writer's error: the user is told here, a
    // refused write as every other one, with its folder and cause.
    TNormalCursor normal;
    // A refused file write, reported with its errno, goes through the write-failure report; any
    // other error is shown as a tip.
    if (FCDBurner->WriteFailedErrno() != 0)
      TWriteFailureReport().Show(FCDBurner->WriteFailedFile(), FCDBurner->WriteFailedErrno());
    else
      ShowTips(TYPE_MSG_ERROR, said, kWriterErrorKey, false);
  } else if (!started) {
    AddLog(lstExportLog, Text(1358));
  } else {
    AddLog(lstExportLog, Fmt(1345, {FDiskCount + 1}));
  }
  // The disc count advances even after a failure. A new writer is created for each disc, so the
  // next disc starts empty with fresh callbacks.
  ++FDiskCount;
  FCDBurner->ClearFiles();
  InitCDBurner();
  SetButtonsState(true);
  btnCancel->setEnabled(true);
  return started;
}

// ------------------------------------------------------------------ restore

bool TfBackup::LoadCdRoms() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FPvpkList.clear();
  // The grid is emptied first so that a failed search leaves no old rows.
  FillGrid();
  bool readable = false;
  int added = 0;
  QStringList drives;
  fu_GetDriveList(dtCdRom, drives);
  for (const QString& root : drives) {
    QStringList found;
    // A drive that holds an index counts as readable even if none of its entries are added.
    if (!fu_SearchFileInDrive(root, BACKUP_INDEX_FILE, found)) continue;
    readable = true;
    for (const QString& index : found)
      added += ReadBackupIndex(
          index, QFileInfo(index).path(), [](const QString& f) { return QFileInfo(f).isFile(); }, QString(), FPvpkList);
  }
  FillGrid();
  QApplication::restoreOverrideCursor();
  if (!readable) ShowTips(TYPE_MSG_ERROR, Text(1349), 0x9000052, false);
  return readable || added > 0;
}

bool TfBackup::LoadImage(const QString& AImageFile) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FPvpkList.clear();
  FillGrid();
  QStringList files;
  const bool readable = discimage::ListFiles(AImageFile, files);
  int added = 0;
  if (readable) {
    // For an image, presence is checked against the image's own listing instead of the file
    // system.
    QSet<QString> present(files.cbegin(), files.cend());
    const QString work = GetWorkFolder();
    QDir().mkpath(work);
    // One fixed copy path is reused for every index found in the image and removed after each
    // read.
    const QString copy = work + QStringLiteral("/~index.dat");
    for (const QString& f : files) {
      // Index files are matched by name alone, ignoring case and folder.
      if (QFileInfo(f).fileName().compare(BACKUP_INDEX_FILE, Qt::CaseInsensitive) != 0) continue;
      int refused = 0;
      if (!discimage::ExtractFile(AImageFile, f, copy, &refused)) {
        // A failed extraction with no refused write skips that index without a message.
        if (refused == 0) continue;
        // The work folder cannot take the index: told once, and nothing is listed.
        QApplication::restoreOverrideCursor();
        TWriteFailureReport().Show(copy, refused);
        FPvpkList.clear();
        FillGrid();
        return false;
      }
      added += ReadBackupIndex(
          copy, QFileInfo(f).path(), [&present](const QString& p) { return present.contains(p); }, AImageFile,
          FPvpkList);
      QFile::remove(copy);
    }
  }
  FillGrid();
  QApplication::restoreOverrideCursor();
  if (!readable) ShowTips(TYPE_MSG_ERROR, Text(1371), 0x9000052, false);
  // Returns true for any readable image, even one with no backup entries.
  return readable;
}

void TfBackup::FillGrid() {
  // Rebuilds every row: disc rows show an icon and their date text, package rows a tick box and
  // the album name; only package boxes are selectable.
  grdAlbumList->clearContents();
  grdAlbumList->setRowCount(int(FPvpkList.size()));
  for (int r = 0; r < int(FPvpkList.size()); ++r) {
    const TPvpkInfo& info = *FPvpkList[size_t(r)];
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsEnabled);
      grdAlbumList->setItem(r, c, item);
    }
    if (info.InfoType == itCdRom) {
      grdAlbumList->item(r, 0)->setIcon(GridIcon(kIconDisc));
      QTableWidgetItem* t = grdAlbumList->item(r, 2);
      t->setText(info.AlbumDate);
      QFont f(QStringLiteral("Arial"));
      f.setPointSize(8);
      f.setBold(true);
      f.setUnderline(true);
      t->setFont(f);
      t->setForeground(QColor(128, 0, 0));
    } else if (info.InfoType == itPvpk) {
      QTableWidgetItem* box = grdAlbumList->item(r, 1);
      box->setIcon(GridIcon(info.Checked ? kIconTicked : kIconUnticked));
      box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      QTableWidgetItem* t = grdAlbumList->item(r, 2);
      t->setText(info.AlbumName);
      QFont f(QStringLiteral("Arial"));
      f.setPointSize(9);
      t->setFont(f);
      t->setForeground(Qt::black);
    }
  }
}

void TfBackup::ToggleRow(int ARow) {
  if (ARow < 0 || ARow >= int(FPvpkList.size())) return;
  TPvpkInfo& info = *FPvpkList[size_t(ARow)];
  if (info.InfoType != itPvpk) return;
  info.Checked = !info.Checked;
  // Rebuilds the grid when its row count no longer matches the list, so that item(ARow, 1) exists
  // below.
  if (grdAlbumList->rowCount() != int(FPvpkList.size())) FillGrid();
  grdAlbumList->item(ARow, 1)->setIcon(GridIcon(info.Checked ? kIconTicked : kIconUnticked));
  grdAlbumList->setCurrentCell(ARow, 1);
}

void TfBackup::MoveToPackageRow(int AStep) {
  // From the current row it steps over disc rows until it reaches a package row. For example, from
  // row 2 with step +1, with row 3 a disc and row 4 a package, it lands on row 4; past either end
  // nothing moves.
  int r = grdAlbumList->currentRow() + AStep;
  while (r >= 0 && r < int(FPvpkList.size())) {
    if (FPvpkList[size_t(r)]->InfoType == itPvpk) {
      grdAlbumList->setCurrentCell(r, 1);
      return;
    }
    r += AStep;
  }
}

bool TfBackup::eventFilter(QObject* watched, QEvent* e) {
  // Every wheel event on the grid is consumed; one event moves one package row, whatever the size
  // of its delta.
  if (grdAlbumList && watched == grdAlbumList->viewport() && e->type() == QEvent::Wheel) {
    const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
    if (dy != 0) MoveToPackageRow(dy < 0 ? 1 : -1);
    return true;
  }
  return TfSkinFormHBand::eventFilter(watched, e);
}

void TfBackup::ImportAlbums() {
  TDM& dm = *DM;
  FIsRunning = true;
  FCanceled = false;
  SetButtonsState(false);
  // Saves the current album and page keys, or -1 when a table is empty, so that the position can
  // be restored after the imports.
  auto remember = [&dm](int& album, int& page) {
    album = dm.ibAlbum.IsEmpty() ? -1 : dm.ibAlbumALBUM_KEY->AsInteger();
    page = dm.ibPage.IsEmpty() ? -1 : dm.ibPagePAGE_KEY->AsInteger();
  };
  int albumKey = -1, pageKey = -1;
  remember(albumKey, pageKey);
  int ticked = 0;
  for (const auto& r : FPvpkList)
    if (r->InfoType == itPvpk && r->Checked) ++ticked;
  // The gauge counts ticked packages only, with at least 1 so the bar is never a busy bar.
  gauRead->setRange(0, std::max(1, ticked));
  gauRead->setValue(0);
  // A full disc is told once and ends the restore.
  TWriteFailureBatch writes;
  for (const auto& row : FPvpkList) {
    if (row->InfoType != itPvpk || !row->Checked) continue;
    AddLog(lstReadLog, Fmt(1346, {row->AlbumName, row->AlbumDate}));
    bool ok = false;
    try {
      QString package = row->FileName;
      TRemoveFile extracted;
      // A package inside an image is first extracted to a fixed path in the work folder;
      // TRemoveFile deletes it at the end of each pass.
      if (!row->ImageFile.isEmpty()) {
        // The package is copied out of the image first, into the work folder.
        QDir().mkpath(GetWorkFolder());
        package = GetWorkFolder() + QStringLiteral("/~restore") + PV_PACKAGE_EXT;
        extracted.File = package;
        int refused = 0;
        if (!discimage::ExtractFile(row->ImageFile, row->FileName, package, &refused)) {
          if (refused != 0) TWriteFailureReport().Show(package, refused);
          package.clear();
        }
      }
      // An empty package name means the extraction failed, so the row counts as failed without an
      // import.
      if (!package.isEmpty()) ok = FMain->ImportAlbum(package, false, false, true, false);
    } catch (const std::exception& e) {
      LogAppend(QString::fromUtf8(e.what()));
      ok = false;
    }
    if (ok) {
      AddLog(lstReadLog, Text(1347));
      dm.ibAlbum.Refresh();
      // When the refreshed album table holds exactly one record, the canvas is loaded and the
      // saved position is taken from it.
      if (dm.ibAlbum.RecordCount() == 1) {
        FMain->LoadCanvas();
        remember(albumKey, pageKey);
      }
    } else {
      AddLog(lstReadLog, Text(1348));
    }
    gauRead->setValue(gauRead->value() + 1);
    QApplication::processEvents();
    if (FCanceled || writes.Failed()) break;
  }
  // Returns to the album and page that were current before, where known.
  if (albumKey != -1) dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), albumKey);
  if (pageKey != -1) dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), pageKey);
  FIsRunning = false;
  SetTitle(1353);
  SetButtonsState(true);
  btnCancel->setEnabled(false);
  btnPrevious->setEnabled(false);
  // A Cancel during the run closes the wizard here, since done() would not close while FIsRunning
  // was set.
  if (FCanceled) done(mrCancel);
}
