/*
 * Keeps a label table, its transaction and the names of its key, French, English, control-type and
 * property columns in file-scope globals shared by every TqivLan, bound by SetLanguageTable and
 * unbound by ClearLanguageTable. Text lookups answer from the key alone, and the update calls only
 * fill in a marker for missing text.
 */
#include "lib/QivLan.h"

#include <QObject>

const QString QIV_INVALID_CAPTION = QStringLiteral("%INV%CAPTION%");
const QString QIV_MISSING_TEXT = QStringLiteral("????????");

TqivLan gQivLang;

namespace {
// IsBound and LanguageTable read only this pointer, so ClearLanguageTable is enough to make the
// object report itself unbound.
TIBTable* gQdxLan = nullptr;
TIBTransaction* gQdxTrs = nullptr;
bool gQdxLckUpd = false;
QString KEY_FIELD_NAME, FRENCH_FIELD_NAME, ENGLISH_FIELD_NAME, CTLTYPE_FIELD_NAME, PROPNAME_FIELD_NAME;
}  // namespace

TqivLan::TqivLan() = default;
TqivLan::~TqivLan() = default;

void TqivLan::SetLanguageTable(TIBTable* ALabelTable, TIBTransaction* ATransaction, const QString& AKeyField,
                               const QString& AFrenchField, const QString& AEnglishField,
                               const QString& AControlType, const QString& AControlClassName) {
  gQdxLan = ALabelTable;
  gQdxTrs = ATransaction;
  KEY_FIELD_NAME = AKeyField;
  FRENCH_FIELD_NAME = AFrenchField;
  ENGLISH_FIELD_NAME = AEnglishField;
  CTLTYPE_FIELD_NAME = AControlType;
  PROPNAME_FIELD_NAME = AControlClassName;
  gQdxLckUpd = true;
}

void TqivLan::ClearLanguageTable() {
  gQdxLan = nullptr;
  gQdxTrs = nullptr;
}

bool TqivLan::IsBound() const { return gQdxLan != nullptr; }
TIBTable* TqivLan::LanguageTable() const { return gQdxLan; }

// lcFrench picks the French column and any other language code picks the English one;
// OtherLanguageFieldName returns the reverse.
QString TqivLan::LanguageFieldName() const { return FLanCode == lcFrench ? FRENCH_FIELD_NAME : ENGLISH_FIELD_NAME; }
QString TqivLan::OtherLanguageFieldName() const {
  return FLanCode == lcFrench ? ENGLISH_FIELD_NAME : FRENCH_FIELD_NAME;
}

QString TqivLan::Text(int pKey) {
  QString s;
  GetText(pKey, s);
  return s;
}

bool TqivLan::GetText(int pKey, QString& pText) { return _GetText(pKey, pText); }

// Key 0 means no caption: the text is emptied and the call succeeds. Any other key yields
// QIV_INVALID_CAPTION and false, whether or not a table is bound.
bool TqivLan::_GetText(int pKey, QString& pText) {
  if (pKey == 0) {
    pText.clear();
    return true;
  }
  pText = QIV_INVALID_CAPTION;
  return false;
}

bool TqivLan::UpdateTextEx(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey,
                           QString& pText, bool pEditMode) {
  return _UpdateTextEx(pSender, pType, pPropName, pKey, pText, pEditMode);
}

// The update runs on the global gQivLang, not on this object, and only key 0 makes the call return
// false.
bool TqivLan::SetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey,
                        QString& pText) {
  if (pKey == 0) return false;
  gQivLang._UpdateTextEx(pSender, pCtlName, pPropName, pKey, pText, false);
  return true;
}

bool TqivLan::GetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey,
                        QString& pText, bool pAllowEdit) {
  if (!pAllowEdit) return false;
  _UpdateTextEx(pSender, pCtlName, pPropName, pKey, pText, true);
  return true;
}

// Outside edit mode, an empty text with a nonzero key becomes QIV_MISSING_TEXT (key 12 with ""
// gets the marker; key 0 stays empty). The result is always true.
bool TqivLan::_UpdateTextEx(QObject*, const QString&, const QString&, int& pKey, QString& pText, bool pEditMode) {
  if (!pEditMode && pText.isEmpty() && pKey != 0) pText = QIV_MISSING_TEXT;
  return true;
}

void TqivLan::InsertRec(QObject*, const QString&, const QString&, int&, const QString&) {}
bool TqivLan::ImpDictFromFile(const QString&) { return false; }
QString TqivLan::_GetTextEx() { return QString(); }
void TqivLan::_SetTextEx(const QString&) {}
bool TqivLan::LocateKey(int) { return false; }
