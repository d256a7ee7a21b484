#include "testing/flash_target.h"

#include <algorithm>
#include <cstring>

namespace brivo::testing {

ProgBridge::~ProgBridge() {
  if (emulator_) emulator_->SetExtraRequestHandler(nullptr);
}

void ProgBridge::Attach(CameraEmulator& emulator) {
  emulator_ = &emulator;
  emulator.SetExtraRequestHandler([this](uint8_t request, bool in, uint16_t, uint16_t index, uint8_t* data,
                                         uint16_t length,
                                         int* result) { return Handle(request, in, index, data, length, result); });
}

void ProgBridge::SetTarget(uint8_t which, ProgTarget* target) {
  std::lock_guard<std::mutex> l(lock_);
  if (which < 2) targets_[which] = target;
}

std::vector<uint8_t> ProgBridge::Selections() const {
  std::lock_guard<std::mutex> l(lock_);
  return selections_;
}

uint8_t ProgBridge::Selected() const {
  std::lock_guard<std::mutex> l(lock_);
  return selected_;
}

uint32_t ProgBridge::FpgaReloads() const {
  std::lock_guard<std::mutex> l(lock_);
  return reloads_;
}

uint32_t ProgBridge::DeviceResets() const {
  std::lock_guard<std::mutex> l(lock_);
  return resets_;
}

bool ProgBridge::Handle(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length, int* result) {
  std::lock_guard<std::mutex> l(lock_);
  switch (request) {
    case 48:
      ++resets_;
      *result = in ? kEmuStall : 0;
      return true;
    case 53:
      if (in || index > 1) {
        *result = kEmuStall;
        return true;
      }
      selected_ = static_cast<uint8_t>(index);
      selections_.push_back(selected_);
      *result = 0;
      return true;
    case 254:
      ++reloads_;
      *result = in ? kEmuStall : 0;
      return true;
    case 49:
    case 50:
    case 51:
    case 52:
      *result = targets_[selected_] ? targets_[selected_]->Request(request, in, index, data, length) : kEmuStall;
      return true;
    default:
      return false;
  }
}

FlashTarget::FlashTarget(uint32_t sectors) : memory_(size_t{sectors} * kSector, 0x00) {}

int FlashTarget::Request(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length) {
  const size_t address = size_t{index} * 256;
  switch (request) {
    case 49:  // page program: bits can only go from 1 to 0
      if (in || length != kPage || address + kPage > memory_.size()) return kEmuStall;
      for (uint32_t i = 0; i < kPage; ++i) memory_[address + i] &= data[i];
      writes_.push_back(static_cast<uint32_t>(address));
      busyLeft_ = busyPolls_;
      return length;
    case 50: {
      if (!in || address >= memory_.size()) return kEmuStall;
      const size_t n = std::min<size_t>(length, memory_.size() - address);
      std::memcpy(data, memory_.data() + address, n);
      if (corruptReads_ > 0 && n > 0) {
        --corruptReads_;
        data[n / 2] ^= 0x5A;
      }
      reads_.push_back(static_cast<uint32_t>(address));
      return static_cast<int>(n);
    }
    case 51: {  // sector erase
      if (!in || length < 1 || size_t{index} * kSector >= memory_.size()) return kEmuStall;
      std::fill_n(memory_.begin() + static_cast<std::ptrdiff_t>(size_t{index} * kSector), kSector, 0xFF);
      erases_.push_back(static_cast<uint8_t>(index));
      data[0] = 0;
      return 1;
    }
    case 52:
      if (!in || length < 1 || busyStalls_) return kEmuStall;
      ++busyAnswered_;
      if (stuckBusy_ || busyLeft_ > 0) {
        if (busyLeft_ > 0) --busyLeft_;
        data[0] = 1;
      } else {
        data[0] = 0;
      }
      return 1;
    default:
      return kEmuStall;
  }
}

}  // namespace brivo::testing
