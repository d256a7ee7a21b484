// The preset list blob as the settings store hands it back: any bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipeline/preset_record.h"

using namespace brivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Odd first byte: the rest gets a correct CRC, so the checks behind it run.
  std::vector<uint8_t> blob(data + 1, data + size);
  if ((data[0] & 1) && blob.size() >= 4) {
    const uint32_t crc = Crc32(std::span(blob).first(blob.size() - 4));
    std::memcpy(blob.data() + blob.size() - 4, &crc, 4);
  }
  char stored[33] = {};
  if (blob.size() >= 48) std::memcpy(stored, blob.data() + 16, 32);
  // Once for a fixed camera, once for the owner the blob names itself.
  for (const char* owner : {"XCAM1080PHA", static_cast<const char*>(stored)}) {
    std::vector<PresetRecord> records;
    const PresetListStatus st = DecodePresetList(blob, owner, records);
    if (st != PresetListStatus::kOk) {
      if (!records.empty()) std::abort();
      continue;
    }
    for (const PresetRecord& r : records)
      if (PresetName(r).size() > 127) std::abort();
    std::vector<uint8_t> again;
    if (!EncodePresetList(owner, records, again)) continue;
    std::vector<PresetRecord> back;
    if (DecodePresetList(again, owner, back) != PresetListStatus::kOk || back.size() != records.size() ||
        (!records.empty() && std::memcmp(back.data(), records.data(), records.size() * sizeof(PresetRecord)) != 0))
      std::abort();
  }
  if (blob.size() >= 64)
    PresetOwnerMatch(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<const char*>(blob.data() + 32));
  return 0;
}
