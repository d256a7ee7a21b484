#include "jpeg_frame.h"

#include <turbojpeg.h>

#include <algorithm>
#include <climits>

extern "C" {
#include <libswscale/swscale.h>
}

namespace brinet {

JpegFrameDecoder::JpegFrameDecoder() : tj_(tjInitDecompress()) {}

JpegFrameDecoder::~JpegFrameDecoder() {
  if (tj_) tjDestroy(tj_);
  sws_freeContext(sws_);
}

void JpegFrameDecoder::SetFrameSize(int width, int height) {
  frameBound_ = width > 0 && height > 0 ? std::min<uint64_t>(kMaxFramePixels, static_cast<uint64_t>(width) *
                                                                                  static_cast<uint64_t>(height) *
                                                                                  kJpegFrameGrowth)
                                        : 0;
}

uint64_t JpegFrameDecoder::PictureBound(size_t bytes) const {
  if (frameBound_) return frameBound_;
  return std::min<uint64_t>(kMaxFramePixels, std::max<uint64_t>(kJpegFreePixels, bytes * kJpegPixelsPerByte));
}

bool JpegFrameDecoder::Size(const uint8_t* data, size_t size, int* width, int* height) {
  int subsamp = 0, colorspace = 0;
  return tj_ && size > 0 && size <= static_cast<size_t>(ULONG_MAX) &&
         tjDecompressHeader3(tj_, data, static_cast<unsigned long>(size), width, height, &subsamp, &colorspace) == 0 &&
         *width > 0 && *height > 0;
}

bool JpegFrameDecoder::Decode(const uint8_t* data, size_t size, int outW, int outH, Frame* out) {
  int w = 0, h = 0;
  if (!Size(data, size, &w, &h) || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > PictureBound(size))
    return false;
  if (outW <= 0 || outH <= 0) outW = w, outH = h;
  // A warning (data cut short, corrupt entropy data, a stray marker) fails
  // the sample as an error does.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  Frame* target = w == outW && h == outH ? out : &native_;
  target->width = w;
  target->height = h;
  target->bgr.resize(Image24(w, h));
  if (tjDecompress2(tj_, data, static_cast<unsigned long>(size), target->bgr.data(), w, static_cast<int>(Stride24(w)),
                    h, TJPF_BGR, flags) != 0)
    return false;
  if (target == out) return true;
  sws_ = sws_getCachedContext(sws_, w, h, AV_PIX_FMT_BGR24, outW, outH, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) return false;
  out->width = outW;
  out->height = outH;
  out->bgr.resize(Image24(outW, outH));
  const uint8_t* src[4] = {native_.bgr.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {static_cast<int>(Stride24(w)), 0, 0, 0};
  uint8_t* dst[4] = {out->bgr.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {static_cast<int>(Stride24(outW)), 0, 0, 0};
  sws_scale(sws_, src, srcStride, 0, h, dst, dstStride);
  return true;
}

}  // namespace brinet
