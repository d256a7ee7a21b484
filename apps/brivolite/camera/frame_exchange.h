// Hands the latest frame from a library thread to the UI thread: the producer fills its back buffer and
// swaps it in under the lock; the consumer swaps the newest frame out. A frame the UI has not taken yet is
// overwritten by the next one, so a slow UI drops frames and never holds the camera up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class FrameExchange {
 public:
  struct Frame {
    std::vector<unsigned char> data;
    int width = 0, height = 0;
    uint64_t seq = 0;
  };

  // The producer's buffer, to fill before publish(); only the producer thread touches it.
  Frame& back() { return producer; }
  // Publishes the back buffer; true when the consumer had taken the previous one (it must be notified).
  bool publish() {
    std::lock_guard<std::mutex> hold(latestLock);
    producer.seq = ++published;
    std::swap(producer, latest);
    const bool notify = !pending;
    if (pending) ++overwritten;
    pending = true;
    return notify;
  }
  // Swaps the newest frame into out; false when none is new since the last take.
  bool take(Frame& out) {
    std::lock_guard<std::mutex> hold(latestLock);
    if (!pending) return false;
    std::swap(out, latest);
    pending = false;
    return true;
  }
  void reset() {
    std::lock_guard<std::mutex> hold(latestLock);
    pending = false;
    published = 0;
    overwritten = 0;
  }
  uint64_t publishedCount() const { return published; }
  uint64_t droppedCount() const { return overwritten; }

 private:
  std::mutex latestLock;  // guards latest, pending and the counters
  Frame producer, latest;
  bool pending = false;
  std::atomic<uint64_t> published{0}, overwritten{0};
};
