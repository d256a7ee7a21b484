// A source handle: the state of one live source, its frame thread, its current frame, still image and
// preview, its overlays, its recording and the messages it posts to its view.
//
// The frame road: the source (source.h) hands each frame to OnFrame on its own thread, which only parks it;
// the frame thread (owned here, started by Start, ended by Stop) makes the preview (frame hooks, overlays),
// feeds the recording, measures the grey rectangle, publishes frame and preview, calls the program's frame
// callback and posts the frame message. The program's thread reads the published frames under frameLock_.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capdeck/capdeck.h"
#include "recorder.h"
#include "render.h"
#include "source.h"

namespace capdeck {

// What every source shares: the program's poster, the message numbers and the frame callback.
struct Globals {
  CapdeckPostFn post = nullptr;
  void* postCtx = nullptr;
  unsigned messages[CAPDECK_MSG_COUNT] = {1128, 1131, 1126, 1127, 2124, 2138, 1523, 2125, 1164};
  CapdeckWindow mainWindow = nullptr;
  CapdeckFrameFn frame = nullptr;
  void* frameCtx = nullptr;
};
// Read on library threads, written by the program's thread before sources run.
Globals& TheGlobals();
std::mutex& GlobalsLock();
// Held by a frame thread through each call of the frame callback, and by the program while it changes it.
std::mutex& FrameCallbackLock();
bool PostTo(CapdeckWindow w, int slot, uintptr_t wParam, intptr_t lParam);
bool PostRaw(CapdeckWindow w, unsigned message, uintptr_t wParam, intptr_t lParam);
// The milliseconds of the monotonic clock (the recording's start and time limit).
uint32_t TickMs();

class Engine final : public FrameSink {
 public:
  Engine(CapdeckWindow frame, CapdeckWindow view, std::unique_ptr<Source> source, std::u16string id, std::u16string name);
  ~Engine() override;

  Source& source() { return *source_; }
  int kind() const { return source_->Kind(); }
  int family() const { return source_->Family(); }
  CapdeckWindow view() const { return view_; }

  int Start(const CapdeckRoiList* saved);
  void Stop();
  int State() const { return state_.load(); }
  int PutState(int state);
  bool Previewing() const { return started_.load(); }
  bool Capturing() const;

  // ---- frames ----
  bool CanGrab(int format) const;
  bool Grab(void* buffer, CapdeckGrabInfo* info, size_t size, int format, bool still, int left, int top, int right,
            int bottom) const;
  int RequestStill(int type);
  size_t CopyPreview(void* buffer, size_t size) const;
  int PutCaptureFormat(int format);
  int CaptureFormat() const { return format_.load(); }
  int PutTrigger(int mode, int state);
  int RegisterFrameHook(bool enable, CapdeckFramePreFn fn, void* ctx);
  // The frames delivered and the rate over the last second (0 without frames).
  bool Rate(uint64_t& frames, double& fps) const;
  void SetDisplaySize(int w, int h);

  // ---- recording ----
  int StartRecording(const std::u16string& path, unsigned timeLimit, unsigned frameLimit, int quality);
  // Ends the recording; the state message says whether it ended by itself (a limit, or a frame the file
  // could not take: failure CAPDECK_E_FORMAT for a frame of another size, CAPDECK_E_FAIL for a write or
  // close that failed).
  int StopRecording(bool byItself, int failure = CAPDECK_OK);
  uint32_t RecordStart() const;
  unsigned TimeLimit() const;
  unsigned FrameLimit() const;
  unsigned FrameCount() const;
  unsigned FileSizeKiB() const;
  std::u16string RecordPath() const;

  // ---- overlays ----
  OverlayState Overlays() const;
  void SetOverlays(const OverlayState& s);
  void EditOverlays(const std::function<void(OverlayState&)>& edit);
  int PutGreyCalibration(const CapdeckRect* rect, CapdeckWindow window, unsigned message);

  // ---- FrameSink (the source's threads) ----
  void OnFrame(Frame&& f) override;
  void OnStill(Frame&& f) override;
  void OnEvent(int code, intptr_t value) override;
  void OnEnded() override;
  void OnError(int code) override;

  const std::vector<CapdeckRect>& SavedRegions() const { return saved_; }

 private:
  void FrameThread();
  void Process(Frame& f);

  const CapdeckWindow frame_, view_;
  std::unique_ptr<Source> source_;
  const std::u16string id_, name_;
  std::vector<CapdeckRect> saved_;

  std::atomic<int> state_{CAPDECK_STATE_NONE};
  std::atomic<bool> started_{false};
  std::atomic<int> format_{CAPDECK_FORMAT_RGB24};
  int triggerMode_ = 0, triggerState_ = 0;  // the program's thread only

  // The parked frame between the source's thread and the frame thread.
  std::mutex pendingLock_;  // guards pending_, spares_, quit_
  std::condition_variable pendingCv_;
  std::optional<Frame> pending_;
  // The frame thread's spent frames, handed back to the source to fill again.
  static constexpr size_t kMaxSpares = 4;
  std::vector<Frame> spares_;
  bool quit_ = false;
  std::thread frameThread_;  // started by Start, joined by Stop

  // What the program reads.
  mutable std::mutex frameLock_;  // guards current_, preview_, still_, delivered_, rateStamps_
  Frame current_, preview_, still_;
  uint64_t delivered_ = 0;
  std::vector<uint32_t> rateStamps_;
  std::atomic<int> stillType_{-1};
  Size lastSize_;  // the frame thread only
  Frame work_;     // the frame thread only: the next preview, in the buffer of the one before last

  mutable std::mutex overlayLock_;  // guards overlay_
  std::shared_ptr<const OverlayState> overlay_;

  mutable std::mutex recordLock_;  // guards recorder_, the limits, recordStart_, recordPaused_
  std::unique_ptr<Recorder> recorder_;
  unsigned timeLimit_ = 0, frameLimit_ = 0;
  uint32_t recordStart_ = 0;
  bool recordPaused_ = false;

  mutable std::mutex hookLock_;  // guards hooks_, grey_
  struct Hook {
    CapdeckFramePreFn fn;
    void* ctx;
  };
  std::vector<Hook> hooks_;
  struct Grey {
    CapdeckRect rect{};
    CapdeckWindow window = nullptr;
    unsigned message = 0;
  } grey_;
};

}  // namespace capdeck
