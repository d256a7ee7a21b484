/*
 * Writes DIBs as FITS images and reads FITS images back as 24- or 48-bit DIBs through cfitsio.
 * Each writer checks its DIB and builds a callback that unpacks one row of one plane into 16-bit
 * samples; write() pulls rows through it into a temporary file that takes the target's name only
 * after a clean close. Reading starts at openChecked, then readImage goes through the planes row
 * by row, whole or into a reducer, with an extra pass first when the value range is unknown.
 * Errors travel in cfitsio's status integer: once it is nonzero, later calls given it do nothing,
 * so it is tested only at a few points.
 */
#include "image/fits.h"

#include <fitsio.h>
#include <inputguard/fits.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <limits>
#include <vector>

#include "image/imagefile.h"
#include "picfile/dib_layout.h"
#include "picfile/reducer.h"
#include "safefile/safefile.h"

namespace {

// Thumbnails of images up to this DIB size are made from the image whole.
constexpr uint64_t kWholeThumbnailSource = uint64_t{16} << 20;

std::string utf8(WStringView s) { return WToUtf8(s); }


// An empty value writes no key, so a reader can tell "unknown" from a blank entry. The long-string
// call spreads text too long for one header card over continuation cards.
void putString(fitsfile* f, const char* key, const std::string& v, const char* comment, int* st) {
  if (v.empty() || *st) return;
  fits_update_key_longstr(f, const_cast<char*>(key), const_cast<char*>(v.c_str()), const_cast<char*>(comment), st);
}

// Zero and empty fields are left out of the header rather than written as values. The update calls
// replace a key that already exists, so none appears twice.
void putKeywords(fitsfile* f, const FitsKeywords& k, int* st) {
  if (k.exposureSeconds > 0) fits_update_key_dbl(f, "EXPTIME", k.exposureSeconds, 9, "exposure in seconds", st);
  if (k.gain > 0) fits_update_key_dbl(f, "GAIN", k.gain, 6, "analogue gain", st);
  putString(f, "INSTRUME", k.model, "camera", st);
  if (k.pixelSizeX > 0) fits_update_key_dbl(f, "XPIXSZ", k.pixelSizeX, 6, "pixel width in microns", st);
  if (k.pixelSizeY > 0) fits_update_key_dbl(f, "YPIXSZ", k.pixelSizeY, 6, "pixel height in microns", st);
  // The one binning value goes to both axes; the copy is a long because TLONG makes cfitsio read a
  // long through the pointer.
  if (k.binning > 0) {
    long b = k.binning;
    fits_update_key(f, TLONG, "XBINNING", &b, const_cast<char*>("binning"), st);
    fits_update_key(f, TLONG, "YBINNING", &b, const_cast<char*>("binning"), st);
  }
  putString(f, "DATE-OBS", k.dateOriginal, "time of the capture", st);
  putString(f, "DATE", k.dateDigitized, "time the file was made", st);
  putString(f, "OBJECT", k.object, "target", st);
  // Temperatures are tested as text, not as numbers: 0 degrees is a real reading, and only an
  // empty string means there is none.
  if (!k.sensorTemperature.empty()) {
    double t = std::atof(k.sensorTemperature.c_str());
    fits_update_key(f, TDOUBLE, "CCD-TEMP", &t, const_cast<char*>("sensor temperature in C"), st);
  }
  if (!k.targetTemperature.empty()) {
    double t = std::atof(k.targetTemperature.c_str());
    fits_update_key(f, TDOUBLE, "SET-TEMP", &t, const_cast<char*>("cooler target in C"), st);
  }
  putString(f, "IMAGETYP", k.imageType, "kind of frame", st);
  if (k.timestamp) {
    LONGLONG ts = static_cast<LONGLONG>(k.timestamp);
    fits_update_key(f, TLONGLONG, "TIMESTMP", &ts, const_cast<char*>("frame time stamp"), st);
  }
  // Frame 0 writes no key, and readKeywords gives 0 for a missing key, so the number still
  // survives a round trip.
  if (k.frameNumber) {
    long n = static_cast<long>(k.frameNumber);
    fits_update_key(f, TLONG, "FRAMENUM", &n, const_cast<char*>("frame number"), st);
  }
  fits_update_key_str(f, "SWCREATE", "Glimora", "", st);
}

// Creates the image, writes planes of samples (bottom row first, as FITS counts rows) and the keywords.
int write(const std::string& target, int bitpix, long width, long height, int planes,
          const std::function<void(int plane, long row, std::vector<uint16_t>& out)>& fill, const FitsKeywords& k,
          const std::string& bayer) {
  // A failed save keeps the file it would have replaced.
  safefile::Replacement file(target);
  if (!file.Started()) return FILE_NOT_CREATED;
  int st = 0;
  fitsfile* f = nullptr;
  // "!": cfitsio creates over the temporary file that holds the name.
  fits_create_file(&f, ("!" + file.TemporaryPath()).c_str(), &st);
  // No FITS file is open at this point, so there is nothing to close; without a Commit the target
  // is not replaced.
  if (st) return st;
  // Must come before fits_create_img, since the setting applies to images created after it. Values
  // outside 1..3 leave the image uncompressed.
  if (k.compression >= 1 && k.compression <= 3) {
    fits_set_compression_type(f, k.compression == 1 ? GZIP_1 : k.compression == 2 ? RICE_1 : HCOMPRESS_1, &st);
  }
  long axes[3] = {width, height, planes};
  // A single plane gets two axes, and the third entry of axes is then ignored; readKeywords relies
  // on this to recognise mono. USHORT_IMG makes cfitsio store signed 16-bit values with an offset
  // of 32768.
  fits_create_img(f, bitpix == 8 ? BYTE_IMG : USHORT_IMG, planes == 1 ? 2 : 3, axes, &st);
  // Keywords belong to the image just created, so they follow fits_create_img; written before the
  // pixels, they don't force data to be moved as the header grows.
  putKeywords(f, k, &st);
  if (!bayer.empty()) putString(f, "BAYERPAT", bayer, "Bayer pattern, first row first", &st);
  // One buffer serves all the rows, so fill must set every one of its width entries or values of
  // the row before would be written again.
  std::vector<uint16_t> samples(static_cast<size_t>(width));
  std::vector<uint8_t> bytes(static_cast<size_t>(width));
  for (int p = 0; p < planes && !st; ++p) {
    for (long y = 0; y < height && !st; ++y) {
      fill(p, y, samples);
      // FITS counts pixels from 1: row 0 of plane 2 starts at {1, 1, 3}.
      long first[3] = {1, y + 1, p + 1};
      if (bitpix == 8) {
        // The cast loses nothing: 8 bits are asked for only when the DIB's own samples are bytes.
        for (long x = 0; x < width; ++x) bytes[static_cast<size_t>(x)] = static_cast<uint8_t>(samples[static_cast<size_t>(x)]);
        fits_write_pix(f, TBYTE, first, width, bytes.data(), &st);
      } else {
        fits_write_pix(f, TUSHORT, first, width, samples.data(), &st);
      }
    }
  }
  // Closing flushes what cfitsio still buffers, so its failure is a failed save too. It has its
  // own status so that the first error is the one returned.
  int closeSt = 0;
  fits_close_file(f, &closeSt);
  if (!st) st = closeSt;
  if (st) return st;
  return file.Commit() ? 0 : FILE_NOT_CREATED;
}

}  // namespace

// Returns 0 or a cfitsio error code. 8 bits give one 8-bit plane, 24 bits three, 30–48 bits three
// 16-bit ones; k.mono cuts the colour cases to one plane. The size tested is the one the header
// implies, so the caller must make sure that the block really holds that much.
int WriteFitsImage(WStringView path, const void* dib, const FitsKeywords& k) {
  if (!dib || !DibIsValid(dib, DibContentSize(dib))) return BAD_DIMEN;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int bits = h->biBitCount;
  const bool deep = DibIsHighBitRgb(dib);
  if (bits != 8 && bits != 24 && !deep) return BAD_BITPIX;
  const bool grey = bits == 8 || k.mono;
  const int planes = grey ? 1 : 3;
  const int bitpix = deep ? 16 : 8;
  // Used for the deep formats only: 36 bits a pixel are 12 significant bits a sample, each still
  // stored in two bytes.
  const int sampleBits = bits / 3;
  const uint32_t stride = DibStride(dib);
  const uint8_t* base = DibBits(dib);
  const RGBQUAD* table = DibColors(dib);
  // With a grey table the index is already the value. Any other table is looked up, and as 8-bit
  // images have one plane, its green entry is what gets written.
  const bool palette = bits == 8 && !DibIsGrey8(dib);
  auto fill = [&](int plane, long row, std::vector<uint16_t>& out) {
    // No flip is needed: row 0 is the bottom row both in the DIB's memory and in the file.
    const uint8_t* s = base + static_cast<size_t>(stride) * static_cast<size_t>(row);
    // Planes red, green, blue; the mono plane is green (the plane that carries most of the light).
    const int c = planes == 1 ? 1 : plane;
    for (long x = 0; x < h->biWidth; ++x) {
      uint16_t v;
      if (bits == 8) {
        const uint8_t i = s[x];
        v = palette ? (c == 0 ? table[i].rgbRed : c == 1 ? table[i].rgbGreen : table[i].rgbBlue) : i;
      } else if (bits == 24) {
        // Pixels lie blue, green, red while planes run red, green, blue, hence 2 - c: red of pixel
        // 1 is byte 3 + 2 = 5.
        v = s[3 * x + 2 - c];
      } else {
        v = static_cast<uint16_t>(s[6 * x + 2 * (2 - c)] | (s[6 * x + 2 * (2 - c) + 1] << 8));
        // Moves the samples up to the full 16-bit range: 12-bit 4095 becomes 4095 << 4 = 65520.
        // The bound catches stored values above their nominal range: 5000 << 4 is 80000, which
        // would wrap to 14464 but is written as 65535.
        if (k.stretch && sampleBits < 16) v = static_cast<uint16_t>(std::min<unsigned>(65535u, static_cast<unsigned>(v) << (16 - sampleBits)));
      }
      out[static_cast<size_t>(x)] = v;
    }
  };
  return write(utf8(path), bitpix, h->biWidth, h->biHeight, planes, fill, k, {});
}

// Writes the sensor mosaic undivided as one plane. Here 16 bits mean one 16-bit sample a pixel,
// not the 5-5-5 colour that DibToQImage takes them for, and the colour table of an 8-bit DIB is
// ignored.
int WriteFitsBayerImage(WStringView path, const void* dib, const FitsKeywords& k, const std::string& bayer) {
  if (!dib || !DibIsValid(dib, DibContentSize(dib))) return BAD_DIMEN;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (h->biBitCount != 8 && h->biBitCount != 16) return BAD_BITPIX;
  const uint32_t stride = DibStride(dib);
  const uint8_t* base = DibBits(dib);
  const bool wide = h->biBitCount == 16;
  auto fill = [&](int, long row, std::vector<uint16_t>& out) {
    const uint8_t* s = base + static_cast<size_t>(stride) * static_cast<size_t>(row);
    for (long x = 0; x < h->biWidth; ++x)
      out[static_cast<size_t>(x)] = wide ? static_cast<uint16_t>(s[2 * x] | (s[2 * x + 1] << 8)) : s[x];
  };
  return write(utf8(path), wide ? 16 : 8, h->biWidth, h->biHeight, 1, fill, k, bayer);
}

namespace {

// Opens the first image through the check of its headers; the cost of a DIB of 24 bits (8-bit values) or 48
// bits (deeper ones) and its pictures in the view counted against the budget.
bool openChecked(WStringView path, inputguard::FitsFile& file, std::string* error, bool forThumbnail = false) {
  inputguard::FitsPolicy policy;
  // A thumbnail is made from a reduced picture: the image is not opened in a view.
  if (!forThumbnail) policy.cost = [](const inputguard::FitsImage& i) {
    const bool eight = i.bitpix == BYTE_IMG;
    return ImageOpenBytes(static_cast<uint64_t>(i.axes[0]), static_cast<uint64_t>(i.axes[1]), eight ? 24 : 48);
  };
  std::string why;
  if (inputguard::OpenFits(utf8(path), policy, file, &why)) return true;
  if (error) *error = why;
  return false;
}

void readKeywords(fitsfile* f, FitsKeywords& k);

}  // namespace

namespace {

// The image whole, or (reduceTo > 0, the DIB larger than a small one and than the bound) reduced as its rows
// are read; the facts of the image whole when asked.
PackedDib readImage(WStringView path, std::string* error, FitsKeywords* keywords, uint32_t reduceTo, FitsImageFacts* facts) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return PackedDib{};
  };
  inputguard::FitsFile file;
  // Any thumbnail request skips the view cost, even when the image turns out small enough to be
  // read whole below.
  if (!openChecked(path, file, error, reduceTo > 0)) return {};
  fitsfile* f = file.get();
  int st = 0, bitpix = 0;
  const long axes[3] = {static_cast<long>(file.image().axes[0]), static_cast<long>(file.image().axes[1]),
                        static_cast<long>(file.image().axes[2])};
  // The type the values have after BZERO and BSCALE (unsigned 16-bit images are stored as signed ones).
  fits_get_img_equivtype(f, &bitpix, &st);
  if (st) return fail("the FITS image has no usable size");
  const long planes = axes[2];
  if (planes != 1 && planes != 3) return fail("the FITS image has neither one nor three planes");
  // Filled before any pixel is read, so the caller's keywords may have changed even when the read
  // then fails.
  if (keywords) readKeywords(f, *keywords);
  const bool eight = bitpix == BYTE_IMG || bitpix == SBYTE_IMG;
  const int bits = eight ? 24 : 48;
  if (facts) *facts = {static_cast<int>(axes[0]), static_cast<int>(axes[1]), bits, false};
  // Both conditions must hold. With a bound of 256, 3000 × 1500 at 24 bits is about 13.5 million
  // bytes and is read whole; 4000 × 3000 is 36 million and is reduced.
  const bool reduce = reduceTo > 0 && (static_cast<uint64_t>(axes[0]) > reduceTo || static_cast<uint64_t>(axes[1]) > reduceTo) &&
                      dib_layout::ContentSize(axes[0], axes[1], static_cast<uint32_t>(bits), 0) > kWholeThumbnailSource;
  picfile::Reducer reducer;
  std::vector<uint8_t> channel;
  PackedDib d;
  if (reduce) {
    reducer.Start(static_cast<uint32_t>(axes[0]), static_cast<uint32_t>(axes[1]), reduceTo, reduceTo);
    channel.resize(static_cast<size_t>(axes[0]));
    if (facts) facts->reduced = true;
  } else {
    d = PackedDib::Create(static_cast<int>(axes[0]), static_cast<int>(axes[1]), bits);
    if (!d) return fail("not enough memory for the image");
  }
  // The planes are read a row at a time straight into the DIB: FITS rows go up, as DIB rows do.
  const size_t width = static_cast<size_t>(axes[0]);
  std::vector<double> row(width);
  // A null value of 0 turns off cfitsio's check for undefined pixels, so NaNs arrive in row as
  // they are; the isfinite tests below depend on that. A failure stays in st and stops later reads
  // as well.
  auto readRow = [&](long plane, long y) {
    long first[3] = {1, y + 1, plane + 1};
    int anynul = 0;
    double nul = 0;
    fits_read_pix(f, TDOUBLE, first, static_cast<LONGLONG>(width), &nul, row.data(), &anynul, &st);
    return st == 0;
  };
  // Unsigned 8- and 16-bit values are taken as they are; every other type by the range the data cover, found
  // in a first pass.
  double lo = 0, hi = eight ? 255.0 : 65535.0;
  // One range is found over all planes together, so the colours keep their proportions. Float data
  // from 0 to 2 get a scale of 32767.5, and 1.0 becomes 32768.
  if (bitpix != BYTE_IMG && bitpix != USHORT_IMG) {
    lo = std::numeric_limits<double>::max();
    hi = std::numeric_limits<double>::lowest();
    for (long pl = 0; pl < planes; ++pl)
      for (long y = 0; y < axes[1]; ++y) {
        if (!readRow(pl, y)) return fail("the FITS image data are damaged");
        for (double v : row)
          if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
      }
    // Catches constant data and data without a finite value. An image of all 7s gets the range
    // 7..8 and comes out black instead of dividing by zero.
    if (!(hi > lo)) hi = lo + 1;
  }
  const double m = eight ? 255.0 : 65535.0;
  const double scale = m / (hi - lo);
  const uint32_t stride = reduce ? 0 : d.stride();
  for (long pl = 0; pl < planes; ++pl) {
    for (long y = 0; y < axes[1]; ++y) {
      if (!readRow(pl, y)) return fail("the FITS image data are damaged");
      if (reduce) {
        // Each plane to its channel, a grey one to all three, by the top 8 bits of its samples.
        for (size_t x = 0; x < width; ++x) {
          const double v = std::isfinite(row[x]) ? (row[x] - lo) * scale : 0;
          // The sample is rounded at full depth first, then cut to its high byte: a 16-bit 1000
          // gives 3.
          channel[x] = static_cast<uint8_t>(static_cast<unsigned>(std::clamp(v + 0.5, 0.0, m)) >> (eight ? 0 : 8));
        }
        for (int c = planes == 3 ? static_cast<int>(2 - pl) : 0; c <= (planes == 3 ? static_cast<int>(2 - pl) : 2); ++c)
          reducer.AddChannel(static_cast<uint32_t>(y), static_cast<uint32_t>(c), channel.data());
        continue;
      }
      uint8_t* out = d.bits() + static_cast<size_t>(stride) * static_cast<size_t>(y);
      // Blue, green, red: a colour plane fills its own slot, a grey one all three.
      const int firstSlot = planes == 3 ? static_cast<int>(2 - pl) : 0, lastSlot = planes == 3 ? firstSlot : 2;
      for (size_t x = 0; x < width; ++x) {
        const double v = std::isfinite(row[x]) ? (row[x] - lo) * scale : 0;
        // Adding 0.5 rounds to the nearest value, and the clamp keeps the top in range: 255 + 0.5
        // would otherwise leave 0..255. Pixels that are not finite have become 0.
        const auto q = static_cast<unsigned>(std::clamp(v + 0.5, 0.0, m));
        for (int slot = firstSlot; slot <= lastSlot; ++slot) {
          if (eight) {
            out[3 * x + static_cast<size_t>(slot)] = static_cast<uint8_t>(q);
          } else {
            // Low byte first, as the deep DIB formats store samples: 1000 is written as 0xE8,
            // 0x03.
            out[6 * x + 2 * static_cast<size_t>(slot)] = static_cast<uint8_t>(q);
            out[6 * x + 2 * static_cast<size_t>(slot) + 1] = static_cast<uint8_t>(q >> 8);
          }
        }
      }
    }
  }
  if (reduce) return PackedDib::Adopt(reducer.Finish(0, 0));
  return d;
}

}  // namespace

PackedDib ReadFitsImage(WStringView path, std::string* error, FitsKeywords* keywords) {
  return readImage(path, error, keywords, 0, nullptr);
}

// Gives an empty DIB on failure, without a reason. The facts describe the original size, not the
// reduced one, and are set before the pixels are read, so they can be filled even then.
PackedDib ReadFitsThumbnailSource(WStringView path, uint32_t maxSide, FitsImageFacts& facts) {
  return readImage(path, nullptr, nullptr, maxSide, &facts);
}

namespace {

// A missing key leaves its field as it was, except binning, frameNumber and mono, which are set
// every time. Each lookup has its own status, so one absent key does not block the next.
void readKeywords(fitsfile* f, FitsKeywords& k) {
  int st = 0;
  auto str = [&](const char* key, std::string& out) {
    char* v = nullptr;
    int s = 0;
    fits_read_key_longstr(f, const_cast<char*>(key), &v, nullptr, &s);
    if (!s && v) out = v;
    // cfitsio allocates the string, so it is copied into out first and then given back through
    // cfitsio's own release call.
    if (v) fits_free_memory(v, &s);
  };
  auto dbl = [&](const char* key, double& out) {
    int s = 0;
    double v = 0;
    fits_read_key(f, TDOUBLE, const_cast<char*>(key), &v, nullptr, &s);
    if (!s) out = v;
  };
  dbl("EXPTIME", k.exposureSeconds);
  dbl("GAIN", k.gain);
  str("INSTRUME", k.model);
  dbl("XPIXSZ", k.pixelSizeX);
  dbl("YPIXSZ", k.pixelSizeY);
  double b = 0;
  dbl("XBINNING", b);
  k.binning = static_cast<int>(b);
  str("DATE-OBS", k.dateOriginal);
  str("OBJECT", k.object);
  str("IMAGETYP", k.imageType);
  // NaN stands for "no such key", because dbl leaves it untouched then and 0 would be a valid
  // temperature.
  double t = std::numeric_limits<double>::quiet_NaN();
  dbl("CCD-TEMP", t);
  if (std::isfinite(t)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", t);
    k.sensorTemperature = buf;
  }
  double n = 0;
  dbl("FRAMENUM", n);
  k.frameNumber = static_cast<uint32_t>(n);
  int naxis = 0;
  fits_get_img_dim(f, &naxis, &st);
  k.mono = naxis == 2;
}

}  // namespace

// Only the header is read, but the open still counts the cost of a full view, so an image too
// costly to open fails here too. k is untouched when it returns false.
bool ReadFitsKeywords(WStringView path, FitsKeywords& k) {
  inputguard::FitsFile file;
  if (!openChecked(path, file, nullptr)) return false;
  readKeywords(file.get(), k);
  return true;
}
