// The RGB and YUV frame path: a packed 4:2:2 frame becomes an RGB image in
// the caller's buffer, laid out as every later step reads it (padded rows of
// the output format's samples per pixel), and the 8-bit pipeline's
// corrections and colour steps run on it in place. No worker threads.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/result.h"
#include "kernels/convert.h"
#include "kernels/tables.h"
#include "kernels/tone.h"
#include "pipeline/chain_internal.h"
#include "pipeline/helper.h"

namespace brivo {

namespace {

// The clamp has to come before the narrowing, as a plain cast would wrap 260 to 4 and turn a
// bright sample dark.
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The conversions write width x height RGB pixels as one run (pairs may
// straddle rows when the width is odd). This moves them into the processed
// layout in place: padded rows of spp samples, a fourth sample 0, or for one
// sample the grey of the three. Walking from the last pixel back is safe, as
// every pixel moves to an address at or after its run address.
void Relayout(uint8_t* image, int32_t width, int32_t height, int spp) {
  const size_t pitch = RowPitch(width, spp, 1);
  const size_t w = static_cast<size_t>(width);
  // With three samples and no row padding the run already has the processed layout.
  if (spp == 3 && pitch == 3 * w) return;
  const size_t n = static_cast<size_t>(spp);
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* src = image + static_cast<size_t>(y) * w * 3;
    uint8_t* dst = image + static_cast<size_t>(y) * pitch;
    for (size_t x = w; x-- > 0;) {
      // All three samples are read before the first write because source and target can overlap.
      // With four samples, pixel 1 of row 0 reads bytes 3 to 5 and writes 4 to 7, so storing red
      // first would destroy green.
      const uint8_t r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2];
      uint8_t* p = dst + x * n;
      if (spp == 1) {
        p[0] = static_cast<uint8_t>(LumaRInt[r] + LumaGInt[g] + LumaBInt[b]);
      } else {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        if (spp == 4) p[3] = 0;
      }
    }
  }
}

}  // namespace

// Format 6: b0 b1 b2 b3 give two pixels, lumas from b3 and b2, red chroma b1,
// blue chroma b0; red, green, blue whatever the byte order.
void ConvertYuvFormat6(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int spp) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Two pixels share four source bytes, so pixel i starts at source byte 2 * i and output byte 3 *
  // i: pair i = 4 reads from byte 8 and writes from byte 12.
  for (size_t i = 0; i + 1 < pixels + 1; i += 2) {
    const uint8_t* g = src + 2 * i;
    // The chroma terms are worked out once and used for both pixels of the pair, which differ only
    // in luma. Green loses a share of both chroma samples, hence the sum that is subtracted.
    const int32_t cr = YuvChroma1596[g[1]];
    const int32_t gg = YuvChroma0391[g[0]] + YuvChroma0813[g[1]];
    const int32_t cb = YuvChroma2018[g[0]];
    uint8_t* d = dst + 3 * i;
    const int32_t y1 = YuvLuma[g[3]];
    d[0] = Clamp255(y1 + cr);
    d[1] = Clamp255(y1 - gg);
    d[2] = Clamp255(y1 + cb);
    // With an odd pixel count the last group yields one pixel; a second one would be written past
    // the run of 3 * pixels bytes.
    if (i + 1 < pixels) {
      const int32_t y2 = YuvLuma[g[2]];
      d[3] = Clamp255(y2 + cr);
      d[4] = Clamp255(y2 - gg);
      d[5] = Clamp255(y2 + cb);
    }
  }
  Relayout(dst, width, height, spp);
}

// Format 11: the library's 4:2:2 conversion.
void ConvertYuvFormat11(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int spp) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Whole pairs through the kernel, a last odd pixel from its half pair.
  const size_t pairs = pixels / 2;
  // The frame goes to the kernel as a single row of 2 * pairs pixels, so a pair that straddles two
  // image rows needs no special care.
  if (pairs) ConvertYuv422ToRgb24(src, dst, static_cast<int>(2 * pairs), 1);
  if (pixels & 1) {
    const uint8_t* g = src + 4 * pairs;
    // A last odd pixel has two source bytes where the kernel reads four. The local copy fills the
    // missing half with neutral chroma and black luma, and the output goes through a local buffer,
    // so that neither side is accessed past its end.
    const uint8_t half[4] = {g[0], g[1], 128, 16};
    uint8_t two[6];
    ConvertYuv422ToRgb24(half, two, 2, 1);
    std::memcpy(dst + 6 * pairs, two, 3);
  }
  Relayout(dst, width, height, spp);
}

// Turns the interleaved sums into one averaged plane per colour: red, green, blue. The caller must
// have sized the planes to 3 * n and hold the dark-field mutex. The division cuts the fraction (a
// sum of 10 over 4 frames gives 2), and a target of zero counts as one frame.
void PL_FinishDarkFrameRgb(ChainState<uint8_t>& st, int32_t width, int32_t height) {
  RgbDarkField& rd = st.rgbDark;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const unsigned frames = static_cast<unsigned>(std::max(st.dark.targetCount, 1));
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      rd.planes[static_cast<size_t>(c) * n + i] =
          static_cast<uint8_t>(rd.sums[3 * i + static_cast<size_t>(c)] / frames);
  rd.present = true;
}

// The same averaging for BGR images: the sums follow the image order, so colour plane c is read
// from sample 2 - c and the planes still end up as red, green, blue.
void PL_FinishDarkFrameBgr(ChainState<uint8_t>& st, int32_t width, int32_t height) {
  RgbDarkField& rd = st.rgbDark;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const unsigned frames = static_cast<unsigned>(std::max(st.dark.targetCount, 1));
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      rd.planes[static_cast<size_t>(c) * n + i] =
          static_cast<uint8_t>(rd.sums[3 * i + static_cast<size_t>(2 - c)] / frames);
  rd.present = true;
}

namespace {

// Calls f with a pointer to each pixel and its index y * w + x. The pointer skips the row padding
// while the index doesn't, so f can address unpadded per-pixel arrays with it.
template <typename F>
void ForEachPixel(uint8_t* image, int32_t w, int32_t h, int spp, F&& f) {
  const size_t pitch = RowPitch(w, spp, 1);
  const size_t n = static_cast<size_t>(spp);
  size_t i = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = image + static_cast<size_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x, p += n, ++i) f(p, i);
  }
}

// Gives the vector exactly the requested length, or returns false when it is over the limit or
// memory runs out. A vector that already fits keeps its old contents, so callers that accumulate
// must clear it themselves.
bool FitWords(std::vector<uint32_t>& v, size_t words) {
  if (words > kMaxCorrectionWords) return false;
  try {
    if (v.size() != words) v.assign(words, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Steps on a 3- or 4-sample image; for 1-sample output the caller runs them
// on a 3-sample copy.
HRESULT ProcessBitmap(PipeLine8& pl, uint8_t* image, int spp, const chain::FrameSizes& fs,
                      const chain::FrameSettings& set, const uint8_t* raw, bool forceChrome) {
  ChainState<uint8_t>& st = *pl.chain;
  const PipeLineSettings& s = set.s;
  const int32_t w = fs.w;
  const int32_t h = fs.h;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const int red = pl.bgr ? 2 : 0;
  const int blue = pl.bgr ? 0 : 2;
  // Corrections are stored by colour (0 red, 1 green, 2 blue) while the image may be RGB or BGR.
  // For BGR this map is {2, 1, 0}, and every per-colour lookup below goes through it.
  int plane[3];  // colour plane of image channel k
  plane[red] = 0;
  plane[1] = 1;
  plane[blue] = 2;
  // The raw 4:2:2 frame takes two bytes per pixel, so the ISP's statistics are read from behind
  // the first 2 * n bytes.
  const uint8_t* trailerPtr = (pl.hasIsp || pl.ispHasRect) ? raw + n * 2 : nullptr;

  // 1, 2. Flat field per channel.
  {
    FlatField& ff = st.flat;
    bool notify = false;
    {
      std::lock_guard<std::mutex> lock(pl.ffcMutex);
      if (ff.averaging) {
        // Sums of another size, or ones not gathered from an RGB image, can't be continued, so the
        // averaging starts again from zero with this frame.
        if (!ff.rgb || ff.width != w || ff.height != h || ff.sums.size() != 3 * n) {
          if (!FitWords(ff.sums, 3 * n)) return E_OUTOFMEMORY;
          std::fill(ff.sums.begin(), ff.sums.end(), 0u);
          ff.rgb = true;
          ff.width = w;
          ff.height = h;
          ff.framesCounted = 0;
        }
        uint32_t* sums = ff.sums.data();
        ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t i) {
          for (int k = 0; k < 3; ++k) sums[3 * i + static_cast<size_t>(k)] += p[k];
        });
        // The frame count is an 8-bit setting, so a sum stays at or below 255 * 255 = 65025 and
        // fits its 32-bit word. A setting of zero counts as one frame.
        if (++ff.framesCounted >= std::max<uint8_t>(ff.framesToAverage, 1)) {
          long double total[3] = {0, 0, 0};
          for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) total[k] += sums[3 * i + static_cast<size_t>(k)];
          // A channel that is black throughout would give zero gains and blank the channel. In
          // that case no gains are computed and any earlier ones stay, but the averaging still
          // ends.
          if (total[0] > 0 && total[1] > 0 && total[2] > 0) {
            if (!FitWords(ff.gains, 3 * n)) return E_OUTOFMEMORY;
            for (size_t i = 0; i < n; ++i) {
              for (int k = 0; k < 3; ++k) {
                const uint32_t sum = sums[3 * i + static_cast<size_t>(k)];
                // The gain is the channel's mean sum divided by the pixel's own, with 65536 for
                // 1.0: a pixel with half the mean gets 131072. A zero sum is taken as 1 to avoid
                // dividing by zero, and results too large for 32 bits are held at the maximum
                // before the cast.
                const long double g = total[k] * 65536.0L / (static_cast<long double>(n) * (sum ? sum : 1));
                ff.gains[static_cast<size_t>(plane[k]) * n + i] =
                    g >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<uint32_t>(g);
              }
            }
            ff.gainWidth = w;
            ff.gainHeight = h;
            ff.ready = true;
          }
          ff.averaging = false;
        }
        notify = true;
      }
    }
    // Runs after each averaged frame, not just the last. The mutex is released first, so a
    // callback that asks for flat-field state doesn't block on it, and it is taken again for the
    // correction.
    if (notify && pl.cb.ffcDone) pl.cb.ffcDone(pl.cb.ctx);
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    // The gains are used only when they were made for RGB and for this very size, since they are
    // addressed by pixel index.
    if (ff.on && ff.ready && ff.rgb && ff.gainWidth == w && ff.gainHeight == h && ff.gains.size() >= 3 * n) {
      const uint32_t* g = ff.gains.data();
      ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t i) {
        for (int k = 0; k < 3; ++k) {
          // The product needs 64 bits, as 255 times a large gain exceeds 32. A sample of 100 with
          // a gain of 98304 (1.5) gives 150; 200 would give 300, and the comparison with 0xFFFFFF
          // turns that into 255.
          const uint64_t v = static_cast<uint64_t>(p[k]) * g[static_cast<size_t>(plane[k]) * n + i];
          p[k] = v > 0xFFFFFF ? 255 : static_cast<uint8_t>(v >> 16);
        }
      });
    }
  }

  // 3, 4. Dark field per channel.
  {
    DarkField<uint8_t>& df = st.dark;
    RgbDarkField& rd = st.rgbDark;
    bool notify = false;
    {
      std::lock_guard<std::mutex> lock(df.mutex);
      if (df.capturing) {
        // A change of size clears the sums and the count, so frames of different sizes never mix
        // in one dark field.
        if (rd.width != w || rd.height != h || rd.sums.size() != 3 * n) {
          if (!FitWords(rd.sums, 3 * n)) return E_OUTOFMEMORY;
          std::fill(rd.sums.begin(), rd.sums.end(), 0u);
          rd.width = w;
          rd.height = h;
          df.frameCount = 0;
        }
        uint32_t* sums = rd.sums.data();
        ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t i) {
          for (int k = 0; k < 3; ++k) sums[3 * i + static_cast<size_t>(k)] += p[k];
        });
        if (++df.frameCount >= std::max(df.targetCount, 1)) {
          // The planes must have their full length before the finishing function runs, as it
          // writes 3 * n bytes without checking.
          try {
            if (rd.planes.size() != 3 * n) rd.planes.assign(3 * n, 0);
          } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
          }
          if (pl.bgr)
            PL_FinishDarkFrameBgr(st, w, h);
          else
            PL_FinishDarkFrameRgb(st, w, h);
          df.capturing = false;
        }
        notify = true;
      }
      // Still under the same lock, so when correction is on, the frame that completes a capture is
      // already corrected with the new planes.
      if (df.correcting && rd.present && rd.width == w && rd.height == h) {
        const uint8_t* dark = rd.planes.data();
        ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t i) {
          for (int k = 0; k < 3; ++k) {
            const uint8_t d = dark[static_cast<size_t>(plane[k]) * n + i];
            p[k] = p[k] > d ? static_cast<uint8_t>(p[k] - d) : 0;
          }
        });
        // Hot pixels: the same channel one pixel away.
        const size_t pitch = RowPitch(w, spp, 1);
        const size_t sp = static_cast<size_t>(spp);
        // The list holds x, y pairs that belong to one image size; at another size they would name
        // the wrong pixels, so they are ignored.
        if (df.defectGeometry.width == w && df.defectGeometry.height == h) {
          for (size_t i = 0; i + 1 < df.defects.size(); i += 2) {
            const int32_t x = df.defects[i];
            const int32_t y = df.defects[i + 1];
            // The repair needs a neighbour on all four sides, so defects on the outermost rows and
            // columns are left as they are.
            if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1) continue;
            uint8_t* p = image + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * sp;
            for (int k = 0; k < 3; ++k)
              p[k] = static_cast<uint8_t>((unsigned{p[k - pitch]} + p[k + pitch] + p[k - sp] + p[k + sp]) >> 2);
          }
        }
      }
    }
    if (notify && df.notify) df.notify(df.notifyCtx);
  }

  // 5. Black-balance initialisation.
  if (pl.bbInitRequest.exchange(false)) {
    PLRect win = set.abbRect;
    if (chain::PlaceWindow("BlackBalanceInitBmp", &win, fs)) {
      const uint32_t area = static_cast<uint32_t>((win.right - win.left) * (win.bottom - win.top));
      if (pl.ispHasRect && trailerPtr) {
        const uint8_t* t = trailerPtr + trailer::kAbbSums;
        chain::SetBlackBalanceFromAverage(pl, area, area, static_cast<double>(LoadU64Le(t)),
                                          static_cast<double>(LoadU64Le(t + 8)), static_cast<double>(LoadU64Le(t + 16)),
                                          area);
      } else {
        PLRect dw{Decimate(win.left, fs.d), Decimate(win.top, fs.d), Decimate(win.right, fs.d),
                  Decimate(win.bottom, fs.d)};
        const uint32_t count = (dw.right > dw.left && dw.bottom > dw.top)
                                   ? static_cast<uint32_t>((dw.right - dw.left) * (dw.bottom - dw.top))
                                   : 0;
        chain::SetBlackBalanceFromAverage(pl, count, count, 0, 0, 0, count);
      }
    }
    // The notification goes out even when the window couldn't be placed, so whoever made the
    // request isn't left waiting.
    chain::NotifyBlackBalance(pl);
  }
  // 6. Black balance on the channels.
  if (!pl.ispHasRect) {
    uint8_t off[3];
    {
      // The offsets come from the live settings and not from the frame's snapshot, which was taken
      // before step 5 ran.
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      for (int c = 0; c < 3; ++c) off[c] = static_cast<uint8_t>(pl.settings.blackBalance[c]);
    }
    if (off[0] || off[1] || off[2]) {
      ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t) {
        for (int k = 0; k < 3; ++k) {
          const uint8_t o = off[plane[k]];
          p[k] = p[k] > o ? static_cast<uint8_t>(p[k] - o) : 0;
        }
      });
    }
  }
  // 7. White balance (colour cameras).
  if (pl.colour) {
    // The frame that serves a request is measured without the current tables being applied, since
    // they are in the other branch; the sums therefore show the unbalanced colours.
    if (pl.wbInitRequest.exchange(false)) {
      PLRect win = set.awbRect;
      if (chain::PlaceWindow("WhiteBalanceInitBmp", &win, fs)) {
        double sum[3] = {0, 0, 0};
        uint32_t count = 0;
        if (pl.hasIsp && trailerPtr) {
          // The ISP's sums belong to the window at full size, so the count isn't decimated here,
          // unlike in the branch that adds up the image itself.
          count = static_cast<uint32_t>((win.right - win.left) * (win.bottom - win.top));
          for (int c = 0; c < 3; ++c)
            sum[c] = static_cast<double>(LoadU64Le(trailerPtr + trailer::kAwbSums + 8 * static_cast<size_t>(c)));
        } else {
          PLRect dw{Decimate(win.left, fs.d), Decimate(win.top, fs.d), Decimate(win.right, fs.d),
                    Decimate(win.bottom, fs.d)};
          dw.right = std::min(dw.right, w);
          dw.bottom = std::min(dw.bottom, h);
          const size_t pitch = RowPitch(w, spp, 1);
          for (int32_t y = dw.top; y < dw.bottom; ++y) {
            // Window rows count from the bottom of the stored image: with h = 100, window row 10
            // is image row 89.
            const uint8_t* row = image + static_cast<size_t>(h - 1 - y) * pitch;
            for (int32_t x = dw.left; x < dw.right; ++x) {
              const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(spp);
              for (int k = 0; k < 3; ++k) sum[plane[k]] += p[k];
              ++count;
            }
          }
        }
        chain::WhiteBalanceFromAverage(pl, count, count, sum[0], sum[1], sum[2], count);
      }
      PL_NotifyWhiteBalance(&pl);
    } else if (!pl.hasIsp && pl.rawWhiteBalance) {
      const uint8_t* lut[3];
      // The tables are kept by colour, so they are put into image channel order once instead of
      // being looked up for each sample.
      for (int k = 0; k < 3; ++k) lut[k] = pl.wbLut[static_cast<size_t>(plane[k])].data();
      ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t) {
        for (int k = 0; k < 3; ++k) p[k] = lut[k][p[k]];
      });
    }
  }
  // 8. Linear table.
  if ((s.processFlags & kProcessLinear) && pl.linear8) {
    const uint8_t* t = pl.linear8;
    ForEachPixel(image, w, h, spp, [&](uint8_t* p, size_t) {
      for (int k = 0; k < 3; ++k) p[k] = t[p[k]];
    });
  }
  // 9, 10. Vignetting and colour; 11. histogram (counts only here).
  uint32_t request = pl.histogramRequest.load();
  // Clears bit 0 and leaves the other bits alone. A failed exchange reloads the value, so a bit
  // set meanwhile by another thread isn't lost; afterwards a nonzero value means that this frame
  // counts a histogram.
  while (request && !pl.histogramRequest.compare_exchange_weak(request, request & ~1u)) {
  }
  // Vignetting is left out when a region is selected, as its tables are built for the whole
  // processing size.
  const bool vignet = !fs.hasRoi && s.vignetEnable != 0;
  chain::PrepareColourJob(pl, set, image, w, h, spp, vignet, request != 0, forceChrome);
  BandJob<uint8_t>& job = st.job;
  // Level range and curve are taken out of the job before the colour rows run and applied after
  // both histograms. The histograms thus count the values before these two steps, which matters
  // because the automatic level range is derived from histogram data.
  const bool level = job.levelRange;
  const uint8_t* curve = job.curve;
  job.levelRange = false;
  job.curve = nullptr;
  ColourStageRows(job, image, h, st.hist[0], 0);
  if (job.histogram) chain::PublishHistogram(pl, 1, w, h, job.chrome);
  // 12. Second histogram.
  chain::SecondHistogram(pl, image, w, h, spp, job.chrome);
  // 13, 14. Level range and curve.
  if (level) {
    // The level tables lie in output byte order behind the grey one, so red is table 3 for BGR and
    // table 1 for RGB. The function chosen below takes them by colour.
    const uint8_t* r = pl.bgr ? job.level[3] : job.level[1];
    const uint8_t* b = pl.bgr ? job.level[1] : job.level[3];
    (pl.bgr ? ApplyChannelLutsBgrByte : ApplyChannelLutsRgbByte)(job.chrome, job.level[0], r, job.level[2], b, w, h,
                                                                 image, spp);
  }
  if (curve) ApplyLutRgbByte(curve, w, h, image, spp);
  // 15. Sharpening and the AE window.
  UsmParams up = chain::UsmParamsOf(pl, s, spp);
  if (up.strength) PL_Usm<uint8_t>(up, image, w, h);
  // The box is drawn after sharpening, so its lines aren't sharpened with the picture. Its corners
  // are decimated to match the image.
  if (pl.drawAeRect.load()) {
    AeBox& box = st.aeBox;
    box.window = RegionRect{Decimate(set.aeRect.left, fs.d), Decimate(set.aeRect.top, fs.d),
                            Decimate(set.aeRect.right, fs.d), Decimate(set.aeRect.bottom, fs.d)};
    box.spp = spp;
    box.bits = 8;
    box.upsideDown = pl.upsideDown;
    PL_DrawAeRect<uint8_t>(box, image, w, h);
  }
  return S_OK;
}

}  // namespace

namespace {

// The steps on image (imageSpp samples), the result in out in the output
// layout: the same buffer, or for grey output sample 0 packed from the copy.
HRESULT RunBitmap(PipeLine8& pl, uint8_t* image, int imageSpp, uint8_t* out, const PLRect* roi, uint8_t decimation,
                  const uint8_t* raw) {
  chain::FrameSizes fs = chain::SizesOf(pl, roi, decimation);
  // Every step runs at the size the conversion wrote: the output size.
  fs.w = fs.ow = Decimate(pl.outWidth, fs.d);
  fs.h = fs.oh = Decimate(pl.outHeight, fs.d);
  if (fs.w <= 0 || fs.h <= 0) return E_INVALIDARG;
  // One snapshot serves the whole frame, so a setter on another thread can't change the settings
  // taken from it halfway through the steps.
  const chain::FrameSettings set = chain::SnapshotFrame(pl);
  // A mismatch means the steps run on the 3-sample copy for grey output. The same flag asks the
  // steps for monochrome handling, after which sample 0 is what gets packed.
  const bool grey = imageSpp != pl.spp;
  if (HRESULT hr = ProcessBitmap(pl, image, imageSpp, fs, set, raw, grey); Failed(hr)) return hr;
  if (grey) chain::PackGrey<uint8_t>(image, out, fs.w, fs.h);
  // Uses the pipeline's sample count and not the image's, because after packing the output has one
  // sample per pixel.
  FlipParams fp = chain::FlipParamsOf(pl, set.s, pl.spp, false, fs.ow, fs.oh, 0, 0);
  PL_FlipNegative<uint8_t>(fp, out, nullptr, fs.ow, fs.oh);
  return S_OK;
}

}  // namespace

HRESULT PL_ProcessBitmap(PipeLine8* pl, uint8_t* image, const PLRect* roi, uint8_t decimation, const uint8_t* raw) {
  // In-place processing needs three or four samples per pixel, so grey output is turned away here;
  // S_FALSE tells the caller that the image is untouched.
  if (!pl || !image || pl->spp == 1) return S_FALSE;
  std::lock_guard<std::recursive_mutex> frame(pl->frameMutex);
  return RunBitmap(*pl, image, pl->spp, image, roi, decimation, raw);
}

HRESULT PLHlperBase::ProcessYuvFrame(const uint8_t* raw, uint8_t* out, const PLRect* roi, uint8_t decimation) {
  if (!raw || !out) return E_POINTER;
  // The shared pointer keeps the pipeline alive for the whole call, even if the device drops its
  // own reference meanwhile.
  const std::shared_ptr<PipeLine8> pl = Pipeline8();
  // Decimation 0 and 1 both mean full size.
  const int d = decimation >= 2 ? decimation : 1;
  const int32_t ow = Decimate(pl ? pl->outWidth : outWidth, d);
  const int32_t oh = Decimate(pl ? pl->outHeight : outHeight, d);
  if (ow <= 0 || oh <= 0) return E_INVALIDARG;
  auto convert = [&](uint8_t* dst, int spp) {
    if (format == kFormatPacked16)
      ConvertYuvFormat6(raw, dst, ow, oh, spp);
    else
      ConvertYuvFormat11(raw, dst, ow, oh, spp);
  };
  if (!pl) {
    // Without a pipeline the frame is only converted, and S_FALSE reports that no correction ran.
    // An output format outside the table falls back to its first entry.
    convert(out, kOutputSamples[outputFormat < kOutputFormatCount ? outputFormat : 0]);
    return S_FALSE;
  }
  std::lock_guard<std::recursive_mutex> frame(pl->frameMutex);
  if (pl->spp != 1) {
    convert(out, pl->spp);
    return RunBitmap(*pl, out, pl->spp, out, roi, decimation, raw);
  }
  // Grey output: the colour steps need the colour image, in a 3-sample copy.
  ChainState<uint8_t>& st = *pl->chain;
  const size_t need = RowPitch(ow, 3, 1) * static_cast<size_t>(oh);
  try {
    // The copy buffer grows but never shrinks here, so steady frames need no allocation. It
    // belongs to the pipeline and is used under the frame lock taken above.
    if (st.greyWork.size() < need) st.greyWork.resize(need);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  convert(st.greyWork.data(), 3);
  return RunBitmap(*pl, st.greyWork.data(), 3, out, roi, decimation, raw);
}

}  // namespace brivo
