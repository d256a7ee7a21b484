// The live stitching view's session over the image library: frames in from the capture thread, the
// library's statuses posted as records the view owns, and the canvas read in parts.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "compose/live_edf_view_session.h"
#include "compose/live_stitch_view_model.h"

namespace compose {

class StitchLiveSession {
 public:
  // Runs on the library's threads: 1931 with a status record, 1932 with an error code.
  using Post = std::function<void(int message, int code, std::unique_ptr<StitchStatus> status)>;
  // Runs on the library's threads after a non-error event was noted.
  using Repaint = std::function<void()>;
  StitchLiveSession() = default;
  ~StitchLiveSession() { Stop(false, false); }
  StitchLiveSession(const StitchLiveSession&) = delete;
  StitchLiveSession& operator=(const StitchLiveSession&) = delete;

  bool Start(int flag, int width, int height, Post post, Repaint repaint);
  void OnFrame(const void* pixels, int width, int height, int bitsPerChannel);
  // The canvas region (x, y its lower-left corner) scaled into bottom-up 24-bit rows of width x height.
  bool Read(void* pixels, int width, int height, int x, int y, int regionWidth, int regionHeight);
  // Ends the run; with keep the mosaic as a packed DIB the caller frees with free(), else null.
  void* Stop(bool keep, bool autoCrop);
  // The last non-error event (3 while the canvas is being enlarged).
  int event() const { return event_.load(); }
  LiveViewFeed& feed() { return feed_; }
  bool running() const { return feed_.running(); }

 private:
  static void Ready(void* context, const void*, int, int canvasWidth, int canvasHeight, int, int, int spare,
                    int frameX, int frameY, int state, float similarity, uint8_t contentChanged,
                    uint8_t canvasResized);
  static void Event(void* context, int code);
  LiveViewFeed feed_;
  void* handle_ = nullptr;
  std::atomic<int> event_{0};
  Post post_;
  Repaint repaint_;
};

}  // namespace compose
