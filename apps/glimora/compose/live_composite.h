// The live colour composite's threads: the capture library's frame callback copies each frame into the
// model's live frame and tints the shown frame with the colour of the channel about to be taken; a worker
// recomposes once per new frame; the user-interface thread changes channels under the same lock and
// publishes at most once per delivered notice.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "compose/composite.h"
#include "platform/workers.h"

namespace compose {

class LiveComposite {
 public:
  // What the worker tells the dialog (posted, so it must not take the lock): kRefresh after a Best Fit,
  // kComposed after every composition.
  enum Notice { kComposed = 0, kRefresh = 1 };
  explicit LiveComposite(CompositeModel& model) : model_(model) {}
  ~LiveComposite() { Stop(); }
  LiveComposite(const LiveComposite&) = delete;
  LiveComposite& operator=(const LiveComposite&) = delete;

  // Starts the worker over a model prepared by StartLive.
  void Start(std::function<void(Notice)> notify);
  // Ends the worker and waits for a frame callback still in flight, so that the frames can be freed after.
  void Stop();
  bool running() const { return !stop_.Cancelled(); }

  // The frame callback: bottom-up 24-bit BGR rows at 8 bits per channel. Frames of another size or depth,
  // and all frames while no channel is pending, are left alone.
  void OnFrame(uint8_t* pixels, int width, int height, int bitsPerChannel);

  // Runs a change of the channels or the All values under the lock (not from a notice).
  template <class F>
  void Locked(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(model_);
  }
  // Under the lock: the first pending channel becomes the one that receives the live video; its index, or
  // -1 when none is pending.
  int SelectNextLiveSlot();
  // Asks the worker for a composition.
  void RequestCompose();
  // The compositions finished since the last call (the counter goes back to 0).
  uint32_t TakeResults() { return results_.exchange(0); }
  // The colour the live video is tinted with, -1 while no channel is pending.
  int64_t currentLiveColour() const { return liveColour_.load(); }

 private:
  void Work();
  int SelectLocked();

  CompositeModel& model_;
  std::function<void(Notice)> notify_;
  std::mutex mutex_;  // guards the model
  AutoEvent wake_;    // a composition is asked for
  CancelToken stop_{true};
  std::atomic<uint32_t> results_{0};
  std::atomic<int64_t> liveColour_{-1};
  // Callbacks between their first test and their return: raised before the stop token is tested, so a stop
  // that has seen it at 0 after cancelling the token knows no callback can still touch the frames.
  std::atomic<int> inFlight_{0};
  std::mutex flightMutex_;
  std::condition_variable landed_;
  std::unique_ptr<WorkerGroup> worker_;  // one for each start
};

}  // namespace compose
