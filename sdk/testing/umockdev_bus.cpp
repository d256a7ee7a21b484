#include "testing/umockdev_bus.h"
#include "testing/emucam_buffers.h"
#include "testing/umockdev_uevent.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace brivo::testing {

namespace {

std::vector<uint8_t> Descriptors(const UsbIdentity& id) {
  auto lo = [](uint16_t v) { return static_cast<uint8_t>(v); };
  auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  return {// device
          18, 1, lo(id.bcdUsb), hi(id.bcdUsb), 0xFF, 0, 0, 64, lo(id.vendorId), hi(id.vendorId), lo(id.productId),
          hi(id.productId), lo(id.bcdDevice), hi(id.bcdDevice), 0, 0, 0, 1,
          // configuration, one interface with the bulk IN endpoint
          9, 2, 25, 0, 1, 1, 0, 0x80, 250,
          // interface
          9, 4, 0, 0, 1, 0xFF, 0, 0, 0,
          // endpoint
          7, 5, id.bulkInEndpoint, 2, lo(id.maxPacket), hi(id.maxPacket), 0};
}

// A resolved piece of the client's memory: umockdev hands each resolve's
// reference to the caller, who must drop it once the ioctl is answered.
struct Resolved {
  UMockdevIoctlData* data = nullptr;
  Resolved() = default;
  explicit Resolved(UMockdevIoctlData* d) : data(d) {}
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
  ~Resolved() {
    if (data) g_object_unref(data);
  }
  explicit operator bool() const { return data != nullptr; }
  UMockdevIoctlData* operator->() const { return data; }
  // Hands the reference over to a longer-lived owner.
  UMockdevIoctlData* Take() { return std::exchange(data, nullptr); }
};

Resolved Resolve(UMockdevIoctlData* parent, gsize offset, gsize length) {
  GError* err = nullptr;
  UMockdevIoctlData* d = umockdev_ioctl_data_resolve(parent, offset, length, &err);
  if (err) g_error_free(err);
  return Resolved(d);
}

// A submitted URB holds the one reference of each resolve until it is reaped
// or dropped.
struct Urb {
  UMockdevIoctlData* urb = nullptr;     // the client's usbdevfs_urb, resolved
  UMockdevIoctlData* buffer = nullptr;  // its buffer, resolved
  uint8_t* shared = nullptr;            // or its buffer in the shared transfer buffers
  usbdevfs_urb* U() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
};

}  // namespace

struct UmockdevBus::Device {
  std::shared_ptr<CameraEmulator> camera;
  EmucamBuffers* shared = nullptr;  // the programs' transfer buffers, as mapped here
  uint64_t nonce = 0x9E3779B97F4A7C15ull;
  // Buffers of each file found in the shared ones (the handler's thread only).
  std::set<std::pair<const void*, uintptr_t>> sharedSeen;
  std::string syspath;
  bool present = true;
  UMockdevIoctlBase* handler = nullptr;
  std::mutex lock;  // guards the URB queues; the handler runs on umockdev's worker thread
  std::deque<Urb> pending;
  std::deque<Urb> done;
  bool bulkDisabled = false;
  // The wait until a paced bulk URB's bytes are read out (0: none coming),
  // as the last Process() found it.
  int64_t nextWaitMicros = 0;
  // A reap that found nothing done while data was on its way: answered when
  // it arrives, as the kernel's completion would wake the client's poll
  // (umockdev cannot signal the poll, so the client would sleep out its
  // timeout). Under lock.
  UMockdevIoctlClient* deferredClient = nullptr;
  UMockdevIoctlData* deferredSlot = nullptr;
  GSource* deferredTimer = nullptr;
  GMainContext* context = nullptr;  // the handlers' own (umockdev's worker thread)

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<Device*>(self)->Ioctl(client);
  }
  // A closed file gives its interface up.
  static void OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* d = static_cast<Device*>(self);
    d->camera->ReleaseInterface(client);
    std::erase_if(d->sharedSeen, [client](const auto& e) { return e.first == client; });
  }
  static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* d = static_cast<Device*>(self);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto desc = Descriptors(d->camera->Identity());
    size_t n = std::min<size_t>(desc.size(), static_cast<size_t>(arg->data_len));
    std::memcpy(arg->data, desc.data(), n);
    umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
    return TRUE;
  }

  void Finish(Urb& u, int status, int actual) {
    u.U()->status = status;
    u.U()->actual_length = actual;
    done.push_back(u);
  }

  void ProcessControl(Urb& u) {
    usbdevfs_urb* r = u.U();
    uint8_t* b = u.buffer ? u.buffer->data : nullptr;
    if (!b || r->buffer_length < 8) return Finish(u, -EINVAL, 0);
    const uint16_t value = static_cast<uint16_t>(b[2] | (b[3] << 8));
    const uint16_t index = static_cast<uint16_t>(b[4] | (b[5] << 8));
    uint16_t length = static_cast<uint16_t>(b[6] | (b[7] << 8));
    length = static_cast<uint16_t>(std::min<int>(length, r->buffer_length - 8));
    int res = camera->Control(b[0], b[1], value, index, b + 8, length);
    if (res == kEmuStall) return Finish(u, -EPIPE, 0);
    if (res == kEmuNoDevice) return Finish(u, -ENODEV, 0);
    if (res < 0) return Finish(u, -EPROTO, 0);
    Finish(u, 0, res);
  }

  // Serves what can be served, in submission order per endpoint.
  void Process() {
    // An endpoint waiting for the device holds back its later URBs only, never a control transfer.
    std::vector<unsigned char> waiting;
    nextWaitMicros = 0;
    for (auto it = pending.begin(); it != pending.end();) {
      usbdevfs_urb* r = it->U();
      if (r->type == USBDEVFS_URB_TYPE_CONTROL) {
        Urb u = *it;
        it = pending.erase(it);
        ProcessControl(u);
        continue;
      }
      if (r->type != USBDEVFS_URB_TYPE_BULK || !(r->endpoint & 0x80)) {
        Urb u = *it;
        it = pending.erase(it);
        Finish(u, -EINVAL, 0);
        continue;
      }
      if (std::find(waiting.begin(), waiting.end(), r->endpoint) != waiting.end()) {
        ++it;
        continue;
      }
      uint8_t* b = it->buffer ? it->buffer->data : it->shared;
      BulkAnswer a = camera->BulkIn(r->endpoint, b, static_cast<uint32_t>(r->buffer_length));
      if (a.kind == BulkAnswer::kNoData) {
        waiting.push_back(r->endpoint);
        if (a.waitMicros > 0 && (nextWaitMicros == 0 || a.waitMicros < nextWaitMicros)) nextWaitMicros = a.waitMicros;
        ++it;
        continue;
      }
      Urb u = *it;
      it = pending.erase(it);
      int status = 0;
      switch (a.kind) {
        case BulkAnswer::kStall:
          status = -EPIPE;
          break;
        case BulkAnswer::kNoDevice:
          status = -ENODEV;
          break;
        case BulkAnswer::kOverflow:
          status = -EOVERFLOW;
          break;
        default:
          break;
      }
      const bool shortOrError = status != 0 || static_cast<int>(a.length) < r->buffer_length;
      Finish(u, status, static_cast<int>(a.length));
      if (shortOrError) {
        // As the kernel does: the rest of this transfer's URBs are cancelled.
        while (it != pending.end() && it->U()->type == USBDEVFS_URB_TYPE_BULK &&
               (it->U()->flags & USBDEVFS_URB_BULK_CONTINUATION)) {
          Urb c = *it;
          it = pending.erase(it);
          Finish(c, -ECONNRESET, 0);
        }
        bulkDisabled = true;
      }
    }
  }

  static void Release(Urb& u) {
    if (u.buffer) g_object_unref(u.buffer);
    if (u.urb) g_object_unref(u.urb);
  }

  // Hands the first finished URB to the client through the slot its reap
  // gave. Under lock; done is not empty.
  void AnswerReap(UMockdevIoctlClient* client, UMockdevIoctlData* slot) {
    Urb u = done.front();
    done.pop_front();
    // The slot keeps its own reference to the URB until the answer is written back.
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    Release(u);
  }

  // Ends a deferred reap: with the first finished URB, else with errno e.
  // Under lock.
  void EndDeferred(int e) {
    if (!deferredClient) return;
    if (deferredTimer) {
      g_source_destroy(deferredTimer);
      g_source_unref(deferredTimer);
      deferredTimer = nullptr;
    }
    if (!done.empty()) {
      AnswerReap(deferredClient, deferredSlot);
    } else {
      umockdev_ioctl_client_complete(deferredClient, -1, e);
    }
    g_object_unref(deferredSlot);
    g_object_unref(deferredClient);
    deferredClient = nullptr;
    deferredSlot = nullptr;
  }

  // The longest a reap is held for bytes on their way (a frame's readout at
  // the slowest paced rate takes less), and a timer's tick.
  static constexpr int64_t kLongestHoldMicros = 250000;
  static constexpr int64_t kTickMicros = 1000;

  // Holds the reap until the bytes are due. Under lock.
  void Defer(UMockdevIoctlClient* client, UMockdevIoctlData* slot) {
    deferredClient = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    deferredSlot = slot;
    ArmTimer();
  }

  // A timer of whole milliseconds that fires before the bytes are due; the
  // rest is waited for when it fires.
  void ArmTimer() {
    const guint ms = static_cast<guint>(std::max<int64_t>(1, nextWaitMicros / kTickMicros));
    deferredTimer = g_timeout_source_new(ms);
    g_source_set_callback(deferredTimer, &Device::OnDue, this, nullptr);
    g_source_attach(deferredTimer, context);
  }

  static gboolean OnDue(gpointer self) {
    auto* d = static_cast<Device*>(self);
    std::lock_guard<std::mutex> l(d->lock);
    g_source_unref(d->deferredTimer);
    d->deferredTimer = nullptr;
    if (!d->deferredClient) return G_SOURCE_REMOVE;
    d->Process();
    for (int k = 0; k < 4 && d->done.empty() && d->nextWaitMicros > 0 && d->nextWaitMicros < kTickMicros; ++k) {
      std::this_thread::sleep_for(std::chrono::microseconds(d->nextWaitMicros));
      d->Process();
    }
    if (d->done.empty() && d->nextWaitMicros > 0 && d->nextWaitMicros <= kLongestHoldMicros && d->camera->Connected()) {
      d->ArmTimer();  // not yet: the bytes read out later than the timer said
    } else {
      d->EndDeferred(d->camera->Connected() ? EAGAIN : ENODEV);
    }
    return G_SOURCE_REMOVE;
  }

  // The buffer of a bulk URB in the shared transfer buffers, or nullptr. The
  // address alone does not tell: a program that could not map the file may
  // have its own memory there. So the first time a file hands a buffer in,
  // a mark is written through the file and read back from the program.
  uint8_t* SharedBuffer(UMockdevIoctlClient* client, UMockdevIoctlData* urb, const usbdevfs_urb& r) {
    if (!shared || r.buffer_length < 8) return nullptr;
    const uint64_t base = __atomic_load_n(&shared->address, __ATOMIC_ACQUIRE);
    const auto at = reinterpret_cast<uintptr_t>(r.buffer);
    const auto length = static_cast<uint64_t>(r.buffer_length);
    if (!base || at < base + BRIVO_EMUCAM_BUFFERS_HEADER || at - base > shared->size ||
        length > shared->size - (at - base))
      return nullptr;
    uint8_t* mine = reinterpret_cast<uint8_t*>(shared) + (at - base);
    if (sharedSeen.count({client, at})) return mine;
    nonce = nonce * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(mine, &nonce, sizeof nonce);
    Resolved seen = Resolve(urb, offsetof(usbdevfs_urb, buffer), sizeof nonce);
    if (!seen || std::memcmp(seen->data, &nonce, sizeof nonce) != 0) return nullptr;
    sharedSeen.insert({client, at});
    return mine;
  }

  gboolean Ioctl(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto fail = [&](int e) {
      umockdev_ioctl_client_complete(client, -1, e);
      return TRUE;
    };
    auto ok = [&](glong v = 0) {
      umockdev_ioctl_client_complete(client, v, 0);
      return TRUE;
    };
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        Resolved d = Resolve(arg, 0, sizeof(uint32_t));
        if (!d) return fail(EFAULT);
        // Scatter-gather, as a USB3 host controller's kernel reports it:
        // libusb submits each bulk transfer as one URB (in 16 KB URBs every
        // round trip through umockdev would cost more than the bytes).
        const uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER;
        std::memcpy(d->data, &caps, sizeof caps);
        return ok();
      }
      case USBDEVFS_CLAIMINTERFACE:
        // As the kernel keeps it: one file at a time holds the interface.
        switch (camera->ClaimInterface(client)) {
          case 0:
            return ok();
          case kEmuBusy:
            return fail(EBUSY);
          default:
            return fail(ENODEV);
        }
      case USBDEVFS_RELEASEINTERFACE:
        if (!camera->Connected()) return fail(ENODEV);
        camera->ReleaseInterface(client);
        return ok();
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_SETCONFIGURATION:
        return camera->Connected() ? ok() : fail(ENODEV);
      case USBDEVFS_CLEAR_HALT: {
        Resolved d = Resolve(arg, 0, sizeof(unsigned int));
        if (!d) return fail(EFAULT);
        unsigned int ep = 0;
        std::memcpy(&ep, d->data, sizeof ep);
        return camera->ClearHalt(static_cast<uint8_t>(ep)) == 0 ? ok() : fail(ENODEV);
      }
      case USBDEVFS_RESET:
        if (!camera->Connected()) return fail(ENODEV);
        camera->ResetDevice();
        return ok();
      case USBDEVFS_CONTROL: {
        Resolved d = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
        if (!d) return fail(EFAULT);
        auto* c = reinterpret_cast<usbdevfs_ctrltransfer*>(d->data);
        uint8_t* data = nullptr;
        Resolved b;
        if (c->wLength) {
          b.data = Resolve(d.data, offsetof(usbdevfs_ctrltransfer, data), c->wLength).Take();
          if (!b) return fail(EFAULT);
          data = b->data;
        }
        int r = camera->Control(c->bRequestType, c->bRequest, c->wValue, c->wIndex, data, c->wLength);
        if (r == kEmuStall) return fail(EPIPE);
        if (r == kEmuNoDevice) return fail(ENODEV);
        if (r < 0) return fail(EPROTO);
        return ok(r);
      }
      case USBDEVFS_SUBMITURB: {
        if (!camera->Connected()) return fail(ENODEV);
        Resolved d = Resolve(arg, 0, sizeof(usbdevfs_urb));
        if (!d) return fail(EFAULT);
        auto* r = reinterpret_cast<usbdevfs_urb*>(d->data);
        Resolved b;
        uint8_t* sharedBuffer = r->type == USBDEVFS_URB_TYPE_BULK ? SharedBuffer(client, d.data, *r) : nullptr;
        if (r->buffer_length > 0 && !sharedBuffer) {
          b.data = Resolve(d.data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(r->buffer_length)).Take();
          if (!b) return fail(EFAULT);
        }
        // A bulk URB claims the interface for its file, as the kernel does.
        if (r->type == USBDEVFS_URB_TYPE_BULK && camera->ClaimInterface(client) == kEmuBusy) return fail(EBUSY);
        Urb u;
        u.urb = d.Take();
        u.buffer = b.Take();
        u.shared = sharedBuffer;
        std::lock_guard<std::mutex> l(lock);
        if (r->type == USBDEVFS_URB_TYPE_BULK) {
          if (!(r->flags & USBDEVFS_URB_BULK_CONTINUATION)) {
            bulkDisabled = false;
          } else if (bulkDisabled) {
            Release(u);
            return fail(EREMOTEIO);
          }
        }
        pending.push_back(u);
        ok();
        if (deferredClient) {
          Process();
          if (!done.empty()) EndDeferred(EAGAIN);
        }
        return TRUE;
      }
      case USBDEVFS_DISCARDURB: {
        gulong addr = 0;
        std::memcpy(&addr, arg->data, std::min<size_t>(sizeof addr, static_cast<size_t>(arg->data_len)));
        std::lock_guard<std::mutex> l(lock);
        for (auto it = pending.begin(); it != pending.end(); ++it)
          if (it->urb->client_addr == addr) {
            Urb u = *it;
            pending.erase(it);
            Finish(u, -ENOENT, 0);
            ok();
            if (deferredClient) EndDeferred(EAGAIN);
            return TRUE;
          }
        return fail(EINVAL);
      }
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        std::lock_guard<std::mutex> l(lock);
        Process();
        // Bytes due within a timer's tick are waited for here.
        for (int k = 0; k < 4 && done.empty() && nextWaitMicros > 0 && nextWaitMicros < kTickMicros; ++k) {
          std::this_thread::sleep_for(std::chrono::microseconds(nextWaitMicros));
          Process();
        }
        const bool coming = nextWaitMicros > 0 && nextWaitMicros <= kLongestHoldMicros && camera->Connected();
        if (done.empty() && (!coming || deferredClient)) return fail(camera->Connected() ? EAGAIN : ENODEV);
        Resolved slot = Resolve(arg, 0, sizeof(void*));
        if (!slot) return fail(EFAULT);
        if (done.empty()) {
          if (!context) context = g_main_context_ref_thread_default();
          Defer(client, slot.Take());
          return TRUE;
        }
        AnswerReap(client, slot.data);
        return TRUE;
      }
      default:
        return fail(ENOTTY);
    }
  }
};

UmockdevBus::UmockdevBus() { testbed_ = umockdev_testbed_new(); }

UmockdevBus::~UmockdevBus() {
  // The testbed first: it stops the ioctl handlers and removes its directory.
  if (testbed_) g_object_unref(static_cast<UMockdevTestbed*>(testbed_));
  for (auto& d : devices_) {
    if (d->handler) g_object_unref(d->handler);
    std::lock_guard<std::mutex> l(d->lock);
    for (Urb& u : d->pending) Device::Release(u);
    for (Urb& u : d->done) Device::Release(u);
    if (d->deferredTimer) {
      g_source_destroy(d->deferredTimer);
      g_source_unref(d->deferredTimer);
    }
    if (d->deferredSlot) g_object_unref(d->deferredSlot);
    if (d->deferredClient) g_object_unref(d->deferredClient);
    if (d->context) g_main_context_unref(d->context);
  }
}

bool UmockdevBus::Available() {
  const char* p = std::getenv("LD_PRELOAD");
  return p && std::strstr(p, "libumockdev-preload") != nullptr;
}

void UmockdevBus::ShareBuffers(EmucamBuffers* buffers) {
  shared_ = buffers;
  for (auto& d : devices_) d->shared = buffers;
}

bool UmockdevBus::Add(std::shared_ptr<CameraEmulator> camera) {
  auto* tb = static_cast<UMockdevTestbed*>(testbed_);
  if (!tb) return false;
  const UsbIdentity id = camera->Identity();
  char name[32], busnum[8], devnum[8], vid[8], pid[8], bcd[8], devname[64];
  std::snprintf(name, sizeof name, "%u-%u", id.bus, id.address);
  std::snprintf(busnum, sizeof busnum, "%u", id.bus);
  std::snprintf(devnum, sizeof devnum, "%u", id.address);
  std::snprintf(vid, sizeof vid, "%04x", id.vendorId);
  std::snprintf(pid, sizeof pid, "%04x", id.productId);
  std::snprintf(bcd, sizeof bcd, "%04x", id.bcdDevice);
  std::snprintf(devname, sizeof devname, "/dev/bus/usb/%03u/%03u", id.bus, id.address);
  char busnum3[8], devnum3[8];
  std::snprintf(busnum3, sizeof busnum3, "%03u", id.bus);
  std::snprintf(devnum3, sizeof devnum3, "%03u", id.address);
  char majmin[16];  // usb_device nodes are character major 189
  std::snprintf(majmin, sizeof majmin, "189:%u", (id.bus - 1u) * 128u + id.address - 1u);
  // The record format of umockdev: P path, N device node, E properties,
  // A attributes, H binary attributes in hex.
  std::string rec = std::string("P: /devices/usb") + busnum + "/" + name + "\n";
  rec += std::string("N: ") + (devname + 5) + "\n";
  auto prop = [&](const char* k, const char* v) { rec += std::string("E: ") + k + "=" + v + "\n"; };
  auto attr = [&](const char* k, const char* v) { rec += std::string("A: ") + k + "=" + v + "\n"; };
  prop("SUBSYSTEM", "usb");
  prop("DEVNAME", devname);
  prop("DEVTYPE", "usb_device");
  prop("BUSNUM", busnum3);
  prop("DEVNUM", devnum3);
  attr("busnum", busnum);
  attr("devnum", devnum);
  attr("idVendor", vid);
  attr("idProduct", pid);
  attr("bcdDevice", bcd);
  attr("speed", "480");
  attr("bConfigurationValue", "1");
  attr("bNumConfigurations", "1");
  attr("dev", majmin);
  rec += "H: descriptors=";
  static const char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : Descriptors(id)) {
    rec += kHex[b >> 4];
    rec += kHex[b & 15];
  }
  rec += "\n";
  std::string refused;
  if (!AddRecords(tb, rec, &refused)) {
    std::fprintf(stderr, "umockdev: %s\n", refused.c_str());
    return false;
  }

  // Behind usbfs one thread answers every request of the device's files: a
  // frame's content is made on another, so control requests never wait for it.
  camera->SetContentThread(true);
  auto dev = std::make_unique<Device>();
  dev->camera = std::move(camera);
  dev->shared = shared_;
  dev->syspath = std::string("/sys/devices/usb") + busnum + "/" + name;
  dev->handler = umockdev_ioctl_base_new();
  g_signal_connect(dev->handler, "handle-ioctl", G_CALLBACK(&Device::OnIoctl), dev.get());
  g_signal_connect(dev->handler, "handle-read", G_CALLBACK(&Device::OnRead), dev.get());
  g_signal_connect(dev->handler, "client-vanished", G_CALLBACK(&Device::OnVanished), dev.get());
  GError* err = nullptr;
  if (!umockdev_testbed_attach_ioctl(tb, devname, dev->handler, &err)) {
    if (err) {
      std::fprintf(stderr, "umockdev: %s\n", err->message);
      g_error_free(err);
    }
    g_object_unref(dev->handler);
    return false;
  }
  devices_.push_back(std::move(dev));
  return true;
}

bool UmockdevBus::Remove(const std::shared_ptr<CameraEmulator>& camera) {
  auto* tb = static_cast<UMockdevTestbed*>(testbed_);
  for (auto& d : devices_) {
    if (d->camera != camera || !d->present) continue;
    d->present = false;
    camera->Disconnect();
    {
      // Transfers in flight end as the kernel ends them on a departed device.
      std::lock_guard<std::mutex> l(d->lock);
      while (!d->pending.empty()) {
        Urb u = d->pending.front();
        d->pending.pop_front();
        d->Finish(u, -ENODEV, 0);
      }
      d->EndDeferred(ENODEV);
    }
    SendUevent(tb, d->syspath, "remove");
    umockdev_testbed_remove_device(tb, d->syspath.c_str());
    return true;
  }
  return false;
}

}  // namespace brivo::testing
