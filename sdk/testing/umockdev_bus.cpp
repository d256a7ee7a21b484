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
#include <map>
#include <memory>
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
  UMockdevIoctlClient* owner = nullptr;  // the open file that submitted it
  UMockdevIoctlData* urb = nullptr;      // the client's usbdevfs_urb, resolved
  UMockdevIoctlData* buffer = nullptr;   // its buffer, resolved
  uint8_t* shared = nullptr;             // or its buffer in the shared transfer buffers
  usbdevfs_urb* U() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
};

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct UmockdevBus::Device {
  struct File;

  std::shared_ptr<CameraEmulator> camera;
  EmucamBuffers* shared = nullptr;  // the programs' transfer buffers, as mapped here
  std::string syspath;
  bool present = true;
  UMockdevIoctlBase* handler = nullptr;
  std::mutex lock;  // guards the URB queues and the files; the handler runs on umockdev's worker thread
  // URBs not yet served, of every open file in submission order, as a host
  // controller queues them for the one device.
  std::deque<Urb> pending;
  // The open files of the node, as the kernel keeps a usbfs file's own
  // finished URBs and its reap apart from another file's.
  std::map<UMockdevIoctlClient*, std::unique_ptr<File>> files;
  // The wait until a paced bulk URB's bytes are read out (0: none coming),
  // as the last Process() found it.
  int64_t nextWaitMicros = 0;
  GMainContext* context = nullptr;  // the handlers' own (umockdev's worker thread)
  uint64_t sharedBytes = 0;         // bulk bytes written straight into the shared buffers

  struct SharedPiece {
    uint64_t stamp = 0;
    bool programs = false;  // the file's program has the shared file mapped there
  };
  struct File {
    Device* device = nullptr;
    UMockdevIoctlClient* client = nullptr;  // referenced until the file is closed
    std::deque<Urb> done;
    bool bulkDisabled = false;  // a short bulk URB ended its transfer: continuations are refused
    // Pieces of the shared buffers this file's buffers were checked in, by offset.
    std::map<uint64_t, SharedPiece> pieces;
    // A reap that found nothing done while data was on its way: answered
    // when it arrives, as the kernel's completion would wake the client's
    // poll (umockdev cannot signal the poll, so the client would sleep out
    // its timeout), or with nothing once held for the longest hold.
    UMockdevIoctlClient* deferredClient = nullptr;  // referenced while held
    UMockdevIoctlData* deferredSlot = nullptr;
    GSource* deferredTimer = nullptr;
    int64_t deferredUntil = 0;
  };

  // The file's state, made at its first request. Under lock.
  File& FileOf(UMockdevIoctlClient* client) {
    auto& f = files[client];
    if (!f) {
      f = std::make_unique<File>();
      f->device = this;
      f->client = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    }
    return *f;
  }

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<Device*>(self)->Ioctl(client);
  }
  // A closed file gives its interface up, and its URBs go with it. umockdev
  // does not always say when a file closed (its connection just ends), so
  // every request looks for files gone as well.
  static void OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* d = static_cast<Device*>(self);
    std::lock_guard<std::mutex> l(d->lock);
    if (d->files.count(client)) d->Close(client);
  }
  // Under lock.
  void SweepClosed() {
    for (auto it = files.begin(); it != files.end();) {
      UMockdevIoctlClient* client = it->first;
      ++it;
      if (!umockdev_ioctl_client_get_connected(client)) Close(client);
    }
  }
  void Close(UMockdevIoctlClient* client) {
    camera->ReleaseInterface(client);
    Purge(client);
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

  // Drops everything of a file. Under lock.
  void Purge(UMockdevIoctlClient* client) {
    auto it = files.find(client);
    for (auto u = pending.begin(); u != pending.end();) {
      if (u->owner != client) {
        ++u;
        continue;
      }
      Release(*u);
      u = pending.erase(u);
    }
    if (it == files.end()) return;
    File& f = *it->second;
    for (Urb& u : f.done) Release(u);
    DropDeferred(f);
    UMockdevIoctlClient* ref = f.client;
    files.erase(it);
    g_object_unref(ref);
  }

  void Finish(Urb& u, int status, int actual) {
    u.U()->status = status;
    u.U()->actual_length = actual;
    auto f = files.find(u.owner);
    if (f == files.end()) return Release(u);
    f->second->done.push_back(u);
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
      if (it->shared) sharedBytes += a.length;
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
      const unsigned char endpoint = r->endpoint;
      UMockdevIoctlClient* owner = u.owner;
      Finish(u, status, static_cast<int>(a.length));
      if (shortOrError) {
        // As the kernel does: the rest of this transfer's URBs (the same
        // file's continuations on the endpoint) are cancelled.
        for (auto c = it; c != pending.end();) {
          usbdevfs_urb* cr = c->U();
          if (c->owner != owner || cr->type != USBDEVFS_URB_TYPE_BULK || cr->endpoint != endpoint) {
            ++c;
            continue;
          }
          if (!(cr->flags & USBDEVFS_URB_BULK_CONTINUATION)) break;
          Urb cu = *c;
          const bool first = c == it;
          c = pending.erase(c);
          if (first) it = c;
          Finish(cu, -ECONNRESET, 0);
        }
        if (auto f = files.find(owner); f != files.end()) f->second->bulkDisabled = true;
      }
    }
  }

  static void Release(Urb& u) {
    if (u.buffer) g_object_unref(u.buffer);
    if (u.urb) g_object_unref(u.urb);
  }

  // Hands the file's first finished URB to its client through the slot its
  // reap gave. Under lock; f.done is not empty.
  static void AnswerReap(File& f, UMockdevIoctlClient* client, UMockdevIoctlData* slot) {
    Urb u = f.done.front();
    f.done.pop_front();
    // The slot keeps its own reference to the URB until the answer is written back.
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    Release(u);
  }

  // Forgets a held reap without answering it (its file went). Under lock.
  static void DropDeferred(File& f) {
    if (f.deferredTimer) {
      g_source_destroy(f.deferredTimer);
      g_source_unref(f.deferredTimer);
      f.deferredTimer = nullptr;
    }
    if (f.deferredSlot) g_object_unref(f.deferredSlot);
    if (f.deferredClient) g_object_unref(f.deferredClient);
    f.deferredSlot = nullptr;
    f.deferredClient = nullptr;
  }

  // Ends a file's held reap: with its first finished URB, else with errno e.
  // Under lock.
  static void EndDeferred(File& f, int e) {
    if (!f.deferredClient) return;
    if (!f.done.empty()) {
      AnswerReap(f, f.deferredClient, f.deferredSlot);
    } else {
      umockdev_ioctl_client_complete(f.deferredClient, -1, e);
    }
    DropDeferred(f);
  }

  // Answers every held reap whose file has a finished URB. Under lock.
  void EndDeferredWithDone() {
    for (auto& [client, f] : files)
      if (f->deferredClient && !f->done.empty()) EndDeferred(*f, EAGAIN);
  }

  // The longest a reap is held for bytes on their way (a frame's readout at
  // the slowest paced rate takes less), and a timer's tick. Once held that
  // long it is answered with nothing finished, as a non-blocking reap of a
  // busy device is: the client's other calls on the file wait for it.
  static constexpr int64_t kLongestHoldMicros = 250000;
  static constexpr int64_t kTickMicros = 1000;

  // Holds the reap until the bytes are due. Under lock.
  void Defer(File& f, UMockdevIoctlClient* client, UMockdevIoctlData* slot) {
    f.deferredClient = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    f.deferredSlot = slot;
    f.deferredUntil = NowMicros() + kLongestHoldMicros;
    ArmTimer(f);
  }

  // A timer of whole milliseconds that fires before the bytes are due (and
  // no later than the hold's end); the rest is waited for when it fires.
  void ArmTimer(File& f) {
    const int64_t wait = std::min(nextWaitMicros, std::max<int64_t>(0, f.deferredUntil - NowMicros()));
    const guint ms = static_cast<guint>(std::max<int64_t>(1, wait / kTickMicros));
    f.deferredTimer = g_timeout_source_new(ms);
    g_source_set_callback(f.deferredTimer, &Device::OnDue, &f, nullptr);
    g_source_attach(f.deferredTimer, context);
  }

  static gboolean OnDue(gpointer file) {
    auto& f = *static_cast<File*>(file);
    Device* d = f.device;
    std::lock_guard<std::mutex> l(d->lock);
    g_source_unref(f.deferredTimer);
    f.deferredTimer = nullptr;
    if (!f.deferredClient) return G_SOURCE_REMOVE;
    d->Process();
    for (int k = 0; k < 4 && f.done.empty() && d->nextWaitMicros > 0 && d->nextWaitMicros < kTickMicros; ++k) {
      std::this_thread::sleep_for(std::chrono::microseconds(d->nextWaitMicros));
      d->Process();
    }
    const bool held = NowMicros() < f.deferredUntil;
    if (f.done.empty() && held && d->nextWaitMicros > 0 && d->nextWaitMicros <= kLongestHoldMicros &&
        d->camera->Connected()) {
      d->ArmTimer(f);  // not yet: the bytes read out later than the timer said
    } else {
      EndDeferred(f, d->camera->Connected() ? EAGAIN : ENODEV);
    }
    d->EndDeferredWithDone();  // what Process finished for other files
    return G_SOURCE_REMOVE;
  }

  // The buffer of a bulk URB in the shared transfer buffers, or nullptr. The
  // address alone does not tell: a program that could not map the file may
  // have its own memory there. So the first time a file hands a buffer in
  // at the start of a piece, the piece's stamp is read through the program;
  // a transfer is served there only inside one piece handed out. *probed:
  // the URB's buffer pointer was resolved to read the stamp.
  uint8_t* SharedBuffer(File& f, UMockdevIoctlData* urb, const usbdevfs_urb& r, bool* probed) {
    *probed = false;
    if (!shared || r.buffer_length < static_cast<int>(sizeof(uint64_t))) return nullptr;
    const uint64_t base = __atomic_load_n(&shared->address, __ATOMIC_ACQUIRE);
    const auto at = reinterpret_cast<uintptr_t>(r.buffer);
    const auto length = static_cast<uint64_t>(r.buffer_length);
    if (!base || at < base + BRIVO_EMUCAM_BUFFERS_HEADER || at - base >= shared->size ||
        length > shared->size - (at - base))
      return nullptr;
    const uint64_t offset = at - base;
    uint64_t pieceOffset = 0, stamp = 0;
    EmucamLock(&shared->lock);
    const uint32_t count = std::min<uint32_t>(shared->count, BRIVO_EMUCAM_BUFFERS_PIECES);
    for (uint32_t i = 0; i < count; ++i) {
      const EmucamPiece& p = shared->pieces[i];
      if (p.used && p.offset <= offset && offset - p.offset < p.length && length <= p.length - (offset - p.offset)) {
        pieceOffset = p.offset;
        stamp = p.stamp;
        break;
      }
    }
    EmucamUnlock(&shared->lock);
    if (!stamp) return nullptr;
    uint8_t* mine = reinterpret_cast<uint8_t*>(shared) + offset;
    if (auto it = f.pieces.find(pieceOffset); it != f.pieces.end() && it->second.stamp == stamp)
      return it->second.programs ? mine : nullptr;
    if (offset != pieceOffset) return nullptr;  // the stamp lies before this buffer
    *probed = true;
    Resolved seen = Resolve(urb, offsetof(usbdevfs_urb, buffer), sizeof stamp);
    const bool programs = seen && seen->data_len >= static_cast<gint>(sizeof stamp) &&
                          std::memcmp(seen->data, &stamp, sizeof stamp) == 0;
    f.pieces[pieceOffset] = {stamp, programs};
    return programs ? mine : nullptr;
  }

  gboolean Ioctl(UMockdevIoctlClient* client) {
    {
      std::lock_guard<std::mutex> l(lock);
      SweepClosed();
      FileOf(client);
    }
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
          if (!b || b->data_len < c->wLength) return fail(EFAULT);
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
        std::lock_guard<std::mutex> l(lock);
        File& f = FileOf(client);
        auto* r = reinterpret_cast<usbdevfs_urb*>(d->data);
        bool probed = false;
        uint8_t* sharedBuffer = r->type == USBDEVFS_URB_TYPE_BULK ? SharedBuffer(f, d.data, *r, &probed) : nullptr;
        if (probed) {
          // The stamp's few bytes stay resolved until dropped: a resolve of
          // the whole buffer would answer them, and their stale copy would be
          // written back over the transfer's bytes.
          GError* err = nullptr;
          const bool reloaded = umockdev_ioctl_data_reload(d.data, &err);
          if (err) g_error_free(err);
          if (!reloaded) return fail(EFAULT);
          r = reinterpret_cast<usbdevfs_urb*>(d->data);
        }
        Resolved b;
        if (r->buffer_length > 0 && !sharedBuffer) {
          b.data = Resolve(d.data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(r->buffer_length)).Take();
          // Never more bytes into a piece than it holds.
          if (!b || b->data_len < r->buffer_length) return fail(EFAULT);
        }
        // A bulk URB claims the interface for its file, as the kernel does.
        if (r->type == USBDEVFS_URB_TYPE_BULK && camera->ClaimInterface(client) == kEmuBusy) return fail(EBUSY);
        if (r->type == USBDEVFS_URB_TYPE_BULK) {
          if (!(r->flags & USBDEVFS_URB_BULK_CONTINUATION)) {
            f.bulkDisabled = false;
          } else if (f.bulkDisabled) {
            return fail(EREMOTEIO);
          }
        }
        Urb u;
        u.owner = client;
        u.urb = d.Take();
        u.buffer = b.Take();
        u.shared = sharedBuffer;
        pending.push_back(u);
        ok();
        bool held = false;
        for (auto& [c, file] : files) held = held || file->deferredClient;
        if (held) {
          Process();
          EndDeferredWithDone();
        }
        return TRUE;
      }
      case USBDEVFS_DISCARDURB: {
        gulong addr = 0;
        std::memcpy(&addr, arg->data, std::min<size_t>(sizeof addr, static_cast<size_t>(arg->data_len)));
        std::lock_guard<std::mutex> l(lock);
        for (auto it = pending.begin(); it != pending.end(); ++it)
          if (it->owner == client && it->urb->client_addr == addr) {
            Urb u = *it;
            pending.erase(it);
            Finish(u, -ENOENT, 0);
            ok();
            EndDeferred(FileOf(client), EAGAIN);
            return TRUE;
          }
        return fail(EINVAL);
      }
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        std::lock_guard<std::mutex> l(lock);
        File& f = FileOf(client);
        Process();
        // Bytes due within a timer's tick are waited for here.
        for (int k = 0; k < 4 && f.done.empty() && nextWaitMicros > 0 && nextWaitMicros < kTickMicros; ++k) {
          std::this_thread::sleep_for(std::chrono::microseconds(nextWaitMicros));
          Process();
        }
        EndDeferredWithDone();  // what Process finished for other files
        const bool coming = nextWaitMicros > 0 && nextWaitMicros <= kLongestHoldMicros && camera->Connected();
        if (f.done.empty() && (!coming || f.deferredClient)) return fail(camera->Connected() ? EAGAIN : ENODEV);
        Resolved slot = Resolve(arg, 0, sizeof(void*));
        if (!slot) return fail(EFAULT);
        if (f.done.empty()) {
          if (!context) context = g_main_context_ref_thread_default();
          Defer(f, client, slot.Take());
          return TRUE;
        }
        AnswerReap(f, client, slot.data);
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
    while (!d->files.empty()) d->Purge(d->files.begin()->first);
    for (Urb& u : d->pending) Device::Release(u);
    d->pending.clear();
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

uint64_t UmockdevBus::SharedBytes() const {
  uint64_t n = 0;
  for (const auto& d : devices_) {
    std::lock_guard<std::mutex> l(d->lock);
    n += d->sharedBytes;
  }
  return n;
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
      for (auto& [client, f] : d->files) Device::EndDeferred(*f, ENODEV);
    }
    SendUevent(tb, d->syspath, "remove");
    umockdev_testbed_remove_device(tb, d->syspath.c_str());
    return true;
  }
  return false;
}

}  // namespace brivo::testing
