/*
 * Picks the routine that turns a raw frame into output pixels. A callback in the parameters takes
 * the whole job and ends the call; otherwise the method number, the sample type and the channel
 * order select one function, and a number without a match falls through to bilinear. Mono frames
 * are instead copied sample by sample into the colour channels, one row at a time.
 */
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {

namespace {

void Bilinear(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out, int bits,
              int spp, bool upsideDown) {
  DemosaicBilinearByte(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void Bilinear(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out, int bits,
              int spp, bool upsideDown) {
  DemosaicBilinearUshort(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace

template <typename T>
void PL_Demosaic(const DemosaicParams& pl, int pattern, const uint8_t* site, int method, int width, int height,
                 const T* in, T* out) {
  // Tested before the method and the frame size, so a callback also receives calls with an empty
  // frame.
  if (pl.callback != nullptr) {
    pl.callback(BayerFourCC(pattern), width, height, in, out, static_cast<uint8_t>(pl.bits), pl.callbackContext);
    return;
  }
  constexpr bool kByte = sizeof(T) == 1;
  const int bits = pl.bits;
  const int spp = pl.spp;
  const bool ud = pl.upsideDown;
  switch (method) {
    case 1:
      // This has to be if constexpr: the byte functions do not accept uint16_t pointers, so the
      // other branch must be discarded at compile time.
      if constexpr (kByte) {
        (pl.bgr ? DemosaicVngBgrByte : DemosaicVngRgbByte)(pattern, site, width, height, in, out, bits, spp, ud);
      } else {
        (pl.bgr ? DemosaicVngBgrUshort : DemosaicVngRgbUshort)(pattern, site, width, height, in, out, bits, spp, ud);
      }
      return;
    case 2:
      if constexpr (kByte) {
        (pl.bgr ? DemosaicPpgBgrByte : DemosaicPpgRgbByte)(pattern, site, width, height, in, out, bits, spp, ud);
      } else {
        (pl.bgr ? DemosaicPpgBgrUshort : DemosaicPpgRgbUshort)(pattern, site, width, height, in, out, bits, spp, ud);
      }
      return;
    case 3:
      if (pl.ahd == nullptr) break;  // no work buffers: bilinear below
      if constexpr (kByte) {
        (pl.bgr ? DemosaicAhdBgrByte : DemosaicAhdRgbByte)(pl.ahd, pattern, site, width, height, in, out, bits, spp,
                                                           ud);
      } else {
        (pl.bgr ? DemosaicAhdBgrUshort : DemosaicAhdRgbUshort)(pl.ahd, pattern, site, width, height, in, out, bits, spp,
                                                               ud);
      }
      return;
    default:
      break;
  }
  // Reached by method 3 without a workspace and by any number other than 1, 2 or 3. No bgr flag is
  // passed, so the channel order can arrive only through the site table.
  Bilinear(pattern, site, width, height, in, out, bits, spp, ud);
}

template <typename T>
void PL_ConvertMono(const DemosaicParams& pl, int width, int height, const T* in, T* out) {
  if (pl.callback != nullptr) {
    pl.callback(kFourCCMono, width, height, in, out, static_cast<uint8_t>(pl.bits), pl.callbackContext);
    return;
  }
  // Must precede the casts to size_t, where a negative width would become a huge count.
  if (width <= 0 || height <= 0) return;
  const int spp = pl.spp;
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t w = static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) {
    const T* src = in + static_cast<size_t>(y) * w;
    T* dst = ImageRow(out, pitch, OutputRowOf(y, height, pl.upsideDown));
    if (spp == 1) {
      for (size_t x = 0; x < w; ++x) dst[x] = src[x];
    } else if (spp == 3) {
      for (size_t x = 0; x < w; ++x) {
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      }
    } else {
      // Any spp other than 1 or 3 lands here and is written as four samples per pixel, the fourth
      // set to 0.
      for (size_t x = 0; x < w; ++x) {
        dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = src[x];
        dst[4 * x + 3] = 0;
      }
    }
  }
}

// The template bodies are defined in this file, so other files link to the instantiations made
// here.
template void PL_Demosaic<uint8_t>(const DemosaicParams&, int, const uint8_t*, int, int, int, const uint8_t*, uint8_t*);
template void PL_Demosaic<uint16_t>(const DemosaicParams&, int, const uint8_t*, int, int, int, const uint16_t*,
                                    uint16_t*);
template void PL_ConvertMono<uint8_t>(const DemosaicParams&, int, int, const uint8_t*, uint8_t*);
template void PL_ConvertMono<uint16_t>(const DemosaicParams&, int, int, const uint16_t*, uint16_t*);

}  // namespace brivo
