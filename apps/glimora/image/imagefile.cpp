/*
 * Opens and saves still images, choosing the route by the path's extension: FITS goes through its
 * own reader and writer, SER through a first-frame loader, the rest through the PicFile library.
 * An open ends in an ImageFile, with the FITS keywords or the library's record translated into a
 * CaptureInfo; saving translates the other way. A check registered with the library at start-up
 * applies the memory estimate of ImageOpenBytes before a DIB is made.
 */
#include "image/imagefile.h"

#include <algorithm>
#include <cmath>

#include <inputguard/budget.h>

#include "image/fits.h"
#include "image/ser.h"
#include "picfile/dib_layout.h"

namespace {

// The image-file library's readers ask before they make a DIB.
const char* sizeCheck(uint32_t width, uint32_t height, uint32_t bits) {
  // The library gets a bare pointer to this text, so the string has to outlive the call. One per
  // thread keeps simultaneous refusals apart; the pointer holds until the next refusal on the same
  // thread.
  thread_local std::string why;
  const uint64_t bytes = ImageOpenBytes(width, height, static_cast<int>(bits));
  if (inputguard::ImageFits(width, height, bytes)) return nullptr;
  why = inputguard::ImageTooLargeText(width, height, bytes);
  return why.c_str();
}
// The comma expression installs the check while this constant is initialised; its value carries
// nothing.
const bool g_sizeCheck = (PicFile_SetSizeCheck(&sizeCheck), true);

// Narrows the error text to ASCII: a character of 128 or above becomes '?', and the copy ends at
// the first zero or after 256 characters.
std::string reasonOf(const PicFileInfo& i) {
  std::string s;
  for (int k = 0; k < 256 && i.error[k]; ++k) s += static_cast<char>(i.error[k] < 128 ? i.error[k] : '?');
  return s;
}

// The library's DIB: a block of the C heap (PicFile_Free is free), so the view adopts it as it is.
PackedDib take(void* dib) { return PackedDib::Adopt(dib); }

// Both library routes end here. On success the texts and metadata are copied into `out` before the
// library's blocks are freed, so nothing in `out` points into them.
bool fromLibrary(void* dib, PicFileInfo& info, ImageFile& out, std::string* reason) {
  if (!dib) {
    if (reason) *reason = reasonOf(info);
    return false;
  }
  out.dib = take(dib);
  if (!out.dib) {
    PicFile_Free(info.metadata);
    PicFile_Free(info.textBlock);
    if (reason) *reason = "not enough memory";
    return false;
  }
  ImageInfoToFrameInfo(out.info, &info);
  // metadataRequest serves twice: callers set it to 1 as a request, and here it is the block's
  // byte count. The null test keeps that 1 from passing for a length when no block came.
  if (info.metadata && info.metadataRequest) out.measureData.assign(info.metadata, info.metadata + info.metadataRequest);
  // The file's pixel density is a calibration only in files that carry measurement data (written by the
  // application with the calibrated value); elsewhere it is a print density (72 or 96 dots an inch).
  out.resolution = info.xPixelsPerMetre > 0 && !out.measureData.empty() ? info.xPixelsPerMetre : 0;
  out.format = info.formatId;
  out.kind = ImageFileKind::Picture;
  PicFile_Free(info.metadata);
  PicFile_Free(info.textBlock);
  return true;
}

}  // namespace

uint64_t ImageOpenBytes(uint64_t width, uint64_t height, int bits) {
  const uint64_t pixels = width * height;
  const uint64_t dib = static_cast<uint64_t>(dib_layout::Stride(static_cast<int64_t>(width), bits)) * height;
  // The 1:1 picture's bytes a pixel: 48 bits give 6, cut to 4; depths below 8 give 0, raised to 1.
  // At 48 bits, 1000 x 800 pixels need 4,800,000 + 800,000 x (4 + 4) = 11,200,000 bytes.
  const uint64_t picture = std::clamp<uint64_t>(static_cast<uint64_t>(bits) / 8, 1, 4);
  return dib + pixels * (picture + 4);
}

ImageFileKind KindOfPath(WStringView path) {
  if (EndsWithNoCase(path, u".fit") || EndsWithNoCase(path, u".fits") || EndsWithNoCase(path, u".fts")) return ImageFileKind::Fits;
  if (EndsWithNoCase(path, u".ser")) return ImageFileKind::Ser;
  return ImageFileKind::Picture;
}

bool OpenImageFile(WStringView path, ImageFile& out, std::string* reason) {
  // Cleared first, so a failed open leaves nothing of an earlier image with the caller.
  out = ImageFile{};
  switch (KindOfPath(path)) {
    case ImageFileKind::Fits: {
      FitsKeywords k;
      out.dib = ReadFitsImage(path, reason, &k);
      if (!out.dib) return false;
      out.kind = ImageFileKind::Fits;
      {
        out.info.model = k.model;
        out.info.dateOriginal = k.dateOriginal;
        out.info.object = k.object;
        out.info.imageType = k.imageType;
        out.info.sensorTemperature = k.sensorTemperature;
        out.info.pixelSizeX = static_cast<float>(k.pixelSizeX);
        out.info.pixelSizeY = static_cast<float>(k.pixelSizeY);
        out.info.binning = k.binning;
        out.info.mono = k.mono ? 1 : 0;
        out.info.frameNumber = k.frameNumber;
        // Seconds become a fraction in whole microseconds: 0.25 gives 250000/1000000. An exposure
        // of zero leaves the fraction at its defaults.
        if (k.exposureSeconds > 0) {
          out.info.exposureNumerator = static_cast<int32_t>(std::lround(k.exposureSeconds * 1e6));
          out.info.exposureDenominator = 1000000;
        }
      }
      return true;
    }
    case ImageFileKind::Ser: {
      out.dib = LoadSerThumbnail(path);
      out.kind = ImageFileKind::Ser;
      if (!out.dib && reason) *reason = "not a SER file, or a damaged one";
      return static_cast<bool>(out.dib);
    }
    default: {
      PicFileInfo info{};
      info.metadataRequest = 1;
      // A view need not end in a zero, but the library takes a plain pointer, hence the copy.
      const WString p(path);
      return fromLibrary(PicFile_Open(p.c_str(), &info), info, out, reason);
    }
  }
}

// Without a path there is no extension to go by, so the bytes go to the library whatever they
// hold.
bool OpenImageMemory(const void* data, size_t size, ImageFile& out, std::string* reason) {
  out = ImageFile{};
  PicFileInfo info{};
  info.metadataRequest = 1;
  return fromLibrary(PicFile_OpenMemory(data, size, &info), info, out, reason);
}

// For FITS only the pixels and the capture information are passed on, not the measurement data or
// the resolution.
bool SaveImageFile(WStringView path, const void* dib, const CaptureInfo* info, const std::vector<uint8_t>* measureData,
                   double resolution, std::string* reason) {
  if (KindOfPath(path) == ImageFileKind::Fits) {
    FitsKeywords k;
    if (info) {
      k.exposureSeconds = info->ExposureSeconds();
      k.gain = info->gain;
      k.model = info->model;
      k.pixelSizeX = static_cast<double>(info->pixelSizeX);
      k.pixelSizeY = static_cast<double>(info->pixelSizeY);
      k.binning = info->binning;
      k.dateOriginal = info->dateOriginal;
      k.dateDigitized = info->dateDigitized;
      k.object = info->object;
      k.sensorTemperature = info->sensorTemperature;
      k.targetTemperature = info->targetTemperature;
      k.imageType = info->imageType;
      k.timestamp = info->timestamp;
      k.frameNumber = info->frameNumber;
      k.mono = info->mono != 0;
    }
    const int st = WriteFitsImage(path, dib, k);
    if (st && reason) *reason = "the FITS file cannot be written (" + std::to_string(st) + ")";
    return st == 0;
  }
  if (KindOfPath(path) == ImageFileKind::Ser) {
    if (reason) *reason = "a single image is not saved as SER";
    return false;
  }
  // This record borrows: its texts point into `info` or `none`, its attachment into `measureData`.
  // All must stay alive and unchanged until PicFile_Save returns, so `none` cannot be a temporary
  // in the call below.
  PicFileInfo pi{};
  CaptureInfo none;
  FrameInfoToImageInfoEx(pi, info ? *info : none);
  if (measureData && !measureData->empty()) {
    pi.attach = measureData->data();
    pi.attachSize = static_cast<uint32_t>(measureData->size());
  }
  if (resolution > 0) pi.xPixelsPerMetre = pi.yPixelsPerMetre = resolution;
  pi.compression = 1;
  const WString p(path);
  const int r = PicFile_Save(p.c_str(), dib, &pi);
  if (r != 0 && reason) *reason = reasonOf(pi);
  return r == 0;
}

namespace {
// Stores the string's own pointer, not a copy, with null standing for empty text;
// ImageInfoToFrameInfo turns that null back into an empty string.
void text(PicFileInfo& out, int index, const std::string& s) { out.texts[index] = s.empty() ? nullptr : s.c_str(); }
}  // namespace

void FrameInfoToImageInfo(PicFileInfo& out, const CaptureInfo& in) {
  out.exposureNumerator = in.exposureNumerator;
  out.exposureDenominator = in.exposureDenominator;
  text(out, PICFILE_TEXT_DATE_ORIGINAL, in.dateOriginal);
  text(out, PICFILE_TEXT_DATE_DIGITIZED, in.dateDigitized);
  text(out, PICFILE_TEXT_MODEL, in.model);
  text(out, PICFILE_TEXT_SERIAL, in.serial);
  text(out, PICFILE_TEXT_COPYRIGHT, in.copyright);
  text(out, PICFILE_TEXT_OBSERVER, in.observer);
  text(out, PICFILE_TEXT_COMMENT, in.comment);
  text(out, PICFILE_TEXT_DESCRIPTION, in.description);
  out.latitude = in.latitude;
  out.longitude = in.longitude;
  out.writeImageId = in.writeImageId;
  out.timestamp = in.timestamp;
  out.frameNumber = in.frameNumber;
  out.mono = in.mono;
}

void FrameInfoToImageInfoEx(PicFileInfo& out, const CaptureInfo& in) {
  FrameInfoToImageInfo(out, in);
  out.gain = in.gain;
  text(out, PICFILE_TEXT_SENSOR_TEMPERATURE, in.sensorTemperature);
  text(out, PICFILE_TEXT_OBJECT, in.object);
  text(out, PICFILE_TEXT_IMAGE_TYPE, in.imageType);
  out.binning = in.binning;
  out.pixelSizeX = in.pixelSizeX;
  out.pixelSizeY = in.pixelSizeY;
}

void ImageInfoToFrameInfo(CaptureInfo& out, const PicFileInfo* in) {
  if (!in) return;
  auto t = [&](int i) { return in->texts[i] ? std::string(in->texts[i]) : std::string(); };
  out.exposureNumerator = in->exposureNumerator;
  out.exposureDenominator = in->exposureDenominator;
  out.gain = in->gain;
  out.binning = in->binning;
  out.pixelSizeX = in->pixelSizeX;
  out.pixelSizeY = in->pixelSizeY;
  out.latitude = in->latitude;
  out.longitude = in->longitude;
  out.timestamp = in->timestamp;
  out.frameNumber = in->frameNumber;
  out.writeImageId = in->writeImageId;
  out.mono = in->mono;
  out.dateOriginal = t(PICFILE_TEXT_DATE_ORIGINAL);
  out.dateDigitized = t(PICFILE_TEXT_DATE_DIGITIZED);
  out.model = t(PICFILE_TEXT_MODEL);
  out.serial = t(PICFILE_TEXT_SERIAL);
  out.copyright = t(PICFILE_TEXT_COPYRIGHT);
  out.observer = t(PICFILE_TEXT_OBSERVER);
  out.comment = t(PICFILE_TEXT_COMMENT);
  out.description = t(PICFILE_TEXT_DESCRIPTION);
  out.sensorTemperature = t(PICFILE_TEXT_SENSOR_TEMPERATURE);
  out.targetTemperature = t(PICFILE_TEXT_TARGET_TEMPERATURE);
  out.object = t(PICFILE_TEXT_OBJECT);
  out.imageType = t(PICFILE_TEXT_IMAGE_TYPE);
}

// One pass over the formats fills two strings: `each` collects a label and pattern pair per
// format, `all` the patterns joined by semicolons. Only the open form uses `all`.
WString ImageFileFilter(bool forSave, WStringView imageFiles, WStringView allFiles) {
  WString all, each;
  for (const PicFileFmt* f = PicFile_FmtInfo(); f->id; ++f) {
    if (!(f->flags & (forSave ? PICFILE_CAN_WRITE : PICFILE_CAN_READ))) continue;
    WString pats;
    for (const PicFileExt* e = PicFile_ExtFmt(); e->ext; ++e)
      if (e->format == f->id) pats += (pats.empty() ? u"" : u";") + WString(u"*.") + e->ext;
    each += WString(f->description) + u" (" + pats + u")|" + pats + u"|";
    all += (all.empty() ? u"" : u";") + pats;
  }
  each += u"FITS (*.fit;*.fits;*.fts)|*.fit;*.fits;*.fts|";
  all += u";*.fit;*.fits;*.fts";
  // Matches SaveImageFile, which refuses the SER extension.
  if (!forSave) {
    each += u"SER (*.ser)|*.ser|";
    all += u";*.ser";
    return WString(imageFiles) + u"|" + all + u"|" + each + WString(allFiles) + u" (*.*)|*.*||";
  }
  // `each` already ends in a bar, so one more makes the double bar that closes the list.
  return each + u"|";
}
