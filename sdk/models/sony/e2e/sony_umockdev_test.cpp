// The Sony family end to end: each product id of the catalogue emulated
// behind usbfs (umockdev), the shipped library with the real libusb, used
// through its exports. Every resolution streams frames whose trailer sequence
// numbers run without gaps, with time stamps where the model reads them.
// Runs under umockdev-wrapper.
#include <cstdint>

#include "testing/sensor_sony.h"
#include "testing/usbfs_e2e.h"

namespace {

using namespace brivo::testing;

class SonyThroughUsbfs : public UsbfsProductTest<SonyFamilyDevice> {
 protected:
  SonyThroughUsbfs() : UsbfsProductTest(&MakeSonyFamilyDevice, false) {}
};

TEST_P(SonyThroughUsbfs, EveryResolutionStreamsWithGaplessSequenceNumbers) {
  ASSERT_NO_FATAL_FAILURE(OpenTheCamera());
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
  const bool stamps = device->Profile().fixedTrailer == 0;
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    FrameLog frames;
    ASSERT_EQ(Pylvex_StartPushModeV2(h, &FrameLog::OnFrame, &frames), S_OK);
    const bool got = frames.WaitFor(4);
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    int dropped = 0;  // frames the library itself dropped (its real-time mode under load)
    ASSERT_EQ(Pylvex_get_Option(h, PYLVEX_OPTION_DROPPED_FRAMES, &dropped), S_OK);
    uint32_t missing = 0;
    std::lock_guard<std::mutex> l(frames.lock);
    for (size_t i = 0; i < frames.infos.size(); ++i) {
      const PylvexFrameInfoV2& f = frames.infos[i];
      EXPECT_EQ(f.width, static_cast<uint32_t>(w));
      EXPECT_EQ(f.height, static_cast<uint32_t>(ht));
      EXPECT_EQ(f.flag, stamps ? 3u : 0u);
      if (stamps && i) {
        EXPECT_GT(f.seq, frames.infos[i - 1].seq);
        EXPECT_GT(f.timestamp, frames.infos[i - 1].timestamp);
        missing += f.seq - frames.infos[i - 1].seq - 1;
      }
    }
    EXPECT_LE(missing, static_cast<uint32_t>(dropped)) << "the camera's sequence has gaps";
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SonyThroughUsbfs,
                         ::testing::Values(0x4000, 0x4001, 0x111A, 0x111B, 0x11C0, 0x11C1, 0x12CB, 0x12CC, 0x1134,
                                           0x1135, 0x1122, 0x1123), ProductIdName);

}  // namespace
