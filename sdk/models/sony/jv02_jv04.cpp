/*
 * Drives two cameras that share sensor registers but keep their timing in different places: CJv02
 * writes line length, frame length and shutter to the sensor, while CJv04 sends only the shutter
 * there and the other two to the FPGA. In both, a change of resolution, window or bit depth
 * normally ends in a forced SetSpeed, which updates lineLength through WriteSensorTiming and then
 * has the exposure applied again. That order matters because exposure lines are computed from
 * lineLength. The resolution is stored before the mode registers are written, since the helpers
 * read CurrentResolution().
 */
#include "models/sony/jv02_jv04.h"

#include "base/clock.h"

namespace brivo {

using namespace sony3k;

namespace {

// The code has nine bits, so 0x153 goes out as 0x53 and 1. The returned result is that of the hold
// release; the earlier results are dropped.
HRESULT WriteGain(CSony* dev, uint16_t percent) {
  const uint16_t code = GainCode(percent);
  dev->bWriteSonyI2C(kHold, 1);
  dev->bWriteSonyI2C(0x301F, code & 0xFF);
  dev->bWriteSonyI2C(0x3020, (code >> 8) & 1);
  return dev->bWriteSonyI2C(kHold, 0);
}

// The shutter line to the sensor: bits 0-7, 8-15 and 16.
void WriteShutter(CSony* dev, uint32_t s) {
  // Both callers write kHold 1 before and 0 after, so the sensor does not take a shutter value
  // that is only partly written.
  dev->bWriteSonyI2C(0x3034, s & 0xFF);
  dev->bWriteSonyI2C(0x3035, (s >> 8) & 0xFF);
  dev->bWriteSonyI2C(0x3036, (s >> 16) & 1);
}

}  // namespace

// ---- Jv02 ---------------------------------------------------------------------

CJv02::CJv02(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  // A starting value, replaced when OpenCamera forces SetSpeed.
  lineLength = 3360;
  BRIVO_DEVICE_CLASS(CJv02);
}

// Changes lineLength without storing the level or touching the exposure, so the caller must write
// the exposure again afterwards.
void CJv02::WriteSensorTiming(uint16_t level) {
  lineLength = jv02::LineLength(level, CurrentResolution(), IsUsb2Link(this), HighBitDepth());
  bWriteSonyI2C(kHold, 1);
  bWriteSonyI2C(0x302F, lineLength & 0xFF);
  bWriteSonyI2C(0x3030, (lineLength >> 8) & 0xFF);
  bWriteSonyI2C(kHold, 0);
}

void CJv02::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

// The sensor register follows the argument but the line length follows HighBitDepth(), so the
// stored depth must already agree with the argument.
void CJv02::SetBitDepth(int highBitDepth) {
  bWriteSonyBitdepth(static_cast<uint16_t>(highBitDepth));
  SetSpeed(Speed(), true);
}

// The frame length has 17 bits over three registers, which is why jv02::PlanExposure stops at
// 0x1FFFF. Frame and shutter share one hold because the shutter value is counted against that
// frame.
HRESULT CJv02::WriteExpoLines(uint32_t us) {
  const ShutterPlan p = jv02::PlanExposure(us, lineLength, CurrentResolution());
  bWriteSonyI2C(kHold, 1);
  bWriteSonyI2C(0x302C, p.frameLength & 0xFF);
  bWriteSonyI2C(0x302D, (p.frameLength >> 8) & 0xFF);
  bWriteSonyI2C(0x302E, (p.frameLength >> 16) & 1);
  WriteShutter(this, p.shutter);
  return bWriteSonyI2C(kHold, 0);
}

HRESULT CJv02::SetExpoAGain(uint16_t percent) { return WriteGain(this, percent); }

void CJv02::WriteSonyModeTable() {
  const uint8_t index = CurrentResolution();
  if (index > 1) return;
  bWriteSonyMode(index);
  WriteSonyI2CTable(jv02::kModeTables[index]);
}

void CJv02::WriteReadoutMode() {
  const bool binned = CurrentResolution() == 1;
  bWriteSonyI2C(0x3004, 1);
  bWriteSonyI2C(0x300D, binned ? 0x05 : 0x02);
  bWriteSonyI2C(0x3059, 0x12);
  bWriteSonyI2C(0x300E, binned ? 0x23 : 0x00);
  bWriteSonyI2C(0x300F, 0x02);
  bWriteSonyI2C(0x3010, binned ? 1 : 0);
  bWriteSonyI2C(0x3066, 0x06);
  bWriteSonyI2C(0x3101, binned ? 0x31 : 0x30);
}

HRESULT CJv02::OpenCamera(uint8_t index) {
  if (index > 1) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  VenReq({0, 37, 0, 0}, nullptr, 0);
  SleepMs(30);
  // The sensor reports 7 in register 0x3037 once it is up; bounded.
  const uint32_t start = MonotonicMs();
  for (;;) {
    uint8_t v = 0;
    // A failed read counts as not ready and is tried again. This wait must come before table A,
    // which writes 8 to the same register.
    if (bReadSonyI2C(0x3037, &v) == S_OK && v == 7) break;
    if (MonotonicMs() - start > 2000) return kSensorNotReady;
    SleepMs(30);
  }
  WriteSonyI2CTable(kTableA);
  // Unlike for table A just before it, a failure here ends the start.
  HRESULT hr = WriteSonyI2CTable(kTableB);
  if (hr < 0) return hr;
  bWriteSonyI2C(kHold, 1);
  WriteSonyModeTable();
  bWriteSonyBitdepth(HighBitDepth() ? 1 : 0);
  WriteReadoutMode();
  if ((hr = WriteSonyI2CTable(jv02::kTableC)) < 0) return hr;
  // Forced because the level itself has not changed; an unforced call would return early and leave
  // the constructor's lineLength in use.
  SetSpeed(Speed(), true);
  return WriteSonyI2CTable(jv02::kTableD);
}

// Table A begins by writing 1 to 0x3009; it also rewrites many other registers, so OpenCamera's
// full sequence is needed to run again.
void CJv02::StopCamera() { WriteSonyI2CTable(kTableA); }

// An index above 1 or equal to the current one is ignored without an error. The steps after the
// timing repeat the restart of table D: 0x3000 to 6, a pause, back to 0, a longer pause, then
// 0x3008.
void CJv02::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index > 1) return;
  StoreResolution(index);
  bWriteSonyI2C(kHold, 1);
  WriteSonyModeTable();
  bWriteSonyBitdepth(HighBitDepth() ? 1 : 0);
  WriteReadoutMode();
  WriteSonyI2CTable(jv02::kTableCHoldOff);
  if (still) {
    // Speed 0 timing for the still; the stored speed level stays.
    WriteSensorTiming(0);
    SleepMs(5);
    // Called directly, since SetSpeed would store the level. It uses the speed 0 lineLength just
    // set; the next switch with still false brings back the stored level's timing.
    WriteExpoLines(CurrentExposure());
  } else {
    SetSpeed(Speed(), true);
  }
  bWriteSonyI2C(0x305E, 10);
  bWriteSonyI2C(0x3000, 6);
  SleepMs(3);
  bWriteSonyI2C(0x3000, 0);
  SleepMs(25);
  bWriteSonyI2C(0x3008, 0);
}

// ---- Jv04 ---------------------------------------------------------------------

CJv04::CJv04(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 1008;
  BRIVO_DEVICE_CLASS(CJv04);
}

void CJv04::WriteSensorTiming(uint16_t level) {
  lineLength = jv04::LineLength(level, CurrentResolution(), IsUsb2Link(this), HighBitDepth());
  bWriteFPGAV2(fpga::kLineLength, static_cast<uint16_t>(lineLength));
}

void CJv04::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

void CJv04::SetBitDepth(int) {
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  SetSpeed(Speed(), true);
}

// The shutter goes to the sensor inside a hold and the frame length to the FPGA after it. Write
// failures are not reported: the result is S_OK in every case.
HRESULT CJv04::SetExpoTime(uint32_t us) {
  const ShutterPlan p = jv04::PlanExposure(us, lineLength, CurrentResolution(), fullWindow.height);
  bWriteSonyI2C(kHold, 1);
  WriteShutter(this, p.shutter);
  bWriteSonyI2C(kHold, 0);
  WriteFrameLength(p.frameLength);
  return S_OK;
}

HRESULT CJv04::SetExpoAGain(uint16_t percent) { return WriteGain(this, percent); }

// At full resolution the sensor itself is windowed, with 16 added to width and height. At the
// binned resolution the sensor registers stay as they are and the FPGA alone cuts the window.
// Later writes still run after a failed one.
HRESULT CJv04::WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  FirstFailure hr;
  if (CurrentResolution() == 0) {
    hr(bWriteSonyI2C(0x31A5, 1));
    hr(bWriteSonyI2C(0x31A4, 1));
    hr(bWriteSonyI2C(0x319C, x & 0xFF));
    hr(bWriteSonyI2C(0x319D, (x >> 8) & 0xFF));
    // Two vertical origins: at full height with featureLevel below 50, y = 0 gives 8; otherwise
    // the value counts down from 4088, so y = 512 gives 3576.
    const uint32_t v = featureLevel >= 50 || h != 2048 ? 4088 - y : y + 8;
    hr(bWriteSonyI2C(0x31A0, v & 0xFF));
    hr(bWriteSonyI2C(0x31A1, (v >> 8) & 0xFF));
    hr(bWriteSonyI2C(0x319E, (w + 16) & 0xFF));
    hr(bWriteSonyI2C(0x319F, ((w + 16) >> 8) & 0xFF));
    hr(bWriteSonyI2C(0x31A2, (h + 16) & 0xFF));
    hr(bWriteSonyI2C(0x31A3, ((h + 16) >> 8) & 0xFF));
    hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>(w / 8)));
    hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
    hr(bWriteFPGAV2(fpga::kWindowX, 2));
    hr(bWriteFPGAV2(fpga::kWindowY, 24));
    // Stored before the forced SetSpeed below, because SetExpoTime takes the frame length from
    // fullWindow.height.
    fullWindow = {static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
  } else {
    hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>(w / 8)));
    hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
    // Horizontal offsets are in steps of 8 pixels and start at 1: x = 80 gives 11, and y = 100
    // gives 120.
    hr(bWriteFPGAV2(fpga::kWindowX, static_cast<uint16_t>((x + 8) / 8)));
    hr(bWriteFPGAV2(fpga::kWindowY, static_cast<uint16_t>(y + 20)));
    binnedWindow = {static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
  }
  SetSpeed(Speed(), true);
  return hr.Result();
}

HRESULT CJv04::WriteSensorRoi(const RoiRect& r) {
  const uint8_t index = CurrentResolution() < 2 ? CurrentResolution() : 0;
  RoiRect a = r;
  if (a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0)
    a = {0, 0, kResolutions[index].width, kResolutions[index].height};
  return WriteSensorWindow(static_cast<uint32_t>(a.right - a.left), static_cast<uint32_t>(a.bottom - a.top),
                           static_cast<uint32_t>(a.left), static_cast<uint32_t>(a.top));
}

RoiRect CJv04::AlignRoi(const RoiRect& r) { return AlignSonyRoi(r, jv04::kRoiRule, CurrentResolution() == 0); }

// Opens the full window of the current resolution, so an earlier region of interest is lost. Line
// length and exposure are rewritten on the way.
void CJv04::SetupResolution() {
  const uint8_t index = CurrentResolution();
  if (index > 1) return;
  bWriteFPGAV2(fpga::kMode, index);
  WriteSonyI2CTable(jv04::kReadout[index]);
  WriteSensorWindow(kResolutions[index].width, kResolutions[index].height, 0, 0);
}

void CJv04::WriteIspReadout() {
  const bool binned = CurrentResolution() != 0;
  IspSetBayer(binned ? 2 : 4);
  IspSetDebayer(binned ? 4 : 2);
  // For this version range the values 4 and 2 apply to both resolutions and replace what was just
  // set.
  if (FpgaVersionIn(512, 4095)) {
    IspSetBayer(4);
    IspSetDebayer(2);
  }
}

// Table E begins with kHold 1, so callers must release the hold later. The result covers table E
// alone.
HRESULT CJv04::WriteStartTables() {
  WriteSonyI2CTable(kJv04Init.data(), static_cast<uint32_t>(kJv04Init.size()));
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  return WriteSonyI2CTable(jv04::kTableE);
}

HRESULT CJv04::OpenCamera(uint8_t index) {
  if (index > 1) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  SleepMs(30);
  bWriteSonyI2C(0x3009, 1);
  SleepMs(20);
  const HRESULT hr = WriteStartTables();
  if (hr < 0) return hr;
  SetupResolution();
  // Makes sure the hold that table E set is off before 0x3000 is written.
  bWriteSonyI2C(kHold, 0);
  bWriteSonyI2C(0x3000, 6);
  SleepMs(3);
  bWriteSonyI2C(0x3000, 0);
  SleepMs(25);
  WriteStreamMode(fpga::kStreamRun);
  IspEn();
  IspEnGamma();
  WriteIspReadout();
  if (LongTrailer(Trailer())) bWriteFPGAV2(fpga::kTrailer, 1);
  return S_OK;
}

void CJv04::StopCamera() {
  WriteStreamMode(0);
  bWriteSonyI2C(0x3009, 1);
  SleepMs(20);
}

// The still flag has no effect here. The sequence follows OpenCamera, from 0x3009 and the start
// tables to the 0x3000 restart and the stream.
void CJv04::SetResolution(uint8_t index, bool) {
  if (index == CurrentResolution() || index > 1) return;
  StoreResolution(index);
  WriteIspReadout();
  bWriteSonyI2C(0x3009, 1);
  SleepMs(20);
  WriteStartTables();
  SetupResolution();
  // Gain needs its own call: SetupResolution brings back the exposure through SetSpeed, but not
  // the gain.
  ReapplyGain();
  bWriteSonyI2C(kHold, 0);
  bWriteSonyI2C(0x3000, 6);
  SleepMs(3);
  bWriteSonyI2C(0x3000, 0);
  SleepMs(25);
  WriteStreamMode(fpga::kStreamRun);
}

}  // namespace brivo
