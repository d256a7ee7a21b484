// Adapter 1: the camera emulator on an in-process bus that implements the USB
// transport seam. Deterministic: bulk data is produced when the host's event
// handling runs, and every wait is a sleep of the library's clock (a virtual
// clock in unit tests).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "usb/transport.h"
#include "testing/camera_emulator.h"

namespace brivo::testing {

class EmulatedContext;

class EmulatedBus final : public usb::Backend {
 public:
  EmulatedBus() = default;
  ~EmulatedBus() override;

  // A device present from the start (no hot-plug event).
  void Attach(std::shared_ptr<CameraEmulator> device);
  // Hot-plug: arrival or departure afterMs from now (clock of the library).
  void Plug(std::shared_ptr<CameraEmulator> device, uint32_t afterMs = 0);
  void Unplug(const std::shared_ptr<CameraEmulator>& device, uint32_t afterMs = 0);

  // Time each bulk transfer takes once the device has data.
  void SetTransferLatencyUs(uint32_t us);
  // Completions of one round of event handling are delivered pairwise swapped.
  void SetOutOfOrderCompletions(bool on);
  void FailContextCreation(int libusbError);
  void FailOpen(int libusbError);
  void SetDevMemSupported(bool on);
  // Transfers on this IN endpoint (0 for none) get no answer at all: no data,
  // and neither a cancel nor their time limit ends them, as a transport that
  // has lost them. Released ones are answered again.
  void HoldEndpoint(uint8_t endpoint);

  int CreateContext(std::unique_ptr<usb::Context>* out) override;

  // Observations.
  int LiveContexts() const;
  int OpenHandles() const;
  uint32_t MaxTransfersInFlight() const;
  uint32_t BusyInsideCompletion() const;
  uint32_t DevMemBlocks() const;

 private:
  friend class EmulatedContext;
  friend class EmulatedHandle;
  friend class EmulatedDevice;
  friend class EmulatedTransfer;
  struct BusEvent {
    uint64_t atNs;
    bool arrive;
    std::shared_ptr<CameraEmulator> device;
  };
  void ApplyDueEvents();
  uint64_t NextEventNs() const;  // UINT64_MAX when none

  mutable std::mutex lock_;  // guards every field below
  std::vector<std::shared_ptr<CameraEmulator>> devices_;
  std::vector<BusEvent> events_;
  std::set<EmulatedContext*> contexts_;
  uint32_t latencyUs_ = 0;
  bool outOfOrder_ = false;
  int failContext_ = 0;
  int failOpen_ = 0;
  bool devMem_ = false;
  uint8_t heldEndpoint_ = 0;
  int openHandles_ = 0;
  uint32_t inFlight_ = 0, maxInFlight_ = 0;
  uint32_t busyInside_ = 0;
  uint32_t devMemBlocks_ = 0;
};

// Installs a bus as the library's USB backend for the life of the object.
class ScopedBus {
 public:
  ScopedBus() { usb::SetBackend(&bus_); }
  ~ScopedBus() { usb::SetBackend(nullptr); }
  ScopedBus(const ScopedBus&) = delete;
  ScopedBus& operator=(const ScopedBus&) = delete;
  EmulatedBus& operator*() { return bus_; }
  EmulatedBus* operator->() { return &bus_; }

 private:
  EmulatedBus bus_;
};

}  // namespace brivo::testing
