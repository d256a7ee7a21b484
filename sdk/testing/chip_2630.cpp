#include "testing/chip_2630.h"

#include <algorithm>
#include <string>

namespace brivo::testing {

namespace {

constexpr uint32_t kPage = 16384;

// clang-format off
constexpr Chip2630Profile kProfiles[] = {
    // code,    identity register and value, block,  mosaic,         sensor array
    {"Jv23V2", 0x3000, 0x2C01,                262144, Mosaic::kRGGB, 3664, 2748},
    {"Jv24V2", 0x0000, 0x1604,                524288, Mosaic::kGBRG, 2048, 1536},
    {"Jv25V2", 0x0000, 0x1801,                524288, Mosaic::kRGGB, 2592, 1944},
};
// clang-format on

}  // namespace

const Chip2630Profile* FindChip2630Profile(const char* modelCode) {
  if (!modelCode) return nullptr;
  for (const Chip2630Profile& p : kProfiles)
    if (std::string(p.code) == modelCode) return &p;
  return nullptr;
}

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
    : FamilyDevice(product), profile_(profile) {}

void Chip2630Device::Attach(CameraEmulator& cam) {
  UsbIdentity id = cam.Identity();
  id.bulkInEndpoint = 0x81;  // the chip streams on endpoint 1
  cam.SetIdentity(id);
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

bool Chip2630Device::Handle(uint8_t req, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                            int* result) {
  std::lock_guard<std::mutex> l(lock_);
  switch (req) {
    case 1:
      // The emulator keeps its own record of the modes; the chip only follows them.
      modes_.push_back(value);
      if (value == 3) streaming_ = width_ && height_;
      if (value == 4 || value == 2) streaming_ = false;
      return false;
    case 10:  // the sensor's identity on the CMOS read
      if (!in || length != 3 || index != profile_.identityRegister) return false;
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
  g.frameLength = static_cast<uint32_t>(width_) * height_;
  g.blockLength = profile_.blockLength;
  plan_ = Chip2630Blocks(g.frameLength, g.blockLength);
  if (shortFrames_ && shortBy_) {
    --shortFrames_;
    // The last data block splits in two; the page rule then wants the empty end.
    size_t last = plan_.size() - 1;
    while (last > 0 && plan_[last] == 0) --last;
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
    const auto near = [](uint32_t a, uint32_t b) { return a > b ? a - b <= 16 : b - a <= 16; };
    if (near(profile_.arrayWidth / k, width_) && near(profile_.arrayHeight / k, height_)) {
      r.stepX = r.stepY = k;
      r.binX = r.binY = k > 1;
      r.arrayWidth = std::max(profile_.arrayWidth, k * width_);
      r.arrayHeight = std::max(profile_.arrayHeight, k * height_);
      break;
    }
  }
  r.mosaic = profile_.mosaic;
  r.bits = 8;
  return r;
}

void Chip2630Device::SetSensorSilent(bool silent) {
  std::lock_guard<std::mutex> l(lock_);
  silent_ = silent;
}
void Chip2630Device::SetStopNeverReported(bool never) {
  std::lock_guard<std::mutex> l(lock_);
  neverStopped_ = never;
}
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
uint16_t Chip2630Device::ChipRegister(uint16_t reg) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = chip_.find(reg);
  return it == chip_.end() ? 0 : it->second;
}
std::vector<uint16_t> Chip2630Device::Modes() const {
  std::lock_guard<std::mutex> l(lock_);
  return modes_;
}

}  // namespace brivo::testing
