// Every window that writes a date, read as the user reads it, in both
// languages: lists, pickers, the status bar and the date fields write the
// language's short date; the property windows keep their day-month-year with
// dashes; a picture's caption spells the month. One word, "Changed on", for the
// day an album last changed.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include "cpn/FrameList.h"
#include "cpn/MovingImage.h"
#include "cpn/PictProperties.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/grid/DBCtrlGrid_Tesk.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestFrames.h"
#include "wnd/Main.h"
#include "wnd/MainTags.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"

namespace {

// The fixture builds a catalogue with one album, one page and one picture whose dates differ
// (album changed on 14 December, page and picture of 1 May), so each expected text shows which of
// the dates a window picked.
struct DatePlacesTest : ::testing::Test {
  // Holds the fake clock, the scripted dialog answers and the test's paths; declared first, so it
  // is built before and destroyed after dm and frames.
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TShippedFrames> frames;
  // Key of the album made in SetUp; it filters the page picker to that album's pages.
  int album = 0;

  void SetUp() override {
    // The album changes on 14 December; its page and picture are of 1 May.
    env.clock.now = QDateTime(QDate(2026, 12, 14), QTime(21, 29));
    // The machine key names English before the catalogue and the data module are made; the test
    // body switches languages through gQivLang afterwards.
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    // A fatal failure in SetUp keeps the test body from running, so no window is opened without
    // its dictionary.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    frames = std::make_unique<TShippedFrames>(env);
    InstallPictureWindows();
    // The album row is posted before its key is read, and the page and picture appended next set
    // no album key of their own.
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("Winter");
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    album = dm->ibAlbumALBUM_KEY->AsInteger();
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("Snow");
    dm->ibPageORDER->SetAsInteger(1);
    // The page's 1 May is what the page picker, the status bar and the page properties are
    // expected to show, as 01/05/2026 or 01-05-2026.
    dm->ibPagePAGEDATE->SetAsDate(QDate(2026, 5, 1));
    dm->ibPage.Post();
    QDir().mkpath(GetImagesFolder());
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString file = GetImageFilePath("p.jpg");
    // The picture's file lives in the images folder under the bare name stored in PICTPATH below.
    jpegcodec::EncodeFile(img, file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The file's time is put on the same day as the clock (10:00 against 21:29), so a caption
    // drawn from either gives 14 December.
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QFileDevice::FileModificationTime));
    f.close();
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString("p.jpg");
    dm->ibPictureWIDTH->SetAsInteger(300);
    dm->ibPictureHEIGHT->SetAsInteger(225);
    dm->ibPictureDATE->SetAsDate(QDate(2026, 5, 1));
    // With SHOWDATE set, the canvas caption expected below carries the picture's date, "(01 May
    // 2026)".
    dm->ibPictureSHOWDATE->SetAsString("T");
    dm->ibPicture.Post();
    // Committed, so the windows opened later read these rows from the database.
    dm->Commit();
  }
  // Language and picture-properties runner go back to their defaults; frames and dm go in the
  // reverse order of their making.
  void TearDown() override {
    gQivLang.SetLangCode(lcEnglish);
    TMovingImage::SetPictPropertiesRunner(nullptr);
    frames.reset();
    dm.reset();
  }
};

// Each language runs the whole tour: every window's text is gathered in seen first and compared at
// the end, so one run reports every place that differs.
TEST_F(DatePlacesTest, EachWindowWritesItsDateInTheFormOfItsLanguage) {
  struct TPlace {
    const char* place;
    const char* english;
    const char* french;
  };
  // French sets a no-break space before a colon; a count keeps its noun with one.
  const TPlace places[] = {
      {"start-up chooser", "Changed on 14/12/2026, 1\u00A0page", "Modifié le 14/12/2026, 1\u00A0page"},
      {"album picker", "Changed on 14/12/2026, 1\u00A0page", "Modifié le 14/12/2026, 1\u00A0page"},
      {"page picker", "Dated 01/05/2026, 1\u00A0picture", "Datée du 01/05/2026, 1\u00A0image"},
      {"explorer", "Changed on 14/12/2026, 1\u00A0page", "Modifié le 14/12/2026, 1\u00A0page"},
      {"status bar", "Date: 01/05/2026", "Date\u00A0: 01/05/2026"},
      {"album properties", "Changed on 14-12-2026", "Modifié le 14-12-2026"},
      {"page properties", "Date: 01-05-2026", "Date\u00A0: 01-05-2026"},
      {"picture caption", "(01 May 2026)", "(01 mai 2026)"},
      {"picture properties, integration date", "Integration date: 14-12-2026", "Date d'intégration\u00A0: 14-12-2026"},
      {"picture properties, date field", "01/05/2026", "01/05/2026"},
      {"frame preview caption", "description (14 Dec 2026)", "description (14 déc. 2026)"},
  };
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    // Every failure message below carries the language of the pass.
    SCOPED_TRACE(lang == lcEnglish ? "English" : "French");
    gQivLang.SetLangCode(lang);
    // Place name to text read; a place never filled yields an empty QString from value(), so its
    // comparison fails instead of crashing.
    QMap<QString, QString> seen;
    {
      // The three pickers live in this block and are destroyed before the main window is made.
      TfAlbumListOpenApp chooser;
      chooser.show();
      chooser.CtrlGrid->RefreshPanels();
      // RefreshPanels runs first so the panels hold text; value(1) gives an empty string when the
      // first panel has fewer than two texts.
      seen["start-up chooser"] = chooser.CtrlGrid->PanelTexts(0).value(1);
      TfAlbumList picker;
      picker.show();
      picker.CtrlGrid->RefreshPanels();
      seen["album picker"] = picker.CtrlGrid->PanelTexts(0).value(1);
      TfPageList pages;
      // With album key 1 the filter reads PageAlbum_Key = '1', leaving "Snow" as the first panel.
      pages.tTable.SetFilter(QString("PageAlbum_Key = '%1'").arg(album));
      pages.tTable.SetFiltered(true);
      pages.show();
      pages.CtrlGrid->RefreshPanels();
      seen["page picker"] = pages.CtrlGrid->PanelTexts(0).value(1);
    }
    auto w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->show();
    w->SetPageAreas();
    w->LoadCanvas();
    // The status bar and the caption are read only after the pictures stop arriving, or after 30
    // s, which fails the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 30000));
    w->UpdStatusBar();
    seen["status bar"] = w->StatusText();
    // Exactly one picture, so ImgList[0] is the one appended in SetUp.
    ASSERT_EQ(w->ImgList.size(), 1);
    seen["picture caption"] = w->ImgList[0]->lblDesc->text();

    // The explorer section's sort view is set to 0 before the explorer is made, so its first
    // top-level node is read under a known setting.
    TIniFile(env.path("ZazEvi.ini")).WriteInteger(PV_EXPLORER_SECTION, "cboSortView", 0);
    w->CreateExplorer();
    ASSERT_TRUE(w->FExplorer);
    // The tree fills beside the window, late on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->FExplorer->Builded() && w->FExplorer->lstExplore->topLevelItemCount() > 0; }, 30000));
    QTreeWidgetItem* albumNode = w->FExplorer->lstExplore->topLevelItem(0);
    ASSERT_TRUE(albumNode);
    // Called directly, as on a change of selection, so lblData2 holds the album node's text.
    w->FExplorer->lstExploreChanging(albumNode);
    seen["explorer"] = w->FExplorer->lblData2->text();
    w->ReleaseExplorer();

    // Each property window is read and cancelled inside the scripted answer; the picture
    // properties are shown to fill their fields and hidden before mrCancel is returned; any other
    // window gives its own result.
    env.ui.answer = [&](QDialog* d) {
      if (auto* p = qobject_cast<TfAlbumProp*>(d)) {
        seen["album properties"] = p->lblInformation1->text();
        p->btnCancelClick();
      } else if (auto* p = qobject_cast<TfPageProp*>(d)) {
        seen["page properties"] = p->lblInformation1->text();
        p->btnCancelClick();
      } else if (auto* p = qobject_cast<TfPictProperties*>(d)) {
        p->show();
        seen["picture properties, integration date"] = p->lblInformation5->text();
        seen["picture properties, date field"] = p->dpDate->text();
        p->hide();
        return int(mrCancel);
      }
      return d->result();
    };
    w->ShowAlbumProp(false, false);
    w->ShowPageProp(w.get(), false, true, false);
    w->ImgList[0]->SetImgProp();
    // From here on any window asked is answered with mrOk, and the captured seen is no longer
    // written.
    env.ui.answer = [](QDialog*) { return int(mrOk); };

    {
      TfFrameList chooser;
      chooser.show();
      seen["frame preview caption"] = chooser.Preview()->lblDesc->text();
    }
    // The main window goes before the comparison; the next language builds a new one.
    w.reset();

    for (const TPlace& p : places)
      EXPECT_EQ(seen.value(p.place), QString::fromUtf8(lang == lcEnglish ? p.english : p.french)) << p.place;
  }
}

}  // namespace
