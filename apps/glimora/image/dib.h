// The packed device-independent bitmap: one block of the C heap (malloc/free) holding a 40-byte
// BITMAPINFOHEADER, the colour table and the pixel rows (bottom row first, each padded to 4 bytes). Every
// image the application shows, edits or hands between its parts is one.
//
// Bit counts: 1, 4, 8 (indexed), 16, 24, 32; 30, 36, 42 and 48 for three 16-bit samples per pixel (blue,
// green, red, each holding bit count / 3 significant bits), whose stride is computed as for 48 bits.
//
// Operations on the block take the DIB pointer (in place) or the address of the caller's pointer
// (replacing: a new block is stored there and the old one freed); they return 1 when they changed the image
// and 0 when they did nothing, leaving it as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "picfile/dib_layout.h"
#include "platform/win32.h"

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
constexpr DWORD BI_RGB = 0;

// Derived quantities, computed the same way by every operation.
uint16_t DibColorCount(const void* dib);  // low 16 bits of biClrUsed, else 2 / 16 / 256 for 1 / 4 / 8 bits
uint32_t DibStride(const void* dib);      // ((width × bits × planes + 31) / 32) × 4; 30–48 bits as 48
uint8_t* DibBits(void* dib);              // the bottom row
const uint8_t* DibBits(const void* dib);
RGBQUAD* DibColors(void* dib);            // the colour table at byte biSize
const RGBQUAD* DibColors(const void* dib);
// Header + colour table + stride × height: the bytes the content takes (0 for a null DIB), in 64-bit
// arithmetic.
size_t DibContentSize(const void* dib);
// The bytes of a block the application made: every block it allocates (PackedDib, the engine, the readers)
// holds exactly its content, so this is the content size; the heap's own block-size query is never asked.
size_t DibBlockSize(const void* dib);
// The largest pixel array (stride × height) a DIB may have (dib_layout::kMaxPixelBytes).
constexpr uint64_t kDibMaxPixelBytes = dib_layout::kMaxPixelBytes;
inline const BITMAPINFOHEADER* DibHeader(const void* dib) { return static_cast<const BITMAPINFOHEADER*>(dib); }
inline BITMAPINFOHEADER* DibHeader(void* dib) { return static_cast<BITMAPINFOHEADER*>(dib); }

// 0 for a null DIB; 1 for a colour image, 0 for one whose colour table is grey only.
int DibIsColor(const void* dib);
// 8 bits with the 256 grey levels 0 to 255 in order.
bool DibIsGrey8(const void* dib);
// RGB with more than 8 bits a channel (30, 36, 42 or 48 bits).
bool DibIsHighBitRgb(const void* dib);

// A palette of a 1-, 4- or 8-bit DIB: 2, 16 or 256 entries from its colour table (entries beyond the table
// are black). Nothing for other bit counts.
struct Palette {
  std::vector<RGBQUAD> entries;
};
std::optional<Palette> DibCreatePalette(const void* dib);

// Whether a block of blockSize bytes holds a DIB the application can work on: the one check of every DIB that
// enters from outside (files, the clipboard, drops, stored blobs, the capture library), dib_layout::IsValid.
inline bool DibIsValid(const void* dib, size_t blockSize) { return dib_layout::IsValid(dib, blockSize); }

// An owned block that knows its size. It is a plain malloc block, so it can be released to code that frees it
// with free().
class PackedDib {
 public:
  PackedDib() = default;
  // Takes a block of the C heap of `size` bytes.
  static PackedDib Adopt(void* block, size_t size);
  // Takes a block the application made, which holds exactly its content (its header may still be empty).
  static PackedDib Adopt(void* block);
  // A new zero-filled block: header, colour table (grey for 1/4/8 bits) and rows; empty when the sizes do not
  // fit or memory is exhausted.
  static PackedDib Create(int width, int height, int bitCount, uint32_t colours = 0);
  // A copy of exactly the content.
  static PackedDib CopyOf(const void* dib);
  // A copy of the whole block, as big as this one.
  PackedDib Clone() const;
  // A copy of bytes from outside that hold a DIB (the undo copies, the clipboard, drops, stored blobs): the
  // content only, after DibIsValid; empty when they do not hold a valid one or memory is exhausted.
  static PackedDib FromBytes(const uint8_t* bytes, size_t size);

  explicit operator bool() const { return block_ != nullptr; }
  void* get() const { return block_.get(); }
  BITMAPINFOHEADER* header() const { return static_cast<BITMAPINFOHEADER*>(block_.get()); }
  int width() const { return block_ ? header()->biWidth : 0; }
  int height() const { return block_ ? header()->biHeight : 0; }
  int bitCount() const { return block_ ? header()->biBitCount : 0; }
  uint32_t stride() const { return DibStride(get()); }
  // The bottom row; the DIB must not be empty.
  __attribute__((returns_nonnull)) uint8_t* bits() const {
    return static_cast<uint8_t*>(block_.get()) + header()->biSize + 4u * DibColorCount(block_.get());
  }
  size_t contentSize() const { return DibContentSize(get()); }
  // The block's size in bytes (0 when empty).
  size_t size() const { return !block_ ? 0 : size_ ? size_ : DibContentSize(get()); }
  // Gives the block away (the caller frees it with free()).
  void* release() {
    size_ = 0;
    return block_.release();
  }
  // Takes a block the application made (its size is its content).
  void reset(void* block = nullptr) {
    block_.reset(block);
    size_ = 0;
  }
  // The address a replacing operation stores its new block in.
  class Slot {
   public:
    explicit Slot(PackedDib& d) : d_(d), p_(d.release()) {}
    ~Slot() { d_.reset(p_); }
    operator void**() { return &p_; }

   private:
    PackedDib& d_;
    void* p_;
  };
  Slot slot() { return Slot(*this); }

 private:
  struct Free {
    void operator()(void* p) const;
  };
  std::unique_ptr<void, Free> block_;
  size_t size_ = 0;  // 0: the content size
};

// The 24-bit copy of a 30–48-bit DIB: each 16-bit sample shifted right by bit count / 3 − 8. Null when the
// source is not high-bit RGB or memory is exhausted. The caller frees the result with free().
void* DibConvert48To24(const void* dib);
