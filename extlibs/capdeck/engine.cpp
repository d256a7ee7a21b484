/*
 * Runs one live source: its frames wait in a single slot and are worked through one at a time on a
 * separate thread, which draws, records, publishes and announces them. Separate locks cover the
 * parked frame, the published frames, the recording, the overlays and the hooks, so a slow disk
 * write does not hold up a grab. Start has to succeed before a change of state, a still or a
 * recording is accepted, and Stop takes things down in the order recording, source, frame thread.
 */
#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "grab.h"

namespace capdeck {

Globals& TheGlobals() {
  static Globals g;
  return g;
}

std::mutex& GlobalsLock() {
  static std::mutex m;
  return m;
}

std::mutex& FrameCallbackLock() {
  static std::mutex m;
  return m;
}

// The poster is copied under the lock and called after its release, so one that calls back into
// the library does not block on GlobalsLock. The slot must be below CAPDECK_MSG_COUNT; a message
// number of 0 posts nothing.
bool PostTo(CapdeckWindow w, int slot, uintptr_t wParam, intptr_t lParam) {
  CapdeckPostFn post;
  void* ctx;
  unsigned msg;
  {
    std::lock_guard<std::mutex> lock(GlobalsLock());
    post = TheGlobals().post;
    ctx = TheGlobals().postCtx;
    msg = TheGlobals().messages[slot];
  }
  if (!post || !w || !msg) return false;
  return post(w, msg, wParam, lParam, ctx) != 0;
}

bool PostRaw(CapdeckWindow w, unsigned message, uintptr_t wParam, intptr_t lParam) {
  CapdeckPostFn post;
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(GlobalsLock());
    post = TheGlobals().post;
    ctx = TheGlobals().postCtx;
  }
  return post && w && message && post(w, message, wParam, lParam, ctx) != 0;
}

// Cut to 32 bits, the count wraps after about 49.7 days. Unsigned subtraction still gives the
// right interval across the wrap: from 4294967290 to 10 is 16 ms.
uint32_t TickMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

extern bool MarkerCaptureAfter();

Engine::Engine(CapdeckWindow frame, CapdeckWindow view, std::unique_ptr<Source> source, std::u16string id,
               std::u16string name)
    : frame_(frame), view_(view), source_(std::move(source)), id_(std::move(id)), name_(std::move(name)),
      overlay_(std::make_shared<OverlayState>()) {}

Engine::~Engine() { Stop(); }

int Engine::Start(const CapdeckRoiList* saved) {
  if (started_.load()) return CAPDECK_E_UNEXPECTED;
  saved_.clear();
  if (saved && saved->rects)
    for (uint32_t i = 0; i < saved->count && i < 64; ++i) saved_.push_back(saved->rects[i]);
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    // A previous Stop left quit_ true; the new frame thread would return at once if it stayed so.
    quit_ = false;
    pending_.reset();
    spares_.clear();
  }
  // The frame thread runs before the source starts, since the source may deliver a frame before
  // its Start returns.
  frameThread_ = std::thread([this] { FrameThread(); });
  const int r = source_->Start(this);
  if (r < 0) {
    {
      std::lock_guard<std::mutex> lock(pendingLock_);
      quit_ = true;
    }
    pendingCv_.notify_all();
    frameThread_.join();
    return r;
  }
  started_.store(true);
  state_.store(source_->IsCamera() ? CAPDECK_STATE_PREVIEW : CAPDECK_STATE_RUNNING);
  return CAPDECK_OK;
}

// The recording is closed first, then the source is stopped, and the frame thread is joined last.
// That join rules out a call from the frame thread itself, and so from a frame hook or the frame
// callback.
void Engine::Stop() {
  if (Capturing()) StopRecording(false);
  if (started_.exchange(false)) source_->Stop();
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    quit_ = true;
  }
  pendingCv_.notify_all();
  if (frameThread_.joinable()) frameThread_.join();
  state_.store(CAPDECK_STATE_NONE);
}

// Three changes are accepted: running to paused, paused to running, and preview to running for a
// source that is not a camera. Anything else, such as pausing what is already paused, gives
// CAPDECK_E_UNEXPECTED.
int Engine::PutState(int state) {
  if (!started_.load()) return CAPDECK_E_UNEXPECTED;
  const int now = state_.load();
  if (state == CAPDECK_STATE_PAUSED && now == CAPDECK_STATE_RUNNING) {
    // While recording, a pause only keeps frames out of the file: the source goes on and the
    // preview stays live. recordStart_ is not moved, so paused time counts towards the time limit.
    if (Capturing()) {
      std::lock_guard<std::mutex> lock(recordLock_);
      recordPaused_ = true;
    } else if (source_->Pause(true) < 0) {
      return CAPDECK_E_FAIL;
    }
    state_.store(CAPDECK_STATE_PAUSED);
    return CAPDECK_OK;
  }
  // OnEnded leaves a file that has played out in the preview state, which is why that state can be
  // resumed here.
  if (state == CAPDECK_STATE_RUNNING && (now == CAPDECK_STATE_PAUSED || (now == CAPDECK_STATE_PREVIEW && !source_->IsCamera()))) {
    if (Capturing()) {
      std::lock_guard<std::mutex> lock(recordLock_);
      recordPaused_ = false;
    } else {
      if (now == CAPDECK_STATE_PREVIEW) source_->Seek(0);  // a file at its end plays again
      if (source_->Pause(false) < 0) return CAPDECK_E_FAIL;
    }
    state_.store(CAPDECK_STATE_RUNNING);
    return CAPDECK_OK;
  }
  return CAPDECK_E_UNEXPECTED;
}

// Takes recordLock_, which is not recursive, so callers must not hold it; PutState asks first and
// locks afterwards.
bool Engine::Capturing() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The source's threads.

void Engine::OnFrame(Frame&& f) {
  if (f.empty()) return;
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    if (quit_) return;
    // A frame not taken yet is replaced: the frame thread always works on the newest. The source gets a
    // spent frame back (the replaced one or the frame thread's last) whose buffer it may fill again.
    if (pending_) {
      std::swap(*pending_, f);
    } else {
      pending_.emplace(std::move(f));
      if (!spares_.empty()) {
        f = std::move(spares_.back());
        spares_.pop_back();
      }
    }
  }
  pendingCv_.notify_one();
}

void Engine::OnStill(Frame&& f) {
  if (f.empty()) return;
  // One exchange reads the requested type and frees the slot for the next request. A result of -1
  // means that nobody asked for this still, and it is announced as type 0.
  const int type = stillType_.exchange(-1);
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    still_ = std::move(f);
  }
  PostTo(view_, CAPDECK_MSG_STILL, 0, type < 0 ? 0 : type);
}

void Engine::OnEvent(int code, intptr_t value) { PostTo(view_, CAPDECK_MSG_EVENT, static_cast<uintptr_t>(code), value); }

void Engine::OnEnded() {
  // Only a running source falls back to preview; a pause that came first keeps its state.
  int expected = CAPDECK_STATE_RUNNING;
  state_.compare_exchange_strong(expected, CAPDECK_STATE_PREVIEW);
  PostTo(view_, CAPDECK_MSG_PLAYED, 0, 0);
}

void Engine::OnError(int code) { PostTo(view_, CAPDECK_MSG_ERROR, 0, code); }

// ---------------------------------------------------------------------------------------------------------
// The frame thread.

void Engine::FrameThread() {
  for (;;) {
    Frame f;
    {
      std::unique_lock<std::mutex> lock(pendingLock_);
      // quit_ is tested before the frame is taken, so one still parked at the stop is discarded.
      pendingCv_.wait(lock, [&] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      f = std::move(*pending_);
      pending_.reset();
    }
    // Runs without pendingLock_, so the source can park the next frame meanwhile. Process swaps f
    // with the published frame, so what comes back is the previous frame's buffer, ready to be a
    // spare.
    Process(f);
    std::lock_guard<std::mutex> lock(pendingLock_);
    // Two frames can finish before the source comes back for one: both are kept.
    if (spares_.size() < kMaxSpares) spares_.push_back(std::move(f));
  }
}

void Engine::Process(Frame& f) {
  Frame& preview = work_;
  ToRgb24(f, preview);
  {
    // With the lock held through the hooks, the removal of a hook waits until it has returned, and
    // a hook must not call RegisterFrameHook. The grey mean is taken after the hooks and before
    // the overlays, so a marker does not shift it.
    std::lock_guard<std::mutex> lock(hookLock_);
    for (const Hook& h : hooks_) h.fn(h.ctx, preview.rows.data(), preview.width, preview.height, 8);
    if (grey_.window && grey_.rect.right > grey_.rect.left && grey_.rect.bottom > grey_.rect.top) {
      const double v = MeanGrey(preview.rows.data(), 24, preview.width, preview.height, grey_.rect, nullptr);
      PostRaw(grey_.window, grey_.message, static_cast<uintptr_t>(std::lround(v * 1000)), 0);
    }
  }
  std::shared_ptr<const OverlayState> overlay;
  {
    std::lock_guard<std::mutex> lock(overlayLock_);
    // Only the pointer is taken under the lock. SetOverlays installs a new object and leaves the
    // old one unchanged, so the drawing sees one consistent state.
    overlay = overlay_;
  }
  DrawOverlays(preview, *overlay, false);

  bool ended = false;
  int failure = CAPDECK_OK;
  {
    std::lock_guard<std::mutex> lock(recordLock_);
    if (recorder_ && !recordPaused_) {
      const uint32_t elapsed = TickMs() - recordStart_;
      // A frame the file cannot take ends the recording: dropped silently, a failing disk would leave the
      // user recording nothing, and a frame of another size would never reach the frame limit.
      const Recorder::Written w = recorder_->Write(preview, elapsed);
      if (w != Recorder::Written::kYes) failure = w == Recorder::Written::kOtherSize ? CAPDECK_E_FORMAT : CAPDECK_E_FAIL;
      // Both limits are tested after the write, so the frame that reaches a limit has already been
      // handed to the file; 0 means no limit. Seconds become milliseconds in 64 bits, because a
      // limit of 5000000 gives 5000000000, more than 32 bits hold.
      const bool frameLimitHit = frameLimit_ && recorder_->frames() >= frameLimit_;
      const bool timeLimitHit = timeLimit_ && elapsed >= static_cast<uint64_t>(timeLimit_) * 1000u;
      ended = frameLimitHit || timeLimitHit || failure != CAPDECK_OK;
    }
  }
  // StopRecording takes recordLock_ itself, so it has to wait until the block above has let go of
  // it.
  if (ended) StopRecording(true, failure);

  const Size size{f.width, f.height};
  const bool sizeChanged = !(size == lastSize_);
  lastSize_ = size;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    std::swap(current_, f);
    std::swap(preview_, preview);
    ++delivered_;
    const uint32_t now = TickMs();
    rateStamps_.push_back(now);
    while (!rateStamps_.empty() && now - rateStamps_.front() > 1000) rateStamps_.erase(rateStamps_.begin());
  }
  {
    // Held through the call, so that the program's change of the callback (capdeck_init, capdeck_fini) waits
    // for it. current_ is replaced only by this thread, so its rows stay put during the call.
    std::lock_guard<std::mutex> call(FrameCallbackLock());
    CapdeckFrameFn cb;
    void* cbCtx;
    {
      std::lock_guard<std::mutex> lock(GlobalsLock());
      cb = TheGlobals().frame;
      cbCtx = TheGlobals().frameCtx;
    }
    if (cb) cb(cbCtx, current_.rows.data(), current_.width, current_.height, current_.bits);
  }
  // Both messages follow the publishing, so a program that reacts to them finds this frame or a
  // newer one, and a new size is announced before its frame.
  if (sizeChanged) PostTo(view_, CAPDECK_MSG_SIZE, 1, 1);
  PostTo(view_, CAPDECK_MSG_FRAME, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The program's thread.

bool Engine::CanGrab(int format) const {
  std::lock_guard<std::mutex> lock(frameLock_);
  return GrabBits(current_, format) != 0;
}

bool Engine::Grab(void* buffer, CapdeckGrabInfo* info, size_t size, int format, bool still, int left, int top,
                  int right, int bottom) const {
  std::lock_guard<std::mutex> lock(frameLock_);
  // Overlays are in preview_ alone, so an RGB24 grab that wants them reads that, with whatever the
  // hooks did to it. Stills and other formats come without them.
  const bool withOverlays = format == CAPDECK_FORMAT_RGB24 && !still && MarkerCaptureAfter();
  const Frame& src = still ? still_ : withOverlays ? preview_ : current_;
  if (!GrabInto(src, format, buffer, size, left, top, right, bottom)) return false;
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->value = delivered_;
    if (src.stampValid) {
      info->flag = 2;
      info->frameNumber = src.frameNumber;
      info->timestamp = src.timestamp;
    }
  }
  return true;
}

int Engine::RequestStill(int type) {
  if (!started_.load() || !source_->HasStill()) return CAPDECK_E_UNEXPECTED;
  int expected = -1;
  // The type is stored before the source is asked, because OnStill may arrive before RequestStill
  // returns. -1 marks a free slot, and a refused request frees it again.
  if (!stillType_.compare_exchange_strong(expected, type)) return CAPDECK_E_UNEXPECTED;  // one at a time
  const int r = source_->RequestStill();
  if (r < 0) stillType_.store(-1);
  return r;
}

size_t Engine::CopyPreview(void* buffer, size_t size) const {
  std::lock_guard<std::mutex> lock(frameLock_);
  return CopyAsDib(preview_, buffer, size);
}

int Engine::PutCaptureFormat(int format) {
  if (format < CAPDECK_FORMAT_RGB24 || format > CAPDECK_FORMAT_RGB48) return CAPDECK_E_INVALIDARG;
  const int r = source_->PutCaptureFormat(format);
  if (r >= 0) format_.store(format);
  return r;
}

int Engine::PutTrigger(int mode, int state) {
  if (mode < 0 || mode > 3) return CAPDECK_E_INVALIDARG;
  const bool wasRunning = triggerState_ != 0;
  const int r = source_->PutTrigger(mode, state);
  if (r < 0) return r;
  triggerMode_ = mode;
  triggerState_ = state;
  // A triggered exposure that was running ends.
  if (wasRunning && state == 0) PostTo(view_, CAPDECK_MSG_EVENT, static_cast<uintptr_t>(CAPDECK_EVENT_EXPOSURE_DONE), 0);
  return r;
}

int Engine::RegisterFrameHook(bool enable, CapdeckFramePreFn fn, void* ctx) {
  if (!fn) return CAPDECK_E_POINTER;
  std::lock_guard<std::mutex> lock(hookLock_);
  // Adding compares function and context, so the same pair is kept once. Removing compares the
  // function alone and drops its earliest entry: with (f, a) and (f, b), the first removal takes
  // (f, a).
  auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.fn == fn && (!enable || h.ctx == ctx); });
  if (enable) {
    if (it == hooks_.end()) hooks_.push_back({fn, ctx});
  } else if (it != hooks_.end()) {
    hooks_.erase(it);
  }
  return CAPDECK_OK;
}

bool Engine::Rate(uint64_t& frames, double& fps) const {
  std::lock_guard<std::mutex> lock(frameLock_);
  frames = delivered_;
  if (!delivered_) return false;
  const uint32_t now = TickMs();
  // Counted anew against the clock, because old stamps are dropped only when a frame arrives; a
  // source stalled for over a second thus shows 0.
  size_t n = 0;
  for (uint32_t t : rateStamps_)
    if (now - t <= 1000) ++n;
  fps = static_cast<double>(n);
  return true;
}

void Engine::SetDisplaySize(int, int) {}

int Engine::StartRecording(const std::u16string& path, unsigned timeLimit, unsigned frameLimit, int quality) {
  if (!started_.load()) return CAPDECK_E_UNEXPECTED;
  if (Capturing()) return CAPDECK_E_UNEXPECTED;
  int w = 0, h = 0;
  uint64_t frames = 0;
  double fps = 0;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    w = preview_.width;
    h = preview_.height;
  }
  if (w <= 0 || h <= 0) return CAPDECK_E_UNEXPECTED;
  Rate(frames, fps);
  Recorder::Options o;
  o.frameRate = fps >= 1 ? static_cast<int>(std::lround(fps)) : 25;
  o.quality = quality;
  int error = 0;
  // The file is opened before recordLock_ is taken, so the frame thread is not held up; it sees
  // the recorder together with its limits and start time.
  auto rec = Recorder::Open(path, w, h, o, &error);
  if (!rec) return error < 0 ? error : CAPDECK_E_FAIL;
  {
    std::lock_guard<std::mutex> lock(recordLock_);
    recorder_ = std::move(rec);
    timeLimit_ = timeLimit;
    frameLimit_ = frameLimit;
    recordStart_ = TickMs();
    recordPaused_ = false;
  }
  if (source_->IsCamera()) state_.store(CAPDECK_STATE_RUNNING);
  PostTo(view_, CAPDECK_MSG_STATE, 0, 0);
  return CAPDECK_OK;
}

// The program and the frame thread may both end a recording. Moving the recorder out under the
// lock gives it to one of them; the other finds null and gets CAPDECK_E_UNEXPECTED. A failing
// Close is reported only when no earlier failure is known.
int Engine::StopRecording(bool byItself, int failure) {
  std::unique_ptr<Recorder> rec;
  {
    std::lock_guard<std::mutex> lock(recordLock_);
    rec = std::move(recorder_);
    recordPaused_ = false;
  }
  if (!rec) return CAPDECK_E_UNEXPECTED;
  if (!rec->Close() && failure == CAPDECK_OK) failure = CAPDECK_E_FAIL;
  if (source_->IsCamera() && started_.load()) state_.store(CAPDECK_STATE_PREVIEW);
  PostTo(view_, CAPDECK_MSG_STATE, byItself ? 1 : 0, failure);
  return failure == CAPDECK_OK ? CAPDECK_OK : failure;
}

uint32_t Engine::RecordStart() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? recordStart_ : 0;
}
unsigned Engine::TimeLimit() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? timeLimit_ : 0;
}
unsigned Engine::FrameLimit() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? frameLimit_ : 0;
}
unsigned Engine::FrameCount() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? static_cast<unsigned>(recorder_->frames()) : 0;
}
unsigned Engine::FileSizeKiB() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? static_cast<unsigned>(recorder_->bytes() / 1024) : 0;
}
std::u16string Engine::RecordPath() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return recorder_ ? recorder_->path() : std::u16string();
}

OverlayState Engine::Overlays() const {
  std::lock_guard<std::mutex> lock(overlayLock_);
  return *overlay_;
}

void Engine::SetOverlays(const OverlayState& s) {
  auto next = std::make_shared<const OverlayState>(s);
  std::lock_guard<std::mutex> lock(overlayLock_);
  overlay_ = std::move(next);
}

void Engine::EditOverlays(const std::function<void(OverlayState&)>& edit) {
  OverlayState s = Overlays();
  edit(s);
  SetOverlays(s);
}

int Engine::PutGreyCalibration(const CapdeckRect* rect, CapdeckWindow window, unsigned message) {
  std::lock_guard<std::mutex> lock(hookLock_);
  // A missing or empty rectangle, no window or message 0 stops the calibration and still gives
  // CAPDECK_OK. Process posts under the same lock, so after the return no message for the old
  // setting follows.
  if (!rect || !window || !message || rect->right <= rect->left || rect->bottom <= rect->top) {
    grey_ = Grey{};
    return CAPDECK_OK;
  }
  grey_ = Grey{*rect, window, message};
  return CAPDECK_OK;
}

}  // namespace capdeck
