// Writing captured images: FITS with the capture record (the astronomy edition's RAW and FITS captures),
// every other type through the image-file library with the record as its information, and the FITS save
// dialog of a capture.
#pragma once

#include "capture/save_queue.h"
#include "image/capture_info.h"
#include "image/fits.h"

class QWidget;

// The header keywords of a capture record.
FitsKeywords FitsKeywordsOf(const CaptureInfo& info, int compression, bool stretch);
// A compressed (Bayer RAW) DIB goes to the Bayer writer, any other to the plain one; true when written.
bool SaveFitsWithInfo(const void* dib, const CaptureInfo& info, int compression, bool stretch, const WString& path);
// With ask, a FITS save dialog gives the path; without, the given path with no compression and the stretch
// setting. A failure says so.
bool SaveFitsWithDialog(QWidget* parent, const void* dib, const CaptureInfo& info, bool ask, const WString& path, bool stretch);

// One job of the save queue: RAW as FITS in the astronomy edition, a ".fit"/".fits" path as FITS there,
// everything else through the image-file library with the record and the job's calibration.
bool SaveCapturedImage(const SaveJob& job, bool astronomy, bool stretch);
