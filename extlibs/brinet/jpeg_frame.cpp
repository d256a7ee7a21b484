/*
 * Turns one JPEG sample into a BGR frame, scaled when the caller asks for another size. The header
 * is read first, then the claimed dimensions are held against a pixel bound and against the amount
 * of entropy-coded data present; only a sample that passes gets picture memory. libjpeg-turbo then
 * decodes straight into the caller's frame or, if scaling is due, into an intermediate one that
 * swscale reads. The codec handle, the scaler and that intermediate frame are kept between calls
 * without a lock, so calls on one decoder must not overlap.
 */
#include "jpeg_frame.h"

#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace brinet {

// The handle is null if this fails; Size() tests it, and Decode() goes through Size() first.
JpegFrameDecoder::JpegFrameDecoder() : tj_(tjInitDecompress()) {}

JpegFrameDecoder::~JpegFrameDecoder() {
  if (tj_) tjDestroy(tj_);
  sws_freeContext(sws_);
}

void JpegFrameDecoder::SetFrameSize(int width, int height) {
  // 0 stands for "size not known" and makes Decode() fall back to kMaxFramePixels. The casts come
  // before the product, since 65536 x 65536 already overflows an int.
  frameBound_ = width > 0 && height > 0 ? std::min<uint64_t>(kMaxFramePixels, static_cast<uint64_t>(width) *
                                                                                  static_cast<uint64_t>(height) *
                                                                                  kJpegFrameGrowth)
                                        : 0;
}

namespace {

// C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie in the range but start
// no frame.
bool IsFrameHeader(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Units of coding a frame header claims, in bits its scans need at least;
// false for a header no picture can have.
bool FrameNeeds(uint8_t marker, const uint8_t* seg, size_t len, uint64_t* bits, uint64_t* pixels, bool* arithmetic) {
  // seg starts after the length field: precision, height (2 bytes), width (2), component count,
  // then 3 bytes a component, the middle one holding the sampling factors. A height of 0, which
  // JPEG lets a later marker fill in, is refused too.
  if (len < 6) return false;
  const uint64_t height = static_cast<uint64_t>(seg[1]) << 8 | seg[2], width = static_cast<uint64_t>(seg[3]) << 8 | seg[4];
  const size_t components = seg[5];
  if (!width || !height || !components || len < 6 + 3 * components) return false;
  uint64_t hmax = 1, vmax = 1;
  for (size_t c = 0; c < components; ++c) {
    const uint64_t h = seg[7 + 3 * c] >> 4, v = seg[7 + 3 * c] & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return false;
    hmax = std::max(hmax, h);
    vmax = std::max(vmax, v);
  }
  // The low two bits give the process: C3, C7, CB and CF are lossless, C2, C6, CA and CE
  // progressive.
  const bool lossless = (marker & 3) == 3;
  const bool progressive = (marker & 3) == 2;
  *arithmetic = marker >= 0xC9;
  *pixels = width * height;
  *bits = 0;
  for (size_t c = 0; c < components; ++c) {
    const uint64_t h = seg[7 + 3 * c] >> 4, v = seg[7 + 3 * c] & 15;
    // Sizes round up. 640 x 480 with 2x2 luma sampling has 4800 luma and twice 1200 chroma blocks,
    // 7200 in all. A sequential block takes at least one bit for its DC code and one for its AC
    // codes, so 14400 bits; progressive is held to one bit a block, lossless to one a sample.
    const uint64_t cw = (width * h + hmax - 1) / hmax, ch = (height * v + vmax - 1) / vmax;
    *bits += lossless ? cw * ch : ((cw + 7) / 8) * ((ch + 7) / 8) * (progressive ? 1 : 2);
  }
  return true;
}

}  // namespace

// Walks the markers without decoding and adds up the data of all scans. The 640 x 480 picture
// above needs 1800 bytes of it; with 1000 it is refused.
bool JpegScanHolds(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  uint64_t needBits = 0, pixels = 0, scanBytes = 0;
  bool framed = false, arithmetic = false;
  size_t i = 2;
  while (i + 1 < n) {
    if (p[i] != 0xFF) return false;  // no marker where one was due
    const uint8_t m = p[i + 1];
    if (m == 0xFF) {  // a fill byte
      ++i;
      continue;
    }
    i += 2;
    if (m == 0xD9) break;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a length
    // Data that ends here is not refused outright; what was counted so far decides below.
    if (i + 2 > n) break;
    const size_t len = static_cast<size_t>(p[i]) << 8 | p[i + 1];
    // The length includes its own two bytes. A smaller one would make len - 2 wrap around.
    if (len < 2) return false;
    if (IsFrameHeader(m)) {
      if (framed || i + len > n || !FrameNeeds(m, p + i + 2, len - 2, &needBits, &pixels, &arithmetic)) return false;
      framed = true;
    }
    // This may step past n; both loops test i before reading, so the walk just ends.
    i += len;
    if (m != 0xDA) continue;
    // A scan's entropy-coded data, up to the first marker that is no restart.
    while (i < n) {
      const auto* ff = static_cast<const uint8_t*>(std::memchr(p + i, 0xFF, n - i));
      const size_t at = ff ? static_cast<size_t>(ff - p) : n;
      scanBytes += at - i;
      i = at;
      if (i + 1 >= n) break;
      const uint8_t next = p[i + 1];
      // FF 00 is a stuffed data byte and D0 to D7 are restarts, so the scan goes on. At another
      // marker i stays on its FF for the outer loop.
      if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
      scanBytes += 2;
      i += 2;
    }
  }
  if (!framed) return false;
  // Arithmetic coding can spend less than a bit on a block, so the bit count does not apply and a
  // ratio of pixels to bytes is used.
  if (arithmetic) return pixels <= scanBytes * kJpegArithmeticPixelsPerByte;
  return needBits <= scanBytes * 8;
}

bool JpegFrameDecoder::Size(const uint8_t* data, size_t size, int* width, int* height) {
  int subsamp = 0, colorspace = 0;
  // The ULONG_MAX test keeps the cast from cutting the size where unsigned long is 32 bits.
  return tj_ && size > 0 && size <= static_cast<size_t>(ULONG_MAX) &&
         tjDecompressHeader3(tj_, data, static_cast<unsigned long>(size), width, height, &subsamp, &colorspace) == 0 &&
         *width > 0 && *height > 0;
}

bool JpegFrameDecoder::Decode(const uint8_t* data, size_t size, int outW, int outH, Frame* out) {
  int w = 0, h = 0;
  if (!Size(data, size, &w, &h) ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > (frameBound_ ? frameBound_ : kMaxFramePixels) ||
      !JpegScanHolds(data, size)) {
    ReleaseFrame(out);
    return false;
  }
  if (outW <= 0 || outH <= 0) outW = w, outH = h;
  // A warning (data cut short, corrupt entropy data, a stray marker) fails
  // the sample as an error does.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  Frame* target = w == outW && h == outH ? out : &native_;
  // Without scaling the intermediate frame is not needed, so its memory is given back.
  if (target == out) ReleaseFrame(&native_);
  SizeFrame(target, w, h);
  if (tjDecompress2(tj_, data, static_cast<unsigned long>(size), target->bgr.data(), w, static_cast<int>(Stride24(w)),
                    h, TJPF_BGR, flags) != 0) {
    // The target may be partly written, and may be native_ rather than out, so both are released.
    ReleaseFrame(target);
    ReleaseFrame(out);
    return false;
  }
  if (target == out) return true;
  // Returns the same context while sizes stay equal, else frees it and makes a new one; the result
  // must therefore replace sws_.
  sws_ = sws_getCachedContext(sws_, w, h, AV_PIX_FMT_BGR24, outW, outH, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) return false;
  SizeFrame(out, outW, outH);
  // Packed BGR has a single plane; the other entries stay null.
  const uint8_t* src[4] = {native_.bgr.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {static_cast<int>(Stride24(w)), 0, 0, 0};
  uint8_t* dst[4] = {out->bgr.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {static_cast<int>(Stride24(outW)), 0, 0, 0};
  sws_scale(sws_, src, srcStride, 0, h, dst, dstStride);
  return true;
}

}  // namespace brinet
