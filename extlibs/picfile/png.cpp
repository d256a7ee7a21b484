// PNG files through libpng: 1–8-bit palettes, 8- and 16-bit grey and RGB (alpha dropped). The attached block
// lies in the private chunk "glMs", the texts in tEXt/iTXt chunks named after them, the resolution in pHYs.
#include <png.h>

#include <csetjmp>

#include "picfile_internal.h"

namespace picfile {

namespace {

constexpr png_byte kChunk[5] = {'g', 'l', 'M', 's', 0};

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void readFn(png_structp p, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(p));
  if (n > s->size - s->at) png_error(p, "the PNG file is short");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

struct Sink {
  std::vector<uint8_t>* out;
};
void writeFn(png_structp p, png_bytep in, png_size_t n) {
  auto* s = static_cast<Sink*>(png_get_io_ptr(p));
  s->out->insert(s->out->end(), in, in + n);
}
void flushFn(png_structp) {}

void errorFn(png_structp p, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(p));
  if (text) *text = message ? message : "PNG error";
  png_longjmp(p, 1);
}
void warningFn(png_structp, png_const_charp) {}

struct Attached {
  std::vector<uint8_t> bytes;
};
int chunkFn(png_structp p, png_unknown_chunkp c) {
  auto* a = static_cast<Attached*>(png_get_user_chunk_ptr(p));
  if (std::memcmp(c->name, kChunk, 4) == 0) a->bytes.assign(c->data, c->data + c->size);
  return 1;
}

}  // namespace

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What the chunks of a file hold: whether every one lies inside the file with IEND last at its very end, the
// sizes of the header and the bytes of image data.
struct ChunkScan {
  bool fits = false;
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colour = 0;
  uint64_t imageData = 0;
};

ChunkScan scanChunks(const uint8_t* data, size_t size) {
  ChunkScan s;
  size_t at = 8;
  while (at + 12 <= size) {
    const uint64_t length = be32(data + at);
    if (length > size - at - 12) return s;
    const uint8_t* type = data + at + 4;
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      s.width = be32(data + at + 8);
      s.height = be32(data + at + 12);
      s.depth = data[at + 16];
      s.colour = data[at + 17];
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      s.imageData += length;
    }
    at += 12 + static_cast<size_t>(length);
    if (std::memcmp(type, "IEND", 4) == 0) {
      s.fits = at == size;
      return s;
    }
  }
  return s;
}

// The bytes the image data inflate to: each row's filter byte and its samples (rows of the seven passes of
// an interlaced image add at most a filter byte and a part-filled byte to each of a pass's rows).
uint64_t inflatedSize(const ChunkScan& s) {
  const unsigned samples = s.colour == 2 ? 3 : s.colour == 4 ? 2 : s.colour == 6 ? 4 : 1;
  return uint64_t{s.height} * (1 + (uint64_t{s.width} * samples * s.depth + 7) / 8);
}

void* ReadPng(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request) {
  if (size < 8 || png_sig_cmp(data, 0, 8)) {
    SetError(info, "not a PNG file");
    return nullptr;
  }
  const ChunkScan scan = scanChunks(data, size);
  if (!scan.fits) {
    SetError(info, "the PNG file is short, or holds data after its end");
    return nullptr;
  }
  // Deflate makes at most 1032 bytes of 2 bits (a match of 258 bytes): more can be no PNG's.
  if (!FileCanHold(inflatedSize(scan), scan.imageData, 1100)) {
    SetError(info, kCannotHold);
    return nullptr;
  }
  std::string error;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, errorFn, warningFn);
  if (!p) return nullptr;
  png_infop pi = png_create_info_struct(p);
  png_infop end = png_create_info_struct(p);
  Source src{data, size, 0};
  Attached attached;
  DibBuilder d(request);
  std::vector<png_bytep> rows;
  std::vector<uint8_t> passRow;
  Texts texts;
  if (!pi || !end || setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, pi ? &pi : nullptr, end ? &end : nullptr);
    SetError(info, error.empty() ? "the PNG file cannot be read" : error.c_str());
    return nullptr;
  }
  png_set_read_fn(p, &src, readFn);
  png_set_user_limits(p, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(p, 64 * 1024 * 1024);
  png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, kChunk, 1);
  png_set_read_user_chunk_fn(p, &attached, chunkFn);
  png_read_info(p, pi);
  png_uint_32 w, h;
  int depth, colour, interlace;
  png_get_IHDR(p, pi, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || uint64_t{w} * h > limits().maxPixels) png_error(p, "the image is too large");
  const bool palette = colour == PNG_COLOR_TYPE_PALETTE;
  const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
  const bool deep = depth == 16;
  // libpng gives the rows as the DIB holds them, so they are decoded straight into it: palette indices and
  // 8-bit grey a byte a pixel (with its table), 16-bit grey as three equal samples, colour samples blue first,
  // 16-bit samples little-endian.
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(p);
  if (depth < 8) png_set_packing(p);
  if (deep) png_set_swap(p);
  if (grey && deep) png_set_gray_to_rgb(p);
  if (!grey && !palette) png_set_bgr(p);
  uint16_t bits;
  uint32_t colours = 0;
  if (palette || (grey && !deep)) {
    bits = 8;
    colours = 256;
  } else {
    bits = deep ? 48 : 24;
  }
  // An interlaced image being reduced is read pass by pass, each pass's pixels to their places; one made whole
  // lets libpng put the passes together in its rows.
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  const bool byPasses = interlaced && d.WillReduce(static_cast<int32_t>(w), static_cast<int32_t>(h), bits, colours);
  if (interlaced && !byPasses) png_set_interlace_handling(p);
  png_read_update_info(p, pi);
  if (!d.Make(static_cast<int32_t>(w), static_cast<int32_t>(h), bits, colours)) png_error(p, d.Why());
  if (palette) {
    png_colorp table = nullptr;
    int count = 0;
    png_get_PLTE(p, pi, &table, &count);
    for (int i = 0; i < count && i < 256; ++i) {
      d.colours()[4 * i] = table[i].blue;
      d.colours()[4 * i + 1] = table[i].green;
      d.colours()[4 * i + 2] = table[i].red;
    }
  } else if (grey && !deep) {
    const int levels = 1 << depth;
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = static_cast<uint8_t>(i < levels ? i * 255 / (levels - 1) : 255);
      d.colours()[4 * i] = d.colours()[4 * i + 1] = d.colours()[4 * i + 2] = v;
    }
  }
  if (png_get_rowbytes(p, pi) > d.stride()) png_error(p, "the PNG pixel format is not supported");
  if (!interlaced) {
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(p, d.topRow(static_cast<int32_t>(y)), nullptr);
  } else if (!byPasses) {
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = d.topRow(static_cast<int32_t>(y));
    png_read_image(p, rows.data());
  } else {
    // libpng goes through the passes that hold pixels, each row of a pass its pixels only.
    passRow.resize(d.stride());
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 cols = PNG_PASS_COLS(w, pass), passRows = PNG_PASS_ROWS(h, pass);
      if (cols == 0 || passRows == 0) continue;
      for (png_uint_32 r = 0; r < passRows; ++r) {
        png_read_row(p, passRow.data(), nullptr);
        const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(r, pass);
        d.reducer().Add(h - 1 - y, PNG_PASS_START_COL(pass), 1u << PNG_PASS_COL_SHIFT(pass), cols, passRow.data(), bits,
                        d.colours(), d.header()->clrUsed);
      }
    }
  }
  png_read_end(p, end);
  if (src.at != size) png_error(p, "the PNG file holds data after its end");
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(p, pi, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    d.header()->xppm = static_cast<int32_t>(std::min<png_uint_32>(resX, 0x7FFFFFFF));
    d.header()->yppm = static_cast<int32_t>(std::min<png_uint_32>(resY, 0x7FFFFFFF));
  }
  for (png_infop which : {pi, end}) {
    png_textp t = nullptr;
    int n = 0;
    png_get_text(p, which, &t, &n);
    for (int i = 0; i < n; ++i) {
      const int index = TextIndexOf(t[i].key ? t[i].key : "");
      if (index >= 0 && t[i].text) texts.value[index].assign(t[i].text, t[i].itxt_length ? t[i].itxt_length : t[i].text_length);
    }
  }
  png_destroy_read_struct(&p, &pi, &end);
  if (info) {
    info->formatId = PICFILE_PNG;
    info->xPixelsPerMetre = d.header()->xppm;
    info->yPixelsPerMetre = d.header()->yppm;
    StoreTexts(info, texts);
    if (!attached.bytes.empty()) StoreAttach(info, attached.bytes.data(), attached.bytes.size());
  }
  return d.release();
}

bool WritePng(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out) {
  std::string error;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, errorFn, warningFn);
  if (!p) return false;
  png_infop pi = png_create_info_struct(p);
  std::vector<uint8_t> row;
  Sink sink{&out};
  // Everything that owns memory is made before the jump point: a jump back skips no destructor.
  std::vector<png_text> texts;
  std::vector<png_color> table;
  if (!pi || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, pi ? &pi : nullptr);
    SetError(info, error.empty() ? "the PNG file cannot be written" : error.c_str());
    return false;
  }
  png_set_write_fn(p, &sink, writeFn, flushFn);
  const uint32_t w = static_cast<uint32_t>(d.h.width), h = static_cast<uint32_t>(d.h.height);
  const bool deep = DeepBits(d.h.bits);
  const bool grey = d.grey8();
  const bool palette = !grey && d.h.bits <= 8;
  const bool deepGrey = deep && d.deepGrey();
  const int colour = grey || deepGrey ? PNG_COLOR_TYPE_GRAY : palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(p, pi, w, h, deep ? 16 : 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(d.colourCount, 1), 256);
    table.resize(n);
    for (uint32_t i = 0; i < n && i < d.colourCount; ++i)
      table[i] = png_color{d.colours[4 * i + 2], d.colours[4 * i + 1], d.colours[4 * i]};
    png_set_PLTE(p, pi, table.data(), static_cast<int>(n));
  }
  if (info && info->xPixelsPerMetre > 0 && info->yPixelsPerMetre > 0)
    png_set_pHYs(p, pi, static_cast<png_uint_32>(info->xPixelsPerMetre + 0.5), static_cast<png_uint_32>(info->yPixelsPerMetre + 0.5),
                 PNG_RESOLUTION_METER);
  else if (d.h.xppm > 0 && d.h.yppm > 0)
    png_set_pHYs(p, pi, static_cast<png_uint_32>(d.h.xppm), static_cast<png_uint_32>(d.h.yppm), PNG_RESOLUTION_METER);
  for (int i = 0; info && i < PICFILE_TEXT_COUNT; ++i) {
    const std::string v = TextOf(info, i);
    if (v.empty()) continue;
    png_text t{};
    t.compression = PNG_ITXT_COMPRESSION_NONE;  // UTF-8
    t.key = const_cast<char*>(TextName(i));
    t.text = const_cast<char*>(info->texts[i]);
    t.itxt_length = v.size();
    texts.push_back(t);
  }
  if (!texts.empty()) png_set_text(p, pi, texts.data(), static_cast<int>(texts.size()));
  png_unknown_chunk chunk{};
  if (info && info->attach && info->attachSize) {
    std::memcpy(chunk.name, kChunk, 5);
    chunk.data = const_cast<png_bytep>(info->attach);
    chunk.size = info->attachSize;
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, kChunk, 1);
    png_set_unknown_chunks(p, pi, &chunk, 1);
  }
  png_write_info(p, pi);
  const size_t samples = grey || palette || deepGrey ? 1 : 3;
  row.resize(w * samples * (deep ? 2 : 1));
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = d.topRow(static_cast<int32_t>(y));
    RowSamples(d, s, w, grey, palette, deep, true, row.data(), deepGrey);
    png_write_row(p, row.data());
  }
  png_write_end(p, pi);
  png_destroy_write_struct(&p, &pi);
  return true;
}

}  // namespace picfile
