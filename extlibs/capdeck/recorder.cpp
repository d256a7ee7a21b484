/*
 * Writes frames through one of two back ends chosen in Open, which leaves either avi_ or video_
 * set for Write, bytes and Close to branch on. Frames hold their rows bottom-up: the AVI writer
 * gets them as they are, the other writer gets them turned over in topDown_. Close works once, and
 * the destructor calls it for a recording still open.
 */
#include "recorder.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cctype>
#include <cstring>

#include "capdeck/capdeck.h"
#include "libs.h"

namespace capdeck {

std::string ToUtf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
std::u16string FromUtf8(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

namespace {

// A dot counts only after the last slash: "/a/Run.AVI" gives "avi", "/clips.d/run" gives an empty
// string.
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  // tolower is undefined for negative values, which UTF-8 bytes above 127 would be in a signed
  // char.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

std::unique_ptr<Recorder> Recorder::Open(const std::u16string& path, int width, int height, const Options& o,
                                         int* error) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return nullptr;
  };
  if (path.empty() || width <= 0 || height <= 0) return fail(CAPDECK_E_INVALIDARG);
  std::unique_ptr<Recorder> r(new Recorder);
  r->path_ = path;
  r->pathUtf8_ = ToUtf8(path);
  r->width_ = width;
  r->height_ = height;
  const std::string ext = LowerExtension(r->pathUtf8_);
  if (ext == "avi") {
    r->avi_ = AviWriter::Open(r->pathUtf8_, width, height, o.quality, o.frameRate);
    if (!r->avi_) return fail(CAPDECK_E_FAIL);
  } else if (ext == "ser" || ext == "mp4") {
    const BrinetApi& net = Brinet();
    if (!net.loaded) return fail(CAPDECK_E_NOTIMPL);
    // 64 bits: a large frame at a high rate overflows an int.
    const int64_t wanted = static_cast<int64_t>(width) * height * std::max(o.frameRate, 1) / 4;
    // A quarter bit per pixel: 1920x1080 at 25 gives 12,960,000; 640x480 at 10 gives 768,000 and
    // is raised to 1,000,000.
    const int bitRate = static_cast<int>(std::clamp<int64_t>(wanted, 1000000, INT32_MAX));
    r->video_ = net.Strelnet_OpenVideo(width, height, o.frameRate, bitRate, o.quality > 0 ? o.quality : 75,
                                       r->pathUtf8_.c_str(), 0);
    if (!r->video_) return fail(CAPDECK_E_FAIL);
    r->topDown_.resize(static_cast<size_t>(StrideOf(width, 24)) * static_cast<size_t>(height));
  } else {
    return fail(CAPDECK_E_FORMAT);
  }
  if (error) *error = CAPDECK_OK;
  return r;
}

Recorder::~Recorder() { Close(); }

Recorder::Written Recorder::Write(const Frame& f, unsigned milliseconds) {
  if (closed_ || f.empty()) return Written::kFailed;
  // This check also keeps the copy below inside topDown_, which Open sized for width_ and height_.
  if (f.bits != 24 || f.width != width_ || f.height != height_) return Written::kOtherSize;
  bool ok = false;
  if (avi_) {
    ok = avi_->Write(f.rows.data());
  } else if (video_) {
    const uint32_t stride = f.stride();
    // Line(y) counts from the picture's top, so this loop does the turning over.
    for (int y = 0; y < height_; ++y) std::memcpy(topDown_.data() + static_cast<size_t>(stride) * y, f.Line(y), stride);
    ok = Brinet().Strelnet_WriteVideo(video_, topDown_.data(), milliseconds) >= 0;
  }
  if (!ok) return Written::kFailed;
  ++frames_;
  return Written::kYes;
}

uint64_t Recorder::bytes() const {
  if (avi_) return avi_->bytes();
  struct stat st {};
  if (stat(pathUtf8_.c_str(), &st) == 0) return static_cast<uint64_t>(st.st_size);
  return 0;
}

// A second call returns false, so only the first one tells whether the file was finished well.
bool Recorder::Close() {
  if (closed_) return false;
  closed_ = true;
  bool ok = true;
  if (avi_) ok = avi_->Close();
  if (video_) ok = Brinet().Strelnet_CloseVideo(video_) >= 0;
  video_ = nullptr;
  return ok;
}

}  // namespace capdeck
