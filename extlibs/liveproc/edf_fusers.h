// The fusers of live focus stacking: each keeps the state of the stack and merges one aligned frame into it.
// CPyrFuser's method 0 (the application's) keeps, for every place, the frame that is sharpest there so far:
// its state is the fused image and the focus map of what it holds. Its method 1 keeps an accumulated
// Laplacian pyramid per channel blended by activity weights, one short-lived thread per channel. CStackFuser
// keeps the last result and blends the frame into it by a weight from a multi-scale focus measure.
#pragma once

#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "live_codes.h"

class CEdfFuser {
 public:
  virtual ~CEdfFuser() = default;
  // Fuses the aligned frame into the state and writes the new fused image to dst.
  virtual void doFuse(const cv::Mat& src, cv::Mat& dst) = 0;
  // Restarts the state from the frame.
  virtual void init(const cv::Mat& src) = 0;
};

class CPyrFuser : public CEdfFuser {
 public:
  using Pyramid = std::vector<cv::Mat>;
  struct Params1 {
    cv::Mat src, dst;
    Pyramid curWeightPyr;
    std::vector<cv::Mat> accWeightPyr;
    Pyramid accPyr;
  };

  explicit CPyrFuser(int method);
  ~CPyrFuser() override;
  void doFuse(const cv::Mat& src, cv::Mat& dst) override;
  void init(const cv::Mat& src) override;

  // Appends the eight entries of an 8-bit channel's pyramid (seven Laplacian levels and the low-pass rest).
  static void buildPyr(const cv::Mat& img, Pyramid& pyr);
  // Method 0's focus map of an 8-bit frame, at half its size: the squared Laplacian of its grey image,
  // averaged over a Gaussian window of about 3 pixels (sigma) of the frame.
  static cv::Mat focusMap(const cv::Mat& frame);
  // Collapses a pyramid into an 8-bit image.
  static void fusePyr(const Pyramid& pyr, cv::Mat& out);
  const Pyramid& accumulated(int channel) const { return m_accPyr[channel]; }
  int channels() const { return m_channels; }
  // Method 0's state: the focus map of what the fused image holds.
  const cv::Mat& focus() const { return m_focus; }

 private:
  void fuse1(const cv::Mat& src, cv::Mat& dst);
  void fuseSharpest(const cv::Mat& src, cv::Mat& dst);
  void genWeightMat(const std::vector<cv::Mat>& channels, Pyramid& curWeight, std::vector<cv::Mat>& accWeight);
  static void threadFuse1(Params1& p);
  // Runs one worker per channel and joins every started one, also when a start or a worker fails.
  template <class Params, class Fn>
  void runChannels(Params* params, int n, Fn fn);

  Params1 m_params1[3];
  Pyramid m_accPyr[3];
  cv::Mat m_fused, m_focus;  // method 0
  int m_method;
  int m_channels = 0;
  std::vector<std::thread> m_threads;
};

class CStackFuser : public CEdfFuser {
 public:
  void doFuse(const cv::Mat& src, cv::Mat& dst) override;
  void init(const cv::Mat& src) override;

  static void multiScaleStack(const cv::Mat& src, const cv::Mat& prev, cv::Mat& dst);
  static void multiScaleLapPyr(const cv::Mat& img, cv::Mat& F);
  static short calThresh(const cv::Mat& F);
  static void depthMatInterpolate(const cv::Mat& src, const cv::Mat& prev, const cv::Mat& W, cv::Mat& dst);

 private:
  cv::Mat m_lastResult;
};
