/*
 * Checks the requests UVCCameraControl sends and how it reads the answers, without a camera.
 * RecordingTransport logs each standard request and answers gets from a table that the tests fill
 * beforehand; the tests then compare the log or the decoded values. Descriptors have to be in
 * place before the control object is built, because it reads them in its constructor.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "uvc_control.h"

namespace {

// Records every request as it would travel (wIndex, selector, data) and answers gets from a table.
class RecordingTransport : public UvcTransport {
 public:
  struct Sent {
    uint8_t request;
    uint16_t wIndex;
    uint8_t selector;
    std::vector<uint8_t> data;
  };
  bool controlRequest(uint8_t request, const UvcUnitAddress& unit, uint8_t selector, uint8_t* data,
                      uint16_t length) override {
    if (request == kUvcSetCur) {
      // Logged before the failure flag is looked at, so refused sets show up too. The bytes are
      // copied because the caller's buffer is a local array in setData.
      sent.push_back({request, unit.wIndex(), selector, {data, data + length}});
      return !failing;
    }
    sent.push_back({request, unit.wIndex(), selector, {}});
    // Keyed by unit kind, not id, so an answer is found whatever id the descriptors gave the unit.
    auto it = answers.find({request, unit.kind, selector});
    // A control without a table entry fails, just as every request does while failing is set.
    if (failing || it == answers.end()) return false;
    // Cuts the answer to the requested length, low byte first: 300 in four bytes becomes 2C 01 00
    // 00.
    for (uint16_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(static_cast<uint64_t>(it->second) >> (8 * i));
    return true;
  }
  bool extensionRequest(uint8_t, uint8_t, uint8_t, uint8_t*, uint16_t) override { return false; }
  std::vector<uint8_t> controlDescriptors() override { return descriptors; }

  std::map<std::tuple<uint8_t, int, uint8_t>, int64_t> answers;
  std::vector<Sent> sent;
  std::vector<uint8_t> descriptors;
  bool failing = false;
};

}  // namespace

TEST(UvcControl, UnitIdsComeFromTheDescriptorsOrDefaultToTheKind) {
  RecordingTransport t;
  // The descriptor list is still empty here, so the ids fall back to the kinds.
  UVCCameraControl none(&t);
  EXPECT_EQ(none.unitID(1), 1u);
  EXPECT_EQ(none.unitID(2), 2u);
  EXPECT_EQ(none.unitID(8), 0u);
  // A video-control interface whose camera terminal is 1 and processing unit 3.
  t.descriptors = {9, 4, 0, 0, 0, 0x0E, 0x01, 0, 0,  13, 0x24, 0x01, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 1, 1,
                   18, 0x24, 0x02, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,
                   12, 0x24, 0x05, 3, 1, 0, 0, 2, 0xFF, 0x3F, 0, 0};
  UVCCameraControl learnt(&t);
  learnt.set(UvcStd::kBrightness, 5);
  learnt.set(UvcStd::kExposure, 3);
  ASSERT_EQ(t.sent.size(), 2u);
  // Processing unit id 3 in the high byte and interface 0 in the low one; the fallback id would
  // have given 0x0200.
  EXPECT_EQ(t.sent[0].wIndex, 0x0300);
  EXPECT_EQ(t.sent[0].selector, 0x02);
  EXPECT_EQ(t.sent[1].wIndex, 0x0100);
  EXPECT_EQ(t.sent[1].selector, 0x04);
}

TEST(UvcControl, AutoExposureIsAperturePriorityOrManualAndOnlyEightReadsAsOn) {
  RecordingTransport t;
  UVCCameraControl c(&t);
  c.setAutoExposure(false);
  c.setAutoExposure(true);
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0].data, std::vector<uint8_t>{1});
  EXPECT_EQ(t.sent[1].data, std::vector<uint8_t>{8});
  // Modes 2 and 4 are nonzero yet must read as off, which a plain nonzero test would get wrong.
  for (const auto& [mode, on] : {std::pair{8, true}, {2, false}, {4, false}, {1, false}}) {
    t.answers[{kUvcGetCur, kUvcCameraTerminal, 0x02}] = mode;
    EXPECT_EQ(c.getAutoExposure(), on) << mode;
  }
}

TEST(UvcControl, ValuesTravelLittleEndianWithHueAndBrightnessSigned) {
  RecordingTransport t;
  UVCCameraControl c(&t);
  t.answers[{kUvcGetCur, kUvcProcessingUnit, 0x06}] = 0xFFF1;  // hue -15
  t.answers[{kUvcGetCur, kUvcProcessingUnit, 0x04}] = 0xFFFF;  // gain
  t.answers[{kUvcGetMin, kUvcProcessingUnit, 0x02}] = 0xFFC0;  // brightness -64
  t.answers[{kUvcGetMax, kUvcProcessingUnit, 0x02}] = 64;
  t.answers[{kUvcGetDef, kUvcProcessingUnit, 0x02}] = 0;
  int64_t v = 0;
  c.get(UvcStd::kHue, &v);
  EXPECT_EQ(v, -15);
  c.get(UvcStd::kGain, &v);
  // The same kind of bit pattern that makes hue negative stays positive for gain, since only hue
  // and brightness are signed.
  EXPECT_EQ(v, 65535);
  // Starting at 9 shows that all three outputs are written, including the default, whose expected
  // value is 0.
  int64_t def = 9, min = 9, max = 9;
  c.range(UvcStd::kBrightness, &def, &min, &max);
  EXPECT_EQ(min, -64);
  EXPECT_EQ(max, 64);
  EXPECT_EQ(def, 0);
  c.set(UvcStd::kWBComponent, 0x00120034);
  EXPECT_EQ(t.sent.back().data, (std::vector<uint8_t>{0x34, 0x00, 0x12, 0x00}));
}

TEST(UvcControl, ExposureTravelsInLogTwoSteps) {
  RecordingTransport t;
  UVCCameraControl c(&t);
  c.set(UvcStd::kExposure, 7);
  // Step 7 is 2^7 = 128, spread over the control's four bytes.
  EXPECT_EQ(t.sent.back().data, (std::vector<uint8_t>{128, 0, 0, 0}));
  t.answers[{kUvcGetCur, kUvcCameraTerminal, 0x04}] = 300;
  int64_t step = 0;
  c.get(UvcStd::kExposure, &step);
  // log2(300) is about 8.2 and is cut to 8.
  EXPECT_EQ(step, 8);
  t.answers[{kUvcGetMin, kUvcCameraTerminal, 0x04}] = 1;
  t.answers[{kUvcGetMax, kUvcCameraTerminal, 0x04}] = 10000;
  t.answers[{kUvcGetDef, kUvcCameraTerminal, 0x04}] = 156;
  int64_t def = 0, min = 0, max = 0;
  c.range(UvcStd::kExposure, &def, &min, &max);
  EXPECT_EQ(min, 0);
  // log2(10000) is about 13.3, cut to 13; the default 156 likewise drops from about 7.3 to 7.
  EXPECT_EQ(max, 13);
  EXPECT_EQ(def, 7);
}

TEST(UvcControl, AFailedGetReadsAsZero) {
  RecordingTransport t;
  UVCCameraControl c(&t);
  // With a real answer of 40 in the table, the 0 read below can only come from the failure. The
  // initial 99 shows that get overwrites its output even then.
  t.answers[{kUvcGetCur, kUvcProcessingUnit, 0x07}] = 40;
  t.failing = true;
  int64_t v = 99;
  c.get(UvcStd::kSaturation, &v);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(c.getAutoWhiteBalance());
}
