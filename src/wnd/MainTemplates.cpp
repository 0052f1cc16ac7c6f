// Pages filled from layout templates: the pictures the add-pictures
// assistant hands over are poured zone by zone onto pages of the templates
// the user checks, new pages being made as the zones run out; and the
// pictures of the current page laid out again along one template.
//
// A filling run writes only through the data module's unlinked page and
// picture tables and commits once at the end, also after a cancel, so the
// pictures placed so far are kept and the page surface is reloaded from them.
#include "wnd/MainTemplates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <memory>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "dm/PictureTags.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/Waiting.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/album/TemplateList.h"
#include "wnd/pictures/Explorer.h"
#include "wnd/pictures/IntegrateMode.h"

int ChooseTemplateIndex(const QList<int>& AZoneCounts, int ARemaining, int ADraw) {
  const int n = int(AZoneCounts.size());
  if (n == 0) return -1;
  if (n == 1) return 0;
  const int drawn = qAbs(ADraw) % n;
  if (AZoneCounts[drawn] <= ARemaining) return drawn;
  for (int i = n - 1; i >= 0; --i)
    if (AZoneCounts[i] == ARemaining) return i;
  for (int i = n - 1; i >= 0; --i)
    if (AZoneCounts[i] <= ARemaining) return i;
  return drawn;
}

namespace {

QString Text(int AKey) { return gQivLang.Text(AKey); }

struct TChosenTemplate {
  int Key = 0;
  int Zones = 0;
};

// The top of the page surface in the coordinates PICTURE rows are stored
// in (those of the window with its tool bars shown).
int StoredCanvasTop(const TfMain* m) { return m->imgBackground->y() + m->GetImageRealTop(); }

QSize DefaultPageSize(const TfMain* m) {
  if (m->FDefaultWidth > 0 || m->FDefaultHeight > 0) return QSize(m->FDefaultWidth, m->FDefaultHeight);
  return m->imgBackground->size();
}

// Makes the template's zones the rows of the zone table, at its first.
// False (after the error) when the template is not in TPL.
bool LoadTemplate(TDM& dm, int AKey) {
  dm.ibTpl.First();
  if (!dm.ibTpl.Locate(QStringLiteral("TPL_KEY"), AKey)) {
    ShowTips(TYPE_MSG_ERROR, Text(969), 0x9000039, false);
    return false;
  }
  TIBTable& z = dm.ibTplEle;
  z.SetFiltered(false);
  z.Refresh();
  z.SetFilter(QStringLiteral("TPLELE_TPL_KEY = ") + QString::number(AKey));
  z.SetFiltered(true);
  z.FetchAll();
  z.First();
  return true;
}

// One filling run.
class TPageFiller {
 public:
  TPageFiller(TfMain* AMain, TDM& ADm, const QList<TChosenTemplate>& ATemplates, TDefaultData* ADefaultData)
      : m(AMain), dm(ADm), FTemplates(ATemplates), FData(ADefaultData) {
    FHasPage = dm.ibPage.Active() && !dm.ibPage.IsEmpty();
    FAlbumKey = dm.ibAlbumALBUM_KEY->AsInteger();
    if (FHasPage) {
      dm.ibPage.FetchAll();
      FPagesBefore = dm.ibPage.RecordCount();
      FCurrentPageKey = dm.ibPagePAGE_KEY->AsInteger();
      FCurrentColor = dm.ibPageBGCOLOR->AsInteger();
      FCurrentPicture = dm.ibPageBGPICTPATH->AsString();
      FCurrentMode = dm.ibPageBGPICTSTRECH->AsString();
      FCurrentDescription = dm.ibPageDESCRIPTION->AsString();
      FCurrentDate = dm.ibPagePAGEDATE->AsDate();
      FCurrentEmpty = dm.ibPicture.IsEmpty() && m->ImgList.isEmpty();
    }
    // New pages go after every page of the album, whatever gaps deletions left.
    TIBQuery q;
    q.SetDatabase(&dm.PictavoDatabase);
    q.SetTransaction(&dm.PictavoTransaction);
    q.SetSQL(QStringLiteral("SELECT MAX(\"ORDER\") FROM \"PAGE\" WHERE PAGEALBUM_KEY = ?"));
    q.Params()[0].SetAsInteger(FAlbumKey);
    q.Open();
    FHighestOrder = q.IsEmpty() ? 0 : q.Fields(0)->AsInteger();
    q.Close();
  }

  int PageKey() const { return FPageKey; }

  // FindTemplate: the template of the next page, its zones loaded.
  void FindTemplate(int ARemaining) {
    QList<int> counts;
    for (const TChosenTemplate& t : FTemplates) counts << t.Zones;
    int draw = 0;
    if (counts.size() > 1) draw = m->TemplateRandom ? m->TemplateRandom(10000) : int(QRandomGenerator::global()->bounded(10000));
    const int index = ChooseTemplateIndex(counts, ARemaining, draw);
    if (index >= 0) LoadTemplate(dm, FTemplates[index].Key);
  }

  // _CreatePage.
  void CreatePage(bool AFirstPage) {
    TIBTable& p = dm.tSchPage;
    if (AFirstPage && FHasPage && FCurrentEmpty && p.Locate(QStringLiteral("PAGE_KEY"), FCurrentPageKey)) {
      p.Edit();
      SetPageDefaultValues();
      p.Post();
      FPageKey = FCurrentPageKey;
      return;
    }
    p.Append();
    // A page never stays without a colour, whatever the background choice.
    dm.tSchPageBGCOLOR->SetAsInteger(PV_DEFAULT_PAGE_COLOR);
    const TBackgroundType b = FData ? FData->BackgroundType : bckNone;
    if (b == bckColor || b == bckImage) {
      SetPageDefaultValues();
    } else if (b == bckActivePage && FHasPage) {
      dm.tSchPageBGCOLOR->SetAsInteger(FCurrentColor);
      if (!FCurrentPicture.isEmpty()) {
        const QString name = GetUniqueImageFile();
        if (IsBareFileName(FCurrentPicture) &&
            fu_CopyFile(GetImageFilePath(FCurrentPicture), GetImageFilePath(name), true)) {
          dm.tSchPageBGPICTPATH->SetAsString(name);
        } else if (fu_LastWriteError() != 0) {
          m->FImportWrites.Show(GetImageFilePath(name), fu_LastWriteError());
        } else {
          ShowTips(TYPE_MSG_ERROR, Text(1010), 0x900003A, false);
        }
      }
    }
    if (FHasPage) {
      dm.tSchPageBGPICTSTRECH->SetAsString(FCurrentMode);
      dm.tSchPageDESCRIPTION->SetAsString(FCurrentDescription);
      if (FCurrentDate.isValid()) dm.tSchPagePAGEDATE->SetAsDate(FCurrentDate);
    } else {
      dm.tSchPagePAGEDATE->SetAsDate(seams::Clock().Now().date());
    }
    ++FNewPages;
    dm.tSchPageORDER->SetAsInteger(FHighestOrder + FNewPages);
    dm.tSchPageNAME->SetAsString(Text(869) + QLatin1Char(' ') + QString::number(FPagesBefore + FNewPages));
    dm.tSchPagePAGEALBUM_KEY->SetAsInteger(FAlbumKey);
    const int key = GenerateKey(QStringLiteral("PAGE"));
    if (key < 0) {
      p.Cancel();
      throw std::runtime_error("no key for a new page");
    }
    dm.tSchPagePAGE_KEY->SetAsInteger(key);
    p.Post();
    FPageKey = key;
  }

  // _SaveImage.
  void SaveImage(TMovingImage* c) {
    TIBTable& t = dm.tSchPicture;
    t.Append();
    const int key = GenerateKey(QStringLiteral("PICTURE"));
    if (key < 0) {
      t.Cancel();
      throw std::runtime_error("no key for a new picture");
    }
    dm.tSchPicturePICT_KEY->SetAsInteger(key);
    dm.tSchPicturePICTPAGE_KEY->SetAsInteger(FPageKey);
    dm.tSchPictureDESCRIPTION->SetAsString(c->InfoDesc());
    dm.tSchPictureBY->SetAsString(c->InfoBy());
    dm.tSchPicturePLACE->SetAsString(c->InfoPlace());
    dm.tSchPictureCOMMENT->SetAsString(c->InfoComment());
    dm.tSchPictureFRAME->SetAsString(c->InfoFrame());
    dm.tSchPicturePICTTAG_KEY->SetAsInteger(c->TagKey());
    const QSize page = DefaultPageSize(m);
    const QSize picture = c->PictureSize();
    bool found = false;
    QRect r = dm.GetImageZone(StoredCanvasTop(m), page.width(), page.height(), picture.width(), picture.height(),
                              false, &found);
    // Without its template the zone is unknown: the page itself serves (the
    // missing template was reported when it was chosen).
    if (!found)
      r = TDM::PlaceImageInZone(QRect(0, StoredCanvasTop(m), page.width(), page.height()), picture.width(),
                                picture.height(), false);
    dm.tSchPictureLEFT->SetAsInteger(r.x());
    dm.tSchPictureTOP->SetAsInteger(r.y());
    dm.tSchPictureWIDTH->SetAsInteger(r.width());
    dm.tSchPictureHEIGHT->SetAsInteger(r.height());
    dm.tSchPictureBORDERCOLOR->SetAsInteger(int(c->BorderColor()));
    dm.tSchPictureDESCCOLOR->SetAsInteger(int(c->DescriptionColor()));
    dm.tSchPictureDROPCOLOR->SetAsInteger(int(c->DetailBgColor()));
    dm.tSchPictureTITLECOLOR->SetAsInteger(int(c->TitleCaptionColor()));
    dm.tSchPictureVALUECOLOR->SetAsInteger(int(c->ValueCaptionColor()));
    dm.tSchPicturePERSOCOLOR->SetAsString(c->PersoColor() ? QStringLiteral("O") : QString());
    if (c->InfoDate() != 0) {
      dm.tSchPictureDATE->SetAsDate(QDate(1899, 12, 30).addDays(delphi::Trunc(c->InfoDate())));
      dm.tSchPictureSHOWDATE->SetAsString(QStringLiteral("T"));
    } else {
      dm.tSchPictureSHOWDATE->SetAsString(QStringLiteral("F"));
    }
    dm.tSchPicturePICTPATH->SetAsString(c->PictureName());
    t.Post();
    try {
      // A file that still waits for its committed row gets its thumbnail
      // when it is first asked for.
      if (IsBareFileName(c->PictureName()) && QFileInfo::exists(GetImageFilePath(c->PictureName())))
        dm.SetThumbnail(key, QStringLiteral("P"), GetImageFilePath(c->PictureName()), 200, 200);
    } catch (const std::exception& e) {
      // Made again the first time it is asked for.
      LogAppend(QString::fromUtf8(e.what()));
    }
  }

  // IsNeedNewTemplate: the next zone, or a new template when they ran out.
  bool NextZone(int ARemaining) {
    dm.ibTplEle.Next();
    if (!dm.ibTplEle.Eof()) return false;
    FindTemplate(ARemaining);
    return true;
  }

 private:
  // SetPageDefaultValues, on the tSchPage row being edited.
  void SetPageDefaultValues() {
    if (!FData) return;
    if (FData->BackgroundType == bckColor) {
      DeleteBackgroundFile();
      dm.tSchPageBGCOLOR->SetAsInteger(FData->Color);
    } else if (FData->BackgroundType == bckImage) {
      DeleteBackgroundFile();
      const QString name = GetUniqueImageFile();
      if (fu_CopyFile(FData->FileName, GetImageFilePath(name), true))
        dm.tSchPageBGPICTPATH->SetAsString(name);
      else if (fu_LastWriteError() != 0)
        m->FImportWrites.Show(GetImageFilePath(name), fu_LastWriteError());
      else
        ShowTips(TYPE_MSG_ERROR, Text(1011), 0x900003B, false);
      dm.tSchPageBGCOLOR->SetAsInteger(PV_DEFAULT_PAGE_COLOR);
    }
  }

  void DeleteBackgroundFile() {
    const QString name = dm.tSchPageBGPICTPATH->AsString();
    if (name.isEmpty()) return;
    if (IsBareFileName(name) && QFileInfo::exists(GetImageFilePath(name))) {
      if (dm.tSchPage.State() == dsEdit) dm.DeleteThumb(dm.tSchPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
      DeleteImageFile(dm, name, dm.tSchPagePAGE_KEY->AsInteger());
    }
    dm.tSchPageBGPICTPATH->SetAsString(QString());
  }

  TfMain* m;
  TDM& dm;
  QList<TChosenTemplate> FTemplates;
  TDefaultData* FData;
  bool FHasPage = false, FCurrentEmpty = false;
  int FAlbumKey = 0, FPagesBefore = 0, FHighestOrder = 0, FNewPages = 0;
  int FCurrentPageKey = -1, FCurrentColor = PV_DEFAULT_PAGE_COLOR;
  QString FCurrentPicture, FCurrentMode, FCurrentDescription;
  QDate FCurrentDate;
  int FPageKey = -1;
};

// The filling appends pages to the current album and pictures to new pages:
// the page table holds that album's pages, the picture table none.
void ReopenSearchTables(TDM& dm) {
  dm.OpenAlbumPages(dm.ibAlbum.IsEmpty() ? -1 : dm.ibAlbumALBUM_KEY->AsInteger());
  dm.OpenPagePictures(-1);
}

}  // namespace

void TfMain::IntegratesByAssistant(const QStringList& AFileList, TDefaultData* ADefaultData) {
  const int count = int(AFileList.size());
  if (count == 0) return;
  QList<TChosenTemplate> chosen;
  {
    TfTemplateList list(this);
    list.SetFilesCount(count);
    list.lblCaption->setText(Text(1255));
    if (seams::Ui().ExecModal(&list) != mrOk || list.TemplatesCount() == 0) return;
    for (int i = 0; i < list.TemplatesCount(); ++i)
      chosen << TChosenTemplate{list.Templates(i)->Key, list.Templates(i)->Occurence};
  }
  SaveCanvas();
  TDM& dm = *DM;
  // Tips wait until the new pages are shown.
  TTipsBatch tips;

  const bool pushed = !QGuiApplication::overrideCursor();
  auto progress = std::make_unique<TfWaiting>(this);
  progress->SetCaptionMessage(Text(884));
  progress->SetCancelButton(Text(1407));
  progress->show();
  // Drawn before the work; the window is modal, so no other input comes in.
  QCoreApplication::processEvents();

  int firstPage = -1;
  // Whatever stops the run, what was placed is committed and shown.
  struct TFinish {
    TfMain* m;
    TDM& dm;
    std::unique_ptr<TfWaiting>& progress;
    bool pushed;
    const QStringList& files;
    int& firstPage;
    ~TFinish() {
      try {
        dm.Commit();
        ReopenSearchTables(dm);
        const int recNo = dm.ibPage.RecNo();
        dm.ibPage.Refresh();
        dm.ibPage.FetchAll();
        if (recNo > 0 && recNo <= dm.ibPage.RecordCount()) dm.ibPage.SetRecNo(recNo);
        dm.ibPicture.Refresh();
        TIniFile(GetSettingsFile())
            .WriteString(QStringLiteral("Config"), QStringLiteral("LoadPictFolder"), fu_GetFilePath(files.first()));
      } catch (const std::exception& e) {
        LogAppend(QString::fromUtf8(e.what()));
      }
      progress.reset();
      if (pushed) QGuiApplication::restoreOverrideCursor();
      try {
        if (firstPage != -1) dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), firstPage);
        m->LoadCanvas();
        if (TfExplorer* e = m->Explorer()) {
          e->Refresh();
          e->SetNodeFocus();
        }
        m->UpdateMenuStates();
      } catch (const std::exception& e) {
        ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(e.what()), 0x9000039, false);
      }
    }
  };

  FImportWrites = TWriteFailureReport();
  try {
    ReopenSearchTables(dm);
    TFinish finish{this, dm, progress, pushed, AFileList, firstPage};
    TPageFiller filler(this, dm, chosen, ADefaultData);
    filler.FindTemplate(count);
    filler.CreatePage(true);
    firstPage = filler.PageKey();
    for (int i = 0; i < count; ++i) {
      if (progress->Canceled() || FImportWrites.Failed()) continue;
      const QString& file = AFileList[i];
      progress->SetTask(file.size() < 76 ? file : QStringLiteral("...") + file.right(71));
      // The picture import's own path, on no page: reduced to the maximum
      // resolution, its tags stored and its captions from the assistant.
      std::unique_ptr<TMovingImage> c(AddImage(file, 0, false, ADefaultData));
      if (!c) continue;
      filler.SaveImage(c.get());
      c.reset();
      if (i < count - 1 && filler.NextZone(count - i - 1)) filler.CreatePage(false);
    }
  } catch (const std::exception& e) {
    ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(e.what()), 0x9000039, false);
  }
}

void TfMain::actPage_ReorganizeImagesExecute() {
  SaveCanvas();
  TDM& dm = *DM;
  dm.ibPicture.FetchAll();
  TfTemplateList list(this);
  list.SetFilesCount(dm.ibPicture.RecordCount());
  list.SetUniqueFilesCount(true);
  list.lblCaption->setText(Text(1256));
  if (seams::Ui().ExecModal(&list) != mrOk) return;
  TTemplateInfo* info = list.Templates(0);
  dm.ibTpl.First();
  if (!info || !dm.ibTpl.Locate(QStringLiteral("TPL_KEY"), info->Key)) {
    ShowTips(TYPE_MSG_ERROR, Text(1254), 0x9000043, false);
    return;
  }
  if (!LoadTemplate(dm, info->Key)) return;
  const QSize page = DefaultPageSize(this);
  for (TMovingImage* c : ImgList) {
    if (dm.ibTplEle.Eof()) break;
    // A picture still being read is placed by its file's own size.
    const QSize picture = PictureSizeOf(c);
    bool found = false;
    const QRect r = dm.GetImageZone(imgBackground->y(), page.width(), page.height(), picture.width(),
                                    picture.height(), false, &found);
    if (!found) break;
    c->SetBounds(r.x(), r.y(), r.width(), r.height());
    c->UpdateGraphic();
    dm.ibTplEle.Next();
  }
}
