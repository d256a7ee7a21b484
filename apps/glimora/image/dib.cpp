/*
 * Works out from the header where the parts of a packed DIB lie, and creates, copies and owns such
 * blocks. The colour count gives the offset of the rows, the stride gives their length, and
 * together they give the content size that the copies rely on. These readers take the header at
 * its word, so bytes from outside must pass DibIsValid first, as they do in FromBytes. The
 * factories hand their malloc or calloc block to Adopt, whose deleter releases it with free().
 */
#include "image/dib.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include "picfile/dib_layout.h"

uint16_t DibColorCount(const void* dib) {
  if (!dib) return 0;
  const auto* h = DibHeader(dib);
  return static_cast<uint16_t>(dib_layout::Colours(h->biBitCount, h->biClrUsed));
}

uint32_t DibStride(const void* dib) {
  if (!dib) return 0;
  const auto* h = DibHeader(dib);
  // Widths whose row would not fit 32 bits are refused before (DibIsValid).
  return static_cast<uint32_t>(dib_layout::Stride(h->biWidth, static_cast<uint32_t>(h->biBitCount) * h->biPlanes));
}

uint8_t* DibBits(void* dib) {
  if (!dib) return nullptr;
  // With a 40-byte header and 256 colours the rows begin at byte 40 + 4 × 256 = 1064.
  return static_cast<uint8_t*>(dib) + DibHeader(dib)->biSize + 4u * DibColorCount(dib);
}
const uint8_t* DibBits(const void* dib) { return DibBits(const_cast<void*>(dib)); }

RGBQUAD* DibColors(void* dib) { return dib ? reinterpret_cast<RGBQUAD*>(static_cast<uint8_t*>(dib) + DibHeader(dib)->biSize) : nullptr; }
const RGBQUAD* DibColors(const void* dib) { return DibColors(const_cast<void*>(dib)); }

size_t DibContentSize(const void* dib) {
  if (!dib) return 0;
  const auto* h = DibHeader(dib);
  // A height of zero or less counts as no content, so CopyOf returns an empty DIB for it.
  if (h->biHeight <= 0) return 0;
  // A 5 × 6 image of 24 bits without a colour table has a stride of 16 and takes 40 + 16 × 6 = 136
  // bytes.
  return static_cast<size_t>(uint64_t{h->biSize} + 4u * uint64_t{DibColorCount(dib)} +
                             uint64_t{DibStride(dib)} * static_cast<uint64_t>(h->biHeight));
}

size_t DibBlockSize(const void* dib) { return DibContentSize(dib); }

int DibIsColor(const void* dib) {
  if (!dib) return 0;
  const auto* h = DibHeader(dib);
  // A count such as 65536 has its low 16 bits zero, so DibColorCount would leave no entry to look
  // at; the image is taken for colour.
  if (h->biClrUsed != 0 && (h->biClrUsed & 0xFFFFu) == 0) return 1;
  if (h->biClrUsed == 0 && h->biBitCount != 1 && h->biBitCount != 4 && h->biBitCount != 8) return 1;
  // The table is read at byte 40.
  const auto* c = reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(dib) + 40);
  const uint16_t n = DibColorCount(dib);
  for (uint16_t i = 0; i < n; ++i)
    if (c[i].rgbBlue != c[i].rgbGreen || c[i].rgbGreen != c[i].rgbRed) return 1;
  return 0;
}

bool DibIsGrey8(const void* dib) { return dib && dib_layout::IsGrey8(dib); }

bool DibIsHighBitRgb(const void* dib) { return dib && dib_layout::DeepBits(DibHeader(dib)->biBitCount); }

std::optional<Palette> DibCreatePalette(const void* dib) {
  if (!dib) return std::nullopt;
  const uint16_t bits = DibHeader(dib)->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8) return std::nullopt;
  Palette p;
  p.entries.assign(bits == 1 ? 2u : bits == 4 ? 16u : 256u, RGBQUAD{0, 0, 0, 0});
  const auto* c = reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(dib) + 40);
  // The header may name fewer or more colours than the bit count can index; the smaller number
  // keeps the read and the write inside their tables.
  const size_t n = std::min<size_t>(DibColorCount(dib), p.entries.size());
  for (size_t i = 0; i < n; ++i) p.entries[i] = RGBQUAD{c[i].rgbBlue, c[i].rgbGreen, c[i].rgbRed, 0};
  return p;
}

void PackedDib::Free::operator()(void* p) const { std::free(p); }

PackedDib PackedDib::Adopt(void* block, size_t size) {
  PackedDib d;
  d.block_.reset(block);
  d.size_ = block ? size : 0;
  return d;
}

// Size 0 makes size() work out the content from the header each time it is asked, so the header
// can be filled in after the block is adopted.
PackedDib PackedDib::Adopt(void* block) { return Adopt(block, 0); }

PackedDib PackedDib::Create(int width, int height, int bitCount, uint32_t colours) {
  if (width <= 0 || height <= 0 || !dib_layout::KnownBits(static_cast<uint32_t>(bitCount))) return {};
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biClrUsed = colours;
  if (colours > 256) return {};
  // Tested as for 48 bits whatever the bit count, so that the stride fits 32 bits: a width of
  // 89478484 passes, 89478485 does not.
  if (static_cast<uint64_t>(width) * 48u + 31u > std::numeric_limits<uint32_t>::max()) return {};
  const uint64_t stride = DibStride(&h);
  const uint64_t pixels = stride * static_cast<uint64_t>(height);
  const uint64_t entries = dib_layout::Colours(h.biBitCount, colours);
  const uint64_t total = 40 + 4 * entries + pixels;
  if (pixels > kDibMaxPixelBytes) return {};
  h.biSizeImage = static_cast<DWORD>(pixels);
  void* block = std::calloc(1, static_cast<size_t>(total));
  if (!block) return {};
  std::memcpy(block, &h, sizeof h);
  RGBQUAD* c = DibColors(block);
  for (uint64_t i = 0; i < entries; ++i) {
    // A grey ramp over the entries.
    const auto v = static_cast<BYTE>(entries > 1 ? (i * 255) / (entries - 1) : 0);
    // Sixteen entries step by 17 (0, 17, 34 up to 255) and two give black and white; a single
    // entry is black, which avoids a division by zero.
    c[i] = RGBQUAD{v, v, v, 0};
  }
  return Adopt(block, static_cast<size_t>(total));
}

PackedDib PackedDib::CopyOf(const void* dib) {
  if (!dib) return {};
  const size_t n = DibContentSize(dib);
  if (!n) return {};
  void* block = std::malloc(n);
  if (!block) return {};
  std::memcpy(block, dib, n);
  return Adopt(block, n);
}

PackedDib PackedDib::Clone() const {
  // Unlike CopyOf, this keeps any bytes the block holds beyond its content, as long as its size
  // was given to Adopt.
  const size_t n = size();
  if (!n) return {};
  void* block = std::malloc(n);
  if (!block) return {};
  std::memcpy(block, get(), n);
  return Adopt(block, n);
}

PackedDib PackedDib::FromBytes(const uint8_t* bytes, size_t size) {
  if (!bytes || !DibIsValid(bytes, size)) return {};
  const size_t n = DibContentSize(bytes);
  void* block = std::malloc(n);
  if (!block) return {};
  std::memcpy(block, bytes, n);
  return Adopt(block, n);
}

void* DibConvert48To24(const void* dib) {
  if (!DibIsHighBitRgb(dib)) return nullptr;
  const auto* h = DibHeader(dib);
  PackedDib out = PackedDib::Create(h->biWidth, h->biHeight, 24);
  if (!out) return nullptr;
  out.header()->biXPelsPerMeter = h->biXPelsPerMeter;
  out.header()->biYPelsPerMeter = h->biYPelsPerMeter;
  // 48 bits give a shift of 8 and 30 bits a shift of 2, so the 10-bit maximum 1023 becomes 255.
  const int shift = h->biBitCount / 3 - 8;
  const uint32_t srcStride = DibStride(dib), dstStride = out.stride();
  const uint8_t* src = DibBits(dib);
  uint8_t* dst = out.bits();
  for (int y = 0; y < h->biHeight; ++y) {
    const uint8_t* s = src + static_cast<size_t>(srcStride) * static_cast<size_t>(y);
    uint8_t* d = dst + static_cast<size_t>(dstStride) * static_cast<size_t>(y);
    for (int x = 0; x < 3 * h->biWidth; ++x) {
      const unsigned v = static_cast<unsigned>(s[2 * x] | (s[2 * x + 1] << 8)) >> shift;
      // A sample with bits set above its significant ones would wrap in the cast; it is held at
      // 255 instead.
      d[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
  return out.release();
}
