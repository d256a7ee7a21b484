/*
 * Writes one captured image, choosing between the FITS writers and the image-file library.
 * SaveCapturedImage makes that choice for queue jobs; SaveFitsWithInfo then picks the plain or
 * Bayer writer from the bitmap's compression code, with keywords copied from the capture record.
 * SaveFitsWithDialog reaches the same writer with a path from the user.
 */
#include "capture/capture_save.h"

#include <QFileInfo>

#include "capture/capture_files.h"
#include "image/imagefile.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

namespace {

// Only the last suffix counts, in any case: "a.FITS" matches, "a.fit.bak" does not.
bool IsFitsPath(const WString& path) {
  const QString suffix = QFileInfo(WToQt(path)).suffix().toLower();
  return suffix == "fit" || suffix == "fits";
}

}  // namespace

FitsKeywords FitsKeywordsOf(const CaptureInfo& info, int compression, bool stretch) {
  FitsKeywords k;
  k.exposureSeconds = info.ExposureSeconds();
  k.gain = info.gain;
  k.model = info.model;
  k.pixelSizeX = static_cast<double>(info.pixelSizeX);
  k.pixelSizeY = static_cast<double>(info.pixelSizeY);
  k.binning = info.binning;
  k.dateOriginal = info.dateOriginal;
  k.dateDigitized = info.dateDigitized;
  k.object = info.object;
  k.sensorTemperature = info.sensorTemperature;
  k.targetTemperature = info.targetTemperature;
  k.imageType = info.imageType;
  k.compression = compression;
  k.stretch = stretch;
  k.timestamp = info.timestamp;
  k.frameNumber = info.frameNumber;
  k.mono = info.mono != 0;
  return k;
}

bool SaveFitsWithInfo(const void* dib, const CaptureInfo& info, int compression, bool stretch, const WString& path) {
  if (!dib) return false;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  const FitsKeywords k = FitsKeywordsOf(info, compression, stretch);
  if (h->biCompression == 0) return WriteFitsImage(path, dib, k) == 0;
  // The Bayer pattern is the RAW bitmap's compression code, four letters such as "GBRG".
  std::string pattern;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte is the first letter, so 'G' | 'B' << 8 | 'R' << 16 | 'G' << 24 reads as
    // "GBRG". One byte outside A to Z empties the whole pattern, and the image still goes to the
    // Bayer writer.
    const char c = static_cast<char>((h->biCompression >> (8 * i)) & 0xFF);
    if (c < 'A' || c > 'Z') {
      pattern.clear();
      break;
    }
    pattern += c;
  }
  // The writer takes the samples as a plain one-plane bitmap.
  PackedDib plain = PackedDib::CopyOf(dib);
  if (!plain) return false;
  // Changed on the copy only, so the caller's bitmap keeps its pattern code.
  plain.header()->biCompression = 0;
  return WriteFitsBayerImage(path, plain.get(), k, pattern) == 0;
}

// False covers both a cancelled dialog and a failed write; only the failure shows a message.
bool SaveFitsWithDialog(QWidget* parent, const void* dib, const CaptureInfo& info, bool ask, const WString& path, bool stretch) {
  WString target = path;
  if (ask) {
    FileDialogRequest r;
    r.filter = u"FITS (*.fit;*.fits)|*.fit;*.fits|All Files (*.*)|*.*||";
    r.defaultExt = u"fit";
    r.initialPath = path;
    const auto chosen = FileDialogs().Save(parent, r);
    if (!chosen) return false;
    target = *chosen;
  }
  if (SaveFitsWithInfo(dib, info, 0, stretch, target)) return true;
  AfxMessageBox(Format(u"%s\n%s", CaptureKeyText("ids_savefilefail3"), target), MB_ICONERROR);
  return false;
}

bool SaveCapturedImage(const SaveJob& job, bool astronomy, bool stretch) {
  // In the standard edition even a ".fits" path goes to the image-file library.
  if (astronomy && (job.format == 1 || IsFitsPath(job.path)))
    return SaveFitsWithInfo(job.image.get(), job.info, 0, stretch, job.path);
  const std::vector<uint8_t>* measurements = job.measurement.empty() ? nullptr : &job.measurement;
  return SaveImageFile(job.path, job.image.get(), &job.info, measurements, job.scale);
}
