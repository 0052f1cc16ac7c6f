#include "lib/forms/KnowMsg.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextLayout>
#include <stdexcept>

#include "lib/app/AppServices.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"

const QString PV_TIPS_SECTION = QStringLiteral("Tips");
QStringList gHistoryTips;

namespace {
std::function<QString()> mShowTipsReader;

constexpr int kDesignWidth = 416;
constexpr int kDesignHeight = 276;
constexpr int kBottomHeight = 21;
constexpr int kSeparatorTop = 33;
constexpr int kImageWidth = 64;
constexpr int kTextLeft = 72;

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
QPixmap Picture(TPicture kind) {
  QPixmap pm(kImageWidth, kImageWidth);
  pm.fill(Qt::black);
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

QString DisplayText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

void SetBackground(QWidget* w, const QColor& c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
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
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(kDesignWidth, kDesignHeight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  msgbox::SetBackground(Panel1, Qt::white);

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

  Panel_Image = new QFrame(Panel1);
  Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
  msgbox::SetBackground(Panel_Image, Qt::black);
  imgInfo = makePicture(Panel_Image, QStringLiteral("imgInfo"), msgbox::TPicture::Info);
  imgWarn = makePicture(Panel_Image, QStringLiteral("imgWarn"), msgbox::TPicture::Warning);
  imgStop = makePicture(Panel_Image, QStringLiteral("imgStop"), msgbox::TPicture::Stop);
  imgExcl = makePicture(Panel_Image, QStringLiteral("imgExcl"), msgbox::TPicture::Exclamation);

  lblWarning = new QLabel(Panel1);
  lblWarning->setObjectName(QStringLiteral("lblWarning"));
  lblWarning->setTextFormat(Qt::PlainText);
  lblWarning->setWordWrap(true);
  lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);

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

// Panel1 fills the window above the bottom band; the message label follows
// every side of the window and the close button its right edge.
void TfKnowMsg::LayoutComponents() {
  if (!Panel1) return;
  const int w = width();
  const int h = height();
  Panel1->setGeometry(0, 0, w, h - kBottomHeight);
  panBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  const int ph = Panel1->height();
  Panel_Image->setGeometry(0, 0, kImageWidth, ph);
  btnClose->move(w - btnClose->width() - 6, btnClose->y());
  lblHeader->setGeometry(kTextLeft, 8, qMax(10, btnClose->x() - kTextLeft - 4), 24);
  Panel_Separator->setGeometry(kImageWidth, kSeparatorTop, w - kImageWidth, 2);
  lblWarning->setGeometry(kTextLeft, 40, qMax(10, w - kTextLeft - 8), qMax(10, ph - 40 - 8));
  memMemo->setGeometry(kTextLeft, 40, lblWarning->width(), 40);
  chkNotShow->setGeometry(8, 2, qMax(10, w - 16), 17);
}

void TfKnowMsg::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  LayoutComponents();
}

void TfKnowMsg::FormShow() {
  LayoutComponents();
  memMemo->setPlainText(lblWarning->text());
  memMemo->resize(lblWarning->width(), memMemo->height());
  const int lines = msgbox::WrappedLineCount(memMemo->toPlainText(), lblWarning->font(), memMemo->width());
  const int textHeight = QFontMetrics(lblWarning->font()).height();
  resize(width(), msgbox::FittedHeight(lines, textHeight, lblWarning->y() + panBottom->height()));
  btnClose->move(width() - btnClose->width() - 6, kSeparatorTop / 2 - btnClose->height() / 2);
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
  if (obj == chkNotShow && ev->type() == QEvent::MouseButtonRelease && !FInRelease) {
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
// box is then closed with Escape. The keyboard alone writes nothing.
void TfKnowMsg::chkNotShowMouseUp() {
  try {
    TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, FMsgID, chkNotShow->isChecked());
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// ------------------------------------------------------------------ routine

void ShowTips(short pType, const QString& pMsg, int pTipKey, bool pAllowCheck) {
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
      if (pType == TYPE_MSG_YOUKNOW) {
        const QString setting = mShowTipsReader ? mShowTipsReader().trimmed() : QString();
        if (setting.isEmpty() || setting == QLatin1String("T")) {
          const QString key = QString::number(pTipKey);
          if (!gHistoryTips.contains(key)) {
            dlg->ShowMsg(pTipKey);
            gHistoryTips << key;
          }
        }
      } else {
        dlg->ShowMsg(pTipKey);
      }
    }
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  delete dlg;
}
