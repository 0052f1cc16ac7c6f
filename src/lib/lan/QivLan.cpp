#include "lib/lan/QivLan.h"

#include "lib/lan/Typography.h"

#include <QFile>
#include <QObject>
#include <exception>

#include "db/IBQuery.h"
#include "db/IBTable.h"
#include "platform/ProgramLocale.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"

const QString QIV_INVALID_CAPTION = QStringLiteral("%INV%CAPTION%");
const QString QIV_MISSING_TEXT = QStringLiteral("????????");

TqivLan gQivLang;

namespace {
// Dates, numbers and sizes speak the dictionary's language.
[[maybe_unused]] const bool kLocaleFollowsTheLanguage = [] {
  SetProgramLocaleSource([] {
    return gQivLang.LangCode() == lcFrench ? QLocale(QLocale::French, QLocale::France)
                                           : QLocale(QLocale::English, QLocale::UnitedKingdom);
  });
  return true;
}();
}  // namespace

namespace {
// The binding, shared by every instance: the table and the transaction the
// import commits, the update lock and the column names.
TIBTable* gQdxLan = nullptr;
TIBTransaction* gQdxTrs = nullptr;
bool gQdxLckUpd = false;
QString KEY_FIELD_NAME, FRENCH_FIELD_NAME, ENGLISH_FIELD_NAME, CTLTYPE_FIELD_NAME, PROPNAME_FIELD_NAME;

const QString DICT_SEP = QStringLiteral("|%|");

QString ErrorText(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromUtf8(e.what());
}

void ShowLibraryError(const QString& code, const QString& message) {
  seams::Ui().ShowMessage(QStringLiteral("ERROR ") + code + QStringLiteral(" : \r\n\r\nTqivLan : ") + message);
}

QString Quoted(const QString& name) {
  QString n = name;
  return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Writes made while the program runs go through a short transaction of their
// own, so the user's pending album work is neither committed nor rolled back
// with them; the table object then reads its rows again to show the change.
void RunOwnWrite(const QString& sql, const QVariantList& values) {
  TIBDatabase* db = gQdxLan->Database();
  if (!db) DatabaseError(QStringLiteral("The dictionary table has no database"));
  TIBTransaction tr;
  tr.SetDefaultDatabase(db);
  tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
  {
    TIBQuery q;
    q.SetDatabase(db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    for (int i = 0; i < values.size(); ++i) q.Params()[i].Value = values.at(i);
    tr.StartTransaction();
    try {
      q.ExecSQL();
      tr.Commit();
    } catch (...) {
      if (tr.InTransaction()) tr.Rollback();
      throw;
    }
  }
  gQdxLan->Refresh();
}
}  // namespace

namespace {
bool IsCloseUpSign(QChar c) {
  return c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('!') || c == QLatin1Char(';');
}
// The spaces a sign may stand after: plain, no-break and narrow no-break.
bool IsSpaceBeforeSign(QChar c) {
  return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QLatin1Char('\t');
}
// What a sign closes: a word, a number or a closing bracket or quote.
bool ClosesAWord(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char(')') || c == QLatin1Char(']') || c == QChar(0x00BB) ||
         c == QLatin1Char('"');
}
}  // namespace

QString LanguageTypography(const QString& AText, TLangCode ALang) {
  QString out;
  out.reserve(AText.size() + 8);
  for (int i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    if (!IsCloseUpSign(c)) {
      // French guillemets hold what they quote with no-break spaces: a
      // closing "»" never starts a line, an opening "«" never ends one.
      if (ALang == lcFrench && c == QLatin1Char(' ') &&
          ((!out.isEmpty() && out.back() == QChar(0x00AB)) ||
           (i + 1 < AText.size() && AText.at(i + 1) == QChar(0x00BB)))) {
        out += QChar(0x00A0);
        continue;
      }
      out += c;
      continue;
    }
    int spaces = out.size();
    while (spaces > 0 && IsSpaceBeforeSign(out.at(spaces - 1))) --spaces;
    const bool afterWord = spaces > 0 && ClosesAWord(out.at(spaces - 1));
    if (afterWord && spaces < out.size()) {
      // "word :" in either language
      out.truncate(spaces);
      if (ALang == lcFrench) out += QChar(0x00A0);
    } else if (afterWord && ALang == lcFrench) {
      // "word:" in French, unless the sign sits inside a token ("12:30", "http://").
      const bool endsWord = i + 1 >= AText.size() || AText.at(i + 1).isSpace();
      if (endsWord) out += QChar(0x00A0);
    }
    out += c;
  }
  return out;
}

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

QString TqivLan::LanguageFieldName() const { return FLanCode == lcFrench ? FRENCH_FIELD_NAME : ENGLISH_FIELD_NAME; }
QString TqivLan::OtherLanguageFieldName() const {
  return FLanCode == lcFrench ? ENGLISH_FIELD_NAME : FRENCH_FIELD_NAME;
}

bool TqivLan::LocateKey(int pKey) { return gQdxLan->Locate(KEY_FIELD_NAME, QVariant(pKey)); }

// Every text leaves the dictionary set in its language's punctuation, so the
// rows may carry either spacing.
QString TqivLan::_GetTextEx() {
  return LanguageTypography(gQdxLan->FieldByName(LanguageFieldName())->AsString(), FLanCode);
}

void TqivLan::_SetTextEx(const QString& pText) {
  const int key = gQdxLan->FieldByName(KEY_FIELD_NAME)->AsInteger();
  const int size = gQdxLan->FieldByName(LanguageFieldName())->Size();
  RunOwnWrite(QStringLiteral("UPDATE ") + Quoted(gQdxLan->TableName()) + QStringLiteral(" SET ") +
                  Quoted(LanguageFieldName()) + QStringLiteral(" = ? WHERE ") + Quoted(KEY_FIELD_NAME) +
                  QStringLiteral(" = ?"),
              QVariantList{size > 0 ? pText.left(size) : pText, key});
  LocateKey(key);
}

QString TqivLan::Text(int pKey) {
  QString s;
  GetText(pKey, s);
  return s;
}

QString TqivLan::PluralText(qint64 ACount, int AOneKey, int AManyKey) {
  return Text(ProgramPlural(ACount) ? AManyKey : AOneKey);
}

bool TqivLan::GetText(int pKey, QString& pText) { return _GetText(pKey, pText); }

bool TqivLan::_GetText(int pKey, QString& pText) {
  pText.clear();
  if (pKey == 0) return true;
  // With no dictionary bound every key is one the dictionary lacks.
  if (!gQdxLan) {
    pText = QIV_INVALID_CAPTION;
    return false;
  }
  try {
    if (LocateKey(pKey) || LocateKey(pKey)) {
      pText = _GetTextEx();
      return true;
    }
    pText = QIV_INVALID_CAPTION;
    return false;
  } catch (const std::exception& e) {
    ShowLibraryError(QStringLiteral("LAN-106"), ErrorText(e));
    pText.clear();
    return false;
  }
}

bool TqivLan::UpdateTextEx(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey,
                           QString& pText, bool pEditMode) {
  return _UpdateTextEx(pSender, pType, pPropName, pKey, pText, pEditMode);
}

bool TqivLan::SetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey,
                        QString& pText) {
  if (pKey == 0) return false;
  gQivLang._UpdateTextEx(pSender, pCtlName, pPropName, pKey, pText, false);
  return true;
}

bool TqivLan::GetTextEx(QObject* pSender, const QString& pCtlName, const QString& pPropName, int& pKey,
                        QString& pText, bool pAllowEdit) {
  if (!pAllowEdit && !IsDesignTime()) return false;
  _UpdateTextEx(pSender, pCtlName, pPropName, pKey, pText, true);
  return true;
}

bool TqivLan::_UpdateTextEx(QObject* pSender, const QString& pType, const QString& pPropName, int& pKey,
                            QString& pText, bool pEditMode) {
  if (!gQdxLan) {
    // Nothing bound: read as from an empty dictionary, write nothing.
    if (!pEditMode && pText.isEmpty()) pText = QIV_MISSING_TEXT;
    return true;
  }
  // A text offered under key 0 has no row to go to: the row of key 0 would
  // have to be copied under the same primary key, so nothing is written.
  if (pEditMode && pKey == 0) return true;
  try {
    if (LocateKey(pKey) && pKey != 0) {
      if (pEditMode && !gQdxLckUpd) _SetTextEx(pText);
      pText = _GetTextEx();
      return true;
    }
    if (pEditMode) {
      InsertRec(pSender, pType, pPropName, pKey, pText);
    } else {
      if (LocateKey(pKey)) pText = _GetTextEx();
      if (pText.isEmpty()) pText = QIV_MISSING_TEXT;
    }
    return true;
  } catch (const std::exception& e) {
    ShowLibraryError(QStringLiteral("LAN-107"), ErrorText(e));
    return false;
  }
}

void TqivLan::InsertRec(QObject*, const QString& pType, const QString& pPropName, int& pKey, const QString& pText) {
  int key = pKey;
  if (key == 0) {
    int highest = 0;
    if (!gQdxLan->IsEmpty()) {
      gQdxLan->Last();
      highest = gQdxLan->FieldByName(KEY_FIELD_NAME)->AsInteger();
    }
    if (highest < 1) highest = 0;
    key = highest + 1;
  }
  const QString sql = QStringLiteral("INSERT INTO ") + Quoted(gQdxLan->TableName()) + QStringLiteral(" (") +
                      Quoted(KEY_FIELD_NAME) + QStringLiteral(", ") + Quoted(CTLTYPE_FIELD_NAME) +
                      QStringLiteral(", ") + Quoted(PROPNAME_FIELD_NAME) + QStringLiteral(", ") +
                      Quoted(LanguageFieldName()) + QStringLiteral(") VALUES (?, ?, ?, ?)");
  // Texts are cut to their columns, as field objects cut what they are given.
  auto fit = [](const QString& column, const QString& v) {
    const int size = gQdxLan->FieldByName(column)->Size();
    return size > 0 && v.size() > size ? v.left(size) : v;
  };
  RunOwnWrite(sql, QVariantList{key, fit(CTLTYPE_FIELD_NAME, pType), fit(PROPNAME_FIELD_NAME, pPropName),
                                fit(LanguageFieldName(), pText)});
  LocateKey(key);
  pKey = key;
}

bool TqivLan::ImpDictFromFile(const QString& AFileName) {
  if (!gQdxLan) return false;
  QStringList lines;
  {
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) {
      if (gQdxTrs && gQdxTrs->InTransaction()) gQdxTrs->RollbackRetaining();
      ShowLibraryError(QStringLiteral("LAN-113"),
                       QStringLiteral("Unable to import the dictionary.\r\nTqivLan : Impossible d'importer le "
                                      "dictionnaire.\r\n\r\nCannot open file \"") +
                           AFileName + QStringLiteral("\". ") + f.errorString());
      return false;
    }
    const QString all = textcodec::Decode(f.readAll());
    lines = all.split(QLatin1Char('\n'));
  }
  bool ok = true;
  int lineNo = 0;
  try {
    for (QString line : lines) {
      ++lineNo;
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      // Blank lines (the end of the file, a gap an editor left) hold no row.
      if (line.trimmed().isEmpty()) continue;
      const int sep = line.indexOf(DICT_SEP);
      if (sep < 0) DatabaseError(QStringLiteral("Line %1 has no value separator").arg(lineNo));
      bool isNum = false;
      const int key = line.left(sep).trimmed().toInt(&isNum);
      if (!isNum) DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(line.left(sep)));
      if (LocateKey(key))
        gQdxLan->Edit();
      else
        gQdxLan->Append();
      int pos = 0;
      for (int i = 0; i < gQdxLan->FieldCount(); ++i) {
        QString value;
        if (pos <= line.size()) {
          const int next = line.indexOf(DICT_SEP, pos);
          value = next < 0 ? line.mid(pos) : line.mid(pos, next - pos);
          pos = next < 0 ? line.size() + 1 : next + DICT_SEP.size();
        }
        // A line break inside a text is kept in the file as "|^|".
        value.replace(QStringLiteral("|^|"), QStringLiteral("\r\n"));
        gQdxLan->Fields(i)->SetAsString(value);
      }
      gQdxLan->Post();
    }
  } catch (const std::exception& e) {
    if (gQdxLan->State() == dsEdit || gQdxLan->State() == dsInsert) gQdxLan->Cancel();
    ShowLibraryError(QStringLiteral("LAN-113"),
                     QStringLiteral("Unable to import the dictionary.\r\nTqivLan : Impossible d'importer le "
                                    "dictionnaire.\r\n\r\n") +
                         ErrorText(e));
    ok = false;
  }
  if (gQdxTrs && gQdxTrs->InTransaction()) gQdxTrs->CommitRetaining();
  return ok;
}
