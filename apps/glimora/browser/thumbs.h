// Making a file's two thumbnails: reading the image (JPEG files decoded at the smallest scale that still
// fills the large thumbnail), fitting each thumbnail box and resampling to 24-bit rows. No widget; runs on the
// thumbnail thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/items.h"
#include "image/dib.h"
#include "picfile/dib_layout.h"

namespace browse {

// A thumbnail's size for an image of w × h in a box of box × box: the image's own when it fits, else the
// longer side shrunk to the box and the other in proportion (truncating, at least 1).
void ThumbnailSize(int w, int h, int box, int& outW, int& outH);

// Resamples 24-bit rows (bottom row first, padded to 4 bytes) to W × H: bilinear unless the image shrinks in
// both directions, then area averaging. The destination rows end in zero bytes up to their stride.
void ResampleRgb24(uint8_t* dst, int W, int H, const uint8_t* src, int w, int h);

// The 24-bit rows of a thumbnail of the given size made from a DIB of any bit count (deep images through
// their 24-bit copy); empty when memory is exhausted or the DIB is not one the application reads.
std::vector<uint8_t> MakeThumbnailBits(const void* dib, int W, int H);

// The stride of 24-bit rows of width w.
inline size_t Stride24(int w) { return static_cast<size_t>(dib_layout::Stride(w, 24)); }

// A JPEG file's bytes decoded at the smallest scale n/8 whose picture still covers the image's thumbnail in a
// box of box × box (24-bit, or 8-bit grey with its grey table), with the image's full size; empty when it is
// no JPEG, is damaged or lies about its size.
PackedDib DecodeJpegScaled(const uint8_t* data, size_t size, int box, int& fullW, int& fullH);

// Reads a file's bytes whole (the path's own bytes, so any name opens); false when it cannot be read or is
// larger than the readers take.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// What the thumbnails are made with.
struct ThumbnailOptions {
  int largeBox = 96, smallBox = 32;
  bool astronomy = false;  // SER and FITS files by their own readers
};

// Makes the thumbnails of a file: the image facts and the rows of both sizes. On any failure nothing is
// filled (rows empty, flags 0), and `unreadable` says when the file was there to read. Memory is bounded
// whatever the image's size: a JPEG is decoded at the scale the thumbnail needs, any other large image read row
// by row into a picture of at most kMostSourceFactor times the large box on a side, and the file is mapped, not
// copied.
Thumbnails LoadFileThumbnails(const std::string& file, const ThumbnailOptions& o);
constexpr int kMostSourceFactor = 4;

}  // namespace browse
