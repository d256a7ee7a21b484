/*
 * Takes registered frames from one thread and lays them into a growable canvas on another. A
 * pusher turns a registration position into a canvas position, grows the canvas if the frame falls
 * outside, then queues a copy; growing comes first because blending refuses a frame that is not
 * strictly inside. The blending side pops one frame at a time, corrects its position against what
 * is already painted, mixes the two and writes the rectangle back. One mutex covers queue, canvas,
 * mask and the shift of the frame in flight, and is released during the image work; a second one
 * covers the extra offset.
 */
#include "hv_blend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <utility>
#include <vector>

#include "hv_multiband.h"

namespace {

// lround sends halves away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
int RoundAway(double v) { return static_cast<int>(std::lround(v)); }

// Clears the expanding flag however the growth ends.
struct ExpandingFlag {
  std::atomic<bool>& flag;
  explicit ExpandingFlag(std::atomic<bool>& f) : flag(f) { flag = true; }
  ~ExpandingFlag() { flag = false; }
};

}  // namespace

CHvBlend::CHvBlend(const int& frameWidth, const int& frameHeight, const int& canvasWidth, const int& canvasHeight,
                   cv::Point center, StitchEventCallBack callback, void* context, bool ownThread)
    : m_frameWidth(frameWidth),
      m_frameHeight(frameHeight),
      m_center(center),
      m_halfFrame(frameWidth / 2, frameHeight / 2),
      m_lastPos(center),
      m_maxX(center.x + frameWidth),
      m_minX(center.x),
      m_maxY(center.y + frameHeight),
      m_minY(center.y),
      m_canvasWidth(canvasWidth),
      m_canvasHeight(canvasHeight),
      m_callback(callback),
      m_context(context) {
  m_canvasMask = cv::Mat::zeros(m_canvasHeight, m_canvasWidth, CV_8UC1);
  m_canvas.create(m_canvasHeight, m_canvasWidth, CV_8UC3);
  fillPattern(m_canvas);
  // Band limit is log2 of the shorter side minus 4, cut to an integer and capped at 7: 480 gives
  // 8.9 - 4, so 4. The floor of 1 keeps the logarithm defined; tiny frames give zero or less,
  // which calMinWidth raises to 1.
  const int side = std::max(std::min(frameWidth, frameHeight), 1);
  m_maxBands = std::min(static_cast<int>(std::trunc(std::log(static_cast<double>(side)) / std::log(2.0) - 4)), 7);
  // Started last, since the loop may use the canvas, the mask and the band limit at once.
  if (ownThread) m_thread = std::thread(&CHvBlend::sthreadProcess, this);
}

CHvBlend::~CHvBlend() {
  // The loop looks at this flag only between frames, so join waits for the frame in progress,
  // while frames still queued are dropped.
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
  m_frames.clear();
  m_canvas.release();
  m_canvasMask.release();
}

void CHvBlend::fillPattern(cv::Mat& image) {
  const int cols = image.cols, rows = image.rows;
  const size_t used = static_cast<size_t>(cols) * 3;
  for (int y = 0; y < rows; ++y) {
    uchar* row = image.ptr<uchar>(y);
    std::fill(row, row + used, uchar{255});
  }
  for (int y = 0; y < rows; ++y) {
    // Bands count from the bottom row. With 300 rows, rows 299 to 172 are band 0, 171 to 44 band 1
    // and the top 44 rows band 2. Odd bands start their grey squares 128 pixels further right.
    const int band = (rows - 1 - y) / 128;
    uchar* row = image.ptr<uchar>(y);
    for (int x0 = band % 2 == 0 ? 0 : 128; x0 < cols; x0 += 256) {
      const int x1 = std::min(x0 + 128, cols);
      std::fill(row + 3 * static_cast<size_t>(x0), row + 3 * static_cast<size_t>(x1), uchar{204});
    }
  }
}

void CHvBlend::sthreadProcess(void* self) { static_cast<CHvBlend*>(self)->threadProcess(); }

// Polls rather than waits: a frame pushed to an empty queue may sit for about 20 ms, but a backlog
// is worked off without sleeping.
void CHvBlend::threadProcess() {
  while (m_bRunning)
    if (!blendNext()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool CHvBlend::blendNext() {
  BlendFrame f;
  {
    // Popping, clearing the shift and raising m_blending belong in one locked step. Otherwise a
    // growth in between would be lost to this frame, or drain could see an empty queue and no work
    // while a frame is in hand.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty()) return false;
    f = m_frames.front();
    m_frames.pop_front();
    m_inflightShift = cv::Point(0, 0);
    m_blending = true;
  }
  int event = STITCH_EVENT_BLENDED;
  try {
    // A failure is remembered so that the next frame passes both the validity test and the
    // movement test, giving the spot another chance to be filled.
    m_bLastFailed = !blend(f.image, f.x, f.y);
  } catch (const cv::Exception& e) {
    // Exceptions end here because one that escaped the thread function would terminate the
    // process.
    m_bLastFailed = true;
    event = e.code == cv::Error::StsNoMem ? STITCH_EVENT_NO_MEMORY : STITCH_EVENT_ERROR;
  } catch (const std::bad_alloc&) {
    m_bLastFailed = true;
    event = STITCH_EVENT_NO_MEMORY;
  } catch (...) {
    m_bLastFailed = true;
    event = STITCH_EVENT_ERROR;
  }
  if (m_callback) {
    // An error event comes in addition to the blended event, which is sent for every frame taken,
    // even one that was not laid. The lock is not held here, so a callback can take it to read the
    // canvas.
    if (event != STITCH_EVENT_BLENDED) m_callback(m_context, event);
    m_callback(m_context, STITCH_EVENT_BLENDED);
  }
  {
    // Cleared after the callbacks, so drain returns only when those for the last frame have
    // finished.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blending = false;
  }
  m_idle.notify_all();
  return true;
}

void CHvBlend::drain() {
  if (!m_thread.joinable()) {
    while (blendNext()) {
    }
    return;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  // An empty queue is not enough, since the last frame leaves it before it is laid.
  m_idle.wait(lock, [this] { return (m_frames.empty() && !m_blending) || !m_bRunning; });
}

size_t CHvBlend::queued() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames.size();
}

// Changes state on each call: the bounding box takes in the position and the movement sums
// advance, even if the frame is never queued.
bool CHvBlend::offsetToView(int& x, int& y, bool& tooFar, bool& outside) {
  x += m_center.x;
  y += m_center.y;
  // Box and movement use view coordinates, before the extra offset is added, so a growth at the
  // left or top does not look like motion.
  calTexSize(x, y);
  const bool valid = isValidFrame(x, y);
  // The first call places the last pushed position just past the movement limit, so the first
  // frame gets queued: at width 640 it lies 65 pixels away and the limit is 64.
  if (m_lastPushed == cv::Point(-1, -1))
    m_lastPushed = cv::Point(x + m_frameWidth / 10 + 1, y + m_frameHeight / 10 + 1);
  x += m_extraOffset.x;
  y += m_extraOffset.y;
  tooFar = false;
  if (static_cast<float>(std::abs(m_lastPushed.x - x) / static_cast<double>(m_frameWidth)) > 1.0f)
    tooFar = true;
  else if (static_cast<float>(std::abs(m_lastPushed.y - y) / static_cast<double>(m_frameHeight)) > 1.0f)
    tooFar = true;
  if (x < 0 || x + m_frameWidth > m_canvasWidth || y < 0 || y + m_frameHeight > m_canvasHeight) outside = true;
  return valid;
}

void CHvBlend::calTexSize(const int& x, const int& y) {
  m_minX = std::min(m_minX, x);
  m_maxX = std::max(m_maxX, x + m_frameWidth);
  m_minY = std::min(m_minY, y);
  m_maxY = std::max(m_maxY, y + m_frameHeight);
}

void CHvBlend::offsetFromView(int& x, int& y) const {
  std::lock_guard<std::mutex> lock(m_offsetMutex);
  x -= m_extraOffset.x + m_center.x;
  y -= m_extraOffset.y + m_center.y;
}

// Adds up the distance travelled per axis, back and forth alike, and accepts a frame once a sum
// reaches half the frame size. At width 640, steps of 100 pass on the fourth (400 >= 320); the sum
// then restarts at 0 and the excess is dropped.
bool CHvBlend::isValidFrame(const int& x, const int& y) {
  const int dx = x - m_lastPos.x, dy = y - m_lastPos.y;
  m_lastPos = cv::Point(x, y);
  m_accMove.x += std::abs(dx);
  m_accMove.y += std::abs(dy);
  bool valid;
  if (m_accMove.x >= m_halfFrame.x) {
    m_accMove.x = 0;
    // A sum that has not reached its own half is kept, so slow drift on the other axis still
    // counts.
    if (m_accMove.y >= m_halfFrame.y) m_accMove.y = 0;
    valid = true;
  } else if (m_accMove.y >= m_halfFrame.y) {
    m_accMove.y = 0;
    // The first frame at rest after a movement is accepted. m_lastStep starts nonzero, so a first
    // frame exactly at the start position passes too.
    valid = true;
  } else if (dx == 0 && dy == 0 && m_lastStep != cv::Point(0, 0)) {
    valid = true;
  } else {
    valid = m_bLastFailed || !m_bPrevSharp;
  }
  m_lastStep = cv::Point(dx, dy);
  return valid;
}

bool CHvBlend::pushFrameToBlend(const cv::Mat& frame, int& x, int& y) {
  // m_lastPushed is only ever touched on the pushing thread.
  const bool moved = m_bLastFailed || std::abs(x - m_lastPushed.x) > m_frameWidth / 10 ||
                     std::abs(y - m_lastPushed.y) > m_frameHeight / 10;
  // The blend thread gets pixels of its own, copied outside the lock: a buffer shared with the processor would
  // be freed by whichever thread drops it last, ordered only by OpenCV's reference count.
  cv::Mat own = moved ? frame.clone() : cv::Mat();
  std::lock_guard<std::mutex> lock(m_mutex);
  // The oldest frame is dropped even if the new one is then turned down, so the queue never
  // exceeds 11.
  if (m_frames.size() >= 11) m_frames.pop_front();
  if (!moved) return false;
  // Cleared on queueing, so one failure waives the movement test for one frame, not for all that
  // follow.
  m_bLastFailed = false;
  m_frames.push_back(BlendFrame{std::move(own), x, y});
  m_lastPushed = cv::Point(x, y);
  return true;
}

// Example: frame width 640, canvas width 5000, x = -20. The canvas becomes 7560 wide, the old
// content moves right by 2560 and x becomes 2540. Growth at the right or bottom leaves positions
// alone. One step is enough only if the frame overshoots by at most four frame sizes.
void CHvBlend::expandImg(int& x, int& y) {
  ExpandingFlag expanding(m_bExpanding);
  int width = m_canvasWidth, height = m_canvasHeight, shiftX = 0, shiftY = 0;
  if (x < 0) {
    width += 4 * m_frameWidth;
    shiftX = 4 * m_frameWidth;
  } else if (x + m_frameWidth > m_canvasWidth) {
    width += 4 * m_frameWidth;
  }
  if (y < 0) {
    height += 4 * m_frameHeight;
    shiftY = 4 * m_frameHeight;
  } else if (y + m_frameHeight > m_canvasHeight) {
    height += 4 * m_frameHeight;
  }
  const cv::Rect old(shiftX, shiftY, m_canvasWidth, m_canvasHeight);
  // Allocated and painted before locking, so the other threads wait only for the copies, and a
  // failed allocation leaves the old canvas in place.
  cv::Mat mask = cv::Mat::zeros(height, width, CV_8UC1);
  cv::Mat canvas(height, width, CV_8UC3);
  fillPattern(canvas);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copy and swap share one lock; a frame written between them would go to the old canvas and be
    // lost.
    m_canvasMask.copyTo(mask(old));
    m_canvas.copyTo(canvas(old));
    m_canvas = canvas;
    m_canvasMask = mask;
    m_canvasWidth = width;
    m_canvasHeight = height;
    // Frames waiting in the queue, and the one being blended, move with the content.
    for (BlendFrame& f : m_frames) {
      f.x += shiftX;
      f.y += shiftY;
    }
    m_inflightShift += cv::Point(shiftX, shiftY);
  }
  {
    std::lock_guard<std::mutex> lock(m_offsetMutex);
    m_extraOffset += cv::Point(shiftX, shiftY);
  }
  // The last pushed position is in canvas coordinates. Left behind, it would make the next frame
  // seem four frame sizes away.
  m_lastPushed += cv::Point(shiftX, shiftY);
  x += shiftX;
  y += shiftY;
}

// outX and outY are written only for growth at the left or top, so the caller must set them
// beforehand.
void CHvBlend::calExtraOffset(int& outX, int& outY, const int& x, const int& y, const int& stepX, const int& stepY) {
  if (x < 0) {
    m_canvasWidth += stepX;
    std::lock_guard<std::mutex> lock(m_offsetMutex);
    m_extraOffset.x += stepX;
    outX = stepX;
  } else if (x + m_frameWidth > m_canvasWidth) {
    m_canvasWidth += stepX;
  }
  if (y < 0) {
    m_canvasHeight += stepY;
    std::lock_guard<std::mutex> lock(m_offsetMutex);
    m_extraOffset.y += stepY;
    outY = stepY;
  } else if (y + m_frameHeight > m_canvasHeight) {
    m_canvasHeight += stepY;
  }
}

// Touching the right or bottom edge already counts as invalid, the same strict limit that
// insideStrictly applies.
bool CHvBlend::isOffsetInValid(const int& x, const int& y) const {
  return x < 0 || y < 0 || x + m_frameWidth >= m_canvas.cols || y + m_frameHeight >= m_canvas.rows;
}

void CHvBlend::getCropParams(int& x, int& y, int& width, int& height) const {
  // The box is kept in view coordinates, so the growth so far is added here; width and height do
  // not depend on it.
  x = m_minX + m_extraOffset.x;
  y = m_minY + m_extraOffset.y;
  width = m_maxX - m_minX;
  height = m_maxY - m_minY;
}

bool CHvBlend::getData(void* dst, size_t dstBytes, int dstW, int dstH, int regionX, int regionY, int regionW,
                       int regionH) {
  if (m_bExpanding) return false;
  if (dstW <= 0 || dstH <= 0 || !dst) return false;
  // Rows are padded to whole 32-bit words: 5 pixels are 120 bits, which round up to 4 words or 16
  // bytes.
  const size_t rowBytes = ((static_cast<size_t>(dstW) * 24 + 31) / 32) * 4;
  if (dstBytes < rowBytes * static_cast<size_t>(dstH)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Checked again under the lock, because a growth may have begun while this call waited for it.
  if (m_bExpanding || m_canvas.empty()) return false;
  cv::Mat src = m_canvas;
  if (regionW != 0) {
    const cv::Rect r(regionX, regionY, regionW, regionH);
    // The intersection equals the region only when the region lies wholly inside the canvas.
    if (regionW < 0 || regionH <= 0 || (r & cv::Rect(0, 0, m_canvas.cols, m_canvas.rows)) != r) return false;
    src = m_canvas(r);
  }
  // A header over the caller's buffer. Its size and type match what resize produces, so the pixels
  // go straight into dst without a new allocation.
  cv::Mat out(dstH, dstW, CV_8UC3, dst, rowBytes);
  const bool area = static_cast<long long>(dstW) * dstH >= static_cast<long long>(m_canvas.rows) * m_canvas.cols;
  cv::resize(src, out, out.size(), 0, 0, area ? cv::INTER_AREA : cv::INTER_CUBIC);
  return true;
}

bool CHvBlend::getRoiImg(const int& x, const int& y, cv::Mat& image) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (x < 0 || y < 0 || x + m_frameWidth >= m_canvasWidth || y + m_frameHeight >= m_canvasHeight) return false;
  image = m_canvas(cv::Rect(x, y, m_frameWidth, m_frameHeight)).clone();
  return true;
}

// Clears a pixel when it or its right, lower or lower-right neighbour is zero. Working in place is
// correct because the scan runs down each column and then to the right, so no pixel is read after
// it was changed. The last row and column stay as they are.
void CHvBlend::cutBoundPixel(cv::Mat& mask) {
  if (mask.cols < 2) return;
  for (int i = 0; i <= mask.cols - 2; ++i)
    for (int j = 1; j <= mask.rows - 1; ++j)
      if (!mask.at<uchar>(j - 1, i) || !mask.at<uchar>(j, i) || !mask.at<uchar>(j - 1, i + 1) ||
          !mask.at<uchar>(j, i + 1))
        mask.at<uchar>(j - 1, i) = 0;
}

// Frame blending.

bool CHvBlend::insideStrictly(int x, int y) {
  // The shift is added to local copies; the caller's position stays relative to the moment the
  // frame left the queue.
  std::lock_guard<std::mutex> lock(m_mutex);
  x += m_inflightShift.x;
  y += m_inflightShift.y;
  return x >= 0 && y >= 0 && x + m_frameWidth < m_canvas.cols && y + m_frameHeight < m_canvas.rows;
}

bool CHvBlend::readAndWrite(cv::Mat& image, cv::Mat& mask, const int& x, const int& y, bool read) {
  if (m_bExpanding) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bExpanding || m_canvas.empty() || m_canvasMask.empty()) return false;
  const cv::Rect r(x + m_inflightShift.x, y + m_inflightShift.y, m_frameWidth, m_frameHeight);
  if ((r & cv::Rect(0, 0, m_canvas.cols, m_canvas.rows)) != r) return false;
  if (read) {
    // Cloned so that the blend can work on the pixels after the lock is released.
    image = m_canvas(r).clone();
    mask = m_canvasMask(r).clone();
  } else {
    // The image must have the region's size and type for the copy to land in the canvas, hence the
    // conversion at the end of fillOverlapArea.
    image.copyTo(m_canvas(r));
    mask.copyTo(m_canvasMask(r));
  }
  return true;
}

// The lock is taken separately for each canvas access, so the canvas may grow between reading and
// writing; each access adds the current shift. If a growth is under way, the access fails and the
// frame is given up.
bool CHvBlend::blend(cv::Mat frame, int& x, int& y) {
  if (frame.empty() || !insideStrictly(x, y)) return false;
  cv::Mat patch, patchMask;
  if (!readAndWrite(patch, patchMask, x, y, true)) return false;
  bool usable = true;
  if (reCheck(patch, frame, patchMask, x, y, usable)) {
    if (!usable || !insideStrictly(x, y)) return false;
    // The position has moved, so the old patch no longer shows what lies under the frame.
    if (!readAndWrite(patch, patchMask, x, y, true)) return false;
  }
  cv::Mat out = patch.clone();
  fillOverlapArea(patch, patchMask, frame, out);
  // Set only after blending, which needs the old mask and also alters it in place. From here on
  // the whole rectangle counts as picture.
  patchMask.setTo(255);
  return readAndWrite(out, patchMask, x, y, false);
}

// Three outcomes: false keeps the registered position, true means (x, y) was corrected, and true
// with usable false means the frame should be dropped.
bool CHvBlend::reCheck(const cv::Mat& patch, const cv::Mat& frame, const cv::Mat& patchMask, int& x, int& y,
                       bool& usable) {
  cv::Mat gray;
  cv::cvtColor(patch, gray, cv::COLOR_RGB2GRAY);
  cv::Mat painted = cv::Mat::zeros(gray.size(), CV_8UC1);
  gray.copyTo(painted, patchMask);
  const cv::Rect r = findSearchErea(gray, patchMask);
  if (r.x < 0 || r.y < 0 || r.width > frame.cols || r.height > frame.rows) return false;
  if (r.x + r.width > painted.cols || r.y + r.height > painted.rows) return false;
  cv::Mat prev = painted(r), cur;
  if (frame.channels() > 1)
    cv::cvtColor(frame(r), cur, cv::COLOR_RGB2GRAY);
  else
    cur = frame(r);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(prev, corners, 30, 0.01, 10, cv::noArray(), 3, false, 0.04);
  // Too few corners to judge by, so registration is trusted.
  if (corners.size() < 11) return false;
  std::vector<cv::Point2f> next;
  std::vector<uchar> status;
  std::vector<float> err;
  cv::calcOpticalFlowPyrLK(prev, cur, corners, next, status, err, cv::Size(21, 21), 3,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01), 0, 1e-4);
  // A point the flow lost counts as far above the limit (OpenCV leaves its error at 0), and only tracked
  // points give the shift.
  float sum = 0;
  std::vector<cv::Point2d> flow;
  for (size_t i = 0; i < corners.size(); ++i) {
    if (!status[i]) {
      sum += 255.0f;
      continue;
    }
    sum += err[i];
    flow.emplace_back(static_cast<double>(next[i].x - corners[i].x), static_cast<double>(next[i].y - corners[i].y));
  }
  const float meanError = sum / static_cast<float>(corners.size());
  // Lost points weigh heavily: with 30 corners, five lost ones alone give 5 * 255 / 30 = 42.5 and
  // reject the frame.
  if (meanError > 35 || flow.empty()) {
    usable = false;
    return true;
  }
  // The points must agree on the shift: on a pattern the flow cannot follow (a zone plate's rings aliased by
  // the sensor, or noise) their flows scatter by many pixels and their mean is no place at all. Then the
  // frame stays where it was registered; else the shift is the mean of the points near the median one.
  auto median = [&flow](double cv::Point2d::*axis) {
    std::vector<double> v;
    for (const cv::Point2d& f : flow) v.push_back(f.*axis);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const cv::Point2d middle(median(&cv::Point2d::x), median(&cv::Point2d::y));
  cv::Point2d mean(0, 0);
  size_t agreeing = 0;
  for (const cv::Point2d& f : flow)
    if (std::abs(f.x - middle.x) <= 1.5 && std::abs(f.y - middle.y) <= 1.5) {
      mean += f;
      ++agreeing;
    }
  // Exactly half agreeing is enough. As flow is not empty, this also rules out a division by zero
  // below.
  if (2 * agreeing < flow.size()) return false;
  const int dx = RoundAway(mean.x / static_cast<double>(agreeing));
  const int dy = RoundAway(mean.y / static_cast<double>(agreeing));
  // If content appears 3 pixels further right in the frame than in the patch, the frame must be
  // laid 3 pixels further left to cover it.
  x -= dx;
  y -= dy;
  return dx != 0 || dy != 0;
}

// Searches at a tenth of the size, scoring each square by its summed squared Laplacian; integral
// images make every sum four lookups.
cv::Rect CHvBlend::findSearchErea(const cv::Mat& gray, const cv::Mat& painted) {
  cv::Mat small, lap, energy, S, full, F;
  cv::resize(gray, small, cv::Size(gray.cols / 10, gray.rows / 10), 0, 0, cv::INTER_LINEAR);
  cv::Laplacian(small, lap, CV_32F, 1, 1, 0);
  energy = lap.mul(lap);
  cv::integral(energy, S, CV_64F);
  // Only squares wholly inside the painted part count: the edge of the painted part is no texture.
  cv::Mat smallMask;
  cv::resize(painted, smallMask, small.size(), 0, 0, cv::INTER_AREA);
  // Area averaging leaves 255 only where the block is painted throughout. Divided by 255, the mask
  // becomes ones whose sum counts painted pixels.
  full = smallMask == 255;
  cv::integral(full / 255, F, CV_32S);
  // The side is half the fourth root of the pixel count, in small pixels: 640 x 480 gives 11.77,
  // so e = 12 and c = 120 at full size.
  const int e0 = RoundAway(std::sqrt(std::sqrt(static_cast<double>(gray.rows) * gray.cols)) * 0.5);
  const int c = static_cast<int>(e0 * 10.0);
  const int e = c / 10;
  double best = 0;
  int bi = -1, bj = -1;
  for (int i = 1; i <= small.cols - e - 2; ++i)
    for (int j = 1; j <= small.rows - e - 2; ++j) {
      // The square at full size reaches one small pixel beyond (i + e), so that pixel must be painted too.
      const int i1 = std::min(i + e + 1, small.cols), j1 = std::min(j + e + 1, small.rows);
      if (F.at<int>(j1, i1) - F.at<int>(j, i1) - F.at<int>(j1, i) + F.at<int>(j, i) != (i1 - i) * (j1 - j)) continue;
      const double a =
          S.at<double>(j + e, i + e) - S.at<double>(j, i + e) - S.at<double>(j + e, i) + S.at<double>(j, i);
      // Energy is cut to an integer and must exceed 0, so a flat patch yields no square. Among
      // equals the first one found stays.
      const int A = static_cast<int>(a);
      if (std::abs(A) > best) {
        best = std::abs(A);
        bi = i;
        bj = j;
      }
    }
  if (bi < 0) return cv::Rect(-1, -1, 0, 0);
  // Keeps the square off the frame's border: with 640 columns and c = 120, x lies between 10 and
  // 514.
  const int x = std::min(std::max(10 * bi, 10), 10 * small.cols - c - 6);
  const int y = std::min(std::max(10 * bj, 10), 10 * small.rows - c - 6);
  return cv::Rect(x, y, c, c);
}

// Mean brightness of the frame minus that of the patch, over painted pixels only; positive means
// the frame is brighter. The V channel is the largest of the three colours, so their order does
// not matter.
void CHvBlend::diffBrightness(const cv::Mat& patch, const cv::Mat& frame, const cv::Mat& patchMask, int& diff) {
  diff = 0;
  if (cv::countNonZero(patchMask) == 0) return;
  cv::Mat hp, hf;
  cv::cvtColor(patch, hp, cv::COLOR_BGR2HSV);
  cv::cvtColor(frame, hf, cv::COLOR_BGR2HSV);
  cv::Mat vp, vf;
  cv::extractChannel(hp, vp, 2);
  cv::extractChannel(hf, vf, 2);
  const double mp = cv::mean(vp, patchMask)[0], mf = cv::mean(vf, patchMask)[0];
  diff = static_cast<int>(mf - mp);
}

// Picks the band count from the room around the edge of the painted area, and from it the
// transition size. Returns whether that edge reaches the patch's border away from the corners.
bool CHvBlend::calMinWidth(const cv::Mat& patchMask, int& size, int& bands, int diff) const {
  const int cols = patchMask.cols, rows = patchMask.rows;
  cv::Mat eroded, boundary;
  cv::erode(patchMask, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  // Leaves the outermost painted pixels. By default erode ignores what lies outside the image, so
  // the patch's own border is not taken for an edge.
  boundary = patchMask - eroded;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(boundary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  int minX = cols, minY = rows, leftEdge = cols, rightEdge = 0, topEdge = rows, bottomEdge = 0;
  bool meets = false;
  for (const auto& contour : contours)
    for (const cv::Point& p : contour) {
      const int x = p.x, y = p.y;
      minX = std::min({minX, x, cols - x});
      minY = std::min({minY, y, rows - y});
      if (x > 0 && x < cols - 1 && (y == 0 || y == rows - 1)) {
        meets = true;
        // A painted left neighbour means the painted strip ends here, so x measures its width from
        // the left; the other three edges work alike.
        if (x < leftEdge && patchMask.at<uchar>(y, x - 1) == 255) leftEdge = x;
        if (x > rightEdge && patchMask.at<uchar>(y, x + 1) == 255) rightEdge = x;
      }
      if (y > 0 && y < rows - 1 && (x == 0 || x == cols - 1)) {
        meets = true;
        if (y < topEdge && patchMask.at<uchar>(y - 1, x) == 255) topEdge = y;
        if (y > bottomEdge && patchMask.at<uchar>(y + 1, x) == 255) bottomEdge = y;
      }
    }
  // trunc(log2(v) - 2) with v <= 0 taken as far below every limit.
  auto levels = [](int v) { return v > 0 ? static_cast<int>(std::trunc(std::log2(static_cast<double>(v)) - 2)) : -64; };
  if (meets) {
    // Edges never met keep their start values and set no limit. For a width of 200, levels gives
    // log2(200) - 2 = 5.6, so 5.
    const int width = std::min({leftEdge, cols + 1 - rightEdge, topEdge, rows + 1 - bottomEdge});
    int b = levels(width);
    // A darker frame costs one band, and nearly equal brightness lowers the cap by one. Width 200
    // with diff -5 and a limit of 4 gives 4 bands and a size of 64.
    if (diff < -1) b -= 1;
    const int cap = std::abs(diff) > 1 ? m_maxBands : m_maxBands - 1;
    bands = std::max(std::min(b, cap), 1);
  } else {
    bands = std::max(std::min(levels(std::min(minX, minY)), m_maxBands), 1);
  }
  size = 1 << (bands + 2);
  return meets;
}

// The matrices share their pixels with the caller's, so changes to patch and patchMask are seen
// there; out is replaced as a whole.
void CHvBlend::fillOverlapArea(cv::Mat patch, cv::Mat patchMask, cv::Mat frame, cv::Mat& out) {
  int diff = 0, size = 8, bands = 1;
  diffBrightness(patch, frame, patchMask, diff);
  const bool meets = calMinWidth(patchMask, size, bands, diff);
  if (meets) {
    cv::Mat mask3;
    cv::cvtColor(patchMask, mask3, cv::COLOR_GRAY2BGR);
    // Blackens the unpainted pixels, so the checkerboard does not bleed into the blend.
    cv::multiply(patch, mask3, patch, 1.0 / 255);
    // Pulls the transition back into the painted part, where both images have content.
    cv::erode(patchMask, patchMask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size)));
  } else {
    const int last = patchMask.cols - 1, bottom = patchMask.rows - 1;
    // No edge at the border and no painted corner: there is nothing to join at the rim, so the
    // frame replaces the patch.
    if (!patchMask.at<uchar>(0, 0) && !patchMask.at<uchar>(0, last) && !patchMask.at<uchar>(bottom, 0) &&
        !patchMask.at<uchar>(bottom, last)) {
      out = frame.clone();
      return;
    }
    // Old content keeps its weight only in a rim of size / 2 and the frame fills the rest: size 32
    // on 640 x 480 leaves an inner 608 x 448.
    const cv::Rect inner(size / 2, size / 2, patchMask.cols - size, patchMask.rows - size);
    if (inner.width > 0 && inner.height > 0) patchMask(inner).setTo(0);
  }
  out = CHvMultiBandBlend(patch, frame, patchMask, bands).blend();
  // Saturates the 16-bit result to 0..255, as sums of levels can overshoot.
  out.convertTo(out, CV_8UC3);
}
