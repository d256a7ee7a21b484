/*
 * Decodes image files to 24 bits, hands them to the stitching or HDR engine on a worker thread,
 * and opens the result or shows a message on the main frame's side. StitchFiles and HdrFiles fill
 * a shared JobData, and RunJob picks the worker body by its stitch flag. The worker fills the job
 * and posts it as its last step, after which FinishJob takes the result out and releases the
 * pixels. Open images take another path: HdrImages checks their sizes and calls the compose code
 * without a job.
 */
#include "batch/jobs.h"

#include <algorithm>
#include <cstring>

#include "i18n/i18n.h"
#include "compose/hdr_dialog.h"
#include "image/imagefile.h"
#include "picproc/picproc.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "widgets/msgbox.h"

namespace batch {

namespace {

// The sign of biHeight only tells the row order, so the size uses its absolute value. False means
// a width or height without pixels.
bool sizeOf(const void* dib, int& w, int& h) {
  const BITMAPINFOHEADER* hd = DibHeader(dib);
  w = hd->biWidth;
  h = std::abs(hd->biHeight);
  return w > 0 && h > 0;
}

// The job goes to the main frame's end of its kind: files stitched or merged.
void finishWorker(ProcessContextBase& ctx, const JobPtr& job, HWND notify) {
  // The flag is stored before the post, so the handler finds it set when it receives the job.
  job->cancelled.store(ctx.cancel.Cancelled());
  ctx.ReportProgress(101);
  bool posted = false;
  if (notify && job->stitch) posted = ::PostMessage(notify, ids::kMsgBrowseStitchDone, 0, 0, MakePayload(job));
  else if (notify) posted = ::PostMessage(notify, ids::kMsgBrowseHdrDone, 0, 0, MakePayload(job));
  // With no message on its way nobody will collect the result, so its pixels are released here.
  if (!posted) job->result = PackedDib();
}

CMainFrame* mainFrame() {
  CScopeApp* app = theApp();
  return app ? app->MainFrame() : nullptr;
}

void errorBox(const char* key) { AfxMessageBox(i18n_string(key), MB_OK | MB_ICONERROR); }

}  // namespace

PackedDib To24(const void* dib) {
  if (!dib) return {};
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int w = h->biWidth, rows = std::abs(h->biHeight), bits = h->biBitCount;
  if (w <= 0 || rows <= 0 || h->biCompression != BI_RGB) return {};
  if (bits == 24) return PackedDib::CopyOf(dib);
  if (DibIsHighBitRgb(dib)) {
    void* c = DibConvert48To24(dib);
    return c ? PackedDib::Adopt(c) : PackedDib();
  }
  if (bits != 1 && bits != 4 && bits != 8) return {};
  PackedDib out = PackedDib::Create(w, rows, 24);
  if (!out) return {};
  // Keeps the sign of the source height: rows are copied in storage order, and a lost sign would
  // turn a top-down image upside down.
  out.header()->biHeight = h->biHeight;
  out.header()->biXPelsPerMeter = h->biXPelsPerMeter;
  out.header()->biYPelsPerMeter = h->biYPelsPerMeter;
  const RGBQUAD* colours = DibColors(dib);
  const unsigned count = DibColorCount(dib);
  const uint8_t* src = DibBits(dib);
  const uint32_t inStride = DibStride(dib), outStride = out.stride();
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * inStride;
    uint8_t* d = out.bits() + static_cast<size_t>(y) * outStride;
    for (int x = 0; x < w; ++x) {
      // Leftmost pixels sit in the high bits. At 4 bits a byte 0x30 gives index 3, then 0; at 1
      // bit 0x40 gives 0 for x = 0 and 1 for x = 1.
      unsigned i = bits == 8 ? s[x] : bits == 4 ? (s[x / 2] >> (x % 2 ? 0 : 4)) & 0xF : (s[x / 8] >> (7 - x % 8)) & 1;
      // An index beyond the table reads as black, never beyond the block.
      const RGBQUAD c = i < count ? colours[i] : RGBQUAD{0, 0, 0, 0};
      d[3 * x] = c.rgbBlue;
      d[3 * x + 1] = c.rgbGreen;
      d[3 * x + 2] = c.rgbRed;
    }
  }
  return out;
}

void StitchWorker(ProcessContextBase& ctx, const JobPtr& job, HWND notify) {
  // Files: each readable image at 24 bits; one that can't be read or converted is skipped.
  for (const WString& f : job->files) {
    ImageFile file;
    if (!OpenImageFile(f, file)) continue;
    if (PackedDib d = To24(file.dib.get())) job->images.push_back(std::move(d));
  }
  // With fewer than two images the engine is not called; the result stays empty, which FinishJob
  // reports as a failed stitch.
  if (job->images.size() >= 2) {
    std::vector<const void*> in;
    // These pointers borrow from job->images, which must not change until the engine returns.
    for (const PackedDib& d : job->images) in.push_back(d.get());
    const compose::StitchOptions& s = job->settings;
    void* r = ipex_stitch(s.wrapType, s.featureMode, s.seamFinder, s.exposureCompensation, s.bundleAdjust, s.matchConf,
                          s.confThresh, s.blendStrength, s.matchStrength, in.data(), static_cast<int>(in.size()),
                          s.direction, &LongJob::ReportProgressTo, &ctx, ctx.cancel.Word());
    if (r) job->result = PackedDib::Adopt(r);
    else job->reason = ipex_last_error();
  }
  finishWorker(ctx, job, notify);
}

void HdrFileWorker(ProcessContextBase& ctx, const JobPtr& job, HWND notify) {
  const size_t n = job->files.size();
  bool complete = true;
  for (size_t i = 0; i < n; ++i) {
    if (ctx.cancel.Cancelled()) {
      complete = false;
      break;
    }
    ImageFile file;
    // An unreadable file is only skipped, but one that opens and can't be converted, or differs in
    // size from the first loaded, ends the whole job.
    if (!OpenImageFile(job->files[i], file)) continue;
    PackedDib d = To24(file.dib.get());
    if (!d) {
      job->error = JobData::kUnusable;
      complete = false;
      break;
    }
    if (!job->images.empty() && (d.width() != job->images.front().width() || d.height() != job->images.front().height())) {
      job->error = JobData::kSizesDiffer;
      complete = false;
      break;
    }
    // Stays below 100: three files report 0, 33 and 66. The closing 101 is left to finishWorker.
    ctx.ReportProgress(static_cast<int>(i * 100 / n));
    job->images.push_back(std::move(d));
  }
  if (complete && job->images.size() >= 2) {
    std::vector<const void*> in;
    for (const PackedDib& d : job->images) in.push_back(d.get());
    if (void* r = ipex_hdr(in.data(), static_cast<int>(in.size()))) job->result = PackedDib::Adopt(r);
    else job->reason = ipex_last_error();
  }
  finishWorker(ctx, job, notify);
}

bool RunJob(const JobPtr& job) {
  CMainFrame* main = mainFrame();
  if (!main) return false;
  const HWND notify = main->m_hWnd;
  auto ctx = std::make_shared<ProcessContextBase>();
  // The worker holds its own reference to the job, so the data outlives the command that started
  // it.
  ctx->SetWorker([job, notify](ProcessContextBase& c) {
    if (job->stitch) StitchWorker(c, job, notify);
    else HdrFileWorker(c, job, notify);
  });
  if (!ctx->HasWorker()) return false;
  // True from RunJob means only that the worker was started; how the job ended is read from the
  // job itself.
  if (!RunWithProgress(ctx, main)) job->cancelled.store(1);
  return true;
}

void FinishJob(const JobPtr& job) {
  if (!job) return;
  const bool cancelled = job->cancelled.load() != 0;
  if (job->result && !cancelled) {
    // The window owns the image from now on.
    if (CScopeApp* app = theApp()) app->NewImageFrame(std::move(job->result), NewImageArgs{});
  } else if (!job->stitch && job->error == JobData::kSizesDiffer) {
    errorBox("ids_imagesizemismatch");
  } else if (!job->stitch && job->error == JobData::kUnusable) {
    errorBox("ids_hdrfail");
  } else if (!cancelled) {
    errorBox(job->stitch ? "ids_stitchfail" : "ids_hdrfail");
  }
  // A cancelled job's result, should the engine have finished, goes with the job.
  job->result = PackedDib();
  // Frees the loaded pixels now, even if another reference keeps the job alive.
  job->images.clear();
}

std::vector<const void*> ChooseImages(const std::vector<const void*>& candidates) {
  std::vector<const void*> out;
  int depth = 0;
  for (const void* d : candidates) {
    if (!d) continue;
    int w, h;
    if (!sizeOf(d, w, h)) continue;
    const int bits = DibHeader(d)->biBitCount;
    if (bits == 8 && !DibIsGrey8(d)) continue;  // a palette is no grey level
    // The first usable image fixes the depth, and later ones must match it exactly: depths 16, 48,
    // 24, 48 give the two 48-bit images. The pointers returned still belong to the caller's
    // images.
    if (!depth) {
      if (bits != 8 && bits != 24 && !DibIsHighBitRgb(d)) continue;
      depth = bits;
    }
    if (bits == depth) out.push_back(d);
  }
  return out;
}

bool SameSize(const std::vector<const void*>& images) {
  if (images.empty()) return true;
  int w0, h0;
  sizeOf(images.front(), w0, h0);
  return std::all_of(images.begin(), images.end(), [&](const void* d) {
    int w, h;
    sizeOf(d, w, h);
    return w == w0 && h == h0;
  });
}

void StitchFiles(std::vector<WString> files, const compose::StitchOptions& settings) {
  if (files.size() < 2) return;
  auto job = std::make_shared<JobData>();
  job->files = std::move(files);
  job->settings = settings;
  // Overrides the sheet's choice in the job's copy only; the caller's settings stay as they were.
  job->settings.featureMode = 0;
  job->stitch = true;
  if (!RunJob(job)) errorBox("ids_stitchfail");
}

// The stitch flag keeps its default of false, which sends the job to HdrFileWorker. Fewer than two
// files end here without a message.
void HdrFiles(std::vector<WString> files) {
  if (files.size() < 2) return;
  auto job = std::make_shared<JobData>();
  job->files = std::move(files);
  RunJob(job);
}

void HdrImages(const std::vector<const void*>& images, double resolution) {
  if (images.size() >= 2 && !SameSize(images)) {
    errorBox("ids_imagesizemismatch");
    return;
  }
  if (CScopeApp* app = theApp()) compose::MergeHdr(*app, images, resolution);
}

}  // namespace batch
