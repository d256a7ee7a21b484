// Dark-field and flat-field correction files: any bytes against a small camera.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/correction_file.h"

using namespace brivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool flat = data[0] & 1;
  CorrectionLayout layout{flat ? CorrectionKind::kFlatField : CorrectionKind::kDarkField,
                          1u + (data[1] & 31u),
                          1u + (data[2] & 31u),
                          static_cast<uint8_t>((data[0] & 2) ? 12 : 8),
                          flat ? 4u : ((data[0] & 2) ? 2u : 1u),
                          (data[0] & 4) ? 3u : 1u};
  std::vector<uint8_t> file(data + 3, data + size);
  // Bit 3: a matching header in front of the rest, so the data reads run.
  if (data[0] & 8) {
    const auto& magic = flat ? kFlatFieldMagic : kDarkFieldMagic;
    std::vector<uint8_t> head(magic.begin(), magic.end());
    for (uint32_t v : {layout.width, layout.height})
      for (int i = 0; i < 4; ++i) head.push_back(static_cast<uint8_t>(v >> (8 * i)));
    head.push_back(layout.bitDepth);
    file.insert(file.begin(), head.begin(), head.end());
  }
  const std::vector<std::vector<uint8_t>> current(layout.planes,
                                                  std::vector<uint8_t>(CorrectionPlaneBytes(layout), 0x5A));
  auto planes = current;
  const HRESULT hr = ParseCorrectionFile(file, layout, planes);
  if (hr != S_OK && planes != current) std::abort();  // a refused file changes nothing
  if (hr == S_OK && file.size() != kCorrectionHeaderSize + layout.planes * CorrectionPlaneBytes(layout)) std::abort();
  return 0;
}
