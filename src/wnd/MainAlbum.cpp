// The main window's album and page commands: new albums and pages, their
// deletion with their pictures, tags and files, page navigation, the page
// order and the dynamic album and page lists.
//
// A command that changes the current page saves the surface, moves the
// cursors and loads the surface again; FAlbLstLck keeps navigation from
// running again meanwhile.
#include <functional>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "dm/PendingEdits.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Hourglass.h"
#include "wnd/Main.h"
#include "wnd/album/ListDialogs.h"
#include "wnd/pictures/Explorer.h"

namespace {
QString Text(int key) { return gQivLang.Text(key); }

const QString kEmptyLine = QStringLiteral("\r\n\r\n");

int CurrentAlbumKey() { return DM->ibAlbum.IsEmpty() ? -1 : DM->ibAlbumALBUM_KEY->AsInteger(); }

int CurrentPageKey() {
  return DM->ibAlbum.IsEmpty() || DM->ibPage.IsEmpty() ? -1 : DM->ibPagePAGE_KEY->AsInteger();
}

// An entry of a dynamic list: its number, its name (an "&" of the name shown
// as itself, not taken for a shortcut) and seven blanks.
QString ListEntry(int ANumber, const QString& AName) {
  return QString::number(ANumber) + QStringLiteral(". ") + QString(AName).replace(QLatin1Char('&'), QStringLiteral("&&")) +
         QStringLiteral("       ");
}

// Key and order of every row of ibPage (the current album's pages), taken
// before any of them is written: a post may move its row in the ordered table.
QList<QPair<int, int>> PageOrders() {
  TDM& dm = *DM;
  QList<QPair<int, int>> rows;
  if (dm.ibPage.IsEmpty()) return rows;
  const int current = dm.ibPagePAGE_KEY->AsInteger();
  dm.ibPage.DisableControls();
  for (dm.ibPage.First(); !dm.ibPage.Eof(); dm.ibPage.Next())
    rows << qMakePair(dm.ibPagePAGE_KEY->AsInteger(), dm.ibPageORDER->AsInteger());
  dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), current);
  dm.ibPage.EnableControls();
  return rows;
}

// Picture and background files of deleted rows, deleted from the images
// folder once the deletion is committed, each unless another row still names
// it; a file that cannot be deleted is reported and the others still go.
void DeleteImageFiles(const QStringList& AFiles, int AText, int AKey) {
  for (const QString& name : AFiles) {
    if (delphi::Trim(name).isEmpty() || !IsBareFileName(name)) continue;
    const QString file = GetImageFilePath(name);
    if (!QFileInfo::exists(file)) continue;
    if (!DeleteImageFile(*DM, name)) ShowTips(TYPE_MSG_ERROR, Text(AText) + QStringLiteral("\r\n") + file, AKey, false);
  }
}

// Leaves the tables as they were committed after a failed change.
void TakeBack() {
  CancelPendingEdits(*DM);
  DM->Rollback();
}

// The rows of the current page: its pictures with their tags, then the page
// itself; the files they name are added to the lists. No commit.
void DeletePageRows(TfMain& AMain, QStringList& APictures, QStringList& ABackgrounds) {
  TDM& dm = *DM;
  dm.ibPicture.FetchAll();
  dm.ibPicture.First();
  while (!dm.ibPicture.IsEmpty()) {
    APictures << dm.ibPicturePICTPATH->AsString();
    AMain.FlushCurrentImage();
  }
  ABackgrounds << dm.ibPageBGPICTPATH->AsString();
  dm.ibPage.Delete();
}
// Double clicks that open the page's properties; one on a picture is the
// picture's own.
class TPagePropertiesClick : public QObject {
 public:
  explicit TPagePropertiesClick(TfMain* AMain) : QObject(AMain), FMain(AMain) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonDblClick) return false;
    if (watched == FMain->ClientArea) {
      const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
      QWidget* under = FMain->ClientArea->childAt(pos);
      if (under && under != FMain->imgBackground && under != FMain->imgWelcome) return false;
    }
    if (DM && !DM->ibAlbum.IsEmpty() && !DM->ibPage.IsEmpty()) FMain->RunAction(maPage_Properties);
    return true;
  }

 private:
  TfMain* FMain;
};
}  // namespace

// ------------------------------------------------------------------ new album

bool TfMain::AddAlbum() {
  TDM& dm = *DM;
  const int oldAlbum = CurrentAlbumKey();
  const int oldPage = CurrentPageKey();
  LostAllFocus(true, true);
  SaveCanvas();
  dm.ibAlbum.Append();
  const int newKey = dm.ibAlbumALBUM_KEY->AsInteger();
  bool saved = false;
  bool made = false;
  try {
    saved = ShowAlbumProp(true, true);
  } catch (...) {
    TakeBack();
    throw;
  }
  if (saved) {
    dm.Commit();
    dm.ibAlbum.Close();
    dm.ibAlbum.Open();
    dm.ibAlbum.FetchAll();
    if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), newKey)) {
      // The user has just made it: it opens whatever the album before was.
      FPasswordValide = true;
      FLockView = false;
      LoadCanvas();
      made = true;
    } else {
      ShowTips(TYPE_MSG_ERROR, Text(1308), 0x900004D, false);
      FCurAlbKey = -1;
      FCurPageKey = -1;
    }
  } else {
    // The window takes its album back when cancelled; so does any other way out.
    if (dm.ibAlbum.State() != dsBrowse) TakeBack();
    if (!dm.ibAlbum.IsEmpty()) {
      FCurAlbKey = -1;
      FCurPageKey = -1;
      if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), oldAlbum)) {
        FCurAlbKey = oldAlbum;
        if (!dm.ibPage.IsEmpty()) {
          if (dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), oldPage))
            FCurPageKey = oldPage;
          else
            ShowTips(TYPE_MSG_ERROR, Text(1309), 0x900004E, false);
        }
        LoadCanvas();
      } else {
        ShowTips(TYPE_MSG_ERROR, Text(1311), 0x9000050, false);
      }
    }
  }
  UpdateMenuStates();
  return made;
}

void TfMain::actAlbum_NewExecute() {
  const bool made = AddAlbum();
  WizardsManager();
  // The tip speaks of the album just made: none after a cancel.
  if (made) ShowTips(TYPE_MSG_YOUKNOW, Text(693), 14, true);
}

// ------------------------------------------------------------------ new page

void TfMain::AddPage(bool AInsertMode) {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty()) return;
  FAlbumKeyBeforeInsert = AInsertMode ? CurrentAlbumKey() : -1;
  FPageKeyBeforeInsert = AInsertMode ? CurrentPageKey() : -1;
  const int oldPage = CurrentPageKey();
  int bgColor = PV_DEFAULT_PAGE_COLOR;
  QString bgPicture, bgMode;
  LostAllFocus(true, true);
  const bool hadPages = !dm.ibPage.IsEmpty();
  int insertOrder = 0;
  if (hadPages) {
    SaveCanvas();
    bgColor = dm.ibPageBGCOLOR->AsInteger();
    bgPicture = dm.ibPageBGPICTPATH->AsString();
    bgMode = dm.ibPageBGPICTSTRECH->AsString();
    insertOrder = dm.ibPageORDER->AsInteger();
  }
  const int pageCount = hadPages ? dm.ibPage.RecordCount() : 0;
  QString copied;  // the background file made for the new page
  int newKey = -1;
  bool saved = false;
  try {
    const QList<QPair<int, int>> orders = PageOrders();
    int newOrder = 1;
    if (AInsertMode) {
      for (const auto& o : orders) {
        if (o.second < insertOrder || !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), o.first)) continue;
        dm.ibPage.Edit();
        dm.ibPageORDER->SetAsInteger(o.second + 1);
        dm.ibPage.Post();
      }
      newOrder = insertOrder;
    } else {
      // After the highest order, not the page count: deletions leave gaps,
      // and a count would give a page the order of another.
      for (const auto& o : orders) newOrder = std::max(newOrder, o.second + 1);
    }
    dm.ibPage.Append();
    newKey = dm.ibPagePAGE_KEY->AsInteger();
    dm.ibPageORDER->SetAsInteger(newOrder);
    dm.ibPageNAME->SetAsString(Text(869) + QLatin1Char(' ') + QString::number(pageCount + 1));
    if (hadPages) {
      dm.ibPageBGCOLOR->SetAsInteger(bgColor);
      dm.ibPageBGPICTSTRECH->SetAsString(bgMode);
    }
    if (!delphi::Trim(bgPicture).isEmpty()) {
      const QString name = GetUniqueImageFile();
      if (IsBareFileName(bgPicture) && fu_CopyFile(GetImageFilePath(bgPicture), GetImageFilePath(name), true)) {
        dm.ibPageBGPICTPATH->SetAsString(name);
        copied = name;
      } else {
        dm.ibPageBGPICTPATH->SetAsString(QString());
        dm.ibPageBGPICTSTRECH->SetAsString(QStringLiteral("F"));
      }
    }
    saved = ShowPageProp(this, true, true, true);
  } catch (...) {
    TakeBack();
    if (!copied.isEmpty()) DeleteIfIntegrated(copied);
    throw;
  }
  if (saved) {
    dm.Commit();
    dm.ibPage.Close();
    dm.ibPage.Open();
    dm.ibPage.FetchAll();
    if (dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), newKey))
      LoadCanvas();
    else
      ShowTips(TYPE_MSG_ERROR, Text(1306), 0x900004B, false);
  } else {
    // The window takes the page and the order shift back when cancelled; so
    // does any other way out. The copied background goes with the page.
    if (dm.ibPage.State() != dsBrowse) TakeBack();
    if (!copied.isEmpty()) {
      dm.DeleteThumb(newKey, QStringLiteral("B"));
      DeleteIfIntegrated(copied);
    }
    if (hadPages && !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), oldPage))
      ShowTips(TYPE_MSG_ERROR, Text(1307), 0x900004C, false);
  }
  UpdateMenuStates();
  UpdateHeaders();
}

void TfMain::actPage_AppendExecute() {
  AddPage(false);
  WizardsManager();
}

void TfMain::actPage_InsertExecute() {
  AddPage(true);
  WizardsManager();
}

// ------------------------------------------------------------------ deletion

void TfMain::FlushCurrentImage() {
  TDM& dm = *DM;
  if (dm.ibPicture.IsEmpty()) return;
  FlushTagsByKey(dm.ibPicturePICTTAG_KEY->AsInteger());
  dm.ibPicture.Delete();
}

void TfMain::FlushCurrentPage() {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty() || dm.ibPage.IsEmpty()) return;
  const int pageKey = dm.ibPagePAGE_KEY->AsInteger();
  QStringList pictures, backgrounds;
  const bool allowSave = FAllowSaveCanvas;
  // The surface shows rows that are going: it must not write them back.
  FAllowSaveCanvas = false;
  try {
    DeletePageRows(*this, pictures, backgrounds);
    dm.Commit();
  } catch (...) {
    TakeBack();
    FAllowSaveCanvas = allowSave;
    throw;
  }
  if (FCurPageKey == pageKey) {
    ClearCanvas();
    FCurPageKey = -1;
  }
  // Only once the rows are gone for good: a failed deletion keeps its files.
  DeleteImageFiles(pictures, 720, 0x900002B);
  DeleteImageFiles(backgrounds, 721, 0x900002C);
}

void TfMain::FlushCurrentAlbum() {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty()) return;
  const int albumKey = dm.ibAlbumALBUM_KEY->AsInteger();
  QStringList pictures, backgrounds;
  const bool allowSave = FAllowSaveCanvas;
  FAllowSaveCanvas = false;
  try {
    dm.ibPage.FetchAll();
    while (!dm.ibPage.IsEmpty()) {
      dm.ibPage.First();
      DeletePageRows(*this, pictures, backgrounds);
    }
    dm.ibAlbum.Delete();
    dm.Commit();
  } catch (...) {
    TakeBack();
    FAllowSaveCanvas = allowSave;
    throw;
  }
  if (FCurAlbKey == albumKey) {
    ClearCanvas();
    FCurAlbKey = -1;
    FCurPageKey = -1;
  }
  DeleteImageFiles(pictures, 720, 0x900002B);
  DeleteImageFiles(backgrounds, 721, 0x900002C);
}

namespace {
// dict: 155 156 157 158
// A deletion asked for by the user: menus off meanwhile (back on even when
// it fails), the surface saved, the question, then the work and the wizard.
void RunRemoval(TfMain& m, int ATitle, int AQuestion, const std::function<void()>& AWork) {
  m.DisableMenus();
  try {
    m.SaveCanvas();
    if (Ask(&m, Text(ATitle), Text(AQuestion), amYesNo)) {
      THourglass hourglass;
      AWork();
      if (m.FExplorer) m.FExplorer->SetNodeFocus();
    }
    m.WizardsManager();
  } catch (...) {
    m.EnableMenus();
    throw;
  }
  m.EnableMenus();
}
}  // namespace

void TfMain::actAlbum_RemoveExecute() {
  RunRemoval(*this, 156, 155, [this] {
    FlushCurrentAlbum();
    UpdateMenuStates();
    // Whatever album is current now opens, through its pass code.
    ValidateSecurity();
  });
}

void TfMain::actPage_RemoveExecute() {
  RunRemoval(*this, 158, 157, [this] {
    FlushCurrentPage();
    UpdateMenuStates();
    LoadCanvas();
  });
}

// ------------------------------------------------------------------ navigation

void TfMain::ScrollPage(bool AForward) {
  TDM& dm = *DM;
  LostAllFocus(true, true);
  FAlbLstLck = true;
  UpdateMenuStates();
  THourglass hourglass;
  FScrollingPage = true;
  auto finish = [this, &hourglass] {
    // Navigation comes back also after a failure.
    if (FAlbLstLck) {
      FAlbLstLck = false;
      UpdateMenuStates();
    }
    if (FExplorer) FExplorer->SetNodeFocus();
    FScrollingPage = false;
    hourglass.Restore();
  };
  try {
    // No turn of the event loop here: a PageDown pressed meanwhile would
    // meet these commands off and be lost. It waits in the queue instead and
    // turns the page on from the one loaded now.
    actPage_Previous->setEnabled(false);
    actPage_Next->setEnabled(false);
    SaveCanvas();
    if (AForward) {
      dm.ibPage.Next();
      if (!dm.ibPage.Eof()) LoadCanvas(true);
    } else {
      dm.ibPage.Prior();
      if (!dm.ibPage.Bof()) LoadCanvas(true);
    }
    FAlbLstLck = false;
    UpdateMenuStates();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TfMain::actPage_PreviousExecute() { ScrollPage(false); }

void TfMain::actPage_NextExecute() { ScrollPage(true); }

// ------------------------------------------------------------------ page order

bool TfMain::ChangePagesOrder() {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty()) return false;
  const int albumKey = dm.ibAlbumALBUM_KEY->AsInteger();
  THourglass hourglass;
  TfOrderSelect dlg(this);
  dlg.setWindowTitle(Text(201));
  dlg.lblCaption->setText(Text(202));
  TIBTable pages;
  pages.Name = QStringLiteral("tPageOrder");
  pages.SetDatabase(&dm.PictavoDatabase);
  pages.SetTableName(QStringLiteral("PAGE"));
  if (!dm.ibPage.IndexName().isEmpty())
    pages.SetIndexName(dm.ibPage.IndexName());
  else
    pages.SetIndexFieldNames(dm.ibPage.IndexFieldNames());
  pages.Open();
  pages.FetchAll();
  TField* key = pages.FieldByName(QStringLiteral("PAGE_KEY"));
  TField* album = pages.FieldByName(QStringLiteral("PAGEALBUM_KEY"));
  if (pages.Locate(QStringLiteral("PAGEALBUM_KEY"), albumKey))
    for (; !pages.Eof() && album->AsInteger() == albumKey; pages.Next())
      dlg.AddItem(key->AsInteger(), pages.FieldByName(QStringLiteral("NAME"))->AsString());
  hourglass.Restore();
  seams::Ui().ExecModal(&dlg);
  if (dlg.ResultButton() != 1) return false;
  try {
    // The list is the new order from 0, key by key.
    int order = 0;
    for (const QString& k : dlg.KeyLst()) {
      if (pages.Locate(QStringLiteral("PAGE_KEY"), k.toInt())) {
        pages.Edit();
        pages.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(order);
        pages.Post();
      } else {
        ShowTips(TYPE_MSG_ERROR, Text(200), 0x900000E, false);
      }
      ++order;
    }
    dm.ibPage.Refresh();
    dm.ibPage.First();
    dm.Commit();
  } catch (...) {
    if (pages.State() != dsBrowse) pages.Cancel();
    TakeBack();
    throw;
  }
  if (FExplorer) {
    FExplorer->Refresh();
    FExplorer->SetNodeFocus();
  }
  return true;
}

void TfMain::actAlbum_PageOrderExecute() {
  LostAllFocus(true, true);
  SaveCanvas();
  FAllowSaveCanvas = false;
  bool changed = false;
  try {
    changed = ChangePagesOrder();
  } catch (...) {
    FAllowSaveCanvas = true;
    throw;
  }
  if (changed)
    LoadCanvas();
  else
    FAllowSaveCanvas = true;
}

// ------------------------------------------------------------------ page transfer

void TfMain::actPage_MoveToExecute() { MovePageTo(-1, -1); }

// ------------------------------------------------------------------ dynamic lists

void TfMain::ConnectAlbumCommands() {
  // A double click on the page, the welcome picture or the window's empty
  // area opens the page's properties.
  auto* doubleClick = new TPagePropertiesClick(this);
  for (QWidget* w : std::initializer_list<QWidget*>{ClientArea, imgBackground, imgWelcome}) w->installEventFilter(doubleClick);

  popDynLAlb->setTitle(Text(1520));
  popDynLPage->setTitle(Text(1521));
  popDynLAlb->menuAction()->setObjectName(QStringLiteral("mnuDynLAlb"));
  popDynLPage->menuAction()->setObjectName(QStringLiteral("mnuDynLPage"));
  // Beside the pickers that list the same albums and pages.
  Action(maAlbum)->menu()->insertMenu(Action(maAlbum_Properties), popDynLAlb);
  Action(maPage)->menu()->insertMenu(Action(maPage_Previous), popDynLPage);
  auto guarded = [this](auto AWork) {
    return [this, AWork] {
      try {
        AWork();
      } catch (const std::exception& e) {
        seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      }
    };
  };
  connect(popDynLPage, &QMenu::aboutToShow, this, guarded([this] { popDynLPagePopup(); }));
  connect(popDynLAlb, &QMenu::aboutToShow, this, guarded([this] { popDynLAlbPopup(); }));
  connect(popDynLPage, &QMenu::triggered, this, [this, guarded](QAction* a) {
    if (a->data().isValid()) guarded([this, a] { DynPageClick(a->data().toInt()); })();
  });
  connect(popDynLAlb, &QMenu::triggered, this, [this, guarded](QAction* a) {
    if (a->data().isValid()) guarded([this, a] { DynAlbumClick(a->data().toInt()); })();
  });
}

void TfMain::popDynLPagePopup() {
  TDM& dm = *DM;
  LostAllFocus(true, true);
  popDynLPage->clear();
  QList<QAction*> entries;
  if (!dm.ibAlbum.IsEmpty()) {
    TIBQuery q;
    q.SetDatabase(&dm.PictavoDatabase);
    q.SetSQL(QStringLiteral("SELECT * FROM \"PAGE\" WHERE PAGEALBUM_KEY = ? ORDER BY \"ORDER\""));
    q.Params()[0].SetAsInteger(dm.ibAlbumALBUM_KEY->AsInteger());
    q.Open();
    q.FetchAll();
    int n = 1;
    for (q.First(); !q.Eof(); q.Next(), ++n) {
      QAction* a = popDynLPage->addAction(ListEntry(n, q.FieldByName(QStringLiteral("NAME"))->AsString()));
      a->setData(q.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger());
      entries << a;
    }
    q.Close();
  }
  popDynLPage->addSeparator();
  QString orderCaption = actAlbum_PageOrder->text();
  if (!orderCaption.endsWith(QStringLiteral("..."))) orderCaption += QStringLiteral("...");
  QAction* order = popDynLPage->addAction(actAlbum_PageOrder->icon(), orderCaption);
  connect(order, &QAction::triggered, this, [this] { RunAction(maAlbum_PageOrder); });
  dm.ibPage.FetchAll();
  RefreshXPLook();
  UpdateMenuStates();
  // An entry changes the page as the page picker does, when it may.
  for (QAction* a : entries) a->setEnabled(actPage_ViewList->isEnabled());
  order->setEnabled(actAlbum_PageOrder->isEnabled());
}

void TfMain::popDynLAlbPopup() {
  TDM& dm = *DM;
  dm.ibAlbum.FetchAll();
  LostAllFocus(true, true);
  SaveCanvas();
  popDynLAlb->clear();
  QList<QAction*> entries;
  TIBQuery q;
  q.SetDatabase(&dm.PictavoDatabase);
  q.SetSQL(QStringLiteral("SELECT * FROM ALBUM ORDER BY \"NAME\""));
  q.Open();
  q.FetchAll();
  const QIcon padlock(QPixmap::fromImage(MainImage(68)));
  int n = 1;
  for (q.First(); !q.Eof(); q.Next(), ++n) {
    QAction* a = popDynLAlb->addAction(ListEntry(n, q.FieldByName(QStringLiteral("NAME"))->AsString()));
    a->setData(q.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger());
    if (!q.FieldByName(QStringLiteral("PASSWORD"))->AsString().isEmpty()) a->setIcon(padlock);
    entries << a;
  }
  q.Close();
  RefreshXPLook();
  UpdateMenuStates();
  for (QAction* a : entries) a->setEnabled(actAlbum_ViewList->isEnabled());
}

void TfMain::DynPageClick(int APageKey) {
  // A command of its own: a hand-over waits until it is over.
  const TCommandScope command(*this);
  TDM& dm = *DM;
  LostAllFocus(true, true);
  THourglass hourglass;
  FAlbLstLck = true;
  UpdateMenuStates();
  auto finish = [this, &hourglass] {
    FAlbLstLck = false;
    UpdateMenuStates();
    if (FExplorer) FExplorer->SetNodeFocus();
    hourglass.Restore();
  };
  try {
    SaveCanvas();
    if (dm.ibPage.Locate(QStringLiteral("PAGE_KEY;PAGEALBUM_KEY"), QVariantList{APageKey, CurrentAlbumKey()})) {
      UpdateMenuStates();
      LoadCanvas();
    } else {
      ShowTips(TYPE_MSG_ERROR, Text(153) + kEmptyLine + Text(152), 0x9000017, false);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TfMain::DynAlbumClick(int AAlbumKey) {
  // A command of its own: a hand-over waits until it is over.
  const TCommandScope command(*this);
  TDM& dm = *DM;
  LostAllFocus(true, true);
  THourglass hourglass;
  FAlbLstLck = true;
  const bool wasValid = FPasswordValide;
  FPasswordValide = false;
  UpdateMenuStates();
  auto finish = [this, &hourglass] {
    FAlbLstLck = false;
    UpdateMenuStates();
    if (FExplorer) FExplorer->SetNodeFocus();
    hourglass.Restore();
  };
  try {
    if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), AAlbumKey)) {
      ValidateSecurity();
      ShowTipsReadOnly();
    } else {
      // The album shown stays as it was opened.
      FPasswordValide = wasValid;
      ShowTips(TYPE_MSG_ERROR, Text(153) + kEmptyLine + Text(154), 0x9000018, false);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
