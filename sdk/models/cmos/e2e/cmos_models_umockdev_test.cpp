// The CMOS models end to end: each product id emulated behind usbfs
// (umockdev) with its family's device side, the shipped library with the
// real libusb, used through its exports. Every resolution streams in pull
// mode at its size. Runs under umockdev-wrapper.
#include <cstdint>
#include <vector>

#include "testing/usbfs_e2e.h"

namespace {

using namespace brivo::testing;

using CmosThroughUsbfs = UsbfsProductTest<>;

TEST_P(CmosThroughUsbfs, EveryResolutionPullsAtItsSize) {
  ASSERT_NO_FATAL_FAILURE(OpenTheCamera());
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    Images events;
    ASSERT_EQ(Pylvex_StartPullModeWithCallback(h, &Images::On, &events), S_OK);
    const bool got = events.WaitFor(2);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3 + 4u * ht);
    PylvexFrameInfoV2 info{};
    const HRESULT pulled = got ? Pylvex_PullImageWithRowPitchV2(h, rgb.data(), 24, 0, &info) : E_FAIL;
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    ASSERT_EQ(pulled, S_OK);
    EXPECT_EQ(info.width, static_cast<uint32_t>(w));
    EXPECT_EQ(info.height, static_cast<uint32_t>(ht));
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CmosThroughUsbfs,
                         ::testing::Values(0x6035, 0x6130, 0x6201, 0x6801, 0x7808, 0x6901, 0x6010, 0x6014, 0x11FC,
                                           0x3510, 0x3511, 0x4510, 0x4511, 0x1186, 0x1187, 0x3310, 0x4310, 0x3850,
                                           0x4850, 0x3010, 0x4010, 0x3014, 0x3B14, 0x4014, 0x4B14, 0x3018, 0x4018,
                                           0x1142, 0x1143, 0x1188), ProductIdName);

}  // namespace
