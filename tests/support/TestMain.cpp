// Every suite runs inside a real application object on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include "db/IBStatementThread.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A statement's thread outlives its tool for a moment: none is left in the
  // engine as the process ends.
  TIBStatementThread::EndFreed();
  return result;
}
