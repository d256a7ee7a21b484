// A camera library for the camera-object tests, under the prefix "Scripted": one camera whose model record,
// answers and frames the test sets through the fake_* functions, a log of every call with its arguments,
// and events fired from a thread of the library's own, as the real library does.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "brivo/pylvex.h"

// Keeps the whole camera in one object behind F(): the fake_* controls write it, the Scripted_*
// calls read it and ignore their handle. Most settings pass through as put_, which logs and
// stores, then get_, which hands the value back. Events need a callback stored by
// StartPullModeWithCallback; Trigger or fake_fire then runs it, and the receiver pulls a frame
// sized by eSize and coloured by fill. A test calls fake_reset first, because that fills in the
// model and the default values.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct Fake {
  PylvexModel model{};
  std::string name = "Scripted Cam";
  std::string id = "scripted-1";  // what the list reports and the open takes
  std::mutex lock;  // guards log, notImpl and the frame
  std::string log;
  std::set<std::string> notImpl;
  PylvexEventCallback cb = nullptr;
  void* ctx = nullptr;
  bool open = false, started = false;
  // Index into model.res that sets the frame size; stored as given, and Size() reads entry 0 for
  // 16 and above.
  unsigned eSize = 0;
  int startResult = 0;
  int oversize = 0;  // extra width of the next frames, to test the size check
  unsigned char fill = 0;
  unsigned triggerFrames = 0;  // image events each Trigger(n) fires: min(n, this)
  int triggerResult = 0;
  unsigned delivered = 0;
  // Atomic because a pull may run on the event thread while the test reads the count.
  std::atomic<unsigned> pulled{0};
  // Slots 0 to 16 belong to the ids below; slot 40 holds the answer for the trigger option.
  int ints[64] = {};  // values of the get_/put_ pairs, by a small id
  PylvexRect aeRect{}, awbRect{};
};
// Built on first use and kept until the process ends, so state carries over from one test to the
// next until fake_reset.
Fake& F() {
  static Fake f;
  return f;
}
// Only has to differ from null, which means a failed open; it is never dereferenced.
IPylvex* const kHandle = reinterpret_cast<IPylvex*>(0x1234);

// Appends one line per call, cut to 255 characters by the buffer. Takes the lock itself, so a
// caller must not hold it: the mutex is not recursive.
void Log(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> hold(F().lock);
  F().log += buf;
  F().log += '\n';
}
// Names go without the prefix, as in "Snap" or "get_Hue". Only functions that ask here can be
// switched off.
bool NotImpl(const char* name) {
  std::lock_guard<std::mutex> hold(F().lock);
  return F().notImpl.count(name) != 0;
}
void Size(int* w, int* h) {
  const PylvexResolution& r = F().model.res[F().eSize < 16 ? F().eSize : 0];
  *w = int(r.width);
  *h = int(r.height);
}
// Runs the callbacks one after another on a fresh thread, so the receiver sees a foreign thread as
// with real hardware. Without a callback nothing happens.
void Fire(unsigned event, unsigned count) {
  Fake& f = F();
  if (!f.cb) return;
  std::thread t([&f, event, count] {
    for (unsigned i = 0; i < count; ++i) f.cb(event, f.ctx);
  });
  // Joining means that every event has been handled once this returns, so tests need no waiting.
  // The caller must not hold a lock the callback wants, or both would block.
  t.join();
}
enum {
  kAE,
  kTarget,
  kTime,
  kGain,
  kTemp,
  kTint,
  kHue,
  kSat,
  kBri,
  kCon,
  kGamma,
  kChrome,
  kVF,
  kHF,
  kSpeed,
  kHZ,
  kMode
};
}  // namespace

// Test controls.
EXPORT void fake_reset(uint64_t flag, unsigned previews, unsigned stills, unsigned io) {
  // The callback and the open and started flags survive a reset; Close clears them.
  Fake& f = F();
  f.model = {};
  f.model.name = "Scripted";
  f.model.flag = flag;
  f.model.maxspeed = 2;
  f.model.preview = previews;
  f.model.still = stills;
  f.model.maxfanspeed = 3;
  f.model.ioctrol = io;
  // The 30-pixel width is the one whose rows need padding: 90 bytes become 92, while 64 and 2592
  // pixels give multiples of four already.
  const PylvexResolution res[3] = {{64, 48}, {30, 20}, {2592, 1944}};
  // With previews at 2 only the first two sizes are filled; above 3 the further entries stay 0x0.
  for (unsigned i = 0; i < previews && i < 3; ++i) f.model.res[i] = res[i];
  std::lock_guard<std::mutex> hold(f.lock);
  f.log.clear();
  f.notImpl.clear();
  f.eSize = 0;
  f.startResult = 0;
  f.oversize = 0;
  f.fill = 0;
  f.triggerFrames = 0;
  f.triggerResult = 0;
  f.pulled = 0;
  std::memset(f.ints, 0, sizeof f.ints);
  // These follow the memset, which would wipe them.
  f.ints[kTemp] = 6503;
  f.ints[kTint] = 1000;
  f.ints[kTime] = 10000;
  f.id = "scripted-1";
}
// Lists the camera with another id (the library's "hv-bus-address-vendor-product" form, say), until the next reset.
EXPORT void fake_set_id(const char* id) { F().id = id ? id : ""; }
EXPORT void fake_not_impl(const char* name) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().notImpl.insert(name);
}
// Returns a pointer into a static copy, so the text stays readable after the lock is released, but
// only until the next call replaces it.
EXPORT const char* fake_log() {
  static std::string copy;
  std::lock_guard<std::mutex> hold(F().lock);
  copy = F().log;
  return copy.c_str();
}
EXPORT void fake_clear_log() {
  std::lock_guard<std::mutex> hold(F().lock);
  F().log.clear();
}
EXPORT void fake_fire(unsigned event, unsigned count) { Fire(event, count); }
// A positive oversize widens pulled frames but not get_Size: at 64 pixels with oversize 10, a pull
// reports 74 and get_Size still 64.
EXPORT void fake_set_frame(unsigned char fill, int oversize) {
  F().fill = fill;
  F().oversize = oversize;
}
EXPORT void fake_set_trigger(unsigned framesPerTrigger, int result) {
  F().triggerFrames = framesPerTrigger;
  F().triggerResult = result;
}
EXPORT unsigned fake_pulled() { return F().pulled.load(); }
EXPORT void fake_set_start_result(int rc) { F().startResult = rc; }

// The library.
EXPORT const char* DllPrefix(void) { return "Scripted"; }
// Writes entry 0 alone. The model pointer leads into the shared state, so a later fake_reset
// changes what a holder of it sees.
EXPORT unsigned Scripted_EnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]) {
  std::memset(&arr[0], 0, sizeof arr[0]);
  std::snprintf(arr[0].displayname, sizeof arr[0].displayname, "%s", F().name.c_str());
  std::snprintf(arr[0].id, sizeof arr[0].id, "%s", F().id.c_str());
  arr[0].model = &F().model;
  return 1;
}
// Logs before checking, so refused opens show up too; a null id is logged as empty.
EXPORT HPylvex Scripted_Open(const char* id) {
  Log("Open(%s)", id ? id : "");
  if (!id || F().id != id) return nullptr;
  F().open = true;
  return kHandle;
}
EXPORT void Scripted_Close(HPylvex) {
  Log("Close");
  F().open = false;
  F().started = false;
  F().cb = nullptr;
}
// A scripted failure returns before the callback is stored, leaving any earlier one in place.
EXPORT HRESULT Scripted_StartPullModeWithCallback(HPylvex, PylvexEventCallback cb, void* ctx) {
  Log("StartPullModeWithCallback");
  if (F().startResult) return F().startResult;
  F().cb = cb;
  F().ctx = ctx;
  F().started = true;
  return S_OK;
}
// Keeps the callback, so fake_fire still reaches the receiver after a stop; only Close drops it.
EXPORT HRESULT Scripted_Stop(HPylvex) {
  Log("Stop");
  F().started = false;
  return S_OK;
}
// Answers the size query alone: data must be null, and the pixels come from PullImage. It does not
// add to the pulled count.
EXPORT HRESULT Scripted_PullImageV2(HPylvex, void* data, int bits, PylvexFrameInfoV2* info) {
  if (data || !info || bits != 24) return E_INVALIDARG;
  int w = 0, h = 0;
  Size(&w, &h);
  info->width = unsigned(w + F().oversize);
  info->height = unsigned(h);
  return S_OK;
}
// The buffer must hold stride times height bytes, including the oversize.
EXPORT HRESULT Scripted_PullImage(HPylvex, void* data, int bits, unsigned* pw, unsigned* ph) {
  if (bits != 24 || !data) return E_INVALIDARG;
  int w = 0, h = 0;
  Size(&w, &h);
  w += F().oversize;
  // Rounds each row up to four bytes: 30 pixels give 90, then (90 + 3) / 4 * 4 = 92, so two
  // padding bytes.
  const int stride = (w * 3 + 3) / 4 * 4;
  auto* p = static_cast<unsigned char*>(data);
  // Pixel (x, y) = (fill, x, y), padding bytes 0xEE so that a test sees them.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p[y * stride + x * 3] = F().fill;
      // Coordinates wrap at 256: column 300 is stored as 44.
      p[y * stride + x * 3 + 1] = (unsigned char)x;
      p[y * stride + x * 3 + 2] = (unsigned char)y;
    }
    for (int b = w * 3; b < stride; ++b) p[y * stride + b] = 0xEE;
  }
  if (pw) *pw = unsigned(w);
  if (ph) *ph = unsigned(h);
  F().pulled.fetch_add(1);
  return S_OK;
}
// Null data asks for the size, reported without oversize; otherwise the still is an ordinary frame
// at the preview size and counts as pulled.
EXPORT HRESULT Scripted_PullStillImage(HPylvex h, void* data, int bits, unsigned* pw, unsigned* ph) {
  int w = 0, hh = 0;
  Size(&w, &hh);
  if (!data) {
    if (pw) *pw = unsigned(w);
    if (ph) *ph = unsigned(hh);
    return S_OK;
  }
  return Scripted_PullImage(h, data, bits, pw, ph);
}
// The attempt is logged even when the answer is E_NOTIMPL.
EXPORT HRESULT Scripted_Snap(HPylvex, unsigned index) {
  Log("Snap(%u)", index);
  return NotImpl("Snap") ? E_NOTIMPL : S_OK;
}
EXPORT HRESULT Scripted_get_Size(HPylvex, int* w, int* h) {
  Size(w, h);
  return S_OK;
}
EXPORT HRESULT Scripted_put_eSize(HPylvex, unsigned i) {
  Log("put_eSize(%u)", i);
  F().eSize = i;
  return S_OK;
}
EXPORT HRESULT Scripted_get_eSize(HPylvex, unsigned* i) {
  if (NotImpl("get_eSize")) return E_NOTIMPL;
  *i = F().eSize;
  return S_OK;
}
EXPORT HRESULT Scripted_get_ExpTimeRange(HPylvex, unsigned* mn, unsigned* mx, unsigned* def) {
  if (NotImpl("get_ExpTimeRange")) return E_NOTIMPL;
  *mn = 100;
  *mx = 15000000;
  *def = 10000;
  return S_OK;
}
EXPORT HRESULT Scripted_get_ExpoAGainRange(HPylvex, unsigned short* mn, unsigned short* mx, unsigned short* def) {
  if (NotImpl("get_ExpoAGainRange")) return E_NOTIMPL;
  *mn = 100;
  *mx = 1600;
  *def = 100;
  return S_OK;
}
// The value travels in the return code itself, where a non-negative number counts as success.
EXPORT HRESULT Scripted_get_MaxBitDepth(HPylvex) { return 12; }
EXPORT HRESULT Scripted_get_FanMaxSpeed(HPylvex) { return 3; }
EXPORT HRESULT Scripted_put_Option(HPylvex, int32_t o, int v) {
  Log("put_Option(%d,%d)", o, v);
  return S_OK;
}
// Options other than the trigger answer with their own number, so a test can tell which one was
// asked for.
EXPORT HRESULT Scripted_get_Option(HPylvex, int32_t o, int* v) {
  if (NotImpl("get_Option")) return E_NOTIMPL;
  *v = o == PYLVEX_OPTION_TRIGGER ? F().ints[40] : o;
  return S_OK;
}
EXPORT HRESULT Scripted_IoControl(HPylvex, unsigned index, unsigned type, int out, int* in) {
  Log("IoControl(%u,%u,%d)", index, type, out);
  if (in) *in = 3;
  return S_OK;
}
// A scripted error returns before any event. Otherwise the events are handled before this returns,
// so the caller must be ready for them when it triggers.
EXPORT HRESULT Scripted_Trigger(HPylvex, unsigned n) {
  Log("Trigger(%u)", n);
  if (F().triggerResult) return F().triggerResult;
  // With triggerFrames 1, Trigger(3) fires one event, which lets a test play a camera that
  // delivers too few.
  const unsigned k = n < F().triggerFrames ? n : F().triggerFrames;
  if (k) Fire(PYLVEX_EVENT_IMAGE, k);
  return S_OK;
}
// The total follows the frames pulled, not the events fired.
EXPORT HRESULT Scripted_get_FrameRate(HPylvex, unsigned* frames, unsigned* ms, unsigned* total) {
  *frames = 30;
  *ms = 1000;
  *total = F().pulled.load();
  return S_OK;
}
EXPORT HRESULT Scripted_put_AEAuxRect(HPylvex, const PylvexRect* r) {
  Log("put_AEAuxRect(%d,%d,%d,%d)", r->left, r->top, r->right, r->bottom);
  F().aeRect = *r;
  return S_OK;
}
EXPORT HRESULT Scripted_get_AEAuxRect(HPylvex, PylvexRect* r) {
  *r = F().aeRect;
  return S_OK;
}
EXPORT HRESULT Scripted_put_AWBAuxRect(HPylvex, const PylvexRect* r) {
  Log("put_AWBAuxRect(%d,%d,%d,%d)", r->left, r->top, r->right, r->bottom);
  F().awbRect = *r;
  return S_OK;
}
EXPORT HRESULT Scripted_get_AWBAuxRect(HPylvex, PylvexRect* r) {
  *r = F().awbRect;
  return S_OK;
}
EXPORT HRESULT Scripted_put_TempTint(HPylvex, int t, int n) {
  Log("put_TempTint(%d,%d)", t, n);
  F().ints[kTemp] = t;
  F().ints[kTint] = n;
  return S_OK;
}
EXPORT HRESULT Scripted_get_TempTint(HPylvex, int* t, int* n) {
  *t = F().ints[kTemp];
  *n = F().ints[kTint];
  return S_OK;
}
// Reports 5000 and 900 from another thread before returning, without storing them: get_TempTint
// keeps its earlier values.
EXPORT HRESULT Scripted_AwbOnce(HPylvex, PylvexTempTintCallback cb, void* ctx) {
  Log("AwbOnce");
  std::thread([cb, ctx] { cb(5000, 900, ctx); }).join();
  return S_OK;
}
EXPORT HRESULT Scripted_put_ExpoTime(HPylvex, unsigned t) {
  Log("put_ExpoTime(%u)", t);
  F().ints[kTime] = int(t);
  return S_OK;
}
EXPORT HRESULT Scripted_get_ExpoTime(HPylvex, unsigned* t) {
  *t = unsigned(F().ints[kTime]);
  return S_OK;
}
EXPORT HRESULT Scripted_put_ExpoAGain(HPylvex, unsigned short g) {
  Log("put_ExpoAGain(%u)", g);
  F().ints[kGain] = g;
  return S_OK;
}
EXPORT HRESULT Scripted_get_ExpoAGain(HPylvex, unsigned short* g) {
  *g = (unsigned short)F().ints[kGain];
  return S_OK;
}
EXPORT HRESULT Scripted_put_AutoExpoEnable(HPylvex, int v) {
  Log("put_AutoExpoEnable(%d)", v);
  F().ints[kAE] = v;
  return S_OK;
}
EXPORT HRESULT Scripted_get_AutoExpoEnable(HPylvex, int* v) {
  *v = F().ints[kAE];
  return S_OK;
}
// Makes a setter and getter sharing one slot. Only the getter can be switched off, by a name such
// as "get_Hue"; the setter still logs and stores.
#define PAIR(name, id)                                  \
  EXPORT HRESULT Scripted_put_##name(HPylvex, int v) {  \
    Log("put_" #name "(%d)", v);                        \
    F().ints[id] = v;                                   \
    return S_OK;                                        \
  }                                                     \
  EXPORT HRESULT Scripted_get_##name(HPylvex, int* v) { \
    if (NotImpl("get_" #name)) return E_NOTIMPL;        \
    *v = F().ints[id];                                  \
    return S_OK;                                        \
  }
PAIR(Hue, kHue)
PAIR(Saturation, kSat)
PAIR(Brightness, kBri)
PAIR(Contrast, kCon)
PAIR(Gamma, kGamma)
PAIR(Chrome, kChrome)
PAIR(VFlip, kVF)
PAIR(HFlip, kHF)
PAIR(HZ, kHZ)
PAIR(Mode, kMode)
EXPORT HRESULT Scripted_put_Speed(HPylvex, unsigned short v) {
  Log("put_Speed(%u)", v);
  F().ints[kSpeed] = v;
  return S_OK;
}
// Logged but not stored; the getter answers -125 whatever was put.
EXPORT HRESULT Scripted_put_Temperature(HPylvex, short t) {
  Log("put_Temperature(%d)", t);
  return S_OK;
}
EXPORT HRESULT Scripted_get_Temperature(HPylvex, short* t) {
  *t = -125;
  return S_OK;
}
// Carries no prefix, and just returns the masked value: 6 with mask 3 gives 2.
EXPORT int DllputPrivateFlag(unsigned value, unsigned mask) { return int(value & mask); }
