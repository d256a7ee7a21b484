#include "camera/library_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/process.h"

namespace brivo {
namespace {

// The count starts at 1, so only the system's own answer shows the load set it.
TEST(Process, LoadSetsProcessorCount) {
  LibraryLoad();
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  ASSERT_GT(online, 0);
  EXPECT_EQ(CpuCount, static_cast<int32_t>(online));
}

}  // namespace
}  // namespace brivo
