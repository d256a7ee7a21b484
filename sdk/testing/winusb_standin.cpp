/*
 * Answers WinUSB-style calls from camera emulators: a path leads to a file handle, the handle to
 * an interface, and each interface has a worker thread that serves its queued reads in order.
 * ReadPipe only queues a read; Serve, AbortPipe or Free ends it through Finish, and
 * GetOverlappedResult reports how it ended. lock_ guards the maps, queues, counters and overlapped
 * records, and is released around the emulator's transfers so that other calls can go on
 * meanwhile. changed_ wakes both the workers and the threads waiting for a result.
 */
#include "testing/winusb_standin.h"

#include <chrono>
#include <cstring>

namespace brivo::testing {

namespace {

constexpr uint32_t kFileNotFound = 2, kInvalidHandle = 6, kGenFailure = 31, kInvalidParameter = 87;
constexpr uint32_t kOperationAborted = 995, kIoPending = 997, kNoAccess = 998, kIoIncomplete = 996;
constexpr uint32_t kIoDevice = 1117, kSemTimeout = 121, kMoreData = 234;

// Folds A to Z only; other letters must match exactly. Plug, Unplug and OpenDevice all pass their
// path through here, so the map holds folded keys.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// A libusb code of the emulator's control endpoint as the Windows error WinUSB gives.
uint32_t ControlError(int r) {
  switch (r) {
    case -4:  // no device
      return kGenFailure;
    case -7:  // timeout
      return kSemTimeout;
    default:  // a stall and the rest
      return kIoDevice;
  }
}

}  // namespace

// Two-byte fields go low byte first, as USB descriptors want: vendorId 0x1234 puts 0x34 in byte 8
// and 0x12 in byte 9.
void DeviceDescriptorBytes(const UsbIdentity& id, uint8_t out[18]) {
  const uint8_t d[18] = {18,
                         1,
                         static_cast<uint8_t>(id.bcdUsb),
                         static_cast<uint8_t>(id.bcdUsb >> 8),
                         0xFF,
                         0,
                         0,
                         64,
                         static_cast<uint8_t>(id.vendorId),
                         static_cast<uint8_t>(id.vendorId >> 8),
                         static_cast<uint8_t>(id.productId),
                         static_cast<uint8_t>(id.productId >> 8),
                         static_cast<uint8_t>(id.bcdDevice),
                         static_cast<uint8_t>(id.bcdDevice >> 8),
                         1,
                         2,
                         3,
                         1};
  std::memcpy(out, d, sizeof d);
}

WinUsbStandIn::WinUsbStandIn(StandInKernel kernel) : kernel_(kernel) {}

WinUsbStandIn::~WinUsbStandIn() {
  std::map<Interface*, std::unique_ptr<Interface>> left;
  {
    // The interfaces are moved out under the lock but joined without it, because a worker must
    // take lock_ to see stop and leave.
    std::lock_guard<std::mutex> l(lock_);
    left.swap(interfaces_);
    for (auto& [p, in] : left) in->stop = true;
  }
  changed_.notify_all();
  for (auto& [p, in] : left)
    if (in->worker.joinable()) in->worker.join();
}

void WinUsbStandIn::Plug(const std::u16string& path, std::shared_ptr<CameraEmulator> camera) {
  std::lock_guard<std::mutex> l(lock_);
  // Plugging at a path in use replaces its camera for later opens; handles and interfaces already
  // open keep the old one.
  plugged_[Lower(path)] = std::move(camera);
}

void WinUsbStandIn::Unplug(const std::u16string& path) {
  std::shared_ptr<CameraEmulator> cam;
  {
    std::lock_guard<std::mutex> l(lock_);
    auto it = plugged_.find(Lower(path));
    if (it == plugged_.end()) return;
    cam = it->second;
    plugged_.erase(it);
  }
  // Called after lock_ is released, on a copy of the pointer, since the map's own reference is
  // gone. The notify wakes workers that pause between two tries.
  cam->Disconnect();
  changed_.notify_all();
}

void* WinUsbStandIn::OpenDevice(const char16_t* path) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = path ? plugged_.find(Lower(path)) : plugged_.end();
  if (it == plugged_.end()) {
    kernel_.setLastError(kFileNotFound);
    return nullptr;
  }
  void* h = kernel_.newHandle();
  // The handle holds its own reference to the camera, so it outlives an Unplug of the path.
  files_[h] = it->second;
  return h;
}

void WinUsbStandIn::CloseDevice(void* file) {
  std::lock_guard<std::mutex> l(lock_);
  // Interfaces made from this handle go on working, as each has its own reference to the camera.
  // An unknown handle changes nothing.
  files_.erase(file);
}

// Needs lock_ held, and the result may be used only while it stays held, as Free can destroy the
// interface afterwards. The pointer is looked up by value and not followed, so null or a freed
// interface gives error 6.
WinUsbStandIn::Interface* WinUsbStandIn::Find(void* iface) {
  auto it = interfaces_.find(static_cast<Interface*>(iface));
  if (it != interfaces_.end()) return it->second.get();
  kernel_.setLastError(kInvalidHandle);
  return nullptr;
}

bool WinUsbStandIn::Initialize(void* file, void** iface) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = files_.find(file);
  if (it == files_.end() || !iface) {
    kernel_.setLastError(kInvalidHandle);
    return false;
  }
  auto in = std::make_unique<Interface>();
  in->camera = it->second;
  Interface* raw = in.get();
  // The new thread blocks on lock_ at the start of Serve until the interface is in the map. Moving
  // the unique_ptr leaves the object at the address raw holds.
  in->worker = std::thread([this, raw] { Serve(raw); });
  interfaces_[raw] = std::move(in);
  *iface = raw;
  return true;
}

bool WinUsbStandIn::Free(void* iface) {
  std::unique_ptr<Interface> in;
  {
    std::lock_guard<std::mutex> l(lock_);
    auto it = interfaces_.find(static_cast<Interface*>(iface));
    if (it == interfaces_.end()) {
      kernel_.setLastError(kInvalidHandle);
      return false;
    }
    in = std::move(it->second);
    // Once out of the map, the interface can't be found by new calls, so no read can join the
    // queue while it is being emptied.
    interfaces_.erase(it);
    in->stop = true;
    // The read being served ends when its worker returns from the device.
    const size_t keep = in->serving ? 1 : 0;
    // With three reads queued and the first in the device, reads 1 and 2 are aborted here and read
    // 0 is left for the worker to end.
    for (size_t i = keep; i < in->reads.size(); ++i) Finish(in->reads[i], kOperationAborted, 0);
    in->reads.resize(keep);
  }
  changed_.notify_all();
  // Joined without lock_, which the worker needs to finish. After this no thread uses the
  // interface or the buffers of its reads.
  in->worker.join();
  return true;
}

// Fills the record before setting the event, so a thread that waits on the event alone finds the
// result in place. The caller takes the read out of the queue itself, under the same lock.
void WinUsbStandIn::Finish(const Read& r, uint32_t error, uint32_t bytes) {
  r.ov->internalHigh = bytes;
  r.ov->internal = error;
  if (r.ov->event) kernel_.setEvent(r.ov->event);
  changed_.notify_all();
}

void WinUsbStandIn::Serve(Interface* in) {
  std::unique_lock<std::mutex> l(lock_);
  for (;;) {
    changed_.wait(l, [in] { return in->stop || !in->reads.empty(); });
    if (in->stop) return;
    Read r = in->reads.front();
    // The count is shared by all interfaces and is used up one read at a time, without asking the
    // device.
    if (failReads_ > 0) {
      --failReads_;
      in->reads.pop_front();
      Finish(r, failError_, 0);
      continue;
    }
    // While the device fills the buffer the read stays in the queue: an abort
    // only marks it, as the buffer is not free before the read ends.
    in->serving = true;
    l.unlock();
    const BulkAnswer a = in->camera->BulkIn(r.pipe, r.buffer, r.length);
    l.lock();
    in->serving = false;
    // The mark is read and cleared together, so it can't abort the read that follows.
    const bool aborted = in->abortServing || in->stop;
    in->abortServing = false;
    // An abort that crosses with an answer loses: the read ends with that answer. Only a stop
    // discards it.
    if (aborted && (a.kind == BulkAnswer::kNoData || in->stop)) {
      in->reads.pop_front();
      Finish(r, kOperationAborted, 0);
      if (in->stop) return;
      continue;
    }
    // The read stays first, which keeps the order. As serving is false during the pause, AbortPipe
    // and Free can end it directly.
    if (a.kind == BulkAnswer::kNoData) {
      // Nothing yet (a paced frame, a silence): look again soon.
      changed_.wait_for(l, std::chrono::microseconds(300));
      continue;
    }
    in->reads.pop_front();
    switch (a.kind) {
      case BulkAnswer::kData:
        Finish(r, 0, a.length);
        break;
      case BulkAnswer::kStall:
        Finish(r, kIoDevice, 0);
        break;
      case BulkAnswer::kNoDevice:
        Finish(r, kGenFailure, 0);
        break;
      default:
        Finish(r, kMoreData, a.length);
        break;
    }
  }
}

bool WinUsbStandIn::GetOverlappedResult(void* iface, StandInOverlapped* ov, uint32_t* transferred, bool wait) {
  std::unique_lock<std::mutex> l(lock_);
  if (!Find(iface)) return false;
  if (!ov) {
    kernel_.setLastError(kInvalidParameter);
    return false;
  }
  // Waits on changed_ and not on the event, so a record without an event works too. lock_ is free
  // during the wait.
  if (wait) changed_.wait(l, [ov] { return ov->internal != kPending; });
  if (ov->internal == kPending) {
    kernel_.setLastError(kIoIncomplete);
    return false;
  }
  // Stored before the error check, so a read that ended with kMoreData still tells its byte count.
  if (transferred) *transferred = static_cast<uint32_t>(ov->internalHigh);
  if (ov->internal != 0) {
    kernel_.setLastError(static_cast<uint32_t>(ov->internal));
    return false;
  }
  return true;
}

bool WinUsbStandIn::AbortPipe(void* iface, uint8_t pipe) {
  std::lock_guard<std::mutex> l(lock_);
  Interface* in = Find(iface);
  if (!in) return false;
  ++aborts_;
  for (auto it = in->reads.begin(); it != in->reads.end();) {
    if (it == in->reads.begin() && in->serving) {
      // An earlier mark is kept when a later abort names another pipe.
      in->abortServing = in->abortServing || it->pipe == pipe;
      ++it;
    } else if (it->pipe == pipe) {
      Finish(*it, kOperationAborted, 0);
      it = in->reads.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

bool WinUsbStandIn::ResetPipe(void* iface, uint8_t pipe) {
  std::shared_ptr<CameraEmulator> cam;
  {
    std::lock_guard<std::mutex> l(lock_);
    Interface* in = Find(iface);
    if (!in) return false;
    ++resets_;
    // The copy keeps the camera alive if another thread frees the interface once lock_ is
    // released.
    cam = in->camera;
  }
  cam->ClearHalt(pipe);
  return true;
}

bool WinUsbStandIn::ControlTransfer(void* iface, const uint8_t setup[8], uint8_t* buffer, uint32_t length,
                                    uint32_t* transferred) {
  std::shared_ptr<CameraEmulator> cam;
  {
    std::lock_guard<std::mutex> l(lock_);
    Interface* in = Find(iface);
    if (!in) return false;
    // Only transfers that carry data use up a refusal; those without a data stage pass.
    if (refuseBuffers_ > 0 && buffer && length) {
      --refuseBuffers_;
      kernel_.setLastError(kNoAccess);
      return false;
    }
    cam = in->camera;
  }
  // Setup fields are little-endian: bytes 0x34, 0x12 make 0x1234. wLength sets how much moves, so
  // the buffer may be larger but not smaller.
  const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
  const uint16_t index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
  const uint16_t wLength = static_cast<uint16_t>(setup[6] | setup[7] << 8);
  if (wLength > length || (wLength && !buffer)) {
    kernel_.setLastError(kInvalidParameter);
    return false;
  }
  const int r = cam->Control(setup[0], setup[1], value, index, buffer, wLength);
  if (r < 0) {
    kernel_.setLastError(ControlError(r));
    return false;
  }
  if (transferred) *transferred = static_cast<uint32_t>(r);
  return true;
}

bool WinUsbStandIn::ReadPipe(void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, StandInOverlapped* ov) {
  {
    std::lock_guard<std::mutex> l(lock_);
    Interface* in = Find(iface);
    if (!in || !ov || !(pipe & 0x80)) {
      kernel_.setLastError(in ? kInvalidParameter : kInvalidHandle);
      return false;
    }
    // An unplugged camera fails the call at once, with the record untouched and nothing queued.
    if (!in->camera->Connected()) {
      kernel_.setLastError(kGenFailure);
      return false;
    }
    // State and event are reset before the read is queued, all under lock_; otherwise a quick
    // worker could finish it first and its signal would be wiped.
    ov->internal = kPending;
    ov->internalHigh = 0;
    if (ov->event) kernel_.resetEvent(ov->event);
    in->reads.push_back({ov, pipe, buffer, length});
  }
  changed_.notify_all();
  // False with error 997 is the normal outcome of an accepted read, so callers must check the
  // error and not the return value alone.
  kernel_.setLastError(kIoPending);
  return false;
}

bool WinUsbStandIn::SetPipePolicy(void* iface, uint8_t, uint32_t policy, uint32_t length, const void* value) {
  std::lock_guard<std::mutex> l(lock_);
  if (!Find(iface)) return false;
  // Only policy 7 with the one-byte value 1 is counted; other policies are accepted without
  // effect.
  if (policy == 7 && length == 1 && value && *static_cast<const uint8_t*>(value) == 1) ++rawIo_;
  return true;
}

bool WinUsbStandIn::GetDescriptor(void* iface, uint8_t type, uint8_t, uint16_t, uint8_t* buffer, uint32_t length,
                                  uint32_t* transferred) {
  std::shared_ptr<CameraEmulator> cam;
  {
    std::lock_guard<std::mutex> l(lock_);
    Interface* in = Find(iface);
    if (!in || type != 1 || !buffer) {
      kernel_.setLastError(in ? kInvalidParameter : kInvalidHandle);
      return false;
    }
    cam = in->camera;
  }
  uint8_t d[18];
  DeviceDescriptorBytes(cam->Identity(), d);
  // A short buffer gets the first bytes only: length 8 copies 8, length 64 copies 18.
  const uint32_t n = length < sizeof d ? length : sizeof d;
  std::memcpy(buffer, d, n);
  if (transferred) *transferred = n;
  return true;
}

void WinUsbStandIn::FailReads(uint32_t count, uint32_t error) {
  std::lock_guard<std::mutex> l(lock_);
  // Replaces what is left of an earlier count; 0 cancels it.
  failReads_ = count;
  failError_ = error;
}

void WinUsbStandIn::RefuseControlBuffers(uint32_t count) {
  std::lock_guard<std::mutex> l(lock_);
  refuseBuffers_ = count;
}

uint32_t WinUsbStandIn::PipeResets() const {
  std::lock_guard<std::mutex> l(lock_);
  return resets_;
}
uint32_t WinUsbStandIn::PipeAborts() const {
  std::lock_guard<std::mutex> l(lock_);
  return aborts_;
}
uint32_t WinUsbStandIn::RawIoPolicies() const {
  std::lock_guard<std::mutex> l(lock_);
  return rawIo_;
}
uint32_t WinUsbStandIn::OpenInterfaces() const {
  std::lock_guard<std::mutex> l(lock_);
  // Drops as soon as Free takes the interface out of the map, before its worker has ended.
  return static_cast<uint32_t>(interfaces_.size());
}

}  // namespace brivo::testing
