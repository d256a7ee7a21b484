/*
 * Grabs the frames of one armed source on its frame thread and posts them to a window, holding a
 * single mutex from the armed check through the post so that source and target stay the same
 * throughout.
 */
#include "capture/trigger_saving.h"

#include "capture/capture_ids.h"
#include "capture/grab_image.h"

void TriggerSaver::Arm(HCAPDECK capture, HWND target, int format, int dpi) {
  std::lock_guard<std::mutex> l(lock_);
  capture_ = capture;
  target_ = target;
  format_ = format;
  dpi_ = dpi;
}

void TriggerSaver::Disarm(HCAPDECK capture) {
  std::lock_guard<std::mutex> l(lock_);
  // After Arm(A) and Arm(B), a late Disarm(A) finds B here and leaves it armed.
  if (capture_ != capture) return;
  capture_ = nullptr;
  target_ = nullptr;
}

bool TriggerSaver::Armed() const {
  std::lock_guard<std::mutex> l(lock_);
  return capture_ != nullptr;
}

void TriggerSaver::OnFrame(int width, int height, const std::function<bool()>& canQueueMore) {
  std::lock_guard<std::mutex> l(lock_);
  // An empty canQueueMore counts as room. Without room the frame is dropped before the grab takes
  // memory.
  if (!capture_ || width <= 0 || height <= 0 || (canQueueMore && !canQueueMore())) return;
  // The whole frame as delivered, in the capture format in force.
  LiveVideoState size;
  size.width = width;
  size.height = height;
  GrabRequest q;
  q.live = &size;
  q.format = format_;
  q.crop = false;
  q.dpi = dpi_;
  TriggeredImage image;
  image.format = format_;
  image.image = GrabFrameImage(capture_, q, &image.info);
  // Posted, not sent: lock_ is still held, and a send would wait for a thread that may itself be
  // waiting in Disarm.
  if (image.image) ::PostMessage(target_, capture_ids::kMsgTriggeredImage, 0, 0, MakePayload(std::move(image)));
}
