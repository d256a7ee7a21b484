// Live stitching: the camera's frames, as the user moves the specimen, registered against a reference frame
// and laid on a growing canvas. A worker thread takes the sharpest of the oldest queued frames, measures its
// offset (from the motion so far or a search, settled by the parts of the overlap that agree), grades it,
// reports it and hands good, sharp frames to the canvas blender, which blends them on a thread of its own.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "hv_blend.h"
#include "live_codes.h"

class CHvProcessor {
 public:
  // Frame size, initial canvas size (the application passes eight frames by eight), callbacks and context.
  CHvProcessor(int width, int height, long long canvasWidth, long long canvasHeight, StitchCallBack callback,
               StitchEventCallBack eventCallback, void* ctx);
  virtual ~CHvProcessor();
  CHvProcessor(const CHvProcessor&) = delete;
  CHvProcessor& operator=(const CHvProcessor&) = delete;

  // Queues a private copy of one 24-bit frame (stride 0: rows padded to 4 bytes). Ignored unless running, and
  // when the frame is not of the processor's frame size (a resolution change needs a new processor).
  void pushBack(const void* data, int width, int height, int bits, int stride);
  // Starts the worker thread (without: frames queue and processNext takes them, for the tests).
  void startProcess(bool worker = true);
  void stopProcess();
  // One turn of the worker's loop: the sharpest of the oldest six queued frames processed, it and every older
  // frame removed. False when nothing was queued or the turn failed (the worker then stops).
  bool processNext();
  void getCropParams(int& x, int& y, int& width, int& height) { m_blend.getCropParams(x, y, width, height); }
  CHvBlend& blender() { return m_blend; }

  // Repair and restart controls (caller's thread).
  void setMRepairMode(bool on);
  void doMRepair(bool b);
  void setRestartMode(bool on);
  void doRestart(bool b);
  bool setRefPos(int x, int y);

  int frameWidth() const { return m_width; }
  int frameHeight() const { return m_height; }
  int mode() const { return m_mode; }
  size_t queuedFrames();
  // The sizes that follow from the frame size.
  int templateSide() const { return m_e; }
  cv::Size searchSize() const { return m_searchSize; }

  // The steps, public for the tests.
  static double calFV(const cv::Mat& image);
  void processBuffer(const cv::Mat& frame);
  int doRegister(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy);
  double estimateOffset(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy, double& score);
  void preRegister(const cv::Mat& cur, const cv::Mat& smallRef, double& dx, double& dy);
  double matchEval(const cv::Mat& A, const cv::Mat& B, int a, int b) const;
  void subProc(const cv::Mat& I, const int& width, const int& height, const int& ix, const int& iy, cv::Point& tpl,
               cv::Point& search);
  std::pair<float, float> featureAlign(const cv::Mat& tpl, const cv::Mat& win);
  int calThreshold(const cv::Mat& image) const;
  std::pair<float, float> chGoodPoint(const std::vector<cv::Point2f>& S1, const std::vector<cv::Point2f>& S2,
                                      const std::vector<cv::Point2f>& A1, const std::vector<cv::Point2f>& A2,
                                      const int& samples, const double& outlier);
  std::pair<double, double> templateMatch(const cv::Mat& cur, const cv::Mat& ref, double& dx, double& dy, bool& ok);
  // Both grey frames at a quarter of the size, their derivatives along x and y, and the integrals of the
  // current frame's squared derivatives; the reference's part is taken over from `previous` while the
  // reference is the same.
  struct Quarter {
    Quarter(const cv::Mat& current, const Quarter* previous, const cv::Mat& reference);
    cv::Mat source, cur, ref, curX, curY, refX, refY, xx, yy;
    // Both frames' fine detail at half the size (each level less its blur), made when first asked for.
    const cv::Mat& fineCur() const;
    const cv::Mat& fineRef() const;

   private:
    cv::Mat m_current;
    mutable cv::Mat m_fineCur, m_fineRef;
  };
  // The frame's offset near `at` on which the textured parts of the overlap agree, to a fraction of a pixel,
  // those near `prior` (where the motion so far puts the frame) preferred; the confidence of it (0: nothing
  // agrees or there is no texture).
  double consensusAt(const Quarter& q, const cv::Mat& cur, const cv::Mat& ref, cv::Point2d& at,
                     const cv::Point2d* prior) const;
  // How well the fine detail of the overlap's ground (its squares without texture at a quarter of the size) agrees
  // with the frame at `at` (the lower median of the squares' correlations, 0 where fewer than three can tell): on
  // a sparse specimen the grain of the ground confirms the place that the few cells give.
  double fineAgreement(const Quarter& q, cv::Point2d at) const;
  // The same where it is the grain's: 0 where the fine detail agrees a few pixels off as well.
  double grainAgreement(const Quarter& q, cv::Point2d at) const;
  // The place near `at` (within six pixels) where the fine detail of the overlap matches best, to a fraction of
  // a pixel, and the agreement there (0 where it cannot be told).
  double fineAt(const Quarter& q, cv::Point2d& at) const;
  static std::pair<double, double> weightedCentroid(const cv::Mat& R, cv::Point p, cv::Size size);
  // Where a frame that moved by most of a frame may lie (full-size offsets): the peaks of the phase correlation
  // of the quarter-size frames' detail and of their fine detail at half size, each read as the four offsets it
  // stands for.
  static std::vector<cv::Point2d> wideCandidates(const Quarter& q);

  static constexpr float kNoShift = 4294967296.0f;

  // State the tests look at.
  cv::Point2d curPos() const { return m_curPos; }
  cv::Point2d refPos() const { return m_refPos; }
  bool tracking() const { return m_bTracking; }
  bool templateValid() const { return m_bTplValid; }
  int stableCount() const { return m_stableCount; }
  int failCount() const { return m_failCount; }
  void setSharpness(double s) { m_curSharpness = s; }

 private:
  struct Queued {
    cv::Mat image;
    double fv = 0;  // sharpness of the 1/10 copy, measured by pushBack
  };
  static void sthreadProcess(void* self);
  void threadProcess();
  static void initLUT();
  void doStitchCallBack(const cv::Mat& frame, int x, int y, int grade, double sharpness);
  void doEventCallBack(int event);
  static void blendCallBack(void* ctx, int event);
  void applyControls();

  int m_width, m_height;
  int m_scale = 10;
  CHvBlend m_blend;
  std::mutex m_mutex;
  std::thread m_thread;
  cv::Ptr<cv::DescriptorMatcher> m_matcher;
  StitchCallBack m_stitchCallBack;
  StitchEventCallBack m_eventCallBack;
  void* m_ctx;
  std::deque<Queued> m_frames;
  std::atomic<int> m_mode{0};
  cv::Ptr<cv::ORB> m_orb;
  cv::Point2d m_curPos{0, 0}, m_refPos{0, 0}, m_altOffset{0, 0};
  cv::Point m_tplPos{0, 0}, m_searchPos{0, 0}, m_tplPos2{0, 0}, m_searchPos2{0, 0};
  cv::Mat m_refImg, m_refGray;
  std::atomic<bool> m_bRunning{false};
  bool m_bTracking = true;
  std::atomic<bool> m_bDoRepair{false};
  bool m_bStarted = false;
  std::atomic<bool> m_bRestart{false};
  bool m_bTplValid = true;
  bool m_bTooFar = false;
  std::atomic<bool> m_bCanvasResized{true};
  std::atomic<bool> m_bCanvasUpdated{false};
  int m_e;
  cv::Size m_searchSize, m_areaSize, m_tplSize, m_margin{20, 20};
  int m_stableCount = 0, m_failCount = 0;
  int m_fastThrMax = 30, m_fastThrMin = 3;
  int m_samplesMany = 30, m_samplesFew = 20, m_trials = 80, m_manyMatches = 250, m_minMatches = 20;
  double m_refSharpness = 0, m_curSharpness = 0;
  std::unique_ptr<Quarter> m_quarter;  // the last frame's, for its reference part
  // The motion so far: whether it predicts the next frame, its step a frame, and the frames that failed since
  // the last that registered.
  bool m_priorValid = false;
  cv::Point2d m_step{0, 0};
  int m_misses = 0;
  std::mt19937 m_random{20260101u};  // the consensus draws: the processor's own, seeded
  // Reference changes asked for by the controls, applied by the worker before its next frame.
  std::mutex m_ctlMutex;
  bool m_pendingRefPos = false, m_pendingRefImg = false;
  cv::Point2d m_newRefPos;
  cv::Mat m_newRefImg;
};
