// TIFF files through libtiff, read from and written to memory: 1-, 2-, 4-, 8- and 16-bit grey and palettes,
// 8- and 16-bit RGB (extra samples dropped), in strips or tiles, chunky or planar. The attached block lies in
// the private tag 65123; texts in the description, model, software, artist, copyright and date tags.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "picfile_internal.h"

namespace picfile {

namespace {

constexpr ttag_t kAttachTag = 65123;
// libtiff's own words ("Seek error at row 4294967295") mean nothing to a user.
constexpr const char* kDamagedData = "the TIFF file's image data are damaged or cut short";

// The file as libtiff sees it. Reading sets data and a fixed size; writing sets out, which grows,
// and size follows the furthest byte written. Neither buffer is owned here, so both must outlive
// the TIFF handle.
struct Memory {
  const uint8_t* data = nullptr;  // reading
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t size = 0;
  uint64_t at = 0;
};

tsize_t readProc(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (n < 0) return 0;
  // A read past the end is cut short, down to 0 bytes, and libtiff takes the short count as a
  // failed read.
  const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), m->at < m->size ? m->size - m->at : 0);
  if (m->data) std::memcpy(buf, m->data + m->at, static_cast<size_t>(take));
  else std::memcpy(buf, m->out->data() + m->at, static_cast<size_t>(take));
  m->at += take;
  return static_cast<tsize_t>(take);
}
tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (!m->out || n < 0) return 0;
  const uint64_t end = m->at + static_cast<uint64_t>(n);
  // A write after a seek past the end fills the gap with zeros: with 8 bytes held, 4 bytes written
  // at 100 grow the buffer to 104. A write inside the buffer overwrites and never shrinks it.
  if (end > m->out->size()) m->out->resize(static_cast<size_t>(end));
  std::memcpy(m->out->data() + m->at, buf, static_cast<size_t>(n));
  m->at = end;
  m->size = std::max<uint64_t>(m->size, end);
  return n;
}
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  const uint64_t size = m->out ? m->out->size() : m->size;
  uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? size : 0;
  // The offset is unsigned, so a backward step arrives as a huge number and the sum wraps round to
  // the right place.
  const uint64_t to = base + off;
  // Reading may go to the very end but not beyond it; writing may, as writeProc then grows the
  // buffer.
  if (m->data && to > m->size) return static_cast<toff_t>(-1);
  m->at = to;
  return to;
}
// There is nothing to release: the bytes belong to the caller.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) {
  auto* m = static_cast<Memory*>(h);
  return m->out ? m->out->size() : m->size;
}
// Zero tells libtiff that there is no mapping, so it fetches its bytes through readProc.
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

// libtiff's handlers serve the whole process, so the place for a message is kept per thread. It is
// null outside an ErrorScope, and messages are then dropped, as they are while ReadTiff runs on
// its own words.
thread_local std::string* t_error = nullptr;
// libtiff hands its own format with the arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void errorHandler(const char*, const char* fmt, va_list ap) {
  if (!t_error) return;
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  *t_error = buf;
}
#pragma GCC diagnostic pop
void warningHandler(const char*, const char*, va_list) {}

// The extender that was installed before ours; it is called on so that its tags stay known.
TIFFExtendProc g_parent = nullptr;
// libtiff calls this for each file it opens, before the directory is read, so the attached block's
// tag is known by then. The count -3 is libtiff's variable length with a 32-bit count, and the
// last 1 makes that count an argument: getting or setting the tag passes the count first, then the
// pointer.
void extender(TIFF* tif) {
  static const TIFFFieldInfo fields[] = {
      {kAttachTag, -3, -3, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("GlimoraMeasurements")}};
  TIFFMergeFieldInfo(tif, fields, 1);
  if (g_parent) g_parent(tif);
}

// The hooks are global to libtiff, so they are set once even when several threads start together.
// A second setting would make extender its own parent and recurse without end. It has to run
// before a file is opened.
void installOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_parent = TIFFSetTagExtender(extender);
    TIFFSetErrorHandler(errorHandler);
    TIFFSetWarningHandler(warningHandler);
  });
}

// Directs this thread's libtiff messages to a string for as long as the scope lives. Scopes don't
// nest: the inner one's end leaves no target for the outer one.
struct ErrorScope {
  explicit ErrorScope(std::string* e) { t_error = e; }
  ~ErrorScope() { t_error = nullptr; }
};

// Pairs a TIFF text tag with its place among the picture's texts; reading and writing both walk
// this table, so a new pair serves both.
struct Tags {
  ttag_t tag;
  int index;
} const kTextTags[] = {{TIFFTAG_IMAGEDESCRIPTION, PICFILE_TEXT_DESCRIPTION}, {TIFFTAG_MODEL, PICFILE_TEXT_MODEL},
                       {TIFFTAG_SOFTWARE, PICFILE_TEXT_SOFTWARE},        {TIFFTAG_ARTIST, PICFILE_TEXT_OBSERVER},
                       {TIFFTAG_COPYRIGHT, PICFILE_TEXT_COPYRIGHT},      {TIFFTAG_DATETIME, PICFILE_TEXT_DATE_DIGITIZED}};

// One sample of a row of `bits` bits per sample (1, 2, 4, 8 or 16), as a value of that width.
unsigned sampleAt(const uint8_t* row, uint32_t i, uint16_t bits) {
  switch (bits) {
    case 1: return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    // Samples are packed from the high bits down: sample 5 at 2 bits lies in byte 1, shifted right
    // by 6 - 2 * 1 = 4.
    case 2: return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3u;
    case 4: return (row[i >> 1] >> (4 - 4 * (i & 1))) & 15u;
    case 8: return row[i];
    default: return static_cast<unsigned>(row[2 * i] | (row[2 * i + 1] << 8));  // native order (little-endian)
  }
}

// The most bytes a byte of a strip can decode to, by its compression.
uint64_t maxRatio(uint16_t compression, uint32_t width) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // 128 bytes from two
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return std::max<uint64_t>(4096, width);  // a blank row of Group 4 is a bit
    default:
      return 4096;  // LZW, Deflate (1032) and JPEG (1536) with room to spare
  }
}

// The bytes of the first `striles` strips or tiles that lie in the file.
uint64_t storedBytes(TIFF* tif, uint32_t striles, size_t fileSize) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < striles; ++i) {
    const uint64_t at = TIFFGetStrileOffset(tif, i), n = TIFFGetStrileByteCount(tif, i);
    // A strip that starts past the end counts nothing, and one that runs over it counts up to the
    // end: offset 900 and length 500 in a file of 1000 bytes count 100.
    if (at < fileSize) total += std::min<uint64_t>(n, fileSize - at);
  }
  return total;
}

}  // namespace

// Decodes the first image of the file into a new block, or returns null with the reason set. The
// checks run from cheap to costly: sizes, pixel format, then whether the file can hold the pixels,
// and only after that is the picture made. Pixels take one of two loops: colour planes in strips
// are read plane by plane, everything else row by row. Resolution, texts and the attached block
// follow once the pixels are good.
void* ReadTiff(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request) {
  installOnce();
  Memory m{data, nullptr, size, 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &m, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
  if (!tif) {
    SetError(info, "the TIFF file's directory cannot be read: the file is damaged or cut short");
    return nullptr;
  }
  // Closes the file on every return. It is declared after m, so the callbacks still have their
  // Memory while libtiff closes.
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tif};
  uint32_t w = 0, h = 0;
  // These values stand when a tag is absent, as a failed get leaves its variable untouched.
  uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // Photometric has no default in libtiff, so a file without it is taken as RGB from three samples
  // on and as grey below that.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  // The builder takes signed 32-bit sizes, hence the limit on each side; the product is formed in
  // 64 bits so that it cannot wrap.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || uint64_t{w} * h > limits().maxPixels) {
    SetError(info, "the TIFF sizes are not valid");
    return nullptr;
  }
  const bool rgb = photometric == PHOTOMETRIC_RGB && spp >= 3;
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && spp >= 1;
  const bool palette = photometric == PHOTOMETRIC_PALETTE && spp == 1 && bits <= 8;
  if (!(rgb || grey || palette) || format != SAMPLEFORMAT_UINT ||
      !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) || (rgb && bits < 8)) {
    SetError(info, "the TIFF pixel format is not supported");
    return nullptr;
  }
  // The planes read: a planar image's first three (colour) or its first (grey); extra samples are dropped.
  const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? (rgb ? 3 : 1) : 1;
  // Samples a pixel within one row buffer: planar rows hold a single sample, chunky rows hold all
  // of them, the extra ones too.
  const uint32_t chunky = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
  // Rows end on a whole byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const uint64_t rowBytes = (uint64_t{w} * chunky * bits + 7) / 8;
  const bool tiled = TIFFIsTiled(tif);
  uint32_t tw = 0, th = 0;
  uint64_t decoded = 0;
  uint32_t striles = 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t ts = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || ts <= 0) {
      SetError(info, "the TIFF tiles are not valid");
      return nullptr;
    }
    // Tiles at the right and bottom edges count whole: 1000 by 600 pixels in tiles of 256 make 4 *
    // 3 = 12.
    const uint64_t perPlane = uint64_t{(w + tw - 1) / tw} * ((h + th - 1) / th);
    striles = static_cast<uint32_t>(std::min<uint64_t>(perPlane * planes, TIFFNumberOfTiles(tif)));
    // Tiles decode in full, padding included, so the size goes by tiles and not by rows. A product
    // too large for 64 bits becomes the largest value instead of wrapping to a small one.
    if (__builtin_mul_overflow(uint64_t{striles}, static_cast<uint64_t>(ts), &decoded)) decoded = UINT64_MAX;
  } else {
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The default is the largest 32-bit number, meaning one strip for all; it comes down to h
    // here. The lower bound keeps a stored 0 from dividing by zero.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
    const uint64_t perPlane = (uint64_t{h} + rowsPerStrip - 1) / rowsPerStrip;
    striles = static_cast<uint32_t>(std::min<uint64_t>(perPlane * planes, TIFFNumberOfStrips(tif)));
    decoded = rowBytes * h * planes;
  }
  // Nothing is made for pixels the file cannot hold: each strip or tile needs a byte at least, and its bytes
  // decode to no more than its compression allows.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (striles > size || !FileCanHold(decoded, storedBytes(tif, striles, size), maxRatio(compression, w))) {
    SetError(info, kCannotHold);
    return nullptr;
  }
  const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
  // 1-bit grey stays 1 bit; palettes and other grey up to 8 bits become 8 bits; 16 bits become 48.
  uint16_t outBits;
  uint32_t colours = 0;
  // The depth is tested first, so 16-bit grey also becomes 48 bits, with its sample repeated in
  // the three colours.
  if (bits == 16) outBits = 48;
  else if (rgb) outBits = 24;
  else if (bits == 1 && !palette) {
    outBits = 1;
    colours = 2;
  } else {
    outBits = 8;
    colours = 256;
  }
  DibBuilder d(request);
  if (!d.Make(static_cast<int32_t>(w), static_cast<int32_t>(h), outBits, colours)) {
    SetError(info, d.Why());
    return nullptr;
  }
  if (palette) {
    // The three arrays belong to libtiff and hold 2^bits entries each, 16 bits wide; the top byte
    // is kept, so 65535 becomes 255.
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
      SetError(info, "the TIFF palette is missing");
      return nullptr;
    }
    const uint32_t n = 1u << bits;
    for (uint32_t i = 0; i < n && i < 256; ++i) {
      d.colours()[4 * i] = static_cast<uint8_t>(b[i] >> 8);
      d.colours()[4 * i + 1] = static_cast<uint8_t>(g[i] >> 8);
      d.colours()[4 * i + 2] = static_cast<uint8_t>(r[i] >> 8);
    }
  } else if (outBits == 1) {
    // The bits are copied as they are, and the two colours carry the meaning: entry 1 is white
    // normally and black when the file stores white as 0.
    const uint8_t on = invert ? 0 : 255;
    std::memset(d.colours(), 255 - on, 3);
    std::memset(d.colours() + 4, on, 3);
  } else if (outBits == 8) {
    const unsigned levels = 1u << bits;
    for (unsigned i = 0; i < 256; ++i) {
      // The samples stay as indexes and the table spreads them over the full range: at 4 bits, 5
      // gives 5 * 255 / 15 = 85. Entries past the last level can't occur in such samples.
      uint8_t v = static_cast<uint8_t>(i < levels ? i * 255 / (levels - 1) : 255);
      if (invert) v = static_cast<uint8_t>(255 - v);
      d.colours()[4 * i] = d.colours()[4 * i + 1] = d.colours()[4 * i + 2] = v;
    }
  }
  // The samples of each row, chunky: spp samples a pixel (planar rows are gathered by plane). Many samples a
  // pixel make a row far larger than the picture: the row buffers are bounded as any block.
  if (rowBytes * planes > limits().maxBlock) {
    SetError(info, "the TIFF rows are not valid");
    return nullptr;
  }
  const tmsize_t planeRow = static_cast<tmsize_t>(rowBytes);
  std::vector<std::vector<uint8_t>> rowPlanes(planes, std::vector<uint8_t>(static_cast<size_t>(planeRow)));
  std::vector<uint8_t> tile;
  std::vector<std::vector<uint8_t>> band;  // one tile row of every plane: th rows
  if (tiled) {
    const tmsize_t ts = TIFFTileSize(tif);
    if (ts > (tmsize_t{1} << 30) || uint64_t{th} * static_cast<uint64_t>(planeRow) * planes > limits().maxBlock) {
      SetError(info, "the TIFF tiles are not valid");
      return nullptr;
    }
    tile.resize(static_cast<size_t>(ts));
    band.assign(planes, std::vector<uint8_t>(static_cast<size_t>(planeRow) * th));
  } else if (TIFFScanlineSize(tif) > planeRow || TIFFScanlineSize(tif) <= 0) {
    SetError(info, "the TIFF rows are not valid");
    return nullptr;
  }
  // Colour planes in strips: a compressed strip reads only from its start on, so each plane is read whole,
  // one after the other, into its samples of the picture.
  std::vector<uint8_t> channel(!tiled && planes > 1 && d.Reducing() ? w : 0);
  // Tiles and single-plane pictures skip this loop and are handled by the next one; the two
  // conditions are exact opposites.
  for (uint32_t pl = 0; !tiled && planes > 1 && pl < planes; ++pl) {
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, rowPlanes[0].data(), y, static_cast<uint16_t>(pl)) < 0) {
        SetError(info, kDamagedData);
        return nullptr;
      }
      if (d.Reducing()) {
        // A plane of a picture being reduced goes to its channel (by its top 8 bits).
        for (uint32_t x = 0; x < w; ++x) channel[x] = static_cast<uint8_t>(sampleAt(rowPlanes[0].data(), x, bits) >> (bits - 8));
        // The reducer counts rows from the bottom and channels as blue, green, red: the file's top
        // row is h - 1, and plane 0, red, is channel 2.
        d.reducer().AddChannel(h - 1 - y, 2 - pl, channel.data());
        continue;
      }
      uint8_t* out = d.topRow(static_cast<int32_t>(y));
      for (uint32_t x = 0; x < w; ++x) {
        const unsigned v = sampleAt(rowPlanes[0].data(), x, bits);
        if (bits == 8) {
          // Each pass fills one byte of the three in a pixel; red, plane 0, goes to offset 2.
          out[3 * x + 2 - pl] = static_cast<uint8_t>(v);
        } else {
          out[6 * x + 2 * (2 - pl)] = static_cast<uint8_t>(v);
          out[6 * x + 2 * (2 - pl) + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
    }
  }
  for (uint32_t y = 0; y < h && (tiled || planes == 1); ++y) {
    if (tiled) {
      // A whole row of tiles is decoded when its first picture row comes up, and the following th
      // - 1 rows are served from band.
      if (y % th == 0) {
        for (uint32_t pl = 0; pl < planes; ++pl) {
          for (uint32_t x0 = 0; x0 < w; x0 += tw) {
            if (TIFFReadTile(tif, tile.data(), x0, y, 0, static_cast<uint16_t>(pl)) < 0) {
              SetError(info, kDamagedData);
              return nullptr;
            }
            const uint64_t tileRow = (uint64_t{tw} * chunky * bits + 7) / 8;
            const uint64_t offsetBits = uint64_t{x0} * chunky * bits;
            // Tiles are joined by whole bytes. With 1-bit samples and a tile width of 20, the
            // second tile would start at bit 20, inside a byte, and is refused.
            if (offsetBits % 8) {
              SetError(info, "the TIFF tile width is not supported");
              return nullptr;
            }
            // The last column is cut at the picture's edge: 1000 bytes a row in tiles of 256 leave
            // 1000 - 768 = 232 bytes to copy.
            const uint64_t copy = std::min<uint64_t>(tileRow, static_cast<uint64_t>(planeRow) - offsetBits / 8);
            // The padding rows below the picture are left out.
            for (uint32_t r = 0; r < th && y + r < h; ++r)
              std::memcpy(band[pl].data() + static_cast<size_t>(planeRow) * r + offsetBits / 8, tile.data() + tileRow * r, static_cast<size_t>(copy));
          }
        }
      }
      for (uint32_t pl = 0; pl < planes; ++pl)
        std::memcpy(rowPlanes[pl].data(), band[pl].data() + static_cast<size_t>(planeRow) * (y % th), static_cast<size_t>(planeRow));
    } else {
      for (uint32_t pl = 0; pl < planes; ++pl) {
        if (TIFFReadScanline(tif, rowPlanes[pl].data(), y, static_cast<uint16_t>(pl)) < 0) {
          SetError(info, kDamagedData);
          return nullptr;
        }
      }
    }
    uint8_t* out = d.topRow(static_cast<int32_t>(y));
    // The common layouts without the general sample walk: chunky RGB of 8 or 16 bits.
    if (planes == 1 && rgb && !invert && spp >= 3 && (bits == 8 || bits == 16)) {
      const uint8_t* in = rowPlanes[0].data();
      // The step covers all the samples of a pixel, so alpha and other extras are passed over.
      const size_t step = static_cast<size_t>(spp) * (bits / 8u);
      if (bits == 8) {
        for (uint32_t x = 0; x < w; ++x, in += step) {
          out[3 * x] = in[2];
          out[3 * x + 1] = in[1];
          out[3 * x + 2] = in[0];
        }
      } else {
        for (uint32_t x = 0; x < w; ++x, in += step) {
          uint8_t* o = out + 6 * static_cast<size_t>(x);
          // Red and blue change places as byte pairs; the low byte stays first within each pair.
          o[0] = in[4];
          o[1] = in[5];
          o[2] = in[2];
          o[3] = in[3];
          o[4] = in[0];
          o[5] = in[1];
        }
      }
      continue;
    }
    // Gives sample c of pixel x in either layout: from one interleaved row, or from the row of
    // plane c.
    auto sample = [&](uint32_t x, uint32_t c) -> unsigned {
      return planes == 1 ? sampleAt(rowPlanes[0].data(), x * chunky + c, bits) : sampleAt(rowPlanes[c].data(), x, bits);
    };
    for (uint32_t x = 0; x < w; ++x) {
      if (outBits == 1) {
        // Only set bits are written, so the row has to start out as zeros.
        if (sample(x, 0)) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
      } else if (outBits == 8) {
        out[x] = static_cast<uint8_t>(sample(x, 0));
      } else if (outBits == 24) {
        // Chunky RGB has left the loop above, so this serves planar tiles.
        for (uint32_t c = 0; c < 3; ++c) out[3 * x + 2 - c] = static_cast<uint8_t>(sample(x, c));
      } else {
        for (uint32_t c = 0; c < 3; ++c) {
          unsigned v = rgb ? sample(x, c) : sample(x, 0);
          // 48-bit pictures have no colour table to carry the inversion, so the samples themselves
          // are turned: 0 becomes 65535.
          if (invert) v = 65535 - v;
          out[6 * x + 2 * (2 - c)] = static_cast<uint8_t>(v);
          out[6 * x + 2 * (2 - c) + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
    }
  }
  float xr = 0, yr = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Both axes must be present and positive, and a unit of none gives only a ratio, which has no
  // size in metres.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) && xr > 0 && yr > 0 &&
      unit != RESUNIT_NONE) {
    // 300 dots an inch give 300 / 0.0254, about 11811 a metre.
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / 0.0254;
    const double x = static_cast<double>(xr) * perMetre, yv = static_cast<double>(yr) * perMetre;
    // The limit keeps the rounded values within the header's signed 32 bits; info gets the values
    // unrounded.
    if (x < 2e9 && yv < 2e9) {
      d.header()->xppm = static_cast<int32_t>(x + 0.5);
      d.header()->yppm = static_cast<int32_t>(yv + 0.5);
      if (info) {
        info->xPixelsPerMetre = x;
        info->yPixelsPerMetre = yv;
      }
    }
  }
  if (info) {
    info->formatId = PICFILE_TIFF;
    Texts texts;
    for (const Tags& t : kTextTags) {
      char* s = nullptr;
      // The string belongs to libtiff and is valid only until the file is closed, so it is taken
      // over here.
      if (TIFFGetField(tif, t.tag, &s) && s) texts.value[t.index] = s;
    }
    StoreTexts(info, texts);
    uint32_t count = 0;
    void* attached = nullptr;
    if (TIFFGetField(tif, kAttachTag, &count, &attached) && attached && count)
      StoreAttach(info, static_cast<const uint8_t*>(attached), count);
  }
  // The builder gives up the block to the caller; returns before this one leave it with the
  // builder.
  return d.release();
}

// Builds the whole file in out and returns false with the reason set on failure, when out may hold
// part of a file. Tags go in first, then the rows from the top, then the directory.
bool WriteTiff(const DibView& d, PicFileInfo* info, std::vector<uint8_t>& out) {
  installOnce();
  std::string error;
  // Declared after the string it points to, so the pointer is cleared before the string goes.
  ErrorScope scope(&error);
  out.clear();
  Memory m{nullptr, &out, 0, 0};
  TIFF* tif = TIFFClientOpen("memory", "w", &m, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
  if (!tif) {
    SetError(info, "the TIFF file cannot be written");
    return false;
  }
  const uint32_t w = static_cast<uint32_t>(d.h.width), h = static_cast<uint32_t>(d.h.height);
  const bool deep = DeepBits(d.h.bits);
  // Grey is settled before palette: an 8-bit picture with a grey table is written as plain grey
  // without a colour map.
  const bool grey = d.grey8();
  const bool palette = !grey && d.h.bits <= 8;
  const bool deepGrey = deep && d.deepGrey();
  const uint16_t spp = grey || palette || deepGrey ? 1 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  // Pictures of fewer than 8 bits are widened to 8 bits a sample.
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(deep ? 16 : 8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               static_cast<uint16_t>(grey || deepGrey ? PHOTOMETRIC_MINISBLACK : palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB));
  const int compression = info ? info->compression : 0;
  TIFFSetField(tif, TIFFTAG_COMPRESSION,
               static_cast<uint16_t>(compression == 1 ? COMPRESSION_LZW : compression == 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE));
  // libtiff works this out from the row size and the compression, so width, depth, samples and
  // compression have to be set before it.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<uint16_t> map[3];
  if (palette) {
    // libtiff copies 256 entries from each array at 8 bits, so they are full length even for a
    // shorter table; the rest is black.
    for (auto& c : map) c.assign(256, 0);
    for (uint32_t i = 0; i < d.colourCount && i < 256; ++i) {
      // Times 257 spreads a byte over 16 bits: 255 becomes 65535 and 128 becomes 32896, whose top
      // byte is 128 again when read back.
      map[0][i] = static_cast<uint16_t>(d.colours[4 * i + 2] * 257);
      map[1][i] = static_cast<uint16_t>(d.colours[4 * i + 1] * 257);
      map[2][i] = static_cast<uint16_t>(d.colours[4 * i] * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  // A resolution in info goes before the header's, each axis on its own; without both axes no
  // resolution is written.
  const double xppm = info && info->xPixelsPerMetre > 0 ? info->xPixelsPerMetre : d.h.xppm;
  const double yppm = info && info->yPixelsPerMetre > 0 ? info->yPixelsPerMetre : d.h.yppm;
  if (xppm > 0 && yppm > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(RESUNIT_CENTIMETER));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, xppm / 100.0);  // a rational: passed as a double
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, yppm / 100.0);
  }
  for (const Tags& t : kTextTags) {
    const std::string v = TextOf(info, t.index);
    if (!v.empty()) TIFFSetField(tif, t.tag, v.c_str());
  }
  if (info && info->attach && info->attachSize) TIFFSetField(tif, kAttachTag, info->attachSize, info->attach);
  std::vector<uint8_t> row(static_cast<size_t>(w) * spp * (deep ? 2 : 1));
  bool ok = true;
  for (uint32_t y = 0; y < h && ok; ++y) {
    const uint8_t* s = d.topRow(static_cast<int32_t>(y));
    RowSamples(d, s, w, grey, palette, deep, false, row.data(), deepGrey);
    ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  }
  // The directory records where the strips lie, so it comes after the last row, and is not asked
  // for when a row has failed.
  ok = ok && TIFFWriteDirectory(tif);
  // The file is closed on success and failure alike, before error is read, so a message from
  // closing is still caught.
  TIFFClose(tif);
  if (!ok) SetError(info, error.empty() ? "the TIFF file cannot be written" : error.c_str());
  return ok;
}

}  // namespace picfile
