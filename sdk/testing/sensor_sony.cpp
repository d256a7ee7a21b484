#include "testing/sensor_sony.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace brivo::testing {

namespace {

using Stream = SonyStreamControl;
using Timing = SonyTimingRegisters;

// clang-format off
constexpr SonyProfile kProfiles[] = {
    // code, identity, version, tick MHz, fixed trailer, stream, window unit, mode widths, mode heights, FPGA window,
    // mosaic, high bits, timing, line reg, frame reg, shutter reg, shutter bytes, clock, old clock, new from, ISP, black
    {"Jv01", 0x287A, 0x0210, 0,       4, Stream::kFpgaSwitch,    4, {720},              {540},              true,
     Mosaic::kMono, 12, Timing::kFpga,   0,      0,      0x028D, 3, 74,     74,     0,    false, 8},
    {"Jv02", 0,      0x0101, 0,       4, Stream::kStandbyMaster, 0, {3072, 1536},       {2048, 1024},       false,
     Mosaic::kGRBG, 14, Timing::kSensor, 0x302F, 0x302C, 0x3034, 3, 54.6,   54.6,   0,    false, 0},
    {"Jv03", 0x250A, 0x0210, 90.668,  0, Stream::kFpgaSwitch,    8, {1920},             {1080},             true,
     Mosaic::kGBRG, 10, Timing::kFpga,   0,      0,      0x0220, 3, 37.092, 37.092, 0,    true, 8},
    {"Jv04", 0x230B, 0x0210, 91.638,  0, Stream::kFpgaSwitch,    8, {3072, 1536},       {2048, 1024},       true,
     Mosaic::kGRBG, 12, Timing::kFpga,   0,      0,      0x3034, 3, 30.857, 30.857, 0,    true, 8},
    {"Jv05", 0x334B, 0x0510, 100.802, 0, Stream::kStandbyPair,   4, {3840, 1920},       {2160, 1080},       true,
     Mosaic::kRGGB, 12, Timing::kSensor, 0x3028, 0x3024, 0x3050, 3, 60,     69.518, 1280, true, 8},
    {"Jv06", 0x226A, 0x0210, 84.001,  0, Stream::kFpgaSwitch,    0, {4000, 2048},       {3000, 1080},       true,
     Mosaic::kGRBG, 12, Timing::kFpga,   0,      0,      0x000B, 2, 42,     42,     0,    true, 8},
    {"Jv07", 0x183A, 0x0210, 85.092,  0, Stream::kFpgaSwitch,    0, {5440, 2736, 1824}, {3648, 1824, 1216}, true,
     Mosaic::kGBRG, 12, Timing::kFpga,   0,      0,      0x000B, 2, 48,     48,     0,    true, 8},
};

// The registers of the Jv02 sensor: what its key recovery decodes into.
constexpr uint16_t kJv02Map[] = {
    0x3000, 0x3004, 0x3007, 0x3008, 0x3009, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0x3015, 0x3016, 0x301B, 0x301F,
    0x3020, 0x302C, 0x302D, 0x302E, 0x302F, 0x3030, 0x3034, 0x3035, 0x3036, 0x3037, 0x3038, 0x3039, 0x3059, 0x305B,
    0x305C, 0x305E, 0x3066, 0x30AD, 0x30AF, 0x30B0, 0x30B3, 0x30C4, 0x3101, 0x3103, 0x3104, 0x3107, 0x310C, 0x310F,
    0x311C, 0x311D, 0x311E, 0x311F, 0x3120, 0x3121, 0x3122, 0x3123, 0x3124, 0x3125, 0x312D, 0x312E, 0x312F, 0x3131,
    0x3132, 0x3133, 0x3134, 0x3137, 0x3138, 0x3139, 0x313A, 0x313D, 0x3140, 0x3220, 0x3221, 0x3222, 0x3223, 0x3226,
    0x3227, 0x32A9, 0x32AA, 0x32B3, 0x32B4, 0x32E5, 0x32E6, 0x32E7, 0x32E8, 0x32E9, 0x32EA, 0x32EB, 0x32EC, 0x32EE,
    0x32F2, 0x32F4, 0x32F5, 0x32F6, 0x32F7, 0x32F8, 0x32FC, 0x3310, 0x3338, 0x333D, 0x3362, 0x336B, 0x336E, 0x33B4,
    0x33B5, 0x33B9, 0x33BE, 0x33BF, 0x33C0, 0x33C1, 0x33C2, 0x33C3, 0x33C4, 0x33C5, 0x33D6, 0x33D7, 0x33D8, 0x33D9,
    0x33DA,
};
// clang-format on

// More writes than a session sends before its stream starts; a search that
// finds no single key by then drops its oldest write.
constexpr size_t kMaxWaiting = 64;

constexpr uint16_t kRegBitDepth = 0x0200, kRegStream = 0x0A00, kRegMode = 0x2000, kRegWidth = 0xA200,
                   kRegHeight = 0xA400, kRegLine = 0x8000, kRegFrameHigh = 0x4000, kRegFrameLow = 0x5000,
                   kRegTrailer = 0xEE00, kRegIdentity = 0xFFFF, kRegVersion = 0xFEFF;

bool InJv02Map(uint16_t reg) { return std::binary_search(std::begin(kJv02Map), std::end(kJv02Map), reg); }

}  // namespace

const SonyProfile* FindSonyProfile(const char* modelCode) {
  if (!modelCode) return nullptr;
  for (const SonyProfile& p : kProfiles)
    if (std::string(p.code) == modelCode) return &p;
  return nullptr;
}

std::shared_ptr<FamilyDevice> MakeSonyFamilyDevice(const EmulatedProduct& p) {
  if (std::string(p.family) != "sony") return nullptr;
  const SonyProfile* profile = FindSonyProfile(p.modelCode);
  return profile ? std::make_shared<SonyFamilyDevice>(p, *profile) : nullptr;
}

SonyFamilyDevice::SonyFamilyDevice(const EmulatedProduct& product, const SonyProfile& profile)
    : FamilyDevice(product), profile_(profile), learnKey_(profile.identity == 0) {
  maxPacket_ = IdentityOf(product).maxPacket;
  if (maxPacket_ == 0) maxPacket_ = 512;
  // The ISP's white-balance gains are unity at power-on.
  if (profile_.isp)
    for (uint16_t a : kIspWbGain) fpga_[a] = 256;
}

void SonyFamilyDevice::Attach(CameraEmulator& cam) {
  UsbIdentity id = cam.Identity();
  id.bulkInEndpoint = 0x81;  // the family's frames come on endpoint 1
  cam.SetIdentity(id);
  {
    std::lock_guard<std::mutex> l(lock_);
    cam_ = &cam;
  }
  if (profile_.identity) cam.Fpga().Set(kRegIdentity, profile_.identity);
  cam.Fpga().Set(kRegVersion, profile_.fpgaVersion);
  // The sensor's ready register answers 7 once the sensor is up (the camera
  // without an FPGA identity waits for it).
  cam.SetExtraRequestHandler(
      [](uint8_t req, bool in, uint16_t, uint16_t index, uint8_t* data, uint16_t length, int* result) {
        if (req != 39 || !in || index != 0x3037 || length < 2) return false;
        data[0] = 7;
        data[1] = 8;
        *result = 2;
        return true;
      });
  FamilyDevice::Attach(cam);
}

void SonyFamilyDevice::SetFpgaVersion(CameraEmulator& cam, uint16_t version) {
  cam.Fpga().Set(kRegVersion, version);
  std::lock_guard<std::mutex> l(lock_);
  profile_.fpgaVersion = version;
}

uint16_t SonyFamilyDevice::Fpga(uint16_t a, uint16_t fallback) const {
  auto it = fpga_.find(a);
  return it == fpga_.end() ? fallback : it->second;
}
uint16_t SonyFamilyDevice::Sensor(uint16_t r, uint16_t fallback) const {
  auto it = sensor_.find(r);
  return it == sensor_.end() ? fallback : it->second;
}

void SonyFamilyDevice::Take(bool fpga, uint16_t reg, uint16_t value) {
  if (fpga) {
    fpga_[reg] = value;
    return;
  }
  if (profile_.stream == Stream::kStandbyMaster && reg == 0x3009 && value == 1) sensor_[0x3008] = 1;
  sensor_[reg] = value;
}

void SonyFamilyDevice::OnSensorWrite(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> l(lock_);
  if (!learnKey_) return Take(false, reg, value);
  if (key_) {
    const uint16_t r = static_cast<uint16_t>(reg ^ *key_), v = static_cast<uint16_t>(value ^ *key_);
    if (InJv02Map(r) && v < 0x100) return Take(false, r, v);
    key_.reset();  // another session
  }
  waiting_.push_back({false, reg, value});
  Learn();
}

void SonyFamilyDevice::OnHostSession() {
  std::lock_guard<std::mutex> l(lock_);
  key_.reset();
  waiting_.clear();
}

void SonyFamilyDevice::OnFpgaWrite(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> l(lock_);
  if ((address & 0xFF00) == 0x1000 && !learnKey_) return;  // the SPI route: a sensor write
  if (!learnKey_) return Take(true, address, value);
  if (key_) return Take(true, static_cast<uint16_t>(address ^ *key_), static_cast<uint16_t>(value ^ *key_));
  waiting_.push_back({true, address, value});
  Learn();
}

void SonyFamilyDevice::Learn() {
  while (!waiting_.empty()) {
    const Raw* first = nullptr;
    for (const Raw& w : waiting_)
      if (!w.fpga) {
        first = &w;
        break;
      }
    if (!first) return;  // FPGA writes alone tell nothing yet
    // Sensor values have 8 bits: the key's high byte travels as the value's.
    const uint16_t high = first->value & 0xFF00;
    int found = -1, count = 0;
    for (int low = 0; low < 256 && count < 2; ++low) {
      const uint16_t k = static_cast<uint16_t>(high | low);
      const bool all = std::all_of(waiting_.begin(), waiting_.end(), [k](const Raw& w) {
        const uint16_t r = static_cast<uint16_t>(w.reg ^ k), v = static_cast<uint16_t>(w.value ^ k);
        return w.fpga ? (r == kRegMode || r == kRegBitDepth) && v <= 2 : InJv02Map(r) && v < 0x100;
      });
      if (all) {
        found = k;
        ++count;
      }
    }
    if (count == 1) {
      key_ = static_cast<uint16_t>(found);
      for (const Raw& w : waiting_)
        Take(w.fpga, static_cast<uint16_t>(w.reg ^ *key_), static_cast<uint16_t>(w.value ^ *key_));
      waiting_.clear();
      return;
    }
    if (count > 1 && waiting_.size() <= kMaxWaiting) return;  // more writes will tell
    waiting_.erase(waiting_.begin());
  }
}

bool SonyFamilyDevice::StreamingLocked() const {
  switch (profile_.stream) {
    case Stream::kFpgaSwitch:
      return Fpga(kRegStream) == 0xFFFF;
    case Stream::kStandbyPair:
      return Sensor(0x3000, 1) == 0 && Sensor(0x3002, 1) == 0;
    case Stream::kStandbyMaster:
      return Sensor(0x3008, 1) == 0;
  }
  return false;
}

uint32_t SonyFamilyDevice::WidthLocked() const {
  const uint16_t mode = std::min<uint16_t>(Fpga(kRegMode), 2);
  const uint32_t modeWidth = profile_.modeWidth[mode] ? profile_.modeWidth[mode] : profile_.modeWidth[0];
  if (profile_.windowUnit)
    return static_cast<uint32_t>(Fpga(kRegWidth, static_cast<uint16_t>(modeWidth / profile_.windowUnit))) *
           profile_.windowUnit;
  return modeWidth;
}

uint32_t SonyFamilyDevice::HeightLocked() const {
  const uint16_t mode = std::min<uint16_t>(Fpga(kRegMode), 2);
  const uint16_t modeHeight = profile_.modeHeight[mode] ? profile_.modeHeight[mode] : profile_.modeHeight[0];
  return profile_.fpgaWindow ? Fpga(kRegHeight, modeHeight) : modeHeight;
}

uint32_t SonyFamilyDevice::TrailerLocked() const {
  const uint32_t full = profile_.fixedTrailer ? profile_.fixedTrailer : (Fpga(kRegTrailer) == 1 ? 60 : 52);
  return full > trailerShort_ ? full - trailerShort_ : 0;
}

uint32_t SonyFamilyDevice::SensorValue(uint16_t low, uint8_t bytes) const {
  uint32_t v = 0;
  for (uint8_t i = 0; i < bytes; ++i)
    v |= static_cast<uint32_t>(Sensor(static_cast<uint16_t>(low + i)) & 0xFF) << (8 * i);
  return v;
}

double SonyFamilyDevice::LineMicrosLocked() const {
  const double clock = profile_.fpgaVersion >= profile_.newClockFrom ? profile_.lineClock : profile_.lineClockOld;
  const uint32_t line = profile_.timing == Timing::kFpga ? Fpga(kRegLine) : SensorValue(profile_.lineRegister, 2);
  return clock > 0 ? line / clock : 0;
}

uint32_t SonyFamilyDevice::FrameLinesLocked() const {
  const uint32_t v = profile_.timing == Timing::kFpga
                         ? (static_cast<uint32_t>(Fpga(kRegFrameHigh)) << 16 | Fpga(kRegFrameLow))
                         : SensorValue(profile_.frameRegister, 3);
  return std::max(v, HeightLocked());
}

SensorReadout SonyFamilyDevice::ReadoutLocked() const {
  SensorReadout r;
  // Readout mode m bins (m + 1) x (m + 1) pixels; a binned window a little
  // wider than the array (Jv06, Jv07) reads the array's edge pixels too.
  const uint16_t mode = std::min<uint16_t>(Fpga(kRegMode), 2);
  const uint32_t step = profile_.modeWidth[mode] ? mode + 1u : 1u;
  r.width = WidthLocked();
  r.height = HeightLocked();
  r.stepX = r.stepY = step;
  r.binX = r.binY = step > 1;
  r.arrayWidth = std::max<uint32_t>(profile_.modeWidth[0], r.width * step);
  r.arrayHeight = std::max<uint32_t>(profile_.modeHeight[0], r.height * step);
  r.mosaic = profile_.mosaic;
  r.bits = Fpga(kRegBitDepth) == 1 ? profile_.highBits : 8;
  const double line = LineMicrosLocked();
  const uint32_t frame = FrameLinesLocked();
  const uint32_t shutter = SensorValue(profile_.shutterRegister, profile_.shutterBytes);
  r.exposureMicros = (frame > shutter ? frame - shutter : 1) * line;
  r.frameMicros = frame * line;
  r.black8 = profile_.black8;
  if (profile_.isp) IspColour([this](uint16_t a) { return Fpga(a); }, &r);
  return r;
}

SensorReadout SonyFamilyDevice::Readout() const {
  std::lock_guard<std::mutex> l(lock_);
  return ReadoutLocked();
}

FrameGeometry SonyFamilyDevice::FrameStart(const FrameGeometry&) {
  std::lock_guard<std::mutex> l(lock_);
  if (!StreamingLocked()) {
    RestartPace();  // the sensor starts again with the stream
    return FrameGeometry{0, 0, false};
  }
  const SensorReadout r = ReadoutLocked();
  if (profile_.isp) pairs_ = ReadIspPairs(cam_);
  framePixels_ = r.width * r.height * (r.bits > 8 ? 2 : 1);
  frameTrailer_ = TrailerLocked();
  frameShort_ = trailerShort_ != 0;
  frameStamped_ = profile_.fixedTrailer == 0 && Fpga(kRegTrailer) == 1 && frameTrailer_ >= 12;
  FrameGeometry g;
  g.frameLength = framePixels_ + frameTrailer_;
  g.blockLength = g.frameLength;  // one stream; the host cuts it into its transfers
  g.zeroLengthPacket = g.frameLength != 0 && g.frameLength % maxPacket_ == 0;
  return g;
}

const std::vector<uint8_t>* SonyFamilyDevice::FrameContent(uint32_t frame) {
  SensorReadout r;
  uint32_t pixels, trailer, seq = 0;
  uint64_t ticks = 0;
  bool stamped;
  {
    std::lock_guard<std::mutex> l(lock_);
    r = ReadoutLocked();
    // Frames the free-running sensor finished while the buffer held an unread one are gone.
    const uint32_t lostBefore = LostFrames();
    frameMicros_ = PaceFrame(r.frameMicros);
    sequenceSkip_ += LostFrames() - lostBefore;
    pixels = framePixels_;
    trailer = frameTrailer_;
    stamped = frameStamped_;
    if (frameShort_) shortSequences_.push_back(frame + sequenceSkip_);
    if (stamped) {
      FollowTimingLocked(frame);
      ticks = TicksLocked(frame);
      seq = frame + sequenceSkip_;
    }
  }
  bool keep;
  {
    std::lock_guard<std::mutex> l(lock_);
    keep = staticPattern_ && patternBytes_ == pixels && content_.size() >= pixels;
    patternBytes_ = staticPattern_ ? pixels : 0;
  }
  if (SceneFrames()) {
    FamilyDevice::Sensor().Render(frame, r, &content_);
  } else if (!keep) {
    content_.resize(pixels);
    CameraEmulator::FillFramePattern(frame, 0, content_.data(), pixels);
  }
  content_.resize(pixels + trailer, 0);
  std::fill(content_.begin() + pixels, content_.end(), 0);
  // The ISP's statistics open the trailer: the auto-exposure window's sums of
  // the frame as sent, then the white-balance window's, of what the sensor
  // read before the ISP's gains.
  if (profile_.isp && SceneFrames() && trailer >= 48) {
    IspWindow ae{}, awb{};
    {
      std::lock_guard<std::mutex> l(lock_);
      auto fpga = [this](uint16_t a) { return Fpga(a); };
      ae = IspWindowAt(pairs_, kIspAeWindow, fpga, r);
      awb = IspWindowAt(pairs_, kIspAwbWindow, fpga, r);
    }
    double seen[3], sensed[3];
    FrameMeans(content_, r, ae, seen);
    FamilyDevice::Sensor().SensorMeans(r, awb.left, awb.top, awb.width, awb.height, sensed);
    PutIspSums(seen, r, ae, profile_.highBits, content_.data() + pixels);
    PutIspSums(sensed, r, awb, profile_.highBits, content_.data() + pixels + 24);
  }
  if (stamped) {
    uint8_t* stamp = content_.data() + pixels + trailer - 12;
    for (int i = 0; i < 8; ++i) stamp[i] = static_cast<uint8_t>(ticks >> (8 * i));
    for (int i = 0; i < 4; ++i) stamp[8 + i] = static_cast<uint8_t>(seq >> (8 * i));
  }
  return &content_;
}

double SonyFamilyDevice::FrameMicros() { return frameMicros_; }

void SonyFamilyDevice::SetStaticPattern(bool on) {
  std::lock_guard<std::mutex> l(lock_);
  staticPattern_ = on;
  patternBytes_ = 0;
}

void SonyFamilyDevice::SetTickBase(uint64_t ticks) {
  std::lock_guard<std::mutex> l(lock_);
  tickBase_ = ticks;
  clockFrame_ = 0;
  clockPeriod_ = 0;
}
void SonyFamilyDevice::SkipSequence(uint32_t n) {
  std::lock_guard<std::mutex> l(lock_);
  sequenceSkip_ += n;
}
void SonyFamilyDevice::ShortenTrailer(uint32_t bytes) {
  std::lock_guard<std::mutex> l(lock_);
  trailerShort_ = bytes;
}
std::vector<uint32_t> SonyFamilyDevice::ShortSequences() const {
  std::lock_guard<std::mutex> l(lock_);
  return shortSequences_;
}

uint32_t SonyFamilyDevice::SequenceOf(uint32_t frame) const {
  std::lock_guard<std::mutex> l(lock_);
  return frame + sequenceSkip_;
}
double SonyFamilyDevice::FramePeriodLocked() const {
  const double period = FrameLinesLocked() * LineMicrosLocked();
  return period > 0 ? period : 1000;
}

uint64_t SonyFamilyDevice::TicksOf(uint32_t frame) const {
  std::lock_guard<std::mutex> l(lock_);
  return TicksLocked(frame);
}

uint64_t SonyFamilyDevice::TicksLocked(uint32_t frame) const {
  // A frame period of the programmed timing at the camera's tick rate, from where that timing took over.
  const double sensorFrame = static_cast<double>(frame) + sequenceSkip_;  // lost frames took their time too
  const double frames = std::max(0.0, sensorFrame - clockFrame_);
  return tickBase_ + static_cast<uint64_t>(std::llround(frames * FramePeriodLocked() * profile_.tickMHz));
}

void SonyFamilyDevice::FollowTimingLocked(uint32_t frame) {
  const double period = FramePeriodLocked();
  const double sensorFrame = static_cast<double>(frame) + sequenceSkip_;
  if (clockPeriod_ > 0 && (period != clockPeriod_ || sensorFrame < clockFrame_)) {
    // The frames so far at the old timing (or, for a new stream, one more frame of it) stay counted.
    const double done = sensorFrame < clockFrame_ ? 1 : sensorFrame - clockFrame_;
    tickBase_ += static_cast<uint64_t>(std::llround(done * clockPeriod_ * profile_.tickMHz));
    clockFrame_ = sensorFrame;
  }
  clockPeriod_ = period;
}

bool SonyFamilyDevice::Streaming() const {
  std::lock_guard<std::mutex> l(lock_);
  return StreamingLocked();
}
uint32_t SonyFamilyDevice::Width() const {
  std::lock_guard<std::mutex> l(lock_);
  return WidthLocked();
}
uint32_t SonyFamilyDevice::Height() const {
  std::lock_guard<std::mutex> l(lock_);
  return HeightLocked();
}
uint32_t SonyFamilyDevice::BytesPerSample() const {
  std::lock_guard<std::mutex> l(lock_);
  return Fpga(kRegBitDepth) == 1 ? 2 : 1;
}
uint32_t SonyFamilyDevice::TrailerLength() const {
  std::lock_guard<std::mutex> l(lock_);
  return TrailerLocked();
}
double SonyFamilyDevice::LineMicros() const {
  std::lock_guard<std::mutex> l(lock_);
  return LineMicrosLocked();
}
uint32_t SonyFamilyDevice::FrameLines() const {
  std::lock_guard<std::mutex> l(lock_);
  return FrameLinesLocked();
}
uint16_t SonyFamilyDevice::FpgaRegister(uint16_t a) const {
  std::lock_guard<std::mutex> l(lock_);
  return Fpga(a);
}
uint16_t SonyFamilyDevice::SensorRegister(uint16_t r) const {
  std::lock_guard<std::mutex> l(lock_);
  return Sensor(r);
}

}  // namespace brivo::testing
