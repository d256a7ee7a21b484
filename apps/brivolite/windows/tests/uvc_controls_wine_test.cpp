// The Windows UVC camera's control routes against recording fakes: for every operation and every family
// (3 standard, 3 with an extension-unit model, 4, 5, 6) the exact calls on the camera control, the
// processing amplifier and the kernel-streaming nodes, with the tunnels' pauses; then the values the routes
// answer, and the extension-unit transport's request bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fake_com.h"
#include "win_uvc_camera.h"

namespace {

// Checks which device calls each camera operation makes and which values come back. A Rig wires
// one camera to a set of fakes, and the device path chosen by its column is the only input that
// differs between families. The small string helpers spell the expected log text, routingTable
// pairs each operation with one such text per column, and the first test runs every pair. Later
// tests fill the fakes' tables by hand to check units, failed steps, request bytes and region
// scaling. The sample grabber needs no rig: buffers go straight to BufferCB and a callback records
// what arrives.
const wchar_t* const kPaths[5] = {L"\\\\?\\usb#vid_1e4e&pid_0100#5&1#{65e8773d}", L"\\\\?\\usb#vid_aa47&pid_510b#5&2",
                                  L"\\\\?\\usb#vid_5001&pid_0547#5&3", L"\\\\?\\usb#vid_0547&pid_abcd#5&4",
                                  L"\\\\?\\usb#vid_0547&pid_ab01#5&5"};
// In the same order as kPaths and Row::calls. The index is a column and not a family number:
// column 2 is family 4.
const char* const kFamilyNames[5] = {"F3", "XU", "F4", "F5", "F6"};

// One camera with its fake device filter; the log starts empty after the controls are bound.
struct Rig {
  // Member order matters here. The log comes first because the fakes take its address, and the
  // camera comes after the fakes, so it is destroyed while they still exist. The pauses come last,
  // so they are already recorded when the body binds the controls.
  explicit Rig(int column)
      : vpa(&log, "VPA"), cc(&log, &vpa), ks(&log), camera(kPaths[column], nullptr), pauses(&log) {
    // The unit nodes sit at 0 and 2 with a different node between them, so code that took the
    // second unit to be the next node would pick the wrong one.
    topology.types = {kNodeTypeDevSpecific, GUID{}, kNodeTypeDevSpecific};
    device.cc = &cc;
    device.vpa = &vpa;
    device.topology = &topology;
    device.ks = &ks;
    camera.bindControls(&device);
    // Only a camera with an extension unit has a geometry to set. Current and full size are equal
    // here, so a region goes out unscaled in the routing table.
    if (HVSCMOSXUWIN* xu = camera.extensionUnit()) xu->setGeometry(1280, 720, 1280, 720, 512, 288, 768, 432);
    // Red is the low byte and blue the high one, so the two halves differ and a swap would show.
    // Writing red 0x30 must give 0x1230, which is 4656; writing blue 0x56 must give 0x5634, which
    // is 22068.
    cc.table.values[6] = 0x1234;  // focus: family 5's red and blue
    // Minimum, maximum, step, default, flags. Switching automatic white balance off on family 3
    // writes the default, 4600, so without this range that row could not pass.
    vpa.table.ranges[7] = {2800, 6500, 1, 4600, 3};
    // Drops whatever binding logged. Only the text log is emptied; the request list and the stored
    // values of the fakes stay.
    log.clear();
  }
  CallLog log;
  FakeVideoProcAmp vpa;
  FakeCameraControl cc;
  FakeKsControl ks;
  FakeTopology topology;
  FakeDeviceFilter device;
  HVSCMOSWIN camera;
  RecordedPauses pauses;
};

// The tunnels' call sequences.
std::string kfaPut(long s, long v) { return fmt("VPA.Set(5,%ld,0) VPA.Set(2,%ld,0)", s, v); }
// Family 4's tunnel uses two amplifier properties: 5 takes the selector, 2 carries the value in
// either direction.
std::string kfaGet(long s) { return fmt("VPA.Set(5,%ld,0) VPA.Get(2)", s); }
// Families 5 and 6 tunnel through the camera control: property 2 takes the selector, 3 the value,
// with a pause before each step. A write selects with flags 2, a read with flags 0.
std::string kfdPut(long s, long v) { return fmt("sleep(2) CC.Set(2,%ld,2) sleep(2) CC.Set(3,%ld,2)", s, v); }
std::string kfdGet(long s) { return fmt("sleep(2) CC.Set(2,%ld,0) sleep(2) CC.Get(3)", s); }
// After the selector the three answers are read from the amplifier, which is queried from the
// camera control, with a pause before each read.
std::string kfdRange(long s) {
  return fmt("sleep(2) CC.Set(2,%ld,0) CC.QueryVPA sleep(2) VPA.Get(2) sleep(2) VPA.Get(10) sleep(2) VPA.Get(12)", s);
}
// Empty parts add neither text nor a blank, so joining "a", "" and "b" gives "a b".
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() || p.empty() ? "" : " ") + p;
  return out;
}
// Register-bridge writes and reads (unit 2, node 2), camera-unit requests (unit 1, node 0).
std::string sensorWrite(unsigned reg, unsigned v) {
  // The register number goes to control 4 and then its value to control 5, low byte first:
  // register 0x30E8 with 31 gives "e8 30" and "1f 00".
  char b[160];
  std::snprintf(b, sizeof b, "KS.Set(u2,c4,n2,%02x %02x) KS.Set(u2,c5,n2,%02x %02x)", reg & 0xFF, reg >> 8, v & 0xFF,
                v >> 8);
  return b;
}
// A read also has to write the register number first; the bridge then answers two bytes on control
// 5.
std::string sensorRead(unsigned reg) {
  char b[120];
  std::snprintf(b, sizeof b, "KS.Set(u2,c4,n2,%02x %02x) KS.Get(u2,c5,n2,2)", reg & 0xFF, reg >> 8);
  return b;
}

// One operation with its expected log for each column. The text is compared whole, so an extra
// call, a missing pause or a changed order fails.
struct Row {
  const char* operation;
  std::function<void(HVSCMOSWIN&)> run;
  std::string calls[5];  // F3, XU, F4, F5, F6; empty: nothing is called
};

// Arguments are chosen so that conversions show in the text. An exposure of 10000 microseconds is
// about 2 to the power -6.64 seconds, and family 3 sends -6. The ROI {10, 20, 100, 50} reaches
// family 4 as edges 10, 110, 20 and 70, while families 5 and 6 get 10, 100, 20 and 50 as given.
std::vector<Row> routingTable() {
  // Wraps a range getter, which needs three output pointers, into the one-argument form of
  // Row::run. The answers are discarded because only the calls count here.
  auto range = [](void (HVSCMOSWIN::*f)(int64_t*, int64_t*, int64_t*)) {
    return [f](HVSCMOSWIN& w) {
      int64_t a = 0, b = 0, c = 0;
      (w.*f)(&a, &b, &c);
    };
  };
  // The three gains share one control of six bytes, two for each of red, green and blue. Changing
  // one means reading all six and writing them back, so setting green to 7 gives "00 00 07 00 00
  // 00" on an empty control.
  const std::string gains6 = "KS.Get(u1,c10,n0,6)";
  // In the setWBMode rows the value written to channel 10 is 2 because the fake has a single value
  // property for all channels: the read of channel 10 returns the 2 just written for channel 16.
  // In the getExpROI row the extension unit reads the whole region four times, once for each edge.
  return {
      {"isAutoExposureSupport", [](HVSCMOSWIN& w) { w.isAutoExposureSupport(); },
       {"CC.GetRange(4)", "CC.GetRange(4)", kfaGet(7), kfdGet(19), kfdGet(19)}},
      {"setAutoExposure", [](HVSCMOSWIN& w) { w.setAutoExposure(true); },
       {"CC.Set(4,0,1)", "KS.Set(u1,c6,n0,01)", kfaPut(7, 1), kfdPut(19, 1), kfdPut(19, 1)}},
      {"isBacklightCompensationSupport", [](HVSCMOSWIN& w) { w.isBacklightCompensationSupport(); },
       {"VPA.GetRange(8)", "VPA.GetRange(8)", "", "", ""}},
      {"setBacklightCompensation", [](HVSCMOSWIN& w) { w.setBacklightCompensation(5); },
       {"VPA.Set(8,0,1)", "VPA.Set(8,0,1)", "VPA.Set(8,0,1)", "VPA.Set(8,0,1)", "VPA.Set(8,0,1)"}},
      {"getDefaultTarget", range(&HVSCMOSWIN::getDefaultTarget), {"", "", "", kfdRange(4), kfdRange(4)}},
      {"setTarget", [](HVSCMOSWIN& w) { w.setTarget(50); },
       {"", "KS.Set(u1,c7,n0,32 00)", kfaPut(68, 50), kfdPut(4, 50), kfdPut(4, 50)}},
      {"getExposureTime", [](HVSCMOSWIN& w) { w.getExposureTime(); },
       {"CC.Get(4)", "KS.Get(u1,c13,n0,6)", kfaGet(12), "CC.QueryVPA sleep(5) VPA.Get(0)",
        "CC.QueryVPA sleep(5) VPA.Get(0)"}},
      {"setExpROI", [](HVSCMOSWIN& w) { w.setExpROI({1, 2, 3, 4}); },
       {"", "KS.Set(u1,c8,n0,01 00 02 00 02 00 02 00)", "", "", ""}},
      {"getExpROI", [](HVSCMOSWIN& w) { w.getExpROI(); },
       {"", "KS.Get(u1,c8,n0,8) KS.Get(u1,c8,n0,8) KS.Get(u1,c8,n0,8) KS.Get(u1,c8,n0,8)", "", "", ""}},
      {"getGain", [](HVSCMOSWIN& w) { w.getGain(); },
       {"VPA.Get(9)", join({sensorRead(0x30E9), sensorRead(0x30E8)}), kfaGet(14), "VPA.Get(9)", "VPA.Get(9)"}},
      {"getDefaultExposureTime", range(&HVSCMOSWIN::getDefaultExposureTime),
       {"CC.GetRange(4)", "", "", "CC.QueryVPA sleep(2) VPA.GetRange(0)", "CC.QueryVPA sleep(2) VPA.GetRange(0)"}},
      {"setExposureTime", [](HVSCMOSWIN& w) { w.setExposureTime(10000); },
       {"CC.Set(4,-6,2)", "KS.Set(u1,c13,n0,e4 0c 00 94 11 00)", kfaPut(12, 10000),
        "CC.QueryVPA sleep(2) VPA.Set(0,10000,0)", "CC.QueryVPA sleep(2) VPA.Set(0,10000,0)"}},
      {"getDefaultGain", range(&HVSCMOSWIN::getDefaultGain),
       {"VPA.GetRange(9)", "", "", "VPA.GetRange(9)", "VPA.GetRange(9)"}},
      {"setGain", [](HVSCMOSWIN& w) { w.setGain(300); },
       {"VPA.Set(9,300,2)", join({sensorWrite(0x30E8, 31), sensorWrite(0x30E9, 0)}), kfaPut(14, 300),
        "VPA.Set(9,300,2)", "VPA.Set(9,300,2)"}},
      {"isWBSupp", [](HVSCMOSWIN& w) { w.isWBSupp(); }, {"VPA.GetRange(7)", "VPA.GetRange(7)", "", "", ""}},
      {"setWBMode", [](HVSCMOSWIN& w) { w.setWBMode(eWBOnePush); },
       {"", "", kfaPut(8, 2), join({kfdPut(16, 2), kfdGet(10), kfdPut(10, 2)}),
        join({kfdPut(16, 2), kfdGet(10), kfdPut(10, 2)})}},
      {"setAWBOnePush", [](HVSCMOSWIN& w) { w.setAWBOnePush(); },
       {"", "KS.Set(u1,c9,n0,00) KS.Set(u1,c10,n0,80 00 40 00 80 00)", "", "", ""}},
      {"getDefaultWBRed", range(&HVSCMOSWIN::getDefaultWBRed), {"", "", "", "CC.GetRange(6)", "sleep(2) CC.GetRange(6)"}},
      {"setWBRed", [](HVSCMOSWIN& w) { w.setWBRed(0x30); },
       {"", gains6 + " KS.Set(u1,c10,n0,30 00 00 00 00 00)", kfaPut(69, 0x30), "CC.Get(6) CC.Set(6,4656,0)",
        "sleep(2) CC.Set(6,48,0)"}},
      {"getWBRed", [](HVSCMOSWIN& w) { w.getWBRed(); }, {"", gains6, kfaGet(69), "CC.Get(6)", "sleep(5) CC.Get(6)"}},
      {"getDefaultWBGreen", range(&HVSCMOSWIN::getDefaultWBGreen),
       {"", "", "", "", "CC.QueryVPA sleep(2) VPA.GetRange(1)"}},
      {"setWBGreen", [](HVSCMOSWIN& w) { w.setWBGreen(7); },
       {"", gains6 + " KS.Set(u1,c10,n0,00 00 07 00 00 00)", "", "", "CC.QueryVPA sleep(2) VPA.Set(1,7,0)"}},
      {"getWBGreen", [](HVSCMOSWIN& w) { w.getWBGreen(); }, {"", gains6, "", "", "CC.QueryVPA sleep(5) VPA.Get(1)"}},
      {"getDefaultWBBlue", range(&HVSCMOSWIN::getDefaultWBBlue),
       {"", "", "", "CC.GetRange(6)", "CC.QueryVPA sleep(2) VPA.GetRange(4)"}},
      {"setWBBlue", [](HVSCMOSWIN& w) { w.setWBBlue(0x56); },
       {"", gains6 + " KS.Set(u1,c10,n0,00 00 00 00 56 00)", kfaPut(71, 0x56), "CC.Get(6) CC.Set(6,22068,0)",
        "CC.QueryVPA sleep(2) VPA.Set(4,86,0)"}},
      {"getWBBlue", [](HVSCMOSWIN& w) { w.getWBBlue(); },
       {"", gains6, kfaGet(71), "CC.Get(6)", "CC.QueryVPA sleep(5) VPA.Get(4)"}},
      {"isAutoWhiteBalanceSupport", [](HVSCMOSWIN& w) { w.isAutoWhiteBalanceSupport(); },
       {"VPA.GetRange(7)", "VPA.GetRange(7)", kfaGet(8), kfdGet(16), kfdGet(16)}},
      {"setAutoWhiteBalance", [](HVSCMOSWIN& w) { w.setAutoWhiteBalance(0); },
       {"VPA.GetRange(7) VPA.Set(7,4600,2)", "KS.Set(u1,c9,n0,00)", kfaPut(8, 1), kfdPut(16, 0), kfdPut(16, 0)}},
      {"getDefaultColorTempture", range(&HVSCMOSWIN::getDefaultColorTempture),
       {"VPA.GetRange(7)", "VPA.GetRange(7)", "", "", ""}},
      {"setColorTempture", [](HVSCMOSWIN& w) { w.setColorTempture(5000); },
       {"VPA.Set(7,5000,2)", "VPA.Set(7,5000,2)", "", "", ""}},
      {"getColorTempture", [](HVSCMOSWIN& w) { w.getColorTempture(); }, {"VPA.Get(7)", "VPA.Get(7)", "", "", ""}},
      {"setROI", [](HVSCMOSWIN& w) { w.setROI({10, 20, 100, 50}); },
       {"", "", join({kfaPut(113, 10), kfaPut(114, 110), kfaPut(115, 20), kfaPut(116, 70)}),
        join({kfdPut(6, 10), kfdPut(7, 100), kfdPut(8, 20), kfdPut(10, 50)}),
        join({kfdPut(6, 10), kfdPut(7, 100), kfdPut(8, 20), kfdPut(10, 50)})}},
      {"getDefaultHue", range(&HVSCMOSWIN::getDefaultHue), {"VPA.GetRange(2)", "VPA.GetRange(2)", "", "", ""}},
      {"setHue", [](HVSCMOSWIN& w) { w.setHue(5); }, {"VPA.Set(2,5,2)", "VPA.Set(2,5,2)", "", "", ""}},
      {"getDefaultSaturation", range(&HVSCMOSWIN::getDefaultSaturation),
       {"VPA.GetRange(3)", "VPA.GetRange(3)", "", "VPA.GetRange(3)", kfdRange(23)}},
      {"setSaturation", [](HVSCMOSWIN& w) { w.setSaturation(9); },
       {"VPA.Set(3,9,2)", "VPA.Set(3,9,2)", kfaPut(66, 9), "VPA.Set(3,9,2)", kfdPut(23, 9)}},
      {"getDefaultBrightness", range(&HVSCMOSWIN::getDefaultBrightness),
       {"VPA.GetRange(0)", "VPA.GetRange(0)", "", "", kfdRange(26)}},
      {"setBrightness", [](HVSCMOSWIN& w) { w.setBrightness(9); },
       {"VPA.Set(0,9,2)", "VPA.Set(0,9,2)", "", "", kfdPut(26, 9)}},
      {"getDefaultContrast", range(&HVSCMOSWIN::getDefaultContrast),
       {"VPA.GetRange(1)", "VPA.GetRange(1)", "", "VPA.GetRange(1)", kfdRange(25)}},
      {"setContrast", [](HVSCMOSWIN& w) { w.setContrast(9); },
       {"VPA.Set(1,9,2)", "VPA.Set(1,9,2)", kfaPut(67, 9), "VPA.Set(1,9,2)", kfdPut(25, 9)}},
      {"getDefaultGamma", range(&HVSCMOSWIN::getDefaultGamma),
       {"VPA.GetRange(5)", "VPA.GetRange(5)", "", "VPA.GetRange(5)", kfdRange(24)}},
      {"setGamma", [](HVSCMOSWIN& w) { w.setGamma(9); },
       {"VPA.Set(5,9,2)", "VPA.Set(5,9,2)", kfaPut(72, 9), "VPA.Set(5,9,2)", kfdPut(24, 9)}},
      {"getPowerFrequency", [](HVSCMOSWIN& w) { w.getPowerFrequency(); },
       {"VPA.Get(13)", "VPA.Get(13)", kfaGet(6), kfaGet(6), kfdGet(27)}},
      {"setPowerFrequency", [](HVSCMOSWIN& w) { w.setPowerFrequency(ePower50Hz); },
       {"VPA.Set(13,1,2)", "VPA.Set(13,1,2)", kfaPut(6, 0), kfaPut(6, 0), kfdPut(27, 1)}},
      {"setColorMode", [](HVSCMOSWIN& w) { w.setColorMode(eColorMono); }, {"", "", kfaPut(1, 1), "", kfdPut(32, 1)}},
      {"setFlipMode", [](HVSCMOSWIN& w) { w.setFlipMode(eFlipVertical, 1); },
       {"", join({sensorWrite(0x304F, 1), sensorWrite(0x3081, 0xFE), sensorWrite(0x3083, 0xFE)}), kfaPut(4, 1),
        kfdPut(3, 1), kfdPut(3, 1)}},
      {"getDefaultSharpness", range(&HVSCMOSWIN::getDefaultSharpness), {"", "", "", "VPA.GetRange(4)", kfdRange(22)}},
      {"setSharpness", [](HVSCMOSWIN& w) { w.setSharpness(3); },
       {"", "", kfaPut(65, 3), "VPA.Set(4,3,2)", kfdPut(22, 3)}},
      {"getDefaultDenoise", range(&HVSCMOSWIN::getDefaultDenoise), {"", "", "", kfdRange(5), kfdRange(5)}},
      {"setDenoise", [](HVSCMOSWIN& w) { w.setDenoise(3); }, {"", "", kfaPut(73, 3), kfdPut(5, 3), kfdPut(5, 3)}},
  };
}

}  // namespace

// Every pair gets a new rig, because a camera keeps ranges it has read and the fakes keep written
// values; sharing one would make the expected calls depend on the order of the rows.
TEST(WinUvcControls, EveryOperationTakesItsFamilysRoute) {
  for (const Row& row : routingTable())
    for (int column = 0; column < 5; ++column) {
      Rig rig(column);
      row.run(rig.camera);
      // EXPECT and not ASSERT, so one run lists every route that differs.
      EXPECT_EQ(rig.log.joined(), row.calls[column]) << row.operation << " on " << kFamilyNames[column];
    }
}

// Rigs built later in this test take over the pause log, so each one is finished with before the
// next is built.
TEST(WinUvcControls, TheRoutesAnswerInTheInterfacesUnits) {
  Rig f3(0);
  f3.cc.table.values[4] = -6;  // log2 seconds
  // 2 to the power -6 is 1/64 second, or 15625 microseconds.
  EXPECT_EQ(f3.camera.getExposureTime(), 15625);
  f3.cc.table.ranges[4] = {-13, 0, 1, -6, 3};
  int64_t lo = 0, hi = 0, def = 0;
  f3.camera.getDefaultExposureTime(&lo, &hi, &def);
  // 1000000 / 8192 is 122.07, and the fraction is dropped.
  EXPECT_EQ(lo, 122);
  EXPECT_EQ(hi, 1000000);
  EXPECT_EQ(def, 15625);
  // Empties the log so that the second call for the same range can be seen to reach no device.
  f3.log.clear();
  f3.camera.getDefaultExposureTime(&lo, &hi, &def);
  EXPECT_EQ(f3.log.joined(), "") << "the range is read from the device once";
  f3.vpa.table.values[13] = 2;
  // Family 3's device value is one above the interface's: 2 is read as 1, and setting 50 Hz sends
  // 1 in the routing table.
  EXPECT_EQ(f3.camera.getPowerFrequency(), 1);  // 60 Hz
  // Until a range is entered, the fake refuses GetRange for property 9.
  f3.vpa.table.ranges[9] = {0, 100, 1, 10, 2};
  EXPECT_TRUE(f3.camera.isGainSupported());

  Rig f4(2);
  struct Fixed {
    void (HVSCMOSWIN::*range)(int64_t*, int64_t*, int64_t*);
    int64_t min, max, def;
  };
  // Nothing was entered in this rig's tables for these properties, so the numbers can come only
  // from the camera code itself.
  for (const Fixed& r : {Fixed{&HVSCMOSWIN::getDefaultExposureTime, 1, 999, 16}, Fixed{&HVSCMOSWIN::getDefaultGain, 0, 63, 0},
                         Fixed{&HVSCMOSWIN::getDefaultWBRed, 0, 63, 18}, Fixed{&HVSCMOSWIN::getDefaultWBBlue, 0, 63, 20},
                         Fixed{&HVSCMOSWIN::getDefaultSaturation, 0, 15, 8}, Fixed{&HVSCMOSWIN::getDefaultContrast, 0, 15, 8},
                         Fixed{&HVSCMOSWIN::getDefaultGamma, 0, 63, 32}, Fixed{&HVSCMOSWIN::getDefaultSharpness, 0, 7, 3},
                         Fixed{&HVSCMOSWIN::getDefaultDenoise, 0, 7, 5}, Fixed{&HVSCMOSWIN::getDefaultTarget, 0, 19, 9}}) {
    (f4.camera.*r.range)(&lo, &hi, &def);
    EXPECT_EQ(lo, r.min);
    EXPECT_EQ(hi, r.max);
    EXPECT_EQ(def, r.def);
  }
  EXPECT_EQ(f4.log.joined(), "") << "family 4's ranges are fixed";

  Rig f5(3);
  // Both values come from the 0x1234 that Rig stores in property 6: low byte red, high byte blue.
  EXPECT_EQ(f5.camera.getWBRed(), 0x34);
  EXPECT_EQ(f5.camera.getWBBlue(), 0x12);
  // The limits are packed like the value. Blue takes the high byte of each: 0x0102 gives 1, 0xF0E0
  // gives 0xF0 and 0x8040 gives 0x80.
  f5.cc.table.ranges[6] = {0x0102, 0xF0E0, 1, 0x8040, 0};
  f5.camera.getDefaultWBBlue(&lo, &hi, &def);
  EXPECT_EQ(lo, 0x01);
  EXPECT_EQ(hi, 0xF0);
  EXPECT_EQ(def, 0x80);

  Rig f6(4);
  // The tunnel's answer is read from camera control property 3 whichever channel was selected.
  // Unlike family 3's, it is passed on without a shift, so 7 stays 7.
  f6.cc.table.values[3] = 7;  // zoom, as the firmware answers for channel 27
  EXPECT_EQ(f6.camera.getPowerFrequency(), 7);
}

// If the value step ran after a failed selection, the value would go to whichever channel was
// selected before.
TEST(WinUvcControls, ATunnelsValueStepRunsOnlyAfterItsSelectorStepSucceeded) {
  Rig f5(3);
  f5.cc.table.failing.insert(2);  // roll
  f5.camera.setDenoise(3);
  // The refused selector is logged, but neither the second pause nor the value write follows it.
  EXPECT_EQ(f5.log.joined(), "sleep(2) CC.Set(2,5,2)");
  Rig f4(2);
  f4.vpa.table.failing.insert(5);  // gamma
  f4.camera.setSharpness(3);
  // 65 is the sharpness selector; the write to property 2 that would carry the 3 is absent.
  EXPECT_EQ(f4.log.joined(), "VPA.Set(5,65,0)");
  // The support probes read: nothing is switched on to find out.
  EXPECT_FALSE(f4.camera.isAutoExposureSupport());
}

TEST(WinUvcExtensionUnit, RequestsAreKspNodesOfTheUnitsPropertySetAndNode) {
  Rig xu(1);
  HVSCMOSXUWIN* unit = xu.camera.extensionUnit();
  ASSERT_NE(unit, nullptr);
  // The node numbers come from the topology that Rig sets up, with unit nodes at 0 and 2.
  EXPECT_EQ(unit->node1(), 0u);
  EXPECT_EQ(unit->node2(), 2u);
  const uint8_t target[2] = {0x32, 0x00};
  // Unit, control, length, data: two bytes for control 7 of unit 1.
  unit->set_ctrl(1, 7, 2, target);
  uint8_t back[1] = {};
  ULONG got = 0;
  unit->get_ctrl(2, 3, 1, back, &got);
  // Rig does not empty the request list, so a count of two also shows that binding and setGeometry
  // sent nothing.
  ASSERT_EQ(xu.ks.requests.size(), 2u);
  // 24 bytes of KSPROPERTY plus four each for NodeId and Reserved. Checked before the casts below,
  // which read that many bytes.
  for (const auto& r : xu.ks.requests) ASSERT_EQ(r.size(), 32u);
  const auto* set = reinterpret_cast<const KSP_NODE*>(xu.ks.requests[0].data());
  EXPECT_TRUE(IsEqualGUID(set->Property.Set, kXuUnit1));
  EXPECT_EQ(set->Property.Id, 7u);
  // KSPROPERTY_TYPE_TOPOLOGY combined with KSPROPERTY_TYPE_SET; the read further down has the GET
  // bit, 1, instead.
  EXPECT_EQ(set->Property.Flags, 0x10000002u);
  EXPECT_EQ(set->NodeId, 0u);
  EXPECT_EQ(set->Reserved, 0u);
  const auto* get = reinterpret_cast<const KSP_NODE*>(xu.ks.requests[1].data());
  EXPECT_TRUE(IsEqualGUID(get->Property.Set, kXuUnit2));
  EXPECT_EQ(get->Property.Flags, 0x10000001u);
  EXPECT_EQ(get->NodeId, 2u);
  // A register read that comes back short is refused.
  xu.ks.shortAnswers.insert({2, 5});
  uint16_t v = 0;
  EXPECT_EQ(unit->readSensorReg(0x3012, &v), E_INVALIDARG);
}

// The four edges arrive one at a time through put, and a request after each would show the device
// half-changed regions.
TEST(WinUvcExtensionUnit, TheRegionGoesOutOnItsLastCornerScaledToTheFullSize) {
  Rig xu(1);
  HVSCMOSXUWIN* unit = xu.camera.extensionUnit();
  // Current frame 640 x 360, full size 1280 x 720, then the region's left, top, right and bottom
  // edges in current-frame units. Both scale factors are 2.
  unit->setGeometry(640, 360, 1280, 720, 256, 144, 384, 216);
  unit->put(9, 100);
  unit->put(10, 50);
  unit->put(11, 700);  // beyond the frame: ignored
  EXPECT_EQ(xu.log.joined(), "");
  unit->put(12, 150);
  // Left 200, top 100, width 568, height 200, low byte first. The width is (384 - 100) * 2, since
  // the refused 700 left the right edge at 384; the height is (150 - 50) * 2.
  EXPECT_EQ(xu.log.joined(), "KS.Set(u1,c8,n0,c8 00 64 00 38 02 c8 00)");
  int64_t right = 0;
  unit->get(11, &right);
  // In units of the 640-wide frame: the region sent ends at 200 + 568 = 768 in full size, half of
  // which is 384.
  EXPECT_EQ(right, 384);
  // Before the first resolution change nothing is scaled, nothing sent.
  Rig fresh(1);
  // Replaces the geometry that Rig has already set. With every size zero there is no ratio to
  // scale by, so even the last edge must send nothing.
  fresh.camera.extensionUnit()->setGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  fresh.camera.extensionUnit()->put(12, 0);
  EXPECT_EQ(fresh.log.joined(), "");
  int64_t lo = 0, hi = 0, def = 0;
  unit->range(8, &lo, &hi, &def);
  EXPECT_EQ(lo, 16);
  EXPECT_EQ(hi, 208);
  EXPECT_EQ(def, 48);
}

namespace {
// What the callback saw: the number of calls, the address of the last buffer and a copy of its
// bytes. The address serves for comparison only and is not read later.
struct Delivery {
  int count = 0;
  void* data = nullptr;
  std::vector<uint8_t> bytes;
};
// Copies the pixels during the call, so the test does not rely on the buffer afterwards. Rows are
// padded to a multiple of 4 bytes: width 3 gives 9, padded to 12, and two rows make 24.
void record(void* user, int w, int h, void* data) {
  auto* d = static_cast<Delivery*>(user);
  ++d->count;
  d->data = data;
  d->bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + ((w * 3 + 3) & ~3) * h);
}
// Decodes a made-up format: 0xFF marks a valid picture and the second byte fills the whole frame.
// The fill size is fixed at 24 bytes, so it fits only the 3 x 2 format used below.
int decodeFirstByte(void*, const void* data, int, void* out) {
  const auto* in = static_cast<const uint8_t*>(data);
  if (in[0] != 0xFF) return -1;  // "not a JPEG"
  std::memset(out, in[1], 12 * 2);
  return 0;
}
}  // namespace

TEST(WinUvcSampleGrabber, SamplesAreCopiedWithinTheirLengthAndTheFramesAndDroppedOtherwise) {
  // RGB24 3 x 2: rows of 12 bytes (9 padded to 4).
  Delivery d;
  CSampleGrabberCB rgb;
  rgb.callback = record;
  rgb.user = &d;
  // Uncompressed samples need no decoder, so its functions are left empty.
  rgb.prepare(3, 2, {});
  std::vector<BYTE> sample(40, 7);
  // 23 bytes against the 24 of a full frame: the sample is dropped whole, not delivered in part.
  rgb.BufferCB(0, sample.data(), 23);  // one byte short of the frame
  EXPECT_EQ(d.count, 0);
  rgb.BufferCB(0, sample.data(), 40);  // longer than the frame: the frame's bytes only
  ASSERT_EQ(d.count, 1);
  // 24 bytes and not 40, so the sample's surplus never reaches the application.
  EXPECT_EQ(d.bytes, std::vector<uint8_t>(24, 7));
  EXPECT_NE(d.data, sample.data()) << "the application gets a copy, not the sample's buffer";
  EXPECT_EQ(rgb.dropped(), 1u);
  EXPECT_EQ(rgb.delivered(), 1u);

  Delivery m;
  CSampleGrabberCB mjpeg;
  mjpeg.mjpeg = true;
  mjpeg.callback = record;
  mjpeg.user = &m;
  int opened = 0;
  // Static, so that the opening lambda can use it without a capture.
  static int* openedSize;
  openedSize = &opened;
  // The opener stores 3 * 2 = 6 and then returns the address of that integer as the decoder's
  // handle.
  mjpeg.prepare(3, 2, {[](int w, int h) -> void* { return *openedSize = w * h, openedSize; }, decodeFirstByte,
                       [](void*) {}});
  EXPECT_EQ(opened, 6) << "the decoder is opened for the format's size";
  std::vector<BYTE> jpeg = {0xFF, 0x42, 0, 0};
  // Four bytes are enough here: a compressed sample may be shorter than the frame, unlike an RGB
  // one.
  mjpeg.BufferCB(0, jpeg.data(), 4);
  ASSERT_EQ(m.count, 1);
  EXPECT_EQ(m.bytes, std::vector<uint8_t>(24, 0x42));
  jpeg[0] = 0;
  mjpeg.BufferCB(0, jpeg.data(), 4);  // undecodable
  // It starts with 0xFF, so the decoder above would accept it; the length alone, 25 against 24,
  // has to rule it out.
  std::vector<BYTE> huge(25, 0xFF);
  mjpeg.BufferCB(0, huge.data(), 25);  // larger than the frame it would decode to
  EXPECT_EQ(m.count, 1);
  // One for the sample that failed to decode and one for the oversized one; the callback count
  // stays at 1.
  EXPECT_EQ(mjpeg.dropped(), 2u);
}
