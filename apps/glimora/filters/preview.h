// The filter dialogs' previews, off the window's thread and without widgets: a preview works on the part of the
// image the view shows (reduced by a whole factor when the view shows it smaller than 1:1) on a worker of its
// own, the newest request first, so that a slider never waits for a filter.
#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "image/dib.h"
#include "platform/workers.h"
#include "view/geometry.h"

namespace filters {

// A filter with its parameters taken: the library call on a DIB in place, its result code.
using FilterCall = std::function<int(void* dib)>;

// The margin (preview pixels) a preview piece has around what is shown, so that its edges are filtered as
// inside the image.
constexpr int kPreviewMargin = 16;

// The area of the image a view of this geometry shows, with the margin, and the whole factor by which it is
// reduced (1 at 1:1 and above). An empty area for no image.
struct PreviewArea {
  QRect area;  // image pixels, from the top left
  int factor = 1;
};
PreviewArea PreviewAreaOf(const ViewGeometry& g);

// That area of an 8-bit grey, 24-bit or 30- to 48-bit DIB as a DIB of the same kind, each factor × factor
// block of samples averaged; empty for another kind or an empty area.
PackedDib PreviewPiece(const void* dib, const QRect& area, int factor);

// The preview worker: one thread; a request replaces any that waits, and a result counts only while it is
// the newest request's.
class PreviewRunner {
 public:
  struct Result {
    uint64_t generation = 0;
    PackedDib piece;  // filtered
    QRect area;
    int code = 0;
  };
  // ready: told on the worker that a result is there to Take (the dialog posts itself a message).
  explicit PreviewRunner(std::function<void()> ready);
  ~PreviewRunner();
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Queues the filter on the piece (of that area); the request's generation.
  uint64_t Request(PackedDib piece, const QRect& area, FilterCall call);
  // The result of the newest request, once, when it is done.
  std::optional<Result> Take();
  // Whether no request waits or runs.
  bool Idle() const;
  // Forgets every request and result: nothing is told afterwards.
  void Forget();

 private:
  struct Job {
    uint64_t generation;
    PackedDib piece;
    QRect area;
    FilterCall call;
  };
  void run();

  std::function<void()> ready_;
  mutable std::mutex lock_;  // guards newest_, result_, busy_, ready_
  uint64_t newest_ = 0;
  bool busy_ = false;
  std::optional<Result> result_;
  WorkQueue<Job> queue_;
  WorkerGroup worker_;
};

// Lets a runner go without waiting on the window's thread: it is kept until its worker is idle, then ended.
void RetirePreviewRunner(std::unique_ptr<PreviewRunner> runner);

}  // namespace filters
