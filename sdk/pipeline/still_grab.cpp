// The still grab (one raw frame at the still resolution through a reduced
// chain) and the complementary-colour (GMCY) conversion. The first two run on the camera's fill-buffer thread, like the
// chain, so they never overlap it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/result.h"
#include "kernels/balance.h"
#include "kernels/convert.h"
#include "kernels/tone.h"
#include "pipeline/chain_internal.h"
#include "pipeline/frame_node.h"
#include "pipeline/helper.h"

namespace brivo {

// ---------------------------------------------------------------------------
// GMCY conversion.

namespace {

// Each output sample comes from rows i and i + 2 over three columns: y is the mean of four
// samples, while g and f tell how far the side neighbours lie above the centre in each row. in and
// out must be separate buffers, since later samples still read the original values. At i = 0, j =
// 2, samples 60 40 60 in row 0 and 30 50 30 in row 2 give y = 45, g = 20, f = -20 and q = 45 - 40
// + 10 = 15.
template <typename T>
void Gmcy(const T* in, T* out, int32_t width, int32_t height, int32_t maxv) {
  const size_t w = static_cast<size_t>(width);
  auto P = [&](int32_t r, int32_t c) -> int32_t { return in[static_cast<size_t>(r) * w + static_cast<size_t>(c)]; };
  for (int32_t i = 0; i <= height - 3; ++i) {
    T* row = out + static_cast<size_t>(i) * w;
    for (int32_t j = 1; j <= width - 2; ++j) {
      const int32_t y = (P(i, j) + P(i, j + 1) + P(i + 2, j) + P(i + 2, j + 1)) >> 2;
      int32_t g = ((P(i, j + 1) + P(i, j - 1)) >> 1) - P(i, j);
      int32_t f = ((P(i + 2, j + 1) + P(i + 2, j - 1)) >> 1) - P(i + 2, j);
      // The row pattern repeats every four. The swap keeps f on source rows 1 and 2 of a group and
      // g on rows 0 and 3: at i = 2, f comes from row 2 and g from row 4.
      if (i % 4 == 1 || i % 4 == 2) std::swap(f, g);
      // On odd columns the centre and its neighbours trade places, so negating keeps the
      // difference as odd columns minus even ones.
      if (j & 1) {
        f = -f;
        g = -g;
      }
      const int32_t c1 = f;
      const int32_t c2 = g;
      int32_t q;
      // The mix depends on the parity of the site. In a flat area f and g are zero, so a level of
      // 100 gives 100 where both parities agree and 200 elsewhere. Results can leave the sample
      // range, hence the clamp before the cast.
      if (!(i & 1) && !(j & 1))
        q = y + 2 * c1 + (c2 >> 1);
      else if ((i & 1) && (j & 1))
        q = y - (c1 >> 1) - 2 * c2;
      else
        q = 2 * y + c2 - c1;
      row[j] = static_cast<T>(std::clamp(q, 0, maxv));
    }
    // Edge columns lack a neighbour on one side and copy the sample two columns in, which has the
    // same parity.
    row[0] = row[2];
    row[width - 1] = row[width - 3];
  }
  // Rows are also copied from two away to keep their parity. With 480 rows the loop ends at 477,
  // so 478 takes 476 and 479 takes 477.
  const size_t rowBytes = w * sizeof(T);
  std::memcpy(out, out + 2 * w, rowBytes);
  std::memcpy(out + w, out + 3 * w, rowBytes);
  std::memcpy(out + static_cast<size_t>(height - 2) * w, out + static_cast<size_t>(height - 4) * w, rowBytes);
  std::memcpy(out + static_cast<size_t>(height - 1) * w, out + static_cast<size_t>(height - 3) * w, rowBytes);
}

}  // namespace

// The caller's frame is replaced, but by way of gmcyBuffer, because Gmcy cannot work in place. The
// flags only switch the conversion on; frameFormat decides the sample width and the upper limit.
void PLHlperBase::ConvertGmcyFrame(void* frame, int32_t width, int32_t height, uint8_t frameFormat) {
  if (!(flags & (PYLVEX_FLAG_GMCY8 | PYLVEX_FLAG_GMCY12))) return;
  // The conversion reads two rows and one column on each side.
  if (!frame || width < 3 || height < 4) return;
  const bool wide = frameFormat == kFormatGmcy12;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (wide ? 2 : 1);
  // A frame larger than the scratch buffer made at set-up is left as it came.
  if (gmcyBuffer.empty() || gmcyBuffer.size() < bytes) return;
  if (wide) {
    Gmcy(static_cast<const uint16_t*>(frame), reinterpret_cast<uint16_t*>(gmcyBuffer.data()), width, height, 4095);
  } else {
    Gmcy(static_cast<const uint8_t*>(frame), gmcyBuffer.data(), width, height, 255);
  }
  std::memcpy(frame, gmcyBuffer.data(), bytes);
}

// ---------------------------------------------------------------------------
// Still grab.

namespace {

// Turns raw into the finished image in out. Corrections run in place on the mosaic, then come
// demosaic, colour or tone, sharpening, the fit to the output size and the flip. frameMutex is
// held throughout because the job and the work buffer belong to the pipeline, not to this call.
// Running out of memory is reported before raw is changed.
template <typename T>
HRESULT StillChain(PipeLine<T>& pl, T* raw, uint8_t* out, uint8_t* rawCopy, int bits, int32_t ow, int32_t oh,
                   int32_t fw, int32_t fh, int pattern) {
  std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
  ChainState<T>& st = *pl.chain;
  const chain::FrameSettings set = chain::SnapshotFrame(pl);
  const PipeLineSettings& s = set.s;
  const size_t rawBytes = static_cast<size_t>(fw) * static_cast<size_t>(fh) * sizeof(T);
  // Copied first, because the corrections below overwrite raw.
  if (rawCopy) std::memcpy(rawCopy, raw, rawBytes);
  const int spp = pl.spp;
  const bool deep = bits == 48 || bits == 64;
  const bool sameSize = ow == fw && oh == fh;
  // out can serve as the work image only if it has the frame's size and takes samples of type T;
  // 16-bit work for an 8-bit result needs more bytes than that result.
  const bool direct = sameSize && (sizeof(T) == 1 || deep || pl.outputFormat == 1 || pl.outputFormat == 5);
  const bool greyOut = pl.colour && spp == 1;
  const int stageSpp = greyOut ? 3 : spp;

  // Work images: the output itself when it can hold the result, else one
  // kept buffer for the larger of the two images (and a 3-sample stage for
  // grey output of a colour frame).
  T* work = reinterpret_cast<T*>(out);
  T* stage = work;
  // Sizes count samples of T, and the + 1 covers a remainder of the division. stillWork holds the
  // work image first and the grey stage from stageAt on. The pointers are taken after the resize,
  // which may move the storage.
  try {
    size_t need = 0;
    if (!direct) {
      const size_t a = RowPitchOf<T>(fw, spp) * static_cast<size_t>(fh);
      const size_t b = RowPitchOf<T>(ow, spp) * static_cast<size_t>(oh);
      need += std::max(a, b) / sizeof(T) + 1;
    }
    const size_t stageAt = need;
    if (greyOut) need += RowPitchOf<T>(fw, 3) * static_cast<size_t>(fh) / sizeof(T) + 1;
    if (st.stillWork.size() < need) st.stillWork.resize(need);
    if (!direct) work = st.stillWork.data();
    if (greyOut)
      stage = st.stillWork.data() + stageAt;
    else
      stage = work;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  if (pattern == 4) pattern = pl.bayer;
  if (!pl.ispHasRect) {
    uint16_t bb[3];
    {
      // Copying the three values keeps this lock short; it is released before the frame is
      // processed.
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      std::copy(pl.settings.blackBalance, pl.settings.blackBalance + 3, bb);
    }
    if (bb[0] || bb[1] || bb[2]) {
      if constexpr (sizeof(T) == 1) {
        // Limited before narrowing, since 300 would wrap to 44 in a byte.
        const uint8_t o[3] = {static_cast<uint8_t>(std::min<uint16_t>(bb[0], 255)),
                              static_cast<uint8_t>(std::min<uint16_t>(bb[1], 255)),
                              static_cast<uint8_t>(std::min<uint16_t>(bb[2], 255))};
        PL_SubtractBlackBalance<uint8_t>(pattern, o, fw, fh, raw);
      } else {
        PL_SubtractBlackBalance<uint16_t>(pattern, bb, fw, fh, raw);
      }
    }
  }
  // Both branches call this last before leaving the raw domain; for colour that means after the
  // raw white balance and before the demosaic.
  auto linear = [&] {
    if (!(s.processFlags & kProcessLinear)) return;
    const T* table;
    if constexpr (sizeof(T) == 1)
      table = pl.linear8;
    else
      table = pl.linear16;
    if (!table) return;
    const size_t n = static_cast<size_t>(fw) * static_cast<size_t>(fh);
    const uint32_t maxv = chain::MaxOf(pl);
    // The index is held to the pipeline's maximum, so a larger sample uses that entry instead of
    // reading beyond it.
    for (size_t i = 0; i < n; ++i) raw[i] = table[std::min<uint32_t>(raw[i], maxv)];
  };
  if (pl.colour) {
    if (!pl.hasIsp && pl.rawWhiteBalance)
      PL_ApplyWhiteBalanceRaw<T>(pattern, pl.wbLut[0].data(), pl.wbLut[1].data(), pl.wbLut[2].data(), fw, fh, raw);
    linear();
    PL_Demosaic<T>(chain::DemosaicParamsOf(pl, stageSpp), pattern, pl.siteTable, pl.stillMethod, fw, fh, raw, stage);
  } else {
    linear();
    PL_ConvertMono<T>(chain::DemosaicParamsOf(pl, spp), fw, fh, raw, stage);
  }

  // Vignetting, colour (or tone), level range and curve in one pass over the
  // frame, no workers, no histogram.
  const bool vignet = s.vignetEnable != 0;
  // Fills st.job, which both branches below read, so it has to come before them.
  chain::PrepareColourJob(pl, set, reinterpret_cast<uint8_t*>(stage), fw, fh, stageSpp, vignet, false, greyOut);
  if (pl.colour) {
    ColourStageRows(st.job, reinterpret_cast<uint8_t*>(stage), fh, st.hist[0], 0);
  } else {
    const BandJob<T>& j = st.job;
    if (vignet) {
      if constexpr (sizeof(T) == 1)
        (pl.bgr ? ApplyVignetBgrByte : ApplyVignetRgbByte)(j.vignetParams, stage, fw, fh, j.radius, j.vignetGain, 8);
      else
        (pl.bgr ? ApplyVignetBgrUshort : ApplyVignetRgbUshort)(j.vignetParams, stage, fw, fh, j.radius, j.vignetGain,
                                                               pl.sampleBits);
    }
    // Contrast 0, gamma 100 and brightness 0 are neutral, so the tone lookup is skipped.
    if (s.contrast != 0 || s.gamma != 100 || s.brightness != 0) {
      if constexpr (sizeof(T) == 1)
        ApplyLutMonoByte(pl.toneLut.data(), fw, fh, stage, spp);
      else
        ApplyLutMonoUshort(pl.toneLut.data(), fw, fh, stage, spp, pl.sampleBits);
    }
    if (j.levelRange) {
      if constexpr (sizeof(T) == 1)
        ApplyLutMonoByte(j.level[0], fw, fh, stage, spp);
      else
        ApplyLutMonoUshort(j.level[0], fw, fh, stage, spp, pl.sampleBits);
    }
    if (j.curve) {
      if constexpr (sizeof(T) == 1)
        ApplyLutRgbByte(j.curve, fw, fh, stage, spp);
      else
        ApplyLutRgbUshort(j.curve, fw, fh, stage, spp, pl.sampleBits);
    }
  }
  // Colour stages work on three samples per pixel; grey output is packed to one here, so
  // sharpening sees the samples that go out.
  if (greyOut) chain::PackGrey<T>(stage, work, fw, fh);
  UsmParams up = chain::UsmParamsOf(pl, s, spp);
  if (up.strength) PL_Usm<T>(up, work, fw, fh);

  bool out16 = false;
  if constexpr (sizeof(T) == 1) {
    FitToOutput(ow, oh, fw, fh, out, reinterpret_cast<uint8_t*>(work), spp);
  } else {
    // Resizing is done on bytes. The 8-bit image replaces the 16-bit one in the same buffer, and
    // out16 stays false whatever bits asks for.
    if (!sameSize) {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(work);
      ConvertUshortToByte(work, bytes, fw, fh, spp, pl.sampleBits);
      FitToOutput(ow, oh, fw, fh, out, bytes, spp);
    } else if (!deep && pl.outputFormat != 1 && pl.outputFormat != 5) {
      ConvertUshortToByte(work, out, fw, fh, spp, pl.sampleBits);
    } else {
      out16 = true;
      if (reinterpret_cast<uint8_t*>(work) != out)
        std::memcpy(out, work, RowPitchOf<uint16_t>(fw, spp) * static_cast<size_t>(fh));
    }
  }
  // The flip runs last, on out at its final size, and needs out16 to know the sample width there.
  FlipParams fp = chain::FlipParamsOf(pl, s, spp, out16, ow, oh, 0, 0);
  PL_FlipNegative<T>(fp, out, nullptr, ow, oh);
  return S_OK;
}

}  // namespace

// Reads one raw frame into stillRawBuffer, then copies it or runs it through StillChain. The
// status is 1 for a frame, -2 when waiting ends without one, or the negative code of a failed read
// or chain. If the raw buffer cannot be allocated, result keeps its default values.
void PLHlperBase::PLGrabPull(PLGrabPullResult* result, uint8_t* out, uint8_t* rawCopy, int bits,
                             const std::atomic<uint8_t>* wait, int32_t outputWidth, int32_t outputHeight,
                             int32_t frameWidth, int32_t frameHeight, uint32_t /*resolutionIndex*/, int pattern) {
  if (!result) return;
  *result = PLGrabPullResult{};
  // An unknown format falls back to 0, which keeps the table lookup in range.
  const uint8_t fmt = format < kPixelFormatCount ? format : 0;
  const size_t bpp = kPixelFormatBytes[fmt];
  const size_t frameBytes =
      static_cast<size_t>(std::max(frameWidth, 0)) * static_cast<size_t>(std::max(frameHeight, 0)) * bpp;
  const size_t rawBytes = std::max<size_t>(rawFrameSize, frameBytes);
  if (stillRawBuffer.size() < rawBytes && !stillRawBuffer.Allocate(rawBytes)) return;
  result->pixelFormat = fmt;

  FrameNode node;
  node.image = stillRawBuffer.data();
  node.pixelFormat = fmt;
  // The reader stops on its own timeout; between reads the caller's wait
  // flag decides whether to go on.
  std::atomic<int32_t> reading{1};
  int32_t status;
  for (;;) {
    BRIVO_TRACE("%s: <--", "GrabFrame");
    status = PLHlperReadFrame(&node, static_cast<uint32_t>(outputWidth), static_cast<uint32_t>(outputHeight), nullptr,
                              &reading, 0);
    BRIVO_TRACE("%s: -->, %d", "GrabFrame", status);
    // A status of 0 means no frame yet, and the read is repeated while wait is nonzero. A null
    // wait allows a single attempt.
    if (status != 0) break;
    if (!wait || wait->load() == 0) {
      result->status = -2;
      return;
    }
  }
  if (status < 0) {
    result->status = status;
    return;
  }
  // Without an output buffer the frame is read and dropped, and the frame details in result keep
  // their defaults.
  if (!out) {
    result->status = 1;
    return;
  }
  uint8_t* raw = stillRawBuffer.data();
  HRESULT hr = S_OK;
  // The plain copy needs frameWidth * frameHeight * bpp bytes in out and does not fill rawCopy.
  if (bits == 0) {
    std::memcpy(out, raw, frameBytes);
  } else if (UsesWidePipeline(flags, fmt)) {
    if (auto pl = Pipeline16())
      hr = StillChain<uint16_t>(*pl, reinterpret_cast<uint16_t*>(raw), out, rawCopy, bits, outputWidth, outputHeight,
                                frameWidth, frameHeight, pattern);
  } else if (auto pl = Pipeline8()) {
    hr = StillChain<uint8_t>(*pl, raw, out, rawCopy, bits, outputWidth, outputHeight, frameWidth, frameHeight, pattern);
  }
  // A still whose work buffer cannot be had is abandoned with the error.
  result->status = Failed(hr) ? hr : 1;
  result->flag = node.flag;
  result->seq = node.seq;
  // The timestamp is split into 32-bit halves: 0x100000005 gives low 5 and high 1.
  result->timestampLow = static_cast<uint32_t>(node.timestamp);
  result->timestampHigh = static_cast<uint32_t>(node.timestamp >> 32);
}

}  // namespace brivo
