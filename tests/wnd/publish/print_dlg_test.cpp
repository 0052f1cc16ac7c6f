// The print settings window and the print preview on a real catalogue: the
// options of a first run and their memory per kind, the user-sized sheet and
// its margin check, printing into a PDF file, the preview's zoom, and the
// main window's print commands.
#include <gtest/gtest.h>

#include <QScreen>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/CoolBar.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/publish/PrintDlg.h"
#include "wnd/publish/PrintPreview.h"

namespace {

// Fixture that builds a catalogue with one album, one page ('Beach') and one picture (key 11, file
// sea.jpg), loads the English dictionary, and writes a real 200 x 150 red JPEG so the print code
// has a readable file behind the picture's row.
class PrintDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    // The picture's row carries both a description and a place: the picture test expects 'Sea' in
    // the report title and 'Honfleur' among the report's captions.
    RunTestSql(gDatabasePath,
               {"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Summer')",
                "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (1, 1, 1, 'Beach', 65535)",
                "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", \"WIDTH\", \"HEIGHT\", "
                "DESCRIPTION, PLACE) VALUES (11, 1, 'sea.jpg', 100, 100, 200, 150, 'Sea', 'Honfleur')"});
    // The data module is made only after the rows are written; TearDown destroys it before the
    // environment member goes.
    dm = std::make_unique<TDM>();
    // A fatal failure in SetUp skips the test body, which matters because every expected caption
    // below is compared with gQivLang.Text.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    // The size matches the row's WIDTH and HEIGHT of 200 x 150.
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(Qt::red);
    jpegcodec::EncodeFile(img, GetImageFilePath("sea.jpg"));
    // The tip history starts empty in each test, so the frame option's tip in the preview test is
    // still new when it is ticked.
    gHistoryTips.clear();
  }
  void TearDown() override { dm.reset(); }
  // Shown as the main window shows it: options loaded when it appears.
  std::unique_ptr<TfPrintDlg> Open(TPrintType AObject) {
    auto d = std::make_unique<TfPrintDlg>();
    d->SetPrintObject(AObject);
    // Key 11 is the only picture row in the catalogue.
    d->SetPictureID(11);
    d->show();
    // Processing events lets the show handling run, so the stored options are loaded before the
    // test reads any widget.
    QApplication::processEvents();
    return d;
  }
  // The PDF entry is always the printer list's last item, so with no printers installed it is
  // index 0.
  int PdfEntry(const TfPrintDlg& d) const { return d.cboPrinter->count() - 1; }
  // Class names of every window the test environment recorded as shown, in order; used to check
  // which window appeared and to print them in a failure message.
  QStringList ShownClasses() const {
    QStringList out;
    for (const auto& s : env.ui.shown) out << s.className;
    return out;
  }
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  // Holds the PDF files the tests ask for; removed with the fixture.
  QTemporaryDir out;
};

}  // namespace

TEST_F(PrintDlgTest, AFirstRunPrintsInLandscapeOnLetter) {
  auto d = Open(poPage);
  EXPECT_EQ(d->windowTitle(), gQivLang.Text(1166));
  EXPECT_TRUE(d->grpPage->isVisibleTo(d.get()));
  EXPECT_FALSE(d->grpImage->isVisibleTo(d.get()));
  // Nineteen rows, the same count the PaperSizes test checks on the table itself.
  EXPECT_EQ(d->cboPaperSize->count(), 19);
  EXPECT_EQ(d->cboPaperSize->currentIndex(), PV_DEFAULT_PAPER);
  EXPECT_EQ(d->cboOrientation->currentIndex(), 1);
  EXPECT_EQ(d->cboOrientation->currentText(), gQivLang.Text(1154));
  EXPECT_TRUE(d->imgLandscape->isVisibleTo(d.get()));
  EXPECT_FALSE(d->imgPortrait->isVisibleTo(d.get()));
  EXPECT_TRUE(d->radPrint->isChecked());
  EXPECT_FALSE(d->radPreview->isChecked());
  EXPECT_EQ(d->spinCopies->value(), 1);
  EXPECT_TRUE(d->chkFrame->isChecked());
  EXPECT_TRUE(d->chkDesc->isChecked());
  EXPECT_FALSE(d->chkBackground->isChecked());
  EXPECT_FALSE(d->chkStretch->isEnabled()) << "stretching waits for the background";
  EXPECT_EQ(d->cboPrinter->itemText(PdfEntry(*d)), gQivLang.Text(1177));
  // The printers of the machine running the test vary, so the PDF entry is only expected as the
  // choice when there are none.
  if (d->Printers().isEmpty()) {
    EXPECT_EQ(d->cboPrinter->currentIndex(), PdfEntry(*d));
  }
  EXPECT_FALSE(d->edPageLength->isVisibleTo(d.get()));
  const TQRPageSetup letter = d->PageSetup();
  EXPECT_DOUBLE_EQ(letter.Length, 11.18) << "the table's letter row, not 11 x 8.5";
  EXPECT_DOUBLE_EQ(letter.Width, 8.64);

  // Clicking the picture turns the sheet; the user size shows for its row only.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(d->imgLandscape, &press);
  EXPECT_EQ(d->cboOrientation->currentIndex(), 0);
  EXPECT_TRUE(d->imgPortrait->isVisibleTo(d.get()));
  // Only the custom row shows the length, width and margin edits.
  d->cboPaperSize->setCurrentIndex(PV_CUSTOM_PAPER);
  for (QWidget* w : std::initializer_list<QWidget*>{d->edPageLength, d->edPageWidth, d->edPageMargins,
                                                     d->lblPageLength, d->lblInchMargins})
    EXPECT_TRUE(w->isVisibleTo(d.get())) << w->objectName().toStdString();
  // The orientation is now upright (index 0), so the default custom sheet comes back as 8.5 wide
  // and 11 long.
  const TQRPageSetup sheet = d->PageSetup();
  EXPECT_DOUBLE_EQ(sheet.Width, 8.5) << "the defaults make an upright letter sheet";
  EXPECT_DOUBLE_EQ(sheet.Length, 11);
  EXPECT_DOUBLE_EQ(sheet.TopMargin, 0.4);
  // Stretching is enabled once the background is ticked.
  d->chkBackground->setChecked(true);
  EXPECT_TRUE(d->chkStretch->isEnabled());
}

TEST_F(PrintDlgTest, AMarginTooLargeForTheSheetIsCorrected) {
  auto d = Open(poPage);
  d->cboPaperSize->setCurrentIndex(PV_CUSTOM_PAPER);
  d->edPageLength->setText("5");
  d->edPageWidth->setText("5");
  d->edPageMargins->setText("3");
  // Called directly, as leaving the margin edit would. On a 5 x 5 sheet, keeping one inch
  // printable allows (5 - 1) / 2 = 2, so the 3 is replaced by 2 and one message tells it.
  d->edPageMarginsExit();
  EXPECT_EQ(d->edPageMargins->text(), "2");
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(env.ui.shown[0].title.endsWith("9000042"));
  const QString text = env.ui.shown[0].texts.join(" ");
  // The message text holds both the margin typed (3) and the one kept (2).
  EXPECT_TRUE(text.contains(" 3 ") && text.contains(" 2")) << text.toStdString();

  // A changed size corrects the margin without a word.
  d->edPageLength->setText("2");
  d->edPageMargins->setText("0.8");
  // With a length of 2 the allowed margin is (2 - 1) / 2 = 0.5; it is written back through
  // QivFloatToText so the decimal separator matches the one the edit shows.
  d->edPageSizeExit();
  EXPECT_EQ(d->edPageMargins->text(), QivFloatToText(0.5));
  EXPECT_EQ(env.ui.shown.size(), 1);
}

// Closed with the focus in a margin too large for the sheet: the margin check
// belongs to the open window, the window that goes says nothing.
TEST_F(PrintDlgTest, AWindowClosedWithTheFocusInAWrongMarginSaysNothing) {
  auto d = Open(poPage);
  // Focus only lands in an active window, so the window is activated and awaited before setFocus.
  QApplication::setActiveWindow(d.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  d->cboPaperSize->setCurrentIndex(PV_CUSTOM_PAPER);
  d->edPageLength->setText("5");
  d->edPageWidth->setText("5");
  d->edPageMargins->setFocus();
  ASSERT_TRUE(d->edPageMargins->hasFocus());
  // Setting the text does not leave the edit, so no margin check has run yet.
  d->edPageMargins->setText("3");
  // Destroying the window with the focus in the wrong margin must not trigger the check's message.
  d.reset();
  EXPECT_TRUE(env.ui.shown.isEmpty()) << ShownClasses().join(' ').toStdString();
}

TEST_F(PrintDlgTest, ThePictureOptionsAreRememberedAndPrintIntoAPdfFile) {
  {
    auto d = Open(poPicture);
    EXPECT_TRUE(d->grpImage->isVisibleTo(d.get()));
    EXPECT_FALSE(d->chkImgData->isChecked());
    EXPECT_FALSE(d->chkImgPlace->isEnabled());
    // Ticking the data option enables the place option, which the line above shows disabled.
    d->chkImgData->setChecked(true);
    d->chkImgPlace->setChecked(true);
    d->chkImgMaxSize->setChecked(true);
    // Row 9 of the table, 11.88 x 8.40 inches in the PaperSizes test.
    d->cboPaperSize->setCurrentIndex(9);
    d->cboOrientation->setCurrentIndex(0);
    d->spinCopies->setValue(2);
    d->cboPrinter->setCurrentIndex(PdfEntry(*d));
    const QString pdf = out.filePath("harbour");
    // The queued answer is the name given to the save-file question; it has no extension, and the
    // check below expects .pdf added.
    env.ui.fileAnswers << pdf;
    d->btnOkClick();
    EXPECT_EQ(d->result(), int(mrOk));
    ASSERT_TRUE(QFile::exists(pdf + ".pdf")) << "the PDF file carries its extension";
    // The report title is a caption text followed by the picture's description in brackets.
    EXPECT_EQ(gReportTitle, gQivLang.Text(1215) + " [Sea]");
    EXPECT_EQ(gPaperSize, gQivLang.Text(1200));
    EXPECT_EQ(gOrientation, gQivLang.Text(1153));
    EXPECT_EQ(gPrinterName, gQivLang.Text(1177));
    EXPECT_EQ(d->Report().Copies, 2);
    bool place = false;
    // The place is printed because both the data and place options were ticked.
    for (const TQRItem& i : d->Report().Items) place = place || i.Caption == "Honfleur";
    EXPECT_TRUE(place);
  }
  // Read after the window is gone: the picture's options are stored under their own section.
  const TIniFile ini(GetSettingsFile());
  EXPECT_EQ(ini.ReadInteger(PV_PICTUREPRINT_SECTION, "cboPaperSize", -1), 9);
  EXPECT_FALSE(ini.SectionExists(PV_PAGEPRINT_SECTION)) << "each kind keeps its own options";
  {
    auto d = Open(poPicture);
    EXPECT_EQ(d->cboPaperSize->currentIndex(), 9);
    EXPECT_EQ(d->cboOrientation->currentIndex(), 0);
    EXPECT_EQ(d->spinCopies->value(), 2);
    EXPECT_TRUE(d->chkImgData->isChecked());
    EXPECT_TRUE(d->chkImgPlace->isChecked());
    // The place option is enabled again because the stored data option is ticked.
    EXPECT_TRUE(d->chkImgPlace->isEnabled());
    EXPECT_TRUE(d->chkImgMaxSize->isChecked());
  }
  // "Show data" with none of its four options loads unticked.
  TIniFile w(GetSettingsFile());
  w.WriteBool(PV_PICTUREPRINT_SECTION, "chkImgPlace", false);
  // A margin written with a comma, as a locale using it would store it.
  w.WriteString(PV_PICTUREPRINT_SECTION, "edPageMargins", "0,7");
  auto d = Open(poPicture);
  EXPECT_FALSE(d->chkImgData->isChecked());
  EXPECT_DOUBLE_EQ(d->edPageMargins->Value(), 0.7) << "a comma is read as the decimal separator";
}

TEST_F(PrintDlgTest, ThePageGoesToThePreviewAndAFrameOptionTellsItsTip) {
  auto d = Open(poPage);
  EXPECT_TRUE(env.ui.shown.isEmpty()) << "loading the options tells nothing";
  // Unticking and ticking again shows the frame tip (TfKnowMsg) once; loading the options at Open
  // showed nothing.
  d->chkFrame->setChecked(false);
  d->chkFrame->setChecked(true);
  ASSERT_EQ(ShownClasses(), QStringList{"TfKnowMsg"});
  // The picture's frame option sits in the picture group, hidden when a page is printed, and
  // ticking it shows no tip.
  d->chkImgFrame->setChecked(true);
  EXPECT_EQ(env.ui.shown.size(), 1) << "the picture's frame option is not this window's";

  d->radPreview->setChecked(true);
  // The height subtracted from the pictures' tops in the page layout; the main window passes its
  // cool bar's height, as the last test shows.
  d->SetSubHeight(51);
  QString details, caption;
  bool maximised = false;
  // Modal windows are answered by this callback: the preview is shown without blocking so its
  // state can be read, then answered with mrOk.
  env.ui.answer = [&](QDialog* dlg) {
    if (auto* p = qobject_cast<TfPrintPreview*>(dlg)) {
      p->show();
      QApplication::processEvents();
      // Maximised as shown: it fills the screen's free area, and its size is
      // not fixed (a window manager keeps a fixed window at its size).
      const QSize area = p->screen()->availableGeometry().size();
      maximised = p->isMaximized() && p->frameGeometry().width() >= area.width() - 1 &&
                  p->frameGeometry().height() >= area.height() - 1 && p->minimumSize() != p->maximumSize();
      details = p->lblDetails->text();
      caption = p->windowTitle();
    }
    return int(mrOk);
  };
  d->btnOkClick();
  EXPECT_EQ(ShownClasses().last(), "TfPrintPreview");
  EXPECT_EQ(caption, gQivLang.Text(1214) + " [Beach]");
  EXPECT_TRUE(maximised);
  // The details line joins the printer, the first-run paper row's caption (1175, the default row's
  // caption in the table) and the first-run orientation text (1154).
  EXPECT_EQ(details, gQivLang.Text(1213) + " " + d->cboPrinter->currentText() + ", " + gQivLang.Text(1216) + " " +
                         gQivLang.Text(1175) + ", " + gQivLang.Text(1217) + " " + gQivLang.Text(1154));
  EXPECT_EQ(d->result(), int(mrOk));
  // Choosing the preview is remembered in the page section.
  EXPECT_TRUE(TIniFile(GetSettingsFile()).ReadBool(PV_PAGEPRINT_SECTION, "radPreview", false));
}

TEST_F(PrintDlgTest, AnUnreadablePictureLeavesTheWindowOpen) {
  // The row still names sea.jpg, but the file is gone.
  QFile::remove(GetImageFilePath("sea.jpg"));
  auto d = Open(poPage);
  d->cboPrinter->setCurrentIndex(PdfEntry(*d));
  env.ui.fileAnswers << out.filePath("never.pdf");
  // Clicked through the button, so the click signal path is the one tested.
  d->btnOk->click();
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(env.ui.messages[0].contains("sea.jpg"));
  // After the failure the window stays open with its button enabled, no override cursor left, no
  // PDF written and no options saved.
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->btnOk->isEnabled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(QFile::exists(out.filePath("never.pdf")));
  EXPECT_FALSE(TIniFile(GetSettingsFile()).SectionExists(PV_PAGEPRINT_SECTION));
}

TEST_F(PrintDlgTest, ThePreviewFitsTheFirstPageAndZoomsWithinLimits) {
  // A 2 x 3 inch sheet; Prepare runs before the preview shows the report.
  TqPrintReport small;
  small.Page.Width = 2;
  small.Page.Length = 3;
  small.Prepare();
  {
    TfPrintPreview p(nullptr, &small);
    p.resize(1000, 800);
    p.show();
    QApplication::processEvents();
    EXPECT_EQ(p.QRPreview->Zoom(), 100) << "a small sheet is not enlarged";
    EXPECT_EQ(p.StatusZoom->text(), gQivLang.Text(1232) + " 100%");
    EXPECT_FALSE(p.PleaseInit());
  }
  TqPrintReport large;
  large.Page.Width = 14;
  large.Page.Length = 20;
  large.Prepare();
  // A 14 x 20 inch sheet cannot fit 1000 x 800 at 100%, so the preview starts at its fitting zoom.
  TfPrintPreview p(nullptr, &large);
  p.resize(1000, 800);
  p.show();
  QApplication::processEvents();
  const int fit = p.QRPreview->Zoom();
  EXPECT_LT(fit, 100);
  EXPECT_EQ(fit, p.QRPreview->FitZoom());
  // From 15 one step out lands on 5; from 5 it stays.
  p.QRPreview->SetZoom(15);
  p.actZoomOutExecute();
  EXPECT_EQ(p.QRPreview->Zoom(), 5);
  p.actZoomOutExecute();
  EXPECT_EQ(p.QRPreview->Zoom(), 5) << "at 10 or less zooming out stops";
  // From 495 one step in would pass the cap and is held at it; the status shows 500%.
  p.QRPreview->SetZoom(495);
  p.actZoomInExecute();
  EXPECT_EQ(p.QRPreview->Zoom(), PV_PREVIEW_ZOOM_MAX);
  p.actZoomInExecute();
  EXPECT_EQ(p.QRPreview->Zoom(), PV_PREVIEW_ZOOM_MAX) << "zooming in is capped";
  EXPECT_EQ(p.StatusZoom->text(), gQivLang.Text(1232) + " 500%");
  // Escape sent to the preview widget closes the window with mrCancel.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(p.QRPreview, &esc);
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.result(), int(mrCancel));
}

TEST_F(PrintDlgTest, TheMainWindowPrintsThePageAndOnlyAnActivePicture) {
  TfMain w;
  w.resize(1024, 740);
  int subHeight = -1;
  TPrintType object = poNone;
  // Records what the print window was given and cancels it, so nothing is printed.
  env.ui.answer = [&](QDialog* dlg) {
    if (auto* p = qobject_cast<TfPrintDlg*>(dlg)) {
      subHeight = p->SubHeight();
      object = p->PrintObject();
    }
    return int(mrCancel);
  };
  w.actPage_PrintExecute();
  EXPECT_EQ(object, poPage);
  // The main window passes its cool bar's height as the sub height.
  EXPECT_EQ(subHeight, w.CoolBar->height());
  env.ui.shown.clear();
  // With no active picture the picture print command opens no window.
  w.actImage_PrintExecute();
  EXPECT_TRUE(env.ui.shown.isEmpty()) << "no picture is active";
  // Printing a named picture opens the window on the picture kind.
  w.PrintPicture(11);
  EXPECT_EQ(object, poPicture);
}
