/*
 * Builds the demonstration dialog that the widget tests drive, and supplies the dictionary those
 * tests import. DemoDictionaryFile returns one row per key: the key, a kind (CAPT, HINT or ITEM),
 * a class name, the English text and the French text, each followed by |%|, with the row ended by
 * CRLF. CreateComponents gives the components stored texts and keys that point at those rows. The
 * constructor runs CreateComponents through QivBuildComponents. The four data-aware controls are
 * tied to the album fields only when an album source was passed in.
 */
#include "ctl_demo_window.h"

#include "lib/lan/QivLan.h"

// There are no rows for keys 9998 and 9999, so btnCancel's hint key and btnMissing's caption key
// find nothing. QByteArray copies the literal's bytes up to the terminating zero, accented letters
// included, in the literal's own encoding.
QByteArray DemoDictionaryFile() {
  const char* text =
      "9000|%|CAPT|%|FormCfg|%|Demonstration|%|Démonstration|%|\r\n"
      "9001|%|CAPT|%|Button|%|&Save|%|&Enregistrer|%|\r\n"
      "9002|%|HINT|%|Button|%|Save the album|%|Enregistrer l'album|%|\r\n"
      "9003|%|CAPT|%|BitBtn|%|&Cancel|%|&Annuler|%|\r\n"
      "9004|%|CAPT|%|CheckBox|%|Show the date|%|Afficher la date|%|\r\n"
      "9005|%|CAPT|%|RadioButton|%|One page|%|Une page|%|\r\n"
      "9006|%|CAPT|%|GroupBox|%|Options|%|Options|%|\r\n"
      "9007|%|CAPT|%|Panel|%|Information|%|Informations|%|\r\n"
      "9008|%|CAPT|%|TabSheet|%|General|%|Général|%|\r\n"
      "9009|%|CAPT|%|TabSheet|%|More|%|Plus|%|\r\n"
      "9010|%|HINT|%|Edit|%|Name of the album|%|Nom de l'album|%|\r\n"
      "9011|%|ITEM|%|ComboBox|%|By album|%|Par album|%|\r\n"
      "9012|%|ITEM|%|ComboBox|%|By category|%|Par catégorie|%|\r\n"
      "9013|%|CAPT|%|Action|%|&Open|%|&Ouvrir|%|\r\n"
      "9014|%|HINT|%|Action|%|Open an album|%|Ouvrir un album|%|\r\n"
      "9015|%|CAPT|%|Label|%|Album|%|Album|%|\r\n";
  return QByteArray(text);
}

// FAlbumSource is set in the initializer list, before QivBuildComponents runs, because
// CreateComponents reads it when it links the data-aware controls.
TfCtlDemo::TfCtlDemo(TDataSource* albumSource, QWidget* parent) : QDialog(parent), FAlbumSource(albumSource) {
  QivBuildComponents(this, [this] { CreateComponents(); });
}

void TfCtlDemo::CreateComponents() {
  resize(480, 360);
  setWindowTitle("TfCtlDemo");
  // The form configuration holds the window's caption key, 9000.
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName("qivFormCfg");
  qivFormCfg->CaptionKey()->SetKey(9000);

  lblTitle = new TqivLabel_PV(this);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setGeometry(8, 8, 120, 16);
  // The stored caption and the English text of row 9015 are both "Album", so in English the
  // dictionary gives this label the same text it already had.
  lblTitle->SetCaption("Album");
  lblTitle->CaptionKey()->SetKey(9015);

  btnSave = new TqivButton_PV(this);
  btnSave->setObjectName("btnSave");
  btnSave->setGeometry(392, 320, 80, 25);
  btnSave->SetCaption("Save");
  btnSave->CaptionKey()->SetKey(9001);
  btnSave->HintKey()->SetKey(9002);

  // btnCancel pairs a stored hint with key 9998, which has no dictionary row, while its caption
  // key 9003 does have one.
  btnCancel = new TqivBitBtn_PV(this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(304, 320, 80, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetHint("Stored hint");
  btnCancel->CaptionKey()->SetKey(9003);
  btnCancel->HintKey()->SetKey(9998);

  // btnPlain is given stored texts only and no key.
  btnPlain = new TqivButton_PV(this);
  btnPlain->setObjectName("btnPlain");
  btnPlain->setGeometry(216, 320, 80, 25);
  btnPlain->SetCaption("Plain");
  btnPlain->SetHint("Plain hint");

  btnMissing = new TqivButton_PV(this);
  btnMissing->setObjectName("btnMissing");
  btnMissing->setGeometry(128, 320, 80, 25);
  btnMissing->SetCaption("Stored");
  // Key 9999 has no dictionary row, so only the stored caption "Stored" is attached to this
  // button.
  btnMissing->CaptionKey()->SetKey(9999);

  grpOptions = new TqivGroupBox_PV(this);
  grpOptions->setObjectName("grpOptions");
  grpOptions->setGeometry(8, 32, 200, 80);
  grpOptions->CaptionKey()->SetKey(9006);
  // The check box and the radio button are children of the group box, so Qt reads their geometry
  // relative to the box and not to the dialog.
  chkShow = new TqivCheckBox_PV(grpOptions);
  chkShow->setObjectName("chkShow");
  chkShow->setGeometry(8, 20, 180, 17);
  chkShow->CaptionKey()->SetKey(9004);
  radOne = new TqivRadioButton_PV(grpOptions);
  radOne->setObjectName("radOne");
  radOne->setGeometry(8, 44, 180, 17);
  radOne->CaptionKey()->SetKey(9005);

  panInfo = new TqivPanel_PV(this);
  panInfo->setObjectName("panInfo");
  panInfo->setGeometry(216, 32, 120, 30);
  panInfo->CaptionKey()->SetKey(9007);

  pgcMain = new TqivPageControl_PV(this);
  pgcMain->setObjectName("pgcMain");
  pgcMain->setGeometry(8, 120, 300, 190);
  // Each tab sheet is both parented to the page control and attached to it through SetPageControl.
  tabGeneral = new TqivTabSheet_PV(pgcMain);
  tabGeneral->setObjectName("tabGeneral");
  tabGeneral->SetPageControl(pgcMain);
  tabGeneral->CaptionKey()->SetKey(9008);
  tabMore = new TqivTabSheet_PV(pgcMain);
  tabMore->setObjectName("tabMore");
  tabMore->SetPageControl(pgcMain);
  tabMore->CaptionKey()->SetKey(9009);

  edName = new TqivEdit_PV(tabGeneral);
  edName->setObjectName("edName");
  edName->setGeometry(8, 8, 200, 21);
  edName->SetUseAutoUpper(true);
  edName->HintKey()->SetKey(9010);
  meNote = new TqivMemo_PV(tabGeneral);
  meNote->setObjectName("meNote");
  meNote->setGeometry(8, 36, 200, 60);
  meNote->SetUseAutoUpper(true);
  cboSort = new TqivComboBox_PV(tabGeneral);
  cboSort->setObjectName("cboSort");
  cboSort->setGeometry(8, 104, 200, 21);
  // The first entry of the items key list is a class name and the rest are the keys of the ITEM
  // rows 9011 and 9012. The list box and check list box further down pass their own class names
  // with the same two keys.
  cboSort->SetItemsKey({"ComboBox", "9011", "9012"});
  cboSort->SetItemsActiveLink(true);
  cboSort->SetKeyMode(true);
  cboSort->SetUseAutoUpper(true);

  lstSort = new TqivListBox_PV(tabMore);
  lstSort->setObjectName("lstSort");
  lstSort->setGeometry(8, 8, 120, 60);
  lstSort->SetItemsKey({"ListBox", "9011", "9012"});
  lstSort->SetItemsActiveLink(true);
  clbSort = new TqivCheckListBox_PV(tabMore);
  clbSort->setObjectName("clbSort");
  clbSort->setGeometry(136, 8, 120, 60);
  clbSort->SetItemsKey({"CheckListBox", "9011", "9012"});
  clbSort->SetItemsActiveLink(true);
  edAngle = new TqivEditNum_PV(tabMore);
  edAngle->setObjectName("edAngle");
  edAngle->setGeometry(8, 76, 60, 21);
  // Negative input has to be allowed, otherwise the lower limit of -3 could never be typed.
  edAngle->SetOnlyPositive(false);
  edAngle->SetMinValue(-3);
  edAngle->SetMaxValue(3);
  spnLevel = new TqivSpinEdit_PV(tabMore);
  spnLevel->setObjectName("spnLevel");
  spnLevel->setGeometry(76, 76, 60, 21);
  spnLevel->SetMinValue(0);
  spnLevel->SetMaxValue(100);

  actOpen = new TqivAction_PV(this);
  actOpen->setObjectName("actOpen");
  actOpen->CaptionKey()->SetKey(9013);
  actOpen->HintKey()->SetKey(9014);

  imgPlay = new TqivImageButton_PV(this);
  imgPlay->setObjectName("imgPlay");
  imgPlay->setGeometry(344, 32, 32, 32);
  imgLock = new TqivCheckboxButton_PV(this);
  imgLock->setObjectName("imgLock");
  imgLock->setGeometry(384, 32, 32, 32);
  btnColor = new TqivButtonColor_PV(this);
  btnColor->setObjectName("btnColor");
  btnColor->move(344, 72);
  btnColor->SetColor(wincolor::clRed);
  thumb = new TqivThumbnail_PV(this);
  thumb->setObjectName("thumb");
  thumb->setGeometry(344, 100, 100, 80);

  edAlbumName = new TqivDBEdit_PV(this);
  edAlbumName->setObjectName("edAlbumName");
  edAlbumName->setGeometry(316, 190, 150, 21);
  edAlbumName->SetUseAutoUpper(true);
  meAlbumNote = new TqivDBMemo_PV(this);
  meAlbumNote->setObjectName("meAlbumNote");
  meAlbumNote->setGeometry(316, 216, 150, 40);
  chkAlbumDate = new TqivDBCheckBox_PV(this);
  chkAlbumDate->setObjectName("chkAlbumDate");
  chkAlbumDate->setGeometry(316, 262, 150, 17);
  // These are the values the album rows hold in SHOWDATE: "T" for ticked and "F" for unticked.
  chkAlbumDate->ValueChecked = "T";
  chkAlbumDate->ValueUnchecked = "F";
  chkAlbumDate->CaptionKey()->SetKey(9004);
  cboAlbumTheme = new TqivDBComboBox_PV(this);
  cboAlbumTheme->setObjectName("cboAlbumTheme");
  cboAlbumTheme->setGeometry(316, 286, 150, 21);
  cboAlbumTheme->SetItemsKey({"DBComboBox", "9011", "9012"});
  cboAlbumTheme->SetItemsActiveLink(true);
  // In key mode the linked THEME field holds an item's key, such as "::9011" or "::9012", rather
  // than its text. The data-aware tests read it back in that form.
  cboAlbumTheme->SetKeyMode(true);
  // Without a source, the data-aware controls are still created but are never linked to a field.
  if (FAlbumSource) {
    edAlbumName->SetDataSource(FAlbumSource);
    edAlbumName->SetDataField("NAME");
    meAlbumNote->SetDataSource(FAlbumSource);
    meAlbumNote->SetDataField("NOTE");
    chkAlbumDate->SetDataSource(FAlbumSource);
    chkAlbumDate->SetDataField("SHOWDATE");
    cboAlbumTheme->SetDataSource(FAlbumSource);
    cboAlbumTheme->SetDataField("THEME");
  }
}
