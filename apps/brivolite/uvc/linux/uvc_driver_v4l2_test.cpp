// The driver over the V4L2 control requests against the emulated camera's node as uvcvideo answers.
#include <gtest/gtest.h>

#include "uvc_driver.h"
#include "uvc_test_support.h"
#include "v4l2_transport.h"

using brivo::testing::UvcDevice;
using brivo::testing::UvcV4l2Node;

// Roll has no V4L2 control, so the control-code mailbox writes nothing: no code is selected, so no value goes
// to zoom.
TEST(UvcDriverOverV4l2, TheControlCodeMailboxSendsNothingWithoutRoll) {
  constexpr uint8_t kCt = 1, kPu = 2;
  auto device = std::make_shared<UvcDevice>(0x0547, 0xABCD);
  auto node = std::make_shared<UvcV4l2Node>(device, UvcV4l2Node::Options{});
  auto requests = [&](uint8_t unit, uint8_t selector) {
    int n = 0;
    for (const auto& e : device->Log()) n += e.unit == unit && e.selector == selector;
    return n;
  };
  HVSCMOSUVC camera("0547abcd", std::make_unique<ControlOnlyCapture>(
                                    std::make_unique<UvcV4l2Transport>(std::make_unique<NodeDevice>(node),
                                                                       std::vector<uint8_t>{})));
  device->ClearLog();
  camera.setAutoExposure(false);
  camera.setTarget(100);
  EXPECT_EQ(requests(kCt, 0x0B), 0);
  EXPECT_EQ(device->CodeValue(19), 1);
  // Codes with a control of their own still work: the exposure time is brightness.
  camera.setExposureTime(5000);
  EXPECT_EQ(device->Current(kPu, 0x02), 5000);
}

