// A camera of the camera library as a frame source: libbrivo.so is loaded at
// run time and its functions bound by the prefix it reports, as the
// applications bind it.
#include <dlfcn.h>

#include <chrono>
#include <cstring>

#include "brivo/pylvex_functions.h"
#include "camd.h"

namespace camd {

namespace {

// The library's functions by the prefix it reports; the server needs every one listed below.
#define CAMD_PYLVEX_FUNCTIONS(X)                                                                                   \
  X(EnumV2) X(Open) X(Close) X(StartPullModeWithCallback) X(PullImageWithRowPitchV2) X(Stop) X(get_Size)         \
  X(put_Option) X(put_ExpoTime) X(get_ExpoTime) X(get_ExpTimeRange) X(put_ExpoAGain) X(get_ExpoAGain)            \
  X(get_ExpoAGainRange) X(put_AutoExpoEnable) X(get_AutoExpoEnable) X(put_HFlip) X(get_HFlip) X(put_VFlip)       \
  X(get_VFlip) X(put_Chrome) X(get_Chrome) X(put_Brightness) X(get_Brightness) X(put_Contrast) X(get_Contrast)   \
  X(put_Gamma) X(get_Gamma) X(put_Hue) X(get_Hue) X(put_Saturation) X(get_Saturation) X(get_ResolutionNumber)    \
  X(get_Resolution) X(put_eSize) X(get_eSize) X(put_TempTint) X(get_TempTint) X(put_WhiteBalanceGain)            \
  X(get_WhiteBalanceGain)

// The function pointers live in the base struct, so a call such as p_.Open goes straight through
// the bound library. The explicit PylvexFunctions() in the constructor matters: it clears the
// pointers, and the null tests at the end of Load depend on that for any name the binding leaves
// unset.
struct Pylvex : PylvexFunctions {
  Pylvex() : PylvexFunctions() {}  // every pointer null until bound
  void* lib = nullptr;

  bool Load(const std::string& path, std::string* error) {
    // RTLD_NOW resolves the library's own undefined symbols here, so an unmet dependency fails
    // this load and not some later call. RTLD_LOCAL keeps its names out of the lookup of other
    // libraries.
    lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      *error = std::string("cannot load ") + path + ": " + dlerror();
      return false;
    }
    auto prefixFn = reinterpret_cast<const char* (*)()>(dlsym(lib, "DllPrefix"));
    if (!prefixFn) {
      *error = path + " is not the camera library";
      return false;
    }
    const std::string prefix = prefixFn();
    PylvexBindFunctions(this, prefix.c_str(), [](void* l, const char* name) { return dlsym(l, name); }, lib);
    bool ok = true;
// Tests one bound pointer, and is expanded over the whole list without stopping early. With Open
// and Stop both missing, the error ends up naming Stop, the later in the list.
#define CAMD_NEED(suffix)                                  \
  if (!suffix) {                                           \
    *error = "cannot bind " + prefix + "_" + #suffix;      \
    ok = false;                                            \
  }
    CAMD_PYLVEX_FUNCTIONS(CAMD_NEED)
#undef CAMD_NEED
    return ok;
  }
};

// Three kinds of thread meet here. The library's callback only counts announced images, the thread
// begun by Start pulls and publishes them, and callers of Get, Put and Describe talk to the camera
// under camLock_. Init has to succeed before Start, Get, Put or Describe, since these use cam_
// without a null check.
class UsbSource final : public FrameSource {
 public:
  ~UsbSource() override {
    // The pulling thread uses cam_, so it has to be joined before the handle is closed. After a
    // failed Init cam_ is null and both camera calls are skipped.
    Stop();
    if (cam_) p_.Close(cam_);
    // The library stays loaded: its threads may still be winding down.
  }

  bool Init(const std::string& path, int index, std::string* error) {
    if (!p_.Load(path, error)) return false;
    PylvexDeviceV2 devices[PYLVEX_MAX];
    const unsigned n = p_.EnumV2(devices);
    // Valid indexes run from 0 to n - 1: with two cameras attached, 1 is accepted and 2 gives "no
    // camera 2 (2 attached)".
    if (index < 0 || static_cast<unsigned>(index) >= n) {
      *error = "no camera " + std::to_string(index) + " (" + std::to_string(n) + " attached)";
      return false;
    }
    cam_ = p_.Open(devices[index].id);
    if (!cam_) {
      *error = std::string("cannot open ") + devices[index].id;
      return false;
    }
    name_ = devices[index].displayname;
    model_ = devices[index].model ? devices[index].model->name : "";
    serial_ = devices[index].id;
    // Both options are set before streaming starts, so the first frame pulled already has this
    // layout. Their results are not checked.
    p_.put_Option(cam_, PYLVEX_OPTION_UPSIDE_DOWN, 1);  // rows top to bottom
    p_.put_Option(cam_, PYLVEX_OPTION_BYTEORDER, 1);    // blue first
    return true;
  }

  bool Start(FrameHub* hub) override {
    // hub_ and quit_ are set before the camera or the thread can run. The hub is borrowed and must
    // stay alive until Stop has returned. An image announced before the thread gets going is not
    // lost, because images_ holds the count and the wait tests it first.
    hub_ = hub;
    quit_ = false;
    if (!StartCamera()) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    // The thread is joined before the camera is stopped, so no pull by it is in progress at that
    // point. The joinable test lets Stop run again from the destructor, or without a Start.
    quit_ = true;
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (cam_) p_.Stop(cam_);
  }

  Description Describe() override {
    Description d;
    d.name = name_;
    d.model = model_;
    d.serial = serial_;
    // Entries that nothing below fills in keep this leading 1; a filled entry has 0 there,
    // followed by minimum, maximum and default.
    for (auto& r : d.range) r = StrelnetParamRange{1, 0, 0, 0};
    std::lock_guard<std::mutex> hold(camLock_);
    unsigned tmin = 0, tmax = 0, tdef = 0;
    if (p_.get_ExpTimeRange(cam_, &tmin, &tmax, &tdef) >= 0)
      d.range[STRELNET_PARA_EXPOTIME] = {0, static_cast<int32_t>(tmin), static_cast<int32_t>(tmax),
                                         static_cast<int32_t>(tdef)};
    unsigned short gmin = 0, gmax = 0, gdef = 0;
    if (p_.get_ExpoAGainRange(cam_, &gmin, &gmax, &gdef) >= 0) d.range[STRELNET_PARA_AGAIN] = {0, gmin, gmax, gdef};
    d.range[STRELNET_PARA_AEXPO] = {0, 0, 1, 0};
    d.range[STRELNET_PARA_CONTRAST] = {0, -100, 100, 0};
    d.range[STRELNET_PARA_HUE] = {0, -180, 180, 0};
    d.range[STRELNET_PARA_SATURATION] = {0, 0, 255, 128};
    d.range[STRELNET_PARA_BRIGHTNESS] = {0, -64, 64, 0};
    d.range[STRELNET_PARA_GAMMA] = {0, 20, 180, 100};
    d.range[STRELNET_PARA_VFLIP] = {0, 0, 1, 0};
    d.range[STRELNET_PARA_HFLIP] = {0, 0, 1, 0};
    d.range[STRELNET_PARA_CHROME] = {0, 0, 1, 0};
    // White balance the camera takes: by temperature and tint, or by gains
    // (tried by writing back what it has).
    int temp = 0, tint = 0, gain[3] = {0, 0, 0};
    // Writing back the values just read tests whether the camera accepts the call without changing
    // its setting. Gains are tried only when temperature and tint fail, so at most one of the two
    // groups is offered.
    if (p_.get_TempTint(cam_, &temp, &tint) >= 0 && p_.put_TempTint(cam_, temp, tint) >= 0) {
      d.range[STRELNET_PARA_TEMP] = {0, 2000, 15000, 6503};
      d.range[STRELNET_PARA_TINT] = {0, 200, 2500, 1000};
    } else if (p_.get_WhiteBalanceGain(cam_, gain) >= 0 && p_.put_WhiteBalanceGain(cam_, gain) >= 0) {
      d.flag |= STRELNET_FLAG_WB_RGB_GAIN;
      for (int c = STRELNET_PARA_WBGAIN_R; c <= STRELNET_PARA_WBGAIN_B; ++c) d.range[c] = {0, -127, 127, 0};
    }
    const int n = p_.get_ResolutionNumber(cam_);
    for (int i = 0; i < n && i < STRELNET_MAX_RESOLUTION; ++i) {
      int w = 0, h = 0;
      if (p_.get_Resolution(cam_, static_cast<unsigned>(i), &w, &h) >= 0) d.resolutions.emplace_back(w, h);
    }
    // The parameter is an index into the camera's sizes: three sizes give 0 to 2. A count of zero
    // or a negative error leaves the entry unfilled.
    if (n > 0) d.range[STRELNET_PARA_RESOLUTION] = {0, 0, n - 1, 0};
    return d;
  }

  int Get(int code, int* value) override {
    std::lock_guard<std::mutex> hold(camLock_);
    // A code with no case below falls through with this value and is reported as not implemented,
    // leaving *value untouched. A negative HRESULT means failure and is returned as it is; zero
    // and positive ones all become STRELNET_OK.
    HRESULT hr = E_NOTIMPL;
    switch (code) {
      case STRELNET_PARA_EXPOTIME: {
        unsigned t = 0;
        hr = p_.get_ExpoTime(cam_, &t);
        *value = static_cast<int>(t);
        break;
      }
      case STRELNET_PARA_AGAIN: {
        unsigned short g = 0;
        hr = p_.get_ExpoAGain(cam_, &g);
        *value = g;
        break;
      }
      case STRELNET_PARA_AEXPO:
        hr = p_.get_AutoExpoEnable(cam_, value);
        break;
      case STRELNET_PARA_CONTRAST:
        hr = p_.get_Contrast(cam_, value);
        break;
      case STRELNET_PARA_HUE:
        hr = p_.get_Hue(cam_, value);
        break;
      case STRELNET_PARA_SATURATION:
        hr = p_.get_Saturation(cam_, value);
        break;
      case STRELNET_PARA_BRIGHTNESS:
        hr = p_.get_Brightness(cam_, value);
        break;
      case STRELNET_PARA_GAMMA:
        hr = p_.get_Gamma(cam_, value);
        break;
      case STRELNET_PARA_VFLIP:
        hr = p_.get_VFlip(cam_, value);
        break;
      case STRELNET_PARA_HFLIP:
        hr = p_.get_HFlip(cam_, value);
        break;
      case STRELNET_PARA_CHROME:
        hr = p_.get_Chrome(cam_, value);
        break;
      case STRELNET_PARA_TEMP:
      case STRELNET_PARA_TINT: {
        int temp = 0, tint = 0;
        hr = p_.get_TempTint(cam_, &temp, &tint);
        *value = code == STRELNET_PARA_TEMP ? temp : tint;
        break;
      }
      // The three gain codes must be consecutive and in the order R, G, B, because the distance
      // from R is the array index here, in Put and in the loop in Describe.
      case STRELNET_PARA_WBGAIN_R:
      case STRELNET_PARA_WBGAIN_G:
      case STRELNET_PARA_WBGAIN_B: {
        int gain[3] = {0, 0, 0};
        hr = p_.get_WhiteBalanceGain(cam_, gain);
        *value = gain[code - STRELNET_PARA_WBGAIN_R];
        break;
      }
      case STRELNET_PARA_RESOLUTION: {
        unsigned i = 0;
        hr = p_.get_eSize(cam_, &i);
        *value = static_cast<int>(i);
        break;
      }
      default:
        break;
    }
    return hr < 0 ? hr : STRELNET_OK;
  }

  int Put(int code, int value) override {
    HRESULT hr = E_NOTIMPL;
    {
      std::lock_guard<std::mutex> hold(camLock_);
      switch (code) {
        case STRELNET_PARA_EXPOTIME:
          hr = p_.put_ExpoTime(cam_, static_cast<unsigned>(value));
          break;
        case STRELNET_PARA_AGAIN:
          hr = p_.put_ExpoAGain(cam_, static_cast<unsigned short>(value));
          break;
        case STRELNET_PARA_AEXPO:
          hr = p_.put_AutoExpoEnable(cam_, value);
          break;
        case STRELNET_PARA_CONTRAST:
          hr = p_.put_Contrast(cam_, value);
          break;
        case STRELNET_PARA_HUE:
          hr = p_.put_Hue(cam_, value);
          break;
        case STRELNET_PARA_SATURATION:
          hr = p_.put_Saturation(cam_, value);
          break;
        case STRELNET_PARA_BRIGHTNESS:
          hr = p_.put_Brightness(cam_, value);
          break;
        case STRELNET_PARA_GAMMA:
          hr = p_.put_Gamma(cam_, value);
          break;
        case STRELNET_PARA_VFLIP:
          hr = p_.put_VFlip(cam_, value);
          break;
        case STRELNET_PARA_HFLIP:
          hr = p_.put_HFlip(cam_, value);
          break;
        case STRELNET_PARA_CHROME:
          hr = p_.put_Chrome(cam_, value);
          break;
        case STRELNET_PARA_TEMP:
        case STRELNET_PARA_TINT: {
          // The two travel together: the other keeps its value.
          int temp = 0, tint = 0;
          // Reading and writing under one hold of camLock_ keeps two Put calls from undoing each
          // other. With 6503 and 1000 set, putting 1200 as tint writes 6503 and 1200.
          hr = p_.get_TempTint(cam_, &temp, &tint);
          if (hr >= 0)
            hr = code == STRELNET_PARA_TEMP ? p_.put_TempTint(cam_, value, tint) : p_.put_TempTint(cam_, temp, value);
          break;
        }
        case STRELNET_PARA_WBGAIN_R:
        case STRELNET_PARA_WBGAIN_G:
        case STRELNET_PARA_WBGAIN_B: {
          int gain[3] = {0, 0, 0};
          hr = p_.get_WhiteBalanceGain(cam_, gain);
          // With gains 5, -3, 10, putting 20 to G writes 5, 20, 10. If the read failed, nothing is
          // written, as the zeros in the array would replace the other two gains.
          gain[code - STRELNET_PARA_WBGAIN_R] = value;
          if (hr >= 0) hr = p_.put_WhiteBalanceGain(cam_, gain);
          break;
        }
        case STRELNET_PARA_RESOLUTION:
          // A new size: the camera restarts streaming.
          p_.Stop(cam_);
          hr = p_.put_eSize(cam_, static_cast<unsigned>(value));
          // Streaming is started again even when the new size was refused, so the camera goes on
          // with the size it has. An error from put_eSize is the one reported; E_FAIL appears only
          // when the size was accepted but the restart failed.
          if (!StartCamera() && hr >= 0) hr = E_FAIL;
          break;
        default:
          break;
      }
    }
    // Called after camLock_ is released, since the mutex is not recursive and a listener that
    // called Get or Put would otherwise deadlock. It receives the value asked for, not one read
    // back.
    if (hr >= 0 && onChange_) onChange_(code, value);
    return hr < 0 ? hr : STRELNET_OK;
  }

 private:
  // ctx is the UsbSource given to StartPullModeWithCallback. Only readyLock_ is taken here, and it
  // is never held together with camLock_, so the callback does not wait for a camera call in
  // progress on another thread.
  static void OnEvent(uint32_t event, void* ctx) {
    auto* self = static_cast<UsbSource*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    {
      std::lock_guard<std::mutex> hold(self->readyLock_);
      ++self->images_;
    }
    self->ready_.notify_all();
  }

  // With camLock_ held or before the thread runs.
  bool StartCamera() {
    // The size is read anew at every start because Run sizes its buffer and row pitch from width_
    // and height_. They change only when the camera reports a usable size.
    int w = 0, h = 0;
    if (p_.get_Size(cam_, &w, &h) < 0 || w <= 0 || h <= 0) return false;
    width_ = w;
    height_ = h;
    return p_.StartPullModeWithCallback(cam_, OnEvent, this) >= 0;
  }

  // Pulls each frame the camera announces into the hub.
  void Run() {
    while (!quit_) {
      {
        std::unique_lock<std::mutex> hold(readyLock_);
        // The timeout returns to the loop test of quit_, so a notification missed because Stop
        // sets quit_ without readyLock_ delays the exit by about 200 ms at most.
        if (!ready_.wait_for(hold, std::chrono::milliseconds(200), [this] { return quit_ || images_ > 0; })) continue;
        if (quit_) break;
        // Announcements that gathered since the last round are taken together: a count of three
        // leads to one pull.
        images_ = 0;
      }
      Frame f;
      PylvexFrameInfoV2 info{};
      {
        std::lock_guard<std::mutex> hold(camLock_);
        // The buffer is sized and filled under a single hold of camLock_, so a resolution change
        // in Put cannot come between them and let the camera write rows of another size.
        f.bgr.resize(brinet::Image24(width_, height_));
        if (p_.PullImageWithRowPitchV2(cam_, f.bgr.data(), 24, static_cast<int>(brinet::Stride24(width_)), &info) < 0)
          continue;
      }
      f.width = static_cast<int>(info.width);
      f.height = static_cast<int>(info.height);
      // A frame whose reported size differs from the current one is dropped, not published.
      if (f.width != width_ || f.height != height_) continue;
      hub_->Publish(std::move(f));
    }
  }

  Pylvex p_;
  HPylvex cam_ = nullptr;
  std::string name_, model_, serial_;
  std::mutex camLock_;  // guards calls into the camera and width_, height_
  int width_ = 0, height_ = 0;
  std::mutex readyLock_;  // guards images_
  std::condition_variable ready_;
  int images_ = 0;
  FrameHub* hub_ = nullptr;
  // Atomic because Stop writes it without a lock while Run reads it in its loop.
  std::atomic<bool> quit_{false};
  std::thread thread_;  // pulls frames; Start to Stop
};

}  // namespace

std::unique_ptr<FrameSource> MakeUsbSource(const std::string& libraryPath, int index, std::string* error) {
  auto s = std::make_unique<UsbSource>();
  // On failure the half-built source is destroyed here, the caller gets null, and the reason is in
  // *error.
  if (!s->Init(libraryPath, index, error)) return nullptr;
  return s;
}

}  // namespace camd
