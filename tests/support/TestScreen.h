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
  bool Unavailable = false;  // the window system asked for cannot run here
  QString Output;
};

// Runs the test named ATest ("Suite.Name") in a program of its own with the
// variables AEnv added.
TScreenRun RunTest(const QString& ATest, const QList<QPair<QString, QString>>& AEnv);

// Runs the test named ATest with the variables AEnv added, on an offscreen
// screen of size AScreen.
TScreenRun RunTestOnScreen(const QString& ATest, const QSize& AScreen,
                           const QList<QPair<QString, QString>>& AEnv = {});

// The same on a private X display of that size under a real window manager
// (Xvfb and openbox): frames that come and go with the window, moves by the
// window manager. The child sees PV_TEST_WINDOW_MANAGER=1 and may drive the
// pointer with xdotool as a user would.
TScreenRun RunTestUnderWindowManager(const QString& ATest, const QSize& AScreen);
