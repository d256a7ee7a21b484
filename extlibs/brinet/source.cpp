/*
 * Runs a video source in pull or push mode, one run at a time, and takes each frame from the
 * camera side to the program. Deliver corrects the frame in Process, then serves waiting stills
 * and either keeps it for Pull and announces it, or hands it to the push callback. modeLock_ keeps
 * starts and stops apart; frameLock_ guards the latest frame, the still requests and the dark
 * frame, and is released before callbacks run.
 */
#include "source.h"

#include <algorithm>
#include <cstring>

#include "events.h"

namespace brinet {

Source::Source(const StrelnetDevice& device) : device_(device) {}

int Source::StartPull(void* ctx) {
  std::lock_guard<std::mutex> hold(modeLock_);
  if (mode_ != kIdle) return STRELNET_E_UNEXPECTED;
  ctx_ = ctx;
  // Context and mode are in place before Begin, so a frame that arrives while it still runs is
  // delivered the right way. A negative result goes back to idle, which leaves the source free for
  // another start.
  mode_ = kPull;
  const int rc = Begin();
  if (rc < 0) mode_ = kIdle;
  return rc;
}

int Source::StartPush(StrelnetFrameCallback frame, StrelnetPushEventCallback event, void* ctx) {
  // Deliver and DeliverEnd call the frame callback without a check, so it must be there. The event
  // callback may be null; Emit tests it.
  if (!frame) return STRELNET_E_POINTER;
  std::lock_guard<std::mutex> hold(modeLock_);
  if (mode_ != kIdle) return STRELNET_E_UNEXPECTED;
  ctx_ = ctx;
  pushFrame_ = frame;
  pushEvent_ = event;
  mode_ = kPush;
  const int rc = Begin();
  if (rc < 0) mode_ = kIdle;
  return rc;
}

int Source::Stop() {
  std::lock_guard<std::mutex> hold(modeLock_);
  if (mode_ == kIdle) return 1;
  // The mode changes only after End, so frames delivered until then still follow the path they
  // were started for. Stopping an idle source returns 1.
  End();
  mode_ = kIdle;
  return STRELNET_OK;
}

int Source::Pull(void* buffer, int bits, int* width, int* height) {
  if (!buffer) return STRELNET_E_POINTER;
  if (bits != 24) return STRELNET_E_INVALIDARG;
  std::lock_guard<std::mutex> hold(frameLock_);
  if (!haveLatest_) return STRELNET_E_PENDING;
  // Copies whole rows with their padding, top row first, so the buffer must hold Stride24(width) *
  // height bytes. The frame is not used up: another call before the next frame copies the same
  // picture.
  std::memcpy(buffer, latest_.bgr.data(), latest_.bgr.size());
  if (width) *width = latest_.width;
  if (height) *height = latest_.height;
  return STRELNET_OK;
}

int Source::GetSourcePara(int code, int* value) {
  *value = code >= 0 && code < STRELNET_PARA_COUNT ? device_.range[code].def : 0;
  return STRELNET_E_NOTIMPL;
}

int Source::PutSourcePara(int, int) { return STRELNET_E_NOTIMPL; }

// The four switches kept here are answered first. A disabled parameter on a device without the
// control flag gives its default together with STRELNET_E_NOTIMPL, so the value is set although
// the code is an error.
int Source::GetPara(int code, int* value) {
  if (!value) return STRELNET_E_POINTER;
  switch (code) {
    case STRELNET_PARA_MONO:
      *value = mono_;
      return STRELNET_OK;
    case STRELNET_PARA_SW_VFLIP:
      *value = vflip_;
      return STRELNET_OK;
    case STRELNET_PARA_SW_HFLIP:
      *value = hflip_;
      return STRELNET_OK;
    case STRELNET_PARA_NEGATIVE:
      *value = negative_;
      return STRELNET_OK;
    default:
      break;
  }
  if (code >= 0 && code < STRELNET_PARA_COUNT && device_.range[code].disabled &&
      !(device_.flag & STRELNET_FLAG_CONTROL)) {
    *value = device_.range[code].def;
    return STRELNET_E_NOTIMPL;
  }
  return GetSourcePara(code, value);
}

int Source::PutPara(int code, int value) {
  std::atomic<int>* local = nullptr;
  switch (code) {
    case STRELNET_PARA_MONO:
      local = &mono_;
      break;
    case STRELNET_PARA_SW_VFLIP:
      local = &vflip_;
      break;
    case STRELNET_PARA_SW_HFLIP:
      local = &hflip_;
      break;
    case STRELNET_PARA_NEGATIVE:
      local = &negative_;
      break;
    default:
      break;
  }
  if (local) {
    const int v = value ? 1 : 0;
    // The exchange tells whether the value really changed, and only then is there an event:
    // setting 5 stores 1, and setting 1 after that is silent.
    if (local->exchange(v) != v) Emit(STRELNET_EVENT_PARA, static_cast<unsigned>(code));
    return STRELNET_OK;
  }
  if (code >= 0 && code < STRELNET_PARA_COUNT) {
    const auto& r = device_.range[code];
    if (r.disabled && !(device_.flag & STRELNET_FLAG_CONTROL)) return STRELNET_E_NOTIMPL;
    // Both ends of the range are allowed. Disabled parameters that get this far, on a device with
    // the control flag, are passed on without a range check, as are codes outside the table.
    if (!r.disabled && (value < r.min || value > r.max)) return STRELNET_E_INVALIDARG;
  }
  return PutSourcePara(code, value);
}

// Monochrome done here, or in the camera where a camera server has it.
int Source::GetChrome(int* mono) {
  if (!mono) return STRELNET_E_POINTER;
  int camera = 0;
  // A failed query may still have stored a default, so the value is put back to 0 and counts as
  // colour.
  if ((device_.flag & STRELNET_FLAG_CONTROL) && GetSourcePara(STRELNET_PARA_CHROME, &camera) < 0) camera = 0;
  *mono = mono_ || camera ? 1 : 0;
  return STRELNET_OK;
}

int Source::Capture(StrelnetStillCallback callback, void* ctx) {
  if (!callback) return STRELNET_E_POINTER;
  if (mode_ == kIdle) return STRELNET_E_UNEXPECTED;
  std::lock_guard<std::mutex> hold(frameLock_);
  // Only queues the request; the next Deliver answers it. Several requests made before that frame
  // each get a callback with the same picture.
  stills_.push_back({callback, ctx});
  return STRELNET_OK;
}

int Source::Dfc(int action, void* pixels, const StrelnetBitmapHeader* header) {
  std::lock_guard<std::mutex> hold(frameLock_);
  switch (action) {
    case STRELNET_DFC_CAPTURE:
      // Starts a new sum over 16 frames. An earlier dark frame stays in use until Process has the
      // new average.
      darkSum_.assign(Image24(width_, height_), 0);
      darkFrames_ = 0;
      darkWanted_ = 16;
      return STRELNET_OK;
    case STRELNET_DFC_CLEAR:
      dark_.clear();
      darkWanted_ = 0;
      return STRELNET_OK;
    case STRELNET_DFC_ENABLE:
      // Stays on even when the result is 1 for a missing dark frame; subtraction then begins as
      // soon as one has been averaged.
      darkOn_ = true;
      return dark_.empty() ? 1 : STRELNET_OK;
    case STRELNET_DFC_DISABLE:
      darkOn_ = false;
      return STRELNET_OK;
    case STRELNET_DFC_APPLY: {
      if (!pixels || !header) return STRELNET_E_POINTER;
      if (dark_.empty()) return 1;
      // Only an uncompressed 24-bit bitmap of the source's size fits the dark frame byte for byte.
      // It is applied here whether or not live correction is on.
      if (header->biBitCount != 24 || header->biCompression != 0 || header->biWidth != width_ ||
          std::abs(header->biHeight) != height_)
        return STRELNET_E_INVALIDARG;
      const size_t stride = Stride24(width_);
      auto* p = static_cast<uint8_t*>(pixels);
      for (int y = 0; y < height_; ++y) {
        // A positive height is a bottom-up bitmap; the dark frame is top-down.
        const int dy = header->biHeight > 0 ? height_ - 1 - y : y;
        uint8_t* row = p + stride * static_cast<size_t>(y);
        const uint8_t* d = dark_.data() + stride * static_cast<size_t>(dy);
        for (size_t x = 0; x < static_cast<size_t>(width_) * 3; ++x)
          row[x] = static_cast<uint8_t>(row[x] > d[x] ? row[x] - d[x] : 0);
      }
      return STRELNET_OK;
    }
    default:
      return STRELNET_E_INVALIDARG;
  }
}

void Source::Process(Frame& f) {
  const size_t stride = Stride24(f.width);
  const size_t row = static_cast<size_t>(f.width) * 3;
  // Summed before any correction or flip, so a new dark frame is made of unchanged pixels even
  // while an old one is in use. Frames of another byte size do not count towards the 16. The
  // average rounds down: a sum of 168 gives 10.
  if (darkWanted_ > 0 && darkSum_.size() == f.bgr.size()) {
    for (size_t i = 0; i < f.bgr.size(); ++i) darkSum_[i] += f.bgr[i];
    if (++darkFrames_ == darkWanted_) {
      dark_.resize(f.bgr.size());
      for (size_t i = 0; i < f.bgr.size(); ++i) dark_[i] = static_cast<uint8_t>(darkSum_[i] / darkFrames_);
      darkWanted_ = 0;
      darkSum_.clear();
    }
  }
  // Subtracted before the flips, while pixels still lie where they did when the dark frame was
  // taken. Results below 0 are held at 0, as a byte would wrap to a bright value.
  if (darkOn_ && dark_.size() == f.bgr.size())
    for (size_t i = 0; i < f.bgr.size(); ++i)
      f.bgr[i] = static_cast<uint8_t>(f.bgr[i] > dark_[i] ? f.bgr[i] - dark_[i] : 0);
  if (vflip_)
    for (int y = 0; y < f.height / 2; ++y)
      std::swap_ranges(f.bgr.begin() + static_cast<long>(stride * static_cast<size_t>(y)),
                       f.bgr.begin() + static_cast<long>(stride * static_cast<size_t>(y) + row),
                       f.bgr.begin() + static_cast<long>(stride * static_cast<size_t>(f.height - 1 - y)));
  for (int y = 0; y < f.height; ++y) {
    uint8_t* p = f.bgr.data() + stride * static_cast<size_t>(y);
    if (hflip_)
      for (int a = 0, b = f.width - 1; a < b; ++a, --b)
        for (int c = 0; c < 3; ++c) std::swap(p[3 * a + c], p[3 * b + c]);
    if (mono_)
      for (int x = 0; x < f.width; ++x) {
        // The weights for blue, green and red add up to 256, so white stays 255 after the shift.
        // Pure red gives 255 * 77 >> 8 = 76, which the negative below turns into 179.
        const auto g = static_cast<uint8_t>((p[3 * x] * 29 + p[3 * x + 1] * 150 + p[3 * x + 2] * 77) >> 8);
        p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = g;
      }
    if (negative_)
      for (size_t x = 0; x < row; ++x) p[x] = static_cast<uint8_t>(255 - p[x]);
  }
}

void Source::ToBitmap(const Frame& f, StrelnetBitmapHeader* h) {
  const size_t stride = Stride24(f.width);
  // One buffer serves stills and push frames alike, and the next call overwrites it, so a callback
  // must copy what it wants to keep. Rows are stored bottom-up, which the positive biHeight says.
  dib_.resize(f.bgr.size());
  for (int y = 0; y < f.height; ++y)
    std::memcpy(dib_.data() + stride * static_cast<size_t>(f.height - 1 - y),
                f.bgr.data() + stride * static_cast<size_t>(y), stride);
  *h = StrelnetBitmapHeader{};
  h->biSize = sizeof(StrelnetBitmapHeader);
  h->biWidth = f.width;
  h->biHeight = f.height;
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = static_cast<uint32_t>(f.bgr.size());
}

void Source::Deliver(Frame& f) {
  std::vector<Still> stills;
  {
    std::lock_guard<std::mutex> hold(frameLock_);
    Process(f);
    // Taking the list under the lock lets a still callback call Capture again: the new request
    // lands in the emptied list and waits for the next frame.
    stills.swap(stills_);
    if (mode_ == kPull) {
      // Swaps buffers instead of copying, so in pull mode the caller's f holds the previous
      // picture afterwards.
      std::swap(latest_, f);
      haveLatest_ = true;
    }
  }
  const Frame& done = mode_ == kPull ? latest_ : f;
  // The callbacks run without the frame lock, so they may call back in;
  // latest_ is only replaced by this thread.
  StrelnetBitmapHeader header;
  if (!stills.empty()) {
    ToBitmap(done, &header);
    for (const auto& s : stills) s.callback(dib_.data(), static_cast<int>(dib_.size()), &header, s.ctx);
    Emit(STRELNET_EVENT_STILL, 0);
  }
  if (mode_ == kPush) {
    ToBitmap(done, &header);
    pushFrame_(dib_.data(), &header, ctx_);
  } else if (mode_ == kPull) {
    // Sent after latest_ was replaced, so a Pull made in answer finds this frame.
    Emit(STRELNET_EVENT_IMAGE, 0);
  }
}

void Source::DeliverEnd() {
  // A null picture tells the push callback that the stream has ended; it comes before the EOF
  // event.
  if (mode_ == kPush) pushFrame_(nullptr, nullptr, ctx_);
  Emit(STRELNET_EVENT_EOF, 0);
}

void Source::Emit(unsigned event, unsigned value, int32_t detail) {
  if (mode_ == kPush) {
    // The push callback gets the event code alone; value and detail are dropped.
    if (pushEvent_) pushEvent_(event, ctx_);
    return;
  }
  // Lives on the stack, so the pointer is good only until Emit returns.
  StrelnetEventExtra extra{this, device_.id, detail};
  EmitEvent(event, value, ctx_, &extra);
}

}  // namespace brinet
