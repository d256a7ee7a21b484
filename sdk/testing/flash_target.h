// The camera's programming bridge as the device sees it: request 53 selects
// a target (wIndex 0 the controller's firmware flash, 1 the FPGA), requests
// 49 to 52 go to the selected target, 254 reloads the FPGA from its flash and
// 48 resets the device. A flash target is a NOR flash of 64 KiB sectors: an
// erase sets a sector to 0xFF, a page write of 4096 bytes at wIndex x 256 can
// only clear bits and keeps the chip busy for a few polls of request 52, and
// request 50 reads back from wIndex x 256.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "testing/camera_emulator.h"

namespace brivo::testing {

// One target behind the bridge: answers requests 49 to 52 while selected.
class ProgTarget {
 public:
  virtual ~ProgTarget() = default;
  // Bytes answered or transferred, or a negative libusb code.
  virtual int Request(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length) = 0;
};

class ProgBridge {
 public:
  ProgBridge() = default;
  ~ProgBridge();
  ProgBridge(const ProgBridge&) = delete;
  ProgBridge& operator=(const ProgBridge&) = delete;

  // Installs the bridge on the emulator (for the bridge's life).
  void Attach(CameraEmulator& emulator);
  // Target 0 or 1; a target left empty stalls the requests addressed to it.
  void SetTarget(uint8_t which, ProgTarget* target);

  // What the device saw, in order: the selections of request 53, and the
  // reloads (254) and resets (48) with the selection in force at the time.
  std::vector<uint8_t> Selections() const;
  uint8_t Selected() const;
  uint32_t FpgaReloads() const;
  uint32_t DeviceResets() const;

 private:
  bool Handle(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length, int* result);

  CameraEmulator* emulator_ = nullptr;
  mutable std::mutex lock_;  // guards the fields below and the targets' requests
  ProgTarget* targets_[2] = {nullptr, nullptr};
  uint8_t selected_ = 0;
  std::vector<uint8_t> selections_;
  uint32_t reloads_ = 0;
  uint32_t resets_ = 0;
};

class FlashTarget final : public ProgTarget {
 public:
  static constexpr uint32_t kSector = 65536;
  static constexpr uint32_t kPage = 4096;

  // A chip of sectors x 64 KiB holding old contents (0x00) until erased.
  explicit FlashTarget(uint32_t sectors = 64);

  int Request(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length) override;

  // Scripted behaviour.
  void SetBusyPolls(uint32_t polls) { busyPolls_ = polls; }     // busy answers after each write
  void SetStuckBusy(bool on) { stuckBusy_ = on; }               // busy never clears
  void SetBusyStalls(bool on) { busyStalls_ = on; }             // the busy poll fails
  void CorruptReads(uint32_t pages) { corruptReads_ = pages; }  // the next page reads come back damaged

  // Observations.
  const std::vector<uint8_t>& Memory() const { return memory_; }
  const std::vector<uint8_t>& Erases() const { return erases_; }   // sector indices
  const std::vector<uint32_t>& Writes() const { return writes_; }  // addresses
  const std::vector<uint32_t>& Reads() const { return reads_; }    // addresses
  uint32_t BusyPollsAnswered() const { return busyAnswered_; }

 private:
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> erases_;
  std::vector<uint32_t> writes_;
  std::vector<uint32_t> reads_;
  uint32_t busyPolls_ = 2;
  uint32_t busyLeft_ = 0;
  uint32_t busyAnswered_ = 0;
  bool stuckBusy_ = false;
  bool busyStalls_ = false;
  uint32_t corruptReads_ = 0;
};

}  // namespace brivo::testing
