/*
 * Builds and shows the fixed-layout error window. CreateComponents places every widget at set
 * pixel positions on a tinted, always-on-top window. SetMessage grows the white band to fit the
 * message, adds the optional detail below it, and moves the web line and OK button down by however
 * far the content passes the design. An event filter on the web label recolours it on hover and
 * opens the address on a click. _Show centres the window on the primary screen and runs it
 * modally. GlobalMessage picks the message for the given language from tagged strings.
 */
#include "lib/forms/ErrorMessage.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "lib/app/FileUtils.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"

const QString PV_WEB_ADDRESS = QStringLiteral("https://www.pictavo.net");

namespace {
constexpr int kDesignWidth = 361;
constexpr int kDesignHeight = 237;
constexpr int kMessageTop = 69;
constexpr int kMessageHeight = 97;
constexpr int kDetailHeight = 84;
}  // namespace

TfErrorMessage::TfErrorMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fErrorMessage"));
  CreateComponents();
}

void TfErrorMessage::CreateComponents() {
  setWindowTitle(QStringLiteral("Pictavo"));
  // Fixed size, kept above other windows, with only a title and a close button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kDesignWidth, kDesignHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(0x00B1DEF7));
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The platform style's critical-error icon, drawn at 40 x 40.
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
  Image1->setGeometry(5, 7, 40, 40);

  lblError = new QLabel(this);
  lblError->setObjectName(QStringLiteral("lblError"));
  QFont f = lblError->font();
  f.setBold(true);
  f.setPixelSize(20);
  lblError->setFont(f);
  QPalette ep = lblError->palette();
  ep.setColor(QPalette::WindowText, wincolor::ToQColor(0x000404FF));
  lblError->setPalette(ep);
  lblError->setGeometry(56, 16, 290, 28);

  Shape1 = new QFrame(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 1px solid gray; background: white; }"));
  // The band ends at y 173 (60 + 113), the designed bottom that SetMessage measures its shift
  // from.
  Shape1->setGeometry(4, 60, 353, 113);

  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setTextFormat(Qt::PlainText);
  lblMessage->setWordWrap(true);
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The message sits inside the band with a 4 px margin left and right.
  lblMessage->setGeometry(8, 69, 345, 97);

  lblWebCaption = new QLabel(QStringLiteral("Web :"), this);
  lblWebCaption->setObjectName(QStringLiteral("lblWebCaption"));
  lblWebCaption->setGeometry(8, 186, 40, 18);

  lblWeb = new QLabel(PV_WEB_ADDRESS, this);
  lblWeb->setObjectName(QStringLiteral("lblWeb"));
  QFont wf = lblWeb->font();
  wf.setBold(true);
  wf.setUnderline(true);
  lblWeb->setFont(wf);
  lblWeb->setStyleSheet(QStringLiteral("color: navy;"));
  lblWeb->setCursor(Qt::WhatsThisCursor);
  lblWeb->setGeometry(48, 186, 220, 18);
  // A QLabel has no click signal, so hover and click are caught in eventFilter.
  lblWeb->installEventFilter(this);

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnOK->setGeometry(276, 204, 75, 25);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });

  memDetail = new QPlainTextEdit(this);
  memDetail->setObjectName(QStringLiteral("memDetail"));
  memDetail->setReadOnly(true);
  QFont df = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Fixed-pitch, one point smaller than the window's font but never below 7 points.
  df.setPointSizeF(qMax(7.0, font().pointSizeF() - 1));
  memDetail->setFont(df);
  memDetail->hide();
}

void TfErrorMessage::SetMessage(const QString& AMessage, const QString& ADetail) {
  lblMessage->setText(AMessage);
  // The band grows with a long message instead of cutting it.
  const int textHeight = qMax(kMessageHeight, lblMessage->heightForWidth(lblMessage->width()));
  lblMessage->resize(lblMessage->width(), textHeight);
  Shape1->resize(Shape1->width(), textHeight + 16);
  int bottom = Shape1->y() + Shape1->height();
  memDetail->setPlainText(ADetail);
  memDetail->setVisible(!ADetail.isEmpty());
  if (!ADetail.isEmpty()) {
    memDetail->setGeometry(Shape1->x(), bottom + 6, Shape1->width(), kDetailHeight);
    bottom = memDetail->y() + memDetail->height();
  }
  // Example: a message needing 130 px makes the band 146, its bottom 206 and shift 33; a detail
  // adds 6 + 84, giving shift 123 and a window 360 px high. With a short message and no detail,
  // shift is 0.
  const int shift = bottom - (60 + 113);
  lblWebCaption->move(lblWebCaption->x(), 186 + shift);
  lblWeb->move(lblWeb->x(), 186 + shift);
  btnOK->move(btnOK->x(), 204 + shift);
  setFixedSize(kDesignWidth, kDesignHeight + shift);
}

bool TfErrorMessage::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == lblWeb) {
    if (ev->type() == QEvent::Enter)
      lblWeb->setStyleSheet(QStringLiteral("color: red;"));
    else if (ev->type() == QEvent::Leave)
      lblWeb->setStyleSheet(QStringLiteral("color: navy;"));
    else if (ev->type() == QEvent::MouseButtonRelease)
      lblWebClick();
  }
  // The base result is returned, so the label still handles the events it was shown here.
  return QDialog::eventFilter(obj, ev);
}

// Opens the address with the system's default handler.
void TfErrorMessage::lblWebClick() { fu_ShellExecute(QStringLiteral("open"), PV_WEB_ADDRESS); }

void _Show(const QString& AMessage, const QString& AErrorID, const QString& ADetail) {
  // A stack dialog with no parent, freed when _Show returns.
  TfErrorMessage dlg;
  dlg.lblError->setText(AErrorID);
  dlg.SetMessage(AMessage, ADetail);
  // Moves the dialog so its centre is the centre of the screen's free area; with no primary screen
  // it stays where it was placed.
  if (QScreen* s = QGuiApplication::primaryScreen())
    dlg.move(s->availableGeometry().center() - dlg.rect().center());
  seams::Ui().ExecModal(&dlg);
}

void GlobalMessage(const QString& AErrorID, const QString& ALanguage, const QStringList& AStrings,
                   const QString& ADetail) {
  // The comparison ignores case, so "french" also gives the French prefix.
  const QString title = delphi::UpperCase(ALanguage) == QLatin1String("FRENCH")
                            ? QStringLiteral("ERREUR-") + AErrorID
                            : QStringLiteral("ERROR-") + AErrorID;
  QString collected;
  for (const QString& element : AStrings) {
    const int colon = element.indexOf(QLatin1Char(':'));
    // Only the first colon splits the element, so a message may contain colons; an element with no
    // colon is its own message.
    const QString message = colon >= 0 ? element.mid(colon + 1) : element;
    if (!collected.isEmpty()) collected += QStringLiteral("\r\n\r\n");
    collected += message;
    // The element's first ALanguage.size() characters are compared with ALanguage, ignoring case.
    // Example: with "English" and {"French:Disque plein", "English:Disc full"}, the second element
    // matches and "Disc full" is shown alone.
    if (delphi::SameText(element.left(ALanguage.size()), ALanguage)) {
      _Show(message, title, ADetail);
      return;
    }
  }
  // When no element matches, every message is shown, with a blank line between each.
  _Show(collected, title, ADetail);
}
