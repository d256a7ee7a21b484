// Kernel files ("conkernel.dat", "morkernel.dat") are the user's, copied between machines and possibly
// damaged. Every kernel read must be one the convolution and morphology can trust, must run through them on
// a small image without leaving it, and must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imageops/engine.h"
#include "imageops/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) return 0;
  std::memcpy(block, data, size);
  const std::vector<KERNAL> kernels = ReadKernelFile(block, size);
  std::free(block);
  for (const KERNAL& k : kernels) {
    if (!KernelIsValid(k)) __builtin_trap();
    PackedDib grey = PackedDib::Create(9, 7, 8);
    PackedDib colour = PackedDib::Create(5, 6, 24);
    for (size_t i = 0; i < 7 * grey.stride(); ++i) grey.bits()[i] = static_cast<uint8_t>(i * 31);
    DibConvolve(grey.get(), &k, 1, 13);
    DibConvolve(colour.get(), &k, 2, 10);
    DibErodeGrey(grey.get(), k.points.data(), k.count, 1);
    DibDilateColor(colour.get(), k.points.data(), k.count, 1);
    DibMorphGradient(grey.get(), &k);
  }
  const std::vector<uint8_t> written = WriteKernelFile(kernels);
  const std::vector<KERNAL> again = ReadKernelFile(written.data(), written.size());
  if (again.size() != kernels.size() || WriteKernelFile(again) != written) __builtin_trap();
  return 0;
}
