#include "testing/emulated_bus.h"
#include "base/aligned.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>

#include "base/clock.h"
#include "testing/alloc_scope.h"

namespace brivo::testing {

using usb::TransferStatus;

namespace {
uint64_t NowNs() { return CurrentClock().NowNs(); }
std::atomic<uint32_t> g_inflight{0};
}  // namespace

class EmulatedTransfer;

class EmulatedContext final : public usb::Context {
 public:
  explicit EmulatedContext(EmulatedBus* bus) : bus_(bus) {}
  ~EmulatedContext() override {
    std::lock_guard<std::mutex> l(bus_->lock_);
    bus_->contexts_.erase(this);
  }

  int GetDevices(std::vector<std::unique_ptr<usb::Device>>* out) override;
  int HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) override;
  void InterruptEventHandler() override { interrupted_.store(true); }
  bool HasHotplug() override { return true; }
  int RegisterHotplug(int events, usb::HotplugFn fn, void* user, int* handle) override {
    std::lock_guard<std::mutex> l(lock_);
    regs_.push_back({++lastHandle_, events, fn, user});
    *handle = lastHandle_;
    return 0;
  }
  void DeregisterHotplug(int handle) override {
    std::lock_guard<std::mutex> l(lock_);
    regs_.erase(std::remove_if(regs_.begin(), regs_.end(), [&](const Reg& r) { return r.handle == handle; }),
                regs_.end());
  }

  // Called by the bus (bus lock held) for an arrival or departure.
  void QueueHotplug(const std::shared_ptr<CameraEmulator>& dev, bool arrive) {
    std::lock_guard<std::mutex> l(lock_);
    for (const Reg& r : regs_)
      if (r.events & (arrive ? usb::kHotplugArrived : usb::kHotplugLeft)) {
        hotplug_.push_back({dev, arrive});
        break;
      }
  }

  int Submit(EmulatedTransfer* t);
  int Cancel(EmulatedTransfer* t);
  void Forget(EmulatedTransfer* t);
  EmulatedBus* bus() { return bus_; }

 private:
  struct Reg {
    int handle;
    int events;
    usb::HotplugFn fn;
    void* user;
  };
  struct PendingHotplug {
    std::shared_ptr<CameraEmulator> dev;
    bool arrive;
  };
  // Gives data to the transfers in flight, in submission order; returns the
  // earliest time something will be ready (UINT64_MAX when nothing will).
  uint64_t Fill(uint64_t now, uint64_t latencyNs, uint8_t heldEndpoint);

  EmulatedBus* bus_;
  std::mutex lock_;  // guards the transfer queue, registrations and queued hot-plug events
  std::deque<EmulatedTransfer*> queue_;
  std::vector<Reg> regs_;
  std::vector<PendingHotplug> hotplug_;
  int lastHandle_ = 0;
  std::atomic<bool> interrupted_{false};
};

class EmulatedTransfer final : public usb::Transfer {
 public:
  EmulatedTransfer(EmulatedContext* ctx, std::shared_ptr<CameraEmulator> dev, const void* owner)
      : ctx_(ctx), dev_(std::move(dev)), owner_(owner) {}
  ~EmulatedTransfer() override { ctx_->Forget(this); }
  int Submit() override { return ctx_->Submit(this); }
  int Cancel() override { return ctx_->Cancel(this); }

  EmulatedContext* ctx_;
  std::shared_ptr<CameraEmulator> dev_;
  const void* owner_;  // the handle that made it, for the interface claim
  bool inFlight = false;
  bool filled = false;
  bool cancelRequested = false;
  uint64_t submittedNs = 0;
  uint64_t readyNs = 0;
  TransferStatus result = TransferStatus::kCompleted;
  int resultLength = 0;
};

class EmulatedHandle final : public usb::DeviceHandle {
 public:
  EmulatedHandle(EmulatedContext* ctx, std::shared_ptr<CameraEmulator> dev) : ctx_(ctx), dev_(std::move(dev)) {}
  ~EmulatedHandle() override {
    dev_->ReleaseInterface(this);  // closing a device gives its interface up
    std::lock_guard<std::mutex> l(ctx_->bus()->lock_);
    --ctx_->bus()->openHandles_;
  }
  int ClaimInterface(int) override { return dev_->ClaimInterface(this); }
  int ReleaseInterface(int) override {
    if (!dev_->Connected()) return usb::kErrorNoDevice;
    dev_->ReleaseInterface(this);
    return 0;
  }
  int ControlTransfer(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                      unsigned) override {
    if (usb::InEventHandling(ctx_)) {
      std::lock_guard<std::mutex> l(ctx_->bus()->lock_);
      ++ctx_->bus()->busyInside_;
      return usb::kErrorBusy;
    }
    UncountedScope emulator;
    return dev_->Control(type, req, value, index, data, length);
  }
  int ClearHalt(uint8_t ep) override { return dev_->ClearHalt(ep); }
  int ResetDevice() override {
    if (!dev_->Connected()) return usb::kErrorNotFound;
    dev_->ResetDevice();
    return 0;
  }
  std::unique_ptr<usb::Transfer> AllocTransfer() override { return std::make_unique<EmulatedTransfer>(ctx_, dev_, this); }
  uint8_t* DevMemAlloc(size_t length) override {
    EmulatedBus* bus = ctx_->bus();
    {
      std::lock_guard<std::mutex> l(bus->lock_);
      if (!bus->devMem_) return nullptr;
      ++bus->devMemBlocks_;
    }
    return static_cast<uint8_t*>(AlignedAlloc(4096, (length + 4095) / 4096 * 4096));
  }
  void DevMemFree(uint8_t* buffer, size_t) override {
    EmulatedBus* bus = ctx_->bus();
    {
      std::lock_guard<std::mutex> l(bus->lock_);
      --bus->devMemBlocks_;
    }
    AlignedFree(buffer);
  }

 private:
  EmulatedContext* ctx_;
  std::shared_ptr<CameraEmulator> dev_;
};

class EmulatedDevice final : public usb::Device {
 public:
  EmulatedDevice(EmulatedContext* ctx, std::shared_ptr<CameraEmulator> dev)
      : ctx_(ctx), dev_(std::move(dev)), id_(dev_->Identity()) {}
  uint8_t BusNumber() const override { return id_.bus; }
  uint8_t Address() const override { return id_.address; }
  int GetDescriptor(usb::DeviceDescriptor* out) const override {
    out->bcdUsb = id_.bcdUsb;
    out->idVendor = id_.vendorId;
    out->idProduct = id_.productId;
    out->bcdDevice = id_.bcdDevice;
    return 0;
  }
  int Open(std::unique_ptr<usb::DeviceHandle>* out) override {
    EmulatedBus* bus = ctx_->bus();
    {
      std::lock_guard<std::mutex> l(bus->lock_);
      if (bus->failOpen_) return bus->failOpen_;
      if (!dev_->Connected()) return usb::kErrorNoDevice;
      ++bus->openHandles_;
    }
    *out = std::make_unique<EmulatedHandle>(ctx_, dev_);
    return 0;
  }

 private:
  EmulatedContext* ctx_;
  std::shared_ptr<CameraEmulator> dev_;
  UsbIdentity id_;
};

// ---- Context ----------------------------------------------------------------

int EmulatedContext::GetDevices(std::vector<std::unique_ptr<usb::Device>>* out) {
  bus_->ApplyDueEvents();
  std::vector<std::shared_ptr<CameraEmulator>> devs;
  {
    std::lock_guard<std::mutex> l(bus_->lock_);
    devs = bus_->devices_;
  }
  int n = 0;
  for (auto& d : devs) {
    if (!d->Connected()) continue;
    out->push_back(std::make_unique<EmulatedDevice>(this, d));
    ++n;
  }
  return n;
}

int EmulatedContext::Submit(EmulatedTransfer* t) {
  UncountedScope emulator;
  // As the kernel does, a transfer claims the interface for its file: busy
  // while another file holds it.
  if (const int claim = t->dev_->ClaimInterface(t->owner_); claim != 0) return claim;
  uint32_t n;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (t->inFlight) return usb::kErrorBusy;
    t->inFlight = true;
    t->filled = false;
    t->cancelRequested = false;
    t->submittedNs = NowNs();
    queue_.push_back(t);
    n = g_inflight.fetch_add(1) + 1;
  }
  {  // lock order: the bus lock is never taken under a context lock
    std::lock_guard<std::mutex> bl(bus_->lock_);
    bus_->inFlight_ = n;
    bus_->maxInFlight_ = std::max(bus_->maxInFlight_, n);
  }
  return 0;
}

int EmulatedContext::Cancel(EmulatedTransfer* t) {
  UncountedScope emulator;
  std::lock_guard<std::mutex> l(lock_);
  if (!t->inFlight) return usb::kErrorNotFound;
  if (!t->filled) t->cancelRequested = true;
  return 0;
}

void EmulatedContext::Forget(EmulatedTransfer* t) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = std::find(queue_.begin(), queue_.end(), t);
  if (it != queue_.end()) {
    queue_.erase(it);
    g_inflight.fetch_sub(1);
  }
}

uint64_t EmulatedContext::Fill(uint64_t now, uint64_t latencyNs, uint8_t heldEndpoint) {
  uint64_t earliest = UINT64_MAX;
  uint32_t blockedEndpoints = 0;  // per endpoint: a transfer waiting for data holds back the later ones
  for (EmulatedTransfer* t : queue_) {
    if (!t->filled && heldEndpoint != 0 && t->endpoint == heldEndpoint) continue;  // lost: no answer ever
    if (!t->filled) {
      if (t->cancelRequested) {
        t->filled = true;
        t->result = TransferStatus::kCancelled;
        t->resultLength = 0;
        t->readyNs = now;
      } else if (!t->dev_->Connected()) {
        t->filled = true;
        t->result = TransferStatus::kNoDevice;
        t->resultLength = 0;
        t->readyNs = now;
      } else if (!(blockedEndpoints & (1u << (t->endpoint & 0x0F)))) {
        BulkAnswer a = t->dev_->BulkIn(t->endpoint, t->buffer, static_cast<uint32_t>(t->length));
        if (a.kind == BulkAnswer::kNoData) {
          blockedEndpoints |= 1u << (t->endpoint & 0x0F);
          // A paced frame's next bytes are due within a block's readout: look again soon.
          if (t->dev_->Pacing()) earliest = std::min(earliest, now + 500000u);
        } else {
          t->filled = true;
          t->resultLength = static_cast<int>(a.length);
          t->readyNs = now + latencyNs;
          switch (a.kind) {
            case BulkAnswer::kData:
              t->result = TransferStatus::kCompleted;
              break;
            case BulkAnswer::kStall:
              t->result = TransferStatus::kStall;
              break;
            case BulkAnswer::kNoDevice:
              t->result = TransferStatus::kNoDevice;
              break;
            case BulkAnswer::kOverflow:
              t->result = TransferStatus::kOverflow;
              break;
            case BulkAnswer::kNoData:
              break;
          }
        }
      }
      if (!t->filled && t->timeoutMs != 0) {
        uint64_t deadline = t->submittedNs + static_cast<uint64_t>(t->timeoutMs) * 1000000u;
        if (now >= deadline) {
          t->filled = true;
          t->result = TransferStatus::kTimedOut;
          t->resultLength = 0;
          t->readyNs = now;
        } else {
          earliest = std::min(earliest, deadline);
        }
      }
    }
    if (t->filled) earliest = std::min(earliest, t->readyNs);
  }
  return earliest;
}

int EmulatedContext::HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) {
  UncountedScope emulator;
  if (completed && completed->load() != 0) return 0;
  const uint64_t deadline = NowNs() + static_cast<uint64_t>(timeoutMs) * 1000000u;
  for (;;) {
    bus_->ApplyDueEvents();
    const uint64_t now = NowNs();
    uint64_t latencyNs;
    bool outOfOrder;
    uint8_t held;
    {
      std::lock_guard<std::mutex> bl(bus_->lock_);
      latencyNs = static_cast<uint64_t>(bus_->latencyUs_) * 1000u;
      outOfOrder = bus_->outOfOrder_;
      held = bus_->heldEndpoint_;
    }
    std::vector<EmulatedTransfer*> ready;
    std::vector<PendingHotplug> plugs;
    std::vector<Reg> regs;
    uint64_t next;
    {
      std::lock_guard<std::mutex> l(lock_);
      next = Fill(now, latencyNs, held);
      for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->filled && (*it)->readyNs <= now) {
          ready.push_back(*it);
          it = queue_.erase(it);
          g_inflight.fetch_sub(1);
        } else {
          ++it;
        }
      }
      plugs.swap(hotplug_);
      regs = regs_;
    }
    if (!ready.empty() || !plugs.empty()) {
      if (outOfOrder)
        for (size_t i = 0; i + 1 < ready.size(); i += 2) std::swap(ready[i], ready[i + 1]);
      usb::EventHandlingScope scope(this);
      for (auto& p : plugs) {
        EmulatedDevice dev(this, p.dev);
        CountedScope library;
        for (const Reg& r : regs)
          if (r.events & (p.arrive ? usb::kHotplugArrived : usb::kHotplugLeft))
            if (r.fn(dev, p.arrive ? usb::kHotplugArrived : usb::kHotplugLeft, r.user) != 0)
              DeregisterHotplug(r.handle);
      }
      for (EmulatedTransfer* t : ready) {
        {
          std::lock_guard<std::mutex> l(lock_);
          t->inFlight = false;
        }
        t->status = t->result;
        t->actualLength = t->resultLength;
        if (t->callback) {
          CountedScope library;
          t->callback(t);
        }
      }
      return 0;
    }
    if (interrupted_.exchange(false)) return 0;
    if (now >= deadline) return 0;
    next = std::min({next, deadline, bus_->NextEventNs()});
    uint64_t waitNs = next > now ? next - now : 0;
    // Short steps, so that a plug from another thread is seen soon.
    uint64_t ms = std::min<uint64_t>((waitNs + 999999u) / 1000000u, 10);
    CurrentClock().SleepMs(static_cast<int32_t>(ms ? ms : 1));
  }
}

// ---- Bus --------------------------------------------------------------------

EmulatedBus::~EmulatedBus() = default;

void EmulatedBus::Attach(std::shared_ptr<CameraEmulator> device) {
  std::lock_guard<std::mutex> l(lock_);
  devices_.push_back(std::move(device));
}

void EmulatedBus::Plug(std::shared_ptr<CameraEmulator> device, uint32_t afterMs) {
  {
    std::lock_guard<std::mutex> l(lock_);
    events_.push_back({NowNs() + static_cast<uint64_t>(afterMs) * 1000000u, true, std::move(device)});
  }
  ApplyDueEvents();
}

void EmulatedBus::Unplug(const std::shared_ptr<CameraEmulator>& device, uint32_t afterMs) {
  {
    std::lock_guard<std::mutex> l(lock_);
    events_.push_back({NowNs() + static_cast<uint64_t>(afterMs) * 1000000u, false, device});
  }
  ApplyDueEvents();
}

void EmulatedBus::ApplyDueEvents() {
  std::lock_guard<std::mutex> l(lock_);
  const uint64_t now = NowNs();
  std::stable_sort(events_.begin(), events_.end(),
                   [](const BusEvent& a, const BusEvent& b) { return a.atNs < b.atNs; });
  while (!events_.empty() && events_.front().atNs <= now) {
    BusEvent e = events_.front();
    events_.erase(events_.begin());
    if (e.arrive) {
      e.device->Reconnect();
      if (std::find(devices_.begin(), devices_.end(), e.device) == devices_.end()) devices_.push_back(e.device);
    } else {
      e.device->Disconnect();
      devices_.erase(std::remove(devices_.begin(), devices_.end(), e.device), devices_.end());
    }
    for (EmulatedContext* c : contexts_) c->QueueHotplug(e.device, e.arrive);
  }
}

uint64_t EmulatedBus::NextEventNs() const {
  std::lock_guard<std::mutex> l(lock_);
  uint64_t n = UINT64_MAX;
  for (const BusEvent& e : events_) n = std::min(n, e.atNs);
  return n;
}

void EmulatedBus::SetTransferLatencyUs(uint32_t us) {
  std::lock_guard<std::mutex> l(lock_);
  latencyUs_ = us;
}
void EmulatedBus::HoldEndpoint(uint8_t endpoint) {
  std::lock_guard<std::mutex> l(lock_);
  heldEndpoint_ = endpoint;
}
void EmulatedBus::SetOutOfOrderCompletions(bool on) {
  std::lock_guard<std::mutex> l(lock_);
  outOfOrder_ = on;
}
void EmulatedBus::FailContextCreation(int e) {
  std::lock_guard<std::mutex> l(lock_);
  failContext_ = e;
}
void EmulatedBus::FailOpen(int e) {
  std::lock_guard<std::mutex> l(lock_);
  failOpen_ = e;
}
void EmulatedBus::SetDevMemSupported(bool on) {
  std::lock_guard<std::mutex> l(lock_);
  devMem_ = on;
}

int EmulatedBus::CreateContext(std::unique_ptr<usb::Context>* out) {
  std::lock_guard<std::mutex> l(lock_);
  if (failContext_) return failContext_;
  auto ctx = std::make_unique<EmulatedContext>(this);
  contexts_.insert(ctx.get());
  *out = std::move(ctx);
  return 0;
}

int EmulatedBus::LiveContexts() const {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<int>(contexts_.size());
}
int EmulatedBus::OpenHandles() const {
  std::lock_guard<std::mutex> l(lock_);
  return openHandles_;
}
uint32_t EmulatedBus::MaxTransfersInFlight() const {
  std::lock_guard<std::mutex> l(lock_);
  return maxInFlight_;
}
uint32_t EmulatedBus::BusyInsideCompletion() const {
  std::lock_guard<std::mutex> l(lock_);
  return busyInside_;
}
uint32_t EmulatedBus::DevMemBlocks() const {
  std::lock_guard<std::mutex> l(lock_);
  return devMemBlocks_;
}

}  // namespace brivo::testing
