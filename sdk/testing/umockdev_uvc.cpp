/*
 * Puts emulated UVC cameras into a umockdev testbed and answers the ioctls and reads programs make
 * on their capture nodes. Plug picks the paths and Attach adds the sysfs records, then connects a
 * handler whose signals reach the Camera. Each call is queued to the Client of its open file,
 * whose thread passes it to the UvcV4l2Node and completes it. Unplugging keeps the Camera in its
 * place, so indexes stay valid, and plugging it back gives it a new node while older clients hold
 * on to theirs. Threads of files that have gone are joined only when the whole testbed ends.
 */
#include "testing/umockdev_uvc.h"
#include "testing/umockdev_uevent.h"

#include <errno.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <umockdev.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace brivo::testing {

namespace {

// Low byte first, as USB descriptors store words: 0x1234 becomes 34 12.
void Add16(std::vector<uint8_t>& d, unsigned v) {
  d.push_back(static_cast<uint8_t>(v));
  d.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Builds the device descriptor and its one configuration as raw bytes. Lengths that depend on the
// units present are left zero at first and patched through the offsets kept in config and header.
std::vector<uint8_t> UvcDescriptors(const UvcDevice& device) {
  std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0xEF, 0x02, 0x01, 64};
  Add16(d, device.VendorId());
  Add16(d, device.ProductId());
  Add16(d, 0x0100);
  d.insert(d.end(), {1, 2, 0, 1});
  const size_t config = d.size();
  d.insert(d.end(), {9, 2, 0, 0, 2, 1, 0, 0x80, 250});
  d.insert(d.end(), {8, 0x0B, 0, 2, 0x0E, 0x03, 0x00, 0});
  d.insert(d.end(), {9, 4, 0, 0, 0, 0x0E, 0x01, 0x00, 0});
  const size_t header = d.size();
  d.insert(d.end(), {13, 0x24, 0x01, 0x10, 0x01, 0, 0, 0x00, 0x6C, 0xDC, 0x02, 1, 1});
  // Camera terminal: auto exposure, its priority, exposure, focus, zoom, roll.
  d.insert(d.end(), {18, 0x24, 0x02, kUvcTerminalId, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x2E, 0x22, 0x00});
  // Processing unit: every control up to the digital multiplier.
  d.insert(d.end(), {12, 0x24, 0x05, kUvcProcessingId, kUvcTerminalId, 0, 0, 2, 0xFF, 0x3F, 0, 0});
  // The unit whose output feeds the next one. Each extension unit present names it as its source
  // and then takes its place, so the chain stays whole when a unit is absent.
  uint8_t last = kUvcProcessingId;
  for (uint8_t unit : {kUvcCameraUnitId, kUvcRegisterUnitId}) {
    if (!device.HasUnit(unit)) continue;
    unsigned controls = 0;
    // Selector s sets bit s - 1: selectors 1 and 3 give 0x05. Add16 writes only the low 16 bits,
    // which matches the two control bytes declared above the mask.
    for (uint8_t s : device.Selectors(unit)) controls |= 1u << (s - 1);
    // 27 bytes in all: these 4, a 16-byte identifier, 4 for counts and source, 2 for the mask and
    // a closing zero. A change to one part must change this length too.
    d.insert(d.end(), {27, 0x24, 0x06, unit});
    for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(0x10 * unit + i));
    d.insert(d.end(), {16, 1, last, 2});
    Add16(d, controls);
    d.push_back(0);
    last = unit;
  }
  d.insert(d.end(), {9, 0x24, 0x03, 5, 0x01, 0x01, 0, last, 0});
  // Counts the class-specific descriptors from the header to the output terminal: 13 + 18 + 12 + 9
  // = 52 without extension units, and 27 more for each one.
  const size_t vcLength = d.size() - header;
  d[header + 5] = static_cast<uint8_t>(vcLength);
  d[header + 6] = static_cast<uint8_t>(vcLength >> 8);
  d.insert(d.end(), {9, 4, 1, 0, 1, 0x0E, 0x02, 0x00, 0});
  d.insert(d.end(), {7, 5, 0x81, 2, 0x00, 0x02, 0});
  // The whole configuration, its own 9 bytes included but not the 18 of the device descriptor: 94
  // without extension units, 148 with both.
  const size_t total = d.size() - config;
  d[config + 2] = static_cast<uint8_t>(total);
  d[config + 3] = static_cast<uint8_t>(total >> 8);
  return d;
}

// One program's open file on a capture node. Its calls are served in order on a thread of their own, so that
// a wait for a frame holds up neither umockdev's worker nor the program's other files.
struct Client {
  UMockdevIoctlClient* client = nullptr;
  // Shared, so that a file opened before an unplug keeps its old node after the camera has been
  // given a new one.
  std::shared_ptr<UvcV4l2Node> node;
  int file = 0;
  std::mutex lock;  // guards the queue and closing
  std::condition_variable more;
  struct Call {
    UMockdevIoctlClient* client;
    bool read;
  };
  std::deque<Call> calls;
  bool closing = false;
  std::thread worker;

  void Serve() {
    for (;;) {
      Call call{};
      {
        std::unique_lock<std::mutex> l(lock);
        more.wait(l, [this] { return closing || !calls.empty(); });
        // Reached with nothing queued only when closing, so calls queued before the close are
        // still answered before the thread ends.
        if (calls.empty()) return;
        call = calls.front();
        calls.pop_front();
      }
      // Runs without the lock, so that further calls can be queued while this one waits for a
      // frame.
      if (call.read)
        Read(call.client);
      else
        Ioctl(call.client);
      // Drops the reference Queue took, which kept the client alive while its call waited here.
      g_object_unref(call.client);
    }
  }

  // The node reports failure as a negative errno; umockdev wants -1 and the positive errno apart,
  // so -EFAULT goes out as -1 and EFAULT.
  static void Complete(UMockdevIoctlClient* c, long r) {
    if (r < 0)
      umockdev_ioctl_client_complete(c, -1, static_cast<gint>(-r));
    else
      umockdev_ioctl_client_complete(c, r, 0);
  }

  void Read(UMockdevIoctlClient* c) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    Complete(c, node->Read(file, arg->data, static_cast<size_t>(arg->data_len)));
  }

  void Ioctl(UMockdevIoctlClient* c) {
    // Every resolve hands its reference to us; they are dropped once the call is answered, which is when umockdev
    // copies what changed back to the program.
    std::vector<UMockdevIoctlData*> held;
    // Gives null when the program's memory cannot be fetched; the error's text is dropped, and
    // Answer turns a null into -EFAULT.
    auto resolve = [&held](UMockdevIoctlData* parent, size_t offset, size_t length) -> UMockdevIoctlData* {
      GError* err = nullptr;
      UMockdevIoctlData* d = umockdev_ioctl_data_resolve(parent, offset, length, &err);
      if (err) g_error_free(err);
      if (d) held.push_back(d);
      return d;
    };
    Complete(c, Answer(c, resolve));
    // Newest first, so memory fetched through a pointer is let go before the argument that holds
    // the pointer.
    for (auto it = held.rbegin(); it != held.rend(); ++it) g_object_unref(*it);
  }

  template <class Resolve>
  long Answer(UMockdevIoctlClient* c, Resolve& resolve) {
    const unsigned long request = umockdev_ioctl_client_get_request(c);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    // The request number itself encodes its argument's size. A request without an argument has
    // size 0 and ends in -EFAULT below, without reaching the node.
    const size_t size = _IOC_SIZE(request);
    UMockdevIoctlData* d = size ? resolve(arg, 0, size) : nullptr;
    if (!d) return -EFAULT;
    // Pointers inside the argument point into the program's memory: fetch what they point at.
    if (request == VIDIOC_G_EXT_CTRLS || request == VIDIOC_S_EXT_CTRLS || request == VIDIOC_TRY_EXT_CTRLS) {
      auto* e = reinterpret_cast<v4l2_ext_controls*>(d->data);
      // A count of 0 has nothing to fetch and still goes to the node. Three controls of 20 bytes
      // each fetch 60 bytes.
      if (e->count && !resolve(d, offsetof(v4l2_ext_controls, controls), e->count * sizeof(v4l2_ext_control)))
        return -EFAULT;
    } else if (request == UVCIOC_CTRL_QUERY) {
      auto* q = reinterpret_cast<uvc_xu_control_query*>(d->data);
      if (q->size && !resolve(d, offsetof(uvc_xu_control_query, data), q->size)) return -EFAULT;
    }
    // The address parameter is unused, since resolve reads the pointer from the argument itself.
    // It relies on the resolve of the running call, so the node must not use it after Ioctl
    // returns.
    UvcV4l2Node::UserMemory user = [d, &resolve](unsigned long, size_t length) -> uint8_t* {
      // The node has put the buffer's address into the argument; fetching it gives a copy that goes back.
      UMockdevIoctlData* m = resolve(d, offsetof(v4l2_buffer, m.userptr), length);
      return m ? m->data : nullptr;
    };
    return node->Ioctl(file, request, d->data, user);
  }
};

// One camera's place in the list, kept across unplugging. The signal handlers hold its plain
// address, so it must not move or go while calls can arrive.
struct UmockdevUvc::Camera {
  std::shared_ptr<UvcDevice> device;
  UvcV4l2Node::Options options;
  std::shared_ptr<UvcV4l2Node> node;
  int index = 0, port = 0, minor = 0;
  bool present = false;
  std::string usbPath, interfacePath, capturePath, metaPath, devnode;
  UMockdevIoctlBase* handler = nullptr;
  std::mutex lock;  // guards clients; umockdev's worker adds and drops them
  std::map<UMockdevIoctlClient*, std::unique_ptr<Client>> clients;
  // Clients that have gone but whose threads may still be finishing calls. They are kept because
  // destroying a std::thread that has not been joined ends the process.
  std::vector<std::unique_ptr<Client>> ended;

  // The file is opened on the node at its first ioctl or read, not when the program connects. The
  // thread takes a plain pointer, which stays good when the owning unique_ptr moves to another
  // container.
  Client* ClientOf(UMockdevIoctlClient* c) {
    std::lock_guard<std::mutex> l(lock);
    auto& slot = clients[c];
    if (!slot) {
      slot = std::make_unique<Client>();
      slot->client = c;
      slot->node = node;
      slot->file = node->Open();
      slot->worker = std::thread([s = slot.get()] { s->Serve(); });
    }
    return slot.get();
  }
  void Queue(UMockdevIoctlClient* c, bool read) {
    Client* s = ClientOf(c);
    std::lock_guard<std::mutex> l(s->lock);
    // The extra reference keeps the client valid until Serve has answered, even if the program
    // goes meanwhile.
    s->calls.push_back({static_cast<UMockdevIoctlClient*>(g_object_ref(c)), read});
    s->more.notify_one();
  }
  void Vanish(UMockdevIoctlClient* c) {
    std::unique_ptr<Client> s;
    {
      std::lock_guard<std::mutex> l(lock);
      auto it = clients.find(c);
      // A client that made no call has no entry, so an ordinary first connection passes through
      // here without effect.
      if (it == clients.end()) return;
      s = std::move(it->second);
      clients.erase(it);
    }
    // Closing the file wakes a call that waits for a frame; the thread ends after the calls it holds.
    s->node->Close(s->file);
    {
      std::lock_guard<std::mutex> l(s->lock);
      // Set under the lock, so the worker cannot miss the wake-up between testing its condition
      // and going to sleep.
      s->closing = true;
      s->more.notify_one();
    }
    std::lock_guard<std::mutex> l(lock);
    // Not joined here: this runs in a umockdev signal handler, which would be held up until the
    // client's last call ends.
    ended.push_back(std::move(s));
  }
  void EndAll() {
    std::vector<std::unique_ptr<Client>> all;
    {
      std::lock_guard<std::mutex> l(lock);
      for (auto& [c, s] : clients) all.push_back(std::move(s));
      clients.clear();
      for (auto& s : ended) all.push_back(std::move(s));
      ended.clear();
    }
    // The joins happen outside the camera's lock. Clients from ended have their file closed a
    // second time here.
    for (auto& s : all) {
      s->node->Close(s->file);
      {
        std::lock_guard<std::mutex> l(s->lock);
        s->closing = true;
        s->more.notify_one();
      }
      if (s->worker.joinable()) s->worker.join();
      for (const Client::Call& call : s->calls) g_object_unref(call.client);
    }
  }

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self) {
    static_cast<Camera*>(self)->Queue(c, false);
    // TRUE tells umockdev the call is taken; the result follows later from the client's thread.
    return TRUE;
  }
  static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self) {
    static_cast<Camera*>(self)->Queue(c, true);
    return TRUE;
  }
  // umockdev may hand a new client the address of one that has gone without a "client-vanished" reaching us
  // (as after a camera was unplugged and plugged back): the new one starts afresh on the node as it is now.
  static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self) {
    static_cast<Camera*>(self)->Vanish(c);
  }
  static void OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self) {
    static_cast<Camera*>(self)->Vanish(c);
  }

  // Writes four records, parents first: USB device, control interface, capture node, metadata
  // node. The blank line after each is what AddRecords splits at.
  std::string Records() const {
    char bus[16], dev[16], vid[8], pid[8];
    std::snprintf(bus, sizeof bus, "%u", 3u);
    // Device number is port + 1, so port 1 becomes bus/usb/003/002; the node name below must agree
    // with it.
    std::snprintf(dev, sizeof dev, "%d", port + 1);
    std::snprintf(vid, sizeof vid, "%04x", device->VendorId());
    std::snprintf(pid, sizeof pid, "%04x", device->ProductId());
    std::string r;
    auto rec = [&r](const std::string& line) { r += line + "\n"; };
    // Dropping 4 characters removes "/sys", as a record's path starts at /devices.
    rec("P: " + usbPath.substr(4));
    char usbNode[32];
    std::snprintf(usbNode, sizeof usbNode, "bus/usb/003/%03d", port + 1);
    rec(std::string("N: ") + usbNode);
    rec("E: SUBSYSTEM=usb");
    rec("E: DEVTYPE=usb_device");
    rec(std::string("E: DEVNAME=/dev/") + usbNode);
    rec(std::string("E: BUSNUM=003"));
    rec(std::string("A: idVendor=") + vid);
    rec(std::string("A: idProduct=") + pid);
    rec("A: product=" + device->ProductName());
    rec("A: manufacturer=Corvell");
    rec(std::string("A: busnum=") + bus);
    rec(std::string("A: devnum=") + dev);
    rec("A: speed=480");
    rec("A: bcdDevice=0100");
    rec("A: bDeviceClass=ef");
    rec("A: bNumConfigurations=1");
    rec("A: bConfigurationValue=1");
    std::string hex = "H: descriptors=";
    static const char kHex[] = "0123456789ABCDEF";
    for (uint8_t b : UvcDescriptors(*device)) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    rec(hex);
    r += "\n";
    rec("P: " + interfacePath.substr(4));
    rec("E: SUBSYSTEM=usb");
    rec("E: DEVTYPE=usb_interface");
    rec("E: DRIVER=uvcvideo");
    rec("E: INTERFACE=14/1/0");
    rec("A: bInterfaceClass=0e");
    rec("A: bInterfaceSubClass=01");
    rec("A: bInterfaceNumber=00");
    r += "\n";
    // k = 0 is the capture node and k = 1 the metadata node with the next minor number, which
    // lists no capture capability.
    for (int k = 0; k < 2; ++k) {
      const int m = minor + k;
      char vname[16], mm[16];
      std::snprintf(vname, sizeof vname, "video%d", m);
      std::snprintf(mm, sizeof mm, "81:%d", m);
      rec("P: " + (k ? metaPath : capturePath).substr(4));
      rec(std::string("N: ") + vname);
      rec("E: SUBSYSTEM=video4linux");
      rec(std::string("E: DEVNAME=/dev/") + vname);
      rec("E: MAJOR=81");
      rec("E: MINOR=" + std::to_string(m));
      rec(k ? "E: ID_V4L_CAPABILITIES=:" : "E: ID_V4L_CAPABILITIES=:capture:");
      rec("E: ID_V4L_PRODUCT=" + device->ProductName());
      rec("A: name=" + device->ProductName());
      rec(std::string("A: index=") + (k ? "1" : "0"));
      rec(std::string("A: dev=") + mm);
      r += "\n";
    }
    return r;
  }
};

UmockdevUvc::UmockdevUvc() { testbed_ = umockdev_testbed_new(); }

UmockdevUvc::~UmockdevUvc() {
  for (auto& c : cameras_)
    if (c->node) c->node->Unplug();
  // The testbed first: it stops umockdev's worker, so no call arrives while the clients end.
  if (testbed_) g_object_unref(static_cast<UMockdevTestbed*>(testbed_));
  for (auto& c : cameras_) {
    // Joins the client threads while the handler still exists, since they may be completing calls.
    c->EndAll();
    if (c->handler) g_object_unref(c->handler);
  }
}

bool UmockdevUvc::Attach(Camera& c) {
  auto* tb = static_cast<UMockdevTestbed*>(testbed_);
  // A new node for each plug, because the previous one has been unplugged for good.
  c.node = std::make_shared<UvcV4l2Node>(c.device, c.options);
  std::string refused;
  if (!AddRecords(tb, c.Records(), &refused)) {
    std::fprintf(stderr, "umockdev: %s\n", refused.c_str());
    return false;
  }
  GError* err = nullptr;
  if (c.handler) g_object_unref(c.handler);
  c.handler = umockdev_ioctl_base_new();
  // All signals are connected before the handler is attached, so no early call goes unheard.
  g_signal_connect(c.handler, "handle-ioctl", G_CALLBACK(&Camera::OnIoctl), &c);
  g_signal_connect(c.handler, "handle-read", G_CALLBACK(&Camera::OnRead), &c);
  g_signal_connect(c.handler, "client-vanished", G_CALLBACK(&Camera::OnVanished), &c);
  g_signal_connect(c.handler, "client-connected", G_CALLBACK(&Camera::OnConnected), &c);
  if (!umockdev_testbed_attach_ioctl(tb, c.devnode.c_str(), c.handler, &err)) {
    if (err) {
      std::fprintf(stderr, "umockdev: %s\n", err->message);
      g_error_free(err);
    }
    return false;
  }
  c.present = true;
  return true;
}

// Gives the camera's index for the other methods, or -1. A camera that fails to plug is not
// listed, but its port number stays used.
int UmockdevUvc::Add(std::shared_ptr<UvcDevice> device, UvcV4l2Node::Options options) {
  if (!testbed_) return -1;
  auto c = std::make_unique<Camera>();
  c->device = std::move(device);
  c->options = options;
  c->options.mmap = false;  // nothing of the device can be mapped into the program
  c->index = static_cast<int>(cameras_.size());
  if (!Plug(*c)) return -1;
  cameras_.push_back(std::move(c));
  return static_cast<int>(cameras_.size()) - 1;
}

// Each plug takes a port and two video node numbers of its own, as a device plugged in again would.
bool UmockdevUvc::Plug(Camera& c) {
  const int port = ++ports_;
  // Port 1 gets video0 and video1, port 3 gets video4 and video5, so two plugs do not share a node
  // name.
  const int minor = 2 * (port - 1);
  c.port = port;
  c.minor = minor;
  const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb3/3-" + std::to_string(port);
  c.usbPath = usb;
  c.interfacePath = usb + "/3-" + std::to_string(port) + ":1.0";
  c.capturePath = c.interfacePath + "/video4linux/video" + std::to_string(minor);
  c.metaPath = c.interfacePath + "/video4linux/video" + std::to_string(minor + 1);
  c.devnode = "/dev/video" + std::to_string(minor);
  return Attach(c);
}

bool UmockdevUvc::Remove(int i) {
  if (i < 0 || i >= Count() || !cameras_[static_cast<size_t>(i)]->present) return false;
  Camera& c = *cameras_[static_cast<size_t>(i)];
  auto* tb = static_cast<UMockdevTestbed*>(testbed_);
  c.present = false;
  // The node goes first, so a program that reacts to the events finds the device already gone.
  c.node->Unplug();
  // Children go before their parents, as the kernel reports them.
  for (const std::string& p : {c.metaPath, c.capturePath, c.interfacePath, c.usbPath})
    SendUevent(tb, p, "remove");
  // Comes after the events, which are sent while the device's entries still exist in the testbed.
  umockdev_testbed_remove_device(tb, c.usbPath.c_str());
  return true;
}

// Sends the events alone: the records, the node and present stay as they are. The order is
// children first, whatever the action.
bool UmockdevUvc::Announce(int i, const char* action) {
  if (i < 0 || i >= Count() || !cameras_[static_cast<size_t>(i)]->present) return false;
  const Camera& c = *cameras_[static_cast<size_t>(i)];
  for (const std::string& p : {c.metaPath, c.capturePath, c.interfacePath, c.usbPath})
    SendUevent(static_cast<UMockdevTestbed*>(testbed_), p, action);
  return true;
}

// Only for a camera that was removed. Its index stays, but its port, paths and node change, so a
// path or node fetched earlier belongs to the old plug.
bool UmockdevUvc::Replug(int i) {
  if (i < 0 || i >= Count() || cameras_[static_cast<size_t>(i)]->present) return false;
  return Plug(*cameras_[static_cast<size_t>(i)]);
}

std::shared_ptr<UvcV4l2Node> UmockdevUvc::Node(int i) const {
  if (i < 0 || i >= Count() || !cameras_[static_cast<size_t>(i)]->present) return nullptr;
  return cameras_[static_cast<size_t>(i)]->node;
}

// Unlike Node, this also answers for an unplugged camera, with the path it last had; it is empty
// only for an index out of range.
std::string UmockdevUvc::DevicePath(int i) const {
  return i < 0 || i >= Count() ? std::string() : cameras_[static_cast<size_t>(i)]->devnode;
}

}  // namespace brivo::testing
