// Measurement images from outside. The first byte chooses: odd values seal the rest (size and digest made
// to fit), so the layers, objects and groups behind the header are reached; even values load it as it is,
// through memory and through a stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "measure/manager.h"
#include "measure/msm.h"
#include "measure/records.h"
#include "measure/shape.h"
#include "widgets/msgbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptedMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  boxes.shown.clear();
  if (size < 1) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  CMeasureManager m(nullptr, nullptr);
  m.SetImageRect(RECT{0, 0, 1000, 1000});
  if (data[0] & 1) {
    if (image.size() < kMeasureFileHeaderSize) return 0;
    const int version = MeasureFileVersion(image.data());
    SealMeasureImage(image.data(), static_cast<uint32_t>(image.size()), version ? version : kMeasureFileVersions);
    if (m.LoadData(image.data(), image.size())) {
      // What loads writes back as a whole image of the size it announces.
      const std::vector<uint8_t> again = m.SaveImage();
      if (again.size() != m.GetDataSize()) __builtin_trap();
    }
    return 0;
  }
  m.LoadData(image.data(), image.size());
  if (FILE* f = image.empty() ? nullptr : fmemopen(image.data(), image.size(), "rb")) {
    m.LoadStream(f);
    std::fclose(f);
  }
  return 0;
}
