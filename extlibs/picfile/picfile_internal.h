// The library's inner parts: packed DIB blocks, bounded reading of byte buffers, the information record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picfile/dib_layout.h"
#include "picfile/picfile.h"
#include "picfile/reducer.h"

namespace picfile {

// Images above these are refused before anything is allocated (the fuzz targets lower them).
struct Limits {
  uint64_t maxPixels = uint64_t{1} << 29;
  uint64_t maxBlock = uint64_t{3} << 30;
  // Decoded images up to this many bytes are made whatever the file holds; larger ones only when the file's
  // data can hold them.
  uint64_t smallImage = uint64_t{16} << 20;
  // Asked to reduce, images whose DIB is larger than this are reduced as they are read; smaller ones are made
  // whole. A reduced image's row may be no longer than rowLimit.
  uint64_t reduceAbove = uint64_t{16} << 20;
  uint64_t rowLimit = uint64_t{64} << 20;
};
Limits& limits();

// Whether `stored` bytes of a file, compressed at most `ratio` to 1, can hold `decoded` bytes of image (the
// reader's output before anything is allocated for it).
bool FileCanHold(uint64_t decoded, uint64_t stored, uint64_t ratio);
constexpr const char* kCannotHold = "the file's data are too few for the image size it claims";

using dib_layout::Header;

uint32_t ColourCount(const Header& h);
// Three 16-bit samples a pixel.
using dib_layout::DeepBits;
uint32_t Stride(int32_t width, uint16_t bits);  // 30–48 bits as 48

// The program's bound (PicFile_SetSizeCheck) on a DIB of that size: null when it may be made, else why not.
const char* SizeRefusal(uint32_t width, uint32_t height, uint32_t bits);
constexpr const char* kTooLarge = "the image is too large";

// What a reader is asked for: the image whole, or reduced to fit a bound when its DIB would be large (the
// facts of the image, reduced or not, when asked).
struct ReadRequest {
  uint32_t maxWidth = 0, maxHeight = 0;  // 0: whole
  PicFileFacts* facts = nullptr;
};

// A DIB being made: header, colour table and rows in one malloc block. Asked to reduce, and the DIB larger
// than limits().reduceAbove, it keeps the header and colour table and one row at a time: row() and topRow()
// hand out that row, each row once and in any order, and a row is given to the Reducer when another is asked
// for; release() gives the reduced 24-bit DIB.
class DibBuilder {
 public:
  explicit DibBuilder(const ReadRequest& request = {}) : request_(request) {}
  // Whether an image of that size is reduced (decided before its rows are asked for).
  bool WillReduce(int32_t width, int32_t height, uint16_t bits, uint32_t colours) const;
  // False (and nothing allocated) when the size is refused or memory is exhausted; Why() says which.
  bool Make(int32_t width, int32_t height, uint16_t bits, uint32_t colours);
  const char* Why() const { return why_; }
  bool Reducing() const { return reducing_; }
  // For a reader that gives its pixels to the reducer itself (passes, planes): every one of them.
  Reducer& reducer() {
    direct_ = true;
    return reducer_;
  }
  Header* header() { return reinterpret_cast<Header*>(block_); }
  uint8_t* colours() { return block_ + 40; }
  uint8_t* row(int32_t memoryRow) {
    return reducing_ ? window(memoryRow) : bits_ + static_cast<size_t>(stride_) * static_cast<size_t>(memoryRow);
  }
  // Row y counted from the top of the picture.
  uint8_t* topRow(int32_t y) { return row(height_ - 1 - y); }
  uint32_t stride() const { return stride_; }
  // The DIB (reduced or whole) to the caller, the request's facts filled in.
  void* release();
  ~DibBuilder();

 private:
  uint8_t* window(int32_t memoryRow);
  void flushRow();
  void addBlank(int32_t memoryRow);
  void finishRows();
  ReadRequest request_;
  uint8_t* block_ = nullptr;
  uint8_t* bits_ = nullptr;
  uint32_t stride_ = 0;
  int32_t height_ = 0;
  const char* why_ = kTooLarge;
  bool reducing_ = false;
  Reducer reducer_;
  std::vector<uint8_t> row_;  // the one row of a reduced image
  int32_t rowAt_ = -1, lowest_ = -1, highest_ = -1;
  bool direct_ = false;
};

// A DIB given to a writer, checked.
struct DibView {
  Header h{};
  const uint8_t* colours = nullptr;
  const uint8_t* bits = nullptr;
  uint32_t stride = 0;
  uint32_t colourCount = 0;
  bool Parse(const void* dib);
  const uint8_t* topRow(int32_t y) const { return bits + static_cast<size_t>(stride) * static_cast<size_t>(h.height - 1 - y); }
  bool grey8() const;  // 8 bits with a grey ramp 0..255
  // Three 16-bit samples a pixel, equal in every pixel: a grey image of 16 bits (as the readers give one), which
  // the writers store as one sample.
  bool deepGrey() const;
};

// Reads from a byte buffer without ever reading past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), size_(size) {}
  size_t size() const { return size_; }
  size_t pos() const { return at_; }
  size_t left() const { return size_ - at_; }
  bool seek(size_t at) {
    if (at > size_) return false;
    at_ = at;
    return true;
  }
  bool skip(size_t n) { return n <= left() ? (at_ += n, true) : false; }
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = p_[at_++];
    return true;
  }
  bool u16le(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool u32le(uint32_t& v) {
    if (left() < 4) return false;
    v = uint32_t{p_[at_]} | (uint32_t{p_[at_ + 1]} << 8) | (uint32_t{p_[at_ + 2]} << 16) | (uint32_t{p_[at_ + 3]} << 24);
    at_ += 4;
    return true;
  }
  bool i32le(int32_t& v) {
    uint32_t u;
    if (!u32le(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  const uint8_t* at(size_t offset) const { return offset <= size_ ? p_ + offset : nullptr; }
  const uint8_t* here() const { return p_ + at_; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t at_ = 0;
};

// The information record's error text (ASCII messages).
void SetError(PicFileInfo* info, const char* text);
// The texts read from a file, made into the record's text block.
struct Texts {
  std::string value[PICFILE_TEXT_COUNT];
  bool any() const;
};
void StoreTexts(PicFileInfo* info, const Texts& t);
// The attached block, when asked for.
void StoreAttach(PicFileInfo* info, const uint8_t* data, size_t size);
// The names of the texts in files ("Model", "Copyright", ...).
const char* TextName(int index);
int TextIndexOf(const std::string& name);
std::string TextOf(const PicFileInfo* info, int index);

// Readers: a DIB (malloc) or null with the error set. Writers: false with the error set.
void* ReadBmp(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request = {});
void* ReadPng(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request = {});
void* ReadTiff(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request = {});
void* ReadJpeg(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request = {});
bool WriteBmp(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out);
bool WritePng(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out);
bool WriteTiff(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out);
bool WriteJpeg(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out);

// The source pixel of a DIB as 8-bit RGB or 16-bit RGB (any bit count), for writers that convert.
void PixelRgb8(const DibView& d, const uint8_t* row, int32_t x, uint8_t rgb[3]);
void PixelRgb16(const DibView& d, const uint8_t* row, int32_t x, uint16_t rgb[3]);
// One DIB row (s) of w pixels as a writer stores it: a byte a pixel for grey and palette indices, three
// 16-bit samples (big- or little-endian) for deep images or one for deep grey ones, three bytes of RGB
// otherwise.
void RowSamples(const DibView& d, const uint8_t* s, uint32_t w, bool grey, bool palette, bool deep, bool bigEndian,
                uint8_t* row, bool deepGrey = false);

}  // namespace picfile
