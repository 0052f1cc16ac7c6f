#pragma once
// Checks that a translated page of a window still reads: every label and
// button shows its whole text in the room it was given, and no control
// covers another or leaves its page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

inline void ExpectTextsFitAndNothingOverlaps(QWidget* APage, const QString& AWhere) {
  const QList<QWidget*> controls = APage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 0; i < controls.size(); ++i) {
    QWidget* c = controls[i];
    if (c->isHidden()) continue;
    const QString name = AWhere + QLatin1Char('/') + c->objectName();
    EXPECT_TRUE(APage->rect().contains(c->geometry())) << name.toStdString() << " leaves its page";
    if (auto* l = qobject_cast<QLabel*>(c)) {
      if (l->wordWrap())
        EXPECT_LE(l->heightForWidth(l->width()), l->height()) << name.toStdString() << ": " << l->text().toStdString();
      else
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
            << name.toStdString() << ": " << l->text().toStdString();
    } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
      // The box and its text side by side.
      auto* b = static_cast<QAbstractButton*>(c);
      EXPECT_LE(b->sizeHint().width(), b->width()) << name.toStdString() << ": " << b->text().toStdString();
    } else if (auto* b = qobject_cast<QPushButton*>(c)) {
      const QString text = QString(b->text()).remove(QLatin1Char('&'));
      const int margins = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
      EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + margins, b->width())
          << name.toStdString() << ": " << text.toStdString();
    }
    for (int j = i + 1; j < controls.size(); ++j) {
      if (!controls[j]->isHidden()) {
        EXPECT_FALSE(c->geometry().intersects(controls[j]->geometry()))
            << name.toStdString() << " covers " << controls[j]->objectName().toStdString();
      }
    }
  }
}
