#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/QuitSignals.h"

// The handler only queues the signal; the Qt signal comes in the event loop,
// once per signal, and the default action returns with the object.
TEST(QuitSignals, ArriveInTheEventLoopOncePerSignal) {
  // A run started under nohup keeps ignoring the hang-up (the program test
  // shows it); here it is expected only when it was not ignored.
  struct sigaction hup = {};
  ::sigaction(SIGHUP, nullptr, &hup);
  const bool hangUp = hup.sa_handler != SIG_IGN;
  {
    TQuitSignals q;
    ASSERT_TRUE(q.Installed());
    QSignalSpy spy(&q, &TQuitSignals::Received);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    if (hangUp) ::raise(SIGHUP);
    EXPECT_TRUE(spy.isEmpty()) << "nothing runs inside the handler";
    const int expected = hangUp ? 3 : 2;
    for (int i = 0; i < 50 && spy.size() < expected; ++i) spy.wait(20);
    ASSERT_EQ(spy.size(), expected);
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGINT);
    if (hangUp) EXPECT_EQ(spy[2][0].toInt(), SIGHUP);
  }
  for (int s : {SIGTERM, SIGINT}) {
    struct sigaction now = {};
    ::sigaction(s, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << s;
  }
  struct sigaction now = {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, hangUp ? SIG_DFL : SIG_IGN);
}
