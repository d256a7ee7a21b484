// The image-processing library as the application starts it: the shipped start gives it the C heap, so the
// images it makes are the application's own blocks, and takes its two live frame sinks.
#include <gtest/gtest.h>

#include <cstring>

#include "image/dib.h"
#include "picproc/picproc.h"
#include "shell/libraries.h"

TEST(ImageProcessingLibrary, StartsWithTheApplicationsHeapAndItsFrameSinks) {
  ASSERT_EQ(ShippedMakerLibraries().IpexInit(), 0);
  EXPECT_NE(IpexSink(IPEX_SINK_STITCH), nullptr);
  EXPECT_NE(IpexSink(IPEX_SINK_EDF), nullptr);
  EXPECT_NE(IpexSink(IPEX_SINK_STITCH), IpexSink(IPEX_SINK_EDF));
  EXPECT_EQ(IpexSink(2), nullptr);
  // Two exposures merged: the result is a block the application frees as its own.
  PackedDib dark = PackedDib::Create(32, 24, 24), bright = PackedDib::Create(32, 24, 24);
  std::memset(dark.bits(), 40, dark.stride() * 24u);
  std::memset(bright.bits(), 200, bright.stride() * 24u);
  const void* both[] = {dark.get(), bright.get()};
  PackedDib merged = PackedDib::Adopt(ipex_hdr(both, 2));
  ASSERT_TRUE(merged) << ipex_last_error();
  EXPECT_TRUE(DibIsValid(merged.get(), merged.size()));
  EXPECT_EQ(merged.width(), 32);
  EXPECT_EQ(merged.bitCount(), 24);
}
