// Live focus stacking: every frame that arrives while the user moves the focus merged into one running
// extended-depth-of-field result. One worker thread, a queue of the three newest frames, the current result.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>

#include "hv_process.h"
#include "live_codes.h"

class CEdfPro {
 public:
  CEdfPro(int method, EdfCallBack callback, EdfEventCallBack eventCallback, void* ctx);
  ~CEdfPro();
  CEdfPro(const CEdfPro&) = delete;
  CEdfPro& operator=(const CEdfPro&) = delete;

  void startProcess();
  void stopProcess();
  // Queues a private copy of one 24-bit frame (stride 0: rows padded to 4 bytes). A frame of another size
  // than the stack's starts a new stack with it.
  void pushBack(const void* data, int width, int height, int bits, int stride);
  // Copies the current result into dst (dstBytes bytes, rows dstStride apart) when it is width x height: each
  // row's width x 3 bytes. False, dst untouched, before the first result, when the result has another size
  // (the resolution changed since the callback) or the buffer is too small.
  bool readData(void* dst, size_t dstBytes, int dstStride, int width, int height);
  bool sceneChanged(const cv::Mat& frame);

  void processBuffer(cv::Mat& frame);
  size_t queuedFrames();
  bool running() const { return m_bRunning; }
  cv::Mat result();

 private:
  static void sthreadProcess(void* self);
  void threadProcess();
  void doEdfCallBack(cv::Mat& frame);
  void doEventCallBack(int event);

  std::mutex m_mutex;
  std::thread m_thread;
  std::deque<cv::Mat> m_frames;
  EdfCallBack m_edfCallBack;
  EdfEventCallBack m_eventCallBack;
  void* m_ctx;
  std::atomic<bool> m_bRunning{false};
  cv::Mat m_result;
  cv::Mat m_sceneRef;
  int m_method;
  std::unique_ptr<CHvProcess> m_process;
};
