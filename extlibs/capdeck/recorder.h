// A recording of 24-bit frames into one file, by its extension: ".avi" through the AVI writer
// (uncompressed, or MJPG at a quality), ".ser" and ".mp4" through the network-camera library's writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "brinet/strelnet.h"
#include "capdeck/capdeck.h"
#include "frame.h"

namespace capdeck {

class Recorder {
 public:
  struct Options {
    int frameRate = 25;
    int quality = -1;  // MJPG quality of AVI files (-1 uncompressed); H.264 quality of MP4 files
  };
  // Null when the file cannot be made or the type is not known; the reason as a CAPDECK_E_ code.
  static std::unique_ptr<Recorder> Open(const std::u16string& path, int width, int height, const Options& o, int* error);
  ~Recorder();

  // A frame of the recording's size: written, of another size (not written: the file has one size), or
  // refused by the file (a full or failing disk).
  enum class Written { kYes, kOtherSize, kFailed };
  Written Write(const Frame& f, unsigned milliseconds);
  bool Close();
  const std::u16string& path() const { return path_; }
  uint64_t frames() const { return frames_; }
  uint64_t bytes() const;

 private:
  Recorder() = default;
  std::u16string path_;
  std::string pathUtf8_;
  std::unique_ptr<AviWriter> avi_;
  HStrelnetVideo video_ = nullptr;
  std::vector<uint8_t> topDown_;
  int width_ = 0, height_ = 0;
  uint64_t frames_ = 0;
  bool closed_ = false;
};

std::string ToUtf8(const std::u16string& s);
std::u16string FromUtf8(const std::string& s);
// A device-list entry from a library's fixed-size UTF-8 id and display name (cut to fit).
template <size_t IdSize, size_t NameSize>
CapdeckDeviceInfo DeviceInfoOf(const char (&id)[IdSize], const char (&name)[NameSize], int32_t kind) {
  CapdeckDeviceInfo d{};
  const std::u16string i = FromUtf8(std::string(id, strnlen(id, IdSize)));
  const std::u16string n = FromUtf8(std::string(name, strnlen(name, NameSize)));
  std::copy_n(i.begin(), std::min<size_t>(i.size(), 127), d.id);
  std::copy_n(n.begin(), std::min<size_t>(n.size(), 127), d.name);
  d.kind = kind;
  return d;
}

}  // namespace capdeck
