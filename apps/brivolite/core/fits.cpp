/*
 * Writes and reads FITS images with cfitsio, turning interleaved pixels into one plane per channel
 * and back. Both directions choose the sample type through bySampleType, which runs the same
 * template body for each BITPIX. A cfitsio status is handed from call to call: once it is nonzero,
 * later calls do nothing, so a chain of calls can be checked at its end. Reading first passes the
 * file through inputguard and the size limits, and only then allocates the buffer the caller will
 * own.
 */
#include "fits.h"

#include <fitsio.h>
#include <inputguard/fits.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sample c of pixel i sits at i * channels + c: with three channels, channel 1 of pixel 2 is
// source[7].
template <typename T>
void split(const T* source, std::vector<std::vector<T>>& planes, long long pixels, int channels) {
  if (pixels <= 0) return;
  for (int c = 0; c < channels; ++c) {
    planes[c].resize(static_cast<size_t>(pixels));
    for (long long i = 0; i < pixels; ++i) planes[c][i] = source[i * channels + c];
  }
}

template <typename T>
int writePlanes(fitsfile* f, int type, const void* data, long long pixels, int channels, int status) {
  // Holds a second copy of the whole image while writing, as each plane must be contiguous for its
  // single write call.
  std::vector<std::vector<T>> planes(static_cast<size_t>(channels));
  split(static_cast<const T*>(data), planes, pixels, channels);
  for (int c = 0; c < channels && status == 0; ++c) {
    // cfitsio counts pixels from 1, and the third coordinate selects the plane. The write starts
    // at the plane's first pixel and runs on across its rows.
    long first[3] = {1, 1, c + 1};
    ffppx(f, type, first, pixels, planes[c].data(), &status);
  }
  return status;
}

// The planes straight into the interleaved buffer: one plane in one read, more a row at a time.
template <typename T>
int readPlanes(fitsfile* f, int type, void* out, long width, long long pixels, int channels, int status) {
  T* dst = static_cast<T*>(out);
  // A null value of zero tells cfitsio not to look for undefined pixels, so samples arrive without
  // substitution.
  T nul{};
  int anynul = 0;
  if (channels == 1) {
    long first[3] = {1, 1, 1};
    ffgpxv(f, type, first, pixels, &nul, dst, &anynul, &status);
    return status;
  }
  // One row is the only extra memory needed, whatever the size of the image.
  std::vector<T> row(static_cast<size_t>(width));
  // Needs a width other than zero, and pixels as a whole multiple of it.
  const long long rows = pixels / width;
  for (int c = 0; c < channels && status == 0; ++c)
    for (long long y = 0; y < rows && status == 0; ++y) {
      long first[3] = {1, static_cast<long>(y + 1), c + 1};
      ffgpxv(f, type, first, width, &nul, row.data(), &anynul, &status);
      // Points at channel c of the row's first pixel. With width 100 and three channels, row 2 of
      // channel 1 starts at 601, and its pixel 5 lands at 616.
      T* line = dst + y * width * channels + c;
      for (long x = 0; x < width; ++x) line[x * channels] = row[static_cast<size_t>(x)];
    }
  return status;
}

// One body per sample size; the FITS type decides the cfitsio conversion.
template <template <typename> class Op, typename... Args>
int bySampleType(int bitpix, Args&&... args) {
  switch (bitpix) {
    case 16:
      return Op<int16_t>::run(TSHORT, args...);
    case 32:
      return Op<int32_t>::run(TINT, args...);
    case 64:
      return Op<long long>::run(TLONGLONG, args...);
    case -32:
      return Op<float>::run(TFLOAT, args...);
    case -64:
      return Op<double>::run(TDOUBLE, args...);
    default:
      return Op<uint8_t>::run(TBYTE, args...);
  }
}

// A struct around the function, as a function template cannot be passed as a template template
// argument; ReadOp exists for the same reason.
template <typename T>
struct WriteOp {
  static int run(int type, fitsfile* f, const void* data, long long pixels, int channels, int status) {
    return writePlanes<T>(f, type, data, pixels, channels, status);
  }
};

template <typename T>
struct ReadOp {
  static int run(int type, fitsfile* f, void* out, long width, long long pixels, int channels, int status) {
    return readPlanes<T>(f, type, out, width, pixels, channels, status);
  }
};

// The cards of FitsCards that the header has; the others keep their values.
void readCards(fitsfile* f, FitsCards* cards) {
  // A local status, so a missing card does not spoil the reading of the pixels afterwards. It is
  // cleared before each lookup because cfitsio returns at once when handed an earlier error, and
  // without that a file lacking ROWORDER would lose its exposure and gain too.
  int status = 0;
  char order[FLEN_VALUE] = "";
  if (ffgkys(f, "ROWORDER", order, nullptr, &status) == 0) cards->bottomUp = std::strcmp(order, "BOTTOM-UP") == 0;
  status = 0;
  double v = 0;
  if (ffgkyd(f, "EXPTIME", &v, nullptr, &status) == 0) cards->exposureSeconds = v;
  status = 0;
  if (ffgkyd(f, "GAIN", &v, nullptr, &status) == 0) cards->gain = v;
}

// Keeps the header and the data in agreement: write passes the result both to the image header and
// to bySampleType, so 12, for example, becomes 8 in both.
int normalBitpix(int bitpix) {
  switch (bitpix) {
    case 16:
    case 32:
    case 64:
    case -32:
    case -64:
      return bitpix;
    default:
      return 8;
  }
}

}  // namespace

// One shared object, built on first use; the class has no data members, so calls share no state
// through it.
CFits& CFits::io() {
  static CFits instance;
  return instance;
}

int CFits::bitpix2type(int bitpix) {
  switch (bitpix) {
    case 16:
      return TSHORT;
    case 32:
      return TINT;
    case 64:
      return TLONGLONG;
    case -32:
      return TFLOAT;
    case -64:
      return TDOUBLE;
    default:
      return TBYTE;
  }
}

// Signed and unsigned types of one size share a BITPIX, so this does not undo bitpix2type exactly:
// TUSHORT gives 16, which maps back to TSHORT.
int CFits::type2bitpix(int type) {
  switch (type) {
    case TUSHORT:
    case TSHORT:
      return 16;
    case TUINT:
    case TINT:
    case TULONG:
    case TLONG:
      return 32;
    case TFLOAT:
      return -32;
    case TLONGLONG:
      return 64;
    case TDOUBLE:
      return -64;
    default:
      return 8;
  }
}

// data must hold width * height * channels samples of the normalised BITPIX; it is only read and
// stays the caller's.
bool CFits::write(const char* path, int width, int height, const void* data, int channels, int bitpix,
                  const FitsCards& cards) {
  if (!data || !path || width <= 0 || height <= 0) return false;
  if (channels != 1 && channels != 3 && channels != 4) return false;
  bitpix = normalBitpix(bitpix);
  int status = 0;
  fitsfile* f = nullptr;
  // cfitsio refuses to create over an existing file (no "!" in front of the name).
  ffinit(&f, path, &status);
  long axes[3] = {width, height, channels};
  // Must precede the cards and the pixels, which go into the header and data unit it creates. One
  // channel makes a two-axis image; three or four add the plane axis.
  ffcrim(f, bitpix, channels >= 3 ? 3 : 2, axes, &status);
  char order[] = "TOP-DOWN";
  ffpkys(f, "ROWORDER", order, "first row of the data is the top of the image", &status);
  if (cards.exposureSeconds >= 0) ffpkyd(f, "EXPTIME", cards.exposureSeconds, 6, "exposure time in seconds", &status);
  if (cards.gain >= 0) ffpkyd(f, "GAIN", cards.gain, 2, "analogue gain of the camera", &status);
  // Widened before multiplying: 65536 by 65536 is 4294967296, too large for a 32-bit int.
  const long long pixels = static_cast<long long>(width) * height;
  status = bySampleType<WriteOp>(bitpix, f, data, pixels, channels, status);
  if (f) {
    // Closing writes out what cfitsio still buffers, so an error here also fails the write. The
    // separate variable keeps the first error as the one reported.
    int closeStatus = status;
    ffclos(f, &closeStatus);
    if (status == 0) status = closeStatus;
  }
  if (status) ffrprt(stderr, status);
  return status == 0;
}

unsigned char* CFits::read(const char* path, int* width, int* height, int* channels, int* bitpix, FitsCards* cards,
                           uint64_t shownBytesPerPixel, FitsReadFailure* why) {
  // Every header on the way to the image is checked before cfitsio reads it; the buffer, with what the
  // caller makes of the image, must fit the memory budget.
  inputguard::FitsPolicy policy;
  // The budget charge per pixel is all its samples plus the caller's share: three 16-bit planes
  // and 4 shown bytes make 10. BITPIX is negative for floating point, hence the absolute value.
  policy.cost = [shownBytesPerPixel](const inputguard::FitsImage& i) {
    const uint64_t bytes = static_cast<uint64_t>(std::abs(i.bitpix) / 8);
    return i.Pixels() * (bytes * static_cast<uint64_t>(i.axes[2]) + shownBytesPerPixel);
  };
  inputguard::FitsFile file;
  std::string reason;
  if (!inputguard::OpenFits(path ? path : "", policy, file, &reason)) {
    if (why) {
      why->reason = reason;
      // The size is filled in only for a budget refusal; for other failures the caller's zeros
      // stay.
      if (file.refusedBytes()) {
        why->width = static_cast<uint64_t>(file.image().axes[0]);
        why->height = static_cast<uint64_t>(file.image().axes[1]);
        why->bytes = file.refusedBytes();
      }
    }
    return nullptr;
  }
  fitsfile* f = file.get();
  int status = 0;
  const int bp = file.image().bitpix;
  const long axes[3] = {static_cast<long>(file.image().axes[0]), static_cast<long>(file.image().axes[1]),
                        file.image().naxis == 3 ? static_cast<long>(file.image().axes[2]) : 0};
  unsigned char* out = nullptr;
  const long long bytesPerSample = (bp < 0 ? -bp : bp) / 8;
  const long long samples = static_cast<long long>(axes[0]) * axes[1] * (axes[2] > 2 ? axes[2] : 1);
  // The total can exceed the limit while both sides are allowed: 20000 by 20000 with three 16-bit
  // channels takes 2400000000 bytes, above 2147483648.
  const bool sane = axes[0] <= kMaxSide && axes[1] <= kMaxSide && axes[2] <= 4 && samples * bytesPerSample <= kMaxBytes;
  if (!sane && why) why->reason = "the FITS image is larger than this program opens";
  if (cards) readCards(f, cards);
  if (sane) {
    // Set before the pixels are read, so these outputs can hold values even when the result is
    // null.
    if (bitpix) *bitpix = bp;
    if (width) *width = static_cast<int>(axes[0]);
    if (height) *height = static_cast<int>(axes[1]);
    if (channels) *channels = static_cast<int>(axes[2]);
    const long long pixels = static_cast<long long>(axes[0]) * axes[1];
    const int planes = axes[2] > 2 ? static_cast<int>(axes[2]) : 1;
    out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pixels * bytesPerSample * planes)));
    if (out) {
      status = bySampleType<ReadOp>(bp, f, static_cast<void*>(out), axes[0], pixels, planes, status);
      // A partly filled buffer is never handed out; it is freed here and the caller gets null.
      if (status) {
        std::free(out);
        out = nullptr;
        if (why) why->reason = "the FITS image data are damaged";
      }
    } else if (why) {
      why->reason = "not enough memory for the image";
    }
  }
  return out;
}
