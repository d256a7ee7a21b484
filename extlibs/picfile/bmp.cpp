// BMP files: a 14-byte file header, then a packed DIB (40, 108 or 124-byte header; the core 12-byte header
// of the oldest files), uncompressed, RLE4/RLE8, or 16/32 bits with bit-field masks. Bytes after the pixels
// are the attached block.
#include "picfile_internal.h"

namespace picfile {

namespace {

struct Masks {
  uint32_t r = 0, g = 0, b = 0;
};

int shiftOf(uint32_t m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}
int widthOf(uint32_t m) {
  m >>= shiftOf(m);
  int w = 0;
  while (m & 1) {
    m >>= 1;
    ++w;
  }
  return w;
}
uint8_t channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  const int w = widthOf(mask);
  if (w == 0) return 0;
  const uint32_t c = (v & mask) >> shiftOf(mask);
  const uint32_t max = w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1u);
  return static_cast<uint8_t>((static_cast<uint64_t>(c) * 255u + max / 2) / max);
}

// Decodes RLE8 or RLE4 into an 8- or 4-bit DIB's rows (bottom-up as stored); false on a bad stream.
bool decodeRle(Reader& r, DibBuilder& d, int32_t width, int32_t height, bool four) {
  int32_t x = 0, y = 0;
  auto put = [&](uint8_t index) {
    if (x >= width || y >= height) return;
    uint8_t* row = d.row(y);
    if (four) {
      if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
      else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
    } else {
      row[x] = index;
    }
    ++x;
  };
  for (;;) {
    uint8_t count, value;
    if (!r.u8(count) || !r.u8(value)) return false;
    if (count) {
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      uint8_t dx, dy;
      if (!r.u8(dx) || !r.u8(dy)) return false;
      x += dx;
      y += dy;
    } else {  // a run of literal indices, padded to 16 bits
      const int n = value;
      const int bytes = four ? (n + 1) / 2 : n;
      if (static_cast<size_t>(bytes) > r.left()) return false;
      const uint8_t* p = r.here();
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
      r.skip(static_cast<size_t>(bytes));
      if (bytes & 1) r.skip(1);
    }
    if (y > height) return false;
  }
}

}  // namespace

void* ReadBmp(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request) {
  Reader r(data, size);
  uint16_t magic;
  uint32_t fileSize, reserved, offset;
  if (!r.u16le(magic) || magic != 0x4D42 || !r.u32le(fileSize) || !r.u32le(reserved) || !r.u32le(offset)) {
    SetError(info, "not a BMP file");
    return nullptr;
  }
  // The file may be longer (an attached block) but not shorter than it claims.
  if (fileSize > size) {
    SetError(info, "the BMP file is shorter than its header says");
    return nullptr;
  }
  uint32_t headerSize;
  if (!r.u32le(headerSize)) {
    SetError(info, "the BMP file is short");
    return nullptr;
  }
  int32_t width = 0, height = 0;
  uint16_t planes = 1, bits = 0;
  uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
  int32_t xppm = 0, yppm = 0;
  Masks masks;
  bool core = false;
  if (headerSize == 12) {
    uint16_t w, h;
    if (!r.u16le(w) || !r.u16le(h) || !r.u16le(planes) || !r.u16le(bits)) {
      SetError(info, "the BMP file is short");
      return nullptr;
    }
    width = w;
    height = h;
    core = true;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    uint32_t important;
    if (!r.i32le(width) || !r.i32le(height) || !r.u16le(planes) || !r.u16le(bits) || !r.u32le(compression) ||
        !r.u32le(sizeImage) || !r.i32le(xppm) || !r.i32le(yppm) || !r.u32le(clrUsed) || !r.u32le(important)) {
      SetError(info, "the BMP file is short");
      return nullptr;
    }
    if (headerSize > 40 || compression == 3) {
      if (!r.u32le(masks.r) || !r.u32le(masks.g) || !r.u32le(masks.b)) {
        SetError(info, "the BMP file is short");
        return nullptr;
      }
    }
    if (!r.seek(14 + headerSize)) {
      SetError(info, "the BMP file is short");
      return nullptr;
    }
  } else {
    SetError(info, "the BMP header is of an unknown kind");
    return nullptr;
  }
  const bool topDown = height < 0;
  if (height == INT32_MIN || width <= 0 || height == 0 || planes != 1) {
    SetError(info, "the BMP sizes are not valid");
    return nullptr;
  }
  if (topDown) height = -height;
  const bool rle8 = compression == 1 && bits == 8, rle4 = compression == 2 && bits == 4;
  const bool fields = compression == 3 && (bits == 16 || bits == 32);
  if (!(compression == 0 || rle8 || rle4 || fields) || (topDown && (rle8 || rle4))) {
    SetError(info, "the BMP compression is not supported");
    return nullptr;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    SetError(info, "the BMP bit count is not supported");
    return nullptr;
  }
  // The colour table: what the header says, never more than the bit count can index.
  uint32_t colours = 0;
  if (bits <= 8) {
    colours = clrUsed ? clrUsed : (1u << bits);
    if (colours > (1u << bits)) {
      SetError(info, "the BMP colour table is larger than its bit count allows");
      return nullptr;
    }
  }
  const size_t entry = core ? 3 : 4;
  if (colours * entry > r.left() || offset < r.pos() + colours * entry || offset > size) {
    SetError(info, "the BMP colour table or pixel offset lies outside the file");
    return nullptr;
  }
  // 16 and 32 bits with masks become 24 bits; 16 bits without masks are 5-5-5.
  const bool toRgb = bits == 16 || fields;
  if (bits == 16 && !fields) masks = {0x7C00, 0x03E0, 0x001F};
  const uint16_t outBits = toRgb ? 24 : bits;
  // The pixels must be in the file before anything is made for them. Run-length data have no fixed size; a
  // run of two bytes gives at most 255 pixels, an end of line or of the bitmap leaves the rest of a row or of
  // the image blank, which lets an image be any size: beyond a small image, 1024 bytes of image a byte of data is the
  // most.
  const uint32_t srcStride = Stride(width, bits);
  const uint64_t need = uint64_t{srcStride} * static_cast<uint64_t>(height);
  if (rle8 || rle4) {
    if (!FileCanHold(uint64_t{Stride(width, outBits)} * static_cast<uint64_t>(height), size - offset, 1024)) {
      SetError(info, kCannotHold);
      return nullptr;
    }
  } else if (need > size - offset) {
    SetError(info, "the BMP file is shorter than its pixels");
    return nullptr;
  }
  DibBuilder d(request);
  if (!d.Make(width, height, outBits, colours)) {
    SetError(info, d.Why());
    return nullptr;
  }
  d.header()->xppm = xppm;
  d.header()->yppm = yppm;
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* c = r.here() + i * entry;
    d.colours()[4 * i] = c[0];
    d.colours()[4 * i + 1] = c[1];
    d.colours()[4 * i + 2] = c[2];
  }
  size_t pixelEnd;
  if (rle8 || rle4) {
    Reader rle(data, size);
    rle.seek(offset);
    if (!decodeRle(rle, d, width, height, rle4)) {
      SetError(info, "the BMP run-length data are damaged");
      return nullptr;
    }
    pixelEnd = rle.pos();
  } else {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* src = data + offset + static_cast<size_t>(srcStride) * static_cast<size_t>(topDown ? height - 1 - y : y);
      uint8_t* dst = d.row(y);
      if (!toRgb) {
        std::memcpy(dst, src, srcStride);
        continue;
      }
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = bits == 16 ? static_cast<uint32_t>(src[2 * x] | (src[2 * x + 1] << 8))
                                      : uint32_t{src[4 * x]} | (uint32_t{src[4 * x + 1]} << 8) |
                                            (uint32_t{src[4 * x + 2]} << 16) | (uint32_t{src[4 * x + 3]} << 24);
        dst[3 * x] = channel(v, masks.b);
        dst[3 * x + 1] = channel(v, masks.g);
        dst[3 * x + 2] = channel(v, masks.r);
      }
    }
    pixelEnd = offset + static_cast<size_t>(need);
  }
  if (info) {
    info->formatId = PICFILE_BMP;
    info->xPixelsPerMetre = xppm;
    info->yPixelsPerMetre = yppm;
    if (pixelEnd < size) StoreAttach(info, data + pixelEnd, size - pixelEnd);
  }
  return d.release();
}

bool WriteBmp(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out) {
  // BMP holds up to 32 bits: deeper images are written as 24 bits.
  const bool deep = DeepBits(d.h.bits);
  const uint16_t bits = deep ? 24 : d.h.bits;
  const uint32_t colours = bits <= 8 ? d.colourCount : 0;
  const uint32_t stride = Stride(d.h.width, bits);
  const uint64_t image = uint64_t{stride} * static_cast<uint64_t>(d.h.height);
  const uint64_t offset = 14 + 40 + 4ull * colours;
  const size_t attach = info && info->attach ? info->attachSize : 0;
  const uint64_t total = offset + image + attach;
  if (total > 0xFFFFFFFFull) {
    SetError(info, "the image is too large for a BMP file");
    return false;
  }
  out.assign(static_cast<size_t>(total), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(total));
  put32(10, static_cast<uint32_t>(offset));
  Header h = d.h;
  h.bits = bits;
  h.clrUsed = colours;
  h.sizeImage = static_cast<uint32_t>(image);
  if (info && info->xPixelsPerMetre > 0) h.xppm = static_cast<int32_t>(info->xPixelsPerMetre + 0.5);
  if (info && info->yPixelsPerMetre > 0) h.yppm = static_cast<int32_t>(info->yPixelsPerMetre + 0.5);
  std::memcpy(out.data() + 14, &h, 40);
  if (colours) std::memcpy(out.data() + 54, d.colours, 4 * colours);
  for (int32_t y = 0; y < d.h.height; ++y) {
    const uint8_t* src = d.bits + static_cast<size_t>(d.stride) * static_cast<size_t>(y);
    uint8_t* dst = out.data() + offset + static_cast<size_t>(stride) * static_cast<size_t>(y);
    if (!deep) {
      std::memcpy(dst, src, stride);
      continue;
    }
    for (int32_t x = 0; x < d.h.width; ++x) {
      uint8_t rgb[3];
      PixelRgb8(d, src, x, rgb);
      dst[3 * x] = rgb[2];
      dst[3 * x + 1] = rgb[1];
      dst[3 * x + 2] = rgb[0];
    }
  }
  if (attach) std::memcpy(out.data() + offset + image, info->attach, attach);
  return true;
}

}  // namespace picfile
