// The FITS header walk over any bytes, plain or gzip-compressed, with a small budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inputguard/budget.h"
#include "inputguard/fits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inputguard::SetMemoryBudgetForTesting(uint64_t{256} << 20);
  inputguard::FitsPolicy policy;
  policy.cost = [](const inputguard::FitsImage& i) { return i.Pixels() * 6; };
  inputguard::FitsImage image;
  uint64_t unpacked = 0;
  std::string why;
  inputguard::CheckFitsBytes(data, size, policy, image, &unpacked, &why);
  return 0;
}
