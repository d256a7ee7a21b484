// The /dev/video node of an emulated UVC camera as the kernel's uvcvideo driver and the V4L2 core answer a
// program: capabilities, formats and frame sizes, the buffer queue (memory-mapped, user-pointer or read()),
// the standard controls under the V4L2 ids uvcvideo maps them to (auto exposure as a menu, the white-balance
// component split into blue and red, no mapping for roll or the digital multiplier, set values held to the
// control's range and step), and extension-unit queries (UVCIOC_CTRL_QUERY, only to extension units, only
// with the length the camera reports). Arguments are in local memory; umockdev_uvc.h fetches a client's.
#pragma once
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

#include "testing/uvc_device.h"

namespace brivo::testing {

// What one delivered frame looks like when a fault is injected.
enum class UvcFrameFault {
  kTruncated,   // the camera ends the frame early: half the bytes, no end-of-image marker
  kOverrun,     // the camera sends more than the buffer holds: the driver flags the buffer as an error
  kLengthLie,   // the driver reports more used bytes than the buffer has
};

class UvcV4l2Node {
 public:
  struct Options {
    bool mmap = true;      // memory-mapped buffers (a real node); umockdev cannot serve them
    bool userptr = true;   // user-pointer buffers
    bool read = false;     // read() I/O
    bool pacing = true;    // frames at the format's rate; off: as fast as they are asked for
  };
  UvcV4l2Node(std::shared_ptr<UvcDevice> device, Options options);
  ~UvcV4l2Node();

  UvcDevice& Device() { return *device_; }
  // Opens and closes a file on the node; ioctls name their file. A closed owner's buffers go.
  int Open();
  void Close(int file);
  // The ioctl as the kernel answers it: 0 (or a positive count) on success, a negative errno otherwise.
  // userMemory turns a user pointer queued as a buffer into writable local memory for that many bytes.
  using UserMemory = std::function<uint8_t*(unsigned long address, size_t length)>;
  int Ioctl(int file, unsigned long request, void* arg, const UserMemory& userMemory = {});
  // read(): the next frame, at most length bytes; a negative errno on failure.
  long Read(int file, uint8_t* out, size_t length);
  // The memory-mapped buffer at that offset (as QUERYBUF gave it), or null.
  uint8_t* Map(size_t offset, size_t length);
  // Unplugging wakes every waiting call with ENODEV; later calls fail the same way.
  void Unplug();
  bool Unplugged() const;
  // The next delivered frames carry this fault.
  void InjectFault(UvcFrameFault fault, unsigned frames = 1);
  // Frames handed to the program so far.
  uint64_t Delivered() const;
  // Files that are open now.
  int OpenFiles() const;

 private:
  struct Buffer {
    std::vector<uint8_t> mapped;  // memory-mapped storage
    unsigned long userptr = 0;
    size_t length = 0;
    bool queued = false, done = false;
    uint32_t bytesused = 0, flags = 0, sequence = 0;
    timeval stamp{};
  };
  struct Mapping {
    uint32_t cid;
    uint8_t unit, selector;
    uint8_t offset, bits;  // part of the control's value this id carries
    uint32_t type;
    const char* name;
  };

  int QueryCap(v4l2_capability* c) const;
  int EnumFmt(v4l2_fmtdesc* f) const;
  int EnumSizes(v4l2_frmsizeenum* s) const;
  int EnumIntervals(v4l2_frmivalenum* s) const;
  int Format(unsigned long request, v4l2_format* f);
  int StreamParameters(unsigned long request, v4l2_streamparm* p);
  int RequestBuffers(int file, v4l2_requestbuffers* r);
  int QueryBuffer(v4l2_buffer* b) const;
  int Queue(int file, v4l2_buffer* b);
  int Dequeue(int file, v4l2_buffer* b, const UserMemory& userMemory, std::unique_lock<std::mutex>& hold);
  int Stream(int file, bool on);
  int QueryControl(v4l2_queryctrl* q);
  int QueryMenu(v4l2_querymenu* m);
  int GetControl(uint32_t id, int32_t* value);
  int SetControl(uint32_t id, int32_t value);
  int ExtControls(unsigned long request, v4l2_ext_controls* c);
  int ExtensionUnit(::uvc_xu_control_query* q);
  const Mapping* Find(uint32_t id) const;
  // The range of a mapped control in V4L2 terms.
  bool Range(const Mapping& m, int32_t* min, int32_t* max, int32_t* step, int32_t* def);
  int64_t DeviceGet(uint8_t request, uint8_t unit, uint8_t selector, bool* ok);
  // Waits for the next frame's time; false when the wait ended for another reason (stream off, unplug).
  bool WaitFrame(std::unique_lock<std::mutex>& hold, uint64_t* sequence);
  // Fills dst (capacity bytes) with a frame, faults applied; returns the used length and sets the flags.
  uint32_t FillFrame(const std::vector<uint8_t>* frame, uint8_t* dst, size_t capacity, uint32_t* flags);
  uint32_t SizeImage() const;

  std::shared_ptr<UvcDevice> device_;
  Options options_;
  mutable std::mutex lock_;  // guards everything below; ioctls of several files come from several threads
  std::condition_variable wake_;
  int nextFile_ = 1;
  std::map<int, bool> files_;
  bool unplugged_ = false;
  UvcFrameFormat format_;
  int owner_ = 0;  // the file that owns the buffer queue
  uint32_t memory_ = 0;
  std::vector<Buffer> buffers_;
  bool streaming_ = false;
  bool readStreaming_ = false;
  std::chrono::steady_clock::time_point start_;
  uint64_t lastSequence_ = 0;
  bool anyDelivered_ = false;
  uint64_t delivered_ = 0;
  std::vector<UvcFrameFault> faults_;
  std::vector<Mapping> mappings_;
};

}  // namespace brivo::testing
