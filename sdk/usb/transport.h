// The one seam under all USB traffic of the library. It has libusb's semantics:
// libusb error codes, completions delivered only inside HandleEvents on the
// calling thread, a busy answer for a synchronous control request made from
// inside event handling, per-transfer timeouts, cancel and drain, hot-plug
// events. Production maps it onto libusb 1.0; tests install an emulated bus.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brivo::usb {

// libusb's error codes, same values.
enum Error : int {
  kSuccess = 0,
  kErrorIo = -1,
  kErrorInvalidParam = -2,
  kErrorAccess = -3,
  kErrorNoDevice = -4,
  kErrorNotFound = -5,
  kErrorBusy = -6,
  kErrorTimeout = -7,
  kErrorOverflow = -8,
  kErrorPipe = -9,
  kErrorInterrupted = -10,
  kErrorNoMem = -11,
  kErrorNotSupported = -12,
  kErrorOther = -99,
};

// libusb's transfer statuses, same values.
enum class TransferStatus : int {
  kCompleted = 0,
  kError = 1,
  kTimedOut = 2,
  kCancelled = 3,
  kStall = 4,
  kNoDevice = 5,
  kOverflow = 6,
};

struct DeviceDescriptor {
  uint16_t bcdUsb = 0;
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint16_t bcdDevice = 0;
};

// One bulk transfer (libusb_transfer). The owner fills the request fields,
// submits, and reads status and actualLength inside the callback.
class Transfer {
 public:
  virtual ~Transfer() = default;
  // libusb_submit_transfer: 0, or kErrorNoDevice, kErrorBusy (already submitted), ...
  virtual int Submit() = 0;
  // libusb_cancel_transfer: the callback still runs later, with kCancelled,
  // inside event handling. kErrorNotFound when not in flight.
  virtual int Cancel() = 0;

  uint8_t endpoint = 0;
  uint8_t* buffer = nullptr;
  int length = 0;
  unsigned timeoutMs = 0;  // 0: no timeout
  void (*callback)(Transfer*) = nullptr;
  void* userData = nullptr;

  TransferStatus status = TransferStatus::kCompleted;
  int actualLength = 0;
};

// An open device (libusb_device_handle). Destroying it closes the device;
// transfers of it must be finished (drained) and freed first.
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;
  virtual int ClaimInterface(int number) = 0;
  virtual int ReleaseInterface(int number) = 0;
  // Synchronous control transfer: bytes transferred or an error. Answers
  // kErrorBusy when called from inside event handling of its context.
  virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                              uint16_t length, unsigned timeoutMs) = 0;
  virtual int ClearHalt(uint8_t endpoint) = 0;
  virtual int ResetDevice() = 0;
  virtual std::unique_ptr<Transfer> AllocTransfer() = 0;
  // Zero-copy transfer memory of the device; null when not available.
  virtual uint8_t* DevMemAlloc(size_t length) = 0;
  virtual void DevMemFree(uint8_t* buffer, size_t length) = 0;
};

// A device of the bus (a referenced libusb_device).
class Device {
 public:
  virtual ~Device() = default;
  virtual uint8_t BusNumber() const = 0;
  virtual uint8_t Address() const = 0;
  virtual int GetDescriptor(DeviceDescriptor* out) const = 0;
  virtual int Open(std::unique_ptr<DeviceHandle>* out) = 0;
};

enum HotplugEvent : int { kHotplugArrived = 1, kHotplugLeft = 2 };
// Runs inside HandleEvents; return 0 to stay registered.
using HotplugFn = int (*)(Device& device, int event, void* user);

// A libusb context. Destroying it is libusb_exit: handles and devices of it
// must be gone first.
class Context {
 public:
  virtual ~Context() = default;
  // Appends the attached devices; returns their count or an error.
  virtual int GetDevices(std::vector<std::unique_ptr<Device>>* out) = 0;
  // One round of event handling for at most timeoutMs. Returns at once when
  // *completed is non-zero on entry. Completions run here, on this thread.
  virtual int HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) = 0;
  // Wakes a thread blocked in HandleEvents (libusb_interrupt_event_handler).
  virtual void InterruptEventHandler() = 0;
  virtual bool HasHotplug() = 0;
  // Registers for arrival and/or departure of any device, without reporting
  // the devices already attached.
  virtual int RegisterHotplug(int events, HotplugFn fn, void* user, int* handle) = 0;
  virtual void DeregisterHotplug(int handle) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int CreateContext(std::unique_ptr<Context>* out) = 0;
  // Opens a device by an id of the backend's own form (the Windows back end's
  // device paths and driver ids): a result code (HRESULT), E_NOTIMPL (0x80004001)
  // when the backend has no ids of its own.
  virtual int32_t OpenById(const char* /*id*/, std::unique_ptr<Context>* /*context*/,
                           std::unique_ptr<DeviceHandle>* /*handle*/, DeviceDescriptor* /*descriptor*/) {
    return static_cast<int32_t>(0x80004001u);
  }
};

// The production backend (libusb 1.0).
Backend& LibusbBackend();
#ifdef _WIN32
// The production backend of the Windows build (WinUSB and the maker's driver,
// sdk/platform/windows); libusb is not part of that build.
Backend& WindowsBackend();
#endif
// The backend in force: libusb unless a test installed another.
Backend& CurrentBackend();
// nullptr restores libusb. Tests install their bus before any USB call.
void SetBackend(Backend* backend);
inline int CreateContext(std::unique_ptr<Context>* out) { return CurrentBackend().CreateContext(out); }

// Marks the calling thread as handling events of ctx for the scope's life;
// backends set it around the completions they deliver.
class EventHandlingScope {
 public:
  explicit EventHandlingScope(const Context* ctx);
  ~EventHandlingScope();
  EventHandlingScope(const EventHandlingScope&) = delete;
  EventHandlingScope& operator=(const EventHandlingScope&) = delete;

 private:
  const Context* previous_;
};
// True on a thread that is inside event handling of ctx (a completion, a
// hot-plug callback).
bool InEventHandling(const Context* ctx);

}  // namespace brivo::usb
