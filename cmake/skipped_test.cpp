// A test that skips, registered by gtest_discover_tests with WILL_FAIL: it passes only while a skip fails the run.
#include <gtest/gtest.h>

TEST(DiscoveredTests, ASkipFailsTheRun) { GTEST_SKIP() << "proves nothing"; }
