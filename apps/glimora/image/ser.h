// SER video files, read frame by frame through the network-camera library's reader. Frames come as 24-bit
// DIBs (deeper samples by their top 8 bits, as that reader gives them).
#pragma once

#include <memory>
#include <string>

#include "image/dib.h"
#include "platform/wstr.h"

namespace brinet {
class SerReader;
}

class SerFile {
 public:
  SerFile();
  ~SerFile();
  SerFile(const SerFile&) = delete;
  SerFile& operator=(const SerFile&) = delete;

  // False when the file is not a SER file, is damaged, or lies about its sizes.
  bool Open(WStringView path);
  int FrameCount() const;
  int Index() const { return index_; }  // of the frame read last (-1 before the first)
  int Width() const;
  int Height() const;

  static constexpr int kPrevious = static_cast<int>(0x80000000u);
  // step 0: the first frame; 1: the next; kPrevious: the one before; a negative value: the frame of that index
  // (its bitwise complement). Empty at either end or when the frame cannot be read.
  PackedDib ReadFrame(int step);

 private:
  std::unique_ptr<brinet::SerReader> reader_;
  int index_ = -1;
};

// The first frame of a SER file, or nothing.
PackedDib LoadSerThumbnail(WStringView path);
