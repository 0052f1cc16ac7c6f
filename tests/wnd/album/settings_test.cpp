// The settings dialog on a real catalogue: its field checks, the resolution
// choice, the skin list, save and cancel of the settings row; the mail
// settings question; the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTest>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/MailAccount.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestLayout.h"
#include "support/TestSecrets.h"
#include "wnd/Main.h"
#include "wnd/album/About.h"
#include "wnd/album/Settings.h"

namespace {

// Fixture for the settings tests. open() must run before any dialog is built, because it creates
// the catalogue and the data module the dialogs bind to, and it installs the hook that answers
// every dialog the code under test shows.
struct SettingsTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QString db;
  // Texts of the message boxes shown, with their windows' class.
  QStringList boxes;
  // Answers every dialog that is not a TfKnowMsg box. While it is unset, such dialogs are answered
  // mrCancel.
  std::function<int(QDialog*)> onDialog;

  // extra holds SQL statements that MakeTestCatalogue receives, such as the DELETE or UPDATE of
  // the settings row that later tests pass. language is written to the machine key before the
  // catalogue and the data module exist.
  void open(const QStringList& extra = {}, const char* language = "ENGLISH") {
    env.writeMachineKey(language);
    db = MakeTestCatalogue(env, extra);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    // gHistoryTips is process-wide, so it is cleared to keep one test's tips out of the next.
    gHistoryTips.clear();
    // Warning boxes are recorded by their label text and acknowledged with mrOk, so a test can
    // compare boxes with the exact dictionary texts it expects.
    env.ui.answer = [this](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) {
        boxes << box->lblWarning->text();
        return int(mrOk);
      }
      return onDialog ? onDialog(d) : int(mrCancel);
    };
  }
  void TearDown() override {
    // Removes any mail settings editor a test installed, so that later tests are never prompted
    // through it.
    SetMailSettingsEditor(nullptr);
    dm.reset();
  }
  // The value is pasted into the SQL as it stands, so a text must carry its own quotes (for
  // example "'  '"), and a null QVariant becomes NULL. Refresh makes the data module see the
  // change.
  void setSetting(const QString& column, const QVariant& value) {
    RunTestSql(db, {QString("UPDATE SETTING SET %1 = %2").arg(column, value.isNull() ? "NULL" : value.toString())});
    dm->ibSetting.Refresh();
  }
  // Reads the catalogue with its own query instead of through the data module, so it shows only
  // what a save has written.
  QVariant stored(const QString& column) { return QueryTestScalar(db, "SELECT " + column + " FROM SETTING"); }
  // Selecting all before the key clicks replaces the field's text as a user typing over it would.
  // The field's exit handler is not triggered, so tests call it themselves.
  static void typeInto(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // A null info creates the folder without settings.ski. An empty one writes a file with only the
  // [SKIN] and empty [INFO] sections.
  void makeSkin(const QString& folder, const QString& info) {
    const QString dir = env.path("SKINS/" + folder);
    QDir().mkpath(dir);
    if (!info.isNull()) WriteTextFile(dir + "/settings.ski", ("[SKIN]\r\nMenu=1\r\n[INFO]\r\n" + info).toUtf8());
  }
};

// In each case, typed is entered, kept is the value left after the exit check, and key marks a
// warning whose text is textKey. For example, a delay of 20 becomes 25 with a warning, and a size
// of 150 becomes 100.
TEST_F(SettingsTest, FieldChecksCorrectAndWarnAsTheFieldIsLeft) {
  open();
  struct TCase {
    const char* field;
    int typed;
    int kept;
    int key;     // 0: no warning
    int textKey;
  } cases[] = {
      {"SMTP_DELAY", 20, 25, MSG_SMTP_DELAY_RAISED, 665}, {"SMTP_DELAY", 0, 25, MSG_SMTP_DELAY_RAISED, 665},
      {"SMTP_DELAY", 25, 25, 0, 0},                       {"SMTP_DELAY", 95, 95, 0, 0},
      {"IMG_SIZE_DEF", 10, 25, MSG_IMG_SIZE_RAISED, 671}, {"IMG_SIZE_DEF", 150, 100, MSG_IMG_SIZE_LOWERED, 670},
      {"IMG_SIZE_DEF", 100, 100, 0, 0},                   {"IMG_SIZE_DEF", 25, 25, 0, 0},
  };
  // Each case builds a fresh dialog and cancels it, so the row is back in browse mode before the
  // next case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.field).arg(c.typed).toStdString());
    TfSettings w;
    const bool delay = QString(c.field) == "SMTP_DELAY";
    TqivDBEdit_PV* edit = delay ? w.edMaxSMTPConnDelay : w.edDefaultSize;
    typeInto(edit, QString::number(c.typed));
    // Cleared after typing, so that only boxes from the exit handler are counted.
    boxes.clear();
    // The exit handler returns false exactly when it had to correct the value.
    const bool ok = delay ? w.edMaxSMTPConnDelayExit() : w.edDefaultSizeExit();
    EXPECT_EQ(ok, c.key == 0);
    EXPECT_EQ(dm->ibSetting.FieldByName(c.field)->AsInteger(), c.kept);
    EXPECT_EQ(edit->text(), QString::number(c.kept));
    if (c.key)
      EXPECT_EQ(boxes, QStringList{gQivLang.Text(c.textKey)});
    else
      EXPECT_TRUE(boxes.isEmpty());
    w.btnCancelClick();
  }
}

TEST_F(SettingsTest, SaveRunsTheChecksAgainAndRefusesADelayOutOfRange) {
  open();
  const int before = stored("SMTP_DELAY").toInt();
  {
    // A delay the field check lets through is refused at save.
    TfSettings w;
    // 95 passes the field check in the previous test, but save refuses it with its own message.
    typeInto(w.edMaxSMTPConnDelay, "95");
    w.btnSaveClick();
    EXPECT_EQ(boxes, QStringList{gQivLang.Text(406)});
    EXPECT_EQ(w.result(), 0) << "the dialog stays open";
    // The row stays in edit so the user can correct the value. Cancel then discards it.
    EXPECT_NE(dm->ibSetting.State(), dsBrowse);
    w.btnCancelClick();
  }
  EXPECT_EQ(stored("SMTP_DELAY").toInt(), before) << "the catalogue keeps its value";
  {
    // Typed and saved with Enter, never leaving the field: still checked.
    boxes.clear();
    TfSettings w;
    // 7 is below the floor of 25. Save runs the size check itself, corrects the field and stays
    // open, and the second save then succeeds.
    typeInto(w.edDefaultSize, "7");
    w.btnSaveClick();
    EXPECT_EQ(boxes, QStringList{gQivLang.Text(671)});
    EXPECT_EQ(w.edDefaultSize->text(), "25");
    EXPECT_EQ(w.result(), 0);
    boxes.clear();
    w.btnSaveClick();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(w.result(), int(mrOk));
  }
  EXPECT_EQ(stored("IMG_SIZE_DEF").toInt(), 25);
}

// Each case lists a stored value, the radio expected checked and the value then written. A null
// value or an unknown one such as 2048 falls to the standard button and 1024.
TEST_F(SettingsTest, ResolutionRadioFollowsAndWritesTheSetting) {
  open();
  struct TCase {
    QVariant stored;
    const char* checked;
    int written;
  } cases[] = {{QVariant(), "cboStdQuality", 1024},
               {2048, "cboStdQuality", 1024},
               {800, "cboModQuality", 800},
               {1024, "cboStdQuality", 1024},
               {1280, "cboHiFQuality", 1280}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    setSetting("MAX_RESOLUTION", c.stored);
    TfSettings w;
    // Showing the dialog is what sets the radios and writes the row, so every check follows
    // show().
    w.show();
    for (TqivRadioButton_PV* r : {w.cboModQuality, w.cboStdQuality, w.cboHiFQuality}) {
      EXPECT_EQ(r->isChecked(), r->objectName() == c.checked) << r->objectName().toStdString();
      EXPECT_EQ(r->font().bold(), r->objectName() == c.checked) << r->objectName().toStdString();
    }
    EXPECT_EQ(dm->ibSettingMAX_RESOLUTION->AsInteger(), c.written) << "showing writes the (unsaved) row";
    EXPECT_EQ(stored("MAX_RESOLUTION"), c.stored.isNull() ? QVariant() : c.stored) << "nothing saved yet";
    w.btnCancelClick();
  }
  TfSettings w;
  w.show();
  // A mouse click writes 800 to the row and moves the bold type before any save.
  QTest::mouseClick(w.cboModQuality, Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
  EXPECT_EQ(dm->ibSettingMAX_RESOLUTION->AsInteger(), 800);
  EXPECT_TRUE(w.cboModQuality->font().bold());
  EXPECT_FALSE(w.cboHiFQuality->font().bold());
  w.btnSaveClick();
  EXPECT_EQ(stored("MAX_RESOLUTION").toInt(), 800);
}

// Folder names are listed in upper case and sorted. Each caption comes from EnglishName, then
// DefaultName, then dictionary text 967, as the bare skin shows. A folder without settings.ski is
// left out.
TEST_F(SettingsTest, SkinListNamesAndFallback) {
  open();
  makeSkin("Blue", "FrenchName=Bleu\r\nEnglishName=Blue sky\r\nDefaultName=Blue\r\n");
  makeSkin("CLASSICAL", "FrenchName=Classique\r\nEnglishName=Classic\r\n");
  makeSkin("Plain", "DefaultName=Plain default\r\n");
  makeSkin("Bare", "");
  makeSkin("Empty", QString());  // no settings.ski: not a skin
  // This ini object writes the current skin before the dialogs are built. The checks read the file
  // again through a new TIniFile.
  TIniFile ini(GetSettingsFile());
  ini.WriteString("Config", "Skin", "plain");
  {
    TfSettings w;
    EXPECT_EQ(w.FSkinNames, (QStringList{"BARE", "BLUE", "CLASSICAL", "PLAIN"}));
    QStringList items;
    for (int i = 0; i < w.cboSkinThumb->count(); ++i) items << w.cboSkinThumb->itemText(i);
    EXPECT_EQ(items, (QStringList{gQivLang.Text(967), "Blue sky", "Classic", "Plain default"}));
    // Index 3 is PLAIN, matched from the stored "plain" without regard to case.
    EXPECT_EQ(w.cboSkinThumb->currentIndex(), 3) << "the current skin, whatever its case";
    w.cboSkinThumb->setCurrentIndex(1);
    w.cboSkinThumbChange();
    // Save writes the chosen folder name in upper case and shows message 968.
    w.btnSaveClick();
    EXPECT_EQ(boxes, QStringList{gQivLang.Text(968)}) << "the change shows at the next start";
  }
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "Skin", ""), "BLUE");

  // A skin that is gone falls back to the classical one.
  ini.WriteString("Config", "Skin", "VANISHED");
  // An unknown stored skin selects index 2, the CLASSICAL entry.
  TfSettings w;
  EXPECT_EQ(w.cboSkinThumb->currentIndex(), 2);
  w.btnCancelClick();
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "Skin", ""), "VANISHED") << "cancel writes nothing";
}

// In French, FrenchName comes first, else DefaultName. The grey skin has no French name, so it
// shows its default.
TEST_F(SettingsTest, SkinListInFrenchAndWithoutSkins) {
  open({}, "FRENCH");
  makeSkin("Blue", "FrenchName=Bleu\r\nEnglishName=Blue sky\r\nDefaultName=Blue\r\n");
  makeSkin("Grey", "EnglishName=Grey\r\nDefaultName=Gris par défaut\r\n");
  {
    TfSettings w;
    EXPECT_EQ(w.cboSkinThumb->itemText(0), "Bleu");
    EXPECT_EQ(w.cboSkinThumb->itemText(1), "Gris par défaut");
    EXPECT_EQ(w.btnSave->text(), "&Enregistrer");
    w.btnCancelClick();
  }
  // With no skins folder the list is empty, and save must neither fail nor touch the stored skin.
  QDir(env.path("SKINS")).removeRecursively();
  TIniFile(GetSettingsFile()).WriteString("Config", "Skin", "BLUE");
  TfSettings w;
  EXPECT_EQ(w.cboSkinThumb->count(), 0);
  w.btnSaveClick();
  EXPECT_EQ(w.result(), int(mrOk));
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "Skin", ""), "BLUE") << "no list: skin left as it is";
}

// Three ways of leaving the dialog are tried: the cancel button, Escape in a field, and close().
// Each must end in mrCancel with the row back in browse and holding its earlier values.
TEST_F(SettingsTest, CancelAndEscapeLeaveTheRowAsItWas) {
  open();
  setSetting("SOFT_USER", "'Anne'");
  setSetting("MAIL", "'anne@example.org'");
  setSetting("MAX_RESOLUTION", 1280);
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    TfSettings w;
    w.show();
    typeInto(w.edUserName, "Bob");
    typeInto(w.edMailAddress, "bob@example.org");
    w.cboModQuality->click();
    // The radio writes the unsaved row at once, so the checks after closing prove that the change
    // was rolled back.
    EXPECT_EQ(dm->ibSettingMAX_RESOLUTION->AsInteger(), 800);
    if (way == 0) w.btnCancel->click();
    if (way == 1) QTest::keyClick(w.edUserName, Qt::Key_Escape);
    if (way == 2) w.close();
    EXPECT_EQ(w.result(), int(mrCancel));
    EXPECT_EQ(dm->ibSetting.State(), dsBrowse);
    EXPECT_EQ(dm->ibSettingSOFT_USER->AsString(), "Anne");
    EXPECT_EQ(dm->ibSettingMAIL->AsString(), "anne@example.org");
    EXPECT_EQ(dm->ibSettingMAX_RESOLUTION->AsInteger(), 1280);
  }
  EXPECT_EQ(stored("SOFT_USER").toString(), "Anne");
  EXPECT_EQ(stored("MAX_RESOLUTION").toInt(), 1280);
}

// With the SETTING table empty, the dialog starts a new row. The empty size field fails the size
// check, gets 25, and the second save posts the row with the defaults checked below.
TEST_F(SettingsTest, ACatalogueWithoutSettingsRowGetsOneOnSave) {
  open({"DELETE FROM SETTING"});
  ASSERT_TRUE(dm->ibSetting.IsEmpty());
  {
    TfSettings w;
    w.show();
    typeInto(w.edUserName, "Claire");
    typeInto(w.edMailSmtp, "smtp.example.org");
    w.btnSave->click();
    EXPECT_EQ(boxes, QStringList{gQivLang.Text(671)}) << "an empty size is checked as any other";
    EXPECT_EQ(w.result(), 0);
    w.btnSave->click();
    // On failure, the messages the environment collected are printed to explain why.
    EXPECT_EQ(w.result(), int(mrOk)) << env.ui.messages.join("\n").toStdString();
  }
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM SETTING").toInt(), 1);
  EXPECT_EQ(stored("SOFT_USER").toString(), "Claire");
  EXPECT_EQ(stored("SMTP").toString(), "smtp.example.org");
  EXPECT_EQ(stored("IMG_SIZE_DEF").toInt(), 25);
  EXPECT_EQ(stored("SMTP_DELAY").toInt(), 25);
  EXPECT_EQ(stored("MAX_RESOLUTION").toInt(), 1024);

  // Cancelled on an empty table, nothing is left behind.
  RunTestSql(db, {"DELETE FROM SETTING"});
  // Refresh lets the data module see the now empty table. Cancel must then leave no appended row
  // behind.
  dm->ibSetting.Refresh();
  {
    TfSettings w;
    w.show();
    w.btnCancel->click();
  }
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM SETTING").toInt(), 0);
}

// The account key combines the address and the server with its port. The field reads a password
// found in the MAIL_PASSWORD column, save moves it to the secret store and clears the column, a
// new password replaces the entry, and an empty field removes it.
TEST_F(SettingsTest, MailPasswordGoesToTheSecretStoreOnly) {
  open({"UPDATE SETTING SET MAIL = 'anne@example.org', SMTP = 'smtp.example.org:587'"});
  const QString key = MailAccountKey("anne@example.org", "smtp.example.org:587");
  // A password an earlier release kept in the catalogue moves to the store.
  setSetting("MAIL_PASSWORD", "'old-Secret-1'");
  {
    TfSettings w;
    EXPECT_TRUE(w.edMailPass->isEnabled());
    EXPECT_EQ(w.edMailPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.edMailPass->text(), "old-Secret-1");
    w.btnSaveClick();
  }
  EXPECT_EQ(TestSecrets().entries.value(key), "old-Secret-1");
  EXPECT_TRUE(stored("MAIL_PASSWORD").isNull());
  {
    TfSettings w;
    EXPECT_EQ(w.edMailPass->text(), "old-Secret-1") << "read back from the store";
    typeInto(w.edMailPass, "New-Secret-2");
    w.btnSaveClick();
  }
  EXPECT_EQ(TestSecrets().entries.value(key), "New-Secret-2");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  // Emptied, it leaves the store.
  {
    TfSettings w;
    w.edMailPass->clear();
    w.btnSaveClick();
  }
  EXPECT_FALSE(TestSecrets().entries.contains(key));
  EXPECT_TRUE(stored("MAIL_PASSWORD").isNull());
  // The data module releases the catalogue before its file is read raw, to check that the password
  // text appears neither there nor in the settings file.
  dm.reset();
  QFile catalogue(db);
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  EXPECT_FALSE(catalogue.readAll().contains("New-Secret-2"));
  EXPECT_FALSE(ReadTextFile(GetSettingsFile()).contains("New-Secret-2"));
}

// With the store unavailable, save shows message 2900. ReadMailPassword then reports the password
// as held for the session (mpSession), and a new dialog reads it back. Nothing reaches the column
// or the settings file.
TEST_F(SettingsTest, WithoutSecretStoreThePasswordIsKeptForTheRunAndTheUserIsTold) {
  open({"UPDATE SETTING SET MAIL = 'anne@example.org', SMTP = 'smtp.example.org'"});
  TestSecrets().available = false;
  {
    TfSettings w;
    typeInto(w.edMailPass, "Run-Only-3");
    w.btnSaveClick();
  }
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(2900)});
  QString kept;
  EXPECT_EQ(ReadMailPassword(MailAccountKey("anne@example.org", "smtp.example.org"), kept), mpSession);
  EXPECT_EQ(kept, "Run-Only-3");
  TfSettings again;
  EXPECT_EQ(again.edMailPass->text(), "Run-Only-3");
  EXPECT_TRUE(stored("MAIL_PASSWORD").isNull());
  EXPECT_FALSE(ReadTextFile(GetSettingsFile()).contains("Run-Only-3"));
}

// The sender address is checked at save as the mail window checks it: a
// text that is no address alone is refused, named, and nothing is saved.
TEST_F(SettingsTest, SenderAddressThatIsNoAddressIsRefusedAtSave) {
  // named is the address as the refusal message shows it, with the line break replaced by a space.
  // An empty named means the text is saved, which holds for an empty address and for one with
  // surrounding blanks that compares equal once trimmed.
  open({"UPDATE SETTING SET MAIL = 'anne@example.org', SMTP = 'smtp.example.org'"});
  const struct {
    QString typed;
    QString named;  // empty: saved
  } cases[] = {
      {"alice @example.org", "alice @example.org"},
      {"alice@exa mple.org", "alice@exa mple.org"},
      {"alice@example.org\nBcc: evil@x", "alice@example.org Bcc: evil@x"},
      {"Alice <alice@example.org>", "Alice <alice@example.org>"},
      {"", ""},
      {" alice@example.org ", ""},
  };
  for (const auto& c : cases) {
    const std::string name = c.typed.toStdString();
    boxes.clear();
    TfSettings w;
    w.show();
    // The dialog starts on the general page, so the refusal's switch to the mail page can be
    // observed.
    w.pagSheets->setCurrentWidget(w.tabGeneral);
    // Pasted over what the field held, as a user copies an address.
    QApplication::clipboard()->setText(c.typed);
    w.edMailAddress->selectAll();
    // Paste replaces the selection in one step. The ASSERT confirms the field holds exactly the
    // case's text before save.
    w.edMailAddress->paste();
    ASSERT_EQ(w.edMailAddress->text(), c.typed);
    w.btnSaveClick();
    if (c.named.isEmpty()) {
      EXPECT_TRUE(boxes.isEmpty()) << name << boxes.join("\n").toStdString();
      EXPECT_EQ(w.result(), int(mrOk)) << name;
      EXPECT_EQ(stored("MAIL").toString().trimmed(), c.typed.trimmed()) << name;
      continue;
    }
    // delphi::Format fills the refused text into message 3350.
    EXPECT_EQ(boxes, QStringList{delphi::Format(gQivLang.Text(3350), {c.named})}) << name;
    EXPECT_EQ(w.result(), 0) << "the dialog stays open: " << name;
    EXPECT_EQ(w.pagSheets->currentWidget(), w.tabMailBox) << name;
    EXPECT_EQ(w.focusWidget(), w.edMailAddress) << name;
    EXPECT_EQ(stored("MAIL").toString(), "anne@example.org") << name;
    w.btnCancelClick();
  }
}

// The real store: where no desktop session bus answers, as on a server or in
// CI, it says so instead of keeping anything anywhere.
TEST(SecretStore, AnswersUnavailableWithoutASessionBus) {
  // The old value is kept so the process environment can be restored afterwards. The bus address
  // points at a path where nothing answers.
  const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pictavo-test-bus");
  TSecretSeam real;
  QString value = "untouched";
  // Read reports srUnavailable and Write returns false, instead of either one succeeding.
  EXPECT_EQ(real.Read("smtp:test@example.org@smtp.example.org", value), srUnavailable);
  EXPECT_FALSE(real.Write("smtp:test@example.org@smtp.example.org", "x"));
  // The variable is unset if it was unset before, so later tests see the same environment.
  if (old.isNull())
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    qputenv("DBUS_SESSION_BUS_ADDRESS", old);
}

// The file labels show the global paths the test environment set up.
TEST_F(SettingsTest, FilesPageShowsWhereTheCatalogueLives) {
  open();
  TfSettings w;
  EXPECT_EQ(w.lblDatabaseFile->text(), gDatabasePath);
  EXPECT_EQ(w.lblThumbnailsFile->text(), gThumbDataPath);
  EXPECT_TRUE(w.lblImageFolder->text().endsWith("IMAGES/"));
  EXPECT_EQ(w.lblProgramFolder->text(), env.home());
  EXPECT_EQ(w.chkShowTips->checkState(), Qt::Checked);
  EXPECT_EQ(w.pagSheets->count(), 5);
  EXPECT_EQ(w.pagSheets->currentWidget(), w.tabGeneral);
  // Save and cancel sit either side of the centre. For a width of 400, save's x plus its width is
  // 199 and cancel starts at 201.
  EXPECT_EQ(w.btnSave->x() + w.btnSave->width() + 1, w.width() / 2);
  EXPECT_EQ(w.btnCancel->x(), w.width() / 2 + 1);
  w.btnCancelClick();
}

// gQivLang is shared by the whole process, so the test goes back to English once the loop ends.
TEST_F(SettingsTest, MailPageReadsWholeInBothLanguages) {
  open();
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    gQivLang.SetLangCode(lang);
    TfSettings w;
    w.pagSheets->setCurrentWidget(w.tabMailBox);
    w.show();
    // Pending events are processed so the layout is settled before the fit and overlap check.
    QApplication::processEvents();
    const char* where = lang == lcFrench ? "French" : "English";
    ASSERT_EQ(w.lblMailPassNote->text(), gQivLang.Text(2911)) << where;
    ExpectTextsFitAndNothingOverlaps(w.tabMailBox, where);
    w.btnCancelClick();
  }
  gQivLang.SetLangCode(lcEnglish);
}

// AskMailSettings becomes the editor for missing mail settings, and an address of blanks counts as
// missing.
TEST_F(SettingsTest, MissingMailSettingsAskTheUser) {
  open();
  SetMailSettingsEditor(&AskMailSettings);
  setSetting("MAIL", "'  '");
  setSetting("SMTP", "'smtp.example.org'");

  // Closed without filling the address: still invalid.
  QString page;
  // This handler records the page the dialog opened on and cancels. Returning result() passes the
  // cancel back to ValidSMTPSettings, which then shows message 375 and reports the settings as
  // invalid.
  onDialog = [&](QDialog* d) {
    auto* w = qobject_cast<TfSettings*>(d);
    EXPECT_NE(w, nullptr);
    if (!w) return int(mrCancel);
    page = w->pagSheets->currentWidget()->objectName();
    w->btnCancelClick();
    return w->result();
  };
  EXPECT_FALSE(ValidSMTPSettings());
  EXPECT_EQ(page, "tabMailBox");
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(375)});

  // Filled in and saved: valid.
  onDialog = [&](QDialog* d) {
    auto* w = qobject_cast<TfSettings*>(d);
    typeInto(w->edMailAddress, "me@example.org");
    w->btnSaveClick();
    return w->result();
  };
  EXPECT_TRUE(ValidSMTPSettings());
  EXPECT_EQ(stored("MAIL").toString(), "me@example.org");
  boxes.clear();
  EXPECT_TRUE(ValidSMTPSettings());
  EXPECT_TRUE(boxes.isEmpty()) << "complete settings ask nothing";
}

TEST_F(SettingsTest, MainWindowOpensSettingsAndAbout) {
  open();
  // The about box needs its picture and licence file in the installation folder. Without the
  // licence its constructor throws, as the last check of the next test shows.
  QFile::copy(SourcePath("/assets/about.jpg"), env.path(PV_ABOUT_PICTURE));
  QFile::copy(SourcePath("/assets/licence.txt"), env.path(PV_LICENCE_FILE));
  TfMain w;
  QStringList opened;
  // Every dialog opened through the main window is recorded by its class name and cancelled.
  onDialog = [&](QDialog* d) {
    opened << d->metaObject()->className();
    return int(mrCancel);
  };
  w.RunAction(maFile_Settings);
  w.RunAction(maHelp_About);
  EXPECT_EQ(opened, (QStringList{"TfSettings", "TfAbout"}));
  // The main window asks for the mail settings while it lives.
  setSetting("MAIL", "NULL");
  opened.clear();
  // While the main window exists, a missing address opens the settings dialog.
  EXPECT_FALSE(ValidSMTPSettings());
  EXPECT_EQ(opened, QStringList{"TfSettings"});
}

TEST_F(SettingsTest, AboutBoxTextsPictureAndClosing) {
  open({}, "FRENCH");
  QFile::copy(SourcePath("/assets/about.jpg"), env.path(PV_ABOUT_PICTURE));
  QFile::copy(SourcePath("/assets/licence.txt"), env.path(PV_LICENCE_FILE));
  {
    TfAbout w;
    EXPECT_EQ(w.lblRelease->text(), "Pictavo version 2007b, Albums photo");
    EXPECT_EQ(w.windowTitle(), "À propos de Pictavo...");
    // The box takes the size of the picture, and the picture covers it from the top-left corner.
    EXPECT_EQ(w.size(), QImage(SourcePath("/assets/about.jpg")).size());
    EXPECT_EQ(w.img->geometry(), QRect(QPoint(0, 0), w.size()));
    EXPECT_TRUE(w.rchLicence->toPlainText().startsWith("PICTAVO - CONTRAT DE LICENCE"));
    EXPECT_TRUE(w.rchLicence->toPlainText().contains("LICENCE AGREEMENT"));
    EXPECT_EQ(w.lblSystem->text(), TfAbout::SystemText());
    w.show();
    // A click on the picture accepts the dialog.
    QTest::mouseClick(w.img, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
  }
  // Escape and Return each hide the box.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    TfAbout w;
    w.show();
    QTest::keyClick(&w, key);
    EXPECT_TRUE(w.isHidden());
  }
  // Without the licence file, building the box throws std::runtime_error.
  QFile::remove(env.path(PV_LICENCE_FILE));
  EXPECT_THROW(TfAbout w, std::runtime_error);
}

}  // namespace
