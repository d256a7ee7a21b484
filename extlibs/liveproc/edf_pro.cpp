/*
 * Feeds frames through a CHvProcess on one worker thread and publishes the running result.
 * pushBack queues copies, threadProcess takes them out, and doEdfCallBack merges each one, stores
 * the result and calls back; processBuffer takes the same path on the caller's thread. m_mutex
 * guards the queue and m_result, while m_process has no lock, so processBuffer must not run
 * alongside the worker. A failure in the worker ends its loop and is reported through the event
 * callback.
 */
#include "edf_pro.h"

#include <chrono>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>
#include <utility>

CEdfPro::CEdfPro(int method, EdfCallBack callback, EdfEventCallBack eventCallback, void* ctx)
    : m_edfCallBack(callback),
      m_eventCallBack(eventCallback),
      m_ctx(ctx),
      m_method(method),
      m_process(std::make_unique<CHvProcess>(method)) {}

CEdfPro::~CEdfPro() {
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
}

void CEdfPro::startProcess() {
  // A worker that ended after a failure is still joinable, so stopProcess must join it before a
  // new start takes effect.
  if (m_thread.joinable()) return;  // one worker at a time
  m_bRunning = true;
  m_thread = std::thread(&CEdfPro::sthreadProcess, this);
}

void CEdfPro::stopProcess() {
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
}

void CEdfPro::pushBack(const void* data, int width, int height, int, int stride) {
  if (!m_bRunning || !data || width <= 0 || height <= 0) return;
  // Width 1001 needs 24024 bits; (24024 + 31) / 32 = 751 words of 4 bytes, so 3004 bytes a row.
  if (stride == 0) stride = ((width * 24 + 31) / 32) * 4;
  if (stride < width * 3) return;
  const cv::Mat view(height, width, CV_8UC3, const_cast<void*>(data), static_cast<size_t>(stride));
  cv::Mat copy = view.clone();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_frames.size() >= 3) m_frames.pop_front();
  // Moved in: the worker aligns the frame in place, and a reference kept here past the lock would free it on
  // this thread, ordered with those writes only by OpenCV's reference count.
  m_frames.push_back(std::move(copy));
}

size_t CEdfPro::queuedFrames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames.size();
}

cv::Mat CEdfPro::result() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_result;
}

void CEdfPro::sthreadProcess(void* self) { static_cast<CEdfPro*>(self)->threadProcess(); }

void CEdfPro::threadProcess() {
  while (m_bRunning) {
    cv::Mat frame;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_frames.empty()) {
        frame = m_frames.front();
        m_frames.pop_front();
      }
    }
    if (!frame.data || frame.total() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    try {
      doEdfCallBack(frame);
    } catch (const cv::Exception& e) {
      // Cleared first, so running() is already false when the event handler asks.
      m_bRunning = false;
      doEventCallBack(e.code == cv::Error::StsNoMem ? EDF_EVENT_NO_MEMORY : EDF_EVENT_ERROR);
    } catch (const std::bad_alloc&) {
      m_bRunning = false;
      doEventCallBack(EDF_EVENT_NO_MEMORY);
    } catch (...) {
      m_bRunning = false;
      doEventCallBack(EDF_EVENT_ERROR);
    }
  }
}

void CEdfPro::processBuffer(cv::Mat& frame) {
  if (!frame.empty()) doEdfCallBack(frame);
}

void CEdfPro::doEdfCallBack(cv::Mat& frame) {
  if (frame.empty()) return;
  cv::Mat current;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    current = m_result;
  }
  cv::Mat next;
  if (current.empty() || current.size() != frame.size()) {
    // The first frame, or the first of another size: a new stack.
    if (!current.empty()) m_process = std::make_unique<CHvProcess>(m_method);
    m_process->init(frame);
    // The first result shares its pixels with the frame, so a caller of processBuffer must not
    // write to that Mat afterwards.
    next = frame;
  } else {
    m_process->process(frame, next);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = next;
  }
  // Called without the lock, so the callback may use readData or result, which take the same
  // non-recursive mutex. next keeps the pixels alive during the call.
  if (m_edfCallBack) m_edfCallBack(m_ctx, 0, next.data, static_cast<int>(next.step), next.cols, next.rows, next.type());
}

void CEdfPro::doEventCallBack(int event) {
  if (m_eventCallBack) m_eventCallBack(m_ctx, event);
}

bool CEdfPro::readData(void* dst, size_t dstBytes, int dstStride, int width, int height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_result.empty() || !dst || m_result.cols != width || m_result.rows != height) return false;
  const size_t row = static_cast<size_t>(width) * 3;
  if (dstStride < 0 || static_cast<size_t>(dstStride) < row) return false;
  // The last row needs no padding: 60 rows of 3003 bytes at stride 3010 take 3010 * 59 + 3003 =
  // 180593 bytes.
  if (dstBytes < static_cast<size_t>(dstStride) * static_cast<size_t>(height - 1) + row) return false;
  auto* out = static_cast<unsigned char*>(dst);
  for (int y = 0; y < height; ++y) std::memcpy(out + static_cast<size_t>(y) * dstStride, m_result.ptr(y), row);
  return true;
}

bool CEdfPro::sceneChanged(const cv::Mat& frame) {
  cv::Mat grey;
  if (frame.channels() > 1)
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
  else
    grey = frame;
  if (m_sceneRef.empty() || m_sceneRef.size() != grey.size()) {
    m_sceneRef = grey.clone();
    return true;
  }
  cv::Mat D;
  cv::absdiff(m_sceneRef, grey, D);
  const double m = cv::mean(D)[0];
  double M = 0;
  cv::minMaxLoc(D, nullptr, &M);
  // With mean 4 and maximum 40 the limit is 36 * 0.25 + 4 + 1 = 14, and differences up to it drop
  // to 0. Where every pixel differs by the same amount, M equals m and nothing passes.
  cv::threshold(D, D, (M - m) * 0.25 + m + 1, 0, cv::THRESH_TOZERO);
  cv::Mat S;
  cv::integral(D, S, CV_32S);
  const int bw = D.cols / 8, bh = D.rows / 8;
  const int P = std::max((D.cols * D.rows) / 64, 1);
  int sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      sum += (S.at<int>((r + 1) * bh, (c + 1) * bw) - S.at<int>(r * bh, c * bw)) / P;
      if (sum > 2) {
        // The reference moves only when a change is reported, so slow drift adds up against the
        // old one.
        m_sceneRef = grey.clone();
        return true;
      }
    }
  return false;
}
