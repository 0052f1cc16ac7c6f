#pragma once
// The dictionary: every caption, hint and list item the program shows is a
// row of the DICTIONARY table, looked up by key in the current language.
// There is one dictionary component, gQivLang; the data module binds its
// table to it once the table is open (SetLanguageTable).
#include <QString>

class QObject;
class TIBTable;
class TIBTransaction;

enum TLangCode : unsigned char { lcFrench = 0, lcEnglish = 1 };

// Texts the engine shows for keys it cannot serve.
extern const QString QIV_INVALID_CAPTION;  // "%INV%CAPTION%"
extern const QString QIV_MISSING_TEXT;     // "????????"

class TqivLan {
 public:
  TqivLan();
  ~TqivLan();
  TqivLan(const TqivLan&) = delete;
  TqivLan& operator=(const TqivLan&) = delete;

  TLangCode LangCode() const { return FLanCode; }
  void SetLangCode(TLangCode value) { FLanCode = value; }

  // Binds the dictionary table (open) and the transaction that ends the
  // import's writes; the five column names: key, French, English, control
  // kind, property code. Turns the update lock on.
  void SetLanguageTable(TIBTable* ALabelTable, TIBTransaction* ATransaction, const QString& AKeyField,
                        const QString& AFrenchField, const QString& AEnglishField, const QString& AControlType,
                        const QString& AControlClassName);
  // Forgets the binding (the table is being closed or freed).
  void ClearLanguageTable();
  bool IsBound() const;
  TIBTable* LanguageTable() const;

  // The text of a key in the current language: "" for key 0, "%INV%CAPTION%"
  // for a key the dictionary does not hold.
  QString Text(int pKey);
  // The text that goes with a count in the current language: AOneKey's for
  // the singular (English: 1; French: 0 and 1), AManyKey's otherwise. The
  // caller formats the count into it.
  QString PluralText(qint64 ACount, int AOneKey, int AManyKey);
  bool GetText(int pKey, QString& pText);

  // The controls' read and write path (see _UpdateTextEx).
  bool UpdateTextEx(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey, QString& pText,
                    bool pEditMode);
  // Reads a control's text; key 0 reads nothing and answers false.
  bool SetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey, QString& pText);
  // Authoring write; the program never designs forms, so this runs only
  // when pAllowEdit is true.
  bool GetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey, QString& pText,
                 bool pAllowEdit);
  // Adds a dictionary row (key 0: the last row's key + 1) and answers its key
  // in pKey. Throws on a database failure.
  void InsertRec(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey, const QString& pText);

  // Loads a dictionary file (one row a line, every column's value followed
  // by "|%|", in the table's column order) into the bound table.
  bool ImpDictFromFile(const QString& AFileName);

  bool _UpdateTextEx(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey, QString& pText,
                     bool pEditMode);
  bool _GetText(int pKey, QString& pText);
  // The current row's text in the current language column.
  QString _GetTextEx();
  void _SetTextEx(const QString& pText);

  // Forms are never designed inside the running program.
  static bool IsDesignTime() { return false; }

  QString LanguageFieldName() const;
  QString OtherLanguageFieldName() const;

 private:
  bool LocateKey(int pKey);

  TLangCode FLanCode = lcEnglish;
};

extern TqivLan gQivLang;
