/*
 * Steps through the frames of a SER video and hands each out as a bottom-up 24-bit DIB.
 */
#include "image/ser.h"

#include <cstring>

#include "ser_file.h"

SerFile::SerFile() = default;
SerFile::~SerFile() = default;

bool SerFile::Open(WStringView path) {
  auto r = std::make_unique<brinet::SerReader>();
  if (!r->OpenFile(WToUtf8(path)) || r->frames() <= 0) return false;
  reader_ = std::move(r);
  // Before the first frame, so that a step of 1 reads frame 0.
  index_ = -1;
  return true;
}

int SerFile::FrameCount() const { return reader_ ? reader_->frames() : 0; }
int SerFile::Width() const { return reader_ ? reader_->header().width : 0; }
int SerFile::Height() const { return reader_ ? reader_->header().height : 0; }

// 0 is the first frame, 1 the next, kPrevious the one before, and another negative value the
// complement of a frame number: ~2 is -3 and gives frame 2.
PackedDib SerFile::ReadFrame(int step) {
  if (!reader_) return {};
  int i;
  if (step == 0) i = 0;
  else if (step == 1) i = index_ + 1;
  else if (step == kPrevious) i = index_ - 1;
  else if (step < 0) i = ~step;
  else return {};
  if (i < 0 || i >= reader_->frames()) return {};
  brinet::Frame f;
  if (!reader_->ReadFrame(i, &f)) return {};
  PackedDib d = PackedDib::Create(f.width, f.height, 24);
  if (!d) return {};
  // The reader's rows go top-down with the same padding; the DIB's bottom-up.
  const size_t stride = d.stride();
  for (int y = 0; y < f.height; ++y)
    std::memcpy(d.bits() + stride * static_cast<size_t>(f.height - 1 - y), f.bgr.data() + stride * static_cast<size_t>(y), stride);
  // Moved only after success, so a refused step keeps the position.
  index_ = i;
  return d;
}

PackedDib LoadSerThumbnail(WStringView path) {
  SerFile s;
  if (!s.Open(path)) return {};
  return s.ReadFrame(0);
}
