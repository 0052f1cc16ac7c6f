/*
 * Builds the read-only tag viewer: an EXIF tab with a two-column grid and an IPTC tab with
 * labelled boxes, above a bottom panel holding the close button. LoadTags walks the stored rows
 * once. It sends EXIF rows, labelled through the tag vocabulary, to AddExifRow and IPTC rows to
 * SetIptcField by their code. PlaceCloseButton sizes the page control, the bottom panel and the
 * grid's first column from the window size and the band height. It runs from FormCreate, on every
 * resize and on every show, so the layout follows the window.
 */
#include "cpn/ImageTagsList.h"

#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include "platform/ProgramLocale.h"
#include "dm/PictureTags.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/TagVocabulary.h"
#include "lib/skin/Skins.h"
#include "platform/Seams.h"

namespace {

// Fixed client size; PlaceCloseButton still reads width() and height() rather than these
// constants.
constexpr int kClientWidth = 460, kClientHeight = 420;
// Height of the bottom panel with the close button; the page control ends above it.
constexpr int kBottomHeight = 44;
constexpr int kMargin = 8;
// Bitmap numbers given to SetBandBitmap and SetBitmapGlyph in FormCreate.
constexpr int kBandPicture = 10;
constexpr int kBottomPicture = 1;
// Height given to imgBck on each show.
constexpr int kBackgroundHeight = 37;
constexpr int kTagHeader = 856;    // dict: 856
constexpr int kValueHeader = 857;  // dict: 857

TqivLabel_PV* NewLabel(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivLabel_PV>(parent, name, key, r);
}

// Every box is made read-only: the viewer shows tags and never edits them.
template <class T>
T* NewBox(QWidget* parent, const char* name, const QRect& r) {
  auto* b = new T(parent);
  b->setObjectName(QLatin1String(name));
  b->setGeometry(r);
  b->setReadOnly(true);
  return b;
}

}  // namespace

TfImageTagsList::TfImageTagsList(QWidget* parent) : TfSkinFormHBand(parent) {
  setObjectName(QStringLiteral("fImageTagsList"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfImageTagsList::CreateComponents() {
  setFixedSize(kClientWidth, kClientHeight);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->CaptionKey()->SetKey(855);

  pagSheets = new TqivPageControl_PV(this);
  pagSheets->setObjectName(QStringLiteral("pagSheets"));
  // Tabs run down the left side.
  pagSheets->setTabPosition(QTabWidget::West);
  tabExif = new TqivTabSheet_PV(pagSheets);
  tabExif->setObjectName(QStringLiteral("tabExif"));
  tabExif->CaptionKey()->SetKey(853);
  tabExif->SetPageControl(pagSheets);
  tabIptc = new TqivTabSheet_PV(pagSheets);
  tabIptc->setObjectName(QStringLiteral("tabIptc"));
  tabIptc->CaptionKey()->SetKey(852);
  tabIptc->SetPageControl(pagSheets);

  grdExif = new TqivStringGrid_PV(tabExif);
  grdExif->setObjectName(QStringLiteral("grdExif"));
  // Columns for the tag label and its value; rows are added one at a time by AddExifRow.
  grdExif->setColumnCount(2);
  grdExif->setRowCount(0);
  grdExif->verticalHeader()->hide();
  grdExif->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The value column takes whatever width the label column leaves.
  grdExif->horizontalHeader()->setStretchLastSection(true);
  grdExif->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdExif->setSelectionMode(QAbstractItemView::SingleSelection);
  grdExif->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdExif->setWordWrap(false);
  auto* exifLayout = new QVBoxLayout(tabExif);
  exifLayout->setContentsMargins(4, 4, 4, 4);
  exifLayout->addWidget(grdExif);

  // The IPTC boxes, one under the other.
  const int left = 8, width = 390;
  int top = 8;
  // row hands out the current top and moves top down by the block height plus a 4-pixel gap; e.g.
  // from 8, a 40-pixel label-and-edit block gives 8, then 52.
  auto row = [&](int AHeight) {
    const int t = top;
    top += AHeight + 4;
    return t;
  };
  int t = row(18 + 22);
  lblIptcName = NewLabel(tabIptc, "lblIptcName", 862, QRect(left, t, width, 18));
  IptcName = NewBox<TqivEdit_PV>(tabIptc, "IptcName", QRect(left, t + 18, width, 22));
  t = row(18 + 22);
  lblIptcHeadline = NewLabel(tabIptc, "lblIptcHeadline", 865, QRect(left, t, width, 18));
  IptcHeadline = NewBox<TqivEdit_PV>(tabIptc, "IptcHeadline", QRect(left, t + 18, width, 22));
  // Caption and instruction are memos 44 high, twice an edit's 22.
  t = row(18 + 44);
  lblIptcCaption = NewLabel(tabIptc, "lblIptcCaption", 863, QRect(left, t, width, 18));
  IptcCaption = NewBox<TqivMemo_PV>(tabIptc, "IptcCaption", QRect(left, t + 18, width, 44));
  t = row(18 + 22);
  lblIptcAuthor = NewLabel(tabIptc, "lblIptcAuthor", 864, QRect(left, t, width, 18));
  IptcAuthor = NewBox<TqivEdit_PV>(tabIptc, "IptcAuthor", QRect(left, t + 18, width, 22));
  t = row(18 + 44);
  lblIptcInstruction = NewLabel(tabIptc, "lblIptcInstruction", 866, QRect(left, t, width, 18));
  IptcInstruction = NewBox<TqivMemo_PV>(tabIptc, "IptcInstruction", QRect(left, t + 18, width, 44));

  Panel1 = new TqivPanel_PV(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  imgBck2 = new TqivImage_PV(Panel1);
  imgBck2->setObjectName(QStringLiteral("imgBck2"));
  // Stretched to fill Panel1, which PlaceCloseButton sizes.
  imgBck2->SetStretch(true);
  btnClose = new TqivButton_PV(Panel1);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->CaptionKey()->SetKey(854);
  btnClose->resize(90, 27);
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfImageTagsList::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormHBand::FormCreate();
  // The window background takes the skin's group-box colour.
  QPalette p = palette();
  p.setColor(QPalette::Window, wincolor::ToQColor(gSkinGrpBox));
  setPalette(p);
  // Opens on the EXIF tab.
  pagSheets->setCurrentWidget(tabExif);
  SetBitmapGlyph(imgBck2, kBottomPicture);
  SetBandBitmap(kBandPicture);
  // Header texts come from the language table once the form exists.
  grdExif->setHorizontalHeaderLabels({gQivLang.Text(kTagHeader), gQivLang.Text(kValueHeader)});
  PlaceCloseButton();
}

void TfImageTagsList::PlaceCloseButton() {
  // setFixedSize in CreateComponents sends a resize before pagSheets and Panel1 exist, so the
  // layout waits until both do.
  if (!pagSheets || !Panel1) return;
  // The band's height plus one, or 0 when there is no band panel.
  const int bandBottom = panHBand ? panHBand->height() + 1 : 0;
  Panel1->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  imgBck2->setGeometry(Panel1->rect());
  // The button stays centred whatever the window's width.
  btnClose->move(width() / 2 - btnClose->width() / 2, (kBottomHeight - btnClose->height()) / 2);
  // The page control fills the space between band and bottom panel with an 8-pixel margin; e.g.
  // 460x420 with a 40-pixel band: top 49, 444 wide, 420 - 41 - 44 - 16 = 319 high.
  pagSheets->setGeometry(kMargin, bandBottom + kMargin, width() - 2 * kMargin,
                         height() - bandBottom - kBottomHeight - 2 * kMargin);
  // The label column takes two fifths of the page control: 444 * 2 / 5 = 177 in that example.
  grdExif->setColumnWidth(0, pagSheets->width() * 2 / 5);
}

void TfImageTagsList::resizeEvent(QResizeEvent* e) {
  TfSkinFormHBand::resizeEvent(e);
  PlaceCloseButton();
}

void TfImageTagsList::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  // Reset after the base show, keeping its width.
  imgBck->resize(imgBck->width(), kBackgroundHeight);
  PlaceCloseButton();
}

void TfImageTagsList::AddExifRow(const QString& ALabel, const QString& AValue) {
  const int r = grdExif->rowCount();
  grdExif->insertRow(r);
  grdExif->setItem(r, 0, new QTableWidgetItem(ALabel));
  grdExif->setItem(r, 1, new QTableWidgetItem(AValue));
}

void TfImageTagsList::SetIptcField(const QString& ACode, const QString& AText) {
  // Unknown codes are passed over; memos take SetText, edits take setText.
  if (ACode == QLatin1String("IPTC-IMAGE-CAPTION"))
    IptcCaption->SetText(AText);
  else if (ACode == QLatin1String("IPTC-SPECIAL-INSTRUCTIONS"))
    IptcInstruction->SetText(AText);
  else if (ACode == QLatin1String("IPTC-IMAGE-CAPTION-WRITER"))
    IptcAuthor->setText(AText);
  else if (ACode == QLatin1String("IPTC-IMAGE-HEADLINE"))
    IptcHeadline->setText(AText);
  else if (ACode == QLatin1String("IPTC-OBJECT-NAME"))
    IptcName->setText(AText);
}

bool TfImageTagsList::LoadTags(const QList<TTagRow>& ARows) {
  for (const TTagRow& row : ARows) {
    // Rows are told apart by Type; rows of any other type are skipped.
    if (row.Type == QLatin1String("EXIF")) {
      QString value;
      // A date-time tag shows only its date, in the short date form; any other tag shows its text
      // as stored.
      if (GetTagType(row.Code, gExifTags) == dtDateTime) {
        const QDate d = row.DateTime.toDate();
        value = ShortDateText(d);
      } else {
        value = row.Text.toString();
      }
      // Grid rows keep the order of ARows.
      AddExifRow(GetTagLabel(row.Code, gExifTags), value);
    } else if (row.Type == QLatin1String("IPTC")) {
      SetIptcField(row.Code, row.Text.toString());
    }
  }
  // True for any non-empty input, even when every row was of an unknown type.
  return !ARows.isEmpty();
}

// Closing counts as OK; Escape gives mrCancel after the base handling.
void TfImageTagsList::btnCloseClick() { done(mrOk); }

void TfImageTagsList::DoEscapePress() {
  TfSkinFormHBand::DoEscapePress();
  done(mrCancel);
}
