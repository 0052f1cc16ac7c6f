/*
 * Builds, fills and runs the print settings window. The constructor lays out fixed-size controls
 * and records the tops of the controls below the user-size rows. FormCreate fills the printer and
 * paper lists once, and the first show loads the choices from the settings section of the current
 * print object, so SetPrintObject must be called before the window is shown. Changing the paper or
 * orientation hides or shows controls and moves the lower ones, and leaving a size or margin edit
 * keeps the margin within the sheet. OK turns PageSetup and Options into a report, prints or
 * previews it, and saves the choices only when that succeeded.
 */
#include "wnd/publish/PrintDlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinterInfo>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/publish/PrintPreview.h"

const QString PV_PAGEPRINT_SECTION = QStringLiteral("PagePrint");
const QString PV_PICTUREPRINT_SECTION = QStringLiteral("PicturePrint");

namespace {

// Shorthand for the text gQivLang gives a dictionary key.
QString Text(int AKey) { return gQivLang.Text(AKey); }

constexpr int kBandPicture = 9;
constexpr int kFrameTipKey = 27;
constexpr int kMarginErrorKey = 0x9000042;
constexpr int kWidth = 500;
constexpr int kHeight = 610;
// The height of the size and margin rows: 30 from the size row to the margin row plus 36 to the
// orientation row. With those rows shown the orientation row starts at 138 + 66 = 204.
constexpr int kCustomRowsHeight = 66;
// How much shorter the page group is than the picture group. With the page object the buttons and
// the window lose this much more height.
constexpr int kPageGroupSaving = 64;
constexpr int kLabelLeft = 16;
constexpr int kFieldLeft = 150;

// A sheet drawn upright or turned, with lines of text, for the orientation
// pictures.
QImage SheetGlyph(bool ALandscape) {
  // The sheet is 28 by 40 upright or 40 by 28 turned, centred in 48 by 48, with a shadow 2 pixels
  // down and right. Text lines go every 5 pixels from 6 below the top while above bottom minus 4.
  // Upright, top 4 and bottom 43 give six lines at 10, 15, 20, 25, 30 and 35; turned, top 11 and
  // bottom 38 give 17, 22, 27 and 32.
  QImage img(48, 48, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const QRect sheet = ALandscape ? QRect(4, 11, 40, 28) : QRect(10, 4, 28, 40);
  p.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 70));
  p.fillRect(sheet, Qt::white);
  p.setPen(QColor(60, 60, 60));
  p.drawRect(sheet.adjusted(0, 0, -1, -1));
  p.setPen(QColor(120, 140, 190));
  for (int y = sheet.top() + 6; y < sheet.bottom() - 4; y += 5)
    p.drawLine(sheet.left() + 5, y, sheet.right() - 5, y);
  return img;
}

// Stored numbers are read with "." or "," as the decimal separator.
QString LocaleNumber(const QString& AText) {
  QString s = AText;
  const QChar sep = QivDecimalSeparator();
  // Every point or comma becomes the current separator, so a value saved as "0,4" reads back as
  // "0.4" where the point is the separator, and the other way round.
  for (QChar& c : s)
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) c = sep;
  return s;
}

double EditValue(const TqivEditNum_PV* AEdit, double ADefault) {
  // Gives ADefault when Value throws EConvertError for the edit's text.
  try {
    return AEdit->Value();
  } catch (const EConvertError&) {
    return ADefault;
  }
}

}  // namespace

TfPrintDlg::TfPrintDlg(QWidget* AOwner) : TfSkinFormHBand(AOwner) {
  setObjectName(QStringLiteral("fPrintDlg"));
  // Before any report is built here, the report class is given ShowPrintPreview to use for
  // previews.
  TqPrintReport::SetPreviewInterface(ShowPrintPreview);
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfPrintDlg::~TfPrintDlg() = default;

void TfPrintDlg::CreateComponents() {
  // Fixed at 500 by 610, the size of the layout with the user-size rows and the picture group;
  // cboPaperSizeChange shrinks it later.
  setFixedSize(kWidth, kHeight);
  // dict: 1166
  TqivFormCfg_PV* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("qivFormCfg"));
  cfg->CaptionKey()->SetKey(1166);

  auto label = [this](TqivLabel_PV*& ALabel, const char* AName, int AKey, int ATop) {
    ALabel = new TqivLabel_PV(this);
    ALabel->setObjectName(QString::fromLatin1(AName));
    ALabel->CaptionKey()->SetKey(AKey);
    // Each row label fills the space from the left edge to 6 pixels short of the field column: 150
    // - 16 - 6 = 128 wide.
    ALabel->setGeometry(kLabelLeft, ATop, kFieldLeft - kLabelLeft - 6, 24);
  };
  auto combo = [this](TqivComboBox_PV*& ACombo, const char* AName, int ATop, int AWidth) {
    ACombo = new TqivComboBox_PV(this);
    ACombo->setObjectName(QString::fromLatin1(AName));
    ACombo->SetDropDownList(true);
    ACombo->setGeometry(kFieldLeft, ATop, AWidth, 24);
  };

  int top = 74;
  label(lblPrinter, "lblPrinter", 1213, top);
  // 334 wide, so the field ends 16 pixels from the right edge, just as the labels start 16 from
  // the left.
  combo(cboPrinter, "cboPrinter", top, kWidth - kFieldLeft - 16);
  top += 32;
  label(lblPaperSize, "lblPaperSize", 1216, top);
  combo(cboPaperSize, "cboPaperSize", top, kWidth - kFieldLeft - 16);

  // The user-sized sheet: width and length side by side, the margins below.
  top += 32;
  auto numEdit = [this](TqivEditNum_PV*& AEdit, const char* AName, int ALeft, int ATop) {
    AEdit = new TqivEditNum_PV(this);
    AEdit->setObjectName(QString::fromLatin1(AName));
    AEdit->setGeometry(ALeft, ATop, 52, 24);
    AEdit->setAlignment(Qt::AlignRight);
  };
  auto inch = [this](TqivLabel_PV*& ALabel, const char* AName, int ALeft, int ATop) {
    ALabel = new TqivLabel_PV(this);
    ALabel->setObjectName(QString::fromLatin1(AName));
    ALabel->CaptionKey()->SetKey(1218);
    ALabel->setGeometry(ALeft, ATop, 60, 24);
  };
  // dict: 1160 1161 1162 1218
  label(lblPageLength, "lblPageLength", 1160, top);
  numEdit(edPageLength, "edPageLength", kFieldLeft, top);
  inch(lblInchLength, "lblInchLength", kFieldLeft + 58, top);
  // Built without the label helper because it sits mid-row and right-aligned, not in the label
  // column.
  lblPageWidth = new TqivLabel_PV(this);
  lblPageWidth->setObjectName(QStringLiteral("lblPageWidth"));
  lblPageWidth->CaptionKey()->SetKey(1161);
  lblPageWidth->setGeometry(kFieldLeft + 124, top, 80, 24);
  lblPageWidth->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  numEdit(edPageWidth, "edPageWidth", kFieldLeft + 210, top);
  inch(lblInchWidth, "lblInchWidth", kFieldLeft + 268, top);
  top += 30;
  label(lblPageMargins, "lblPageMargins", 1162, top);
  numEdit(edPageMargins, "edPageMargins", kFieldLeft, top);
  inch(lblInchMargins, "lblInchMargins", kFieldLeft + 58, top);
  // Both sheet sides share one range and the margin has its own; PageSetup clamps to the same
  // limits whatever the edits hold.
  for (TqivEditNum_PV* e : {edPageLength, edPageWidth}) {
    e->SetMinValue(MINIMUM_PAPER_SIZE);
    e->SetMaxValue(MAXIMUM_PAPER_SIZE);
  }
  edPageMargins->SetMinValue(MINIMUM_PAPER_MARGIN);
  edPageMargins->SetMaxValue(MAXIMUM_PAPER_MARGIN);

  top += 36;
  label(lblOrientation, "lblOrientation", 1217, top + 12);
  combo(cboOrientation, "cboOrientation", top + 12, 180);
  // dict: 1153 1154
  cboOrientation->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1153"), QStringLiteral("1154")});
  cboOrientation->SetItemsActiveLink(true);
  // Both pictures sit in the same square. cboOrientationChange shows only the one that matches the
  // combo, and the event filter turns a click on either into a switch.
  imgPortrait = new TqivImage_PV(this);
  imgPortrait->setObjectName(QStringLiteral("imgPortrait"));
  imgPortrait->SetPicture(SheetGlyph(false));
  imgPortrait->setGeometry(kFieldLeft + 196, top, 48, 48);
  imgPortrait->setCursor(Qt::PointingHandCursor);
  imgLandscape = new TqivImage_PV(this);
  imgLandscape->setObjectName(QStringLiteral("imgLandscape"));
  imgLandscape->SetPicture(SheetGlyph(true));
  imgLandscape->setGeometry(kFieldLeft + 196, top, 48, 48);
  imgLandscape->setCursor(Qt::PointingHandCursor);
  imgPortrait->installEventFilter(this);
  imgLandscape->installEventFilter(this);

  top += 56;
  // dict: 1156
  label(lblCopies, "lblCopies", 1156, top);
  spinCopies = new TqivSpinEdit_PV(this);
  spinCopies->setObjectName(QStringLiteral("spinCopies"));
  spinCopies->SetMinValue(1);
  spinCopies->SetMaxValue(99);
  spinCopies->setGeometry(kFieldLeft, top, 60, 24);

  top += 34;
  // dict: 1157
  grpOutput = new TqivGroupBox_PV(this);
  grpOutput->setObjectName(QStringLiteral("grpOutput"));
  grpOutput->CaptionKey()->SetKey(1157);
  grpOutput->setGeometry(kLabelLeft, top, kWidth - 2 * kLabelLeft, 52);
  radPreview = new TqivRadioButton_PV(grpOutput);
  radPreview->setObjectName(QStringLiteral("radPreview"));
  radPreview->CaptionKey()->SetKey(1158);
  radPreview->setGeometry(14, 22, 200, 22);
  radPrint = new TqivRadioButton_PV(grpOutput);
  radPrint->setObjectName(QStringLiteral("radPrint"));
  radPrint->CaptionKey()->SetKey(1159);
  radPrint->setGeometry(234, 22, 200, 22);

  top += 60;
  // Both option groups start at the same place; SetPrintObject shows only the one for the print
  // object.
  const QRect groupRect(kLabelLeft, top, kWidth - 2 * kLabelLeft, 200);
  auto box = [&groupRect](QWidget* AParent, TqivCheckBox_PV*& ABox, const char* AName, int AKey, int ALeft,
                          int ATop) {
    ABox = new TqivCheckBox_PV(AParent);
    ABox->setObjectName(QString::fromLatin1(AName));
    ABox->CaptionKey()->SetKey(AKey);
    // Each box stretches to 8 pixels from the group's right edge, so in the 468-wide group a box
    // at 14 is 446 wide and an indented one at 38 is 422.
    ABox->setGeometry(ALeft, ATop, groupRect.width() - ALeft - 8, 22);
  };
  // dict: 1164 1165
  grpPage = new TqivGroupBox_PV(this);
  grpPage->setObjectName(QStringLiteral("grpPage"));
  grpPage->CaptionKey()->SetKey(1164);
  // The page group is 136 high, 64 less than the picture group's 200; kPageGroupSaving gives that
  // height back under the page object.
  grpPage->setGeometry(groupRect.adjusted(0, 0, 0, -kPageGroupSaving));
  box(grpPage, chkBackground, "chkBackground", 597, 14, 24);
  box(grpPage, chkStretch, "chkStretch", 598, 38, 50);
  box(grpPage, chkFrame, "chkFrame", 1150, 14, 76);
  box(grpPage, chkDesc, "chkDesc", 1187, 14, 102);
  grpPage->hide();

  grpImage = new TqivGroupBox_PV(this);
  grpImage->setObjectName(QStringLiteral("grpImage"));
  grpImage->CaptionKey()->SetKey(1165);
  grpImage->setGeometry(groupRect);
  box(grpImage, chkImgMaxSize, "chkImgMaxSize", 600, 14, 24);
  box(grpImage, chkImgFrame, "chkImgFrame", 1149, 14, 50);
  box(grpImage, chkImgData, "chkImgData", 1182, 14, 76);
  box(grpImage, chkImgDesc, "chkImgDesc", 1183, 38, 100);
  box(grpImage, chkImgPlace, "chkImgPlace", 1184, 38, 124);
  box(grpImage, chkImgComment, "chkImgComment", 1185, 38, 148);
  box(grpImage, chkImgBy, "chkImgBy", 1186, 38, 172);
  grpImage->hide();

  btnOk = new TqivButton_PV(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->CaptionKey()->SetKey(595);
  // With the window 610 high the buttons start at 568. OK ends 8 pixels before Cancel, and Cancel
  // ends 16 from the right edge.
  btnOk->setGeometry(kWidth - 16 - 2 * 100 - 8, height() - 42, 100, 28);
  btnCancel = new TqivButton_PV(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->CaptionKey()->SetKey(596);
  btnCancel->setGeometry(kWidth - 16 - 100, height() - 42, 100, 28);

  // Recorded once, while the user-size rows are still in place, so cboPaperSizeChange moves each
  // control from its original top instead of adding shifts on every call.
  for (QWidget* w : std::initializer_list<QWidget*>{lblOrientation, cboOrientation, imgPortrait, imgLandscape,
                                                     lblCopies, spinCopies, grpOutput, grpPage, grpImage, btnOk,
                                                     btnCancel})
    FLowerTops.insert(w, w->y());

  // Wraps a handler so that a std::exception it throws is shown as a message instead of leaving
  // the Qt slot call.
  auto guarded = [this](void (TfPrintDlg::*AHandler)()) {
    return [this, AHandler] {
      try {
        (this->*AHandler)();
      } catch (const std::exception& ex) {
        seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
      }
    };
  };
  connect(btnOk, &QPushButton::clicked, this, guarded(&TfPrintDlg::btnOkClick));
  connect(btnCancel, &QPushButton::clicked, this, guarded(&TfPrintDlg::btnCancelClick));
  connect(cboPaperSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          guarded(&TfPrintDlg::cboPaperSizeChange));
  connect(cboOrientation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          guarded(&TfPrintDlg::cboOrientationChange));
  connect(edPageLength, &TqivEdit_Lan::Exit, this, guarded(&TfPrintDlg::edPageSizeExit));
  connect(edPageWidth, &TqivEdit_Lan::Exit, this, guarded(&TfPrintDlg::edPageSizeExit));
  connect(edPageMargins, &TqivEdit_Lan::Exit, this, guarded(&TfPrintDlg::edPageMarginsExit));
  // The stretch choice only counts with a background; Options also requires both.
  connect(chkBackground, &QCheckBox::toggled, this, [this](bool on) { chkStretch->setEnabled(on); });
  connect(chkImgData, &QCheckBox::toggled, this, [this] { UpdateDataOptions(); });
  for (TqivCheckBox_PV* frame : {chkFrame, chkImgFrame}) {
    connect(frame, &QCheckBox::toggled, this, [this, frame](bool on) {
      // ours is true for chkFrame while printing the page and for chkImgFrame while printing a
      // picture, so only the box in the visible group gives the tip. FDefaultLoaded keeps the
      // setChecked calls in LoadOptions from showing it.
      const bool ours = (frame == chkFrame) == (FPrintObject == poPage);
      // dict: 1473
      if (on && ours && FDefaultLoaded) ShowTips(TYPE_MSG_YOUKNOW, Text(1473), kFrameTipKey, true);
    });
  }
}

void TfPrintDlg::FormCreate() {
  // Runs only once per form.
  if (IsFormCreated()) return;
  TfSkinFormHBand::FormCreate();
  SetBandBitmap(kBandPicture);
  // The installed printers, then the PDF file.
  FPrinters = QPrinterInfo::availablePrinterNames();
  cboPrinter->clear();
  cboPrinter->addItems(FPrinters);
  // dict: 1177
  cboPrinter->addItem(Text(1177));
  cboPaperSize->clear();
  // Items follow PaperSizes order, so a combo index is also a PaperSizes index in PageSetup. All
  // entries show without scrolling.
  for (const TPaperSize& p : PaperSizes()) cboPaperSize->addItem(Text(p.CaptionNo));
  cboPaperSize->setMaxVisibleItems(PaperSizes().size());
}

void TfPrintDlg::SetPrintObject(TPrintType AValue) {
  // FPrintObject picks the settings section and, through cboPaperSizeChange, the window height.
  FPrintObject = AValue;
  grpPage->setVisible(AValue == poPage);
  grpImage->setVisible(AValue == poPicture);
  cboPaperSizeChange();
}

QString TfPrintDlg::Section() const {
  return FPrintObject == poPicture ? PV_PICTUREPRINT_SECTION : PV_PAGEPRINT_SECTION;
}

void TfPrintDlg::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  // Options load on the first show only; later shows keep what the user left in the window.
  if (FShown) return;
  FShown = true;
  try {
    LoadOptions();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TfPrintDlg::LoadOptions() {
  const QString s = Section();
  const TIniFile ini(GetSettingsFile());
  const int printers = cboPrinter->count();
  int printer = ini.ReadInteger(s, QStringLiteral("cboPrinter"), -1);
  // A stored index out of range is replaced. With three printers the list holds four items, so a
  // stored 7 falls back to the index of the system's default printer, or to 3, the PDF entry, when
  // there is no default printer.
  if (printer < 0 || printer >= printers) {
    // The system's current printer; without one, the PDF file.
    const int current = FPrinters.indexOf(QPrinterInfo::defaultPrinterName());
    printer = current >= 0 ? current : printers - 1;
  }
  cboPrinter->setCurrentIndex(printer);
  auto b = [&](TqivCheckBox_PV* ABox, bool ADefault) {
    ABox->setChecked(ini.ReadBool(s, ABox->objectName(), ADefault));
  };
  b(chkBackground, false);
  b(chkStretch, false);
  b(chkFrame, true);
  b(chkDesc, true);
  b(chkImgMaxSize, false);
  b(chkImgFrame, false);
  for (TqivCheckBox_PV* c : {chkImgData, chkImgDesc, chkImgComment, chkImgPlace, chkImgBy}) b(c, false);
  // Set directly because toggled does not fire when the loaded value equals the current one.
  chkStretch->setEnabled(chkBackground->isChecked());
  spinCopies->setValue(ini.ReadInteger(s, QStringLiteral("spinCopies"), 1));
  int paper = ini.ReadInteger(s, QStringLiteral("cboPaperSize"), FDefaultPaper);
  // A stored paper index out of range falls back to FDefaultPaper.
  if (paper < 0 || paper >= cboPaperSize->count()) paper = FDefaultPaper;
  cboPaperSize->setCurrentIndex(paper);
  // Stored with whatever separator was current when saved. The defaults give an 8.5 by 11 sheet
  // with 0.4 margins.
  edPageLength->setText(LocaleNumber(ini.ReadString(s, QStringLiteral("edPageLength"), QStringLiteral("8.5"))));
  edPageWidth->setText(LocaleNumber(ini.ReadString(s, QStringLiteral("edPageWidth"), QStringLiteral("11"))));
  edPageMargins->setText(LocaleNumber(ini.ReadString(s, QStringLiteral("edPageMargins"), QStringLiteral("0.4"))));
  const int orientation = ini.ReadInteger(s, QStringLiteral("cboOrientation"), 1);
  // Any stored value other than 0 means landscape (index 1), which is also the default.
  cboOrientation->setCurrentIndex(orientation == 0 ? 0 : 1);
  radPreview->setChecked(ini.ReadBool(s, QStringLiteral("radPreview"), false));
  // Print defaults to the opposite of the stored preview; the next step turns print on when the
  // file left both off.
  radPrint->setChecked(ini.ReadBool(s, QStringLiteral("radPrint"), !radPreview->isChecked()));
  if (!radPrint->isChecked() && !radPreview->isChecked()) radPrint->setChecked(true);
  // Data with no detail checked is turned off, and UpdateDataOptions then disables the detail
  // boxes.
  if (!chkImgDesc->isChecked() && !chkImgPlace->isChecked() && !chkImgComment->isChecked() && !chkImgBy->isChecked())
    chkImgData->setChecked(false);
  UpdateDataOptions();
  // Called directly because setCurrentIndex emits no change when the index stays the same, which
  // would leave the size rows and pictures out of step with the loaded values.
  cboPaperSizeChange();
  cboOrientationChange();
  FDefaultLoaded = true;
}

void TfPrintDlg::SaveOptions() {
  const QString s = Section();
  TIniFile ini(GetSettingsFile());
  ini.WriteInteger(s, QStringLiteral("cboPrinter"), cboPrinter->currentIndex());
  for (TqivCheckBox_PV* c : {chkBackground, chkStretch, chkFrame, chkDesc, chkImgMaxSize, chkImgFrame, chkImgData,
                             chkImgDesc, chkImgComment, chkImgPlace, chkImgBy})
    ini.WriteBool(s, c->objectName(), c->isChecked());
  ini.WriteInteger(s, QStringLiteral("spinCopies"), spinCopies->value());
  ini.WriteInteger(s, QStringLiteral("cboPaperSize"), cboPaperSize->currentIndex());
  // The edits are saved as typed, with the current separator; LoadOptions converts them when
  // reading.
  ini.WriteString(s, QStringLiteral("edPageLength"), edPageLength->text());
  ini.WriteString(s, QStringLiteral("edPageWidth"), edPageWidth->text());
  ini.WriteString(s, QStringLiteral("edPageMargins"), edPageMargins->text());
  ini.WriteInteger(s, QStringLiteral("cboOrientation"), cboOrientation->currentIndex());
  ini.WriteBool(s, QStringLiteral("radPreview"), radPreview->isChecked());
  ini.WriteBool(s, QStringLiteral("radPrint"), radPrint->isChecked());
}

void TfPrintDlg::UpdateDataOptions() {
  // Unchecking data clears and disables the four detail boxes; checking it only enables them and
  // leaves them unchecked.
  const bool on = chkImgData->isChecked();
  for (TqivCheckBox_PV* c : {chkImgDesc, chkImgPlace, chkImgComment, chkImgBy}) {
    c->setEnabled(on);
    if (!on) c->setChecked(false);
  }
}

void TfPrintDlg::cboPaperSizeChange() {
  const bool custom = cboPaperSize->currentIndex() == FCustomPaper;
  for (QWidget* w : std::initializer_list<QWidget*>{lblPageLength, edPageLength, lblInchLength, lblPageWidth,
                                                     edPageWidth, lblInchWidth, lblPageMargins, edPageMargins,
                                                     lblInchMargins})
    w->setVisible(custom);
  // Without the user size the rows below close up instead of leaving a hole.
  // The page options need less room than the picture options.
  const int shift = custom ? 0 : -kCustomRowsHeight;
  // Page object with a listed paper: the lower controls move up 66, the buttons up 130, and the
  // window becomes 480 high. Page object with a custom size: only the buttons move, up 64, and the
  // window is 546. Picture object with a custom size: nothing moves and the window stays 610.
  const int buttonsShift = shift + (FPrintObject == poPage ? -kPageGroupSaving : 0);
  for (auto it = FLowerTops.cbegin(); it != FLowerTops.cend(); ++it) {
    const bool button = it.key() == btnOk || it.key() == btnCancel;
    it.key()->move(it.key()->x(), it.value() + (button ? buttonsShift : shift));
  }
  setFixedSize(kWidth, kHeight + buttonsShift);
}

void TfPrintDlg::cboOrientationChange() {
  // Index 1 is landscape, 0 portrait.
  const bool landscape = cboOrientation->currentIndex() == 1;
  imgLandscape->setVisible(landscape);
  imgPortrait->setVisible(!landscape);
}

void TfPrintDlg::imgOrientationClick() {
  // Toggles the orientation; the combo's change signal then swaps the pictures.
  cboOrientation->setCurrentIndex(cboOrientation->currentIndex() == 1 ? 0 : 1);
}

bool TfPrintDlg::eventFilter(QObject* watched, QEvent* e) {
  // Only a left-button release on a picture switches orientation, and that event is consumed;
  // every other event goes on to the base class.
  if ((watched == imgPortrait || watched == imgLandscape) && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    imgOrientationClick();
    return true;
  }
  return TfSkinFormHBand::eventFilter(watched, e);
}

bool TfPrintDlg::CheckMargin() {
  // Edits that do not convert count as the defaults: 11 wide, 8.5 long, 0.4 margin. When
  // ValidMargin reports the margin unfit, the edit shows whatever value margin then holds.
  double margin = EditValue(edPageMargins, 0.4);
  const bool valid =
      ValidMargin(EditValue(edPageWidth, 11), EditValue(edPageLength, 8.5), margin);
  if (!valid) edPageMargins->setText(QivFloatToText(margin));
  return valid;
}

// A new sheet size may leave the margin too large, so it is checked again.
void TfPrintDlg::edPageSizeExit() { CheckMargin(); }

void TfPrintDlg::edPageMarginsExit() {
  // The typed text is kept before CheckMargin may rewrite the edit, so the message shows both the
  // typed and the corrected margin; focus then goes back to the edit.
  const QString typed = edPageMargins->text();
  if (CheckMargin()) return;
  // dict: 1223
  ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(1223), {typed, edPageMargins->text()}), kMarginErrorKey, false);
  edPageMargins->setFocus();
}

TQRPageSetup TfPrintDlg::PageSetup() const {
  TQRPageSetup page;
  page.Orientation = cboOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
  const int row = cboPaperSize->currentIndex();
  // A custom choice, no selection (-1), or an index beyond PaperSizes takes the sizes from the
  // edits.
  if (row == FCustomPaper || row < 0 || row >= PaperSizes().size()) {
    // The length edit holds the sheet's width across, the width edit its
    // length down: the defaults 8.5 and 11 make an upright letter sheet.
    page.Length = std::clamp(EditValue(edPageWidth, 11), MINIMUM_PAPER_SIZE, MAXIMUM_PAPER_SIZE);
    page.Width = std::clamp(EditValue(edPageLength, 8.5), MINIMUM_PAPER_SIZE, MAXIMUM_PAPER_SIZE);
    // Values are clamped to the edits' ranges, then ValidMargin may adjust margin for this sheet.
    // Its result is not needed here because margin itself carries the value used for all four
    // sides.
    double margin = std::clamp(EditValue(edPageMargins, 0.4), MINIMUM_PAPER_MARGIN, MAXIMUM_PAPER_MARGIN);
    ValidMargin(page.Length, page.Width, margin);
    page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = margin;
  } else {
    const TPaperSize& p = PaperSizes()[row];
    page.Length = p.Length;
    page.Width = p.Width;
    // A listed paper uses its own margin on all four sides.
    page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = p.Margin;
  }
  return page;
}

TPrintOptions TfPrintDlg::Options() const {
  TPrintOptions o;
  o.Background = chkBackground->isChecked();
  // Stretch only counts with a background, and each image detail only with the data box, whatever
  // the boxes themselves hold.
  o.Stretch = chkBackground->isChecked() && chkStretch->isChecked();
  o.Frame = chkFrame->isChecked();
  o.Desc = chkDesc->isChecked();
  o.ImgMaxSize = chkImgMaxSize->isChecked();
  o.ImgFrame = chkImgFrame->isChecked();
  const bool data = chkImgData->isChecked();
  o.ImgDesc = data && chkImgDesc->isChecked();
  o.ImgPlace = data && chkImgPlace->isChecked();
  o.ImgComment = data && chkImgComment->isChecked();
  o.ImgBy = data && chkImgBy->isChecked();
  o.SubHeight = FSubHeight;
  return o;
}

void TfPrintDlg::btnOkClick() {
  // Both buttons are disabled and the wait cursor pushed while the report is built. TRestore
  // undoes both when the block ends, including when an exception leaves it.
  btnOk->setEnabled(false);
  btnCancel->setEnabled(false);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    TfPrintDlg* d;
    ~TRestore() {
      d->btnOk->setEnabled(true);
      d->btnCancel->setEnabled(true);
      QGuiApplication::restoreOverrideCursor();
    }
  };
  bool done = false;
  {
    TRestore restore{this};
    FReport.Clear();
    FReport.Page = PageSetup();
    FReport.BandSize = QSize(3000, 3000);
    FReport.Copies = spinCopies->value();
    const int printer = cboPrinter->currentIndex();
    // The PDF entry, or no selection, gives an empty printer name.
    FReport.PrinterName = printer >= 0 && printer < FPrinters.size() ? FPrinters[printer] : QString();
    // -1 when there is no data module or its page table is empty.
    const int pageKey = DM && !DM->ibPage.IsEmpty() ? DM->ibPagePAGE_KEY->AsInteger() : -1;
    const TPrintTitles titles = FPrintObject == poPicture
                                    ? BuildPictureReport(FReport, pageKey, FPictureID, Options())
                                    : BuildPageReport(FReport, pageKey, Options());
    FReport.Prepare();
    gReportTitle = titles.PreviewTitle;
    gPrinterName = cboPrinter->currentText();
    gOrientation = cboOrientation->currentText();
    // A custom size reads like "8.5 unit x 11 unit", with the unit text of key 1218 as on the unit
    // labels; the length edit comes first.
    if (cboPaperSize->currentIndex() == FCustomPaper)
      gPaperSize = edPageLength->text() + QLatin1Char(' ') + Text(1218) + QStringLiteral(" x ") +
                   edPageWidth->text() + QLatin1Char(' ') + Text(1218);
    else
      gPaperSize = cboPaperSize->currentText();
    if (radPrint->isChecked()) {
      // A print that failed or was cancelled leaves the window open for
      // another choice.
      done = SendReportToPrinter(FReport, this);
    } else {
      // The wait cursor gives way to the arrow during the preview. The override stack stays
      // balanced because TRestore pops this arrow at the end.
      QGuiApplication::restoreOverrideCursor();
      QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
      FReport.Preview();
      done = true;
    }
  }
  // A failed or cancelled print returns here: the options are not saved and the window stays open.
  if (!done) return;
  // A saving error is shown, but the window still closes with mrOk, since the report was already
  // sent or previewed.
  try {
    SaveOptions();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
  this->done(mrOk);
}

void TfPrintDlg::btnCancelClick() { done(mrCancel); }

void TfPrintDlg::DoEnterPress() {
  // The base handling runs first, then Enter acts as OK, with its exceptions shown as messages.
  TfSkinFormHBand::DoEnterPress();
  try {
    btnOkClick();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TfPrintDlg::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  // Escape closes the window only when AllowCancel allows it.
  if (AllowCancel()) btnCancelClick();
}
