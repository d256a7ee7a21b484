/*
 * Runs one focus-stacking session on the library: Start makes the handle and opens the feed that
 * OnFrame passes frames through, Ready and Event turn the library's callbacks into posts, and Stop
 * closes the feed before it tears the handle down.
 */
#include "compose/live_edf_view_session.h"

#include <chrono>
#include <thread>

#include "picproc/picproc.h"
#include "shell/libraries.h"

namespace compose {

void LiveViewFeed::WaitIdle() const {
  while (pending_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

bool EdfLiveSession::Start(int method, Post post) {
  Stop();
  post_ = std::move(post);
  handle_ = picproc_edf_new(method, &EdfLiveSession::Ready, &EdfLiveSession::Event, this);
  if (!handle_) return false;
  // Opened before the library starts, so a notice raised during the start is posted and a failed
  // start still goes through the full Stop.
  feed_.Start();
  if (picproc_edf_start(handle_) < 0) {
    Stop();
    return false;
  }
  return true;
}

void EdfLiveSession::OnFrame(const void* pixels, int width, int height, int bitsPerChannel) {
  const IpexFrameSink sink = IpexSink(IPEX_SINK_EDF);
  if (!sink) return;
  feed_.Feed([&] { sink(handle_, pixels, width, height, bitsPerChannel, 0); });
}

bool EdfLiveSession::Read(void* pixels, int stride) {
  return handle_ && picproc_edf_readdata(handle_, pixels, stride) >= 0;
}

void EdfLiveSession::Stop() {
  const bool was = feed_.running();
  feed_.Stop();
  if (!handle_) return;
  if (was) picproc_edf_stop(handle_);
  // Must precede the delete: a frame already counted may still be using handle_.
  feed_.WaitIdle();
  picproc_edf_delete(handle_);
  handle_ = nullptr;
}

void EdfLiveSession::Ready(void* context, int, const void*, int, int, int, int) {
  auto* self = static_cast<EdfLiveSession*>(context);
  if (self->feed_.running()) self->post_(kLiveViewReady, 0);
}

void EdfLiveSession::Event(void* context, int code) {
  auto* self = static_cast<EdfLiveSession*>(context);
  if (self->feed_.running()) self->post_(kLiveEdfError, code);
}

}  // namespace compose
