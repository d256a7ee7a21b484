// Triggered images saved to disk. While a live camera triggers and its images are to be saved (the trigger
// sheet's "Save to disk", or a RAW capture format), its live frame arms the saver with the camera's source and
// the window that names and queues the images. Every frame that source delivers then reaches the capture
// library's frame callback on the source's frame thread, which grabs it whole and posts it (message
// kMsgTriggeredImage, the image as payload) to that window; so no frame is lost when the user-interface thread
// falls behind, only when memory for more queued saves is short.
#pragma once

#include <functional>
#include <mutex>

#include "capdeck/capdeck.h"
#include "image/capture_info.h"
#include "image/dib.h"
#include "platform/message.h"

struct TriggeredImage {
  PackedDib image;
  CaptureInfo info;
  int format = 0;  // the capture format it was grabbed in
};

class TriggerSaver {
 public:
  // User-interface thread. Arm again with another source replaces the first; Disarm forgets the source (only
  // when it is the armed one) and returns once a grab of it in flight has ended.
  void Arm(HCAPDECK capture, HWND target, int format, int dpi);
  void Disarm(HCAPDECK capture);
  bool Armed() const;
  // The frame callback (the source's frame thread): a frame of that size and depth was delivered.
  // canQueueMore: whether the save queue has room.
  void OnFrame(int width, int height, const std::function<bool()>& canQueueMore);

 private:
  mutable std::mutex lock_;  // guards capture_, target_, format_, dpi_, and is held through a grab
  HCAPDECK capture_ = nullptr;
  HWND target_ = nullptr;
  int format_ = 0, dpi_ = 0;
};
