/*
 * Shows the catalogue as a tool window: a tree of albums, or of categories holding albums, with
 * each album's pages below it, kept in step with the album and page the main window shows. Album
 * rows come either at once (Refresh → ReadAlbums → LoadData → FillAlbums) or from a statement
 * thread whose rows are turned into nodes a step per event-loop turn (BuildLater →
 * FillAlbumsLater). Pages are read per album only when it is expanded, shown, searched or receives
 * a drop, and picture counts follow in small batches. Each node holds a raw pointer to a record
 * owned by FList. FIsLoading, FOnChangingRunning and FBuildRound keep programmatic tree changes,
 * nested selection changes and outdated builds from driving the main window. Choosing, renaming
 * and dragging nodes act on the data module's tables and commit through it.
 */
#include "wnd/pictures/Explorer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <optional>

#include "db/IBQuery.h"
#include "db/IBStatementThread.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/CountText.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "platform/ProgramLocale.h"

namespace {

// The albums only, in name order: their pages are read album by album as
// albums are expanded, shown or searched, their pictures counted as albums
// are expanded.
const QString kAlbumsSQL = QStringLiteral(
    "SELECT ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, PASSWORD, LASTMODIF FROM ALBUM ORDER BY NAME");

// An album record from a row of kAlbumsSQL; AField(i) is its i-th column.
template <class TGetField>
void ReadAlbumRow(TRecordAlbum& AAlbum, TGetField AField) {
  // The column positions follow kAlbumsSQL's select list: reordering that list means changing
  // these indices too, in LoadData and BuildLater alike, since both read rows through this
  // function.
  AAlbum.Key = AField(0).AsInteger();
  AAlbum.AlbumName = delphi::Trim(AField(1).AsString());
  AAlbum.Description = delphi::Trim(AField(2).AsString());
  AAlbum.AlbumTheme = delphi::Trim(AField(3).AsString());
  // Only a trimmed value of exactly "T" sets AskPass; any other value, lower-case "t" or an empty
  // column included, leaves it false.
  AAlbum.AskPass = delphi::Trim(AField(4).AsString()) == QLatin1String("T");
  // An album counts as locked when it asks for its pass code or holds a non-blank password, so an
  // album with a password but AskPass off still gets the locked image in LoadTreeView.
  AAlbum.LockedState = AAlbum.AskPass || !delphi::Trim(AField(5).AsString()).isEmpty();
  AAlbum.LastModif = AField(6).AsDateTime();
}

// The album nodes a turn of the event loop makes at the start-up: a
// thousand albums take several turns, none of them long even when every
// processor is busy and the window's thread gets half of one.
constexpr int kFillStep = 100;

}  // namespace

// The ini section where FormCreate reads the view choice and FormDestroy writes it back under
// kViewKey.
const QString PV_EXPLORER_SECTION = QStringLiteral("EXPLORER");

namespace {
// Text keys resolved through gQivLang.Text, and image indices resolved through MainIcon from the
// main window's images.
constexpr int kCaptionKey = 1381;
constexpr int kNoCategoryText = 1389;
constexpr int kPromptText = 1392;
constexpr int kImgCategory = 81;
constexpr int kImgAlbum = 77;
constexpr int kImgLocked = 68;
constexpr int kImgPage = 78;
// The pictures of this many pages are counted a turn of the event loop: on a
// catalogue just read from the disc each page's pictures are a read of
// their own.
constexpr int kCountStep = 5;
constexpr int kImgPrevious = 82;
constexpr int kImgNext = 83;
// Status texts that Locate puts in panStatus, chosen by where the keyword was found: in a
// category, an album, a page, a picture, or a page and one of its pictures.
constexpr int kStatusCategory = 1397;
constexpr int kStatusAlbum = 1398;
constexpr int kStatusPage = 1399;
constexpr int kStatusPicture = 1400;
constexpr int kStatusNotFound = 1401;
constexpr int kStatusPageAndPicture = 1402;
// An album renamed to the name of another one: the album dialog's warning.
constexpr int kNameTakenText = 1027;
constexpr int kNameTakenKey = 0x8000026;
constexpr int kEmptyNameText = 230;
constexpr int kEmptyNameKey = 0x800000E;
constexpr TColor kPromptColor = 0x808080;
// The node data role that NewNode fills with the record's address as a quintptr and RecordOf reads
// back.
constexpr int kRecordRole = Qt::UserRole;

// The ini key under PV_EXPLORER_SECTION holding the view index: 0 for albums, 1 for categories.
const QString kViewKey = QStringLiteral("cboSortView");

// The first call for an index turns TfMain::MainImage into an icon and keeps it in the function's
// static hash, so later calls, one per node made, return the stored icon without converting again.
QIcon MainIcon(int AIndex) {
  static QHash<int, QIcon> cache;
  auto it = cache.find(AIndex);
  if (it == cache.end()) it = cache.insert(AIndex, QIcon(QPixmap::fromImage(TfMain::MainImage(AIndex))));
  return *it;
}

// The delegate hands the edited text to the window instead of writing it
// into the node: the window decides what the node finally shows.
class TExplorerDelegate : public QStyledItemDelegate {
 public:
  TExplorerDelegate(TfExplorer* AOwner, QTreeWidget* ATree) : QStyledItemDelegate(ATree), FOwner(AOwner), FTree(ATree) {}
  // Overridden so the model is never written: the node keeps its old text until lstExploreEdited
  // sets the text the catalogue accepted, or puts the old name back.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    const auto* le = qobject_cast<QLineEdit*>(editor);
    if (!le) return;
    QTreeWidgetItem* node = FTree->itemFromIndex(index);
    if (!node) return;
    // The text is copied now, because the editor widget is destroyed before the queued call runs.
    const QString text = le->text();
    // The rename runs once the editor is gone: it may rebuild nodes.
    QMetaObject::invokeMethod(
        FOwner,
        [owner = QPointer<TfExplorer>(FOwner), node, text, tree = QPointer<QTreeWidget>(FTree)] {
          // Both pointers are guarded: if the window or the tree was destroyed before the queued
          // call runs, the rename is dropped without touching them.
          if (!owner || !tree) return;
          // The node may be gone when the tree was rebuilt meanwhile.
          for (QTreeWidgetItemIterator it(tree.data()); *it; ++it)
            if (*it == node) {
              // The node pointer is only compared until it is found in the live tree, so a node
              // deleted by a rebuild is never used.
              owner->lstExploreEdited(node, text);
              return;
            }
        },
        Qt::QueuedConnection);
  }

  // A name the tree shows cut shows whole on hover, so two long names that
  // differ only at their end can still be told apart.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
      // The visible width is the item rectangle clipped to the viewport, so a node partly scrolled
      // off the side counts as cut too.
      const int shown = option.rect.intersected(view->viewport()->rect()).width();
      // Example: a name needing 180 pixels in a row showing 150 gets the hover text; one needing
      // 120 falls through to the base class.
      if (sizeHint(option, index).width() > shown) {
        QToolTip::showText(event->globalPos(), QivPlainToolTip(index.data(Qt::DisplayRole).toString()),
                           view->viewport(), option.rect);
        // Returning true consumes the event, so the base class shows no tooltip of its own over
        // this one.
        return true;
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  TfExplorer* FOwner;
  QTreeWidget* FTree;
};

// Walks up to the top-level node; a null node gives null. In the category view an album's or
// page's root is its category, and in the album view a page's root is its album.
QTreeWidgetItem* RootOf(QTreeWidgetItem* ANode) {
  while (ANode && ANode->parent()) ANode = ANode->parent();
  return ANode;
}

// Only AText is upper-cased here: the keyword must already be upper-case, as Locate makes it once
// before its walk.
bool ContainsUpper(const QString& AText, const QString& AKeyWord) {
  return delphi::UpperCase(AText).contains(AKeyWord);
}
}  // namespace

// ------------------------------------------------------------------ tree

TExplorerTree::TExplorerTree(TfExplorer* AOwner, QWidget* parent) : QTreeWidget(parent), FOwner(AOwner) {}

bool TExplorerTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Only edits started by the user are refused while the window forbids them; a programmatic edit
  // with NoEditTriggers still goes through.
  if (trigger != NoEditTriggers && !FOwner->CanEditNode()) return false;
  return QTreeWidget::edit(index, trigger, event);
}

// Gives the node under the cursor only when the point lies within that node's own rectangle, so
// drops in empty space go nowhere.
QTreeWidgetItem* TExplorerTree::dropTarget(const QPoint& pos) const {
  QTreeWidgetItem* node = itemAt(pos);
  if (!node) return nullptr;
  // On the item or its icon, not in the indentation or past the text.
  const QRect r = visualItemRect(node);
  return r.contains(pos) ? node : nullptr;
}

void TExplorerTree::dragMoveEvent(QDragMoveEvent* e) {
  QTreeWidget::dragMoveEvent(e);  // auto-scroll and the drop indicator
  // Only drags that began in this tree are handled: the dragged node is taken as the current item,
  // which the press that started the drag selected.
  QTreeWidgetItem* source = e->source() == this ? currentItem() : nullptr;
  QTreeWidgetItem* target = dropTarget(e->position().toPoint());
  // Anything CanDrop refuses is ignored, so the cursor shows the drop is not possible there.
  if (source && target && FOwner->CanDrop(source, target)) {
    e->setDropAction(Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TExplorerTree::dropEvent(QDropEvent* e) {
  QTreeWidgetItem* source = e->source() == this ? currentItem() : nullptr;
  QTreeWidgetItem* target = dropTarget(e->position().toPoint());
  // The window moves the node itself: the drag must not remove anything.
  e->setDropAction(Qt::CopyAction);
  // The drop is accepted either way, so the view never falls back to its own item move; nothing
  // changes unless CanDrop agrees.
  e->accept();
  if (source && target && FOwner->CanDrop(source, target)) FOwner->DropOn(source, target);
}

void TExplorerTree::keyPressEvent(QKeyEvent* e) {
  // F5 rebuilds the tree from the catalogue instead of reaching the view's default key handling.
  if (e->key() == Qt::Key_F5) {
    FOwner->Refresh();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

// ------------------------------------------------------------------ window

TfExplorer::TfExplorer(QWidget* parent, bool ABuildLater) : TfSkinForm(parent), FBuildLater(ABuildLater) {
  setObjectName(QStringLiteral("fExplorer"));
  TDM& dm = *DM;
  ibAlbum.Name = QStringLiteral("ibAlbum");
  ibPage.Name = QStringLiteral("ibPage");
  ibPicture.Name = QStringLiteral("ibPicture");
  // The three tables share the data module's database and transaction and are opened read-only:
  // the explorer only reads through them, while every write goes through the data module's own
  // tables.
  for (TIBTable* t : {&ibAlbum, &ibPage, &ibPicture}) {
    t->SetDatabase(&dm.PictavoDatabase);
    t->SetTransaction(&dm.PictavoTransaction);
    t->ReadOnly = true;
  }
  ibAlbum.SetTableName(QStringLiteral("ALBUM"));
  ibAlbum.SetIndexName(QStringLiteral("IDX_NAME_ALBUM"));
  ibPage.SetTableName(QStringLiteral("PAGE"));
  ibPage.SetIndexFieldNames(QStringLiteral("PAGEALBUM_KEY;ORDER"));
  // Master-detail chain: ibPage follows ibAlbum's current row by ALBUM_KEY through dsAlbum, and
  // ibPicture follows ibPage by PAGE_KEY through dsPage. This is why PlaceTableCursors locates the
  // album, then the page, then the picture.
  ibPage.SetMasterSource(&dsAlbum);
  ibPage.SetMasterFields(QStringLiteral("ALBUM_KEY"));
  ibPicture.SetTableName(QStringLiteral("PICTURE"));
  ibPicture.SetIndexFieldNames(QStringLiteral("PICTPAGE_KEY"));
  ibPicture.SetMasterSource(&dsPage);
  ibPicture.SetMasterFields(QStringLiteral("PAGE_KEY"));
  dsAlbum.SetDataSet(&ibAlbum);
  dsPage.SetDataSet(&ibPage);

  // The components must exist before FormCreate, which reads the saved view into cboSortView and
  // builds the tree.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfExplorer::~TfExplorer() { FormDestroy(); }

void TfExplorer::CreateComponents() {
  // A tool window kept above the others: StepAside hides it while a modal window covers it.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  auto* form = new TqivFormCfg_PV(this);
  form->CaptionKey()->SetKey(kCaptionKey);
  setWindowTitle(QStringLiteral("Explorer"));
  resize(168, 420);

  CoolBar = new TCoolBar(this);
  CoolBar->setObjectName(QStringLiteral("CoolBar"));
  // The cool bar doubles as the top panel that panTopResize lays out.
  panTop = CoolBar;

  cboSortView = new TqivComboBox_PV(panTop);
  cboSortView->setObjectName(QStringLiteral("cboSortView"));
  cboSortView->SetDropDownList(true);
  // The item order defines ViewIndex: index 0 is the album view and index 1 the category view.
  cboSortView->addItems({QStringLiteral("Classification by album"), QStringLiteral("Classification by category")});
  cboSortView->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1390"), QStringLiteral("1391")});
  cboSortView->SetItemsActiveLink(true);
  // Watched so that F5 pressed in the combo box rebuilds the tree, as in the tree itself.
  cboSortView->installEventFilter(this);

  edSearch = new TqivEdit_PV(panTop);
  edSearch->setObjectName(QStringLiteral("edSearch"));

  tooFind = new QToolBar(panTop);
  tooFind->setObjectName(QStringLiteral("tooFind"));
  tooFind->setIconSize(QSize(16, 16));
  tooFind->setMovable(false);
  tooFind->setFloatable(false);
  actPrevious = new TqivAction_PV(this);
  actPrevious->setObjectName(QStringLiteral("actPrevious"));
  actPrevious->setText(QStringLiteral("&Next element"));
  actPrevious->setToolTip(QStringLiteral("Research the next element."));
  actPrevious->CaptionKey()->SetKey(1393);
  actPrevious->HintKey()->SetKey(1394);
  actPrevious->setIcon(MainIcon(kImgPrevious));
  actNext = new TqivAction_PV(this);
  actNext->setObjectName(QStringLiteral("actNext"));
  actNext->setText(QStringLiteral("&Previous"));
  actNext->setToolTip(QStringLiteral("Research the previous element."));
  actNext->CaptionKey()->SetKey(1396);
  actNext->HintKey()->SetKey(1395);
  actNext->setIcon(MainIcon(kImgNext));
  tooFind->addAction(actPrevious);
  tooFind->addAction(actNext);

  // The tree gets the window as owner, for edit permission, drop checks and F5, and as parent
  // widget.
  lstExplore = new TExplorerTree(this, this);
  lstExplore->setObjectName(QStringLiteral("lstExplore"));
  lstExplore->setHeaderHidden(true);
  lstExplore->setColumnCount(1);
  // Every node is one line of text beside a small picture: the tree lays out
  // thousands of albums without measuring each.
  lstExplore->setUniformRowHeights(true);
  // The delegate hands the edited text to lstExploreEdited and gives whole names on hover.
  lstExplore->setItemDelegate(new TExplorerDelegate(this, lstExplore));
  // Renaming starts from the edit key or a click on a node that is already selected; a double
  // click only expands or collapses.
  lstExplore->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  lstExplore->setDragEnabled(true);
  lstExplore->setAcceptDrops(true);
  lstExplore->setDragDropMode(QAbstractItemView::DragDrop);
  // The default move action only shapes the cursor: dropEvent turns the action into a copy and
  // DropOn moves the node itself.
  lstExplore->setDefaultDropAction(Qt::MoveAction);
  lstExplore->setContextMenuPolicy(Qt::CustomContextMenu);
  lstExplore->installEventFilter(this);

  qivPanel_PV1 = new TqivPanel_PV(this);
  qivPanel_PV1->setObjectName(QStringLiteral("qivPanel_PV1"));
  lblData1 = new TqivLabel_PV(qivPanel_PV1);
  lblData1->setObjectName(QStringLiteral("lblData1"));
  QFont bold = lblData1->font();
  bold.setBold(true);
  lblData1->setFont(bold);
  lblData2 = new TqivLabel_PV(qivPanel_PV1);
  lblData2->setObjectName(QStringLiteral("lblData2"));
  lblData3 = new TqivLabel_PV(qivPanel_PV1);
  lblData3->setObjectName(QStringLiteral("lblData3"));
  for (TqivLabel_PV* l : {lblData1, lblData2, lblData3}) {
    // Plain text, so a name holding markup characters shows as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
  }
  // The heading holds one line: a long name is cut, whole on hover.
  lblData1->setWordWrap(false);
  // The status line where Locate reports what it found, or that nothing was found.
  panStatus = new TqivLabel_PV(this);
  panStatus->setObjectName(QStringLiteral("panStatus"));
  panStatus->setTextFormat(Qt::PlainText);
  panStatus->setFrameShape(QFrame::StyledPanel);

  // The pop-up menus run the main window's own commands.
  TfMain* m = fMain;
  // Without a main window the three menus are made but stay empty.
  popCategory = new QMenu(this);
  popAlbum = new QMenu(this);
  popPage = new QMenu(this);
  if (m) {
    popCategory->addAction(m->actAlbum_New);
    popCategory->addAction(m->actAlbum_ViewList);

    popAlbum->addAction(m->actPage_New);
    popAlbum->addAction(m->actPage_Append);
    popAlbum->addAction(m->actPage_Insert);
    popAlbum->addSeparator();
    popAlbum->addAction(m->actAlbum_Remove);
    popAlbum->addAction(m->actAlbum_ImageList);
    popAlbum->addAction(m->actAlbum_PageOrder);
    popAlbum->addAction(m->actAlbum_ExportPvpk);
    popAlbum->addAction(m->actAlbum_ExportFolder);
    popAlbum->addAction(m->actAlbum_Properties);
    popAlbum->addAction(m->actPage_ViewList);
    // The Tools submenu takes the caption of the main window's Tools action, shared rather than
    // duplicated.
    QMenu* tools = popAlbum->addMenu(m->actTools->text());
    tools->menuAction()->setText(m->actTools->text());
    for (QAction* a : {m->actTool_FullScreen, m->actTool_SlideShow, m->actTool_ExportAlbum, m->actTool_ExportImages})
      tools->addAction(a);

    QMenu* images = popPage->addMenu(m->actImage_NewImages->icon(), m->actImage_NewImages->text());
    for (QAction* a : {m->actImage_New, m->actImage_AddFolder, m->actImage_Twain}) images->addAction(a);
    popPage->addAction(m->actPage_Remove);
    popPage->addAction(m->actPage_MoveTo);
    popPage->addAction(m->actPage_Print);
    popPage->addAction(m->actPage_MailPage);
    popPage->addAction(m->actPage_ReorganizeImages);
    QMenu* back = popPage->addMenu(m->actPage_Back->icon(), m->actPage_Back->text());
    for (QAction* a : {m->actPage_SetBack, m->actPage_RemoveBack, m->actPage_ExportBack, m->actPage_SimpleBack,
                       m->actPage_StretchBack, m->actPage_MosaicBack, m->actPage_ConvertImage, m->actPage_ModBack})
      back->addAction(a);
    popPage->addAction(m->actPage_Properties);
  }

  connect(lstExplore, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
    // A null current item comes when the tree is cleared; nothing is opened then.
    if (current) lstExploreChanging(current);
  });
  connect(lstExplore, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { lstExploreExpanded(node); });
  connect(lstExplore, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu is for the node under the cursor, not necessarily the current one; a click beside
    // every node shows no menu.
    QTreeWidgetItem* node = lstExplore->itemAt(pos);
    const TRecordDataCommon* rec = RecordOf(node);
    if (!rec) return;
    // Categories get the category menu, albums the album menu, and every other record the page
    // menu.
    QMenu* menu = rec->RecordType() == RECORD_CATEGORY ? popCategory
                  : rec->RecordType() == RECORD_ALBUM  ? popAlbum
                                                       : popPage;
    if (fMain) {
      // The shared actions' enabled states are brought up to date before the menu shows them.
      fMain->UpdateMenuStates();
      fMain->RefreshXPLook();
    }
    menu->setStyleSheet(SkinMenuStyleSheet());
    menu->exec(lstExplore->viewport()->mapToGlobal(pos));
  });
  // Activated fires only on a choice by the user, so FormCreate setting the saved index does not
  // rebuild the tree a second time.
  connect(cboSortView, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cboSortViewChange(); });
  // textEdited fires only for typing, so the prompt text edSearchExit puts in does not enable the
  // find actions.
  connect(edSearch, &QLineEdit::textEdited, this, [this] { edSearchChange(); });
  connect(edSearch, &QLineEdit::returnPressed, this, [this] { edSearchKeyReturn(); });
  edSearch->installEventFilter(this);
  connect(actNext, &QAction::triggered, this, [this] {
    // While the prompt shows, an empty keyword is passed: Locate then walks nothing and reports
    // that nothing was found.
    Locate(fdNext, lstExplore->currentItem(), FSearchPrompt ? QString() : edSearch->text());
  });
  connect(actPrevious, &QAction::triggered, this, [this] {
    Locate(fdPrevious, lstExplore->currentItem(), FSearchPrompt ? QString() : edSearch->text());
  });
}

void TfExplorer::FormCreate() {
  TfSkinForm::FormCreate();
  TIniFile ini(GetSettingsFile());
  // The category view is the default when no value was saved; any saved value other than 0 selects
  // it.
  const int view = ini.ReadInteger(PV_EXPLORER_SECTION, kViewKey, 1);
  cboSortView->setCurrentIndex(view == 0 ? 0 : 1);
  SetCoolBarGlyph(CoolBar);
  for (QWidget* w : {static_cast<QWidget*>(cboSortView), static_cast<QWidget*>(edSearch)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, wincolor::ToQColor(gSkinGrpBox));
    w->setPalette(pal);
  }
  // The flags are reset before the first build, so selection handling stays off until a build sets
  // FBuilded.
  FIsLoading = false;
  FMustLoadCanvas = false;
  FOnChangingRunning = false;
  FLock_MovedPageUpdate = false;
  FBuilded = false;
  FCanEdit = true;
  // The empty edit gets the prompt text and the find actions start disabled.
  edSearchExit();
  panTopResize();
  // A window built later returns at once and fills its tree on later turns; otherwise the tree is
  // built before the constructor returns.
  if (FBuildLater)
    BuildLater();
  else
    Refresh();
}

void TfExplorer::FormDestroy() {
  // Reached from closeEvent and again from the destructor: the flag keeps the settings write and
  // the main window's hand-off to a single run.
  if (FDestroyed) return;
  FDestroyed = true;
  try {
    TIniFile ini(GetSettingsFile());
    ini.WriteInteger(PV_EXPLORER_SECTION, kViewKey, ViewIndex());
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
  // The nodes go before the records: each node holds a raw pointer into FList.
  lstExplore->clear();
  ClearList();
  // Only the explorer the main window still points at clears that pointer, so a replaced explorer
  // leaves the current one alone.
  if (fMain && fMain->FExplorer == this) {
    // Closed by the user while the main window is on screen: hidden from now
    // on. Once the main window has gone (closed, or ended with the session)
    // the explorer's own end changes nothing: the main window saves the
    // explorer as the user had it.
    if (fMain->isVisible()) fMain->actView_VisibleExplorer->setChecked(false);
    fMain->FExplorer = nullptr;
  }
}

// Hides the explorer while a modal window, or a window owned by one, covers it, and shows it again
// once none does. It runs queued from eventFilter, which FStepAsidePending keeps to one pending
// call.
void TfExplorer::StepAside() {
  FStepAsidePending = false;
  const QRect place = frameGeometry();
  const auto covers = [&](const QWidget* w) {
    if (w == this || !w->isVisible()) return false;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return false;
    // A modal window, or a window it owns (the picture editor's palette).
    bool modal = false;
    // Walks up from the window to its ancestors: it covers the explorer only if it, or one of
    // them, is modal, and never when the explorer is among them.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
      if (p == this) return false;  // the explorer's own questions sit above it
      modal = modal || p->isModal();
    }
    if (!modal) return false;
    // A maximized or full-screen modal window on the same screen covers the explorer even when
    // their frames do not meet.
    if ((w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && w->screen() == screen()) return true;
    return w->frameGeometry().intersects(place);
  };
  const QWidgetList windows = QApplication::topLevelWidgets();
  const bool covered = std::any_of(windows.begin(), windows.end(), covers);
  // Only an explorer on screen steps aside; FSteppedAside remembers it, so an explorer the user
  // hid is not brought back.
  if (covered && isVisible()) {
    FSteppedAside = true;
    hide();
  } else if (!covered && FSteppedAside) {
    FSteppedAside = false;
    // Back where it was, leaving the focus to the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
}

void TfExplorer::closeEvent(QCloseEvent* e) {
  // The close is accepted and the window destroyed on a later turn; FormDestroy runs first so the
  // settings are saved and the main window's pointer cleared before deletion.
  e->accept();
  FormDestroy();
  deleteLater();
}

void TfExplorer::resizeEvent(QResizeEvent* e) {
  TfSkinForm::resizeEvent(e);
  panTopResize();
}

// Lays out the window by hand. Example: width 168, combo 22 high, edit 24 high and toolbar 44 wide
// give a top band 52 high, the toolbar at x 122 and an edit 118 wide.
void TfExplorer::panTopResize() {
  // Resize events can arrive before CreateComponents has made the tree; nothing is laid out until
  // it has.
  if (!lstExplore) return;
  const int w = width();
  const int comboH = cboSortView->sizeHint().height();
  const int editH = qMax(edSearch->sizeHint().height(), 24);
  const int toolW = tooFind->sizeHint().width();
  const int topH = comboH + editH + 6;
  CoolBar->setGeometry(0, 0, w, topH);
  cboSortView->setGeometry(2, 2, w - 4, comboH);
  tooFind->setGeometry(w - toolW - 2, comboH + 4, toolW, editH);
  edSearch->setGeometry(2, comboH + 4, w - toolW - 2 - 2 - 2, editH);
  const int statusH = panStatus->sizeHint().height() + 2;
  // The second line (date and count) may wrap in a narrow window.
  const int lineH = lblData1->fontMetrics().height() + 2;
  const int infoH = 4 * lineH + 8;
  panStatus->setGeometry(0, height() - statusH, w, statusH);
  qivPanel_PV1->setGeometry(0, height() - statusH - infoH, w, infoH);
  lblData1->setGeometry(4, 3, w - 8, lineH);
  // The heading is cut again to the new width from the full name kept in FHeading.
  ShowHeading(FHeading);
  lblData2->setGeometry(4, 3 + lineH, w - 8, 2 * lineH);
  lblData3->setGeometry(4, 3 + 3 * lineH, w - 8, lineH);
  lblData2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lstExplore->setGeometry(0, topH, w, height() - topH - statusH - infoH);
}

bool TfExplorer::eventFilter(QObject* watched, QEvent* e) {
  // Every window of the program passes here (the form watches the whole
  // application): one that appears, goes, moves or changes state may now
  // lie over the explorer, or no longer.
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      // Events of the explorer itself are skipped, and a burst of events from other windows
      // schedules only one StepAside.
      if (watched != this && !FStepAsidePending && watched->isWidgetType() &&
          static_cast<QWidget*>(watched)->isWindow()) {
        FStepAsidePending = true;
        QMetaObject::invokeMethod(this, [this] { StepAside(); }, Qt::QueuedConnection);
      }
      break;
    default: break;
  }
  if (watched == edSearch) {
    // Focus entering the search edit removes the prompt; focus leaving an empty edit puts it back.
    if (e->type() == QEvent::FocusIn) edSearchEnter();
    if (e->type() == QEvent::FocusOut) edSearchExit();
  }
  if (watched == cboSortView && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F5) {
    Refresh();
    // Consumed, so the combo box does not also handle the key.
    return true;
  }
  return TfSkinForm::eventFilter(watched, e);
}

// Gives the width the window needs so that neither the widest view entry nor the title is cut,
// taking the larger of the two estimates.
int TfExplorer::FittingWidth() const {
  // The view list: its widest entry in a combo box frame, as panTopResize
  // places it (2 pixels each side).
  const QFontMetrics fm(cboSortView->font());
  int text = 0;
  for (int i = 0; i < cboSortView->count(); ++i) text = qMax(text, fm.horizontalAdvance(cboSortView->itemText(i)));
  QStyleOptionComboBox opt;
  opt.initFrom(cboSortView);
  const QSize box =
      cboSortView->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, fm.height()), cboSortView);
  // The 4 pixels are the 2-pixel margins panTopResize leaves on each side of the combo box.
  const int list = box.width() + 4;
  // The title: the window manager draws it, in a bold face at most, beside
  // an icon and up to three buttons about as wide as the bar is high.
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  const int bar = qMax(style()->pixelMetric(QStyle::PM_TitleBarHeight), QFontMetrics(titleFont).height() + 8);
  // Four bar heights stand for the icon and up to three title buttons, each taken as about as wide
  // as the bar is high.
  const int title = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 4 * bar;
  return qMax(list, title);
}

// Index 0 is the album view; any other index, -1 for an empty combo included, counts as the
// category view.
int TfExplorer::ViewIndex() const { return cboSortView->currentIndex() == 0 ? 0 : 1; }

TRecordDataCommon* TfExplorer::RecordOf(const QTreeWidgetItem* ANode) {
  if (!ANode) return nullptr;
  // Gives the record whose address NewNode stored; a node without that data gives 0, hence null.
  // The record is owned by FList and lives until ClearList.
  return reinterpret_cast<TRecordDataCommon*>(ANode->data(0, kRecordRole).value<quintptr>());
}

// ------------------------------------------------------------------ building

void TfExplorer::ClearList() {
  // FCategRecList holds non-owning pointers into FList, so both are cleared together.
  FCategRecList.clear();
  FList.clear();
}

void TfExplorer::OpenTables() {
  // The details close before their masters and open after them, each against its master's current
  // row; FetchAll makes Locate and RecordCount see every row.
  for (TIBTable* t : {&ibPicture, &ibPage, &ibAlbum}) t->Close();
  ibAlbum.Open();
  ibAlbum.FetchAll();
  ibPage.Open();
  ibPage.FetchAll();
  ibPicture.Open();
  ibPicture.FetchAll();
}

bool TfExplorer::ReadAlbums() {
  // A start-up build still under way is overtaken by this one.
  ++FBuildRound;
  if (FAlbumRead) FAlbumRead->Cancel();
  try {
    FBuilded = false;
    FIsLoading = true;
    lstExplore->clear();
    ClearList();
    LoadData();
    // In the category view the category nodes are made first, so LoadTreeView can put each album
    // under its category.
    if (ViewIndex() == 1) LoadTreeCategory();
    return true;
  } catch (const std::exception& e) {
    // On failure FBuilded stays false: cboSortViewChange then ignores view changes until a build
    // succeeds.
    FIsLoading = false;
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    return false;
  }
}

void TfExplorer::FillAlbums() {
  // All records are turned into nodes in one call, so a synchronous build finishes before Refresh
  // places the focus.
  LoadTreeView();
  FIsLoading = false;
  FBuilded = true;
}

void TfExplorer::Refresh() {
  // An error while reading was already shown by ReadAlbums, and the tree stays empty.
  if (!ReadAlbums()) return;
  FillAlbums();
  try {
    // A failure to place the focus is reported on its own; the tree stays built.
    SetNodeFocus();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TfExplorer::BuildLater() {
  // The window is made and shown in one turn. The albums are read on a
  // thread meanwhile; once they are there, their nodes are made a step at
  // each turn, and the current album and page are found in the last. A
  // refresh made meanwhile has built the tree already.
  const quint64 round = ++FBuildRound;
  FBuilded = false;
  lstExplore->clear();
  ClearList();
  // One thread object serves every build; it is made on the first one and released after its
  // albums are in.
  if (!FAlbumRead) FAlbumRead = std::make_unique<TIBStatementThread>(DM->PictavoDatabase);
  FAlbumRead->Query().SetSQL(kAlbumsSQL);
  FAlbumRead->Start<TRecordAlbum>(
      this,
      [](const TIBSQL& q, TRecordAlbum& a) {
        // Each row becomes a record with the same column mapping as LoadData.
        ReadAlbumRow(a, [&q](int i) -> const TIBSQLValue& { return q.Fields(i); });
        return true;
      },
      [this, round](QList<TRecordAlbum> rows) {
        if (round != FBuildRound) return;
        // Rows arrive in batches and are only stored here; nodes are made once all the albums are
        // in.
        for (const TRecordAlbum& a : rows) FList.push_back(std::make_unique<TRecordAlbum>(a));
      },
      [this, round](const QString& error) {
        // Its connection is let go once the albums are in: the session keeps
        // no second attachment for an explorer that reads no more on it.
        QTimer::singleShot(0, this, [this] {
          // The release waits a turn and is skipped while the thread runs again, which a newer
          // BuildLater may have started meanwhile.
          if (FAlbumRead && !FAlbumRead->Running()) FAlbumRead.reset();
        });
        // The release above is scheduled even for an outdated round; only the tree work below is
        // skipped.
        if (round != FBuildRound) return;
        if (!error.isEmpty()) {
          seams::Ui().ShowMessage(error);
          return;
        }
        try {
          // Categories are read synchronously before any album node exists, so GetCategoryNode
          // finds them instead of making new ones.
          if (ViewIndex() == 1) LoadTreeCategory();
        } catch (const std::exception& e) {
          seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
          return;
        }
        // FIsLoading stays set through the stepwise fill, so selection changes made meanwhile are
        // ignored.
        FIsLoading = true;
        FillAlbumsLater(0, round);
      });
}

// Makes kFillStep album nodes per turn from AFrom. Example: 250 albums fill at 0, 100 and 200; the
// third turn returns 250 and ends the fill.
void TfExplorer::FillAlbumsLater(int AFrom, quint64 ARound) {
  if (ARound != FBuildRound) return;
  const int next = LoadTreeView(AFrom, kFillStep);
  if (next < int(FList.size())) {
    QTimer::singleShot(0, this, [this, next, ARound] { FillAlbumsLater(next, ARound); });
    return;
  }
  // Only after the last step is the tree marked built, so view changes and selection handling wait
  // for the whole fill.
  FIsLoading = false;
  FBuilded = true;
  // The current album and page are found as SetNodeFocus finds them, in two
  // turns: the explorer's tables are read at one, the node is shown at the
  // next.
  QTimer::singleShot(0, this, [this, ARound] {
    if (ARound != FBuildRound) return;
    try {
      bool placed = false;
      // A false result means FLockCursor was set: the focus is left as it is.
      WithNodeFocus([this, &placed] { placed = PlaceTableCursors(); });
      if (!placed) return;
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      return;
    }
    QTimer::singleShot(0, this, [this, ARound] {
      // A drop under way keeps its own cursors; the node is not shown over it.
      if (ARound != FBuildRound || FLockCursor) return;
      try {
        WithNodeFocus([this] { ActiveSelected(); });
      } catch (const std::exception& e) {
        seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      }
    });
  });
}

void TfExplorer::LoadData() {
  // The albums are read synchronously on the data module's own connection and transaction.
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetTransaction(&DM->PictavoTransaction);
  q.SetSQL(kAlbumsSQL);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    auto a = std::make_unique<TRecordAlbum>();
    ReadAlbumRow(*a, [&q](int i) -> TField& { return *q.Fields(i); });
    FList.push_back(std::move(a));
  }
  q.Close();
}

void TfExplorer::ReadPages(QTreeWidgetItem* AAlbumNode) {
  // Pages are read once per album: a record that is not an album, or whose pages were already
  // read, is left alone.
  auto* album = static_cast<TRecordAlbum*>(RecordOf(AAlbumNode));
  if (!album || album->RecordType() != RECORD_ALBUM || album->PagesRead) return;
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetTransaction(&DM->PictavoTransaction);
  q.SetSQL(QStringLiteral(
      "SELECT PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, PAGEDATE, \"ORDER\" FROM \"PAGE\" "
      "WHERE PAGEALBUM_KEY = :ALBUM_KEY ORDER BY \"ORDER\""));
  // The album key goes in as a parameter value, never as text joined to the statement.
  q.ParamByName(QStringLiteral("ALBUM_KEY")).SetAsInteger(album->Key);
  q.Open();
  const bool wasLoading = FIsLoading;
  // FIsLoading is raised so adding the page nodes drives no selection handling; its earlier value
  // is restored after.
  FIsLoading = true;
  QList<QTreeWidgetItem*> nodes;
  for (q.First(); !q.Eof(); q.Next()) {
    auto p = std::make_unique<TRecordPage>();
    p->Key = q.Fields(0)->AsInteger();
    p->AlbumKey = q.Fields(1)->AsInteger();
    p->PageName = delphi::Trim(q.Fields(2)->AsString());
    p->Description = delphi::Trim(q.Fields(3)->AsString());
    p->PageDate = q.Fields(4)->AsDate();
    p->Order = q.Fields(5)->AsInteger();
    nodes << NewNode(p.get(), p->PageName, kImgPage);
    FList.push_back(std::move(p));
  }
  q.Close();
  // All pages are added in one call rather than node by node.
  AAlbumNode->addChildren(nodes);
  // An album without pages loses its expand arrow once it has been read.
  AAlbumNode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  album->PageCount = AAlbumNode->childCount();
  // The page count comes from the nodes actually added, and the album is marked read so the pages
  // are not read twice.
  album->PagesRead = true;
  FIsLoading = wasLoading;
}

void TfExplorer::ForgetPages(QTreeWidgetItem* AAlbumNode) {
  auto* album = static_cast<TRecordAlbum*>(RecordOf(AAlbumNode));
  if (!album || album->RecordType() != RECORD_ALBUM) return;
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  // The records stay in FList until the next rebuild, as a deleted node's do.
  qDeleteAll(AAlbumNode->takeChildren());
  // The arrow comes back so the album can be expanded and read again.
  AAlbumNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // A later expand, show or search then reads the pages anew from the catalogue.
  album->PagesRead = false;
  FIsLoading = wasLoading;
}

QTreeWidgetItem* TfExplorer::NewNode(TRecordDataCommon* ARecord, const QString& AText, int AImage) {
  auto* node = new QTreeWidgetItem(QStringList{AText});
  // The node carries its record's address; the record must outlive the node, which FList ensures
  // until ClearList.
  node->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(ARecord)));
  // Every node may be renamed, dragged and dropped on; CanEditNode and CanDrop narrow this by
  // record type and state.
  node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  SetNodeImage(node, AImage);
  return node;
}

void TfExplorer::SetNodeImage(QTreeWidgetItem* ANode, int AImage) { ANode->setIcon(0, MainIcon(AImage)); }

// Makes one top-level node per category. DISTINCT compares raw values, so themes differing only in
// case or spaces come back separately: the first trimmed, upper-cased form wins. Example: "Travel"
// and "TRAVEL " make one node labelled "Travel".
void TfExplorer::LoadTreeCategory() {
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  QStringList seen;
  bool someEmpty = false;
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetTransaction(&DM->PictavoTransaction);
  q.SetSQL(QStringLiteral("SELECT DISTINCT ALBUMTHEME FROM ALBUM ORDER BY ALBUMTHEME"));
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString theme = delphi::Trim(q.Fields(0)->AsString());
    // Blank themes make no node of their own here; one node without a category is added below if
    // any exist.
    if (theme.isEmpty()) {
      someEmpty = true;
      continue;
    }
    const QString upper = delphi::UpperCase(theme);
    if (seen.contains(upper)) continue;
    seen << upper;
    auto rec = std::make_unique<TRecordCategory>();
    rec->CategoryName = theme;
    QTreeWidgetItem* node = NewNode(rec.get(), theme, kImgCategory);
    lstExplore->addTopLevelItem(node);
    FCategRecList << rec.get();
    FList.push_back(std::move(rec));
  }
  q.Close();
  if (someEmpty) {
    auto rec = std::make_unique<TRecordCategory>();
    QTreeWidgetItem* node = NewNode(rec.get(), gQivLang.Text(kNoCategoryText), kImgCategory);
    // The node for albums without a category always goes first, ahead of the named categories.
    lstExplore->insertTopLevelItem(0, node);
    FCategRecList << rec.get();
    FList.push_back(std::move(rec));
  }
  FIsLoading = wasLoading;
}

// Finds the category node by trimmed, case-blind comparison or makes it; a blank theme is labelled
// with the no-category text and placed first, as LoadTreeCategory places it.
QTreeWidgetItem* TfExplorer::GetCategoryNode(const QString& ATheme) {
  const QString theme = delphi::Trim(ATheme);
  const QString upper = delphi::UpperCase(theme);
  for (int i = 0; i < lstExplore->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = lstExplore->topLevelItem(i);
    const TRecordDataCommon* rec = RecordOf(node);
    if (rec && rec->RecordType() == RECORD_CATEGORY &&
        delphi::UpperCase(static_cast<const TRecordCategory*>(rec)->CategoryName) == upper)
      return node;
  }
  auto rec = std::make_unique<TRecordCategory>();
  rec->CategoryName = theme;
  QTreeWidgetItem* node = NewNode(rec.get(), theme.isEmpty() ? gQivLang.Text(kNoCategoryText) : theme, kImgCategory);
  if (theme.isEmpty())
    lstExplore->insertTopLevelItem(0, node);
  else
    lstExplore->addTopLevelItem(node);
  FCategRecList << rec.get();
  FList.push_back(std::move(rec));
  return node;
}

// Makes nodes for every record in FList, as a synchronous build needs.
void TfExplorer::LoadTreeView() { LoadTreeView(0, int(FList.size())); }

// Returns the index after the last record handled, so FillAlbumsLater can continue from there.
// Example: 250 records, AFrom 200 and ACount 100 give an end of 250, which ends the fill.
int TfExplorer::LoadTreeView(int AFrom, int ACount) {
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  const bool byCategory = ViewIndex() == 1;
  // Categories made on the way go to the end of FList, after the albums.
  const int end = int(std::min<size_t>(FList.size(), size_t(AFrom) + size_t(std::max(ACount, 0))));
  QList<QTreeWidgetItem*> roots;
  for (int i = AFrom; i < end; ++i) {
    // Category records made on the way sit after the albums in FList and are skipped.
    if (FList[size_t(i)]->RecordType() != RECORD_ALBUM) continue;
    auto* a = static_cast<TRecordAlbum*>(FList[size_t(i)].get());
    QTreeWidgetItem* albumNode = NewNode(a, a->AlbumName, a->LockedState ? kImgLocked : kImgAlbum);
    // Its pages are not read yet: it may have some.
    albumNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // In the category view each album joins its category at once; in the album view the albums are
    // gathered and added as top-level nodes in one call.
    if (byCategory)
      GetCategoryNode(a->AlbumTheme)->addChild(albumNode);
    else
      roots << albumNode;
  }
  lstExplore->addTopLevelItems(roots);
  FIsLoading = wasLoading;
  return end;
}

// ------------------------------------------------------------------ cursors and selection

void TfExplorer::SetNodeFocus() {
  // The tree follows the main window's current album and page, with the page forced into view.
  WithNodeFocus([this] { SetTableCursors(); });
}

void TfExplorer::WithNodeFocus(const std::function<void()>& AShow) {
  // While the focus is placed, FForceSelectPage makes ActiveSelected expand the album and select
  // the page, and FOnChangingRunning keeps lstExploreChanging from sending the selection back to
  // the main window.
  const bool force = FForceSelectPage, running = FOnChangingRunning;
  FForceSelectPage = true;
  FOnChangingRunning = true;
  try {
    AShow();
  } catch (...) {
    // On an exception the flags get their earlier values back before it travels on, so a later
    // selection is not blocked for good.
    FForceSelectPage = force;
    FOnChangingRunning = running;
    throw;
  }
  FForceSelectPage = force;
  FOnChangingRunning = running;
  // A drop deferred during the change runs on a later turn once no outer change is still running.
  if (FPendingDrop && !FOnChangingRunning) QTimer::singleShot(0, this, [this] { RunPendingDrop(); });
}

void TfExplorer::SetTableCursors() {
  // The tree is only changed when the cursors were placed, which FLockCursor prevents during a
  // drop.
  if (PlaceTableCursors()) ActiveSelected();
}

bool TfExplorer::PlaceTableCursors() {
  if (FLockCursor) return false;
  TDM& dm = *DM;
  // The explorer's tables are reopened each time, so rows changed through the data module are
  // seen.
  OpenTables();
  auto locate = [](TIBTable& ATable, const QString& AField, TIBTable& ASource, TField* AKey) {
    // Nothing is located when the data module's table is empty or its key is null or 0; a key that
    // is missing here shows a message, and the remaining tables are still located.
    if (ASource.IsEmpty() || !AKey || AKey->IsNull()) return;
    const int key = AKey->AsInteger();
    if (key == 0) return;
    if (!ATable.Locate(AField, key))
      seams::Ui().ShowMessage(delphi::Format(QStringLiteral("%s %d: not found in the explorer."), {AField, key}));
  };
  // Album first, then page, then picture: each detail table only holds the rows of its master's
  // current row.
  locate(ibAlbum, QStringLiteral("ALBUM_KEY"), dm.ibAlbum, dm.ibAlbumALBUM_KEY);
  locate(ibPage, QStringLiteral("PAGE_KEY"), dm.ibPage, dm.ibPagePAGE_KEY);
  locate(ibPicture, QStringLiteral("PICT_KEY"), dm.ibPicture, dm.ibPicturePICT_KEY);
  return true;
}

void TfExplorer::SelectNode(QTreeWidgetItem* ANode) {
  const bool loading = FIsLoading;
  // FIsLoading keeps this programmatic selection from reaching lstExploreChanging.
  FIsLoading = true;
  lstExplore->setCurrentItem(ANode);
  if (ANode) lstExplore->scrollToItem(ANode);
  FIsLoading = loading;
}

void TfExplorer::ActiveSelected() {
  // Reads the explorer's own cursors, which PlaceTableCursors set; an empty album table leaves the
  // tree as it is.
  if (ibAlbum.IsEmpty()) return;
  const int albumKey = ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  QTreeWidgetItem* albumNode = FindAlbumNode(albumKey);
  if (!albumNode) return;
  // A collapsed album is selected itself unless a page is forced, so a collapsed album is not
  // opened just to follow the main window.
  if (!FForceSelectPage && !albumNode->isExpanded()) {
    SelectNode(albumNode);
    SetInfo(RecordOf(albumNode));
    return;
  }
  // The pages are read before expanding, so the current page's node exists when it is looked for.
  ReadPages(albumNode);
  albumNode->setExpanded(true);
  QTreeWidgetItem* pageNode = nullptr;
  // With no page row, or no node for it, the album itself is selected.
  if (!ibPage.IsEmpty()) pageNode = FindPageNode(albumKey, ibPage.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger());
  SelectNode(pageNode ? pageNode : albumNode);
  SetInfo(RecordOf(pageNode ? pageNode : albumNode));
}

QTreeWidgetItem* TfExplorer::FindAlbumNode(int AAlbumKey) const {
  // Walks the whole tree, categories and pages included, and returns the first album with that
  // key.
  for (QTreeWidgetItemIterator it(lstExplore); *it; ++it) {
    const TRecordDataCommon* rec = RecordOf(*it);
    if (rec && rec->RecordType() == RECORD_ALBUM && static_cast<const TRecordAlbum*>(rec)->Key == AAlbumKey) return *it;
  }
  return nullptr;
}

QTreeWidgetItem* TfExplorer::FindPageNode(int AAlbumKey, int APageKey) const {
  QTreeWidgetItem* album = FindAlbumNode(AAlbumKey);
  // Pages are looked for only among the album's children, so a page whose album has not been read
  // is not found.
  if (!album) return nullptr;
  for (int i = 0; i < album->childCount(); ++i) {
    const TRecordDataCommon* rec = RecordOf(album->child(i));
    if (rec && rec->RecordType() == RECORD_PAGE && static_cast<const TRecordPage*>(rec)->Key == APageKey)
      return album->child(i);
  }
  return nullptr;
}

void TfExplorer::lstExploreChanging(QTreeWidgetItem* ANode) {
  // Ignored during programmatic changes, before the tree is built, and while another change or a
  // focus placement runs.
  if (FIsLoading || !FBuilded || FOnChangingRunning) return;
  // While the main window refuses commands, the tree's selection changes but the main window's
  // album and page stay.
  if (fMain && !fMain->EnabledMenus()) return;
  TRecordDataCommon* rec = RecordOf(ANode);
  if (!rec) return;
  // Opening what the user chose is a command of the main window: a hand-over
  // waits until it is over.
  std::optional<TfMain::TCommandScope> command;
  // The scope lasts until this method returns, covering the save, the locate and the load below.
  if (fMain) command.emplace(*fMain);
  FOnChangingRunning = true;
  // The cursor is restored below on every path, an exception included, because the catch is
  // inside.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TDM& dm = *DM;
    // An empty table gives -1, so any real key counts as a change.
    const int curAlbum = dm.ibAlbum.IsEmpty() ? -1 : dm.ibAlbumALBUM_KEY->AsInteger();
    const int curPage = dm.ibPage.IsEmpty() ? -1 : dm.ibPagePAGE_KEY->AsInteger();
    if (rec->RecordType() == RECORD_ALBUM) {
      auto* a = static_cast<TRecordAlbum*>(rec);
      // FMustLoadCanvas forces a reload of the same album after a page move changed what it holds.
      if (FMustLoadCanvas || curAlbum != a->Key) {
        if (fMain) fMain->SaveCanvas();
        // Saving the page left behind posts its row, which selects its node
        // again; the tree keeps the node the user chose.
        SelectNode(ANode);
        // When the album is not found, the main window loads nothing.
        if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), a->Key) && fMain) {
          // Another album is opened only through its pass code.
          if (curAlbum != a->Key)
            fMain->ValidateSecurity();
          else
            fMain->LoadCanvas(true);
        }
      }
      // Expanding reads the album's pages through lstExploreExpanded and starts their picture
      // counts.
      ANode->setExpanded(true);
      SetInfo(a);
    } else if (rec->RecordType() == RECORD_PAGE) {
      auto* p = static_cast<TRecordPage*>(rec);
      if (FMustLoadCanvas || curPage != p->Key || curAlbum != p->AlbumKey) {
        if (fMain) fMain->SaveCanvas();
        // Saving the page left behind posts its row, which selects its node
        // again; the tree keeps the node the user chose.
        SelectNode(ANode);
        const bool otherAlbum = curAlbum != p->AlbumKey;
        bool found = true;
        if (otherAlbum) found = dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), p->AlbumKey);
        // The page is located only when the album or the page differs from what the main window
        // shows.
        if (found && (otherAlbum || curPage != p->Key)) dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), p->Key);
        if (found && fMain) {
          if (otherAlbum)
            fMain->ValidateSecurity();
          else
            fMain->LoadCanvas(true);
        }
      }
      // The count is that of the data module's picture table, which holds the pictures of the main
      // window's current page.
      p->ImageCount = dm.ibPicture.RecordCount();
      SetInfo(p);
    } else {
      SetInfo(rec);
    }
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // Reset on every path, so the next choice of a node does not reload the canvas again.
  FMustLoadCanvas = false;
  QApplication::restoreOverrideCursor();
  FOnChangingRunning = false;
  // A drop that waited for this change runs on the next turn, with its nodes found again.
  if (FPendingDrop) QTimer::singleShot(0, this, [this] { RunPendingDrop(); });
}

// Counts the pictures of up to kCountStep pages starting at child AFrom and returns the next child
// index. Example: 12 pages are counted at 0–4, 5–9 and 10–11; in the last step slots K2 to K4
// repeat page 10's key.
int TfExplorer::CountPictures(QTreeWidgetItem* AAlbumNode, int AFrom) {
  QList<TRecordPage*> pages;
  int next = AFrom;
  for (; next < AAlbumNode->childCount() && pages.size() < kCountStep; ++next) {
    TRecordDataCommon* child = RecordOf(AAlbumNode->child(next));
    if (child && child->RecordType() == RECORD_PAGE) pages << static_cast<TRecordPage*>(child);
  }
  // An album without page children queries nothing.
  if (pages.isEmpty()) return next;
  // The slots a shorter step leaves repeat its first page, so one text
  // serves every step.
  QStringList keys;
  for (int i = 0; i < kCountStep; ++i) keys << QStringLiteral(":K%1").arg(i);
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetTransaction(&DM->PictavoTransaction);
  // The pictures are counted here as their rows come: grouped by the page
  // key, the engine walks the whole page index in its order to group them.
  q.SetSQL(QStringLiteral("SELECT PICTPAGE_KEY FROM PICTURE WHERE PICTPAGE_KEY IN (") +
           keys.join(QStringLiteral(", ")) + QLatin1Char(')'));
  // A repeated key matches its pictures once only, since each row either qualifies for IN or not,
  // so the repeated slots count nothing twice.
  for (int i = 0; i < kCountStep; ++i)
    q.ParamByName(QStringLiteral("K%1").arg(i)).SetAsInteger(pages[i < pages.size() ? i : 0]->Key);
  q.Open();
  QHash<int, int> counts;
  for (q.First(); !q.Eof(); q.Next()) ++counts[q.Fields(0)->AsInteger()];
  q.Close();
  // A page without pictures has no entry and gets 0 from the hash's default value.
  for (TRecordPage* page : pages) page->ImageCount = counts.value(page->Key);
  return next;
}

void TfExplorer::CountPicturesLater(int AAlbumKey, int AFrom) {
  // One step per turn; the album is found again by key each turn, so a rebuilt tree or a removed
  // album ends the chain.
  QTimer::singleShot(0, this, [this, AAlbumKey, AFrom] {
    try {
      QTreeWidgetItem* album = FindAlbumNode(AAlbumKey);
      if (!album) return;
      const int next = CountPictures(album, AFrom);
      if (next < album->childCount()) {
        CountPicturesLater(AAlbumKey, next);
        return;
      }
      QTreeWidgetItem* current = lstExplore->currentItem();
      // Once every page is counted, the information panel is refreshed if the current node is a
      // page of this album.
      if (current && current->parent() == album) SetInfo(RecordOf(current));
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });
}

void TfExplorer::lstExploreExpanded(QTreeWidgetItem* ANode) {
  const TRecordDataCommon* rec = RecordOf(ANode);
  // Only albums read pages; expanding a category does nothing here.
  if (!rec || rec->RecordType() != RECORD_ALBUM) return;
  try {
    ReadPages(ANode);
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    return;
  }
  // The counts show on a page's line only: they are read once the expanded
  // album is on screen, a shown page having counted its own already.
  CountPicturesLater(static_cast<const TRecordAlbum*>(rec)->Key, 0);
}

void TfExplorer::SetInfo(TRecordDataCommon* ARecord) {
  // Every label is hidden first, so a category, or a null record, leaves the panel blank.
  for (TqivLabel_PV* l : {lblData1, lblData2, lblData3}) l->hide();
  if (!ARecord) return;
  if (ARecord->RecordType() == RECORD_ALBUM) {
    const auto* a = static_cast<const TRecordAlbum*>(ARecord);
    // An album shown before its pages were read.
    if (!a->PagesRead)
      if (QTreeWidgetItem* node = FindAlbumNode(a->Key)) ReadPages(node);
    ShowHeading(a->AlbumName);
    // The album line shows its last modification date with its page count.
    lblData2->setText(CountText(a->LastModif.date(), a->PageCount, 1382, 1383, 3000, 3001));
    lblData1->show();
    lblData2->show();
    // A category line is shown only when the album has a non-blank theme.
    if (!delphi::Trim(a->AlbumTheme).isEmpty()) {
      lblData3->setText(gQivLang.Text(1384) + QLatin1Char(' ') + a->AlbumTheme);
      lblData3->show();
    }
  } else if (ARecord->RecordType() == RECORD_PAGE) {
    auto* p = static_cast<TRecordPage*>(ARecord);
    // A page shown before its album's pages were counted.
    if (p->ImageCount == TRecordPage::kNotCounted) {
      // A single count query covers a page shown before the batches reached it.
      TIBQuery q;
      q.SetDatabase(&DM->PictavoDatabase);
      q.SetTransaction(&DM->PictavoTransaction);
      q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = :PAGE_KEY"));
      q.ParamByName(QStringLiteral("PAGE_KEY")).SetAsInteger(p->Key);
      q.Open();
      p->ImageCount = q.Fields(0)->AsInteger();
      q.Close();
    }
    ShowHeading(p->PageName);
    lblData2->setText(CountText(p->PageDate, p->ImageCount, 1385, 1386, 3002, 3003));
    lblData1->show();
    lblData2->show();
  }
}

void TfExplorer::ShowHeading(const QString& AName) {
  // The full name is kept so panTopResize can cut it again for a new width.
  FHeading = AName;
  const QString shown = lblData1->fontMetrics().elidedText(AName, Qt::ElideRight, lblData1->width());
  lblData1->setText(shown);
  // The hover text is set only when the name was cut.
  lblData1->setToolTip(shown == AName ? QString() : QivPlainToolTip(AName));
}

QString TfExplorer::CountText(const QDate& ADate, int ACount, int ADatedOne, int ADatedMany, int AOne, int AMany) {
  // A page without a date may hold day 0 of the calendar.
  if (!ADate.isValid() || ADate == QDate(1899, 12, 30))
    return ::CountText(ACount, AOne, AMany);
  // With a valid date, the text form is chosen by the count and gets the short date and the count.
  return delphi::Format(gQivLang.PluralText(ACount, ADatedOne, ADatedMany),
                        {ShortDateText(ADate), ACount});
}

// ------------------------------------------------------------------ node updates

void TfExplorer::FillAlbumRecord(TRecordAlbum* ARecord, bool ATrim) {
  // With ATrim false the stored values are kept as they are; AddAlbum and AddPage use that.
  auto text = [&](const char* AField) {
    const QString v = ibAlbum.FieldByName(QString::fromLatin1(AField))->AsString();
    return ATrim ? delphi::Trim(v) : v;
  };
  ARecord->Key = ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  ARecord->AlbumName = text("NAME");
  ARecord->Description = text("DESCRIPTION");
  ARecord->AlbumTheme = text("ALBUMTHEME");
  ARecord->AskPass = delphi::Trim(ibAlbum.FieldByName(QStringLiteral("ASKPASS"))->AsString()) == QLatin1String("T");
  ARecord->LockedState =
      ARecord->AskPass || !delphi::Trim(ibAlbum.FieldByName(QStringLiteral("PASSWORD"))->AsString()).isEmpty();
  ARecord->LastModif = ibAlbum.FieldByName(QStringLiteral("LASTMODIF"))->AsDateTime();
  // All rows are fetched, so the count covers every page of the explorer's current album and not
  // only the rows fetched so far.
  ibPage.FetchAll();
  ARecord->PageCount = ibPage.RecordCount();
}

void TfExplorer::FillPageRecord(TRecordPage* ARecord, bool ATrim) {
  auto text = [&](const char* AField) {
    const QString v = ibPage.FieldByName(QString::fromLatin1(AField))->AsString();
    return ATrim ? delphi::Trim(v) : v;
  };
  ARecord->Key = ibPage.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger();
  ARecord->AlbumKey = ibPage.FieldByName(QStringLiteral("PAGEALBUM_KEY"))->AsInteger();
  ARecord->PageName = text("NAME");
  ARecord->Description = text("DESCRIPTION");
  ARecord->PageDate = ibPage.FieldByName(QStringLiteral("PAGEDATE"))->AsDate();
  ARecord->Order = ibPage.FieldByName(QStringLiteral("ORDER"))->AsInteger();
  ibPicture.FetchAll();
  // The same for the current page's pictures.
  ARecord->ImageCount = ibPicture.RecordCount();
}

void TfExplorer::RemoveCategoryNode(QTreeWidgetItem* ANode) {
  // The category's record stays in FList like any deleted node's; only the category list drops it.
  // Deleting the node also deletes its child nodes.
  FCategRecList.removeAll(static_cast<TRecordCategory*>(RecordOf(ANode)));
  delete ANode;
}

void TfExplorer::SetAlbumProperties(TRecordAlbum* ARecordAlbum) {
  // Ignored during programmatic changes and when the explorer's album table is empty.
  if (FIsLoading || ibAlbum.IsEmpty()) return;
  // Renaming is refused while the node is updated, so a new edit cannot start between these steps.
  FCanEdit = false;
  const int key = ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  QTreeWidgetItem* node = FindAlbumNode(key);
  TRecordAlbum* rec = ARecordAlbum;
  if (!rec && node) rec = static_cast<TRecordAlbum*>(RecordOf(node));
  // An album without node or record is new to the tree: AddAlbum makes its node.
  if (!rec) {
    FCanEdit = true;
    AddAlbum();
    return;
  }
  FillAlbumRecord(rec, true);
  if (node) {
    node->setText(0, rec->AlbumName);
    SetNodeImage(node, rec->LockedState ? kImgLocked : kImgAlbum);
    if (FBuilded && ViewIndex() == 1) {
      QTreeWidgetItem* oldRoot = RootOf(node);
      const auto* oldCat = static_cast<const TRecordCategory*>(RecordOf(oldRoot));
      // A changed theme moves the node to its new category, made if missing, and removes the old
      // category when it has no albums left. Example: "Travel" changed to "Family" moves the node
      // under "Family" and drops "Travel" if it is now empty.
      if (!oldCat || delphi::UpperCase(oldCat->CategoryName) != delphi::UpperCase(rec->AlbumTheme)) {
        const bool wasLoading = FIsLoading;
        FIsLoading = true;
        // The expanded state is carried over, since moving the node collapses it.
        const bool expanded = node->isExpanded();
        QTreeWidgetItem* target = GetCategoryNode(rec->AlbumTheme);
        node->parent()->removeChild(node);
        target->addChild(node);
        node->setExpanded(expanded);
        if (oldRoot && oldRoot != target && oldRoot->childCount() == 0) RemoveCategoryNode(oldRoot);
        FIsLoading = wasLoading;
      }
    }
  }
  FCanEdit = true;
}

void TfExplorer::SetPageProperties(TRecordPage* ARecordPage) {
  // Both the album and page tables need a row for the page to be found.
  if (FIsLoading || ibAlbum.IsEmpty() || ibPage.IsEmpty()) return;
  FCanEdit = false;
  const int albumKey = ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  const int pageKey = ibPage.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger();
  QTreeWidgetItem* node = FindPageNode(albumKey, pageKey);
  TRecordPage* rec = ARecordPage;
  if (!rec && node) rec = static_cast<TRecordPage*>(RecordOf(node));
  // A page without node or record is new to the tree: AddPage makes its node.
  if (!rec) {
    FCanEdit = true;
    AddPage();
    return;
  }
  FillPageRecord(rec, true);
  if (node) node->setText(0, rec->PageName);
  FCanEdit = true;
}

void TfExplorer::AddAlbum() {
  // The cursors are moved onto the main window's current album, which is the new one.
  SetTableCursors();
  if (ibAlbum.IsEmpty()) return;
  auto rec = std::make_unique<TRecordAlbum>();
  FillAlbumRecord(rec.get(), false);
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  QTreeWidgetItem* node = NewNode(rec.get(), rec->AlbumName, kImgAlbum);
  if (ViewIndex() == 1) {
    // An empty category view reads its categories first, so the new album joins existing ones
    // rather than a lone new node.
    if (lstExplore->topLevelItemCount() == 0) LoadTreeCategory();
    GetCategoryNode(rec->AlbumTheme)->addChild(node);
  } else {
    lstExplore->addTopLevelItem(node);
  }
  FList.push_back(std::move(rec));
  FIsLoading = wasLoading;
  // The new album's node is selected and its information shown.
  ActiveSelected();
}

void TfExplorer::AddPage() {
  // The cursors are moved onto the main window's current page, which is the new one.
  SetTableCursors();
  if (ibAlbum.IsEmpty() || ibPage.IsEmpty()) return;
  const int albumKey = ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  QTreeWidgetItem* albumNode = FindAlbumNode(albumKey);
  if (!albumNode) return;
  if (!static_cast<TRecordAlbum*>(RecordOf(albumNode))->PagesRead) {
    // Reading the album's pages now brings the new one in its place.
    ReadPages(albumNode);
    ActiveSelected();
    return;
  }
  // The main window names the page the new one was inserted before; within the same album the new
  // node goes before it, otherwise it is added last.
  QTreeWidgetItem* before =
      fMain ? FindPageNode(fMain->AlbumKeyBeforeInsert(), fMain->PageKeyBeforeInsert()) : nullptr;
  auto rec = std::make_unique<TRecordPage>();
  FillPageRecord(rec.get(), false);
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  QTreeWidgetItem* node = NewNode(rec.get(), rec->PageName, kImgPage);
  if (before && before->parent() == albumNode)
    albumNode->insertChild(albumNode->indexOfChild(before), node);
  else
    albumNode->addChild(node);
  FList.push_back(std::move(rec));
  // The album's page count follows its nodes.
  if (auto* a = static_cast<TRecordAlbum*>(RecordOf(albumNode))) a->PageCount = albumNode->childCount();
  FIsLoading = wasLoading;
  ActiveSelected();
}

void TfExplorer::RemovePage() {
  SetTableCursors();
  const int albumKey = ibAlbum.IsEmpty() ? -1 : ibAlbum.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  // The row is gone, so the deleted page's key comes from the data module; a page whose album was
  // never read has no node, and nothing is removed.
  if (QTreeWidgetItem* node = FindPageNode(albumKey, DM->PageKeyBeforeDelete())) {
    QTreeWidgetItem* album = node->parent();
    delete node;
    if (auto* a = static_cast<TRecordAlbum*>(RecordOf(album))) a->PageCount = album->childCount();
  }
  FIsLoading = wasLoading;
  ActiveSelected();
}

void TfExplorer::RemoveAlbum() {
  SetTableCursors();
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  if (QTreeWidgetItem* node = FindAlbumNode(DM->AlbumKeyBeforeDelete())) {
    QTreeWidgetItem* category = node->parent();
    // In the category view the last album of a category takes its category node with it, the album
    // node going as its child.
    if (ViewIndex() == 1 && category && category->childCount() == 1)
      RemoveCategoryNode(category);
    else
      delete node;
  }
  FIsLoading = wasLoading;
  ActiveSelected();
}

void TfExplorer::MovedPageUpdate(int AOldAlbumKey, int AOldPageKey, int ANewAlbumKey, int ANewPageKey,
                                 int ANewPageIndex) {
  // Set by DropOn while it moves the nodes itself, so the move is not applied twice.
  if (FLock_MovedPageUpdate) return;
  QTreeWidgetItem* node = FindPageNode(AOldAlbumKey, AOldPageKey);
  QTreeWidgetItem* target = FindAlbumNode(ANewAlbumKey);
  if (!target) return;
  if (!node || !static_cast<TRecordAlbum*>(RecordOf(target))->PagesRead) {
    // One of the two albums was never read: the page leaves the album read,
    // and a read target album takes its pages again from the catalogue.
    const bool wasLoading = FIsLoading;
    FIsLoading = true;
    if (node) {
      QTreeWidgetItem* oldAlbum = node->parent();
      delete node;
      if (auto* a = static_cast<TRecordAlbum*>(RecordOf(oldAlbum))) a->PageCount = oldAlbum->childCount();
    }
    if (static_cast<TRecordAlbum*>(RecordOf(target))->PagesRead) {
      ForgetPages(target);
      ReadPages(target);
    }
    FIsLoading = wasLoading;
    FMustLoadCanvas = true;
    return;
  }
  // The moved page may have a new key as well as a new album, so the record takes both along with
  // its order.
  auto* rec = static_cast<TRecordPage*>(RecordOf(node));
  rec->AlbumKey = ANewAlbumKey;
  rec->Key = ANewPageKey;
  rec->Order = ANewPageIndex;
  const bool wasLoading = FIsLoading;
  FIsLoading = true;
  QTreeWidgetItem* oldAlbum = node->parent();
  oldAlbum->removeChild(node);
  // The node is added last among the target's pages; the record keeps ANewPageIndex as its order.
  target->addChild(node);
  for (QTreeWidgetItem* album : {oldAlbum, target})
    if (auto* a = static_cast<TRecordAlbum*>(RecordOf(album))) a->PageCount = album->childCount();
  FIsLoading = wasLoading;
  // The next node the user chooses reloads the canvas even when its keys match the current ones.
  FMustLoadCanvas = true;
}

void TfExplorer::UpdatePageNode() {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty() || dm.ibPage.IsEmpty()) return;
  QTreeWidgetItem* node = FindPageNode(dm.ibAlbumALBUM_KEY->AsInteger(), dm.ibPagePAGE_KEY->AsInteger());
  // Only the main window's current page, and only while it is the tree's current node, is
  // refreshed.
  if (!node || node != lstExplore->currentItem()) return;
  auto* rec = static_cast<TRecordPage*>(RecordOf(node));
  // The count is the data module's picture table, the current page's pictures.
  rec->ImageCount = dm.ibPicture.RecordCount();
  SetInfo(rec);
}

void TfExplorer::LockButtons(bool AState) {
  // Searching and changing view are blocked while set, as a rebuild or search would interfere with
  // what locked them.
  edSearch->setEnabled(!AState);
  cboSortView->setEnabled(!AState);
}

// ------------------------------------------------------------------ renames

bool TfExplorer::CanEditNode() const { return FCanEdit && !(fMain && fMain->LockedButton()); }

void TfExplorer::lstExploreEdited(QTreeWidgetItem* ANode, const QString& AText) {
  // Runs queued from the delegate, with a node already checked to still be in the tree.
  TRecordDataCommon* rec = RecordOf(ANode);
  if (!rec) return;
  const QString text = delphi::Trim(AText);
  TDM& dm = *DM;
  try {
    // The explorer's cursors are moved onto the main window's album and page before anything is
    // compared with them.
    SetTableCursors();
    if (rec->RecordType() == RECORD_CATEGORY) {
      auto* c = static_cast<TRecordCategory*>(rec);
      RenameCategory(ANode, text);
      // The stored name is cut to the field's size when that size is known. Example: a
      // 40-character name in a field of 30 keeps its first 30 characters.
      c->CategoryName = dm.ibAlbumALBUMTHEME->Size() > 0 ? text.left(dm.ibAlbumALBUMTHEME->Size()) : text;
      ANode->setText(0, c->CategoryName.isEmpty() ? gQivLang.Text(kNoCategoryText) : c->CategoryName);
    } else if (rec->RecordType() == RECORD_ALBUM) {
      auto* a = static_cast<TRecordAlbum*>(rec);
      // Only the album the main window shows is renamed: it is the node the
      // user chose before editing it.
      if (dm.ibAlbum.IsEmpty() || dm.ibAlbumALBUM_KEY->AsInteger() != a->Key) {
        ANode->setText(0, a->AlbumName);
        return;
      }
      // A blank name is refused: the node shows the old name again and a tip explains why.
      if (text.isEmpty()) {
        ANode->setText(0, a->AlbumName);
        ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kEmptyNameText), kEmptyNameKey, false);
        return;
      }
      // The check leaves out the album's own key, so renaming it to its present name passes.
      if (dm.IsAlbumNameExists(text, a->Key)) {
        ANode->setText(0, a->AlbumName);
        ShowTips(TYPE_MSG_WARNING, delphi::Format(gQivLang.Text(kNameTakenText), {text}), kNameTakenKey, false);
        return;
      }
      dm.ibAlbum.Edit();
      dm.ibAlbumNAME->SetAsString(text);
      dm.ibAlbum.Post();
      dm.Commit();
      // The record takes the value as stored, not as typed.
      a->AlbumName = dm.ibAlbumNAME->AsString();
      ANode->setText(0, a->AlbumName);
    } else {
      auto* p = static_cast<TRecordPage*>(rec);
      if (dm.ibPage.IsEmpty() || dm.ibPagePAGE_KEY->AsInteger() != p->Key) {
        ANode->setText(0, p->PageName);
        return;
      }
      dm.ibPage.Edit();
      dm.ibPageNAME->SetAsString(text);
      dm.ibPage.Post();
      dm.Commit();
      p->PageName = dm.ibPageNAME->AsString();
      ANode->setText(0, p->PageName);
    }
    // The main window shows the new names in its own headers.
    if (fMain) fMain->UpdateHeaders();
    SetInfo(rec);
  } catch (const std::exception& e) {
    // An exception leaves no table in edit state: pending edits on either table are cancelled
    // before the message is shown.
    for (TIBTable* t : {&dm.ibAlbum, &dm.ibPage})
      if (t->State() == dsEdit) t->Cancel();
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// Gives every album of the category the new theme and commits once at the end. DisableControls
// keeps bound controls from following the walk, and the bookmark puts the main window's current
// album back afterwards.
void TfExplorer::RenameCategory(QTreeWidgetItem* ACategNode, const QString& ANewName) {
  TDM& dm = *DM;
  const bool wasLoading = FIsLoading;
  // The posts below come back through the header hooks: the nodes are
  // already where they belong.
  FIsLoading = true;
  dm.ibAlbum.DisableControls();
  const TBookmark mark = dm.ibAlbum.GetBookmark();
  try {
    for (int i = 0; i < ACategNode->childCount(); ++i) {
      auto* a = static_cast<TRecordAlbum*>(RecordOf(ACategNode->child(i)));
      // Only album children are renamed; a child that is not an album is skipped.
      if (!a || a->RecordType() != RECORD_ALBUM) continue;
      a->AlbumTheme = ANewName;
      if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), a->Key)) {
        dm.ibAlbum.Edit();
        dm.ibAlbumALBUMTHEME->SetAsString(ANewName);
        dm.ibAlbum.Post();
      }
    }
    dm.Commit();
  } catch (...) {
    // On failure the edit is cancelled, the current album and the controls are restored, and the
    // exception goes on to lstExploreEdited to be shown.
    if (dm.ibAlbum.State() == dsEdit) dm.ibAlbum.Cancel();
    if (dm.ibAlbum.BookmarkValid(mark)) dm.ibAlbum.GotoBookmark(mark);
    dm.ibAlbum.EnableControls();
    FIsLoading = wasLoading;
    throw;
  }
  if (dm.ibAlbum.BookmarkValid(mark)) dm.ibAlbum.GotoBookmark(mark);
  dm.ibAlbum.EnableControls();
  FIsLoading = wasLoading;
}

// ------------------------------------------------------------------ drag and drop

bool TfExplorer::CanDrop(QTreeWidgetItem* ASource, QTreeWidgetItem* ATarget) const {
  // A page may go onto another album or onto any page, one of its own album included, which
  // reorders it. An album may move only in the category view, and only into another category.
  // Anything else is refused.
  const TRecordDataCommon* src = RecordOf(ASource);
  const TRecordDataCommon* dst = RecordOf(ATarget);
  if (!src || !dst || ASource == ATarget) return false;
  if (src->RecordType() == RECORD_PAGE) {
    const auto* page = static_cast<const TRecordPage*>(src);
    if (dst->RecordType() == RECORD_ALBUM) return static_cast<const TRecordAlbum*>(dst)->Key != page->AlbumKey;
    return dst->RecordType() == RECORD_PAGE;
  }
  if (src->RecordType() == RECORD_ALBUM) {
    if (ViewIndex() != 1) return false;
    QTreeWidgetItem* srcRoot = RootOf(ASource);
    QTreeWidgetItem* dstRoot = RootOf(ATarget);
    const TRecordDataCommon* rootRec = RecordOf(dstRoot);
    // The target's root must be a category other than the album's own.
    return dstRoot != srcRoot && rootRec && rootRec->RecordType() == RECORD_CATEGORY;
  }
  return false;
}

TfExplorer::TDropRef TfExplorer::DropRefOf(QTreeWidgetItem* ANode) {
  // Keeps keys, and a category's name, rather than node pointers, so the drop can be carried out
  // after the nodes have been rebuilt.
  TDropRef ref;
  if (const TRecordDataCommon* rec = RecordOf(ANode)) {
    ref.Type = rec->RecordType();
    if (ref.Type == RECORD_ALBUM) ref.Key = static_cast<const TRecordAlbum*>(rec)->Key;
    if (ref.Type == RECORD_PAGE) {
      ref.Key = static_cast<const TRecordPage*>(rec)->Key;
      ref.AlbumKey = static_cast<const TRecordPage*>(rec)->AlbumKey;
    }
    if (ref.Type == RECORD_CATEGORY) ref.Category = static_cast<const TRecordCategory*>(rec)->CategoryName;
  }
  return ref;
}

QTreeWidgetItem* TfExplorer::NodeOfDropRef(const TDropRef& ARef) const {
  if (ARef.Type == RECORD_ALBUM) return FindAlbumNode(ARef.Key);
  if (ARef.Type == RECORD_PAGE) return FindPageNode(ARef.AlbumKey, ARef.Key);
  // A category is matched by its exact name, case included.
  if (ARef.Type == RECORD_CATEGORY)
    for (int i = 0; i < lstExplore->topLevelItemCount(); ++i) {
      const TRecordDataCommon* rec = RecordOf(lstExplore->topLevelItem(i));
      if (rec && rec->RecordType() == RECORD_CATEGORY &&
          static_cast<const TRecordCategory*>(rec)->CategoryName == ARef.Category)
        return lstExplore->topLevelItem(i);
    }
  return nullptr;
}

void TfExplorer::RunPendingDrop() {
  // Waits while a selection change still runs; the later call scheduled when it ends retries.
  if (!FPendingDrop || FOnChangingRunning) return;
  const TPendingDrop drop = *FPendingDrop;
  FPendingDrop.reset();
  QTreeWidgetItem* source = NodeOfDropRef(drop.Source);
  QTreeWidgetItem* target = NodeOfDropRef(drop.Target);
  // The drop is checked again, since the tree may have changed since it was recorded; a node that
  // is gone cancels it.
  if (source && target && CanDrop(source, target)) DropOn(source, target);
}

void TfExplorer::DropOn(QTreeWidgetItem* ASource, QTreeWidgetItem* ATarget) {
  // The drag started from within a selection change that is still running
  // lower on this same stack (the press chose the node and the page it
  // loads let the drag begin): it cannot end before this returns, so the
  // drop waits for it to end instead, and is then carried out by the event
  // loop on the nodes as they are by then.
  if (FOnChangingRunning) {
    // Only the latest deferred drop is kept.
    FPendingDrop = TPendingDrop{DropRefOf(ASource), DropRefOf(ATarget)};
    return;
  }
  TRecordDataCommon* src = RecordOf(ASource);
  TRecordDataCommon* dst = RecordOf(ATarget);
  if (!src || !dst) return;
  // A move is a command of the main window too.
  std::optional<TfMain::TCommandScope> command;
  if (fMain) command.emplace(*fMain);
  TDM& dm = *DM;
  // The main window moves its current page: a page that is not the one it
  // shows (its change was refused or failed) stays where it is.
  if (src->RecordType() == RECORD_PAGE &&
      (dm.ibPage.IsEmpty() || dm.ibPagePAGE_KEY->AsInteger() != static_cast<TRecordPage*>(src)->Key))
    return;
  // Cleared again after the move whatever happens, like FIsLoading and FLockCursor below.
  FLock_MovedPageUpdate = true;
  try {
    if (src->RecordType() == RECORD_PAGE) {
      auto* page = static_cast<TRecordPage*>(src);
      // FLockCursor keeps the cursors from following the main window, and FIsLoading keeps node
      // moves from reaching the selection handling.
      FLockCursor = true;
      FIsLoading = true;
      QTreeWidgetItem* targetAlbum =
          dst->RecordType() == RECORD_ALBUM ? ATarget : ATarget->parent();
      const int albumKey = static_cast<TRecordAlbum*>(RecordOf(targetAlbum))->Key;
      // The page goes among the album's other pages: they are read first.
      ReadPages(targetAlbum);
      QTreeWidgetItem* oldAlbum = ASource->parent();
      oldAlbum->removeChild(ASource);
      if (dst->RecordType() == RECORD_ALBUM)
        targetAlbum->addChild(ASource);
      else
        targetAlbum->insertChild(targetAlbum->indexOfChild(ATarget), ASource);
      // Example: dropped on the target album's third page, the node takes index 2 and the main
      // window moves the page to position 3; a drop on the album itself puts it last.
      const int position = targetAlbum->indexOfChild(ASource);
      for (QTreeWidgetItem* album : {oldAlbum, targetAlbum})
        if (auto* a = static_cast<TRecordAlbum*>(RecordOf(album))) a->PageCount = album->childCount();
      if (fMain) fMain->MovePageTo(albumKey, position + 1);
      page->AlbumKey = albumKey;
      page->Order = position + 1;
    } else if (src->RecordType() == RECORD_ALBUM) {
      auto* album = static_cast<TRecordAlbum*>(src);
      FIsLoading = true;
      FLockCursor = true;
      QTreeWidgetItem* category = RootOf(ATarget);
      const auto* cat = static_cast<const TRecordCategory*>(RecordOf(category));
      // The tree's record and the catalogue take the new theme before the node is moved.
      album->AlbumTheme = cat->CategoryName;
      // The main window's current album stays the current one.
      const TBookmark mark = dm.ibAlbum.GetBookmark();
      if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), album->Key)) {
        dm.ibAlbum.Edit();
        dm.ibAlbumALBUMTHEME->SetAsString(cat->CategoryName);
        dm.ibAlbum.Post();
        dm.Commit();
      }
      // The main window's current album becomes current again after the locate and post.
      if (dm.ibAlbum.BookmarkValid(mark)) dm.ibAlbum.GotoBookmark(mark);
      // The explorer's own table is refreshed so it reads the new theme.
      ibAlbum.Refresh();
      if (fMain) fMain->UpdateHeaders();
      const bool expanded = ASource->isExpanded();
      ASource->parent()->removeChild(ASource);
      category->addChild(ASource);
      ASource->setExpanded(expanded);
    }
  } catch (const std::exception& e) {
    for (TIBTable* t : {&dm.ibAlbum, &dm.ibPage})
      if (t->State() == dsEdit) t->Cancel();
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // FIsLoading is cleared outright rather than restored, since DropOn is not reached while a build
  // or a change runs.
  FIsLoading = false;
  FLockCursor = false;
  FLock_MovedPageUpdate = false;
  try {
    // The tree then follows the main window's album and page again.
    SetNodeFocus();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// ------------------------------------------------------------------ search

void TfExplorer::ShowStatus(int AKey) { panStatus->setText(gQivLang.Text(AKey)); }

// Walks every node in tree order from the node after AStartNode, forwards or backwards, and stops
// at the first whose texts, or whose pictures' description, author, place and comment, contain the
// keyword in any case. Albums not read yet have their pages read on the way.
bool TfExplorer::Locate(TFindDirection AFindDirection, QTreeWidgetItem* AStartNode, const QString& AKeyWord) {
  // A disabled search edit means a search is already running, so a second one cannot start inside
  // it.
  if (lstExplore->topLevelItemCount() == 0 || !edSearch->isEnabled()) return false;
  actNext->setEnabled(false);
  actPrevious->setEnabled(false);
  edSearch->setEnabled(false);
  const QString keyword = delphi::UpperCase(AKeyWord);
  QList<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItemIterator it(lstExplore); *it; ++it) nodes << *it;
  // A start node not in the list starts the walk from the first node.
  int index = AStartNode ? int(nodes.indexOf(AStartNode)) : 0;
  if (index < 0) index = 0;
  const int step = AFindDirection == fdNext ? 1 : -1;
  bool found = false;
  TIBQuery pictures;
  pictures.SetDatabase(&DM->PictavoDatabase);
  pictures.SetTransaction(&DM->PictavoTransaction);
  pictures.SetSQL(QStringLiteral(
      "SELECT DESCRIPTION, \"BY\", PLACE, \"COMMENT\" FROM PICTURE WHERE PICTPAGE_KEY = :PAGE_KEY"));
  // The pages of an album not read yet are read as the walk reaches them:
  // they follow their album in the walk, found as though always there.
  const auto readPagesAt = [&](int AIndex) {
    const TRecordDataCommon* rec = RecordOf(nodes[AIndex]);
    if (!rec || rec->RecordType() != RECORD_ALBUM || static_cast<const TRecordAlbum*>(rec)->PagesRead) return 0;
    ReadPages(nodes[AIndex]);
    const int count = nodes[AIndex]->childCount();
    for (int c = 0; c < count; ++c) nodes.insert(AIndex + 1 + c, nodes[AIndex]->child(c));
    return count;
  };
  try {
    // Forwards, the start album's pages are read first so the walk goes on into them.
    if (step > 0 && !keyword.isEmpty()) readPagesAt(index);
    for (int i = index + step; i >= 0 && i < nodes.size() && !keyword.isEmpty(); i += step) {
      const int read = readPagesAt(i);
      // Backwards, an album's last page comes before the album itself.
      if (step < 0) i += read;
      const TRecordDataCommon* rec = RecordOf(nodes[i]);
      if (!rec) continue;
      int status = 0;
      if (rec->RecordType() == RECORD_CATEGORY) {
        if (ContainsUpper(static_cast<const TRecordCategory*>(rec)->CategoryName, keyword)) status = kStatusCategory;
      } else if (rec->RecordType() == RECORD_ALBUM) {
        const auto* a = static_cast<const TRecordAlbum*>(rec);
        if (ContainsUpper(a->AlbumName, keyword) || ContainsUpper(a->Description, keyword) ||
            ContainsUpper(a->AlbumTheme, keyword))
          status = kStatusAlbum;
      } else {
        const auto* p = static_cast<const TRecordPage*>(rec);
        const bool own = ContainsUpper(p->PageName, keyword) || ContainsUpper(p->Description, keyword);
        bool inPicture = false;
        pictures.ParamByName(QStringLiteral("PAGE_KEY")).SetAsInteger(p->Key);
        pictures.Open();
        // The pictures are read until one field of one picture matches.
        for (pictures.First(); !pictures.Eof() && !inPicture; pictures.Next())
          for (int f = 0; f < 4; ++f)
            if (ContainsUpper(pictures.Fields(f)->AsString(), keyword)) inPicture = true;
        pictures.Close();
        // A picture match outranks the page's own texts in the status, and one with both gets the
        // combined status.
        if (inPicture)
          status = own ? kStatusPageAndPicture : kStatusPicture;
        else if (own)
          status = kStatusPage;
      }
      if (status) {
        ShowStatus(status);
        // The node is selected without FIsLoading, so lstExploreChanging opens the found album or
        // page in the main window.
        lstExplore->setCurrentItem(nodes[i]);
        lstExplore->scrollToItem(nodes[i]);
        if (lstExplore->isVisible()) lstExplore->setFocus();
        found = true;
        break;
      }
      ShowStatus(kStatusNotFound);
    }
    if (!found) ShowStatus(kStatusNotFound);
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // The edit and the find actions are enabled again only now, after the walk and on error too.
  edSearch->setEnabled(true);
  edSearchChange();
  return found;
}

void TfExplorer::edSearchEnter() {
  // Only the prompt is cleared on focus; text the user typed stays.
  if (!FSearchPrompt) return;
  FSearchPrompt = false;
  QPalette pal = edSearch->palette();
  pal.setColor(QPalette::Text, Qt::black);
  edSearch->setPalette(pal);
  edSearch->clear();
}

void TfExplorer::edSearchExit() {
  // The prompt comes back only when the edit is empty; typed text is kept.
  if (!edSearch->text().isEmpty() && !FSearchPrompt) return;
  FSearchPrompt = true;
  QPalette pal = edSearch->palette();
  pal.setColor(QPalette::Text, wincolor::ToQColor(kPromptColor));
  edSearch->setPalette(pal);
  edSearch->setText(gQivLang.Text(kPromptText));
  // With the prompt shown there is nothing to search for, so both directions are disabled.
  actNext->setEnabled(false);
  actPrevious->setEnabled(false);
}

void TfExplorer::edSearchChange() {
  // The find actions work only on typed, non-empty text.
  const bool has = !FSearchPrompt && !edSearch->text().isEmpty();
  actNext->setEnabled(has);
  actPrevious->setEnabled(has);
}

void TfExplorer::edSearchKeyReturn() {
  // Enter does nothing while the prompt shows, the tree is empty or the main window is locked.
  if (FSearchPrompt || lstExplore->topLevelItemCount() == 0) return;
  if (fMain && fMain->LockedButton()) return;
  // Enter searches forwards from the first top-level node, whatever node is current.
  Locate(fdNext, lstExplore->topLevelItem(0), edSearch->text());
}

void TfExplorer::cboSortViewChange() {
  // A choice made before the first build has finished does not rebuild the tree.
  if (!FBuilded) return;
  // The combo box is disabled during the rebuild, so a second choice cannot start another rebuild
  // inside it.
  cboSortView->setEnabled(false);
  Refresh();
  lstExplore->setFocus();
  cboSortView->setEnabled(true);
}
