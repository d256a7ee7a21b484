// The live sessions: the live focus-stacking and stitching processors, shared with the capture application,
// behind handles, frame sinks and callbacks that stop with the session.
#include "live.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "edf_pro.h"
#include "hv_processor.h"
#include "internal.h"

namespace picproc {
namespace {

// The callbacks of one session: they run only while it is open, and closing waits for those in flight.
class Gate {
 public:
  template <typename F>
  void Call(F&& f) {
    std::shared_lock lock(mutex_);
    if (!open_) return;
    t_inside = this;
    f();
    t_inside = nullptr;
  }
  void Close() {
    std::unique_lock lock(mutex_);
    open_ = false;
  }
  // Whether this thread is inside one of the gate's callbacks (it would wait for itself).
  bool Inside() const { return t_inside == this; }

 private:
  static thread_local const Gate* t_inside;
  std::shared_mutex mutex_;
  bool open_ = true;
};
thread_local const Gate* Gate::t_inside = nullptr;

enum class Phase { kNew, kRunning, kStopped };

struct Session {
  enum class Kind { kEdf, kStitch } kind;
  explicit Session(Kind k) : kind(k) {}
  virtual ~Session() = default;
  Gate gate;
  IpexLiveEventFn event = nullptr;
  void* context = nullptr;
  std::mutex control;  // start, stop and reads, one at a time
  Phase phase = Phase::kNew;

  void Event(int code) {
    if (event) gate.Call([&] { event(context, code); });
  }
};

struct EdfSession : Session {
  EdfSession() : Session(Kind::kEdf) {}
  IpexEdfReadyFn ready = nullptr;
  std::atomic<uint64_t> size{0};  // of the first frame: width << 32 | height
  static uint64_t Size(int w, int h) { return static_cast<uint64_t>(w) << 32 | static_cast<uint32_t>(h); }
  std::unique_ptr<CEdfPro> pro;
};

struct StitchSession : Session {
  StitchSession() : Session(Kind::kStitch) {}
  IpexStitchReadyFn ready = nullptr;
  int width = 0, height = 0;
  std::unique_ptr<CHvProcessor> pro;
};

// The handles that exist: a sink or call with another pointer does nothing, and deleting a handle waits for
// the frames in its sink.
std::shared_mutex g_handlesMutex;
std::unordered_set<const void*>& Handles() {
  static std::unordered_set<const void*> handles;
  return handles;
}

template <typename S>
S* Find(void* handle, Session::Kind kind) {
  if (!handle || !Handles().count(handle)) return nullptr;
  auto* s = static_cast<Session*>(handle);
  return s->kind == kind ? static_cast<S*>(s) : nullptr;
}

// The session of a call that holds the handles' shared lock, or Refused.
template <typename S>
S& Need(void* handle, Session::Kind kind) {
  S* s = Find<S>(handle, kind);
  if (!s) throw Refused{"not a live session of this kind"};
  return *s;
}

void Register(Session* s) {
  std::unique_lock lock(g_handlesMutex);
  Handles().insert(s);
}

// Removes the handle once no sink holds it; the session itself, or null when it was not one of this kind.
template <typename S>
std::unique_ptr<S> Unregister(void* handle, Session::Kind kind) {
  std::unique_lock lock(g_handlesMutex);
  S* s = Find<S>(handle, kind);
  if (s) Handles().erase(handle);
  return std::unique_ptr<S>(s);
}

// A frame as 24-bit rows: as given, or a copy of the high bytes of 16-bit samples holding `bits` bits.
const void* Rows8(const void* pixels, int width, int height, int bits, cv::Mat& keep) {
  if (bits <= 8) return pixels;
  const size_t stride16 = (static_cast<size_t>(width) * 48 + 31) / 32 * 4;
  const cv::Mat wide(height, width, CV_16UC3, const_cast<void*>(pixels), stride16);
  const size_t stride8 = RowStride(width);
  keep.create(height, static_cast<int>(stride8), CV_8UC1);
  cv::Mat narrow(height, width, CV_8UC3, keep.data, stride8);
  wide.convertTo(narrow, CV_8U, 1.0 / (1 << (std::min(bits, 16) - 8)));
  return keep.data;
}

bool FrameTaken(const void* pixels, int width, int height, int bits) {
  return pixels && width > 0 && height > 0 && width <= (1 << 16) && height <= (1 << 16) && bits >= 1 && bits <= 16;
}

void EdfReady(void* ctx, int result, void* data, int stride, int width, int height, int type) {
  auto* s = static_cast<EdfSession*>(ctx);
  if (s->ready) s->gate.Call([&] { s->ready(s->context, result, data, stride, width, height, type); });
}
void EdfEvent(void* ctx, int code) { static_cast<EdfSession*>(ctx)->Event(code); }

void StitchReady(void* ctx, void*, int, int canvasW, int canvasH, int frameW, int frameH, int, int x, int y,
                 int quality, float sharpness, bool updated, bool resized) {
  auto* s = static_cast<StitchSession*>(ctx);
  if (!s->ready) return;
  const float similarity = std::clamp(sharpness, 0.0f, 1.0f);
  s->gate.Call([&] {
    s->ready(s->context, nullptr, 0, canvasW, canvasH, frameW, frameH, 0, x, y, quality, similarity, updated ? 1 : 0,
             resized ? 1 : 0);
  });
}
void StitchEvent(void* ctx, int code) { static_cast<StitchSession*>(ctx)->Event(code); }

// Stops a session's callbacks and its worker (Refused from a callback of its own, which it would wait for).
template <typename S>
void StopSession(S& s) {
  if (s.gate.Inside()) throw Refused{"a session's callback cannot stop it"};
  s.gate.Close();
  if (s.pro) s.pro->stopProcess();
  s.phase = Phase::kStopped;
}

template <typename S>
int Start(const char* call, void* handle, Session::Kind kind) {
  return Guarded(call, [&] {
    std::shared_lock handles(g_handlesMutex);
    S& s = Need<S>(handle, kind);
    std::lock_guard lock(s.control);
    if (s.phase == Phase::kStopped) throw Refused{"the session has stopped"};
    if (s.phase == Phase::kNew) s.pro->startProcess();
    s.phase = Phase::kRunning;
    return IPEX_OK;
  });
}

template <typename S>
void Delete(void* handle, Session::Kind kind) {
  std::unique_ptr<S> s = Unregister<S>(handle, kind);
  if (!s) return;
  if (s->gate.Inside()) {
    // Deleting from its own callback would join the thread that runs it: the session is left to leak.
    (void)s.release();
    return;
  }
  s->gate.Close();
  s->pro.reset();
}

// The mosaic's part as a new 24-bit DIB: canvas rows lie bottom row first, as a DIB's do; black where no
// frame was laid.
void* MosaicDib(const cv::Mat& canvas, const cv::Mat& painted, const cv::Rect& r) {
  cv::Mat top(r.height, r.width, CV_8UC3, cv::Scalar::all(0));
  cv::Mat region = canvas(r);
  region.copyTo(top, painted(r));
  cv::flip(top, top, 0);
  return MakeDib(top);
}

}  // namespace

void StitchFrameSink(void* session, const void* pixels, int width, int height, int bitsPerChannel, int) {
  std::shared_lock handles(g_handlesMutex);
  auto* s = Find<StitchSession>(session, Session::Kind::kStitch);
  if (!s || !FrameTaken(pixels, width, height, bitsPerChannel) || width != s->width || height != s->height) return;
  try {
    cv::Mat wide;
    s->pro->pushBack(Rows8(pixels, width, height, bitsPerChannel, wide), width, height, 24, 0);
  } catch (...) {
    s->Event(IPEX_LIVE_NO_MEMORY);
  }
}

void EdfFrameSink(void* session, const void* pixels, int width, int height, int bitsPerChannel, int) {
  std::shared_lock handles(g_handlesMutex);
  auto* s = Find<EdfSession>(session, Session::Kind::kEdf);
  if (!s || !FrameTaken(pixels, width, height, bitsPerChannel) || !s->pro->running()) return;
  uint64_t size = 0;
  if (!s->size.compare_exchange_strong(size, EdfSession::Size(width, height)) &&
      size != EdfSession::Size(width, height))
    return;
  try {
    cv::Mat wide;
    s->pro->pushBack(Rows8(pixels, width, height, bitsPerChannel, wide), width, height, 24, 0);
  } catch (...) {
    s->Event(IPEX_LIVE_NO_MEMORY);
  }
}

}  // namespace picproc

using namespace picproc;

extern "C" {

PICPROC_API void* picproc_edf_new(int method, IpexEdfReadyFn ready, IpexLiveEventFn event, void* context) {
  return GuardedPointer("picproc_edf_new", [&]() -> void* {
    if (method < 0 || method > 2) throw Refused{"method " + std::to_string(method) + " is not 0..2"};
    auto s = std::make_unique<EdfSession>();
    s->ready = ready;
    s->event = event;
    s->context = context;
    s->pro = std::make_unique<CEdfPro>(method, &EdfReady, &EdfEvent, s.get());
    Register(s.get());
    return s.release();
  });
}

PICPROC_API int picproc_edf_start(void* handle) {
  return Start<EdfSession>("picproc_edf_start", handle, Session::Kind::kEdf);
}

PICPROC_API int picproc_edf_readdata(void* handle, void* pixels, int stride) {
  return Guarded("picproc_edf_readdata", [&] {
    std::shared_lock handles(g_handlesMutex);
    auto& s = Need<EdfSession>(handle, Session::Kind::kEdf);
    const uint64_t size = s.size;
    const int w = static_cast<int>(size >> 32), h = static_cast<int>(size & 0xFFFFFFFFu);
    if (!pixels) throw Refused{"no pixel buffer"};
    if (w <= 0) throw Cannot{"no fused image yet"};
    if (stride < w * 3) throw Refused{"rows of " + std::to_string(stride) + " bytes do not hold the image"};
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
    if (!s.pro->readData(pixels, bytes, stride, w, h)) throw Cannot{"no fused image yet"};
    return IPEX_OK;
  });
}

PICPROC_API int picproc_edf_stop(void* handle) {
  return Guarded("picproc_edf_stop", [&] {
    std::shared_lock handles(g_handlesMutex);
    auto& s = Need<EdfSession>(handle, Session::Kind::kEdf);
    std::lock_guard lock(s.control);
    StopSession(s);
    return IPEX_OK;
  });
}

PICPROC_API void picproc_edf_delete(void* handle) { Delete<EdfSession>(handle, Session::Kind::kEdf); }

PICPROC_API void* picproc_stitch_new(int, int width, int height, IpexStitchReadyFn ready, IpexLiveEventFn event,
                                     void* context) {
  return GuardedPointer("picproc_stitch_new", [&]() -> void* {
    // The canvas of 4 x 4 frames must fit a DIB and OpenCV's int offsets.
    // Smaller frames do not hold the registration's search window.
    if (width < 240 || height < 240 || width > (1 << 14) || height > (1 << 14) ||
        RowStride(4 * width) * 4 * static_cast<uint64_t>(height) > dib_layout::kMaxPixelBytes)
      throw Refused{"frames of " + std::to_string(width) + " x " + std::to_string(height) + " are not taken"};
    auto s = std::make_unique<StitchSession>();
    s->ready = ready;
    s->event = event;
    s->context = context;
    s->width = width;
    s->height = height;
    s->pro =
        std::make_unique<CHvProcessor>(width, height, 4LL * width, 4LL * height, &StitchReady, &StitchEvent, s.get());
    Register(s.get());
    return s.release();
  });
}

PICPROC_API int picproc_stitch_start(void* handle) {
  return Start<StitchSession>("picproc_stitch_start", handle, Session::Kind::kStitch);
}

PICPROC_API int picproc_stitch_readdata(void* handle, void* pixels, int width, int height, int x, int y,
                                        int regionWidth, int regionHeight) {
  return Guarded("picproc_stitch_readdata", [&] {
    std::shared_lock handles(g_handlesMutex);
    auto& s = Need<StitchSession>(handle, Session::Kind::kStitch);
    if (!pixels) throw Refused{"no pixel buffer"};
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20) || regionWidth <= 0 || regionHeight <= 0 ||
        RowStride(width) * static_cast<uint64_t>(height) > dib_layout::kMaxPixelBytes)
      throw Refused{"the sizes are not taken"};
    CHvBlend& blend = s.pro->blender();
    if (blend.expanding()) throw Cannot{"the canvas is being enlarged"};
    const size_t bytes = RowStride(width) * static_cast<size_t>(height);
    if (!blend.getData(pixels, bytes, width, height, x, y, regionWidth, regionHeight))
      throw Refused{"the region does not lie on the canvas"};
    return IPEX_OK;
  });
}

PICPROC_API void* picproc_stitch_stop(void* handle, int keep, int autoCrop) {
  void* out = nullptr;
  Guarded("picproc_stitch_stop", [&] {
    std::shared_lock handles(g_handlesMutex);
    auto& s = Need<StitchSession>(handle, Session::Kind::kStitch);
    std::lock_guard lock(s.control);
    const bool ran = s.phase == Phase::kRunning;
    StopSession(s);
    if (!keep) return IPEX_OK;
    if (!ran) throw Cannot{"the session did not run"};
    CHvBlend& blend = s.pro->blender();
    // Every frame the run took goes into the mosaic.
    blend.drain();
    std::lock_guard canvasLock(blend.mutex());
    const cv::Mat& canvas = blend.canvas();
    const cv::Mat& painted = blend.canvasMask();
    const cv::Rect whole(0, 0, canvas.cols, canvas.rows);
    cv::Rect r = whole;
    if (autoCrop) {
      int cx = 0, cy = 0, cw = 0, ch = 0;
      blend.getCropParams(cx, cy, cw, ch);
      r = cv::Rect(cx, cy, cw, ch) & whole;
    }
    if (r.empty() || painted.size() != canvas.size() || cv::countNonZero(painted(r)) == 0)
      throw Cannot{"no frame was laid on the canvas"};
    out = MosaicDib(canvas, painted, r);
    return IPEX_OK;
  });
  return out;
}

PICPROC_API void picproc_stitch_delete(void* handle) { Delete<StitchSession>(handle, Session::Kind::kStitch); }

}  // extern "C"
