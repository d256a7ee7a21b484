/*
 * Fuses a sequence of frames into one image, using each output as the reference for the next
 * frame. From the second frame on, process evens out the brightness of frame and reference,
 * searches for the shift and scale between them on grey pyramids with calcL1Norm as the cost, and
 * warps the frame before the fuser sees it. The order matters, because the cost compares raw grey
 * levels and a brightness difference would count as misalignment. Pixel access assumes 8-bit
 * images with three interleaved channels, and the search expects frame and reference to be of one
 * size.
 */
#include "hv_process.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

// Throwing on an unknown method means a constructed object holds a fuser, so init and process
// dereference m_fuser unchecked.
CHvProcess::CHvProcess(int method) {
  if (method == EDF_METHOD_PYR_MAX || method == EDF_METHOD_PYR_WEIGHT)
    m_fuser = std::make_unique<CPyrFuser>(method);
  else if (method == EDF_METHOD_STACK)
    m_fuser = std::make_unique<CStackFuser>();
  else
    throw std::invalid_argument("focus stacking: unknown method");
}

void CHvProcess::init(const cv::Mat& frame) { m_fuser->init(frame); }

void CHvProcess::process(cv::Mat& frame, cv::Mat& out) {
  // The first frame has no reference yet and goes to the fuser unchanged.
  if (!m_reference.empty()) {
    balanceBrightness(frame, m_reference);
    if (!frame.empty() && !m_reference.empty()) {
      int dx = 0, dy = 0;
      float scale = 1.0f;
      calTransParams(frame, m_reference, dx, dy, scale);
      // The shift is negated because transImg maps output pixels back to source pixels. With dx =
      // 3 and scale 1, the search matched frame pixel 10 to reference pixel 7, and the warp fills
      // pixel 7 from pixel 10.
      transImg(frame, -dx, -dy, 1.0f / scale);
    }
  }
  m_fuser->doFuse(frame, out);
  // A deep copy, since the next call's balanceBrightness rewrites the reference in place and would
  // otherwise alter the caller's image.
  m_reference = out.clone();
}

void CHvProcess::alignment(cv::Mat& frame, cv::Mat& ref) {
  if (frame.empty() || ref.empty()) return;
  int dx = 0, dy = 0;
  float scale = 1.0f;
  calTransParams(frame, ref, dx, dy, scale);
  transImg(frame, -dx, -dy, 1.0f / scale);
}

void CHvProcess::balanceBrightness(cv::Mat& frame, cv::Mat& ref) {
  if (frame.empty() || ref.empty()) return;
  // At least every pixel: frames under 100 pixels a side would otherwise give a step of 0.
  const int sy = std::max(frame.rows / 100, 1), sx = std::max(frame.cols / 100, 1);
  const int rows = std::min(frame.rows, ref.rows), cols = std::min(frame.cols, ref.cols);
  // Starting at 1 keeps the divisions below defined for black images or when nothing is sampled.
  long long sumF = 1, sumR = 1;
  for (int y = 0; y < rows - sy; y += sy) {
    const uchar* f = frame.ptr<uchar>(y);
    const uchar* r = ref.ptr<uchar>(y);
    for (int x = 0; x < cols - sx; x += sx) {
      sumF += f[3 * x] + f[3 * x + 1] + f[3 * x + 2];
      sumR += r[3 * x] + r[3 * x + 1] + r[3 * x + 2];
    }
  }
  // Both images move to the mean of the two sums. With sums 100 and 300 the mean is 200, so level
  // 50 in the frame and level 150 in the reference both become 100.
  const long long avg = (sumF + sumR) / 2;
  cv::Mat tf(1, 256, CV_8U), tr(1, 256, CV_8U);
  // Rounded, so that two images already of one brightness are left as they are (truncating would darken
  // the one whose sum is a little above the mean by up to a level).
  for (int i = 0; i < 256; ++i) {
    tf.at<uchar>(i) = static_cast<uchar>(std::clamp<long long>((i * avg + sumF / 2) / sumF, 0, 255));
    tr.at<uchar>(i) = static_cast<uchar>(std::clamp<long long>((i * avg + sumR / 2) / sumR, 0, 255));
  }
  cv::LUT(frame, tf, frame);
  cv::LUT(ref, tr, ref);
}

// Despite the name, this sums squared differences, over a sparse grid. Coordinates scale about the
// image centre, and samples that land outside are skipped. The bounds come from F but also index
// R, so R must be at least as large.
int64_t CHvProcess::calcL1Norm(const cv::Mat& R, const cv::Mat& F, int dx, int dy, float s) {
  const int width = F.cols, height = F.rows;
  const int stepX = width < 300 ? 2 : width / 100, stepY = height < 300 ? 2 : height / 100;
  if (height - stepY <= 0) return 0;
  int64_t cost = 0;
  for (int y = 0; y < height - stepY; y += stepY) {
    const int ys = static_cast<int>(static_cast<float>((y - dy) - height / 2) * s + static_cast<float>(height / 2));
    if (ys < 0 || ys > height - 1) continue;
    const uchar* f = F.ptr<uchar>(y);
    const uchar* r = R.ptr<uchar>(ys);
    for (int x = 0; x < width - stepX; x += stepX) {
      const int xs = static_cast<int>(static_cast<float>((x - dx) - width / 2) * s + static_cast<float>(width / 2));
      if (xs < 0 || xs > width - 1) continue;
      const int d = f[x] - r[xs];
      cost += d * d;
    }
  }
  return cost;
}

// dx, dy and scale are inputs too: the search starts from the values passed in.
void CHvProcess::calTransParams(const cv::Mat& frame, const cv::Mat& ref, int& dx, int& dy, float& scale) {
  cv::Mat gR, gF;
  cv::cvtColor(ref, gR, cv::COLOR_RGB2GRAY);
  cv::cvtColor(frame, gF, cv::COLOR_RGB2GRAY);
  std::vector<cv::Mat> pR{gR}, pF{gF};
  for (;;) {
    cv::Mat r, f;
    cv::pyrDown(pR.back(), r, cv::Size(), cv::BORDER_REFLECT_101);
    // For 1920x1080 the smallest level kept is 60x34, where one pixel of shift stands for 32 at
    // full size.
    if (r.cols < 33 || r.rows < 33) break;
    cv::pyrDown(pF.back(), f, cv::Size(), cv::BORDER_REFLECT_101);
    pR.push_back(r);
    pF.push_back(f);
  }
  for (int j = static_cast<int>(pR.size()) - 1; j >= 0; --j) {
    const cv::Mat& R = pR[static_cast<size_t>(j)];
    const cv::Mat& F = pF[static_cast<size_t>(j)];
    // Repeats until neither scale nor shift improves. Only a strictly lower cost wins, so the
    // rounds cannot cycle between equal candidates.
    for (;;) {
      int64_t best = calcL1Norm(R, F, dx, dy, scale);
      const float step = std::max(1.0f / static_cast<float>(R.cols), 0.01f);
      bool won = false;
      float bestScale = scale;
      // Scales up to `limit` in direction `dir` from the current one; the best becomes the current.
      auto searchScale = [&](float dir, float limit) {
        for (float s = scale; dir > 0 ? s < limit : s > limit; s += dir * step) {
          const int64_t c = calcL1Norm(R, F, dx, dy, s);
          if (c < best) {
            best = c;
            bestScale = s;
            won = true;
          }
        }
        scale = bestScale;
      };
      searchScale(1.0f, std::min(scale + 0.1f, 1.1f));
      // Starts from the scale the upward search has just settled on; `best` carries over, so a
      // smaller scale must beat that result.
      searchScale(-1.0f, std::max(scale - 0.1f, 0.9f));
      static const int kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
      // The winner is held apart so that all eight neighbours are measured around the same centre.
      int bx = dx, by = dy;
      for (const auto& n : kNeighbours) {
        const int64_t c = calcL1Norm(R, F, dx + n[0], dy + n[1], scale);
        if (c < best) {
          best = c;
          bx = dx + n[0];
          by = dy + n[1];
          won = true;
        }
      }
      dx = bx;
      dy = by;
      if (!won) break;
    }
    if (j > 0) {
      // One pixel here is two on the next finer level; scale is a ratio and carries over
      // unchanged.
      dx *= 2;
      dy *= 2;
    }
  }
}

void CHvProcess::transImg(cv::Mat& img, int dx, int dy, float s) {
  // The source must be a copy, because rows of img are overwritten while later ones may still need
  // them. Output pixels whose source lies outside keep their old content.
  const cv::Mat C = img.clone();
  const int width = img.cols, height = img.rows;
  for (int i = 0; i < height; ++i) {
    const int ys = static_cast<int>(static_cast<float>(i - dy - height / 2) * s + static_cast<float>(height / 2));
    if (ys < 0 || ys > height - 1) continue;
    const uchar* src = C.ptr<uchar>(ys);
    uchar* dst = img.ptr<uchar>(i);
    for (int j = 0; j < width; ++j) {
      const int xs = static_cast<int>(static_cast<float>(j - width / 2 - dx) * s + static_cast<float>(width / 2));
      if (xs < 0 || xs > width - 1) continue;
      dst[3 * j] = src[3 * xs];
      dst[3 * j + 1] = src[3 * xs + 1];
      dst[3 * j + 2] = src[3 * xs + 2];
    }
  }
}
