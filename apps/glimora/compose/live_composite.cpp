#include "compose/live_composite.h"

#include <cstring>

namespace compose {

void LiveComposite::Start(std::function<void(Notice)> notify) {
  Stop();
  notify_ = std::move(notify);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newWork_ = false;
    SelectLocked();
  }
  results_ = 0;
  running_ = true;
  worker_ = std::thread([this] { Work(); });
}

void LiveComposite::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wake_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  std::unique_lock<std::mutex> lock(flightMutex_);
  landed_.wait(lock, [this] { return inFlight_.load() == 0; });
}

void LiveComposite::OnFrame(uint8_t* pixels, int width, int height, int bitsPerChannel) {
  inFlight_.fetch_add(1);
  struct Landing {
    LiveComposite& self;
    ~Landing() {
      std::lock_guard<std::mutex> lock(self.flightMutex_);
      if (self.inFlight_.fetch_sub(1) == 1) self.landed_.notify_all();
    }
  } landing{*this};
  if (!running_.load() || !pixels) return;
  const int64_t colour = liveColour_.load();
  if (colour < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bitsPerChannel != 8 || width != model_.width || height != model_.height || !model_.liveFrame) return;
    std::memcpy(model_.liveFrame.bits(), pixels, static_cast<size_t>(model_.liveFrame.stride()) * height);
    newWork_ = true;
    wake_.notify_one();
  }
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

void LiveComposite::RequestCompose() {
  std::lock_guard<std::mutex> lock(mutex_);
  newWork_ = true;
  wake_.notify_one();
}

void LiveComposite::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_.load()) {
    wake_.wait(lock, [this] { return newWork_ || !running_.load(); });
    if (!newWork_) continue;
    newWork_ = false;
    model_.Compose();
    if (model_.bestFitPending) {
      const Bcg fit = ComputeBestFit(model_.composite.get());
      model_.brightness = fit.brightness;
      model_.contrast = fit.contrast;
      model_.gamma = fit.gamma;
      model_.bestFitPending = false;
      model_.Compose();
      if (notify_) notify_(kRefresh);
    }
    results_.fetch_add(1);
    if (notify_) notify_(kComposed);
  }
}

}  // namespace compose
