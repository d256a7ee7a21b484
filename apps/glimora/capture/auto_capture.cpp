/*
 * Runs a time-lapse: each tick counts down, grabs a frame and hands it to the save queue or to the
 * AVI writer, whose single thread does the disk work. Writer entries carry the number of the file
 * they were queued for, so late ones cannot reach a newer file. Stopping an AVI run only queues
 * the close; the writer counts as open until its thread has handled that entry.
 */
#include "capture/auto_capture.h"

#include <climits>
#include <cstdlib>

TimeLapseWriter::TimeLapseWriter(WorkerGroup& workers, std::function<void(bool failed)> closed)
    : workers_(workers), closed_(std::move(closed)) {
  workers_.AddQueue(&queue_);
}

bool TimeLapseWriter::Open(const WString& path, int width, int height, int quality, int frameRate) {
  std::lock_guard<std::mutex> lock(fileLock_);
  if (avi_) capdeck_avi_close(avi_);
  ++file_;  // what is still queued for the old file is dropped
  avi_ = capdeck_avi_open(path.c_str(), width, height, quality, frameRate);
  width_ = width;
  height_ = height;
  open_.store(avi_ != nullptr);
  return avi_ != nullptr;
}

void TimeLapseWriter::Queue(PackedDib frame) {
  uint64_t file = 0;
  {
    std::lock_guard<std::mutex> lock(fileLock_);
    file = file_;
  }
  queue_.Push(Entry{std::move(frame), file}, workers_.Stopping());
  // The exchange lets just one caller start the thread, even if two queue at once.
  if (!started_.exchange(true)) workers_.Start([this] { work(); });
}

void TimeLapseWriter::work() {
  while (auto entry = queue_.Wait(workers_.Stopping())) {
    std::lock_guard<std::mutex> lock(fileLock_);
    if (!avi_ || entry->file != file_) continue;  // its file is gone: a frame is dropped, a close ignored
    bool failed = false;
    if (entry->frame) {
      // The writer takes rows of the file's size: a frame of another size is never handed to it.
      const PackedDib& f = entry->frame;
      // The height is compared without its sign, which in a DIB only tells the row order.
      const bool fits = f.bitCount() == 24 && f.width() == width_ && std::abs(f.height()) == height_;
      if (fits && capdeck_avi_write(avi_, f.bits()) >= 0) continue;
      capdeck_avi_close(avi_);
      failed = true;
    } else {
      failed = capdeck_avi_close(avi_) < 0;
    }
    avi_ = nullptr;
    open_.store(false);
    // The callback runs on the writer thread with fileLock_ held, so it must not call Open or
    // Queue directly: the mutex is not recursive.
    if (closed_) closed_(failed);
  }
}

bool AutoCapture::Toggle(const AutoCaptureSettings& s, int format, int width, int height, bool blocked) {
  if (active_) {
    stop();
    return false;
  }
  if (blocked || writer_.IsOpen()) return false;
  if (s.avi) {
    const int quality = s.compress ? s.quality : -1;
    if (!writer_.Open(s.aviPath, width, height, quality, s.frameRate)) {
      // A run whose video cannot be written would grab for nothing: it does not start.
      if (env_.tell) env_.tell("ids_videoaviopenfail");
      return false;
    }
  }
  settings_ = s;
  format_ = s.avi ? CAPDECK_FORMAT_RGB24 : format;
  // Without a limit the countdown starts at INT_MAX, so Tick needs no separate case.
  total_ = s.limit ? s.total : INT_MAX;
  remaining_ = total_;
  captured_ = 0;
  sequence_ = s.sequenceStart;
  if (!s.everyFrame && env_.startTimer) env_.startTimer(s.intervalSeconds * 1000);
  active_ = true;
  if (env_.lock) env_.lock(true);
  return true;
}

void AutoCapture::stop() {
  if (!active_) return;
  // If the writer has already closed the file after a failure, no close entry is queued.
  if (settings_.avi && writer_.IsOpen()) writer_.Queue(PackedDib());
  if (env_.killTimer) env_.killTimer();
  active_ = false;
  if (env_.lock) env_.lock(false);
}

void AutoCapture::OnClosed() {
  if (env_.killTimer) env_.killTimer();
  // After stop() the lock is already released, so it is released here only when the writer ended a
  // run that was still active.
  if (active_ && env_.lock) env_.lock(false);
  active_ = false;
}

void AutoCapture::Tick(bool snapping) {
  if (!active_ || snapping || (env_.canQueueMore && !env_.canQueueMore())) return;
  // With a total of 3 the count goes 2, 1, 0: the third tick still grabs, then ends the run below.
  // A total of 0 goes to -1 and stops without grabbing.
  if (--remaining_ < 0) {
    stop();
    return;
  }
  bool captured = false;
  if (!env_.canGrab || env_.canGrab(format_)) {
    CaptureInfo info;
    PackedDib dib = env_.grab ? env_.grab(format_, settings_.avi ? nullptr : &info) : PackedDib();
    if (dib) {
      captured = true;
      ++captured_;
      if (settings_.avi) {
        writer_.Queue(std::move(dib));
      } else {
        // The number advances only for a frame that was grabbed, so a failed grab leaves no gap.
        const uint32_t number = settings_.sequence ? sequence_++ : 0;
        if (env_.queueSave) env_.queueSave(std::move(dib), info, format_, number);
      }
    }
  }
  // A single failed grab ends the run too, whatever is left, and the user is told.
  if (captured && remaining_ > 0) return;
  stop();
  if (!captured && env_.tell) env_.tell("ids_videoautofail");
}
