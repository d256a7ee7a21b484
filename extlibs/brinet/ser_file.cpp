/*
 * Turns SER headers, frames and time stamps into bytes and back. The writer puts out a header with
 * a frame count of 0, then the frames, and holds the stamps in memory until Close appends them and
 * rewrites the header with the real count. The reader settles in Open how many whole frames there
 * are and whether their stamps can be used; FrameMs rests on that, and FrameAt, DurationMs and
 * ReadFrame take their times from FrameMs.
 */
#include "ser_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace brinet {

namespace {

// Days from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kEpochTicks = 719162LL * 86400LL * 10000000LL;

// Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00. The shifts work on
// the unsigned copy, so negative values keep their bit pattern.
void Put32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
void Put64(uint8_t* p, int64_t v) {
  auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t Get32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
int64_t Get64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<int64_t>(u);
}

int64_t NowUnixMs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// A millisecond is 10000 ticks of 100 ns. The way back drops the part below a millisecond: 15000
// ticks past the Unix epoch give 1.
int64_t SerTicksFromUnixMs(int64_t unixMs) { return kEpochTicks + unixMs * 10000; }
int64_t UnixMsFromSerTicks(int64_t ticks) { return (ticks - kEpochTicks) / 10000; }

void EncodeSerHeader(const SerHeader& h, uint8_t out[kSerHeaderSize]) {
  // Clears the text fields and gaps that nothing below fills, so no stack bytes of the caller's
  // buffer reach the file.
  std::memset(out, 0, kSerHeaderSize);
  std::memcpy(out, "LUCAM-RECORDER", 14);
  Put32(out + 14, 0);
  Put32(out + 18, h.colorId);
  Put32(out + 22, h.littleEndian);
  Put32(out + 26, h.width);
  Put32(out + 30, h.height);
  Put32(out + 34, h.depth);
  Put32(out + 38, h.frameCount);
  std::memcpy(out + 82, "brinet", 6);  // instrument
  Put64(out + 162, h.dateTime);
  Put64(out + 170, h.dateTimeUtc);
}

bool DecodeSerHeader(const uint8_t* in, size_t size, SerHeader* h) {
  if (size < kSerHeaderSize) return false;
  // The fields are stored before they are judged, so h is overwritten even when the answer is
  // false.
  h->colorId = Get32(in + 18);
  h->littleEndian = Get32(in + 22);
  h->width = Get32(in + 26);
  h->height = Get32(in + 30);
  h->depth = Get32(in + 34);
  h->frameCount = Get32(in + 38);
  h->dateTime = Get64(in + 162);
  h->dateTimeUtc = Get64(in + 170);
  const bool knownColour = (h->colorId >= 0 && h->colorId <= 19) || h->colorId == kSerRgb || h->colorId == kSerBgr;
  // Both sides are known to be positive and at most 32768 before they are multiplied, so the
  // product cannot overflow. It also means FrameBytes is never 0, which SerReader::Open needs
  // because it divides by it.
  return knownColour && h->width > 0 && h->height > 0 && h->width <= 32768 && h->height <= 32768 &&
         static_cast<uint64_t>(h->width) * static_cast<uint64_t>(h->height) <= kSerMaxPixels && h->depth >= 1 &&
         h->depth <= 16 && h->frameCount >= 0;
}

SerWriter::~SerWriter() {
  // Without Close neither the stamps nor the count are written: the header on disk still says 0
  // frames, and the reader then goes by the file's size.
  if (file_) fclose(file_);
}

bool SerWriter::Open(const std::string& path, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kSerMaxPixels)
    return false;
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  header_.width = width;
  header_.height = height;
  const int64_t now = NowUnixMs();
  header_.dateTimeUtc = SerTicksFromUnixMs(now);
  tm local{};
  const time_t secs = static_cast<time_t>(now / 1000);
  localtime_r(&secs, &local);
  // The local time is the UTC stamp moved by the zone's offset in seconds: two hours east is 7200
  // s, or 72,000,000,000 ticks.
  header_.dateTime = header_.dateTimeUtc + static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
  uint8_t raw[kSerHeaderSize];
  EncodeSerHeader(header_, raw);
  // The header goes out now so that a full disk fails the open, not the close.
  if (fwrite(raw, 1, sizeof raw, file_) != sizeof raw || fflush(file_) != 0) {
    fclose(file_);
    file_ = nullptr;
    return false;
  }
  // Write takes only the length from this buffer: the bytes of a row without padding. At width 3
  // that is 9 bytes of each 12-byte input row.
  row_.resize(static_cast<size_t>(width) * 3);
  return true;
}

bool SerWriter::Write(const uint8_t* rgb, uint32_t ms) {
  if (!file_ || failed_ || !rgb) return false;
  const size_t stride = Stride24(header_.width);
  for (int y = 0; y < header_.height; ++y) {
    if (fwrite(rgb + stride * static_cast<size_t>(y), 1, row_.size(), file_) != row_.size()) {
      // The failure sticks: part of a frame may already be in the file, and a further frame would
      // start at the wrong offset. Later writes are refused and Close returns false.
      failed_ = true;
      return false;
    }
  }
  // The first stamp is the start of the recording, whatever clock fed it;
  // stamps rise as the reader wants them.
  stamps_.push_back(header_.dateTimeUtc + clock_.Next(ms) * 10000);
  // Stamp and count grow only after the whole frame went out, so there is one stamp for each
  // counted frame.
  ++header_.frameCount;
  return true;
}

bool SerWriter::Close() {
  if (!file_) return false;
  bool ok = !failed_;
  // The file position is still just past the last frame, where the trailer belongs, so the stamps
  // must go out before the seek back to the header.
  for (int64_t s : stamps_) {
    uint8_t b[8];
    Put64(b, s);
    if (ok && fwrite(b, 1, 8, file_) != 8) ok = false;
  }
  uint8_t raw[kSerHeaderSize];
  EncodeSerHeader(header_, raw);
  // The count is written last and only if all went well before; after an error the header keeps
  // its count of 0.
  if (ok && (fseek(file_, 0, SEEK_SET) != 0 || fwrite(raw, 1, sizeof raw, file_) != sizeof raw)) ok = false;
  if (fflush(file_) != 0) ok = false;
  // Runs after a failure too, so the handle is released either way. Clearing file_ keeps the
  // destructor from closing it again and makes a second Close return false.
  if (fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

SerReader::~SerReader() {
  if (file_) fclose(file_);
}

bool SerReader::OpenFile(const std::string& path) {
  file_ = fopen(path.c_str(), "rb");
  if (!file_) return false;
  // A failure from here on leaves the file open; the destructor closes it.
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(file_);
  if (size < 0) return false;
  FILE* f = file_;
  // Seeks before each read, so header, stamps and frames can be read in any order. The handle is
  // captured by value and stays open as long as the reader lives.
  return Open(
      [f](uint64_t offset, void* dst, size_t n) -> size_t {
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        return fread(dst, 1, n, f);
      },
      static_cast<uint64_t>(size));
}

bool SerReader::Open(ReadAt read, uint64_t size) {
  read_ = std::move(read);
  uint8_t raw[kSerHeaderSize];
  if (size < kSerHeaderSize || read_(0, raw, sizeof raw) != sizeof raw) return false;
  if (!DecodeSerHeader(raw, sizeof raw, &header_)) return false;
  const uint64_t frameBytes = header_.FrameBytes();
  // A file cut short plays the whole frames it holds; one whose writer never
  // wrote the count (a crash, a full disk) plays every frame that fits.
  const uint64_t fit = (size - kSerHeaderSize) / frameBytes;
  // With 18-byte frames and 69 bytes after the header, 69 / 18 = 3 whole frames fit; a header
  // count of 4, or of 0, gives 3, and a count of 2 gives 2.
  const uint64_t count = header_.frameCount > 0 ? std::min<uint64_t>(fit, static_cast<uint64_t>(header_.frameCount)) : fit;
  frames_ = static_cast<int>(std::min<uint64_t>(count, static_cast<uint64_t>(INT32_MAX)));
  const uint64_t trailer = kSerHeaderSize + frameBytes * static_cast<uint64_t>(frames_);
  // The trailer's stamps are used when each leaves a millisecond at least
  // and a day at most after the one before, and all span no more than a
  // 32-bit count of milliseconds; otherwise (a trailer that lies) frame times
  // are counted. They are checked in pieces and read again when wanted:
  // nothing is kept per frame.
  stampsAt_ = 0;
  // Stamps are looked for only when every frame the header counts is there. In a shorter file, or
  // one with a count of 0, the place after the last whole frame is not known to hold a trailer.
  if (frames_ > 0 && frames_ == header_.frameCount && size >= trailer + 8ull * static_cast<uint64_t>(frames_)) {
    constexpr size_t kPiece = 8192;
    constexpr int64_t kMinGapTicks = 10000, kMaxGapTicks = 86400LL * 1000 * 10000;
    std::vector<uint8_t> t(8 * kPiece);
    int64_t first = 0, prev = 0;
    bool rising = true;
    for (int i = 0; i < frames_ && rising; i += static_cast<int>(kPiece)) {
      const size_t n = std::min<size_t>(kPiece, static_cast<size_t>(frames_ - i));
      if (read_(trailer + 8ull * static_cast<uint64_t>(i), t.data(), 8 * n) != 8 * n) {
        rising = false;
        break;
      }
      for (size_t k = 0; k < n && rising; ++k) {
        const int64_t v = Get64(t.data() + 8 * k);
        if (i == 0 && k == 0) {
          first = prev = v;
          // The first stamp has none before it and must only not be negative. As later ones may
          // not fall below it, the subtractions further down stay within 64 bits.
          rising = v >= 0;
          continue;
        }
        // v >= prev first: a damaged stamp may lie anywhere, and the difference must not overflow.
        rising = v >= prev && v - prev >= kMinGapTicks && v - prev <= kMaxGapTicks &&
                 (v - first) / 10000 <= static_cast<int64_t>(UINT32_MAX);
        prev = v;
      }
    }
    if (rising) {
      // A trailer never starts before byte 178, so 0 is free to mean that no stamps are used.
      stampsAt_ = trailer;
      firstStamp_ = first;
    }
  }
  return true;
}

int64_t SerReader::FrameMs(int i) const {
  if (i < 0) return 0;
  uint8_t b[8];
  // If the stamp cannot be read now, this one frame gets the counted time instead of an error.
  if (stampsAt_ && i < frames_ && read_(stampsAt_ + 8ull * static_cast<uint64_t>(i), b, 8) == 8)
    return (Get64(b) - firstStamp_) / 10000;
  return static_cast<int64_t>(i) * 40;
}

int SerReader::FrameAt(int64_t ms) const {
  // Times rise with the frames: the last frame that starts by ms.
  int lo = 0, hi = frames_ - 1;
  while (lo < hi) {
    // Rounds up, so that lo = mid always moves on; rounding down would loop forever at lo = 1, hi
    // = 2. With frames at 0, 20 and 50 ms and ms = 49, mid 1 sets lo to 1, mid 2 sets hi to 1, and
    // the answer is 1. Without frames the loop is skipped and 0 comes back.
    const int mid = lo + (hi - lo + 1) / 2;
    if (FrameMs(mid) <= ms)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int64_t SerReader::DurationMs() const {
  if (frames_ <= 0) return 0;
  // One frame interval past the last frame's start.
  const int64_t last = FrameMs(frames_ - 1);
  // The average interval: frames at 0, 20 and 50 ms give 50 / 2 = 25, so 75 ms in all. A single
  // frame counts as 40 ms.
  const int64_t step = frames_ > 1 ? (last / (frames_ - 1)) : 40;
  return last + (step > 0 ? step : 40);
}

bool SerReader::ReadFrame(int i, Frame* out) {
  if (i < 0 || i >= frames_) return false;
  const size_t frameBytes = header_.FrameBytes();
  raw_.resize(frameBytes);
  const uint64_t at = kSerHeaderSize + static_cast<uint64_t>(frameBytes) * static_cast<uint64_t>(i);
  // A short read returns before out is touched, so the caller's frame keeps its old content.
  if (read_(at, raw_.data(), frameBytes) != frameBytes) return false;
  const int w = header_.width, h = header_.height, planes = header_.Planes();
  const bool wide = header_.depth > 8;
  const int shift = wide ? header_.depth - 8 : 0;
  const bool little = header_.littleEndian != 0;
  SizeFrame(out, w, h);
  out->ptsMs = FrameMs(i);
  const size_t stride = Stride24(w);
  // Takes an index in samples, not bytes. At depth 12 the shift is 4, so 0x0FF0 becomes 0xFF and
  // 0x0100 becomes 0x10. A value with bits above its depth is held at 255 instead of wrapping.
  auto sample = [&](size_t index) -> uint8_t {
    if (!wide) return raw_[index];
    const uint8_t a = raw_[2 * index], b = raw_[2 * index + 1];
    const unsigned v = little ? (a | (b << 8)) : ((a << 8) | b);
    return static_cast<uint8_t>(std::min(255u, v >> shift));
  };
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out->bgr.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      const size_t p =
          (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * static_cast<size_t>(planes);
      // Colour ids 0 to 19 all have one plane and come out as grey. Of the three-plane ids, RGB
      // has its ends swapped, since Frame holds BGR.
      if (planes == 1) {
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = sample(p);
      } else if (header_.colorId == kSerRgb) {
        dst[3 * x] = sample(p + 2);
        dst[3 * x + 1] = sample(p + 1);
        dst[3 * x + 2] = sample(p);
      } else {
        dst[3 * x] = sample(p);
        dst[3 * x + 1] = sample(p + 1);
        dst[3 * x + 2] = sample(p + 2);
      }
    }
  }
  return true;
}

}  // namespace brinet
