#include "lib/forms/KnowMsg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "lib/app/AppServices.h"
#include "lib/forms/MessageText.h"
#include "lib/forms/SkinForm.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"

const QString PV_TIPS_SECTION = QStringLiteral("Tips");
QStringList gHistoryTips;

namespace {
std::function<QString()> mShowTipsReader;

struct THeldTip {
  short Type;
  QString Msg;
  int Key;
  bool AllowCheck;
};
int mBatchDepth = 0;
QList<THeldTip> mHeldTips;

constexpr int kDesignWidth = 416;
constexpr int kDesignHeight = 276;
constexpr int kBottomHeight = 21;
constexpr int kSeparatorTop = 33;
constexpr int kImageWidth = 64;
constexpr int kTextLeft = 72;
constexpr int kButtonMargin = 8;

void setTextColor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

void makeBold(QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

QLabel* makePicture(QWidget* parent, const QString& name, msgbox::TPicture kind) {
  auto* img = new QLabel(parent);
  img->setObjectName(name);
  img->setPixmap(msgbox::Picture(kind));
  img->setGeometry(0, 0, kImageWidth, kImageWidth);
  img->hide();
  return img;
}
}  // namespace

// ------------------------------------------------------------------ helpers

namespace msgbox {
namespace {
// The band: night blue fading to slate, a soft light down its right edge and
// the product's mark, faint, at its foot.
class TMsgBand : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(28, 44, 72));
    g.setColorAt(1, QColor(62, 84, 112));
    p.fillRect(r, g);
    QLinearGradient edge(r.right() - 10, 0, r.right(), 0);
    edge.setColorAt(0, QColor(255, 255, 255, 0));
    edge.setColorAt(1, QColor(255, 255, 255, 40));
    p.fillRect(QRectF(r.right() - 10, 0, 10, r.height()), edge);
    // Three loose snapshots near the foot, barely there.
    p.setPen(QPen(QColor(255, 255, 255, 46), 1.4));
    p.setBrush(Qt::NoBrush);
    const qreal foot = r.height() - 30;
    if (foot > kImageWidth + 10) {
      for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(r.width() / 2 + (i - 1) * 6, foot - i * 5);
        p.rotate(-12 + i * 12);
        p.drawRoundedRect(QRectF(-14, -10, 28, 20), 2, 2);
        p.restore();
      }
    }
  }
};
}  // namespace

QFrame* NewBand(QWidget* parent) { return new TMsgBand(parent); }

Qt::WindowFlags DialogFlags(Qt::WindowType type) {
  return Qt::WindowFlags(type) | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}

QPixmap Picture(TPicture kind) {
  QPixmap pm(kImageWidth, kImageWidth);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF badge(12, 12, 40, 40);
  QColor fill;
  QString glyph;
  switch (kind) {
    case TPicture::Info: fill = QColor(40, 110, 220); glyph = QStringLiteral("i"); break;
    case TPicture::Warning: fill = QColor(222, 184, 3); glyph = QStringLiteral("!"); break;
    case TPicture::Stop: fill = QColor(210, 30, 30); glyph = QStringLiteral("\u00D7"); break;
    case TPicture::Exclamation: fill = QColor(240, 130, 20); glyph = QStringLiteral("!"); break;
    case TPicture::Question: fill = QColor(40, 110, 220); glyph = QStringLiteral("?"); break;
  }
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(fill);
  if (kind == TPicture::Warning) {
    QPainterPath tri;
    tri.moveTo(32, 10);
    tri.lineTo(54, 52);
    tri.lineTo(10, 52);
    tri.closeSubpath();
    p.drawPath(tri);
  } else {
    p.drawEllipse(badge);
  }
  QFont f;
  f.setBold(true);
  f.setPixelSize(26);
  p.setFont(f);
  p.setPen(kind == TPicture::Warning ? Qt::black : Qt::white);
  p.drawText(kind == TPicture::Warning ? QRectF(10, 18, 44, 34) : badge, Qt::AlignCenter, glyph);
  return pm;
}

int WrappedLineCount(const QString& text, const QFont& font, int width) {
  int count = 0;
  for (const QString& para : DisplayText(text).split(QLatin1Char('\n'))) {
    QTextLayout layout(para, font);
    layout.beginLayout();
    int lines = 0;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(qMax(1, width));
      ++lines;
    }
    layout.endLayout();
    count += qMax(1, lines);
  }
  return count;
}

int FittedHeight(int lineCount, int textHeight, int fixedParts) {
  return qMax(160, (lineCount + 6) * textHeight + fixedParts);
}

int MaxWindowHeight(const QWidget* window) {
  // The title bar and frame the window manager adds around the window.
  constexpr int kFrameRoom = 48;
  const QWidget* owner = window ? window->parentWidget() : nullptr;
  const QScreen* screen = owner ? owner->screen() : (window ? window->screen() : nullptr);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QWIDGETSIZE_MAX;
  return qMax(160, screen->availableGeometry().height() - kFrameRoom);
}

QScrollArea* NewTextScroller(QWidget* panel, QLabel* label) {
  auto* scroller = new QScrollArea(panel);
  scroller->setObjectName(label->objectName() + QStringLiteral("Scroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->setWidgetResizable(false);
  // The buttons keep the keyboard; the wheel and the bar scroll the text.
  scroller->setFocusPolicy(Qt::NoFocus);
  SetBackground(scroller->viewport(), Qt::white);
  scroller->setWidget(label);
  return scroller;
}

QScrollArea* TextScroller(const QLabel* label) {
  // The label sits in the scroll area's viewport.
  QWidget* viewport = label ? label->parentWidget() : nullptr;
  return qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
}

void PlaceText(QLabel* label, const QRect& r) {
  QScrollArea* scroller = TextScroller(label);
  if (!scroller) {
    label->setGeometry(r);
    return;
  }
  scroller->setGeometry(r);
  int width = r.width();
  // A few pixels between the words and the scroll bar, so a line that fills
  // the width does not read as cut by it.
  if (label->heightForWidth(width) > r.height()) width -= scroller->verticalScrollBar()->sizeHint().width() + 4;
  width = qMax(10, width);
  label->resize(width, qMax(r.height(), label->heightForWidth(width)));
}

namespace {
const QChar kWordJoiner(0x2060);

const QRegularExpression& AddressPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\bhttps?://\\S+"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}
}  // namespace

QString DisplayText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A word joiner after every character: no line break inside the address.
  QString out;
  int from = 0;
  for (auto it = AddressPattern().globalMatch(t); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(t).mid(from, m.capturedStart() - from);
    QString address = m.captured();
    address.remove(kWordJoiner);
    for (int i = 0; i < address.size(); ++i) {
      out += address.at(i);
      if (i + 1 < address.size()) out += kWordJoiner;
    }
    from = m.capturedEnd();
  }
  out += QStringView(t).mid(from);
  return out;
}

int WidestAddress(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (auto it = AddressPattern().globalMatch(text); it.hasNext();)
    widest = qMax(widest, metrics.horizontalAdvance(it.next().captured().remove(kWordJoiner)));
  return widest;
}

void SetBackground(QWidget* w, const QColor& c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}
QFrame* SetUpMessageWindow(QDialog* AWindow, int AWidth, int AHeight) {
  AWindow->setWindowFlags(DialogFlags(Qt::Tool));
  AWindow->setSizeGripEnabled(false);
  AWindow->resize(AWidth, AHeight);
  auto* panel = new QFrame(AWindow);
  panel->setObjectName(QStringLiteral("Panel1"));
  SetBackground(panel, Qt::white);
  return panel;
}
}  // namespace msgbox

void SetShowTipsReader(std::function<QString()> reader) { mShowTipsReader = std::move(reader); }

QString FormatHex(int pHex) {
  return QString::number(quint32(pHex), 16).toUpper().rightJustified(7, QLatin1Char('0'));
}

// ------------------------------------------------------------------ window

TfKnowMsg::TfKnowMsg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fKnowMsg"));
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfKnowMsg::CreateComponents() {
  Panel1 = msgbox::SetUpMessageWindow(this, kDesignWidth, kDesignHeight);

  lblHeader = new TqivLabel_PV(Panel1);
  lblHeader->setObjectName(QStringLiteral("lblHeader"));
  makeBold(lblHeader);
  lblHeader->setTextFormat(Qt::PlainText);
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  Panel_Separator = new QFrame(Panel1);
  Panel_Separator->setObjectName(QStringLiteral("Panel_Separator"));
  Panel_Separator->setFrameShape(QFrame::HLine);
  Panel_Separator->setFrameShadow(QFrame::Sunken);
  Panel_Separator->setLineWidth(1);

  Panel_Image = msgbox::NewBand(Panel1);
  Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
  imgInfo = makePicture(Panel_Image, QStringLiteral("imgInfo"), msgbox::TPicture::Info);
  imgWarn = makePicture(Panel_Image, QStringLiteral("imgWarn"), msgbox::TPicture::Warning);
  imgStop = makePicture(Panel_Image, QStringLiteral("imgStop"), msgbox::TPicture::Stop);
  imgExcl = makePicture(Panel_Image, QStringLiteral("imgExcl"), msgbox::TPicture::Exclamation);

  lblWarning = new QLabel(Panel1);
  lblWarning->setObjectName(QStringLiteral("lblWarning"));
  lblWarning->setTextFormat(Qt::PlainText);
  lblWarning->setWordWrap(true);
  lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  msgbox::NewTextScroller(Panel1, lblWarning);

  memMemo = new QPlainTextEdit(Panel1);
  memMemo->setObjectName(QStringLiteral("memMemo"));
  memMemo->setReadOnly(true);
  memMemo->hide();

  btnClose = new TqivBitBtn_PV(Panel1);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->resize(75, 25);
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrOk); });

  panBottom = new QFrame(this);
  panBottom->setObjectName(QStringLiteral("panBottom"));
  msgbox::SetBackground(panBottom, Qt::white);

  chkNotShow = new TqivCheckBox_PV(panBottom);
  chkNotShow->setObjectName(QStringLiteral("chkNotShow"));
  makeBold(chkNotShow);
  chkNotShow->installEventFilter(this);

  LayoutComponents();
}

void TfKnowMsg::FormCreate() {
  setWindowTitle(QString());
  btnClose->SetCaption(gQivLang.Text(254));
  lblHeader->SetCaption(gQivLang.Text(253));
  chkNotShow->SetCaption(gQivLang.Text(256));
}

// Panel1 fills the window; the message follows every side of it, the close
// button sits in the bottom right corner and the silencing check box, when
// offered, on the same line to its left.
void TfKnowMsg::LayoutComponents() {
  if (!Panel1) return;
  const int w = width();
  const int h = height();
  Panel1->setGeometry(0, 0, w, h);
  Panel_Image->setGeometry(0, 0, kImageWidth, h);
  const int buttonTop = h - btnClose->height() - kButtonMargin;
  btnClose->move(w - btnClose->width() - kButtonMargin, buttonTop);
  lblHeader->setGeometry(kTextLeft, 8, qMax(10, w - kTextLeft - 8), 24);
  Panel_Separator->setGeometry(kImageWidth, kSeparatorTop, w - kImageWidth, 2);
  const QRect text(kTextLeft, 40, qMax(10, w - kTextLeft - 8), qMax(10, buttonTop - 40 - 4));
  msgbox::PlaceText(lblWarning, text);
  memMemo->setGeometry(kTextLeft, 40, text.width(), 40);
  panBottom->setGeometry(kTextLeft, buttonTop + (btnClose->height() - kBottomHeight) / 2,
                         qMax(10, btnClose->x() - kTextLeft - 8), kBottomHeight);
  panBottom->raise();
  chkNotShow->setGeometry(0, 2, panBottom->width(), 17);
}

void TfKnowMsg::showEvent(QShowEvent* ev) {
  PlaceAsShown(this, ev);
  QDialog::showEvent(ev);
}

void TfKnowMsg::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  LayoutComponents();
}

void TfKnowMsg::FormShow() {
  // Widened, within the screen, for an address that does not fit a line.
  const int address = msgbox::WidestAddress(lblWarning->text(), lblWarning->font());
  if (address > 0) {
    const int room = kTextLeft + 8 + QScrollBar(Qt::Vertical).sizeHint().width() + 8;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const int widest = screen ? screen->availableGeometry().width() - 16 : QWIDGETSIZE_MAX;
    const int w = qMin(widest, qMax(width(), address + room));
    if (w != width()) setFixedWidth(w);
  }
  LayoutComponents();
  memMemo->setPlainText(lblWarning->text());
  QScrollArea* text = msgbox::TextScroller(lblWarning);
  memMemo->resize(text->width(), memMemo->height());
  const int lines = msgbox::WrappedLineCount(memMemo->toPlainText(), lblWarning->font(), memMemo->width());
  const int textHeight = QFontMetrics(lblWarning->font()).height();
  // Fitted to its message, the box keeps that size: no grip, nothing to
  // maximise. A message taller than the screen scrolls inside it.
  setFixedSize(width(), qMin(msgbox::FittedHeight(lines, textHeight, text->y() + kBottomHeight),
                             msgbox::MaxWindowHeight(this)));
  panBottom->setVisible(!chkNotShow->isHidden());
  LayoutComponents();
}

void TfKnowMsg::ShowMsg(int pMsgID) {
  FMsgID = QString::number(pMsgID);
  TIniFile ini(GetSettingsFile());
  if (ini.ValueExists(PV_TIPS_SECTION, FMsgID) && ini.ReadBool(PV_TIPS_SECTION, FMsgID, false)) return;
  FormShow();
  seams::Ui().ExecModal(this);
}

bool TfKnowMsg::eventFilter(QObject* obj, QEvent* ev) {
  // The mouse button or the Space bar coming up is what ticks the box.
  const bool tick = ev->type() == QEvent::MouseButtonRelease ||
                    (ev->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Space &&
                     !static_cast<QKeyEvent*>(ev)->isAutoRepeat());
  if (obj == chkNotShow && tick && !FInRelease) {
    // Let the check box take the release first, so its new state is written.
    FInRelease = true;
    QCoreApplication::sendEvent(chkNotShow, ev);
    FInRelease = false;
    chkNotShowMouseUp();
    return true;
  }
  return QDialog::eventFilter(obj, ev);
}

// Written at once, so a message silenced here stays silenced even when the
// box is then closed with Escape; ticked with the mouse or the keyboard
// alike. A tick the program sets itself is not the user's answer.
void TfKnowMsg::chkNotShowMouseUp() {
  try {
    TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, FMsgID, chkNotShow->isChecked());
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// ------------------------------------------------------------------ routine

TTipsBatch::TTipsBatch() { ++mBatchDepth; }

namespace {
constexpr int kHeldTipsRetryMs = 100;
bool mHeldTipsPosted = false;

// The held tips, shown from the event loop once the work that held them is
// over: a batch often ends in a destructor (its progress window's, a guard's
// on the way out of an exception), where a modal box would run a nested
// event loop under a half-destroyed window and the hourglass. The window is
// gone and the cursor restored by the time the loop turns; a cursor still
// busy, or a new batch, means more work runs and the tips wait again.
void ShowHeldTips() {
  mHeldTipsPosted = false;
  if (TTipsBatch::Running() || mHeldTips.isEmpty()) return;
  if (QGuiApplication::overrideCursor()) {
    mHeldTipsPosted = true;
    QTimer::singleShot(kHeldTipsRetryMs, qApp, ShowHeldTips);
    return;
  }
  const QList<THeldTip> held = std::exchange(mHeldTips, {});
  for (const THeldTip& t : held) {
    try {
      ShowTips(t.Type, t.Msg, t.Key, t.AllowCheck);
    } catch (...) {
      // A tip that cannot be shown is not worth more than the others.
    }
  }
}
}  // namespace

TTipsBatch::~TTipsBatch() {
  if (--mBatchDepth > 0 || mHeldTips.isEmpty() || mHeldTipsPosted || !qApp) return;
  mHeldTipsPosted = true;
  QTimer::singleShot(0, qApp, ShowHeldTips);
}

bool TTipsBatch::Running() { return mBatchDepth > 0; }

void ShowTips(short pType, const QString& pMsg, int pTipKey, bool pAllowCheck) {
  if (pType == TYPE_MSG_YOUKNOW && pTipKey < MSG_LOGGED_KEY && TTipsBatch::Running()) {
    for (const THeldTip& t : mHeldTips)
      if (t.Key == pTipKey) return;
    mHeldTips << THeldTip{pType, pMsg, pTipKey, pAllowCheck};
    return;
  }
  // A tip the user asked not to see again, or has seen in this run, builds
  // no window: it is asked for at the end of every list's layout.
  const bool tip = pType == TYPE_MSG_YOUKNOW && pTipKey < MSG_LOGGED_KEY;
  if (tip) {
    QString setting;
    try {
      if (mShowTipsReader) setting = mShowTipsReader().trimmed();
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      return;
    }
    if (!(setting.isEmpty() || setting == QLatin1String("T")) || gHistoryTips.contains(QString::number(pTipKey)))
      return;
  }
  QPointer<TfKnowMsg> dlg = new TfKnowMsg(QApplication::activeWindow());
  try {
    QString tag;
    QLabel* picture = dlg->imgStop;
    int headerKey = 250;
    TColor headerColor = wincolor::clRed;
    switch (pType) {
      case TYPE_MSG_YOUKNOW: headerKey = 248; headerColor = wincolor::clBlack; picture = dlg->imgInfo; tag = QStringLiteral("KNOW"); break;
      case TYPE_MSG_SORRY: headerKey = 249; headerColor = wincolor::clBlack; picture = dlg->imgExcl; tag = QStringLiteral("SORR"); break;
      case TYPE_MSG_WARNING: headerKey = 252; headerColor = 0x0003B8DE; picture = dlg->imgWarn; tag = QStringLiteral("WARN"); break;
      case TYPE_MSG_ERROR: headerKey = 251; headerColor = wincolor::clRed; picture = dlg->imgStop; tag = QStringLiteral("ERRO"); break;
      default: break;
    }
    for (QLabel* img : {dlg->imgInfo, dlg->imgWarn, dlg->imgStop, dlg->imgExcl}) img->hide();
    dlg->lblHeader->SetCaption(gQivLang.Text(headerKey));
    setTextColor(dlg->lblHeader, wincolor::ToQColor(headerColor));
    dlg->setWindowTitle(pType == TYPE_MSG_YOUKNOW
                            ? QString()
                            : gQivLang.Text(255) + QStringLiteral(" #") + FormatHex(pTipKey));
    picture->move(0, 0);
    picture->show();
    dlg->lblWarning->setText(msgbox::DisplayText(pMsg));

    if (pTipKey >= MSG_LOGGED_KEY) {
      dlg->chkNotShow->hide();
      dlg->FormShow();
      seams::Ui().ExecModal(dlg);
      LogAppend(QLatin1Char('[') + tag + QLatin1Char(' ') + FormatHex(pTipKey) + QStringLiteral("] ") + pMsg);
    } else {
      dlg->chkNotShow->setVisible(pAllowCheck);
      if (tip) {
        dlg->ShowMsg(pTipKey);
        gHistoryTips << QString::number(pTipKey);
      } else {
        dlg->ShowMsg(pTipKey);
      }
    }
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  delete dlg;
}
