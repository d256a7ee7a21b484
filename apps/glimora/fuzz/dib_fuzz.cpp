// Packed DIBs from outside (files, the clipboard, drops, stored blobs) are checked once against the length of
// their block. The bytes are put in a block of exactly their size, so that a read past it is caught; a block
// the check accepts is copied to a block of exactly its content, which must then survive everything that
// reads a DIB (the engine's operations included) without leaving it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/dib.h"
#include "image/dib_convert.h"
#include "imageops/capture.h"
#include "imageops/engine.h"
#include "imageops/quantize.h"
#include "imageops/tone.h"

namespace {

// Each operation on its own copy of exactly the content.
template <typename F>
void OnCopy(const PackedDib& d, F f) {
  void* p = PackedDib::CopyOf(d.get()).release();
  f(&p);
  std::free(p);
}

void Engine(const PackedDib& d) {
  const int bits = DibHeader(d.get())->biBitCount;
  const int w = DibHeader(d.get())->biWidth, h = DibHeader(d.get())->biHeight;
  OnCopy(d, [](void** p) { DibRankFilter(*p, 3, 1, 50); });
  OnCopy(d, [](void** p) { DibConvolve(*p, GaussKernel(1), 1, 10); });
  OnCopy(d, [](void** p) { DibSobel(*p); });
  OnCopy(d, [](void** p) { DibRoberts(*p); });
  OnCopy(d, [bits](void** p) { DibMorphology(*p, bits, 1, 10, 4, 0, 1, 50); });
  OnCopy(d, [bits](void** p) { DibMorphology(*p, bits, 1, 10, 3, 1, 6, 50); });
  OnCopy(d, [](void** p) { DibDistance(*p, 50); });
  OnCopy(d, [](void** p) { DibThin(*p, 50); });
  OnCopy(d, [](void** p) { DibEqualizeBestFit(*p); });
  OnCopy(d, [](void** p) { DibEqualizeLocalExp(*p, 3); });
  OnCopy(d, [](void** p) { DibRotate90(p); });
  OnCopy(d, [](void** p) { DibRotate(p, 30, 1); });
  OnCopy(d, [w, h](void** p) { DibResize(p, w + 1, h, 2); });
  OnCopy(d, [w, h](void** p) { DibCrop(p, RECT{0, 0, w / 2, h / 2}); });
  OnCopy(d, [](void** p) { DibToGrey(p); });
  OnCopy(d, [](void** p) { DibInvert(*p); });
  OnCopy(d, [](void** p) { DibExtractColor(p, 2); });
  OnCopy(d, [](void** p) { DibAdjustColor(*p, kAdjustHls, 30, 10, 10); });
  OnCopy(d, [](void** p) { DibAutoContrast(*p, 0.1, 0.9); });
  OnCopy(d, [](void** p) { DibAutoLevel(*p, 0.1, 0.9); });
  OnCopy(d, [](void** p) { DibThresholdToMono(p, DibMedianLevel(*p)); });
  OnCopy(d, [](void** p) { DibColorQuantize(p, 4); });
  OnCopy(d, [w, h](void** p) { (void)DibCopyRect(*p, w / 3, h / 3, w - w / 3, h - h / 3); });
  int32_t counts[256];
  DibHistogram(d.get(), counts, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) return 0;
  std::memcpy(block, data, size);
  const bool valid = DibIsValid(block, size);
  PackedDib copy = PackedDib::FromBytes(block, size);
  if (valid != static_cast<bool>(copy)) __builtin_trap();
  if (valid) {
    if (DibContentSize(block) > size) __builtin_trap();
    (void)DibIsColor(block);
    (void)DibIsGrey8(block);
    (void)DibCreatePalette(block);
    uint16_t rgb[3];
    const int w = DibHeader(block)->biWidth, h = DibHeader(block)->biHeight;
    (void)DibPixelRgb(block, w - 1, 0, rgb);
    (void)DibPixelRgb(block, 0, h - 1, rgb);
    // The picture is made only for small images, so a run stays quick.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= 1u << 16) {
      (void)DibToQImage(copy.get());
      DibFlipHorizontal(copy.get());
      DibFlipVertical(copy.get());
      std::free(DibConvert48To24(copy.get()));
    }
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= 4096) Engine(copy);
  }
  std::free(block);
  return 0;
}
