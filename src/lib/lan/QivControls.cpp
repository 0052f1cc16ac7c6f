/*
 * Joins Qt widgets with a language mixin (TqivLanControl) that reads captions, hints and list item
 * texts from the global dictionary gQivLang, keyed by the control's kind and a label key, and
 * offers texts set at runtime back to it. QivBuildComponents runs window creation inside a
 * TqivBuilding scope so that setters called during building offer nothing. It then walks the whole
 * object tree and calls Load on each language control. List controls map item positions to numeric
 * keys kept in FItemsKey after its first line, and in key mode they report a selection as "::"
 * plus that key. The edit, picture and shape classes add focus hooks, length and numeric limits,
 * and their own painting.
 */
#include "lib/lan/QivControls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStackedWidget>
#include <QTextDocument>
#include <limits>

#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"

namespace {
// Nesting depth of live TqivBuilding scopes; a counter rather than a flag keeps nested builds
// active until the outermost scope ends.
int gBuildDepth = 0;

const QString CAPT = QStringLiteral("CAPT");
const QString HINT = QStringLiteral("HINT");
const QString ITEM = QStringLiteral("ITEM");

// Trims, then parses base 10; on failure it throws EConvertError quoting the untrimmed text. For
// example " 12 " gives 12, and "x" throws.
int StrToIntStrict(const QString& s) {
  bool ok = false;
  const int v = delphi::Trim(s).toInt(&ok, 10);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
  return v;
}
}  // namespace

// ---------------------------------------------------------------- building

TqivBuilding::TqivBuilding() { ++gBuildDepth; }
TqivBuilding::~TqivBuilding() { --gBuildDepth; }
// True while at least one TqivBuilding object is alive anywhere.
bool TqivBuilding::Active() { return gBuildDepth > 0; }

// Visits the root first, then every descendant found recursively, skipping objects that are not
// language controls. Because Load returns at once for controls already loaded, calling this again
// on the same tree loads only newly added controls.
void QivTranslateComponents(QObject* root) {
  if (!root) return;
  QList<QObject*> all;
  all << root;
  all += root->findChildren<QObject*>();
  for (QObject* o : all) {
    if (auto* c = dynamic_cast<TqivLanControl*>(o)) c->Load();
  }
}

// The inner braces end the building scope before translation, so the whole tree made by create
// exists when it is walked.
void QivBuildComponents(QObject* root, const std::function<void()>& create) {
  {
    TqivBuilding building;
    create();
  }
  QivTranslateComponents(root);
}

// ---------------------------------------------------------------- base

TqivLanControl::TqivLanControl(const QString& kind) : FKind(kind), FHintKey(kind, HINT) {}
TqivLanControl::~TqivLanControl() = default;

// Cross-casts from the mixin to its QObject side; this yields null for a concrete class that is
// not a QObject.
QObject* TqivLanControl::Self() const { return dynamic_cast<QObject*>(const_cast<TqivLanControl*>(this)); }

// By default the hint is the widget tooltip; non-widget members (action, form config) override
// this.
void TqivLanControl::ApplyHint(const QString& value) {
  if (auto* w = qobject_cast<QWidget*>(Self())) w->setToolTip(value);
}

QString TqivLanControl::CurrentHint() const {
  if (auto* w = qobject_cast<QWidget*>(Self())) return w->toolTip();
  return QString();
}

// The value is shown at once. Only outside building is it also offered to the dictionary under the
// hint key.
void TqivLanControl::SetHint(const QString& value) {
  ApplyHint(value);
  if (!TqivBuilding::Active()) OfferText(FHintKey, value);
}

// The flag is set before Loaded runs, so a re-entrant Load during translation does nothing and
// each control translates once.
void TqivLanControl::Load() {
  if (FLoaded) return;
  FLoaded = true;
  Loaded();
}

void TqivLanControl::Loaded() { LoadHint(); }

// The key is copied to a local int and text is cleared first, so a failed lookup leaves text
// empty. The return value tells callers whether to apply the text.
bool TqivLanControl::ReadKey(const TqivLabelKey& key, QString& text) {
  int k = key.Key();
  text.clear();
  return gQivLang.UpdateTextEx(Self(), FKind, key.PropName, k, text, false);
}

void TqivLanControl::OfferText(const TqivLabelKey& key, const QString& value) {
  // The control keeps showing the value whatever the dictionary answers.
  int k = key.Key();
  // Key and text go in as local copies, so nothing the call does with them reaches the key object
  // or the caller's string.
  QString t = value;
  gQivLang._UpdateTextEx(Self(), FKind, key.PropName, k, t, true);
}

void TqivLanControl::LoadHint() {
  // Key 0 marks a control with no dictionary entry; its current hint is left untouched.
  if (FHintKey.Key() == 0) return;
  QString t;
  if (ReadKey(FHintKey, t)) ApplyHint(t);
}

TqivCaptionLan::TqivCaptionLan(const QString& kind, bool emptyCaptionOnlyClears)
    : TqivLanControl(kind), FCaptionKey(kind, CAPT), FEmptyCaptionOnlyClears(emptyCaptionOnlyClears) {}

void TqivCaptionLan::SetCaption(const QString& value) {
  ApplyCaption(value);
  // With the flag set, blanking the caption of an unkeyed control only clears what is shown and
  // sends nothing to the dictionary.
  if (FEmptyCaptionOnlyClears && value.isEmpty() && FCaptionKey.Key() == 0) return;
  if (!TqivBuilding::Active()) OfferText(FCaptionKey, value);
}

// The caption is looked up before the hint, and each is applied only when the lookup finds a text.
void TqivCaptionLan::Loaded() {
  if (FCaptionKey.Key() != 0) {
    QString t;
    if (ReadKey(FCaptionKey, t)) ApplyCaption(t);
  }
  LoadHint();
}

// ---------------------------------------------------------------- lists

TqivListLan::TqivListLan(const QString& kind, const QString& firstLine) : TqivLanControl(kind) {
  FItemsKey << firstLine;
}

// The whole list, first line included, is replaced. A linked list is refilled from the dictionary
// at once.
void TqivListLan::SetItemsKey(const QStringList& value) {
  if (FItemsKey.isEmpty()) FItemsKey << FKind;
  FItemsKey = value;
  if (FItemsActiveLink) UpdateList();
}

// Unlinking also drops key mode; linking refills the items from the dictionary.
void TqivListLan::SetItemsActiveLink(bool value) {
  FItemsActiveLink = value;
  if (!value)
    FKeyMode = false;
  else
    UpdateList();
}

// With FItemsKey = ["ListBox", "12", "7"], ItemKeyAt(1) parses "7" and gives 7. A non-numeric line
// throws EConvertError.
int TqivListLan::ItemKeyAt(int i) const { return StrToIntStrict(FItemsKey.value(i + 1)); }

// Builds one dictionary text per index below KeyedCount, in order, with SetTextEx filling each
// string.
QStringList TqivListLan::DictionaryItems() {
  QStringList out;
  for (int i = 0; i < KeyedCount(); ++i) {
    int key = ItemKeyAt(i);
    QString t;
    gQivLang.SetTextEx(Self(), FKind, ITEM, key, t);
    out << t;
  }
  return out;
}

void TqivListLan::UpdateList() {
  // The texts are fetched before clearing, so a key line that fails to parse throws while the old
  // items are still shown.
  const QStringList texts = DictionaryItems();
  ClearItems();
  for (const QString& t : texts) AddItem(t);
}

// Hint first, then the items, and the items only when linked.
void TqivListLan::Loaded() {
  LoadHint();
  if (FItemsActiveLink) UpdateList();
}

// When linked, keyed items match either "::key" (key mode only) or their text ignoring case, and
// the rest match by text. The loops keep the last hit, not the first. Example: keys ["ListBox",
// "5", "9"] in key mode with value "::9" gives 1. When unlinked, the first text match is returned.
// No match gives -1.
int TqivListLan::MatchItem(const QString& value) const {
  int sel = -1;
  const int n = ItemCount();
  if (FItemsActiveLink) {
    const int keyed = qMin(KeyedCount(), n);
    for (int i = 0; i < keyed; ++i) {
      bool hit = false;
      if (FKeyMode) {
        bool ok = false;
        // Unlike ItemKeyAt, an unparsable key line here just fails to match instead of throwing.
        const int key = delphi::Trim(FItemsKey.value(i + 1)).toInt(&ok);
        hit = ok && value == QStringLiteral("::") + QString::number(key);
      }
      if (!hit) hit = ItemText(i).compare(value, Qt::CaseInsensitive) == 0;
      if (hit) sel = i;
    }
    for (int i = keyed; i < n; ++i)
      if (ItemText(i).compare(value, Qt::CaseInsensitive) == 0) sel = i;
  } else {
    for (int i = 0; i < n; ++i)
      if (ItemText(i).compare(value, Qt::CaseInsensitive) == 0) return i;
  }
  return sel;
}

// ---------------------------------------------------------------- captioned members

TqivButton_Lan::TqivButton_Lan(QWidget* parent, const QString& kind) : QPushButton(parent), TqivCaptionLan(kind) {}

TqivBitBtn_Lan::TqivBitBtn_Lan(QWidget* parent) : TqivButton_Lan(parent, QStringLiteral("BitBtn")) {}

TqivRadioButton_Lan::TqivRadioButton_Lan(QWidget* parent)
    : QRadioButton(parent), TqivCaptionLan(QStringLiteral("RadioButton")) {}

// Labels show dictionary texts and the user's names, never markup.
TqivLabel_Lan::TqivLabel_Lan(QWidget* parent) : QLabel(parent), TqivCaptionLan(QStringLiteral("Label")) {
  setTextFormat(Qt::PlainText);
}

TqivGroupBox_Lan::TqivGroupBox_Lan(QWidget* parent)
    : QGroupBox(parent), TqivCaptionLan(QStringLiteral("GroupBox")) {}

TqivTabSheet_Lan::TqivTabSheet_Lan(QWidget* parent) : QWidget(parent), TqivCaptionLan(QStringLiteral("TabSheet")) {}

// A page added to a QTabWidget sits inside its internal QStackedWidget, so the search steps up one
// level. The tab widget is returned only if this page is really one of its tabs.
QTabWidget* TqivTabSheet_Lan::PageControl() const {
  QWidget* p = parentWidget();
  if (qobject_cast<QStackedWidget*>(p)) p = p->parentWidget();
  auto* tabs = qobject_cast<QTabWidget*>(p);
  return tabs && tabs->indexOf(const_cast<TqivTabSheet_Lan*>(this)) >= 0 ? tabs : nullptr;
}

void TqivTabSheet_Lan::SetPageControl(QTabWidget* pageControl) {
  // Detaches from the old tab widget first. The tab is added with the stored FCaption, so a
  // caption set before attaching still shows.
  if (QTabWidget* old = PageControl()) old->removeTab(old->indexOf(this));
  if (pageControl) pageControl->addTab(this, FCaption);
}

// The caption is kept in FCaption too, because the page may not be in any tab widget yet.
void TqivTabSheet_Lan::ApplyCaption(const QString& v) {
  FCaption = v;
  if (QTabWidget* tabs = PageControl()) tabs->setTabText(tabs->indexOf(this), v);
}

TqivCheckBox_Lan::TqivCheckBox_Lan(QWidget* parent)
    : QCheckBox(parent), TqivCaptionLan(QStringLiteral("CheckBox"), true) {}

TqivPanel_Lan::TqivPanel_Lan(QWidget* parent) : QFrame(parent), TqivCaptionLan(QStringLiteral("Panel"), true) {}

// A panel has no text of its own; the caption is stored and painted in paintEvent.
void TqivPanel_Lan::ApplyCaption(const QString& v) {
  FCaption = v;
  update();
}

void TqivPanel_Lan::SetAlignment(Qt::Alignment a) {
  FAlignment = a;
  update();
}

void TqivPanel_Lan::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (FCaption.isEmpty()) return;
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // TextShowMnemonic turns "&" into an underlined letter instead of drawing it.
  p.drawText(contentsRect(), int(FAlignment) | Qt::TextShowMnemonic, FCaption);
}

TqivAction_Lan::TqivAction_Lan(QObject* parent) : QAction(parent), TqivCaptionLan(QStringLiteral("Action")) {}

// An action shows its hint both as tooltip and as status-bar text.
void TqivAction_Lan::ApplyHint(const QString& v) {
  setToolTip(v);
  setStatusTip(v);
}

TqivFormCfg_Lan::TqivFormCfg_Lan(QWidget* form)
    : QObject(form), TqivCaptionLan(QStringLiteral("FormCfg")), FFormOwner(form) {}

void TqivFormCfg_Lan::ApplyCaption(const QString& v) {
  // FFormOwner is checked on each call; with no form the caption and hint are dropped and read
  // back empty.
  if (FFormOwner) FFormOwner->setWindowTitle(v);
}
QString TqivFormCfg_Lan::CurrentCaption() const { return FFormOwner ? FFormOwner->windowTitle() : QString(); }
void TqivFormCfg_Lan::ApplyHint(const QString& v) {
  if (FFormOwner) FFormOwner->setToolTip(v);
}
QString TqivFormCfg_Lan::CurrentHint() const { return FFormOwner ? FFormOwner->toolTip() : QString(); }

// ---------------------------------------------------------------- edits

TqivEdit_Lan::TqivEdit_Lan(QWidget* parent, const QString& kind) : QLineEdit(parent), TqivLanControl(kind) {
  // textEdited fires for user edits only, not for setText, so text set by code never reaches
  // DoChange.
  connect(this, &QLineEdit::textEdited, this, [this] { DoChange(); });
}

void TqivEdit_Lan::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  DoEnter();
}

void TqivEdit_Lan::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  DoExit();
}

TqivMemo_Lan::TqivMemo_Lan(QWidget* parent, const QString& kind) : QPlainTextEdit(parent), TqivLanControl(kind) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { ContentsChanged(); });
}

// FSettingText is a counter, not a flag, so nested programmatic sets keep ContentsChanged quiet
// until the outermost one ends.
void TqivMemo_Lan::SetText(const QString& value) {
  ++FSettingText;
  QPlainTextEdit::setPlainText(value);
  --FSettingText;
}

void TqivMemo_Lan::ContentsChanged() {
  if (FSettingText > 0) return;
  // A FMaxLength of 0 or less means no limit. Example: limit 10, 8 chars, 5 pasted at the end
  // gives 13 chars, excess 3 and caret 13, so chars 10 to 13 are removed and the first two pasted
  // chars stay. When the caret stands before excess, everything past FMaxLength is cut instead.
  // The counter keeps the removal's own textChanged from re-entering, and DoChange still runs
  // once.
  if (FMaxLength > 0 && toPlainText().size() > FMaxLength) {
    // Typing or pasting past the limit keeps only what fits of the new text:
    // what was inserted last, just before the caret, goes, never the text
    // that already stood after it.
    ++FSettingText;
    const int excess = toPlainText().size() - FMaxLength;
    QTextCursor c = textCursor();
    const int caret = c.position();
    if (caret >= excess) {
      c.setPosition(caret - excess);
      c.setPosition(caret, QTextCursor::KeepAnchor);
    } else {
      c.movePosition(QTextCursor::End);
      c.setPosition(FMaxLength, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    setTextCursor(c);
    --FSettingText;
  }
  DoChange();
}

void TqivMemo_Lan::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  DoEnter();
}

void TqivMemo_Lan::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  DoExit();
}

TqivSpinEdit_Lan::TqivSpinEdit_Lan(QWidget* parent) : QSpinBox(parent), TqivLanControl(QStringLiteral("SpinEdit")) {
  // No limits until the window sets them.
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

QString TqivSpinEdit_Lan::Text() const { return lineEdit()->text(); }

// Rejects empty text, a lone "-", or more than one "-"; digits are not checked here.
bool TqivSpinEdit_Lan::IsValidText() const {
  const QString t = Text();
  return !t.isEmpty() && t != QStringLiteral("-") && t.count(QLatin1Char('-')) < 2;
}

// Unparsable text falls back to the current value. The result is clamped and the text is rewritten
// in normal form. Example: range 0..100, text "250" gives 100.
void TqivSpinEdit_Lan::Valid() {
  bool ok = false;
  const int v = Text().trimmed().toInt(&ok);
  const int cur = ok ? v : value();
  setValue(qBound(minimum(), cur, maximum()));
  lineEdit()->setText(QString::number(value()));
}

// ---------------------------------------------------------------- pictures

TqivImage_Lan::TqivImage_Lan(QWidget* parent) : QWidget(parent), TqivLanControl(QStringLiteral("Image")) {}

void TqivImage_Lan::SetPicture(const QImage& picture) {
  FPicture = picture;
  update();
}
void TqivImage_Lan::SetStretch(bool v) {
  FStretch = v;
  update();
}
void TqivImage_Lan::SetCenter(bool v) {
  FCenter = v;
  update();
}
void TqivImage_Lan::SetProportional(bool v) {
  FProportional = v;
  update();
}
void TqivImage_Lan::SetCover(bool v) {
  FCover = v;
  update();
}

// In cover mode the picture is drawn from the top-left corner and is enlarged, keeping its aspect,
// only when it is smaller than the widget in width or height. Example: 100x50 in 200x200 becomes
// 400x200 and is cropped. Larger pictures are drawn unscaled.
void TqivImage_Lan::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter p(this);
  QSize sz = FPicture.size();
  if (FCover) {
    if (sz.width() < width() || sz.height() < height()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      sz = sz.scaled(size(), Qt::KeepAspectRatioByExpanding);
    }
    p.drawImage(QRect(QPoint(0, 0), sz), FPicture);
    return;
  }
  // Stretch fills the widget, or fits it keeping the aspect if proportional. Without stretch,
  // proportional only shrinks pictures that are too big.
  if (FStretch) {
    sz = FProportional ? sz.scaled(size(), Qt::KeepAspectRatio) : size();
  } else if (FProportional && (sz.width() > width() || sz.height() > height())) {
    sz = sz.scaled(size(), Qt::KeepAspectRatio);
  }
  QPoint at(0, 0);
  // The offsets go negative for a picture larger than the widget, which crops it evenly on both
  // sides.
  if (FCenter) at = QPoint((width() - sz.width()) / 2, (height() - sz.height()) / 2);
  p.drawImage(QRect(at, sz), FPicture);
}

TqivShape_Lan::TqivShape_Lan(QWidget* parent) : QWidget(parent), TqivLanControl(QStringLiteral("Shape")) {}

void TqivShape_Lan::SetShape(TShapeType v) {
  FShape = v;
  update();
}
void TqivShape_Lan::SetPenColor(TColor v) {
  FPenColor = v;
  update();
}
void TqivShape_Lan::SetPenWidth(int v) {
  FPenWidth = v;
  update();
}
void TqivShape_Lan::SetPenStyle(Qt::PenStyle v) {
  FPenStyle = v;
  update();
}
void TqivShape_Lan::SetBrushColor(TColor v) {
  FBrushColor = v;
  update();
}
void TqivShape_Lan::SetBrushStyle(Qt::BrushStyle v) {
  FBrushStyle = v;
  update();
}

void TqivShape_Lan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPen pen(wincolor::ToQColor(FPenColor));
  pen.setWidth(FPenWidth);
  pen.setStyle(FPenStyle);
  p.setPen(FPenStyle == Qt::NoPen ? QPen(Qt::NoPen) : pen);
  p.setBrush(QBrush(wincolor::ToQColor(FBrushColor), FBrushStyle));
  // The rect is inset by half the pen width so the stroke stays inside the widget, with 1 more
  // pixel off the right and bottom when the width is above 0. Example: width 4 on 100x60 gives
  // (2,2) 95x55. A square or circle then becomes the centred 55x55, with a corner radius of a
  // quarter of its side.
  const int half = FPenStyle == Qt::NoPen ? 0 : FPenWidth / 2;
  QRect r = rect().adjusted(half, half, -half - (FPenWidth > 0 ? 1 : 0), -half - (FPenWidth > 0 ? 1 : 0));
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    const int s = qMin(r.width(), r.height());
    r = QRect(r.left() + (r.width() - s) / 2, r.top() + (r.height() - s) / 2, s, s);
  }
  switch (FShape) {
    case stRectangle:
    case stSquare:
      p.drawRect(r);
      break;
    case stRoundRect:
    case stRoundSquare:
      p.drawRoundedRect(r, qMin(r.width(), r.height()) / 4.0, qMin(r.width(), r.height()) / 4.0);
      break;
    case stEllipse:
    case stCircle:
      p.drawEllipse(r);
      break;
  }
}

// ---------------------------------------------------------------- hint-only members

TqivGauge_Lan::TqivGauge_Lan(QWidget* parent) : QProgressBar(parent), TqivLanControl(QStringLiteral("Gauge")) {}
TqivPageControl_Lan::TqivPageControl_Lan(QWidget* parent)
    : QTabWidget(parent), TqivLanControl(QStringLiteral("PageControl")) {}
TqivToolBar_Lan::TqivToolBar_Lan(QWidget* parent) : QToolBar(parent), TqivLanControl(QStringLiteral("ToolBar")) {}
TqivStringGrid_Lan::TqivStringGrid_Lan(QWidget* parent, const QString& kind)
    : QTableWidget(parent), TqivLanControl(kind) {}
TqivDrawGrid_Lan::TqivDrawGrid_Lan(QWidget* parent) : TqivStringGrid_Lan(parent, QStringLiteral("DrawGrid")) {}
TqivStatusBar_Lan::TqivStatusBar_Lan(QWidget* parent)
    : QStatusBar(parent), TqivLanControl(QStringLiteral("StatusBar")) {}

// ---------------------------------------------------------------- combo box

TqivComboBox_Lan::TqivComboBox_Lan(QWidget* parent, const QString& kind)
    : QComboBox(parent), TqivListLan(kind, kind) {
  // The combo starts editable with NoInsert, so typed text never becomes a new item.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  ConnectEdit();
  // activated fires on the user's choice. The guard skips DoChange while SetText or Text changes
  // the index.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] {
    if (FSettingText == 0) DoChange();
  });
}

// The line edit exists only while editable, and switching editable off deletes it in Qt. So each
// new one must be connected again.
void TqivComboBox_Lan::ConnectEdit() {
  if (QLineEdit* le = lineEdit())
    connect(le, &QLineEdit::textEdited, this, [this] {
      if (FSettingText == 0) DoChange();
    });
}

void TqivComboBox_Lan::SetDropDownList(bool value) {
  // The same style again keeps the edit part, already connected.
  if (isEditable() == !value) return;
  // A drop-down list is the non-editable form.
  setEditable(!value);
  if (!value) {
    setInsertPolicy(QComboBox::NoInsert);
    ConnectEdit();
  }
}

// Without a line edit, the current item's text stands in for the edit text.
QString TqivComboBox_Lan::EditText() const { return isEditable() ? lineEdit()->text() : currentText(); }

void TqivComboBox_Lan::SetEditText(const QString& value) {
  if (isEditable()) lineEdit()->setText(value);
}

// In key mode the edit text picks the last keyed item with that text, ignoring case, and selects
// it quietly. The result is "::key" if the current item is keyed, otherwise the plain text.
// Example: items "Red","Blue", keys ["ComboBox","3","8"], edit "blue" gives "::8".
QString TqivComboBox_Lan::Text() {
  if (!(FItemsActiveLink && FKeyMode)) return EditText();
  const QString edit = EditText();
  const int keyed = qMin(KeyedCount(), count());
  int sel = -1;
  for (int i = 0; i < keyed; ++i)
    if (itemText(i).compare(edit, Qt::CaseInsensitive) == 0) sel = i;
  if (sel >= 0 && sel != currentIndex()) {
    ++FSettingText;
    setCurrentIndex(sel);
    --FSettingText;
  }
  const int idx = currentIndex();
  if (idx >= 0 && idx < keyed) return QStringLiteral("::") + QString::number(ItemKeyAt(idx));
  return EditText();
}

void TqivComboBox_Lan::SetText(const QString& value) {
  ++FSettingText;
  // The index is reset first, so a value that fails to match leaves no old selection. Unmatched
  // text goes to the edit part and is dropped when the combo is not editable.
  setCurrentIndex(-1);
  const int sel = MatchItem(value);
  if (sel >= 0)
    setCurrentIndex(sel);
  else
    SetEditText(value);
  --FSettingText;
}

void TqivComboBox_Lan::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  DoEnter();
}

void TqivComboBox_Lan::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  DoExit();
}

// ---------------------------------------------------------------- list boxes

TqivListBox_Lan::TqivListBox_Lan(QWidget* parent)
    : QListWidget(parent), TqivListLan(QStringLiteral("ListBox"), QStringLiteral("ListBox")) {}

QString TqivListBox_Lan::Text() {
  if (FItemsActiveLink && FKeyMode) {
    // A list box has no edit part: its window text (usually empty) is what
    // an item is matched against.
    const QString own = windowTitle();
    if (!own.isEmpty()) {
      const int keyed = qMin(KeyedCount(), count());
      int sel = -1;
      for (int i = 0; i < keyed; ++i)
        if (item(i)->text().compare(own, Qt::CaseInsensitive) == 0) sel = i;
      if (sel >= 0) setCurrentRow(sel);
    }
    // With no row selected the result is empty; a keyed row gives "::key", any other row its text.
    const int idx = currentRow();
    if (idx < 0) return QString();
    if (idx < qMin(KeyedCount(), count())) return QStringLiteral("::") + QString::number(ItemKeyAt(idx));
    return item(idx)->text();
  }
  const int idx = currentRow();
  return idx >= 0 ? item(idx)->text() : QString();
}

void TqivListBox_Lan::SetText(const QString& value) {
  // An unmatched value leaves no row selected.
  setCurrentRow(-1);
  const int sel = MatchItem(value);
  if (sel >= 0) setCurrentRow(sel);
}

TqivCheckListBox_Lan::TqivCheckListBox_Lan(QWidget* parent)
    : QListWidget(parent), TqivListLan(QStringLiteral("CheckListBox"), QStringLiteral("ListBox")) {}

// Every item becomes checkable and starts unchecked, so refilling a linked list clears all checks.
void TqivCheckListBox_Lan::AddItem(const QString& t) {
  auto* it = new QListWidgetItem(t, this);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Unchecked);
}

// When linked, the result does not come from the rows on screen: key mode returns "::" plus each
// key line after the first, and otherwise the dictionary texts. mOutIts keeps the last list
// produced.
QStringList TqivCheckListBox_Lan::Items() {
  if (!FItemsActiveLink) {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << item(i)->text();
    return out;
  }
  mOutIts.clear();
  if (FKeyMode) {
    for (int i = 1; i < FItemsKey.size(); ++i) mOutIts << QStringLiteral("::") + FItemsKey.at(i);
  } else {
    mOutIts = DictionaryItems();
  }
  return mOutIts;
}

// A linked list keeps its dictionary rows; the given list is only stored in mOutIts.
void TqivCheckListBox_Lan::SetItems(const QStringList& value) {
  if (FItemsActiveLink) {
    mOutIts = value;
    return;
  }
  QListWidget::clear();
  for (const QString& t : value) AddItem(t);
}

bool TqivCheckListBox_Lan::Checked(int i) const {
  const QListWidgetItem* it = item(i);
  // An index out of range has no item and reads as unchecked; SetChecked ignores it.
  return it && it->checkState() == Qt::Checked;
}

void TqivCheckListBox_Lan::SetChecked(int i, bool value) {
  if (QListWidgetItem* it = item(i)) it->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------- numeric edit

QChar QivDecimalSeparator() {
  // Uses the first character of the program locale's decimal point, or "." when that is empty.
  const QString s = ProgramLocale().decimalPoint();
  return s.isEmpty() ? QLatin1Char('.') : s.at(0);
}

QString QivFloatToText(double v) {
  QString s = delphi::FloatToStr(v);
  // Each "." in the FloatToStr output is replaced by the program separator.
  return s.replace(QLatin1Char('.'), QivDecimalSeparator());
}

QString QivPlainToolTip(const QString& AText) {
  if (!Qt::mightBeRichText(AText)) return AText;
  // Escaped, the text is laid out as rich text, which Qt wraps wherever the
  // line-breaking rules allow, inside "</b>" too: its lines are cut here,
  // at spaces only, and shown unbroken.
  constexpr int kLineChars = 80;
  QStringList lines;
  for (const QString& line : AText.split(QLatin1Char('\n'))) {
    QString cut;
    bool first = true;
    for (const QString& word : line.split(QLatin1Char(' '))) {
      // A word opens a new line only if it is not the first and would push the line past 80 chars.
      // A single word longer than 80 stays whole, and empty words from double spaces never break.
      if (!first && !word.isEmpty() && cut.size() + 1 + word.size() > kLineChars) {
        lines << cut;
        cut = word;
      } else {
        cut += (first ? QString() : QStringLiteral(" ")) + word;
      }
      first = false;
    }
    lines << cut;
  }
  for (QString& l : lines) l = l.toHtmlEscaped();
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

TqivEditNum_Lan::TqivEditNum_Lan(QWidget* parent) : TqivEdit_Lan(parent, QStringLiteral("Edit")) {
  // Starts at "0" so Value parses from the start.
  setText(QStringLiteral("0"));
}

// Both "," and "." become the locale separator, refused on empty text or when one is already
// present anywhere. "-" is allowed once unless FOnlyPositive. Digits and control characters other
// than 13 pass. Example: with separator ",", typing "." into "3" inserts ",".
bool TqivEditNum_Lan::AcceptChar(QChar& ch) const {
  const QChar sep = QivDecimalSeparator();
  const QString t = text();
  const ushort c = ch.unicode();
  if (ch == QLatin1Char(',') || ch == QLatin1Char('.')) {
    if (t.isEmpty() || t.contains(sep)) return false;
    ch = sep;
    return true;
  }
  if (ch == QLatin1Char('-')) return !FOnlyPositive && !t.contains(QLatin1Char('-'));
  if (c >= '0' && c <= '9') return true;
  if (ch == sep) return true;
  if (c < 32 && c != 13) return true;
  return false;
}

void TqivEditNum_Lan::keyPressEvent(QKeyEvent* e) {
  const QString typed = e->text();
  // Keys with no single character, such as arrows, skip the filter.
  if (typed.size() != 1) {
    TqivEdit_Lan::keyPressEvent(e);
    return;
  }
  QChar ch = typed.at(0);
  if (!AcceptChar(ch)) {
    QApplication::beep();
    // Enter still reaches the window (its default button); other refused
    // characters stop here.
    if (ch == QLatin1Char('\r'))
      e->ignore();
    else
      e->accept();
    return;
  }
  if (ch == typed.at(0)) {
    TqivEdit_Lan::keyPressEvent(e);
    return;
  }
  // A replaced character goes on as a copy of the event carrying the new text.
  QKeyEvent replaced(e->type(), e->key(), e->modifiers(), QString(ch), e->isAutoRepeat(), e->count());
  TqivEdit_Lan::keyPressEvent(&replaced);
}

// Trims, turns the locale separator back into "." and parses with the C locale. Example: "1,5"
// with separator "," gives 1.5. Failure throws EConvertError quoting the raw text.
double TqivEditNum_Lan::Value() const {
  QString t = delphi::Trim(text());
  t.replace(QivDecimalSeparator(), QLatin1Char('.'));
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
  return v;
}

void TqivEditNum_Lan::SetValue(double v) {
  setText(QivFloatToText(v));
  CheckLimits();
}

void TqivEditNum_Lan::SetMinValue(double v) {
  FMinValue = v;
  CheckLimits();
}

void TqivEditNum_Lan::SetMaxValue(double v) {
  FMaxValue = v;
  CheckLimits();
}

// Empty text becomes "0". A limit of 0 counts as unset, so min 5 turns "2" into "5", while a min
// of 0 is never enforced.
void TqivEditNum_Lan::CheckLimits() {
  if (text().isEmpty()) setText(QStringLiteral("0"));
  double v = 0;
  try {
    v = Value();
  } catch (const EConvertError&) {
    return;  // nothing to compare; the text is left for its owner to judge
  }
  if (FMinValue != 0 && v < FMinValue)
    setText(QivFloatToText(FMinValue));
  else if (FMaxValue != 0 && v > FMaxValue)
    setText(QivFloatToText(FMaxValue));
}

void TqivEditNum_Lan::DoExit() {
  // Limits are enforced before the base exit handling, so it sees the clamped text.
  CheckLimits();
  TqivEdit_Lan::DoExit();
}
