// Fuzzes the reader of preset files (".pgt"): the input after its first byte
// is the file. A file that reads must write back and read to the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/preset_file.h"

using namespace brivo::twain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  // Bit 0: the rest gets a correct CRC, so the checks behind it run.
  if ((data[0] & 1) && file.size() >= kPresetFileTrailer) {
    const uint32_t crc = Crc32(std::span(file).first(file.size() - kPresetFileTrailer));
    for (size_t i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  // Bit 1: the camera is the one the file names, else a fixed one.
  std::u16string identity = u"XCAM1080PHA(USB3.0)";
  if ((data[0] & 2) && file.size() >= 80) {
    identity.clear();
    for (size_t i = 16; i + 1 < 80; i += 2) {
      const auto c = static_cast<char16_t>(file[i] | file[i + 1] << 8);
      if (c == 0) break;
      identity += c;
    }
  }
  std::vector<PresetRecord464> records;
  const int code = ReadPresetFile(file, identity, &records);
  if (code != kPresetOk) {
    if (!records.empty() || code > 0 || code < kPresetMode) std::abort();
    return 0;
  }
  if (records.size() * 376 > file.size()) std::abort();
  for (const PresetRecord464& r : records) {
    if (r.Name().size() >= kPresetNameChars) std::abort();
    // To the library and back: a name of well-formed UTF-16 stays, one of
    // lone surrogates becomes replacement characters, which stay then.
    uint8_t library[kLibraryPresetSize];
    if (!ToLibraryRecord(r, library)) continue;
    const PresetRecord464 once = FromLibraryRecord(library);
    if (!ToLibraryRecord(once, library) || FromLibraryRecord(library).bytes != once.bytes) std::abort();
  }
  if (records.empty()) return 0;
  const std::vector<uint8_t> again = BuildPresetFile(identity, records);
  std::vector<PresetRecord464> back;
  if (ReadPresetFile(again, identity, &back) != kPresetOk || back.size() != records.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i].bytes != records[i].bytes) std::abort();
  return 0;
}
