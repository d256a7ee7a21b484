#include "bm3d.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace picproc {
namespace {

constexpr int kMaxGroup = 16;

struct Transform {
  int n;
  std::vector<float> dct;     // n x n, orthonormal: row k is the k-th basis vector
  std::vector<float> dctT;    // its transpose
  std::vector<float> kaiser;  // n x n window of the aggregation
  explicit Transform(int size) : n(size), dct(size * size), dctT(size * size), kaiser(size * size) {
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        dct[k * n + i] = static_cast<float>((k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n)) *
                                            std::cos(pi * (2 * i + 1) * k / (2.0 * n)));
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) dctT[i * n + k] = dct[k * n + i];
    auto i0 = [](double x) {
      double sum = 1, term = 1;
      for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
      }
      return sum;
    };
    const double beta = 2.0;
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i) {
      const double r = n == 1 ? 0 : 2.0 * i / (n - 1) - 1.0;
      w[i] = i0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / i0(beta);
    }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) kaiser[y * n + x] = static_cast<float>(w[y] * w[x]);
  }
  // out = C b C^T (forward) or C^T b C (inverse); b and out n x n, tmp n x n. The loops run along rows so
  // that they vectorise.
  void apply2d(const float* b, float* out, float* tmp, bool inverse) const {
    const float* m = inverse ? dct.data() : dctT.data();  // right factor: C (inverse) or C^T (forward)
    std::fill(tmp, tmp + n * n, 0.0f);
    for (int r = 0; r < n; ++r)
      for (int k = 0; k < n; ++k) {
        const float v = b[r * n + k];
        const float* row = m + k * n;
        float* t = tmp + r * n;
        for (int c = 0; c < n; ++c) t[c] += v * row[c];
      }
    const float* l = inverse ? dctT.data() : dct.data();  // left factor: C^T (inverse) or C (forward)
    std::fill(out, out + n * n, 0.0f);
    for (int r = 0; r < n; ++r)
      for (int k = 0; k < n; ++k) {
        const float v = l[r * n + k];
        const float* row = tmp + k * n;
        float* o = out + r * n;
        for (int c = 0; c < n; ++c) o[c] += v * row[c];
      }
  }
};

// Orthonormal Walsh-Hadamard transform along the group (m a power of two), for every coefficient.
void hadamard(float* group, int m, int coeffs) {
  for (int len = 1; len < m; len <<= 1)
    for (int i = 0; i < m; i += len << 1)
      for (int j = i; j < i + len; ++j) {
        float* a = group + j * coeffs;
        float* b = group + (j + len) * coeffs;
        for (int c = 0; c < coeffs; ++c) {
          const float u = a[c], v = b[c];
          a[c] = u + v;
          b[c] = u - v;
        }
      }
  const float norm = 1.0f / std::sqrt(static_cast<float>(m));
  for (int i = 0; i < m * coeffs; ++i) group[i] *= norm;
}

std::vector<int> gridOf(int length, int block, int step) {
  std::vector<int> g;
  for (int p = 0; p + block <= length; p += step) g.push_back(p);
  if (g.empty() || g.back() != length - block) g.push_back(length - block);
  return g;
}

struct Match {
  float distance;
  int x, y;
};

// One pass over the image. guide: what blocks are matched on (the noisy image in the first pass, the basic
// estimate in the second); wiener: the second pass's shrinkage instead of the hard threshold.
void pass(const cv::Mat& noisy, const cv::Mat& guide, cv::Mat& result, float sigma, int n, int search, bool wiener) {
  const Transform t(n);
  const int w = noisy.cols, h = noisy.rows, nn = n * n;
  const int step = std::max(1, n / 2);
  const float threshold = (wiener ? 400.0f : 2500.0f) * static_cast<float>(n * n);  // sum of squared differences over a block
  const float hard = 2.7f * sigma, sigma2 = sigma * sigma;
  const std::vector<int> xs = gridOf(w, n, step), ys = gridOf(h, n, step);
  cv::Mat num = cv::Mat::zeros(h, w, CV_32F), den = cv::Mat::zeros(h, w, CV_32F);
  const int half = search / 2;

  // Reference rows in bands; a band writes to its rows and half a search window plus a block beyond, so
  // bands two apart never touch the same pixel: the even bands run together, then the odd ones.
  const int bandRows = std::max(search + n + 1, 32);
  std::vector<std::pair<size_t, size_t>> bands;  // ranges of indices into ys
  for (size_t i = 0; i < ys.size();) {
    size_t j = i;
    while (j < ys.size() && ys[j] < ys[i] + bandRows) ++j;
    bands.emplace_back(i, j);
    i = j;
  }
  for (int parity = 0; parity < 2; ++parity) {
    std::vector<size_t> mine;
    for (size_t b = parity; b < bands.size(); b += 2) mine.push_back(b);
    cv::parallel_for_(cv::Range(0, static_cast<int>(mine.size())), [&](const cv::Range& r) {
      std::vector<Match> cand;
      std::vector<float> gNoisy(kMaxGroup * nn), gGuide(kMaxGroup * nn), tmp(nn), blockOut(nn), blk(nn);
      for (int bi = r.start; bi < r.end; ++bi) {
        const auto [from, to] = bands[mine[bi]];
        for (size_t yi = from; yi < to; ++yi)
          for (int xr : xs) {
            const int yr = ys[yi];
            // Block matching on the guide.
            cand.clear();
            const int x0 = std::max(0, xr - half), x1 = std::min(w - n, xr + half);
            const int y0 = std::max(0, yr - half), y1 = std::min(h - n, yr + half);
            for (int y = y0; y <= y1; ++y)
              for (int x = x0; x <= x1; ++x) {
                // Column sums first (they vectorise), then their total.
                float acc[32] = {};
                for (int by = 0; by < n; ++by) {
                  const float* a = guide.ptr<float>(yr + by) + xr;
                  const float* b = guide.ptr<float>(y + by) + x;
                  for (int bx = 0; bx < n; ++bx) {
                    const float e = a[bx] - b[bx];
                    acc[bx] += e * e;
                  }
                }
                float d = 0;
                for (int bx = 0; bx < n; ++bx) d += acc[bx];
                if (d <= threshold) cand.push_back({d, x, y});
              }
            const size_t keep = std::min<size_t>(cand.size(), kMaxGroup);
            std::partial_sort(cand.begin(), cand.begin() + static_cast<long>(keep), cand.end(),
                              [](const Match& a, const Match& b) { return a.distance < b.distance; });
            int m = 1;
            while (m * 2 <= static_cast<int>(keep)) m *= 2;
            // The group in the transform domain.
            for (int g = 0; g < m; ++g) {
              for (int by = 0; by < n; ++by)
                for (int bx = 0; bx < n; ++bx) blk[by * n + bx] = noisy.at<float>(cand[g].y + by, cand[g].x + bx);
              t.apply2d(blk.data(), &gNoisy[g * nn], tmp.data(), false);
              if (wiener) {
                for (int by = 0; by < n; ++by)
                  for (int bx = 0; bx < n; ++bx) blk[by * n + bx] = guide.at<float>(cand[g].y + by, cand[g].x + bx);
                t.apply2d(blk.data(), &gGuide[g * nn], tmp.data(), false);
              }
            }
            hadamard(gNoisy.data(), m, nn);
            float weight;
            if (!wiener) {
              int kept = 0;
              for (int i = 0; i < m * nn; ++i) {
                if (std::fabs(gNoisy[i]) < hard)
                  gNoisy[i] = 0;
                else
                  ++kept;
              }
              weight = 1.0f / (sigma2 * static_cast<float>(std::max(1, kept)));
            } else {
              hadamard(gGuide.data(), m, nn);
              float energy = 0;
              for (int i = 0; i < m * nn; ++i) {
                const float b2 = gGuide[i] * gGuide[i];
                const float k = b2 / (b2 + sigma2);
                gNoisy[i] *= k;
                energy += k * k;
              }
              weight = 1.0f / (sigma2 * std::max(energy, 1e-6f));
            }
            hadamard(gNoisy.data(), m, nn);  // its own inverse
            for (int g = 0; g < m; ++g) {
              t.apply2d(&gNoisy[g * nn], blockOut.data(), tmp.data(), true);
              for (int by = 0; by < n; ++by) {
                float* pn = num.ptr<float>(cand[g].y + by) + cand[g].x;
                float* pd = den.ptr<float>(cand[g].y + by) + cand[g].x;
                for (int bx = 0; bx < n; ++bx) {
                  const float k = weight * t.kaiser[by * n + bx];
                  pn[bx] += k * blockOut[by * n + bx];
                  pd[bx] += k;
                }
              }
            }
          }
      }
    });
  }
  result.create(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    const float* pn = num.ptr<float>(y);
    const float* pd = den.ptr<float>(y);
    const float* src = noisy.ptr<float>(y);
    float* o = result.ptr<float>(y);
    for (int x = 0; x < w; ++x) o[x] = pd[x] > 0 ? pn[x] / pd[x] : src[x];
  }
}

}  // namespace

void Bm3dDenoise(const cv::Mat& in, cv::Mat& out, float sigma, int block, int search) {
  CV_Assert(in.type() == CV_8UC1 && block >= 1 && search > block);
  if (in.cols < block || in.rows < block || sigma <= 0) {
    in.copyTo(out);
    return;
  }
  cv::Mat noisy, basic, final;
  in.convertTo(noisy, CV_32F);
  pass(noisy, noisy, basic, sigma, block, search, false);
  pass(noisy, basic, final, sigma, block, search, true);
  final.convertTo(out, CV_8U);
}

}  // namespace picproc
