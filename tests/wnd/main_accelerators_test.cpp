// The keyboard accelerators of the main window's menus, as the dictionary
// gives them in each language: within one menu (the menu bar, each drop-down
// menu and sub-menu, each pop-up menu) no two entries share a letter.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

#include "dm/DataMod.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

namespace {

// The letter after a single "&", lower-cased; a null character when none.
QChar Accelerator(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return QChar();
}

// Every menu of the window with its entries' texts, named for the failure message.
QList<QPair<QString, QStringList>> Menus(TfMain& w) {
  QList<QPair<QString, QStringList>> menus;
  QStringList bar;
  for (QAction* a : w.mnuMainMenu->actions()) bar << a->text();
  menus << qMakePair(QStringLiteral("menu bar"), bar);
  for (QMenu* m : w.findChildren<QMenu*>()) {
    // Qt's own overflow menu of the menu bar repeats the bar; the tool bars'
    // overflow menu gathers buttons of every bar, whatever their menus.
    if (m->objectName().isEmpty() || m->objectName().startsWith(QLatin1String("qt_")) ||
        m->objectName() == QLatin1String("mnuToolsMore"))
      continue;
    QStringList items;
    for (QAction* a : m->actions())
      if (!a->isSeparator()) items << a->text();
    const QString name = m->menuAction() && !m->menuAction()->text().isEmpty() ? m->menuAction()->text() : m->objectName();
    menus << qMakePair(name, items);
  }
  return menus;
}

class MenuAccelerators : public ::testing::TestWithParam<const char*> {};

TEST_P(MenuAccelerators, AreDistinctWithinEachMenu) {
  TTestEnv env;
  env.writeMachineKey(QString::fromLatin1(GetParam()));
  MakeTestCatalogue(env);
  TDM dm;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  TfMain w;
  const auto menus = Menus(w);
  if (qEnvironmentVariableIsSet("PV_PRINT_MENUS"))
    for (const auto& m : menus) std::printf("%s: %s\n", qPrintable(m.first), qPrintable(m.second.join(" | ")));
  ASSERT_GE(menus.size(), 8);
  for (const auto& [menu, items] : menus) {
    QMap<QChar, QString> seen;
    for (const QString& item : items) {
      EXPECT_FALSE(item.startsWith(QLatin1String("%INV%"))) << menu.toStdString() << ": text missing";
      const QChar key = Accelerator(item);
      if (key.isNull()) continue;
      EXPECT_FALSE(seen.contains(key)) << GetParam() << ", " << menu.toStdString() << ": \"" << item.toStdString()
                                       << "\" and \"" << seen.value(key).toStdString() << "\" share Alt+"
                                       << QString(key).toUpper().toStdString();
      seen.insert(key, item);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuAccelerators, ::testing::Values("ENGLISH", "FRENCH"));

}  // namespace
