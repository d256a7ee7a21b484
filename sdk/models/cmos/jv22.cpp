/*
 * Starts and controls the Jv22 camera, sends its sensor and FPGA their settings and reads its
 * frames. OpenDevice waits for the FPGA; StartSensor then waits for the chip id, notes the
 * revision and calls ProgramSensor, which writes clocks, window and a first short exposure. Window
 * and speed changes both lead to WriteSensorTiming, which sets the line length that WriteExpoLines
 * counts in. The line lengths and the image height are shared state under timingLock_, so a speed
 * change and an exposure cannot mix their writes. A resolution change resets the sensor and runs
 * ProgramSensor again.
 */
#include "models/cmos/jv22.h"

#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "models/cmos/sensor18m.h"

namespace brivo {

using namespace jv22;
namespace s18 = sensor18m;

namespace {

// The first failure of a run of requests.
struct FirstError {
  HRESULT hr = S_OK;
  HRESULT operator()(HRESULT r) {
    // Once hr holds a failure, later ones no longer replace it. The result is handed back
    // unchanged, so a caller can also act on each single request.
    if (hr >= 0 && r < 0) hr = r;
    return r;
  }
};

}  // namespace

CJv22::CJv22(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv22);
}

uint8_t CJv22::Resolution() const {
  // Read once, so the value tested is the value returned. An index above 2 becomes 0, which keeps
  // the lookups in the three-entry tables within bounds.
  const uint8_t r = CurrentResolution();
  return r < 3 ? r : 0;
}

uint32_t CJv22::TimingLine() const {
  // timingLine_ is the line length of the speed level, writtenLine_ the one last sent, which a
  // long exposure may have changed. Both are written under this lock.
  std::lock_guard<std::mutex> l(timingLock_);
  return timingLine_;
}
uint32_t CJv22::WrittenLine() const {
  std::lock_guard<std::mutex> l(timingLock_);
  return writtenLine_;
}
uint16_t CJv22::ImageHeight() const {
  std::lock_guard<std::mutex> l(timingLock_);
  return imageHeight_;
}

HRESULT CJv22::OpenDevice() {
  // E_UNEXPECTED marks a device not opened yet. Any other value is the result of an earlier
  // attempt and is returned as it is, so a timed-out wait is not repeated.
  if (hrUsb != E_UNEXPECTED) return hrUsb;
  HRESULT hr = CUsb3Cmos::OpenDevice();
  if (hr < 0) return hr;
  bSystemInit(3);
  SleepMs(30);
  const uint32_t start = MonotonicMs();
  for (;;) {
    SleepMs(kReadyPollMs);
    int16_t word = 0;
    // The cast is needed because the register arrives signed: a word with its top bit set would
    // otherwise compare as a negative number.
    if (ReadFpgaReg(kFpgaReady, &word) == S_OK && static_cast<uint16_t>(word) == kReadyWord) break;
    // Checked after the read, so the FPGA is asked at least once. The unsigned difference stays
    // right when the millisecond counter wraps round.
    if (MonotonicMs() - start > static_cast<uint32_t>(kReadyWaitMs)) {
      BRIVO_ERROR("%s: fpga not ready", "PLHlperOpenDevice");
      return hrUsb = E_GEN_FAILURE;
    }
  }
  featureLevel = ReadDeviceStatus();
  return hrUsb = S_OK;
}

HRESULT CJv22::InitSensor() {
  // Register and value in pairs; the count passed on is in words, not pairs. The first clock value
  // is 24 on USB2 and 6 otherwise, and the last pair is a pause entry, not a register.
  const uint16_t table[] = {
      s18::kStream, 0,   s18::kHold, 0x0100, 0x0304,     static_cast<uint16_t>(IsUsb2Link(this) ? 24 : 6),
      0x0306,       100, 0x0302,     1,      0x0300,     6,
      0x030A,       1,   0x0308,     12,     s18::kHold, 0,
      kTablePause,  30};
  return WriteSensorTable(table, static_cast<uint32_t>(std::size(table)));
}

HRESULT CJv22::WriteReadMode(uint8_t index) {
  return bWriteSensor(s18::kReadMode, index < 3 ? kReadMode[index][Skip()] : kReadModeOther);
}

HRESULT CJv22::SetupResolution() {
  const uint8_t index = CurrentResolution();
  // An index outside the table has no size to program, so only its read mode is written and the
  // window stays as it is.
  if (index >= 3) return WriteReadMode(index);
  FirstError e;
  e(bWriteFPGAV2(kFpgaResolution, index));
  e(WriteSensorWindow(kResolutions[index].width, kResolutions[index].height, 0, 0));
  e(WriteReadMode(index));
  return e.hr;
}

// Takes the window in image pixels; the factor of the resolution converts it to sensor columns and
// rows. A 360 x 320 window makes the sensor send 364 x 328, while the FPGA gets 360 / 4 = 90 and
// 320. A failed write does not stop the rest; the first failure is returned.
HRESULT CJv22::WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  const WindowScale& s = kWindowScale[Resolution()];
  FirstError e;
  {
    // Held for this assignment only: SetSpeed below leads to WriteSensorTiming, which locks the
    // same mutex, and a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> l(timingLock_);
    imageHeight_ = static_cast<uint16_t>(h);
  }
  auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
  e(bWriteSensor(s18::kHold, 0x0100));
  e(bWriteSensor(s18::kColumnStart, u16(s.factor * x)));
  e(bWriteSensor(s18::kColumnEnd, u16(s.factor * (x + w) + s.extraColumns)));
  e(bWriteSensor(s18::kRowStart, u16(s.factor * y)));
  e(bWriteSensor(s18::kRowEnd, u16(s.factor * (y + h) + s.extraRows)));
  e(bWriteSensor(s18::kHold, 0));
  e(bWriteSensor(s18::kOutputWidth, u16(w + 4)));
  e(bWriteSensor(s18::kOutputHeight, u16(h + 8)));
  e(bWriteFPGAV2(kFpgaWidth, u16(w / 4)));
  e(bWriteFPGAV2(kFpgaHeight, u16(h)));
  e(bWriteFPGAV2(kFpgaWindowA, 0));
  e(bWriteFPGAV2(kFpgaWindowB, 2));
  SetSpeed(Speed(), true);
  return e.hr;
}

HRESULT CJv22::WriteSensorRoi(const RoiRect& r) {
  const uint8_t index = Resolution();
  // An empty or inverted rectangle stands for the whole image.
  if (r.right <= r.left || r.bottom <= r.top)
    return WriteSensorWindow(kResolutions[index].width, kResolutions[index].height, 0, 0);
  // The sensor reads its columns mirrored: the offset counts from the right edge.
  const int32_t fromRight = std::max(0, static_cast<int32_t>(kResolutions[index].width) - r.right);
  return WriteSensorWindow(static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top),
                           static_cast<uint32_t>(fromRight), static_cast<uint32_t>(std::max(0, r.top)));
}

RoiRect CJv22::AlignRoi(const RoiRect& r) {
  const Size full = kResolutions[Resolution()];
  const int32_t fw = full.width, fh = full.height;
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return RoiRect{0, 0, fw, fh};
  // Rounds outwards, so the requested area stays covered: left 13 becomes 12, right 101 becomes
  // 104, top 7 becomes 6, bottom 21 becomes 22. Widths are then multiples of 4, and the w / 4 sent
  // to the FPGA loses nothing.
  RoiRect a{r.left & ~3, r.top & ~1, (r.right + 3) & ~3, (r.bottom + 1) & ~1};
  // Empty and inverted rectangles are not enlarged; WriteSensorRoi turns them into the full
  // window.
  if (a.right > a.left && a.bottom > a.top) {
    constexpr int32_t kMinWidth = 360, kMinHeight = 320;
    if (a.right - a.left < kMinWidth) {
      // Grows towards the side with more room. In a width of 2000, 100 to 200 becomes 100 to 460,
      // and 1700 to 1800 becomes 1440 to 1800. Both minimums keep the alignment.
      if (a.left < fw - a.right)
        a.right = a.left + kMinWidth;
      else
        a.left = a.right - kMinWidth;
    }
    if (a.bottom - a.top < kMinHeight) {
      if (a.top < fh - a.bottom)
        a.bottom = a.top + kMinHeight;
      else
        a.top = a.bottom - kMinHeight;
    }
  }
  return a;
}

HRESULT CJv22::WriteSensorTiming(uint16_t level) {
  const uint32_t line = LineLength(IsUsb2Link(this), revision_.load(), High(), level, CurrentResolution());
  // Held over the writes and the assignment, so an exposure on another thread can neither write
  // inside the hold group nor count with a line length the sensor does not have yet.
  std::lock_guard<std::mutex> l(timingLock_);
  FirstError e;
  e(bWriteSensor(s18::kHold, 0x0100));
  e(bWriteSensor(s18::kLineLength, static_cast<uint16_t>(line)));
  e(bWriteSensor(s18::kHold, 0));
  timingLine_ = writtenLine_ = line;
  return e.hr;
}

HRESULT CJv22::WriteExpoLines(uint32_t microseconds) {
  std::lock_guard<std::mutex> l(timingLock_);
  FirstError e;
  e(bWriteSensor(s18::kFrameLength, static_cast<uint16_t>(imageHeight_ + 100)));
  // Starts from the line of the speed level, not from the last one written, so a line lengthened
  // for one exposure does not carry over to the next.
  const ExposureLines x = Exposure(microseconds, LineClock(IsUsb2Link(this), revision_.load()), timingLine_);
  if (x.line != writtenLine_) {
    e(bWriteSensor(s18::kLineLengthAlt, static_cast<uint16_t>(x.line)));
    writtenLine_ = x.line;
  }
  e(bWriteSensor(s18::kIntegration, static_cast<uint16_t>(x.lines)));
  return e.hr;
}

HRESULT CJv22::ProgramSensor(bool stopOnError) {
  FirstError e;
  // Each result is recorded in either mode. With stopOnError false this always yields false, so
  // every step runs and the first failure is still returned at the end.
  auto failed = [&](HRESULT r) { return e(r) < 0 && stopOnError; };
  if (failed(InitSensor())) return e.hr;
  if (failed(bWriteFPGAV2(kFpgaBitDepth, High() ? 1 : 0))) return e.hr;
  if (failed(WriteSensorTable(s18::kStartTable, s18::kStartTableWords))) return e.hr;
  if (failed(SetupResolution())) return e.hr;
  if (failed(bWriteSensor(s18::kControl, 0x0010))) return e.hr;
  if (failed(bWriteSensor(s18::kDataPedestal, 0))) return e.hr;
  // Comes after SetupResolution, which stores the image height and line length it needs. Its
  // result is not recorded, so a failure here does not fail the start.
  WriteExpoLines(1000);
  SleepMs(10);
  e(bWriteSensor(s18::kControl, 0x001E));
  return e.hr;
}

HRESULT CJv22::StartSensor() {
  const uint32_t start = MonotonicMs();
  for (;;) {
    SleepMs(kChipPollMs);
    uint16_t id = 0;
    // A failed read is treated like a wrong id: both are tried again until the wait is over.
    if (ReadSensor(s18::kChipIdRegister, &id) >= 0 && id == s18::kChipId) break;
    if (MonotonicMs() - start > static_cast<uint32_t>(kChipWaitMs)) return E_GEN_FAILURE;
  }
  uint16_t rev = 0;
  // Has to precede ProgramSensor, because line length and line clock depend on the revision. If
  // the read fails, the previous value stays.
  if (ReadSensor(s18::kRevisionRegister, &rev) >= 0) revision_ = (rev & s18::kRevisionBit) != 0;
  HRESULT hr = ProgramSensor(true);
  if (hr < 0) return hr;
  SleepMs(300);
  // Adds to the 300 ms above, 800 ms in all on USB2.
  if (IsUsb2Link(this)) SleepMs(500);
  if ((hr = IspEn()) < 0) return hr;
  if ((hr = IspEnGamma()) < 0) return hr;
  if ((hr = IspSetBayer(4)) < 0) return hr;
  return IspSetDebayer(4);
}

HRESULT CJv22::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  return StartSensor();
}

void CJv22::StopCamera() {
  bWriteSensor(s18::kStream, 0);
  SleepMs(20);
  bSystemInit(0);
  SleepMs(10);
}

void CJv22::SetResolution(uint8_t index, bool) {
  if (index == CurrentResolution() || index >= 3) return;
  // Stored before the sensor is programmed, since ProgramSensor takes the index from
  // CurrentResolution and not from an argument.
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  bWriteSensor(s18::kSoftReset, 0x0100);
  SleepMs(30);
  ProgramSensor(false);  // a still switch goes on past a failed write
  if (Helper()) {
    Helper()->ForceExpoProcTime();
    Helper()->ReapplyExpoAGain();
  }
  SleepMs(200);
}

void CJv22::OnEvent(uint32_t code) {
  // The restart exposed 1000 us: the camera's own settings come back.
  RestartOnEvent(
      code, true, [this] { return StartSensor(); }, [this] { SetSpeed(Speed(), true); });
}

void CJv22::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { WriteSensorTiming(l); });
}

void CJv22::SetMode(uint8_t skip) {
  if (!Helper()) return;
  // Compared as on or off: going from 1 to 2 is no change and writes nothing.
  if ((skip != 0) == (Helper()->SamplingMode() != 0)) return;
  Helper()->StoreSamplingMode(skip);
  const uint8_t index = CurrentResolution();
  // The new mode is already stored at this point, so at index 0 or on a closed device it waits for
  // the next WriteReadMode.
  if (index == 0 || !IsOpen()) return;
  Helper()->SelectFaultPointsForSize();
  if (index < 3) bWriteFPGAV2(kFpgaResolution, index);
  WriteReadMode(index);
}

void CJv22::SetBitDepth(bool high) {
  bWriteFPGAV2(kFpgaBitDepth, high ? 1 : 0);
  SetSpeed(Speed(), true);  // the line length follows the bit depth
}

HRESULT CJv22::SetExpoAGain(uint16_t percent) { return s18::WriteGain(this, percent, CurrentResolution() != 0); }

HRESULT CJv22::GetTemperature(int16_t* tenths) { return s18::ReadTemperature(this, tenths); }

HRESULT CJv22::GetFpgaVersion(uint16_t* version) {
  // The output is written only after a successful read; on failure the caller's value stays.
  if (!version) return E_POINTER;
  int16_t v = 0;
  const HRESULT hr = ReadFpgaReg(kFpgaVersion, &v);
  if (hr == S_OK) *version = static_cast<uint16_t>(v);
  return hr;
}

int32_t CJv22::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                         const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry, bool wide) {
  // Counted in 64 bits: 65536 x 65536 pixels would wrap to 0 in 32.
  uint64_t pixels = static_cast<uint64_t>(width) * height;
  // A region that is not empty replaces the full size; an empty or inverted one is ignored.
  if (region && region->right > region->left && region->bottom > region->top)
    pixels = static_cast<uint64_t>(region->right - region->left) * static_cast<uint64_t>(region->bottom - region->top);
  // Two bytes per pixel when wide, plus the extra bytes of each frame. A total beyond 32 bits
  // returns 0 without a transfer.
  const uint64_t total = pixels * (wide ? 2 : 1) + kExtraBytes;
  if (total > UINT32_MAX) return 0;
  const uint32_t block = blockLength ? blockLength : kBlock;
  int32_t r = UsbGrabFrame(buffer, running, block, static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
  // Unless singleTry is set, a successful grab is followed by a second one into the same buffer,
  // and the second result is returned. A first result of 0 or below is returned at once.
  if (r > 0 && !singleTry)
    r = UsbGrabFrame(buffer, running, block, static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
  return r;
}

}  // namespace brivo
