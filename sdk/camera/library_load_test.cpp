#include "camera/library_load.h"

#include <gtest/gtest.h>

#include "base/process.h"

namespace brivo {
namespace {

TEST(Process, LoadSetsProcessorCount) {
  LibraryLoad();
  EXPECT_GE(CpuCount, 1);
}

}  // namespace
}  // namespace brivo
