// main() of the window tests: one QApplication for all tests, on Qt's offscreen platform
// unless the environment names another (an X server, to watch the tests run).

#include <gtest/gtest.h>

#include <QApplication>

#include "Platform.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tressik::platform::InitProcess();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
