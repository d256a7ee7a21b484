// What the capture status pane (140) says once a second, and the batch record: several recordings of the
// native camera one after another with a wait between them. Headless: the frame hands in the figures and
// the library calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "capture/record_naming.h"
#include "platform/wstr.h"

// The text of a translation key (the English key itself when the language has none).
using KeyText = std::function<WString(const char* key)>;

// The progress of one recording: elapsed seconds, time limit (0 none), frame limit (0 none), frames so far,
// file size in MiB and free space in GiB.
struct RecordProgress {
  uint32_t elapsed = 0, timeLimit = 0, frameLimit = 0, frames = 0;
  double fileMiB = 0, freeGiB = 0;
};

// "ids_record: time=..; frame=..; file=..M; free=..G", or with batch (done, number) "ids_batchrecord: d/n; ...".
WString FormatRecordProgress(const RecordProgress& p, const KeyText& key, std::optional<std::pair<uint32_t, uint32_t>> batch = {});
// Between two recordings of a batch: the wait so far (capped at the interval) and the free space.
WString FormatBatchWait(uint32_t done, uint32_t number, uint32_t waited, uint32_t interval, double freeGiB, const KeyText& key);
// The time lapse: captures made (no limit) or made/total; with an open AVI its size and free space.
WString FormatAutoCaptureStatus(int remaining, int total, bool limited, std::optional<std::pair<double, double>> aviMiBGiB,
                                const KeyText& key);

// "BatchRecord"/"Number" within 2..10000, "BatchRecord"/"Inteval" at most 36000 (an unsigned value).
int ClampBatchNumber(int v);
int ClampBatchInterval(int v);

class BatchRecord {
 public:
  struct Env {
    std::function<bool()> recording;                        // capdeck_fcapturing
    std::function<bool()> qualifies;                        // a previewing native camera, nothing else running
    std::function<std::optional<RecordTarget>()> makePath;  // MakeRecordFilePath without the rename dialog
    std::function<bool(const RecordTarget&)> start;         // capdeck_start_capture_astro
    std::function<void()> stop;                             // capdeck_stop_capture
    std::function<void(int ms)> startTimer;                 // timer 66, one-shot
    std::function<void()> killTimer;
    std::function<void(bool set)> lock;                     // LockCameraDialogs bit 1
    std::function<uint32_t()> now;                          // tick count in ms
  };
  explicit BatchRecord(Env env) : env_(std::move(env)) {}

  // Starts a batch of number recordings interval seconds apart, or stops the running one.
  void Toggle(int number, int interval);
  // A recording stopped (the record command during a batch, or the library's end of recording).
  void RecordingStopped();
  // Timer 66: the next recording.
  void OnTimer();
  bool Active() const { return active_; }
  int Done() const { return done_; }
  int Number() const { return number_; }
  int Interval() const { return interval_; }
  uint32_t StopTick() const { return stopTick_; }
  // A new recording began: the status line reads the free space again.
  bool TakeFreshRecording() { return std::exchange(fresh_, false); }

 private:
  void startOne();
  void lockByRecording() {
    if (env_.lock) env_.lock(env_.recording && env_.recording());
  }
  Env env_;
  bool active_ = false, fresh_ = false;
  int done_ = 0, number_ = 0, interval_ = 0;
  uint32_t stopTick_ = 0;
};
