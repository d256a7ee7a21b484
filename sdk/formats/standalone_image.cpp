#include "formats/standalone_image.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "kernels/convert.h"
#include "kernels/demosaic.h"
#include "kernels/layout.h"
#include "kernels/tables.h"

namespace brivo {

namespace {

constexpr uint32_t kFourCCYuy2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCCYuyv = MakeFourCC('Y', 'U', 'Y', 'V');

// Grey frames are written top-down, each value in every colour sample.
void ExpandMono(int32_t width, int32_t height, const void* input, void* output, int depth, int outputBits) {
  DemosaicParams p;
  p.upsideDown = true;
  p.spp = (outputBits == 24 || outputBits == 48) ? 3 : 4;
  const bool wideOut = outputBits == 48 || outputBits == 64;
  if (depth <= 8) {
    if (wideOut) return;
    p.bits = 8;
    PL_ConvertMono(p, width, height, static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output));
    return;
  }
  if (depth >= 16) return;
  const auto* in = static_cast<const uint16_t*>(input);
  if (wideOut) {
    p.bits = depth;
    PL_ConvertMono(p, width, height, in, static_cast<uint16_t*>(output));
    return;
  }
  // Deep grey to bytes: the kernels have no shifting expansion.
  const int shift = depth - 8;
  const size_t w = static_cast<size_t>(width);
  const size_t spp = static_cast<size_t>(p.spp);
  const size_t pitch = RowPitch(width, p.spp, 1);
  auto* out = static_cast<uint8_t*>(output);
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* src = in + static_cast<size_t>(y) * w;
    uint8_t* dst = out + static_cast<size_t>(y) * pitch;
    for (size_t x = 0; x < w; ++x) {
      const auto v = static_cast<uint8_t>(src[x] >> shift);
      uint8_t* px = dst + x * spp;
      px[0] = px[1] = px[2] = v;
      if (spp == 4) px[3] = 0;
    }
  }
}

void DemosaicMosaic(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output, int depth,
                    int outputBits) {
  // Below 4 pixels there is neither a border ring nor an interior.
  if (width < 4 || height < 4) return;
  const int pattern = std::max(0, BayerPatternOf(fourcc));
  // Channel 0 is blue in a bitmap, so the BGR site table is the colour of
  // each cell position.
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  const int spp = (outputBits == 24 || outputBits == 48) ? 3 : 4;
  const bool wideOut = outputBits == 48 || outputBits == 64;
  if (depth == 8) {
    if (wideOut) return;
    DemosaicBilinearByte(pattern, site, width, height, static_cast<const uint8_t*>(input),
                         static_cast<uint8_t*>(output), 8, spp, false);
    return;
  }
  if (depth < 9 || depth > 16) return;
  const auto* in = static_cast<const uint16_t*>(input);
  if (wideOut) {
    DeBayerV2Ushort(pattern, site, width, height, in, static_cast<uint16_t*>(output), depth, spp);
    return;
  }
  const size_t samples = RowPitch(width, spp, 2) / 2 * static_cast<size_t>(height);
  std::unique_ptr<uint16_t[]> temp(new (std::nothrow) uint16_t[samples]());
  if (!temp) return;
  auto* out = static_cast<uint8_t*>(output);
  if (spp == 4) {
    // The conversion writes every sample; seeding the fourth with the
    // caller's byte keeps it, as on the other mosaic paths.
    const size_t tempPitch = RowPitch(width, 4, 2) / 2;
    const size_t outPitch = RowPitch(width, 4, 1);
    for (int32_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
        temp[static_cast<size_t>(y) * tempPitch + x * 4 + 3] =
            static_cast<uint16_t>(out[static_cast<size_t>(y) * outPitch + x * 4 + 3] << (depth - 8));
      }
    }
  }
  DeBayerV2Ushort(pattern, site, width, height, in, temp.get(), depth, spp);
  ConvertUshortToByte(temp.get(), out, width, height, spp, depth);
}

// One white-balance table per channel over every sample value.
template <typename T>
void ApplyBalance(T* image, int32_t width, int32_t height, int maximum, const double gain[3], T* tables) {
  const size_t entries = static_cast<size_t>(maximum) + 1;
  for (int c = 0; c < 3; ++c) {
    T* table = tables + static_cast<size_t>(c) * entries;
    for (size_t v = 0; v < entries; ++v) {
      const double scaled = gain[c] * static_cast<double>(v);
      table[v] = static_cast<T>(scaled >= maximum ? maximum : static_cast<int>(scaled));
    }
  }
  const size_t pitch = RowPitch(width, 3, sizeof(T));
  auto* base = reinterpret_cast<uint8_t*>(image);
  for (int32_t y = 0; y < height; ++y) {
    T* px = reinterpret_cast<T*>(base + static_cast<size_t>(y) * pitch);
    for (int32_t x = 0; x < width; ++x, px += 3) {
      for (int c = 0; c < 3; ++c) {
        // A sample above the depth's maximum reads the last entry.
        const int v = std::min<int>(px[c], maximum);
        px[c] = tables[static_cast<size_t>(c) * entries + static_cast<size_t>(v)];
      }
    }
  }
}

template <typename T>
HRESULT AwbOnce(T* image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom,
                int maximum) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (right <= left || bottom <= top) return S_FALSE;

  const size_t pitch = RowPitch(width, 3, sizeof(T));
  const auto* base = reinterpret_cast<const uint8_t*>(image);
  uint64_t sum[3] = {0, 0, 0};  // blue, green, red
  for (int32_t r = top; r < bottom; ++r) {
    // Row r of the picture is stored row height - 1 - r.
    const T* px =
        reinterpret_cast<const T*>(base + static_cast<size_t>(height - 1 - r) * pitch) + static_cast<size_t>(left) * 3;
    for (int32_t x = left; x < right; ++x, px += 3) {
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(std::min<int>(px[c], maximum));
    }
  }
  const double n = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  const double blue = static_cast<double>(sum[0]) / n;
  const double green = static_cast<double>(sum[1]) / n;
  const double red = static_cast<double>(sum[2]) / n;
  constexpr double kTiny = 1.0 / 8388608.0;  // 2^-23
  if (red <= kTiny || blue <= kTiny) return S_FALSE;

  // Integer part as a signed 32-bit value; one that does not fit is no gain.
  auto gainCode = [](double q) -> int32_t { return q < 2147483648.0 ? static_cast<int32_t>(q) : 0; };
  const int32_t kr = gainCode(green * 256.0 / red);
  const int32_t kb = gainCode(green * 256.0 / blue);
  if (kr <= 0 || kb <= 0 || (kr == 256 && kb == 256)) return S_FALSE;

  const double smallest = static_cast<double>(std::min({kr, int32_t{256}, kb}));
  const double gain[3] = {kb / smallest, 256.0 / smallest, kr / smallest};  // blue, green, red

  const size_t entries = static_cast<size_t>(maximum) + 1;
  // Up to 14 bits the tables live on the stack (96 KiB at most).
  constexpr size_t kStackEntries = sizeof(T) == 1 ? 256 : size_t{1} << 14;
  if (entries <= kStackEntries) {
    std::array<T, 3 * kStackEntries> tables;
    ApplyBalance(image, width, height, maximum, gain, tables.data());
  } else {
    std::unique_ptr<T[]> tables(new (std::nothrow) T[3 * entries]);
    if (!tables) return E_OUTOFMEMORY;
    ApplyBalance(image, width, height, maximum, gain, tables.get());
  }
  return S_OK;
}

}  // namespace

void DeBayerV2(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output, uint8_t bitDepth,
               uint8_t outputBits) {
  if (!input || !output || width <= 0 || height <= 0) return;
  if (fourcc == kFourCCYuy2 || fourcc == kFourCCYuyv) {
    ConvertYuv422ToRgb24(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), width, height);
    return;
  }
  if (outputBits != 24 && outputBits != 32 && outputBits != 48 && outputBits != 64) return;
  if (fourcc == kFourCCMono) {
    ExpandMono(width, height, input, output, bitDepth, outputBits);
  } else {
    DemosaicMosaic(fourcc, width, height, input, output, bitDepth, outputBits);
  }
}

void DeBayer(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output, uint8_t bitDepth) {
  DeBayerV2(fourcc, width, height, input, output, bitDepth, 24);
}

double CalcClarityFactor(const void* image, int32_t bits, int32_t width, int32_t height) {
  if (!image || width < 5 || height < 5 || (bits != 8 && bits != 24 && bits != 32)) return 0.0;
  const int spp = bits / 8;
  const size_t pitch = RowPitch(width, spp, 1);
  const int32_t w = width / 5;
  const int32_t h = height / 5;
  const int32_t x0 = (width - w) / 2;
  const int32_t y0 = (height - h) / 2;
  const auto* base = static_cast<const uint8_t*>(image);
  auto grey = [&](int32_t x, int32_t y) -> int {
    const uint8_t* p = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * static_cast<size_t>(spp);
    if (spp == 1) return p[0];
    return static_cast<int>(LumaR[p[2]] + LumaG[p[1]] + LumaB[p[0]]);
  };
  double sum = 0.0;
  for (int32_t y = y0; y < y0 + h; ++y) {
    for (int32_t x = x0; x < x0 + w; ++x) sum += grey(x, y);
  }
  const double n = static_cast<double>(w) * static_cast<double>(h);
  const double mean = sum / n;
  double squares = 0.0;
  for (int32_t y = y0; y < y0 + h; ++y) {
    for (int32_t x = x0; x < x0 + w; ++x) {
      const double d = grey(x, y) - mean;
      squares += d * d;
    }
  }
  return squares / n;
}

HRESULT AwbOnceStandalone(void* image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t bits) {
  if (!image) return E_POINTER;
  if (bits > 16) return E_INVALIDARG;
  if (bits < 9) return AwbOnce(static_cast<uint8_t*>(image), width, height, left, top, right, bottom, 255);
  return AwbOnce(static_cast<uint16_t*>(image), width, height, left, top, right, bottom, (1 << bits) - 1);
}

}  // namespace brivo
