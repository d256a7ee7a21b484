/*
 * Merges aligned frames one at a time into a running extended-focus image. init gives a fuser its
 * state; doFuse then updates that state and hands out an image that shares no pixels with it. In
 * CPyrFuser the method number picks the path: fuseSharpest copies winning pixels into the held
 * image on the calling thread, while fuse1 blends Laplacian pyramids with one thread per channel.
 * CStackFuser holds just its last result and measures the focus of both images anew for each
 * frame.
 */
#include "edf_fusers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <opencv2/imgproc.hpp>

// Pyramid fuser.

CPyrFuser::CPyrFuser(int method) : m_method(method) {}

CPyrFuser::~CPyrFuser() {
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
}

// Entry i holds what going down and up again loses at level i, so fusePyr can rebuild the image by
// adding from coarse to fine. pyr must arrive empty, which is why init clears the accumulated
// pyramids.
void CPyrFuser::buildPyr(const cv::Mat& img, Pyramid& pyr) {
  CV_Assert(img.depth() == CV_8U);
  cv::Mat cur;
  img.convertTo(cur, CV_32F, static_cast<double>(1.0f / 255.0f));
  for (int i = 0; i < 7; ++i) {
    cv::Mat down, up;
    cv::pyrDown(cur, down, cv::Size(), cv::BORDER_REFLECT_101);
    cv::pyrUp(down, up, cur.size(), cv::BORDER_REFLECT_101);
    pyr.push_back(cur - up);
    cur = down;
  }
  pyr.push_back(cur);
}

void CPyrFuser::fusePyr(const Pyramid& pyr, cv::Mat& out) {
  cv::Mat cur = pyr.back().clone();
  for (int i = static_cast<int>(pyr.size()) - 2; i >= 0; --i) {
    cv::Mat up;
    cv::pyrUp(cur, up, pyr[static_cast<size_t>(i)].size(), cv::BORDER_REFLECT_101);
    cur = pyr[static_cast<size_t>(i)] + up;
  }
  // Into the caller's pixels when it has them (a channel of the result).
  if (out.empty()) out.create(cur.size(), CV_8U);
  cur.convertTo(out, CV_8U, 255.0, 0);
}

cv::Mat CPyrFuser::focusMap(const cv::Mat& frame) {
  CV_Assert(frame.depth() == CV_8U);
  cv::Mat grey, L, half;
  if (frame.channels() == 1)
    grey = frame;
  else
    cv::cvtColor(frame, grey, frame.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
  cv::Laplacian(grey, L, CV_32F, 1, 1, 0, cv::BORDER_REFLECT_101);
  // Squaring comes before averaging, since the positive and negative responses on the two sides of
  // an edge would otherwise cancel.
  cv::pyrDown(L.mul(L), half, cv::Size(), cv::BORDER_REFLECT_101);
  cv::GaussianBlur(half, half, cv::Size(0, 0), 1.5, 1.5, cv::BORDER_REFLECT_101);
  return half;
}

void CPyrFuser::init(const cv::Mat& src) {
  if (m_method != EDF_METHOD_PYR_WEIGHT) {
    m_channels = src.channels();
    m_fused = src.clone();
    m_focus = focusMap(src);
    return;
  }
  std::vector<cv::Mat> ch;
  cv::split(src, ch);
  m_channels = std::min(static_cast<int>(ch.size()), 3);
  for (int c = 0; c < 3; ++c) {
    m_accPyr[c].clear();
    if (c < m_channels) buildPyr(ch[static_cast<size_t>(c)], m_accPyr[c]);
  }
}

void CPyrFuser::doFuse(const cv::Mat& src, cv::Mat& dst) {
  if (m_method == EDF_METHOD_PYR_WEIGHT)
    fuse1(src, dst);
  else
    fuseSharpest(src, dst);
}

// Method 0: where the frame is sharper than what the fused image holds (its focus map higher), the frame's
// pixels replace the fused ones, and its focus there becomes the map's. The decision is made on the half-size
// map, for blocks of 2 by 2 pixels. Since the kept value is a maximum, the result does not depend on the
// order of the frames: it is the sharpest frame at every place, as a whole stack at once would give it.
void CPyrFuser::fuseSharpest(const cv::Mat& src, cv::Mat& dst) {
  if (m_fused.empty() || m_fused.size() != src.size() || m_fused.type() != src.type()) {
    init(src);
    dst = m_fused.clone();
    return;
  }
  const cv::Mat f = focusMap(src);
  cv::Mat wins, full;
  // Strictly greater: on a tie the held pixels stay, so fusing the same frame twice changes
  // nothing.
  cv::compare(f, m_focus, wins, cv::CMP_GT);
  f.copyTo(m_focus, wins);
  // Nearest neighbour keeps the mask at 0 or 255. Interpolated values in between would also count
  // as set in copyTo and widen the winning blocks.
  cv::resize(wins, full, src.size(), 0, 0, cv::INTER_NEAREST);
  src.copyTo(m_fused, full);
  dst = m_fused.clone();
}

template <class Params, class Fn>
void CPyrFuser::runChannels(Params* params, int n, Fn fn) {
  // An exception leaving a thread function would end the program, so each worker stores its own in
  // its slot. After the joins, the one of the lowest channel is rethrown.
  std::exception_ptr failure[3];
  m_threads.clear();
  try {
    for (int c = 0; c < n; ++c)
      m_threads.emplace_back([&params, &failure, c, fn] {
        try {
          fn(params[c]);
        } catch (...) {
          failure[c] = std::current_exception();
        }
      });
  } catch (...) {
    // The started workers refer to failure and params on this stack frame, so they must end before
    // the exception unwinds it.
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
    throw;
  }
  for (std::thread& t : m_threads) t.join();
  for (int c = 0; c < n; ++c)
    if (failure[c]) std::rethrow_exception(failure[c]);
}

void CPyrFuser::genWeightMat(const std::vector<cv::Mat>& channels, Pyramid& curWeight,
                             std::vector<cv::Mat>& accWeight) {
  const int n = static_cast<int>(channels.size());
  cv::Mat I = channels[0] / n + channels[1] / n + channels[2] / n;
  buildPyr(I, curWeight);
  accWeight.clear();
  for (size_t m = 0; m < m_accPyr[0].size(); ++m)
    accWeight.push_back(cv::abs(m_accPyr[0][m]) / n + cv::abs(m_accPyr[1][m]) / n + cv::abs(m_accPyr[2][m]) / n);
}

void CPyrFuser::fuse1(const cv::Mat& src, cv::Mat& dst) {
  std::vector<cv::Mat> S1, S2;
  cv::split(src, S1);
  cv::split(src, S2);
  CV_Assert(S1.size() == 3 && m_channels == 3);  // the activity weights need three channels
  Pyramid W1;
  std::vector<cv::Mat> W2;
  genWeightMat(S1, W1, W2);
  for (int c = 0; c < 3; ++c) {
    m_params1[c].src = S1[static_cast<size_t>(c)];
    // S2 supplies an 8-bit buffer per channel: fusePyr fills it through the shared header, and
    // merge then finds the fused pixels there.
    m_params1[c].dst = S2[static_cast<size_t>(c)];
    m_params1[c].curWeightPyr = W1;
    m_params1[c].accWeightPyr = W2;
    // Copies Mat headers, not pixels, so the copyTo in threadFuse1 updates m_accPyr itself.
    m_params1[c].accPyr = m_accPyr[c];
  }
  runChannels(m_params1, 3, [](Params1& p) { threadFuse1(p); });
  cv::merge(S2, dst);
}

void CPyrFuser::threadFuse1(Params1& p) {
  Pyramid P;
  buildPyr(p.src, P);
  for (size_t m = 0; m < P.size(); ++m) {
    const cv::Mat a = cv::abs(p.curWeightPyr[m]);
    // With activities 0.3 (frame) and 0.1 (stack) the frame's weight is 0.3 / 0.4 = 0.75. Where
    // both are 0, the tiny constant avoids 0 / 0 and the weight is 0, so the stack keeps its
    // value.
    cv::Mat denom = a + cv::abs(p.accWeightPyr[m]) + cv::Scalar::all(1.1754943508222875e-38);
    cv::Mat w = a.mul(1.0 / denom);
    cv::Mat merged = P[m].mul(w) + p.accPyr[m].mul(cv::Scalar::all(1.0) - w);
    merged.copyTo(p.accPyr[m]);
  }
  fusePyr(p.accPyr, p.dst);
}

// Stack fuser.

void CStackFuser::init(const cv::Mat& src) { m_lastResult = src.clone(); }

void CStackFuser::doFuse(const cv::Mat& src, cv::Mat& dst) {
  multiScaleStack(src, m_lastResult, dst);
  m_lastResult = dst.clone();
}

void CStackFuser::multiScaleLapPyr(const cv::Mat& img, cv::Mat& F) {
  std::vector<cv::Mat> G;
  cv::buildPyramid(img, G, 7, cv::BORDER_REFLECT_101);
  // F grows from the coarsest level to full size. For 8-bit input a level adds at most 4 * 255 =
  // 1020, so eight levels reach at most 8160 and fit in 16 bits.
  F = cv::Mat::zeros(G[7].size(), CV_16S);
  for (int l = 7; l >= 0; --l) {
    cv::Mat L;
    cv::Laplacian(G[static_cast<size_t>(l)], L, CV_16S, 1, 1.0, 0, cv::BORDER_REFLECT_101);
    cv::resize(F, F, G[static_cast<size_t>(l)].size(), 0, 0, cv::INTER_LINEAR);
    cv::add(F, cv::abs(L), F);
  }
}

// Works on the smallest and largest mean of an 8 by 8 grid of blocks. Means 5 and 100 have ratio
// 20, above 10, so the result is 100 / 10 = 10; means 20 and 100 give 20. An image under 8 pixels
// wide or high gives 1, which multiScaleStack can still divide by.
short CStackFuser::calThresh(const cv::Mat& F) {
  const int bw = F.cols / 8, bh = F.rows / 8;
  short mn = SHRT_MAX, mx = SHRT_MIN;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const short v = bw > 0 && bh > 0
                          ? static_cast<short>(std::trunc(cv::mean(F(cv::Rect(c * bw, r * bh, bw, bh)))[0]))
                          : short{0};
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
  double lo = mn;
  if (lo < 2.2250738585072014e-308) lo = 1;
  const double t = mx / lo > 10 ? mx / 10.0 : lo;
  short T = static_cast<short>(std::trunc(t));
  if (T == 0) T = 1;
  return T;
}

void CStackFuser::multiScaleStack(const cv::Mat& src, const cv::Mat& prev, cv::Mat& dst) {
  std::vector<cv::Mat> sc, pc;
  cv::split(src, sc);
  cv::split(prev, pc);
  cv::Mat A = cv::Mat::zeros(src.size(), CV_16S), B = cv::Mat::zeros(prev.size(), CV_16S);
  for (size_t c = 0; c < sc.size(); ++c) {
    cv::Mat f;
    multiScaleLapPyr(sc[c], f);
    A = cv::max(A, f);
    multiScaleLapPyr(pc[c], f);
    B = cv::max(B, f);
  }
  const cv::Mat M = cv::max(A, B);
  const int T = calThresh(A);
  cv::Mat W(M.size(), CV_32F);
  for (int y = 0; y < M.rows; ++y) {
    const short* m = M.ptr<short>(y);
    const short* a = A.ptr<short>(y);
    const short* b = B.ptr<short>(y);
    float* w = W.ptr<float>(y);
    for (int x = 0; x < M.cols; ++x) {
      // With T = 10, a = 12 and b = 11: 24 / 10 is 2 in integers, k = 8, e = -8 and w is about
      // 0.9997, nearly all from the new frame. Equal measures give 0.5 whatever k is.
      const float s = static_cast<float>((2 * m[x]) / T);
      const float k = s <= 0.5f ? 0.1f : s < 3 ? s * s * s : 81.0f;
      const float e = static_cast<float>(b[x] - a[x]) * k;
      w[x] = static_cast<float>(1.0 / (std::exp(static_cast<double>(e)) + 1.0));
    }
  }
  cv::GaussianBlur(W, W, cv::Size(3, 3), 1.0, 1.0, cv::BORDER_REFLECT_101);
  depthMatInterpolate(src, prev, W, dst);
}

void CStackFuser::depthMatInterpolate(const cv::Mat& src, const cv::Mat& prev, const cv::Mat& W, cv::Mat& dst) {
  dst = cv::Mat(src.size(), CV_8UC3);
  for (int y = 0; y < src.rows; ++y) {
    const uchar* s = src.ptr<uchar>(y);
    const uchar* p = prev.ptr<uchar>(y);
    const float* w = W.ptr<float>(y);
    uchar* d = dst.ptr<uchar>(y);
    for (int x = 0; x < src.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        const int k = 3 * x + c;
        // Each share is rounded by itself, ties to even: at weight 0.5 a value of 255 gives 128 +
        // 128, cut to 255, and 101 gives 50 + 50 = 100.
        const int a = std::clamp(static_cast<int>(std::nearbyint(w[x] * static_cast<float>(s[k]))), 0, 255);
        const int b = std::clamp(static_cast<int>(std::nearbyint((1.0f - w[x]) * static_cast<float>(p[k]))), 0, 255);
        d[k] = static_cast<uchar>(std::min(a + b, 255));
      }
  }
}
