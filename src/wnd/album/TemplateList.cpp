/*
 * Builds the template chooser and the small previews it shows. On the first show, FormShow reads
 * every template zone from TPLELE into a map by template key. It then walks the data module's
 * template table, draws each template's preview into imgImages and, for the templates whose
 * TPL_OCCURENCES passes the FilesCount test, adds a TTemplateInfo with a preview and a check box
 * to a five-column grid on the scroll area's content. Clicks on a preview, a template box or a
 * use-all box run through Guard, which turns a std::exception into a message so it never leaves
 * the Qt slot. The checked boxes, read in list order, are the dialog's answer.
 */
#include "wnd/album/TemplateList.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "dm/DataMod.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"

namespace {

// The dialog has a fixed client size, and the caption, scroll area and use-all boxes all start
// kContentLeft pixels in from the left edge.
constexpr int kClientWidth = 868, kClientHeight = 520;
constexpr int kContentLeft = 68;
constexpr int kScrollTop = 52, kScrollHeight = 384;
// A cell holds the preview and, 2 pixels below it, the check box whose
// caption may take two lines.
constexpr int kCellWidth = 150, kCellHeight = 96, kCellsLeft = 10, kCellsTop = 10;
// Cell n of the list goes to column n % 5 and row n / 5. The eighth template (n = 7) sits in
// column 2, row 1, with its preview at (310, 106) and its box at (310, 153).
constexpr int kColumns = 5;
// The caption's text beside the box's indicator, with a gap to the next cell.
constexpr int kCaptionWidth = kCellWidth - 34;
// The reference page the previews are measured on (the preview's own
// proportions, 20 times larger).
constexpr int kReferenceWidth = TEMPLATE_PREVIEW_WIDTH * 20, kReferenceHeight = TEMPLATE_PREVIEW_HEIGHT * 20;
// PaintScrollBox gives the scroll area the first colour while the cells are being built and the
// second once they are in place.
constexpr TColor kFillingColor = 0xECFFFF;
constexpr TColor kFilledColor = 0xFFFFFF;

// Creates a named child of AParent at the given geometry. The child belongs to AParent through
// Qt's parent chain.
template <class T>
T* Make(QWidget* AParent, const char* AName, int x, int y, int w, int h) {
  auto* c = new T(AParent);
  c->setObjectName(QString::fromLatin1(AName));
  c->setGeometry(x, y, w, h);
  return c;
}

// A caption that does not fit its cell goes on two lines, broken at the
// last blank that lets the first line fit.
QString WrapCaption(const QString& AText, const QFontMetrics& AMetrics, int AWidth) {
  if (AMetrics.horizontalAdvance(AText) <= AWidth) return AText;
  // The scan runs backwards from the last character, so the first blank that fits gives the
  // longest possible first line. A blank at index 0 is never used, and a text with no fitting
  // blank comes back unbroken, on one line.
  for (int i = int(AText.size()) - 1; i > 0; --i) {
    if (AText[i] != QLatin1Char(' ')) continue;
    if (AMetrics.horizontalAdvance(AText.left(i)) <= AWidth) return AText.left(i) + QLatin1Char('\n') + AText.mid(i + 1);
  }
  return AText;
}

void PaintScrollBox(QScrollArea* ABox, QWidget* AContent, TColor AColor) {
  // The rule goes on the viewport and, through an id selector on the object name ScrollContent, on
  // the content widget alone, so the previews and boxes placed on it do not take the rule.
  const QString sheet = QStringLiteral("background-color: %1;").arg(wincolor::ToQColor(AColor).name());
  ABox->viewport()->setStyleSheet(sheet);
  if (AContent) AContent->setStyleSheet(QStringLiteral("#ScrollContent { ") + sheet + QStringLiteral(" }"));
}

}  // namespace

QImage DrawTemplatePreview(const TTemplateShape& AShape) {
  QImage out(TEMPLATE_PREVIEW_WIDTH, TEMPLATE_PREVIEW_HEIGHT, QImage::Format_RGB32);
  out.fill(QColor(0xFF, 0xFF, 0xF6));
  // Group 2 is drawn red, and every other group value is drawn blue.
  const bool red = AShape.Group == 2;
  const QColor fill = red ? QColor(0xE0, 0x5A, 0x4E) : QColor(0x4A, 0x7C, 0xD6);
  const QColor edge = fill.darker(150);
  QPainter g(&out);
  g.setPen(QColor(0x90, 0x90, 0x90));
  g.drawRect(0, 0, TEMPLATE_PREVIEW_WIDTH - 1, TEMPLATE_PREVIEW_HEIGHT - 1);
  // A page with no area in either direction yields just the filled and framed empty page.
  if (AShape.PageSize.width() <= 0 || AShape.PageSize.height() <= 0) return out;
  // With the chooser's 1280 x 900 reference page, both scales are 0.05. A zone from x 0 to 640
  // maps to columns 1..30, and its neighbour from 640 to 1280 maps to 32..62, so column 31 stays
  // page colour between them.
  const double sx = double(TEMPLATE_PREVIEW_WIDTH) / AShape.PageSize.width();
  const double sy = double(TEMPLATE_PREVIEW_HEIGHT) / AShape.PageSize.height();
  for (const QRect& z : AShape.Zones) {
    if (z.width() <= 0 || z.height() <= 0) continue;
    // The far edges step back two pixels: one for QRect's inclusive edge,
    // one to keep a line of the page between neighbouring zones.
    const int x0 = qMax(1, qRound(z.x() * sx)), y0 = qMax(1, qRound(z.y() * sy));
    const int x1 = qMin(TEMPLATE_PREVIEW_WIDTH - 2, qRound((z.x() + z.width()) * sx) - 2);
    const int y1 = qMin(TEMPLATE_PREVIEW_HEIGHT - 2, qRound((z.y() + z.height()) * sy) - 2);
    // A zone only one or two preview pixels wide collapses to x1 < x0 after the step back and is
    // dropped.
    if (x1 < x0 || y1 < y0) continue;
    const QRect r(QPoint(x0, y0), QPoint(x1, y1));
    g.fillRect(r, fill);
    // Only zones more than 2 pixels each way get the darker outline. The rectangle is shrunk by
    // one on the right and bottom so the 1-pixel pen stays inside the filled area.
    if (r.width() > 2 && r.height() > 2) {
      g.setPen(edge);
      g.setBrush(Qt::NoBrush);
      g.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  return out;
}

// Builds the widgets and runs FormCreate at once. The IsFormCreated check inside FormCreate keeps
// any later call from repeating it.
TfTemplateList::TfTemplateList(QWidget* parent) : TfSkinFormVBand(parent) {
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfTemplateList::~TfTemplateList() {
  qDeleteAll(FList);
  FList.clear();
}

// Runs a handler and shows the text of any std::exception it throws as a message, instead of
// letting it escape the Qt slot.
template <class F>
void TfTemplateList::Guard(F AHandler) {
  try {
    AHandler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TfTemplateList::CreateComponents() {
  resize(kClientWidth, kClientHeight);
  setFixedSize(kClientWidth, kClientHeight);
  auto* cfg = new TqivFormCfg_PV(this);
  cfg->setObjectName(QStringLiteral("FormCfg"));
  cfg->CaptionKey()->SetKey(880);
  setWindowTitle(QStringLiteral("Page templates"));

  // The content column runs from kContentLeft to 12 pixels short of the right edge: 868 - 68 - 12
  // = 788 pixels.
  const int contentWidth = kClientWidth - kContentLeft - 12;
  lblCaption = Make<TqivLabel_PV>(this, "lblCaption", kContentLeft, 8, contentWidth, 40);
  lblCaption->setWordWrap(true);
  lblCaption->setTextFormat(Qt::PlainText);
  lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = lblCaption->font();
  bold.setBold(true);
  lblCaption->setFont(bold);

  ScrollBox = Make<QScrollArea>(this, "ScrollBox", kContentLeft, kScrollTop, contentWidth, kScrollHeight);
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setFocusPolicy(Qt::StrongFocus);
  // The content is sized by hand, since widget resizing is off. Only its height changes later, in
  // FormShow, and it is 20 pixels narrower than the area beside the always-on vertical bar.
  FContent = new QWidget;
  FContent->setObjectName(QStringLiteral("ScrollContent"));
  FContent->resize(contentWidth - 20, kScrollHeight - 4);
  ScrollBox->setWidget(FContent);
  // The viewport filter routes the area's wheel events to eventFilter.
  ScrollBox->viewport()->installEventFilter(this);

  // The no-template message sits on the viewport rather than on the scrolled content, so it does
  // not move with the scroll bar.
  lblNoImage = Make<TqivLabel_PV>(ScrollBox->viewport(), "lblNoImage", 20, 20, contentWidth - 60, 80);
  lblNoImage->setWordWrap(true);
  lblNoImage->setTextFormat(Qt::PlainText);
  lblNoImage->setAlignment(Qt::AlignCenter);
  lblNoImage->hide();

  const int bottom = kScrollTop + kScrollHeight;
  chkBlues = NewCaptioned<TqivCheckBox_PV>(this, "chkBlues", 882, QRect(kContentLeft, bottom + 10, 500, 22));
  // The tag is the group the box checks or clears in chkHasardClick: 1 for chkBlues, 2 for
  // chkReds.
  chkBlues->setProperty("tag", 1);
  chkReds = NewCaptioned<TqivCheckBox_PV>(this, "chkReds", 883, QRect(kContentLeft, bottom + 36, 500, 22));
  chkReds->setProperty("tag", 2);
  for (TqivCheckBox_PV* c : {chkBlues, chkReds}) {
    c->setCursor(Qt::PointingHandCursor);
    connect(c, &QCheckBox::clicked, this, [this, c] { Guard([this, c] { chkHasardClick(c); }); });
  }

  btnOk = NewCaptioned<TqivButton_PV>(this, "btnOk", 877, QRect(kClientWidth - 228, kClientHeight - 42, 104, 28));
  btnCancel =
      NewCaptioned<TqivButton_PV>(this, "btnCancel", 878, QRect(kClientWidth - 116, kClientHeight - 42, 104, 28));
  connect(btnOk, &QPushButton::clicked, this, [this] { Guard([this] { btnOkClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guard([this] { btnCancelClick(); }); });
}

void TfTemplateList::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinFormVBand::FormCreate();
  SetBandBitmap(3);
  // The use-all boxes keep their captions on one line, whatever the language.
  for (TqivCheckBox_PV* c : {chkBlues, chkReds}) c->resize(c->sizeHint().width(), c->height());
}

// In unique mode the use-all boxes are hidden, because ExclusiveCheck lets only one template stay
// checked.
void TfTemplateList::SetUniqueFilesCount(bool AValue) {
  FUniqueFilesCount = AValue;
  chkBlues->setVisible(!AValue);
  chkReds->setVisible(!AValue);
}

void TfTemplateList::showEvent(QShowEvent* e) {
  TfSkinFormVBand::showEvent(e);
  // The list is built on the first show only, so FilesCount and UniqueFilesCount must be set
  // before the dialog is shown. Later shows keep the list and its checks.
  if (!FShown) {
    FShown = true;
    Guard([this] { FormShow(); });
  }
}

void TfTemplateList::FormShow() {
  PaintScrollBox(ScrollBox, FContent, kFillingColor);
  // Any earlier list is dropped before the rebuild.
  qDeleteAll(FList);
  FList.clear();
  imgImages.clear();
  TDM& dm = *DM;

  // Every zone of every template, measured on the reference page.
  struct TZoneRow {
    QString Left, Right, Top, Bottom;
  };
  // Zone rows are grouped by template key, in TPLELE_KEY order within each template.
  QMap<int, QList<TZoneRow>> zones;
  {
    TIBQuery q;
    q.SetDatabase(&dm.PictavoDatabase);
    q.SetTransaction(&dm.PictavoTransaction);
    q.SetSQL(QStringLiteral(
        "SELECT TPLELE_TPL_KEY, LEFT_POS, RIGHT_POS, TOP_POS, BOTTOM_POS FROM TPLELE ORDER BY TPLELE_TPL_KEY, "
        "TPLELE_KEY"));
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next())
      zones[q.Fields(0)->AsInteger()] << TZoneRow{q.Fields(1)->AsString(), q.Fields(2)->AsString(),
                                                  q.Fields(3)->AsString(), q.Fields(4)->AsString()};
    q.Close();
  }

  TIBTable& t = dm.ibTpl;
  t.FetchAll();
  int listed = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    const int key = dm.ibTplTPL_KEY->AsInteger();
    const int count = dm.ibTplTPL_OCCURENCES->AsInteger();
    TTemplateShape shape;
    shape.Group = dm.ibTplTPL_GROUP->AsInteger();
    shape.PageSize = QSize(kReferenceWidth, kReferenceHeight);
    // TDM::TemplateZone places each zone on the reference page from the template's four margins
    // and the zone's four positions, which are read as strings.
    for (const TZoneRow& z : zones.value(key))
      shape.Zones << TDM::TemplateZone(0, kReferenceWidth, kReferenceHeight, dm.ibTplLEFT_MARGIN->AsInteger(),
                                       dm.ibTplRIGHT_MARGIN->AsInteger(), dm.ibTplTOP_MARGIN->AsInteger(),
                                       dm.ibTplBOTTOM_MARGIN->AsInteger(), z.Left, z.Right, z.Top, z.Bottom);
    // Previews are cached only for keys 1 to 10000. The list grows with null images up to the key:
    // key 7 with five images so far adds two and fills index 6.
    if (key >= 1 && key <= 10000) {
      while (imgImages.size() < key) imgImages << QImage();
      imgImages[key - 1] = DrawTemplatePreview(shape);
    }
    // Normal mode lists templates whose count is at most FilesCount, and unique mode only those
    // equal to it. With FilesCount 3, the first lists counts 3, 2, 1 and any lower ones, and the
    // second lists only 3.
    const bool shown = FUniqueFilesCount ? count == FFilesCount : count <= FFilesCount;
    if (!shown) continue;

    const int c = listed % kColumns, r = listed / kColumns;
    ++listed;
    auto* info = new TTemplateInfo;
    info->Group = shape.Group;
    info->Key = key;
    info->Occurence = count;
    FList << info;
    const int left = kCellsLeft + kCellWidth * c, top = kCellsTop + kCellHeight * r;
    info->Image = Make<TqivImage_PV>(FContent, "imgTemplate", left, top, TEMPLATE_PREVIEW_WIDTH,
                                     TEMPLATE_PREVIEW_HEIGHT);
    info->Image->setObjectName(QStringLiteral("imgTemplate%1").arg(key));
    // A key outside the cached range gets a freshly drawn preview.
    info->Image->SetPicture(key >= 1 && key <= imgImages.size() ? imgImages[key - 1] : DrawTemplatePreview(shape));
    info->Image->setCursor(Qt::PointingHandCursor);
    info->Image->installEventFilter(this);
    info->Checkbox = new TqivCheckBox_PV(FContent);
    info->Checkbox->setObjectName(QStringLiteral("chkTemplate%1").arg(key));
    info->Checkbox->setCursor(Qt::PointingHandCursor);
    // The caption is wrapped before adjustSize, so the box takes the height of both lines.
    info->Checkbox->setText(WrapCaption(gQivLang.Text(dm.ibTplTPL_DICT_KEY->AsInteger()),
                                        info->Checkbox->fontMetrics(), kCaptionWidth));
    info->Checkbox->adjustSize();
    info->Checkbox->move(left, top + TEMPLATE_PREVIEW_HEIGHT + 2);
    ConnectCheckbox(info);
    info->Image->show();
    info->Checkbox->show();
  }
  // Rows round up. Eleven templates make 3 rows, 10 + 3 * 96 = 298 pixels, so the 380-pixel
  // minimum is kept. Twenty-three make 5 rows and 490 pixels, which scroll.
  const int rows = (listed + kColumns - 1) / kColumns;
  FContent->resize(FContent->width(), qMax(kScrollHeight - 4, kCellsTop + rows * kCellHeight));
  // With nothing listed, the message gives the files count, in the plural form that count takes.
  if (listed == 0) {
    // dict: 3046
    lblNoImage->setText(delphi::Format(gQivLang.PluralText(FFilesCount, 3046, 1378), {QString::number(FFilesCount)}));
    lblNoImage->show();
    lblNoImage->raise();
  } else {
    lblNoImage->hide();
  }
  // Once the cells are in place, the area switches from the filling colour to the filled one.
  PaintScrollBox(ScrollBox, FContent, kFilledColor);
}

void TfTemplateList::ConnectCheckbox(TTemplateInfo* AInfo) {
  connect(AInfo->Checkbox, &QCheckBox::clicked, this, [this, AInfo] { Guard([this, AInfo] { DoCheckboxClick(AInfo); }); });
}

bool TfTemplateList::eventFilter(QObject* watched, QEvent* e) {
  // A left-button release on a listed preview toggles that template and is consumed. Releases
  // elsewhere, and every other event except the viewport's wheel, go on to the base filter.
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    for (TTemplateInfo* info : FList)
      if (watched == info->Image) {
        Guard([this, info] { ImageClick(info); });
        return true;
      }
  }
  if (e->type() == QEvent::Wheel && watched == ScrollBox->viewport()) {
    QScrollBar* bar = ScrollBox->verticalScrollBar();
    const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
    // Each wheel event moves the bar by a fixed 10 pixels, whatever the delta's size. The event is
    // consumed so the area does not also scroll by its own step.
    bar->setValue(bar->value() + (delta > 0 ? -10 : delta < 0 ? 10 : 0));
    return true;
  }
  return TfSkinFormVBand::eventFilter(watched, e);
}

void TfTemplateList::ImageClick(TTemplateInfo* AInfo) {
  // setChecked does not emit clicked, so the click handling is called directly here. Focus then
  // goes back to the scroll area.
  AInfo->Checkbox->setChecked(!AInfo->Checkbox->isChecked());
  DoCheckboxClick(AInfo);
  if (ScrollBox->isVisible() && ScrollBox->isEnabled()) ScrollBox->setFocus();
}

void TfTemplateList::DoCheckboxClick(TTemplateInfo* AInfo) {
  // Any single change clears its group's use-all box. In unique mode the clicked template then
  // becomes the only checked one, or none is checked when it was just unchecked.
  UncheckUseAll(AInfo);
  if (FUniqueFilesCount) ExclusiveCheck(AInfo->Key);
}

void TfTemplateList::UncheckUseAll(TTemplateInfo* AInfo) {
  TqivCheckBox_PV* box = AInfo->Group == 1 ? chkBlues : AInfo->Group == 2 ? chkReds : nullptr;
  if (!box) return;
  // Set from code: the box's own handler runs on user clicks only.
  FDisableUserAll = true;
  box->setChecked(false);
  FDisableUserAll = false;
}

void TfTemplateList::ExclusiveCheck(int AKey) {
  // The flag stops a nested call from running a second pass while the others are being unchecked.
  if (FExclusiveRunning) return;
  FExclusiveRunning = true;
  for (TTemplateInfo* info : FList)
    if (info->Key != AKey) info->Checkbox->setChecked(false);
  FExclusiveRunning = false;
}

void TfTemplateList::chkHasardClick(TqivCheckBox_PV* ASender) {
  if (FDisableUserAll) return;
  // Every listed template of the box's group, read from its tag, takes the box's checked state.
  // Templates of other groups are left alone.
  const int group = ASender->property("tag").toInt();
  for (TTemplateInfo* info : FList)
    if (info->Group == group) info->Checkbox->setChecked(ASender->isChecked());
}

int TfTemplateList::GetTemplatesCount() const {
  int n = 0;
  for (const TTemplateInfo* info : FList)
    if (info->Checkbox->isChecked()) ++n;
  return n;
}

TTemplateInfo* TfTemplateList::GetTemplatesIndex(int i) const {
  // Counts only checked boxes, in list order. With checks [no, yes, no, yes], i = 0 gives the
  // second entry, i = 1 the fourth, and i = 2 nullptr.
  int n = 0;
  for (TTemplateInfo* info : FList)
    if (info->Checkbox->isChecked()) {
      if (n == i) return info;
      ++n;
    }
  return nullptr;
}

void TfTemplateList::btnOkClick() {
  // The dialog closes with OK only when at least one template is checked. Otherwise it stays open
  // and shows a warning tip.
  if (GetTemplatesCount() > 0) {
    done(mrOk);
    return;
  }
  ShowTips(TYPE_MSG_WARNING, gQivLang.Text(881), 0x8000024, false);
}

void TfTemplateList::btnCancelClick() { done(mrCancel); }

// Enter runs the base handling first, then the same path as the OK button.
void TfTemplateList::DoEnterPress() {
  TfSkinFormVBand::DoEnterPress();
  btnOkClick();
}

void TfTemplateList::DoEscapePress() {
  TfSkinFormVBand::DoEscapePress();
  btnCancelClick();
}
