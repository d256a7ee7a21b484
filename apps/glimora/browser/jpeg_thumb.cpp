// JPEG files for thumbnails: libjpeg-turbo decodes at 1/8 to 8/8 of the size, so a thumbnail of a large photo
// reads only a fraction of its coefficients. A file cut short is refused, as the image-file library refuses it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <vector>

#include "browser/thumbs.h"

namespace browse {

namespace {

struct Error {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool cutShort;
};

void errorExit(j_common_ptr c) { longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); }
void outputMessage(j_common_ptr) {}
void emitMessage(j_common_ptr c, int level) {
  auto* e = reinterpret_cast<Error*>(c->err);
  if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER)) e->cutShort = true;
}

// The largest image taken, and the most samples a byte of Huffman-coded data is taken to hold (a coded 8 × 8
// block takes at least a bit): a small file that claims a huge image is refused before it is decoded.
constexpr uint64_t kMaxPixels = uint64_t{1} << 29;
constexpr uint64_t kSamplesPerByte = 3 * 1024;

}  // namespace

PackedDib DecodeJpegScaled(const uint8_t* data, size_t size, int box, int& fullW, int& fullH) {
  fullW = fullH = 0;
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) return {};
  jpeg_decompress_struct c{};
  Error err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.output_message = outputMessage;
  err.pub.emit_message = emitMessage;
  // What owns memory is made before the jump point, so that a jump back skips no destructor.
  PackedDib out;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return {};
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
  jpeg_read_header(&c, TRUE);
  const bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  const uint64_t pixels = uint64_t{c.image_width} * c.image_height;
  if (pixels == 0 || pixels > kMaxPixels || pixels * static_cast<unsigned>(c.num_components) > uint64_t{size} * kSamplesPerByte) {
    jpeg_destroy_decompress(&c);
    return {};
  }
  int tw, th;
  ThumbnailSize(static_cast<int>(c.image_width), static_cast<int>(c.image_height), box, tw, th);
  // The smallest scale whose picture still covers the thumbnail.
  for (unsigned num = 1; num <= 8; ++num) {
    c.scale_num = num;
    c.scale_denom = 8;
    jpeg_calc_output_dimensions(&c);
    if (static_cast<int>(c.output_width) >= tw && static_cast<int>(c.output_height) >= th) break;
  }
  jpeg_start_decompress(&c);
  const int w = static_cast<int>(c.output_width), h = static_cast<int>(c.output_height);
  out = PackedDib::Create(w, h, grey ? 8 : 24);
  if (!out) {
    jpeg_destroy_decompress(&c);
    return {};
  }
  row.resize(static_cast<size_t>(w) * static_cast<size_t>(c.output_components));
  const size_t stride = out.stride();
  while (c.output_scanline < c.output_height) {
    const int y = static_cast<int>(c.output_scanline);
    uint8_t* dst = out.bits() + stride * static_cast<size_t>(h - 1 - y);  // bottom row first
    JSAMPROW r = cmyk ? row.data() : dst;
    if (jpeg_read_scanlines(&c, &r, 1) != 1 || err.cutShort) break;
    if (cmyk)
      // Adobe's inverted CMYK, as the files carry it.
      for (int x = 0; x < w; ++x) {
        const unsigned k = row[4 * static_cast<size_t>(x) + 3];
        dst[3 * x] = static_cast<uint8_t>(row[4 * static_cast<size_t>(x) + 2] * k / 255);
        dst[3 * x + 1] = static_cast<uint8_t>(row[4 * static_cast<size_t>(x) + 1] * k / 255);
        dst[3 * x + 2] = static_cast<uint8_t>(row[4 * static_cast<size_t>(x)] * k / 255);
      }
  }
  const bool complete = !err.cutShort && c.output_scanline == c.output_height;
  if (complete) jpeg_finish_decompress(&c);
  fullW = static_cast<int>(c.image_width);
  fullH = static_cast<int>(c.image_height);
  jpeg_destroy_decompress(&c);
  if (!complete) {
    fullW = fullH = 0;
    return {};
  }
  return out;
}

}  // namespace browse
