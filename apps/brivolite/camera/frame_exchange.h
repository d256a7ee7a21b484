// Hands the latest frame from a library thread to the UI thread: the producer fills its back buffer and
// swaps it in under the lock; the consumer swaps the newest frame out. A frame the UI has not taken yet is
// overwritten by the next one, so a slow UI drops frames and never holds the camera up. While a counted
// trigger sequence runs every frame counts, so the newer ones wait in a short queue instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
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
    if (pending && keepEvery && waiting.size() < kMaxWaiting) {
      waiting.push_back(std::move(producer));
      producer = Frame();
      return false;
    }
    std::swap(producer, latest);
    const bool notify = !pending;
    if (pending) ++overwritten;
    pending = true;
    return notify;
  }
  // Swaps the oldest untaken frame into out; false when none is new since the last take. `more` tells that
  // kept frames still wait: they are not announced one by one, so the consumer takes them in the same turn.
  bool take(Frame& out, bool* more = nullptr) {
    std::lock_guard<std::mutex> hold(latestLock);
    if (!pending) return false;
    std::swap(out, latest);
    pending = !waiting.empty();
    if (pending) {
      latest = std::move(waiting.front());
      waiting.pop_front();
    }
    if (more) *more = pending;
    return true;
  }
  // Keeps every frame (up to a short queue) instead of only the newest.
  void keepAll(bool on) {
    std::lock_guard<std::mutex> hold(latestLock);
    keepEvery = on;
  }
  void reset() {
    std::lock_guard<std::mutex> hold(latestLock);
    waiting.clear();
    pending = false;
    published = 0;
    overwritten = 0;
  }
  uint64_t publishedCount() const { return published; }
  uint64_t droppedCount() const { return overwritten; }

 private:
  static constexpr size_t kMaxWaiting = 8;
  std::mutex latestLock;  // guards latest, waiting, pending, keepEvery and the counters
  Frame producer, latest;
  std::deque<Frame> waiting;
  bool pending = false, keepEvery = false;
  std::atomic<uint64_t> published{0}, overwritten{0};
};
