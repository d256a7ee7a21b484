// Test entry: a widget application on the offscreen platform, with the profile in memory and the user
// folders in a throwaway place, so that no test sees or changes the user's own settings. The message queue
// belongs to this thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/message.h"
#include "platform/profile.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  ProfileStore::Instance().UseMemory();
  return RUN_ALL_TESTS();
}
