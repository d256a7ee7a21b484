/*
 * Runs one stitching at a time in the image library. Frames go through the feed into the library's
 * sink, and its callbacks come back as a posted status record, a posted error or a noted event
 * with a repaint. The feed's running state gates both callbacks, so Start raises it before the
 * library starts and Stop drops it before the library stops.
 */
#include "compose/live_stitch_view_session.h"

#include <cstdlib>
#include <new>

#include "picproc/picproc.h"
#include "shell/libraries.h"

namespace compose {

bool StitchLiveSession::Start(int flag, int width, int height, Post post, Repaint repaint) {
  void* left = Stop(false, false);
  std::free(left);
  // Replaced only after the old run has ended, since the library's callbacks call through them.
  post_ = std::move(post);
  repaint_ = std::move(repaint);
  event_ = 0;
  handle_ = picproc_stitch_new(flag, width, height, &StitchLiveSession::Ready, &StitchLiveSession::Event, this);
  if (!handle_) return false;
  feed_.Start();
  if (picproc_stitch_start(handle_) < 0) {
    Stop(false, false);
    return false;
  }
  return true;
}

void StitchLiveSession::OnFrame(const void* pixels, int width, int height, int bitsPerChannel) {
  const IpexFrameSink sink = IpexSink(IPEX_SINK_STITCH);
  if (!sink) return;
  feed_.Feed([&] { sink(handle_, pixels, width, height, bitsPerChannel, 0); });
}

bool StitchLiveSession::Read(void* pixels, int width, int height, int x, int y, int regionWidth,
                             int regionHeight) {
  return handle_ && picproc_stitch_readdata(handle_, pixels, width, height, x, y, regionWidth, regionHeight) >= 0;
}

void* StitchLiveSession::Stop(bool keep, bool autoCrop) {
  // Read before feed_.Stop() clears it: the library is stopped, and a mosaic asked for, only if
  // the feed was running.
  const bool was = feed_.running();
  feed_.Stop();
  if (!handle_) return nullptr;
  void* result = was ? picproc_stitch_stop(handle_, keep ? 1 : 0, autoCrop ? 1 : 0) : nullptr;
  // A frame may still be inside the sink with this handle, so the delete has to wait for it.
  feed_.WaitIdle();
  picproc_stitch_delete(handle_);
  handle_ = nullptr;
  return result;
}

void StitchLiveSession::Ready(void* context, const void*, int, int canvasWidth, int canvasHeight, int, int,
                              int spare, int frameX, int frameY, int state, float similarity,
                              uint8_t contentChanged, uint8_t canvasResized) {
  auto* self = static_cast<StitchLiveSession*>(context);
  if (!self->feed_.running()) return;
  // A failed allocation becomes an error message instead of an exception thrown through the
  // library's callback.
  std::unique_ptr<StitchStatus> s(new (std::nothrow) StitchStatus);
  if (!s) {
    self->post_(kLiveStitchError, IPEX_LIVE_NO_MEMORY, nullptr);
    return;
  }
  *s = {canvasWidth, canvasHeight, spare, frameX, frameY, state, similarity * 100, contentChanged, canvasResized};
  self->post_(kLiveViewReady, 0, std::move(s));
}

void StitchLiveSession::Event(void* context, int code) {
  auto* self = static_cast<StitchLiveSession*>(context);
  if (!self->feed_.running()) return;
  if (StitchEventStops(code)) {
    self->post_(kLiveStitchError, code, nullptr);
    return;
  }
  self->event_ = code;
  if (self->repaint_) self->repaint_();
}

}  // namespace compose
