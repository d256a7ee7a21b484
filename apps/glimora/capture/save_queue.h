// The background save queue: automatic captures are handed over as jobs and one to three workers write them,
// so the live view never waits on an encoder. The producers (the timed capture, the trigger-mode frame
// callback) only copy a job in; the workers run on the application's capture worker group until exit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "image/capture_info.h"
#include "image/dib.h"
#include "platform/workers.h"
#include "platform/wstr.h"

struct SaveJob {
  PackedDib image;
  CaptureInfo info;
  int32_t format = 0;  // 0 RGB 24 bits, 1 RAW, 2 RGB 48 bits
  int32_t ratioNumerator = 1, ratioDenominator = 1;
  double scale = 0;                  // calibration of that ratio, 0 without one
  WString path;                      // chosen (and reserved) when the job is made
  std::vector<uint8_t> measurement;  // the calibration as a measurement file image, or empty
};

// What the queue needs of the machine and the application; every member has a default but the writer.
struct SaveQueueEnv {
  std::function<unsigned()> processorCount;    // logical processors
  std::function<uint64_t()> availableMemory;   // bytes of free physical memory
  std::function<bool(const SaveJob&)> write;   // writes the job's file; false on failure
  std::function<void(const WString&)> failed;  // a write failed (the main frame's 2126), on a worker thread
  std::function<void(const WString&)> done;    // the job's name may be given out again
  std::function<bool()> timestampList;         // "Timestamp"/"Txt": append to timestamp.txt
};

class SaveQueue {
 public:
  SaveQueue(WorkerGroup& workers, SaveQueueEnv env);
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  // Takes the job; the first job starts the workers. False (job dropped, name released) after exit began.
  bool Queue(SaveJob job);
  // Room for another capture: plenty of free memory, or at most three jobs waiting.
  bool CanQueueMore() const;
  // Jobs queued or being written.
  size_t Pending() const;
  size_t WorkersStarted() const;
  // At exit, before the workers stop: waits until every queued job is written, reporting at the start and
  // after each one (written so far, total then pending).
  void Finish(const std::function<void(size_t done, size_t total)>& progress = {});

  // 1 worker, 2 above 8 processors, 3 above 12.
  static int WorkersFor(unsigned processors);

 private:
  void work();
  void write(const SaveJob& job);
  void dropped(SaveJob& job);

  WorkerGroup& workers_;
  SaveQueueEnv env_;
  WorkQueue<SaveJob> queue_;
  size_t started_ = 0;         // set once, on the first job, under pendingLock_
  mutable std::mutex pendingLock_;  // guards pending_, started_
  std::condition_variable pendingCv_;
  size_t pending_ = 0;
  std::mutex timestampLock_;  // one timestamp.txt line at a time
};

// The free physical memory the system reports (MemAvailable), 0 when unknown.
uint64_t AvailablePhysicalMemory();
// Writes a 24-bit, 8-bit or 48-bit (as 24-bit) DIB to the path in the format its extension names.
bool WriteDibFile(const void* dib, const WString& path);
