/*
 * Builds and runs the modal question box. The constructor creates the widgets and sets OK/Cancel
 * mode. RunAsk then fills in the header and the question, sets the button mode, fits the height
 * with FormShow and runs the box modally. Each button closes the box with a result code (mrOk,
 * mrNo, mrCancel), which Ask and AskYesNoCancel turn into their answers. LayoutComponents places
 * every widget from the current window size, so it runs after building, after a mode change and on
 * every resize.
 */
#include "lib/forms/AskMsg.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>

#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/MessageText.h"
#include "lib/forms/SkinForm.h"

namespace {
constexpr int kDesignWidth = 430;
constexpr int kDesignHeight = 248;
constexpr int kSeparatorTop = 33;
constexpr int kImageWidth = 64;
constexpr int kTextLeft = 72;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
}  // namespace

TfAskMsg::TfAskMsg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAskMsg"));
  // The widgets are built inside QivBuildComponents before FormCreate, which relies on them.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfAskMsg::CreateComponents() {
  Panel1 = msgbox::SetUpMessageWindow(this, kDesignWidth, kDesignHeight);

  Panel_Image = msgbox::NewBand(Panel1);
  Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
  imgQuestion = new QLabel(Panel_Image);
  imgQuestion->setObjectName(QStringLiteral("imgQuestion"));
  imgQuestion->setPixmap(msgbox::Picture(msgbox::TPicture::Question));
  imgQuestion->setGeometry(0, 0, kImageWidth, kImageWidth);

  lblHeader = new TqivLabel_PV(Panel1);
  lblHeader->setObjectName(QStringLiteral("lblHeader"));
  lblHeader->CaptionKey()->SetKey(533);
  QFont hf = lblHeader->font();
  hf.setBold(true);
  lblHeader->setFont(hf);
  lblHeader->setTextFormat(Qt::PlainText);

  Panel_Separator = new QFrame(Panel1);
  Panel_Separator->setObjectName(QStringLiteral("Panel_Separator"));
  Panel_Separator->setFrameShape(QFrame::HLine);
  Panel_Separator->setFrameShadow(QFrame::Sunken);

  lblQuestion = new QLabel(Panel1);
  lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
  lblQuestion->setTextFormat(Qt::PlainText);
  lblQuestion->setWordWrap(true);
  lblQuestion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The label becomes the scroll area's widget; PlaceText and TextScroller find the scroller
  // through the label's parents.
  msgbox::NewTextScroller(Panel1, lblQuestion);

  // Never shown; FormShow uses it only to measure how the question wraps at the text width.
  memMemo = new QPlainTextEdit(Panel1);
  memMemo->setObjectName(QStringLiteral("memMemo"));
  memMemo->setReadOnly(true);
  memMemo->hide();

  btnOk = new TqivBitBtn_PV(Panel1);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->resize(kButtonWidth, kButtonHeight);
  // The default button, so Enter answers mrOk.
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });

  btnNo = new TqivBitBtn_PV(Panel1);
  btnNo->setObjectName(QStringLiteral("btnNo"));
  btnNo->resize(kButtonWidth, kButtonHeight);
  // Not auto-default, so focus on it does not make Enter mean No.
  btnNo->setAutoDefault(false);
  btnNo->hide();
  connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });

  btnCancel = new TqivBitBtn_PV(Panel1);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->resize(kButtonWidth, kButtonHeight);
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  LayoutComponents();
}

void TfAskMsg::FormCreate() {
  setWindowTitle(QString());
  FAskMode = amOkCancel;
}

// In amYesNo the No answer is btnCancel with the No text, so it returns mrCancel; only
// amYesNoCancel uses btnNo and mrNo.
void TfAskMsg::SetAskMode(TAskMode value) {
  FAskMode = value;
  if (value == amOkCancel) {
    btnOk->SetCaption(gQivLang.Text(531));
    btnCancel->SetCaption(gQivLang.Text(532));
  } else if (value == amYesNo) {
    btnOk->SetCaption(gQivLang.Text(764));
    btnCancel->SetCaption(gQivLang.Text(765));
  } else {
    btnOk->SetCaption(gQivLang.Text(764));
    btnNo->SetCaption(gQivLang.Text(765));
    btnCancel->SetCaption(gQivLang.Text(532));
  }
  btnNo->setVisible(value == amYesNoCancel);
  // The buttons are laid out again, since btnOk moves depending on whether btnNo is shown.
  LayoutComponents();
}

// The question follows every side of the window, the buttons its bottom
// right corner.
void TfAskMsg::LayoutComponents() {
  // Resize events may come before CreateComponents has made the widgets.
  if (!Panel1) return;
  const int w = width();
  const int h = height();
  Panel1->setGeometry(0, 0, w, h);
  Panel_Image->setGeometry(0, 0, kImageWidth, h);
  lblHeader->setGeometry(kTextLeft, 8, qMax(10, w - kTextLeft - 8), 24);
  Panel_Separator->setGeometry(kImageWidth, kSeparatorTop, w - kImageWidth, 2);
  // At the designed 430 x 248: buttonTop = 248 - 25 - 8 = 215, and Cancel sits at x = 430 - 75 - 8
  // = 347.
  const int buttonTop = h - kButtonHeight - 8;
  btnCancel->move(w - kButtonWidth - 8, buttonTop);
  btnNo->move(btnCancel->x() - kButtonWidth - 6, buttonTop);
  // With No shown, No sits at 347 - 81 = 266 and OK at 185; with No hidden, OK sits at 266.
  btnOk->move((btnNo->isHidden() ? btnCancel : btnNo)->x() - kButtonWidth - 6, buttonTop);
  // The question takes the space between the separator and the buttons; at the design size that is
  // 350 x 171, and never less than 10 each way.
  const QRect text(kTextLeft, 40, qMax(10, w - kTextLeft - 8), qMax(10, buttonTop - 40 - 4));
  msgbox::PlaceText(lblQuestion, text);
  // Matching the text width makes the memo's width the wrap width that FormShow measures.
  memMemo->setGeometry(kTextLeft, 40, text.width(), 40);
}

void TfAskMsg::showEvent(QShowEvent* ev) {
  PlaceAsShown(this, ev);
  QDialog::showEvent(ev);
}

void TfAskMsg::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  LayoutComponents();
}

void TfAskMsg::FormShow() {
  LayoutComponents();
  memMemo->setPlainText(lblQuestion->text());
  QScrollArea* text = msgbox::TextScroller(lblQuestion);
  memMemo->resize(text->width(), memMemo->height());
  // Lines are counted at the scroller's width with the label's font, each paragraph counting at
  // least one.
  const int lines = msgbox::WrappedLineCount(memMemo->toPlainText(), lblQuestion->font(), memMemo->width());
  const int textHeight = QFontMetrics(lblQuestion->font()).height();
  // Fitted to its question, the box keeps that size; a question taller
  // than the screen scrolls inside it.
  setFixedSize(width(), qMin(msgbox::FittedHeight(lines, textHeight, text->y() + btnCancel->height()),
                             msgbox::MaxWindowHeight(this)));
  // setFixedSize raises no resize event when the size is unchanged, so the layout is redone here.
  LayoutComponents();
}

// Escape and the close button give Ask false and AskYesNoCancel aaCancel.
void TfAskMsg::reject() { done(mrCancel); }

namespace {

// The question's answer as the window reports it.
int RunAsk(QWidget* AForm, const QString& ATitle, const QString& ACaption, TAskMode AButtons) {
  // The box is a child of AForm, which may destroy it while it runs; the QPointer then becomes
  // null.
  QPointer<TfAskMsg> dlg = new TfAskMsg(AForm);
  // Freed on every way out (its owner may already have freed it).
  struct TFree {
    QPointer<TfAskMsg>& p;
    // Deleting a null QPointer does nothing, so the box is freed exactly once.
    ~TFree() { delete p; }
  } free{dlg};
  dlg->lblHeader->SetCaption(ATitle);
  dlg->lblQuestion->setText(msgbox::DisplayText(ACaption));
  dlg->SetAskMode(AButtons);
  dlg->FormShow();
  // The code passed to done() by the button, or mrCancel by reject.
  return seams::Ui().ExecModal(dlg);
}

}  // namespace

bool Ask(QWidget* AForm, const QString& ATitle, const QString& ACaption, TAskMode AButtons) {
  return RunAsk(AForm, ATitle, ACaption, AButtons) == mrOk;
}

TAskAnswer AskYesNoCancel(QWidget* AForm, const QString& ATitle, const QString& ACaption) {
  // Any code other than mrOk or mrNo counts as Cancel.
  switch (RunAsk(AForm, ATitle, ACaption, amYesNoCancel)) {
    case mrOk: return aaYes;
    case mrNo: return aaNo;
    default: return aaCancel;
  }
}
