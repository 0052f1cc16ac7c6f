// The product's own behaviour of its controls: numeric and spin edits,
// automatic capitals, the picture buttons, the colour button, the thumbnail,
// and user-only change notifications.
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "ctl_fixture.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"

namespace {
// The numeric edit speaks the program's language; the desktop is set to the
// other one so that following the desktop shows.
struct TLanguageGuard {
  // Both members get their values before the constructor body changes anything, so they hold the
  // default locale and program language from before the case; the destructor puts both back.
  QLocale oldDesktop;
  TLangCode oldLang = gQivLang.LangCode();
  explicit TLanguageGuard(QLocale::Language l) {
    const bool french = l == QLocale::French;
    gQivLang.SetLangCode(french ? lcFrench : lcEnglish);
    // The desktop locale is set to the opposite of the program language. A case only passes if the
    // edit follows gQivLang and not QLocale's default.
    QLocale::setDefault(french ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : QLocale(QLocale::French, QLocale::France));
  }
  ~TLanguageGuard() {
    gQivLang.SetLangCode(oldLang);
    QLocale::setDefault(oldDesktop);
  }
};

// A 2x2 image of one solid colour. QImage equality compares pixels, so each colour tells which
// glyph a button is showing.
QImage Glyph(Qt::GlobalColor c) {
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(c);
  return img;
}
}  // namespace

TEST(CtlEditNum, KeyFilterFollowsTheLocale) {
  struct Case {
    QLocale::Language lang;
    bool onlyPositive;
    QString before;
    int key;  // Qt key; its text is the character typed
    QString typed;
    QString after;
  } cases[] = {
      {QLocale::English, true, "12", Qt::Key_Minus, "-", "12"},
      {QLocale::English, false, "", Qt::Key_Minus, "-", "-"},
      {QLocale::English, false, "-1", Qt::Key_Minus, "-", "-1"},
      {QLocale::English, true, "", Qt::Key_Period, ".", ""},
      {QLocale::English, true, "1", Qt::Key_Period, ".", "1."},
      {QLocale::English, true, "1", Qt::Key_Comma, ",", "1."},
      {QLocale::English, true, "1.5", Qt::Key_Period, ".", "1.5"},
      {QLocale::English, true, "1", Qt::Key_A, "a", "1"},
      {QLocale::English, true, "1", Qt::Key_7, "7", "17"},
      {QLocale::English, true, "17", Qt::Key_Backspace, "\b", "1"},
      {QLocale::French, true, "1", Qt::Key_Period, ".", "1,"},
      {QLocale::French, true, "1,5", Qt::Key_Comma, ",", "1,5"},
      {QLocale::French, true, "1,5", Qt::Key_Period, ".", "1,5"},
      {QLocale::French, true, "", Qt::Key_Comma, ",", ""},
  };
  // Each case builds its own guard and edit, so language, locale and edit state never carry over
  // to the next case. In English a comma becomes a period, a second separator or a separator on
  // empty text is refused, and a minus is accepted only at the start of an empty text when
  // negatives are allowed. In French a period is typed as a comma.
  for (const Case& c : cases) {
    TLanguageGuard guard{c.lang};
    TqivEditNum_PV ed;
    ed.SetOnlyPositive(c.onlyPositive);
    ed.setText(c.before);
    // The caret goes to the end so the key is applied after the existing text.
    ed.setCursorPosition(c.before.size());
    QTest::keyClick(&ed, Qt::Key(c.key), Qt::NoModifier);
    EXPECT_EQ(ed.text(), c.after) << c.before.toStdString() << " + " << c.typed.toStdString() << " ("
                                  << QLocale::languageToString(c.lang).toStdString() << ")";
  }
}

// Return is left unaccepted so it can travel on to the window, yet the edit emits no returnPressed
// and keeps its text.
TEST(CtlEditNum, EnterIsRefusedButReachesTheWindow) {
  TqivEditNum_PV ed;
  ed.setText("5");
  QSignalSpy returned(&ed, &QLineEdit::returnPressed);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(&ed, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_EQ(returned.count(), 0);
  EXPECT_EQ(ed.text(), "5");
}

TEST(CtlEditNum, LimitsAreCheckedOnLeavingAndOnSetting) {
  TLanguageGuard guard{QLocale::French};
  struct Case {
    double minValue, maxValue;
    QString text, after;
  } cases[] = {
      {0, 0, "", "0"},      {0, 100, "250", "100"}, {0, 0, "250", "250"},
      {-3, 3, "-5", "-3"},  {-3, 3, "2,5", "2,5"},  {0, 100, "-7", "-7"},
  };
  // The cases trace the limits: 0 and 0 set no limit, so "250" stays; empty text becomes "0"; -5
  // is raised to -3; "2,5" reads as a French decimal within range; and with a lower limit of 0,
  // "-7" stays as typed.
  for (const Case& c : cases) {
    TqivEditNum_PV ed;
    ed.SetOnlyPositive(false);
    ed.SetMinValue(c.minValue);
    ed.SetMaxValue(c.maxValue);
    ed.setText(c.text);
    SendFocusOut(&ed);
    EXPECT_EQ(ed.text(), c.after) << c.text.toStdString();
  }
  // A fresh edit shows "0" and accepts positives only. SetValue formats with the French comma, and
  // lowering the maximum below the current value clamps the text at once, from 2.5 to "2".
  TqivEditNum_PV ed;
  EXPECT_EQ(ed.text(), "0");
  EXPECT_TRUE(ed.OnlyPositive());
  ed.SetValue(2.5);
  EXPECT_EQ(ed.text(), "2,5");
  EXPECT_DOUBLE_EQ(ed.Value(), 2.5);
  ed.SetMaxValue(2);
  EXPECT_EQ(ed.text(), "2");
  ed.setText("abc");
  // Value throws EConvertError on text that is not a number, but the focus-out check leaves such
  // text as it is.
  EXPECT_THROW(ed.Value(), EConvertError);
  SendFocusOut(&ed);  // a text that is no number is left alone, nothing escapes
  EXPECT_EQ(ed.text(), "abc");
}

TEST(CtlSpinEdit, ValidTextAndLimits) {
  TqivSpinEdit_PV spn;
  spn.SetMinValue(-100);
  spn.SetMaxValue(100);
  // The spin edit's text lives in a child QLineEdit, so the test reaches it through findChild.
  auto* le = spn.findChild<QLineEdit*>();
  ASSERT_NE(le, nullptr);
  const std::pair<QString, bool> texts[] = {{"", false}, {"-", false}, {"--5", false},
                                            {"5", true}, {"-5", true},  {"5-", true}};
  for (const auto& [t, valid] : texts) {
    le->setText(t);
    EXPECT_EQ(spn.IsValidText(), valid) << t.toStdString();
  }
  spn.SetMaxValue(50);
  le->setText("80");
  // Valid clamps the typed number to the limits: 80 becomes 50 once the maximum is 50, and -120
  // becomes the minimum -100.
  spn.Valid();
  EXPECT_EQ(spn.value(), 50);
  le->setText("-120");
  spn.Valid();
  EXPECT_EQ(spn.value(), -100);
}

TEST(CtlAutoUpper, FirstLetterTypedAfterEnteringAnEmptyControl) {
  TqivEdit_PV ed;
  ed.SetUseAutoUpper(true);
  QSignalSpy changes(&ed, &TqivEdit_Lan::Change);
  QStringList seen;
  // The handler runs on each Change, so seen records the text as the window would see it after
  // every key.
  QObject::connect(&ed, &TqivEdit_Lan::Change, [&] { seen << ed.text(); });
  SendFocusIn(&ed);
  // Only the first letter typed after entering an empty control is capitalised. The five keys
  // still give exactly five Change signals.
  QTest::keyClicks(&ed, "paris");
  EXPECT_EQ(ed.text(), "Paris");
  EXPECT_EQ(changes.count(), 5);
  EXPECT_EQ(seen.first(), "P");  // the window's handler sees the capital

  // Entered again with text: a letter typed at the start stays small and
  // the caret jumps to the end.
  SendFocusOut(&ed);
  SendFocusIn(&ed);
  // Entered again with text, a key typed at position 0 stays lower-case. The caret then ends at 6,
  // the end of "xParis".
  ed.setCursorPosition(0);
  QTest::keyClick(&ed, Qt::Key_X);
  EXPECT_EQ(ed.text(), "xParis");
  EXPECT_EQ(ed.cursorPosition(), 6);

  // Without SetUseAutoUpper nothing is capitalised.
  TqivEdit_PV plain;
  SendFocusIn(&plain);
  QTest::keyClicks(&plain, "paris");
  EXPECT_EQ(plain.text(), "paris");

  TqivMemo_PV memo;
  memo.SetUseAutoUpper(true);
  SendFocusIn(&memo);
  QTest::keyClicks(&memo, "note");
  EXPECT_EQ(memo.Text(), "Note");
}

// In the combo box a key typed at the end still capitalises the first letter of the whole text,
// turning "lyon" into "Lyons". The next key leaves the capital alone.
TEST(CtlAutoUpper, ComboBoxCapitalisesTheWholeTextsFirstLetter) {
  TqivComboBox_PV cb;
  cb.SetUseAutoUpper(true);
  cb.addItem("Paris");
  cb.SetText("lyon");
  SendFocusIn(&cb);
  cb.lineEdit()->setCursorPosition(4);
  QTest::keyClick(&cb, Qt::Key_S);
  EXPECT_EQ(cb.EditText(), "Lyons");
  QTest::keyClick(&cb, Qt::Key_A);
  EXPECT_EQ(cb.EditText(), "Lyonsa");
}

TEST(CtlChanges, ProgrammaticChangesRaiseNoUserChange) {
  TqivEdit_PV ed;
  TqivMemo_PV memo;
  TqivComboBox_PV cb;
  cb.addItem("One");
  QSignalSpy edSpy(&ed, &TqivEdit_Lan::Change), memoSpy(&memo, &TqivMemo_Lan::Change),
      cbSpy(&cb, &TqivComboBox_Lan::Change);
  // setText, SetText and setPlainText all change the text without a Change signal; only the key
  // press on the memo raises one.
  ed.setText("text");
  memo.SetText("text");
  memo.setPlainText("more");
  cb.SetText("One");
  cb.SetText("Other");
  EXPECT_EQ(edSpy.count() + memoSpy.count() + cbSpy.count(), 0);
  QTest::keyClick(&memo, Qt::Key_A);
  EXPECT_EQ(memoSpy.count(), 1);
}

TEST(CtlImageButton, ClickNeedsTheButtonReleasedOverIt) {
  TqivImageButton_PV b;
  b.resize(20, 20);
  b.SetGlyphDisable(Glyph(Qt::gray));
  b.SetGlyphOver(Glyph(Qt::yellow));
  b.SetGlyphDown(Glyph(Qt::red));
  b.SetGlyphEnable(Glyph(Qt::green));
  // Load is called once all four glyphs are set; before any hover the button shows the enabled
  // glyph.
  b.Load();
  EXPECT_EQ(b.Picture(), Glyph(Qt::green));
  QStringList events;
  QObject::connect(&b, &TqivImageButton_PV::Click, [&](QObject* s) { events << (s == &b ? "click" : "?"); });
  QObject::connect(&b, &TqivImageButton_PV::MouseUp, [&] { events << "up"; });

  SendEnter(&b);
  EXPECT_EQ(b.Picture(), Glyph(Qt::yellow));
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.Picture(), Glyph(Qt::red));
  // Released at (40,40), outside the 20x20 button, the press gives only MouseUp and no Click. The
  // glyph falls back to the enabled one.
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(events, QStringList({"up"}));
  EXPECT_EQ(b.Picture(), Glyph(Qt::green));

  events.clear();
  SendEnter(&b);
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
  // Released inside, Click comes before MouseUp and the over glyph returns, since the pointer is
  // still over the button.
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(events, QStringList({"click", "up"}));
  EXPECT_EQ(b.Picture(), Glyph(Qt::yellow));

  b.SetEnabled(false);
  EXPECT_EQ(b.Picture(), Glyph(Qt::gray));
  // Enabling again restores the over glyph because no Leave has arrived yet; the Leave then
  // restores the enabled glyph.
  b.SetEnabled(true);
  EXPECT_EQ(b.Picture(), Glyph(Qt::yellow));
  SendLeave(&b);
  EXPECT_EQ(b.Picture(), Glyph(Qt::green));
}

TEST(CtlCheckboxButton, GlyphFollowsDisabledThenDownThenOver) {
  auto make = [](TqivCheckboxButton_PV& b) {
    b.resize(20, 20);
    b.SetGlyphUncheckDisable(Glyph(Qt::gray));
    b.SetGlyphUncheckEnable(Glyph(Qt::white));
    b.SetGlyphUncheckOver(Glyph(Qt::yellow));
    b.SetGlyphUncheckDown(Glyph(Qt::red));
    b.SetGlyphCheckedDisable(Glyph(Qt::darkGray));
    b.SetGlyphCheckedEnable(Glyph(Qt::green));
    b.SetGlyphCheckedOver(Glyph(Qt::cyan));
    b.SetGlyphCheckedDown(Glyph(Qt::magenta));
    b.Load();
  };
  struct Case {
    bool enabled, down, over, checked;
    Qt::GlobalColor expected;
  } cases[] = {
      {false, true, true, false, Qt::gray},  {false, true, true, true, Qt::darkGray},
      {true, true, true, false, Qt::red},    {true, true, false, true, Qt::magenta},
      {true, false, true, false, Qt::yellow}, {true, false, true, true, Qt::cyan},
      {true, false, false, false, Qt::white}, {true, false, false, true, Qt::green},
  };
  // The glyph is chosen in this order: disabled first, then down, then over, then enabled, each
  // taken from the checked or unchecked set. Down wins even without hover, as in the magenta case.
  for (const Case& c : cases) {
    TqivCheckboxButton_PV b;
    make(b);
    b.SetChecked(c.checked);
    if (c.over) SendEnter(&b);
    if (c.down) QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // Enabling is set last, after hover and press are already in place, so the disabled cases show
    // that disabled wins over both.
    b.SetEnabled(c.enabled);
    EXPECT_EQ(b.Picture(), Glyph(c.expected)) << c.enabled << c.down << c.over << c.checked;
  }

  TqivCheckboxButton_PV b;
  make(b);
  int clicks = 0;
  // A press and release toggles Checked and raises one Click. SetChecked changes the glyph but
  // raises no Click.
  QObject::connect(&b, &TqivCheckboxButton_PV::Click, [&] { ++clicks; });
  SendEnter(&b);
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(b.Checked());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.Picture(), Glyph(Qt::cyan));
  b.SetChecked(false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.Picture(), Glyph(Qt::yellow));
}

namespace {
struct TColorUi : TRecordingUi {
  bool confirm = false;
  QColor chosen;
  QColor offered;
  int calls = 0;
  // Counts the calls and records the colour offered. The chosen colour is written back and true
  // returned only when confirm is set, so the default answers like a cancelled dialog.
  bool ChooseColor(QWidget*, QColor& c) override {
    ++calls;
    offered = c;
    if (confirm) c = chosen;
    return confirm;
  }
};
}  // namespace

TEST(CtlButtonColor, CancelKeepsTheColourAndStillReportsTheClick) {
  TTestEnv env;
  TColorUi ui;
  seams::SetUi(&ui);
  TqivButtonColor_PV b;
  EXPECT_EQ(b.size(), QSize(46, 20));
  EXPECT_EQ(b.Button()->geometry(), QRect(0, 0, 20, 20));
  EXPECT_EQ(b.Button()->text(), "...");
  EXPECT_EQ(b.Swatch()->geometry(), QRect(20, 0, 26, 20));
  // The colour is stored as 0x00BBGGRR, so 0x00FF8000 is offered to the dialog as QColor(0, 128,
  // 255).
  b.SetColor(0x00FF8000);  // blue 255, green 128, red 0
  QList<QObject*> senders;
  QObject::connect(&b, &TqivButtonColor_PV::Click, [&](QObject* s) { senders << s; });

  // A cancelled dialog keeps the colour but still emits Click, with the "..." button as the
  // sender.
  QTest::mouseClick(b.Button(), Qt::LeftButton);
  EXPECT_EQ(ui.calls, 1);
  EXPECT_EQ(ui.offered, QColor(0, 128, 255));
  EXPECT_EQ(b.Color(), 0x00FF8000);
  ASSERT_EQ(senders.size(), 1);
  EXPECT_EQ(senders[0], b.Button());

  ui.confirm = true;
  ui.chosen = QColor(255, 0, 0);
  // A release on the swatch also opens the dialog. The confirmed red is stored as 0x000000FF, and
  // the swatch is reported as the sender.
  QTest::mouseRelease(b.Swatch(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(b.Color(), 0x000000FF);
  ASSERT_EQ(senders.size(), 2);
  EXPECT_EQ(senders[1], b.Swatch());

  b.SetEnabled(false);
  EXPECT_FALSE(b.Button()->isEnabled());
  EXPECT_FALSE(b.Swatch()->isEnabled());
  // ui is a local, so the seam is pointed back at the environment's recorder before ui is
  // destroyed.
  seams::SetUi(&env.ui);
}

TEST(CtlThumbnail, LaysOutItsImageAndSpeaksForItsParts) {
  TqivThumbnail_PV t;
  t.setGeometry(0, 0, 100, 80);
  t.SetLeftMarging(5);
  t.SetRightMarging(6);
  t.SetTopMarging(7);
  t.SetBottomMarging(8);
  t.UpdateThumb();
  // The image starts at the left and top margins, and its height is 80 - 7 - 8 = 65; the shape
  // covers the whole thumbnail.
  EXPECT_EQ(t.Image()->geometry(), QRect(5, 7, 88, 65));
  EXPECT_EQ(t.Shape()->geometry(), QRect(0, 0, 100, 80));
  EXPECT_TRUE(t.Image()->Stretch());
  EXPECT_EQ(t.Shape()->BrushColor(), wincolor::clWhite);

  QList<QObject*> senders;
  QObject::connect(&t, &TqivThumbnail_PV::MouseEnter, [&](QObject* s) { senders << s; });
  // Mouse positions are mapped from the image to the thumbnail: a press at (2,2) on an image
  // placed at (5,7) arrives as (7,9).
  QObject::connect(&t, &TqivThumbnail_PV::MouseDown, [&](QObject* s, Qt::MouseButton, QPoint p) {
    senders << s;
    EXPECT_EQ(p, QPoint(7, 9));  // in the thumbnail's coordinates
  });
  SendEnter(t.Image());
  SendEnter(t.Shape());
  QTest::mousePress(t.Image(), Qt::LeftButton, {}, QPoint(2, 2));
  // Enter on the image, enter on the shape and the press all report the thumbnail itself as the
  // sender.
  EXPECT_EQ(senders, QList<QObject*>({&t, &t, &t}));
}

TEST(CtlMemo, TypingIntoAFullMemoKeepsTheTextAlreadyThere) {
  TqivMemo_PV memo;
  memo.SetMaxLength(10);
  memo.SetText("0123456789");
  QTextCursor c = memo.textCursor();
  c.setPosition(0);
  memo.setTextCursor(c);
  // With the memo full, the character typed at the start is refused and the existing text stays
  // whole, rather than losing its end.
  QTest::keyClick(&memo, Qt::Key_X);
  EXPECT_EQ(memo.Text(), "0123456789") << "the character that does not fit is the one refused";

  // A paste keeps what fits of the pasted text, and the rest of the memo.
  memo.SetMaxLength(12);
  c.setPosition(5);
  memo.setTextCursor(c);
  // With a maximum of 12 and 10 characters present, only "AB" of the paste fits. The caret ends
  // after it, at 5 + 2 = 7.
  memo.insertPlainText("ABCD");
  EXPECT_EQ(memo.Text(), "01234AB56789");
  EXPECT_EQ(memo.textCursor().position(), 7);

  memo.SetText("");
  // Typing 14 letters into an empty memo keeps the first 12.
  QTest::keyClicks(&memo, "abcdefghijklmn");
  EXPECT_EQ(memo.Text(), "abcdefghijkl");
}

TEST(CtlChanges, ComboBoxStyleSetAgainStillReportsEachKeyOnce) {
  TqivComboBox_PV cb;
  QSignalSpy spy(&cb, &TqivComboBox_Lan::Change);
  cb.SetDropDownList(false);
  QTest::keyClick(&cb, Qt::Key_A);
  EXPECT_EQ(spy.count(), 1);
  // Switching the style back and forth, and setting the same style twice, still gives one Change
  // per key.
  cb.SetDropDownList(true);
  cb.SetDropDownList(false);
  cb.SetDropDownList(false);
  QTest::keyClick(&cb, Qt::Key_B);
  EXPECT_EQ(spy.count(), 2);
}

// A tool tip shows a name as it is written: Qt takes a text whose first line
// looks like markup for rich text, so such a text comes escaped.
TEST(CtlPlainToolTip, NamesShowAsWritten) {
  for (const QString& text : {QString("Summer 2024"), QString("Vacances <b>x</b>"), QString("Vacances <b>x</b> (2)"),
                              QString("<i>a</i>\nb <b>c</b>"), QString("Album: A\nPage: <b>p</b>"),
                              QString("a &lt; b & c"), QString("R&D <br> team")}) {
    SCOPED_TRACE(text.toStdString());
    const QString tip = QivPlainToolTip(text);
    // What a tool tip label shows of it.
    QTextDocument shown;
    // The check imitates a tool tip label: rich text is laid out as HTML, anything else as plain
    // text, and either way the original text must come back.
    if (Qt::mightBeRichText(tip))
      shown.setHtml(tip);
    else
      shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText(), text);
  }
  // A text with no markup is returned unchanged.
  EXPECT_EQ(QivPlainToolTip("Summer 2024"), "Summer 2024");
}

// A tip laid out as rich text breaks its lines at spaces only: a short name
// stays on one line however narrow the tip, a long text goes on lines cut
// between its words, none longer than 80 characters.
TEST(CtlPlainToolTip, LinesBreakAtSpacesOnly) {
  // The helper lays out the escaped tip at the given width and collects each laid-out line's text,
  // without line separator characters.
  const auto shownLines = [](const QString& AText, int AWidth) {
    QTextDocument doc;
    doc.setHtml(QivPlainToolTip(AText));
    doc.setTextWidth(AWidth);
    (void)doc.size();  // laid out
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      for (int i = 0; i < b.layout()->lineCount(); ++i) {
        const QTextLine l = b.layout()->lineAt(i);
        lines << b.text().mid(l.textStart(), l.textLength()).remove(QChar::LineSeparator);
      }
    return lines;
  };
  // At a width of 20, each of these short names still comes out as one line.
  for (const char* name : {"Vacances <b>x</b>", "Vacances <b>x</b> (2)", "<i>Été</i> à Brest"})
    EXPECT_EQ(shownLines(QString::fromUtf8(name), 20), QStringList{QString::fromUtf8(name)}) << name;

  QStringList words;
  // Forty marked-up words joined by single spaces make one long first line, which has to wrap
  // under the 80-character limit.
  for (int i = 0; i < 40; ++i) words << QString("<b>w%1</b>").arg(i);
  const QString long1 = words.join(' ');
  const QStringList lines = shownLines(long1 + "\nsecond <i>line</i>", 2000);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.last(), "second <i>line</i>");
  // Joining the wrapped lines with single spaces gives back the long text exactly, so every cut
  // fell on a space and no text was lost.
  EXPECT_EQ(lines.mid(0, lines.size() - 1).join(' '), long1) << "cut between words only";
  for (const QString& l : lines) EXPECT_LE(l.size(), 80) << l.toStdString();
}
