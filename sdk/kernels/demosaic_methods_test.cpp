// VNG, PPG and AHD against plain per-pixel transcriptions of the methods,
// written here from the method descriptions (whole-frame passes, no row
// pipelining, table-driven VNG), plus the worked edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {
namespace {

// ---------------------------------------------------------------------------
// Frames and the reference image

struct Mosaic {
  int w = 0, h = 0;
  int pattern = 0;
  int bits = 8;
  std::vector<int> raw;  // top row first
  // There is no bounds check: callers keep x and y inside the frame.
  int P(int x, int y) const { return raw[static_cast<size_t>(y) * w + x]; }
  // 8 bits give 255 and 16 bits give 65535. Samples in raw may exceed this value; one VNG test
  // relies on that.
  int Max() const { return (1 << bits) - 1; }
};

// Channel of a site, from the FourCC letters read row by row.
int ChanOf(int pattern, bool bgr, int x, int y) {
  // The letters run row by row through a 2 x 2 cell: pattern 1 reads RG over GB, so (0,0) is red
  // and (1,1) is blue. Only the parity of x and y counts.
  static const char* const kCodes[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};
  const char letter = kCodes[pattern][(y & 1) * 2 + (x & 1)];
  if (letter == 'G') return 1;
  const bool red = letter == 'R';
  // Red goes to 0 in RGB order and to 2 in BGR order, blue to the other one. The two channels
  // therefore add up to 2, and the references use 2 - c to get from one to the other.
  return red == !bgr ? 0 : 2;
}

struct Image {
  int w = 0, h = 0;
  std::vector<int> v;  // w*h*3, top row first
  int& At(int x, int y, int c) { return v[(static_cast<size_t>(y) * w + x) * 3 + c]; }
  int At(int x, int y, int c) const { return v[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

int Clamp(int v, int max) { return std::min(std::max(v, 0), max); }

// The shared two-pixel frame: own sample, and the truncated means of the
// differently coloured samples among the eight neighbours, limited to max.
Image RefBorder(const Mosaic& m, bool bgr) {
  // Interior samples stay at -1, a value no unsigned output can hold, so an interior sample that a
  // reference failed to fill shows up as a mismatch.
  Image o{m.w, m.h, std::vector<int>(static_cast<size_t>(m.w) * m.h * 3, -1)};
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      // Skips the interior, columns 2 to w - 3 and rows 2 to h - 3. A 5 x 5 frame has one such
      // pixel, (2,2); a 4 x 4 frame has none.
      if (x >= 2 && x <= m.w - 3 && y >= 2 && y <= m.h - 3) continue;
      const int own = ChanOf(m.pattern, bgr, x, y);
      int sum[3] = {0, 0, 0}, cnt[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= m.w || ny >= m.h) continue;
          const int c = ChanOf(m.pattern, bgr, nx, ny);
          // Neighbours of the own colour are left out: at a green site the diagonal greens do not
          // count, since green is the sample itself.
          if (c == own) continue;
          sum[c] += m.P(nx, ny);
          ++cnt[c];
        }
      }
      for (int c = 0; c < 3; ++c) {
        // In a frame of at least 2 x 2 each pixel, even a corner, has neighbours of both other
        // colours, so cnt is not 0 here. The limit acts only on means of samples above Max(); the
        // own sample is not limited.
        o.At(x, y, c) = c == own ? m.P(x, y) : std::min(sum[c] / cnt[c], m.Max());
      }
    }
  }
  return o;
}

// Knobs that turn a reference into a deliberately wrong variant, to prove that
// a test frame really exercises a rounding or tie rule.
struct Variant {
  bool floorDivision = false;  // VNG: floor instead of truncation toward zero
  bool ppgTiesLast = false;    // PPG: a later equal gradient / diagonal wins
  // AHD: equal homogeneity sums choose the horizontal candidate instead of the vertical one.
  bool ahdTiesHorizontal = false;
};

// -7 / 2 gives -3 by default and -4 with floorDivision. The two rules agree on positive and on
// exact quotients, so only negative ones with a remainder tell them apart.
int DivTrunc(int a, int b, const Variant& v) {
  if (!v.floorDivision) return a / b;
  return static_cast<int>(std::floor(static_cast<double>(a) / b));
}

// ---------------------------------------------------------------------------
// VNG transcription, driven by the compass-rose tables

std::map<std::string, std::pair<int, int>> Rose() {
  // Rows run from two above to two below, so N is (0,-1) and 2E is (2,0). Three-letter names are
  // the knight-move cells: NNE is (1,-2) and ENE is (2,-1).
  const char* names[5][5] = {{"2NW", "NNW", "2N", "NNE", "2NE"},
                             {"WNW", "NW", "N", "NE", "ENE"},
                             {"2W", "W", "C", "E", "2E"},
                             {"WSW", "SW", "S", "SE", "ESE"},
                             {"2SW", "SSW", "2S", "SSE", "2SE"}};
  std::map<std::string, std::pair<int, int>> r;
  for (int dy = 0; dy < 5; ++dy)
    for (int dx = 0; dx < 5; ++dx) r[names[dy][dx]] = {dx - 2, dy - 2};
  return r;
}

// "d A B" is a full difference, "h A B" a halved one.
const char* const kGradColour[8] = {
    "d N S, d 2N C, h NW SW, h NE SE, h NNW W, h NNE E", "d E W, d 2E C, h NE NW, h SE SW, h ENE N, h ESE S",
    "d W E, d 2W C, h NW NE, h SW SE, h WNW N, h WSW S", "d S N, d 2S C, h SW NW, h SE NE, h SSW W, h SSE E",
    "d NE SW, d 2NE C, h N W, h E S, h NNE N, h ENE E",  "d SE NW, d 2SE C, h E N, h S W, h ESE E, h SSE S",
    "d NW SE, d 2NW C, h N E, h W S, h WNW W, h NNW N",  "d SW NE, d 2SW C, h S E, h W N, h SSW S, h WSW W",
};
// Only the diagonals of green sites, in the order NE, SE, NW, SW. The four straight directions of
// green sites use the first half of kGradColour.
const char* const kGradGreenDiag[4] = {
    "d NE SW, d 2NE C, d NNE W, d ENE S",
    "d SE NW, d 2SE C, d ESE N, d SSE W",
    "d NW SE, d 2NW C, d WNW S, d NNW E",
    "d SW NE, d 2SW C, d SSW E, d WSW N",
};
// Own colour | first other | second other; each a sum shifted by its count.
const char* const kEstColour[8] = {
    "C 2N | N | NW NE",         "C 2E | E | NE SE",         "C 2W | W | NW SW",         "C 2S | S | SW SE",
    "C 2NE | N NNE ENE E | NE", "C 2SE | E ESE SSE S | SE", "C 2NW | N NNW WNW W | NW", "C 2SW | W WSW SSW S | SW",
};
// Green site: G | A (colour of W, E) | B (colour of N, S).
const char* const kEstGreen[8] = {
    "C 2N | NNW NNE W E | N", "C 2E | E | N ENE S ESE", "C 2W | W | N WNW S WSW", "C 2S | SSW SSE W E | S",
    "NE | NNE E | N ENE",     "SE | SSE E | S ESE",     "NW | NNW W | N WNW",     "SW | SSW W | S WSW",
};

// Pieces keep their leading blank, which Words skips afterwards.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  return out;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string w;
  while (ss >> w) out.push_back(w);
  return out;
}

// The tables above, parsed once into offsets.
struct VngTables {
  struct Term {
    std::pair<int, int> a, b;
    // Set when the absolute difference is halved by itself, with truncation, before it is added.
    bool half;
  };
  std::vector<Term> grad[2][8];                   // [green][direction]
  std::vector<std::pair<int, int>> est[2][8][3];  // [green][direction][estimate]
  // Directions run N, E, W, S, NE, SE, NW, SW in the tables, and gradients and estimates are
  // paired by this index. rose.at throws on an unknown name, where operator[] would quietly add
  // the offset (0,0).
  VngTables() {
    const auto rose = Rose();
    for (int green = 0; green < 2; ++green) {
      for (int i = 0; i < 8; ++i) {
        const char* terms = green && i >= 4 ? kGradGreenDiag[i - 4] : kGradColour[i];
        for (const std::string& term : Split(terms, ',')) {
          const auto w = Words(term);
          grad[green][i].push_back({rose.at(w[1]), rose.at(w[2]), w[0] == "h"});
        }
        const auto parts = Split(green ? kEstGreen[i] : kEstColour[i], '|');
        for (int k = 0; k < 3; ++k)
          for (const auto& nm : Words(parts[k])) est[green][i][k].push_back(rose.at(nm));
      }
    }
  }
};

Image RefVng(const Mosaic& m, bool bgr, const Variant& var = {}) {
  // Parsed on the first call and shared by later ones, as the tables depend on nothing in the
  // frame.
  static const VngTables tables;
  // The border is filled first, then the loops overwrite the -1 of the interior. The offsets reach
  // two pixels, which is why the interior stops two short of each edge.
  Image o = RefBorder(m, bgr);
  for (int y = 2; y <= m.h - 3; ++y) {
    for (int x = 2; x <= m.w - 3; ++x) {
      auto at = [&](std::pair<int, int> d) { return m.P(x + d.first, y + d.second); };
      const bool green = ChanOf(m.pattern, bgr, x, y) == 1;
      int grad[8];
      for (int i = 0; i < 8; ++i) {
        int g = 0;
        for (const auto& term : tables.grad[green][i]) {
          const int d = std::abs(at(term.a) - at(term.b));
          // Shifting each difference by itself matters: two halved differences of 1 add 0, while
          // halving their sum would add 1.
          g += term.half ? d >> 1 : d;
        }
        grad[i] = g;
      }
      const int mn = *std::min_element(grad, grad + 8);
      const int mx = *std::max_element(grad, grad + 8);
      // Minimum 10 and maximum 60 give t = 40. The smallest gradient cannot exceed t, because mx
      // >> 1 is at least 0, so at least one direction is accepted and n is not 0 in the divisions
      // below.
      const int t = mn + (mx >> 1);
      int sum[3] = {0, 0, 0}, n = 0;
      for (int i = 0; i < 8; ++i) {
        if (grad[i] > t) continue;
        ++n;
        for (int k = 0; k < 3; ++k) {
          const auto& names = tables.est[green][i][k];
          int s = 0;
          for (const auto& d : names) s += at(d);
          // The table entries hold 1, 2 or 4 names, so shifts of 0, 1 and 2 give the truncated
          // mean.
          const int shift = names.size() == 1 ? 0 : names.size() == 2 ? 1 : 2;
          sum[k] += s >> shift;
        }
      }
      const int c = m.P(x, y);
      const int own = ChanOf(m.pattern, bgr, x, y);
      int ch1, ch2;  // channels of the first and second other colour
      if (green) {
        // At a green site the left and right neighbours hold one other colour and those above and
        // below the remaining one. kEstGreen lists its estimates in this same order, so ch1 must
        // come from the row.
        ch1 = ChanOf(m.pattern, bgr, x + 1, y);
        ch2 = 2 - ch1;
      } else {
        ch1 = 1;
        ch2 = 2 - own;
      }
      // Stored without a clamp, so a sample above Max() comes out unchanged.
      o.At(x, y, own) = c;
      // sum[0] estimates the own colour, so the difference of the sums is a colour offset to add
      // to the sample. Sums of 110 and 50 over 4 directions add 60 / 4 = 15. The difference may be
      // negative, which is where truncation and floor part ways.
      o.At(x, y, ch1) = Clamp(c + DivTrunc(sum[1] - sum[0], n, var), m.Max());
      o.At(x, y, ch2) = Clamp(c + DivTrunc(sum[2] - sum[0], n, var), m.Max());
    }
  }
  return o;
}

// ---------------------------------------------------------------------------
// PPG transcription: three whole-frame passes

int64_t RefHueTransit(int64_t l1, int64_t l2, int64_t l3, int64_t v1, int64_t v3) {
  // Only a strict rise or fall of green interpolates, so l3 - l1 cannot be 0. The product is
  // formed before the division; dividing first would lose the fraction.
  if ((l1 < l2 && l2 < l3) || (l1 > l2 && l2 > l3)) return v1 + (l2 - l1) * (v3 - v1) / (l3 - l1);
  // Each term truncates by itself: greens 0, 1, 0 with colours 1 and 2 give 2 / 4 + 3 / 2 = 0 + 1,
  // although the exact sum is 2.
  return (2 * l2 - l1 - l3) / 4 + (v1 + v3) / 2;
}

Image RefPpg(const Mosaic& m, bool bgr, const Variant& var = {}) {
  Image o = RefBorder(m, bgr);
  const int mx = m.Max();
  auto chan = [&](int x, int y) { return ChanOf(m.pattern, bgr, x, y); };
  auto ht = [&](int l1, int l2, int l3, int v1, int v3) {
    return Clamp(static_cast<int>(RefHueTransit(l1, l2, l3, v1, v3)), mx);
  };
  // First pass: green at the red and blue sites, needed by both later passes. It reads raw samples
  // only, so the pixel order has no effect.
  for (int y = 2; y <= m.h - 3; ++y) {
    for (int x = 2; x <= m.w - 3; ++x) {
      const int c = chan(x, y);
      if (c == 1) {
        o.At(x, y, 1) = m.P(x, y);
        continue;
      }
      const int C = m.P(x, y);
      auto P = [&](int dx, int dy) { return m.P(x + dx, y + dy); };
      // The order is north, east, west, south, and est below must match it. The step to the same
      // colour two pixels away counts double against the step between the two adjacent greens.
      const int grad[4] = {std::abs(P(0, -1) - P(0, 1)) + 2 * std::abs(P(0, -2) - C),
                           std::abs(P(-1, 0) - P(1, 0)) + 2 * std::abs(P(2, 0) - C),
                           std::abs(P(-1, 0) - P(1, 0)) + 2 * std::abs(P(-2, 0) - C),
                           std::abs(P(0, -1) - P(0, 1)) + 2 * std::abs(P(0, 2) - C)};
      // Three parts of the near green and one of the opposite green, corrected by a quarter of the
      // step in the own colour. The correction can push the result below 0 or above the maximum,
      // hence the clamp when it is stored.
      const int est[4] = {(3 * P(0, -1) + C + P(0, 1) - P(0, -2)) / 4, (3 * P(1, 0) + C + P(-1, 0) - P(2, 0)) / 4,
                          (3 * P(-1, 0) + C + P(1, 0) - P(-2, 0)) / 4, (3 * P(0, 1) + C + P(0, -1) - P(0, 2)) / 4};
      int best = 0;
      for (int i = 1; i < 4; ++i) {
        // Strictly less keeps the earliest of equal gradients, so ties go north, east, west,
        // south. The variant lets a later equal one win.
        if (grad[i] < grad[best] || (var.ppgTiesLast && grad[i] == grad[best])) best = i;
      }
      o.At(x, y, 1) = Clamp(est[best], mx);
      o.At(x, y, c) = C;
    }
  }
  // Second pass: red and blue at green sites. The neighbours in the row carry one of them as their
  // own sample and those in the column the other, while their greens come from the first pass or
  // from the border.
  for (int y = 2; y <= m.h - 3; ++y) {
    for (int x = 2; x <= m.w - 3; ++x) {
      if (chan(x, y) != 1) continue;
      const int g = o.At(x, y, 1);
      const int hc = chan(x + 1, y), vc = 2 - hc;
      o.At(x, y, hc) = ht(o.At(x - 1, y, 1), g, o.At(x + 1, y, 1), o.At(x - 1, y, hc), o.At(x + 1, y, hc));
      o.At(x, y, vc) = ht(o.At(x, y - 1, 1), g, o.At(x, y + 1, 1), o.At(x, y - 1, vc), o.At(x, y + 1, vc));
    }
  }
  // Third pass: the opposite colour at red and blue sites. Diagonal neighbours hold it as their
  // own sample, and the greens are complete by now. The pass reads nothing that it writes, so the
  // pixel order has no effect.
  for (int y = 2; y <= m.h - 3; ++y) {
    for (int x = 2; x <= m.w - 3; ++x) {
      const int c = chan(x, y);
      if (c == 1) continue;
      const int oc = 2 - c, g = o.At(x, y, 1), C = o.At(x, y, c);
      auto O = [&](int dx, int dy, int ch) { return o.At(x + dx, y + dy, ch); };
      // Adds the steps along the diagonal in all three channels: the opposite colour across the
      // pixel, the own colour two pixels out on both sides, and green on both sides.
      const int dne = std::abs(O(1, -1, oc) - O(-1, 1, oc)) + std::abs(O(2, -2, c) - C) + std::abs(C - O(-2, 2, c)) +
                      std::abs(O(1, -1, 1) - g) + std::abs(g - O(-1, 1, 1));
      const int dnw = std::abs(O(-1, -1, oc) - O(1, 1, oc)) + std::abs(O(-2, -2, c) - C) + std::abs(C - O(2, 2, c)) +
                      std::abs(O(-1, -1, 1) - g) + std::abs(g - O(1, 1, 1));
      // Equal sums take the north-east diagonal, as only a strictly smaller north-west sum wins.
      const bool nw = var.ppgTiesLast ? dnw <= dne : dnw < dne;
      o.At(x, y, oc) = nw ? ht(O(-1, -1, 1), g, O(1, 1, 1), O(-1, -1, oc), O(1, 1, oc))
                          : ht(O(1, -1, 1), g, O(-1, 1, 1), O(1, -1, oc), O(-1, 1, oc));
    }
  }
  return o;
}

// ---------------------------------------------------------------------------
// AHD transcription: steps A to G over whole-frame buffers

void RefYCbCr(int r, int g, int b, int max, int* y, int* cb, int* cr) {
  const double inv = 0.00392156862745098;
  // Integer scale of the offsets: 1 at 8 bits, 4 at 10 bits, 16 at 12 bits and 257 at 16 bits.
  const int k = max / 255;
  // Limits first and then truncates, so 81.481 becomes 81. Keep the grouping of the sums below:
  // another order of double additions could round differently and move a value across an integer.
  auto fit = [&](double v) { return v > max ? max : v < 0 ? 0 : static_cast<int>(v); };
  *y = fit(16.0 * k + ((65.481 * inv * r + 128.553 * inv * g) + 24.966 * inv * b));
  *cb = fit(128.0 * k + ((-37.797 * inv * r + -74.203 * inv * g) + 112 * inv * b));
  *cr = fit(128.0 * k + ((112 * inv * r + -93.786 * inv * g) + -18.214 * inv * b));
}

// Takes the vector by value, so sorting leaves the caller's list alone. The count must be even and
// at least 2; step G passes 8 and 4.
int RefMedianOfEven(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return (v[n / 2] + v[n / 2 - 1]) / 2;
}

Image RefAhd(const Mosaic& m, bool bgr, const Variant& var = {}) {
  Image o = RefBorder(m, bgr);
  const int w = m.w, h = m.h, mx = m.Max();
  // Such a frame has no interior, so the border is already the whole image.
  if (w < 5 || h < 5) return o;
  const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
  auto chan = [&](int x, int y) { return ChanOf(m.pattern, bgr, x, y); };
  auto in = [&](int x, int y) { return x >= 2 && x <= w - 3 && y >= 2 && y <= h - 3; };
  // Candidate 0 interpolates green along the row and candidate 1 along the column; ycc holds the
  // converted colours of each.
  Image cand[2] = {Image{w, h, std::vector<int>(static_cast<size_t>(w) * h * 3, 0)},
                   Image{w, h, std::vector<int>(static_cast<size_t>(w) * h * 3, 0)}};
  Image ycc[2] = {cand[0], cand[1]};
  // The ring just outside the interior takes the border's colours.
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      if (in(x, y)) continue;
      // Both candidates get the same ring. Steps B, D and E look one pixel outwards from the edge
      // of the interior and would otherwise read zeros there.
      for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 3; ++c) cand[k].At(x, y, c) = o.At(x, y, c);
        RefYCbCr(o.At(x, y, r), o.At(x, y, 1), o.At(x, y, b), mx, &ycc[k].At(x, y, 0), &ycc[k].At(x, y, 1),
                 &ycc[k].At(x, y, 2));
      }
    }
  }
  auto P = [&](int x, int y) { return m.P(x, y); };
  // A
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      if (chan(x, y) == 1) {
        cand[0].At(x, y, 1) = cand[1].At(x, y, 1) = P(x, y);
        continue;
      }
      // Each term is truncated before the sum. Dark near samples with 255 at both far ones give
      // -63 - 63 = -126, and bright near ones can pass the maximum, hence the clamps.
      const int hv = (P(x - 1, y) >> 1) + (P(x, y) >> 1) + (P(x + 1, y) >> 1) - (P(x - 2, y) >> 2) - (P(x + 2, y) >> 2);
      const int vv = (P(x, y - 1) >> 1) + (P(x, y) >> 1) + (P(x, y + 1) >> 1) - (P(x, y - 2) >> 2) - (P(x, y + 2) >> 2);
      cand[0].At(x, y, 1) = Clamp(hv, mx);
      cand[1].At(x, y, 1) = Clamp(vv, mx);
    }
  }
  // B
  for (int k = 0; k < 2; ++k) {
    Image& K = cand[k];
    for (int y = 2; y <= h - 3; ++y) {
      for (int x = 2; x <= w - 3; ++x) {
        // Step B reads only raw samples and greens, and step A has finished the greens of the
        // whole frame, so the pixel order has no effect.
        const int g = K.At(x, y, 1);
        const int c = chan(x, y);
        if (c == 1) {
          const int hc = chan(x + 1, y), vc = 2 - hc;
          // Carries colour minus green over from the two neighbours, each difference halved with
          // truncation toward zero: differences of 3 and -1 add 1 + 0 to the green.
          K.At(x, y, vc) = Clamp(g + (P(x, y - 1) - K.At(x, y - 1, 1)) / 2 + (P(x, y + 1) - K.At(x, y + 1, 1)) / 2, mx);
          K.At(x, y, hc) = Clamp(g + (P(x - 1, y) - K.At(x - 1, y, 1)) / 2 + (P(x + 1, y) - K.At(x + 1, y, 1)) / 2, mx);
        } else {
          int s = 0;
          // The four diagonal differences are quartered one by one: differences of 3 each add 0,
          // where a quarter of their sum would add 3.
          for (int dy : {-1, 1})
            for (int dx : {-1, 1}) s += (P(x + dx, y + dy) - K.At(x + dx, y + dy, 1)) / 4;
          K.At(x, y, 2 - c) = Clamp(g + s, mx);
          K.At(x, y, c) = P(x, y);
        }
      }
    }
  }
  // C
  for (int k = 0; k < 2; ++k)
    for (int y = 2; y <= h - 3; ++y)
      for (int x = 2; x <= w - 3; ++x)
        RefYCbCr(cand[k].At(x, y, r), cand[k].At(x, y, 1), cand[k].At(x, y, b), mx, &ycc[k].At(x, y, 0),
                 &ycc[k].At(x, y, 1), &ycc[k].At(x, y, 2));
  // D
  std::vector<int64_t> eL(static_cast<size_t>(w) * h), eC(static_cast<size_t>(w) * h);
  // Squared chroma distance, without luma. A difference of 65535 squares to about 4.29e9, more
  // than an int holds, so the values are widened first.
  auto dist = [](const Image& q, int x1, int y1, int x2, int y2) {
    const int64_t a = q.At(x1, y1, 1) - q.At(x2, y2, 1), c = q.At(x1, y1, 2) - q.At(x2, y2, 2);
    return a * a + c * c;
  };
  const Image& H = ycc[0];
  const Image& V = ycc[1];
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // The tolerance is the smaller of two spreads, the horizontal candidate's along the row and
      // the vertical candidate's along the column. Row steps of 4 and 9 and column steps of 6 and
      // 2 give min(9, 6) = 6.
      eL[i] =
          std::min(std::max(std::abs(H.At(x - 1, y, 0) - H.At(x, y, 0)), std::abs(H.At(x + 1, y, 0) - H.At(x, y, 0))),
                   std::max(std::abs(V.At(x, y - 1, 0) - V.At(x, y, 0)), std::abs(V.At(x, y + 1, 0) - V.At(x, y, 0))));
      const int64_t mm = std::min(std::max(dist(H, x - 1, y, x, y), dist(H, x + 1, y, x, y)),
                                  std::max(dist(V, x, y - 1, x, y), dist(V, x, y + 1, x, y)));
      // Integer square root rounded down: mm = 10 gives 3, so step E compares with 3 * 3 = 9 and
      // not with 10.
      int64_t s = 0;
      while ((s + 1) * (s + 1) <= mm) ++s;
      eC[i] = s;
    }
  }
  // E
  std::vector<int> hom[2] = {std::vector<int>(static_cast<size_t>(w) * h, 0),
                             std::vector<int>(static_cast<size_t>(w) * h, 0)};
  for (int k = 0; k < 2; ++k) {
    for (int y = 2; y <= h - 3; ++y) {
      for (int x = 2; x <= w - 3; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        // Starts at 1 for the pixel itself, so the count runs from 1 to 5. A neighbour counts only
        // when both its luma and its chroma are within tolerance; the tolerances are shared by
        // both candidates.
        int n = 1;
        const int nb[4][2] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
        for (const auto& d : nb) {
          const int nx = x + d[0], ny = y + d[1];
          if (std::abs(ycc[k].At(nx, ny, 0) - ycc[k].At(x, y, 0)) <= eL[i] &&
              dist(ycc[k], nx, ny, x, y) <= eC[i] * eC[i])
            ++n;
        }
        hom[k][i] = n;
      }
    }
  }
  // F
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      int s[2] = {0, 0};
      // Sums the counts over 3 x 3 pixels. hom stays 0 outside the interior, so pixels at its edge
      // gather fewer counts, for both candidates alike.
      for (int k = 0; k < 2; ++k)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s[k] += hom[k][static_cast<size_t>(y + dy) * w + (x + dx)];
      // A tie goes to the vertical candidate unless the variant reverses it.
      const bool horizontal = var.ahdTiesHorizontal ? s[0] >= s[1] : s[0] > s[1];
      for (int c = 0; c < 3; ++c) o.At(x, y, c) = cand[horizontal ? 0 : 1].At(x, y, c);
    }
  }
  // G
  for (int y = 2; y <= h - 3; ++y) {
    // Works in place and in row order: the pixels above and to the left are already refined when
    // they are read, those to the right and below are not. Another visiting order would give other
    // results.
    for (int x = 2; x <= w - 3; ++x) {
      std::vector<int> dr, db, gr, gb;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          dr.push_back(o.At(x + dx, y + dy, r) - o.At(x + dx, y + dy, 1));
          db.push_back(o.At(x + dx, y + dy, b) - o.At(x + dx, y + dy, 1));
          // Red and blue take the median over all eight neighbours, green only over the four
          // adjacent ones. Both counts are even, as RefMedianOfEven needs.
          if (dx == 0 || dy == 0) {
            gr.push_back(o.At(x + dx, y + dy, 1) - o.At(x + dx, y + dy, r));
            gb.push_back(o.At(x + dx, y + dy, 1) - o.At(x + dx, y + dy, b));
          }
        }
      }
      // Keeps the old green for both red and blue. They must be stored before green is computed,
      // because green is built from their new values.
      const int g = o.At(x, y, 1);
      o.At(x, y, r) = Clamp(g + RefMedianOfEven(dr), mx);
      o.At(x, y, b) = Clamp(g + RefMedianOfEven(db), mx);
      // The mean of two green estimates, red plus its offset and blue plus its offset: red 100 and
      // blue 80 with medians 10 and 26 give 216 / 2 = 108.
      o.At(x, y, 1) = Clamp((o.At(x, y, r) + o.At(x, y, b) + RefMedianOfEven(gr) + RefMedianOfEven(gb)) / 2, mx);
    }
  }
  return o;
}

// ---------------------------------------------------------------------------
// Running the library

enum class Method { Vng, Ppg, Ahd };
const char* Name(Method m) { return m == Method::Vng ? "VNG" : m == Method::Ppg ? "PPG" : "AHD"; }

Image Ref(Method method, const Mosaic& m, bool bgr, const Variant& var = {}) {
  switch (method) {
    case Method::Vng:
      return RefVng(m, bgr, var);
    case Method::Ppg:
      return RefPpg(m, bgr, var);
    default:
      return RefAhd(m, bgr, var);
  }
}

// Both bytes are equal, so a filled buffer shows the same pattern whether it is read as 8-bit or
// 16-bit samples.
constexpr uint16_t kSentinel = 0xA5A5;

template <typename T>
struct Output {
  int w, h, spp;
  size_t pitch;
  std::vector<uint8_t> bytes;
  Output(int width, int height, int samples)
      : w(width),
        h(height),
        spp(samples),
        pitch(RowPitch(width, samples, sizeof(T))),
        bytes(pitch * static_cast<size_t>(height) + 64) {
    // Fills the row padding and the 64 extra bytes too, so that a whole buffer can be compared
    // byte by byte.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      bytes[i] = static_cast<uint8_t>(kSentinel & 0xFF);
      bytes[i + 1] = static_cast<uint8_t>(kSentinel >> 8);
    }
  }
  T* data() { return reinterpret_cast<T*>(bytes.data()); }
  // Sample c of the pixel of raw row y.
  T At(int x, int y, int c, bool upsideDown) const {
    // Undoes the row order of the output: without upsideDown, raw row 0 is the last row in memory.
    // Tests can then use raw coordinates in both orders.
    const int row = upsideDown ? y : h - 1 - y;
    T v;
    std::memcpy(&v, bytes.data() + row * pitch + (static_cast<size_t>(x) * spp + c) * sizeof(T), sizeof(T));
    return v;
  }
};

template <typename T>
void RunMethod(Method method, const Mosaic& m, bool bgr, bool upsideDown, int spp, Output<T>& out,
               AhdWorkspace* ws = nullptr) {
  uint8_t site[16];
  BuildBayerSiteTable(bgr, site);
  std::vector<T> in(m.raw.begin(), m.raw.end());
  AhdWorkspace local;
  // Without a workspace from the caller each run gets a new one, so nothing carries over from an
  // earlier frame. Only the AHD calls use it.
  if (ws == nullptr) ws = &local;
  if constexpr (sizeof(T) == 1) {
    switch (method) {
      case Method::Vng:
        (bgr ? DemosaicVngBgrByte : DemosaicVngRgbByte)(m.pattern, site, m.w, m.h, in.data(), out.data(), m.bits, spp,
                                                        upsideDown);
        break;
      case Method::Ppg:
        (bgr ? DemosaicPpgBgrByte : DemosaicPpgRgbByte)(m.pattern, site, m.w, m.h, in.data(), out.data(), m.bits, spp,
                                                        upsideDown);
        break;
      case Method::Ahd:
        (bgr ? DemosaicAhdBgrByte : DemosaicAhdRgbByte)(ws, m.pattern, site, m.w, m.h, in.data(), out.data(), m.bits,
                                                        spp, upsideDown);
        break;
    }
  } else {
    switch (method) {
      case Method::Vng:
        (bgr ? DemosaicVngBgrUshort : DemosaicVngRgbUshort)(m.pattern, site, m.w, m.h, in.data(), out.data(), m.bits,
                                                            spp, upsideDown);
        break;
      case Method::Ppg:
        (bgr ? DemosaicPpgBgrUshort : DemosaicPpgRgbUshort)(m.pattern, site, m.w, m.h, in.data(), out.data(), m.bits,
                                                            spp, upsideDown);
        break;
      case Method::Ahd:
        (bgr ? DemosaicAhdBgrUshort : DemosaicAhdRgbUshort)(ws, m.pattern, site, m.w, m.h, in.data(), out.data(),
                                                            m.bits, spp, upsideDown);
        break;
    }
  }
}

// Compares the library output with an image; the fourth sample and the row
// padding must keep the sentinel. Returns the number of differing samples.
template <typename T>
int Compare(const Output<T>& out, const Image& ref, bool upsideDown, std::string* first) {
  int bad = 0;
  for (int y = 0; y < ref.h; ++y) {
    for (int x = 0; x < ref.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int got = out.At(x, y, c, upsideDown);
        if (got != ref.At(x, y, c)) {
          // The count goes on when first is null. Only the first differing colour sample is
          // described; a changed fourth sample is counted without a description.
          if (bad++ == 0 && first) {
            *first = "(" + std::to_string(x) + "," + std::to_string(y) + ") ch " + std::to_string(c) + ": got " +
                     std::to_string(got) + " want " + std::to_string(ref.At(x, y, c));
          }
        }
      }
      if (out.spp == 4 && out.At(x, y, 3, upsideDown) != static_cast<T>(kSentinel)) ++bad;
    }
  }
  return bad;
}

enum class Fill { Uniform, FewLevels, Extremes };

Mosaic Random(int w, int h, int pattern, int bits, Fill fill, uint32_t seed) {
  Mosaic m{w, h, pattern, bits, std::vector<int>(static_cast<size_t>(w) * h)};
  // The standard fixes the sequence of mt19937 for a given seed, so a failing frame can be built
  // again from its seed.
  std::mt19937 rng(seed);
  const int max = m.Max();
  for (int& v : m.raw) {
    switch (fill) {
      case Fill::Uniform:
        v = static_cast<int>(rng() % (max + 1));
        break;
      case Fill::FewLevels:
        // Only three levels, 63, 94 and 125 at 8 bits, so equal gradients and equal homogeneity
        // sums become likely and the tie rules matter.
        v = static_cast<int>(rng() % 3) * (max / 8) + max / 4;
        break;
      case Fill::Extremes:
        // About one sample in four is at the maximum and the rest are 0 to 2, which drives
        // estimates past both ends of the range.
        v = rng() % 4 == 0 ? max : static_cast<int>(rng() % 3);
        break;
    }
  }
  return m;
}

Mosaic Flat(int w, int h, int pattern, int bits, int value) {
  return Mosaic{w, h, pattern, bits, std::vector<int>(static_cast<size_t>(w) * h, value)};
}

template <typename T>
Output<T> Demosaic(Method method, const Mosaic& m, bool bgr, bool upsideDown, int spp, AhdWorkspace* ws = nullptr) {
  Output<T> out(m.w, m.h, spp);
  RunMethod(method, m, bgr, upsideDown, spp, out, ws);
  return out;
}

// ---------------------------------------------------------------------------
// Against the transcriptions

struct Depth {
  bool wide;  // 16-bit samples
  int bits;
};

class MethodTest : public ::testing::TestWithParam<Method> {};

// Every processor path (the scalar body and each SIMD body this machine can
// run) must give the transcription's samples.
std::vector<CpuPath> Paths() {
  std::vector<CpuPath> paths;
  // A path this processor cannot run is left out, so the tests do not fail on a machine without
  // AVX2.
  for (CpuPath p : {CpuPath::Scalar, CpuPath::Avx2})
    if (CpuSupports(p)) paths.push_back(p);
  return paths;
}

TEST_P(MethodTest, MatchesTranscriptionOnRandomMosaicsInEveryPhaseOrderAndDepth) {
  const Method method = GetParam();
  // 15 bits end at 32767 and 16 bits go above it, which is the point where the AHD homogeneity row
  // takes its wide form.
  const Depth depths[] = {{false, 8}, {true, 10}, {true, 12}, {true, 15}, {true, 16}};
  // 5 x 5 leaves one interior pixel and 6 x 9 an interior two columns wide. 23 columns leave 19
  // interior ones, which is no multiple of 8 or 16.
  const std::pair<int, int> sizes[] = {{23, 17}, {5, 5}, {6, 9}, {16, 12}, {45, 8}};
  CpuPathCheck check({CpuPath::Scalar, CpuPath::Avx2});
  for (CpuPath path : Paths()) {
    ASSERT_TRUE(check.Force(path));
    // Reset for each path, so that all paths meet the same mosaics.
    uint32_t seed = 1;
    for (const Depth& d : depths) {
      for (const auto& [w, h] : sizes) {
        for (int pattern = 0; pattern < 4; ++pattern) {
          for (Fill fill : {Fill::Uniform, Fill::FewLevels, Fill::Extremes}) {
            const Mosaic m = Random(w, h, pattern, d.bits, fill, seed++);
            for (bool bgr : {false, true}) {
              // One reference serves four runs, because neither the row order nor the samples per
              // pixel enters it.
              const Image ref = Ref(method, m, bgr);
              for (bool ud : {false, true}) {
                for (int spp : {3, 4}) {
                  std::string first;
                  const int bad = d.wide ? Compare(Demosaic<uint16_t>(method, m, bgr, ud, spp), ref, ud, &first)
                                         : Compare(Demosaic<uint8_t>(method, m, bgr, ud, spp), ref, ud, &first);
                  ASSERT_EQ(bad, 0) << Name(method) << " path " << static_cast<int>(path) << " bits " << d.bits << " "
                                    << w << "x" << h << " pattern " << pattern << " fill " << static_cast<int>(fill)
                                    << " bgr " << bgr << " upsideDown " << ud << " spp " << spp << ": " << first;
                }
              }
            }
          }
        }
      }
    }
  }
  ClearForcedCpuPath();
}

// Frames wider than the strips and vectors of the SIMD bodies, with tails.
TEST_P(MethodTest, MatchesTranscriptionOnWideFramesOnEveryPath) {
  const Method method = GetParam();
  CpuPathCheck check({CpuPath::Scalar, CpuPath::Avx2});
  for (CpuPath path : Paths()) {
    ASSERT_TRUE(check.Force(path));
    for (int pattern : {0, 3}) {
      // 1031 columns have 1027 interior ones, 64 x 16 + 3, and 1543 have 1539, 96 x 16 + 3, so
      // vectors of 16 leave a tail of three in both frames.
      const Mosaic narrow = Random(1031, 7, pattern, 8, Fill::Uniform, 500 + pattern);
      const Mosaic wide = Random(1543, 6, pattern, 16, Fill::Uniform, 600 + pattern);
      std::string first;
      EXPECT_EQ(Compare(Demosaic<uint8_t>(method, narrow, false, false, 3), Ref(method, narrow, false), false, &first),
                0)
          << Name(method) << " path " << static_cast<int>(path) << " " << first;
      EXPECT_EQ(Compare(Demosaic<uint16_t>(method, wide, true, true, 4), Ref(method, wide, true), true, &first), 0)
          << Name(method) << " path " << static_cast<int>(path) << " " << first;
    }
  }
  ClearForcedCpuPath();
}

// AHD halves and quarters its green terms one by one, so only values whose
// truncations cancel (multiples of 4, and the maximum) stay flat there.
TEST_P(MethodTest, FlatFrameGivesTheValueEverywhere) {
  const Method method = GetParam();
  // At 76 step A gives 3 * 38 - 2 * 19 = 76, but 77 gives 76 as well and would not stay flat. The
  // maximum holds: 3 * 127 - 2 * 63 = 255.
  const int middle = method == Method::Ahd ? 76 : 77;
  for (int pattern = 0; pattern < 4; ++pattern) {
    for (int value : {0, middle, 255}) {
      const Mosaic m = Flat(11, 9, pattern, 8, value);
      const auto out = Demosaic<uint8_t>(method, m, false, false, 3);
      const Image flat{m.w, m.h, std::vector<int>(static_cast<size_t>(m.w) * m.h * 3, value)};
      EXPECT_EQ(Compare(out, flat, false, nullptr), 0) << Name(method) << " " << value;
    }
    const Mosaic wide = Flat(10, 10, pattern, 16, 65535);
    const auto out = Demosaic<uint16_t>(method, wide, true, true, 4);
    const Image flat{10, 10, std::vector<int>(300, 65535)};
    EXPECT_EQ(Compare(out, flat, true, nullptr), 0) << Name(method) << " 16-bit";
  }
}

TEST_P(MethodTest, FramesBelowFourAreLeftUntouchedAndFourByFourIsAllBorder) {
  const Method method = GetParam();
  for (const auto& [w, h] : {std::pair{3, 10}, std::pair{10, 3}, std::pair{1, 1}, std::pair{3, 3}}) {
    const Mosaic m = Random(w, h, 1, 8, Fill::Uniform, 7);
    Output<uint8_t> out(w, h, 3);
    // A copy of the sentinel-filled buffer, so the comparison after the call covers the padding
    // and the spare bytes as well as the pixels.
    const auto before = out.bytes;
    RunMethod(method, m, false, false, 3, out);
    EXPECT_EQ(out.bytes, before) << Name(method) << " " << w << "x" << h;
  }
  for (int pattern = 0; pattern < 4; ++pattern) {
    const Mosaic m = Random(4, 4, pattern, 12, Fill::Uniform, 9);
    uint8_t site[16];
    BuildBayerSiteTable(false, site);
    Output<uint16_t> border(4, 4, 3);
    std::vector<uint16_t> in(m.raw.begin(), m.raw.end());
    // At 4 x 4 the range 2 to width - 3 is empty, so the border routine alone must give the same
    // bytes as the full method.
    DemosaicBorderUshort(pattern, site, in.data(), border.data(), 4, 4, 12, 3, false);
    EXPECT_EQ(Demosaic<uint16_t>(method, m, false, false, 3).bytes, border.bytes) << Name(method);
  }
}

TEST_P(MethodTest, BgrIsRgbWithRedAndBlueExchangedAndRowOrderOnlyFlipsRows) {
  const Method method = GetParam();
  for (int pattern = 0; pattern < 4; ++pattern) {
    const Mosaic m = Random(14, 11, pattern, 12, Fill::Uniform, 40 + pattern);
    const auto rgb = Demosaic<uint16_t>(method, m, false, false, 3);
    const auto bgr = Demosaic<uint16_t>(method, m, true, false, 3);
    const auto top = Demosaic<uint16_t>(method, m, false, true, 3);
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) {
        ASSERT_EQ(rgb.At(x, y, 0, false), bgr.At(x, y, 2, false));
        ASSERT_EQ(rgb.At(x, y, 1, false), bgr.At(x, y, 1, false));
        ASSERT_EQ(rgb.At(x, y, 2, false), bgr.At(x, y, 0, false));
        // At takes raw coordinates, so equality here means that upsideDown changes only where a
        // row lies in memory, not what it holds.
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb.At(x, y, c, false), top.At(x, y, c, true));
      }
    }
  }
}

TEST_P(MethodTest, DispatcherRunsTheMethod) {
  const Method method = GetParam();
  const Mosaic m = Random(13, 10, 2, 10, Fill::Uniform, 77);
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  AhdWorkspace ws;
  DemosaicParams pl;
  pl.bits = 10;
  pl.spp = 3;
  pl.bgr = true;
  // Without the workspace the dispatcher would send method 3 to bilinear, and the comparison with
  // the AHD reference would not hold.
  pl.ahd = &ws;
  Output<uint16_t> out(m.w, m.h, 3);
  std::vector<uint16_t> in(m.raw.begin(), m.raw.end());
  // Vng, Ppg and Ahd are 0, 1 and 2 in the enum, one below their method numbers. Reordering the
  // enum would break this call.
  PL_Demosaic<uint16_t>(pl, m.pattern, site, static_cast<int>(method) + 1, m.w, m.h, in.data(), out.data());
  EXPECT_EQ(Compare(out, Ref(method, m, true), false, nullptr), 0) << Name(method);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::Values(Method::Vng, Method::Ppg, Method::Ahd),
                         [](const ::testing::TestParamInfo<Method>& p) { return std::string(Name(p.param)); });

// The rounding and tie rules are really exercised: the same frames give other
// pixels under a floor division or the opposite tie order.
TEST(DemosaicRules, RandomFramesExerciseTruncationAndTieOrders) {
  // The counts add up over all frames, and one differing sample per rule is enough. A count of 0
  // would mean that these frames cannot tell the right rule from the wrong one.
  int vngFloor = 0, ppgTies = 0, ahdTies = 0;
  for (int pattern = 0; pattern < 4; ++pattern) {
    for (Fill fill : {Fill::Uniform, Fill::FewLevels}) {
      const Mosaic m = Random(24, 20, pattern, 8, fill, 100 + pattern);
      auto differs = [&](Method method, const Variant& v) {
        return Compare(Demosaic<uint8_t>(method, m, false, true, 3), Ref(method, m, false, v), true, nullptr);
      };
      // Each Variant switches a single rule, in member order: floor division, last PPG tie,
      // horizontal AHD tie.
      vngFloor += differs(Method::Vng, Variant{true, false, false});
      ppgTies += differs(Method::Ppg, Variant{false, true, false});
      ahdTies += differs(Method::Ahd, Variant{false, false, true});
    }
  }
  EXPECT_GT(vngFloor, 0);
  EXPECT_GT(ppgTies, 0);
  EXPECT_GT(ahdTies, 0);
}

// ---------------------------------------------------------------------------
// VNG worked cases

TEST(Vng, RedSiteWithBrightRedRingHasNegativeEstimatesWrittenAsZero) {
  // RGGB: (4, 4) is red; its eight distance-2 neighbours are red too.
  Mosaic m = Flat(9, 9, 1, 8, 0);
  for (int dy : {-2, 0, 2})
    for (int dx : {-2, 0, 2})
      if (dx != 0 || dy != 0) m.raw[static_cast<size_t>(4 + dy) * 9 + 4 + dx] = 200;
  const auto out = Demosaic<uint8_t>(Method::Vng, m, false, true, 3);
  // All eight gradients are 200, so t = 200 + 100 accepts every direction. Each own-colour
  // estimate is (0 + 200) / 2 = 100, and green and blue become 0 + (0 - 800) / 8 = -100 before the
  // clamp.
  EXPECT_EQ(out.At(4, 4, 0, true), 0);
  EXPECT_EQ(out.At(4, 4, 1, true), 0);
  EXPECT_EQ(out.At(4, 4, 2, true), 0);
  // Without the clamp the reference would go negative there.
  EXPECT_EQ(Compare(out, RefVng(m, false), true, nullptr), 0);
}

TEST(Vng, EstimatesAboveTheMaximumAreClampedButTheOwnSampleIsKept) {
  // 10-bit data with one sample above 1023.
  Mosaic m = Flat(9, 9, 1, 10, 1000);
  m.raw[4 * 9 + 4] = 1500;  // red site
  m.raw[4 * 9 + 5] = 1023;  // green neighbour
  const auto out = Demosaic<uint16_t>(Method::Vng, m, false, true, 3);
  // The own sample is copied and not estimated, so it passes through above the 10-bit maximum of
  // 1023.
  EXPECT_EQ(out.At(4, 4, 0, true), 1500);
  EXPECT_LE(out.At(4, 4, 1, true), 1023);
  EXPECT_LE(out.At(4, 4, 2, true), 1023);
  EXPECT_EQ(Compare(out, RefVng(m, false), true, nullptr), 0);
}

// ---------------------------------------------------------------------------
// PPG worked cases

TEST(Ppg, HueTransitRules) {
  EXPECT_EQ(HueTransit(5, 5, 5, 3, 6), 4);     // flat green: (3 + 6) / 2
  EXPECT_EQ(HueTransit(3, 2, 4, 10, 20), 15);  // (4 - 7) / 4 is 0, not -1
  EXPECT_EQ(HueTransit(7, 9, 7, 10, 20), 16);  // L1 = L3: 4 / 4 + 15
  EXPECT_EQ(HueTransit(10, 20, 30, 100, 200), 150);
  EXPECT_EQ(HueTransit(30, 20, 10, 100, 200), 150);
  // 16-bit: 40000 x 60000 needs more than 32 bits.
  EXPECT_EQ(HueTransit(0, 40000, 65535, 0, 60000), 36621);
  // The quotient is about -36621.65 and truncates toward zero; a floor would make the result one
  // smaller.
  EXPECT_EQ(HueTransit(0, 40000, 65535, 60000, 0), 60000 - 36621);
}

TEST(Ppg, GreenDirectionTiesGoNorthThenEastThenWest) {
  // 5x5 RGGB frame: (2, 2) is red and the only interior pixel.
  struct Case {
    int n2;
    int e2;
    int green;
  } cases[] = {
      {100, 105, 115},  // N, E, W and S all 20: N
      {95, 105, 106},   // N 30, the rest 20: E
      {95, 110, 101},   // N and E 30, W and S 20: W
  };
  for (const Case& c : cases) {
    Mosaic m = Flat(5, 5, 1, 8, 100);
    auto set = [&](int x, int y, int v) { m.raw[static_cast<size_t>(y) * 5 + x] = v; };
    set(2, 1, 120);  // north neighbour; south stays 100
    set(1, 2, 100);
    set(3, 2, 110);
    set(0, 2, 105);
    set(2, 0, c.n2);
    set(4, 2, c.e2);
    const auto out = Demosaic<uint8_t>(Method::Ppg, m, false, true, 3);
    // The greens differ by direction, so the value tells which one won: north (360 + 100 + 100 -
    // 100) / 4 = 115, east in the second case (330 + 100 + 100 - 105) / 4 = 106, west in the third
    // (300 + 100 + 110 - 105) / 4 = 101.
    EXPECT_EQ(out.At(2, 2, 1, true), c.green) << c.n2 << " " << c.e2;
  }
}

TEST(Ppg, NegativeAndOversizedGreensAreClamped) {
  // West wins with a huge sample two to the west: green goes negative.
  Mosaic m = Flat(7, 7, 1, 8, 0);
  auto set = [&](int x, int y, int v) { m.raw[static_cast<size_t>(y) * 7 + x] = v; };
  set(3, 1, 255);  // N/S differ: vertical gradients large
  set(3, 5, 255);  // keeps S large too
  set(1, 3, 250);  // W/E pair equal, two-away west large
  set(2, 3, 0);
  set(4, 3, 0);
  set(5, 3, 250);
  auto out = Demosaic<uint8_t>(Method::Ppg, m, false, true, 3);
  EXPECT_EQ(Compare(out, RefPpg(m, false), true, nullptr), 0);
  // East and west score 2 * 250 = 500 against 2 * 255 = 510 for north and south. The estimate on
  // either side is (0 - 250) / 4 = -62, stored as 0.
  EXPECT_EQ(out.At(3, 3, 1, true), 0);
  // Large neighbours with a dark sample two away: above the maximum.
  Mosaic b = Flat(7, 7, 1, 8, 255);
  b.raw[3 * 7 + 1] = 0;
  b.raw[3 * 7 + 5] = 0;
  b.raw[1 * 7 + 3] = 0;
  b.raw[5 * 7 + 3] = 0;
  out = Demosaic<uint8_t>(Method::Ppg, b, false, true, 3);
  EXPECT_EQ(Compare(out, RefPpg(b, false), true, nullptr), 0);
  // All four gradients are 510, so north wins with (765 + 255 + 255 - 0) / 4 = 318, stored as 255.
  EXPECT_EQ(out.At(3, 3, 1, true), 255);
}

TEST(Ppg, SixteenBitProductsDoNotOverflow) {
  const Mosaic m = Random(32, 24, 0, 16, Fill::Uniform, 5);
  const auto out = Demosaic<uint16_t>(Method::Ppg, m, false, false, 3);
  // Full-range samples can form products near 65535 x 65535, beyond 32-bit signed range. The
  // reference computes them in int64_t, so a wrapped product in the library would show here.
  EXPECT_EQ(Compare(out, RefPpg(m, false), false, nullptr), 0);
}

// ---------------------------------------------------------------------------
// AHD worked cases

TEST(Ahd, GreenTermsAreTruncatedOneByOne) {
  // All 101: step A gives 50 + 50 + 50 - 25 - 25 = 100 at red and blue
  // sites, so the frame does not come out flat.
  const Mosaic m = Flat(12, 12, 1, 8, 101);
  const auto out = Demosaic<uint8_t>(Method::Ahd, m, false, true, 3);
  EXPECT_EQ(Compare(out, RefAhd(m, false), true, nullptr), 0);
  bool notFlat = false;
  // Rows and columns 2 to 9 are the interior of a 12 x 12 frame. The border is left out because
  // its means stay at 101.
  for (int y = 2; y <= 9; ++y)
    for (int x = 2; x <= 9; ++x)
      for (int c = 0; c < 3; ++c) notFlat |= out.At(x, y, c, true) != 101;
  EXPECT_TRUE(notFlat);
  // All 1: every term is 0.
  const Mosaic one = Flat(12, 12, 1, 8, 1);
  EXPECT_EQ(Compare(Demosaic<uint8_t>(Method::Ahd, one, false, true, 3), RefAhd(one, false), true, nullptr), 0);
}

TEST(Ahd, MedianOfEvenTakesTheTruncatedMeanOfTheMiddlePair) {
  int a[8] = {5, -3, 9, 1, 1, 7, -8, 2};  // sorted: -8 -3 1 1 2 5 7 9
  // The middle pair is 1 and 2, and 3 / 2 truncates to 1.
  EXPECT_EQ(MedianOfEven(a, 8), 1);
  int b[4] = {-4, 10, -1, -2};  // -4 -2 -1 10: (-3) / 2 = -1
  EXPECT_EQ(MedianOfEven(b, 4), -1);
  // Sorting in place is part of what the function promises, so the array itself is checked.
  EXPECT_TRUE(std::is_sorted(b, b + 4));
}

TEST(Ahd, ColourConversionAtEightAndSixteenBits) {
  int y, cb, cr;
  RgbToYCbCrByte(0, 0, 0, &y, &cb, &cr, 8);
  EXPECT_EQ(y, 16);
  EXPECT_EQ(cb, 128);
  EXPECT_EQ(cr, 128);
  RgbToYCbCrByte(255, 0, 0, &y, &cb, &cr, 8);
  EXPECT_EQ(y, 81);    // 16 + 65.481
  EXPECT_EQ(cb, 90);   // 128 - 37.797
  EXPECT_EQ(cr, 240);  // 128 + 112
  RgbToYCbCrUshort(0, 0, 0, &y, &cb, &cr, 16);
  // The offsets scale by 65535 / 255 = 257, so black is not 0 in luma at 16 bits either.
  EXPECT_EQ(y, 16 * 257);
  EXPECT_EQ(cb, 128 * 257);
  RgbToYCbCrUshort(0, 0, 65535, &y, &cb, &cr, 16);
  EXPECT_EQ(cb, 61680);  // (128 + 112) x 257
}

TEST(Ahd, ExtremeFramesHitTheMedianClamps) {
  // Mostly dark with bright specks: the median pass pushes channels below 0
  // and above the maximum; both clamps must hold.
  for (int pattern = 0; pattern < 4; ++pattern) {
    const Mosaic m = Random(20, 16, pattern, 12, Fill::Extremes, 300 + pattern);
    const auto out = Demosaic<uint16_t>(Method::Ahd, m, false, false, 3);
    EXPECT_EQ(Compare(out, RefAhd(m, false), false, nullptr), 0);
  }
}

TEST(Ahd, WorkspaceFollowsTheFrameSize) {
  AhdWorkspace ws;
  struct Step {
    int w, h;
    // The expected total so far, not the count of one step: a repeated size keeps it and a new
    // size adds one. The 4 x 4 frame, which has no interior, must leave it at 3.
    uint64_t allocations;
  } steps[] = {{16, 16, 1}, {16, 16, 1}, {64, 40, 2}, {64, 40, 2}, {9, 70, 3}, {4, 4, 3}};
  uint32_t seed = 1000;
  for (const Step& s : steps) {
    const Mosaic m = Random(s.w, s.h, 3, 8, Fill::Uniform, seed++);
    const auto out = Demosaic<uint8_t>(Method::Ahd, m, false, false, 4, &ws);
    EXPECT_EQ(Compare(out, RefAhd(m, false), false, nullptr), 0) << s.w << "x" << s.h;
    EXPECT_EQ(ws.allocations, s.allocations) << s.w << "x" << s.h;
  }
  // The same workspace serves 16-bit frames of the last size after a change.
  const Mosaic m = Random(9, 70, 3, 14, Fill::Uniform, seed);
  const auto out = Demosaic<uint16_t>(Method::Ahd, m, false, false, 3, &ws);
  EXPECT_EQ(Compare(out, RefAhd(m, false), false, nullptr), 0);
  // Width and height equal those of the last 9 x 70 frame, so the change from one byte to two
  // bytes per sample alone causes the fourth allocation.
  EXPECT_EQ(ws.allocations, 4u);
}

}  // namespace
}  // namespace brivo
