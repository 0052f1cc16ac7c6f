// The installation's dictionary file: well formed, loadable into the
// catalogue the installer creates, and holding a text in both languages for
// every key the program's code names.
//
// Keys are found in the sources under src/ as written in these forms:
//   Text(123)                     a lookup (gQivLang.Text, GetText...)
//   SetKey(123)                   a caption or hint key of a control
//   SetItemsKey({"ComboBox", "1031", "1032"})
//   // dict: 796 797 798          keys a table or a computation names
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "lib/app/AppServices.h"
#include "lan_fixture.h"
#include "platform/TextCodec.h"

namespace {
// Keys whose text is empty on purpose (the "none" entries of lists).
const QSet<int> kEmptyOnPurpose = {};

struct TDicEntry {
  int line = 0;
  QStringList values;  // DICT_KEY, CONTROLNAME, CONTROLTYPE, TEXTENGLISH, TEXTFRENCH
};

QString DicFile() { return SourcePath("/assets/pictavo.dic"); }

QMap<int, TDicEntry> ReadDic(QStringList& problems) {
  QMap<int, TDicEntry> out;
  QFile f(DicFile());
  if (!f.open(QIODevice::ReadOnly)) {
    problems << "cannot open " + DicFile();
    return out;
  }
  const QStringList lines = textcodec::Decode(f.readAll()).split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (!line.endsWith("|%|")) {
      problems << QString("line %1 does not end with |%|").arg(i + 1);
      continue;
    }
    QStringList values = line.left(line.size() - 3).split("|%|");
    if (values.size() != 5) {
      problems << QString("line %1 has %2 values instead of 5").arg(i + 1).arg(values.size());
      continue;
    }
    bool ok = false;
    const int key = values[0].toInt(&ok);
    if (!ok || key == 0) {
      problems << QString("line %1: bad key '%2'").arg(i + 1).arg(values[0]);
      continue;
    }
    if (out.contains(key)) problems << QString("line %1: key %2 repeats line %3").arg(i + 1).arg(key).arg(out[key].line);
    if (!QStringList{"CAPT", "HINT", "ITEM"}.contains(values[1]))
      problems << QString("line %1: property code '%2'").arg(i + 1).arg(values[1]);
    out[key] = TDicEntry{i + 1, values};
  }
  return out;
}

// Every key the sources name, with the first place that names it.
QMap<int, QString> KeysInSources() {
  QMap<int, QString> keys;
  const QRegularExpression text(R"((?<![A-Za-z0-9_])(?:Text|SetKey)\(\s*(\d+)\s*\))");
  const QRegularExpression items(R"(SetItemsKey\(([^)]*)\))");
  const QRegularExpression quoted(R"re("(\d+)")re");
  const QRegularExpression marker(R"(//\s*dict:\s*([0-9 ,]+))");
  QDirIterator it(SourcePath("/src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString src = QString::fromUtf8(f.readAll());
    const QString where = file.mid(SourcePath("").size() + 1);
    auto add = [&](const QString& number) {
      const int k = number.toInt();
      if (k != 0 && !keys.contains(k)) keys[k] = where;
    };
    for (auto m = text.globalMatch(src); m.hasNext();) add(m.next().captured(1));
    for (auto m = items.globalMatch(src); m.hasNext();) {
      const QString args = m.next().captured(1);
      for (auto q = quoted.globalMatch(args); q.hasNext();) add(q.next().captured(1));
    }
    for (auto m = marker.globalMatch(src); m.hasNext();) {
      for (const QString& n : m.next().captured(1).split(QRegularExpression("[ ,]+"), Qt::SkipEmptyParts)) add(n);
    }
  }
  return keys;
}
}  // namespace

TEST(LanDictionaryFile, IsWellFormedAndHasBothLanguages) {
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  EXPECT_FALSE(dic.isEmpty());
  for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
    const bool empty = kEmptyOnPurpose.contains(it.key());
    const QString en = it->values[3], fr = it->values[4];
    if (!empty && (en.trimmed().isEmpty() || fr.trimmed().isEmpty()))
      problems << QString("key %1 lacks its English or French text").arg(it.key());
    if (empty && (!en.isEmpty() || !fr.isEmpty())) problems << QString("key %1 should be empty").arg(it.key());
    // One full stop or an ellipsis: two dots are a slip, and four or more
    // are an ellipsis that got one more.
    static const QRegularExpression strayDots(R"((?<!\.)\.\.(?!\.)|\.{4,})");
    for (const QString& t : {en, fr})
      if (strayDots.match(t).hasMatch()) problems << QString("key %1: stray dots in \"%2\"").arg(it.key()).arg(t);
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST(LanDictionaryFile, HoldsEveryKeyTheCodeNames) {
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  const QMap<int, QString> used = KeysInSources();
  QStringList missing;
  for (auto it = used.cbegin(); it != used.cend(); ++it)
    if (!dic.contains(it.key())) missing << QString("%1 (%2)").arg(it.key()).arg(it.value());
  EXPECT_TRUE(missing.isEmpty()) << "keys missing from pictavo.dic: " << missing.join(", ").toStdString();
}

TEST(LanDictionaryFile, LoadsIntoTheInstalledCatalogue) {
  TTestEnv env;
  const QString file = CreateTestDatabase(env.path("PICTAVO.GDB"), CatalogueScript());
  TIBDatabase db;
  db.SetDatabaseName(file);
  db.Params = DatabaseLoginParams();
  db.Open();
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.Params = QStringList{"read_committed", "rec_version", "nowait"};
  tr.StartTransaction();
  TIBTable dict;
  dict.SetDatabase(&db);
  dict.SetTransaction(&tr);
  dict.SetTableName("DICTIONARY");
  dict.Open();
  gQivLang.SetLanguageTable(&dict, &tr, "DICT_KEY", "TEXTFRENCH", "TEXTENGLISH", "CONTROLTYPE", "CONTROLNAME");

  EXPECT_TRUE(gQivLang.ImpDictFromFile(DicFile()));
  EXPECT_TRUE(env.ui.messages.isEmpty()) << env.ui.messages.join("\n").toStdString();
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  dict.Refresh();
  EXPECT_EQ(dict.RecordCount(), dic.size());
  // Every text arrives whole (no column cuts it).
  for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
    ASSERT_TRUE(dict.Locate("DICT_KEY", it.key()));
    EXPECT_EQ(dict.FieldByName("TEXTENGLISH")->AsString(), it->values[3]) << it.key();
    EXPECT_EQ(dict.FieldByName("TEXTFRENCH")->AsString(), it->values[4]) << it.key();
  }
  gQivLang.ClearLanguageTable();
}

// The English texts are British. A text the product gives word for word keeps
// its wording (listed with the spelling it keeps).
TEST(LanDictionaryFile, EnglishTextsUseBritishSpelling) {
  const QMap<int, QString> keptAsGiven = {{996, "Color"}, {1127, "Personalization"}, {1485, "color"}};
  const struct {
    const char* american;
    const char* pattern;
  } spellings[] = {
      {"color", R"(\bcolor)"},
      {"gray", R"(\bgray)"},
      {"center", R"(\bcenter)"},
      {"catalog", R"(\bcatalog\b|\bcatalogs\b)"},
      {"canceled", R"(\bcancel(ed|ing)\b)"},
      {"-ize", R"(\b\w{2,}(?<!s)iz(e|es|ed|ing|ation|ations)\b)"},
      {"-yze", R"(\b\w+yz(e|es|ed|ing)\b)"},
      {"-or for -our", R"(\b(favor|behavior|honor|neighbor|labor)\w*)"},
  };
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  ASSERT_FALSE(dic.isEmpty());
  for (const auto& s : spellings) {
    const QRegularExpression re(s.pattern, QRegularExpression::CaseInsensitiveOption);
    for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
      const QString en = it->values[3];
      for (auto m = re.globalMatch(en); m.hasNext();) {
        const QString word = m.next().captured();
        if (keptAsGiven.value(it.key()) == word) continue;
        problems << QString("%1 (%2): \"%3\" in %4").arg(it.key()).arg(s.american, word, en);
      }
    }
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// Typography of the shipped texts: English quotes with “ ”, as French does
// with « »; a size is written with the multiplication sign ("210 × 297 mm"),
// never with the letter x, in either language.
TEST(LanDictionaryFile, TextsQuoteAndWriteSizesTypographically) {
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  ASSERT_FALSE(dic.isEmpty());
  static const QRegularExpression letterX(R"(\d\s*[xX]\s*\d)");
  for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
    const QString en = it->values[3], fr = it->values[4];
    if (en.contains('"')) problems << QString("%1: straight quotes in \"%2\"").arg(it.key()).arg(en);
    if (en.count(QChar(0x201C)) != en.count(QChar(0x201D)))
      problems << QString("%1: unpaired quotes in \"%2\"").arg(it.key()).arg(en);
    for (const QString& t : {en, fr})
      if (letterX.match(t).hasMatch()) problems << QString("%1: size with x in \"%2\"").arg(it.key()).arg(t);
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// The tip shown when a picture was reduced on import sends the user to the
// Settings window's tab that holds the limit: named as that window names it.
TEST(LanDictionaryFile, ResizeTipNamesTheSettingsTabThatHoldsTheLimit) {
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  ASSERT_TRUE(dic.contains(767) && dic.contains(684) && dic.contains(971));
  for (const int column : {3, 4}) {
    const QString place = "(" + dic[684].values[column] + ", " + dic[971].values[column] + ")";
    EXPECT_TRUE(dic[767].values[column].contains(place)) << dic[767].values[column].toStdString();
  }
}

// A count is written with its noun held to it by a no-break space in both
// languages, so that no line ends between them: after every "%d", and in the
// texts whose "%s" or "%1" is a count.
TEST(LanDictionaryFile, ACountKeepsItsNoun) {
  const QSet<int> countsAsText = {767, 1378, 3046, 2351, 3041};
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  ASSERT_FALSE(dic.isEmpty());
  static const QRegularExpression loose(R"(%d[ \t]+\p{L})");
  static const QRegularExpression looseText(R"((%s|%1)[ \t]+\p{L})");
  static const QRegularExpression held("(%d|%s|%1)\u00A0\\p{L}");
  for (auto it = dic.cbegin(); it != dic.cend(); ++it)
    for (const int column : {3, 4}) {
      const QString t = it->values[column];
      if (loose.match(t).hasMatch()) problems << QString("%1: \"%2\"").arg(it.key()).arg(t);
      if (countsAsText.contains(it.key()) && (looseText.match(t).hasMatch() || !held.match(t).hasMatch()))
        problems << QString("%1: \"%2\"").arg(it.key()).arg(t);
    }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// One word for one thing, and each language's spacing in the file itself:
// a list's boxes are ticked ("Tick" where French says "Cochez"), and no
// English text puts a space before ":", ";", "?" or "!".
TEST(LanDictionaryFile, TextsTickBoxesAndSpaceSignsTheirLanguagesWay) {
  QStringList problems;
  const QMap<int, TDicEntry> dic = ReadDic(problems);
  ASSERT_FALSE(dic.isEmpty());
  static const QRegularExpression spaced(R"(\w[ \t\x{00A0}\x{202F}]+[:;?!])");
  for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
    const QString en = it->values[3], fr = it->values[4];
    if (fr.startsWith("Cochez") && !en.startsWith("Tick"))
      problems << QString("%1: \"%2\" ticks as \"%3\"").arg(it.key()).arg(en, fr);
    if (spaced.match(en).hasMatch()) problems << QString("%1: space before a sign in \"%2\"").arg(it.key()).arg(en);
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}
