// The timed automatic capture: every interval (or every frame) the live image is grabbed and either queued
// for the save workers or appended to one time-lapse AVI that its own writer thread fills. The run's steps
// and its timer are the frame's; this model holds the counters and the order of things, headless.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "capdeck/capdeck.h"
#include "image/capture_info.h"
#include "image/dib.h"
#include "platform/workers.h"
#include "platform/wstr.h"

struct AutoCaptureSettings {
  bool avi = false;        // one AVI file instead of image files
  WString aviPath;
  bool compress = false;   // MJPG at quality, else uncompressed
  int quality = 85;
  int frameRate = 10;
  bool everyFrame = false; // trigger mode: a step per delivered frame, no timer
  bool limit = false;
  int total = 0;
  int intervalSeconds = 1;
  bool sequence = false;   // files numbered from sequenceStart
  uint32_t sequenceStart = 1;
};

// The time-lapse AVI writer: frames are written in the order queued; an empty entry closes the file and
// then `closed` is called (the main frame's 2139). A frame the file cannot take (a write the disk refuses,
// or a frame of another size than the file's) closes the file at once, drops what follows, and calls
// `closed` with failed set. Frames queued for a file that is gone are dropped, never written into the next
// one. The thread starts with the first entry and runs until the workers stop.
class TimeLapseWriter {
 public:
  TimeLapseWriter(WorkerGroup& workers, std::function<void(bool failed)> closed);
  TimeLapseWriter(const TimeLapseWriter&) = delete;
  TimeLapseWriter& operator=(const TimeLapseWriter&) = delete;
  // Opens the file (closing one still open); false when the library refuses.
  bool Open(const WString& path, int width, int height, int quality, int frameRate);
  bool IsOpen() const { return open_.load(); }
  // A frame, or an empty DIB to close the file.
  void Queue(PackedDib frame);

 private:
  void work();
  WorkerGroup& workers_;
  std::function<void(bool failed)> closed_;
  // A frame (or the close, empty) of the file of one Open.
  struct Entry {
    PackedDib frame;
    uint64_t file = 0;
  };
  WorkQueue<Entry> queue_;
  std::mutex fileLock_;  // guards avi_, width_, height_, file_; the writer holds it through a write or a close
  HCAPDECKAVI avi_ = nullptr;
  int width_ = 0, height_ = 0;
  uint64_t file_ = 0;  // counts the Opens
  std::atomic<bool> open_{false};
  std::atomic<bool> started_{false};
};

class AutoCapture {
 public:
  struct Env {
    std::function<bool(int format)> canGrab;                       // capdeck_can_grabber
    std::function<PackedDib(int format, CaptureInfo* info)> grab;  // GrabFrameImage of the live frame
    std::function<bool()> canQueueMore;                            // the save queue's back-pressure
    std::function<void(PackedDib, const CaptureInfo&, int format, uint32_t number)> queueSave;
    std::function<void(int ms)> startTimer;                        // timer 3
    std::function<void()> killTimer;
    std::function<void(bool set)> lock;                            // LockCameraDialogs bit 8
    std::function<void(const char* key)> tell;                     // a message to the user
  };
  AutoCapture(Env env, TimeLapseWriter& writer) : env_(std::move(env)), writer_(writer) {}

  // Starts a run with the settings when none is active, else stops it. Refused while blocked (a still
  // pending, full screen, a batch record) or while the last AVI file is still being finished. An AVI that
  // cannot be opened starts nothing and says so. Returns whether a run is active afterwards.
  bool Toggle(const AutoCaptureSettings& settings, int format, int width, int height, bool blocked);
  // One step (timer 3, or a delivered frame with everyFrame).
  void Tick(bool snapping);
  bool Active() const { return active_; }
  bool EveryFrame() const { return active_ && settings_.everyFrame; }
  int Remaining() const { return remaining_; }
  int Total() const { return total_; }
  int Captured() const { return captured_; }
  // The writer closed the file (2139): the run is over.
  void OnClosed();

 private:
  void stop();
  Env env_;
  TimeLapseWriter& writer_;
  AutoCaptureSettings settings_;
  int format_ = 0;
  bool active_ = false;
  int remaining_ = 0, total_ = 0, captured_ = 0;
  uint32_t sequence_ = 0;
};
