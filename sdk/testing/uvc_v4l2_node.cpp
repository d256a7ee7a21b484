/*
 * Emulates a UVC capture node inside the process: Ioctl checks the node and the file, then passes
 * each V4L2 request to one private handler, and Read serves frames without a buffer queue.
 * Formats, control values and frame contents come from the UvcDevice, while this code keeps the
 * negotiated format, the buffer queue with its owning file, and the frame timing. A streaming
 * program requests buffers, queues them, turns the stream on and then dequeues; Dequeue and Read
 * share WaitFrame for timing and FillFrame for the copy and injected faults. One mutex covers the
 * node's state and is released only while WaitFrame sleeps, so state has to be checked again after
 * that wait.
 */
#include "testing/uvc_v4l2_node.h"

#include <errno.h>
#include <linux/uvcvideo.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "testing/alloc_scope.h"

namespace brivo::testing {

namespace {

constexpr uint32_t kMenu = V4L2_CTRL_TYPE_MENU, kBool = V4L2_CTRL_TYPE_BOOLEAN, kInt = V4L2_CTRL_TYPE_INTEGER;
// Auto-exposure menu entries and the UVC mode bit each stands for.
constexpr uint8_t kAeModeBits[4] = {2, 1, 4, 8};

// Everything that is not Motion-JPEG is announced as YUYV, so a further UvcPixelFormat value needs
// its own case here.
uint32_t FourCc(UvcPixelFormat f) { return f == UvcPixelFormat::kMjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV; }

// Clears the whole field and copies at most size - 1 characters, so the text always ends in a zero
// byte: a 32-byte field holds 31 characters and the rest is cut. The size must be at least 1.
void Fill(uint8_t* dst, const char* text, size_t size) {
  std::memset(dst, 0, size);
  std::strncpy(reinterpret_cast<char*>(dst), text, size - 1);
}

}  // namespace

// Keeps only the mappings the device backs and picks the starting format. Red and blue balance
// share one 32-bit control, told apart by offset: the value 0x01F40190 carries red 500 in the
// upper 16 bits and blue 400 in the lower.
UvcV4l2Node::UvcV4l2Node(std::shared_ptr<UvcDevice> device, Options options)
    : device_(std::move(device)), options_(options) {
  // uvcvideo's mappings of the standard controls the camera has; roll and the digital multiplier have none.
  const Mapping all[] = {
      {V4L2_CID_BRIGHTNESS, kUvcProcessingId, kPuBrightness, 0, 16, kInt, "Brightness"},
      {V4L2_CID_CONTRAST, kUvcProcessingId, kPuContrast, 0, 16, kInt, "Contrast"},
      {V4L2_CID_SATURATION, kUvcProcessingId, kPuSaturation, 0, 16, kInt, "Saturation"},
      {V4L2_CID_HUE, kUvcProcessingId, kPuHue, 0, 16, kInt, "Hue"},
      {V4L2_CID_AUTO_WHITE_BALANCE, kUvcProcessingId, kPuWbTemperatureAuto, 0, 1, kBool,
       "White Balance, Automatic"},
      {V4L2_CID_RED_BALANCE, kUvcProcessingId, kPuWbComponent, 16, 16, kInt, "Red Balance"},
      {V4L2_CID_BLUE_BALANCE, kUvcProcessingId, kPuWbComponent, 0, 16, kInt, "Blue Balance"},
      {V4L2_CID_GAMMA, kUvcProcessingId, kPuGamma, 0, 16, kInt, "Gamma"},
      {V4L2_CID_GAIN, kUvcProcessingId, kPuGain, 0, 16, kInt, "Gain"},
      {V4L2_CID_POWER_LINE_FREQUENCY, kUvcProcessingId, kPuPowerLine, 0, 2, kMenu, "Power Line Frequency"},
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE, kUvcProcessingId, kPuWbTemperature, 0, 16, kInt,
       "White Balance Temperature"},
      {V4L2_CID_SHARPNESS, kUvcProcessingId, kPuSharpness, 0, 16, kInt, "Sharpness"},
      {V4L2_CID_BACKLIGHT_COMPENSATION, kUvcProcessingId, kPuBacklight, 0, 16, kInt, "Backlight Compensation"},
      {V4L2_CID_EXPOSURE_AUTO, kUvcTerminalId, kCtAeMode, 0, 4, kMenu, "Auto Exposure"},
      {V4L2_CID_EXPOSURE_ABSOLUTE, kUvcTerminalId, kCtExposureAbsolute, 0, 32, kInt, "Exposure Time, Absolute"},
      {V4L2_CID_EXPOSURE_AUTO_PRIORITY, kUvcTerminalId, kCtAePriority, 0, 1, kBool, "Exposure, Dynamic Framerate"},
      {V4L2_CID_FOCUS_ABSOLUTE, kUvcTerminalId, kCtFocusAbsolute, 0, 16, kInt, "Focus, Absolute"},
      {V4L2_CID_ZOOM_ABSOLUTE, kUvcTerminalId, kCtZoomAbsolute, 0, 16, kInt, "Zoom, Absolute"},
  };
  // A control length of 0 means the device lacks the control, so its V4L2 id is not offered at
  // all.
  for (const Mapping& m : all)
    if (device_->ControlLength(m.unit, m.selector)) mappings_.push_back(m);
  // QueryControl's walk to the next control takes the first larger id it meets, which is right
  // only while this list is sorted by id.
  std::sort(mappings_.begin(), mappings_.end(), [](const Mapping& a, const Mapping& b) { return a.cid < b.cid; });
  // The first Motion-JPEG entry is the default format, ahead of any YUYV entry listed before it.
  for (const UvcFrameFormat& f : device_->Formats())
    if (f.format == UvcPixelFormat::kMjpeg) {
      format_ = f;
      break;
    }
  // Width 0 still means no Motion-JPEG entry was found; the first listed format is then used. With
  // an empty list the format stays unset.
  if (format_.width == 0 && !device_->Formats().empty()) format_ = device_->Formats()[0];
}

UvcV4l2Node::~UvcV4l2Node() = default;

// File numbers count up from 1 and are not reused, so 0 in owner_ can mean that nobody owns the
// queue.
int UvcV4l2Node::Open() {
  std::lock_guard<std::mutex> l(lock_);
  if (unplugged_) return -ENODEV;
  const int f = nextFile_++;
  files_[f] = true;
  return f;
}

// Closing a file that does not own the queue leaves the stream alone. When the owner closes, its
// mapped memory is freed, so pointers from Map end here.
void UvcV4l2Node::Close(int file) {
  std::lock_guard<std::mutex> l(lock_);
  files_.erase(file);
  if (owner_ == file) {
    streaming_ = false;
    readStreaming_ = false;
    buffers_.clear();
    owner_ = 0;
    // A thread asleep in WaitFrame must notice that both streaming flags are now off; without the
    // wake it would sleep until its frame was due.
    wake_.notify_all();
  }
}

int UvcV4l2Node::OpenFiles() const {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<int>(files_.size());
}

// The flag is not cleared again: an unplugged node stays gone, and a new one has to be created to
// plug the camera back in.
void UvcV4l2Node::Unplug() {
  std::lock_guard<std::mutex> l(lock_);
  unplugged_ = true;
  wake_.notify_all();
}

bool UvcV4l2Node::Unplugged() const {
  std::lock_guard<std::mutex> l(lock_);
  return unplugged_;
}

// Appends one entry per frame, and FillFrame takes one from the front for each frame it fills. Two
// truncated frames followed by one overrun therefore hit the next three frames in that order.
void UvcV4l2Node::InjectFault(UvcFrameFault fault, unsigned frames) {
  std::lock_guard<std::mutex> l(lock_);
  faults_.insert(faults_.end(), frames, fault);
}

uint64_t UvcV4l2Node::Delivered() const {
  std::lock_guard<std::mutex> l(lock_);
  return delivered_;
}

// RequestBuffers sizes buffers with this and Queue demands at least this much of a user buffer. At
// 640x480 it gives 614400 bytes for YUYV and 307200 for Motion-JPEG.
uint32_t UvcV4l2Node::SizeImage() const {
  // uvcvideo takes the camera's largest frame; this camera states one byte a pixel for Motion-JPEG.
  return format_.format == UvcPixelFormat::kYuyv ? format_.width * format_.height * 2
                                                 : format_.width * format_.height;
}

// The checks run in a fixed order: an unplugged node answers ENODEV even for an unknown file, and
// a null argument is refused before any handler dereferences it. The handlers expect the lock to
// be held already and must not take it again, as the mutex is not recursive.
int UvcV4l2Node::Ioctl(int file, unsigned long request, void* arg, const UserMemory& userMemory) {
  UncountedScope camera;  // the camera's own work (a frame rendered per dequeue) on the caller's thread
  std::unique_lock<std::mutex> hold(lock_);
  if (unplugged_) return -ENODEV;
  if (!files_.count(file)) return -EBADF;
  if (!arg) return -EFAULT;
  switch (request) {
    case VIDIOC_QUERYCAP:
      return QueryCap(static_cast<v4l2_capability*>(arg));
    case VIDIOC_ENUM_FMT:
      return EnumFmt(static_cast<v4l2_fmtdesc*>(arg));
    case VIDIOC_ENUM_FRAMESIZES:
      return EnumSizes(static_cast<v4l2_frmsizeenum*>(arg));
    case VIDIOC_ENUM_FRAMEINTERVALS:
      return EnumIntervals(static_cast<v4l2_frmivalenum*>(arg));
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
      return Format(request, static_cast<v4l2_format*>(arg));
    case VIDIOC_REQBUFS:
      return RequestBuffers(file, static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF:
      return QueryBuffer(static_cast<v4l2_buffer*>(arg));
    case VIDIOC_QBUF:
      return Queue(file, static_cast<v4l2_buffer*>(arg));
    case VIDIOC_DQBUF:
      // Dequeue gets the lock object itself because it may have to release it while waiting for a
      // frame.
      return Dequeue(file, static_cast<v4l2_buffer*>(arg), userMemory, hold);
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
      return Stream(file, request == VIDIOC_STREAMON);
    case VIDIOC_QUERYCTRL:
      return QueryControl(static_cast<v4l2_queryctrl*>(arg));
    case VIDIOC_QUERYMENU:
      return QueryMenu(static_cast<v4l2_querymenu*>(arg));
    case VIDIOC_G_CTRL: {
      auto* c = static_cast<v4l2_control*>(arg);
      return GetControl(c->id, &c->value);
    }
    case VIDIOC_S_CTRL: {
      auto* c = static_cast<v4l2_control*>(arg);
      const int r = SetControl(c->id, c->value);
      // The value set may have been clamped or rounded, so the caller gets back what the camera
      // now holds. A failed read-back does not turn the successful set into an error.
      if (r == 0) GetControl(c->id, &c->value);
      return r;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
      return ExtControls(request, static_cast<v4l2_ext_controls*>(arg));
    case UVCIOC_CTRL_QUERY:
      return ExtensionUnit(static_cast<uvc_xu_control_query*>(arg));
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
      return StreamParameters(request, static_cast<v4l2_streamparm*>(arg));
    // One input, the camera terminal, as uvcvideo offers a chain without a selector unit.
    case VIDIOC_ENUMINPUT: {
      auto* in = static_cast<v4l2_input*>(arg);
      if (in->index != 0) return -EINVAL;
      // The index is saved because the memset wipes the caller's input along with the rest of the
      // structure.
      const uint32_t index = in->index;
      std::memset(in, 0, sizeof *in);
      in->index = index;
      in->type = V4L2_INPUT_TYPE_CAMERA;
      const std::string name = "Camera " + std::to_string(kUvcTerminalId);
      Fill(in->name, name.c_str(), sizeof in->name);
      return 0;
    }
    case VIDIOC_G_INPUT:
      *static_cast<int*>(arg) = 0;
      return 0;
    case VIDIOC_S_INPUT:
      return *static_cast<int*>(arg) == 0 ? 0 : -EINVAL;
    default:
      // ENOTTY is the usual answer for a request a driver does not know, which lets programs probe
      // for optional features.
      return -ENOTTY;
  }
}

// Get and set give the same answer, one frame every 1/fps seconds of the current format; the
// interval the caller asked for is not read.
int UvcV4l2Node::StreamParameters(unsigned long request, v4l2_streamparm* p) {
  if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
  // The frame's intervals are the camera's: a set interval comes back as the nearest it has (here its one rate),
  // and none can be set while the stream runs.
  if (request == VIDIOC_S_PARM && streaming_) return -EBUSY;
  // Only the parameter union is cleared, so the caller's type field survives.
  std::memset(&p->parm, 0, sizeof p->parm);
  p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
  p->parm.capture.timeperframe = {1, format_.fps};
  p->parm.capture.readbuffers = 2;
  return 0;
}

// The streaming and read flags follow the options, so a test can present a node that offers only
// one way of getting frames.
int UvcV4l2Node::QueryCap(v4l2_capability* c) const {
  std::memset(c, 0, sizeof *c);
  Fill(c->driver, "uvcvideo", sizeof c->driver);
  Fill(c->card, device_->ProductName().c_str(), sizeof c->card);
  Fill(c->bus_info, "usb-0000:00:14.0-1", sizeof c->bus_info);
  // The version is packed with the major number from bit 16 and the minor from bit 8, so 0x060100
  // reads as 6.1.0.
  c->version = (6u << 16) | (1u << 8);
  c->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_EXT_PIX_FORMAT;
  if (options_.mmap || options_.userptr) c->device_caps |= V4L2_CAP_STREAMING;
  if (options_.read) c->device_caps |= V4L2_CAP_READWRITE;
  // V4L2_CAP_DEVICE_CAPS tells the program that device_caps is filled in; without it a program may
  // ignore that field.
  c->capabilities = c->device_caps | V4L2_CAP_DEVICE_CAPS;
  return 0;
}

// The index counts distinct pixel formats, not list entries. With two Motion-JPEG sizes followed
// by one YUYV size, index 0 is Motion-JPEG, index 1 is YUYV, and index 2 ends the enumeration with
// EINVAL.
int UvcV4l2Node::EnumFmt(v4l2_fmtdesc* f) const {
  if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
  std::vector<UvcPixelFormat> kinds;
  for (const UvcFrameFormat& ff : device_->Formats())
    if (std::find(kinds.begin(), kinds.end(), ff.format) == kinds.end()) kinds.push_back(ff.format);
  if (f->index >= kinds.size()) return -EINVAL;
  const UvcPixelFormat k = kinds[f->index];
  f->pixelformat = FourCc(k);
  f->flags = k == UvcPixelFormat::kMjpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
  Fill(f->description, k == UvcPixelFormat::kMjpeg ? "Motion-JPEG" : "YUYV 4:2:2", sizeof f->description);
  return 0;
}

int UvcV4l2Node::EnumSizes(v4l2_frmsizeenum* s) const {
  uint32_t i = 0;
  for (const UvcFrameFormat& f : device_->Formats()) {
    if (FourCc(f.format) != s->pixel_format) continue;
    // The counter moves only on entries of the requested format, so the index counts sizes within
    // that format. Running out of entries gives EINVAL, which is how a program learns that the
    // list has ended.
    if (i++ == s->index) {
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {f.width, f.height};
      return 0;
    }
  }
  return -EINVAL;
}

// Each size has a single rate, so only index 0 can succeed, and the width and height must match a
// listed frame exactly.
int UvcV4l2Node::EnumIntervals(v4l2_frmivalenum* s) const {
  if (s->index != 0) return -EINVAL;
  for (const UvcFrameFormat& f : device_->Formats())
    if (FourCc(f.format) == s->pixel_format && f.width == s->width && f.height == s->height) {
      s->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      // An interval is a fraction of a second, so 30 frames a second is written as 1/30.
      s->discrete = {1, f.fps};
      return 0;
    }
  return -EINVAL;
}

// Get reports the current format, try reports what a set would choose, and only set stores it. The
// chosen size is written back, and the caller must read it instead of assuming its request was
// met.
int UvcV4l2Node::Format(unsigned long request, v4l2_format* f) {
  if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
  UvcFrameFormat chosen = format_;
  if (request != VIDIOC_G_FMT) {
    // The camera's nearest frame of that format; another format falls back to the first the camera has.
    const auto& all = device_->Formats();
    bool any = false;
    uint64_t best = ~0ull;
    for (const UvcFrameFormat& ff : all) {
      if (FourCc(ff.format) != f->fmt.pix.pixelformat) continue;
      // Widening to 64 bits before subtracting lets the difference go negative; with unsigned
      // 32-bit values a smaller frame would wrap to a huge distance.
      const int64_t dw = static_cast<int64_t>(ff.width) - f->fmt.pix.width;
      const int64_t dh = static_cast<int64_t>(ff.height) - f->fmt.pix.height;
      // Squared distance in width and height. A request for 1000x700 is 178000 away from 640x480
      // and 78800 away from 1280x720, so the larger one wins. On a tie the entry listed first
      // stays.
      const uint64_t d = static_cast<uint64_t>(dw * dw + dh * dh);
      if (d < best) {
        best = d;
        chosen = ff;
        any = true;
      }
    }
    if (!any && !all.empty()) chosen = all[0];
    if (request == VIDIOC_S_FMT) {
      // Buffers were sized for the old format when they were requested, so the format is locked
      // until they are released with a count of 0 or the owner closes.
      if (streaming_ || (owner_ && !buffers_.empty())) return -EBUSY;
      format_ = chosen;
    }
  }
  std::memset(&f->fmt.pix, 0, sizeof f->fmt.pix);
  f->fmt.pix.width = chosen.width;
  f->fmt.pix.height = chosen.height;
  f->fmt.pix.pixelformat = FourCc(chosen.format);
  f->fmt.pix.field = V4L2_FIELD_NONE;
  // Compressed frames have no fixed line length, hence 0; YUYV takes two bytes a pixel, so 640
  // pixels need 1280 bytes.
  f->fmt.pix.bytesperline = chosen.format == UvcPixelFormat::kYuyv ? chosen.width * 2 : 0;
  f->fmt.pix.sizeimage =
      chosen.format == UvcPixelFormat::kYuyv ? chosen.width * chosen.height * 2 : chosen.width * chosen.height;
  f->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
  return 0;
}

// Replaces the whole queue. A nonzero count makes the file the owner, and a count of 0 frees the
// buffers and gives up ownership so another file may take over. Mapped pointers handed out earlier
// are invalid afterwards.
int UvcV4l2Node::RequestBuffers(int file, v4l2_requestbuffers* r) {
  if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
  const bool allowed = (r->memory == V4L2_MEMORY_MMAP && options_.mmap) ||
                       (r->memory == V4L2_MEMORY_USERPTR && options_.userptr);
  if (!allowed) return -EINVAL;
  if (owner_ && owner_ != file) return -EBUSY;
  if (streaming_) return -EBUSY;
  buffers_.clear();
  owner_ = r->count ? file : 0;
  memory_ = r->memory;
  // At most 32 buffers are granted, and the number is written back to the caller: a request for 40
  // returns 32.
  const uint32_t n = std::min<uint32_t>(r->count, 32);
  buffers_.resize(n);
  for (Buffer& b : buffers_) {
    b.length = SizeImage();
    if (memory_ == V4L2_MEMORY_MMAP) b.mapped.assign(b.length, 0);
  }
  r->count = n;
  r->capabilities = (options_.mmap ? V4L2_BUF_CAP_SUPPORTS_MMAP : 0) |
                    (options_.userptr ? V4L2_BUF_CAP_SUPPORTS_USERPTR : 0);
  return 0;
}

int UvcV4l2Node::QueryBuffer(v4l2_buffer* b) const {
  if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= buffers_.size()) return -EINVAL;
  const Buffer& buf = buffers_[b->index];
  b->memory = memory_;
  b->length = static_cast<uint32_t>(buf.length);
  b->flags = (buf.queued ? V4L2_BUF_FLAG_QUEUED : 0) | (buf.done ? V4L2_BUF_FLAG_DONE : 0);
  // Offsets lie 0x1000000 apart and serve as keys for Map: buffer 2 gets 0x2000000, which Map
  // divides back to index 2.
  if (memory_ == V4L2_MEMORY_MMAP) b->m.offset = b->index * 0x1000000u;
  return 0;
}

// Accepts only an exact offset from QueryBuffer and a length no larger than the buffer. The
// pointer is used without the lock and lasts until the buffers are requested anew or the owner
// closes.
uint8_t* UvcV4l2Node::Map(size_t offset, size_t length) {
  std::lock_guard<std::mutex> l(lock_);
  const size_t index = offset / 0x1000000u;
  if (memory_ != V4L2_MEMORY_MMAP || offset % 0x1000000u || index >= buffers_.size() ||
      length > buffers_[index].mapped.size())
    return nullptr;
  return buffers_[index].mapped.data();
}

// Hands a buffer to the driver side. The memory type must match the one requested, and a buffer
// already queued is refused until it is dequeued or the stream is turned off.
int UvcV4l2Node::Queue(int file, v4l2_buffer* b) {
  if (file != owner_ || b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != memory_ ||
      b->index >= buffers_.size())
    return -EINVAL;
  Buffer& buf = buffers_[b->index];
  if (buf.queued) return -EINVAL;
  if (memory_ == V4L2_MEMORY_USERPTR) {
    // The program's memory must hold a full image of the current format, as the frame is later
    // copied into it up to this length.
    if (b->m.userptr == 0 || b->length < SizeImage()) return -EINVAL;
    buf.userptr = b->m.userptr;
    buf.length = b->length;
  }
  buf.queued = true;
  buf.done = false;
  return 0;
}

// Chooses the sequence number of the next frame and sleeps until it is due. Frame n is due at
// start_ plus n intervals, so the first comes at once. The caller must hold the lock; the sleep
// releases it and takes it back.
bool UvcV4l2Node::WaitFrame(std::unique_lock<std::mutex>& hold, uint64_t* sequence) {
  using clock = std::chrono::steady_clock;
  // The rate is raised to at least 1 to avoid dividing by zero. At 30 frames a second the interval
  // is 33333 microseconds.
  const auto interval = std::chrono::microseconds(1000000 / std::max<uint32_t>(format_.fps, 1));
  for (;;) {
    // Checked on every pass, since an unplug, a stream-off or a close may have happened during the
    // sleep.
    if (unplugged_ || !(streaming_ || readStreaming_)) return false;
    const uint64_t next = anyDelivered_ ? lastSequence_ + 1 : 0;
    if (!options_.pacing) {
      *sequence = next;
      return true;
    }
    const auto due = start_ + interval * static_cast<int64_t>(next);
    // Suppose frame 0 was the last one delivered and the caller returns 120 ms after the start at
    // 30 frames a second. Then latest is 120000 / 33333 = 3, which beats next = 1, and frames 1
    // and 2 are skipped.
    const auto now = clock::now();
    if (now >= due) {
      // A consumer that falls behind misses the frames in between, as on the wire.
      const uint64_t latest = static_cast<uint64_t>((now - start_) / interval);
      *sequence = std::max(next, latest);
      return true;
    }
    // Both the timeout and a notification lead back to the top of the loop, so an early or
    // spurious wake cannot deliver a frame before its time.
    wake_.wait_until(hold, due);
  }
}

// Shared by Dequeue and Read. It consumes at most one injected fault per call, so it should run
// only when the frame really is to be delivered.
uint32_t UvcV4l2Node::FillFrame(const std::vector<uint8_t>* frame, uint8_t* dst, size_t capacity, uint32_t* flags) {
  *flags = 0;
  size_t used = std::min(frame->size(), capacity);
  // A frame larger than the buffer is cut to fit and marked as an error, even with no fault
  // injected.
  if (frame->size() > capacity) *flags |= V4L2_BUF_FLAG_ERROR;
  std::optional<UvcFrameFault> fault;
  if (!faults_.empty()) {
    fault = faults_.front();
    faults_.erase(faults_.begin());
  }
  if (fault == UvcFrameFault::kTruncated) used /= 2;
  // An overrun claims the whole buffer as used, however small the frame was.
  if (fault == UvcFrameFault::kOverrun) {
    used = capacity;
    *flags |= V4L2_BUF_FLAG_ERROR;
  }
  // The copy is limited by the frame as well as by the used length, because an overrun may claim
  // more bytes than the frame has.
  if (dst && used) std::memcpy(dst, frame->data(), std::min(used, frame->size()));
  // Only the reported number is false: the copy above stayed within the capacity. It lets a test
  // check that the program does not trust the length it is given.
  if (fault == UvcFrameFault::kLengthLie) return static_cast<uint32_t>(capacity + 4096);
  return static_cast<uint32_t>(used);
}

// Waits for a frame's time, copies the frame into a queued buffer and returns that buffer to the
// program. The queue state changes only after the destination is known, so an EFAULT leaves the
// buffer queued and uses up neither a sequence number nor a fault.
int UvcV4l2Node::Dequeue(int file, v4l2_buffer* b, const UserMemory& userMemory, std::unique_lock<std::mutex>& hold) {
  if (file != owner_ || b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != memory_) return -EINVAL;
  if (!streaming_) return -EINVAL;
  // Returns the lowest index still queued, or -1 when there is none.
  auto queued = [this] {
    for (size_t i = 0; i < buffers_.size(); ++i)
      if (buffers_[i].queued) return static_cast<int>(i);
    return -1;
  };
  // With no buffer queued the call fails at once; it does not wait for another thread to queue
  // one.
  if (queued() < 0) return -EINVAL;
  uint64_t sequence = 0;
  if (!WaitFrame(hold, &sequence)) return unplugged_ ? -ENODEV : -EINVAL;
  // The lock was free during the wait, so the stream may have been stopped and restarted with
  // nothing queued. Looking again also avoids holding an index or reference from before the wait.
  const int index = queued();
  if (index < 0) return -EINVAL;
  Buffer& buf = buffers_[static_cast<size_t>(index)];
  uint8_t* dst = nullptr;
  uint32_t flags = 0;
  const auto frame = device_->Frame(sequence, format_);
  if (memory_ == V4L2_MEMORY_MMAP) {
    dst = buf.mapped.data();
  } else if (userMemory) {
    // The frame goes straight into the program's buffer; only the bytes used travel.
    b->m.userptr = buf.userptr;
    dst = userMemory(buf.userptr, std::min(frame->size(), buf.length));
  } else {
    // Without a translator the queued address is taken as one in this process and written to
    // directly.
    dst = reinterpret_cast<uint8_t*>(buf.userptr);
  }
  if (!dst) return -EFAULT;
  buf.bytesused = FillFrame(frame.get(), dst, buf.length, &flags);
  buf.queued = false;
  buf.sequence = static_cast<uint32_t>(sequence);
  lastSequence_ = sequence;
  anyDelivered_ = true;
  ++delivered_;
  timespec now{};
  // The monotonic clock has to match the timestamp flag set below; V4L2 timestamps are in
  // microseconds, hence the division of the nanoseconds by 1000.
  clock_gettime(CLOCK_MONOTONIC, &now);
  b->index = static_cast<uint32_t>(index);
  b->bytesused = buf.bytesused;
  b->flags = flags | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_DONE;
  b->field = V4L2_FIELD_NONE;
  b->sequence = buf.sequence;
  b->timestamp = {now.tv_sec, now.tv_nsec / 1000};
  b->length = static_cast<uint32_t>(buf.length);
  if (memory_ == V4L2_MEMORY_MMAP) b->m.offset = static_cast<uint32_t>(index) * 0x1000000u;
  if (memory_ == V4L2_MEMORY_USERPTR) b->m.userptr = buf.userptr;
  return 0;
}

// Only the queue's owner may switch the stream, and it needs buffers first. Starting resets the
// time base, so sequence numbers begin at 0 again.
int UvcV4l2Node::Stream(int file, bool on) {
  if (file != owner_) return -EINVAL;
  if (on) {
    if (buffers_.empty()) return -EINVAL;
    // Turning on a running stream succeeds but leaves the time base and the sequence alone.
    if (!streaming_) {
      streaming_ = true;
      start_ = std::chrono::steady_clock::now();
      anyDelivered_ = false;
    }
  } else {
    streaming_ = false;
    // Stopping gives every buffer back to the program, so each must be queued again before the
    // next start delivers anything.
    for (Buffer& b : buffers_) b.queued = b.done = false;
    wake_.notify_all();
  }
  return 0;
}

// The first call claims the node for its file and starts the frame clock; other files get EBUSY
// until that file closes, which is what ends read streaming. Each call takes a new frame, so bytes
// that did not fit in length are lost and do not appear in the next read.
long UvcV4l2Node::Read(int file, uint8_t* out, size_t length) {
  UncountedScope camera;
  std::unique_lock<std::mutex> hold(lock_);
  if (unplugged_) return -ENODEV;
  if (!files_.count(file)) return -EBADF;
  if (!options_.read) return -EINVAL;
  if (owner_ && owner_ != file) return -EBUSY;
  if (!readStreaming_) {
    owner_ = file;
    readStreaming_ = true;
    start_ = std::chrono::steady_clock::now();
    anyDelivered_ = false;
  }
  uint64_t sequence = 0;
  if (!WaitFrame(hold, &sequence)) return unplugged_ ? -ENODEV : -EIO;
  uint32_t flags = 0;
  const auto frame = device_->Frame(sequence, format_);
  const uint32_t used = FillFrame(frame.get(), out, length, &flags);
  lastSequence_ = sequence;
  anyDelivered_ = true;
  ++delivered_;
  // The used length can exceed the buffer when the length fault is injected; read() must not
  // return more than was asked for.
  return static_cast<long>(std::min<size_t>(used, length));
}

const UvcV4l2Node::Mapping* UvcV4l2Node::Find(uint32_t id) const {
  for (const Mapping& m : mappings_)
    if (m.cid == id) return &m;
  return nullptr;
}

// Assembles the control's bytes in little-endian order: 0x2C 0x01 becomes 300. The control must
// fit the 8-byte buffer. A missing control or a short answer clears ok, and the returned number is
// then not to be used. No sign is applied here.
int64_t UvcV4l2Node::DeviceGet(uint8_t request, uint8_t unit, uint8_t selector, bool* ok) {
  const uint8_t length = device_->ControlLength(unit, selector);
  uint8_t data[8] = {};
  *ok = length && device_->Request(request, unit, selector, data, length) == length;
  uint64_t v = 0;
  for (uint8_t i = 0; i < length; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
  return static_cast<int64_t>(v);
}

// Reads the device's limits and converts them to V4L2 values; menus and booleans have fixed limits
// and ask only for the default.
bool UvcV4l2Node::Range(const Mapping& m, int32_t* min, int32_t* max, int32_t* step, int32_t* def) {
  bool ok = true, okMin = true, okMax = true, okRes = true;
  const int64_t d = DeviceGet(kUvcGetDef, m.unit, m.selector, &ok);
  // Cuts this id's field out of the control's value. For a 16-bit brightness of 0xFFC0 the top bit
  // is set, so it becomes -64 and not 65472.
  auto part = [&m](int64_t v) {
    const uint64_t bits = (static_cast<uint64_t>(v) >> m.offset) & ((m.bits >= 64 ? ~0ull : (1ull << m.bits) - 1));
    // Signed controls (brightness, hue) are sign-extended from their width.
    if (m.bits < 32 && (m.cid == V4L2_CID_BRIGHTNESS || m.cid == V4L2_CID_HUE) && (bits >> (m.bits - 1)) & 1)
      return static_cast<int32_t>(bits | (~0ull << m.bits));
    return static_cast<int32_t>(bits);
  };
  if (m.type == kMenu && m.cid == V4L2_CID_EXPOSURE_AUTO) {
    *min = 0;
    *max = 3;
    *step = 1;
    *def = 0;
    // The device gives its default as a mode bit, which is turned into a menu index: 8 becomes
    // entry 3. An unlisted value leaves the default at 0.
    for (int i = 0; i < 4; ++i)
      if (d == kAeModeBits[i]) *def = i;
    return ok;
  }
  if (m.type == kMenu || m.type == kBool) {
    *min = 0;
    *max = m.type == kBool ? 1 : 2;
    *step = 1;
    *def = part(d);
    return ok;
  }
  *min = part(DeviceGet(kUvcGetMin, m.unit, m.selector, &okMin));
  *max = part(DeviceGet(kUvcGetMax, m.unit, m.selector, &okMax));
  *step = std::max<int32_t>(1, part(DeviceGet(kUvcGetRes, m.unit, m.selector, &okRes)));
  *def = part(d);
  // A failed resolution query is tolerated, while the other three must succeed. The step is held
  // to at least 1, which SetControl relies on when it divides by it.
  return ok && okMin && okMax;
}

// With the next-control flag the search finds the first id above the given one, so a program can
// start at 0 and feed each returned id back until EINVAL ends the walk. Otherwise the id must
// match exactly.
int UvcV4l2Node::QueryControl(v4l2_queryctrl* q) {
  const Mapping* m = nullptr;
  if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
    const uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    for (const Mapping& c : mappings_)
      if (c.cid > after) {
        m = &c;
        break;
      }
  } else {
    m = Find(q->id);
  }
  if (!m) return -EINVAL;
  // The requested id was used above, so the caller's structure can now be cleared and filled with
  // the result.
  std::memset(q, 0, sizeof *q);
  q->id = m->cid;
  q->type = m->type;
  Fill(q->name, m->name, sizeof q->name);
  int32_t min = 0, max = 0, step = 1, def = 0;
  if (!Range(*m, &min, &max, &step, &def)) return -EIO;
  q->minimum = min;
  q->maximum = max;
  q->step = step;
  q->default_value = def;
  return 0;
}

int UvcV4l2Node::QueryMenu(v4l2_querymenu* m) {
  const Mapping* c = Find(m->id);
  if (!c || c->type != kMenu) return -EINVAL;
  const uint32_t index = m->index;
  if (c->cid == V4L2_CID_EXPOSURE_AUTO) {
    if (index > 3) return -EINVAL;
    bool ok = false;
    const int64_t modes = DeviceGet(kUvcGetRes, c->unit, c->selector, &ok);
    // For auto exposure the resolution query returns a set of supported mode bits. A value of 9
    // has bits 1 and 8, so entries 1 and 3 exist while 0 and 2 give EINVAL; a program must step
    // over such gaps.
    if (!ok || !(modes & kAeModeBits[index])) return -EINVAL;
    static const char* const names[4] = {"Auto Mode", "Manual Mode", "Shutter Priority Mode", "Aperture Priority Mode"};
    Fill(m->name, names[index], sizeof m->name);
    return 0;
  }
  if (index > 2) return -EINVAL;
  static const char* const names[3] = {"Disabled", "50 Hz", "60 Hz"};
  Fill(m->name, names[index], sizeof m->name);
  return 0;
}

// Returns the value in the same terms as Range: a menu index for auto exposure, otherwise this
// id's field with its sign applied.
int UvcV4l2Node::GetControl(uint32_t id, int32_t* value) {
  const Mapping* m = Find(id);
  if (!m) return -EINVAL;
  bool ok = false;
  const int64_t raw = DeviceGet(kUvcGetCur, m->unit, m->selector, &ok);
  if (!ok) return -EIO;
  if (m->cid == V4L2_CID_EXPOSURE_AUTO) {
    for (int i = 0; i < 4; ++i)
      if (raw == kAeModeBits[i]) {
        *value = i;
        return 0;
      }
    // The current mode must equal exactly one listed bit; a combination of bits has no menu entry.
    return -EINVAL;
  }
  // Shifting first and masking second isolates the field: red balance drops the lower 16 bits,
  // where blue is kept.
  uint64_t bits = (static_cast<uint64_t>(raw) >> m->offset) & (m->bits >= 64 ? ~0ull : (1ull << m->bits) - 1);
  if ((m->cid == V4L2_CID_BRIGHTNESS || m->cid == V4L2_CID_HUE) && (bits >> (m->bits - 1)) & 1)
    bits |= ~0ull << m->bits;
  *value = static_cast<int32_t>(bits);
  return 0;
}

// Out-of-range values are treated by type: menus refuse them, while integers and booleans are
// pulled to the nearest limit, so setting a boolean to 5 stores 1.
int UvcV4l2Node::SetControl(uint32_t id, int32_t value) {
  const Mapping* m = Find(id);
  if (!m) return -EINVAL;
  int32_t min = 0, max = 0, step = 1, def = 0;
  if (!Range(*m, &min, &max, &step, &def)) return -EIO;
  int64_t v = value;
  if (m->cid == V4L2_CID_EXPOSURE_AUTO) {
    bool ok = false;
    const int64_t modes = DeviceGet(kUvcGetRes, m->unit, m->selector, &ok);
    // The range test comes first because the value indexes the mode table; after that the camera
    // must list the mode as supported.
    if (value < 0 || value > 3 || !(modes & kAeModeBits[value])) return -EINVAL;
    v = kAeModeBits[value];
  } else if (m->type == kMenu) {
    if (value < min || value > max) return -ERANGE;
  } else {
    // uvcvideo holds the value to the control's range and step.
    v = std::clamp<int64_t>(v, min, max);
    // Rounds to the nearest step counted from the minimum. With minimum 0 and step 10, 14 gives 10
    // and 15 gives 20. The clamp before it keeps v - min from being negative, which integer
    // division would round the wrong way.
    v = min + (v - min + step / 2) / step * step;
    // Rounding up can pass the limit: with maximum 255 and step 10, 255 becomes 260 and is brought
    // back to 255.
    v = std::min<int64_t>(v, max);
  }
  const uint8_t length = device_->ControlLength(m->unit, m->selector);
  uint8_t data[8] = {};
  uint64_t word = static_cast<uint64_t>(v);
  // Only integers take this path; booleans and menus also use fewer bits than their byte but are
  // written whole.
  if (m->type == kInt && m->bits < 8 * length) {
    // Part of a larger control: read, change the field, write back.
    bool ok = false;
    const uint64_t cur = static_cast<uint64_t>(DeviceGet(kUvcGetCur, m->unit, m->selector, &ok));
    if (!ok) return -EIO;
    // Setting red to 500 while the control holds 0x01900190 uses the mask 0xFFFF0000 and writes
    // 0x01F40190, so blue stays at 400. Masking the new value also stops it from spilling outside
    // its field.
    const uint64_t mask = ((1ull << m->bits) - 1) << m->offset;
    word = (cur & ~mask) | ((static_cast<uint64_t>(v) << m->offset) & mask);
  }
  // Writes the low bytes first, as DeviceGet reads them. The higher bytes of a negative value fall
  // away: -64 in two bytes is C0 FF.
  for (uint8_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(word >> (8 * i));
  return device_->Request(kUvcSetCur, m->unit, m->selector, data, length) >= 0 ? 0 : -EIO;
}

// Handles the controls in order and stops at the first failure, with error_idx naming it. Controls
// set before that one keep their new values. An empty list succeeds even with a null array.
int UvcV4l2Node::ExtControls(unsigned long request, v4l2_ext_controls* c) {
  if (c->count && !c->controls) return -EFAULT;
  for (uint32_t i = 0; i < c->count; ++i) {
    v4l2_ext_control& e = c->controls[i];
    int r = 0;
    if (request == VIDIOC_G_EXT_CTRLS) {
      int32_t value = 0;
      r = GetControl(e.id, &value);
      if (r == 0) e.value = value;
    } else if (request == VIDIOC_TRY_EXT_CTRLS) {
      // A try checks only that the id exists; the value is neither tested nor adjusted.
      r = Find(e.id) ? 0 : -EINVAL;
    } else {
      r = SetControl(e.id, e.value);
    }
    if (r < 0) {
      c->error_idx = i;
      return r;
    }
  }
  return 0;
}

int UvcV4l2Node::ExtensionUnit(uvc_xu_control_query* q) {
  // Only extension units answer; the camera terminal and the processing unit are not reachable this way.
  if (q->unit != kUvcCameraUnitId && q->unit != kUvcRegisterUnitId) return -ENOENT;
  const uint8_t length = device_->ControlLength(q->unit, q->selector);
  // Length 0 marks a selector the unit does not have.
  if (!length) return -ENOENT;
  uint16_t size = length;
  // The length query answers with a 2-byte number and the info query with 1 byte, whatever the
  // control's own length. The caller's size must match exactly, so a program asks for the length
  // first and then sizes its buffer.
  if (q->query == kUvcGetLen) size = 2;
  if (q->query == kUvcGetInfo) size = 1;
  if (q->size != size) return -ENOBUFS;
  if (!q->data) return -EFAULT;
  // The device works directly on the caller's buffer, which is why size and pointer are checked
  // before this; a refused request is reported as EPIPE, like a stalled USB control transfer.
  const int r = device_->Request(q->query, q->unit, q->selector, q->data, q->size);
  return r >= 0 ? 0 : -EPIPE;
}

}  // namespace brivo::testing
