// The production transport: a thin mapping of the seam onto libusb 1.0.
#include <libusb-1.0/libusb.h>

#include <mutex>
#include <vector>

#include "usb/transport.h"

namespace brivo::usb {
namespace {

class LibusbContext;

class LibusbTransfer final : public Transfer {
 public:
  // Zero isochronous packets, since the transfer is only filled for bulk. A failed allocation
  // leaves raw_ null, which AllocTransfer finds through ok() and turns into a null result.
  LibusbTransfer(libusb_device_handle* handle, LibusbContext*) : handle_(handle) { raw_ = libusb_alloc_transfer(0); }
  ~LibusbTransfer() override {
    if (raw_) libusb_free_transfer(raw_);
  }
  bool ok() const { return raw_ != nullptr; }

  // Refills the libusb transfer from the current fields on each call, so a new buffer, length or
  // timeout takes effect at the next submission. libusb keeps this as the user data, so the object
  // must stay alive until Done has run.
  int Submit() override {
    libusb_fill_bulk_transfer(raw_, handle_, endpoint, buffer, length, &LibusbTransfer::Done, this, timeoutMs);
    return libusb_submit_transfer(raw_);
  }
  // Only requests the cancellation. The transfer still ends through Done during event handling,
  // and its buffer must stay valid until then.
  int Cancel() override { return libusb_cancel_transfer(raw_); }

 private:
  static void LIBUSB_CALL Done(libusb_transfer* raw);

  libusb_transfer* raw_ = nullptr;
  libusb_device_handle* handle_;
};

class LibusbHandle final : public DeviceHandle {
 public:
  // Takes ownership of h, which the destructor closes. ctx is borrowed and must outlive this
  // object.
  LibusbHandle(libusb_device_handle* h, LibusbContext* ctx) : h_(h), ctx_(ctx) {}
  ~LibusbHandle() override { libusb_close(h_); }
  int ClaimInterface(int n) override { return libusb_claim_interface(h_, n); }
  int ReleaseInterface(int n) override { return libusb_release_interface(h_, n); }
  int ControlTransfer(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                      unsigned timeoutMs) override;
  int ClearHalt(uint8_t ep) override { return libusb_clear_halt(h_, ep); }
  int ResetDevice() override { return libusb_reset_device(h_); }
  std::unique_ptr<Transfer> AllocTransfer() override {
    auto t = std::make_unique<LibusbTransfer>(h_, ctx_);
    if (!t->ok()) return nullptr;
    return t;
  }
  // Null when the platform cannot provide device memory. A block must go back through DevMemFree
  // with the same length before the handle is closed.
  uint8_t* DevMemAlloc(size_t length) override { return libusb_dev_mem_alloc(h_, length); }
  void DevMemFree(uint8_t* buffer, size_t length) override { libusb_dev_mem_free(h_, buffer, length); }

 private:
  libusb_device_handle* h_;
  LibusbContext* ctx_;
};

class LibusbDevice final : public Device {
 public:
  // ref is true for devices from GetDevices, which outlive the list, and false for the wrapper
  // HotplugThunk builds for a single callback.
  LibusbDevice(libusb_device* d, LibusbContext* ctx, bool ref) : d_(d), ctx_(ctx), owned_(ref) {
    if (owned_) libusb_ref_device(d_);
  }
  ~LibusbDevice() override {
    if (owned_) libusb_unref_device(d_);
  }
  uint8_t BusNumber() const override { return libusb_get_bus_number(d_); }
  uint8_t Address() const override { return libusb_get_device_address(d_); }
  int GetDescriptor(DeviceDescriptor* out) const override {
    libusb_device_descriptor dd{};
    int r = libusb_get_device_descriptor(d_, &dd);
    if (r < 0) return r;
    out->bcdUsb = dd.bcdUSB;
    out->idVendor = dd.idVendor;
    out->idProduct = dd.idProduct;
    out->bcdDevice = dd.bcdDevice;
    return 0;
  }
  int Open(std::unique_ptr<DeviceHandle>* out) override;

 private:
  libusb_device* d_;
  LibusbContext* ctx_;
  bool owned_;
};

class LibusbContext final : public Context {
 public:
  explicit LibusbContext(libusb_context* c) : c_(c) {}
  // Handles and devices of this context must be gone by now, as their destructors still call into
  // libusb.
  ~LibusbContext() override { libusb_exit(c_); }

  int GetDevices(std::vector<std::unique_ptr<Device>>* out) override {
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(c_, &list);
    if (n < 0) return static_cast<int>(n);
    // Each wrapper takes its own reference here, before freeing the list drops the list's
    // references. In the other order a device could be destroyed while still in use. Entries are
    // appended; out is not cleared.
    for (ssize_t i = 0; i < n; ++i) out->push_back(std::make_unique<LibusbDevice>(list[i], this, true));
    libusb_free_device_list(list, 1);
    return static_cast<int>(n);
  }

  int HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) override {
    if (completed && completed->load() != 0) return 0;
    // Splits milliseconds into seconds and microseconds: 250 gives 0 s and 250000 us, 1500 gives 1
    // s and 500000 us.
    timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
    // Marks the context as handling events for the length of this call, which is what
    // ControlTransfer checks before it refuses with kErrorBusy.
    EventHandlingScope scope(this);
    return libusb_handle_events_timeout_completed(c_, &tv, nullptr);
  }

  // Wakes a thread waiting in HandleEvents, so StopLocked need not sit out the 250 ms wait before
  // its join.
  void InterruptEventHandler() override { libusb_interrupt_event_handler(c_); }

  bool HasHotplug() override { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

  int RegisterHotplug(int events, HotplugFn fn, void* user, int* handle) override {
    // On the heap because libusb keeps the raw pointer: moving the unique_ptr into regs_ leaves
    // the address unchanged. If registration fails, it is freed on return.
    auto reg = std::make_unique<Registration>(Registration{fn, user, this});
    int ev = 0;
    if (events & kHotplugArrived) ev |= LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
    if (events & kHotplugLeft) ev |= LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    libusb_hotplug_callback_handle h = -1;
    // With no flags set, devices already attached are not reported. Everything matches here, so
    // filtering by product is left to the callback.
    int r = libusb_hotplug_register_callback(
        c_, static_cast<libusb_hotplug_event>(ev), static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &LibusbContext::HotplugThunk, reg.get(), &h);
    if (r < 0) return r;
    *handle = h;
    std::lock_guard<std::mutex> lock(regLock_);
    regs_.push_back({h, std::move(reg)});
    return 0;
  }

  void DeregisterHotplug(int handle) override {
    // Deregister before erasing, since the erase frees the Registration that HotplugThunk reads.
    libusb_hotplug_deregister_callback(c_, handle);
    std::lock_guard<std::mutex> lock(regLock_);
    for (auto it = regs_.begin(); it != regs_.end(); ++it)
      if (it->first == handle) {
        regs_.erase(it);
        break;
      }
  }

  libusb_context* raw() { return c_; }

 private:
  struct Registration {
    HotplugFn fn;
    void* user;
    LibusbContext* ctx;
  };
  // The device wrapper lives on the stack and holds no reference, so fn must not keep it. A
  // nonzero result from fn makes libusb drop the registration.
  static int LIBUSB_CALL HotplugThunk(libusb_context*, libusb_device* d, libusb_hotplug_event ev, void* user) {
    auto* reg = static_cast<Registration*>(user);
    LibusbDevice dev(d, reg->ctx, false);
    int e = ev == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? kHotplugArrived : kHotplugLeft;
    return reg->fn(dev, e, reg->user);
  }

  libusb_context* c_;
  std::mutex regLock_;  // guards regs_
  std::vector<std::pair<int, std::unique_ptr<Registration>>> regs_;
};

void LIBUSB_CALL LibusbTransfer::Done(libusb_transfer* raw) {
  auto* t = static_cast<LibusbTransfer*>(raw->user_data);
  // The cast relies on TransferStatus having the same numeric values as libusb's status enum.
  t->status = static_cast<TransferStatus>(raw->status);
  t->actualLength = raw->actual_length;
  // Runs last, once status and length are set, because the callback may submit the transfer again.
  if (t->callback) t->callback(t);
}

int LibusbHandle::ControlTransfer(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint8_t* data,
                                  uint16_t length, unsigned timeoutMs) {
  // Inside a completion libusb cannot run the synchronous transfer's events.
  if (InEventHandling(ctx_)) return kErrorBusy;
  // Returns the number of bytes transferred, or a negative libusb error.
  return libusb_control_transfer(h_, type, req, value, index, data, length, timeoutMs);
}

// On failure *out is left untouched and the libusb error is returned.
int LibusbDevice::Open(std::unique_ptr<DeviceHandle>* out) {
  libusb_device_handle* h = nullptr;
  int r = libusb_open(d_, &h);
  if (r < 0) return r;
  *out = std::make_unique<LibusbHandle>(h, ctx_);
  return 0;
}

class LibusbBackendImpl final : public Backend {
 public:
  int CreateContext(std::unique_ptr<Context>* out) override {
    libusb_context* c = nullptr;
    int r = libusb_init(&c);
    if (r < 0) return r;
    *out = std::make_unique<LibusbContext>(c);
    return 0;
  }
};

}  // namespace

Backend& LibusbBackend() {
  // Built once on first use, even with concurrent callers.
  static LibusbBackendImpl backend;
  return backend;
}

}  // namespace brivo::usb
