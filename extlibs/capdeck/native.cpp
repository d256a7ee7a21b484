// Cameras of the camera library: opened by their id, streamed in push mode with the frame information,
// 24-bit blue-green-red rows (48-bit and raw frames when the capture format asks for them), stills by Snap.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "brivo/pylvex.hpp"
#include "libs.h"
#include "recorder.h"
#include "source.h"

namespace capdeck {

namespace {

// Owns one open camera. Starting, stopping and the settings that restart the stream take
// startLock_, while Data and Event come from the library with this object as their context and
// pass their news to sink_.
class NativeSource final : public Source {
 public:
  explicit NativeSource(IPylvex* cam) : cam_(cam) {
    void* p = nullptr;
    // still_ stays null on a camera without the still interface, so the still methods test it
    // first.
    if (cam_->QueryInterface(IID_IPylvexStillImage, &p) >= 0) still_ = static_cast<IPylvexStillImage*>(p);
  }
  ~NativeSource() override {
    // The stream ends before the handle closes, because its callbacks still point at this object.
    Stop();
    cam_->Close();
  }

  int Kind() const override { return CAPDECK_KIND_NATIVE; }
  void* Interface() override { return cam_; }

  int Start(FrameSink* sink) override {
    std::lock_guard<std::mutex> lock(startLock_);
    // Kept beyond this call: a change of size or format restarts the stream through StartLocked,
    // which is given no sink.
    sink_ = sink;
    return StartLocked();
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(startLock_);
    if (running_) cam_->Stop();
    running_ = false;
  }

  bool VideoSize(Size& s) override {
    unsigned i = 0;
    int w = 0, h = 0;
    // The camera names its size by index, so the index is read first and then looked up. On a
    // failure s keeps its old value.
    if (cam_->get_eSize(&i) < 0 || cam_->get_Resolution(i, &w, &h) < 0) return false;
    s = {w, h};
    return true;
  }
  bool StillSize(Size& s) override {
    unsigned i = 0;
    int w = 0, h = 0;
    if (!still_ || still_->get_eStillSize(&i) < 0 || still_->get_StillResolution(i, &w, &h) < 0) return false;
    s = {w, h};
    return true;
  }
  std::vector<CapdeckCapability> Capabilities() override {
    std::vector<CapdeckCapability> out;
    const int n = cam_->get_ResolutionNumber();
    for (int i = 0; i < n; ++i) {
      int w = 0, h = 0;
      if (cam_->get_Resolution(static_cast<unsigned>(i), &w, &h) < 0) continue;
      // The entry carries the camera's own index. If size 1 of 0 to 2 cannot be read, the list
      // holds 0 and 2, and both still fit PutSizeIndex.
      out.push_back(Cap(i, w, h));
    }
    return out;
  }
  std::vector<CapdeckCapability> StillCapabilities() override {
    std::vector<CapdeckCapability> out;
    if (!still_) return out;
    const int n = still_->get_StillResolutionNumber();
    for (int i = 0; i < n; ++i) {
      int w = 0, h = 0;
      if (still_->get_StillResolution(static_cast<unsigned>(i), &w, &h) < 0) continue;
      out.push_back(Cap(i, w, h));
    }
    return out;
  }
  int PutSizeIndex(int index, bool still) override {
    if (index < 0) return CAPDECK_E_INVALIDARG;
    // A still size is set without touching the stream or its lock.
    if (still) return still_ ? still_->put_eStillSize(static_cast<unsigned>(index)) : CAPDECK_E_NOTIMPL;
    // The camera takes a new size only while it does not stream: the stream restarts in it.
    std::lock_guard<std::mutex> lock(startLock_);
    const bool wasRunning = running_;
    if (wasRunning) cam_->Stop();
    running_ = false;
    const int r = cam_->put_eSize(static_cast<unsigned>(index));
    const int restarted = wasRunning ? StartLocked() : CAPDECK_OK;
    // The stream restarts even if the camera refused the size, and the refusal is what the caller
    // gets. A failed restart is reported only when the size was accepted.
    return r < 0 ? r : restarted;
  }
  int Flip() override {
    int h = 0, v = 0;
    cam_->get_HFlip(&h);
    cam_->get_VFlip(&v);
    // Bit 0 is horizontal and bit 1 vertical, so a camera flipped both ways gives 3. A flag that
    // cannot be read counts as not flipped if the call leaves it at 0.
    return (h ? 1 : 0) | (v ? 2 : 0);
  }
  int Chrome() override {
    int c = 0;
    return cam_->get_Chrome(&c) >= 0 && c ? 1 : 0;
  }
  int PutTrigger(int mode, int) override {
    int now = -1;
    // A mode already in force is not written again. The -1 start value differs from mode 0.
    if (cam_->get_Option(PYLVEX_OPTION_TRIGGER, &now) >= 0 && now == mode) return CAPDECK_OK;
    const int r = cam_->put_Option(PYLVEX_OPTION_TRIGGER, mode);
    // A model without triggering keeps video mode, which is what mode 0 asks.
    return r < 0 && mode == 0 ? CAPDECK_OK : r;
  }
  int PutCaptureFormat(int format) override {
    std::lock_guard<std::mutex> lock(startLock_);
    if (format == format_.load()) return CAPDECK_OK;
    // Refused before the stream is stopped, so preview goes on in the old format.
    if (format == CAPDECK_FORMAT_RGB48 && cam_->get_MaxBitDepth() <= 8) return CAPDECK_E_NOTIMPL;
    const bool wasRunning = running_;
    if (wasRunning) cam_->Stop();
    running_ = false;
    cam_->put_Option(PYLVEX_OPTION_RAW_OUTPUT, format == CAPDECK_FORMAT_RAW ? 1 : 0);
    if (format == CAPDECK_FORMAT_RGB48) cam_->put_Option(PYLVEX_OPTION_BITDEPTH, 1);
    cam_->put_Option(PYLVEX_OPTION_RGB, format == CAPDECK_FORMAT_RGB48 ? 1 : 0);
    // Stored while the stream is stopped and before StartLocked, which reads it to decide whether
    // to ask for the raw layout.
    format_.store(format);
    return wasRunning ? StartLocked() : CAPDECK_OK;
  }
  bool HasStill() override { return still_ && still_->get_StillResolutionNumber() > 0; }
  int RequestStill() override {
    unsigned i = 0;
    if (!still_ || still_->get_eStillSize(&i) < 0) return CAPDECK_E_UNEXPECTED;
    // Asks for one picture at the current still size. It arrives later in Data with snap set and
    // goes to OnStill.
    return cam_->SnapN(i, 1, 0);
  }

 private:
  static CapdeckCapability Cap(int i, int w, int h) {
    CapdeckCapability c{};
    c.index = static_cast<uint32_t>(i);
    c.width = w;
    c.height = h;
    c.bits = 24;
    return c;
  }

  int StartLocked() {
    // The caller holds startLock_, which is not recursive, so it must not be taken again here.
    // Starting a running stream does nothing and succeeds.
    if (running_) return CAPDECK_OK;
    // Bitmap order (blue, green, red); a monochrome model refuses it and delivers equal channels anyway.
    cam_->put_Option(PYLVEX_OPTION_BYTEORDER, 1);
    // Cleared at each start so that the layout of an earlier raw stream does not carry over.
    rawFourcc_ = 0;
    rawBits_ = 8;
    if (format_.load() == CAPDECK_FORMAT_RAW) {
      uint32_t code = 0, bits = 8;
      if (cam_->get_RawFormat(&code, &bits) >= 0) {
        rawFourcc_ = code;
        // Samples deeper than 8 bits take two bytes: a depth of 12 is stored as 16.
        rawBits_ = bits > 8 ? 16 : 8;
      }
    }
    const HRESULT r = cam_->Start(nullptr, &NativeSource::Data, nullptr, nullptr, this, &NativeSource::Event, this, 0);
    if (r < 0) return r;
    running_ = true;
    return CAPDECK_OK;
  }

  static void Data(const void* data, const PylvexFrameInfoV2* info, int snap, void* ctx) {
    auto* self = static_cast<NativeSource*>(ctx);
    // Without pixels, information or a size there is nothing to build a frame from, so the call is
    // dropped.
    if (!data || !info || info->width == 0 || info->height == 0) return;
    Frame f;
    const int w = static_cast<int>(info->width), h = static_cast<int>(info->height);
    const int format = self->format_.load();
    if (format == CAPDECK_FORMAT_RAW && !snap && self->rawFourcc_) {
      // Raw samples come top-down and packed: into bottom-up rows.
      const int bytes = self->rawBits_ / 8;
      f.Allocate(w, h, self->rawBits_, self->rawFourcc_);
      const auto* src = static_cast<const uint8_t*>(data);
      // Copied row by row because source and target run in opposite directions. With 1280 samples
      // of two bytes, source row 2 starts at byte 5120.
      for (int y = 0; y < h; ++y) std::memcpy(f.Line(y), src + static_cast<size_t>(w) * bytes * y, static_cast<size_t>(w) * bytes);
    } else {
      // Stills are taken as 24-bit even while the stream delivers 48-bit or raw frames.
      const int bits = format == CAPDECK_FORMAT_RGB48 && !snap ? 48 : 24;
      f.Allocate(w, h, bits);
      // One copy of the whole buffer, which relies on the library's row order and padding being
      // the same as the frame's.
      std::memcpy(f.rows.data(), data, f.rows.size());
    }
    f.frameNumber = info->seq;
    f.timestamp = info->timestamp;
    // Either of the two lowest flag bits marks the timestamp as valid: flags 1, 2 and 3 do, 4 does
    // not.
    f.stampValid = (info->flag & 0x3) != 0;
    if (snap) self->sink_->OnStill(std::move(f));
    else self->sink_->OnFrame(std::move(f));
  }

  static void Event(uint32_t event, void* ctx) {
    auto* self = static_cast<NativeSource*>(ctx);
    switch (event) {
      case PYLVEX_EVENT_IMAGE:
      case PYLVEX_EVENT_STILLIMAGE:
        return;  // the data callback had the image
      case PYLVEX_EVENT_ERROR:
      case PYLVEX_EVENT_DISCONNECTED:
      case PYLVEX_EVENT_TIMEOUT:
        // These three reach the sink as errors, with the event number as the code. A trigger
        // without a packet gets the capture library's own event number, and the default case
        // passes the number on unchanged.
        self->sink_->OnError(static_cast<int>(event));
        return;
      case PYLVEX_EVENT_TRIGGER_NOPACKET:
        self->sink_->OnEvent(CAPDECK_EVENT_TRIGGER_FAILED, 0);
        return;
      default:
        self->sink_->OnEvent(static_cast<int>(event), 0);
    }
  }

  IPylvex* cam_;
  IPylvexStillImage* still_ = nullptr;
  std::mutex startLock_;  // guards running_ and the stream's start and stop
  bool running_ = false;
  FrameSink* sink_ = nullptr;
  // Atomic because Data reads it on the library's thread without taking startLock_.
  std::atomic<int> format_{CAPDECK_FORMAT_RGB24};
  uint32_t rawFourcc_ = 0;  // set before a start, read by the library's thread after it
  int rawBits_ = 8;
};

}  // namespace

std::unique_ptr<Source> MakeNativeSource(const std::u16string& id, const void* /*model: the library keeps its own record*/) {
  const BrivoApi& api = Brivo();
  if (!api.loaded) return nullptr;
  const std::string utf8 = ToUtf8(id);
  HPylvex h = api.Open(utf8.c_str());
  if (!h) return nullptr;
  // The source takes over the handle and closes it in its destructor. A null result means that the
  // library or the camera could not be opened.
  return std::make_unique<NativeSource>(h);
}

void ListNativeDevices(std::vector<CapdeckDeviceInfo>& out) {
  const BrivoApi& api = Brivo();
  if (!api.loaded) return;
  PylvexDeviceV2 list[PYLVEX_MAX];
  std::memset(list, 0, sizeof list);
  // The count is capped at the array's length, so the loop stays inside the list whatever number
  // comes back.
  const unsigned n = std::min<unsigned>(api.EnumV2(list), PYLVEX_MAX);
  for (unsigned i = 0; i < n; ++i) {
    CapdeckDeviceInfo d = DeviceInfoOf(list[i].id, list[i].displayname, CAPDECK_KIND_NATIVE);
    d.family = 0;
    d.model = list[i].model;
    out.push_back(d);
  }
}

}  // namespace capdeck
