#include "testing/sensor_cmos_live.h"

#include <algorithm>
#include <iterator>

namespace brivo::testing {

namespace {

// The register map shared by the 3- and 5-megapixel sensors: window, blanking,
// shutter, clock and PLL, restart and reset, address modes, gains and the
// fixed settings of the power-up table.
constexpr uint16_t kRegisterMap[] = {1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 13, 16,
                                     17, 18, 30, 32, 34, 35, 43, 44, 45, 46, 73, 78};

// More writes than any session sends before its sensor streams; a search that
// finds no single key by then drops its oldest write.
constexpr size_t kMaxWaiting = 64;

}  // namespace

LiveCmosSensor::LiveCmosSensor(CmosSensorModel model, uint16_t maxPacket)
    : model_(std::move(model)), maxPacket_(maxPacket) {}

LiveCmosSensor::LiveCmosSensor(CmosSensorModel model, uint16_t maxPacket, std::vector<uint16_t> registerMap)
    : model_(std::move(model)), maxPacket_(maxPacket), map_(std::move(registerMap)) {}

bool LiveCmosSensor::Known(uint16_t reg) const {
  if (map_.empty()) return HasRegister(reg);
  return std::find(map_.begin(), map_.end(), reg) != map_.end();
}

bool LiveCmosSensor::HasRegister(uint16_t reg) {
  return std::find(std::begin(kRegisterMap), std::end(kRegisterMap), reg) != std::end(kRegisterMap);
}

void LiveCmosSensor::OnSensorWrite(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> l(lock_);
  if (key_) {
    const uint16_t r = static_cast<uint16_t>(reg ^ *key_);
    if (Known(r)) {
      Apply(r, static_cast<uint16_t>(value ^ *key_));
      return;
    }
    key_.reset();  // another session key
  }
  waiting_.emplace_back(reg, value);
  Learn();
}

void LiveCmosSensor::OnHostSession() {
  std::lock_guard<std::mutex> l(lock_);
  key_.reset();
  waiting_.clear();
}

void LiveCmosSensor::Apply(uint16_t reg, uint16_t value) {
  model_.Write(reg, value);
  if (model_.InReset()) stopped_ = true;
}

void LiveCmosSensor::Learn() {
  const std::vector<uint16_t> defaultMap(std::begin(kRegisterMap), std::end(kRegisterMap));
  const std::vector<uint16_t>& map = map_.empty() ? defaultMap : map_;
  while (!waiting_.empty()) {
    // The first write is one of the map's registers: each gives one key to try.
    const uint16_t first = waiting_.front().first;
    int found = -1, count = 0;
    for (uint16_t r : map) {
      if (count >= 2) break;
      const uint16_t k = static_cast<uint16_t>(first ^ r);
      if (k == found) continue;
      const bool all = std::all_of(waiting_.begin(), waiting_.end(),
                                   [&](const auto& w) { return Known(static_cast<uint16_t>(w.first ^ k)); });
      if (all) {
        found = k;
        ++count;
      }
    }
    if (count == 1) {
      key_ = static_cast<uint16_t>(found);
      for (const auto& [r, v] : waiting_) Apply(static_cast<uint16_t>(r ^ *key_), static_cast<uint16_t>(v ^ *key_));
      waiting_.clear();
      return;
    }
    if (count > 1 && waiting_.size() <= kMaxWaiting) return;  // more writes will tell
    waiting_.erase(waiting_.begin());                         // a write of no known register
  }
}

FrameGeometry LiveCmosSensor::FrameStart(const FrameGeometry&) {
  std::lock_guard<std::mutex> l(lock_);
  stopped_ = false;
  if (!key_) return FrameGeometry{};
  return model_.Geometry(maxPacket_);
}

bool LiveCmosSensor::ReadoutStopped() {
  std::lock_guard<std::mutex> l(lock_);
  return stopped_;
}

std::optional<uint16_t> LiveCmosSensor::Key() const {
  std::lock_guard<std::mutex> l(lock_);
  return key_;
}

uint32_t LiveCmosSensor::Width() const {
  std::lock_guard<std::mutex> l(lock_);
  return model_.Width();
}

uint16_t LiveCmosSensor::Register(uint16_t reg) const {
  std::lock_guard<std::mutex> l(lock_);
  return model_.Value(reg);
}

uint32_t LiveCmosSensor::Height() const {
  std::lock_guard<std::mutex> l(lock_);
  return model_.Height();
}

}  // namespace brivo::testing
