// Registration of the current frame against the reference. Candidates: where the motion so far puts the
// frame, and, when that does not explain it, a cascade's answers (a coarse offset at a tenth of the size by
// phase correlation tested against its aliases, then around the most textured part of the frame a fine
// offset from FAST corners with ORB descriptors and a consensus over the matched pairs, or template matching
// where features fail). Each candidate is settled by the textured squares of the whole overlap that agree on
// it, in their derivatives and their values, and refined to a fraction of a pixel; the agreement is the
// confidence the grade comes from.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "hv_processor.h"
#include "phase_peaks.h"

namespace {

// The levels of `cur` mapped onto those of `ref` where the two show the same: a cubic in the level (its four
// coefficients, of the level over 255), fitted by least squares on every other pixel of the two (32-bit float
// images of one size) that is clipped in neither; the identity when there is too little to fit, or when the
// fit is no exposure change.
cv::Vec4d ToneMap(const cv::Mat& cur, const cv::Mat& ref) {
  const cv::Vec4d identity(0, 255, 0, 0);
  std::vector<double> rows, values;
  for (int y = 0; y < cur.rows; y += 2) {
    const float* a = cur.ptr<float>(y);
    const float* b = ref.ptr<float>(y);
    for (int x = 0; x < cur.cols; x += 2) {
      if (a[x] >= 250 || b[x] >= 250 || a[x] <= 2 || b[x] <= 2) continue;
      const double v = static_cast<double>(a[x]) / 255.0;
      rows.insert(rows.end(), {1, v, v * v, v * v * v});
      values.push_back(static_cast<double>(b[x]));
    }
  }
  if (values.size() < 64) return identity;
  const cv::Mat A(static_cast<int>(values.size()), 4, CV_64F, rows.data());
  const cv::Mat B(static_cast<int>(values.size()), 1, CV_64F, values.data());
  cv::Mat c;
  if (!cv::solve(A, B, c, cv::DECOMP_NORMAL | cv::DECOMP_CHOLESKY)) return identity;
  const cv::Vec4d map(c.at<double>(0), c.at<double>(1), c.at<double>(2), c.at<double>(3));
  // What an exposure change can do: raise the levels in order, by no more than a quarter of the range. A fit
  // that does otherwise was made on two different pictures (a wrong offset): the values stay as they are.
  for (int i = 0; i <= 16; ++i) {
    const double v = i / 16.0;
    const double level = map[0] + v * (map[1] + v * (map[2] + v * map[3]));
    const double slope = map[1] + v * (2 * map[2] + 3 * v * map[3]);
    if (slope <= 0 || std::abs(level - 255 * v) > 64) return identity;
  }
  return map;
}

// A map of the current frame's levels onto the reference's: entry i is where level i goes, levels between
// entries are interpolated.
using LevelMap = std::array<float, 256>;

LevelMap FromCubic(const cv::Vec4d& c) {
  LevelMap m{};
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    m[static_cast<size_t>(i)] = static_cast<float>(c[0] + v * (c[1] + v * (c[2] + v * c[3])));
  }
  return m;
}

// Pixels of `cur` (and `ref`) at or above this level are clipped.
constexpr float kClipped = 250;

// The share of the pixels of a 32-bit float image that are clipped.
double ClippedShare(const cv::Mat& image) {
  return image.empty() ? 0 : cv::countNonZero(image >= static_cast<double>(kClipped)) / static_cast<double>(image.total());
}

// The levels of `cur` matched to those of `ref` by rank: level l goes to the level of `ref` below which as large
// a share of its pixels lies as lies below l in `cur` (by mid-ranks). Where auto exposure overshot and one side
// is mostly clipped, the cubic fitted on the pixels clipped in neither cannot say where the clipped ones go;
// ranks can, since an exposure change keeps the levels in order.
LevelMap RankMap(const cv::Mat& cur, const cv::Mat& ref) {
  std::array<double, 257> below{}, refBelow{};  // entry l + 1: pixels at levels up to l
  auto count = [](const cv::Mat& image, std::array<double, 257>& cumulative) {
    for (int y = 0; y < image.rows; ++y) {
      const float* row = image.ptr<float>(y);
      for (int x = 0; x < image.cols; ++x)
        cumulative[static_cast<size_t>(std::clamp(static_cast<int>(std::lround(row[x])), 0, 255)) + 1] += 1;
    }
    for (size_t l = 1; l < cumulative.size(); ++l) cumulative[l] += cumulative[l - 1];
  };
  count(cur, below);
  count(ref, refBelow);
  LevelMap m{};
  const double scale = refBelow[256] / std::max(below[256], 1.0);
  size_t k = 1;
  for (size_t l = 0; l < 256; ++l) {
    // The reference's bin that holds the same rank, and the place within it.
    const double rank = scale * (below[l] + below[l + 1]) / 2;
    while (k < 256 && refBelow[k] < rank) ++k;
    const double inBin = refBelow[k] - refBelow[k - 1];
    const double within = inBin > 0 ? (rank - refBelow[k - 1]) / inBin : 0.5;
    m[l] = static_cast<float>(std::clamp(static_cast<double>(k) - 1.5 + within, 0.0, 255.0));
  }
  return m;
}

// Pixels of `cur` whose level, through the map, lies more than `tolerance` from `ref`'s. A clipped level only
// bounds the true one from below: such a pixel agrees when the other side is at least as bright.
int Disagreeing(const cv::Mat& cur, const cv::Mat& ref, const LevelMap& map, double tolerance) {
  int n = 0;
  for (int y = 0; y < cur.rows; ++y) {
    const float* a = cur.ptr<float>(y);
    const float* b = ref.ptr<float>(y);
    for (int x = 0; x < cur.cols; ++x) {
      const float v = std::clamp(a[x], 0.0f, 255.0f);
      const int i = std::min(static_cast<int>(v), 254);
      const float t = v - static_cast<float>(i);
      const double m = static_cast<double>(map[static_cast<size_t>(i)] * (1 - t) + map[static_cast<size_t>(i) + 1] * t);
      const double r = static_cast<double>(b[x]);
      if (a[x] >= kClipped && b[x] >= kClipped) continue;
      if (a[x] >= kClipped)
        n += r < m - tolerance;
      else if (b[x] >= kClipped)
        n += m < r - tolerance;
      else
        n += std::abs(m - r) > tolerance;
    }
  }
  return n;
}

}  // namespace

int CHvProcessor::doRegister(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy) {
  double score = 0;
  const double conf = estimateOffset(cur, ref, dx, dy, score);
  const double d = conf - score;
  // Where the motion so far puts the frame and part of the overlap agrees there (the few cells of a sparse
  // specimen, as a stage steps from tile to tile), the two together register it while tracking.
  const bool onMotion = m_priorValid && m_step != cv::Point2d(0, 0) &&
                         cv::norm(cv::Point2d(dx, dy) - (m_curPos - m_refPos + m_step * (1 + m_misses))) < 3;
  const bool accept = m_bTracking ? (d > 0.65 || conf > 0.9 || (onMotion && d > 0.3)) && m_curSharpness > 0.07
                                  : d > 0.5 && conf > 0.9;
  m_bTracking = accept;
  if (accept) {
    const cv::Point2d last = m_curPos;
    m_curPos = m_refPos + cv::Point2d(dx, dy);
    // The step a frame over the failures since the last registered frame; where the frame lies far from where
    // that motion put it, the stage moved otherwise meanwhile (a jump) and the step is not known.
    const bool jumped = m_misses > 0 && cv::norm(m_curPos - (last + m_step * (1 + m_misses))) > 16;
    m_step = m_priorValid && !jumped ? (m_curPos - last) / (1 + m_misses) : cv::Point2d(0, 0);
    m_priorValid = true;
    m_misses = 0;
    if (static_cast<int>(m_curPos.x - m_refPos.x) == static_cast<int>(dx) &&
        static_cast<int>(m_curPos.y - m_refPos.y) == static_cast<int>(dy))
      ++m_stableCount;
    if (((conf > 0.88 && m_bTplValid) || m_stableCount > 10) && m_curSharpness > 0.08) {
      m_stableCount = 0;
      m_failCount = 0;
      return STITCH_QUALITY_GOOD;
    }
    return STITCH_QUALITY_TRACKED;
  }
  // The motion's prediction outlives failures (a moving object passing, blurred or blown frames) while it
  // still puts the frame over the reference.
  if (m_priorValid) {
    ++m_misses;
    const cv::Point2d predicted = m_curPos - m_refPos + m_step * (1 + m_misses);
    if (std::abs(predicted.x) >= m_width || std::abs(predicted.y) >= m_height) {
      m_priorValid = false;
      m_misses = 0;
    }
  }
  const bool far = std::abs(static_cast<int>(dx)) > 0.6 * m_width || std::abs(static_cast<int>(dy)) > 0.6 * m_height;
  const bool lost = (conf > 0.35 && far) || m_failCount > 8;
  if (m_mode == 2 || m_mode == 3) {
    if (lost) return STITCH_QUALITY_LOST;
  } else if (lost) {
    m_mode = 2;
    doEventCallBack(STITCH_EVENT_LOST);
    return STITCH_QUALITY_LOST;
  }
  if (conf < 0.3) ++m_failCount;
  return STITCH_QUALITY_FAILED;
}

double CHvProcessor::estimateOffset(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy, double& score) {
  m_bTplValid = true;
  score = 0;
  // Every candidate is settled by the parts of the overlap that agree on it (consensusAt): a match of one
  // textured corner where the scene repeats itself, or of an object that moves, does not pass for the frame's
  // place.
  m_quarter = std::make_unique<Quarter>(cur, m_quarter.get(), ref);
  const Quarter& q = *m_quarter;
  double conf = 0;
  dx = dy = 0;
  std::vector<cv::Point2d> tried;
  struct Place {
    cv::Point2d at;
    double v;
  };
  std::vector<Place> places;  // the candidates that explain the frame at all, where they settled
  bool wide = false;  // the best comes from the wide search
  auto consider = [&](const cv::Point2d& c, const cv::Point2d* prior, bool fromWide = false) {
    for (const cv::Point2d& t : tried)
      if (cv::norm(t - c) < 4) return;
    tried.push_back(c);
    cv::Point2d at = c;
    const double v = consensusAt(q, cur, ref, at, prior);
    if (v > 0) places.push_back({at, v});
    if (v > conf) {
      conf = v;
      dx = at.x;
      dy = at.y;
      wide = fromWide;
    }
  };
  // The best of the places apart from the chosen one. Where the fine detail of the whole overlap (the grain of a
  // sparse specimen's ground) clearly agrees at the chosen place, a place where it does not is a match of a cell
  // or two elsewhere and no rival.
  auto rival = [&]() {
    double best = 0, grain = -1;
    for (const Place& o : places) {
      if (std::abs(o.at.x - dx) <= 6 && std::abs(o.at.y - dy) <= 6) continue;
      if (o.v <= best) continue;
      if (grain < 0) grain = grainAgreement(q, cv::Point2d(dx, dy));
      if (grain >= 0.35 && fineAgreement(q, o.at) < 0.1) continue;
      best = o.v;
    }
    return best;
  };
  // First, while the frames register, where the motion so far puts this one. While that explains the frame
  // fairly (a confidence of a half or more) it stands: a moving object or the scene's repeat does not take
  // over, and a jump of the stage leaves nothing near it.
  if (m_priorValid) {
    const cv::Point2d prior = m_curPos - m_refPos + m_step * (1 + m_misses);
    consider(prior, &prior);
    if (conf >= 0.5) return conf;
    // After failures, where the scene still partly agrees at the motion's place, a place far from it is a
    // repeat of the scene or an object moving across it: the frame fails rather than being laid there.
    if (m_misses > 0 && conf >= 0.2) return conf;
  }
  // Else the cascade's offset (features, else template matching), its coarse offset and the coarse step's
  // second choice.
  cv::Mat small;
  cv::resize(ref, small, cv::Size(ref.cols / m_scale, ref.rows / m_scale), 0, 0, cv::INTER_LINEAR);
  double cx = 0, cy = 0;
  preRegister(cur, small, cx, cy);
  const cv::Mat tpl = cur(cv::Rect(m_tplPos, m_searchSize));
  const double ex = 10 * cx + m_tplPos.x, ey = 10 * cy + m_tplPos.y;
  const double ex2 = ex + m_searchSize.width > m_width ? m_width - 1 - 3 * m_e : ex;
  const double ey2 = ey + m_searchSize.height > m_height ? m_height - 1 - 3 * m_e : ey;
  const cv::Mat win = ref(cv::Rect(std::max(static_cast<int>(ex2), 0), std::max(static_cast<int>(ey2), 0),
                                   m_searchSize.width, m_searchSize.height));
  std::pair<float, float> fa = featureAlign(tpl, win);
  if (ex < 0 || ey < 0 || ex > ref.cols || ey > ref.rows) fa.first = kNoShift;
  if (fa.first != kNoShift) {
    consider({static_cast<double>(fa.first) + 10 * cx, static_cast<double>(fa.second) + 10 * cy}, nullptr);
  } else {
    double tdx = 0, tdy = 0;
    std::pair<double, double> t = templateMatch(cur, ref, tdx, tdy, m_bTplValid);
    if (t.first < 0.5 && m_tplPos2 != cv::Point(0, 0)) {
      m_tplPos = m_tplPos2;
      m_searchPos = m_searchPos2;
      t = templateMatch(cur, ref, tdx, tdy, m_bTplValid);
    }
    consider({tdx, tdy}, nullptr);
  }
  consider({10 * cx, 10 * cy}, nullptr);
  consider({10 * m_altOffset.x, 10 * m_altOffset.y}, nullptr);
  // Where none of those explains the frame, it may have moved by most of a frame (a stage stepping from tile to
  // tile, over a sparse specimen whose small cells the coarse step cannot see): the wide search's candidates.
  // The template's doubt is about the template's answer: where the wide search's answer wins, it says nothing.
  if (conf < 0.5)
    for (const cv::Point2d& c : wideCandidates(q)) consider(c, nullptr, true);
  if (wide) m_bTplValid = true;
  // Two places that each explain the frame (the scene's and an object's moving across a flat part of it)
  // leave it in doubt: the confidence falls as the second nears the first, to nothing where they are equal.
  score = rival();
  if (conf > 0) conf *= std::clamp(2 * (1 - score / conf), 0.0, 1.0);
  return conf;
}

std::vector<cv::Point2d> CHvProcessor::wideCandidates(const Quarter& q) {
  // The detail, without the shading (which correlates wherever the frames lie).
  auto detail = [](const cv::Mat& m) {
    cv::Mat blur, out;
    cv::GaussianBlur(m, blur, cv::Size(), 2.0);
    cv::subtract(m, blur, out, cv::noArray(), CV_32F);
    return out;
  };
  std::vector<cv::Point2d> out;
  for (const cv::Point& d : liveproc::PhasePeaks(detail(q.cur), detail(q.ref), 3))
    if (std::abs(d.x) < q.cur.cols && std::abs(d.y) < q.cur.rows) out.emplace_back(4.0 * d.x, 4.0 * d.y);
  // And those of the fine detail at half the size, clipped at three times its median magnitude where the frames
  // show grain everywhere: where the overlap holds a cell or two of a sparse specimen or none, the grain of its
  // ground is what correlates, and the strong edges of the cells elsewhere in the frames (which correlate with
  // each other wherever they lie) must not drown it. Frames without grain (a noise-free chart) are left as they
  // are: clipped, their edges alone would be a pattern that matches its own repeats.
  auto clipped = [](const cv::Mat& m) {
    std::vector<float> sample;
    sample.reserve(m.total() / 6 + 1);
    for (int y = 0; y < m.rows; y += 2) {
      const float* row = m.ptr<float>(y);
      for (int x = 0; x < m.cols; x += 3) sample.push_back(std::abs(row[x]));
    }
    cv::Mat c = m.clone();
    if (sample.empty()) return c;
    std::nth_element(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2), sample.end());
    const double median = static_cast<double>(sample[sample.size() / 2]), k = 3 * median;
    if (median >= 0.25) {
      cv::min(c, k, c);
      cv::max(c, -k, c);
    }
    return c;
  };
  const cv::Mat fine = clipped(q.fineCur());
  for (const cv::Point& d : liveproc::PhasePeaks(fine, clipped(q.fineRef()), 3))
    if (std::abs(d.x) < fine.cols && std::abs(d.y) < fine.rows) out.emplace_back(2.0 * d.x, 2.0 * d.y);
  return out;
}

CHvProcessor::Quarter::Quarter(const cv::Mat& current, const Quarter* previous, const cv::Mat& reference)
    : m_current(current) {
  cv::resize(current, cur, cv::Size(current.cols / 4, current.rows / 4), 0, 0, cv::INTER_AREA);
  cv::Sobel(cur, curX, CV_32F, 1, 0, 3, 1.0 / 8);
  cv::Sobel(cur, curY, CV_32F, 0, 1, 3, 1.0 / 8);
  cv::integral(curX.mul(curX), xx, CV_64F);
  cv::integral(curY.mul(curY), yy, CV_64F);
  // The reference's part stays while the reference does (the source is kept, so its pixels cannot be another's).
  if (previous && previous->source.data == reference.data && previous->source.size() == reference.size()) {
    source = previous->source;
    ref = previous->ref;
    refX = previous->refX;
    refY = previous->refY;
    m_fineRef = previous->m_fineRef;
    return;
  }
  source = reference;
  cv::resize(reference, ref, cv::Size(reference.cols / 4, reference.rows / 4), 0, 0, cv::INTER_AREA);
  cv::Sobel(ref, refX, CV_32F, 1, 0, 3, 1.0 / 8);
  cv::Sobel(ref, refY, CV_32F, 0, 1, 3, 1.0 / 8);
}

namespace {

// The fine detail of a grey frame at half its size: each level less its blur.
cv::Mat FineDetail(const cv::Mat& full) {
  cv::Mat half, blur, out;
  cv::resize(full, half, cv::Size(full.cols / 2, full.rows / 2), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(half, blur, cv::Size(), 2.0);
  cv::subtract(half, blur, out, cv::noArray(), CV_32F);
  return out;
}

}  // namespace

const cv::Mat& CHvProcessor::Quarter::fineCur() const {
  if (m_fineCur.empty()) m_fineCur = FineDetail(m_current);
  return m_fineCur;
}

const cv::Mat& CHvProcessor::Quarter::fineRef() const {
  if (m_fineRef.empty()) m_fineRef = FineDetail(source);
  return m_fineRef;
}

namespace {

// The part of the current frame's fine detail (half size) that lies over the reference's when the frame lies
// at `t` (half-size pixels), `margin` pixels in from the edges of both.
cv::Rect FineOverlap(cv::Size cur, cv::Size ref, cv::Point2d t, int margin) {
  const int x0 = std::max(0, static_cast<int>(std::ceil(-t.x))) + margin;
  const int y0 = std::max(0, static_cast<int>(std::ceil(-t.y))) + margin;
  const int x1 = std::min(cur.width, static_cast<int>(std::floor(ref.width - t.x))) - margin - 1;
  const int y1 = std::min(cur.height, static_cast<int>(std::floor(ref.height - t.y))) - margin - 1;
  return x1 > x0 && y1 > y0 ? cv::Rect(x0, y0, x1 - x0, y1 - y0) : cv::Rect();
}

}  // namespace

double CHvProcessor::fineAgreement(const Quarter& q, cv::Point2d at) const {
  const cv::Mat& cur = q.fineCur();
  const cv::Mat& ref = q.fineRef();
  const cv::Point2d t = at * 0.5;
  const cv::Rect o = FineOverlap(cur.size(), ref.size(), t, 2);
  // Squares of side e / 4 at half size, each of them ground: no texture along either axis at a quarter of the size
  // (the cells, and edges such as a ramp's steps, which repeat, are the consensus' to judge).
  const int side = std::max(16, m_e / 4);
  if (o.width < side || o.height < side) return 0;
  const int nx = o.width / side, ny = o.height / side;
  const cv::Rect quarter(0, 0, q.cur.cols, q.cur.rows);
  std::vector<double> ncc;
  cv::Mat back;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const cv::Rect c(o.x + (o.width - nx * side) / 2 + i * side, o.y + (o.height - ny * side) / 2 + j * side, side,
                       side);
      const cv::Rect inQuarter = cv::Rect(c.x / 2, c.y / 2, side / 2, side / 2) & quarter;
      if (inQuarter.empty()) continue;
      const double nq = static_cast<double>(inQuarter.area());
      const auto box = [&inQuarter](const cv::Mat& I) {
        return I.at<double>(inQuarter.y, inQuarter.x) + I.at<double>(inQuarter.br().y, inQuarter.br().x) -
               I.at<double>(inQuarter.y, inQuarter.br().x) - I.at<double>(inQuarter.br().y, inQuarter.x);
      };
      if (std::max(box(q.xx), box(q.yy)) / nq >= 0.5) continue;
      cv::getRectSubPix(ref, c.size(),
                        cv::Point2f(static_cast<float>(c.x + t.x + (side - 1) / 2.0),
                                    static_cast<float>(c.y + t.y + (side - 1) / 2.0)),
                        back);
      const cv::Mat a = cur(c);
      const double ab = a.dot(back), aa = a.dot(a), bb = back.dot(back);
      // A square without detail on either side (a noise-free flat part) tells nothing.
      const double n = static_cast<double>(side) * side;
      if (aa < 0.05 * n || bb < 0.05 * n) continue;
      ncc.push_back(ab / std::sqrt(aa * bb));
    }
  // Fewer than three squares are too few for their median to stand against a cell that matches by chance.
  if (ncc.size() < 3) return 0;
  std::sort(ncc.begin(), ncc.end());
  return ncc[(ncc.size() - 1) / 2];
}

double CHvProcessor::fineAt(const Quarter& q, cv::Point2d& at) const {
  const cv::Mat& cur = q.fineCur();
  const cv::Mat& ref = q.fineRef();
  constexpr int f = 3;
  const int tx = static_cast<int>(std::lround(at.x / 2)), ty = static_cast<int>(std::lround(at.y / 2));
  const cv::Rect o = FineOverlap(cur.size(), ref.size(), cv::Point2d(tx, ty), f + 1);
  if (o.width < 16 || o.height < 16) return 0;
  cv::Mat R;
  cv::matchTemplate(ref(cv::Rect(o.x + tx - f, o.y + ty - f, o.width + 2 * f, o.height + 2 * f)), cur(o), R,
                    cv::TM_CCOEFF_NORMED);
  cv::Point p;
  double peak = 0;
  cv::minMaxLoc(R, nullptr, &peak, nullptr, &p);
  if (!(peak > 0) || p.x == 0 || p.y == 0 || p.x == R.cols - 1 || p.y == R.rows - 1) return 0;
  const auto score = [&R](int y, int x) { return static_cast<double>(R.at<float>(y, x)); };
  auto vertex = [](double a, double b, double c) {
    const double den = a - 2 * b + c;
    return den < 0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
  };
  const double fx = vertex(score(p.y, p.x - 1), score(p.y, p.x), score(p.y, p.x + 1));
  const double fy = vertex(score(p.y - 1, p.x), score(p.y, p.x), score(p.y + 1, p.x));
  at = cv::Point2d(2 * (tx + p.x - f + fx), 2 * (ty + p.y - f + fy));
  return grainAgreement(q, at);
}

double CHvProcessor::grainAgreement(const Quarter& q, cv::Point2d at) const {
  const double agree = fineAgreement(q, at);
  if (agree <= 0) return 0;
  // Grain agrees only where the frame lies; a fine periodic pattern (line pairs, a zone plate's rings, too fine to
  // show at a quarter of the size) agrees a few pixels off as well, and then tells nothing.
  for (const cv::Point2d d : {cv::Point2d(4, 0), cv::Point2d(-4, 0), cv::Point2d(0, 4), cv::Point2d(0, -4),
                              cv::Point2d(6, 0), cv::Point2d(-6, 0), cv::Point2d(0, 6), cv::Point2d(0, -6)})
    if (fineAgreement(q, at + d) > 0.5 * agree) return 0;
  return agree;
}

double CHvProcessor::consensusAt(const Quarter& q, const cv::Mat& cur, const cv::Mat& ref, cv::Point2d& at,
                                 const cv::Point2d* prior) const {
  // At a quarter of the size the overlap is cut into squares of side e / 4; every square with texture along
  // each axis is matched within 5 pixels (20 at full size) of the candidate. A square is matched by its
  // horizontal and its vertical derivatives apart (the mean of the two correlations), so that a strong edge
  // along one axis does not drown the weaker texture that fixes the other. The offset on which most of them
  // agree within a pixel and a half wins; the confidence is their correlation, lowered when they hold less than
  // three tenths of the texture of the overlap (matched or not) or less than three well-textured squares.
  constexpr int r = 5;
  const int side = std::max(16, m_e / 4);
  const int ox = static_cast<int>(std::lround(at.x / 4)), oy = static_cast<int>(std::lround(at.y / 4));
  const cv::Rect usable =
      cv::Rect(0, 0, q.cur.cols, q.cur.rows) & cv::Rect(r - ox, r - oy, q.ref.cols - 2 * r, q.ref.rows - 2 * r);
  struct Cell {
    cv::Rect rect;
    cv::Point2d offset;  // full-size pixels
    double ncc, texture, weight;
  };
  std::vector<Cell> cells;
  double textured = 0;  // the weight of every textured square, matched or not
  auto box = [](const cv::Mat& I, const cv::Rect& c) {
    return I.at<double>(c.y, c.x) + I.at<double>(c.y + c.height, c.x + c.width) - I.at<double>(c.y, c.x + c.width) -
           I.at<double>(c.y + c.height, c.x);
  };
  auto vertex = [](double a, double b, double c) {
    const double den = a - 2 * b + c;
    return den < 0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
  };
  if (usable.width < side || usable.height < side) return 0;
  // The camera's exposure may have changed since the reference (auto exposure, through the tone curve and
  // clipping): the values are compared after one map of the current frame's levels onto the reference's, made
  // on the whole overlap.
  const cv::Mat overlapCur = q.cur(usable), overlapRef = q.ref(usable + cv::Point(ox, oy));
  // A map stands only where it brings the overlap closer than the levels as they are (a moving object or a
  // place a little off pulls the fit where no exposure changed). Where a quarter or more of either side is
  // clipped, the levels matched by rank are tried too.
  const LevelMap same = FromCubic(cv::Vec4d(0, 255, 0, 0));
  LevelMap level = same;
  int fewest = Disagreeing(overlapCur, overlapRef, same, 12);
  auto consider = [&](const LevelMap& m) {
    const int n = Disagreeing(overlapCur, overlapRef, m, 12);
    if (n < fewest) {
      fewest = n;
      level = m;
    }
  };
  const cv::Vec4d cubic = ToneMap(overlapCur, overlapRef);
  if (cubic != cv::Vec4d(0, 255, 0, 0)) consider(FromCubic(cubic));
  if (std::max(ClippedShare(overlapCur), ClippedShare(overlapRef)) >= 0.25) consider(RankMap(overlapCur, overlapRef));
  const int nx = usable.width / side, ny = usable.height / side;
  cv::Mat Rx, Ry;
  // Beyond 20 squares, every other one (a checkerboard) is enough to agree on.
  const bool sparse = nx * ny > 20;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if (sparse && (i + j) % 2) continue;
      // The grid centred in the usable part.
      const cv::Rect c(usable.x + (usable.width - nx * side) / 2 + i * side,
                       usable.y + (usable.height - ny * side) / 2 + j * side, side, side);
      const double n = static_cast<double>(side) * side;
      const double ex = box(q.xx, c) / n, ey = box(q.yy, c) / n;
      const double texture = std::min(ex, ey);
      if (texture < 0.5) continue;
      // A square counts by its texture, fully from 1.5 on: the weak ones count less.
      const double weight = std::min(1.0, texture / 1.5);
      textured += weight;
      const cv::Rect win(c.x + ox - r, c.y + oy - r, side + 2 * r, side + 2 * r);
      cv::matchTemplate(q.refX(win), q.curX(c), Rx, cv::TM_CCOEFF_NORMED);
      cv::matchTemplate(q.refY(win), q.curY(c), Ry, cv::TM_CCOEFF_NORMED);
      const cv::Mat R = 0.5 * (Rx + Ry);
      double v = 0;
      cv::Point p;
      cv::minMaxLoc(R, nullptr, &v, nullptr, &p);
      // Only a peak inside the search: one on its edge is a slope towards a match further off.
      if (!(v >= 0.7) || p.x == 0 || p.y == 0 || p.x == R.cols - 1 || p.y == R.rows - 1) continue;
      const auto score = [&R](int y, int x) { return static_cast<double>(R.at<float>(y, x)); };
      const double fx = vertex(score(p.y, p.x - 1), score(p.y, p.x), score(p.y, p.x + 1));
      const double fy = vertex(score(p.y - 1, p.x), score(p.y, p.x), score(p.y + 1, p.x));
      // Derivatives are blind to the level: a step of a grey ramp matches the next step. The frames come from
      // one camera, so the square must also match in its values (through the overlap's map), at the sub-pixel
      // place: no more than one pixel in twenty off by more than 12 levels.
      cv::Mat back;
      cv::getRectSubPix(q.ref, c.size(),
                        cv::Point2f(static_cast<float>(c.x + ox - r + p.x + fx + (side - 1) / 2.0),
                                    static_cast<float>(c.y + oy - r + p.y + fy + (side - 1) / 2.0)),
                        back);
      if (Disagreeing(q.cur(c), back, level, 12) > n / 20) continue;
      cells.push_back({c, cv::Point2d(4 * (ox + p.x - r + fx), 4 * (oy + p.y - r + fy)), v, texture, weight});
    }
  // An overlap without texture at this size (no cell of a sparse specimen in it) is placed by its fine detail
  // alone (the grain of the ground) where that agrees clearly; one whose texture matches nowhere near here is not
  // placed here. Where the frame does not lie, the fine detail's correlation stays within a few hundredths of
  // nothing; where it lies, the ground's grain under the sensor's noise gives 0.4 or more.
  const auto lift = [](double fine) { return std::clamp((fine - 0.15) / 0.25, 0.0, 1.0); };
  if (cells.empty()) {
    if (textured > 0) return 0;
    const double fine = fineAt(q, at);
    return lift(fine);
  }
  // Where the motion so far predicts the frame, the group near the prediction is preferred: an object that
  // moves across the scene (with more texture than the scene) does not take the frame's place.
  auto nearPrior = [prior](const cv::Point2d& o) {
    if (!prior) return 1.0;
    const double d2 = (o.x - prior->x) * (o.x - prior->x) + (o.y - prior->y) * (o.y - prior->y);
    return 0.2 + 0.8 * std::exp(-d2 / (2 * 4.0 * 4.0));
  };
  double bestWeight = -1;
  size_t best = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    double w = 0;
    for (const Cell& o : cells)
      if (std::abs(o.offset.x - cells[i].offset.x) <= 6 && std::abs(o.offset.y - cells[i].offset.y) <= 6)
        w += o.weight * o.ncc;
    w *= nearPrior(cells[i].offset);
    if (w > bestWeight) {
      bestWeight = w;
      best = i;
    }
  }
  // A second group of nearly the best one's weight (an object moving across a flat scene, a repeat) leaves the
  // frame's place in doubt: the confidence falls as it nears the best, to nothing where the two are equal.
  auto together = [](const Cell& a, const Cell& b) {
    return std::abs(a.offset.x - b.offset.x) <= 6 && std::abs(a.offset.y - b.offset.y) <= 6;
  };
  double second = 0;
  for (const Cell& c : cells) {
    if (together(c, cells[best])) continue;
    double w = 0;
    for (const Cell& o : cells)
      if (together(o, c) && !together(o, cells[best])) w += o.weight * o.ncc;
    second = std::max(second, w * nearPrior(c.offset));
  }
  const double doubt = std::clamp(2 * (1 - second / bestWeight), 0.0, 1.0);
  std::vector<const Cell*> agree;
  cv::Point2d mean(0, 0);
  double ncc = 0, weights = 0;
  for (const Cell& o : cells)
    if (std::abs(o.offset.x - cells[best].offset.x) <= 6 && std::abs(o.offset.y - cells[best].offset.y) <= 6) {
      agree.push_back(&o);
      mean += o.offset * (o.weight * o.ncc);
      ncc += o.weight * o.ncc;
      weights += o.weight;
    }
  at = mean / ncc;
  ncc /= weights;
  // To a fraction of a pixel, at full size, on the five most textured squares that agree: the most textured part
  // of each (128 pixels a side at most) matched within 4 pixels of the agreed offset, then the correlation's
  // own optimum (ECC) from its peak; the results that stay within a pixel of their peak are averaged, axis by
  // axis. A part whose correlation stays flat along an axis does not fix the frame along it: a fine periodic
  // pattern (a zone plate's rings, aliased by the sensor) matches itself a few pixels off as well as in place,
  // and its peak lies wherever the scan met it first.
  std::sort(agree.begin(), agree.end(), [](const Cell* a, const Cell* b) { return a->texture > b->texture; });
  constexpr int f = 4, eccQuarter = 32;
  struct Fine {
    cv::Point2d at;
    double x, y;  // how far the correlation falls, along each axis, two pixels or more from its peak
  };
  std::vector<Fine> fine;
  const int jx = static_cast<int>(std::lround(at.x)), jy = static_cast<int>(std::lround(at.y));
  for (size_t k = 0; k < agree.size() && fine.size() < 5; ++k) {
    const cv::Rect& c = agree[k]->rect;
    // The most textured part of the square (by the quarter-size integrals).
    cv::Rect e(c.x * 4, c.y * 4, c.width * 4, c.height * 4);
    if (c.width > eccQuarter) {
      double most = -1;
      for (int y = c.y; y + eccQuarter <= c.y + c.height; y += eccQuarter / 4)
        for (int x = c.x; x + eccQuarter <= c.x + c.width; x += eccQuarter / 4) {
          const cv::Rect part(x, y, eccQuarter, eccQuarter);
          const double v = std::min(box(q.xx, part), box(q.yy, part));
          if (v > most) {
            most = v;
            e = cv::Rect(x * 4, y * 4, eccQuarter * 4, eccQuarter * 4);
          }
        }
    }
    const cv::Rect win(e.x + jx - f, e.y + jy - f, e.width + 2 * f, e.height + 2 * f);
    if ((e & cv::Rect(0, 0, cur.cols, cur.rows)) != e || (win & cv::Rect(0, 0, ref.cols, ref.rows)) != win) continue;
    cv::Mat R;
    cv::matchTemplate(ref(win), cur(e), R, cv::TM_CCOEFF_NORMED);
    cv::Point p;
    double low = 0, peak = 0;
    cv::minMaxLoc(R, &low, &peak, nullptr, &p);
    if (p.x == 0 || p.y == 0 || p.x == R.cols - 1 || p.y == R.rows - 1) continue;
    // Along each axis, how far the correlation falls two pixels or more from the peak.
    double nextX = low, nextY = low;
    for (int x = 0; x < R.cols; ++x)
      if (std::abs(x - p.x) > 1) nextX = std::max(nextX, static_cast<double>(R.at<float>(p.y, x)));
    for (int y = 0; y < R.rows; ++y)
      if (std::abs(y - p.y) > 1) nextY = std::max(nextY, static_cast<double>(R.at<float>(y, p.x)));
    const int px = jx + p.x - f, py = jy + p.y - f;
    cv::Mat warp = (cv::Mat_<float>(2, 3) << 1, 0, 0, 0, 1, 0);
    try {
      cv::findTransformECC(cur(e), ref(cv::Rect(e.x + px, e.y + py, e.width, e.height)), warp, cv::MOTION_TRANSLATION,
                           cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 10, 1e-2), cv::noArray(),
                           5);
    } catch (const cv::Exception&) {
      continue;  // too little texture to converge
    }
    const double wx = static_cast<double>(warp.at<float>(0, 2)), wy = static_cast<double>(warp.at<float>(1, 2));
    if (std::abs(wx) > 1 || std::abs(wy) > 1) continue;
    fine.push_back({cv::Point2d(px + wx, py + wy), peak - nextX, peak - nextY});
  }
  // Along an axis, the parts whose correlation falls two pixels or more from its peak (all of them where none
  // does).
  auto settle = [&fine](double cv::Point2d::*axis, double Fine::*fall, double& out) {
    double sum = 0;
    int n = 0;
    for (const Fine& o : fine)
      if (o.*fall >= 6e-3) sum += o.at.*axis, ++n;
    if (!n)
      for (const Fine& o : fine) sum += o.at.*axis, ++n;
    if (n) out = sum / n;
  };
  settle(&cv::Point2d::x, &Fine::x, at.x);
  settle(&cv::Point2d::y, &Fine::y, at.y);
  const double share = weights / textured;
  // Fewer than three squares agreeing is weak evidence, unless the fine detail of the rest of the overlap (the
  // grain of a sparse specimen's ground) agrees there too.
  double few = std::min(1.0, weights / 3);
  if (few < 1) {
    cv::Point2d byGrain = at;
    const double grain = lift(fineAt(q, byGrain));
    // The whole overlap places the frame more closely than the cells' few squares.
    if (grain > few) {
      few = grain;
      if (cv::norm(byGrain - at) < 2) at = byGrain;
    }
  }
  return ncc * std::min(1.0, share / 0.3) * few * doubt;
}

void CHvProcessor::preRegister(const cv::Mat& cur, const cv::Mat& smallRef, double& dx, double& dy) {
  m_tplPos = m_searchPos = m_tplPos2 = m_searchPos2 = cv::Point(0, 0);
  cv::Mat cs;
  cv::resize(cur, cs, cv::Size(cur.cols / m_scale, cur.rows / m_scale), 0, 0, cv::INTER_LINEAR);
  const int W = cv::getOptimalDFTSize(cs.cols), H = cv::getOptimalDFTSize(cs.rows);
  cv::Point2d shift;
  if (W == cs.cols && H == cs.rows) {
    shift = cv::phaseCorrelate(cs, smallRef);
  } else {
    cv::Mat a, b;
    cv::copyMakeBorder(cs, a, 0, H - cs.rows, 0, W - cs.cols, cv::BORDER_REPLICATE);
    cv::copyMakeBorder(smallRef, b, 0, H - smallRef.rows, 0, W - smallRef.cols, cv::BORDER_REPLICATE);
    shift = cv::phaseCorrelate(a, b);
  }
  const int sx = static_cast<int>(std::nearbyint(shift.x)), sy = static_cast<int>(std::nearbyint(shift.y));
  double best = 0, second = 0;
  for (int ox = -W; ox <= W; ox += W / 2)
    for (int oy = -H; oy <= H; oy += H / 2) {
      const int a = sx + ox, b = sy + oy;
      const double v = matchEval(smallRef, cs, a, b);
      if (v > best) {
        m_altOffset = cv::Point2d(dx, dy);
        dx = a;
        dy = b;
        second = best;
        best = v;
      } else if (v > second) {
        m_altOffset = cv::Point2d(a, b);
        second = v;
      }
    }
  cv::Mat L, I;
  cv::Laplacian(cs, L, CV_32F, 1, 1, 0);
  cv::integral(L.mul(L), I, CV_64F);
  subProc(I, m_width, m_height, static_cast<int>(dx), static_cast<int>(dy), m_tplPos, m_searchPos);
  if (best < 0.8)
    subProc(I, m_width, m_height, static_cast<int>(m_altOffset.x), static_cast<int>(m_altOffset.y), m_tplPos2,
            m_searchPos2);
}

double CHvProcessor::matchEval(const cv::Mat& A, const cv::Mat& B, int a, int b) const {
  const int ow = B.cols - std::abs(a), oh = B.rows - std::abs(b);
  if (std::min(ow, oh) < std::max(A.rows / m_scale, A.cols / m_scale) || ow <= 0 || oh <= 0) return 0;
  if (std::max(a, 0) + ow > A.cols || std::max(b, 0) + oh > A.rows) return 0;
  const cv::Mat ra = A(cv::Rect(std::max(a, 0), std::max(b, 0), ow, oh));
  const cv::Mat rb = B(cv::Rect(a > 0 ? 0 : -a, b > 0 ? 0 : -b, ow, oh));
  cv::Mat da, db;
  cv::subtract(ra, cv::mean(ra), da, cv::noArray(), CV_32F);
  cv::subtract(rb, cv::mean(rb), db, cv::noArray(), CV_32F);
  da.convertTo(da, CV_8U);
  db.convertTo(db, CV_8U);
  const double ab = da.dot(db), aa = da.dot(da), bb = db.dot(db);
  return ab / std::sqrt(aa * bb);
}

void CHvProcessor::subProc(const cv::Mat& I, const int& width, const int& height, const int& ix, const int& iy,
                           cv::Point& tpl, cv::Point& search) {
  const int wx = std::max(m_searchSize.width, m_e) / m_scale;
  const int wy = (m_searchSize.width > m_e ? m_searchSize.height : m_e) / m_scale;
  double best = -1;
  int bx = 0, by = 0;
  for (int x = ix > 0 ? 1 : 1 - ix; x <= I.cols - 2 - wx - std::max(ix, 0); ++x)
    for (int y = iy > 0 ? 1 : 1 - iy; y <= I.rows - 2 - wy - std::max(iy, 0); ++y) {
      const double s =
          I.at<double>(y, x) + I.at<double>(y + wy, x + wx) - I.at<double>(y, x + wx) - I.at<double>(y + wy, x);
      const double v = std::abs(static_cast<double>(static_cast<long long>(s)));
      if (v > best) {
        best = v;
        bx = x;
        by = y;
      }
    }
  tpl.x = std::min(std::max(10 * bx, 5), width - 6 - 10 * wx);
  tpl.y = std::min(std::max(10 * by, 5), height - 6 - 10 * wy);
  search.x = std::min(std::max(10 * ix + tpl.x - m_e, 0), width - 3 * m_e - 1);
  search.y = std::min(std::max(10 * iy + tpl.y - m_e, 0), height - 3 * m_e - 1);
}

std::pair<float, float> CHvProcessor::featureAlign(const cv::Mat& tpl, const cv::Mat& win) {
  const std::pair<float, float> none(kNoShift, kNoShift);
  if (tpl.empty() || win.empty()) return none;
  cv::Mat t8, w8;
  tpl.convertTo(t8, CV_8U);
  win.convertTo(w8, CV_8U);
  const int t1 = calThreshold(t8), t2 = calThreshold(w8);
  std::vector<cv::KeyPoint> k1, k2;
  cv::FAST(t8, k1, t1, true, cv::FastFeatureDetector::TYPE_9_16);
  cv::FAST(w8, k2, t2, true, cv::FastFeatureDetector::TYPE_9_16);
  cv::Mat d1, d2;
  if (!k1.empty()) m_orb->compute(t8, k1, d1);
  if (!k2.empty()) m_orb->compute(w8, k2, d2);
  if (k1.empty() || k2.empty() || d1.empty() || d2.empty()) return none;
  std::vector<std::vector<cv::DMatch>> matches;
  m_matcher->knnMatch(d1, d2, matches, 2);
  std::vector<cv::Point2f> P1, P2;
  for (const auto& m : matches)
    if (m.size() == 2 && m[0].distance / m[1].distance <= 0.65f) {
      P1.push_back(k1[static_cast<size_t>(m[0].queryIdx)].pt);
      P2.push_back(k2[static_cast<size_t>(m[0].trainIdx)].pt);
    }
  const int kept = static_cast<int>(P1.size());
  const double outlier = 1.0 - static_cast<double>(kept) / d1.rows;
  if (kept <= m_minMatches) return none;
  if (kept >= m_manyMatches) return chGoodPoint(P1, P2, P1, P2, m_samplesMany, outlier);
  std::vector<cv::Point2f> Q1, Q2;
  const int n = kept;
  for (int i = 0; i < n; ++i) {
    int count = 0;
    for (int j = 1; j <= 7; ++j) {
      int k = i + j;
      if (k >= n) k = j;
      if (k >= n) continue;
      const cv::Point2f a = P1[static_cast<size_t>(i)] - P1[static_cast<size_t>(k)];
      const cv::Point2f b = P2[static_cast<size_t>(i)] - P2[static_cast<size_t>(k)];
      const float la = std::sqrt(a.dot(a)), lb = std::sqrt(b.dot(b));
      const float m = std::max(la, lb);
      const float c = a.dot(b) / (m * m);
      if (c <= 0.7f) ++count;
    }
    if (count <= 3) {
      Q1.push_back(P1[static_cast<size_t>(i)]);
      Q2.push_back(P2[static_cast<size_t>(i)]);
    }
  }
  if (static_cast<int>(Q1.size()) < m_samplesFew) return none;
  return chGoodPoint(Q1, Q2, P1, P2, m_samplesFew, outlier);
}

int CHvProcessor::calThreshold(const cv::Mat& image) const {
  const int n = image.cols - 3;
  if (n <= 0 || image.rows < n + 3) return m_fastThrMin;
  cv::Mat A, B, C;
  image(cv::Rect(0, 0, n, n)).convertTo(A, CV_32F);
  image(cv::Rect(3, 0, n, n)).convertTo(B, CV_32F);
  image(cv::Rect(0, 3, n, n)).convertTo(C, CV_32F);
  const cv::Mat g = 0.5 * cv::abs(A - B) + 0.5 * cv::abs(A - C);
  std::vector<double> hist(256, 0);
  for (int y = 0; y < g.rows; ++y) {
    const float* p = g.ptr<float>(y);
    for (int x = 0; x < g.cols; ++x) {
      const int b = static_cast<int>(p[x]);
      if (b >= 0 && b < 256) hist[static_cast<size_t>(b)] += 1;
    }
  }
  int T = static_cast<int>(std::lround(cv::mean(g)[0]));
  while (T < m_fastThrMax) {
    float hs = FLT_MIN, hc = FLT_MIN, ls = FLT_MIN, lc = FLT_MIN;
    for (int i = 0; i < 256; ++i) {
      const float c = static_cast<float>(hist[static_cast<size_t>(i)]);
      if (i > T) {
        hs += static_cast<float>(i) * c;
        hc += c;
      } else {
        ls += static_cast<float>(i) * c;
        lc += c;
      }
    }
    const int T2 = static_cast<int>(std::lround((hs / hc + ls / lc) / 2));
    if (T2 == T) break;
    T = T2;
  }
  return std::max(std::min(static_cast<int>(std::lround(0.7 * T)), 30), m_fastThrMin);
}

std::pair<float, float> CHvProcessor::chGoodPoint(const std::vector<cv::Point2f>& S1,
                                                  const std::vector<cv::Point2f>& S2,
                                                  const std::vector<cv::Point2f>& A1,
                                                  const std::vector<cv::Point2f>& A2, const int& K,
                                                  const double& outlier) {
  const std::pair<float, float> none(kNoShift, kNoShift);
  const size_t n = S1.size();
  if (n < 2 || A1.empty()) return none;
  std::uniform_int_distribution<size_t> pick(0, n - 1);
  double best = 4294967295.0;
  cv::Point2f shift(0, 0);
  for (int t = 0; t < m_trials; ++t) {
    size_t i = pick(m_random);
    cv::Point2f sum = S2[i] - S1[i];
    double err = 0;
    size_t prev = i;
    int distinct = 0;
    while (K >= 2 && distinct < K - 1) {
      i = pick(m_random);
      if (i != prev) ++distinct;
      sum += S2[i] - S1[i];
      const cv::Point2d a = S1[i] - S1[prev], b = S2[i] - S2[prev];
      err += std::abs(static_cast<int>(std::hypot(a.x, a.y) - std::hypot(b.x, b.y)));
      prev = i;
    }
    if (err < best) {
      best = err;
      shift = sum / static_cast<float>(K);
    }
  }
  if (best > 0.7 * K) return none;
  cv::Point2d m(0, 0);
  for (size_t i = 0; i < A1.size(); ++i) m += cv::Point2d(A2[i] - A1[i]);
  m *= 1.0 / static_cast<double>(A1.size());
  auto rel = [](double mean, float r) {
    const int d = std::abs(static_cast<int>(mean - static_cast<double>(r)));
    return d >= 1 ? static_cast<float>(d) / (static_cast<float>(std::abs(static_cast<int>(r))) + FLT_MIN) : 0.0f;
  };
  const float relMax = std::max(rel(m.x, shift.x), rel(m.y, shift.y));
  const double q = 0.2 * (1 - outlier) + 0.8 * (1 - static_cast<double>(relMax));
  if (q < 0.8) return none;
  return {shift.x, shift.y};
}

std::pair<double, double> CHvProcessor::templateMatch(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy,
                                                      bool& ok) {
  // A frame hardly larger than the search area leaves it partly outside: what lies inside is searched, and
  // nothing when that cannot hold the template.
  const cv::Rect tplRect = cv::Rect(m_tplPos, m_tplSize) & cv::Rect(0, 0, cur.cols, cur.rows);
  const cv::Rect areaRect = cv::Rect(m_searchPos, m_areaSize) & cv::Rect(0, 0, ref.cols, ref.rows);
  if (tplRect.empty() || areaRect.width < tplRect.width || areaRect.height < tplRect.height) {
    ok = false;
    dx = dy = 0;
    return {0, 0};
  }
  const cv::Mat tpl = cur(tplRect);
  const cv::Mat area = ref(areaRect);
  cv::Mat R;
  cv::matchTemplate(area, tpl, R, cv::TM_CCOEFF_NORMED);
  double peak = 0;
  cv::Point p;
  cv::minMaxLoc(R, nullptr, &peak, nullptr, &p);
  const std::pair<double, double> c = weightedCentroid(R, p, cv::Size(5, 5));
  dx = areaRect.x - tplRect.x + c.first;
  dy = areaRect.y - tplRect.y + c.second;
  double sum = 0;
  long n = 0;
  for (int y = 0; y < R.rows; ++y) {
    const float* r = R.ptr<float>(y);
    for (int x = 0; x < R.cols; ++x)
      if (r[x] > 0) {
        sum += static_cast<double>(r[x]);
        ++n;
      }
  }
  const double meanPositive = n ? sum / static_cast<double>(n) : 0;
  peak = static_cast<double>(R.at<float>(p));
  if (peak < 0.96) ok = false;
  return {peak, meanPositive};
}

std::pair<double, double> CHvProcessor::weightedCentroid(const cv::Mat& R, cv::Point p, cv::Size size) {
  if (R.type() != CV_32FC1)
    cv::error(cv::Error::StsAssert, "CV_32FC1 == src.type()", "weightedCentroid", "picproc/livestitch/hvprocessor",
              383);
  const int x0 = std::max(p.x - size.width / 2, 0), x1 = std::min(p.x + size.width / 2, R.cols - 1);
  const int y0 = std::max(p.y - size.height / 2, 0), y1 = std::min(p.y + size.height / 2, R.rows - 1);
  double sw = 2.220446049250313e-16, sx = 0, sy = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double w = static_cast<double>(R.at<float>(y, x));
      sw += w;
      sx += w * x;
      sy += w * y;
    }
  return {sx / sw, sy / sw};
}
