#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include "lib/app/AppServices.h"
#include "lib/lan/lan_fixture.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"
#include "support/TestEnv.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/Waiting.h"

namespace {
// What a shown box looked like.
struct TSeen {
  QString title, header, message, picture;
  QColor headerColor;
  bool checkVisible = false;
};

class KnowMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHistoryTips.clear();
    SetShowTipsReader([this] { return showTips; });
    env.ui.answer = [this](QDialog* dlg) {
      auto* box = qobject_cast<TfKnowMsg*>(dlg);
      EXPECT_NE(box, nullptr);
      if (!box) return int(mrOk);
      TSeen s;
      s.title = box->windowTitle();
      s.header = box->lblHeader->text();
      s.headerColor = box->lblHeader->palette().color(QPalette::WindowText);
      s.message = box->lblWarning->text();
      s.checkVisible = box->chkNotShow->isVisibleTo(box);
      for (QLabel* img : {box->imgInfo, box->imgWarn, box->imgStop, box->imgExcl})
        if (img->isVisibleTo(box)) s.picture += img->objectName();
      seen << s;
      return onShow ? onShow(box) : int(mrOk);
    };
  }
  void TearDown() override {
    SetShowTipsReader(nullptr);
    gHistoryTips.clear();
  }
  QString logText() const { return ReadTextFile(env.path(PV_LOG_FILE)); }
  bool silenced(int key) const {
    return TIniFile(GetSettingsFile()).ReadBool(PV_TIPS_SECTION, QString::number(key), false);
  }
  static void tick(TfKnowMsg* box) {
    box->show();
    QTest::mouseClick(box->chkNotShow, Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
  }

  TTestEnv env;
  QString showTips = QStringLiteral("T");
  QList<TSeen> seen;
  std::function<int(TfKnowMsg*)> onShow;
};
}  // namespace

TEST(FormatHexTest, UpperCaseAtLeastSevenDigits) {
  EXPECT_EQ(FormatHex(0x9000044), QStringLiteral("9000044"));
  EXPECT_EQ(FormatHex(16), QStringLiteral("0000010"));
  EXPECT_EQ(FormatHex(0), QStringLiteral("0000000"));
  EXPECT_EQ(FormatHex(0xABCDEF), QStringLiteral("0ABCDEF"));
  EXPECT_EQ(FormatHex(0x1ABCDEF0), QStringLiteral("1ABCDEF0"));
  EXPECT_EQ(FormatHex(-1), QStringLiteral("FFFFFFFF"));
}

TEST_F(KnowMsgTest, MessageTable) {
  const QString boxCaption = gQivLang.Text(255) + QStringLiteral(" #");
  const QColor black = wincolor::ToQColor(wincolor::clBlack), red = wincolor::ToQColor(wincolor::clRed),
               amber = wincolor::ToQColor(0x0003B8DE);
  struct Case {
    short type;
    int key;
    bool allowCheck;
    QString tips;  // SETTING.SHOW_TIPS
    bool shown;
    bool checkVisible;
    QString title, header, picture;
    QColor color;
    QString logged;  // what follows the date in the log, empty for none
  } cases[] = {
      {4, 0x9000044, true, "F", true, false, boxCaption + "9000044", gQivLang.Text(251), "imgStop", red, "[ERRO 9000044] m"},
      {3, 0x8000001, false, "", true, false, boxCaption + "8000001", gQivLang.Text(252), "imgWarn", amber, "[WARN 8000001] m"},
      {2, 0x8000031, true, "T", true, false, boxCaption + "8000031", gQivLang.Text(249), "imgExcl", black, "[SORR 8000031] m"},
      {5, 0x8000002, false, "T", true, false, boxCaption + "8000002", gQivLang.Text(250), "imgStop", red, "[ 8000002] m"},
      {1, 0x8000005, true, "F", true, false, "", gQivLang.Text(248), "imgInfo", black, "[KNOW 8000005] m"},
      {1, 16, true, "T", true, true, "", gQivLang.Text(248), "imgInfo", black, ""},
      {1, 17, false, "", true, false, "", gQivLang.Text(248), "imgInfo", black, ""},
      {1, 18, true, "F", false, false, "", "", "", black, ""},
      {1, 0x1000001, true, " T ", true, true, "", gQivLang.Text(248), "imgInfo", black, ""},
      {3, 0x1000009, true, "F", true, true, boxCaption + "1000009", gQivLang.Text(252), "imgWarn", amber, ""},
      {2, 0x1000005, false, "F", true, false, boxCaption + "1000005", gQivLang.Text(249), "imgExcl", black, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("kind %1 key %2").arg(c.type).arg(FormatHex(c.key)).toStdString());
    seen.clear();
    gHistoryTips.clear();
    QFile::remove(env.path(PV_LOG_FILE));
    showTips = c.tips;
    ShowTips(c.type, QStringLiteral("m"), c.key, c.allowCheck);
    ASSERT_EQ(seen.size(), c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(seen[0].title, c.title);
      EXPECT_EQ(seen[0].header, c.header);
      EXPECT_EQ(seen[0].headerColor, c.color);
      EXPECT_EQ(seen[0].picture, c.picture);
      EXPECT_EQ(seen[0].message, QStringLiteral("m"));
      EXPECT_EQ(seen[0].checkVisible, c.checkVisible);
    }
    // The log's date and time come first: "[yyyy-mm-dd hh:nn:ss] ".
    EXPECT_EQ(logText().mid(22), c.logged.isEmpty() ? QString() : c.logged + QLatin1Char('\n'));
  }
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST_F(KnowMsgTest, LoggedErrorIsOneLineAndShownEveryTime) {
  // Even a silencing value in the settings file does not hold a logged message.
  TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, QString::number(0x9000044), true);
  ShowTips(TYPE_MSG_ERROR, QStringLiteral("Disk full\r\nnothing saved"), 0x9000044, true);
  ShowTips(TYPE_MSG_ERROR, QStringLiteral("Disk full\r\nnothing saved"), 0x9000044, true);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].message, QStringLiteral("Disk full\nnothing saved"));
  const QString line = QStringLiteral("[2026-05-17 14:30:15] [ERRO 9000044] Disk full   nothing saved\n");
  EXPECT_EQ(logText(), line + line);
}

TEST_F(KnowMsgTest, TipShowsOnceARunAndTheCheckBoxSilencesItForGood) {
  onShow = [](TfKnowMsg* box) {
    tick(box);
    // Closed with Escape: the tick has been written already.
    return int(mrCancel);
  };
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Did you know?"), 16, true);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(silenced(16));
  EXPECT_EQ(gHistoryTips, QStringList{QStringLiteral("16")});

  onShow = nullptr;
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Did you know?"), 16, true);
  gHistoryTips.clear();  // a later run
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Did you know?"), 16, true);
  EXPECT_EQ(seen.size(), 1);
  // Silenced tips are still remembered for the run.
  EXPECT_EQ(gHistoryTips, QStringList{QStringLiteral("16")});

  // Unticking writes false, and the tip shows again in a later run.
  onShow = [](TfKnowMsg* box) {
    tick(box);
    tick(box);
    return int(mrOk);
  };
  TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, QStringLiteral("16"), false);
  gHistoryTips.clear();
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Did you know?"), 16, true);
  EXPECT_EQ(seen.size(), 2);
  EXPECT_TRUE(TIniFile(GetSettingsFile()).ValueExists(PV_TIPS_SECTION, QStringLiteral("16")));
  EXPECT_FALSE(silenced(16));
}

// A tip raised while work runs waits until the outermost batch is over, once
// a key and in the order raised; what tells about the work shows at once.
TEST_F(KnowMsgTest, TipsDuringABatchWaitForItsEnd) {
  {
    TTipsBatch outer;
    ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Reduced"), 15, true);
    ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Reduced"), 15, true);
    ShowTips(TYPE_MSG_ERROR, QStringLiteral("Unreadable"), 0x9000036, false);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].message, QStringLiteral("Unreadable"));
    {
      TTipsBatch inner;
      ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Placed"), 0x1000001, true);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1) << "an inner batch's end is not the end of the work";
    EXPECT_TRUE(TTipsBatch::Running());
  }
  EXPECT_FALSE(TTipsBatch::Running());
  EXPECT_EQ(seen.size(), 1) << "not from the batch's destructor";
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[1].message, QStringLiteral("Reduced"));
  EXPECT_TRUE(seen[1].checkVisible);
  EXPECT_EQ(seen[2].message, QStringLiteral("Placed"));
  EXPECT_EQ(gHistoryTips, QStringList({QStringLiteral("15"), QString::number(0x1000001)}));
}

// The progress window's work is a batch: its tip shows once the window is
// gone and the caller has put the cursor back, never from the window's
// destructor nor under the hourglass; work that follows at once (a cursor
// busy again, a new batch) keeps it waiting.
TEST_F(KnowMsgTest, AProgressWindowsTipShowsOnceTheWindowIsGoneAndTheCursorBack) {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  QPointer<TfWaiting> progress = new TfWaiting;
  progress->show();
  bool windowGone = false, cursorBack = false;
  onShow = [&](TfKnowMsg*) {
    windowGone = progress.isNull();
    cursorBack = QGuiApplication::overrideCursor() == nullptr;
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("Layout"), 16, true);
  delete progress.data();
  EXPECT_TRUE(seen.isEmpty()) << "shown from the window's destructor";
  // The caller's own work goes on under the hourglass a moment longer.
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.isEmpty()) << "shown under the hourglass";
  {
    // A second batch starts before the cursor comes back: the tip waits for it.
    TTipsBatch next;
    QGuiApplication::restoreOverrideCursor();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    QTest::qWait(250);
    EXPECT_TRUE(seen.isEmpty()) << "shown while work runs";
  }
  for (int i = 0; i < 50 && seen.isEmpty(); ++i) QTest::qWait(20);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].message, QStringLiteral("Layout"));
  EXPECT_TRUE(windowGone);
  EXPECT_TRUE(cursorBack);
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// Space on the focused box silences the tip as a click does, and the box
// closed with Escape keeps it; a tick the program sets is no answer.
TEST_F(KnowMsgTest, KeyboardTickIsWrittenAndAProgramTickIsNot) {
  onShow = [](TfKnowMsg* box) {
    box->show();
    box->chkNotShow->setFocus();
    QTest::keyClick(box->chkNotShow, Qt::Key_Space);
    EXPECT_TRUE(box->chkNotShow->isChecked());
    return int(mrCancel);
  };
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("tip"), 20, true);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(silenced(20));

  onShow = [](TfKnowMsg* box) {
    box->chkNotShow->setChecked(true);
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("tip"), 23, true);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_FALSE(TIniFile(GetSettingsFile()).ValueExists(PV_TIPS_SECTION, QStringLiteral("23")));
}

TEST_F(KnowMsgTest, TipsOffAreNotRemembered) {
  showTips = QStringLiteral("F");
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("tip"), 21, true);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_TRUE(gHistoryTips.isEmpty());
  showTips = QStringLiteral("T");
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("tip"), 21, true);
  EXPECT_EQ(seen.size(), 1);
  // No reader yet (the data module is not open): as an empty setting.
  SetShowTipsReader(nullptr);
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("tip"), 22, true);
  EXPECT_EQ(seen.size(), 2);
}

TEST_F(KnowMsgTest, SilenceableWarningFollowsTheSettingsFileOnly) {
  const int key = 0x1000009;
  ShowTips(TYPE_MSG_WARNING, QStringLiteral("w"), key, false);
  ShowTips(TYPE_MSG_WARNING, QStringLiteral("w"), key, false);
  EXPECT_EQ(seen.size(), 2);
  TIniFile(GetSettingsFile()).WriteString(PV_TIPS_SECTION, QString::number(key), QStringLiteral("1"));
  ShowTips(TYPE_MSG_WARNING, QStringLiteral("w"), key, false);
  EXPECT_EQ(seen.size(), 2);
  TIniFile(GetSettingsFile()).WriteString(PV_TIPS_SECTION, QString::number(key), QStringLiteral("0"));
  ShowTips(TYPE_MSG_WARNING, QStringLiteral("w"), key, false);
  EXPECT_EQ(seen.size(), 3);
  EXPECT_EQ(logText(), QString());
}

TEST_F(KnowMsgTest, WindowFitsTheMessage) {
  struct Fit {
    int height, width, buttonTop, buttonLeft, lineHeight;
  };
  QList<Fit> fits;
  onShow = [&fits](TfKnowMsg* box) {
    fits << Fit{box->height(), box->width(), box->btnClose->y(), box->btnClose->x(),
                QFontMetrics(box->lblWarning->font()).height()};
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_ERROR, QStringLiteral("short"), 0x9000001, false);
  QStringList lines;
  for (int i = 1; i <= 12; ++i) lines << QStringLiteral("line %1").arg(i);
  ShowTips(TYPE_MSG_ERROR, lines.join(QStringLiteral("\r\n")), 0x9000001, false);
  ASSERT_EQ(fits.size(), 2);
  const int th = fits[0].lineHeight;
  EXPECT_EQ(fits[0].height, qMax(160, 7 * th + 40 + 21));
  EXPECT_EQ(fits[1].height, qMax(160, 18 * th + 40 + 21));
  for (const Fit& f : fits) {
    // The close button in the bottom right corner, clear of the heading.
    EXPECT_EQ(f.buttonTop, f.height - 25 - 8);
    EXPECT_EQ(f.buttonLeft, f.width - 75 - 8);
  }
  // A long line wraps at the label's width.
  EXPECT_GT(msgbox::WrappedLineCount(QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")),
                                     QFont(), 300),
            3);
}

// The boxes' own texts come from the dictionary in the current language.
TEST(MessageBoxTexts, FromTheDictionary) {
  TLanFixture lan({DictRow(248, "Did you know?", "Le saviez-vous ?", "Label"), DictRow(251, "Error", "Erreur", "Label"),
                   DictRow(253, "Header", "Titre", "Label"), DictRow(254, "Close", "Fermer"),
                   DictRow(255, "Message", "Message", "Form"), DictRow(256, "Do not show again", "Ne plus afficher", "CheckBox"),
                   DictRow(531, "OK", "OK"), DictRow(532, "Cancel", "Annuler"), DictRow(533, "Question", "Question", "Label"),
                   DictRow(764, "Yes", "Oui"), DictRow(765, "No", "Non")});
  QStringList seen;
  lan.env.ui.answer = [&seen](QDialog* dlg) {
    if (auto* box = qobject_cast<TfKnowMsg*>(dlg))
      seen << box->windowTitle() << box->lblHeader->text() << box->btnClose->text() << box->chkNotShow->text();
    if (auto* ask = qobject_cast<TfAskMsg*>(dlg))
      seen << ask->lblHeader->text() << ask->btnOk->text() << ask->btnCancel->text();
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_ERROR, QStringLiteral("e"), 0x9000044, false);
  EXPECT_EQ(seen, (QStringList{"Message #9000044", "Error", "Close", "Do not show again"}));
  seen.clear();
  gQivLang.SetLangCode(lcFrench);
  ShowTips(TYPE_MSG_YOUKNOW, QStringLiteral("t"), 10, true);
  EXPECT_EQ(seen, (QStringList{"", QString::fromUtf8("Le saviez-vous\u00a0?"), "Fermer", "Ne plus afficher"}));
  seen.clear();
  EXPECT_TRUE(Ask(nullptr, QStringLiteral("Supprimer"), QStringLiteral("Supprimer la page ?"), amYesNo));
  EXPECT_EQ(seen, (QStringList{"Supprimer", "Oui", "Non"}));
  gHistoryTips.clear();
}

namespace {
// A dialog frame as the user sees it: a title and a close button, no
// minimise or maximise button, no grip, a size of its own.
void ExpectDialogFrame(QDialog* box) {
  const Qt::WindowFlags f = box->windowFlags();
  EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(box->isSizeGripEnabled());
  EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "fitted to its text, it keeps that size";
}

// The band down the left side is drawn over its whole height, not left black.
void ExpectBandDrawn(QWidget* band) {
  const QImage img = band->grab().toImage();
  ASSERT_FALSE(img.isNull());
  for (int y : {img.height() / 2, img.height() - 5}) {
    const QColor c = img.pixelColor(img.width() / 2, y);
    EXPECT_GT(c.red() + c.green() + c.blue(), 60) << "row " << y;
  }
}
}  // namespace

TEST_F(KnowMsgTest, DialogFrameBandAndCloseButton) {
  bool checked = false;
  onShow = [&checked](TfKnowMsg* box) {
    checked = true;
    ExpectDialogFrame(box);
    ExpectBandDrawn(box->Panel_Image);
    EXPECT_TRUE(box->panBottom->isHidden()) << "no empty strip without the check box";
    EXPECT_GT(box->btnClose->y(), box->lblHeader->y() + box->lblHeader->height());
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_ERROR, QStringLiteral("The disc is full."), 0x9000044, true);
  EXPECT_TRUE(checked);
  // With the check box: on the close button's line, left of it.
  onShow = [](TfKnowMsg* box) {
    EXPECT_FALSE(box->panBottom->isHidden());
    EXPECT_LT(box->panBottom->x() + box->panBottom->width(), box->btnClose->x());
    EXPECT_LE(qAbs(box->panBottom->geometry().center().y() - box->btnClose->geometry().center().y()), 2);
    return int(mrOk);
  };
  ShowTips(TYPE_MSG_WARNING, QStringLiteral("w"), 0x1000009, true);
}

TEST(AskMsgFrame, DialogFrameAndBand) {
  TTestEnv env;
  bool checked = false;
  env.ui.answer = [&checked](QDialog* dlg) {
    auto* box = qobject_cast<TfAskMsg*>(dlg);
    checked = box != nullptr;
    if (box) {
      ExpectDialogFrame(box);
      ExpectBandDrawn(box->Panel_Image);
    }
    return int(mrOk);
  };
  Ask(nullptr, QStringLiteral("Quit"), QStringLiteral("Quit Pictavo?"), amYesNo);
  EXPECT_TRUE(checked);
}

// A message taller than the screen (a list of many albums): the box fits the
// screen with its buttons inside, and the text scrolls to its last line. A
// short message shows no scroll bar.
TEST(LongMessages, ScrollInsideABoxThatFitsTheScreen) {
  TTestEnv env;
  QStringList lines;
  for (int i = 1; i <= 120; ++i) lines << QStringLiteral("Album number %1 was written to the package.").arg(i);
  const QString longText = lines.join(QStringLiteral("\r\n"));
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
  struct TLook {
    int height = 0, buttonsBottom = 0, scrollMax = -1, hiddenBelow = 0;
    bool textWhole = false;
  };
  TLook look;
  env.ui.answer = [&look](QDialog* dlg) {
    dlg->show();
    QCoreApplication::processEvents();
    auto* scroller = dlg->findChild<QScrollArea*>();
    EXPECT_NE(scroller, nullptr);
    if (!scroller) return int(mrOk);
    look = TLook();
    look.height = dlg->height();
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->isVisibleTo(dlg)) look.buttonsBottom = qMax(look.buttonsBottom, b->mapTo(dlg, QPoint(0, b->height())).y());
    QWidget* label = scroller->widget();
    look.textWhole = label->height() >= label->heightForWidth(label->width());
    look.scrollMax = scroller->verticalScrollBar()->isVisible() ? scroller->verticalScrollBar()->maximum() : 0;
    // What the bar at its end still leaves below the view.
    look.hiddenBelow = label->height() - look.scrollMax - scroller->viewport()->height();
    dlg->hide();
    return int(mrOk);
  };
  const struct {
    const char* box;
    std::function<void(const QString&)> show;
  } boxes[] = {
      {"message", [](const QString& t) { ShowTips(TYPE_MSG_WARNING, t, 0x9000044, false); }},
      {"question", [](const QString& t) { Ask(nullptr, QStringLiteral("Export"), t, amOkCancel); }},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.box);
    b.show(longText);
    EXPECT_LE(look.height, screen);
    EXPECT_LE(look.buttonsBottom, look.height);
    EXPECT_TRUE(look.textWhole);
    EXPECT_GT(look.scrollMax, 0) << "the text scrolls";
    EXPECT_LE(look.hiddenBelow, 0) << "down to its last line";
    b.show(QStringLiteral("A short one."));
    EXPECT_EQ(look.scrollMax, 0);
  }
}

// The message shown when no browser starts gives the address to type: it is
// never broken over two lines ("https://" at the end of one), in either
// language's address, and the log keeps it as it is.
TEST_F(KnowMsgTest, AWebAddressStaysWholeOnOneLine) {
  const QString lead = QStringLiteral("No web browser could be started to show this page. Open this address in your browser: ");
  const QStringList addresses = {QStringLiteral("https://www.pictavo.net/help?v=2007b"),
                                 QStringLiteral("https://www.pictavo.net/fr/support/signaler?v=2007b")};
  for (const QString& address : addresses) {
    SCOPED_TRACE(address.toStdString());
    QStringList lines;
    int labelWidth = 0, widest = 0;
    onShow = [&](TfKnowMsg* box) {
      QLabel* l = box->lblWarning;
      labelWidth = l->width();
      QTextLayout layout(l->text(), l->font());
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(labelWidth);
        lines << l->text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
        widest = qMax(widest, int(line.naturalTextWidth()));
      }
      layout.endLayout();
      return int(mrOk);
    };
    ShowTips(TYPE_MSG_WARNING, lead + address, 0x8000B60, false);
    ASSERT_GE(lines.size(), 2) << "the lead text wraps in the box";
    EXPECT_TRUE(lines.last().trimmed() == address || lines.last().endsWith(address)) << lines.join("|").toStdString();
    EXPECT_LE(widest, labelWidth) << "the address line fits the box";
    EXPECT_TRUE(logText().contains(lead + address));
  }
}
