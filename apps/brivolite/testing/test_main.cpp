// Test entry: a widget application on the offscreen platform, with the settings store and the user folders
// in a throwaway folder so that no test sees or changes the user's own settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "identity.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no application; without one no Qt platform
  // is loaded, whose allocations a sanitizer build would report.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) {
    // Every test that keeps settings or files would fail for this one reason.
    fprintf(stderr, "no temporary folder for the tests' home: %s\n", qPrintable(home.errorString()));
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("HOME", home.path().toUtf8());
  g_langcnt = 18;
  g_zoomcnt = 12;
  QCoreApplication::setOrganizationName(get__APP_ORG_NAME());
  QCoreApplication::setApplicationName(get__APP_NAME());
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
