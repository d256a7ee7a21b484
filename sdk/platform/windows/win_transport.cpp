#include "platform/windows/win_transport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "usb/windows_id.h"

namespace brivo::win {

namespace {

constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kEUnexpected = static_cast<int32_t>(0x8000FFFFu);
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr size_t kMaxIdLength = 260;  // the device id field, with its terminator

class WinContext;
class WinHandle;

class WinTransfer final : public usb::Transfer {
 public:
  WinTransfer(WinHandle* handle, Handle event) : handle_(handle), event_(event) {}
  ~WinTransfer() override;
  int Submit() override;
  int Cancel() override;

  // Called by the context when the read's event is set; false while it is
  // still in flight.
  bool Reap();
  uint64_t deadlineMs = 0;  // 0: none
  bool cancelled = false, timedOut = false;
  Handle event() const { return event_; }

 private:
  WinHandle* handle_;
  Handle event_;
  Overlapped overlapped_{};
};

class WinContext final : public usb::Context {
 public:
  WinContext() { wake_ = CurrentApi().CreateEventW(false, false); }
  ~WinContext() override {
    if (wake_) CurrentApi().CloseHandle(wake_);
  }
  int GetDevices(std::vector<std::unique_ptr<usb::Device>>*) override { return 0; }
  int HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) override;
  void InterruptEventHandler() override {
    if (wake_) CurrentApi().SetEvent(wake_);
  }
  bool HasHotplug() override { return false; }
  int RegisterHotplug(int, usb::HotplugFn, void*, int*) override { return usb::kErrorNotSupported; }
  void DeregisterHotplug(int) override {}

  void Add(WinTransfer* t) {
    std::lock_guard<std::mutex> l(lock_);
    inFlight_.push_back(t);
  }
  bool Remove(WinTransfer* t) {
    std::lock_guard<std::mutex> l(lock_);
    auto it = std::find(inFlight_.begin(), inFlight_.end(), t);
    if (it == inFlight_.end()) return false;
    inFlight_.erase(it);
    return true;
  }
  bool InFlight(WinTransfer* t) {
    std::lock_guard<std::mutex> l(lock_);
    return std::find(inFlight_.begin(), inFlight_.end(), t) != inFlight_.end();
  }

 private:
  std::mutex lock_;  // guards inFlight_
  std::vector<WinTransfer*> inFlight_;
  Handle wake_ = nullptr;
};

class WinHandle final : public usb::DeviceHandle {
 public:
  WinHandle(WinContext* ctx, Handle device, void* iface, bool driver)
      : ctx_(ctx), device_(device), iface_(iface), driver_(driver) {}
  ~WinHandle() override {
    const Api& api = CurrentApi();
    BRIVO_TRACE("%s: <--", "CloseInternalHandle");
    if (iface_ && api.WinUsb_Free) api.WinUsb_Free(iface_);
    if (device_ != InvalidHandle()) api.CloseHandle(device_);
    BRIVO_TRACE("%s: -->", "CloseInternalHandle");
  }

  int ClaimInterface(int number) override;
  int ReleaseInterface(int) override { return 0; }
  int ControlTransfer(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                      unsigned timeoutMs) override;
  int ClearHalt(uint8_t endpoint) override;
  int ResetDevice() override {
    if (!driver_) return usb::kErrorNotSupported;
    BRIVO_TRACE("%s", "ResetPort");
    return Ioctl(kIoctlResetPort, nullptr, 0, nullptr, 0, nullptr) ? 0 : usb::kErrorIo;
  }
  std::unique_ptr<usb::Transfer> AllocTransfer() override {
    Handle ev = CurrentApi().CreateEventW(true, false);
    if (!ev) return nullptr;
    ++slots_;
    budget_ = static_cast<int32_t>(slots_) + 1;
    return std::make_unique<WinTransfer>(this, ev);
  }
  uint8_t* DevMemAlloc(size_t) override { return nullptr; }
  void DevMemFree(uint8_t*, size_t) override {}

  bool ReadDescriptor(usb::DeviceDescriptor* out);
  // Starts one overlapped read; false with the error in *error.
  bool StartRead(uint8_t endpoint, uint8_t* buffer, uint32_t length, Overlapped* ov, uint32_t* error);
  bool FetchResult(Overlapped* ov, uint32_t* bytes, uint32_t* error);
  int AbortPipe(uint8_t endpoint);
  void ResetPipe(uint8_t endpoint);
  // True once the device was found removed (error 31 on WinUSB, or the
  // driver confirms it).
  bool IsDeviceGone(uint32_t error);
  // A failed read: the status the frame reader sees.
  usb::TransferStatus ClassifyReadError(uint32_t error);
  void GoodBlock() { budget_ = static_cast<int32_t>(slots_) + 1; }
  WinContext* context() const { return ctx_; }

 private:
  bool Ioctl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned);
  int SendControl(SetupPacket setup, uint8_t* data, uint32_t* transferred, uint32_t* error);

  WinContext* ctx_;
  Handle device_;
  void* iface_;
  bool driver_;
  // Set by whichever thread finds the device gone (frame reads, requests).
  std::atomic<bool> gone_{false};
  uint32_t slots_ = 0;  // transfers made (the opening thread)
  // Pipe resets still allowed before the next good block: used by the frame
  // reader, refilled by each good block.
  std::atomic<int32_t> budget_{1};
  uint8_t rawIoSet_[16] = {};
};

// ---- context ---------------------------------------------------------------

int WinContext::HandleEvents(unsigned timeoutMs, const std::atomic<int>* completed) {
  if (completed && completed->load() != 0) return 0;
  const Api& api = CurrentApi();
  std::vector<Handle> events;
  uint64_t nearest = UINT64_MAX;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (wake_) events.push_back(wake_);
    for (WinTransfer* t : inFlight_) {
      if (events.size() >= kMaxWaitObjects) break;
      events.push_back(t->event());
      if (t->deadlineMs && !t->timedOut) nearest = std::min(nearest, t->deadlineMs);
    }
  }
  uint64_t wait = timeoutMs;
  const uint64_t now = MonotonicMs();
  if (nearest != UINT64_MAX) wait = std::min<uint64_t>(wait, nearest > now ? nearest - now : 0);
  if (events.empty()) {
    SleepMs(static_cast<uint32_t>(wait));
    return 0;
  }
  const uint32_t r = api.WaitForMultipleObjects(static_cast<uint32_t>(events.size()), events.data(), false,
                                                static_cast<uint32_t>(wait));
  if (r == kWaitFailed) return usb::kErrorOther;
  // Time limits first: an expired read is cancelled and reported as timed out.
  std::vector<WinTransfer*> expired;
  {
    std::lock_guard<std::mutex> l(lock_);
    const uint64_t t = MonotonicMs();
    for (WinTransfer* x : inFlight_)
      if (x->deadlineMs && !x->timedOut && t >= x->deadlineMs) expired.push_back(x);
  }
  for (WinTransfer* x : expired) {
    x->timedOut = true;
    x->Cancel();
  }
  std::vector<WinTransfer*> snapshot;
  {
    std::lock_guard<std::mutex> l(lock_);
    snapshot = inFlight_;
  }
  usb::EventHandlingScope scope(this);
  for (WinTransfer* x : snapshot) {
    // A completion may free or resubmit other transfers: look each up again.
    if (!InFlight(x)) continue;
    if (x->Reap()) {
      Remove(x);
      if (x->callback) x->callback(x);
    }
  }
  return 0;
}

// ---- transfer --------------------------------------------------------------

WinTransfer::~WinTransfer() {
  if (handle_->context()->InFlight(this)) {
    // Freed while in flight: until the read ends it writes into its buffer
    // and into overlapped_, so neither may go before, however late the abort
    // ends it. The pipe is aborted again every 5 s meanwhile.
    Cancel();
    while (CurrentApi().WaitForMultipleObjects(1, &event_, false, 5000) == kWaitTimeout) {
      BRIVO_ERROR("%s: read still in flight after its abort", "FreeTransfer");
      handle_->AbortPipe(endpoint);
    }
    uint32_t bytes = 0, error = 0;
    handle_->FetchResult(&overlapped_, &bytes, &error);
    handle_->context()->Remove(this);
  }
  CurrentApi().CloseHandle(event_);
}

int WinTransfer::Submit() {
  WinContext* ctx = handle_->context();
  if (ctx->InFlight(this)) return usb::kErrorBusy;
  const Api& api = CurrentApi();
  api.ResetEvent(event_);
  overlapped_ = Overlapped{};
  overlapped_.event = event_;
  cancelled = timedOut = false;
  actualLength = 0;
  uint32_t error = 0;
  if (!handle_->StartRead(endpoint, buffer, static_cast<uint32_t>(length), &overlapped_, &error)) {
    BRIVO_ERROR("grab error, err = %u, line = %d", error, 2750);
    return handle_->IsDeviceGone(error) ? usb::kErrorNoDevice : usb::kErrorIo;
  }
  deadlineMs = timeoutMs ? MonotonicMs() + timeoutMs : 0;
  ctx->Add(this);
  return 0;
}

int WinTransfer::Cancel() {
  if (!handle_->context()->InFlight(this)) return usb::kErrorNotFound;
  if (cancelled) return 0;
  cancelled = true;
  // Aborting the pipe ends every read of it; their owners cancel them all
  // at once anyway (the end of a frame read).
  return handle_->AbortPipe(endpoint) < 0 ? usb::kErrorIo : 0;
}

bool WinTransfer::Reap() {
  uint32_t bytes = 0, error = 0;
  if (handle_->FetchResult(&overlapped_, &bytes, &error)) {
    actualLength = static_cast<int>(bytes);
    status = usb::TransferStatus::kCompleted;
    handle_->GoodBlock();
    return true;
  }
  if (error == kErrorIoIncomplete || error == kErrorIoPending) return false;
  actualLength = static_cast<int>(bytes);
  if (error == kErrorOperationAborted)
    status = timedOut ? usb::TransferStatus::kTimedOut : usb::TransferStatus::kCancelled;
  else
    status = handle_->ClassifyReadError(error);
  if (status != usb::TransferStatus::kCancelled && status != usb::TransferStatus::kTimedOut)
    BRIVO_ERROR("grab error, err = %u, line = %d", error, 2823);
  return true;
}

// ---- handle ----------------------------------------------------------------

bool WinHandle::Ioctl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                      uint32_t* returned) {
  const Api& api = CurrentApi();
  // The handle is overlapped: each call waits on its own event.
  Handle ev = api.CreateEventW(true, false);
  if (!ev) return false;
  Overlapped ov{};
  ov.event = ev;
  uint32_t n = 0;
  bool ok = api.DeviceIoControl(device_, code, in, inLength, out, outLength, &n, &ov);
  if (!ok && api.GetLastError() == kErrorIoPending) ok = api.GetOverlappedResult(device_, &ov, &n, true);
  const uint32_t error = ok ? 0 : api.GetLastError();
  api.CloseHandle(ev);
  if (returned) *returned = n;
  if (!ok) api.SetLastError(error);
  return ok;
}

bool WinHandle::ReadDescriptor(usb::DeviceDescriptor* out) {
  const Api& api = CurrentApi();
  uint8_t d[18] = {};
  uint32_t n = 0;
  bool ok = driver_ ? Ioctl(kIoctlGetDeviceDescriptor, nullptr, 0, d, sizeof d, &n)
                    : (iface_ && api.WinUsb_GetDescriptor(iface_, 1, 0, 0, d, sizeof d, &n));
  if (!ok || n < sizeof d) return false;
  out->bcdUsb = static_cast<uint16_t>(d[2] | d[3] << 8);
  out->idVendor = static_cast<uint16_t>(d[8] | d[9] << 8);
  out->idProduct = static_cast<uint16_t>(d[10] | d[11] << 8);
  out->bcdDevice = static_cast<uint16_t>(d[12] | d[13] << 8);
  return true;
}

int WinHandle::ClaimInterface(int) {
  if (!driver_) return 0;
  // The driver's configuration: select interface 0, alternate setting 1 once.
  int32_t state = 0;
  uint32_t n = 0;
  if (!Ioctl(kIoctlGetConfigState, nullptr, 0, &state, sizeof state, &n) || state < 0) return usb::kErrorIo;
  if (state == 0) {
    BRIVO_TRACE("%s: %hhu", "SetInterface", static_cast<uint8_t>(1));
    const uint8_t select[2] = {0, 1};
    Ioctl(kIoctlSetInterface, select, sizeof select, nullptr, 0, nullptr);
    SleepMs(30);
    const uint32_t one = 1;
    Ioctl(kIoctlSetConfigState, &one, sizeof one, nullptr, 0, nullptr);
  }
  return 0;
}

int WinHandle::SendControl(SetupPacket setup, uint8_t* data, uint32_t* transferred, uint32_t* error) {
  const Api& api = CurrentApi();
  bool ok;
  if (driver_) {
    DriverRequest r{
        static_cast<uint8_t>((setup.requestType & 0x80) ? 1 : 0), 2, 0, 0, setup.request, 0, setup.value, setup.index};
    ok = Ioctl(kIoctlVendorRequest, &r, sizeof r, data, setup.length, transferred);
  } else {
    if (!iface_) return usb::kErrorNoDevice;
    ok = api.WinUsb_ControlTransfer(iface_, setup, data, setup.length, transferred, nullptr);
  }
  *error = ok ? 0 : api.GetLastError();
  return ok ? 0 : -1;
}

int WinHandle::ControlTransfer(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                               uint16_t length, unsigned) {
  if (usb::InEventHandling(ctx_)) return usb::kErrorBusy;
  const SetupPacket setup{type, request, value, index, length};
  uint32_t n = 0, error = 0;
  int r = SendControl(setup, data, &n, &error);
  if (r < 0 && !driver_ && error == kErrorNoAccess && data && length) {
    // WinUSB could not use the caller's memory: once more from a copy of
    // our own, whose answer goes back to the caller.
    std::vector<uint8_t> copy(data, data + length);
    r = SendControl(setup, copy.data(), &n, &error);
    if (r == 0 && (type & 0x80)) std::memcpy(data, copy.data(), std::min<uint32_t>(n, length));
  }
  if (r < 0) {
    BRIVO_ERROR("%s: 0x%02hhx, err = %u", "VenReq", request, error);
    if (IsDeviceGone(error)) return usb::kErrorNoDevice;
    if (error == kErrorSemTimeout) return usb::kErrorTimeout;
    if (error == kErrorGenFailure) return usb::kErrorPipe;
    return usb::kErrorIo;
  }
  return static_cast<int>(n);
}

bool WinHandle::StartRead(uint8_t endpoint, uint8_t* buffer, uint32_t length, Overlapped* ov, uint32_t* error) {
  const Api& api = CurrentApi();
  if (gone_) {
    *error = kErrorGenFailure;
    return false;
  }
  bool ok;
  if (driver_) {
    ok = api.ReadFile(device_, buffer, length, nullptr, ov);
  } else {
    if (!iface_) {
      *error = kErrorInvalidHandle;
      return false;
    }
    const uint8_t pipe = static_cast<uint8_t>(endpoint | 0x80);
    if (!rawIoSet_[pipe & 0x0F]) {
      uint8_t on = 1;
      api.WinUsb_SetPipePolicy(iface_, pipe, kPipePolicyRawIo, 1, &on);
      rawIoSet_[pipe & 0x0F] = 1;
    }
    ok = api.WinUsb_ReadPipe(iface_, pipe, buffer, length, nullptr, ov);
  }
  if (ok) return true;
  *error = api.GetLastError();
  return *error == kErrorIoPending;
}

bool WinHandle::FetchResult(Overlapped* ov, uint32_t* bytes, uint32_t* error) {
  const Api& api = CurrentApi();
  const bool ok = driver_ ? api.GetOverlappedResult(device_, ov, bytes, false)
                          : api.WinUsb_GetOverlappedResult(iface_, ov, bytes, false);
  *error = ok ? 0 : api.GetLastError();
  return ok;
}

int WinHandle::AbortPipe(uint8_t endpoint) {
  BRIVO_TRACE("%s: %08x", "AbortPipe", static_cast<unsigned>(endpoint));
  const Api& api = CurrentApi();
  if (driver_) {
    const uint32_t zero = 0;
    return Ioctl(kIoctlAbortPipe, &zero, sizeof zero, nullptr, 0, nullptr) ? 0 : HresultFromWin32(api.GetLastError());
  }
  if (!iface_) return kEUnexpected;
  return api.WinUsb_AbortPipe(iface_, static_cast<uint8_t>(endpoint | 0x80)) ? 0 : HresultFromWin32(api.GetLastError());
}

void WinHandle::ResetPipe(uint8_t endpoint) {
  BRIVO_ERROR("%s", "ResetPipe");
  const Api& api = CurrentApi();
  if (driver_) {
    const uint32_t number = endpoint & 0x7F;
    Ioctl(kIoctlResetPipe, &number, sizeof number, nullptr, 0, nullptr);
  } else if (iface_) {
    api.WinUsb_ResetPipe(iface_, static_cast<uint8_t>(endpoint | 0x80));
  }
}

int WinHandle::ClearHalt(uint8_t endpoint) {
  // At most slot count + 1 pipe resets between two good blocks.
  int32_t left = budget_.load();
  do {
    if (left <= 0) return usb::kErrorIo;
  } while (!budget_.compare_exchange_weak(left, left - 1));
  AbortPipe(endpoint);
  SleepMs(20);
  ResetPipe(endpoint);
  SleepMs(50);
  return IsDeviceGone(0) ? usb::kErrorNoDevice : 0;
}

bool WinHandle::IsDeviceGone(uint32_t error) {
  if (gone_) return true;
  if (error != kErrorGenFailure && error != kErrorDeviceNotConnected) return false;
  if (driver_) {
    uint8_t answer = 0;
    uint32_t n = 0;
    if (!Ioctl(kIoctlIsGone, nullptr, 0, &answer, 1, &n) || n < 1 || answer == 0) return false;
  }
  gone_ = true;
  return true;
}

usb::TransferStatus WinHandle::ClassifyReadError(uint32_t error) {
  if (IsDeviceGone(error)) return usb::TransferStatus::kNoDevice;
  // The frame reader resets the pipe (ClearHalt) after a stall.
  if (budget_ > 0) return usb::TransferStatus::kStall;
  BRIVO_ERROR("%s: recovery budget used up, err = %u", "UsbGrabFrame", error);
  return usb::TransferStatus::kError;
}

// ---- opening ---------------------------------------------------------------

class WinBackendImpl final : public usb::Backend {
 public:
  int CreateContext(std::unique_ptr<usb::Context>* out) override {
    *out = std::make_unique<WinContext>();
    return 0;
  }

  int32_t OpenById(const char* id, std::unique_ptr<usb::Context>* context, std::unique_ptr<usb::DeviceHandle>* handle,
                   usb::DeviceDescriptor* descriptor) override {
    BRIVO_TRACE("%s", "OpenInternalHandle");
    uint16_t pid = 0;
    unsigned index = 0;
    const IdKind kind = ParseId(id, &pid, &index);
    if (kind == IdKind::kInvalid) return kEFail;
    if (std::strlen(id) >= kMaxIdLength) {
      // A cut id would name another device.
      BRIVO_ERROR("%s: id too long, %u", "OpenInternalHandle", static_cast<unsigned>(std::strlen(id)));
      return kEInvalidArg;
    }
    char16_t path[300] = {};
    if (kind == IdKind::kWinUsb) {
      char16_t wid[260] = {};
      Widen(id, wid, 260);
      const size_t n = Length16(wid);
      if (n + 1 + Length16(kCameraInterfaceText) + 1 > std::size(path)) return kEInvalidArg;
      std::copy(wid, wid + n, path);
      path[n] = u'#';
      Copy16(path + n + 1, std::size(path) - n - 1, kCameraInterfaceText);
    } else {
      char narrow[300];
      std::snprintf(narrow, sizeof narrow, "\\\\.\\pylvex-%s", id);
      Widen(narrow, path, std::size(path));
    }
    const Api& api = CurrentApi();
    Handle device = api.CreateFileW(path, kGenericRead | kGenericWrite, 0, kOpenExisting, kFileFlagOverlapped);
    if (device == InvalidHandle() || device == nullptr) {
      const uint32_t error = api.GetLastError();
      BRIVO_ERROR("%s error, %u", "OpenInternalHandle", error);
      return error ? HresultFromWin32(error) : kEFail;
    }
    void* iface = nullptr;
    if (kind == IdKind::kWinUsb) {
      if (!BindWinUsb()) {
        BRIVO_ERROR("%s error, %s", "OpenInternalHandle", "WinUsb.dll");
        api.CloseHandle(device);
        return kEFail;
      }
      if (!api.WinUsb_Initialize(device, &iface)) {
        const uint32_t error = api.GetLastError();
        BRIVO_ERROR("%s error, %u", "WinUsb_Initialize", error);
        api.CloseHandle(device);
        return error ? HresultFromWin32(error) : kEFail;
      }
    }
    auto ctx = std::make_unique<WinContext>();
    auto h = std::make_unique<WinHandle>(ctx.get(), device, iface, kind == IdKind::kDriver);
    BRIVO_TRACE("%s", "PostOpenHandle");
    usb::DeviceDescriptor dd;
    if (!h->ReadDescriptor(&dd)) dd = {};
    if (dd.idProduct == 0) dd.idProduct = pid;
    BRIVO_ERROR("%s, %hu", "bGetRevision", dd.bcdDevice);
    *descriptor = dd;
    *context = std::move(ctx);
    *handle = std::move(h);
    return 0;
  }
};

}  // namespace

bool ParseVidPid(const char* path, uint16_t* vid, uint16_t* pid) { return ParseWinUsbPath(path, vid, pid); }

IdKind ParseId(const char* id, uint16_t* pid, unsigned* index) {
  if (!id || !*id) return IdKind::kInvalid;
  if (id[0] == '\\') return ParseWinUsbPath(id, nullptr, pid) ? IdKind::kWinUsb : IdKind::kInvalid;
  return ParseDriverId(id, index, pid) ? IdKind::kDriver : IdKind::kInvalid;
}

usb::Backend& WindowsBackend() {
  static WinBackendImpl backend;
  return backend;
}

}  // namespace brivo::win

#ifdef _WIN32
// The production back end of the Windows build.
namespace brivo::usb {
Backend& WindowsBackend() { return win::WindowsBackend(); }
}  // namespace brivo::usb
#endif
