// What a handle of the library stands for: a source of frames (network camera
// or video file) with its delivery (pull or push), the parameters done here on
// the frames (monochrome, flips, negative, dark field) and still captures.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brinet/strelnet.h"
#include "frame.h"

namespace brinet {

class Source : public std::enable_shared_from_this<Source> {
 public:
  explicit Source(const StrelnetDevice& device);
  virtual ~Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const StrelnetDevice& device() const { return device_; }
  // Size of every frame this handle delivers (fixed while it is open: the
  // pull buffer is sized by it).
  int width() const { return width_; }
  int height() const { return height_; }

  int StartPull(void* ctx);
  int StartPush(StrelnetFrameCallback frame, StrelnetPushEventCallback event, void* ctx);
  int Stop();
  int Pull(void* buffer, int bits, int* width, int* height);
  int GetPara(int code, int* value);
  int PutPara(int code, int value);
  int GetChrome(int* mono);
  int Capture(StrelnetStillCallback callback, void* ctx);
  int Dfc(int action, void* pixels, const StrelnetBitmapHeader* header);

  // Called once the handle is made (the source is then owned by a shared
  // pointer) and once before it goes (after Stop).
  virtual void Opened() {}
  virtual void Closing() {}

  // What the kinds of source add.
  virtual int Step() { return STRELNET_E_NOTIMPL; }
  virtual int GetPos(unsigned*) { return STRELNET_E_NOTIMPL; }
  virtual int PutPos(unsigned) { return STRELNET_E_NOTIMPL; }
  virtual int GetDuration(unsigned*) { return STRELNET_E_NOTIMPL; }
  virtual int Record(const char*) { return STRELNET_E_NOTIMPL; }
  virtual int GetCodecs(uint32_t*, int) { return 0; }

 protected:
  // Starts and ends the producing thread.
  virtual int Begin() = 0;
  virtual void End() = 0;
  // Parameters the source itself answers (a camera server); the default is
  // the answer for a parameter the camera lacks.
  virtual int GetSourcePara(int code, int* value);
  virtual int PutSourcePara(int code, int value);

  // From the producing thread: one frame of width() x height().
  void Deliver(Frame& frame);
  // Push delivery's end of the video.
  void DeliverEnd();
  void Emit(unsigned event, unsigned value, int32_t detail = 0);
  bool pushing() const { return mode_ == kPush; }

  StrelnetDevice device_{};
  int width_ = 0;
  int height_ = 0;

 private:
  enum Mode { kIdle, kPull, kPush };
  void Process(Frame& frame);
  void ToBitmap(const Frame& frame, StrelnetBitmapHeader* header);

  std::mutex modeLock_;  // guards mode changes (start, stop)
  std::atomic<Mode> mode_{kIdle};
  void* ctx_ = nullptr;
  StrelnetFrameCallback pushFrame_ = nullptr;
  StrelnetPushEventCallback pushEvent_ = nullptr;

  std::atomic<int> mono_{0}, vflip_{0}, hflip_{0}, negative_{0};

  std::mutex frameLock_;  // guards latest_, the stills, the dark frame
  Frame latest_;
  bool haveLatest_ = false;
  struct Still {
    StrelnetStillCallback callback;
    void* ctx;
  };
  std::vector<Still> stills_;
  std::vector<uint32_t> darkSum_;
  int darkFrames_ = 0, darkWanted_ = 0;
  std::vector<uint8_t> dark_;  // top-down, empty until learnt
  bool darkOn_ = false;

  std::vector<uint8_t> dib_;  // bottom-up copy for push and stills (producing thread)
};

}  // namespace brinet
