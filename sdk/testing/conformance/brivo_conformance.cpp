// brivo-conformance: checks one attached camera (real or emulated) through
// the library's exports, one line per check and a closing tally.
//   brivo-conformance [--product ID] [--full] [--chart] [--copy]
// --full runs every resolution, every still resolution and 20 cycles (the
// short form: the first and last resolution, one still, 3 cycles); --chart
// checks that the image shows the emulator's test chart; --copy turns zero
// copy off (frames come through the library's own transfer buffers instead of
// device memory). Exits 1 on a failure.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/conformance/resident.h"
#include "testing/scene.h"

namespace {

using namespace std::chrono_literals;
using brivo::testing::ResidentKb;
using Clock = std::chrono::steady_clock;

int g_passed = 0, g_failed = 0;

void Report(bool ok, const std::string& name, const std::string& detail = "") {
  (ok ? g_passed : g_failed)++;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
}
void Skip(const std::string& name, const std::string& why) { std::printf("SKIP %s: %s\n", name.c_str(), why.c_str()); }

// Formats up to four numbers, all passed as long (the formats use %ld and %lx).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Fmt(const char* f, long a = 0, long b = 0, long c = 0, long d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}
#pragma GCC diagnostic pop

// A check that does not finish in time fails the whole run instead of hanging it.
std::atomic<int64_t> g_deadline{0};
const char* volatile g_current = "";
void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(200ms);
    const int64_t d = g_deadline.load();
    if (d && Clock::now().time_since_epoch().count() > d) {
      std::printf("FAIL %s: no answer within the time limit\n%d passed, %d failed\n", g_current, g_passed,
                  g_failed + 1);
      std::fflush(stdout);
      _exit(1);
    }
  }
}
void Arm(const char* name, std::chrono::seconds limit = 60s) {
  g_current = name;
  g_deadline = (Clock::now() + limit).time_since_epoch().count();
}

struct Events {
  std::mutex lock;  // guards the counts
  std::condition_variable changed;
  int images = 0, stills = 0, errors = 0, disconnects = 0;
  int pulled = 0;  // images PullFrames took, on the caller's thread
  static void On(uint32_t e, void* ctx) {
    auto* s = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> l(s->lock);
    if (e == PYLVEX_EVENT_IMAGE) ++s->images;
    if (e == PYLVEX_EVENT_STILLIMAGE) ++s->stills;
    if (e == PYLVEX_EVENT_ERROR || e == PYLVEX_EVENT_TIMEOUT) ++s->errors;
    if (e == PYLVEX_EVENT_DISCONNECTED) ++s->disconnects;
    s->changed.notify_all();
  }
  bool WaitImages(int n, std::chrono::milliseconds t) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, t, [&] { return images >= n; });
  }
  bool WaitStills(int n, std::chrono::milliseconds t) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, t, [&] { return stills >= n; });
  }
  int Images() {
    std::lock_guard<std::mutex> l(lock);
    return images;
  }
  Events& Reset() {
    std::lock_guard<std::mutex> l(lock);
    images = stills = errors = disconnects = pulled = 0;
    return *this;
  }
};

struct Push {
  std::atomic<int> frames{0};
  std::atomic<uint32_t> width{0}, height{0};
  HPylvex h = nullptr;
  std::atomic<bool> stopInside{false}, closeInside{false}, closed{false};
  std::atomic<HRESULT> insideResult{1};
  static void On(const void* data, const PylvexFrameInfoV2* info, int snap, void* ctx) {
    auto* p = static_cast<Push*>(ctx);
    if (snap || !data || !info) return;
    p->width = info->width;
    p->height = info->height;
    if (p->frames++ != 0) return;
    if (p->stopInside) p->insideResult = Pylvex_Stop(p->h);
    if (p->closeInside) {
      Pylvex_Close(p->h);
      p->closed = true;
    }
  }
};

int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
// The threads once those that ended are gone, at most `bound` if it comes
// to that within a generous time. A joined thread's task can outlast the
// join for a moment (the kernel wakes the joiner before it reaps the task),
// longer on a loaded machine; a thread left running stays in the count.
int ThreadsSettled(int bound) {
  const auto until = Clock::now() + 20s;
  int n = Threads();
  while (n > bound && Clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    n = Threads();
  }
  return n;
}

// Frames for the time this resolution needs: at least a few seconds on a slow link.
// Bounds of waits for frames that must come: generous, since they matter only when a run is already failing
// (a loaded machine made a 2448 x 2040 camera miss a 7.5 s bound), and under the 60 s of a step.
std::chrono::milliseconds FrameWait(int w, int h) { return std::chrono::milliseconds(20000 + w * h / 1000); }

// Mean RGB of the middle of a chart rectangle in a packed RGB24 image.
void Mean(const std::vector<uint8_t>& rgb, int w, int ht, const brivo::testing::ChartPatch& p, double out[3]) {
  const int x0 = static_cast<int>((p.x0 * 0.7f + p.x1 * 0.3f) * static_cast<float>(w));
  const int x1 = static_cast<int>((p.x0 * 0.3f + p.x1 * 0.7f) * static_cast<float>(w));
  const int y0 = static_cast<int>((p.y0 * 0.7f + p.y1 * 0.3f) * static_cast<float>(ht));
  const int y1 = static_cast<int>((p.y0 * 0.3f + p.y1 * 0.7f) * static_cast<float>(ht));
  double s[3] = {0, 0, 0};
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      for (int c = 0; c < 3; ++c) s[c] += rgb[(static_cast<size_t>(y) * w + x) * 3 + c];
  for (int c = 0; c < 3; ++c) out[c] = n ? s[c] / static_cast<double>(n) : 0;
}

class Conformance {
 public:
  Conformance(bool full, bool chart, bool knownCast) : full_(full), chart_(chart), knownCast_(knownCast) {}

  // Pulls every image as it is signalled (the library holds only a few
  // unpulled ones) until n are pulled; the last stays in buf. The last pull's result.
  HRESULT PullFrames(Events& ev, int n, std::chrono::milliseconds limit, std::vector<uint8_t>* buf, int bits, int pitch,
                     PylvexFrameInfoV2* info) {
    const auto until = Clock::now() + limit;
    HRESULT r = -1;
    for (int i = 0; i < n && Clock::now() < until; ++i) {
      if (!ev.WaitImages(ev.pulled + 1, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())))
        break;
      r = Pylvex_PullImageWithRowPitchV2(h_, buf->data(), bits, pitch, info);
      ++ev.pulled;
    }
    return r;
  }

  bool Enumerate(long product) {
    Arm("enumeration");
    PylvexDeviceV2 arr[PYLVEX_MAX] = {};
    const unsigned n = Pylvex_EnumV2(arr);
    int pick = -1;
    for (unsigned i = 0; i < n; ++i) {
      unsigned short bus, addr, vid, pid;
      if (std::sscanf(arr[i].id, "hv-%hu-%hu-%hu-%hu", &bus, &addr, &vid, &pid) != 4) continue;
      if (pick < 0 && (product < 0 || pid == product)) pick = static_cast<int>(i);
    }
    Report(pick >= 0, "enumeration", Fmt("%ld camera(s)", n));
    if (pick < 0) return false;
    dev_ = arr[pick];
    index_ = pick;
    unsigned short bus, addr, vid, pid;
    std::sscanf(dev_.id, "hv-%hu-%hu-%hu-%hu", &bus, &addr, &vid, &pid);
    char expect[64];
    std::snprintf(expect, sizeof expect, "hv-%hu-%hu-%hu-%hu", bus, addr, static_cast<unsigned short>(1351), pid);
    Report(std::strcmp(dev_.id, expect) == 0 && dev_.model && std::strcmp(dev_.displayname, dev_.model->name) == 0,
           "id string and model name", std::string(dev_.id) + " " + dev_.displayname);
    return true;
  }

  void OpenByIdAndIndex() {
    Arm("open by index");
    HPylvex byIndex = Pylvex_OpenByIndex(static_cast<unsigned>(index_));
    Report(byIndex != nullptr, "open by index");
    if (byIndex) Pylvex_Close(byIndex);
    Arm("open by id");
    h_ = Pylvex_Open(dev_.id);
    Report(h_ != nullptr, "open by id", dev_.id);
  }

  // What the camera says of itself while it streams (a model may read its
  // factory block at the first start and close the device at a stop): its
  // serial record (two letters, twelve digits of the production date and
  // time, seventeen hexadecimal digits), the production date from it, and the
  // version texts.
  void Identity() {
    Arm("identity");
    Push p;
    if (Pylvex_StartPushModeV2(h_, &Push::On, &p) < 0) return Report(false, "identity: start");
    const auto until = Clock::now() + 20s;
    while (p.frames < 1 && Clock::now() < until) std::this_thread::sleep_for(10ms);
    char sn[32] = {};
    const HRESULT r = Pylvex_get_SerialNumber(h_, sn);
    const std::string serial(sn, strnlen(sn, sizeof sn));
    bool form = serial.size() == 31 && sn[31] == 0;
    for (size_t i = 0; form && i < serial.size(); ++i) {
      const auto c = static_cast<unsigned char>(serial[i]);
      form = i < 2 ? std::isupper(c) != 0 : i < 14 ? std::isdigit(c) != 0 : std::isxdigit(c) != 0;
    }
    Report(r == S_OK && form, "serial number", Fmt("0x%lx ", static_cast<unsigned>(r)) + serial);
    char date[10] = {};
    const HRESULT d = Pylvex_get_ProductionDate(h_, date);
    Report(d == S_OK && form && std::string(date) == "20" + serial.substr(2, 6), "production date", date);
    for (const bool firmware : {true, false}) {
      char text[17] = {};
      const HRESULT v = firmware ? Pylvex_get_FwVersion(h_, text) : Pylvex_get_HwVersion(h_, text);
      Report(v == S_OK && text[0] != 0, firmware ? "firmware version" : "hardware version",
             Fmt("0x%lx ", static_cast<unsigned>(v)) + text);
    }
    Pylvex_Stop(h_);
  }

  void Resolutions() {
    const int count = Pylvex_get_ResolutionNumber(h_);
    Report(count > 0 && static_cast<unsigned>(count) == dev_.model->preview, "resolution count", Fmt("%ld", count));
    Pylvex_put_Option(h_, PYLVEX_OPTION_UPSIDE_DOWN, 1);
    for (int i = 0; i < count; ++i) {
      if (!full_ && i != 0 && i != count - 1) continue;
      int w = 0, ht = 0;
      Pylvex_get_Resolution(h_, static_cast<unsigned>(i), &w, &ht);
      const std::string at = Fmt("resolution %ld (%ld x %ld)", i, w, ht);
      Arm("resolution");
      if (Pylvex_put_eSize(h_, static_cast<unsigned>(i)) < 0) {
        Report(false, at, "put_eSize refused");
        continue;
      }
      int gw = 0, gh = 0;
      Pylvex_get_Size(h_, &gw, &gh);
      Report(gw == w && gh == ht, at + ": size", Fmt("%ld x %ld", gw, gh));
      Pull(at, w, ht);
      PushMode(at, w, ht);
    }
    Pylvex_put_eSize(h_, 0);
  }

  void Pull(const std::string& at, int w, int h) {
    Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
    Arm("pull");
    if (const HRESULT r = Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev); r < 0)
      return Report(false, at + ": pull start", Fmt("0x%lx", static_cast<unsigned>(r)));
    const bool got = ev.WaitImages(2, FrameWait(w, h));
    Report(got, at + ": pull delivers frames");
    if (got) {
      uint32_t lastSeq = 0;
      for (int bits : {24, 32}) {
        const int before = ev.Images();
        ev.WaitImages(before + 1, FrameWait(w, h));
        std::vector<uint8_t> buf(static_cast<size_t>(w) * h * bits / 8);
        PylvexFrameInfoV2 info{};
        const HRESULT r = Pylvex_PullImageV2(h_, buf.data(), bits, &info);
        if (bits == 48) {
          // Processed images are pulled at 8 bits a sample: 48 bits is refused whatever the depth.
          Report(r == static_cast<HRESULT>(0x80070057), at + ": pull 48 bits refused in processed mode",
                 Fmt("0x%lx", static_cast<unsigned>(r)));
          continue;
        }
        Report(r >= 0 && info.width == static_cast<uint32_t>(w) && info.height == static_cast<uint32_t>(h),
               at + Fmt(": pull %ld bits", bits),
               Fmt("0x%lx, %ld x %ld", static_cast<unsigned>(r), info.width, info.height));
        if (r >= 0 && (info.flag & 1)) {
          if (lastSeq) Report(info.seq > lastSeq, at + Fmt(": sequence numbers rise (%ld)", info.seq));
          lastSeq = info.seq;
        }
      }
      uint32_t fourcc = 0, bpp = 0;
      const HRESULT r = Pylvex_get_RawFormat(h_, &fourcc, &bpp);
      const std::string cc(reinterpret_cast<const char*>(&fourcc), 4);
      const bool known =
          cc == "GBRG" || cc == "RGGB" || cc == "BGGR" || cc == "GRBG" || cc == "Y800" || cc == "Y16 " || cc == "YYYY";
      Report(r >= 0 && known && bpp >= 8 && bpp <= 16, at + ": raw format " + cc, Fmt("%ld bits", bpp));
    }
    // The signals first: the library counts a frame before it signals it,
    // so a frame that comes between the two reads cannot put the count behind.
    const int pulledEvents = ev.Images();
    unsigned frames = 0, ms = 0, total = 0;
    Pylvex_get_FrameRate(h_, &frames, &ms, &total);
    Report(static_cast<int>(total) >= pulledEvents, at + ": frame counter covers the frames signalled",
           Fmt("%ld counted, %ld signalled", total, pulledEvents));
    Report(Pylvex_Stop(h_) >= 0, at + ": stop");
    const int atStop = ev.Images();
    std::this_thread::sleep_for(300ms);
    Report(ev.Images() == atStop, at + ": nothing delivered after Stop");
  }

  void PushMode(const std::string& at, int w, int h) {
    Push p;
    p.h = h_;
    Arm("push");
    if (const HRESULT r = Pylvex_StartPushModeV2(h_, &Push::On, &p); r < 0)
      return Report(false, at + ": push start", Fmt("0x%lx", static_cast<unsigned>(r)));
    const auto until = Clock::now() + FrameWait(w, h);
    while (p.frames < 2 && Clock::now() < until) std::this_thread::sleep_for(10ms);
    Report(p.frames >= 2 && p.width == static_cast<uint32_t>(w) && p.height == static_cast<uint32_t>(h),
           at + ": push delivers frames", Fmt("%ld frames", p.frames.load()));
    Pylvex_Stop(h_);
  }

  void StopInsideCallback() {
    Push p;
    p.h = h_;
    p.stopInside = true;
    Arm("stop inside callback");
    if (Pylvex_StartPushModeV2(h_, &Push::On, &p) < 0) return Report(false, "Stop from inside a callback: start");
    const auto until = Clock::now() + 20s;
    while (p.frames < 1 && Clock::now() < until) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    Report(p.frames == 1 && p.insideResult >= 0, "Stop from inside a callback",
           Fmt("%ld frames, 0x%lx", p.frames.load(), static_cast<unsigned>(p.insideResult.load())));
    Pylvex_Stop(h_);
  }

  // Close from inside the data callback; the camera opens again afterwards.
  void CloseInsideCallback() {
    Push p;
    p.h = h_;
    p.closeInside = true;
    Arm("close inside callback");
    if (Pylvex_StartPushModeV2(h_, &Push::On, &p) < 0) return Report(false, "Close from inside a callback: start");
    const auto until = Clock::now() + 20s;
    while (!p.closed && Clock::now() < until) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    const bool closed = p.closed;
    if (closed) h_ = nullptr;
    h_ = closed ? Pylvex_Open(dev_.id) : h_;
    Report(closed && p.frames == 1 && h_ != nullptr, "Close from inside a callback, then open again",
           Fmt("%ld frames", p.frames.load()));
  }

  void Stills() {
    const int count = Pylvex_get_StillResolutionNumber(h_);
    if (count <= 0) return Skip("still capture", "no still resolution");
    for (int i = 0; i < count; ++i) {
      if (!full_ && i > 0) break;
      int w = 0, ht = 0;
      Pylvex_get_StillResolution(h_, static_cast<unsigned>(i), &w, &ht);
      const std::string at = Fmt("still %ld (%ld x %ld)", i, w, ht);
      Arm("still");
      Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
      if (Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) < 0) {
        Report(false, at + ": start");
        continue;
      }
      ev.WaitImages(1, FrameWait(w, ht));
      const HRESULT snap = Pylvex_Snap(h_, static_cast<unsigned>(i));
      const bool got = snap >= 0 && ev.WaitStills(1, FrameWait(w, ht) * 2);
      std::vector<uint8_t> buf(static_cast<size_t>(w) * ht * 3);
      PylvexFrameInfoV2 info{};
      const HRESULT r = got ? Pylvex_PullStillImageV2(h_, buf.data(), 24, &info) : -1;
      Report(r >= 0 && info.width == static_cast<uint32_t>(w) && info.height == static_cast<uint32_t>(ht), at,
             Fmt("snap 0x%lx, %ld x %ld", static_cast<unsigned>(snap), info.width, info.height));
      Pylvex_Stop(h_);
    }
  }

  void Roi() {
    int w = 0, ht = 0;
    Pylvex_get_Size(h_, &w, &ht);
    const unsigned rw = static_cast<unsigned>(w / 2) & ~7u;
    unsigned rh = static_cast<unsigned>(ht / 2) & ~7u;
    // Centred vertically: the same rows whichever way up the library counts them,
    // at the even offset a colour mosaic needs (two rows less where it would be odd).
    if (((static_cast<unsigned>(ht) - rh) / 2) % 2 != 0) rh -= 2;
    const unsigned rx = static_cast<unsigned>(w / 4) & ~7u, ry = (static_cast<unsigned>(ht) - rh) / 2;
    Arm("region");
    const HRESULT r = Pylvex_put_Roi(h_, rx, ry, rw, rh);
    unsigned gx = 0, gy = 0, gw = 0, gh = 0;
    Pylvex_get_Roi(h_, &gx, &gy, &gw, &gh);
    Report(r >= 0 && gx == rx && gy == ry && gw == rw && gh == rh, "region of interest set and read back",
           Fmt("%ld,%ld %ld x %ld", gx, gy, gw, gh) + Fmt(" for %ld,%ld %ld x %ld", rx, ry, rw, rh));
    Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
    if (Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) >= 0 && ev.WaitImages(2, FrameWait(w, ht))) {
      std::vector<uint8_t> buf(static_cast<size_t>(w) * ht * 3);
      PylvexFrameInfoV2 info{};
      Pylvex_PullImageV2(h_, buf.data(), 24, &info);
      Report(info.width == gw && info.height == gh, "frames of the region", Fmt("%ld x %ld", info.width, info.height));
    } else {
      Report(false, "frames of the region");
    }
    Pylvex_Stop(h_);
    Pylvex_put_Roi(h_, 0, 0, 0, 0);
  }

  void ExposureAndGain() {
    Arm("exposure");
    unsigned tmin = 0, tmax = 0, tdef = 0;
    unsigned short gmin = 0, gmax = 0, gdef = 0;
    Pylvex_put_AutoExpoEnable(h_, 0);
    const bool ranges = Pylvex_get_ExpTimeRange(h_, &tmin, &tmax, &tdef) >= 0 &&
                        Pylvex_get_ExpoAGainRange(h_, &gmin, &gmax, &gdef) >= 0 && tmin <= tdef && tdef <= tmax &&
                        gmin <= gdef && gdef <= gmax;
    Report(ranges, "exposure and gain ranges", Fmt("%ld..%ld us, gain %ld..%ld", tmin, tmax, gmin, gmax));
    for (unsigned t : {tmin, tdef, std::min(tmax, tdef * 4)}) {
      unsigned got = 0;
      const HRESULT r = Pylvex_put_ExpoTime(h_, t);
      Pylvex_get_ExpoTime(h_, &got);
      Report(r >= 0 && got == t, Fmt("exposure %ld us read back", t), Fmt("%ld", got));
    }
    for (unsigned short g : {gmin, static_cast<unsigned short>((gmin + gmax) / 2), gmax}) {
      unsigned short got = 0;
      const HRESULT r = Pylvex_put_ExpoAGain(h_, g);
      Pylvex_get_ExpoAGain(h_, &got);
      Report(r >= 0 && got == g, Fmt("gain %ld read back", g), Fmt("%ld", got));
    }
    Pylvex_put_ExpoAGain(h_, gdef);
    Pylvex_put_ExpoTime(h_, tdef);
    Pylvex_put_AutoExpoEnable(h_, 1);
  }

  void Trigger() {
    if (!(dev_.model->flag & PYLVEX_FLAG_TRIGGER_SOFTWARE)) return Skip("software trigger", "not offered by the model");
    Arm("trigger");
    Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
    Pylvex_put_Option(h_, PYLVEX_OPTION_TRIGGER, 1);
    Pylvex_put_eSize(h_, static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1));
    bool ok = Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) >= 0 && Pylvex_Trigger(h_, 3) >= 0;
    ok = ok && ev.WaitImages(3, 20s);
    std::this_thread::sleep_for(500ms);
    Report(ok && ev.Images() == 3, "software trigger of 3 gives 3 frames", Fmt("%ld", ev.Images()));
    Pylvex_Stop(h_);
    Pylvex_put_Option(h_, PYLVEX_OPTION_TRIGGER, 0);
    Pylvex_put_eSize(h_, 0);
  }

  void Cycles() {
    const int n = full_ ? 20 : 3;
    Pylvex_put_eSize(h_, static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1));
    auto cycle = [&] {
      Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
      if (Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) < 0) return false;
      const bool got = ev.WaitImages(1, 20s);
      return Pylvex_Stop(h_) >= 0 && got;
    };
    Arm("cycles", std::chrono::seconds(30 * n));
    bool ok = cycle();  // warm-up: buffers that stay for the life of the handle
    const int threads = Threads();
    const long rss = ResidentKb();
    for (int i = 0; i < n && ok; ++i) ok = cycle();
    Report(ok, Fmt("%ld start/stop cycles", n));
    const int threadsAfter = ThreadsSettled(threads);
    Report(threadsAfter <= threads && ResidentKb() < rss + 1024 + rss / 20, "start/stop cycles leave threads and memory",
           Fmt("threads %ld -> %ld, resident %ld -> %ld kB", threads, threadsAfter, rss, ResidentKb()));
    Pylvex_Close(h_);
    h_ = nullptr;
    const int t0 = Threads();
    const long r0 = ResidentKb();
    ok = true;
    for (int i = 0; i < n && ok; ++i) {
      HPylvex h = Pylvex_Open(dev_.id);
      ok = h != nullptr;
      if (h) Pylvex_Close(h);
    }
    Report(ok, Fmt("%ld open/close cycles", n));
    const int t1 = ThreadsSettled(t0);
    Report(t1 <= t0 && ResidentKb() < r0 + 1024 + r0 / 20, "open/close cycles leave threads and memory",
           Fmt("threads %ld -> %ld, resident %ld -> %ld kB", t0, t1, r0, ResidentKb()));
    h_ = Pylvex_Open(dev_.id);
  }

  // Where the chart checks look: the full resolution in the whole form, else
  // the smallest one if it shows the whole field. The patch means sample the
  // middle of each patch, so a shape a few per cent off the full one still
  // finds them; a resolution that crops to another shape, or whose pixels
  // (the reported pixel size) cover only part of the sensor, is checked at the full one.
  unsigned ChartResolution() {
    if (full_) return 0;
    const unsigned last = static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1);
    int w0 = 0, h0 = 0, wl = 0, hl = 0;
    if (Pylvex_get_Resolution(h_, 0, &w0, &h0) < 0 || Pylvex_get_Resolution(h_, last, &wl, &hl) < 0 || h0 <= 0 ||
        hl <= 0)
      return 0;
    const double full = static_cast<double>(w0) / h0, small = static_cast<double>(wl) / hl;
    if (std::abs(full - small) > 0.02 * full) return 0;
    float x0 = 0, y0 = 0, xl = 0, yl = 0;
    if (Pylvex_get_PixelSize(h_, 0, &x0, &y0) >= 0 && Pylvex_get_PixelSize(h_, last, &xl, &yl) >= 0 && x0 > 0 &&
        xl > 0) {
      const double field0 = w0 * static_cast<double>(x0), fieldl = wl * static_cast<double>(xl);
      if (std::abs(field0 - fieldl) > 0.02 * field0) return 0;
    }
    return last;
  }

  // The delivered image shows the chart: each colour patch's strongest
  // channel is the chart's, white is far brighter than black, the grey ramp rises.
  void Chart() {
    if (!chart_ || !h_) return;
    Arm("chart");
    Pylvex_put_eSize(h_, ChartResolution());
    Pylvex_put_Option(h_, PYLVEX_OPTION_UPSIDE_DOWN, 1);
    int w = 0, ht = 0;
    Pylvex_get_Size(h_, &w, &ht);
    Events& ev = events_.Reset();  // the library may report on it after Stop (exposure events)
    if (Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) < 0) return Report(false, "chart: start");
    // Auto exposure settles over some frames.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3);
    PylvexFrameInfoV2 info{};
    const HRESULT r = PullFrames(ev, 10, FrameWait(w, ht) * 2, &rgb, 24, -1, &info);
    Pylvex_Stop(h_);
    if (r < 0) return Report(false, "chart: pull");
    auto mean = [&](const brivo::testing::ChartPatch& p, double out[3]) { Mean(rgb, w, ht, p, out); };
    int right = 0, checked = 0;
    std::string wrong;
    for (const auto& p : brivo::testing::Scene::ChartPatches()) {
      const int e[3] = {p.r, p.g, p.b};
      const int top = e[0] >= e[1] && e[0] >= e[2] ? 0 : (e[1] >= e[2] ? 1 : 2);
      const int second = std::max(e[(top + 1) % 3], e[(top + 2) % 3]);
      if (e[top] - second < 60) continue;  // no clear strongest channel
      double m[3];
      mean(p, m);
      const int got = m[0] >= m[1] && m[0] >= m[2] ? 0 : (m[1] >= m[2] ? 1 : 2);
      ++checked;
      if (got == top)
        ++right;
      else
        wrong += Fmt(" (%ld,%ld,%ld)", e[0], e[1], e[2]) +
                 Fmt("->(%ld,%ld,%ld)", static_cast<long>(m[0]), static_cast<long>(m[1]), static_cast<long>(m[2]));
    }
    // A monochrome camera shows the patches as greys: only the white, black and ramp checks hold.
    if (dev_.model->flag & PYLVEX_FLAG_MONO)
      Skip("chart: colour patches in place and colour", "monochrome");
    else
      Report(checked > 0 && right == checked, "chart: colour patches in place and colour",
             Fmt("%ld of %ld", right, checked) + wrong);
    double white[3], black[3];
    mean(brivo::testing::Scene::ChartPatches()[10], white);
    mean(brivo::testing::Scene::ChartPatches()[11], black);
    Report(white[1] > black[1] + 100, "chart: white above black",
           Fmt("%ld vs %ld", static_cast<long>(white[1]), static_cast<long>(black[1])));
    const auto& ramp = brivo::testing::Scene::GreyRamp();
    bool rises = true;
    double last = -1;
    for (const auto& p : ramp) {
      double m[3];
      mean(p, m);
      const double v = (m[0] + m[1] + m[2]) / 3;
      rises = rises && v + 2 >= last;
      last = v;
    }
    Report(rises, "chart: grey ramp rises");
    // Unbalanced, the camera's default processing (starting white balance,
    // linear table, colour matrix) gives the ramp back grey: the emulated
    // sensor is the inverse of the model's own calibration.
    if (dev_.model->flag & PYLVEX_FLAG_MONO) return Skip("chart: grey ramp neutral", "monochrome");
    double worst = 0;
    std::string cast;
    for (const auto& p : ramp) {
      double m[3];
      mean(p, m);
      const double hi = std::max({m[0], m[1], m[2]}), lo = std::min({m[0], m[1], m[2]});
      // Allowed: the 8-bit balance's rounding at the dark end (a level or two
      // before the tone curve lifts it), 3 % above it.
      const double spread = (hi - lo) / (8 + 0.03 * hi);
      if (spread > worst) {
        worst = spread;
        cast = Fmt(" (%ld,%ld,%ld)", std::lround(m[0]), std::lround(m[1]), std::lround(m[2]));
      }
    }
    // A model whose emulated sensor does not yet undo its calibration reports its cast without failing.
    if (knownCast_ && worst > 1) return Skip("chart: grey ramp neutral", "known cast, worst step" + cast);
    Report(worst <= 1, "chart: grey ramp neutral", "worst step" + cast);
  }

  // Raw delivery: frames of the reported FourCC's bytes per sample; with
  // the chart, its colour patches light the sites of their own colour.
  void Raw() {
    Arm("raw");
    Pylvex_put_eSize(h_, ChartResolution());
    int w = 0, ht = 0;
    Pylvex_get_Size(h_, &w, &ht);
    Events& ev = events_.Reset();
    if (Pylvex_put_Option(h_, PYLVEX_OPTION_RAW_OUTPUT, 1) < 0 ||
        Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) < 0) {
      Pylvex_put_Option(h_, PYLVEX_OPTION_RAW_OUTPUT, 0);
      return Report(false, "raw delivery: start");
    }
    // The format of the frames of this start: a model whose pattern differs by
    // resolution sets it when it starts.
    uint32_t fourcc = 0, bpp = 0;
    Pylvex_get_RawFormat(h_, &fourcc, &bpp);
    const std::string cc(reinterpret_cast<const char*>(&fourcc), 4);
    const unsigned bytes = bpp > 8 ? 2 : 1;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * ht * bytes + 64, 0xEE);
    PylvexFrameInfoV2 info{};
    const HRESULT r = PullFrames(ev, chart_ ? 10 : 2, FrameWait(w, ht) * 2, &raw, static_cast<int>(bpp), -1, &info);
    Pylvex_Stop(h_);
    Pylvex_put_Option(h_, PYLVEX_OPTION_RAW_OUTPUT, 0);
    Report(r >= 0 && info.width == static_cast<uint32_t>(w) && info.height == static_cast<uint32_t>(ht) &&
               raw[static_cast<size_t>(w) * ht * bytes] == 0xEE,
           "raw delivery: " + cc + Fmt(", %ld bytes per sample", bytes), Fmt("%ld x %ld", info.width, info.height));
    if (!chart_ || r < 0) return;
    // Site colours of the reported pattern, row by row from the top-left.
    static const char* kCodes[] = {"GBRG", "RGGB", "BGGR", "GRBG"};
    static const int kSites[4][4] = {{1, 2, 0, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}};
    int pattern = -1;
    for (int i = 0; i < 4; ++i)
      if (cc == kCodes[i]) pattern = i;
    if (pattern < 0) return Skip("raw delivery: chart sites", "monochrome");
    auto sample = [&](size_t i) { return bytes == 2 ? raw[2 * i] | (raw[2 * i + 1] << 8) : raw[i]; };
    // Mean of each colour's sites over a patch, the frame's rows top-down or bottom-up.
    auto means = [&](const brivo::testing::ChartPatch& p, bool bottomUp, double m[3]) {
      double sum[3] = {0, 0, 0};
      long n[3] = {0, 0, 0};
      const int x0 = static_cast<int>((p.x0 * 0.7f + p.x1 * 0.3f) * static_cast<float>(w));
      const int x1 = static_cast<int>((p.x0 * 0.3f + p.x1 * 0.7f) * static_cast<float>(w));
      const int y0 = static_cast<int>((p.y0 * 0.7f + p.y1 * 0.3f) * static_cast<float>(ht));
      const int y1 = static_cast<int>((p.y0 * 0.3f + p.y1 * 0.7f) * static_cast<float>(ht));
      for (int y = y0; y < y1; ++y) {
        const int row = bottomUp ? ht - 1 - y : y;
        for (int x = x0; x < x1; ++x) {
          const int c = kSites[pattern][(row & 1) * 2 + (x & 1)];
          sum[c] += sample(static_cast<size_t>(row) * w + x);
          ++n[c];
        }
      }
      for (int c = 0; c < 3; ++c) m[c] = n[c] ? sum[c] / static_cast<double>(n[c]) : 0;
    };
    const auto& patches = brivo::testing::Scene::ChartPatches();
    bool matched = false;
    std::string seen;
    for (bool bottomUp : {false, true}) {
      double red[3], green[3], blue[3];
      means(patches[0], bottomUp, red);
      means(patches[1], bottomUp, green);
      means(patches[2], bottomUp, blue);
      matched = matched || (red[0] > red[1] && red[0] > red[2] && green[1] > green[0] && green[1] > green[2] &&
                            blue[2] > blue[0] && blue[2] > blue[1]);
      if (!bottomUp)
        seen = Fmt("red patch %ld/%ld/%ld, ", static_cast<long>(red[0]), static_cast<long>(red[1]),
                   static_cast<long>(red[2])) +
               Fmt("blue patch %ld/%ld/%ld", static_cast<long>(blue[0]), static_cast<long>(blue[1]),
                   static_cast<long>(blue[2]));
    }
    Report(matched, "raw delivery: the chart's patches light the sites of their colour in the " + cc + " pattern",
           matched ? "" : seen);
  }

  // The wide pipeline where the model has more than 8 bits: RGB48 images in
  // push mode, 16-bit pulls of them (a 48-bit pull is refused in processed
  // mode), raw samples of the full depth.
  void BitDepth() {
    const int maxBits = Pylvex_get_MaxBitDepth(h_);
    if (maxBits <= 8) return Skip("bit depth", "8-bit camera");
    Arm("bit depth");
    const unsigned last = static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1);
    Pylvex_put_eSize(h_, last);
    int w = 0, ht = 0, on = 0;
    Pylvex_get_Size(h_, &w, &ht);
    const HRESULT set = Pylvex_put_Option(h_, PYLVEX_OPTION_BITDEPTH, 1);
    Pylvex_get_Option(h_, PYLVEX_OPTION_BITDEPTH, &on);
    const HRESULT rgb48 = Pylvex_put_Option(h_, PYLVEX_OPTION_RGB, 1);
    Report(set >= 0 && on == 1 && rgb48 >= 0, "bit depth: wide pipeline and RGB48 output on",
           Fmt("%ld of %ld bits", on, maxBits));
    PushMode(Fmt("bit depth (%ld x %ld RGB48)", w, ht), w, ht);
    Events& ev = events_.Reset();
    HRESULT r = Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev);
    PylvexFrameInfoV2 info{};
    HRESULT refused = 0;
    if (r >= 0 && ev.WaitImages(2, FrameWait(w, ht))) {
      std::vector<uint8_t> buf(static_cast<size_t>(w) * ht * 6);
      refused = Pylvex_PullImageV2(h_, buf.data(), 48, &info);
      r = Pylvex_PullImageV2(h_, buf.data(), 16, &info);
    } else if (r >= 0) {
      r = -1;
    }
    uint32_t fourcc = 0, bpp = 0;
    Pylvex_get_RawFormat(h_, &fourcc, &bpp);
    Pylvex_Stop(h_);
    Report(r >= 0 && info.width == static_cast<uint32_t>(w) && info.height == static_cast<uint32_t>(ht),
           "bit depth: pull 16 bits of RGB48",
           Fmt("0x%lx, %ld x %ld", static_cast<unsigned>(r), info.width, info.height));
    Report(refused == static_cast<HRESULT>(0x80070057), "bit depth: a 48-bit pull is refused in processed mode");
    Report(static_cast<int>(bpp) == maxBits, "bit depth: raw format of the full depth", Fmt("%ld bits", bpp));
    Pylvex_put_Option(h_, PYLVEX_OPTION_RGB, 0);
    Pylvex_put_Option(h_, PYLVEX_OPTION_BITDEPTH, 0);
    Pylvex_put_eSize(h_, 0);
  }

  // White balance on the chart: one push makes the neutral patches neutral
  // (the emulated sensor's green sites are the most sensitive). Auto
  // exposure aims low for it: at the usual target the chart's bright
  // background reaches full scale in green on a model whose green is twice as
  // sensitive as its red (Jv02), and a clipped site in the window measures too
  // little.
  void WhiteBalance() {
    if (!chart_) return;
    if (dev_.model->flag & PYLVEX_FLAG_MONO) return Skip("white balance", "monochrome");
    Arm("white balance");
    const unsigned last = static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1);
    Pylvex_put_eSize(h_, last);
    Pylvex_put_Option(h_, PYLVEX_OPTION_UPSIDE_DOWN, 1);
    int w = 0, ht = 0;
    Pylvex_get_Size(h_, &w, &ht);
    unsigned short target = 0;
    Pylvex_get_AutoExpoTarget(h_, &target);
    Pylvex_put_AutoExpoTarget(h_, 50);
    Events& ev = events_.Reset();
    if (Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) < 0) return Report(false, "white balance: start");
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3);
    PylvexFrameInfoV2 info{};
    // The colour cast of the neutral patches: the largest over the smallest channel mean.
    auto cast = [&] {
      double worst = 1;
      const auto& ramp = brivo::testing::Scene::GreyRamp();
      for (const auto* p : {&ramp[7], &ramp[8], &ramp[9]}) {
        double m[3];
        Mean(rgb, w, ht, *p, m);
        worst = std::max(worst, std::max({m[0], m[1], m[2]}) / std::max(1.0, std::min({m[0], m[1], m[2]})));
      }
      return worst;
    };
    HRESULT r = PullFrames(ev, 24, FrameWait(w, ht) * 4, &rgb, 24, -1, &info);  // auto exposure settles at its target
    const double before = cast();
    std::atomic<bool> done{false};
    const HRESULT push = Pylvex_AwbOnePush(
        h_, [](int32_t, int32_t, void* ctx) { static_cast<std::atomic<bool>*>(ctx)->store(true); }, &done);
    const auto until = Clock::now() + FrameWait(w, ht) * 2;
    while (!done && Clock::now() < until) r = PullFrames(ev, 1, 1s, &rgb, 24, -1, &info);
    r = PullFrames(ev, 4, FrameWait(w, ht), &rgb, 24, -1, &info);
    const double after = cast();
    Pylvex_Stop(h_);
    if (target) Pylvex_put_AutoExpoTarget(h_, target);
    Pylvex_put_eSize(h_, 0);
    Report(push >= 0 && done && r >= 0 && after < 1.08, "white balance: one push makes grey neutral",
           Fmt("cast %ld%% before, %ld%% after, push 0x%lx, done %ld", std::lround((before - 1) * 100),
               std::lround((after - 1) * 100), static_cast<unsigned>(push), done.load()));
  }

  // Binning and skipping where the model offers the switch: read back, and
  // frames of the same size in both modes at a reduced resolution.
  void SamplingMode() {
    if (!(dev_.model->flag & PYLVEX_FLAG_BINSKIP_SUPPORTED))
      return Skip("binning/skipping", "not offered by the model");
    Arm("sampling mode");
    const unsigned last = static_cast<unsigned>(Pylvex_get_ResolutionNumber(h_) - 1);
    Pylvex_put_eSize(h_, last);
    int w = 0, ht = 0;
    Pylvex_get_Size(h_, &w, &ht);
    for (int skip : {1, 0}) {
      int got = -1;
      const HRESULT r = Pylvex_put_Mode(h_, skip);
      Pylvex_get_Mode(h_, &got);
      Events& ev = events_.Reset();
      bool frames = Pylvex_StartPullModeWithCallback(h_, &Events::On, &ev) >= 0 && ev.WaitImages(2, FrameWait(w, ht));
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3);
      PylvexFrameInfoV2 info{};
      frames = frames && Pylvex_PullImageV2(h_, rgb.data(), 24, &info) >= 0 && info.width == static_cast<uint32_t>(w) &&
               info.height == static_cast<uint32_t>(ht);
      Pylvex_Stop(h_);
      Report(r >= 0 && got == skip && frames, skip ? "skipping: read back and frames" : "binning: read back and frames",
             Fmt("mode %ld", got));
    }
    Pylvex_put_eSize(h_, 0);
  }

  void Close() {
    if (h_) Pylvex_Close(h_);
    h_ = nullptr;
  }
  bool Opened() const { return h_ != nullptr; }

 private:
  bool full_, chart_, knownCast_;
  PylvexDeviceV2 dev_{};
  int index_ = 0;
  HPylvex h_ = nullptr;
  Events events_;
};

}  // namespace

int main(int argc, char** argv) {
  long product = -1;
  bool full = false, chart = false, knownCast = false, copy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0)
      full = true;
    else if (std::strcmp(argv[i], "--chart") == 0)
      chart = true;
    else if (std::strcmp(argv[i], "--known-cast") == 0)
      knownCast = true;
    else if (std::strcmp(argv[i], "--copy") == 0)
      copy = true;
    else if (std::strcmp(argv[i], "--product") == 0 && i + 1 < argc)
      product = std::strtol(argv[++i], nullptr, 0);
    else {
      std::fprintf(stderr, "usage: brivo-conformance [--product ID] [--full] [--chart] [--known-cast] [--copy]\n");
      return 2;
    }
  }
  std::thread(Watchdog).detach();
  // Transfers into the library's own buffers instead of device memory.
  if (copy) Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
  Conformance c(full, chart, knownCast);
  if (c.Enumerate(product)) {
    c.OpenByIdAndIndex();
    if (c.Opened()) {
      c.Identity();
      c.Resolutions();
      c.ExposureAndGain();
      c.Roi();
      c.StopInsideCallback();
      c.Stills();
      c.Trigger();
      c.Chart();
      c.WhiteBalance();
      c.Raw();
      c.SamplingMode();
      c.BitDepth();
      c.Cycles();
      c.CloseInsideCallback();
      c.Close();
    }
  }
  g_deadline = 0;
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed ? 1 : 0;
}
