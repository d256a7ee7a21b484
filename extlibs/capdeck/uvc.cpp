// The UVC camera of the capture library over a V4L2 node: its frames (blue, green, red, alpha, top line
// first) become bottom-up rows of 24-bit pixels; its white balance and exposure are offered as the
// processing amplifier's and camera control's interfaces over the UVC controls, which the device layer
// carries as uvcvideo's V4L2 controls.
#include "uvc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <QString>

#include "capdeck/videoprocamp.hpp"
#include "grab.h"
#include "usb_video_nodes.h"
#include "uvc_control.h"
#include "v4l2_capture.h"

namespace capdeck {

namespace {

std::atomic<const UvcSystem*> installed{nullptr};

std::vector<UvcNodeEntry> ListNodes() {
  if (const UvcSystem* s = installed.load()) return s->list ? s->list() : std::vector<UvcNodeEntry>{};
  std::vector<UvcNodeEntry> out;
  for (const UsbVideoNode& n : listUsbVideoNodes(nullptr)) out.push_back({n.devnode, n.ownName});
  return out;
}

V4l2Opener Opener() {
  const UvcSystem* s = installed.load();
  return s && s->open ? s->open : V4l2Opener(openV4l2Device);
}

// UVC processing-unit and camera-terminal selectors used here.
constexpr uint8_t kPuWhiteBalance = 0x0A, kPuWhiteBalanceAuto = 0x0B;
constexpr uint8_t kCtAeMode = 0x02, kCtExposure = 0x04;
constexpr uint8_t kAeManual = 1;
// The exposure control counts 100 microseconds; the camera-control interface gives log2 of seconds.
constexpr double kExposureUnitsPerSecond = 10000;

// One UVC control through the camera's transport: each request answers whether it succeeded.
class UvcCtl {
 public:
  UvcCtl(UvcTransport& t, int kind, uint8_t selector, uint16_t length)
      : t_(t), unit_{kind, 0, 0}, selector_(selector), length_(length) {}
  bool Read(uint8_t request, long& value) {
    uint8_t data[4] = {};
    if (!t_.controlRequest(request, unit_, selector_, data, length_)) return false;
    uint32_t v = 0;
    for (uint16_t i = 0; i < length_; ++i) v |= static_cast<uint32_t>(data[i]) << (8 * i);
    value = static_cast<long>(v);
    return true;
  }
  bool Write(long value) {
    uint8_t data[4] = {};
    for (uint16_t i = 0; i < length_; ++i) data[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return t_.controlRequest(kUvcSetCur, unit_, selector_, data, length_);
  }
  struct Range {
    long lo = 0, hi = 0, step = 1, def = 0;
  };
  bool ReadRange(Range& r) {
    return Read(kUvcGetMin, r.lo) && Read(kUvcGetMax, r.hi) && Read(kUvcGetDef, r.def) &&
           (Read(kUvcGetRes, r.step) || (r.step = 1, true));
  }

 private:
  UvcTransport& t_;
  UvcUnitAddress unit_;
  uint8_t selector_;
  uint16_t length_;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The camera's white balance as both amplifier interfaces; lives as long as its source (the references only
// count). Called on the program's thread, beside the stream.
class UvcAmp final : public IVideoProcAmp, public IAMVideoProcAmp {
 public:
  explicit UvcAmp(UvcTransport& t)
      : temperature_(t, kUvcProcessingUnit, kPuWhiteBalance, 2), autoWb_(t, kUvcProcessingUnit, kPuWhiteBalanceAuto, 1) {}

  HRESULT QueryInterface(const PylvexGuid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IVideoProcAmp) *out = static_cast<IVideoProcAmp*>(this);
    else if (iid == IID_IAMVideoProcAmp || iid == IID_IUnknown) *out = static_cast<IAMVideoProcAmp*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }

  // ---- white balance ----
  HRESULT getRange_WhiteBalance(long* lo, long* hi, long* step, long* def, long* caps) override {
    if (!lo || !hi || !step || !def || !caps) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    UvcCtl::Range r;
    const long modes = WbModes(&r);
    if (!modes) return E_NOTIMPL;
    *lo = r.lo;
    *hi = r.hi;
    *step = r.step;
    *def = r.def;
    *caps = modes;
    return S_OK;
  }
  HRESULT get_WhiteBalance(long* value, long* flags) override {
    if (!value || !flags) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    const long modes = WbModes(nullptr);
    if (!modes) return E_NOTIMPL;
    long v = 0, on = 0;
    if ((modes & kVideoProcAmpManual) && !temperature_.Read(kUvcGetCur, v)) return E_FAIL;
    *value = v;
    *flags = (modes & kVideoProcAmpAuto) && autoWb_.Read(kUvcGetCur, on) && on ? kVideoProcAmpAuto : kVideoProcAmpManual;
    return S_OK;
  }
  HRESULT put_WhiteBalance(long value, long flags) override {
    std::lock_guard<std::mutex> lock(lock_);
    UvcCtl::Range r;
    const long modes = WbModes(&r);
    if (!modes) return E_NOTIMPL;
    if ((flags != kVideoProcAmpAuto && flags != kVideoProcAmpManual) || !(flags & modes)) return E_INVALIDARG;
    if (flags == kVideoProcAmpAuto) return autoWb_.Write(1) ? S_OK : E_FAIL;
    if (value < r.lo || value > r.hi) return E_INVALIDARG;
    // The temperature is taken only while the automatic mode is off.
    if ((modes & kVideoProcAmpAuto) && !autoWb_.Write(0)) return E_FAIL;
    return temperature_.Write(value) ? S_OK : E_FAIL;
  }

  HRESULT GetRange(long property, long* lo, long* hi, long* step, long* def, long* caps) override {
    if (property != kVideoProcAmpWhiteBalance) return E_NOTIMPL;
    return getRange_WhiteBalance(lo, hi, step, def, caps);
  }
  HRESULT Set(long property, long value, long flags) override {
    if (property != kVideoProcAmpWhiteBalance) return E_NOTIMPL;
    return put_WhiteBalance(value, flags);
  }
  HRESULT Get(long property, long* value, long* flags) override {
    if (property != kVideoProcAmpWhiteBalance) return E_NOTIMPL;
    return get_WhiteBalance(value, flags);
  }

 private:
  // The white-balance modes the camera has (manual: a temperature control; auto: its automatic switch).
  long WbModes(UvcCtl::Range* r) {
    UvcCtl::Range own;
    long on = 0;
    const long manual = temperature_.ReadRange(r ? *r : own) ? kVideoProcAmpManual : 0;
    const long automatic = autoWb_.Read(kUvcGetCur, on) ? kVideoProcAmpAuto : 0;
    return manual | automatic;
  }
  std::mutex lock_;  // one request sequence at a time
  UvcCtl temperature_, autoWb_;
  std::atomic<uint32_t> refs_{1};
};
// The camera's exposure as the camera control's interface, in log2 seconds; lives as long as its source.
class UvcCameraControl final : public IAMCameraControl {
 public:
  explicit UvcCameraControl(UvcTransport& t)
      : aeMode_(t, kUvcCameraTerminal, kCtAeMode, 1), exposure_(t, kUvcCameraTerminal, kCtExposure, 4) {}

  HRESULT QueryInterface(const PylvexGuid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IAMCameraControl) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }

  HRESULT GetRange(long property, long* lo, long* hi, long* step, long* def, long* caps) override {
    if (property != kCameraControlExposure) return E_NOTIMPL;
    if (!lo || !hi || !step || !def || !caps) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    UvcCtl::Range r;
    if (!exposure_.ReadRange(r)) return E_NOTIMPL;
    *lo = Exponent(std::max(1l, r.lo));
    *hi = Exponent(std::max(1l, r.hi));
    *step = 1;
    *def = Exponent(std::max(1l, r.def));
    long modes = 0;
    *caps = kCameraControlManual | (aeMode_.Read(kUvcGetRes, modes) && (modes & ~static_cast<long>(kAeManual)) ? kCameraControlAuto : 0);
    return S_OK;
  }
  HRESULT Set(long property, long value, long flags) override {
    if (property != kCameraControlExposure) return E_NOTIMPL;
    std::lock_guard<std::mutex> lock(lock_);
    UvcCtl::Range r;
    if (!exposure_.ReadRange(r)) return E_NOTIMPL;
    if (flags == kCameraControlAuto) {
      long modes = 0;
      if (!aeMode_.Read(kUvcGetRes, modes)) return E_FAIL;
      // Aperture priority (8) is the automatic exposure of a camera without an iris; else the full auto (2).
      const long pick = modes & 8 ? 8 : modes & 2 ? 2 : 0;
      if (!pick) return E_INVALIDARG;
      return aeMode_.Write(pick) ? S_OK : E_FAIL;
    }
    if (flags != kCameraControlManual || value < -31 || value > 31) return E_INVALIDARG;
    const long units = std::clamp(std::lround(std::ldexp(kExposureUnitsPerSecond, static_cast<int>(value))), r.lo, r.hi);
    if (!aeMode_.Write(kAeManual)) return E_FAIL;
    return exposure_.Write(units) ? S_OK : E_FAIL;
  }
  HRESULT Get(long property, long* value, long* flags) override {
    if (property != kCameraControlExposure) return E_NOTIMPL;
    if (!value || !flags) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    long units = 0, mode = kAeManual;
    if (!exposure_.Read(kUvcGetCur, units)) return E_NOTIMPL;
    aeMode_.Read(kUvcGetCur, mode);
    *value = Exponent(std::max(1l, units));
    *flags = mode == kAeManual ? kCameraControlManual : kCameraControlAuto;
    return S_OK;
  }

 private:
  static long Exponent(long units) {
    return std::lround(std::log2(static_cast<double>(units) / kExposureUnitsPerSecond));
  }

  std::mutex lock_;  // one request sequence at a time
  UvcCtl aeMode_, exposure_;
  std::atomic<uint32_t> refs_{1};
};
#pragma GCC diagnostic pop

class V4l2UvcSource final : public Source {
 public:
  explicit V4l2UvcSource(std::unique_ptr<HVSCMOSV4L2> capture)
      : capture_(std::move(capture)), amp_(capture_->cameraControl()), camera_(capture_->cameraControl()) {}
  ~V4l2UvcSource() override { Stop(); }

  int Kind() const override { return CAPDECK_KIND_CAMERA; }
  void* Control(const void* iid) override {
    void* out = nullptr;
    if (!iid) return nullptr;
    const auto& want = *static_cast<const PylvexGuid*>(iid);
    if (want == IID_IAMCameraControl) return camera_.QueryInterface(want, &out) == S_OK ? out : nullptr;
    if (!(want == IID_IVideoProcAmp) && !(want == IID_IAMVideoProcAmp)) return nullptr;
    return static_cast<IAMVideoProcAmp&>(amp_).QueryInterface(want, &out) == S_OK ? out : nullptr;
  }

  int Start(FrameSink* sink) override {
    std::lock_guard<std::mutex> lock(runLock_);
    if (sink_) return CAPDECK_E_UNEXPECTED;
    sink_ = sink;
    const int r = Begin();
    if (r < 0) sink_ = nullptr;
    return r;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(runLock_);
    capture_->stopPreview();
    sink_ = nullptr;
  }

  bool VideoSize(Size& s) override {
    std::lock_guard<std::mutex> lock(runLock_);
    const UvcSize r = capture_->getRes();
    s = {r.width, r.height};
    return r.width > 0 && r.height > 0;
  }
  std::vector<CapdeckCapability> Capabilities() override {
    std::lock_guard<std::mutex> lock(runLock_);
    std::vector<CapdeckCapability> out;
    for (const UvcSize& s : capture_->getReso()) {
      CapdeckCapability c{};
      c.index = static_cast<uint32_t>(out.size());
      c.width = s.width;
      c.height = s.height;
      c.fourcc = capture_->pixelFormat();
      c.bits = 24;
      out.push_back(c);
    }
    return out;
  }
  int PutSizeIndex(int index, bool still) override {
    if (still) return CAPDECK_E_NOTIMPL;
    std::lock_guard<std::mutex> lock(runLock_);
    if (index < 0 || index >= static_cast<int>(capture_->getReso().size())) return CAPDECK_E_INVALIDARG;
    // The stream restarts in the new size.
    const bool running = sink_ != nullptr;
    capture_->stopPreview();
    capture_->setPreviewRes(index);
    return running ? Begin() : CAPDECK_OK;
  }

 private:
  // Starts the stream to sink_ (runLock_ held).
  int Begin() {
    frames_ = 0;
    // The frames of the stream in its size, made here: the worker's, the one the sink holds back, the
    // shown one and the spent one.
    const UvcSize size = capture_->getRes();
    pool_.assign(kFrames, Frame{});
    for (Frame& f : pool_) f.Allocate(size.width, size.height, 24);
    frame_ = Frame{};
    capture_->installCallBack(&V4l2UvcSource::OnPixels, this);
    capture_->installEndCallBack([this] {
      if (FrameSink* s = sink_) s->OnError(CAPDECK_E_FAIL);
    });
    capture_->startPreview();
    return capture_->isCameraRunning() ? CAPDECK_OK : CAPDECK_E_FAIL;
  }

  // On the capture's worker: 32-bit top-down lines into a bottom-up 24-bit frame. The sink hands back a
  // spent frame, so the frames in use are the ones made at the start and no frame is made per frame.
  static void OnPixels(void* ctx, int width, int height, void* data) {
    auto* self = static_cast<V4l2UvcSource*>(ctx);
    FrameSink* sink = self->sink_;
    if (!sink || width <= 0 || height <= 0) return;
    Frame& f = self->frame_;
    const size_t bytes = static_cast<size_t>(StrideOf(width, 24)) * static_cast<size_t>(height);
    if (f.rows.capacity() < bytes && !self->pool_.empty()) {
      f = std::move(self->pool_.back());
      self->pool_.pop_back();
    }
    BgraLinesToRgb24(static_cast<const uint8_t*>(data), width, height, f);
    f.timestamp = 0;
    f.stampValid = false;
    f.frameNumber = self->frames_++;
    sink->OnFrame(std::move(f));
  }

  std::unique_ptr<HVSCMOSV4L2> capture_;
  UvcAmp amp_;
  UvcCameraControl camera_;
  std::mutex runLock_;                  // guards the stream's start, stop and size
  std::atomic<FrameSink*> sink_{nullptr};  // set while streaming; the worker reads it
  std::atomic<uint32_t> frames_{0};
  // The worker's frame buffers (touched by Begin only while the worker is stopped).
  static constexpr size_t kFrames = 4;
  Frame frame_;
  std::vector<Frame> pool_;
};

}  // namespace

void SetUvcSystem(const UvcSystem* system) { installed.store(system); }

void ListUvcDevices(std::vector<CapdeckDeviceInfo>& out) {
  for (const UvcNodeEntry& n : ListNodes()) {
    const std::u16string id(n.path.begin(), n.path.end());
    const std::u16string name = QString::fromStdString(n.name).toStdU16String();
    if (id.size() >= std::size(CapdeckDeviceInfo{}.id)) continue;
    CapdeckDeviceInfo d{};
    std::copy(id.begin(), id.end(), d.id);
    std::copy_n(name.begin(), std::min(name.size(), std::size(d.name) - 1), d.name);
    d.kind = CAPDECK_KIND_CAMERA;
    d.family = CAPDECK_FAMILY_UVC;
    out.push_back(d);
  }
}

std::unique_ptr<Source> MakeUvcSource(const std::u16string& id) {
  // Only a node of the list is opened: an id is never taken as a path of its own.
  const std::string path(id.begin(), id.end());
  for (const UvcNodeEntry& n : ListNodes()) {
    if (n.path != path) continue;
    std::unique_ptr<HVSCMOSV4L2> capture = HVSCMOSV4L2::open("", path, {}, Opener());
    if (!capture || capture->getReso().empty()) return nullptr;
    return std::make_unique<V4l2UvcSource>(std::move(capture));
  }
  return nullptr;
}

}  // namespace capdeck
