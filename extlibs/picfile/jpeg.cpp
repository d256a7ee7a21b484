// JPEG files through libjpeg-turbo: grey (8-bit DIB) and colour (24-bit DIB; CMYK converted). The attached
// block lies in APP9 segments named "GLMS" (each a sequence number and a part), the texts in a comment of
// "Name=value" lines, the resolution in the JFIF density. Data after the end of the image are refused.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <map>

#include "picfile_internal.h"

namespace picfile {

namespace {

constexpr int kAttachMarker = JPEG_APP0 + 9;
constexpr char kAttachName[5] = {'G', 'L', 'M', 'S', 0};
constexpr size_t kPartMax = 65533 - 5 - 2;

struct Error {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  bool cutShort;  // the image data ended before the image did
};

void errorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<Error*>(c->err);
  (*c->err->format_message)(c, e->text);
  longjmp(e->jump, 1);
}
void outputMessage(j_common_ptr) {}
// libjpeg only warns when the data end early and fills the rest of the image with grey.
void emitMessage(j_common_ptr c, int level) {
  auto* e = reinterpret_cast<Error*>(c->err);
  if (level < 0) ++c->err->num_warnings;
  if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER)) e->cutShort = true;
}

// A Huffman-coded JPEG spends at least a bit on every 8 × 8 block of its fullest component, so a byte of it
// holds at most 512 pixels, 1536 samples; twice that is the most a file is taken to hold.
constexpr uint64_t kJpegRatio = 3 * 1024;

}  // namespace

void* ReadJpeg(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
    SetError(info, "not a JPEG file");
    return nullptr;
  }
  jpeg_decompress_struct c{};
  Error err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.output_message = outputMessage;
  err.pub.emit_message = emitMessage;
  // Everything that owns memory is made before the jump point: a jump back skips no destructor.
  DibBuilder d(request);
  std::vector<uint8_t> row;
  std::map<unsigned, std::vector<uint8_t>> parts;
  Texts texts;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    SetError(info, err.text[0] ? err.text : "the JPEG file cannot be read");
    return nullptr;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&c, JPEG_COM, 0xFFFF);
  jpeg_save_markers(&c, kAttachMarker, 0xFFFF);
  jpeg_read_header(&c, TRUE);
  const bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  const uint64_t pixels = uint64_t{c.image_width} * c.image_height;
  if (pixels > limits().maxPixels) {
    jpeg_destroy_decompress(&c);
    SetError(info, "the image is too large");
    return nullptr;
  }
  if (!FileCanHold(pixels * static_cast<unsigned>(c.num_components), size, kJpegRatio)) {
    jpeg_destroy_decompress(&c);
    SetError(info, kCannotHold);
    return nullptr;
  }
  // The decoder's own buffers (a progressive image keeps all its coefficients) come before the DIB.
  if (const char* refused = SizeRefusal(c.image_width, c.image_height, grey ? 8 : 24)) {
    jpeg_destroy_decompress(&c);
    SetError(info, refused);
    return nullptr;
  }
  jpeg_start_decompress(&c);
  const int32_t w = static_cast<int32_t>(c.output_width), h = static_cast<int32_t>(c.output_height);
  if (!d.Make(w, h, grey ? 8 : 24, grey ? 256 : 0)) {
    jpeg_destroy_decompress(&c);
    SetError(info, d.Why());
    return nullptr;
  }
  if (grey)
    for (int i = 0; i < 256; ++i) d.colours()[4 * i] = d.colours()[4 * i + 1] = d.colours()[4 * i + 2] = static_cast<uint8_t>(i);
  row.resize(static_cast<size_t>(w) * static_cast<size_t>(c.output_components));
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = row.data();
    const int32_t y = static_cast<int32_t>(c.output_scanline);
    if (jpeg_read_scanlines(&c, &r, 1) != 1 || err.cutShort) break;
    uint8_t* out = d.topRow(y);
    if (cmyk) {
      // Adobe's inverted CMYK, as the files carry it.
      for (int32_t x = 0; x < w; ++x) {
        const unsigned k = row[4 * x + 3];
        out[3 * x] = static_cast<uint8_t>(row[4 * x + 2] * k / 255);
        out[3 * x + 1] = static_cast<uint8_t>(row[4 * x + 1] * k / 255);
        out[3 * x + 2] = static_cast<uint8_t>(row[4 * x] * k / 255);
      }
    } else {
      std::memcpy(out, row.data(), row.size());
    }
  }
  // The markers and the density are known once the whole image was read.
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
    if (m->marker == JPEG_COM) {
      const std::string text(reinterpret_cast<const char*>(m->data), m->data_length);
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
          const int index = TextIndexOf(line.substr(0, eq));
          std::string value = line.substr(eq + 1);
          // A new line inside a value travels as "\n".
          for (size_t p = value.find("\\n"); p != std::string::npos; p = value.find("\\n", p + 1)) value.replace(p, 2, "\n");
          if (index >= 0) texts.value[index] = value;
        }
        at = end + 1;
      }
    } else if (m->marker == kAttachMarker && m->data_length > 7 && std::memcmp(m->data, kAttachName, 5) == 0) {
      const unsigned seq = static_cast<unsigned>(m->data[5] << 8 | m->data[6]);
      parts[seq].assign(m->data + 7, m->data + m->data_length);
    }
  }
  double xppm = 0, yppm = 0;
  if (c.saw_JFIF_marker && c.X_density && c.Y_density) {
    if (c.density_unit == 1) {
      xppm = c.X_density / 0.0254;
      yppm = c.Y_density / 0.0254;
    } else if (c.density_unit == 2) {
      xppm = c.X_density * 100.0;
      yppm = c.Y_density * 100.0;
    }
  }
  if (!err.cutShort) jpeg_finish_decompress(&c);
  const size_t after = c.src ? c.src->bytes_in_buffer : 0;
  jpeg_destroy_decompress(&c);
  if (err.cutShort) {
    SetError(info, "the JPEG file ends before its image does: it is cut short or damaged");
    return nullptr;
  }
  if (after > 0) {
    SetError(info, "the JPEG file holds data after its end");
    return nullptr;
  }
  d.header()->xppm = static_cast<int32_t>(xppm + 0.5);
  d.header()->yppm = static_cast<int32_t>(yppm + 0.5);
  if (info) {
    info->formatId = PICFILE_JPEG;
    info->xPixelsPerMetre = xppm;
    info->yPixelsPerMetre = yppm;
    StoreTexts(info, texts);
    if (!parts.empty()) {
      std::vector<uint8_t> whole;
      unsigned expected = 0;
      bool complete = true;
      for (auto& [seq, bytes] : parts) {
        complete = complete && seq == expected++;
        whole.insert(whole.end(), bytes.begin(), bytes.end());
      }
      if (complete) StoreAttach(info, whole.data(), whole.size());
    }
  }
  return d.release();
}

bool WriteJpeg(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out) {
  jpeg_compress_struct c{};
  Error err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.output_message = outputMessage;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<uint8_t> row;
  std::vector<JOCTET> seg;
  std::string comment;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    SetError(info, err.text[0] ? err.text : "the JPEG file cannot be written");
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &memSize);
  const bool grey = d.grey8();
  c.image_width = static_cast<JDIMENSION>(d.h.width);
  c.image_height = static_cast<JDIMENSION>(d.h.height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  const int quality = info && info->quality > 0 ? std::min(info->quality, 100) : 92;
  jpeg_set_quality(&c, quality, TRUE);
  const double xppm = info && info->xPixelsPerMetre > 0 ? info->xPixelsPerMetre : d.h.xppm;
  const double yppm = info && info->yPixelsPerMetre > 0 ? info->yPixelsPerMetre : d.h.yppm;
  if (xppm > 0 && yppm > 0 && xppm / 100 < 65535 && yppm / 100 < 65535) {
    c.density_unit = 2;
    c.X_density = static_cast<UINT16>(xppm / 100.0 + 0.5);
    c.Y_density = static_cast<UINT16>(yppm / 100.0 + 0.5);
  }
  jpeg_start_compress(&c, TRUE);
  for (int i = 0; info && i < PICFILE_TEXT_COUNT; ++i) {
    std::string v = TextOf(info, i);
    if (v.empty()) continue;
    for (size_t p = v.find('\n'); p != std::string::npos; p = v.find('\n', p + 2)) v.replace(p, 1, "\\n");
    comment += std::string(TextName(i)) + "=" + v + "\n";
  }
  if (!comment.empty() && comment.size() <= 65533)
    jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()), static_cast<unsigned>(comment.size()));
  if (info && info->attach && info->attachSize) {
    for (size_t at = 0, seq = 0; at < info->attachSize; at += kPartMax, ++seq) {
      if (seq > 0xFFFF) break;
      const size_t n = std::min(kPartMax, info->attachSize - at);
      seg.assign(kAttachName, kAttachName + 5);
      seg.push_back(static_cast<JOCTET>(seq >> 8));
      seg.push_back(static_cast<JOCTET>(seq));
      seg.insert(seg.end(), info->attach + at, info->attach + at + n);
      jpeg_write_marker(&c, kAttachMarker, seg.data(), static_cast<unsigned>(seg.size()));
    }
  }
  row.resize(static_cast<size_t>(d.h.width) * static_cast<size_t>(c.input_components));
  while (c.next_scanline < c.image_height) {
    const uint8_t* s = d.topRow(static_cast<int32_t>(c.next_scanline));
    for (int32_t x = 0; x < d.h.width; ++x) {
      if (grey) row[static_cast<size_t>(x)] = s[x];
      else PixelRgb8(d, s, x, &row[3 * static_cast<size_t>(x)]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  out.assign(mem, mem + memSize);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return true;
}

}  // namespace picfile
