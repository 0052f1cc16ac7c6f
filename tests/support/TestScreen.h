#pragma once
// Checks at the screen sizes users have: one test of the running test program
// run again in a program of its own, whose offscreen screen has the size
// asked for (the offscreen platform takes its screen when it starts).
#include <QPair>
#include <QSize>
#include <QString>
#include <QList>

struct TScreenRun {
  bool Passed = false;  // ran to its end and passed (a skipped test has not)
  QString Output;
};

// Runs the test named ATest ("Suite.Name") with the variables AEnv added.
TScreenRun RunTestOnScreen(const QString& ATest, const QSize& AScreen,
                           const QList<QPair<QString, QString>>& AEnv = {});
