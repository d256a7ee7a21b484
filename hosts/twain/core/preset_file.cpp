/*
 * Turns a list of presets into a file image and back, and moves single presets between the file's
 * record and the camera library's. Writing uses the first entry of a table of known forms. Reading
 * finds the matching entry by its magic, compares identities, checks the checksum and widens
 * shorter records to the current size. The conversions go through the record's name accessors,
 * because the file keeps names as UTF-16 and the library as UTF-8, while the settings are copied
 * as raw bytes.
 */
#include "core/preset_file.h"

#include <cstring>

#include "core/mui.h"

namespace brivo::twain {

namespace {

struct FileForm {
  std::array<uint8_t, 16> magic;
  // Must not exceed kPresetRecordSize and must not be zero: ReadPresetFile copies this many bytes
  // into a 464-byte record and divides the body size by it.
  size_t recordSize;
};

// Two little-endian 64-bit words as the 16 magic bytes.
constexpr FileForm Form(uint64_t w1, uint64_t w2, size_t recordSize) {
  FileForm f{};
  for (int i = 0; i < 8; ++i) {
    f.magic[static_cast<size_t>(i)] = static_cast<uint8_t>(w1 >> (8 * i));
    f.magic[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(w2 >> (8 * i));
  }
  f.recordSize = recordSize;
  return f;
}

// The current form first, then the eleven earlier ones.
constexpr std::array<FileForm, 12> kForms = {
    Form(0x4B4E1DE1C64206B8, 0x4BC035F7D528249A, 464), Form(0x496D5A1046DF005E, 0x2D7400DC6E3DDBA8, 376),
    Form(0x45E2D235B510FC6A, 0x157F39EBE5E5E485, 384), Form(0x41002CA5F3EA2626, 0x577DCA9A3305B488, 392),
    Form(0x4BD8F63FDAA4FF31, 0x161409B3DD0A3F80, 400), Form(0x47534F0133A78603, 0xAFB193B78279FF8C, 400),
    Form(0x4E55D0F37B7DF5C5, 0x88B2EE97ADB874BB, 416), Form(0x4012517AAE84A8CD, 0x2532A4CAE7801285, 432),
    Form(0x4D852D7C958DEC2A, 0x5D45C1CB01B7B5B4, 440), Form(0x4D3863A4FFADEB38, 0xCB329D46BD1D1489, 448),
    Form(0x4BF4DB59E921124D, 0x5601AF45833B7380, 456), Form(0x451C291B475E4FBF, 0xA8AFAD264FBCF38A, 456),
};

// Takes up to 32 units and stops at the first zero, so a field filled to its end needs no
// terminator. The caller must provide 64 readable bytes.
std::u16string IdentityText(const uint8_t* bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < 64; i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    s += c;
  }
  return s;
}

bool CutEnding(std::u16string& s, std::u16string_view ending) {
  // With `<=` a string that consists of the ending alone is left as it is, so cutting cannot
  // produce an empty identity.
  if (s.size() <= ending.size() || s.compare(s.size() - ending.size(), ending.size(), ending) != 0) return false;
  s.resize(s.size() - ending.size());
  return true;
}

// Widening to uint32_t before the shift keeps a top byte of 0x80 or more from being shifted into
// the sign of an int.
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

}  // namespace

const char16_t* PresetMessage(int code) {
  switch (code) {
    case kPresetMode: return u"Mode mismatch.";
    case kPresetUsb: return u"USB version mismatch.";
    case kPresetModel: return u"Camera model mismatch.";
    case kPresetBadFormat: return u"Bad file format.";
    case kPresetOpenFile: return u"Failed to open file.";
    case kPresetSameName: return u"Same name exist.";
    case kPresetNoName: return u"Name cannot be empty.";
    // kPresetGeneric has no case of its own and gets its text here, as does any other unlisted
    // code.
    default: return u"Generic error.";
  }
}

std::u16string PresetRecord464::Name() const {
  std::u16string s;
  for (size_t i = 0; i + 1 < kPresetNameChars * 2; i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    s += c;
  }
  return s;
}

bool PresetRecord464::SetName(std::u16string_view name) {
  // The field holds the name and its terminator.
  if (name.size() >= kPresetNameChars || !FitsLibraryName(name)) return false;
  // Clears the whole field, so a shorter name leaves no tail of the old one and is terminated; the
  // settings from byte 256 on are not touched.
  std::memset(bytes.data(), 0, kPresetNameChars * 2);
  for (size_t i = 0; i < name.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(name[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  return true;
}

// Passing the result for one block as crc for the next gives the checksum of both joined, because
// the complement on entry undoes the one on exit.
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // For i = 128, seven shifts bring c down to 1 and the eighth step turns it into 0xEDB88320,
      // which becomes t[128].
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool FitsLibraryName(std::u16string_view name) { return Utf8(name).size() < kLibraryNameBytes; }

PresetRecord464 FromLibraryRecord(std::span<const uint8_t, kLibraryPresetSize> library) {
  PresetRecord464 r;
  const auto* name = reinterpret_cast<const char*>(library.data());
  // The scan ends after 127 bytes even without a terminator, so it cannot run on into the settings
  // at byte 128.
  r.SetName(Utf16(std::string_view(name, strnlen(name, kLibraryNameBytes - 1))));
  // Copies 188 bytes to offset 256; record bytes 444 to 463 have no counterpart in the library and
  // stay zero.
  std::memcpy(r.bytes.data() + kPresetNameChars * 2, library.data() + kLibraryNameBytes,
              kLibraryPresetSize - kLibraryNameBytes);
  return r;
}

bool ToLibraryRecord(const PresetRecord464& record, std::span<uint8_t, kLibraryPresetSize> library) {
  const std::string name = Utf8(record.Name());
  // Checked again because a record read from a file did not get its name through SetName.
  // Returning here leaves the library's record unwritten.
  if (name.size() >= kLibraryNameBytes) return false;
  std::memset(library.data(), 0, kLibraryNameBytes);
  std::memcpy(library.data(), name.data(), name.size());
  std::memcpy(library.data() + kLibraryNameBytes, record.bytes.data() + kPresetNameChars * 2,
              kLibraryPresetSize - kLibraryNameBytes);
  return true;
}

// Goes from the smallest difference to the largest, so two identities that differ in both mode and
// USB ending are reported as a USB mismatch.
int MatchIdentity(std::u16string_view file, std::u16string_view camera) {
  std::u16string a(file), b(camera);
  if (a == b) return kPresetOk;
  // The mode ending comes off first, since a USB ending in front of it, as in
  // "Mdl08(USB3.0)@WBRGB", can be cut only once it is last.
  CutEnding(a, u"@WBRGB");
  CutEnding(b, u"@WBRGB");
  if (a == b) return kPresetMode;
  for (std::u16string* s : {&a, &b}) {
    CutEnding(*s, u"(USB2.0)");
    CutEnding(*s, u"(USB3.0)");
  }
  return a == b ? kPresetUsb : kPresetModel;
}

std::vector<uint8_t> BuildPresetFile(std::u16string_view identity, std::span<const PresetRecord464> records) {
  std::vector<uint8_t> file(kPresetFileHeader + kPresetRecordSize * records.size() + kPresetFileTrailer, 0);
  // Entry 0 has to stay the form with 464-byte records, because the loop below writes them at that
  // stride.
  std::memcpy(file.data(), kForms[0].magic.data(), 16);
  // The identity is cut at 64 bytes: 32 characters, no terminator needed.
  for (size_t i = 0; i < identity.size() && i < 32; ++i) {
    file[16 + 2 * i] = static_cast<uint8_t>(identity[i]);
    file[17 + 2 * i] = static_cast<uint8_t>(identity[i] >> 8);
  }
  for (size_t i = 0; i < records.size(); ++i)
    std::memcpy(file.data() + kPresetFileHeader + i * kPresetRecordSize, records[i].bytes.data(), kPresetRecordSize);
  if (!records.empty()) {
    // Runs after magic, identity and records are in place, because the checksum covers them.
    const uint32_t crc = Crc32({file.data(), file.size() - kPresetFileTrailer});
    for (int i = 0; i < 4; ++i) file[file.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  }
  return file;
}

int ReadPresetFile(std::span<const uint8_t> file, std::u16string_view identity, std::vector<PresetRecord464>* records) {
  // The lower limit of 84 bytes keeps the fixed-offset reads below in range and the subtraction
  // for body from wrapping around.
  if (file.size() < kPresetFileHeader + kPresetFileTrailer || file.size() > kPresetFileMaxSize) return kPresetBadFormat;
  const FileForm* form = nullptr;
  // The magic has to decide the form, since two forms share the record size 400 and two share 456.
  for (const FileForm& f : kForms)
    if (std::memcmp(file.data(), f.magic.data(), 16) == 0) {
      form = &f;
      break;
    }
  if (!form) return kPresetBadFormat;
  // Comes before the checksum, so a file from another camera gets its own code instead of
  // kPresetBadFormat.
  if (const int m = MatchIdentity(IdentityText(file.data() + 16), identity); m != kPresetOk) return m;
  const size_t body = file.size() - kPresetFileHeader - kPresetFileTrailer;
  if (body % form->recordSize != 0) return kPresetBadFormat;
  if (Crc32(file.first(file.size() - kPresetFileTrailer)) != Le32(file.data() + file.size() - kPresetFileTrailer))
    return kPresetBadFormat;
  // Filled separately and moved to the caller at the end, so a refused file leaves the caller's
  // list as it was.
  std::vector<PresetRecord464> out(body / form->recordSize);
  // Earlier records hold the same fields, fewer of them: the rest stays zero.
  for (size_t i = 0; i < out.size(); ++i) {
    std::memcpy(out[i].bytes.data(), file.data() + kPresetFileHeader + i * form->recordSize, form->recordSize);
    // The copy bypasses SetName, so the last name unit is forced to zero; Name() then yields at
    // most 127 units whatever the file held.
    out[i].bytes[kPresetNameChars * 2 - 1] = out[i].bytes[kPresetNameChars * 2 - 2] = 0;
  }
  *records = std::move(out);
  return kPresetOk;
}

}  // namespace brivo::twain
