// Test entry: a widget application on the offscreen platform, with the profile in memory and the user
// folders and temporary files in a throwaway place, so that no test sees or changes the user's own settings
// or leaves files behind. The message queue belongs to this thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/message.h"
#include "platform/profile.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Sizes given at 96 DPI come out as given.
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
  QDir().mkpath(home.path() + "/runtime");
  // Temporary files too, so that what a test leaves there goes with the folder.
  QDir().mkpath(home.path() + "/tmp");
  qputenv("TMPDIR", (home.path() + "/tmp").toUtf8());
  qputenv("TEST_TMPDIR", (home.path() + "/tmp").toUtf8());
  QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QApplication app(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  ProfileStore::Instance().UseMemory();
  return RUN_ALL_TESTS();
}
