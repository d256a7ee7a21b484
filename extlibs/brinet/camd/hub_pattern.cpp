// The frame hub and the test-pattern source.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "camd.h"

namespace camd {

// Only the latest frame is kept: a frame no reader fetched in time is overwritten, so slow readers
// skip frames and never hold up the source.
void FrameHub::Publish(Frame&& f) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    frame_ = std::move(f);
    ++seq_;
  }
  changed_.notify_all();
}

// A reader passes back the number it last got. If it saw 5 and the hub is at 9, it gets frame 9 at
// once and 6 to 8 are lost to it. A time-out and a closed hub both return false and leave the
// outputs untouched. The frame is copied under the lock because the next Publish overwrites it.
bool FrameHub::WaitNewer(uint64_t seq, Frame* out, uint64_t* outSeq, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return closed_ || seq_ > seq; }))
    return false;
  if (closed_) return false;
  *out = frame_;
  *outSeq = seq_;
  return true;
}

void FrameHub::Close() {
  {
    // Set under the lock so that a waiter which has just tested closed_ but not yet gone to sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

// Each output pixel is computed from a source position (sx, sy), so a flip mirrors bars, ramp and
// moving box together.
void RenderPattern(int width, int height, uint64_t index, const PatternLook& look, bool still, Frame* out) {
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                      {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};  // BGR
  out->width = width;
  out->height = height;
  out->bgr.assign(brinet::Image24(width, height), 0);
  const size_t stride = brinet::Stride24(width);
  // Exposure x gain scales the picture as light would, contrast about mid grey.
  const double scale = std::clamp(look.exposureUs / 10000.0 * look.gain / 100.0, 0.0, 8.0);
  const double contrast = 1.0 + look.contrast / 100.0;
  // With the default exposure 10000 and gain 100 the scale is 1. A white bar of 191.25 at contrast
  // 50 and brightness 10 gives 63.25 * 1.5 + 128 + 10 = 232.875, stored as 232. The clamp must
  // come before the cast, which is undefined for values out of range.
  auto level = [&](double v) {
    v = v * scale;
    v = (v - 128.0) * contrast + 128.0 + look.brightness;
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  const int barsEnd = height * 2 / 3;
  // The box moves 4 pixels a frame and wraps before the right edge: at width 640 it repeats every
  // 156 frames. At -1000 no pixel can match it. The max keeps the modulus from being zero at width
  // 16.
  const int boxX = still ? -1000 : static_cast<int>((index * 4) % static_cast<uint64_t>(std::max(1, width - 16)));
  for (int y = 0; y < height; ++y) {
    const int sy = look.vflip ? height - 1 - y : y;
    uint8_t* row = out->bgr.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      const int sx = look.hflip ? width - 1 - x : x;
      double b, g, r;
      if (sy < barsEnd) {
        const auto* c = kBars[std::min(7, sx * 8 / width)];
        b = c[0] * 0.75;
        g = c[1] * 0.75;
        r = c[2] * 0.75;
      } else {
        b = g = r = sx * 255.0 / std::max(1, width - 1);
      }
      if (sy >= height - 20 && sy < height - 4 && sx >= boxX && sx < boxX + 16) b = g = r = 255;
      uint8_t* p = row + 3 * x;
      p[0] = level(b);
      p[1] = level(g);
      p[2] = level(r);
      // The weights add up to 256, so the shift by 8 keeps grey unchanged.
      if (look.mono) p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8);
    }
  }
}

namespace {

class PatternSource final : public FrameSource {
 public:
  // Fills range_ and value_ with the same codes, which Put relies on. No lock is needed, as the
  // thread does not run yet.
  explicit PatternSource(const PatternOptions& o) : o_(o) {
    auto set = [&](int code, int min, int max, int def) {
      range_[code] = StrelnetParamRange{0, min, max, def};
      value_[code] = def;
    };
    set(STRELNET_PARA_EXPOTIME, 100, 1000000, 10000);
    set(STRELNET_PARA_AGAIN, 100, 500, 100);
    set(STRELNET_PARA_CONTRAST, -100, 100, 0);
    set(STRELNET_PARA_BRIGHTNESS, -64, 64, 0);
    set(STRELNET_PARA_AEXPO, 0, 1, 0);
    set(STRELNET_PARA_VFLIP, 0, 1, 0);
    set(STRELNET_PARA_HFLIP, 0, 1, 0);
    set(STRELNET_PARA_CHROME, 0, 1, 0);
    // The second size is half the first, rounded down to even: 642 gives 321, then 320.
    sizes_ = {{o.width, o.height}, {std::max(2, o.width / 2) & ~1, std::max(2, o.height / 2) & ~1}};
    set(STRELNET_PARA_RESOLUTION, 0, static_cast<int>(sizes_.size()) - 1, 0);
    if (o.whiteBalance) {
      const uint32_t wb = o.whiteBalanceFlags;
      // Gains take precedence over temperature and tint; the two groups are never offered
      // together.
      if (wb & (STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI)) {
        for (int code : {STRELNET_PARA_WBGAIN_R, STRELNET_PARA_WBGAIN_G, STRELNET_PARA_WBGAIN_B}) set(code, -127, 127, 0);
      } else {
        set(STRELNET_PARA_TEMP, 2000, 15000, 6503);
        if (!(wb & STRELNET_FLAG_WB_TEMP_ONLY)) set(STRELNET_PARA_TINT, 200, 2500, 1000);
      }
      set(STRELNET_PARA_AWB, 0, wb & STRELNET_FLAG_WB_ROI ? 2 : 1, 0);
    }
  }
  ~PatternSource() override { Stop(); }

  // Needs a stopped source, since assigning to a running thread ends the process. The hub must
  // outlive the thread.
  bool Start(FrameHub* hub) override {
    hub_ = hub;
    quit_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  // May wait out the current frame period, as the thread's sleep is not interrupted. A repeated
  // call finds nothing to join.
  void Stop() override {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
  }

  Description Describe() override {
    Description d;
    d.name = "brinet-camd test pattern";
    d.model = "test pattern";
    d.serial = "pattern";
    d.flag = o_.whiteBalanceFlags;
    d.resolutions = sizes_;
    // Codes without an entry in range_ stay disabled.
    for (int c = 0; c < STRELNET_PARA_COUNT; ++c) d.range[c] = StrelnetParamRange{1, 0, 0, 0};
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [code, r] : range_) d.range[code] = r;
    return d;
  }

  int Get(int code, int* value) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = value_.find(code);
    if (it == value_.end()) return STRELNET_E_NOTIMPL;
    *value = it->second;
    return STRELNET_OK;
  }

  // Returns 1 for an unchanged value, without calling onChange_; the control channel still answers
  // OK, as it takes any result from 0 up as success.
  int Put(int code, int value) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto r = range_.find(code);
      if (r == range_.end()) return STRELNET_E_NOTIMPL;
      if (value < r->second.min || value > r->second.max) return STRELNET_E_INVALIDARG;
      if (value_[code] == value) return 1;
      value_[code] = value;
    }
    // Called after the lock is released, so the callback can call Get without a deadlock.
    if (onChange_) onChange_(code, value);
    return STRELNET_OK;
  }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / std::max(1, o_.fps));
    auto next = Clock::now();
    for (uint64_t i = 0; !quit_; ++i) {
      PatternLook look;
      int res = 0;
      {
        // One snapshot per frame, so a Put during rendering shows from the next frame on.
        std::lock_guard<std::mutex> hold(lock_);
        look.exposureUs = value_[STRELNET_PARA_EXPOTIME];
        look.gain = value_[STRELNET_PARA_AGAIN];
        look.brightness = value_[STRELNET_PARA_BRIGHTNESS];
        look.contrast = value_[STRELNET_PARA_CONTRAST];
        look.vflip = value_[STRELNET_PARA_VFLIP] != 0;
        look.hflip = value_[STRELNET_PARA_HFLIP] != 0;
        look.mono = value_[STRELNET_PARA_CHROME] != 0;
        res = value_[STRELNET_PARA_RESOLUTION];
      }
      Frame f;
      // Put keeps the index within sizes_, which does not change after construction.
      const auto& size = sizes_[static_cast<size_t>(res)];
      RenderPattern(size.first, size.second, i, look, o_.still, &f);
      // Derived from the frame index, not the clock: at 30 fps frame 31 gets 1033 ms.
      f.ptsMs = static_cast<int64_t>(i) * 1000 / std::max(1, o_.fps);
      hub_->Publish(std::move(f));
      // Counted from the schedule, not from now, so rendering time does not add up to drift.
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  PatternOptions o_;
  std::vector<std::pair<int, int>> sizes_;
  std::mutex lock_;  // guards value_ and range_
  std::map<int, StrelnetParamRange> range_;
  std::map<int, int> value_;
  FrameHub* hub_ = nullptr;
  std::atomic<bool> quit_{false};
  std::thread thread_;  // renders frames at the frame rate; Start to Stop
};

}  // namespace

std::unique_ptr<FrameSource> MakePatternSource(const PatternOptions& o) { return std::make_unique<PatternSource>(o); }

}  // namespace camd
