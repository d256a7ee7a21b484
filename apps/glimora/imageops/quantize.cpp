// Colour quantisation with NeuQuant: the published learning with its fixed-point constants, the sort by
// green with its index, and the search that visits only neurons within the best distance in green.
#include "imageops/quantize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imageops/dib_rows.h"

using namespace imageops;

namespace {

constexpr int kSampleFactor = 10;
constexpr int kCycles = 100;
// Learning holds a colour component with 4 fractional bits, so 255 becomes 4080. Frequencies and
// biases use the separate 16-bit scale below, where 65536 stands for 1.
constexpr int kNetBiasShift = 4;
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kInitAlpha = 1 << 10;
constexpr int kAlphaDec = 30 + (kSampleFactor - 1) / 3;
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusDec = 30;
constexpr int kRadBias = 1 << 8;
constexpr int kAlphaRadBias = 1 << 18;
constexpr int kPrimes[] = {499, 491, 487, 503};

// The calls must run in the order Learn, Unbias, Colour, BuildIndex, FindColor: index_ needs the
// 0..255 greens that Unbias makes, and BuildIndex reorders the neurons, after which a position is
// no longer a table index. The pixels are borrowed and must stay alive through Learn.
class NeuQuantNet {
 public:
  // The 24-bit pixels, `width` to a row of `stride` bytes, `height` rows.
  NeuQuantNet(const uint8_t* pixels, uint32_t stride, int width, int height, int size)
      : pixels_(pixels), stride_(stride), width_(width), size_(size), length_(3ll * width * height),
        network_(static_cast<size_t>(size)), bias_(static_cast<size_t>(size), 0),
        freq_(static_cast<size_t>(size), kIntBias / size), radPower_(static_cast<size_t>(std::max(size / 8, 1))) {
    // The neurons start evenly spread along the grey diagonal in 4-bit fixed point. With 256 of
    // them neuron 100 starts at 1600, which is grey 100; with 2 they start at 0 and 2048, greys 0
    // and 128.
    for (int i = 0; i < size; ++i) {
      const int v = (i * 4096) / size;
      network_[static_cast<size_t>(i)] = {v, v, v, i};
    }
  }

  void Learn() {
    // length_ counts bytes, so this is a tenth of the pixels, rounded down. Under 10 pixels it is
    // 0, the loop does not run and the starting greys become the colours.
    const int64_t samplePixels = length_ / (3 * kSampleFactor);
    // Fewer than 100 samples would give no decrease step at all.
    const int64_t delta = std::max<int64_t>(samplePixels / kCycles, 1);
    int alpha = kInitAlpha;
    // The radius is kept in 64ths of a neuron. For 256 neurons it starts at 2048, a reach of 32;
    // for 16 at 128, a reach of 2; for 2 it is 0, and only the winner moves.
    int radius = (size_ >> 3) << kRadiusBiasShift;
    int rad = RadiusToRad(radius);
    SetRadPower(alpha, rad);
    // The walk takes the first listed prime that does not divide the length, so it visits every
    // pixel before it would repeat one; 503 is used if all four divide it. The factor 3 keeps pos
    // on the first byte of a pixel.
    int64_t step = 3 * kPrimes[3];
    for (int p : kPrimes) {
      if (length_ % p != 0) {
        step = 3 * p;
        break;
      }
    }
    // Steps longer than the sequence (images under 500 pixels) wrap by whole lengths.
    step %= length_;
    int64_t pos = 0;
    for (int64_t i = 0; i < samplePixels;) {
      const int64_t pixel = pos / 3;
      const uint8_t* px = pixels_ + static_cast<size_t>(pixel / width_) * stride_ + 3 * static_cast<size_t>(pixel % width_);
      const int b = px[0] << kNetBiasShift, g = px[1] << kNetBiasShift, r = px[2] << kNetBiasShift;
      const int j = Contest(b, g, r);
      AlterSingle(alpha, j, b, g, r);
      if (rad) AlterNeighbours(rad, j, b, g, r);
      pos += step;
      if (pos >= length_) pos -= length_;
      ++i;
      if (i % delta == 0) {
        alpha -= alpha / kAlphaDec;
        radius -= radius / kRadiusDec;
        rad = RadiusToRad(radius);
        SetRadPower(alpha, rad);
      }
    }
  }

  // Back to 0..255 colours, each neuron knowing its table index.
  void Unbias() {
    for (int i = 0; i < size_; ++i) {
      Neuron& n = network_[static_cast<size_t>(i)];
      for (int* v : {&n.b, &n.g, &n.r}) *v = std::clamp((*v + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255);
      n.index = i;
    }
  }

  RGBQUAD Colour(int i) const {
    const Neuron& n = network_[static_cast<size_t>(i)];
    return RGBQUAD{static_cast<uint8_t>(n.b), static_cast<uint8_t>(n.g), static_cast<uint8_t>(n.r), 0};
  }

  // A selection sort by green that fills index_ as each new green appears. A green that occurs
  // maps to the middle of its run, one in a gap to the first neuron with a larger green, one
  // beyond the largest to the last neuron. Greens 10, 10, 40, 200 give index_[10] = 1, index_[25]
  // = 2 and index_[250] = 3.
  void BuildIndex() {
    int previous = 0, start = 0;
    for (int i = 0; i < size_; ++i) {
      int smallPos = i;
      int smallVal = network_[static_cast<size_t>(i)].g;
      for (int j = i + 1; j < size_; ++j)
        if (network_[static_cast<size_t>(j)].g < smallVal) {
          smallPos = j;
          smallVal = network_[static_cast<size_t>(j)].g;
        }
      if (i != smallPos) std::swap(network_[static_cast<size_t>(i)], network_[static_cast<size_t>(smallPos)]);
      if (smallVal != previous) {
        index_[static_cast<size_t>(previous)] = (start + i) >> 1;
        for (int j = previous + 1; j < smallVal; ++j) index_[static_cast<size_t>(j)] = i;
        previous = smallVal;
        start = i;
      }
    }
    index_[static_cast<size_t>(previous)] = (start + size_ - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j) index_[static_cast<size_t>(j)] = size_ - 1;
  }

  // Walks outwards from index_[g] in both directions. Green is sorted, so once the green
  // difference alone reaches the best distance, nothing further that way can win and that side is
  // closed. The start of 1000 exceeds the largest distance, 3 × 255 = 765, so a neuron is always
  // found; a tie keeps the one visited first.
  int FindColor(int b, int g, int r) const {
    int best = -1, bestD = 1000;
    int i = index_[static_cast<size_t>(g)], j = i - 1;
    auto visit = [&](const Neuron& n, int dist) {
      if (dist < 0) dist = -dist;
      dist += std::abs(n.b - b);
      if (dist < bestD) {
        dist += std::abs(n.r - r);
        if (dist < bestD) {
          bestD = dist;
          best = n.index;
        }
      }
    };
    while (i < size_ || j >= 0) {
      if (i < size_) {
        const Neuron& n = network_[static_cast<size_t>(i)];
        const int dist = n.g - g;
        if (dist >= bestD) {
          i = size_;
        } else {
          ++i;
          visit(n, dist);
        }
      }
      if (j >= 0) {
        const Neuron& n = network_[static_cast<size_t>(j)];
        const int dist = g - n.g;
        if (dist >= bestD) {
          j = -1;
        } else {
          --j;
          visit(n, dist);
        }
      }
    }
    return best;
  }

 private:
  struct Neuron {
    int b, g, r, index;
  };

  // A reach of 1 would cover only the winner itself, which AlterSingle already moves, so it counts
  // as 0.
  static int RadiusToRad(int radius) {
    const int rad = radius >> kRadiusBiasShift;
    return rad <= 1 ? 0 : rad;
  }

  // The weight falls with the square of the distance from the winner. With rad 32, distance 16
  // gives (1024 - 256) × 256 / 1024 = 192, three quarters of the full 256.
  void SetRadPower(int alpha, int rad) {
    for (int i = 0; i < rad && i < static_cast<int>(radPower_.size()); ++i)
      radPower_[static_cast<size_t>(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  }

  // Finds two winners: the truly nearest neuron, whose frequency rises and bias falls, and the
  // nearest after the bias is taken off, which is returned and learns. Neurons that are seldom
  // nearest build up bias until they win, which spreads them over the colours. A bias of 65536
  // takes 16 off the distance, one colour level.
  int Contest(int b, int g, int r) {
    int bestD = ~(1 << 31), bestBiasD = bestD, bestPos = -1, bestBiasPos = -1;
    for (int i = 0; i < size_; ++i) {
      const Neuron& n = network_[static_cast<size_t>(i)];
      const int dist = std::abs(n.b - b) + std::abs(n.g - g) + std::abs(n.r - r);
      if (dist < bestD) {
        bestD = dist;
        bestPos = i;
      }
      const int biasDist = dist - (bias_[static_cast<size_t>(i)] >> (kIntBiasShift - kNetBiasShift));
      if (biasDist < bestBiasD) {
        bestBiasD = biasDist;
        bestBiasPos = i;
      }
      const int betaFreq = freq_[static_cast<size_t>(i)] >> kBetaShift;
      freq_[static_cast<size_t>(i)] -= betaFreq;
      bias_[static_cast<size_t>(i)] += betaFreq << kGammaShift;
    }
    freq_[static_cast<size_t>(bestPos)] += kBeta;
    bias_[static_cast<size_t>(bestPos)] -= kBetaGamma;
    return bestBiasPos;
  }

  void AlterSingle(int alpha, int i, int b, int g, int r) {
    Neuron& n = network_[static_cast<size_t>(i)];
    n.b -= (alpha * (n.b - b)) / kInitAlpha;
    n.g -= (alpha * (n.g - g)) / kInitAlpha;
    n.r -= (alpha * (n.r - r)) / kInitAlpha;
  }

  // lo and hi are exclusive, so the farthest neighbour is rad - 1 away and q stays inside
  // radPower_; it starts at 1 because distance 0 is the winner. The weights carry 10 bits of alpha
  // and 8 more, hence the divisor 2^18, and 262144 × 4080 still fits an int.
  void AlterNeighbours(int rad, int i, int b, int g, int r) {
    const int lo = std::max(i - rad, -1), hi = std::min(i + rad, size_);
    int j = i + 1, k = i - 1, q = 0;
    auto move = [&](Neuron& n, int a) {
      n.b -= (a * (n.b - b)) / kAlphaRadBias;
      n.g -= (a * (n.g - g)) / kAlphaRadBias;
      n.r -= (a * (n.r - r)) / kAlphaRadBias;
    };
    while (j < hi || k > lo) {
      const int a = radPower_[static_cast<size_t>(++q)];
      if (j < hi) move(network_[static_cast<size_t>(j++)], a);
      if (k > lo) move(network_[static_cast<size_t>(k--)], a);
    }
  }

  const uint8_t* pixels_;
  uint32_t stride_;
  int width_;
  int size_;
  int64_t length_;
  std::vector<Neuron> network_;
  std::vector<int> bias_, freq_, radPower_;
  std::array<int, 256> index_{};
};

// A new 24-bit image of the palette image's colours: its header with 24 bits and no table.
Block Expand(const void* dib) {
  const Rows s(const_cast<void*>(dib));
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  h.biBitCount = 24;
  h.biClrUsed = 0;
  const uint64_t pixels = uint64_t{DibStride(&h)} * static_cast<uint64_t>(s.height);
  if (pixels > kDibMaxPixelBytes) return nullptr;
  Block b(static_cast<uint8_t*>(std::calloc(1, 40 + pixels)));
  if (!b) return nullptr;
  std::memcpy(b.get(), &h, sizeof h);
  const Rows d(b.get());
  const std::array<RGBQUAD, 256> t = PaddedTable(dib);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* in = s.row(y);
    uint8_t* out = d.row(y);
    for (int x = 0; x < s.width; ++x) {
      const RGBQUAD& c = t[static_cast<size_t>(IndexAt(in, x, s.bits))];
      out[3 * x] = c.rgbBlue;
      out[3 * x + 1] = c.rgbGreen;
      out[3 * x + 2] = c.rgbRed;
    }
  }
  return b;
}

}  // namespace

// On success the old block is freed and the slot owns a new one, so pointers into the old image
// are dead afterwards. Going from 8 to 4 bits passes through 24 bits and learns a new table.
int DibColorQuantize(void** slot, int bitCount) {
  if (!slot || !*slot) return NoImage();
  const int bits = DibHeader(*slot)->biBitCount;
  if (bitCount == bits) return Fail("the image has that depth: nothing changes");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  // An unsupported target is refused before anything changes.
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    return Fail("a " + std::to_string(bitCount) + "-bit target: 1, 4, 8 and 24 bits are made");
  Block expanded;
  if (bits != 24) {
    expanded = Expand(*slot);
    if (!expanded) return NoMemory();
  }
  const void* rgb = expanded ? static_cast<const void*>(expanded.get()) : *slot;
  if (bitCount == 24) {
    std::free(*slot);
    *slot = expanded.release();
    return 1;
  }
  const Rows s(const_cast<void*>(rgb));
  const int size = 1 << bitCount;
  BITMAPINFOHEADER h;
  std::memcpy(&h, rgb, sizeof h);
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biClrUsed = static_cast<DWORD>(size);
  h.biClrImportant = 0;
  const size_t pixels = static_cast<size_t>(DibStride(&h)) * static_cast<size_t>(s.height);
  // The target first: when it cannot be had, the slot keeps the image it held.
  Block target(static_cast<uint8_t*>(std::calloc(1, 40 + 4u * static_cast<size_t>(size) + pixels)));
  if (!target) return NoMemory();
  std::memcpy(target.get(), &h, sizeof h);
  NeuQuantNet net(s.base, s.stride, s.width, s.height, size);
  net.Learn();
  net.Unbias();
  RGBQUAD* table = DibColors(target.get());
  // Read before BuildIndex, while neuron i is still table entry i.
  for (int i = 0; i < size; ++i) table[i] = net.Colour(i);
  net.BuildIndex();
  const Rows d(target.get());
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* in = s.row(y);
    uint8_t* out = d.row(y);
    for (int x = 0; x < s.width; ++x) SetIndexAt(out, x, bitCount, net.FindColor(in[3 * x], in[3 * x + 1], in[3 * x + 2]));
  }
  // Freed only now, because for a 24-bit source rgb is the slot's own block and the loop above
  // reads it.
  std::free(*slot);
  *slot = target.release();
  return 1;
}
