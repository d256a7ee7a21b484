// Image files of every kind the application opens and saves: the image-file library's formats (TIFF, PNG,
// JPEG, BMP), FITS and SER (its first frame), with the capture information and the measurement data that
// travel with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/capture_info.h"
#include "image/dib.h"
#include "picfile/picfile.h"
#include "platform/wstr.h"

enum class ImageFileKind { Picture, Fits, Ser };

// By extension: ".fit"/".fits"/".fts" FITS, ".ser" SER, anything else the image-file library's.
ImageFileKind KindOfPath(WStringView path);

struct ImageFile {
  PackedDib dib;
  CaptureInfo info;
  std::vector<uint8_t> measureData;  // the measurement image attached to the file
  double resolution = 0;             // pixels per metre of a file with measurement data; 0 otherwise
  uint32_t format = 0;               // the image-file library's format id (0 for FITS and SER)
  ImageFileKind kind = ImageFileKind::Picture;
};

// What opening an image of width × height into a DIB of `bits` takes: the DIB and the view's two pictures of
// it, the 1:1 picture (at most 4 bytes a pixel) and the 32-bit copy it is scaled from. The readers refuse an
// image for which this is more than the memory budget (inputguard/budget.h: a quarter of the memory), or
// that has more than 2^29 pixels, before anything is made for it.
uint64_t ImageOpenBytes(uint64_t width, uint64_t height, int bits);

// Opens a file; false with the reason (the library's text) when it cannot be read.
bool OpenImageFile(WStringView path, ImageFile& out, std::string* reason = nullptr);
// Opens the bytes of a whole image file (clipboard, database).
bool OpenImageMemory(const void* data, size_t size, ImageFile& out, std::string* reason = nullptr);

// Saves the DIB by the path's extension with its information, resolution and measurement data; the file is
// written whole beside the target and renamed over it. False with the reason otherwise.
bool SaveImageFile(WStringView path, const void* dib, const CaptureInfo* info, const std::vector<uint8_t>* measureData,
                   double resolution, std::string* reason = nullptr);

// The capture record into the library's information record (texts point into the record, which must live
// while the library reads them); the Ex form adds gain, temperatures, object, image type, binning and pixel
// size.
void FrameInfoToImageInfo(PicFileInfo& out, const CaptureInfo& in);
void FrameInfoToImageInfoEx(PicFileInfo& out, const CaptureInfo& in);
// The library's record into a capture record; nothing for a null record.
void ImageInfoToFrameInfo(CaptureInfo& out, const PicFileInfo* in);

// The filter of the open and save dialogs: every readable type, then each type alone; the open dialog's under
// the names the caller gives (translated) for all image files and for all files.
WString ImageFileFilter(bool forSave, WStringView imageFiles = u"Image Files", WStringView allFiles = u"All Files");
