/*
 * Drives one camera node through the V4L2 streaming cycle: list formats, set one, obtain buffers,
 * stream, convert, hand on. open builds the list and picks a default entry; startPreview
 * negotiates it with the driver, fills the geometry and buffers, and only then starts the worker,
 * which runs serve and handle until a stop or an error. Whatever startPreview set up is taken down
 * by stopPreview, which joins the worker before the buffers go. The callback pair is the one state
 * swapped while frames flow, under its own lock.
 */
#include "v4l2_capture.h"

#include <errno.h>
#include <linux/videodev2.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A request only: the driver may grant another number, so the set-up loops run to the count it
// returns.
constexpr uint32_t kBufferCount = 4;
constexpr size_t kPage = 4096;

// The formats handle can turn into pixels. Anything else is left out of the list, so it can never
// become the active format.
bool offered(uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_YUYV; }

}  // namespace

HVSCMOSV4L2::HVSCMOSV4L2(std::unique_ptr<V4l2Device> s, std::unique_ptr<UvcTransport> c)
    : stream(std::move(s)), controls(std::move(c)) {}

std::unique_ptr<HVSCMOSV4L2> HVSCMOSV4L2::open(const std::string& id, const std::string& path,
                                                std::vector<uint8_t> descriptors, const V4l2Opener& opener) {
  std::unique_ptr<V4l2Device> s = opener(path);
  if (!s) return nullptr;
  v4l2_capability cap{};
  if (s->ioctl(VIDIOC_QUERYCAP, &cap) < 0) return nullptr;
  // capabilities describes the whole physical device, device_caps this one node. Without the
  // distinction a metadata node beside the capture node would pass the capture test below.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return nullptr;
  std::unique_ptr<V4l2Device> c = opener(path);
  if (!c) return nullptr;
  std::unique_ptr<HVSCMOSV4L2> self(
      new HVSCMOSV4L2(std::move(s), std::make_unique<UvcV4l2Transport>(std::move(c), std::move(descriptors))));
  self->capabilities = caps;
  self->listFormats(id);
  return self;
}

HVSCMOSV4L2::~HVSCMOSV4L2() { stopCamera(); }

// Both loops count up until the driver refuses an index, which is how V4L2 marks the end of an
// enumeration. A node that lists nothing usable leaves active with fourcc 0, and startPreview then
// does nothing.
void HVSCMOSV4L2::listFormats(const std::string& id) {
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc f{};
    f.index = i;
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (stream->ioctl(VIDIOC_ENUM_FMT, &f) < 0) break;
    if (!offered(f.pixelformat)) continue;
    for (uint32_t k = 0;; ++k) {
      v4l2_frmsizeenum s{};
      s.index = k;
      s.pixel_format = f.pixelformat;
      if (stream->ioctl(VIDIOC_ENUM_FRAMESIZES, &s) < 0) break;
      if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        entries.push_back({f.pixelformat, static_cast<int>(s.discrete.width), static_cast<int>(s.discrete.height)});
      } else {
        // A continuous or stepwise range: its largest size.
        entries.push_back({f.pixelformat, static_cast<int>(s.stepwise.max_width),
                           static_cast<int>(s.stepwise.max_height)});
        // A range is described as a whole by index 0, so there is no further size to ask for.
        break;
      }
    }
  }
  // The Wq06 models list a first format that is not to be used.
  if ((id.find("aa47510c") != std::string::npos || id.find("aa47510b") != std::string::npos) && !entries.empty())
    entries.erase(entries.begin());
  // Chosen after the erase above, so a removed entry cannot become the default.
  const auto mjpeg = std::find_if(entries.begin(), entries.end(),
                                  [](const Entry& e) { return e.fourcc == V4L2_PIX_FMT_MJPEG; });
  if (mjpeg != entries.end())
    active = *mjpeg;
  else if (!entries.empty())
    active = entries.front();
}

// The positions in this list are the indexes setPreviewRes takes, so both must use the same order
// and the same removal of duplicates.
std::vector<UvcSize> HVSCMOSV4L2::getReso() const {
  std::vector<UvcSize> sizes;
  for (const Entry& e : entries) {
    const UvcSize s{e.width, e.height};
    if (std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
  }
  return sizes;
}

UvcSize HVSCMOSV4L2::getRes() const { return {active.width, active.height}; }

// With MJPEG 1920x1080, MJPEG 1280x720, YUYV 1920x1080 and YUYV 320x240 listed, the sizes are
// three: index 0 picks the MJPEG entry and index 2 the YUYV 320x240 one. An index out of range
// changes nothing. The driver is told only by the next startPreview.
void HVSCMOSV4L2::setPreviewRes(int index) {
  const std::vector<UvcSize> sizes = getReso();
  if (index < 0 || index >= static_cast<int>(sizes.size())) return;
  const UvcSize want = sizes[static_cast<size_t>(index)];
  // The size's Motion-JPEG entry when it has one, else its first.
  const Entry* pick = nullptr;
  for (const Entry& e : entries) {
    if (e.width != want.width || e.height != want.height) continue;
    if (e.fourcc == V4L2_PIX_FMT_MJPEG) {
      pick = &e;
      break;
    }
    if (!pick) pick = &e;
  }
  if (pick) active = *pick;
}

// Must not be called from inside the frame callback: the worker holds this lock there, and the
// mutex is not recursive.
void HVSCMOSV4L2::installCallBack(FrameCallback cb, void* ctx) {
  std::lock_guard<std::mutex> hold(callbackLock);
  callback = cb;
  context = ctx;
}

// Tries the methods in order of preference and leaves the one taken in io. On false it may have
// stopped half way, with some buffers mapped or allocated, so the caller has to run
// releaseBuffers.
bool HVSCMOSV4L2::setUpBuffers(uint32_t caps) {
  const auto type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (caps & V4L2_CAP_STREAMING) {
    v4l2_requestbuffers r{};
    r.count = kBufferCount;
    r.type = type;
    r.memory = V4L2_MEMORY_MMAP;
    if (stream->ioctl(VIDIOC_REQBUFS, &r) >= 0 && r.count > 0) {
      // Set before the loop, so that a failure inside it still lets releaseBuffers give the
      // driver's buffers back.
      io = Io::kMmap;
      for (uint32_t i = 0; i < r.count; ++i) {
        v4l2_buffer b{};
        b.type = type;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (stream->ioctl(VIDIOC_QUERYBUF, &b) < 0) return false;
        void* p = stream->map(b.length, static_cast<off_t>(b.m.offset));
        if (!p) return false;
        // Recorded before it is queued, so a refused QBUF does not leak the mapping.
        buffers.push_back({static_cast<uint8_t*>(p), b.length, true});
        if (stream->ioctl(VIDIOC_QBUF, &b) < 0) return false;
      }
      return true;
    }
    // No memory mapping (a node that cannot map, as umockdev's): buffers of our own.
    r = {};
    r.count = kBufferCount;
    r.type = type;
    r.memory = V4L2_MEMORY_USERPTR;
    if (stream->ioctl(VIDIOC_REQBUFS, &r) >= 0 && r.count > 0) {
      io = Io::kUserPtr;
      // Rounded up to whole pages, since aligned_alloc wants a multiple of the alignment: 100000
      // bytes become 25 pages, 102400 bytes.
      const size_t length = (sizeImage + kPage - 1) / kPage * kPage;
      for (uint32_t i = 0; i < r.count; ++i) {
        auto* p = static_cast<uint8_t*>(std::aligned_alloc(kPage, length));
        if (!p) return false;
        buffers.push_back({p, length, false});
        v4l2_buffer b{};
        b.type = type;
        b.memory = V4L2_MEMORY_USERPTR;
        b.index = i;
        b.m.userptr = reinterpret_cast<unsigned long>(p);
        b.length = static_cast<uint32_t>(length);
        if (stream->ioctl(VIDIOC_QBUF, &b) < 0) return false;
      }
      return true;
    }
  }
  if (caps & V4L2_CAP_READWRITE) {
    io = Io::kRead;
    readBuffer.assign(sizeImage, 0);
    return true;
  }
  return false;
}

// Copes with a partly finished set-up as well as a full one. The mappings go first, because a
// driver may refuse to free buffers that are still mapped; the REQBUFS with count 0 then frees
// them.
void HVSCMOSV4L2::releaseBuffers() {
  for (Buffer& b : buffers) {
    if (b.mapped)
      stream->unmap(b.data, b.length);
    else
      std::free(b.data);
  }
  buffers.clear();
  if (io == Io::kMmap || io == Io::kUserPtr) {
    v4l2_requestbuffers r{};
    r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    r.memory = io == Io::kMmap ? V4L2_MEMORY_MMAP : V4L2_MEMORY_USERPTR;
    stream->ioctl(VIDIOC_REQBUFS, &r);
  }
  readBuffer.clear();
  io = Io::kNone;
}

void HVSCMOSV4L2::startPreview() {
  // A worker that ended by itself is still joinable, so after an unplug stopPreview must run
  // before a new start can take effect.
  if (!stream || worker.joinable() || active.fourcc == 0) return;
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.width = static_cast<uint32_t>(active.width);
  f.fmt.pix.height = static_cast<uint32_t>(active.height);
  f.fmt.pix.pixelformat = active.fourcc;
  f.fmt.pix.field = V4L2_FIELD_NONE;
  // S_FMT may succeed with values the driver adjusted. Another size is accepted and taken over
  // below; another pixel format is not, as handle decodes by active.fourcc.
  if (stream->ioctl(VIDIOC_S_FMT, &f) < 0 || f.fmt.pix.pixelformat != active.fourcc) return;
  width = static_cast<int>(f.fmt.pix.width);
  height = static_cast<int>(f.fmt.pix.height);
  active.width = width;
  active.height = height;
  // YUYV takes two bytes a pixel, so a 640 wide row is at least 1280 bytes; a larger stride from
  // the driver, with padding, is kept.
  bytesPerLine = std::max<size_t>(f.fmt.pix.bytesperline, static_cast<size_t>(width) * 2);
  sizeImage = f.fmt.pix.sizeimage;
  if (active.fourcc == V4L2_PIX_FMT_YUYV) sizeImage = std::max(sizeImage, bytesPerLine * static_cast<size_t>(height));
  if (!setUpBuffers(capabilities)) {
    releaseBuffers();
    return;
  }
  if (io != Io::kRead) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (stream->ioctl(VIDIOC_STREAMON, &type) < 0) {
      releaseBuffers();
      return;
    }
  }
  stopping = false;
  // Set before the thread exists. Set afterwards, it could overwrite the false of a worker that
  // failed at once.
  running = true;
  worker = std::thread([this] {
    pthread_setname_np(pthread_self(), "grabQuene");
    serve();
  });
}

// Stopping is set before STREAMOFF so that the woken worker takes the error for a stop and does
// not report an ended stream. It joins the worker, so it must be called from another thread, never
// from a frame or end callback.
void HVSCMOSV4L2::stopPreview() {
  if (!worker.joinable()) return;
  stopping = true;
  // Stopping the stream wakes a worker that waits for a frame.
  if (io != Io::kRead) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    stream->ioctl(VIDIOC_STREAMOFF, &type);
  }
  worker.join();
  running = false;
  releaseBuffers();
}

void HVSCMOSV4L2::stopCamera() {
  // Has to come before the reset: the worker and the unmapping both use stream. The control
  // transport has its own file and stays usable.
  stopPreview();
  stream.reset();
}

void HVSCMOSV4L2::serve() {
  while (!stopping) {
    if (io == Io::kRead) {
      const long n = stream->read(readBuffer.data(), readBuffer.size());
      if (n < 0) {
        // Nothing ready yet: the loop condition is checked again, so a stop is still noticed.
        if (n == -EAGAIN) continue;
        break;
      }
      handle(readBuffer.data(), static_cast<size_t>(n), readBuffer.size(), 0);
      continue;
    }
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = io == Io::kMmap ? V4L2_MEMORY_MMAP : V4L2_MEMORY_USERPTR;
    const int r = stream->ioctl(VIDIOC_DQBUF, &b);
    if (r < 0) {
      if (r == -EAGAIN && !stopping) continue;
      break;  // stopped, unplugged or broken
    }
    if (b.index < buffers.size()) {
      const Buffer& buf = buffers[b.index];
      handle(buf.data, b.bytesused, buf.length, b.flags);
      // Queueing a user pointer buffer names its address and full length again, so both are
      // restored from our own record.
      if (io == Io::kUserPtr) {
        b.m.userptr = reinterpret_cast<unsigned long>(buf.data);
        b.length = static_cast<uint32_t>(buf.length);
      }
    }
    if (stopping) break;
    if (stream->ioctl(VIDIOC_QBUF, &b) < 0) break;
  }
  running = false;
  // Runs on the worker, after running is already false, and only for an end nobody asked for.
  if (!stopping && streamEnded) streamEnded();
}

// Checks the frame, converts it into pixels and calls out; each frame ends up in exactly one of
// the two counters. A YUYV frame needs at least bytesPerLine x height bytes, 614400 for an
// unpadded 640x480.
void HVSCMOSV4L2::handle(const uint8_t* data, size_t used, size_t capacity, uint32_t flags) {
  // Never read past what the buffer holds or what the format allows.
  if ((flags & V4L2_BUF_FLAG_ERROR) || used == 0 || used > capacity || used > sizeImage) {
    ++dropped;
    return;
  }
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  bool ok = false;
  if (active.fourcc == V4L2_PIX_FMT_MJPEG) {
    ok = decoder.decode(data, used, width, height, pixels.data());
  } else if (used >= bytesPerLine * static_cast<size_t>(height)) {
    yuyvToBgra(data, width, height, bytesPerLine, pixels.data());
    ok = true;
  }
  if (!ok) {
    ++dropped;
    return;
  }
  // Counts converted frames, whether or not a callback is installed to receive them.
  ++delivered;
  // Held through the call: installing another callback (or none) waits for this one to return, so that
  // its context may go at once afterwards.
  std::lock_guard<std::mutex> hold(callbackLock);
  // A null context silences the callback just as a null function does.
  if (callback && context) callback(context, width, height, pixels.data());
}
