// The page surface of the main window: one picture control for each PICTURE
// row of the current page, the selection, the picture clipboard and the
// commands that act on the selected picture.
//
// Every control stays tied to its own row by the picture's key (PictureID):
// saving edits the row of that key, appends a row for a control that has
// none yet and deletes the rows no control holds any more. A picture's key,
// tags, thumbnail and file therefore never pass to another picture when one
// is removed, cut or pasted.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/lan/Typography.h"
#include "lib/picture/PageReadPool.h"
#include "platform/BackgroundWork.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/PageSteps.h"

namespace {

QString Text(int AKey) { return gQivLang.Text(AKey); }

constexpr int kPasteShift = 15;

// One PICTURE row as the surface reads it, taken before any control is built
// so that the events processed while loading cannot move the rows under it.
struct TPictureRow {
  int Key = 0, PageKey = 0, TagKey = 0;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  QString Path, Desc, By, Place, Comment, Frame, PersoColor, ShowDate;
  QDate Date;
  TColor BorderColor = 0, DescColor = 0, DropColor = 0, TitleColor = 0, ValueColor = 0;
};

QList<TPictureRow> ReadPictureRows(TDM& dm) {
  QList<TPictureRow> rows;
  TIBTable& t = dm.ibPicture;
  if (!t.Active()) return rows;
  t.FetchAll();
  const TBookmark mark = t.GetBookmark();
  for (t.First(); !t.Eof(); t.Next()) {
    TPictureRow r;
    r.Key = dm.ibPicturePICT_KEY->AsInteger();
    r.PageKey = dm.ibPicturePICTPAGE_KEY->AsInteger();
    r.TagKey = dm.ibPicturePICTTAG_KEY->AsInteger();
    r.Left = dm.ibPictureLEFT->AsInteger();
    r.Top = dm.ibPictureTOP->AsInteger();
    r.Width = dm.ibPictureWIDTH->AsInteger();
    r.Height = dm.ibPictureHEIGHT->AsInteger();
    r.Path = dm.ibPicturePICTPATH->AsString();
    r.Desc = dm.ibPictureDESCRIPTION->AsString();
    r.By = dm.ibPictureBY->AsString();
    r.Place = dm.ibPicturePLACE->AsString();
    r.Comment = dm.ibPictureCOMMENT->AsString();
    r.Frame = dm.ibPictureFRAME->AsString();
    r.PersoColor = dm.ibPicturePERSOCOLOR->AsString();
    r.ShowDate = dm.ibPictureSHOWDATE->AsString();
    r.Date = dm.ibPictureDATE->AsDate();
    r.BorderColor = TColor(dm.ibPictureBORDERCOLOR->AsInteger());
    r.DescColor = TColor(dm.ibPictureDESCCOLOR->AsInteger());
    r.DropColor = TColor(dm.ibPictureDROPCOLOR->AsInteger());
    r.TitleColor = TColor(dm.ibPictureTITLECOLOR->AsInteger());
    r.ValueColor = TColor(dm.ibPictureVALUECOLOR->AsInteger());
    rows << r;
  }
  if (t.BookmarkValid(mark)) t.GotoBookmark(mark);
  // Older pictures lie under newer ones, whatever order the rows come in.
  std::stable_sort(rows.begin(), rows.end(), [](const TPictureRow& a, const TPictureRow& b) { return a.Key < b.Key; });
  return rows;
}

double DateToDay(const QDate& ADate) {
  return ADate.isValid() ? delphi::DateTimeToDouble(ADate.startOfDay()) : 0;
}

QDate DayToDate(double ADay) { return QDate(1899, 12, 30).addDays(delphi::Trunc(ADay)); }

// The row a control stands for, as it is written back.
TPictureRow RowOfControl(const TMovingImage& c, int APageKey, int ARealTop) {
  TPictureRow r;
  r.Key = c.PictureID();
  r.PageKey = APageKey;
  r.TagKey = c.TagKey();
  r.Left = c.x();
  r.Top = c.y() + ARealTop;
  r.Width = c.width();
  r.Height = c.height();
  r.Path = c.PictureName();
  r.Desc = c.InfoDesc();
  r.By = c.InfoBy();
  r.Place = c.InfoPlace();
  r.Comment = c.InfoComment();
  r.Frame = c.InfoFrame();
  r.PersoColor = c.PersoColor() ? QStringLiteral("O") : QString();
  r.ShowDate = c.InfoDate() != 0 ? QStringLiteral("T") : QStringLiteral("F");
  if (c.InfoDate() != 0) r.Date = DayToDate(c.InfoDate());
  r.BorderColor = c.BorderColor();
  r.DescColor = c.DescriptionColor();
  r.DropColor = c.DetailBgColor();
  r.TitleColor = c.TitleCaptionColor();
  r.ValueColor = c.ValueCaptionColor();
  return r;
}

// Whether writing ANew over AStored would change a field: every field the
// save writes is compared (the date only where it is shown).
bool SameRow(const TPictureRow& AStored, const TPictureRow& ANew) {
  return AStored.PageKey == ANew.PageKey && AStored.TagKey == ANew.TagKey && AStored.Left == ANew.Left &&
         AStored.Top == ANew.Top && AStored.Width == ANew.Width && AStored.Height == ANew.Height &&
         AStored.Path == ANew.Path && AStored.Desc == ANew.Desc && AStored.By == ANew.By &&
         AStored.Place == ANew.Place && AStored.Comment == ANew.Comment && AStored.Frame == ANew.Frame &&
         AStored.PersoColor == ANew.PersoColor && AStored.ShowDate == ANew.ShowDate &&
         (ANew.ShowDate != QLatin1String("T") || AStored.Date == ANew.Date) &&
         AStored.BorderColor == ANew.BorderColor && AStored.DescColor == ANew.DescColor &&
         AStored.DropColor == ANew.DropColor && AStored.TitleColor == ANew.TitleColor &&
         AStored.ValueColor == ANew.ValueColor;
}

bool ReadOnlyAlbum() {
  TDM& dm = *DM;
  return !dm.ibAlbum.IsEmpty() && dm.ibAlbumREADONLY->AsBoolean();
}

// Where a picture stood when the button went down on it: only a picture the
// user moved is brought back into the page area.
constexpr char kPressedAt[] = "pvPressedAt";

// The hourglass, restored on every way out.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ------------------------------------------------------------------ events of the surface

void TfMain::InstallSurfaceEvents() {
  // Moving the pointer over the page takes the focus from every picture.
  ClientArea->setMouseTracking(true);
  imgBackground->setMouseTracking(true);
  ClientArea->installEventFilter(this);
  imgBackground->installEventFilter(this);
  // Escape forgets the picture clipboard (and the cut mark).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("scEscape"));
  connect(escape, &QShortcut::activated, this, [this] {
    try {
      ResetEditEdition();
      actImage_Paste->setEnabled(false);
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });
}

bool TfMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::ZOrderChange || type == QEvent::ParentChange || type == QEvent::Show) &&
      qobject_cast<TMovingImage*>(watched) && static_cast<QWidget*>(watched)->parentWidget() == ClientArea && CoolBar)
    KeepUnderToolBars(static_cast<QWidget*>(watched));
  if (event->type() == QEvent::MouseMove && (watched == ClientArea || watched == imgBackground)) {
    try {
      LostAllFocus(false, false);
    } catch (const std::exception& e) {
      LogAppend(QString::fromUtf8(e.what()));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfMain::KeepUnderToolBars(QWidget* APicture) {
  // The page starts below the tool bars: they stay above its pictures,
  // whichever picture was raised last. A hidden picture is placed when it
  // shows, at its final place.
  if (APicture->isHidden()) return;
  const auto topmost = [this] {
    const QObjectList& children = ClientArea->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
      if ((*it)->isWidgetType()) return static_cast<QWidget*>(*it);
    return static_cast<QWidget*>(nullptr);
  };
  QWidget* top = topmost();
  if (top == CoolBar) return;
  // Putting the picture under the bars redraws the picture's place only;
  // raising the bars would redraw them whole, for every picture of a page.
  if (top == APicture) {
    APicture->stackUnder(CoolBar);
    if (topmost() == CoolBar) return;
  }
  CoolBar->raise();
}

// ------------------------------------------------------------------ load, save, clear

namespace {
// The window's answers to a control's events.
void WireControl(TfMain* m, TMovingImage* c) {
  c->OnMouseUp = [m](TMovingImage* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    m->Image_OnMouseUp(s, b, k, x, y);
  };
  c->OnUpdate = [m](TMovingImage* s) { m->Image_Update(s); };
  c->OnMouseDown = [m](TMovingImage* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    m->Image_OnMouseDown(s, b, k, x, y);
  };
  c->OnAfterMouseMove = [m](TMovingImage* s) { m->Image_OnAfterMouseMove(s); };
  c->OnGetControl = [m](TMovingImage* s) { m->Image_GetControl(s); };
  c->OnLostFocus = [m](TMovingImage* s) { m->Image_LostFocus(s); };
  c->OnToolInfo = [m](TMovingImage* s, QImage& bmp, TGlyphImageType t, QString& hint) {
    m->Image_ToolInfo(s, bmp, t, hint);
  };
  c->OnToolHint = [m](TMovingImage* s, TGlyphImageType t) { m->Image_ToolHint(s, t); };
  c->OnToolAction = [m](TMovingImage* s, TGlyphImageType t) { m->Image_ToolImage(s, t); };
  c->OnChangeImage = [m](TMovingImage* s, const QString& old, bool& canDelete) {
    m->Image_ChangeImage(s, old, canDelete);
  };
  c->SetPopupMenu(m->PopMenuImage);
  c->SetShowHint(true);
  c->installEventFilter(m);
}
}  // namespace

TMovingImage* TfMain::NewPictureControl() {
  auto* c = new TMovingImage(this);
  WireControl(this, c);
  c->setParent(ClientArea);
  c->hide();
  c->SetImagesDir(PV_IMAGES_FOLDER);
  c->SetPath(GetDatabaseFolder());
  return c;
}

// The page's rows still to be made into controls, taken when the load began.
struct TCanvasBuild {
  QList<TPictureRow> Rows;
  bool ReadOnly = false;
  int RealTop = 0;
};

namespace {
// How long the first step of a page built in steps may take, with the
// clearing and the headings before it.
constexpr qint64 kCanvasStepMs = 5;
}  // namespace

void TfMain::LoadCanvas(bool AInSteps) {
  // Nothing here turns the event loop: a key or a drop made meanwhile waits
  // in the queue and is acted on once the page stands, against that page.
  UpdateProgress(0);
  QElapsedTimer spent;
  spent.start();
  if (FDefaultWidth == 0 && FDefaultHeight == 0) {
    FDefaultWidth = imgBackground->width();
    FDefaultHeight = imgBackground->height();
  }
  ClearCanvas();
  TDM& dm = *DM;
  const bool albums = dm.ibAlbum.Active() && !dm.ibAlbum.IsEmpty();
  const bool pages = albums && dm.ibPage.Active() && !dm.ibPage.IsEmpty();
  auto build = std::make_shared<TCanvasBuild>();
  if (pages) build->Rows = ReadPictureRows(dm);
  FCurAlbKey = albums ? dm.ibAlbumALBUM_KEY->AsInteger() : -1;
  FCurPageKey = pages ? dm.ibPagePAGE_KEY->AsInteger() : -1;
  UpdateHeaders();
  DrawBackground(false);

  build->ReadOnly = ReadOnlyAlbum();
  build->RealTop = GetImageRealTop();
  FPageReadCount = int(build->Rows.size());
  if (!FPageReads) FPageReads = std::make_unique<TWorkGroup>(PageReadPool(), this);
  FCanvasBuild = build;
  // The rows do not depend on the controls: the page can be saved at once
  // (saving finishes a page built in steps first).
  FAllowSaveCanvas = true;
  // The first step shares its time with the clearing and the headings.
  Steps().Begin(int(build->Rows.size()), !AInSteps, std::max<qint64>(0, kCanvasStepMs - spent.elapsed()));
}

TPageSteps& TfMain::Steps() {
  if (!FPageSteps)
    FPageSteps = std::make_unique<TPageSteps>(
        nullptr, [this](int ARow) { MakePageControl(ARow); },
        [this] {
          FCanvasBuild.reset();
          for (TMovingImage* c : ImgList) c->SetEnabledShowDetail(true);
          UpdateReadOnly();
        });
  return *FPageSteps;
}

bool TfMain::BuildingCanvas() const { return FCanvasBuild && FPageSteps && FPageSteps->Building(); }

void TfMain::FinishCanvas() {
  if (FPageSteps) FPageSteps->Finish();
}

void TfMain::MakePageControl(int ARow) {
  const std::shared_ptr<TCanvasBuild> build = FCanvasBuild;
  if (!build || ARow >= build->Rows.size()) return;
  {
    struct TUnlock {
      TfMain* m;
      ~TUnlock() { m->FLoadingCanvas = false; }
    } unlock{this};
    FLoadingCanvas = true;
    const TPictureRow& r = build->Rows.at(ARow);
    TMovingImage* c = NewPictureControl();
    ImgList << c;
    if (FCopyImage.Mode == 2 && r.PageKey == FCopyImage.PageKey && r.Key == FCopyImage.PictKey)
      c->SetEditState(esCut);
    c->SetCanBeMoved(!build->ReadOnly);
    c->SetCanBeEdited(!build->ReadOnly);
    c->SetEnabledShowDetail(false);
    c->SetPictureID(r.Key);
    c->StorePictureName(r.Path);
    c->SetPersoColor(r.PersoColor == QLatin1String("O"));
    c->SetBorderColor(r.BorderColor);
    c->SetDescriptionColor(r.DescColor);
    c->SetColor(r.DropColor);
    c->SetTitleCaptionColor(r.TitleColor);
    c->SetValueCaptionColor(r.ValueColor);
    // Its parts only: a page shows with no picture picked.
    c->ActiveControl();
    c->LostControl();
    c->SetBounds(r.Left, r.Top - build->RealTop, r.Width, r.Height);
    c->SetInfoDesc(r.Desc);
    c->SetInfoBy(r.By);
    c->SetInfoPlace(r.Place);
    c->SetInfoComment(r.Comment);
    c->SetTagKey(r.TagKey);
    c->SetInfoFrame(r.Frame);
    c->SetInfoDate(r.ShowDate == QLatin1String("T") ? DateToDay(r.Date) : 0);
    // A row names a file of the images folder; any other name is refused as
    // an unreadable picture.
    const QString file = c->StoredFile();
    if (!file.isEmpty()) {
      // Read in the pool, no larger than the control shows it and already
      // stretched to the box it is drawn in; meanwhile the control draws
      // its place.
      FAwaitingPicture << c;
      c->imgPicture->show();
      const QString onDisc = FileOnDisc(fu_FormatPath(file));
      const bool caption = !r.Desc.isEmpty() || (r.ShowDate == QLatin1String("T") && DateToDay(r.Date) != 0);
      const QSize shown(r.Width, r.Height), box = PictureBoxFor(shown, caption);
      QPointer<TMovingImage> control(c);
      FPageReads->Run<TPictureRead>(
          [onDisc, shown, box](const std::atomic<bool>& AStopped) {
            return AStopped ? TPictureRead() : ReadPictureFile(onDisc, shown, box, &AStopped);
          },
          [this, control](TPictureRead ARead) {
            if (control) PictureArrived(control, ARead);
          });
    } else {
      --FPageReadCount;
      // Told once the step is over: the control stands on its page first.
      const QString text = Typeset(RSC_STR_MOVING_1008 + QStringLiteral(" :")) + QLatin1Char(' ') + r.Path;
      Steps().Tell([text] { ShowTips(TYPE_MSG_ERROR, text, 0x9000013, false); });
    }
    // Under the tool bars at its own place, before it shows (or the window does).
    if (CoolBar) c->stackUnder(CoolBar);
    c->setVisible(!FLockView);
    c->SetCanUpdateGraphic(true);
    c->UpdateGraphic();
    c->HideToolButtons();
  }
}

bool TfMain::AwaitsPicture(const TMovingImage* AControl) const {
  return FAwaitingPicture.contains(const_cast<TMovingImage*>(AControl));
}

QSize TfMain::PictureSizeOf(const TMovingImage* AControl) const {
  if (!AwaitsPicture(AControl)) return AControl->PictureSize();
  const QString file = AControl->StoredFile();
  return file.isEmpty() ? QSize() : QImageReader(FileOnDisc(fu_FormatPath(file))).size();
}

void TfMain::PictureArrived(TMovingImage* c, const TPictureRead& ARead) {
  if (!FAwaitingPicture.removeOne(c)) return;
  {
    // No turn of the event loop while the control changes (a message about
    // an unreadable picture may hold one: it delivers the next pictures).
    struct TDone {
      TfMain* m;
      bool was;
      ~TDone() { m->FLoadingCanvas = was; }
    } done{this, FLoadingCanvas};
    FLoadingCanvas = true;
    // The control keeps the place, size and state the user sees: taking its
    // picture sizes it to the picture, so its bounds are put back after.
    if (c->IsDetailVisible()) c->HideDetailNow();
    const QRect place = c->geometry();
    c->SetCanUpdateGraphic(false);
    const QPointer<TMovingImage> alive(c);
    try {
      c->SetPictPath(c->StoredFile(), ARead);
    } catch (const std::exception& e) {
      LogAppend(QString::fromUtf8(e.what()));
    }
    if (!alive) return;
    c->SetBounds(place.x(), place.y(), place.width(), place.height());
    c->SetCanUpdateGraphic(true);
    c->UpdateGraphic();
  }
  // The pictures still to come: those read and those whose controls are not made yet.
  const int count = FPageReadCount;
  const int left = int(FAwaitingPicture.size()) + (BuildingCanvas() ? FPageSteps->RowsLeft() : 0);
  if (left == 0)
    UpdateProgress(0);
  else if (count > 2)
    UpdateProgress(int(delphi::Trunc(double(count - left) * 100 / count)));
  if (c == ActiveImage) UpdateMenuStates();
}

void TfMain::ClearCanvas() {
  // The rows not made yet and the reads of the page left behind deliver
  // nothing any more.
  if (FPageSteps) FPageSteps->Drop();
  FCanvasBuild.reset();
  if (FPageReads) FPageReads->Drop();
  if (!FAwaitingPicture.isEmpty()) UpdateProgress(0);
  FAwaitingPicture.clear();
  FPageReadCount = 0;
  ActiveImage = nullptr;
  // Hidden at once, deleted a few at each turn of the event loop: deleting
  // a whole page's controls at once held the window up.
  Steps().Retire(ImgList);
  ImgList.clear();
  // The next page is drawn in full even when its background is the same:
  // nothing of this page's controls may stay on it.
  ClientArea->update();
}

bool TfMain::LastLoadCanvasPosition() {
  TDM& dm = *DM;
  if (FCurAlbKey == -1) return false;
  if (dm.ibAlbum.IsEmpty() || dm.ibAlbumALBUM_KEY->AsInteger() != FCurAlbKey) {
    if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), FCurAlbKey)) {
      ShowTips(TYPE_MSG_ERROR, Text(128), 0x900000C, false);
      return false;
    }
  }
  if (FCurPageKey == -1) return false;
  if (dm.ibPage.IsEmpty() || dm.ibPagePAGE_KEY->AsInteger() != FCurPageKey) {
    if (!dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), FCurPageKey)) {
      ShowTips(TYPE_MSG_ERROR, Text(128), 0x900000D, false);
      return false;
    }
  }
  return true;
}

void TfMain::SaveCanvas() {
  // Every row of the page has its control before the rows are written back;
  // from within a step (a message it shows turns the event loop) the page
  // is left as stored, since its rows without controls would be deleted.
  FinishCanvas();
  if (BuildingCanvas()) return;
  LostAllFocus(true, true);
  TDM& dm = *DM;
  if (!dm.ibAlbum.Active() || dm.ibAlbum.IsEmpty() || !dm.ibPage.Active() || dm.ibPage.IsEmpty()) return;
  if (!LastLoadCanvasPosition() || ReadOnlyAlbum() || !FAllowSaveCanvas) return;

  TIBTable& t = dm.ibPicture;
  // The rows of the shown page as stored, by key.
  QMap<int, TPictureRow> stored;
  for (const TPictureRow& r : ReadPictureRows(dm)) stored.insert(r.Key, r);

  const int realTop = GetImageRealTop();
  QSet<int> kept;
  QSet<int> heldTags;
  bool changed = false;
  for (TMovingImage* c : ImgList) {
    const int id = c->PictureID();
    const TPictureRow r = RowOfControl(*c, FCurPageKey, realTop);
    const auto was = stored.constFind(id);
    const bool hasRow = id > 0 && was != stored.cend() && !kept.contains(id);
    // A row as the control shows it is left alone: nothing written, no
    // record version made at every page turn.
    if (hasRow && SameRow(*was, r)) {
      kept.insert(id);
      if (r.TagKey != 0) heldTags.insert(r.TagKey);
      continue;
    }
    changed = true;
    // A row that keeps its picture keeps its thumbnail as it was: checking
    // it, or making it again from the picture, would hold every page turn
    // up on the window's thread (a missing or stale one is made when a list
    // asks for it).
    bool samePicture = false;
    if (hasRow && t.Locate(QStringLiteral("PICT_KEY"), id)) {
      samePicture = was->Path == r.Path;
      t.Edit();
    } else {
      t.Append();
      dm.ibPicturePICTPAGE_KEY->SetAsInteger(FCurPageKey);
    }
    dm.ibPictureLEFT->SetAsInteger(r.Left);
    dm.ibPictureTOP->SetAsInteger(r.Top);
    dm.ibPictureHEIGHT->SetAsInteger(r.Height);
    dm.ibPictureWIDTH->SetAsInteger(r.Width);
    dm.ibPictureDESCRIPTION->SetAsString(r.Desc);
    dm.ibPictureBY->SetAsString(r.By);
    dm.ibPicturePLACE->SetAsString(r.Place);
    dm.ibPictureFRAME->SetAsString(r.Frame);
    dm.ibPictureCOMMENT->SetAsString(r.Comment);
    dm.ibPicturePICTTAG_KEY->SetAsInteger(r.TagKey);
    dm.ibPictureBORDERCOLOR->SetAsInteger(int(r.BorderColor));
    dm.ibPictureDESCCOLOR->SetAsInteger(int(r.DescColor));
    dm.ibPictureDROPCOLOR->SetAsInteger(int(r.DropColor));
    dm.ibPictureTITLECOLOR->SetAsInteger(int(r.TitleColor));
    dm.ibPictureVALUECOLOR->SetAsInteger(int(r.ValueColor));
    dm.ibPicturePERSOCOLOR->SetAsString(r.PersoColor);
    // Stored as a date, whatever the user's date format.
    if (r.ShowDate == QLatin1String("T")) dm.ibPictureDATE->SetAsDate(r.Date);
    dm.ibPictureSHOWDATE->SetAsString(r.ShowDate);
    dm.ibPicturePICTPATH->SetAsString(r.Path);
    if (samePicture && !dm.LockedThumbnail()) {
      dm.LockThumbnail();
      struct TUnlock {
        TDM& dm;
        ~TUnlock() { dm.UnlockThumbnail(); }
      } unlock{dm};
      t.Post();
    } else {
      t.Post();
    }
    c->SetPictureID(dm.ibPicturePICT_KEY->AsInteger());
    kept.insert(c->PictureID());
    if (c->TagKey() != 0) heldTags.insert(c->TagKey());
  }

  // Rows no control holds any more: pictures that left the page.
  QList<int> goneTags;
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    if (kept.contains(it.key())) continue;
    if (!t.Locate(QStringLiteral("PICT_KEY"), it.key())) continue;
    changed = true;
    t.Delete();
    if (it->TagKey != 0 && !heldTags.contains(it->TagKey)) goneTags << it->TagKey;
  }
  for (int key : goneTags) FlushTagsByKey(key);

  if (changed) {
    t.Close();
    t.Open();
    t.FetchAll();
    // The page's row posted again: the explorer's counts and headers follow.
    if (dm.ibPage.State() == dsBrowse) dm.ibPage.Edit();
  }
  if (dm.ibPage.State() == dsEdit || dm.ibPage.State() == dsInsert) dm.ibPage.Post();
  if (dm.ibAlbum.State() == dsEdit || dm.ibAlbum.State() == dsInsert) dm.ibAlbum.Post();
  dm.Commit();
}

// ------------------------------------------------------------------ focus and whole-surface switches

void TfMain::LostAllFocus(bool pEnabledDelay, bool pWithoutDelay) {
  // Closed at once when the caller goes on with the page: waiting for the
  // animation turned the event loop inside the caller's command. A panel
  // still sliding out counts as shown, or the page would be saved with the
  // picture as tall as the panel had grown.
  const bool now = pEnabledDelay || pWithoutDelay;
  for (TMovingImage* c : ImgList) {
    if (c->IsDetailVisible() || (now && c->IsDetailShowing())) {
      if (now)
        c->HideDetailNow();
      else
        c->LostFocus();
    }
    c->HideToolButtons();
  }
}

void TfMain::HideDetailPanels() {
  for (TMovingImage* c : ImgList) {
    c->HideDetailNow();
    c->HideToolButtons();
  }
}

void TfMain::DisableAnimations() {
  for (TMovingImage* c : ImgList) c->SetAnimActivated(false);
}

void TfMain::UpdateReadOnly() {
  const bool editable = !ReadOnlyAlbum();
  for (TMovingImage* c : ImgList) {
    c->SetCanBeMoved(editable);
    c->SetCanBeEdited(editable);
  }
  UpdateMenuStates();
}

void TfMain::DisabledAlbumComponents() {
  for (TMovingImage* c : ImgList) c->setEnabled(false);
  imgBackground->setEnabled(false);
}

void TfMain::EnabledAlbumComponents() {
  for (TMovingImage* c : ImgList) c->setEnabled(true);
  imgBackground->setEnabled(true);
}

// ------------------------------------------------------------------ callbacks of the controls

int TfMain::ActivePictKey() const { return ActiveImage ? ActiveImage->PictureID() : -1; }

void TfMain::Image_GetControl(TMovingImage* Sender) {
  // The controls of a page being made are not picked by anyone: a command on
  // the picture acts on the one the user picks, or on none.
  if (FLoadingCanvas) return;
  ActiveImage = Sender;
  UpdateMenuStates();
  for (TMovingImage* c : ImgList)
    if (c != Sender && c->IsActive()) c->LostControl();
}

void TfMain::Image_LostFocus(TMovingImage* Sender) {
  for (TMovingImage* c : ImgList) {
    if (c == Sender) continue;
    c->LostFocus();
    c->HideToolButtons();
  }
}

void TfMain::Image_OnMouseUp(TMovingImage* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  // A click is no move: a picture stored partly outside the page area (as
  // older catalogues and packages hold them) stays where it is.
  const QVariant pressedAt = Sender->property(kPressedAt);
  const bool moved = !pressedAt.isValid() || Sender->pos() != pressedAt.toPoint();
  Sender->setProperty(kPressedAt, QVariant());
  ClientArea->setUpdatesEnabled(true);
  if (!moved) return;
  int left = Sender->x(), top = Sender->y();
  if (top < REAL_TOP) top = REAL_TOP;
  if (left < REAL_LEFT) left = REAL_LEFT;
  if (top + Sender->height() > REAL_BOTTOM) top = REAL_BOTTOM - Sender->height();
  if (left != Sender->x() || top != Sender->y()) Sender->move(left, top);
}

void TfMain::Image_OnMouseDown(TMovingImage* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  Sender->setProperty(kPressedAt, Sender->pos());
}

void TfMain::Image_Update(TMovingImage*) {
  // Painted at the next turn of the event loop, once the command that
  // changed the picture is over: turning the loop here let a page turn or a
  // hand-over run inside that command.
  ClientArea->setUpdatesEnabled(true);
}

void TfMain::Image_OnAfterMouseMove(TMovingImage*) { imgBackground->update(); }

void TfMain::Image_ChangeImage(TMovingImage*, const QString&, bool& CanDelete) {
  // The row still names the old file until the page is saved: the change
  // command deletes it after that, unless another row names it too.
  CanDelete = false;
}

namespace {
// The command behind a tool button kind (its hot twin included).
std::optional<TMainAction> ToolAction(TGlyphImageType AType) {
  switch (AType) {
    case gimRealSize: return maImage_RealSize;
    case gimRatio: return maImage_RespectRatio;
    case gimZoomIn: return maImage_Inc10;
    case gimZoomOut: return maImage_Dec10;
    case gimImageEditor: return maImage_ModImg;
    case gimImageProperty: return maImage_Properties;
    case gimImagePrint: return maImage_Print;
    default: return std::nullopt;
  }
}
}  // namespace

void TfMain::Image_ToolInfo(TMovingImage*, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint) {
  const int kind = int(GlyphType);
  if (kind >= int(gimImageMail)) return;
  int k = kind;
  if (GlyphType == gimRealSize) k = 2;
  else if (GlyphType == gimHotRealSize) k = 3;
  else if (GlyphType == gimRatio) k = 0;
  else if (GlyphType == gimHotRatio) k = 1;
  if (k >= 0 && k < imgImageTools.size()) Bitmap = imgImageTools[k];
  if (const auto a = ToolAction(GlyphType)) Hint = Action(*a)->toolTip();
}

void TfMain::Image_ToolHint(TMovingImage*, TGlyphImageType ActionType) {
  if (const auto a = ToolAction(ActionType)) StatusInfo->setText(Action(*a)->toolTip());
}

void TfMain::Image_ToolImage(TMovingImage* Sender, TGlyphImageType ActionType) {
  const auto a = ToolAction(ActionType);
  if (!a) return;
  Image_GetControl(Sender);
  if (*a == maImage_Properties || *a == maImage_Print) LostAllFocus(false, false);
  RunAction(*a);
}

// ------------------------------------------------------------------ picture commands

int TfMain::ZoomPercent(TMainAction AId) {
  switch (AId) {
    case maImage_Inc10: return 110;
    case maImage_Inc25: return 125;
    case maImage_Inc40: return 140;
    case maImage_Inc50: return 150;
    case maImage_Inc60: return 160;
    case maImage_Inc75: return 175;
    case maImage_Inc90: return 190;
    case maImage_Dec10: return 90;
    case maImage_Dec25: return 75;
    case maImage_Dec40: return 60;
    case maImage_Dec50: return 50;
    case maImage_Dec60: return 40;
    case maImage_Dec75: return 25;
    case maImage_Dec90: return 10;
    default: return 0;
  }
}

void TfMain::ZoomActiveImage(int APercent) {
  if (!ActiveImage || APercent <= 0) return;
  ActiveImage->SetZoom(APercent);
  ActiveImage->update();
}

void TfMain::actImage_Inc10Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc10)); }
void TfMain::actImage_Inc25Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc25)); }
void TfMain::actImage_Inc40Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc40)); }
void TfMain::actImage_Inc50Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc50)); }
void TfMain::actImage_Inc60Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc60)); }
void TfMain::actImage_Inc75Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc75)); }
void TfMain::actImage_Inc90Execute() { ZoomActiveImage(ZoomPercent(maImage_Inc90)); }
void TfMain::actImage_Dec10Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec10)); }
void TfMain::actImage_Dec25Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec25)); }
void TfMain::actImage_Dec40Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec40)); }
void TfMain::actImage_Dec50Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec50)); }
void TfMain::actImage_Dec60Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec60)); }
void TfMain::actImage_Dec75Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec75)); }
void TfMain::actImage_Dec90Execute() { ZoomActiveImage(ZoomPercent(maImage_Dec90)); }

void TfMain::actImage_RealSizeExecute() {
  if (!ActiveImage) return;
  ActiveImage->SetRealSize();
  ActiveImage->update();
}

void TfMain::actImage_RespectRatioExecute() {
  if (ActiveImage) ActiveImage->RespectRatio();
}

void TfMain::actImage_PropertiesExecute() {
  if (!ActiveImage) return;
  SaveCanvas();
  ActiveImage->SetImgProp();
}

void TfMain::actImage_RemoveExecute() {
  TMovingImage* c = ActiveImage;
  if (!c) return;
  ClientArea->setUpdatesEnabled(true);
  // No detail panel slides out under the question.
  HideDetailPanels();
  if (!Ask(this, Text(163), Text(162), amYesNo)) return;
  const int key = c->PictureID();
  const QString name = c->PictureName();
  ImgList.removeAll(c);
  delete c;
  ActiveImage = nullptr;
  SaveCanvas();
  // The file goes only once its row is gone, so a page that could not be
  // saved never names a deleted file.
  TDM& dm = *DM;
  const bool rowGone = key <= 0 || !dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), key);
  if (rowGone && !name.isEmpty() && !DeleteImageFile(dm, name))
    ShowTips(TYPE_MSG_ERROR, Text(717) + QStringLiteral("\r\n") + GetImageFilePath(name), 0x9000028, false);
  UpdateMenuStates();
  WizardsManager();
}

void TfMain::actImage_ModImgExecute() {
  TMovingImage* c = ActiveImage;
  if (!c) return;
  const QString file = c->StoredFile();
  if (file.isEmpty() || !QFileInfo::exists(file)) {
    ShowTips(TYPE_MSG_ERROR,
             Typeset(Text(226) + QStringLiteral(" :")) + QStringLiteral("\r\n\r\n") + Text(227) + QLatin1Char(' ') +
                 GetImagesFolder().toUpper() + QStringLiteral("\r\n") + Text(228) + QLatin1Char(' ') +
                 c->PictureName().toUpper(),
             0x9000014, false);
    return;
  }
  {
    TWaitCursor wait;
    LostAllFocus(true, true);
  }
  // The editor is modal over this window, which stays enabled: a disabled
  // owner would disable the editor with it. The editor refreshes the
  // picture's thumbnail when it saved.
  bool respectRatio = false;
  if (!OpenPictureEditor(c->PictureName(), c->PictureID(), &respectRatio)) return;
  c->ReloadPicture();
  if (respectRatio) {
    if (c->width() < c->PictureSize().width() && c->height() < c->PictureSize().height())
      c->RespectRatio();
    else
      c->SetRealSize();
  }
}

// ------------------------------------------------------------------ picture clipboard

void TfMain::CopyPicture() {
  TMovingImage* c = ActiveImage;
  if (!c) return;
  // The panel closes first, so the copy has the picture's own height.
  c->HideDetailNow();
  delete FCopyImage.MovingImage;
  FCopyImage.MovingImage = nullptr;
  TMovingImage* copy = nullptr;
  if (!c->MakeCopy(copy) || !copy) {
    FCopyImage = TCopyPict();
    UpdateMenuStates();
    return;
  }
  copy->hide();
  FCopyImage.MovingImage = copy;
  FCopyImage.PageKey = FCurPageKey;
  FCopyImage.PictKey = c->PictureID();
  FCopyImage.FileName = c->PictureName();
  FCopyImage.Mode = 1;
  // A copy replaces an earlier cut.
  for (TMovingImage* o : ImgList) o->SetEditState(esBrowse);
}

void TfMain::actImage_CopyExecute() {
  CopyPicture();
  if (FCopyImage.Mode != 1) return;
  ShowTips(TYPE_MSG_YOUKNOW, Text(1132), 18, true);
  UpdateMenuStates();
}

void TfMain::CutPicture() {
  TMovingImage* c = ActiveImage;
  CopyPicture();
  if (!c || FCopyImage.Mode != 1) return;
  for (TMovingImage* o : ImgList) o->SetEditState(o == c ? esCut : esBrowse);
  FCopyImage.FileName = FCopyImage.MovingImage->PictureName();
  FCopyImage.Mode = 2;
}

void TfMain::actImage_CutExecute() {
  CutPicture();
  if (FCopyImage.Mode != 2) return;
  ShowTips(TYPE_MSG_YOUKNOW, Text(1131), 17, true);
  UpdateMenuStates();
}

void TfMain::ResetEditEdition() {
  // A pasted control belongs to the surface now; one never pasted goes.
  if (FCopyImage.MovingImage && !ImgList.contains(FCopyImage.MovingImage)) delete FCopyImage.MovingImage;
  FCopyImage.MovingImage = nullptr;
  FCopyImage.Mode = 0;
  FCopyImage.PageKey = -1;
  FCopyImage.PictKey = -1;
  FCopyImage.FileName.clear();
  for (TMovingImage* c : ImgList) c->SetEditState(esBrowse);
}

void TfMain::PastePicture() {
  TDM& dm = *DM;
  TMovingImage* held = FCopyImage.MovingImage;
  if (!held || FCopyImage.Mode == 0) return;
  const bool samePage = FCurPageKey == FCopyImage.PageKey;
  if (samePage && FCopyImage.Mode == 2) {
    ShowTips(TYPE_MSG_SORRY, Text(145) + QStringLiteral("\r\n\r\n") + Text(144), 0x800000B, false);
    return;
  }
  struct TFinally {
    TfMain* m;
    ~TFinally() {
      try {
        m->ResetEditEdition();
        DM->Commit();
        m->LoadCanvas();
      } catch (const std::exception& e) {
        LogAppend(QString::fromUtf8(e.what()));
      }
    }
  } finally{this};

  const QString sourceName = held->PictureName();
  const QString newName = GetUniqueImageFile();
  const bool copied =
      IsBareFileName(sourceName) && fu_CopyFile(GetImageFilePath(sourceName), GetImageFilePath(newName), true);
  if (!copied) {
    ShowTips(TYPE_MSG_ERROR, Text(219), 0x9000010, false);
    return;
  }
  // The copy is whole once fu_CopyFile returns: nothing to wait for (a wait
  // turned the event loop inside the paste).
  const QRect bounds = held->geometry();
  if (!held->SetPictureName(newName)) {
    QFile::remove(GetImageFilePath(newName));
    return;
  }
  // The copy has tags of its own, so removing one picture keeps the other's.
  held->SetTagKey(DupplicateImageTags(held->TagKey()));
  held->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
  if (samePage) held->move(held->x() + kPasteShift, held->y() + kPasteShift);
  WireControl(this, held);
  held->setParent(ClientArea);
  held->SetEditState(esBrowse);
  ImgList << held;
  held->setVisible(!FLockView);
  held->SetCanUpdateGraphic(true);
  held->ActiveControl();
  held->UpdateGraphic();
  SaveCanvas();
  const bool placed = held->PictureID() > 0;
  if (!placed) return;

  // A cut ends once its copy is placed: the original row, its tags,
  // thumbnail and file go, found by the cut picture's own key.
  if (FCopyImage.Mode != 2) return;
  try {
    TIBTable& t = dm.tSchPicture;
    dm.OpenPagePictures(dm.PicturePageKey(FCopyImage.PictKey));
    if (t.Locate(QStringLiteral("PICT_KEY"), FCopyImage.PictKey)) {
      const QString cutName = dm.tSchPicturePICTPATH->AsString();
      FlushTagsByKey(dm.tSchPicturePICTTAG_KEY->AsInteger());
      dm.DeleteThumb(FCopyImage.PictKey, QStringLiteral("P"));
      t.Delete();
      t.Refresh();
      dm.Commit();
      if (!DeleteImageFile(dm, cutName))
        ShowTips(TYPE_MSG_ERROR, Text(722) + QStringLiteral("\r\n") + GetImageFilePath(cutName), 0x900002D, false);
    }
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
}

void TfMain::actImage_PasteExecute() { PastePicture(); }
