// The preset record and the serialised preset list ("pgt" / "pgt@WBRGB" in the
// settings store): exact byte layouts, the list blob with its CRC-32, the eleven
// older blob forms and their conversion, and the owner-name rules. Pure
// functions on bytes; the preset store itself lives with the pipeline helper.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brivo {

static_assert(std::endian::native == std::endian::little, "records are stored as their in-memory image");

#pragma pack(push, 1)
// The byte image of the pipeline settings block as a preset holds it (record
// offsets 128..271). The pipeline copies its own settings in and out by bytes.
struct PresetSettingsBlock {
  uint8_t processFlags;      // +0
  uint8_t aeTarget;          // +1
  uint16_t gain;             // +2, percent
  int32_t autoExposure;      // +4, 0 or 1
  uint32_t exposureTime;     // +8, microseconds
  int32_t hue;               // +12
  int32_t saturation;        // +16
  int32_t brightness;        // +20
  int32_t contrast;          // +24
  int32_t gamma;             // +28, percent
  int32_t monochrome;        // +32, 0 or 1
  int32_t flip;              // +36, bit 0 horizontal, bit 1 vertical
  int32_t temperature;       // +40; gain mode: red (low 16) and green (high 16) gain
  int32_t tint;              // +44; gain mode: blue gain
  uint8_t levelLow[4];       // +48
  uint8_t levelHigh[4];      // +52
  int32_t aeWindow[4];       // +56, left top right bottom in 1/10,000,000 of the image
  int32_t awbWindow[4];      // +72
  int32_t vignetOn;          // +88
  double vignetAmount;       // +92, -100..100
  double vignetMidpoint;     // +100, 0..0.25
  int32_t lightFrequency;    // +108, 0..2
  uint32_t flags;            // +112; bits 16..19 the pixel format code in a preset
  int32_t abbWindow[4];      // +116
  uint16_t blackBalance[3];  // +132, red green blue
  uint8_t aePolicy;          // +138, 0..3
  uint8_t reserved;          // +139
  int32_t aeThreshold;       // +140, 2..15
};

// The record of the public preset interface (brivo/pylvex.hpp declares it).
struct PresetRecord {
  char name[128];  // zero-terminated, at most 127 characters
  PresetSettingsBlock settings;
  uint8_t speed;              // 272, readout speed level
  uint8_t skip;               // 273, 0 or 1
  uint8_t lightFrequency;     // 274, as given to the device
  uint8_t fanSpeed;           // 275
  uint8_t tecOn;              // 276
  uint8_t binning;            // 277, 1..8, bit 7 for the averaging form
  uint16_t blackLevel;        // 278
  int32_t tecTarget;          // 280, tenths of a degree, -300..300
  uint32_t triggerModeTime;   // 284
  uint32_t videoModeTime;     // 288
  uint32_t aeMaxTime;         // 292, microseconds
  uint32_t aeMaxGain;         // 296, percent
  uint32_t preciseFrameRate;  // 300
  uint8_t bandwidth;          // 304, percent
  uint8_t denoise;            // 305
  uint8_t heat;               // 306
  uint8_t globalReset;        // 307
  uint16_t usmStrength;       // 308
  uint8_t usmRadius;          // 310
  uint8_t usmThreshold;       // 311
  uint8_t levelRangeMode;     // 312
  uint8_t reserved[3];        // 313
};

#pragma pack(pop)

inline constexpr size_t kPresetRecordSize = 316;
inline constexpr size_t kPresetSettingsSize = 144;
static_assert(sizeof(PresetSettingsBlock) == kPresetSettingsSize);
static_assert(sizeof(PresetRecord) == kPresetRecordSize);
static_assert(offsetof(PresetSettingsBlock, exposureTime) == 8);
static_assert(offsetof(PresetSettingsBlock, levelLow) == 48);
static_assert(offsetof(PresetSettingsBlock, aeWindow) == 56);
static_assert(offsetof(PresetSettingsBlock, vignetOn) == 88);
static_assert(offsetof(PresetSettingsBlock, vignetAmount) == 92);
static_assert(offsetof(PresetSettingsBlock, vignetMidpoint) == 100);
static_assert(offsetof(PresetSettingsBlock, lightFrequency) == 108);
static_assert(offsetof(PresetSettingsBlock, flags) == 112);
static_assert(offsetof(PresetSettingsBlock, abbWindow) == 116);
static_assert(offsetof(PresetSettingsBlock, blackBalance) == 132);
static_assert(offsetof(PresetSettingsBlock, aePolicy) == 138);
static_assert(offsetof(PresetSettingsBlock, aeThreshold) == 140);
static_assert(offsetof(PresetRecord, settings) == 128);
static_assert(offsetof(PresetRecord, speed) == 272);
static_assert(offsetof(PresetRecord, binning) == 277);
static_assert(offsetof(PresetRecord, blackLevel) == 278);
static_assert(offsetof(PresetRecord, tecTarget) == 280);
static_assert(offsetof(PresetRecord, triggerModeTime) == 284);
static_assert(offsetof(PresetRecord, videoModeTime) == 288);
static_assert(offsetof(PresetRecord, aeMaxTime) == 292);
static_assert(offsetof(PresetRecord, aeMaxGain) == 296);
static_assert(offsetof(PresetRecord, preciseFrameRate) == 300);
static_assert(offsetof(PresetRecord, bandwidth) == 304);
static_assert(offsetof(PresetRecord, usmStrength) == 308);
static_assert(offsetof(PresetRecord, levelRangeMode) == 312);

// Names: the stored name may lack its terminator; these always stop inside the field.
std::string_view PresetName(const PresetRecord& record);
// Copies at most 127 characters and terminates; false when the name was cut.
bool SetPresetName(PresetRecord& record, std::string_view name);
// Forces the terminator into the last byte of the name field.
void TerminatePresetName(PresetRecord& record);
// Index of the record with exactly this name (case-sensitive), or -1.
int FindPreset(std::span<const PresetRecord> records, std::string_view name);

// The list blob: magic (16), owner name (32), the records, CRC-32 (4).
inline constexpr size_t kPresetBlobHeaderSize = 48;
inline constexpr size_t kPresetBlobMinSize = 52;
inline constexpr size_t kPresetOwnerSize = 32;
inline constexpr int kPresetFormCount = 12;  // the current form (0) and eleven older ones

struct PresetBlobForm {
  std::array<uint8_t, 16> magic;
  uint32_t recordSize;
};
// Form 0 is the current one; forms 1..11 are the older layouts.
inline constexpr std::array<PresetBlobForm, kPresetFormCount> kPresetBlobForms = {{
    {{0xb8, 0x06, 0x42, 0xc6, 0xe1, 0x1d, 0x4e, 0x4b, 0x9a, 0x24, 0x28, 0xd5, 0xf7, 0x35, 0xc0, 0x4b}, 316},
    {{0xbf, 0x4f, 0x5e, 0x47, 0x1b, 0x29, 0x1c, 0x45, 0x8a, 0xf3, 0xbc, 0x4f, 0x26, 0xad, 0xaf, 0xa8}, 312},
    {{0x4d, 0x12, 0x21, 0xe9, 0x59, 0xdb, 0xf4, 0x4b, 0x80, 0x73, 0x3b, 0x83, 0x45, 0xaf, 0x01, 0x56}, 308},
    {{0x38, 0xeb, 0xad, 0xff, 0xa4, 0x63, 0x38, 0x4d, 0x89, 0x14, 0x1d, 0xbd, 0x46, 0x9d, 0x32, 0xcb}, 300},
    {{0x2a, 0xec, 0x8d, 0x95, 0x7c, 0x2d, 0x85, 0x4d, 0xb4, 0xb5, 0xb7, 0x01, 0xcb, 0xc1, 0x45, 0x5d}, 296},
    {{0xcd, 0xa8, 0x84, 0xae, 0x7a, 0x51, 0x12, 0x40, 0x85, 0x12, 0x80, 0xe7, 0xca, 0xa4, 0x32, 0x25}, 296},
    {{0xc5, 0xf5, 0x7d, 0x7b, 0xf3, 0xd0, 0x55, 0x4e, 0xbb, 0x74, 0xb8, 0xad, 0x97, 0xee, 0xb2, 0x88}, 280},
    {{0x03, 0x86, 0xa7, 0x33, 0x01, 0x4f, 0x53, 0x47, 0x8c, 0xff, 0x79, 0x82, 0xb7, 0x93, 0xb1, 0xaf}, 264},
    {{0x31, 0xff, 0xa4, 0xda, 0x3f, 0xf6, 0xd8, 0x4b, 0x80, 0x3f, 0x0a, 0xdd, 0xb3, 0x09, 0x14, 0x16}, 264},
    {{0x26, 0x26, 0xea, 0xf3, 0xa5, 0x2c, 0x00, 0x41, 0x88, 0xb4, 0x05, 0x33, 0x9a, 0xca, 0x7d, 0x57}, 256},
    {{0x6a, 0xfc, 0x10, 0xb5, 0x35, 0xd2, 0xe2, 0x45, 0x85, 0xe4, 0xe5, 0xe5, 0xeb, 0x39, 0x7f, 0x15}, 248},
    {{0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49, 0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d}, 240},
}};
// The form whose magic starts the bytes (at least 16), or -1.
int PresetBlobFormOf(std::span<const uint8_t> blob);

// Standard CRC-32 (zlib's crc32: reflected 0xEDB88320, initial and final complement).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Owner name of a camera's list: the model name, "@WBRGB" appended in gain mode,
// cut to 31 characters, zero-padded to 32 bytes.
std::array<char, kPresetOwnerSize> PresetOwnerName(std::string_view modelName, bool gainMode);
// Store key of the list: "pgt@WBRGB" in gain mode, else "pgt".
const char* PresetListKey(bool gainMode);
// 0 when equal; -8 when equal once a trailing "@WBRGB" is cut from both; -7 when
// equal once, in addition, a trailing "(USB2.0)" and then "(USB3.0)" are cut;
// -6 otherwise. Both names are read within 32 bytes.
int PresetOwnerMatch(const char* stored, const char* owner);

// Serialises the list (52 + 316 n bytes). An empty list carries 0 in its CRC
// field. False only when the memory cannot be had.
bool EncodePresetList(const char* owner, std::span<const PresetRecord> records, std::vector<uint8_t>& blob);

enum class PresetListStatus { kOk, kTooShort, kUnknownForm, kOwnerMismatch, kBadLength, kBadCrc, kNoMemory };
// Reads a stored list for the camera whose owner name is given. Records of the
// older forms are converted; every name comes back terminated. Any failure
// leaves records empty.
PresetListStatus DecodePresetList(std::span<const uint8_t> blob, const char* owner, std::vector<PresetRecord>& records);

// Converts one record of an older form (1..11; old holds that form's record
// size) into the current form. Form 0 copies the record as it is.
PresetRecord ConvertPresetRecord(int form, std::span<const uint8_t> old);

}  // namespace brivo
