// Windows built from the self-translating controls: the dictionary pass,
// item lists and key mode, run-time captions and hints.
#include <QSignalSpy>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "ctl_fixture.h"

TEST(CtlLoading, DemoWindowIsTranslatedInBothLanguages) {
  struct Case {
    TLangCode lang;
    QStringList expected;  // form, save, save hint, tab 1, tab 2, action, item 2
  } cases[] = {
      {lcEnglish, {"Demonstration", "&Save", "Save the album", "General", "More", "&Open", "By category"}},
      {lcFrench,
       {"Démonstration", "&Enregistrer", "Enregistrer l'album", "Général", "Plus", "&Ouvrir", "Par catégorie"}},
  };
  for (const Case& c : cases) {
    TCtlFixture f(c.lang);
    const int rowsBefore = f.dictionaryRows();
    TfCtlDemo w(&f.albumSource);
    const QStringList got = {w.windowTitle(),
                             w.btnSave->Caption(),
                             w.btnSave->Hint(),
                             w.pgcMain->tabText(0),
                             w.pgcMain->tabText(1),
                             w.actOpen->text(),
                             w.cboSort->itemText(1)};
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(w.actOpen->toolTip(), c.lang == lcFrench ? "Ouvrir un album" : "Open an album");
    // Key 0 keeps what the window stored; a key the dictionary lacks shows
    // "????????"; a missing hint key likewise, next to a found caption.
    EXPECT_EQ(w.btnPlain->Caption(), "Plain");
    EXPECT_EQ(w.btnPlain->Hint(), "Plain hint");
    EXPECT_EQ(w.btnMissing->Caption(), "????????");
    EXPECT_EQ(w.btnCancel->Caption(), c.lang == lcFrench ? "&Annuler" : "&Cancel");
    EXPECT_EQ(w.btnCancel->Hint(), "????????");
    // Building never writes to the dictionary, even for the missing keys.
    EXPECT_EQ(f.dictionaryRows(), rowsBefore);
    EXPECT_TRUE(f.env.ui.messages.isEmpty()) << f.env.ui.messages.join("\n").toStdString();
    // Skins find the controls by their class names.
    EXPECT_TRUE(w.panInfo->inherits("TqivPanel_PV"));
    EXPECT_TRUE(w.panInfo->inherits("TqivPanel_Lan"));
    EXPECT_STREQ(w.edAlbumName->metaObject()->className(), "TqivDBEdit_PV");
  }
}

TEST(CtlLoading, TranslationRunsOnceAndKeepsFormTextsWhenTheDictionaryFails) {
  TCtlFixture f;
  f.dict.Close();
  TfCtlDemo w;
  EXPECT_EQ(w.btnSave->Caption(), "Save");  // the text stored by the window
  EXPECT_FALSE(f.env.ui.messages.isEmpty());
  EXPECT_TRUE(f.env.ui.messages[0].startsWith("ERROR LAN-107 : "));
  f.dict.Open();
  f.env.ui.messages.clear();
  QivTranslateComponents(&w);  // already translated: nothing happens
  EXPECT_EQ(w.btnSave->Caption(), "Save");
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}

TEST(CtlLists, ComboBoxSpeaksInKeysAndTexts) {
  TCtlFixture f;
  TfCtlDemo w;
  TqivComboBox_PV* cb = w.cboSort;
  ASSERT_EQ(cb->count(), 2);
  EXPECT_EQ(cb->itemText(0), "By album");

  cb->SetText("::9012");
  EXPECT_EQ(cb->currentIndex(), 1);
  EXPECT_EQ(cb->Text(), "::9012");

  cb->SetText("by ALBUM");  // texts match ignoring case
  EXPECT_EQ(cb->currentIndex(), 0);
  EXPECT_EQ(cb->Text(), "::9011");

  cb->SetText("Somewhere else");
  EXPECT_EQ(cb->currentIndex(), -1);
  EXPECT_EQ(cb->EditText(), "Somewhere else");
  EXPECT_EQ(cb->Text(), "Somewhere else");

  cb->addItem("Added by the program");  // beyond the keyed items: spoken as text
  cb->SetText("added BY the program");
  EXPECT_EQ(cb->currentIndex(), 2);
  EXPECT_EQ(cb->Text(), "Added by the program");

  cb->SetKeyMode(false);
  cb->SetText("By category");
  EXPECT_EQ(cb->Text(), "By category");

  cb->SetKeyMode(true);
  cb->SetItemsActiveLink(false);
  EXPECT_FALSE(cb->KeyMode());
  EXPECT_EQ(cb->count(), 3);  // switching the link off keeps the items

  cb->SetItemsActiveLink(true);  // refills from the keys
  EXPECT_EQ(cb->count(), 2);
}

TEST(CtlLists, ListsFillFromTheirKeysAndRefuseNonNumericKeys) {
  TCtlFixture f;
  TfCtlDemo w;
  EXPECT_EQ(w.lstSort->count(), 2);
  EXPECT_EQ(w.lstSort->item(1)->text(), "By category");
  w.lstSort->SetKeyMode(true);
  w.lstSort->SetText("::9012");
  EXPECT_EQ(w.lstSort->currentRow(), 1);
  EXPECT_EQ(w.lstSort->Text(), "::9012");
  w.lstSort->SetText("nothing like it");
  EXPECT_EQ(w.lstSort->Text(), "");

  TqivCheckListBox_PV* clb = w.clbSort;
  EXPECT_EQ(clb->ItemsKey().value(0), "CheckListBox");
  EXPECT_EQ(clb->Items(), QStringList({"By album", "By category"}));
  clb->SetKeyMode(true);
  EXPECT_EQ(clb->Items(), QStringList({"::9011", "::9012"}));
  clb->SetChecked(1, true);
  EXPECT_TRUE(clb->Checked(1));
  clb->SetItemsActiveLink(false);
  EXPECT_EQ(clb->Items(), QStringList({"By album", "By category"}));

  TqivCheckListBox_PV fresh;
  EXPECT_EQ(fresh.ItemsKey(), QStringList({"ListBox"}));

  TqivComboBox_PV bad;
  bad.SetItemsKey({"ComboBox", "9011", "abc"});
  EXPECT_THROW(bad.SetItemsActiveLink(true), EConvertError);
  // Key 0 gives an empty item; a missing key "????????".
  TqivComboBox_PV mixed;
  mixed.SetItemsKey({"ComboBox", "0", "9999", "9011"});
  mixed.SetItemsActiveLink(true);
  ASSERT_EQ(mixed.count(), 3);
  EXPECT_EQ(mixed.itemText(0), "");
  EXPECT_EQ(mixed.itemText(1), "????????");
  EXPECT_EQ(mixed.itemText(2), "By album");
}

TEST(CtlRunTime, CaptionsAndHintsOfferTheirTextToTheDictionary) {
  TCtlFixture f(lcFrench);
  TfCtlDemo w;
  const int before = f.dictionaryRows();

  // A caption key the dictionary lacks: shown, and added once.
  TqivLabel_PV lbl;
  lbl.CaptionKey()->SetKey(9500);
  lbl.SetCaption("Titre du jour");
  EXPECT_EQ(lbl.Caption(), "Titre du jour");
  EXPECT_EQ(f.dictionaryRows(), before + 1);
  EXPECT_EQ(f.committed("SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = 9500").toString(), "Titre du jour");
  EXPECT_EQ(f.committed("SELECT CONTROLTYPE FROM DICTIONARY WHERE DICT_KEY = 9500").toString(), "Label");
  lbl.SetCaption("Autre titre");  // now it exists: nothing more is written
  EXPECT_EQ(lbl.Caption(), "Autre titre");
  EXPECT_EQ(f.committed("SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = 9500").toString(), "Titre du jour");

  // An existing key: the control shows the value whatever the dictionary holds.
  w.btnSave->SetCaption("Tout enregistrer");
  EXPECT_EQ(w.btnSave->Caption(), "Tout enregistrer");
  w.btnSave->SetHint("Autre bulle");
  EXPECT_EQ(w.btnSave->Hint(), "Autre bulle");
  // Key 0 and an emptied check box never write.
  w.btnPlain->SetHint("Nouvelle bulle");
  w.chkShow->CaptionKey()->SetKey(0);
  w.chkShow->SetCaption("");
  EXPECT_EQ(w.chkShow->Caption(), "");
  // A hint key the dictionary lacks is added with the property code HINT.
  w.edName->HintKey()->SetKey(9501);
  w.edName->SetHint("Saisissez le nom");
  EXPECT_EQ(f.committed("SELECT CONTROLNAME FROM DICTIONARY WHERE DICT_KEY = 9501").toString(), "HINT");
  EXPECT_EQ(f.committed("SELECT CONTROLTYPE FROM DICTIONARY WHERE DICT_KEY = 9501").toString(), "Edit");
  EXPECT_EQ(f.dictionaryRows(), before + 2);
  EXPECT_EQ(f.committed("SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = 9001").toString(), "&Enregistrer");
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}
