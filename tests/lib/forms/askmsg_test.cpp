/*
 * Tests the question dialogs by giving each dialog to the test environment's answer hook, whose
 * returned code Ask and AskYesNoCancel take as the dialog's result. answerWith installs a hook
 * that checks the dialog is a TfAskMsg, shows it, lets a test action press keys or buttons, and
 * returns the dialog's own result. The tests check how Enter, Escape, closing and each button turn
 * into answers, the order and placement of the buttons, the texts, mode, owner and height a
 * question sets up, and the state of a window no question has touched.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestEnv.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"

namespace {
class AskMsgTest : public ::testing::Test {
 protected:
  // A fresh environment per test; each test replaces env.ui.answer before asking, so only the
  // latest hook sees the next dialog.
  TTestEnv env;

  // The next question is shown and then handled by AHandle.
  void answerWith(std::function<void(TfAskMsg*)> AHandle) {
    env.ui.answer = [AHandle](QDialog* dlg) {
      auto* ask = qobject_cast<TfAskMsg*>(dlg);
      EXPECT_NE(ask, nullptr);
      // A wrong dialog type fails the test above and returns mrNone instead of dereferencing a
      // null pointer.
      if (!ask) return int(mrNone);
      // Shown first so key clicks reach the widgets and visibility and geometry checks hold.
      ask->show();
      AHandle(ask);
      return ask->result();
    };
  }
};
}  // namespace

TEST_F(AskMsgTest, EnterEscapeAndTheButtons) {
  struct Case {
    const char* how;
    std::function<void(TfAskMsg*)> act;
    bool result;
  } cases[] = {
      {"Enter", [](TfAskMsg* d) { QTest::keyClick(d, Qt::Key_Return); }, true},
      {"Escape", [](TfAskMsg* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
      {"close button", [](TfAskMsg* d) { d->close(); }, false},
      {"first button", [](TfAskMsg* d) { QTest::mouseClick(d->btnOk, Qt::LeftButton); }, true},
      {"second button", [](TfAskMsg* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); }, false},
  };
  // Each pass overwrites the previous hook, so every case answers exactly one question.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    answerWith(c.act);
    // Enter counts as the first button, giving true, while Escape and closing count as the second,
    // giving false.
    EXPECT_EQ(Ask(nullptr, QStringLiteral("Delete"), QStringLiteral("Delete the page?"), amYesNo), c.result);
  }
}

TEST_F(AskMsgTest, YesNoCancelAnswersAndButtons) {
  struct Case {
    const char* how;
    std::function<void(TfAskMsg*)> act;
    TAskAnswer answer;
  } cases[] = {
      {"Enter", [](TfAskMsg* d) { QTest::keyClick(d, Qt::Key_Return); }, aaYes},
      {"Yes", [](TfAskMsg* d) { QTest::mouseClick(d->btnOk, Qt::LeftButton); }, aaYes},
      {"No", [](TfAskMsg* d) { QTest::mouseClick(d->btnNo, Qt::LeftButton); }, aaNo},
      {"Cancel", [](TfAskMsg* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); }, aaCancel},
      {"Escape", [](TfAskMsg* d) { QTest::keyClick(d, Qt::Key_Escape); }, aaCancel},
      {"close button", [](TfAskMsg* d) { d->close(); }, aaCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    answerWith([&c](TfAskMsg* ask) {
      // Yes, No, Cancel from left to right, apart, inside the window.
      EXPECT_EQ(ask->btnOk->text(), gQivLang.Text(764));
      EXPECT_EQ(ask->btnNo->text(), gQivLang.Text(765));
      EXPECT_EQ(ask->btnCancel->text(), gQivLang.Text(532));
      EXPECT_TRUE(ask->btnNo->isVisible());
      // Strict comparisons require a gap between neighbouring buttons, not just touching edges.
      EXPECT_LT(ask->btnOk->geometry().right(), ask->btnNo->geometry().left());
      EXPECT_LT(ask->btnNo->geometry().right(), ask->btnCancel->geometry().left());
      EXPECT_GE(ask->btnOk->geometry().left(), ask->lblQuestion->geometry().left());
      // The rightmost button must end within the window's width.
      EXPECT_LE(ask->btnCancel->geometry().right(), ask->width());
      c.act(ask);
    });
    EXPECT_EQ(AskYesNoCancel(nullptr, QStringLiteral("Save"), QStringLiteral("Save the changes?")), c.answer);
  }
  // The two-button questions keep two buttons.
  env.ui.answer = [](QDialog* dlg) {
    auto* ask = qobject_cast<TfAskMsg*>(dlg);
    // Two-button modes keep btnNo hidden, and returning mrOk without touching the dialog still
    // gives true.
    EXPECT_TRUE(ask && ask->btnNo->isHidden());
    return int(mrOk);
  };
  EXPECT_TRUE(Ask(nullptr, QStringLiteral("Delete"), QStringLiteral("Delete the page?"), amYesNo));
}

TEST_F(AskMsgTest, ModesTextsAndOwner) {
  QWidget owner;
  struct Seen {
    QString header, question, ok, cancel, title;
    TAskMode mode;
    QObject* parent;
    int height, lineHeight;
  };
  QList<Seen> seen;
  env.ui.answer = [&seen](QDialog* dlg) {
    auto* ask = qobject_cast<TfAskMsg*>(dlg);
    if (!ask) return int(mrNone);
    seen << Seen{ask->lblHeader->text(), ask->lblQuestion->text(), ask->btnOk->text(), ask->btnCancel->text(),
                 ask->windowTitle(), ask->AskMode(), ask->parent(), ask->height(),
                 QFontMetrics(ask->lblQuestion->font()).height()};
    return int(mrOk);
  };
  EXPECT_TRUE(Ask(&owner, QStringLiteral("Title"), QStringLiteral("One\r\nTwo\r\nThree"), amYesNo));
  EXPECT_TRUE(Ask(&owner, QStringLiteral("Title 2"), QStringLiteral("Sure?"), amOkCancel));
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].header, QStringLiteral("Title"));
  // The CR LF pairs in the question come out as plain newlines in the label.
  EXPECT_EQ(seen[0].question, QStringLiteral("One\nTwo\nThree"));
  EXPECT_EQ(seen[0].mode, amYesNo);
  EXPECT_EQ(seen[0].ok, gQivLang.Text(764));
  // In yes-or-no mode the cancel button carries the "No" text, key 765; in OK-or-cancel mode it
  // carries key 532.
  EXPECT_EQ(seen[0].cancel, gQivLang.Text(765));
  EXPECT_EQ(seen[0].title, QString());
  EXPECT_EQ(seen[0].parent, &owner);
  // Height is nine line heights plus 65, with 160 as the floor; at 16 pixels a line, three lines
  // give 9*16+65 = 209.
  EXPECT_EQ(seen[0].height, qMax(160, (3 + 6) * seen[0].lineHeight + 40 + 25));
  EXPECT_EQ(seen[1].mode, amOkCancel);
  EXPECT_EQ(seen[1].ok, gQivLang.Text(531));
  EXPECT_EQ(seen[1].cancel, gQivLang.Text(532));
  // The window is freed after each question.
  EXPECT_TRUE(owner.findChildren<TfAskMsg*>().isEmpty());
}

TEST_F(AskMsgTest, NewWindowStartsInOkCancelWithoutTouchingButtons) {
  TfAskMsg dlg;
  // A window created without a question starts in OK-or-cancel mode with its header on key 533 and
  // its buttons still blank.
  EXPECT_EQ(dlg.AskMode(), amOkCancel);
  EXPECT_EQ(dlg.windowTitle(), QString());
  EXPECT_EQ(dlg.lblHeader->CaptionKey()->Key(), 533);
  EXPECT_EQ(dlg.btnOk->text(), QString());
  EXPECT_EQ(dlg.btnCancel->text(), QString());
}
