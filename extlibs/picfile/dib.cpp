/*
 * Builds packed DIBs for the readers, reads them back for the writers, and holds the small helpers
 * for limits, errors, texts and attached blocks. A reader calls Make, fills the rows, then calls
 * release, which hands over either the whole block or, when the image is being reduced, the
 * smaller picture made from rows passed on one at a time. On the other side DibView::Parse lays
 * pointers over a finished DIB, and the pixel functions turn its rows into red-first samples. The
 * limits and the size check are shared by the whole process.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "picfile/dib_layout.h"
#include "picfile_internal.h"

namespace picfile {

Limits& limits() {
  static Limits l;
  return l;
}

// Rounds the needed size up without a sum that could overflow: 1,000,000 decoded bytes at ratio
// 1024 need 976 + 1 = 977 stored bytes. The ratio must not be 0.
bool FileCanHold(uint64_t decoded, uint64_t stored, uint64_t ratio) {
  if (decoded <= limits().smallImage) return true;
  return stored >= decoded / ratio + (decoded % ratio != 0);
}

uint32_t ColourCount(const Header& h) { return dib_layout::Colours(h.bits, h.clrUsed); }

uint32_t Stride(int32_t width, uint16_t bits) { return static_cast<uint32_t>(dib_layout::Stride(width, bits)); }

namespace {
std::atomic<PicFileSizeCheck> g_sizeCheck{nullptr};
}

// Null means no objection, whether no check is set or the check has none. The pointer is loaded
// once, so a change from another thread cannot come between the test and the call.
const char* SizeRefusal(uint32_t width, uint32_t height, uint32_t bits) {
  const PicFileSizeCheck check = g_sizeCheck.load();
  return check ? check(width, height, bits) : nullptr;
}

DibBuilder::~DibBuilder() { std::free(block_); }

// Reduction needs both bounds set, an image beyond at least one of them, and a content size above
// the limit; otherwise the DIB is made whole.
bool DibBuilder::WillReduce(int32_t width, int32_t height, uint16_t bits, uint32_t colours) const {
  if (!request_.maxWidth || !request_.maxHeight || width <= 0 || height <= 0) return false;
  if (static_cast<uint32_t>(width) <= request_.maxWidth && static_cast<uint32_t>(height) <= request_.maxHeight) return false;
  return dib_layout::ContentSize(width, height, bits, colours) > limits().reduceAbove;
}

bool DibBuilder::Make(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The width is bounded as if each pixel took 48 bits, whatever the real depth, so that the row
  // arithmetic fits 32 bits; the widest row let through is 89,478,484 pixels.
  if (pixels > limits().maxPixels || static_cast<uint64_t>(width) * 48u + 31u > 0xFFFFFFFFu) return false;
  const uint64_t stride = Stride(width, bits);
  const uint64_t image = stride * static_cast<uint64_t>(height);
  reducing_ = WillReduce(width, height, bits, colours);
  // When reducing, the block holds just the header and colour table, but the full image size must
  // still fit the 32-bit sizeImage field.
  const uint64_t total = 40 + 4ull * colours + (reducing_ ? 0 : image);
  if (image > 0xFFFFFFFFull || total > limits().maxBlock) return false;
  if (reducing_) {
    // Only a row and the reduced picture are made: no bound of the program's applies.
    if (stride > limits().rowLimit) return false;
    if (!reducer_.Start(static_cast<uint32_t>(width), static_cast<uint32_t>(height), request_.maxWidth, request_.maxHeight))
      return false;
    row_.assign(static_cast<size_t>(stride), 0);
  } else if (const char* refused = SizeRefusal(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bits)) {
    why_ = refused;
    return false;
  }
  // Zeroed memory matters: rows or pixels a reader never writes stay blank, and so does the fourth
  // byte of a colour entry.
  block_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (!block_) return false;
  Header h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bits = bits;
  h.sizeImage = static_cast<uint32_t>(image);
  h.clrUsed = colours;
  std::memcpy(block_, &h, sizeof h);
  bits_ = reducing_ ? nullptr : block_ + 40 + 4 * colours;
  stride_ = static_cast<uint32_t>(stride);
  height_ = height;
  return true;
}

// Rows come one after the other, up or down; the rows a reader passes by (a jump of run-length data, an image
// cut short) are blank, as in a DIB made whole, and go to the reducer as such.
uint8_t* DibBuilder::window(int32_t memoryRow) {
  // Asking for the current row again must keep what is in it, as decodeRle fetches its row anew
  // for each pixel.
  if (memoryRow == rowAt_) return row_.data();
  // This has to come before rowAt_ changes, since the buffer is handed over under the old row
  // number, and it leaves the buffer zeroed for addBlank.
  flushRow();
  if (rowAt_ < 0) {
    lowest_ = highest_ = memoryRow;
  } else if (memoryRow > highest_) {
    // Going from row 4 to row 7 sends rows 5 and 6 as blanks first.
    for (int32_t y = highest_ + 1; y < memoryRow; ++y) addBlank(y);
    highest_ = memoryRow;
  } else if (memoryRow < lowest_) {
    for (int32_t y = memoryRow + 1; y < lowest_; ++y) addBlank(y);
    lowest_ = memoryRow;
  }
  rowAt_ = memoryRow;
  return row_.data();
}

// A negative rowAt_ means no row has been opened, so there is nothing to hand over.
void DibBuilder::flushRow() {
  if (rowAt_ >= 0)
    reducer_.Add(static_cast<uint32_t>(rowAt_), 0, 1, static_cast<uint32_t>(header()->width), row_.data(), header()->bits, colours(),
                 header()->clrUsed);
  std::fill(row_.begin(), row_.end(), 0);
}

// Sends row_ as it stands, so it must run only after flushRow has cleared it.
void DibBuilder::addBlank(int32_t memoryRow) {
  reducer_.Add(static_cast<uint32_t>(memoryRow), 0, 1, static_cast<uint32_t>(header()->width), row_.data(), header()->bits, colours(),
                 header()->clrUsed);
}

void DibBuilder::finishRows() {
  flushRow();
  // A reader that gave its pixels to the reducer itself gave them all.
  if (direct_) return;
  // With no row opened, these values make the first loop below cover the whole image and the
  // second none.
  if (rowAt_ < 0) lowest_ = height_, highest_ = height_ - 1;
  for (int32_t y = 0; y < lowest_; ++y) addBlank(y);
  for (int32_t y = highest_ + 1; y < height_; ++y) addBlank(y);
}

// Ownership passes to the caller, and a second call returns null. The facts describe the image as
// given to Make, even when the returned picture is smaller.
void* DibBuilder::release() {
  if (!block_) return nullptr;
  const Header& h = *header();
  if (request_.facts) {
    PicFileFacts& f = *request_.facts;
    f.width = static_cast<uint32_t>(h.width);
    f.height = static_cast<uint32_t>(h.height);
    f.bits = h.bits;
    bool grey = h.bits == 8 && h.clrUsed == 256;
    for (uint32_t i = 0; grey && i < 256; ++i)
      grey = colours()[4 * i] == i && colours()[4 * i + 1] == i && colours()[4 * i + 2] == i;
    f.grey8 = grey ? 1 : 0;
    f.reduced = reducing_ ? 1 : 0;
  }
  if (reducing_) {
    finishRows();
    void* reduced = reducer_.Finish(h.xppm, h.yppm);
    // h refers into this block, so it can be freed only after Finish has taken the resolution from
    // it.
    std::free(block_);
    block_ = nullptr;
    return reduced;
  }
  void* b = block_;
  block_ = nullptr;
  return b;
}

// The view copies the header but only points at the colours and pixels, so the DIB must outlive
// it.
bool DibView::Parse(const void* dib) {
  // The caller's block holds at least its content: the header must describe a sound one.
  if (!dib_layout::IsValid(dib, SIZE_MAX)) return false;
  h = dib_layout::ReadHeader(dib);
  colourCount = ColourCount(h);
  colours = static_cast<const uint8_t*>(dib) + 40;
  bits = colours + 4 * colourCount;
  stride = Stride(h.width, h.bits);
  return true;
}

bool DibView::grey8() const {
  if (h.bits != 8 || colourCount != 256) return false;
  for (uint32_t i = 0; i < 256; ++i)
    if (colours[4 * i] != i || colours[4 * i + 1] != i || colours[4 * i + 2] != i) return false;
  return true;
}

// Compares the raw 16-bit samples of each pixel exactly; row padding is never looked at.
bool DibView::deepGrey() const {
  if (!DeepBits(h.bits)) return false;
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* p = bits + static_cast<size_t>(stride) * static_cast<size_t>(y);
    for (int32_t x = 0; x < h.width; ++x, p += 6)
      if (std::memcmp(p, p + 2, 2) != 0 || std::memcmp(p, p + 4, 2) != 0) return false;
  }
  return true;
}

namespace {
uint8_t indexAt(const DibView& d, const uint8_t* row, int32_t x) {
  switch (d.h.bits) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}
}  // namespace

void PixelRgb8(const DibView& d, const uint8_t* row, int32_t x, uint8_t rgb[3]) {
  switch (d.h.bits) {
    case 1:
    case 4:
    case 8: {
      const uint8_t i = indexAt(d, row, x);
      if (i < d.colourCount) {
        rgb[0] = d.colours[4 * i + 2];
        rgb[1] = d.colours[4 * i + 1];
        rgb[2] = d.colours[4 * i];
      } else {
        // An index beyond the colour table is shown as a grey of that value instead of reading
        // past the table.
        rgb[0] = rgb[1] = rgb[2] = i;
      }
      return;
    }
    case 16: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);  // 5-5-5
      rgb[0] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
      rgb[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
      rgb[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
      return;
    }
    case 24:
    case 32: {
      const int n = d.h.bits / 8;
      rgb[0] = row[n * x + 2];
      rgb[1] = row[n * x + 1];
      rgb[2] = row[n * x];
      return;
    }
    // Depths not listed above go through PixelRgb16, which calls back here for those that are not
    // deep; DeepBits must therefore hold for whatever arrives, or the two would call each other
    // without end.
    default: {
      uint16_t w[3];
      PixelRgb16(d, row, x, w);
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(w[c] >> 8);
    }
  }
}

void PixelRgb16(const DibView& d, const uint8_t* row, int32_t x, uint16_t rgb[3]) {
  if (DeepBits(d.h.bits)) {
    // Samples sit in the low bits of their 16-bit words: 36 bits a pixel gives 12-bit samples and
    // a shift of 4.
    const int shift = 16 - d.h.bits / 3;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = row[6 * x + 2 * (2 - c)] | (row[6 * x + 2 * (2 - c) + 1] << 8);
      const unsigned top = (v << shift) & 0xFFFFu;
      // The top bits are repeated in the freed low bits so that full scale stays full: 0xABC
      // becomes 0xABCA, and 0xFFF becomes 0xFFFF.
      rgb[c] = static_cast<uint16_t>(top | (shift ? top >> (16 - shift) : 0));
    }
    return;
  }
  uint8_t b[3];
  PixelRgb8(d, row, x, b);
  // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535.
  for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint16_t>(b[c] * 257);
}

// The first flag that is set wins, in the order deepGrey, grey, palette, deep; with none, 8-bit
// RGB is written. The flags are not checked against the DIB, and row must have room for 2, 1, 1, 6
// or 3 bytes a pixel respectively.
void RowSamples(const DibView& d, const uint8_t* s, uint32_t w, bool grey, bool palette, bool deep, bool bigEndian,
                uint8_t* row, bool deepGrey) {
  for (uint32_t x = 0; x < w; ++x) {
    if (deepGrey) {
      uint16_t rgb[3];
      PixelRgb16(d, s, static_cast<int32_t>(x), rgb);
      row[2 * x + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(rgb[0] >> 8);
      row[2 * x + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(rgb[0]);
    } else if (grey) {
      row[x] = s[x];
    } else if (palette) {
      row[x] = d.h.bits == 8   ? s[x]
               : d.h.bits == 4 ? static_cast<uint8_t>((x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4))
                               : static_cast<uint8_t>((s[x >> 3] >> (7 - (x & 7))) & 1);
    } else if (deep) {
      uint16_t rgb[3];
      PixelRgb16(d, s, static_cast<int32_t>(x), rgb);
      for (int c = 0; c < 3; ++c) {
        row[6 * x + 2 * c + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(rgb[c] >> 8);
        row[6 * x + 2 * c + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(rgb[c]);
      }
    } else {
      PixelRgb8(d, s, static_cast<int32_t>(x), &row[3 * x]);
    }
  }
}

}  // namespace picfile

// Null removes the check; a new one applies to later calls of Make.
extern "C" void PicFile_SetSizeCheck(PicFileSizeCheck check) { picfile::g_sizeCheck = check; }

namespace picfile {

// Longer texts are cut at 255 characters plus the terminator. Going through unsigned char keeps
// bytes above 127 from being widened as negative values.
void SetError(PicFileInfo* info, const char* text) {
  if (!info) return;
  size_t i = 0;
  for (; text[i] && i < 255; ++i) info->error[i] = static_cast<picfile_char>(static_cast<unsigned char>(text[i]));
  info->error[i] = 0;
}

namespace {
// The position here is the index into the texts arrays, so the order must stay in step with them.
const char* kTextNames[PICFILE_TEXT_COUNT] = {"DateTimeOriginal", "DateTimeDigitized", "Model", "SerialNumber",
                                              "Copyright",        "Observer",          "Comment", "Description",
                                              "SensorTemperature", "TargetTemperature", "Object", "ImageType",
                                              "Software"};
}

const char* TextName(int index) { return index >= 0 && index < PICFILE_TEXT_COUNT ? kTextNames[index] : ""; }

int TextIndexOf(const std::string& name) {
  for (int i = 0; i < PICFILE_TEXT_COUNT; ++i)
    if (name == kTextNames[i]) return i;
  return -1;
}

std::string TextOf(const PicFileInfo* info, int index) {
  if (!info || !info->texts[index]) return {};
  return info->texts[index];
}

bool Texts::any() const {
  for (const std::string& s : value)
    if (!s.empty()) return true;
  return false;
}

// All texts share one allocation, owned through textBlock, and the texts pointers lead into it. An
// empty text still takes its terminator byte but is given as null: "ab" and "" take 3 + 1 bytes.
void StoreTexts(PicFileInfo* info, const Texts& t) {
  if (!info || !t.any()) return;
  size_t total = 0;
  for (const std::string& s : t.value) total += s.size() + 1;
  char* block = static_cast<char*>(std::malloc(total));
  if (!block) return;
  char* at = block;
  for (int i = 0; i < PICFILE_TEXT_COUNT; ++i) {
    std::memcpy(at, t.value[i].c_str(), t.value[i].size() + 1);
    info->texts[i] = t.value[i].empty() ? nullptr : at;
    at += t.value[i].size() + 1;
  }
  info->textBlock = block;
}

// metadataRequest works both ways: 1 on entry asks for the block, and on success it becomes the
// block's size. If memory runs out, nothing in info changes.
void StoreAttach(PicFileInfo* info, const uint8_t* data, size_t size) {
  if (!info || info->metadataRequest != 1 || !size || size > 0xFFFFFFFFu) return;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (!block) return;
  std::memcpy(block, data, size);
  info->metadata = block;
  info->metadataRequest = static_cast<uint32_t>(size);
}

}  // namespace picfile
