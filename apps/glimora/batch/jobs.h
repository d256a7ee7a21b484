// Batch jobs on image files: stitching and HDR of the browser's files on a worker under the progress dialog,
// and the thumbnail view's HDR of open images. A job's data is shared between the command, its worker and the
// main frame's handler of the finished job; the worker reaches the user interface only by posted messages.
// Every image reaches the engine at a depth it takes: 24 bits for files, the first image's depth for open
// images.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/stitch_sheet_model.h"
#include "image/dib.h"
#include "platform/message.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class CWinApp;
class ProcessContextBase;

namespace batch {

// A 24-bit copy of any image the application reads: 24 bits copied, 30 to 48 bits shifted down to 8, 1/4/8-bit
// images through their colour table. Empty for another depth, an empty image or when memory is exhausted.
PackedDib To24(const void* dib);

// What a job on files or images shares: the inputs, the result, why it failed.
struct JobData {
  enum Error { kNone = 0, kUnusable = 1, kSizesDiffer = 2 };
  std::vector<WString> files;        // a job on files
  std::vector<PackedDib> images;     // loaded files, or copies of open images
  compose::StitchOptions settings;   // a stitch
  bool stitch = false;               // else HDR
  PackedDib result;
  int error = kNone;
  std::string reason;                // the engine's text when it gave nothing
  std::atomic<int> cancelled{0};     // the cancel flag as the handler found it
};
using JobPtr = std::shared_ptr<JobData>;

// The worker bodies (on the job's thread): load what they need, call the engine, report progress to the
// context's progress window and end it with 101, then post the job to `notify`: 1156 for files stitched,
// 1159 for files merged.
void StitchWorker(ProcessContextBase& ctx, const JobPtr& job, HWND notify);
void HdrFileWorker(ProcessContextBase& ctx, const JobPtr& job, HWND notify);

// Runs a job on its worker under the modal progress dialog (owner: the main window); false when the worker
// could not be started.
bool RunJob(const JobPtr& job);

// The main frame's end of a job (messages 1156, 1159): a result opens in a new image window unless the
// job was cancelled; otherwise the message of what failed (none after a cancel).
void FinishJob(const JobPtr& job);

// The images of open views for the engine, as the thumbnail view chooses them: the first of depth 8 (grey),
// 24, 30, 36, 42 or 48 fixes the depth, the others of that depth follow; an 8-bit image with colours (a
// palette) never counts as grey.
std::vector<const void*> ChooseImages(const std::vector<const void*>& candidates);
// Whether all have the first one's width and height.
bool SameSize(const std::vector<const void*>& images);

// Stitch of image files with the sheet's settings and HDR of image files (a worker each), HDR of open images
// (at once, under the wait cursor; images of different sizes are refused with a message); each shows its own
// messages.
void StitchFiles(std::vector<WString> files, const compose::StitchOptions& settings);
void HdrFiles(std::vector<WString> files);
void HdrImages(const std::vector<const void*>& images, double resolution);

}  // namespace batch
