/*
 * Passes frames from a capture callback to one worker that composes them. OnFrame copies a
 * matching frame into the model under mutex_ and sets wake_; Work then composes under the same
 * lock, counts the result and sends notices. The channel choice is made under the lock and
 * published through the atomic liveColour_.
 */
#include "compose/live_composite.h"

#include <cstring>

namespace compose {

void LiveComposite::Start(std::function<void(Notice)> notify) {
  Stop();
  notify_ = std::move(notify);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SelectLocked();
  }
  wake_.Reset();
  results_ = 0;
  // Callbacks are let in only after the reset of wake_, which could otherwise wipe out the signal
  // of a frame just copied.
  stop_.Reset();
  worker_ = std::make_unique<WorkerGroup>();
  // Work blocks on wake_, so a stop has to set it; the loop then finds stop_ cancelled and
  // returns.
  worker_->WakeOnStop([this] { wake_.Set(); });
  worker_->Start([this] { Work(); });
}

void LiveComposite::Stop() {
  stop_.Cancel();
  if (worker_) worker_->Stop();
  std::unique_lock<std::mutex> lock(flightMutex_);
  landed_.wait(lock, [this] { return inFlight_.load() == 0; });
}

void LiveComposite::OnFrame(uint8_t* pixels, int width, int height, int bitsPerChannel) {
  inFlight_.fetch_add(1);
  struct Landing {
    LiveComposite& self;
    ~Landing() {
      // Counting down under the mutex keeps the last landing from slipping between the waiter's
      // test and its sleep.
      std::lock_guard<std::mutex> lock(self.flightMutex_);
      if (self.inFlight_.fetch_sub(1) == 1) self.landed_.notify_all();
    }
  } landing{*this};
  if (stop_.Cancelled() || !pixels) return;
  const int64_t colour = liveColour_.load();
  if (colour < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bitsPerChannel != 8 || width != model_.width || height != model_.height || !model_.liveFrame) return;
    std::memcpy(model_.liveFrame.bits(), pixels, static_cast<size_t>(model_.liveFrame.stride()) * height);
  }
  wake_.Set();
  // The composite gets the frame as taken; the video shows it in the channel's colour.
  TintImage(pixels, width, height, 8, static_cast<uint32_t>(colour));
}

int LiveComposite::SelectLocked() {
  for (size_t i = 0; i < model_.channels.size(); ++i)
    if (model_.channels[i].pending) {
      liveColour_ = model_.channels[i].colour;
      return static_cast<int>(i);
    }
  liveColour_ = -1;
  return -1;
}

int LiveComposite::SelectNextLiveSlot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return SelectLocked();
}

void LiveComposite::RequestCompose() { wake_.Set(); }

void LiveComposite::Work() {
  for (;;) {
    wake_.Wait();
    if (stop_.Cancelled()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    model_.Compose();
    if (model_.bestFitPending) {
      const Bcg fit = ComputeBestFit(model_.composite.get());
      model_.brightness = fit.brightness;
      model_.contrast = fit.contrast;
      model_.gamma = fit.gamma;
      model_.bestFitPending = false;
      // The fit was measured on the composite above, so a second pass applies the new values.
      model_.Compose();
      if (notify_) notify_(kRefresh);
    }
    results_.fetch_add(1);
    if (notify_) notify_(kComposed);
  }
}

}  // namespace compose
