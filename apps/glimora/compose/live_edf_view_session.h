// The live focus-stacking and stitching views' sessions over the image library: the frames the capture
// callback hands over (on the capture thread), the library's notices turned into the view's messages, and
// a stop that deletes the library's handle only once no frame is inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace compose {

// The three bytes the capture callback tests, and the count of frames being handed to the library.
class LiveViewFeed {
 public:
  void Start() {
    notPaused_ = 1;
    feedEnabled_ = 1;
    running_ = 1;
  }
  // Clears Running first: a frame that comes after finds it clear.
  void Stop() { running_ = 0; }
  bool running() const { return running_ != 0; }
  bool paused() const { return notPaused_ == 0; }
  void TogglePause() { notPaused_ = notPaused_ ? 0 : 1; }
  // Cleared while the window's close query runs.
  void EnableFeed(bool on) { feedEnabled_ = on ? 1 : 0; }
  bool Feeding() const { return running_ && feedEnabled_ && notPaused_; }
  int pending() const { return pending_.load(); }

  // Runs `hand` with the frame counted in flight, only while feeding. The count is raised before the test so
  // that a stop that has seen it at 0 after clearing Running never meets a frame inside the library.
  template <class F>
  bool Feed(F&& hand) {
    pending_.fetch_add(1);
    const bool fed = Feeding();
    if (fed) hand();
    pending_.fetch_sub(1);
    return fed;
  }
  // Waits (30 ms steps) until no frame is being handed over.
  void WaitIdle() const;

 private:
  std::atomic<uint8_t> running_{0};
  std::atomic<uint8_t> feedEnabled_{0};
  std::atomic<uint8_t> notPaused_{0};
  std::atomic<int32_t> pending_{0};
};

// The view's messages a session posts from the library's threads.
enum LiveViewMessage { kLiveViewReady = 1931, kLiveStitchError = 1932, kLiveEdfError = 1933 };

// Live focus stacking: the library's fused image, read into the view's own 24-bit rows.
class EdfLiveSession {
 public:
  using Post = std::function<void(int message, int code)>;
  EdfLiveSession() = default;
  ~EdfLiveSession() { Stop(); }
  EdfLiveSession(const EdfLiveSession&) = delete;
  EdfLiveSession& operator=(const EdfLiveSession&) = delete;

  // Makes and starts the library's session; false when it cannot. `post` runs on the library's threads.
  bool Start(int method, Post post);
  // The capture callback's part: bottom-up 24-bit rows at bitsPerChannel.
  void OnFrame(const void* pixels, int width, int height, int bitsPerChannel);
  // Copies the fused image into rows `stride` bytes apart; false before the first fused image.
  bool Read(void* pixels, int stride);
  // Clears Running, stops the library, waits for frames in flight, deletes the handle. Again is harmless.
  void Stop();
  LiveViewFeed& feed() { return feed_; }
  bool running() const { return feed_.running(); }

 private:
  static void Ready(void* context, int result, const void*, int, int, int, int);
  static void Event(void* context, int code);
  LiveViewFeed feed_;
  void* handle_ = nullptr;
  Post post_;
};

}  // namespace compose
