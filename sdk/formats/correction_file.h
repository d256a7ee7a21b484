// Dark-field and flat-field correction files: a 25-byte header (magic, width,
// height, bit depth) and the correction's data, one block or three planes.
// Import reads into a temporary that the caller hands over only on success, so
// a short or foreign file never touches the correction in use.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "brivo/pylvex.h"

namespace brivo {

enum class CorrectionKind : uint8_t { kDarkField, kFlatField };

inline constexpr size_t kCorrectionHeaderSize = 25;
extern const std::array<uint8_t, 16> kDarkFieldMagic;
extern const std::array<uint8_t, 16> kFlatFieldMagic;

// What a file must hold to fit the correction buffers of a camera. width and
// height are those of the buffers (the processing size).
struct CorrectionLayout {
  CorrectionKind kind;
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;      // 8 in the 8-bit pipeline, the raw depth in the 16-bit one
  uint32_t sampleBytes;  // dark field 1 or 2, flat field 4 (gains in 1/65536)
  uint32_t planes;       // 1 for raw formats, 3 (R, G, B) for RGB and YUV formats
};

// Bytes of one plane; 0 when the layout cannot be held in memory here.
size_t CorrectionPlaneBytes(const CorrectionLayout& layout);

// Writes the file, creating or truncating it. planes must match the layout.
// E_INVALIDARG: bad layout or planes, or the file cannot be opened;
// E_FAIL: fewer bytes written than the file needs (the file stays).
HRESULT ExportCorrectionFile(const char* path, const CorrectionLayout& layout,
                             std::span<const std::span<const uint8_t>> planes);

// Reads a whole file into planes (layout.planes blocks of CorrectionPlaneBytes).
// E_INVALIDARG: no file, a short read, another magic, size or depth, or bytes
// after the data; E_OUTOFMEMORY: no room for the temporary. planes is replaced
// only on success; on failure it is left as it was.
HRESULT ImportCorrectionFile(const char* path, const CorrectionLayout& layout,
                             std::vector<std::vector<uint8_t>>& planes);

// The same over bytes in memory.
HRESULT ParseCorrectionFile(std::span<const uint8_t> file, const CorrectionLayout& layout,
                            std::vector<std::vector<uint8_t>>& planes);

}  // namespace brivo
