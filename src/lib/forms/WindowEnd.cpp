#include "lib/forms/WindowEnd.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QWidget>
#include <vector>

void EndWindowHandlers(QWidget* AWindow) {
  if (!AWindow) return;
  const QList<QObject*> parts = AWindow->findChildren<QObject*>();
  // Connections stay: the controls' destruction still tells whoever follows
  // them (a data link, a view's model) that they are gone.

  // The controls still react to the focus leaving (a number box corrects its
  // text), but what they report now reaches nobody, whoever listens.
  std::vector<QSignalBlocker> mute;
  mute.reserve(size_t(parts.size()) + 1);
  mute.emplace_back(AWindow);
  for (QObject* part : parts) mute.emplace_back(part);
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == AWindow || AWindow->isAncestorOf(focus))) focus->clearFocus();
  if (AWindow->isVisible()) AWindow->hide();
}
