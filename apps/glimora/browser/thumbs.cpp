/*
 * Turns one image file into a large and a small thumbnail as 24-bit rows, along with facts about
 * the full image. LoadFileThumbnails picks a reader by file name or leading bytes and gets back a
 * DIB, often already reduced. It fits both boxes to the full image's size and has
 * MakeThumbnailBits build each set of rows. That step checks the DIB, expands it to 24 bits if
 * needed, then copies it or resamples it, by bilinear sampling or by area averaging. Failures come
 * back as empty results, and a flag tells a file that was there but gave no picture from one that
 * could not be read at all.
 */
#include "browser/thumbs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/fits.h"
#include "image/ser.h"
#include "picfile/picfile.h"

namespace browse {

namespace {

// Files above this size are not read for a thumbnail.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 31;

// Truncates, so callers add 0.5 first to round. The bounds are needed because converting a float
// outside the byte's range is undefined.
uint8_t clampByte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN as 0
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Column j samples the source at j * w / W, measured from the left edge and not from pixel
// centres. With w = 2 and W = 3, column 1 reads position 0.67 and blends both pixels, while column
// 2 reads 1.33, where x0 and x1 are both held at 1 and the edge pixel repeats. Rows work the same
// way.
void bilinear(uint8_t* dst, int W, int H, const uint8_t* src, int w, int h) {
  const float sx = static_cast<float>(w) / static_cast<float>(W), sy = static_cast<float>(h) / static_cast<float>(H);
  const size_t sstride = Stride24(w), dstride = Stride24(W);
  // The column positions are the same for every row, so they are worked out once.
  std::vector<int> x0s(static_cast<size_t>(W)), x1s(static_cast<size_t>(W));
  std::vector<float> fxs(static_cast<size_t>(W));
  for (int j = 0; j < W; ++j) {
    const float fx = static_cast<float>(j) * sx;
    const int x0 = std::min(w - 1, static_cast<int>(fx));
    x0s[static_cast<size_t>(j)] = x0;
    x1s[static_cast<size_t>(j)] = std::min(w - 1, x0 + 1);
    fxs[static_cast<size_t>(j)] = fx - static_cast<float>(x0);
  }
  for (int i = 0; i < H; ++i) {
    const float fy0 = static_cast<float>(i) * sy;
    const int y0 = std::min(h - 1, static_cast<int>(fy0)), y1 = std::min(h - 1, y0 + 1);
    const float fy = fy0 - static_cast<float>(y0);
    const uint8_t* r0 = src + sstride * static_cast<size_t>(y0);
    const uint8_t* r1 = src + sstride * static_cast<size_t>(y1);
    uint8_t* out = dst + dstride * static_cast<size_t>(i);
    for (int j = 0; j < W; ++j) {
      const size_t a = 3 * static_cast<size_t>(x0s[static_cast<size_t>(j)]), b = 3 * static_cast<size_t>(x1s[static_cast<size_t>(j)]);
      const float fx = fxs[static_cast<size_t>(j)];
      for (int c = 0; c < 3; ++c) {
        const float v = (r0[a + c] * (1 - fy) + r1[a + c] * fy) * (1 - fx) + (r0[b + c] * (1 - fy) + r1[b + c] * fy) * fx + 0.5f;
        out[3 * j + c] = clampByte(v);
      }
    }
    std::memset(out + 3 * static_cast<size_t>(W), 0, dstride - 3 * static_cast<size_t>(W));
  }
}

// Where a source column or row lands: its first destination index, the share it gives that one and the share
// it gives the next (a source pixel that straddles a boundary is split by its overlap).
struct Split {
  int index;
  // The shares add up to 1, and second stays 0 for the last destination index.
  float first, second;
};
// Needs scale = n / N to be at least 1, so that a source pixel touches no more than two
// destinations. For n = 3 and N = 2 the scale is 1.5: pixel 0 gives {0, 1, 0}, pixel 1 crosses the
// boundary at 1.5 and gives {0, 0.5, 0.5}, and pixel 2 gives {1, 1, 0}. The min keeps a division
// that rounds up from reaching index N.
std::vector<Split> splits(int n, int N, float scale) {
  std::vector<Split> out(static_cast<size_t>(n));
  for (int x = 0; x < n; ++x) {
    const int d = std::min(N - 1, static_cast<int>(static_cast<float>(x) / scale));
    const float boundary = static_cast<float>(d + 1) * scale;
    if (boundary < static_cast<float>(x + 1) && d + 1 < N) out[static_cast<size_t>(x)] = {d, boundary - static_cast<float>(x), static_cast<float>(x + 1) - boundary};
    else out[static_cast<size_t>(x)] = {d, 1.0f, 0.0f};
  }
  return out;
}

void areaAverage(uint8_t* dst, int W, int H, const uint8_t* src, int w, int h) {
  const float sx = static_cast<float>(w) / static_cast<float>(W), sy = static_cast<float>(h) / static_cast<float>(H);
  const size_t sstride = Stride24(w), dstride = Stride24(W), n = 3 * static_cast<size_t>(W);
  const std::vector<Split> cols = splits(w, W, sx), rows = splits(h, H, sy);
  std::vector<float> line(n), accA(n, 0.0f), accB(n, 0.0f);
  float* cur = accA.data();
  float* next = accB.data();
  // The weights gathered by one destination pixel total sx * sy. Going from 4 × 4 to 2 × 2, two
  // white and two black pixels sum to 510, and 510 / 4 + 0.5 gives 128.
  const float norm = 1.0f / (sx * sy);
  int I = 0;
  auto write = [&](int row, const float* acc) {
    uint8_t* out = dst + dstride * static_cast<size_t>(row);
    for (size_t k = 0; k < n; ++k) out[k] = clampByte(acc[k] * norm + 0.5f);
    std::memset(out + n, 0, dstride - n);
  };
  for (int y = 0; y < h; ++y) {
    const Split& r = rows[static_cast<size_t>(y)];
    while (I < r.index) {
      write(I, cur);
      std::swap(cur, next);
      std::fill(next, next + n, 0.0f);
      ++I;
    }
    std::fill(line.begin(), line.end(), 0.0f);
    const uint8_t* p = src + sstride * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const Split& c = cols[static_cast<size_t>(x)];
      float* a = line.data() + 3 * static_cast<size_t>(c.index);
      a[0] += p[0] * c.first;
      a[1] += p[1] * c.first;
      a[2] += p[2] * c.first;
      // For the last destination column a[3] to a[5] lie past the end of line, so the zero share
      // must skip the additions, not just add nothing.
      if (c.second > 0.0f) {
        a[3] += p[0] * c.second;
        a[4] += p[1] * c.second;
        a[5] += p[2] * c.second;
      }
    }
    for (size_t k = 0; k < n; ++k) cur[k] += line[k] * r.first;
    if (r.second > 0.0f)
      for (size_t k = 0; k < n; ++k) next[k] += line[k] * r.second;
  }
  // The rows the floating-point steps left incomplete at the bottom are written from what they gathered.
  for (; I < H; ++I) {
    // The last destination row always comes through here, since the loop above writes a row only
    // when a later one begins.
    write(I, cur);
    std::swap(cur, next);
    std::fill(next, next + n, 0.0f);
  }
}

// A 24-bit copy of a DIB of another bit count: palettes looked up, 5-5-5 and 32-bit pixels unpacked, deep
// samples by their top bits.
PackedDib to24(const void* dib) {
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (DibIsHighBitRgb(dib)) {
    // The converter hands over a buffer of its own, and Adopt makes the PackedDib its owner.
    void* copy = DibConvert48To24(dib);
    return copy ? PackedDib::Adopt(copy) : PackedDib();
  }
  const int w = h->biWidth, ht = h->biHeight, bits = h->biBitCount;
  PackedDib out = PackedDib::Create(w, ht, 24);
  if (!out) return out;
  const uint8_t* src = DibBits(dib);
  const uint32_t sstride = DibStride(dib);
  const RGBQUAD* table = DibColors(dib);
  const unsigned colours = DibColorCount(dib);
  for (int y = 0; y < ht; ++y) {
    const uint8_t* s = src + static_cast<size_t>(sstride) * static_cast<size_t>(y);
    uint8_t* d = out.bits() + static_cast<size_t>(out.stride()) * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x, d += 3) {
      if (bits <= 8) {
        unsigned index;
        // In packed rows the leftmost pixel sits in the highest bits: at 4 bits, pixel 1 is the
        // low half of byte 0; at 1 bit, pixel 10 is byte 1 shifted right by 5.
        if (bits == 8) index = s[x];
        else if (bits == 4) index = (s[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        else index = (s[x / 8] >> (7 - x % 8)) & 1;
        // An index beyond the colour table becomes black and does not read past the table.
        const RGBQUAD q = index < colours ? table[index] : RGBQUAD{0, 0, 0, 0};
        d[0] = q.rgbBlue;
        d[1] = q.rgbGreen;
        d[2] = q.rgbRed;
      } else if (bits == 16) {
        // Low byte first, with blue in the lowest five bits. Multiplying before dividing maps
        // 0..31 onto the full 0..255: 31 gives 255 and 16 gives 131.
        const unsigned v = static_cast<unsigned>(s[2 * x] | (s[2 * x + 1] << 8));
        d[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
        d[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
        d[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
      } else {  // 32
        // The first three bytes are already blue, green and red; the fourth is dropped.
        std::memcpy(d, s + 4 * static_cast<size_t>(x), 3);
      }
    }
  }
  return out;
}

// Lets a unique_ptr give the picture library's buffer back through the library's own release call.
struct PicFileFree {
  void operator()(void* p) const { PicFile_Free(p); }
};

// Only s is folded, and only A to Z, so tail must be given in lower case: "M31.FITS" matches
// ".fits".
bool endsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t k = 0; k < tail.size(); ++k) {
    char c = s[s.size() - tail.size() + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[k]) return false;
  }
  return true;
}

}  // namespace

// The product is taken in 64 bits so that box * h cannot overflow an int. 2000 × 1500 in a box of
// 96 gives 96 × 72; 1000 × 1 gives a height of 0, which the last lines raise to 1.
void ThumbnailSize(int w, int h, int box, int& outW, int& outH) {
  if (w <= box && h <= box) {
    outW = w;
    outH = h;
  } else if (w >= h) {
    outW = box;
    outH = static_cast<int>(static_cast<int64_t>(box) * h / w);
  } else {
    outW = static_cast<int>(static_cast<int64_t>(box) * w / h);
    outH = box;
  }
  outW = std::max(1, outW);
  outH = std::max(1, outH);
}

void ResampleRgb24(uint8_t* dst, int W, int H, const uint8_t* src, int w, int h) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return;
  // Area averaging relies on both scales being above 1, so an image that keeps or gains size in
  // even one direction goes to bilinear.
  if (W >= w || H >= h) bilinear(dst, W, H, src, w, h);
  else areaAverage(dst, W, H, src, w, h);
}

std::vector<uint8_t> MakeThumbnailBits(const void* dib, int W, int H) {
  std::vector<uint8_t> rows;
  // Validation comes before any header field is used, because the sizes and offsets below are
  // taken from the header.
  if (!dib || W <= 0 || H <= 0 || !DibIsValid(dib, DibContentSize(dib))) return rows;
  PackedDib expanded;
  const void* src = dib;
  if (DibHeader(dib)->biBitCount != 24) {
    expanded = to24(dib);
    if (!expanded) return rows;
    src = expanded.get();
  }
  const int w = DibHeader(src)->biWidth, h = DibHeader(src)->biHeight;
  try {
    rows.resize(Stride24(W) * static_cast<size_t>(H));
  } catch (const std::bad_alloc&) {
    return {};
  }
  // At equal size both sides are 24-bit rows with the same stride, so one block copy does.
  if (W == w && H == h) std::memcpy(rows.data(), DibBits(src), rows.size());
  else ResampleRgb24(rows.data(), W, H, DibBits(src), w, h);
  return rows;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Only a regular file has a size that tells how much to read, so directories and devices are
  // turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return false;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out.data() + got, size - got);
    // A signal may interrupt the read before any byte arrives; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank meanwhile is read only as far as it goes.
  out.resize(got);
  // On a short read the result is false, but out still holds the bytes that did arrive.
  return got == size;
}

namespace {

// A file's bytes mapped for reading: pages the system can drop again, never a copy on the heap.
class MappedFile {
 public:
  // An empty, oversized or non-regular file, or a failed mapping, leaves data_ null while opened_
  // is true. The descriptor can be closed at the end because a mapping outlives it.
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    opened_ = true;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(p);
        size_ = static_cast<size_t>(st.st_size);
        ::madvise(p, size_, MADV_SEQUENTIAL);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  // A copy would unmap the same pages a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool opened() const { return opened_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool opened_ = false;
};

// Follows symbolic links, so a link counts by its target and a dangling one is not readable.
bool readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

Thumbnails LoadFileThumbnails(const std::string& file, const ThumbnailOptions& o) {
  Thumbnails t;
  if (file.empty()) return t;
  PackedDib dib;
  std::unique_ptr<void, PicFileFree> library;
  // Borrowed: it points into dib or library, whichever the chosen reader filled, and both live
  // until the function returns.
  const void* image = nullptr;
  int fullW = 0, fullH = 0, fullBits = 0;
  bool grey8 = false, known = false;
  // With the default large box of 96 this allows 384 pixels on a side.
  const auto bound = static_cast<uint32_t>(kMostSourceFactor * std::max(o.largeBox, 1));
  if (o.astronomy && (endsWithNoCase(file, ".ser") || endsWithNoCase(file, ".fit") || endsWithNoCase(file, ".fits"))) {
    // These readers take the path as text.
    if (!IsValidUtf8(file)) return t;
    if (endsWithNoCase(file, ".ser")) {
      dib = LoadSerThumbnail(Utf8ToW(file));
    } else {
      FitsImageFacts facts;
      dib = ReadFitsThumbnailSource(Utf8ToW(file), bound, facts);
      fullW = facts.width, fullH = facts.height, fullBits = facts.bits;
      // Facts replace the DIB's own header values only when the picture was reduced; otherwise the
      // header still describes the image.
      known = dib && facts.reduced;
    }
    image = dib.get();
    if (!image) t.unreadable = readable(file);
  } else {
    const MappedFile bytes(file);
    if (!bytes.data()) {
      // An empty regular file opens but has no data, so it is marked unreadable; a directory opens
      // too, but readable() rejects it.
      t.unreadable = bytes.opened() && readable(file);
      return t;
    }
    // JPEG is recognised by its start-of-image marker and the 0xFF of the next one, whatever the
    // file is called.
    if (bytes.size() >= 3 && bytes.data()[0] == 0xFF && bytes.data()[1] == 0xD8 && bytes.data()[2] == 0xFF) {
      dib = DecodeJpegScaled(bytes.data(), bytes.size(), o.largeBox, fullW, fullH);
      image = dib.get();
    } else {
      PicFileFacts facts{};
      library.reset(PicFile_OpenReduced(bytes.data(), bytes.size(), bound, bound, &facts, nullptr));
      image = library.get();
      if (image && facts.reduced) {
        fullW = static_cast<int>(facts.width), fullH = static_cast<int>(facts.height), fullBits = static_cast<int>(facts.bits);
        grey8 = facts.grey8 != 0;
        known = true;
      }
    }
    if (!image) t.unreadable = true;
  }
  if (!image || !DibIsValid(image, DibContentSize(image))) {
    // A picture that was decoded but fails validation also counts as unreadable.
    t.unreadable = t.unreadable || image != nullptr;
    return t;
  }
  const BITMAPINFOHEADER* h = DibHeader(image);
  // Still zero when the reader gave no separate full size; the DIB is then taken as the whole
  // image.
  if (fullW <= 0) {
    fullW = h->biWidth;
    fullH = h->biHeight;
  }
  int lw, lh, sw, sh;
  // Fitted from the full size, since a reduced picture's rounded sides can shift the shape: 1000 ×
  // 999 gives 96 × 95, but a 125 × 125 reduction of it would give 96 × 96.
  ThumbnailSize(fullW, fullH, o.largeBox, lw, lh);
  ThumbnailSize(fullW, fullH, o.smallBox, sw, sh);
  std::vector<uint8_t> large = MakeThumbnailBits(image, lw, lh), small = MakeThumbnailBits(image, sw, sh);
  t.imageWidth = fullW;
  t.imageHeight = fullH;
  // A reduced picture is 24-bit: the facts are the image's own.
  t.imageBitCount = known ? fullBits : h->biBitCount;
  t.imageFlags = (known ? grey8 : DibIsGrey8(image)) ? kImageGrey8 : 0;
  // Each size is stored on its own, rows together with their dimensions, so one that could not be
  // made leaves the other usable.
  if (!large.empty()) {
    t.largeRows = std::move(large);
    t.largeWidth = lw;
    t.largeHeight = lh;
  }
  if (!small.empty()) {
    t.smallRows = std::move(small);
    t.smallWidth = sw;
    t.smallHeight = sh;
  }
  return t;
}

}  // namespace browse
