// Motion-JPEG samples to 24-bit BGR rows padded to 4 bytes, over libjpeg-turbo.
#include <turbojpeg.h>

#include <new>

#include "brinet/strelnet.h"
#include "frame.h"
#include "guard.h"

namespace {

struct Decoder {
  tjhandle tj = nullptr;
  int width = 0;
  int height = 0;
};

}  // namespace

extern "C" {

HMJPGDecoder MJPGDecoderOpen(int width, int height) {
  return brinet::Guard(__func__, nullptr, [&]() -> HMJPGDecoder {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return nullptr;
    auto* d = new (std::nothrow) Decoder;
    if (!d) return nullptr;
    d->tj = tjInitDecompress();
    if (!d->tj) {
      delete d;
      return nullptr;
    }
    d->width = width;
    d->height = height;
    return d;
  });
}

int MJPGDecoderDecode(HMJPGDecoder handle, const void* data, int length, void* output) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto* d = static_cast<Decoder*>(handle);
    if (!d || !data || !output || length <= 0) return STRELNET_E_POINTER;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* jpeg = static_cast<const unsigned char*>(data);
    const auto size = static_cast<unsigned long>(length);
    if (tjDecompressHeader3(d->tj, jpeg, size, &w, &h, &subsamp, &colorspace) != 0) return STRELNET_E_FAIL;
    // A sample of another size would not fit the caller's buffer.
    if (w != d->width || h != d->height) return STRELNET_E_INVALIDARG;
    // A warning (truncated data, a bad marker) fails the sample as well: the
    // caller drops it rather than showing a half-grey frame.
    const int rc =
        tjDecompress2(d->tj, jpeg, size, static_cast<unsigned char*>(output), w, static_cast<int>(brinet::Stride24(w)), h,
                      TJPF_BGR, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    return rc == 0 ? STRELNET_OK : STRELNET_E_FAIL;
  });
}

void MJPGDecoderClose(HMJPGDecoder handle) {
  brinet::GuardVoid(__func__, [&] {
    auto* d = static_cast<Decoder*>(handle);
    if (!d) return;
    tjDestroy(d->tj);
    delete d;
  });
}

}  // extern "C"
