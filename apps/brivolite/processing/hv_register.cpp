// Registration of the current frame against the reference: a coarse offset at a tenth of the size by phase
// correlation tested against its aliases, then around the most textured part of the frame a fine offset
// from FAST corners with ORB descriptors and a consensus over the matched pairs, confirmed by template
// matching, or plain template matching with a sub-pixel peak where features fail; and the grade.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "hv_processor.h"

int CHvProcessor::doRegister(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy) {
  double score = 0;
  const double conf = estimateOffset(cur, ref, dx, dy, score);
  const double d = conf - score;
  const bool accept = m_bTracking ? (d > 0.65 || conf > 0.9) && m_curSharpness > 0.07 : d > 0.5 && conf > 0.9;
  m_bTracking = accept;
  if (accept) {
    m_curPos = m_refPos + cv::Point2d(dx, dy);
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
  double conf;
  if (fa.first != kNoShift) {
    dx = static_cast<double>(fa.first) + 10 * cx;
    dy = static_cast<double>(fa.second) + 10 * cy;
    const int sw = m_searchSize.width, sh = m_searchSize.height;
    int x0 = std::max(static_cast<int>(m_tplPos.x + dx - 20), 0);
    if (x0 + sw + 40 > ref.cols) x0 = ref.cols - 1 - 40 - sw;
    int y0 = std::max(static_cast<int>(m_tplPos.y + dy - 20), 0);
    if (y0 + sh + 40 > ref.rows) y0 = ref.rows - 1 - 40 - sh;
    cv::Mat R;
    cv::matchTemplate(ref(cv::Rect(x0, y0, sw + 40, sh + 40)), tpl, R, cv::TM_CCOEFF_NORMED);
    double mx = 0;
    cv::minMaxLoc(R, nullptr, &mx);
    conf = mx;
    score = cv::sum(R)[0] * 1.3 / m_e / m_e * 0.25;
  } else {
    std::pair<double, double> t = templateMatch(cur, ref, dx, dy, m_bTplValid);
    if (t.first < 0.5 && m_tplPos2 != cv::Point(0, 0)) {
      m_tplPos = m_tplPos2;
      m_searchPos = m_searchPos2;
      t = templateMatch(cur, ref, dx, dy, m_bTplValid);
    }
    conf = t.first;
    score = t.second;
  }
  return conf;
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
  const cv::Mat tpl = cur(cv::Rect(m_tplPos, m_tplSize));
  const cv::Mat area = ref(cv::Rect(m_searchPos, m_areaSize));
  cv::Mat R;
  cv::matchTemplate(area, tpl, R, cv::TM_CCOEFF_NORMED);
  double peak = 0;
  cv::Point p;
  cv::minMaxLoc(R, nullptr, &peak, nullptr, &p);
  const std::pair<double, double> c = weightedCentroid(R, p, cv::Size(5, 5));
  dx = m_searchPos.x - m_tplPos.x + c.first;
  dy = m_searchPos.y - m_tplPos.y + c.second;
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
  peak = R.at<float>(p);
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
      const double w = R.at<float>(y, x);
      sw += w;
      sx += w * x;
      sy += w * y;
    }
  return {sx / sw, sy / sw};
}
