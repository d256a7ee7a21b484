// Tests only: a camera helper with one pipeline for the chain tests, small
// synthetic frames, and the reference arithmetic the tests compare with,
// written from the rules of the steps (not from the chain's code).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/process.h"
#include "pipeline/chain.h"
#include "testing/fake_helper.h"

namespace brivo::chaintest {

struct RigConfig {
  bool wide = false;  // 12-bit raw on the 16-bit instance
  bool colour = true;
  uint8_t outputFormat = 0;
  bool bgr = false;
  int pattern = 1;
  int32_t width = 10, height = 9;
  int workers = 0;        // 0, 1 or 3
  uint8_t format = 0xFF;  // the helper's data format; 0xFF: raw 8 or raw 12
};

// Starts workers by pretending the processor count the worker rule needs.
inline void StartWorkers(PipeLineBase* pl, int workers) {
  const int32_t saved = CpuCount;
  CpuCount = workers == 0 ? 2 : (workers == 1 ? 4 : 8);
  PL_Start(pl);
  CpuCount = saved;
}

class Rig {
 public:
  explicit Rig(const RigConfig& c) : cfg(c) {
    uint64_t flags = c.colour ? 0 : PYLVEX_FLAG_MONO;
    if (c.wide) flags |= PYLVEX_FLAG_RAW12;
    model = pltest::MakeModel(flags);
    store = pltest::MakeStore();
    dev.InitHelperDefaults(&model, store.get(), c.pattern, c.width, c.height, false, 1, 0, false);
    dev.outputFormat = c.outputFormat;
    dev.bgr = c.bgr;
    dev.format = c.format != 0xFF ? c.format : (c.wide ? kFormatRaw12 : kFormatRaw8);
    dev.InitPipeLineStep1(0, c.width, c.height, nullptr, 0, 0);
    pl = dev.Pipeline();
    StartWorkers(pl.get(), c.workers);
  }
  ~Rig() {
    if (pl) PL_Fini(pl.get());
  }
  template <typename T>
  PipeLine<T>& As() {
    return static_cast<PipeLine<T>&>(*pl);
  }
  // Runs one frame of the helper's format; raw is changed in place.
  HRESULT Frame(std::vector<uint16_t>& raw, std::vector<uint8_t>& out, uint16_t* companion = nullptr,
                const PLRect* roi = nullptr, uint8_t decimation = 0) {
    if (cfg.wide) return dev.ProcessFrameUshort(raw.data(), out.data(), companion, roi, decimation, 0);
    std::vector<uint8_t>& bytes = raw8;
    bytes.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) bytes[i] = static_cast<uint8_t>(raw[i]);
    return dev.ProcessFrameByte(bytes.data(), out.data(), companion, roi, decimation, 0);
  }
  size_t OutBytes() const {
    return OutputStride(cfg.width, kOutputSamples[cfg.outputFormat], kOutputSampleBits[cfg.outputFormat]) *
           static_cast<size_t>(cfg.height);
  }

  RigConfig cfg;
  PylvexModel model;
  std::unique_ptr<ConfigStore> store;
  pltest::FakeDevice dev;
  std::shared_ptr<PipeLineBase> pl;
  std::vector<uint8_t> raw8;
};

inline std::vector<uint16_t> Noise(size_t n, uint32_t maxv, uint32_t seed) {
  std::vector<uint16_t> v(n);
  uint32_t s = seed * 2654435761u + 12345u;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<uint16_t>((s >> 8) % (maxv + 1));
  }
  return v;
}

// Filter colour (0 red, 1 green, 2 blue) of a raw site: the pattern's cell
// read row by row from the top-left ("GBRG": G B on the first row).
inline int SiteColour(int pattern, int x, int y) {
  static constexpr char kCells[4][5] = {"GBRG", "RGGB", "BGGR", "GRBG"};
  const char c = kCells[pattern & 3][(y & 1) * 2 + (x & 1)];
  return c == 'R' ? 0 : (c == 'G' ? 1 : 2);
}

// Bilinear demosaic of a raw frame: value of colour c (0 R, 1 G, 2 B) at
// (x, y). Border: own colour from the sample, the others the truncated mean
// of the 8 neighbours of that colour (clamped to maxv); interior: the
// neighbour rules of the bilinear method.
struct RefRgb {
  uint32_t c[3];
};
inline std::vector<RefRgb> RefBilinear(const std::vector<uint32_t>& raw, int w, int h, int pattern, uint32_t maxv) {
  std::vector<RefRgb> out(static_cast<size_t>(w) * h);
  auto P = [&](int x, int y) { return raw[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      RefRgb& o = out[static_cast<size_t>(y) * w + x];
      const int own = SiteColour(pattern, x, y);
      o.c[own] = P(x, y);
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      if (border) {
        uint64_t sum[3] = {0, 0, 0};
        uint32_t cnt[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int c = SiteColour(pattern, nx, ny);
            if (c == own) continue;
            sum[c] += P(nx, ny);
            ++cnt[c];
          }
        for (int c = 0; c < 3; ++c)
          if (c != own) o.c[c] = static_cast<uint32_t>(std::min<uint64_t>(sum[c] / cnt[c], maxv));
      } else if (own == 1) {
        o.c[1] = (P(x, y) + P(x - 1, y - 1)) >> 1;
        o.c[SiteColour(pattern, x - 1, y)] = (P(x - 1, y) + P(x + 1, y)) >> 1;
        o.c[SiteColour(pattern, x, y - 1)] = (P(x, y - 1) + P(x, y + 1)) >> 1;
      } else {
        o.c[1] = (P(x, y - 1) + P(x, y + 1) + P(x - 1, y) + P(x + 1, y)) >> 2;
        o.c[2 - own] = (P(x - 1, y - 1) + P(x + 1, y - 1) + P(x - 1, y + 1) + P(x + 1, y + 1)) >> 2;
      }
    }
  }
  return out;
}

// Output channel of a colour: red first unless BGR.
inline int ChannelOf(int colour, bool bgr) { return bgr ? 2 - colour : colour; }

}  // namespace brivo::chaintest
