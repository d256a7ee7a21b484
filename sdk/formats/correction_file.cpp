/*
 * Stores correction planes as one fixed header followed by raw plane bytes. The caller's layout
 * drives both directions: export turns it into a header, and import builds the same header again
 * and compares, so no size is ever taken from the file. Disk and memory input share one reader and
 * differ only in the callback that supplies the bytes.
 */
#include "formats/correction_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace brivo {

// Import compares these bytes exactly, so changing one makes files exported earlier unreadable.
// The extern declarations in the header give the arrays external linkage, which const alone would
// not.
const std::array<uint8_t, 16> kDarkFieldMagic = {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E,
                                                 0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F};
const std::array<uint8_t, 16> kFlatFieldMagic = {0x16, 0x97, 0x9B, 0x19, 0x41, 0xA2, 0xE8, 0x4E,
                                                 0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F, 0xE5, 0x17};

namespace {

const std::array<uint8_t, 16>& MagicOf(CorrectionKind kind) {
  return kind == CorrectionKind::kDarkField ? kDarkFieldMagic : kFlatFieldMagic;
}

bool LayoutUsable(const CorrectionLayout& l) {
  return (l.planes == 1 || l.planes == 3) && CorrectionPlaneBytes(l) != 0;
}

std::array<uint8_t, kCorrectionHeaderSize> MakeHeader(const CorrectionLayout& l) {
  std::array<uint8_t, kCorrectionHeaderSize> h{};
  std::memcpy(h.data(), MagicOf(l.kind).data(), 16);
  // Low byte first whatever the host's own order: width 640 is 0x280 and is stored as 80 02 00 00.
  for (int i = 0; i < 4; ++i) {
    h[16 + i] = static_cast<uint8_t>(l.width >> (8 * i));
    h[20 + i] = static_cast<uint8_t>(l.height >> (8 * i));
  }
  h[24] = l.bitDepth;
  return h;
}

// Reads exactly n bytes; returns how many it got.
using ReadFn = std::function<size_t(uint8_t*, size_t)>;

HRESULT ReadCorrection(const ReadFn& read, const CorrectionLayout& layout, std::vector<std::vector<uint8_t>>& planes) {
  if (!LayoutUsable(layout)) return E_INVALIDARG;
  std::array<uint8_t, kCorrectionHeaderSize> header{};
  if (read(header.data(), header.size()) != header.size()) return E_INVALIDARG;
  if (header != MakeHeader(layout)) return E_INVALIDARG;  // kind, size or depth differ
  const size_t planeBytes = CorrectionPlaneBytes(layout);
  std::vector<std::vector<uint8_t>> temp;
  // Allocation waits until the header has matched, so a foreign file is turned away before any
  // plane is allocated.
  try {
    temp.resize(layout.planes);
    for (auto& p : temp) p.resize(planeBytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (auto& p : temp)
    if (read(p.data(), p.size()) != p.size()) return E_INVALIDARG;
  // Nothing follows the data in a file we wrote.
  uint8_t extra;
  // Sample size and plane count are not in the header, so only the data length can reveal a
  // difference there: a three-plane file read as one plane has bytes left over here.
  if (read(&extra, 1) != 0) return E_INVALIDARG;
  planes = std::move(temp);
  return S_OK;
}

}  // namespace

size_t CorrectionPlaneBytes(const CorrectionLayout& l) {
  const uint64_t bytes = static_cast<uint64_t>(l.width) * l.height * l.sampleBytes;
  // The quarter limit keeps three planes plus the header within size_t, so the total that export
  // compares cannot wrap. Zero doubles as the refusal that LayoutUsable tests for.
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() / 4) return 0;
  return static_cast<size_t>(bytes);
}

HRESULT ExportCorrectionFile(const char* path, const CorrectionLayout& layout,
                             std::span<const std::span<const uint8_t>> planes) {
  if (path == nullptr || !LayoutUsable(layout) || planes.size() != layout.planes) return E_INVALIDARG;
  const size_t planeBytes = CorrectionPlaneBytes(layout);
  for (const auto& p : planes)
    if (p.size() != planeBytes) return E_INVALIDARG;
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return E_INVALIDARG;
  const auto header = MakeHeader(layout);
  size_t written = std::fwrite(header.data(), 1, header.size(), f);
  for (const auto& p : planes) written += std::fwrite(p.data(), 1, p.size(), f);
  // A write the close could not flush is a short write too.
  const bool closed = std::fclose(f) == 0;
  return closed && written == kCorrectionHeaderSize + planeBytes * planes.size() ? S_OK : E_FAIL;
}

HRESULT ImportCorrectionFile(const char* path, const CorrectionLayout& layout,
                             std::vector<std::vector<uint8_t>>& planes) {
  if (path == nullptr) return E_INVALIDARG;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return E_INVALIDARG;
  const HRESULT hr = ReadCorrection([f](uint8_t* dst, size_t n) { return std::fread(dst, 1, n, f); }, layout, planes);
  std::fclose(f);
  return hr;
}

HRESULT ParseCorrectionFile(std::span<const uint8_t> file, const CorrectionLayout& layout,
                            std::vector<std::vector<uint8_t>>& planes) {
  size_t pos = 0;
  return ReadCorrection(
      [&](uint8_t* dst, size_t n) {
        // pos never passes the end, so the subtraction cannot wrap. Once the input is used up got
        // is 0, which the trailing-byte check relies on.
        const size_t got = std::min(n, file.size() - pos);
        if (got != 0) std::memcpy(dst, file.data() + pos, got);
        pos += got;
        return got;
      },
      layout, planes);
}

}  // namespace brivo
