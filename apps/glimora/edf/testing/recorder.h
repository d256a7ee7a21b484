// A client of the engine for tests: records every callback, gives a files command its result (or none), and
// lets the test wait for the terminating call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "edf/edf.h"

namespace edf::testing {

struct Call {
  int32_t code;
  uint64_t first;
  uint32_t width;
  int32_t height;
  bool operator==(const Call& o) const { return code == o.code && first == o.first; }
};

class Recorder {
 public:
  bool giveResult = true;  // answer code 1000 with a buffer
  // Called on the worker with each call before it is recorded (a test may block or cancel there).
  void (*onCall)(Recorder&, const Call&) = nullptr;
  void* context = nullptr;

  ~Recorder() {
    for (void* p : results_) std::free(p);
  }
  uint64_t UserData() { return reinterpret_cast<uint64_t>(this); }
  static void* Callback(uint64_t first, uint32_t w, int32_t h, uint64_t userData, int32_t code) {
    auto* r = reinterpret_cast<Recorder*>(userData);
    const Call call{code, first, w, h};
    if (r->onCall) r->onCall(*r, call);
    void* answer = nullptr;
    std::lock_guard<std::mutex> lock(r->mutex_);
    if (code == EdfRequestResult && r->giveResult) {
      const size_t stride = ((static_cast<size_t>(w) * 24 + 31) >> 3) & ~size_t{3};
      answer = std::calloc(1, 40 + stride * static_cast<size_t>(h));
      r->results_.push_back(answer);
    }
    r->calls_.push_back(call);
    if (code < 0 || (code == EdfDone && first != 0)) {
      ++r->terminations_;
      r->cv_.notify_all();
    }
    return answer;
  }
  // Waits for `count` terminating calls; false after the time limit.
  bool WaitEnded(int count = 1, std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return terminations_ >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Terminations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminations_;
  }
  // The terminating calls.
  std::vector<Call> Ends() {
    std::vector<Call> out;
    for (const Call& c : Calls())
      if (c.code < 0 || (c.code == EdfDone && c.first != 0)) out.push_back(c);
    return out;
  }
  int Count(int32_t code) {
    int n = 0;
    for (const Call& c : Calls()) n += c.code == code;
    return n;
  }
  const std::vector<void*>& Results() const { return results_; }

 private:
  std::mutex mutex_;  // guards calls_, terminations_, results_
  std::condition_variable cv_;
  std::vector<Call> calls_;
  std::vector<void*> results_;
  int terminations_ = 0;
};

}  // namespace edf::testing
