// Preset files (".pgt"): a 16-byte magic, the exporting camera's preset
// identity (UTF-16, 64 bytes), the presets of 464 bytes each and a CRC-32 of
// everything before it; eleven earlier versions with shorter records are read
// too. A record begins with the preset's name (UTF-16, 128 characters with
// the terminator) and holds the camera library's preset data after it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivo::twain {

inline constexpr size_t kPresetFileHeader = 80, kPresetFileTrailer = 4, kPresetRecordSize = 464;
inline constexpr size_t kPresetNameChars = 128;  // UTF-16 units with the terminator
// The camera library's record: its narrow name (128 bytes with the
// terminator) and its settings.
inline constexpr size_t kLibraryPresetSize = 316, kLibraryNameBytes = 128;
// Files larger than this are no preset file.
inline constexpr size_t kPresetFileMaxSize = kPresetFileHeader + kPresetRecordSize * 4096 + kPresetFileTrailer;

// The result codes of the preset operations and files.
enum : int {
  kPresetOk = 0,
  kPresetGeneric = -1,
  kPresetNoName = -2,
  kPresetSameName = -3,
  kPresetOpenFile = -4,
  kPresetBadFormat = -5,
  kPresetModel = -6,
  kPresetUsb = -7,
  kPresetMode = -8,
};
// The message of a negative code (English; translated when shown).
const char16_t* PresetMessage(int code);

struct PresetRecord464 {
  std::array<uint8_t, kPresetRecordSize> bytes{};
  std::u16string Name() const;
  // False (record unchanged) when the name does not fit its field.
  bool SetName(std::u16string_view name);
};

// zlib's CRC-32 (reflected 0xEDB88320, initial and final complement).
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0);

// The library's record and the file's, both ways; a name longer than the
// library's field makes the conversion fail.
PresetRecord464 FromLibraryRecord(std::span<const uint8_t, kLibraryPresetSize> library);
bool ToLibraryRecord(const PresetRecord464& record, std::span<uint8_t, kLibraryPresetSize> library);
// A name as the library stores it: its UTF-8 bytes must fit the field.
bool FitsLibraryName(std::u16string_view name);

// The identity check of a file: 0 when equal, -8 when equal without
// "@WBRGB", -7 when equal without "(USB2.0)"/"(USB3.0)" too, -6 otherwise.
int MatchIdentity(std::u16string_view file, std::u16string_view camera);

// The file image of a list (84 + 464 n bytes).
std::vector<uint8_t> BuildPresetFile(std::u16string_view identity, std::span<const PresetRecord464> records);
// Reads a file image: 0 with the records (older versions converted), or a
// negative code with records untouched.
int ReadPresetFile(std::span<const uint8_t> file, std::u16string_view identity, std::vector<PresetRecord464>* records);

}  // namespace brivo::twain
