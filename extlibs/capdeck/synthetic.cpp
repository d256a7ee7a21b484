// The synthetic cameras: a test chart (colour bars, a grey ramp, a grid) with a square that moves one
// step a frame and the frame number as a row of marks, at any of three sizes, in a region, flipped, grey,
// brightened by the family's exposure and gains, as 24-bit, 48-bit or raw frames, paced at a frame rate.
// They stand for UVC cameras and for the Kfa, Kfb and Kfc families, whose numbered properties they keep.
//
//   synthetic:<uvc|kfa|kfb|kfc>[:<Kfb sub-model>][;fps=<n>][;size=<w>x<h>][;wb=<auto+manual|manual|none>]
//
// A UVC one offers the processing amplifier's white balance (2800 to 6500 K) with the modes wb names.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "capdeck/videoprocamp.hpp"
#include "props.h"
#include "source.h"

namespace capdeck {

namespace {

// Draws numbered pictures on a thread of its own and hands them to a sink, so that the rest of the
// library can run without a camera. The id text is parsed into options, which fix the family, the
// sizes and the pace for the life of the source. Start launches the thread; each pass copies the
// size and region under runLock_, renders with the lock released, and calls the sink. Setters
// therefore act from the next picture on, without restarting the stream. Stop ends the thread and
// waits for it, so the sink must stay alive until Stop returns.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// What an id can set. An fps of 0 means unpaced, and a custom size counts only when both its sides
// are positive.
struct Options {
  int family = CAPDECK_FAMILY_UVC;
  int kfbModel = 0;
  int fps = 30;
  Size custom;
  long wbCaps = kVideoProcAmpAuto | kVideoProcAmpManual;
};

// Splits the id at semicolons: the head names the family, the rest are options.
// "synthetic:kfb:40;fps=10" gives family Kfb, model 40 and 10 frames a second. Unknown families
// and options are ignored and leave the defaults. The id is narrowed one unit at a time, so it is
// meant to be plain ASCII.
Options Parse(const std::u16string& id) {
  Options o;
  std::string s(id.begin(), id.end());
  std::string head = s.substr(0, s.find(';'));
  const size_t c1 = head.find(':');
  std::string fam = c1 == std::string::npos ? "uvc" : head.substr(c1 + 1);
  const size_t c2 = fam.find(':');
  if (c2 != std::string::npos) {
    o.kfbModel = std::atoi(fam.c_str() + c2 + 1);
    fam = fam.substr(0, c2);
  }
  if (fam == "kfa") o.family = CAPDECK_FAMILY_KFA;
  if (fam == "kfb") o.family = CAPDECK_FAMILY_KFB;
  if (fam == "kfc") o.family = CAPDECK_FAMILY_KFC;
  // A Kfb id without a sub-model, or with one that reads as 0, becomes model 10.
  if (o.family == CAPDECK_FAMILY_KFB && o.kfbModel == 0) o.kfbModel = 10;
  for (size_t p = s.find(';'); p != std::string::npos; p = s.find(';', p + 1)) {
    // For the last option find gives npos; the count is then huge and substr cuts it at the end of
    // the string.
    const std::string kv = s.substr(p + 1, s.find(';', p + 1) - p - 1);
    if (kv == "wb=manual") o.wbCaps = kVideoProcAmpManual;
    if (kv == "wb=none") o.wbCaps = 0;
    // A negative or unreadable number becomes 0, which makes the stream unpaced.
    if (kv.rfind("fps=", 0) == 0) o.fps = std::max(0, std::atoi(kv.c_str() + 4));
    if (kv.rfind("size=", 0) == 0) {
      // For "size=800x600" the x is at 8, so the width is read from position 5 and the height from
      // position 9.
      const size_t x = kv.find('x');
      if (x != std::string::npos) o.custom = {std::atoi(kv.c_str() + 5), std::atoi(kv.c_str() + x + 1)};
    }
  }
  return o;
}

// The white balance of the processing amplifier; lives as long as its source (the references only count).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class WhiteBalanceAmp final : public IAMVideoProcAmp {
 public:
  // Starts in automatic mode when the caps offer it, else in manual. With caps of 0 the mode is
  // never seen, since GetRange, Set and Get then answer E_NOTIMPL.
  explicit WhiteBalanceAmp(long caps) : caps_(caps), flags_(caps & kVideoProcAmpAuto ? kVideoProcAmpAuto : kVideoProcAmpManual) {}
  HRESULT QueryInterface(const PylvexGuid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IAMVideoProcAmp) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  // Never deletes: the object is a member of its source, and an interface pointer dies with that
  // source however many references are held.
  uint32_t Release() override { return --refs_; }
  HRESULT GetRange(long property, long* lo, long* hi, long* step, long* def, long* caps) override {
    if (property != kVideoProcAmpWhiteBalance || !caps_) return E_NOTIMPL;
    if (!lo || !hi || !step || !def || !caps) return E_POINTER;
    *lo = kMin;
    *hi = kMax;
    *step = 10;
    *def = kDefault;
    *caps = caps_;
    return S_OK;
  }
  HRESULT Set(long property, long value, long flags) override {
    if (property != kVideoProcAmpWhiteBalance || !caps_) return E_NOTIMPL;
    // The range is checked in automatic mode too, so a caller switching to auto must still pass a
    // value from 2800 to 6500. The flags need to share at least one bit with the offered modes.
    if (value < kMin || value > kMax || !(flags & caps_)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(lock_);
    // Value and mode are only kept for Get; the rendered picture does not depend on them.
    value_ = value;
    flags_ = flags;
    return S_OK;
  }
  HRESULT Get(long property, long* value, long* flags) override {
    if (property != kVideoProcAmpWhiteBalance || !caps_) return E_NOTIMPL;
    if (!value || !flags) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    *value = value_;
    *flags = flags_;
    return S_OK;
  }

 private:
  static constexpr long kMin = 2800, kMax = 6500, kDefault = 4600;
  const long caps_;
  std::mutex lock_;  // guards value_, flags_
  long value_ = kDefault, flags_;
  std::atomic<uint32_t> refs_{1};
};
#pragma GCC diagnostic pop

// A source whose setters run on the program's thread while Run draws on the picture's thread. What
// both touch is either under runLock_ or atomic; chart_ belongs to the picture's thread alone.
class SyntheticSource final : public Source {
 public:
  SyntheticSource(int kind, const Options& o)
      : kind_(kind), o_(o),
        props_(o.family, o.kfbModel, o.kfbModel >= 40 ? 4 : 0, o.kfbModel >= 40 ? 3 : 0) {
    // A custom size replaces the whole list, so index 0 is then the only valid video size. The
    // still sizes stay the same.
    if (o.custom.width > 0 && o.custom.height > 0) sizes_ = {o.custom};
    else sizes_ = {{1920, 1080}, {1280, 720}, {640, 480}};
    stills_ = {{2592, 1944}, {1920, 1080}};
  }
  // The thread uses the members, so it has to end before they are destroyed; destroying a joinable
  // std::thread would also terminate the program.
  ~SyntheticSource() override { Stop(); }

  int Kind() const override { return kind_; }
  int Family() const override { return o_.family; }
  // Only a UVC source answers, and only for this one interface. With wb=none the pointer is still
  // given, but its property calls answer E_NOTIMPL. The caller receives a reference of its own.
  void* Control(const void* iid) override {
    if (o_.family != CAPDECK_FAMILY_UVC || !iid || !(*static_cast<const PylvexGuid*>(iid) == IID_IAMVideoProcAmp))
      return nullptr;
    amp_.AddRef();
    // The cast to the interface comes before the conversion to void*, because the caller casts the
    // pointer straight back to that interface.
    return static_cast<IAMVideoProcAmp*>(&amp_);
  }

  int Start(FrameSink* sink) override {
    std::lock_guard<std::mutex> lock(runLock_);
    // A joinable thread means the source is running, so a second Start is refused. After Stop has
    // joined it, Start works again and frame numbers begin at 0.
    if (thread_.joinable()) return CAPDECK_E_UNEXPECTED;
    sink_ = sink;
    quit_ = false;
    thread_ = std::thread([this] { Run(); });
    return CAPDECK_OK;
  }
  // Must not be called from a sink callback: that runs on the picture's thread, which cannot join
  // itself. Calling it again, as the destructor does, finds nothing to join.
  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(runLock_);
      // Set under the lock so that Run cannot check the flag, miss the change and then sleep
      // through the notification. The lock is released before the join, since Run needs it to see
      // quit_.
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool VideoSize(Size& s) override {
    std::lock_guard<std::mutex> lock(runLock_);
    s = sizes_[static_cast<size_t>(index_)];
    return true;
  }
  bool StillSize(Size& s) override {
    std::lock_guard<std::mutex> lock(runLock_);
    s = stills_[static_cast<size_t>(stillIndex_)];
    return true;
  }
  std::vector<CapdeckCapability> Capabilities() override { return Caps(sizes_, MakeFourCC('Y', 'U', 'Y', '2')); }
  std::vector<CapdeckCapability> StillCapabilities() override { return Caps(stills_, MakeFourCC('M', 'J', 'P', 'G')); }
  int PutSizeIndex(int index, bool still) override {
    std::lock_guard<std::mutex> lock(runLock_);
    const auto& list = still ? stills_ : sizes_;
    if (index < 0 || index >= static_cast<int>(list.size())) return CAPDECK_E_INVALIDARG;
    (still ? stillIndex_ : index_) = index;
    // The region was checked against the old size and may not fit the new one; Render would then
    // copy from beyond the chart. A new still size leaves it alone, as stills ignore the region.
    if (!still) roi_ = {};
    return CAPDECK_OK;
  }
  // Zero width and height bring back the full picture. Any other region needs sides of at least 16
  // and must lie inside the current video size, so a stored width of 0 can only mean "no region".
  int PutRoi(int x, int y, int w, int h) override {
    std::lock_guard<std::mutex> lock(runLock_);
    const Size full = sizes_[static_cast<size_t>(index_)];
    if (w == 0 && h == 0) {
      roi_ = {};
      return CAPDECK_OK;
    }
    if (x < 0 || y < 0 || w < 16 || h < 16 || x + w > full.width || y + h > full.height) return CAPDECK_E_INVALIDARG;
    roi_ = {x, y, w, h};
    return CAPDECK_OK;
  }
  int GetRoi(int& x, int& y, int& w, int& h) override {
    std::lock_guard<std::mutex> lock(runLock_);
    const Size full = sizes_[static_cast<size_t>(index_)];
    if (roi_.w == 0) {
      x = y = 0;
      w = full.width;
      h = full.height;
    } else {
      x = roi_.x;
      y = roi_.y;
      w = roi_.w;
      h = roi_.h;
    }
    return CAPDECK_OK;
  }
  // Bit 0 is the horizontal flip and bit 1 the vertical one, as Render tests them. Families other
  // than Kfa and Kfb never flip.
  int Flip() override {
    if (o_.family == CAPDECK_FAMILY_KFA) return props_.Value(kfa::kHFlip, 0) | (props_.Value(kfa::kVFlip, 0) << 1);
    if (o_.family == CAPDECK_FAMILY_KFB) return props_.Value(kfb::kHFlip, 0) | (props_.Value(kfb::kVFlip, 0) << 1);
    return 0;
  }
  int Chrome() override { return o_.family == CAPDECK_FAMILY_KFA && props_.Value(kfa::kMono, 0) == 1 ? 1 : 0; }
  int PutCodec(int codec) override {
    // This check keeps the index valid for FourCC, which reads the table unchecked. The codec
    // changes only the code reported there, not the frames.
    if (codec < 0 || codec >= static_cast<int>(std::size(kCodecs))) return CAPDECK_E_INVALIDARG;
    codec_.store(codec);
    return CAPDECK_OK;
  }
  uint32_t FourCC() override { return kCodecs[codec_.load()]; }
  // Takes any number. Render reads it once for each video frame and treats whatever is neither
  // RGB48 nor RAW as 24-bit.
  int PutCaptureFormat(int format) override {
    format_.store(format);
    return CAPDECK_OK;
  }
  bool HasStill() override { return true; }
  // Leaves a flag for Run, which renders the still and delivers it on the picture's thread.
  // Requests made before Run picks the flag up merge into one still.
  int RequestStill() override {
    {
      std::lock_guard<std::mutex> lock(runLock_);
      if (!thread_.joinable()) return CAPDECK_E_UNEXPECTED;
      stillWanted_ = true;
    }
    cv_.notify_all();
    return CAPDECK_OK;
  }
  int GetProperty(int family, int property, int& value) override {
    // Property numbers have a meaning only within their family, so a request for another family is
    // turned away before the store sees it.
    if (family != o_.family) return CAPDECK_E_NOTIMPL;
    return props_.Get(property, value);
  }
  int PutProperty(int family, int property, int value) override {
    if (family != o_.family) return CAPDECK_E_NOTIMPL;
    return props_.Put(property, value);
  }
  int PropertyRange(int family, int property, int& lo, int& hi, int& def) override {
    if (family != o_.family) return CAPDECK_E_NOTIMPL;
    return props_.Range(property, lo, hi, def);
  }

 private:
  struct Roi {
    int x = 0, y = 0, w = 0, h = 0;
  };
  static constexpr uint32_t kCodecs[3] = {MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('M', 'J', 'P', 'G'), MakeFourCC('H', '2', '6', '4')};

  // The index in each entry is the position in the list, the same number PutSizeIndex takes.
  static std::vector<CapdeckCapability> Caps(const std::vector<Size>& sizes, uint32_t code) {
    std::vector<CapdeckCapability> out;
    for (size_t i = 0; i < sizes.size(); ++i) {
      CapdeckCapability c{};
      c.index = static_cast<uint32_t>(i);
      c.width = sizes[i].width;
      c.height = sizes[i].height;
      c.fourcc = code;
      c.bits = 24;
      c.maxFrameRate = 300;
      out.push_back(c);
    }
    return out;
  }

  // The chart at a size, top-down lines of 24-bit pixels (blue, green, red).
  const Frame& Chart(Size s) {
    // The chart is redrawn only when the size changes. A still of another size replaces it, and
    // the next video frame draws it anew. The returned reference holds the new picture after such
    // a call.
    if (chart_.width == s.width && chart_.height == s.height) return chart_;
    chart_.Allocate(s.width, s.height, 24);
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int y = 0; y < s.height; ++y) {
      uint8_t* line = chart_.Line(y);
      for (int x = 0; x < s.width; ++x) {
        uint8_t* px = line + 3 * x;
        if (y < s.height * 2 / 3) {
          // Eight equal bars: at a width of 1920 each is 240 pixels, so x = 239 is still bar 0 and
          // x = 240 is bar 1.
          const uint8_t* c = bars[std::min(7, x * 8 / std::max(1, s.width))];
          // Three quarters of full level, 255 becoming 191, leaves headroom for exposure and gains
          // to brighten the bars visibly.
          px[0] = static_cast<uint8_t>(c[0] * 3 / 4);
          px[1] = static_cast<uint8_t>(c[1] * 3 / 4);
          px[2] = static_cast<uint8_t>(c[2] * 3 / 4);
        } else {
          px[0] = px[1] = px[2] = static_cast<uint8_t>(x * 255 / std::max(1, s.width - 1));
        }
        if ((x % 64) == 0 || (y % 64) == 0) px[0] = px[1] = px[2] = 96;
      }
    }
    return chart_;
  }

  // Crops the chart, draws the moving parts, then applies brightness, grey, flips and the output
  // format in that order. The region must already fit inside the full size.
  void Render(Frame& out, Size full, Roi roi, uint64_t n, bool still) {
    const Frame& chart = Chart(full);
    const int x0 = roi.w ? roi.x : 0, y0 = roi.w ? roi.y : 0;
    const int w = roi.w ? roi.w : full.width, h = roi.w ? roi.h : full.height;
    Frame rgb;
    rgb.Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) std::memcpy(rgb.Line(y), chart.Line(y0 + y) + 3 * x0, static_cast<size_t>(3 * w));
    // The moving square and the frame number's marks, in chart coordinates.
    const int side = std::max(8, full.height / 12);
    const int travel = std::max(1, full.width - side);
    // At 1920x1080 the side is 90 and the travel 1830, so the square moves 8 pixels a frame; frame
    // 228 has it at 1824 and frame 229 wraps to 2.
    const int sx = static_cast<int>((n * 8) % static_cast<uint64_t>(travel)), sy = full.height / 3;
    // The bounds intersect the square with the region, so a region shows just the part that falls
    // inside it and nothing is written outside the frame.
    for (int y = std::max(sy, y0); y < std::min(sy + side, y0 + h); ++y)
      for (int x = std::max(sx, x0); x < std::min(sx + side, x0 + w); ++x) {
        uint8_t* px = rgb.Line(y - y0) + 3 * (x - x0);
        px[0] = px[1] = px[2] = 250;
      }
    const int mark = std::max(2, full.height / 90);
    for (int b = 0; b < 24; ++b) {
      // Lowest bit leftmost, white for 1. Frame 5 at height 1080 has marks 12 pixels wide: white
      // at x = 0, black at 24, white at 48, then black. A region that starts below the marks has
      // none.
      const uint8_t v = ((n >> b) & 1) ? 255 : 0;
      for (int y = std::max(0, y0); y < std::min(mark, y0 + h); ++y)
        for (int x = std::max(b * mark * 2, x0); x < std::min(b * mark * 2 + mark, x0 + w); ++x) {
          uint8_t* px = rgb.Line(y - y0) + 3 * (x - x0);
          px[0] = px[1] = px[2] = v;
        }
    }
    // Brightness by the family's exposure (40 ms is the chart as drawn) and gains.
    double scale[3] = {1, 1, 1};
    int exposure = 40;
    if (o_.family == CAPDECK_FAMILY_KFA) {
      exposure = props_.Value(kfa::kExposureMs, 40);
      // A gain equal to its divisor leaves the channel as drawn; a Kfa red of 36 doubles it. Index
      // 0 is blue, 1 green, 2 red, the byte order of the pixels.
      scale[2] = props_.Value(kfa::kRed, 18) / 18.0;
      scale[0] = props_.Value(kfa::kBlue, 20) / 20.0;
    } else if (o_.family == CAPDECK_FAMILY_KFB) {
      exposure = props_.Value(kfb::kExposureMs, 40);
    } else if (o_.family == CAPDECK_FAMILY_KFC) {
      exposure = props_.Value(kfc::kExposureMs, 40);
      scale[2] = props_.Value(kfc::kRed, 128) / 128.0;
      scale[1] = props_.Value(kfc::kGreen, 64) / 64.0;
      scale[0] = props_.Value(kfc::kBlue, 128) / 128.0;
    }
    const double e = exposure / 40.0;
    const bool mono = Chrome() != 0;
    // With nothing to change, the pass over all pixels is skipped.
    const bool identity = !mono && e == 1 && scale[0] == 1 && scale[1] == 1 && scale[2] == 1;
    if (!identity) {
      uint8_t lut[3][256];
      for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) lut[c][v] = static_cast<uint8_t>(std::min(255.0, v * e * scale[c]));
      for (int y = 0; y < h; ++y) {
        uint8_t* line = rgb.Line(y);
        for (int x = 0; x < w; ++x) {
          uint8_t* px = line + 3 * x;
          px[0] = lut[0][px[0]];
          px[1] = lut[1][px[1]];
          px[2] = lut[2][px[2]];
          // The weights add up to 256, so the shift keeps white at 255. Grey is taken after the
          // gains, which therefore still affect it.
          if (mono) px[0] = px[1] = px[2] = static_cast<uint8_t>((29 * px[0] + 150 * px[1] + 77 * px[2]) >> 8);
        }
      }
    }
    // Flipping comes after the overlays, so square and marks are mirrored too, and before the raw
    // conversion, so the colour pattern always starts with red at the top left.
    const int flip = Flip();
    if (flip & 1)
      for (int y = 0; y < h; ++y) {
        uint8_t* line = rgb.Line(y);
        for (int a = 0, b = w - 1; a < b; ++a, --b) std::swap_ranges(line + 3 * a, line + 3 * a + 3, line + 3 * b);
      }
    if (flip & 2)
      for (int a = 0, b = h - 1; a < b; ++a, --b) std::swap_ranges(rgb.Line(a), rgb.Line(a) + rgb.stride(), rgb.Line(b));
    const int format = still ? CAPDECK_FORMAT_RGB24 : format_.load();
    if (format == CAPDECK_FORMAT_RGB48) {
      out.Allocate(w, h, 48);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = rgb.Line(y);
        uint16_t* d = reinterpret_cast<uint16_t*>(out.Line(y));
        // Repeating the byte in both halves spans the full 16-bit range: 255 becomes 65535 and 0
        // stays 0.
        for (int i = 0; i < 3 * w; ++i) d[i] = static_cast<uint16_t>(s[i] << 8 | s[i]);
      }
    } else if (format == CAPDECK_FORMAT_RAW) {
      const uint32_t code = MakeFourCC('R', 'G', 'G', 'B');
      out.Allocate(w, h, 16, code);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = rgb.Line(y);
        uint16_t* d = reinterpret_cast<uint16_t*>(out.Line(y));
        for (int x = 0; x < w; ++x) {
          // Picks the one channel each pixel keeps: even rows alternate red and green, odd rows
          // green and blue, matching the RGGB code.
          const int c = ((y & 1) == 0) ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
          d[x] = static_cast<uint16_t>(s[3 * x + c] << 8);
        }
      }
    } else {
      out = std::move(rgb);
    }
    out.frameNumber = static_cast<uint32_t>(n);
    // Microseconds computed from the frame number, not from a clock, so rounding does not add up:
    // at 30 frames a second frame 1 is at 33333 and frame 3 at 100000.
    out.timestamp = n * 1000000ull / static_cast<uint64_t>(std::max(1, o_.fps));
    out.stampValid = true;
  }

  // The thread's loop. A still goes ahead of the next video frame without moving the schedule or
  // the count, so it carries the number the next video frame will have.
  void Run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    uint64_t n = 0;
    for (;;) {
      bool still = false;
      Size full, stillSize;
      Roi roi;
      {
        std::unique_lock<std::mutex> lock(runLock_);
        // Sleeps until the next frame is due, or until a still or the end is asked for. With an
        // fps of 0 there is no wait, and the sink's own speed sets the pace.
        if (o_.fps > 0) cv_.wait_until(lock, next, [&] { return quit_ || stillWanted_; });
        if (quit_) return;
        still = stillWanted_;
        stillWanted_ = false;
        full = sizes_[static_cast<size_t>(index_)];
        stillSize = stills_[static_cast<size_t>(stillIndex_)];
        roi = roi_;
      }
      if (still) {
        Frame s;
        Render(s, stillSize, Roi{}, n, true);
        // Called with runLock_ released, so the sink may ask for sizes or another still without a
        // deadlock.
        sink_->OnStill(std::move(s));
        continue;
      }
      if (o_.fps > 0 && clock::now() < next) continue;
      Frame f;
      Render(f, full, roi, n++, false);
      sink_->OnFrame(std::move(f));
      if (o_.fps > 0) {
        next += std::chrono::microseconds(1000000 / o_.fps);
        // After a slow render or sink the schedule starts again from now, so lost time is dropped
        // and not made up by a burst of frames.
        if (next < clock::now()) next = clock::now();
      }
    }
  }

  const int kind_;
  const Options o_;
  PropertyStore props_;
  std::vector<Size> sizes_, stills_;
  std::mutex runLock_;  // guards the sizes' indices, roi_, quit_, stillWanted_, thread_
  std::condition_variable cv_;
  std::thread thread_;  // the picture's thread: Start to Stop
  FrameSink* sink_ = nullptr;
  bool quit_ = false, stillWanted_ = false;
  int index_ = 0, stillIndex_ = 0;
  Roi roi_;
  // Atomic because codec_ and format_ are set and read outside runLock_.
  std::atomic<int> codec_{0};
  std::atomic<int> format_{CAPDECK_FORMAT_RGB24};
  Frame chart_;  // the picture's thread only
  // Built from o_, so it has to stay declared after it.
  WhiteBalanceAmp amp_{o_.wbCaps};
};

}  // namespace

std::unique_ptr<Source> MakeSyntheticSource(const std::u16string& id, int kind, int family) {
  Options o = Parse(id);
  // The caller's family counts only when the id names none: "synthetic" opened as a Kfa camera
  // becomes Kfa, while "synthetic:uvc" stays UVC.
  if (kind == CAPDECK_KIND_CAMERA && family != o.family && id.find(u':') == std::u16string::npos) o.family = family;
  return std::make_unique<SyntheticSource>(kind, o);
}

// Offers one entry per family and two for Kfb, whose model 40 takes the other branch of the
// source's property setup. Each id is one that Parse understands.
void ListSyntheticDevices(std::vector<CapdeckDeviceInfo>& out) {
  struct Entry {
    const char16_t* id;
    const char16_t* name;
    int family;
  };
  static const Entry entries[] = {
      {u"synthetic:uvc", u"Test Camera", CAPDECK_FAMILY_UVC},
      {u"synthetic:kfa", u"Test Camera Kfa", CAPDECK_FAMILY_KFA},
      {u"synthetic:kfb:10", u"Test Camera Kfb", CAPDECK_FAMILY_KFB},
      {u"synthetic:kfb:40", u"Test Camera Kfb40", CAPDECK_FAMILY_KFB},
      {u"synthetic:kfc", u"Test Camera Kfc", CAPDECK_FAMILY_KFC},
  };
  for (const Entry& e : entries) {
    // Zero-filled, which supplies the terminators that the copies below leave out. New entries
    // must be shorter than the id and name fields, as the copies do not check.
    CapdeckDeviceInfo d{};
    std::u16string id = e.id, name = e.name;
    std::copy(id.begin(), id.end(), d.id);
    std::copy(name.begin(), name.end(), d.name);
    d.kind = CAPDECK_KIND_CAMERA;
    d.family = e.family;
    out.push_back(d);
  }
}

}  // namespace capdeck
