#include "testing/sensor_sony.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivo::testing {

namespace {

using Stream = SonyStreamControl;

// clang-format off
constexpr SonyProduct kProducts[] = {
    {"Jv01", {0x116E, 0x116F}, 0x287A, 0x0210, 0,       4, Stream::kFpgaSwitch,    4, {720},              {540},             true},
    {"Jv02", {0x4000, 0x4001}, 0,      0x0101, 0,       4, Stream::kStandbyMaster, 0, {3072, 1536},       {2048, 1024},      false},
    {"Jv03", {0x11C0, 0x11C1}, 0x250A, 0x0210, 90.668,  0, Stream::kFpgaSwitch,    8, {1920},             {1080},            true},
    {"Jv04", {0x111A, 0x111B}, 0x230B, 0x0210, 91.638,  0, Stream::kFpgaSwitch,    8, {3072, 1536},       {2048, 1024},      true},
    {"Jv05", {0x12CB, 0x12CC}, 0x334B, 0x0510, 100.802, 0, Stream::kStandbyPair,   4, {3840, 1920},       {2160, 1080},      true},
    {"Jv06", {0x1134, 0x1135}, 0x226A, 0x0210, 84.001,  0, Stream::kFpgaSwitch,    0, {4000, 2048},       {3000, 1080},      true},
    {"Jv07", {0x1122, 0x1123}, 0x183A, 0x0210, 85.092,  0, Stream::kFpgaSwitch,    0, {5440, 2736, 1824}, {3648, 1824, 1216}, true},
};
// clang-format on

constexpr uint16_t kRegBitDepth = 0x0200, kRegStream = 0x0A00, kRegMode = 0x2000, kRegWidth = 0xA200,
                   kRegHeight = 0xA400, kRegTrailer = 0xEE00, kRegIdentity = 0xFFFF, kRegVersion = 0xFEFF;

}  // namespace

const SonyProduct* FindSonyProduct(uint16_t productId) {
  for (const SonyProduct& p : kProducts)
    if (p.productIds[0] == productId || p.productIds[1] == productId) return &p;
  return nullptr;
}

SonyCameraModel::SonyCameraModel(const SonyProduct& product, uint16_t maxPacket)
    : product_(product), maxPacket_(maxPacket ? maxPacket : 512) {}

std::shared_ptr<SonyCameraModel> SonyCameraModel::Attach(CameraEmulator& cam, uint16_t productId) {
  const SonyProduct* p = FindSonyProduct(productId);
  if (!p) return nullptr;
  auto model = std::make_shared<SonyCameraModel>(*p, cam.Identity().maxPacket);
  if (p->identity) cam.Fpga().Set(kRegIdentity, p->identity);
  cam.Fpga().Set(kRegVersion, p->fpgaVersion);
  // The sensor's ready register answers 7 once the sensor is up (the cameras
  // without an FPGA identity wait for it).
  cam.SetExtraRequestHandler(
      [](uint8_t req, bool in, uint16_t, uint16_t index, uint8_t* data, uint16_t length, int* result) {
        if (req != 39 || !in || index != 0x3037 || length < 2) return false;
        data[0] = 7;
        data[1] = 8;
        *result = 2;
        return true;
      });
  cam.SetSensorObserver(model);
  return model;
}

uint16_t SonyCameraModel::Get(const std::vector<std::pair<uint16_t, uint16_t>>& file, uint16_t reg,
                              uint16_t fallback) const {
  for (const auto& [r, v] : file)
    if (r == reg) return v;
  return fallback;
}

void SonyCameraModel::Put(std::vector<std::pair<uint16_t, uint16_t>>& file, uint16_t reg, uint16_t value) {
  for (auto& [r, v] : file)
    if (r == reg) {
      v = value;
      return;
    }
  file.emplace_back(reg, value);
}

void SonyCameraModel::OnSensorWrite(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> l(lock_);
  if (product_.stream == Stream::kStandbyMaster && reg == 0x3009 && value == 1) Put(sensor_, 0x3008, 1);
  Put(sensor_, reg, value);
}

void SonyCameraModel::OnFpgaWrite(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> l(lock_);
  Put(fpga_, address, value);
}

bool SonyCameraModel::StreamingLocked() const {
  switch (product_.stream) {
    case Stream::kFpgaSwitch:
      return Get(fpga_, kRegStream, 0) == 0xFFFF;
    case Stream::kStandbyPair:
      return Get(sensor_, 0x3000, 1) == 0 && Get(sensor_, 0x3002, 1) == 0;
    case Stream::kStandbyMaster:
      return Get(sensor_, 0x3008, 1) == 0;
  }
  return false;
}

uint32_t SonyCameraModel::WidthLocked() const {
  const uint16_t mode = std::min<uint16_t>(Get(fpga_, kRegMode, 0), 2);
  const uint32_t modeWidth = product_.modeWidth[mode] ? product_.modeWidth[mode] : product_.modeWidth[0];
  if (product_.windowUnit)
    return Get(fpga_, kRegWidth, static_cast<uint16_t>(modeWidth / product_.windowUnit)) * product_.windowUnit;
  return modeWidth;
}

uint32_t SonyCameraModel::HeightLocked() const {
  const uint16_t mode = std::min<uint16_t>(Get(fpga_, kRegMode, 0), 2);
  const uint16_t modeHeight = product_.modeHeight[mode] ? product_.modeHeight[mode] : product_.modeHeight[0];
  if (!product_.fpgaWindow) return modeHeight;
  return Get(fpga_, kRegHeight, modeHeight);
}

uint32_t SonyCameraModel::TrailerLocked() const {
  const uint32_t full = product_.fixedTrailer ? product_.fixedTrailer : (Get(fpga_, kRegTrailer, 0) == 1 ? 60 : 52);
  return full > trailerShort_ ? full - trailerShort_ : 0;
}

uint32_t SonyCameraModel::PixelBytesLocked() const {
  return WidthLocked() * HeightLocked() * (Get(fpga_, kRegBitDepth, 0) == 1 ? 2 : 1);
}

FrameGeometry SonyCameraModel::FrameStart(const FrameGeometry&) {
  std::lock_guard<std::mutex> l(lock_);
  if (!StreamingLocked()) return FrameGeometry{0, 0, false};
  framePixels_ = PixelBytesLocked();
  frameTrailer_ = TrailerLocked();
  frameStamped_ = product_.fixedTrailer == 0 && Get(fpga_, kRegTrailer, 0) == 1 && frameTrailer_ >= 12;
  FrameGeometry g;
  g.frameLength = framePixels_ + frameTrailer_;
  g.blockLength = g.frameLength;  // one stream; the host cuts it into its transfers
  g.zeroLengthPacket = g.frameLength != 0 && g.frameLength % maxPacket_ == 0;
  return g;
}

void SonyCameraModel::FillFrame(uint32_t frame, uint64_t offset, uint8_t* dst, size_t length) {
  uint32_t pixels, trailer;
  bool stamped;
  {
    std::lock_guard<std::mutex> l(lock_);
    pixels = framePixels_;
    trailer = frameTrailer_;
    stamped = frameStamped_;
    if (offset == 0) ++framesSent_;
  }
  const uint64_t end = offset + length;
  if (offset < pixels)
    CameraEmulator::FillFramePattern(frame, offset, dst, static_cast<size_t>(std::min<uint64_t>(end, pixels) - offset));
  if (end <= pixels) return;
  // The trailer: zeros, then on the long form the tick count and sequence number.
  uint8_t t[64] = {};
  if (stamped) {
    const uint64_t ticks = TicksOf(frame);
    const uint32_t seq = SequenceOf(frame);
    uint8_t* stamp = t + trailer - 12;
    for (int i = 0; i < 8; ++i) stamp[i] = static_cast<uint8_t>(ticks >> (8 * i));
    for (int i = 0; i < 4; ++i) stamp[8 + i] = static_cast<uint8_t>(seq >> (8 * i));
  }
  for (uint64_t p = std::max<uint64_t>(offset, pixels); p < end; ++p) {
    const uint64_t i = p - pixels;
    dst[p - offset] = i < trailer && i < sizeof t ? t[i] : 0;
  }
}

void SonyCameraModel::SetTickBase(uint64_t ticks) {
  std::lock_guard<std::mutex> l(lock_);
  tickBase_ = ticks;
}
void SonyCameraModel::SetFramePeriodUs(double us) {
  std::lock_guard<std::mutex> l(lock_);
  periodUs_ = us;
}
void SonyCameraModel::SkipSequence(uint32_t n) {
  std::lock_guard<std::mutex> l(lock_);
  sequenceSkip_ += n;
}
void SonyCameraModel::ShortenTrailer(uint32_t bytes) {
  std::lock_guard<std::mutex> l(lock_);
  trailerShort_ = bytes;
}

uint32_t SonyCameraModel::SequenceOf(uint32_t frame) const {
  std::lock_guard<std::mutex> l(lock_);
  return frame + sequenceSkip_;
}
uint64_t SonyCameraModel::TicksOf(uint32_t frame) const {
  std::lock_guard<std::mutex> l(lock_);
  return tickBase_ + static_cast<uint64_t>(std::llround(frame * periodUs_ * product_.tickMHz));
}

bool SonyCameraModel::Streaming() const {
  std::lock_guard<std::mutex> l(lock_);
  return StreamingLocked();
}
uint32_t SonyCameraModel::Width() const {
  std::lock_guard<std::mutex> l(lock_);
  return WidthLocked();
}
uint32_t SonyCameraModel::Height() const {
  std::lock_guard<std::mutex> l(lock_);
  return HeightLocked();
}
uint32_t SonyCameraModel::BytesPerSample() const {
  std::lock_guard<std::mutex> l(lock_);
  return Get(fpga_, kRegBitDepth, 0) == 1 ? 2 : 1;
}
uint32_t SonyCameraModel::TrailerLength() const {
  std::lock_guard<std::mutex> l(lock_);
  return TrailerLocked();
}
uint32_t SonyCameraModel::FramesSent() const {
  std::lock_guard<std::mutex> l(lock_);
  return framesSent_;
}

}  // namespace brivo::testing
