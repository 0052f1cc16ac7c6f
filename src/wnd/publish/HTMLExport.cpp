/*
 * Offers the web-site export: TfHTMLProperty is the options dialog, and TfHTMLProgress picks the
 * albums, runs that dialog and then generates and saves the site while logging progress. The
 * caller calls SelectAlbums and then StartExport, which shows the progress window modally; one
 * second later timStartProcTimer builds the pages through TW1TubeAlbum for one album or
 * TW1TubeAlbumList for several. It asks for a file name, collects the planned file list, asks
 * before replacing files and saves under a TWebSiteUndo that restores the earlier site on failure.
 * State shared with the generators is global: gHTMLProgress points at the open window,
 * gHTMLUserStopped carries a cancel request, and gHTMLStopConfirm, gErrCnt and gWebWriteFile
 * report back.
 */
#include "wnd/publish/HTMLExport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/OpenAddress.h"
#include "lib/forms/WriteFailure.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Seams.h"
#include "wnd/Main.h"

// The settings section that the options dialog's Default button writes and that its first show
// reads back.
const QString PV_WEBGEN_SECTION = QStringLiteral("WEBGEN");

namespace {
// dict: 303 304 305 306 307 312 316 317 318 320 321 322 323 324 325 326 327 2351
constexpr int kBandPicture = 4;

// A std::exception from a slot body is shown as a message instead of leaving the Qt event handler;
// other exception types are not caught.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// The object name is read as Latin-1, so the names passed here are plain ASCII literals.
template <class C>
C* Make(QWidget* parent, const char* name, const QRect& r) {
  auto* c = new C(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(r);
  return c;
}

// A key of 0 leaves the caption alone, for labels whose text is set later.
template <class C>
C* Make(QWidget* parent, const char* name, int key, const QRect& r) {
  C* c = Make<C>(parent, name, r);
  if (key) c->CaptionKey()->SetKey(key);
  return c;
}

QString T(int AKey) { return gQivLang.Text(AKey); }

// The skin's bottom picture behind the buttons, from ATop down.
void BottomBackground(QWidget* AForm, int ATop) {
  auto* img = new TqivImage_PV(AForm);
  img->setObjectName(QStringLiteral("imgBottom"));
  img->setGeometry(0, ATop, AForm->width(), AForm->height() - ATop);
  img->SetStretch(true);
  try {
    SetBitmapGlyph(img, 1);
  } catch (const std::exception&) {
    // A skin without its picture leaves the plain window colour.
  }
  // Lowering puts the picture under the buttons already created over the same area, so they stay
  // visible and clickable.
  img->lower();
}

// A section title of the options: bold navy.
void SectionLook(TqivLabel_PV* l) {
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 128));
  l->setPalette(p);
}
}  // namespace

// ================================================================== options

TfHTMLProperty::TfHTMLProperty(QWidget* parent) : TfSkinFormHBand(parent) {
  setObjectName(QStringLiteral("fHTMLProperty"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfHTMLProperty::CreateComponents() {
  setFixedSize(448, 430);
  auto* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("qivFormCfg"));
  cfg->CaptionKey()->SetKey(678);

  // Rows are laid out top-down: a section takes 22 px, a check box 24, and each group ends with a
  // 6 px gap, so the first section is at 72, chkAnimation at 94, chkShowFrame at 118 and the next
  // section at 148.
  int y = 72;
  auto section = [&](TqivLabel_PV*& l, const char* name, int key) {
    l = Make<TqivLabel_PV>(this, name, key, QRect(12, y, 420, 18));
    SectionLook(l);
    y += 22;
  };
  auto check = [&](TqivCheckBox_PV*& c, const char* name, int key) {
    c = Make<TqivCheckBox_PV>(this, name, key, QRect(28, y, 410, 22));
    y += 24;
  };
  section(lblImageOptions, "lblImageOptions", 558);
  check(chkAnimation, "chkAnimation", 563);
  check(chkShowFrame, "chkShowFrame", 1137);
  y += 6;
  section(lblPageOptions, "lblPageOptions", 559);
  check(chkShowBackground, "chkShowBackground", 564);
  y += 6;
  section(lblAlbumOptions, "lblAlbumOptions", 560);
  check(chkShowClose, "chkShowClose", 565);
  check(chkShowPrint, "chkShowPrint", 566);
  y += 6;
  section(lblIndexOptions, "lblIndexOptions", 561);
  check(chkNewWindowAlbum, "chkNewWindowAlbum", 567);
  lblIndexTitle = Make<TqivLabel_PV>(this, "lblIndexTitle", 562, QRect(28, y + 2, 410, 18));
  y += 22;
  edIndexTitle = Make<TqivEdit_PV>(this, "edIndexTitle", QRect(28, y, 392, 24));
  edIndexTitle->SetUseAutoUpper(true);

  // All three buttons start at x 0; FormCreate centres them once the form's width is final.
  btnNext = Make<TqivButton_PV>(this, "btnNext", 569, QRect(0, 388, 96, 27));
  btnDefaults = Make<TqivButton_PV>(this, "btnDefaults", 568, QRect(0, 388, 96, 27));
  btnCancel = Make<TqivButton_PV>(this, "btnCancel", 570, QRect(0, 388, 96, 27));

  // chkShowFrame is left out because UpdateStatus does not depend on it.
  for (TqivCheckBox_PV* c : {chkAnimation, chkShowBackground, chkShowClose, chkShowPrint, chkNewWindowAlbum})
    connect(c, &QCheckBox::clicked, this, [this] { Guarded([this] { UpdateStatus(); }); });
  connect(btnNext, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnDefaults, &QPushButton::clicked, this, [this] { Guarded([this] { btnDefaultsClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfHTMLProperty::FormCreate() {
  // The guard makes repeated calls harmless, so the boxes are not reset and no second bottom
  // picture is added.
  if (IsFormCreated()) return;
  // UpdateStatus stays inert while the base builds the form, so it does not clear the index
  // options before FMultiAlbums is set.
  FUpdateStatusInit = false;
  TfSkinFormHBand::FormCreate();
  FUpdateStatusInit = true;
  // chkShowClose and chkShowPrint start unticked; LoadDefaults on first show can still change all
  // of them.
  for (TqivCheckBox_PV* c : {chkAnimation, chkShowBackground, chkNewWindowAlbum, chkShowFrame}) c->setChecked(true);
  edIndexTitle->setText(T(327));
  SetBandBitmap(kBandPicture);
  setFixedWidth(448);
  BottomBackground(this, 378);
  // Next in the middle, Default on its left and Cancel on its right.
  const int w = btnNext->width();
  // With width 448 and 96 px buttons, Next sits at 176, Defaults at 176 - 96 - 2 = 78 and Cancel
  // at 176 + 96 + 2 = 274.
  btnNext->move((width() - w) / 2, btnNext->y());
  btnDefaults->move(btnNext->x() - btnDefaults->width() - 2, btnNext->y());
  btnCancel->move(btnNext->x() + btnCancel->width() + 2, btnNext->y());
}

void TfHTMLProperty::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  // Defaults load only on the first show, after the caller has set SetMultiAlbums, so UpdateStatus
  // then applies the one-album rule to the loaded values.
  if (FDefaultsLoaded) return;
  FDefaultsLoaded = true;
  Guarded([this] { LoadDefaults(PV_WEBGEN_SECTION); });
  UpdateStatus();
}

void TfHTMLProperty::UpdateStatus() {
  // With one album the index options are cleared and disabled; with several, a new window per
  // album forces the Close button on and locks it, since the album window needs a way back.
  if (!FUpdateStatusInit) return;
  lblIndexOptions->setEnabled(FMultiAlbums);
  if (!FMultiAlbums) {
    chkNewWindowAlbum->setChecked(false);
    edIndexTitle->clear();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{chkNewWindowAlbum, edIndexTitle, lblIndexTitle}) w->setEnabled(FMultiAlbums);
  if (FMultiAlbums) {
    if (chkNewWindowAlbum->isChecked()) chkShowClose->setChecked(true);
    chkShowClose->setEnabled(!chkNewWindowAlbum->isChecked());
  } else {
    chkShowClose->setEnabled(true);
  }
}

// This only stores the current choices; the dialog stays open.
void TfHTMLProperty::btnDefaultsClick() { SaveDefaults(PV_WEBGEN_SECTION); }

void TfHTMLProperty::DoEnterPress() {
  // Enter accepts and Escape cancels, each after the base handling.
  TfSkinFormHBand::DoEnterPress();
  done(mrOk);
}

void TfHTMLProperty::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  done(mrCancel);
}

// ================================================================== progress

TfHTMLProgress::TfHTMLProgress(QWidget* parent) : TfSkinFormHBand(parent) {
  setObjectName(QStringLiteral("fHTMLProgress"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfHTMLProgress::~TfHTMLProgress() {
  // The global is cleared only if it still points at this window.
  if (gHTMLProgress == this) gHTMLProgress = nullptr;
}

void TfHTMLProgress::CreateComponents() {
  setFixedSize(448, 470);
  auto* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("qivFormCfg"));
  cfg->CaptionKey()->SetKey(677);

  panProgress = Make<TqivPanel_PV>(this, "panProgress", QRect(0, 66, 448, 104));
  lblAlbum = Make<TqivLabel_PV>(panProgress, "lblAlbum", 0, QRect(12, 6, 424, 18));
  gauPage = Make<TqivGauge_PV>(panProgress, "gauPage", QRect(12, 26, 424, 16));
  lblPage = Make<TqivLabel_PV>(panProgress, "lblPage", 0, QRect(12, 52, 424, 18));
  gauImage = Make<TqivGauge_PV>(panProgress, "gauImage", QRect(12, 72, 424, 16));
  for (TqivLabel_PV* l : {lblAlbum, lblPage}) l->setTextFormat(Qt::PlainText);
  // The page bar is maroon and the picture bar dark blue, without percentage text.
  for (auto [g, colour] : {std::pair{gauPage, "maroon"}, std::pair{gauImage, "#00008b"}}) {
    g->setTextVisible(false);
    g->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: white; } "
                                    "QProgressBar::chunk { background: %1; }")
                         .arg(QLatin1String(colour)));
  }
  panAlbumsProg = Make<TqivPanel_PV>(this, "panAlbumsProg", QRect(0, 170, 448, 26));
  lblAlbumTo = Make<TqivLabel_PV>(panAlbumsProg, "lblAlbumTo", 0, QRect(12, 4, 424, 18));

  panStats = Make<TqivPanel_PV>(this, "panStats", QRect(0, 198, 448, 200));
  gridLog = Make<TqivStringGrid_PV>(panStats, "gridLog", QRect(12, 4, 424, 160));
  gridLog->setColumnCount(1);
  gridLog->horizontalHeader()->hide();
  gridLog->verticalHeader()->hide();
  gridLog->verticalHeader()->setDefaultSectionSize(16);
  gridLog->horizontalHeader()->setStretchLastSection(true);
  gridLog->setShowGrid(false);
  gridLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  gridLog->setWordWrap(false);
  // The rows' colours are the log's meaning: no selection hides them.
  gridLog->setSelectionMode(QAbstractItemView::NoSelection);
  gridLog->setFocusPolicy(Qt::NoFocus);
  lblStatistics = Make<TqivLabel_PV>(panStats, "lblStatistics", 553, QRect(12, 172, 110, 18));
  lblWarnings = Make<TqivLabel_PV>(panStats, "lblWarnings", 554, QRect(124, 172, 110, 18));
  lblWarningsCount = Make<TqivLabel_PV>(panStats, "lblWarningsCount", 0, QRect(236, 172, 40, 18));
  lblErrors = Make<TqivLabel_PV>(panStats, "lblErrors", 555, QRect(290, 172, 100, 18));
  lblErrorsCount = Make<TqivLabel_PV>(panStats, "lblErrorsCount", 0, QRect(392, 172, 40, 18));
  for (TqivLabel_PV* l : {lblWarnings, lblErrors}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  btnClose = Make<TqivButton_PV>(this, "btnClose", 556, QRect(0, 404, 96, 27));
  btnCancel = Make<TqivButton_PV>(this, "btnCancel", 557, QRect(0, 404, 96, 27));
  btnClose->setEnabled(false);
  btnCancel->setEnabled(false);
  staStatusBar = Make<TqivStatusBar_PV>(this, "staStatusBar", QRect(0, 446, 448, 24));
  staStatusBar->setSizeGripEnabled(false);

  // The export starts one second after StartExport; the handler stops the repeating timer first,
  // so it runs once.
  timStartProc.setInterval(1000);
  timStartProc.setSingleShot(false);
  // After a cancel, this polls every 300 ms until the generator sets gHTMLStopConfirm, and only
  // then enables Close.
  timBtnClose.setInterval(300);
  connect(&timStartProc, &QTimer::timeout, this, [this] { timStartProcTimer(); });
  connect(&timBtnClose, &QTimer::timeout, this, [this] {
    if (gHTMLStopConfirm) {
      btnClose->setEnabled(true);
      timBtnClose.stop();
    }
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

void TfHTMLProgress::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormHBand::FormCreate();
  gHTMLProgress = this;
  FFinished = false;
  lblAlbum->setText(T(312));
  lblPage->setText(T(322));
  // Close ends 2 px left of the centre and Cancel starts 2 px right of it: with width 448 they
  // land at 126 and 226.
  btnClose->move(width() / 2 - btnClose->width() - 2, btnClose->y());
  btnCancel->move(width() / 2 + 2, btnCancel->y());
  ClearData();
  SetBandBitmap(kBandPicture);
  setFixedWidth(448);
  BottomBackground(this, 398);
}

void TfHTMLProgress::ClearData() {
  // This leaves one empty row, which the next AddLog fills instead of appending, so the title
  // becomes row 0.
  gridLog->clear();
  gridLog->setColumnCount(1);
  gridLog->setRowCount(1);
  gridLog->setColumnWidth(0, 350);
  AddLog(T(312), LOG_TITLE);
  lblErrorsCount->setText(QStringLiteral("0"));
  lblWarningsCount->setText(QStringLiteral("0"));
}

void TfHTMLProgress::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  LogAppend(QStringLiteral("Prepare Web Site Exportation."));
}

void TfHTMLProgress::closeEvent(QCloseEvent* e) {
  // Closing is refused until a stop is confirmed or the export has finished, and never while the
  // start timer is pending.
  if ((gHTMLStopConfirm || FFinished) && !timStartProc.isActive())
    TfSkinFormHBand::closeEvent(e);
  else
    e->ignore();
}

void TfHTMLProgress::changeEvent(QEvent* e) {
  TfSkinFormHBand::changeEvent(e);
  // Stays in front of the main window while the export runs.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !FFinished) raise();
}

void TfHTMLProgress::AddLog(const QString& pInfo, int pType) {
  // The stored cell carries the type number before the text, for example type 1 with "x" gives
  // "1x", so statistics can be counted from the grid alone; the visible text has no prefix.
  const QString cell = QString::number(pType) + pInfo;
  // Row 0 is reused only while the grid holds its single empty row; otherwise a row is appended.
  const int row = gridLog->rowCount() == 1 && !gridLog->item(0, 0) ? 0 : gridLog->rowCount();
  if (row >= gridLog->rowCount()) gridLog->setRowCount(row + 1);
  auto* item = new QTableWidgetItem(pInfo);
  item->setData(Qt::UserRole, cell);
  QColor back(Qt::white);
  if (pType == LOG_ERROR) back = QColor(255, 0, 0);
  if (pType == LOG_SUCCESS) back = QColor(240, 255, 240);
  if (pType == LOG_WARNING) back = QColor(255, 243, 232);
  item->setBackground(back);
  item->setForeground(Qt::black);
  item->setToolTip(QivPlainToolTip(pInfo));
  if (pType == LOG_TITLE) {
    QFont f = gridLog->font();
    f.setBold(true);
    item->setFont(f);
  }
  gridLog->setItem(row, 0, item);
  gridLog->setCurrentCell(row, 0);
  gridLog->scrollToItem(item);
  // The title row written by ClearData is not passed on to LogAppend.
  if (row > 0) LogAppend(pInfo);
  RefreshStatistics();
}

// The whole grid is recounted on each AddLog, reading the type prefix AddLog stored: a leading '1'
// counts as an error and a leading '4' as a warning.
void TfHTMLProgress::CalculStatistics(int& pErrCnt, int& pWarnCnt) {
  pErrCnt = 0;
  pWarnCnt = 0;
  for (int r = 0; r < gridLog->rowCount(); ++r) {
    const QTableWidgetItem* item = gridLog->item(r, 0);
    const QString cell = item ? item->data(Qt::UserRole).toString() : QString();
    if (cell.startsWith(QLatin1Char('1'))) ++pErrCnt;
    if (cell.startsWith(QLatin1Char('4'))) ++pWarnCnt;
  }
}

void TfHTMLProgress::RefreshStatistics() {
  int errors = 0, warnings = 0;
  CalculStatistics(errors, warnings);
  lblErrorsCount->setText(QString::number(errors));
  lblWarningsCount->setText(QString::number(warnings));
}

void TfHTMLProgress::ShowStatus(const QString& pText) { staStatusBar->showMessage(pText); }

void TfHTMLProgress::StartAlbum(const QString& AName, int APageCount) {
  lblAlbum->setText(AName);
  // A minimum of 1 keeps the range from being 0 to 0, which QProgressBar would draw as a busy
  // indicator, for an album with no pages.
  gauPage->setRange(0, std::max(1, APageCount));
  gauPage->setValue(0);
}

void TfHTMLProgress::StepPage() { gauPage->setValue(gauPage->value() + 1); }

void TfHTMLProgress::StartPage(const QString& AName, int APictureCount) {
  lblPage->setText(AName);
  gauImage->setRange(0, std::max(1, APictureCount));
  gauImage->setValue(0);
}

void TfHTMLProgress::StepPicture() { gauImage->setValue(gauImage->value() + 1); }

void TfHTMLProgress::IncAlbumCount() {
  // The counter goes up with each album done and shows as done/total, for example 2/5.
  ++FAlbumsRemaining;
  lblAlbumTo->setText(T(325) + QStringLiteral("%1/%2").arg(FAlbumsRemaining).arg(FAlbumsCount));
}

bool TfHTMLProgress::SelectAlbums() {
  TfMain* main = qobject_cast<TfMain*>(parentWidget());
  TDM& dm = *DM;
  // The current album record is remembered, and TRestore puts it back on every return path; row 0,
  // from an inactive dataset, restores nothing.
  const int row = dm.ibAlbum.Active() ? dm.ibAlbum.RecNo() : 0;
  struct TRestore {
    TDM& dm;
    int row;
    ~TRestore() {
      if (row > 0 && dm.ibAlbum.Active()) dm.ibAlbum.SetRecNo(row);
    }
  } restore{dm, row};
  // Without a TfMain parent, the earlier selection is kept.
  FSelectList = main ? main->GetAlbumsList(this, T(316), T(317), T(318)) : FSelectList;
  // The album counter panel shows only for two or more albums.
  const bool several = FSelectList.size() >= 2;
  panAlbumsProg->setVisible(several);
  if (several) {
    FAlbumsRemaining = 0;
    FAlbumsCount = int(FSelectList.size());
    lblAlbumTo->setText(T(325) + QStringLiteral("0/%1").arg(FAlbumsCount));
  }
  // An empty selection returns false with the counter panel already hidden.
  if (FSelectList.isEmpty()) return false;
  if (several) ShowTips(TYPE_MSG_YOUKNOW, T(326), 10, true);
  TfHTMLProperty options(this);
  options.SetMultiAlbums(several);
  if (seams::Ui().ExecModal(&options) != mrOk) return false;
  // The options are copied only when the dialog returns mrOk.
  FEnableAnimation = options.chkAnimation->isChecked();
  FNewAlbumWindow = options.chkNewWindowAlbum->isChecked();
  FShowBackground = options.chkShowBackground->isChecked();
  FShowFrame = options.chkShowFrame->isChecked();
  FShowPrintButton = options.chkShowPrint->isChecked();
  FShowCloseButton = options.chkShowClose->isChecked();
  FIndexTitle = options.edIndexTitle->text();
  return true;
}

void TfHTMLProgress::StartExport() {
  // ExecModal blocks until the window closes; the timer fires inside that modal loop and runs the
  // export.
  timStartProc.start();
  seams::Ui().ExecModal(this);
}

bool TfHTMLProgress::ConfirmReplace(const QStringList& APlanned, const QString& AChosen) {
  // Only other existing files count; with none the function returns true without asking, otherwise
  // the answer to the plural question decides.
  int existing = 0;
  for (const QString& f : APlanned)
    // The chosen page itself was confirmed by the save dialog; folders
    // (named with a trailing "/") are not replaced.
    if (f != AChosen && !f.endsWith(QLatin1Char('/')) && QFileInfo::exists(f)) ++existing;
  if (existing == 0) return true;
  // dict: 3041
  return Ask(this, T(678), gQivLang.PluralText(existing, 3041, 2351).arg(existing), amYesNo);
}

void TfHTMLProgress::timStartProcTimer() {
  timStartProc.stop();
  const QString program = GetProgramFolder();
  bool openAtEnd = false;
  bool result = false;
  FSavedFile.clear();
  btnCancel->setEnabled(true);
  try {
    const TWebFiles files = TWebFiles::Installed(program);
    // One album uses the single-album generator; several use the list generator, which also needs
    // the index, item and header files.
    const bool one = FSelectList.size() == 1;
    std::unique_ptr<TW1TubeAlbum> album;
    std::unique_ptr<TW1TubeAlbumList> list;
    // The generic lambda fills the fields both generator types share, so either can be set up by
    // the same code.
    auto setUp = [&](auto& g) {
      g.FScriptImagePath = files.Picture;
      g.FScriptViewPath = files.View;
      g.FPageScriptFile = files.Page;
      g.FScriptMenuFile = files.Menu;
      g.FScriptEmptyAlbum = files.Empty;
      g.FScriptFrameFile = files.Frame;
      g.FBackMenuFile = files.MenuBack;
      g.FViewBackImg = files.ViewBack;
      g.FIncludeFiles = files.Includes;
      g.FMenuHeight = FMenuHeight;
      g.FShowBackground = FShowBackground;
      g.FShowCloseButton = FShowCloseButton;
      g.FShowPrintButton = FShowPrintButton;
      g.FShowFrame = FShowFrame;
    };
    TW1TubeBase* generator = nullptr;
    QString title, proposed;
    if (one) {
      album = std::make_unique<TW1TubeAlbum>();
      setUp(*album);
      generator = album.get();
      result = album->Process(FSelectList.first(), FEnableAnimation);
      title = T(304);
      proposed = T(306);
    } else {
      list = std::make_unique<TW1TubeAlbumList>();
      setUp(*list);
      list->FListScriptFile = files.Index;
      list->FItemScriptFile = files.Item;
      list->FHeaderImageFile = files.Header;
      list->FAlbumNewWindow = FNewAlbumWindow;
      list->FIndexTitlePage = FIndexTitle;
      generator = list.get();
      result = list->Process(FSelectList, FEnableAnimation);
      title = T(305);
      proposed = T(307);
    }
    if (result) {
      QString chosen = seams::Ui().GetSaveFileName(this, title, fu_GetMyDocumentsPath() + QLatin1Char('/') + proposed, T(303));
      // A name without a suffix gets ".html", so "site" becomes "site.html"; an empty name from a
      // cancelled dialog stays empty and counts as a stop below.
      if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".html");
      const QString folder = fu_GetFilePath(chosen);
      const QString name = QFileInfo(chosen).fileName();
      QStringList planned;
      bool go = !chosen.isEmpty();
      if (go) {
        // This first save runs with Planned set, filling the list that ConfirmReplace checks and
        // TWebSiteUndo protects; it is reset before the real save.
        generator->Planned = &planned;
        if (one)
          album->SaveAlbum(folder, name);
        else
          list->SaveList(folder, name);
        generator->Planned = nullptr;
        // Refusing to replace is treated like cancelling the save dialog.
        go = ConfirmReplace(planned, chosen);
      }
      if (go) {
        // Half a site is no site: a save that fails leaves the earlier one
        // as it was, every file of it and only those.
        TWebSiteUndo undo(folder, planned);
        // The wait cursor spans only the real save; the loop at the end clears any cursor still
        // pushed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
          undo.KeepEarlier();
          result = one ? album->SaveAlbum(folder, name) : list->SaveList(folder, name);
        } catch (const EFileWriteError& e) {
          WebWriteFailed(e.FileName, e.Errno);
          result = false;
        }
        QApplication::restoreOverrideCursor();
        // Done keeps the new files; Undo puts back the earlier site after any failed save,
        // including a write error caught above.
        if (result)
          undo.Done();
        else
          undo.Undo();
        if (result) {
          LogAppend(QStringLiteral("File saved at ") + chosen);
          openAtEnd = true;
          FSavedFile = chosen;
        }
      } else {
        // A cancelled file dialog or a refused replace is recorded as a confirmed stop, so the log
        // says stopped rather than failed.
        gHTMLStopConfirm = true;
      }
    }
    // The generators are freed here because their work is done; the rest only reports.
    album.reset();
    list.reset();

    // A failure is logged only when it was not a stop, so a stopped export is reported once as
    // stopped.
    if (!gHTMLStopConfirm && !result) AddLog(T(324), LOG_ERROR);
    if (gHTMLStopConfirm) {
      AddLog(T(320), LOG_ERROR);
      ShowStatus(T(320));
    } else if (result) {
      AddLog(T(321), LOG_SUCCESS);
      ShowStatus(T(321));
    } else {
      ShowStatus(T(324));
    }
    // A site that was not written is a failure the user must see, even
    // when no other line went wrong (a refused pass code).
    if (gErrCnt > 0 || gHTMLStopConfirm || !result) {
      // A folder that refused a file is told with its cause, which is the
      // whole story: no second, vaguer message follows.
      if (!gWebWriteFile.isEmpty())
        TWriteFailureReport().Show(gWebWriteFile, gWebWriteErrno);
      else
        ShowTips(TYPE_MSG_WARNING, T(323), 0x1000009, false);
    } else {
      // A clean success closes the window from the event loop after this handler returns, when
      // FFinished already lets closeEvent accept.
      FFinished = true;
      QTimer::singleShot(0, this, [this] { close(); });
    }
  } catch (const std::exception& e) {
    AddLog(QString::fromUtf8(e.what()), LOG_ERROR);
  }
  // These steps run after every path, including an exception, so the user can always close the
  // window.
  panProgress->hide();
  panAlbumsProg->hide();
  FFinished = true;
  btnCancel->setEnabled(false);
  btnClose->setEnabled(true);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // The answer may come once this window is gone: the program hears it.
  if (openAtEnd) OpenInBrowser(FSavedFile, QCoreApplication::instance());
}

void TfHTMLProgress::btnCancelClick() {
  // Cancel only raises gHTMLUserStopped; Close stays disabled until the generator confirms the
  // stop.
  gHTMLUserStopped = true;
  btnCancel->setEnabled(false);
  timBtnClose.start();
}

void TfHTMLProgress::DoEnterPress() {
  // Enter closes only once Close is enabled.
  if (btnClose->isEnabled()) close();
}

void TfHTMLProgress::DoEscapePress() {
  // Escape cancels while an export can still be cancelled, otherwise closes the window once that
  // is allowed.
  TfSkinFormHBand::DoEscapePress();
  if (btnCancel->isEnabled())
    btnCancelClick();
  else if (btnClose->isEnabled())
    close();
}
