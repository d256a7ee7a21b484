// The video capture of one UVC camera on Linux: the formats and frame sizes the node lists, Motion-JPEG
// preferred (YUYV where a camera offers none), and streaming on one serial worker thread, "grabQuene", which
// hands each frame to the installed callback. Buffers are memory-mapped where the node allows it, else
// user pointers, else the node is read(). The node is opened twice: one file streams, the other carries the
// control requests, so a wait for a frame never holds a control request up.
//
// A frame is handed on only when it is whole: its used length within the buffer and within the size the
// format gives, no error flag, and for YUYV exactly the format's bytes (a short frame is dropped); a Motion-JPEG
// frame must decode to the format's size without a warning. Dropped frames are counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uvc_platform.h"
#include "v4l2_device.h"
#include "v4l2_frames.h"
#include "v4l2_transport.h"

class HVSCMOSV4L2 : public UvcCapture {
 public:
  enum class Io { kNone, kMmap, kUserPtr, kRead };

  // The capture of the camera of this id on the node at path; null when the node cannot be opened or is no
  // capture node. descriptors are the camera's USB descriptors (for its control requests).
  static std::unique_ptr<HVSCMOSV4L2> open(const std::string& id, const std::string& path,
                                           std::vector<uint8_t> descriptors, const V4l2Opener& opener);
  ~HVSCMOSV4L2() override;

  void installCallBack(FrameCallback callback, void* ctx) override;
  // Called on the worker when the stream ends by itself (unplugged, broken); installed while stopped.
  void installEndCallBack(std::function<void()> ended) { streamEnded = std::move(ended); }
  std::vector<UvcSize> getReso() const override;
  UvcSize getRes() const override;
  void setPreviewRes(int index) override;
  void startPreview() override;
  void stopPreview() override;
  void stopCamera() override;
  bool isCameraRunning() const override { return running.load(); }
  UvcTransport& cameraControl() override { return *controls; }
  uint64_t droppedFrames() const override { return dropped.load(); }

  Io ioMethod() const { return io; }
  uint64_t deliveredFrames() const { return delivered.load(); }
  // The pixel format (V4L2 fourcc) and size in force.
  uint32_t pixelFormat() const { return active.fourcc; }

 private:
  struct Entry {
    uint32_t fourcc = 0;
    int width = 0, height = 0;
  };
  struct Buffer {
    uint8_t* data = nullptr;
    size_t length = 0;
    bool mapped = false;
  };
  HVSCMOSV4L2(std::unique_ptr<V4l2Device> stream, std::unique_ptr<UvcTransport> controls);
  void listFormats(const std::string& id);
  bool setUpBuffers(uint32_t caps);
  void releaseBuffers();
  void serve();  // the worker's loop
  void handle(const uint8_t* data, size_t used, size_t capacity, uint32_t flags);

  std::unique_ptr<V4l2Device> stream;
  std::unique_ptr<UvcTransport> controls;
  uint32_t capabilities = 0;
  std::vector<Entry> entries;  // the node's formats and sizes in its order
  Entry active;
  // Set by the start on the UI thread before the worker runs, read by the worker only.
  int width = 0, height = 0;
  size_t sizeImage = 0, bytesPerLine = 0;
  Io io = Io::kNone;
  std::vector<Buffer> buffers;
  std::vector<uint8_t> readBuffer;
  std::thread worker;
  std::atomic<bool> stopping{false}, running{false};
  std::atomic<uint64_t> dropped{0}, delivered{0};
  std::mutex callbackLock;  // guards callback and context, and is held by the worker through each call
  FrameCallback callback = nullptr;
  void* context = nullptr;
  std::function<void()> streamEnded;
  // The worker's own: the decoded frame, reused until the size changes.
  MjpegDecoder decoder;
  std::vector<uint8_t> pixels;
};
