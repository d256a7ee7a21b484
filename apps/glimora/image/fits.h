// FITS image files through cfitsio: the writers of captured images with their keywords, and the reader.
#pragma once

#include <string>

#include "image/dib.h"
#include "platform/wstr.h"

// What the writers put into the header besides the pixels.
struct FitsKeywords {
  double exposureSeconds = 0;  // EXPTIME
  double gain = 0;              // GAIN
  std::string model;            // INSTRUME
  double pixelSizeX = 0, pixelSizeY = 0;  // XPIXSZ, YPIXSZ (µm)
  int binning = 0;              // XBINNING, YBINNING
  std::string dateOriginal;     // DATE-OBS
  std::string dateDigitized;    // DATE
  std::string object;           // OBJECT
  std::string sensorTemperature, targetTemperature;  // CCD-TEMP, SET-TEMP
  std::string imageType;        // IMAGETYP
  int compression = 0;          // 0 none, 1 gzip, 2 Rice, 3 HCOMPRESS (tile compression)
  bool stretch = false;         // samples of fewer than 16 bits scaled up to the full 16-bit range
  uint64_t timestamp = 0;       // TIMESTMP
  uint32_t frameNumber = 0;     // FRAMENUM
  bool mono = false;            // one plane (grey) in place of three
};

// Writes the DIB (8-bit grey, 24 bits, 30–48 bits; mono takes the green plane of colour images) into a FITS
// file, written whole to a temporary file and renamed over the old one; 0 on success, a cfitsio status
// otherwise (the old file stays).
int WriteFitsImage(WStringView path, const void* dib, const FitsKeywords& k);
// The raw Bayer frame of a RAW capture (an 8-bit or 16-bit one-plane DIB), with BAYERPAT when given.
int WriteFitsBayerImage(WStringView path, const void* dib, const FitsKeywords& k, const std::string& bayerPattern = {});
// Reads the first image of a FITS file as a 24-bit (8 bits a sample) or 48-bit (deeper) DIB; grey images give
// three equal samples; with its keywords when asked. Empty with the reason in error when it cannot. Every
// header on the way is checked before cfitsio reads it, and the image with its pictures in the view must fit
// the memory budget (inputguard/fits.h, ImageOpenBytes).
PackedDib ReadFitsImage(WStringView path, std::string* error = nullptr, FitsKeywords* keywords = nullptr);
// What a FITS image is, whatever was made of it: its size, the bit count of its DIB whole (24 or 48), and
// whether what was given is reduced.
struct FitsImageFacts {
  int width = 0, height = 0, bits = 0;
  bool reduced = false;
};
// The picture a thumbnail is made from: the image whole when its DIB is small, else reduced row by row to a
// 24-bit DIB of at most maxSide × maxSide (each block of whole factors of pixels averaged), so that the whole
// image is never made; facts says what the image is. Empty when it cannot be read.
PackedDib ReadFitsThumbnailSource(WStringView path, uint32_t maxSide, FitsImageFacts& facts);
// The keywords of the first image, read back (tests, the image information).
bool ReadFitsKeywords(WStringView path, FitsKeywords& k);
