// Tests of the measurement tools run headless: one application object for all of them.
#include <gtest/gtest.h>

#include <QApplication>

// The system font library and Qt's offscreen screen live for the whole process; the leak checker is told so.
// Qt's offscreen platform never frees its screen, and the system font library caches its look-ups for the
// life of the process; their allocations are not ours. A leak of our own shows with our frame.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libqoffscreen.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
         "leak:QObject::QObject\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) loads no Qt platform, whose allocations a
  // sanitizer build would report as leaks.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
