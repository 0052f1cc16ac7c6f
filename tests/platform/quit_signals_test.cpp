#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/QuitSignals.h"

// The handler only queues the signal; the Qt signal comes in the event loop,
// once per signal, and the default action returns with the object.
TEST(QuitSignals, ArriveInTheEventLoopOncePerSignal) {
  {
    TQuitSignals q;
    ASSERT_TRUE(q.Installed());
    QSignalSpy spy(&q, &TQuitSignals::Received);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(spy.isEmpty()) << "nothing runs inside the handler";
    for (int i = 0; i < 50 && spy.size() < 2; ++i) spy.wait(20);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGINT);
  }
  struct sigaction now = {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}
