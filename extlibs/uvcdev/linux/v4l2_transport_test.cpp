// Control requests over V4L2 against the emulated camera's node as uvcvideo answers: the auto-exposure menu,
// the split white-balance component, the controls with no V4L2 id, values clamped on the way in, and
// extension-unit queries held to the camera's lengths.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "uvc_control.h"
#include "uvc_test_support.h"
#include "v4l2_transport.h"

using brivo::testing::UvcDevice;
using brivo::testing::UvcV4l2Node;

namespace {

constexpr uint8_t kCt = 1, kPu = 2;

struct Rig {
  explicit Rig(uint16_t vendor = 0x1E4E, uint16_t product = 0x0100)
      : device(std::make_shared<UvcDevice>(vendor, product)),
        node(std::make_shared<UvcV4l2Node>(device, UvcV4l2Node::Options{})),
        transport(std::make_unique<NodeDevice>(node), {}),
        control(&transport) {}
  int requests(uint8_t unit, uint8_t selector) {
    int n = 0;
    for (const auto& e : device->Log()) n += e.unit == unit && e.selector == selector;
    return n;
  }
  std::shared_ptr<UvcDevice> device;
  std::shared_ptr<UvcV4l2Node> node;
  UvcV4l2Transport transport;
  UVCCameraControl control;
};

}  // namespace

TEST(V4l2Transport, AutoExposureTravelsAsUvcvideosMenuAndComesBackAsTheModeBit) {
  Rig r;
  EXPECT_TRUE(r.control.setAutoExposure(false));
  EXPECT_EQ(r.device->Current(kCt, 0x02), 1);
  EXPECT_FALSE(r.control.getAutoExposure());
  EXPECT_TRUE(r.control.setAutoExposure(true));
  EXPECT_EQ(r.device->Current(kCt, 0x02), 8);
  EXPECT_TRUE(r.control.getAutoExposure());
  // A mode the camera lacks (shutter priority) is refused.
  EXPECT_FALSE(r.control.setValue(4, uvcDescriptorOf(UvcStd::kAutoExposure)));
}

TEST(V4l2Transport, TheWhiteBalanceComponentIsJoinedFromBlueAndRed) {
  Rig r;
  EXPECT_TRUE(r.control.set(UvcStd::kWBComponent, 0x00300050));
  EXPECT_EQ(r.device->Current(kPu, 0x0C), 0x00300050);
  int64_t v = 0;
  r.control.get(UvcStd::kWBComponent, &v);
  EXPECT_EQ(v, 0x00300050);
  int64_t def = 0, min = 0, max = 0;
  r.control.range(UvcStd::kWBComponent, &def, &min, &max);
  EXPECT_EQ(def, 0x00800080);
  EXPECT_EQ(max, 0x00FF00FF);
}

TEST(V4l2Transport, RollAndTheDigitalMultiplierHaveNoV4l2ControlAndNothingIsSent) {
  Rig r(0x0547, 0xABCD);
  EXPECT_EQ(UvcV4l2Transport::v4l2ControlOf(kCt, 0x0F), 0u);
  EXPECT_EQ(UvcV4l2Transport::v4l2ControlOf(kPu, 0x0E), 0u);
  EXPECT_FALSE(r.control.set(UvcStd::kRoll, 19));
  int64_t v = 5;
  r.control.get(UvcStd::kDigitalMultiplier, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r.requests(kCt, 0x0F) + r.requests(kPu, 0x0E), 0);
}

TEST(V4l2Transport, AValueOutsideTheReportedRangeIsClampedOnTheWayIn) {
  Rig r;
  struct Case {
    UvcStd control;
    uint8_t selector;
    int64_t stored, read;
  };
  // Gain 0..100, gamma 100..300.
  for (const Case& c : {Case{UvcStd::kGain, 0x04, 500, 100}, Case{UvcStd::kGain, 0x04, 40, 40},
                        Case{UvcStd::kGamma, 0x09, 50, 100}}) {
    r.device->SetCurrent(kPu, c.selector, c.stored);
    int64_t v = -1;
    r.control.get(c.control, &v);
    EXPECT_EQ(v, c.read) << c.stored;
  }
  r.device->SetCurrent(kPu, 0x02, -200);  // brightness, range -64..64
  int64_t b = 0;
  r.control.get(UvcStd::kBrightness, &b);
  EXPECT_EQ(b, -64);
}

TEST(V4l2Transport, ExtensionUnitQueriesReachOnlyExtensionUnitsWithTheirOwnLength) {
  Rig r(0xAA47, 0x510B);
  uint8_t target[2] = {90, 0};
  EXPECT_TRUE(r.transport.extensionRequest(kUvcSetCur, 3, 7, target, 2));
  uint8_t back[2] = {};
  EXPECT_TRUE(r.transport.extensionRequest(kUvcGetCur, 3, 7, back, 2));
  EXPECT_EQ(back[0], 90);
  // uvcvideo holds each query to the length the camera reports: control 9 is one byte, so the six-byte
  // one-push form does not reach it.
  uint8_t onePush[6] = {0x80, 0, 0x40, 0, 0x80, 0};
  EXPECT_FALSE(r.transport.extensionRequest(kUvcSetCur, 3, 9, onePush, 6));
  // The processing unit is not an extension unit.
  uint8_t gain[2] = {};
  EXPECT_FALSE(r.transport.extensionRequest(kUvcGetCur, 2, 4, gain, 2));
}
