// Calibration files (".magn") come from other people and other machines; the grid records from the profile.
// The first byte picks the way in: 0 the bytes as a file; otherwise a file built from the bytes with the
// magic and a right digest, so that the reader's checks beyond the digest are reached. A table that is read
// is written and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/md5.h"
#include "view/geometry.h"
#include "view/magn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  (void)GridRecordsFromBytes(data, size);
  std::vector<uint8_t> file;
  if (mode == 0) {
    file.assign(data, data + size);
  } else {
    file.assign(kMagnFileSize, 0);
    const std::vector<uint8_t> valid = WriteMagn(CalibrationTable{});
    std::memcpy(file.data(), valid.data(), 16);
    // The bytes go where the records and the index lie, repeated to fill them.
    for (size_t i = 16; i < kMagnFileSize - 16 && size; ++i) file[i] = data[(i - 16) % size];
    MD5Digest(file.data(), kMagnFileSize - 16, file.data() + kMagnFileSize - 16);
  }
  CalibrationTable t;
  if (ReadMagn(file.data(), file.size(), t)) {
    const std::vector<uint8_t> again = WriteMagn(t);
    CalibrationTable u;
    if (!ReadMagn(again.data(), again.size(), u) || WriteMagn(u) != again) __builtin_trap();
  }
  return 0;
}
