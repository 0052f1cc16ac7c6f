/*
 * A two-step modal wizard. The first step picks a template or a cascade integration mode with two
 * radio buttons. The second step collects where each picture's description, date, place, by and
 * comment come from, plus a frame and, in template mode only, a page background. The constructor
 * builds the widgets and FormCreate fills and resets them; SetPanel moves between steps, and Next
 * on the last step closes with mrOk. GetDefaultData turns the widgets' state into a TDefaultData,
 * and every widget handler runs through Guard.
 */
#include "wnd/pictures/IntegrateMode.h"

#include <QDateEdit>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>

#include "cpn/FrameList.h"
#include "dm/DataMod.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "platform/ProgramLocale.h"

namespace {

// The step panels share one rectangle and are stacked there; SetPanel shows one at a time.
constexpr int kClientWidth = 560, kClientHeight = 420;
constexpr int kStepLeft = 68, kStepTop = 50, kStepWidth = 484, kStepHeight = 318;

// The entries of cboLstTagRef, in its order, as caption sources.
struct TTagEntry {
  TTagInfoType Type;
  const char* Code;
};
// The order must match cboLstTagRef's items, whose keys FormCreate appends to the caption combos,
// because ReadCaption, GetTagExif and GetTagIptc map a combo index straight into this table.
constexpr TTagEntry kTagEntries[] = {{titIptc, "IPTC-IMAGE-HEADLINE"},
                                     {titIptc, "IPTC-IMAGE-CAPTION"},
                                     {titIptc, "IPTC-IMAGE-CAPTION-WRITER"},
                                     {titIptc, "IPTC-SPECIAL-INSTRUCTIONS"},
                                     {titExif, "EXIF-USERCOMMENT"}};
constexpr int kTagEntryCount = int(sizeof(kTagEntries) / sizeof(kTagEntries[0]));

// The entry a combo box shows: the current one while the text is its text,
// else the entry whose text was typed exactly; -1 for any other text.
int SelectedEntry(TqivComboBox_PV* ACombo) {
  // The combos are editable, so after typing, the shown text can differ from the current item.
  const QString text = ACombo->EditText();
  const int index = ACombo->currentIndex();
  if (index >= 0 && ACombo->itemText(index) == text) return index;
  // Exact and case-sensitive, so a near match stays a typed value; -1 when no item matches.
  return ACombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// A caption combo: entry 0 is "none", then the file name when it has one,
// then the tag entries; any other text is the typed value.
void ReadCaption(TqivComboBox_PV* ACombo, bool AHasFileName, TTagInfoType& AType, QString& AKey, QString& AData) {
  const int entry = SelectedEntry(ACombo);
  // Example: cboDescription lists entry 0, the file-name entry, then five tags, so its entry 4 is
  // kTagEntries[2]; cboPlace has no file-name entry, so its entry 4 is kTagEntries[3].
  const int firstTag = AHasFileName ? 2 : 1;
  // Both outputs are cleared first, so only the branch taken fills one of them.
  AKey.clear();
  AData.clear();
  if (entry == 0) {
    AType = titNone;
  } else if (AHasFileName && entry == 1) {
    AType = titFileName;
  } else if (entry >= firstTag && entry < firstTag + kTagEntryCount) {
    AType = kTagEntries[entry - firstTag].Type;
    AKey = QString::fromLatin1(kTagEntries[entry - firstTag].Code);
  } else if (!ACombo->EditText().isEmpty()) {
    AType = titManual;
    AData = ACombo->EditText();
  } else {
    AType = titNone;
  }
}

template <class T>
T* Make(QWidget* AParent, const char* AName, int x, int y, int w, int h) {
  // Created as a child of AParent, so Qt deletes it with the parent; positions are absolute, with
  // no layout.
  auto* c = new T(AParent);
  c->setObjectName(QString::fromLatin1(AName));
  c->setGeometry(x, y, w, h);
  return c;
}

TqivLabel_PV* MakeLabel(QWidget* AParent, const char* AName, int AKey, int x, int y, int w, int h,
                        bool ABold = false) {
  auto* l = Make<TqivLabel_PV>(AParent, AName, x, y, w, h);
  l->CaptionKey()->SetKey(AKey);
  // Plain text keeps the caption from being read as rich text.
  l->setTextFormat(Qt::PlainText);
  if (ABold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

TqivPanel_PV* MakePanel(QWidget* AParent, const char* AName, int x, int y, int w, int h) {
  auto* p = Make<TqivPanel_PV>(AParent, AName, x, y, w, h);
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

void SetBold(QWidget* AWidget, bool ABold) {
  QFont f = AWidget->font();
  f.setBold(ABold);
  AWidget->setFont(f);
}

}  // namespace

TfIntegrateMode::TfIntegrateMode(QWidget* parent) : TfSkinFormVBand(parent) {
  // FormCreate runs after the build because it needs every widget to exist.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

template <class F>
void TfIntegrateMode::Guard(F AHandler) {
  // Stops an exception thrown by a handler from leaving the Qt slot; the user sees its text
  // instead.
  try {
    AHandler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TfIntegrateMode::CreateComponents() {
  resize(kClientWidth, kClientHeight);
  // The size is fixed because every child uses absolute coordinates.
  setFixedSize(kClientWidth, kClientHeight);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->setObjectName(QStringLiteral("FormCfg"));
  FormCfg->CaptionKey()->SetKey(885);
  setWindowTitle(QStringLiteral("Integration mode selection"));

  panHeader = MakePanel(this, "panHeader", 60, 0, kClientWidth - 60, 44);
  lblHeader = MakeLabel(panHeader, "lblHeader", 0, 10, 6, kClientWidth - 80, 36, true);
  lblHeader->setWordWrap(true);

  // ---- step 1
  panIntegrateMode = MakePanel(this, "panIntegrateMode", kStepLeft, kStepTop, kStepWidth, kStepHeight);
  radPosAuto = Make<TqivRadioButton_PV>(panIntegrateMode, "radPosAuto", 8, 6, 460, 22);
  radPosAuto->CaptionKey()->SetKey(886);
  lblPosAuto = MakeLabel(panIntegrateMode, "lblPosAuto", 0, 28, 30, 440, 50);
  lblPosAuto->setWordWrap(true);
  lblPosAuto->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panNote = MakePanel(panIntegrateMode, "panNote", 8, 86, 460, 76);
  Shape1 = Make<TqivShape_PV>(panNote, "Shape1", 0, 0, 460, 76);
  lblNote = MakeLabel(panNote, "lblNote", 895, 10, 6, 440, 18, true);
  lblNoteText = MakeLabel(panNote, "lblNoteText", 896, 10, 26, 440, 46);
  lblNoteText->setWordWrap(true);
  lblNoteText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  radPosCasc = Make<TqivRadioButton_PV>(panIntegrateMode, "radPosCasc", 8, 174, 460, 22);
  radPosCasc->CaptionKey()->SetKey(887);
  lblPosCasc = MakeLabel(panIntegrateMode, "lblPosCasc", 0, 28, 198, 440, 50);
  lblPosCasc->setWordWrap(true);
  lblPosCasc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Checking a button from code (a caller preselecting cascade) counts as a click.
  for (TqivRadioButton_PV* r : {radPosAuto, radPosCasc})
    connect(r, &QRadioButton::toggled, this, [this, r](bool AChecked) {
      // Only the button turning on acts; the toggled(false) of the other button is ignored.
      if (AChecked) Guard([this, r] { DoRadioClick(r); });
    });

  // ---- step 2
  panData = MakePanel(this, "panData", kStepLeft, kStepTop, kStepWidth, kStepHeight);
  lblImage = MakeLabel(panData, "lblImage", 1007, 0, 0, 200, 18, true);
  const int labelLeft = 8, labelWidth = 118, comboLeft = 128, comboWidth = 236, sideLeft = 370, sideWidth = 110;
  auto row = [&](int i) { return 22 + 30 * i; };
  lblDescription = MakeLabel(panData, "lblDescription", 987, labelLeft, row(0) + 3, labelWidth, 18);
  cboDescription = Make<TqivComboBox_PV>(panData, "cboDescription", comboLeft, row(0), comboWidth, 24);
  cboDescription->SetItemsKey({"ComboBox", "1000", "1006"});
  lblDate = MakeLabel(panData, "lblDate", 988, labelLeft, row(1) + 3, labelWidth, 18);
  cboDate = Make<TqivComboBox_PV>(panData, "cboDate", comboLeft, row(1), comboWidth, 24);
  cboDate->SetDropDownList(true);
  cboDate->SetItemsKey({"ComboBox", "998", "999", "1004", "1017"});
  datDate = Make<QDateEdit>(panData, "datDate", sideLeft, row(1), sideWidth, 24);
  datDate->setCalendarPopup(true);
  datDate->setLocale(ProgramLocale());
  datDate->setDisplayFormat(ShortDateFormat());
  // Shown only for cboDate's manual entry; see cboDateChange.
  datDate->hide();
  lblBy = MakeLabel(panData, "lblBy", 989, labelLeft, row(2) + 3, labelWidth, 18);
  cboBy = Make<TqivComboBox_PV>(panData, "cboBy", comboLeft, row(2), comboWidth, 24);
  cboBy->SetItemsKey({"ComboBox", "1003"});
  lblPlace = MakeLabel(panData, "lblPlace", 990, labelLeft, row(3) + 3, labelWidth, 18);
  cboPlace = Make<TqivComboBox_PV>(panData, "cboPlace", comboLeft, row(3), comboWidth, 24);
  cboPlace->SetItemsKey({"ComboBox", "1018"});
  lblComment = MakeLabel(panData, "lblComment", 1050, labelLeft, row(4) + 3, labelWidth, 18);
  cboComment = Make<TqivComboBox_PV>(panData, "cboComment", comboLeft, row(4), comboWidth, 24);
  cboComment->SetItemsKey({"ComboBox", "1051", "1052"});
  lblFrame = MakeLabel(panData, "lblFrame", 1124, labelLeft, row(5) + 3, labelWidth, 18);
  cboFrame = Make<TqivComboBox_PV>(panData, "cboFrame", comboLeft, row(5), comboWidth, 24);
  cboFrame->SetDropDownList(true);
  btnSelectFrame = Make<TqivButton_PV>(panData, "btnSelectFrame", sideLeft, row(5), sideWidth, 24);
  btnSelectFrame->CaptionKey()->SetKey(1130);
  cboLstTagRef = Make<TqivComboBox_PV>(panData, "cboLstTagRef", comboLeft, row(6), comboWidth, 24);
  cboLstTagRef->SetItemsKey({"ComboBox", "1012", "1013", "1014", "1015", "1016"});
  // Never shown; it only supplies the tag texts and keys to the caption combos and to GetTagExif
  // and GetTagIptc.
  cboLstTagRef->hide();
  for (TqivComboBox_PV* c : {cboDescription, cboDate, cboBy, cboPlace, cboComment, cboLstTagRef})
    c->SetItemsActiveLink(true);

  panPageData = MakePanel(panData, "panPageData", 0, 214, kStepWidth, 100);
  lblPage = MakeLabel(panPageData, "lblPage", 1008, 0, 0, 200, 18, true);
  lblBackground = MakeLabel(panPageData, "lblBackground", 991, labelLeft, 25, labelWidth, 18);
  cboBackground = Make<TqivComboBox_PV>(panPageData, "cboBackground", comboLeft, 22, comboWidth, 24);
  cboBackground->SetDropDownList(true);
  cboBackground->SetItemsKey({"ComboBox", "995", "996", "1009"});
  cboBackground->SetItemsActiveLink(true);
  btnSelect = Make<TqivButton_PV>(panPageData, "btnSelect", sideLeft, 22, 30, 24);
  btnSelect->setText(QStringLiteral("..."));
  btnSelect->hide();
  panBackPath = Make<TqivPanel_PV>(panPageData, "panBackPath", comboLeft, 54, 352, 24);
  panBackPath->setFrameShape(QFrame::StyledPanel);
  panBackPath->setCursor(Qt::PointingHandCursor);
  panBackPath->hide();
  lblFileName = MakeLabel(panBackPath, "lblFileName", 0, 4, 3, 344, 18);
  lblFileName->setCursor(Qt::PointingHandCursor);
  shpColor = Make<TqivShape_PV>(panPageData, "shpColor", comboLeft, 54, 60, 24);
  shpColor->SetPenStyle(Qt::DotLine);
  shpColor->setCursor(Qt::PointingHandCursor);
  shpColor->hide();
  // The filter turns left clicks on the path panel, its label and the color swatch into
  // BackgroundSelect.
  for (QWidget* w : std::initializer_list<QWidget*>{panBackPath, lblFileName, shpColor}) w->installEventFilter(this);

  // Connected before FormCreate, so the index resets there already update the dependent widgets.
  connect(cboDate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { Guard([this] { cboDateChange(); }); });
  connect(cboBackground, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { Guard([this] { cboBackgroundChange(); }); });
  connect(btnSelect, &QPushButton::clicked, this, [this] { Guard([this] { btnSelectClick(); }); });
  connect(btnSelectFrame, &QPushButton::clicked, this, [this] { Guard([this] { btnSelectFrameClick(); }); });

  // ---- buttons
  const int buttonTop = kClientHeight - 40;
  btnPrevious = Make<TqivButton_PV>(this, "btnPrevious", kClientWidth - 330, buttonTop, 100, 28);
  btnPrevious->CaptionKey()->SetKey(985);
  btnNext = Make<TqivButton_PV>(this, "btnNext", kClientWidth - 224, buttonTop, 100, 28);
  btnCancel = Make<TqivButton_PV>(this, "btnCancel", kClientWidth - 112, buttonTop, 100, 28);
  btnCancel->CaptionKey()->SetKey(897);
  connect(btnPrevious, &QPushButton::clicked, this, [this] { Guard([this] { btnPreviousClick(); }); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Guard([this] { btnNextClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guard([this] { btnCancelClick(); }); });
}

void TfIntegrateMode::FormCreate() {
  // Skipping a second run matters, since it would add the frame entries and tag keys again.
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  FPersoColor = false;

  cboFrame->clear();
  // Entry 0 is added before the frame names, so frame i of the list is combo entry i+1;
  // GetDefaultData subtracts one.
  cboFrame->addItem(gQivLang.Text(1123));
  if (gFramesList)
    for (int i = 0; i < gFramesList->GetCount(); ++i) cboFrame->addItem(gFramesList->GetFrameName(i));

  FIndexMinimum = INDEX_MINIMUM;
  FIndexMaximum = INDEX_MAXIMUM;
  lblPosAuto->setText(gQivLang.Text(889) + QLatin1Char(' ') + gQivLang.Text(890));
  lblPosCasc->setText(gQivLang.Text(893) + QLatin1Char(' ') + gQivLang.Text(894));

  // setChecked fires toggled and DoRadioClick only when the state changes; the direct call covers
  // a button that was already checked.
  radPosAuto->setChecked(true);
  DoRadioClick(radPosAuto);

  // A page without pictures needs no warning about the page shown.
  if (!DM || !DM->ibPicture.Active() || DM->ibPicture.IsEmpty()) {
    panNote->hide();
    // The cascade controls move up by the note's height to close the gap it leaves.
    radPosCasc->move(radPosCasc->x(), radPosCasc->y() - panNote->height());
    lblPosCasc->move(lblPosCasc->x(), lblPosCasc->y() - panNote->height());
  }

  SetBandBitmap(3);
  Shape1->SetBrushColor(gHintPanel);
  Shape1->SetPenColor(gHintPanel);

  // Reset before SetPanel(0), because SetPanel adds its argument to FPanelIndex.
  FPanelIndex = 0;
  SetPanel(0);
  lblFileName->setText(QString());
  shpColor->SetBrushColor(wincolor::clWhite);
  datDate->setDate(seams::Clock().Now().date());

  // Dropping the leading "ComboBox" item leaves the tag keys, appended after each caption combo's
  // own entries in kTagEntries order.
  const QStringList tagKeys = cboLstTagRef->ItemsKey().mid(1);
  for (TqivComboBox_PV* c : {cboDescription, cboPlace, cboBy, cboComment}) {
    c->SetItemsKey(c->ItemsKey() + tagKeys);
    c->UpdateList();
  }
  cboFrame->setCurrentIndex(0);
  for (TqivComboBox_PV* c : {cboDescription, cboDate, cboBy, cboPlace, cboComment, cboBackground})
    c->setCurrentIndex(0);
}

void TfIntegrateMode::showEvent(QShowEvent* e) {
  TfSkinFormVBand::showEvent(e);
  // FormShow runs on the first show only, so later shows keep the user's background choice.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TfIntegrateMode::FormShow() { cboBackground->setCurrentIndex(2); }

bool TfIntegrateMode::eventFilter(QObject* watched, QEvent* e) {
  // The release completes a click; returning true keeps the event from going further.
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == shpColor) {
      Guard([this] { shpColorMouseUp(); });
      return true;
    }
    if (watched == lblFileName || watched == panBackPath) {
      Guard([this] { lblFileNameClick(); });
      return true;
    }
  }
  return TfSkinFormVBand::eventFilter(watched, e);
}

void TfIntegrateMode::SetPanel(int ACursor) {
  // Clamped, so Previous on the first step or Next past the last leaves the index within
  // FIndexMinimum..FIndexMaximum.
  FPanelIndex = qBound(FIndexMinimum, FPanelIndex + ACursor, FIndexMaximum);
  // Both panels are put back on the shared rectangle and hidden before the current one is shown.
  for (TqivPanel_PV* p : {panIntegrateMode, panData}) {
    p->move(kStepLeft, kStepTop);
    p->hide();
  }
  btnPrevious->setEnabled(FPanelIndex > FIndexMinimum);
  if (FPanelIndex == 0) {
    panIntegrateMode->show();
    lblHeader->setText(gQivLang.Text(993));
  } else if (FPanelIndex == 1) {
    panData->show();
    lblHeader->setText(gQivLang.Text(992));
  }
  UpdateNextCaption();
}

void TfIntegrateMode::UpdateNextCaption() {
  // Only the last step in cascade mode gets the finishing caption.
  const bool finish = FPanelIndex == FIndexMaximum && FIntegrationMode == WIZARD_CASCADE;
  btnNext->setText(gQivLang.Text(finish ? 899 : 898));
}

void TfIntegrateMode::DoRadioClick(TqivRadioButton_PV* ASender) {
  SetBold(radPosAuto, false);
  SetBold(radPosCasc, false);
  // The page data is shown again below only in template mode.
  panPageData->hide();
  TqivRadioButton_PV* other = ASender == radPosAuto ? radPosCasc : radPosAuto;
  // Sets the other button to the opposite state of the sender.
  other->setChecked(!ASender->isChecked());
  TqivRadioButton_PV* checked = radPosAuto->isChecked() ? radPosAuto : radPosCasc;
  SetBold(checked, true);
  if (checked == radPosAuto) {
    FIntegrationMode = WIZARD_TEMPLATE;
    panPageData->show();
  } else {
    FIntegrationMode = WIZARD_CASCADE;
  }
  UpdateNextCaption();
}

void TfIntegrateMode::btnCancelClick() { done(mrCancel); }

void TfIntegrateMode::btnPreviousClick() { SetPanel(-1); }

void TfIntegrateMode::btnNextClick() {
  // On the last step Next closes with mrOk in either mode.
  if (FPanelIndex >= FIndexMaximum)
    done(mrOk);
  else
    SetPanel(1);
}

void TfIntegrateMode::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  // Enter and Escape click the buttons, so they take the same Guard-wrapped path as a mouse click.
  btnNext->click();
}

void TfIntegrateMode::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  btnCancel->click();
}

// Entry 1 is the manual date that GetDefaultData reads from datDate.
void TfIntegrateMode::cboDateChange() { datDate->setVisible(cboDate->currentIndex() == 1); }

void TfIntegrateMode::cboBackgroundChange() {
  const int entry = cboBackground->currentIndex();
  // Entry 0 is an image and entry 1 a color, as GetDefaultData maps them; the select button serves
  // both, and the path panel and swatch show which is active.
  btnSelect->setVisible(entry == 0 || entry == 1);
  panBackPath->setVisible(entry == 0);
  shpColor->setVisible(entry == 1);
}

void TfIntegrateMode::btnSelectClick() { BackgroundSelect(); }
void TfIntegrateMode::shpColorMouseUp() { BackgroundSelect(); }
void TfIntegrateMode::lblFileNameClick() { BackgroundSelect(); }

void TfIntegrateMode::BackgroundSelect() {
  switch (cboBackground->currentIndex()) {
    case 0: {
      // The dialog starts in the main window's last background folder when a main window exists.
      const QString dir = fMain ? fMain->LastBackPath() : QString();
      const QString file = seams::Ui().GetOpenFileName(
          this, QString(), dir, QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)"));
      // A cancelled dialog returns an empty name and keeps the previous file.
      if (!file.isEmpty()) lblFileName->setText(file);
      break;
    }
    case 1: {
      QColor color = wincolor::ToQColor(shpColor->BrushColor());
      // The shape keeps its color in its own format, converted to and from QColor around the
      // dialog.
      if (seams::Ui().ChooseColor(this, color)) shpColor->SetBrushColor(wincolor::FromQColor(color));
      break;
    }
    default:
      break;
  }
}

void TfIntegrateMode::btnSelectFrameClick() {
  TfFrameList frames(this);
  // The frame dialog is seeded with the current frame and colors; the results are copied back only
  // on mrOk.
  frames.SetFrameCode(FrameEntryCode(cboFrame->currentIndex()));
  frames.SetPersoColor(FPersoColor);
  frames.SetDescColor(FDescColor);
  frames.SetTitleColor(FTitleColor);
  frames.SetValueColor(FValueColor);
  frames.SetDropColor(FDropColor);
  frames.SetBorderColor(FBorderColor);
  frames.SetColors();
  if (seams::Ui().ExecModal(&frames) != mrOk) return;
  cboFrame->setCurrentIndex(FrameEntryIndex(frames.FrameCode()));
  FPersoColor = frames.PersoColor();
  FDescColor = frames.DescColor();
  FTitleColor = frames.TitleColor();
  FValueColor = frames.ValueColor();
  FDropColor = frames.DropColor();
  FBorderColor = frames.BorderColor();
}

QString TfIntegrateMode::GetTagExif(const QString& AValue) {
  // Finds a shown tag text among the entries of one type; the loop stops at the shorter of the
  // table and the combo list.
  for (int i = 0; i < kTagEntryCount && i < cboLstTagRef->count(); ++i)
    if (kTagEntries[i].Type == titExif && cboLstTagRef->itemText(i) == AValue)
      return QString::fromLatin1(kTagEntries[i].Code);
  return QString();
}

QString TfIntegrateMode::GetTagIptc(const QString& AValue) {
  for (int i = 0; i < kTagEntryCount && i < cboLstTagRef->count(); ++i)
    if (kTagEntries[i].Type == titIptc && cboLstTagRef->itemText(i) == AValue)
      return QString::fromLatin1(kTagEntries[i].Code);
  return QString();
}

void TfIntegrateMode::GetDefaultData(TDefaultData& AData) {
  // Reset first, so the fields of unused branches keep their defaults.
  AData = TDefaultData();
  ReadCaption(cboDescription, true, AData.DescriptionType, AData.DescriptionKey, AData.DescriptionData);
  switch (cboDate->currentIndex()) {
    case 1:
      AData.DateType = titManual;
      // A manual date is stored as the day number at midnight of the chosen date.
      AData.DateData = delphi::DateTimeToDouble(QDateTime(datDate->date(), QTime(0, 0)));
      break;
    case 2:
      AData.DateType = titFileDate;
      break;
    case 3:
      AData.DateType = titExif;
      AData.DateKey = QStringLiteral("EXIF-DATETIME");
      break;
    default:
      AData.DateType = titNone;
  }
  // Place and by have no file-name entry, so their tags start at entry 1.
  ReadCaption(cboPlace, false, AData.PlaceType, AData.PlaceKey, AData.PlaceData);
  ReadCaption(cboBy, false, AData.ByType, AData.ByKey, AData.ByData);
  ReadCaption(cboComment, true, AData.CommentType, AData.CommentKey, AData.CommentData);
  switch (cboBackground->currentIndex()) {
    case 0:
      AData.BackgroundType = bckImage;
      AData.FileName = lblFileName->text();
      break;
    case 1:
      AData.BackgroundType = bckColor;
      AData.Color = shpColor->BrushColor();
      break;
    case 2:
      AData.BackgroundType = bckActivePage;
      break;
    default:
      AData.BackgroundType = bckNone;
  }
  const int frame = cboFrame->currentIndex();
  // Entry 0 means no frame; entry n is frame n-1 of the list, and the frame stays empty without a
  // list.
  AData.Frame = frame > 0 && gFramesList ? gFramesList->GetFrameCode(frame - 1) : QString();
  AData.PersoColor = FPersoColor;
  AData.DescColor = FDescColor;
  AData.TitleColor = FTitleColor;
  AData.ValueColor = FValueColor;
  AData.DropColor = FDropColor;
  AData.BorderColor = FBorderColor;
}
