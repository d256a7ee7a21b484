// A sensor whose frame content is not ready until the test releases it, as a
// slow readout on a loaded machine: frames of `length` bytes, all of them
// n + 1 in frame n. A frame held 20 s is made anyway, so a failing test ends.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "testing/camera_emulator.h"

namespace brivo::testing {

class HeldFrames final : public SensorObserver {
 public:
  explicit HeldFrames(uint32_t length = 4096) : length_(length) {}
  void OnSensorWrite(uint16_t, uint16_t) override {}
  FrameGeometry FrameStart(const FrameGeometry& g) override { return g; }
  const std::vector<uint8_t>* FrameContent(uint32_t frame) override {
    std::unique_lock<std::mutex> l(lock_);
    making_ = true;
    changed_.notify_all();
    changed_.wait_for(l, std::chrono::seconds(20), [this] { return released_; });
    released_ = false;
    making_ = false;
    bytes_.assign(length_, static_cast<uint8_t>(frame + 1));
    return &bytes_;
  }
  bool WaitMaking() {
    std::unique_lock<std::mutex> l(lock_);
    return changed_.wait_for(l, std::chrono::minutes(2), [this] { return making_; });
  }
  bool Making() {
    std::lock_guard<std::mutex> l(lock_);
    return making_;
  }
  void Release() {
    std::lock_guard<std::mutex> l(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const uint32_t length_;
  std::mutex lock_;  // guards the flags
  std::condition_variable changed_;
  bool making_ = false, released_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace brivo::testing
