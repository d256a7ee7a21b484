// The video writer's exports.
#include <mutex>
#include <new>

#include "brinet/strelnet.h"
#include "guard.h"
#include "video_writer.h"

// Wraps one brinet::VideoWriter in a C handle whose writes and close take the same lock, so frames
// enter the file one at a time. Opening makes the writer before the handle; should the handle's
// allocation fail, the unique_ptr drops the writer again. Closing deletes the handle whatever its
// result, so no call may use it afterwards.
struct StrelnetVideo {
  std::mutex lock;  // guards writer: a frame is never written to a closed file
  std::unique_ptr<brinet::VideoWriter> writer;
};

extern "C" {

HStrelnetVideo Strelnet_OpenVideo(int width, int height, int frameRate, int bitRate, int quality, const char* pathUtf8,
                                  int flags) {
  return brinet::Guard(__func__, nullptr, [&]() -> HStrelnetVideo {
    (void)flags;
    if (!pathUtf8) return nullptr;
    brinet::VideoOptions o;
    o.width = width;
    o.height = height;
    o.frameRate = frameRate;
    o.bitRate = bitRate;
    o.quality = quality;
    auto writer = brinet::OpenVideoWriter(pathUtf8, o);
    if (!writer) return nullptr;
    auto* v = new (std::nothrow) StrelnetVideo;
    if (!v) return nullptr;
    v->writer = std::move(writer);
    return v;
  });
}

int Strelnet_WriteVideo(HStrelnetVideo v, const void* rgb24, unsigned milliseconds) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    if (!v || !rgb24) return STRELNET_E_POINTER;
    std::lock_guard<std::mutex> hold(v->lock);
    if (!v->writer) return STRELNET_E_UNEXPECTED;
    return v->writer->Write(static_cast<const uint8_t*>(rgb24), milliseconds) ? STRELNET_OK : STRELNET_E_WRITE;
  });
}

int Strelnet_CloseVideo(HStrelnetVideo v) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    if (!v) return STRELNET_E_POINTER;
    bool ok = false;
    {
      // The inner scope ends this hold before the delete below: the mutex lives inside the handle,
      // and destroying a locked mutex is undefined.
      std::lock_guard<std::mutex> hold(v->lock);
      if (v->writer) ok = v->writer->Close();
      v->writer.reset();
    }
    delete v;
    return ok ? STRELNET_OK : STRELNET_E_WRITE;
  });
}

}  // extern "C"
