// The rig's fake kernel and devices (no tests of its own).
#include <chrono>

#include "platform/windows/win_test_support.h"

namespace brivo::win::testing {

namespace {

Rig* g_rig = nullptr;
// Per thread, as in Windows: a failure on a reader thread must not overwrite the error another
// thread is about to read.
thread_local uint32_t t_lastError = 0;

void SetError(uint32_t e) { t_lastError = e; }

// The caller holds r.lock and uses the result only under it, since CloseHandle erases the object.
// Null means a closed or unknown handle.
Rig::Object* Find(Rig& r, Handle h) {
  auto it = r.objects.find(h);
  return it == r.objects.end() ? nullptr : it->second.get();
}

constexpr uintptr_t kPending = brivo::testing::WinUsbStandIn::kPending;

brivo::testing::StandInOverlapped* S(Overlapped* ov) {
  return reinterpret_cast<brivo::testing::StandInOverlapped*>(ov);
}

bool StartsWith(const std::u16string& s, const char16_t* p) { return s.rfind(p, 0) == 0; }

// The driver's answer to one control code.
bool DriverIoctl(Rig& r, const std::shared_ptr<CameraEmulator>& cam, uint32_t code, const void* in, uint32_t inLength,
                 void* out, uint32_t outLength, uint32_t* returned) {
  const auto* bytes = static_cast<const uint8_t*>(in);
  {
    // Logged before the code is judged, so refused requests show up in CallsOf too. The lock ends
    // with this block and the camera runs without it.
    std::lock_guard<std::mutex> l(r.lock);
    r.driverCalls.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? inLength : 0)), outLength});
  }
  *returned = 0;
  switch (code) {
    case kIoctlVendorRequest: {
      if (inLength != 10) return SetError(87), false;
      DriverRequest q;
      std::memcpy(&q, in, sizeof q);
      // Builds the USB request type byte: direction 1, type 2, recipient 0 gives 0x80 | 0x40 | 0 =
      // 0xC0.
      const uint8_t type = static_cast<uint8_t>((q.direction ? 0x80 : 0) | (q.type << 5) | q.recipient);
      const int n =
          cam->Control(type, q.request, q.value, q.index, static_cast<uint8_t*>(out), static_cast<uint16_t>(outLength));
      // The emulator's -4 becomes error 31 and its other failures 1117, so a caller can tell the
      // two apart by the last error.
      if (n < 0) return SetError(n == -4 ? 31 : 1117), false;
      *returned = static_cast<uint32_t>(n);
      return true;
    }
    case kIoctlGetDeviceDescriptor: {
      // A USB device descriptor is 18 bytes; a shorter buffer is refused with error 122
      // (insufficient buffer) and nothing is written.
      if (outLength < 18) return SetError(122), false;
      brivo::testing::DeviceDescriptorBytes(cam->Identity(), static_cast<uint8_t*>(out));
      *returned = 18;
      return true;
    }
    case kIoctlGetConfigState:
      std::memcpy(out, &r.configState, 4);
      *returned = 4;
      return true;
    case kIoctlSetConfigState:
      std::memcpy(&r.configState, in, 4);
      return true;
    case kIoctlIsGone:
      static_cast<uint8_t*>(out)[0] = r.goneAnswer;
      *returned = 1;
      return true;
    case kIoctlResetPipe:
      // The input holds a bare pipe number; the direction bit makes it an IN endpoint, so 2
      // becomes 0x82.
      cam->ClearHalt(static_cast<uint8_t>(0x80 | bytes[0]));
      return true;
    // These succeed without any effect. In particular an abort leaves held reads in flight until
    // EndHeldReads.
    case kIoctlAbortPipe:
    case kIoctlSetInterface:
    case kIoctlResetPort:
      return true;
    default:
      return SetError(1), false;
  }
}

// Goes from handle to device path to camera on each call, so taking a path out of driverDevices
// makes handles already open on it fail. The shared pointer keeps the camera alive once the lock
// is released.
std::shared_ptr<CameraEmulator> DriverCamera(Rig& r, Handle h) {
  std::lock_guard<std::mutex> l(r.lock);
  Rig::Object* o = Find(r, h);
  if (!o || o->kind != Rig::Object::kDriverFile) return nullptr;
  auto it = r.driverDevices.find(o->name);
  return it == r.driverDevices.end() ? nullptr : it->second;
}

}  // namespace

std::u16string U(const char* s) {
  std::u16string w;
  // Through unsigned char first: a byte such as 0xE9 would otherwise be sign-extended to 0xFFE9
  // where char is signed. Each byte becomes one unit, and null gives an empty string.
  for (; s && *s; ++s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return w;
}

std::string N(const char16_t* s) {
  std::string n;
  for (; s && *s; ++s) n.push_back(static_cast<char>(*s));
  return n;
}

Rig& Rig::Current() { return *g_rig; }

// The caller holds lock. The handle is the object's own address, hence unique while the object
// lives; the map owns the object until a close erases it.
Handle Rig::NewObject(Object::Kind kind, bool manual, bool initial) {
  auto o = std::make_unique<Object>();
  o->kind = kind;
  o->manual = manual;
  o->signalled = initial;
  Handle h = o.get();
  objects[h] = std::move(o);
  return h;
}

uint32_t Rig::LiveObjects(Object::Kind kind) {
  // The mutex is not recursive, so this must not be called with lock already held.
  std::lock_guard<std::mutex> l(lock);
  uint32_t n = 0;
  for (auto& [h, o] : objects)
    if (o->kind == kind) ++n;
  return n;
}

std::string Rig::PlugWinUsb(std::shared_ptr<CameraEmulator> cam, const char* instance) {
  const auto id = cam->Identity();
  char path[200];
  std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#%s", id.vendorId, id.productId, instance);
  standIn.Plug(U(path) + u"#" + kCameraInterfaceText, cam);
  interfacePaths.push_back(U(path) + u"#" + kCameraInterfaceText);
  return path;
}

std::string Rig::PlugDriver(std::shared_ptr<CameraEmulator> cam, unsigned index) {
  char id[32];
  std::snprintf(id, sizeof id, "%u-%04x", index, cam->Identity().productId);
  // One id feeds both names: index 0 and product 0x6310 give "0-6310", opened as
  // "\\.\pylvex-0-6310" and queried as "pylvex-0-6310".
  driverDevices[U("\\\\.\\pylvex-") + U(id)] = cam;
  dosNames.push_back(U("pylvex-") + U(id));
  return id;
}

void Rig::EndHeldReads(uint32_t error) {
  std::lock_guard<std::mutex> l(lock);
  // Each OVERLAPPED belongs to the code that started the read and must still exist here. Status,
  // length and event change under one lock, so GetOverlappedResult cannot see a half-finished
  // completion.
  for (Overlapped* ov : heldReads) {
    S(ov)->internal = error;
    S(ov)->internalHigh = 0;
    if (Object* e = Find(*this, ov->event)) e->signalled = true;
  }
  // Forgotten before the lock is released, because the owners may free or reuse their OVERLAPPED
  // as soon as they wake.
  heldReads.clear();
  signalled.notify_all();
}

std::vector<DriverCall> Rig::CallsOf(uint32_t code) {
  std::lock_guard<std::mutex> l(lock);
  std::vector<DriverCall> v;
  for (auto& c : driverCalls)
    if (c.code == code) v.push_back(c);
  return v;
}

Rig::Rig()
    : standIn({[]() -> void* {
                 std::lock_guard<std::mutex> l(g_rig->lock);
                 return g_rig->NewObject(Object::kFile);
               },
               [](void* ev) {
                 std::lock_guard<std::mutex> l(g_rig->lock);
                 if (Object* o = Find(*g_rig, ev)) o->signalled = true;
                 g_rig->signalled.notify_all();
               },
               [](void* ev) {
                 std::lock_guard<std::mutex> l(g_rig->lock);
                 if (Object* o = Find(*g_rig, ev)) o->signalled = false;
               },
               [](uint32_t e) { SetError(e); }}) {
  // The callbacks given to standIn above dereference this pointer, so none may run before this
  // line.
  g_rig = this;
  Api& a = api;
  a.GetLastError = []() { return t_lastError; };
  a.SetLastError = [](uint32_t e) { SetError(e); };
  a.CreateEventW = [](bool manual, bool initial) -> Handle {
    std::lock_guard<std::mutex> l(g_rig->lock);
    return g_rig->NewObject(Object::kEvent, manual, initial);
  };
  a.SetEvent = [](Handle h) {
    std::lock_guard<std::mutex> l(g_rig->lock);
    Object* o = Find(*g_rig, h);
    // Error 6 is the invalid handle error; the comma expression sets it and still yields false.
    if (!o) return SetError(6), false;
    o->signalled = true;
    g_rig->signalled.notify_all();
    return true;
  };
  a.ResetEvent = [](Handle h) {
    std::lock_guard<std::mutex> l(g_rig->lock);
    Object* o = Find(*g_rig, h);
    if (!o) return SetError(6), false;
    o->signalled = false;
    return true;
  };
  a.CloseHandle = [](Handle h) {
    g_rig->standIn.CloseDevice(h);
    std::lock_guard<std::mutex> l(g_rig->lock);
    return g_rig->objects.erase(h) ? true : (SetError(6), false);
  };
  a.WaitForMultipleObjects = [](uint32_t count, const Handle* hs, bool all, uint32_t ms) -> uint32_t {
    Rig& r = *g_rig;
    std::unique_lock<std::mutex> l(r.lock);
    // Fixed once, so wake-ups for other objects do not lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      bool every = true;
      for (uint32_t i = 0; i < count; ++i) {
        // Looked up again on every pass: a handle closed during the wait ends it with error 6
        // instead of leaving a dangling pointer.
        Object* o = Find(r, hs[i]);
        if (!o) return SetError(6), kWaitFailed;
        // The lowest signalled index wins: with only the second of two handles signalled the
        // answer is kWaitObject0 + 1. An auto-reset event is consumed here, so it releases one
        // waiter; a manual one stays signalled.
        if (o->signalled && !all) {
          if (!o->manual) o->signalled = false;
          return kWaitObject0 + i;
        }
        every = every && o->signalled;
      }
      if (all && every) return kWaitObject0;
      // A limit of 0 only polls. With waitsExpireAtOnce every limited wait behaves like that,
      // while 0xFFFFFFFF (INFINITE) still blocks.
      if (ms == 0 || (r.waitsExpireAtOnce && ms != 0xFFFFFFFFu) ||
          r.signalled.wait_until(l, until) == std::cv_status::timeout) {
        // One last look after the time-out.
        for (uint32_t i = 0; i < count; ++i)
          if (Object* o = Find(r, hs[i]); o && o->signalled && !all) return kWaitObject0 + i;
        return kWaitTimeout;
      }
    }
  };
  a.CreateFileW = [](const char16_t* path, uint32_t, uint32_t, uint32_t, uint32_t) -> Handle {
    Rig& r = *g_rig;
    const std::u16string p = path;
    if (StartsWith(p, u"\\\\.\\pylvex-")) {
      std::lock_guard<std::mutex> l(r.lock);
      // The path must match a plugged device exactly; otherwise error 2, file not found.
      if (!r.driverDevices.count(p)) return SetError(2), InvalidHandle();
      Handle h = r.NewObject(Object::kDriverFile);
      // DriverCamera finds the camera by this name, so a handle without it would be refused by
      // DeviceIoControl and ReadFile.
      r.objects[h]->name = p;
      return h;
    }
    Handle h = r.standIn.OpenDevice(path);
    return h ? h : InvalidHandle();
  };
  a.DeviceIoControl = [](Handle h, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                         uint32_t* returned, Overlapped*) {
    // Completes before returning and leaves the OVERLAPPED untouched. A failed request still
    // reports its length, which is 0.
    auto cam = DriverCamera(*g_rig, h);
    if (!cam) return SetError(6), false;
    uint32_t n = 0;
    const bool ok = DriverIoctl(*g_rig, cam, code, in, inLength, out, outLength, &n);
    if (returned) *returned = n;
    return ok;
  };
  a.ReadFile = [](Handle h, void* buffer, uint32_t length, uint32_t*, Overlapped* ov) {
    Rig& r = *g_rig;
    auto cam = DriverCamera(r, h);
    if (!cam || !ov) return SetError(6), false;
    {
      std::lock_guard<std::mutex> l(r.lock);
      // Injected errors come before holdReads and fail the read at the start: a readErrorCount of
      // 2 fails the next two reads, with nothing left pending.
      if (r.readErrorCount > 0) {
        --r.readErrorCount;
        return SetError(r.readError), false;
      }
    }
    {
      std::lock_guard<std::mutex> l(r.lock);
      if (r.holdReads) {
        // Stays pending with its event untouched, so GetOverlappedResult answers incomplete until
        // EndHeldReads fills in the result.
        S(ov)->internal = kPending;
        r.heldReads.push_back(ov);
        return SetError(kErrorIoPending), false;
      }
    }
    // Served at once: the driver's reads in these tests never wait for data.
    const BulkAnswer b = cam->BulkIn(0x82, static_cast<uint8_t*>(buffer), length);
    // Taken only after BulkIn has returned, so other threads can use the fake kernel while the
    // camera produces data.
    std::lock_guard<std::mutex> l(r.lock);
    S(ov)->internalHigh = b.length;
    S(ov)->internal = b.kind == BulkAnswer::kData ? 0 : b.kind == BulkAnswer::kNoDevice ? 31 : 1117;
    if (Object* e = Find(r, ov->event)) e->signalled = true;
    r.signalled.notify_all();
    // Reports pending although the result is already there, so the caller goes through its
    // overlapped path: wait on the event, then GetOverlappedResult.
    return SetError(kErrorIoPending), false;
  };
  a.GetOverlappedResult = [](Handle, Overlapped* ov, uint32_t* n, bool) {
    std::lock_guard<std::mutex> l(g_rig->lock);
    // Never blocks, whatever the wait flag says; callers wait on the event first.
    if (S(ov)->internal == kPending) return SetError(kErrorIoIncomplete), false;
    if (n) *n = static_cast<uint32_t>(S(ov)->internalHigh);
    if (S(ov)->internal) return SetError(static_cast<uint32_t>(S(ov)->internal)), false;
    return true;
  };
  a.CancelIo = [](Handle) { return true; };
  a.QueryDosDeviceW = [](const char16_t* name, char16_t* target, uint32_t max) -> uint32_t {
    Rig& r = *g_rig;
    ++r.queries;
    for (auto& n : r.dosNames)
      if (n == name) {
        auto t = r.dosTargets.count(n) ? r.dosTargets[n] : u"\\Device\\" + n;
        Copy16(target, max, t.c_str());
        // Counts the text and two terminators, as for a list closed by an empty string:
        // "\Device\pylvex-0-6310" has 21 characters and gives 23.
        return static_cast<uint32_t>(t.size() + 2);
      }
    return SetError(2), 0u;
  };
  a.GetVersion = [](uint32_t* major, uint32_t* minor) {
    *major = g_rig->versionMajor;
    *minor = g_rig->versionMinor;
  };
  a.AnsiToWide = [](const char* text, char16_t* out, uint32_t capacity) -> uint32_t {
    const std::u16string w = U(text);
    // The terminator must fit as well: "abc" needs a capacity of 4 and returns 4, while a capacity
    // of 3 returns 0.
    if (w.size() + 1 > capacity) return 0;
    Copy16(out, capacity, w.c_str());
    return static_cast<uint32_t>(w.size() + 1);
  };

  // WinUSB through the stand-in.
  a.WinUsb_Initialize = [](Handle h, void** iface) {
    return !g_rig->winUsbMissing && g_rig->standIn.Initialize(h, iface);
  };
  a.WinUsb_Free = [](void* i) { return g_rig->standIn.Free(i); };
  a.WinUsb_GetOverlappedResult = [](void* i, Overlapped* ov, uint32_t* n, bool wait) {
    return g_rig->standIn.GetOverlappedResult(i, S(ov), n, wait);
  };
  a.WinUsb_AbortPipe = [](void* i, uint8_t p) { return g_rig->standIn.AbortPipe(i, p); };
  a.WinUsb_ResetPipe = [](void* i, uint8_t p) { return g_rig->standIn.ResetPipe(i, p); };
  a.WinUsb_ControlTransfer = [](void* i, SetupPacket s, uint8_t* b, uint32_t len, uint32_t* n, Overlapped*) {
    uint8_t raw[8];
    std::memcpy(raw, &s, 8);
    return g_rig->standIn.ControlTransfer(i, raw, b, len, n);
  };
  a.WinUsb_ReadPipe = [](void* i, uint8_t p, uint8_t* b, uint32_t len, uint32_t*, Overlapped* ov) {
    return g_rig->standIn.ReadPipe(i, p, b, len, S(ov));
  };
  a.WinUsb_WritePipe = [](void*, uint8_t, uint8_t*, uint32_t, uint32_t*, Overlapped*) { return SetError(1), false; };
  a.WinUsb_SetPipePolicy = [](void* i, uint8_t p, uint32_t policy, uint32_t len, void* v) {
    return g_rig->standIn.SetPipePolicy(i, p, policy, len, v);
  };
  a.WinUsb_GetDescriptor = [](void* i, uint8_t t, uint8_t x, uint16_t lang, uint8_t* b, uint32_t len, uint32_t* n) {
    return g_rig->standIn.GetDescriptor(i, t, x, lang, b, len, n);
  };

  // SetupAPI over the interface list.
  a.SetupDiGetClassDevsW = [](const Guid* guid, uint32_t) -> Handle {
    // Only the requested GUID is checked here. The paths themselves are not filtered, so a test
    // can list one that ends in a foreign GUID.
    if (!guid || !(*guid == kCameraInterface)) return InvalidHandle();
    std::lock_guard<std::mutex> l(g_rig->lock);
    return g_rig->NewObject(Object::kSet);
  };
  a.SetupDiEnumDeviceInfo = [](Handle, uint32_t index, DevInfoData* d) {
    if (index >= g_rig->interfacePaths.size()) return SetError(kErrorNoMoreItems), false;
    // Each path is modelled as a device with a single interface. Its index travels in devInst,
    // then in reserved, and finally selects the path: device 2 leads to interfacePaths[2].
    d->devInst = index;
    return true;
  };
  a.SetupDiEnumDeviceInterfaces = [](Handle, DevInfoData* info, const Guid*, uint32_t index, DeviceInterfaceData* d) {
    if (index != 0) return SetError(kErrorNoMoreItems), false;
    d->reserved = info->devInst;
    return true;
  };
  a.SetupDiGetDeviceInterfacePathW = [](Handle, DeviceInterfaceData* d, char16_t* path, uint32_t capacity) {
    return Copy16(path, capacity, g_rig->interfacePaths[d->reserved].c_str());
  };
  a.SetupDiDestroyDeviceInfoList = [](Handle set) {
    std::lock_guard<std::mutex> l(g_rig->lock);
    return g_rig->objects.erase(set) != 0;
  };

  // Configuration Manager over the node map.
  a.CM_Get_Device_ID_List_SizeW = [](uint32_t* n, const char16_t*, uint32_t) -> uint32_t {
    // Starts at 1 for the empty string that closes the list; ids of 10 and 12 characters give 1 +
    // 11 + 13 = 25. CM_Get_Device_ID_ListW must build exactly this many characters.
    uint32_t size = 1;
    for (auto& [k, node] : g_rig->nodes)
      if (node.present) size += static_cast<uint32_t>(node.instanceId.size() + 1);
    *n = size;
    return 0;
  };
  a.CM_Get_Device_ID_ListW = [](const char16_t*, char16_t* buffer, uint32_t length, uint32_t) -> uint32_t {
    std::u16string all;
    for (auto& [k, node] : g_rig->nodes)
      if (node.present) all += node.instanceId + u'\0';
    all += u'\0';
    if (all.size() > length) return 26;  // CR_BUFFER_SMALL
    std::copy(all.begin(), all.end(), buffer);
    return 0;
  };
  a.CM_Locate_DevNodeW = [](uint32_t* node, const char16_t* id, uint32_t) -> uint32_t {
    // Compares the whole id, case included, and does not look at present, so a node left out of
    // the id list can still be located.
    for (auto& [k, n] : g_rig->nodes)
      if (n.instanceId == id) {
        *node = k;
        return 0;
      }
    return 13;  // CR_NO_SUCH_DEVNODE
  };
  a.CM_Get_DevNode_PropertyW = [](uint32_t node, const PropertyKey* key, uint32_t* type, uint8_t* buffer,
                                  uint32_t* size, uint32_t) -> uint32_t {
    auto it = g_rig->nodes.find(node);
    if (it == g_rig->nodes.end()) return 13;
    const FakeNode& n = it->second;
    // Handled apart from the rest because it is an 8-byte number, not text. Keys are told apart by
    // the first GUID field and the pid.
    if (key->fmtid.data1 == 0xA8B865DD && key->pid == 2) {  // the driver date
      if (!n.driverDate) return 37;
      if (*size < 8) return 26;
      std::memcpy(buffer, &n.driverDate, 8);
      *size = 8;
      *type = 0x10;
      return 0;
    }
    const std::u16string* s = nullptr;
    if (key->fmtid.data1 == 0x78C34FC8) s = &n.instanceId;
    if (key->fmtid.data1 == 0xA45C254E) {
      switch (key->pid) {
        case 3:
          s = &n.hardwareId;
          break;
        case 14:
          s = &n.friendlyName;
          break;
        case 2:
          s = &n.description;
          break;
        case 13:
          s = &n.manufacturer;
          break;
        case 16:
          s = &n.pdoName;
          break;
      }
    }
    if (key->fmtid.data1 == 0xA8B865DD) s = key->pid == 9 ? &n.provider : key->pid == 3 ? &n.version : nullptr;
    // A FakeNode string left empty therefore reads as a property the device does not have.
    if (!s || s->empty()) return 37;  // CR_NO_SUCH_VALUE
    // In bytes with the terminator: "ab" needs 6. A buffer too small gets this size back, so a
    // caller can ask once for the size and again for the text.
    const uint32_t bytes = static_cast<uint32_t>((s->size() + 1) * 2);
    if (bytes > *size) {
      *size = bytes;
      return 26;
    }
    // Runs one step past the text to write the terminator. Each unit is stored low byte first, as
    // Windows expects UTF-16.
    for (size_t i = 0; i <= s->size(); ++i) {
      const char16_t c = i < s->size() ? (*s)[i] : 0;
      buffer[2 * i] = static_cast<uint8_t>(c);
      buffer[2 * i + 1] = static_cast<uint8_t>(c >> 8);
    }
    *size = bytes;
    *type = 0x12;
    return 0;
  };
  a.CM_Disable_DevNode = [](uint32_t node, uint32_t) -> uint32_t {
    // Recorded whatever the answer is, so a test sees refused calls too and the order of disables
    // and enables.
    g_rig->cmCalls.push_back({'d', node});
    return g_rig->nodes[node].disableAnswer;
  };
  a.CM_Enable_DevNode = [](uint32_t node, uint32_t) -> uint32_t {
    g_rig->cmCalls.push_back({'e', node});
    return g_rig->nodes[node].enableAnswer;
  };
  a.CM_Get_Parent = [](uint32_t* parent, uint32_t node, uint32_t) -> uint32_t {
    auto it = g_rig->nodes.find(node);
    if (it == g_rig->nodes.end() || it->second.parent == 0) return 13;
    *parent = it->second.parent;
    return 0;
  };
  a.FileTimeToDate = [](uint64_t t, uint16_t* y, uint16_t* m, uint16_t* d) {
    // Days since 1601 through the civil calendar.
    int64_t days = static_cast<int64_t>(t / 864000000000ull) - 134774;  // to 1970-01-01
    // Moves day 0 to 1 March of year 0, so a leap day falls at the end of a counted year. The
    // earliest FILETIME gives 719468 - 134774 = 584694, so the divisions below see no negative
    // number.
    days += 719468;
    // The Gregorian calendar repeats every 400 years, which is 146097 days.
    const int64_t era = days / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0. For 1970-01-01, days is 719468, era 4, doe 135080, yoe 369 and
    // doy 306, so mp is 10: January, day 1. January and February belong to the next civil year,
    // hence 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<uint16_t>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<uint16_t>(yoe + era * 400 + (*m <= 2));
    return true;
  };
}

// After this the table's lambdas have no rig to work on, so the table must be uninstalled first,
// as ScopedRig does.
Rig::~Rig() { g_rig = nullptr; }

}  // namespace brivo::win::testing
