#include "hv_processor.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <opencv2/imgproc.hpp>

namespace {

// Gradient weighting: entry i is round(i * i / 255).
const cv::Mat& Lut() {
  static const cv::Mat lut = [] {
    cv::Mat d(1, 256, CV_64F);
    for (int i = 0; i < 256; ++i) d.at<double>(0, i) = i * i / 255.0;
    cv::Mat u;
    d.convertTo(u, CV_8U);
    return u;
  }();
  return lut;
}

// round(v + 0.05), halves away from zero.
int P(double v) { return static_cast<int>(std::lround(v + 0.05)); }

// Side of the square template: the integer part of round(sqrt(sqrt(w h)) / 2) * 10.
int TemplateSide(int w, int h) {
  return static_cast<int>(std::round(std::sqrt(std::sqrt(static_cast<double>(w) * h)) * 0.5) * 10);
}

// Whether a frame's part of the overlap, of sharpness f, is sharp enough beside the reference's, of r: more than
// `share` of it. An overlap without detail on the reference's side (a flat part of a sparse specimen) cannot
// tell; the frame's own sharpness then decides.
bool SharperThan(double f, double r, double share) { return r < 0.005 || f > share * r; }

cv::Mat Grey(const cv::Mat& m) {
  if (m.channels() == 1) return m.clone();
  cv::Mat g;
  cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
  return g;
}

}  // namespace

CHvProcessor::CHvProcessor(int width, int height, long long canvasWidth, long long canvasHeight,
                           StitchCallBack callback, StitchEventCallBack eventCallback, void* ctx)
    : m_width(width),
      m_height(height),
      m_blend(width, height, static_cast<int>(canvasWidth), static_cast<int>(canvasHeight),
              cv::Point(static_cast<int>(canvasWidth / 2), static_cast<int>(canvasHeight / 2)), &blendCallBack, this),
      m_stitchCallBack(callback),
      m_eventCallBack(eventCallback),
      m_ctx(ctx) {
  initLUT();
  m_e = TemplateSide(width, height);
  const int s = m_e < 120 ? 200 : m_e >= 300 ? 400 : 300;
  m_searchSize = cv::Size(s, s);
  m_areaSize = cv::Size(3 * m_e, 3 * m_e);
  m_tplSize = cv::Size(m_e, m_e);
  m_orb = cv::ORB::create(5000, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
  m_matcher = cv::DescriptorMatcher::create("BruteForce-Hamming");
}

CHvProcessor::~CHvProcessor() {
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
}

void CHvProcessor::initLUT() { (void)Lut(); }

void CHvProcessor::pushBack(const void* data, int width, int height, int, int stride) {
  if (!m_bRunning || !data || width != m_width || height != m_height) return;
  if (stride == 0) stride = ((width * 24 + 31) / 32) * 4;
  if (stride < width * 3) return;
  const cv::Mat view(height, width, CV_8UC3, const_cast<void*>(data), static_cast<size_t>(stride));
  Queued q{view.clone()};
  // The sharpness the worker selects by, measured here on the caller's thread and outside the lock, so that
  // neither side waits for the other's image work.
  cv::Mat small;
  cv::resize(q.image, small, cv::Size(m_width / 10, m_height / 10), 0, 0, cv::INTER_LINEAR);
  q.fv = calFV(small);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_frames.size() >= 21) m_frames.pop_front();
  m_frames.push_back(std::move(q));
}

size_t CHvProcessor::queuedFrames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames.size();
}

void CHvProcessor::startProcess(bool worker) {
  if (m_thread.joinable()) return;  // one worker at a time
  m_bRunning = true;
  if (worker) m_thread = std::thread(&CHvProcessor::sthreadProcess, this);
  m_mode = 1;
}

void CHvProcessor::stopProcess() {
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
}

void CHvProcessor::sthreadProcess(void* self) { static_cast<CHvProcessor*>(self)->threadProcess(); }

void CHvProcessor::threadProcess() {
  while (m_bRunning)
    if (!processNext() && m_bRunning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool CHvProcessor::processNext() {
  cv::Mat frame;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty()) return false;
    const size_t k = std::min<size_t>(m_frames.size(), 6);
    size_t best = 0;
    for (size_t i = 0; i < k; ++i)
      if (m_frames[i].fv > m_frames[best].fv) best = i;
    m_curSharpness = m_frames[best].fv;
    frame = m_frames[best].image;
    m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<long>(best) + 1);
  }
  if (frame.empty()) return false;
  try {
    processBuffer(frame);
    return true;
  } catch (const cv::Exception& e) {
    m_bRunning = false;
    doEventCallBack(e.code == cv::Error::StsNoMem ? STITCH_EVENT_NO_MEMORY : STITCH_EVENT_ERROR);
  } catch (const std::bad_alloc&) {
    m_bRunning = false;
    doEventCallBack(STITCH_EVENT_NO_MEMORY);
  } catch (...) {
    m_bRunning = false;
    doEventCallBack(STITCH_EVENT_ERROR);
  }
  return false;
}

double CHvProcessor::calFV(const cv::Mat& image) {
  if (image.empty()) return 0;
  const cv::Mat grey = Grey(image);
  cv::Mat gx, gy, ax, ay, g, mapped;
  cv::Sobel(grey, gx, CV_16S, 1, 0, 3);
  cv::Sobel(grey, gy, CV_16S, 0, 1, 3);
  cv::convertScaleAbs(gx, ax);
  cv::convertScaleAbs(gy, ay);
  cv::max(ax, ay, g);
  cv::LUT(g, Lut(), mapped);
  const double m = cv::norm(mapped, cv::NORM_L2SQR) / static_cast<double>(mapped.total());
  return std::sqrt(m) / 255.0;
}

void CHvProcessor::applyControls() {
  std::lock_guard<std::mutex> lock(m_ctlMutex);
  if (m_pendingRefPos) m_refPos = m_newRefPos;
  if (m_pendingRefImg) m_refImg = m_newRefImg;
  m_pendingRefPos = m_pendingRefImg = false;
}

void CHvProcessor::processBuffer(const cv::Mat& frame) {
  if (frame.empty()) return;
  applyControls();
  const cv::Mat grey = Grey(frame);
  cv::Mat greyF;
  grey.convertTo(greyF, CV_32F);
  if (m_refImg.empty() || m_bRestart) {
    m_refImg = frame;
    m_refGray = greyF;
    const cv::Rect centre((m_width - m_searchSize.width) / 2, (m_height - m_searchSize.height) / 2, m_searchSize.width,
                          m_searchSize.height);
    m_refSharpness = calFV(frame(centre));
    m_curPos = m_refPos;
    doStitchCallBack(frame, P(m_refPos.x), P(m_refPos.y), STITCH_QUALITY_GOOD, m_refSharpness);
    m_bRestart = false;
    return;
  }
  const int mode0 = m_mode;
  auto report = [&](int g) { doStitchCallBack(frame, P(m_curPos.x), P(m_curPos.y), g, m_curSharpness); };
  if (m_mode == 5) report(STITCH_QUALITY_GOOD);
  if (m_mode == 3 && !m_bDoRepair) report(STITCH_QUALITY_LOST);
  double dx = 0, dy = 0;
  int grade = doRegister(greyF, m_refGray, dx, dy);
  // The last frame lay more than a frame from what the canvas took: this one is lost unless it registered (its
  // place then comes from the reference, as the next ones' will).
  if (m_bTooFar && grade > STITCH_QUALITY_TRACKED) {
    report(STITCH_QUALITY_LOST);
    grade = STITCH_QUALITY_LOST;
  } else {
    report(grade);
    // Reference renewal: a good frame more than 30 % of a frame from the reference, and a tracked one more than
    // half a frame from it (a stage stepping by most of a frame: the next frame would not overlap the
    // reference), sharp enough on the overlap.
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
    const double renewAt = grade == STITCH_QUALITY_GOOD ? 0.3 : grade == STITCH_QUALITY_TRACKED ? 0.5 : 2.0;
    if (std::abs(ix) > renewAt * m_width || std::abs(iy) > renewAt * m_height) {
      const int w = m_width - std::abs(ix), h = m_height - std::abs(iy);
      if (w > 0 && h > 0) {
        const cv::Rect inRef(std::max(ix, 0), std::max(iy, 0), w, h);
        const cv::Rect inFrame(dx > 0 ? 0 : std::abs(ix), dy > 0 ? 0 : std::abs(iy), w, h);
        cv::Mat a, b;
        cv::resize(m_refImg(inRef), a, cv::Size(w / 4, h / 4), 0, 0, cv::INTER_LINEAR);
        cv::resize(frame(inFrame), b, cv::Size(w / 4, h / 4), 0, 0, cv::INTER_LINEAR);
        if (SharperThan(calFV(b), calFV(a), 0.75) && m_curSharpness > 0.1) {
          m_refImg = frame;
          m_refGray = greyF.clone();
          m_refSharpness = m_curSharpness;
          m_refPos = m_curPos;
        }
      }
    }
    if (grade == STITCH_QUALITY_GOOD) {
      if (mode0 == 2 && m_mode == 2) {
        m_mode = 1;
        doEventCallBack(STITCH_EVENT_REGAINED);
        return;
      }
    }
  }
  if (m_mode == 3 && m_bDoRepair) {
    m_bDoRepair = false;
    if (grade == STITCH_QUALITY_GOOD) {
      m_mode = 1;
      doEventCallBack(STITCH_EVENT_REPAIR_DONE);
    } else {
      doEventCallBack(STITCH_EVENT_REPAIR_FAILED);
    }
  }
}

void CHvProcessor::doStitchCallBack(const cv::Mat& frame, int x, int y, int grade, double sharpness) {
  if (frame.empty()) return;
  bool outside = false;
  const bool verdict = m_blend.offsetToView(x, y, m_bTooFar, outside);
  // A frame registered with confidence lies where the registration puts it, however far from the last frame the
  // canvas took (a stage stepping by most of a frame, one of whose frames was not taken): it is laid there, and
  // the next frames go on from it. Else one frame left out would end the stitching for good.
  if (grade == STITCH_QUALITY_GOOD) m_bTooFar = false;
  const bool good = grade == STITCH_QUALITY_GOOD && verdict;
  bool sharpOK = true;
  if (good) {
    int vx = x, vy = y;
    m_blend.offsetFromView(vx, vy);
    const int ox = static_cast<int>(vx - m_refPos.x), oy = static_cast<int>(vy - m_refPos.y);
    const int w = std::min(m_width - std::abs(ox), m_searchSize.width);
    const int h = std::min(m_height - std::abs(oy), m_searchSize.height);
    if (w > 0 && h > 0) {
      const double r = calFV(m_refImg(cv::Rect(std::max(ox, 0), std::max(oy, 0), w, h)));
      const double f = calFV(frame(cv::Rect(ox < 1 ? -ox : 0, oy < 1 ? -oy : 0, w, h)));
      // A frame more than half a frame from the reference brings mostly new ground: the looser test there.
      sharpOK = SharperThan(f, r, 0.95) ||
                ((std::abs(ox) > 0.5 * m_width || std::abs(oy) > 0.5 * m_height) && SharperThan(f, r, 0.9));
    }
    m_blend.m_bPrevSharp = sharpOK;
  }
  if (!m_bStarted) {
    m_bStarted = true;
    m_blend.pushFrameToBlend(frame, x, y);
    m_stableCount = 0;
    m_refImg = frame.clone();
    m_refSharpness = m_curSharpness;
    m_refPos = m_curPos;
  } else if (!m_bTooFar) {
    if (outside) {
      doEventCallBack(STITCH_EVENT_EXPANDING);
      m_bCanvasResized = true;
      int event = STITCH_EVENT_EXPANDED;
      try {
        m_blend.expandImg(x, y);
      } catch (const cv::Exception& e) {
        event = e.code == cv::Error::StsNoMem ? STITCH_EVENT_NO_MEMORY : STITCH_EVENT_EXPAND_FAILED;
      } catch (const std::bad_alloc&) {
        event = STITCH_EVENT_NO_MEMORY;
      } catch (...) {
        event = STITCH_EVENT_EXPAND_FAILED;
      }
      doEventCallBack(event);
    }
    if (good && sharpOK) m_blend.pushFrameToBlend(frame, x, y);
  }
  const bool updated = m_bCanvasUpdated.exchange(false);
  const bool resized = m_bCanvasResized.exchange(false);
  if (m_stitchCallBack) {
    const cv::Mat& canvas = m_blend.canvas();
    m_stitchCallBack(m_ctx, canvas.data, static_cast<int>(canvas.step), m_blend.canvasWidth(), m_blend.canvasHeight(),
                     m_width, m_height, CV_8UC3, x, y, grade, static_cast<float>(sharpness), updated, resized);
  }
}

void CHvProcessor::doEventCallBack(int event) {
  if (m_eventCallBack) m_eventCallBack(m_ctx, event);
}

void CHvProcessor::blendCallBack(void* ctx, int event) {
  auto* self = static_cast<CHvProcessor*>(ctx);
  self->m_bCanvasUpdated = true;
  if (event == STITCH_EVENT_EXPANDING) self->m_bCanvasResized = true;
  if (event >= 1 && event <= 5) self->doEventCallBack(event);
}

// Controls.

void CHvProcessor::setMRepairMode(bool on) {
  if (on) {
    m_mode = 3;
    m_bDoRepair = false;
    doEventCallBack(STITCH_EVENT_REPAIR_ON);
  } else if (m_mode == 3) {
    m_mode = 1;
    doEventCallBack(STITCH_EVENT_REPAIR_DONE);
  }
}

void CHvProcessor::doMRepair(bool b) {
  if (m_mode == 3) m_bDoRepair = b;
}

void CHvProcessor::setRestartMode(bool on) {
  if (on) {
    m_mode = 5;
    doEventCallBack(STITCH_EVENT_RESTART_ON);
  } else if (m_mode == 5) {
    m_mode = 1;
    doEventCallBack(STITCH_EVENT_RESTART_DONE);
  }
}

void CHvProcessor::doRestart(bool b) {
  if (m_mode != 5) return;
  m_bRestart = b;
  m_mode = 1;
  doEventCallBack(STITCH_EVENT_RESTART_DONE);
}

bool CHvProcessor::setRefPos(int x, int y) {
  if (m_mode == 5) {
    m_blend.offsetFromView(x, y);
    {
      std::lock_guard<std::mutex> lock(m_ctlMutex);
      m_newRefPos = cv::Point2d(x, y);
      m_pendingRefPos = true;
    }
    doEventCallBack(STITCH_EVENT_RESTART_REF_SET);
    return true;
  }
  if (m_mode == 3) {
    cv::Mat roi;
    if (m_blend.getRoiImg(x, y, roi)) {
      {
        std::lock_guard<std::mutex> lock(m_ctlMutex);
        m_newRefImg = roi;
        m_pendingRefImg = true;
      }
      doEventCallBack(STITCH_EVENT_REPAIR_REF_SET);
      return true;
    }
    doEventCallBack(STITCH_EVENT_REPAIR_REF_FAILED);
    return false;
  }
  return false;
}
