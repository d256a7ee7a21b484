// The growing canvas of live stitching: an RGB image on which registered frames are laid one after another,
// a mask of the pixels that hold picture content, and a thread of its own that blends the queued frames into
// the canvas (position corrected by optical flow, seams hidden by a multi-band blend).
//
// Coordinates: registration coordinates are relative to the first frame; view coordinates add the view
// origin; canvas coordinates add the growth at the left and top (the extra offset), and address the canvas.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>

#include "live_codes.h"

class CHvBlend {
 public:
  struct BlendFrame {
    cv::Mat image;  // a copy of the frame the processor passed, the blend thread's alone
    int x, y;       // canvas position; shifted with the canvas when it grows at the left or top
  };

  CHvBlend(const int& frameWidth, const int& frameHeight, const int& canvasWidth, const int& canvasHeight,
           cv::Point center, StitchEventCallBack callback, void* context, bool ownThread = true);
  ~CHvBlend();
  CHvBlend(const CHvBlend&) = delete;
  CHvBlend& operator=(const CHvBlend&) = delete;

  // Registration position in, canvas position out; tooFar: more than one frame width or height from the last
  // queued frame; outside (only ever set): not wholly inside the canvas. Returns the validity verdict.
  bool offsetToView(int& x, int& y, bool& tooFar, bool& outside);
  // Canvas position to registration position.
  void offsetFromView(int& x, int& y) const;
  // Queues the frame unless it barely moved; true when queued.
  bool pushFrameToBlend(const cv::Mat& frame, int& x, int& y);
  // Grows the canvas by one step towards the frame on each axis; shifts (x, y) into the new canvas.
  void expandImg(int& x, int& y);
  // The bounding box of every placed frame, in canvas coordinates.
  void getCropParams(int& x, int& y, int& width, int& height) const;
  // The canvas region (regionW 0: the whole canvas) scaled into dst: an 8-bit RGB buffer of dstBytes bytes
  // holding dstH rows of dstW pixels padded to 4 bytes. False, dst untouched, while the canvas grows, when the
  // buffer is too small or the region leaves the canvas.
  bool getData(void* dst, size_t dstBytes, int dstW, int dstH, int regionX, int regionY, int regionW, int regionH);
  // A private copy of the frame-sized canvas region at (x, y) when it lies inside the canvas.
  bool getRoiImg(const int& x, const int& y, cv::Mat& image);

  // The lock over the queue, the canvas and its mask; a reader of canvas() holds it.
  std::mutex& mutex() { return m_mutex; }
  const cv::Mat& canvas() const { return m_canvas; }
  const cv::Mat& canvasMask() const { return m_canvasMask; }
  int canvasWidth() const { return m_canvasWidth; }
  int canvasHeight() const { return m_canvasHeight; }
  int maxBands() const { return m_maxBands; }
  bool expanding() const { return m_bExpanding.load(); }
  size_t queued();
  // Waits until every queued frame is laid: by the blend thread, or on the caller's thread without one.
  void drain();
  // One turn of the blend thread's loop on the caller's thread, for a blender built without its thread:
  // false when the queue was empty.
  bool blendNext();

  // Written by the processor after each sharpness check; read by the validity test.
  std::atomic<bool> m_bPrevSharp{true};

  // Not called by the system: the growth's size step alone, the placement's bounding box, the blend's bounds.
  void calTexSize(const int& x, const int& y);
  void calExtraOffset(int& outX, int& outY, const int& x, const int& y, const int& stepX, const int& stepY);
  bool isOffsetInValid(const int& x, const int& y) const;
  static void cutBoundPixel(cv::Mat& mask);

  // Background of a fresh or grown canvas: a grey (204) and white checkerboard of 128-pixel squares counted
  // from the bottom-left corner.
  static void fillPattern(cv::Mat& image);

  // One frame into the canvas, on the blend thread; public for the tests.
  bool blend(cv::Mat frame, int& x, int& y);
  static void diffBrightness(const cv::Mat& patch, const cv::Mat& frame, const cv::Mat& patchMask, int& diff);
  bool calMinWidth(const cv::Mat& patchMask, int& size, int& bands, int diff) const;
  // The most textured square wholly inside the painted part of a patch; x < 0 when there is none.
  static cv::Rect findSearchErea(const cv::Mat& gray, const cv::Mat& painted);
  bool reCheck(const cv::Mat& patch, const cv::Mat& frame, const cv::Mat& patchMask, int& x, int& y, bool& usable);
  void fillOverlapArea(cv::Mat patch, cv::Mat patchMask, cv::Mat frame, cv::Mat& out);

 private:
  static void sthreadProcess(void* self);
  void threadProcess();
  bool isValidFrame(const int& x, const int& y);
  // Copies the frame-sized region at (x, y) between (image, mask) and the canvas; the frame being blended
  // follows a growth that happened since it left the queue.
  bool readAndWrite(cv::Mat& image, cv::Mat& mask, const int& x, const int& y, bool read);
  bool insideStrictly(int x, int y);

  int m_frameWidth, m_frameHeight;
  cv::Point m_center;
  cv::Point m_accMove{0, 0};
  cv::Point m_halfFrame;
  cv::Point m_lastPos;
  cv::Point m_lastStep{-1, -1};
  cv::Point m_extraOffset{0, 0};  // written by the processing thread under m_offsetMutex
  mutable std::mutex m_offsetMutex;  // a restart point is set from the caller's thread
  int m_maxX, m_minX, m_maxY, m_minY;
  int m_canvasWidth, m_canvasHeight;
  cv::Mat m_canvas, m_canvasMask;
  std::mutex m_mutex;
  std::condition_variable m_idle;  // a frame was laid
  bool m_blending = false;         // a frame is being laid (under m_mutex)
  std::atomic<bool> m_bRunning{true};
  std::thread m_thread;
  cv::Point m_lastPushed{-1, -1};
  StitchEventCallBack m_callback;
  void* m_context;
  int m_maxBands;
  std::deque<BlendFrame> m_frames;
  std::atomic<bool> m_bLastFailed{false};
  std::atomic<bool> m_bExpanding{false};
  cv::Point m_inflightShift{0, 0};  // growth at the left and top since the frame being blended was taken
};
