/*
 * Turns Bayer raw frames into three-channel images by bilinear interpolation and maps pattern
 * indices to FourCCs and site colours. The whole-frame and band entry points wrap the raw buffer
 * in a RawRows view and meet in DemosaicBilinearRows, which does the border first and then the
 * interior. Bands are given in output memory rows and converted to raw rows before that. The site
 * table passed by the caller decides which output channel each colour fills, so it must be built
 * for the wanted byte order. No state is kept between calls.
 */
#include "kernels/demosaic.h"

#include <algorithm>

#include "kernels/demosaic_bilinear.h"

namespace brivo {

uint32_t BayerFourCC(int pattern) {
  switch (pattern) {
    case 0:
      return MakeFourCC('G', 'B', 'R', 'G');
    case 1:
      return MakeFourCC('R', 'G', 'G', 'B');
    case 2:
      return MakeFourCC('B', 'G', 'G', 'R');
    default:
      return MakeFourCC('G', 'R', 'B', 'G');
  }
}

// Inverts BayerFourCC by trying the four indices, so the two cannot disagree; "GRBG" is found at
// index 3 through the default case there.
int BayerPatternOf(uint32_t fourcc) {
  for (int p = 0; p < 4; ++p) {
    if (BayerFourCC(p) == fourcc) return p;
  }
  return -1;
}

// Only the red and blue entries depend on the byte order; green stays at channel 1. For example,
// pattern 1 at column 1, row 0 reads entry 4 + 0 + 1 = 5, which is green.
void BuildBayerSiteTable(bool bgr, uint8_t site[16]) {
  const uint8_t r = bgr ? 2 : 0;
  const uint8_t b = bgr ? 0 : 2;
  const uint8_t table[16] = {1, b, r, 1, r, 1, 1, b, b, 1, 1, r, 1, r, b, 1};
  std::copy(table, table + 16, site);
}

BayerColor BayerColorAt(int pattern, int x, int y) {
  uint8_t rgb[16];
  // The RGB order makes the channel numbers equal to the BayerColor values, which the cast below
  // relies on; a BGR table would swap red and blue.
  BuildBayerSiteTable(false, rgb);
  return static_cast<BayerColor>(rgb[BayerSiteIndex(pattern & 3, x, y)]);
}

namespace {

// Handles a pixel at the very edge by testing each of the 8 neighbours against the frame. At the
// top-left corner of an RGGB frame three remain: two green and one blue, so green is the mean of
// two samples and blue is a copy. At most eight 16-bit samples are added, which fits in unsigned.
template <typename T>
void BorderPixel(const uint8_t* cell, RawRows<T> in, T* px, int x, int y, int width, int height, int maxValue) {
  const int own = cell[(y & 1) * 2 + (x & 1)] & 3;
  unsigned sum[4] = {0, 0, 0, 0};
  unsigned count[4] = {0, 0, 0, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    const int ny = y + dy;
    if (ny < 0 || ny >= height) continue;
    const T* row = in.Row(ny);
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx;
      if ((dx == 0 && dy == 0) || nx < 0 || nx >= width) continue;
      const int c = cell[(ny & 1) * 2 + (nx & 1)] & 3;
      // Neighbours of the site's own colour add nothing, since that channel is taken from the raw
      // sample itself.
      if (c == own) continue;
      sum[c] += row[nx];
      ++count[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (c == own) {
      px[c] = in.Row(y)[x];
    } else {
      // The count test prevents a division by zero. Only the means are limited to maxValue; the
      // own sample above is copied as it is.
      const unsigned mean = count[c] != 0 ? sum[c] / count[c] : 0;
      px[c] = static_cast<T>(std::min<unsigned>(mean, static_cast<unsigned>(maxValue)));
    }
  }
}

// Neighbours that feed the two other channels of a site, for the pixels whose
// eight neighbours all lie inside the frame.
struct SiteNeighbours {
  // A red or blue site fills all 8 entries, four green and four of the opposite colour. A green
  // site fills 4, because its diagonal neighbours are green too.
  int own = 0;
  int count = 0;
  int dx[8] = {};
  int dy[8] = {};
  int channel[8] = {};
  unsigned n[4] = {0, 0, 0, 0};  // samples per channel
};

// Same result as BorderPixel without the frame tests, so x must lie in 1 .. width - 2 and all
// three row pointers must be valid. rows[1] is the pixel's own row, which is why dy is offset by
// 1.
template <typename T>
void InnerBorderPixel(const SiteNeighbours& s, const T* const rows[3], T* px, int x, int maxValue) {
  unsigned sum[4] = {0, 0, 0, 0};
  for (int k = 0; k < s.count; ++k) sum[s.channel[k]] += rows[1 + s.dy[k]][x + s.dx[k]];
  for (int ch = 0; ch < 3; ++ch) {
    if (ch == s.own) {
      px[ch] = rows[1][x];
    } else {
      const unsigned mean = s.n[ch] != 0 ? sum[ch] / s.n[ch] : 0;
      px[ch] = static_cast<T>(std::min<unsigned>(mean, static_cast<unsigned>(maxValue)));
    }
  }
}

}  // namespace

template <typename T>
void DemosaicBorderReference(int pattern, const uint8_t* site, RawRows<T> in, T* out, int width, int height, int bits,
                             int spp, bool upsideDown, int y0, int y1) {
  if (width < 4 || height < 4) return;
  y1 = std::min(y1, height);
  y0 = std::max(y0, 0);
  const uint8_t* cell = site + (pattern & 3) * 4;
  // Colours repeat every two rows and columns, so one neighbour list per parity of y and x serves
  // the whole frame.
  SiteNeighbours nb[4];
  for (int py = 0; py < 2; ++py) {
    for (int px = 0; px < 2; ++px) {
      SiteNeighbours& s = nb[py * 2 + px];
      s.own = cell[py * 2 + px] & 3;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          // The & 1 also wraps -1 to 1, so the row above row 0 of the cell is its row 1.
          const int c = cell[((py + dy) & 1) * 2 + ((px + dx) & 1)] & 3;
          if (c == s.own) continue;
          s.dx[s.count] = dx;
          s.dy[s.count] = dy;
          s.channel[s.count] = c;
          ++s.count;
          ++s.n[c];
        }
      }
    }
  }
  const int maxValue = MaxSampleValue<T>(bits);
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(spp);
  for (int y = y0; y < y1; ++y) {
    T* row = ImageRow(out, pitch, OutputRowOf(y, height, upsideDown));
    const bool fullRow = y < 2 || y >= height - 2;
    const bool edgeRow = y == 0 || y == height - 1;
    // The first and last raw rows lack a neighbour, and the view may not hold a row beyond them.
    // Their pixels all go through BorderPixel, so the null pointers are not read.
    const T* rows[3] = {edgeRow ? nullptr : in.Row(y - 1), in.Row(y), edgeRow ? nullptr : in.Row(y + 1)};
    for (int x = 0; x < width; ++x) {
      // Jumps from column 2 to the last two columns. At width 4 the jump lands on column 2 itself,
      // so nothing is skipped or done twice.
      if (!fullRow && x == 2) x = width - 2;  // skip the interior
      T* p = row + static_cast<size_t>(x) * n;
      if (edgeRow || x == 0 || x == width - 1) {
        BorderPixel(cell, in, p, x, y, width, height, maxValue);
      } else {
        InnerBorderPixel(nb[(y & 1) * 2 + (x & 1)], rows, p, x, maxValue);
      }
    }
  }
}

// The template body is in this source file, so the two sample types are instantiated here for
// callers elsewhere to link against.
template void DemosaicBorderReference<uint8_t>(int, const uint8_t*, RawRows<uint8_t>, uint8_t*, int, int, int, int,
                                               bool, int, int);
template void DemosaicBorderReference<uint16_t>(int, const uint8_t*, RawRows<uint16_t>, uint16_t*, int, int, int, int,
                                                bool, int, int);

void DemosaicBorderByte(int pattern, const uint8_t* site, const uint8_t* in, uint8_t* out, int width, int height,
                        int bits, int spp, bool upsideDown) {
  BilinearBorder(pattern, site, RawRows<uint8_t>::Frame(in, width), out, width, height, bits, spp, upsideDown, 0,
                 height);
}

void DemosaicBorderUshort(int pattern, const uint8_t* site, const uint16_t* in, uint16_t* out, int width, int height,
                          int bits, int spp, bool upsideDown) {
  BilinearBorder(pattern, site, RawRows<uint16_t>::Frame(in, width), out, width, height, bits, spp, upsideDown, 0,
                 height);
}

template <typename T>
void DemosaicBilinearRows(int pattern, const uint8_t* site, int width, int height, RawRows<T> in, T* out, int bits,
                          int spp, bool upsideDown, int y0, int y1) {
  // Frames too small for a two-pixel border on each side, and empty row ranges, leave the output
  // untouched.
  if (width < 4 || height < 4 || y0 >= y1) return;
  BilinearBorder(pattern, site, in, out, width, height, bits, spp, upsideDown, y0, y1);
  // An output larger than the caches cannot be read from them afterwards:
  // it goes past them.
  constexpr size_t kStreamBytes = size_t{16} << 20;
  // The size is that of the requested rows, not of the whole image. With 8-bit samples, width 4000
  // and spp 3 a row takes 12000 bytes, so the 16 MiB limit is reached at 1399 rows; the same frame
  // split into smaller bands stays below it.
  const bool stream = RowPitchOf<T>(width, spp) * static_cast<size_t>(y1 - y0) >= kStreamBytes;
  BilinearInterior(pattern, site, width, height, in, out, spp, upsideDown, y0, y1, stream);
}

template void DemosaicBilinearRows<uint8_t>(int, const uint8_t*, int, int, RawRows<uint8_t>, uint8_t*, int, int, bool,
                                            int, int);
template void DemosaicBilinearRows<uint16_t>(int, const uint8_t*, int, int, RawRows<uint16_t>, uint16_t*, int, int,
                                             bool, int, int);

void DemosaicBilinearByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                          int bits, int spp, bool upsideDown) {
  DemosaicBilinearRows(pattern, site, width, height, RawRows<uint8_t>::Frame(in, width), out, bits, spp, upsideDown, 0,
                       height);
}

void DemosaicBilinearUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                            int bits, int spp, bool upsideDown) {
  DemosaicBilinearRows(pattern, site, width, height, RawRows<uint16_t>::Frame(in, width), out, bits, spp, upsideDown, 0,
                       height);
}

namespace {
// Raw rows of output memory rows first .. first + rows - 1.
void RawRowsOf(int height, bool upsideDown, int first, int rows, int* y0, int* y1) {
  *y0 = upsideDown ? first : height - first - rows;
  *y1 = *y0 + rows;
}
}  // namespace

// Takes the whole image rather than a pointer to the band, because the output position is derived
// again from the raw row. Bands that do not overlap write separate memory rows, but each also
// reads one raw row beyond either end, so the input must stay unchanged until all bands are
// finished.
void DemosaicBilinearBandByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                              int bits, int spp, bool upsideDown, int firstRow, int rows) {
  if (rows <= 0) return;
  int y0 = 0;
  int y1 = 0;
  RawRowsOf(height, upsideDown, firstRow, rows, &y0, &y1);
  DemosaicBilinearRows(pattern, site, width, height, RawRows<uint8_t>::Frame(in, width), out, bits, spp, upsideDown, y0,
                       y1);
}

void DemosaicBilinearBandUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                                uint16_t* out, int bits, int spp, bool upsideDown, int firstRow, int rows) {
  if (rows <= 0) return;
  int y0 = 0;
  int y1 = 0;
  RawRowsOf(height, upsideDown, firstRow, rows, &y0, &y1);
  DemosaicBilinearRows(pattern, site, width, height, RawRows<uint16_t>::Frame(in, width), out, bits, spp, upsideDown,
                       y0, y1);
}

void DeBayerV2Ushort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                     int bits, int spp) {
  DemosaicBilinearUshort(pattern, site, width, height, in, out, bits, spp, false);
}

}  // namespace brivo
