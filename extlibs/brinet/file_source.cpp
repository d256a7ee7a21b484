#include "file_source.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "guard.h"
#include "log.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brinet {

namespace {

bool EndsWithSer(const std::string& p) {
  if (p.size() < 4) return false;
  std::string e = p.substr(p.size() - 4);
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".ser";
}

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  StrelnetDevice d{};
  snprintf(d.id, sizeof d.id, "*file");
  const auto slash = path.find_last_of('/');
  snprintf(d.displayname, sizeof d.displayname, "%s", path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
  snprintf(d.url, sizeof d.url, "%s", path.c_str());
  for (auto& r : d.range) r.disabled = 1;
  std::unique_ptr<FileSource> s(new FileSource(d));
  s->path_ = path;
  if (EndsWithSer(path)) {
    s->ser_ = std::make_unique<SerReader>();
    if (!s->ser_->OpenFile(path) || s->ser_->frames() == 0) return nullptr;
    s->width_ = s->ser_->header().width;
    s->height_ = s->ser_->header().height;
    s->durationMs_ = s->ser_->DurationMs();
    return s;
  }
  s->av_ = std::make_unique<AvInput>();
  // Local files only, also for formats that open further files (playlists).
  if (s->av_->Open(path, {{"protocol_whitelist", "file"}}, {}) < 0) return nullptr;
  // The first frame fixes the size every later frame is delivered at.
  if (!s->ReadNext(&s->pending_)) return nullptr;
  s->havePending_ = true;
  s->width_ = s->pending_.width;
  s->height_ = s->pending_.height;
  s->av_->SetOutputSize(s->width_, s->height_);
  s->durationMs_ = s->av_->DurationMs();
  return s;
}

FileSource::~FileSource() { End(); }

bool FileSource::ReadNext(Frame* f) {
  if (ser_) return ser_->ReadFrame(serNext_++, f);
  if (havePending_) {
    std::swap(*f, pending_);
    havePending_ = false;
    return true;
  }
  int rc;
  while ((rc = av_->Next(f)) == StreamInput::kDamaged) {  // a damaged frame is skipped
  }
  return rc == 0;
}

void FileSource::SeekTo(int64_t ms) {
  if (ser_) {
    serNext_ = ser_->FrameAt(ms);
    return;
  }
  havePending_ = false;
  if (!av_->SeekMs(ms)) return;
  // Decode on from the key frame before the target up to it.
  Frame f;
  while (ReadNext(&f)) {
    if (f.ptsMs + 1 >= ms) {
      pending_ = std::move(f);
      havePending_ = true;
      break;
    }
  }
}

int FileSource::Begin() {
  End();
  quit_ = false;
  // The thread keeps the source alive: a callback on it may close the handle.
  worker_ = std::thread([self = shared_from_this(), this] {
    if (!Guard("playback", false, [this] {
          Run();
          return true;
        }))
      Emit(STRELNET_EVENT_ERROR, 0, STRELNET_E_OUTOFMEMORY);
  });
  return STRELNET_OK;
}

void FileSource::End() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  // A callback that stops its own video cannot wait for itself.
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }
  steps_ = 0;
}

int FileSource::Step() {
  if (!pushing()) return STRELNET_E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++steps_;
  }
  wake_.notify_all();
  return STRELNET_OK;
}

int FileSource::GetPos(unsigned* ms) {
  if (!ms) return STRELNET_E_POINTER;
  *ms = static_cast<unsigned>(std::clamp<int64_t>(posMs_.load(), 0, UINT32_MAX));
  return STRELNET_OK;
}

int FileSource::PutPos(unsigned ms) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    seekMs_ = ms;
  }
  wake_.notify_all();
  if (!worker_.joinable()) {  // not playing: seek here
    SeekTo(ms);
    seekMs_ = -1;
    posMs_ = ms;
  }
  return STRELNET_OK;
}

int FileSource::GetDuration(unsigned* ms) {
  if (!ms) return STRELNET_E_POINTER;
  if (durationMs_ <= 0) return STRELNET_E_NOTIMPL;
  *ms = static_cast<unsigned>(std::min<int64_t>(durationMs_, UINT32_MAX));
  return STRELNET_OK;
}

// Playback thread: in pull mode frames follow their time stamps from the
// start; in push mode one frame per step request. Ends at the end of the file.
void FileSource::Run() {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int64_t startMs = -1;
  Frame f;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (pushing()) wake_.wait(hold, [this] { return quit_ || steps_ > 0 || seekMs_ >= 0; });
      if (quit_) return;
      if (seekMs_ >= 0) {
        const int64_t to = seekMs_;
        seekMs_ = -1;
        hold.unlock();
        SeekTo(to);
        startMs = -1;
        continue;
      }
      if (pushing()) --steps_;
    }
    if (!ReadNext(&f)) {
      DeliverEnd();
      // Stay until stopped; further steps answer with the end again.
      std::unique_lock<std::mutex> hold(lock_);
      for (;;) {
        wake_.wait(hold, [this] { return quit_ || steps_ > 0 || seekMs_ >= 0; });
        if (quit_) return;
        if (seekMs_ >= 0) break;
        --steps_;
        hold.unlock();
        DeliverEnd();
        hold.lock();
      }
      continue;
    }
    if (!pushing()) {
      if (startMs < 0) {
        startMs = f.ptsMs;
        start = Clock::now();
      }
      std::unique_lock<std::mutex> hold(lock_);
      const auto due = start + std::chrono::milliseconds(f.ptsMs - startMs);
      if (wake_.wait_until(hold, due, [this] { return quit_ || seekMs_ >= 0; })) {
        if (quit_) return;
        continue;
      }
    }
    posMs_ = f.ptsMs;
    if (f.width != width_ || f.height != height_) continue;
    Deliver(f);
  }
}

}  // namespace brinet
