// The per-frame step of live focus stacking: the brightness of the frame and of the last fused image evened
// out, the frame's shift and scale against that image estimated coarse to fine and undone, and the frame
// handed to the fuser of the method.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "edf_fusers.h"

class CHvProcess {
 public:
  explicit CHvProcess(int method);
  void init(const cv::Mat& frame);
  // One step; the frame is changed in place by the balance and the warp.
  void process(cv::Mat& frame, cv::Mat& out);

  static void balanceBrightness(cv::Mat& frame, cv::Mat& ref);
  static void calTransParams(const cv::Mat& frame, const cv::Mat& ref, int& dx, int& dy, float& scale);
  static void transImg(cv::Mat& img, int dx, int dy, float scale);
  static int64_t calcL1Norm(const cv::Mat& R, const cv::Mat& F, int dx, int dy, float scale);
  void alignment(cv::Mat& frame, cv::Mat& ref);

  CEdfFuser& fuser() { return *m_fuser; }
  const cv::Mat& reference() const { return m_reference; }

 private:
  std::unique_ptr<CEdfFuser> m_fuser;
  cv::Mat m_reference;
};
