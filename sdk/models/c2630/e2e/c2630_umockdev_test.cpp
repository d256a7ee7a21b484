// The 2630 family end to end: each product id emulated behind usbfs
// (umockdev), the shipped library with the real libusb, used through its
// exports. Every resolution streams frames of its size, and a frame whose
// last block the chip sends short still arrives. Runs under umockdev-wrapper.
#include <cstdint>

#include "testing/chip_2630.h"
#include "testing/usbfs_e2e.h"

namespace {

using namespace brivo::testing;

class C2630ThroughUsbfs : public UsbfsProductTest<Chip2630Device> {
 protected:
  C2630ThroughUsbfs() : UsbfsProductTest(&MakeChip2630FamilyDevice, false) {}
};

TEST_P(C2630ThroughUsbfs, EveryResolutionStreams) {
  ASSERT_NO_FATAL_FAILURE(OpenTheCamera());
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    if (r == n - 1) device->ShortenLastBlock(20, 1);
    FrameLog frames;
    ASSERT_EQ(Pylvex_StartPushModeV2(h, &FrameLog::OnFrame, &frames), S_OK);
    const bool got = frames.WaitFor(3);
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    std::lock_guard<std::mutex> l(frames.lock);
    for (const PylvexFrameInfoV2& f : frames.infos) {
      EXPECT_EQ(f.width, static_cast<uint32_t>(w));
      EXPECT_EQ(f.height, static_cast<uint32_t>(ht));
    }
    EXPECT_EQ(device->Width(), static_cast<uint16_t>(w));
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, C2630ThroughUsbfs, ::testing::Values(0x1237, 0x1235, 0x1236), ProductIdName);

}  // namespace
