#pragma once
// The album explorer: a small modeless tool window showing the catalogue as
// a tree, albums with their pages, or categories holding albums holding
// pages. Choosing a node makes that album or page the main window's current
// one; categories, albums and pages are renamed in place, pages dragged to
// other albums or places, albums dragged to other categories, and the tree
// searched, pictures' texts included. The main window tells it about every
// change of albums and pages; it frees itself when closed.
#include <QDate>
#include <QDateTime>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/DataSource.h"
#include "db/IBTable.h"
#include "lib/forms/SkinForm.h"

class QMenu;
class TIBStatementThread;
class QToolBar;
class TCoolBar;
class TqivAction_PV;
class TqivComboBox_PV;
class TqivEdit_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TfExplorer;

constexpr int RECORD_CATEGORY = 1;
constexpr int RECORD_ALBUM = 2;
constexpr int RECORD_PAGE = 3;

// One record a tree node, owned by the explorer's list.
class TRecordDataCommon {
 public:
  explicit TRecordDataCommon(int ARecordType) : FRecordType(ARecordType) {}
  virtual ~TRecordDataCommon() = default;
  int RecordType() const { return FRecordType; }

 private:
  int FRecordType;
};

class TRecordCategory : public TRecordDataCommon {
 public:
  TRecordCategory() : TRecordDataCommon(RECORD_CATEGORY) {}
  QString CategoryName;  // as written in ALBUM.ALBUMTHEME; empty for the albums without category
  bool IsSystem = false;
};

class TRecordAlbum : public TRecordDataCommon {
 public:
  TRecordAlbum() : TRecordDataCommon(RECORD_ALBUM) {}
  int Key = 0;
  QString AlbumName, Description, AlbumTheme;
  bool AskPass = false;
  QDateTime LastModif;
  bool LockedState = false;  // the album is protected: the node shows the padlock
  int PageCount = 0;
  // A catalogue has many pages and few of them on screen: an album's pages
  // are read once it is expanded, shown or searched.
  bool PagesRead = false;
};

class TRecordPage : public TRecordDataCommon {
 public:
  TRecordPage() : TRecordDataCommon(RECORD_PAGE) {}
  int Key = 0;
  int AlbumKey = 0;
  QString PageName, Description;
  QDate PageDate;
  int Order = 0;
  // A catalogue has many pages and few of them on screen: a page's pictures
  // are counted once its album is expanded or the page shown.
  static constexpr int kNotCounted = -1;
  int ImageCount = kNotCounted;
};

enum TFindDirection { fdNext = 0, fdPrevious = 1 };

// The tree of the explorer: editing and dropping are decided by the window.
class TExplorerTree : public QTreeWidget {
  Q_OBJECT
 public:
  TExplorerTree(TfExplorer* AOwner, QWidget* parent);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // The node under the pointer when the pointer is on its text or icon.
  QTreeWidgetItem* dropTarget(const QPoint& pos) const;
  TfExplorer* FOwner;
};

class TfExplorer : public TfSkinForm {
  Q_OBJECT
 public:
  // ABuildLater: the window comes up empty and its tree is read and filled
  // at the next turns of the event loop, one step a turn (Builded() once
  // it is filled), so that opening it never holds the loop up for long.
  explicit TfExplorer(QWidget* parent = nullptr, bool ABuildLater = false);
  ~TfExplorer() override;

  // ---- components
  TCoolBar* CoolBar = nullptr;
  TqivComboBox_PV* cboSortView = nullptr;
  TqivEdit_PV* edSearch = nullptr;
  QToolBar* tooFind = nullptr;
  TqivAction_PV* actPrevious = nullptr;
  TqivAction_PV* actNext = nullptr;
  TExplorerTree* lstExplore = nullptr;
  TqivPanel_PV* qivPanel_PV1 = nullptr;
  TqivLabel_PV *lblData1 = nullptr, *lblData2 = nullptr, *lblData3 = nullptr;
  TqivLabel_PV* panStatus = nullptr;
  QMenu *popCategory = nullptr, *popAlbum = nullptr, *popPage = nullptr;

  // The explorer's own tables, so that reading the catalogue never moves
  // the data module's cursors.
  TIBTable ibAlbum, ibPage, ibPicture;
  TDataSource dsAlbum, dsPage;

  // ---- operations the main window calls
  void Refresh();
  void SetNodeFocus();
  void SetTableCursors();
  void SetAlbumProperties(TRecordAlbum* ARecordAlbum);
  void SetPageProperties(TRecordPage* ARecordPage);
  void AddAlbum();
  void AddPage();
  void RemovePage();
  void RemoveAlbum();
  void MovedPageUpdate(int AOldAlbumKey, int AOldPageKey, int ANewAlbumKey, int ANewPageKey, int ANewPageIndex);
  void UpdatePageNode();
  void LockButtons(bool AState);
  // Selects the first node after (or before) AStartNode whose texts, or
  // whose page's pictures' texts, hold AKeyWord; true when one was found.
  bool Locate(TFindDirection AFindDirection, QTreeWidgetItem* AStartNode, const QString& AKeyWord);

  // ---- the tree's rules, also used by the tree's events
  // True when ASource may be dropped on ATarget.
  bool CanDrop(QTreeWidgetItem* ASource, QTreeWidgetItem* ATarget) const;
  // Carries out a drop that CanDrop allowed.
  void DropOn(QTreeWidgetItem* ASource, QTreeWidgetItem* ATarget);
  // Editing in place is allowed now.
  bool CanEditNode() const;
  // The in-place rename of a node (the edited text, untrimmed).
  void lstExploreEdited(QTreeWidgetItem* ANode, const QString& AText);
  // The user chose a node.
  void lstExploreChanging(QTreeWidgetItem* ANode);

  // ---- state
  bool Builded() const { return FBuilded; }
  bool OnChangingRunning() const { return FOnChangingRunning; }
  // A drop made during a selection change waits for its end.
  bool DropPending() const { return FPendingDrop.has_value(); }
  bool ForceSelectPage() const { return FForceSelectPage; }
  void SetForceSelectPage(bool v) { FForceSelectPage = v; }
  bool LockCursor() const { return FLockCursor; }
  void SetLockCursor(bool v) { FLockCursor = v; }
  // 0 by album, 1 by category.
  int ViewIndex() const;
  // The width at which the view list's entries and the title show whole.
  int FittingWidth() const;
  static TRecordDataCommon* RecordOf(const QTreeWidgetItem* ANode);
  QTreeWidgetItem* FindAlbumNode(int AAlbumKey) const;
  QTreeWidgetItem* FindPageNode(int AAlbumKey, int APageKey) const;
  const QList<TRecordCategory*>& CategRecList() const { return FCategRecList; }
  // True while the explorer is hidden for a modal window over its place.
  bool SteppedAside() const { return FSteppedAside; }

 protected:
  void FormCreate() override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void FormDestroy();
  // The explorer stays on top of every window, so a modal window of the
  // program that lies over its place (a maximised preview, the full-screen
  // viewer, the picture editor) would be covered by it: it hides until that
  // window goes.
  void StepAside();
  bool FSteppedAside = false;
  bool FStepAsidePending = false;
  void ClearList();
  // The tree built in two halves: the albums read (and the categories'
  // nodes made), false when the reading failed (the user has been told);
  // then the albums' nodes made.
  bool ReadAlbums();
  void FillAlbums();
  // The tree of the start-up: the albums read on a connection and a thread
  // of their own, then their nodes made a step of albums at each turn of the
  // event loop, and the current album and page found at the last one.
  void BuildLater();
  void FillAlbumsLater(int AFrom, quint64 ARound);
  bool FBuildLater = false;
  // Counts the builds: a step of an older one, overtaken by a refresh or a
  // drop that rebuilt the tree, does nothing.
  quint64 FBuildRound = 0;
  std::unique_ptr<TIBStatementThread> FAlbumRead;
  void LoadData();
  void LoadTreeCategory();
  void LoadTreeView();
  // The nodes of the albums of FList from its AFrom-th album on, at most
  // ACount of them; the index after the last album made (FList's size once
  // every album has its node).
  int LoadTreeView(int AFrom, int ACount);
  void ActiveSelected();
  void SetInfo(TRecordDataCommon* ARecord);
  // The information panel's heading: the name on one line, cut to the
  // panel's width, whole on hover.
  void ShowHeading(const QString& AName);
  QString FHeading;
  // Counts the pictures of a step of pages under AAlbumNode, from its child
  // AFrom on, in one keyed read; returns the child after the step.
  int CountPictures(QTreeWidgetItem* AAlbumNode, int AFrom);
  // The album's pages counted from AFrom on, a step at each turn of the
  // event loop; the current page's line shown again at the end.
  void CountPicturesLater(int AAlbumKey, int AFrom);
  // Makes the page nodes of an album whose pages were not read yet.
  void ReadPages(QTreeWidgetItem* AAlbumNode);
  // Drops an album's page nodes: they are read again when next needed.
  void ForgetPages(QTreeWidgetItem* AAlbumNode);
  // An album node was expanded: its pages' counts are read now.
  void lstExploreExpanded(QTreeWidgetItem* ANode);
  // "<date>, <count> <things>" in the program's language (singular or plural
  // by its rule), or the count alone when there is no date.
  static QString CountText(const QDate& ADate, int ACount, int ADatedOne, int ADatedMany, int AOne, int AMany);
  QTreeWidgetItem* GetCategoryNode(const QString& ATheme);
  QTreeWidgetItem* NewNode(TRecordDataCommon* ARecord, const QString& AText, int AImage);
  void SetNodeImage(QTreeWidgetItem* ANode, int AImage);
  void FillAlbumRecord(TRecordAlbum* ARecord, bool ATrim);
  void FillPageRecord(TRecordPage* ARecord, bool ATrim);
  void RenameCategory(QTreeWidgetItem* ACategNode, const QString& ANewName);
  void RemoveCategoryNode(QTreeWidgetItem* ANode);
  void OpenTables();
  // The explorer's tables read again and placed on the data module's
  // current rows; false when the cursors are held.
  bool PlaceTableCursors();
  // AShow with the current page's node forced into view and the tree's own
  // reaction to the selection held.
  void WithNodeFocus(const std::function<void()>& AShow);
  void panTopResize();
  void cboSortViewChange();
  void edSearchEnter();
  void edSearchExit();
  void edSearchChange();
  void edSearchKeyReturn();
  void ShowStatus(int AKey);
  // Runs Body with the selection events kept off the tree.
  void SelectNode(QTreeWidgetItem* ANode);

  // A node as a drop names it: by keys, the nodes being remade meanwhile.
  struct TDropRef {
    int Type = 0, Key = 0, AlbumKey = 0;
    QString Category;
  };
  struct TPendingDrop {
    TDropRef Source, Target;
  };
  static TDropRef DropRefOf(QTreeWidgetItem* ANode);
  QTreeWidgetItem* NodeOfDropRef(const TDropRef& ARef) const;
  // A drop made while a selection change ran, carried out once it ended.
  std::optional<TPendingDrop> FPendingDrop;
  void RunPendingDrop();

  std::vector<std::unique_ptr<TRecordDataCommon>> FList;
  QList<TRecordCategory*> FCategRecList;
  bool FCanEdit = true;
  bool FIsLoading = false;
  bool FMustLoadCanvas = false;
  bool FOnChangingRunning = false;
  bool FLock_MovedPageUpdate = false;
  bool FBuilded = false;
  bool FForceSelectPage = false;
  bool FLockCursor = false;
  bool FSearchPrompt = true;  // the search box shows its grey prompt
  bool FDestroyed = false;
  QWidget* panTop = nullptr;
};

// Settings of the explorer in the settings file.
extern const QString PV_EXPLORER_SECTION;  // "EXPLORER"
