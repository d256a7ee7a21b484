/*
 * Averages the visible part of a DIB down to a small copy and runs filters on such copies in a
 * worker thread. PreviewAreaOf yields the rectangle and factor that PreviewPiece takes; the piece
 * goes through PreviewRunner::Request and the queue to run(), and comes back through Take. The
 * counter newest_ decides which job still matters: Request and Forget raise it, and run() compares
 * against it before and after filtering. RetirePreviewRunner parks a runner that is still working
 * in a list swept by a timer.
 */
#include "filters/preview.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace filters {

PreviewArea PreviewAreaOf(const ViewGeometry& g) {
  PreviewArea p;
  if (g.imageWidth <= 0 || g.imageHeight <= 0 || g.clientWidth <= 0 || g.clientHeight <= 0) return p;
  // Whole division rounds the factor down, so the piece is never coarser than the view: a zoom of
  // 2/5 gives 5 / 2 = 2.
  if (g.zoom.numerator > 0 && g.zoom.numerator < g.zoom.denominator) p.factor = std::max(1, g.zoom.denominator / g.zoom.numerator);
  const QPointF a = g.ClientToImageF(QPointF(0, 0)), b = g.ClientToImageF(QPointF(g.clientWidth, g.clientHeight));
  // The margin counts preview pixels, so it grows with the factor: at 4 it takes 64 image pixels a
  // side, before clipping to the image.
  const int margin = kPreviewMargin * p.factor;
  const QRect shown(QPoint(static_cast<int>(std::floor(a.x())) - margin, static_cast<int>(std::floor(a.y())) - margin),
                    QPoint(static_cast<int>(std::ceil(b.x())) + margin, static_cast<int>(std::ceil(b.y())) + margin));
  p.area = shown.intersected(QRect(0, 0, g.imageWidth, g.imageHeight));
  return p;
}

PackedDib PreviewPiece(const void* dib, const QRect& area, int factor) {
  if (!dib || area.isEmpty() || factor < 1) return {};
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int bits = h->biBitCount;
  const bool deep = DibIsHighBitRgb(dib);
  if (bits != 8 && bits != 24 && !deep) return {};
  if (!QRect(0, 0, h->biWidth, h->biHeight).contains(area)) return {};
  const int bytes = bits == 8 ? 1 : bits == 24 ? 3 : 6;
  // Rounded up so that a partial block at the right or bottom edge keeps a pixel: width 10 at
  // factor 4 gives 13 / 4 = 3 columns, the last averaging 2 source columns.
  const int w = (area.width() + factor - 1) / factor, ht = (area.height() + factor - 1) / factor;
  PackedDib out = PackedDib::Create(w, ht, bits, bits == 8 ? 256 : 0);
  if (!out) return {};
  if (bits == 8) std::memcpy(DibColors(out.get()), DibColors(dib), 256 * sizeof(RGBQUAD));
  const uint8_t* src = DibBits(dib);
  const size_t srcStride = DibStride(dib), dstStride = out.stride();
  const int samples = bytes == 6 ? 3 : bytes;  // 16-bit samples for deep images
  std::vector<uint64_t> sums(static_cast<size_t>(w) * static_cast<size_t>(samples));
  for (int j = 0; j < ht; ++j) {
    std::fill(sums.begin(), sums.end(), 0);
    const int y0 = area.top() + j * factor, y1 = std::min(area.top() + (j + 1) * factor, area.bottom() + 1);
    for (int y = y0; y < y1; ++y) {
      // Rows are stored bottom-up while y counts from the top, hence the flip; the output row is
      // flipped likewise.
      const uint8_t* row = src + srcStride * static_cast<size_t>(h->biHeight - 1 - y);
      for (int i = 0; i < w; ++i) {
        const int x0 = area.left() + i * factor, x1 = std::min(area.left() + (i + 1) * factor, area.right() + 1);
        uint64_t* s = sums.data() + static_cast<size_t>(i) * static_cast<size_t>(samples);
        for (int x = x0; x < x1; ++x)
          for (int c = 0; c < samples; ++c)
            s[c] += bytes == 6 ? static_cast<uint64_t>(row[6 * x + 2 * c] | (row[6 * x + 2 * c + 1] << 8)) : row[bytes * x + c];
      }
    }
    uint8_t* dst = out.bits() + dstStride * static_cast<size_t>(ht - 1 - j);
    for (int i = 0; i < w; ++i) {
      const int x0 = area.left() + i * factor, x1 = std::min(area.left() + (i + 1) * factor, area.right() + 1);
      const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
      for (int c = 0; c < samples; ++c) {
        // Adding n / 2 rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3, not 2.
        const uint64_t v = (sums[static_cast<size_t>(i) * static_cast<size_t>(samples) + static_cast<size_t>(c)] + n / 2) / n;
        if (bytes == 6) {
          dst[6 * i + 2 * c] = static_cast<uint8_t>(v);
          dst[6 * i + 2 * c + 1] = static_cast<uint8_t>(v >> 8);
        } else {
          dst[bytes * i + c] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  return out;
}

PreviewRunner::PreviewRunner(std::function<void()> ready) : ready_(std::move(ready)) {
  worker_.AddQueue(&queue_);
  worker_.Start([this] { run(); });
}

// Stops the worker while the queue, lock and result that run() uses still exist.
PreviewRunner::~PreviewRunner() { worker_.Stop(); }

uint64_t PreviewRunner::Request(PackedDib piece, const QRect& area, FilterCall call) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> l(lock_);
    generation = ++newest_;
    result_.reset();
  }
  queue_.Push(Job{generation, std::move(piece), area, std::move(call)}, worker_.Stopping());
  return generation;
}

std::optional<PreviewRunner::Result> PreviewRunner::Take() {
  std::lock_guard<std::mutex> l(lock_);
  std::optional<Result> r = std::move(result_);
  // A moved-from optional still holds a value, so without this reset a second Take would return an
  // emptied result.
  result_.reset();
  return r;
}

bool PreviewRunner::Idle() const {
  std::lock_guard<std::mutex> l(lock_);
  return !busy_ && queue_.Size() == 0;
}

// Raising newest_ without queueing a job makes every waiting or running one outdated; a filter
// already running is not interrupted.
void PreviewRunner::Forget() {
  std::lock_guard<std::mutex> l(lock_);
  ++newest_;
  result_.reset();
  ready_ = nullptr;
}

void PreviewRunner::run() {
  while (std::optional<Job> job = queue_.Wait(worker_.Stopping())) {
    {
      std::lock_guard<std::mutex> l(lock_);
      // A newer request waits behind this one: this one is passed by.
      if (job->generation != newest_) continue;
      busy_ = true;
    }
    const int code = job->piece ? job->call(job->piece.get()) : 0;
    std::function<void()> tell;
    {
      std::lock_guard<std::mutex> l(lock_);
      busy_ = false;
      // A request made during the filter outdates this job: if 3 finishes when newest_ is 4, its
      // result is dropped and ready_ is not called.
      if (job->generation == newest_) {
        result_ = Result{job->generation, std::move(job->piece), job->area, code};
        tell = ready_;
      }
    }
    // Called with the lock released, because a callback that calls Take would otherwise deadlock
    // on the same mutex.
    if (tell) tell();
  }
}

namespace {

// The runners let go while their last preview still ran; ended when they are idle, the rest at exit.
std::vector<std::unique_ptr<PreviewRunner>>& retired() {
  static std::vector<std::unique_ptr<PreviewRunner>> r;
  return r;
}

// Runs again every 20 ms until the list is empty. The list has no lock, so retiring must stay on
// one thread, which needs an event loop for the timer.
void sweepRetired() {
  auto& r = retired();
  r.erase(std::remove_if(r.begin(), r.end(), [](const std::unique_ptr<PreviewRunner>& p) { return p->Idle(); }), r.end());
  if (!r.empty()) QTimer::singleShot(20, [] { sweepRetired(); });
}

}  // namespace

void RetirePreviewRunner(std::unique_ptr<PreviewRunner> runner) {
  if (!runner) return;
  runner->Forget();
  if (runner->Idle()) return;  // ended here, at once
  // Read before the push: a list that already has entries has a sweep pending, so only the first
  // entry starts a timer.
  const bool sweeping = !retired().empty();
  retired().push_back(std::move(runner));
  if (!sweeping) QTimer::singleShot(20, [] { sweepRetired(); });
}

}  // namespace filters
