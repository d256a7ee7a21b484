/*
 * Emulates the device side of a camera chip by answering USB requests from a small state machine
 * and turning its state into frames and sensor readouts. Attach routes the emulator's extra
 * requests to Handle, which stores the frame size, the stream flag and the chip registers. The
 * size has to arrive before the stream mode, or streaming does not begin. FrameStart then fixes
 * the transfer plan that BlockPlan hands out, while Readout combines the size with the live sensor
 * registers to describe geometry, exposure and gain. The request handler, frame calls and test
 * queries share this state under one mutex.
 */
#include "testing/chip_2630.h"

#include <algorithm>
#include <string>

namespace brivo::testing {

namespace {

constexpr uint32_t kPage = 16384;

// The registers the hosts write to the sensor with 16-bit register numbers.
const std::vector<uint16_t> kWordMap = {
    0x0100, 0x0104, 0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A, 0x0344, 0x0346, 0x0348, 0x034A,
    0x034C, 0x034E, 0x300A, 0x300C, 0x3012, 0x301A, 0x301D, 0x301E, 0x3040, 0x3056, 0x3058, 0x305A,
    0x305C, 0x3064, 0x316C, 0x3170, 0x3174, 0x31AE, 0x3E40, 0x3E42, 0x3E44, 0x3E46, 0x3ED4, 0x3ED6,
    0x3EDE, 0x3EE0, 0x3EE2, 0x3EEC};

// Both variants start with a black level preset, because Response reads that register even when no
// host has written it. Only the word sensor needs the explicit register map.
LiveCmosSensor SensorOf(const Chip2630Profile& p, uint16_t maxPacket) {
  if (p.sensor == Chip2630Profile::kWords)
    return LiveCmosSensor(CmosSensorModel({{0x301E, kPowerOnBlack12}},
                                          CmosSensorModel::Layout{CmosSensorModel::Layout::kOutput}),
                          maxPacket, kWordMap);
  return LiveCmosSensor(
      CmosSensorModel(CmosSensorModel::Registers{{CmosSensorModel::kBlackTarget, kPowerOnBlackTarget10}}), maxPacket);
}

// clang-format off
constexpr Chip2630Profile kProfiles[] = {
    // code,    sensor,                          identity register and value, block,  mosaic,      sensor array
    {"Jv23V2", Chip2630Profile::kWords,          0x3000, 0x2C01,                262144, Mosaic::kRGGB, 3664, 2748},
    {"Jv24V2", Chip2630Profile::kThreeMegapixel, 0x0000, 0x1604,                524288, Mosaic::kGBRG, 2048, 1536},
    {"Jv25V2", Chip2630Profile::kFiveMegapixel,  0x0000, 0x1801,                524288, Mosaic::kRGGB, 2592, 1944},
};
// clang-format on

}  // namespace

// The result points into the static table, so callers never free it. The null check comes first
// because building a std::string from null is undefined.
const Chip2630Profile* FindChip2630Profile(const char* modelCode) {
  if (!modelCode) return nullptr;
  for (const Chip2630Profile& p : kProfiles)
    if (std::string(p.code) == modelCode) return &p;
  return nullptr;
}

// With 262144-byte blocks, a 640 x 480 frame (307200 bytes) gives 262144, 45056, 0, since 45056
// leaves 12288 over a page. With 524288-byte blocks, 1024 x 768 gives 524288, 262144 and no empty
// transfer, as the rest is exactly 16 pages. A total of 0 gives a single empty transfer;
// blockLength must not be 0.
std::vector<uint32_t> Chip2630Blocks(uint32_t total, uint32_t blockLength) {
  std::vector<uint32_t> plan(total / blockLength, blockLength);
  const uint32_t rest = total % blockLength;
  if (rest) plan.push_back(rest);
  if (rest % kPage != 0 || rest == 0) plan.push_back(0);
  return plan;
}

std::shared_ptr<FamilyDevice> MakeChip2630FamilyDevice(const EmulatedProduct& p) {
  const Chip2630Profile* profile = FindChip2630Profile(p.modelCode);
  return profile ? std::make_shared<Chip2630Device>(p, *profile) : nullptr;
}

Chip2630Device::Chip2630Device(const EmulatedProduct& product, const Chip2630Profile& profile)
    : FamilyDevice(product), profile_(profile), live_(SensorOf(profile, IdentityOf(product).maxPacket)) {}

void Chip2630Device::Attach(CameraEmulator& cam) {
  UsbIdentity id = cam.Identity();
  id.bulkInEndpoint = 0x81;  // the chip streams on endpoint 1
  cam.SetIdentity(id);
  // The handler holds only a weak reference, so the emulator does not keep the device alive; once
  // the device is gone, requests are reported as not handled. The device must already be owned by
  // a shared_ptr when Attach runs, otherwise shared_from_this throws.
  std::weak_ptr<FamilyDevice> self = shared_from_this();
  cam.SetExtraRequestHandler(
      [self](uint8_t req, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length, int* result) {
        auto d = std::static_pointer_cast<Chip2630Device>(self.lock());
        return d && d->Handle(req, in, value, index, data, length, result);
      });
  FamilyDevice::Attach(cam);
}

void Chip2630Device::SetRevision(CameraEmulator& cam, uint16_t bcdDevice) {
  UsbIdentity id = cam.Identity();
  id.bcdDevice = bcdDevice;
  cam.SetIdentity(id);
}

// Returning true means the request was answered here and result holds the byte count; false leaves
// it to the emulator.
bool Chip2630Device::Handle(uint8_t req, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                            int* result) {
  std::lock_guard<std::mutex> l(lock_);
  switch (req) {
    case 1:
      // The emulator keeps its own record of the modes; the chip only follows them.
      modes_.push_back(value);
      // A zero width or height keeps the stream off, and a size sent later does not start it; mode
      // 3 has to be sent again.
      if (value == 3) streaming_ = width_ && height_;
      if (value == 4 || value == 2) streaming_ = false;
      return false;
    case 10:  // the sensor's identity on the CMOS read
      if (!in || length != 3 || index != profile_.identityRegister) return false;
      // The identity goes out high byte first. A silent sensor still completes the read, but with
      // zeros, so the host sees a wrong identity and not a failed request.
      data[0] = silent_ ? 0 : static_cast<uint8_t>(profile_.identityValue >> 8);
      data[1] = silent_ ? 0 : static_cast<uint8_t>(profile_.identityValue);
      data[2] = 8;
      *result = 3;
      return true;
    case 17:
      if (in) return false;
      width_ = value;
      height_ = index;
      *result = 0;
      return true;
    case 23:
      if (in) return false;
      streaming_ = false;
      *result = 0;
      return true;
    case 55:
      if (!in || length < 1) return false;
      data[0] = !streaming_ && !neverStopped_ ? 1 : 0;
      *result = 1;
      return true;
    case 81:
      if (in) return false;
      chip_[index] = value;
      *result = 0;
      return true;
    default:
      return false;
  }
}

FrameGeometry Chip2630Device::FrameStart(const FrameGeometry&) {
  std::lock_guard<std::mutex> l(lock_);
  FrameGeometry g;
  plan_.clear();
  if (!streaming_) return g;
  // The cast makes the product unsigned; two uint16_t values would otherwise multiply as int,
  // which large sizes can overflow.
  g.frameLength = static_cast<uint32_t>(width_) * height_;
  g.blockLength = profile_.blockLength;
  plan_ = Chip2630Blocks(g.frameLength, g.blockLength);
  if (shortFrames_ && shortBy_) {
    --shortFrames_;
    // The last data block splits in two; the page rule then wants the empty end.
    size_t last = plan_.size() - 1;
    while (last > 0 && plan_[last] == 0) --last;
    // The cut is limited to the block's size, so the subtraction cannot wrap and the frame's total
    // stays the same. With a cut of 512, the plan 262144, 45056, 0 becomes 262144, 44544, 512, 0.
    const uint32_t cut = std::min(shortBy_, plan_[last]);
    plan_[last] -= cut;
    plan_.insert(plan_.begin() + static_cast<std::ptrdiff_t>(last) + 1, cut);
    if (plan_.back() != 0) plan_.push_back(0);
  }
  return g;
}

std::vector<uint32_t> Chip2630Device::BlockPlan() {
  std::lock_guard<std::mutex> l(lock_);
  return plan_;
}

SensorReadout Chip2630Device::Readout() const {
  std::lock_guard<std::mutex> l(lock_);
  SensorReadout r;
  r.arrayWidth = std::max<uint32_t>(profile_.arrayWidth, width_);
  r.arrayHeight = std::max<uint32_t>(profile_.arrayHeight, height_);
  r.width = width_;
  r.height = height_;
  // A format of the whole array binned by k reads the whole array; any
  // other format is a window from the array's corner.
  for (uint32_t k = 1; k <= 4; ++k) {
    // The slack of 16 pixels accepts formats trimmed from the exact fraction: 640 x 480 on the
    // 2592 x 1944 array matches k = 4, whose exact size is 648 x 486. The smallest matching k
    // wins.
    const auto near = [](uint32_t a, uint32_t b) { return a > b ? a - b <= 16 : b - a <= 16; };
    if (near(profile_.arrayWidth / k, width_) && near(profile_.arrayHeight / k, height_)) {
      r.stepX = r.stepY = k;
      r.binX = r.binY = k > 1;
      // The array grows if needed so that k times the output size still fits inside it.
      r.arrayWidth = std::max(profile_.arrayWidth, k * width_);
      r.arrayHeight = std::max(profile_.arrayHeight, k * height_);
      break;
    }
  }
  r.mosaic = profile_.mosaic;
  r.bits = 8;
  // Mosaic must be set before this call, because Response uses it to assign gains to sites.
  Response(&r);
  return r;
}

void Chip2630Device::Response(SensorReadout* r) const {
  const auto reg = [&](uint16_t a) { return static_cast<double>(live_.Register(a)); };
  double rows = 0, line = 0, clock = 0;  // line in clocks, clock in MHz
  // The gain registers of green 1, blue, red and green 2.
  uint16_t gainRegister[3] = {0, 0, 0};  // by colour: red, green, blue
  uint16_t secondGreen = 0;
  if (profile_.sensor == Chip2630Profile::kWords) {
    rows = reg(0x3012);
    line = reg(0x300C);
    // vt clock = 24 MHz x M / N / (system divider x pixel divider)
    const double div = std::max(1.0, reg(0x0300) * reg(0x0302));
    clock = 24 * reg(0x0306) / std::max(1.0, reg(0x0304)) / div;
    gainRegister[0] = 0x305A, gainRegister[1] = 0x3056, gainRegister[2] = 0x3058, secondGreen = 0x305C;
  } else {
    rows = reg(CmosSensorModel::kShutterUpper) * 65536 + reg(CmosSensorModel::kShutterLower);
    // The chip is told the line length in sensor clocks.
    const auto chip = [&](uint16_t a) {
      auto it = chip_.find(a);
      return it == chip_.end() ? 0 : it->second;
    };
    // The length has 12 bits: 0x34 in 0x2741 and 0x05 in 0x2742 give 0x534, or 1332 clocks. Until
    // the host writes these registers the line is 0, and so is the exposure.
    line = chip(0x2741) | (chip(0x2742) & 0x0F) << 8;
    if (profile_.sensor == Chip2630Profile::kThreeMegapixel) {
      clock = 48.0 / (1u << (live_.Register(CmosSensorModel::kPixelClock) & 3));
    } else {
      // 24 MHz input; the PLL when selected: f = 24 x M / N / P.
      clock = 24;
      const uint16_t mn = live_.Register(CmosSensorModel::kPllMultiplier);
      // A multiplier of 0 keeps the 24 MHz input, so the clock cannot become 0 here. With 0x1001
      // in the multiplier register and 1 in the output divider, the clock is 24 x 16 / 2 / 2 = 96
      // MHz.
      if ((live_.Register(CmosSensorModel::kPllControl) & 2) && (mn >> 8) > 0)
        clock = 24.0 * (mn >> 8) / ((mn & 0x3F) + 1) / ((live_.Register(CmosSensorModel::kPllOutputDivider) & 0x1F) + 1);
    }
    const uint16_t g = CmosSensorModel::kGreen1Gain;
    gainRegister[0] = g + 2, gainRegister[1] = g, gainRegister[2] = g + 1, secondGreen = g + 3;
  }
  // Clocks divided by MHz give microseconds: 1000 rows of 1332 clocks at 48 MHz last 27750. A
  // clock of 0 yields no exposure instead of a division by zero.
  r->exposureMicros = clock > 0 ? rows * line / clock : 0;
  r->frameMicros = std::max(r->frameMicros, r->exposureMicros);
  bool greenSeen = false;
  // The four sites run row by row through the mosaic cell. The first green met takes the green 1
  // register and the second takes green 2.
  for (uint32_t i = 0; i < 4; ++i) {
    const int c = MosaicColour(r->mosaic, i & 1, i >> 1);
    uint16_t a = gainRegister[c];
    if (c == 1) {
      if (greenSeen) a = secondGreen;
      greenSeen = true;
    }
    const uint16_t code = live_.Register(a);
    r->gain[i] = profile_.sensor == Chip2630Profile::kWords ? CmosWordGain(code) : CmosStepGain(code);
  }
  r->black8 = profile_.sensor == Chip2630Profile::kWords ? Black12To8(live_.Register(0x301E))
                                                          : BlackTarget10To8(live_.Register(CmosSensorModel::kBlackTarget));
}

void Chip2630Device::SetSensorSilent(bool silent) {
  std::lock_guard<std::mutex> l(lock_);
  silent_ = silent;
}
void Chip2630Device::SetStopNeverReported(bool never) {
  std::lock_guard<std::mutex> l(lock_);
  neverStopped_ = never;
}
// A new call replaces whatever count was left. FrameStart uses up one count per streamed frame,
// and a byte count of 0 leaves frames whole.
void Chip2630Device::ShortenLastBlock(uint32_t bytes, uint32_t frames) {
  std::lock_guard<std::mutex> l(lock_);
  shortBy_ = bytes;
  shortFrames_ = frames;
}
bool Chip2630Device::Streaming() const {
  std::lock_guard<std::mutex> l(lock_);
  return streaming_;
}
uint16_t Chip2630Device::Width() const {
  std::lock_guard<std::mutex> l(lock_);
  return width_;
}
uint16_t Chip2630Device::Height() const {
  std::lock_guard<std::mutex> l(lock_);
  return height_;
}
// A register that was never written reads as 0, the same as one written with 0.
uint16_t Chip2630Device::ChipRegister(uint16_t reg) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = chip_.find(reg);
  return it == chip_.end() ? 0 : it->second;
}
// Lists each mode request in order of arrival, repeats included, even those that did not change
// streaming.
std::vector<uint16_t> Chip2630Device::Modes() const {
  std::lock_guard<std::mutex> l(lock_);
  return modes_;
}

}  // namespace brivo::testing
