// The fusion run: the source images taken over, the passes in order with their progress, the result
// written, and exactly one terminating report.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "edf/align.h"
#include "edf/context.h"
#include "edf/depthmap.h"
#include "edf/edf.h"
#include "edf/matcher.h"
#include "edf/pyramid.h"
#include "edf/run.h"
#include "edf/spatial.h"
#include "picfile/picfile.h"

namespace edf {
namespace {

// Sees the client's callback through, noting whether a terminating call was made, so that no run can end
// without one.
struct Tracker {
  EdfProgressCallback callback;
  uint64_t userData;
  // Set by Trampoline before it calls the client, so it is already true when that call throws.
  bool ended = false;
};

// Stands in for the client's callback during a run: userData is the address of the Tracker, and
// the client's own userData is put back for the call. A null callback yields nullptr, which
// RequestResult treats as a refused buffer.
void* Trampoline(uint64_t first, uint32_t w, int32_t h, uint64_t userData, int32_t code) {
  auto* t = reinterpret_cast<Tracker*>(userData);
  // Negative codes end a run. EdfDone ends it only with a nonzero first, since a progress
  // percentage can also be 0: SpatialFiles reports 10 * 1 / 20 = 0 after the first of 20 files,
  // with first at 0.
  if (code < 0 || (code == EdfDone && first != 0)) t->ended = true;
  return t->callback ? t->callback(first, w, h, t->userData, code) : nullptr;
}

// Runs body with Trampoline and a Tracker on this stack frame, so the pair handed to body must not
// be used after it returns. Whatever body throws stops here and does not reach the caller.
template <typename Body>
void Guarded(EdfProgressCallback callback, uint64_t userData, Body body) {
  Tracker t{callback, userData};
  try {
    body(&Trampoline, reinterpret_cast<uint64_t>(&t));
  } catch (...) {
    // Memory ran out (or the client's callback threw): the run ends with a report all the same.
    if (!t.ended) {
      // The report calls the client again, and that call may throw too; the inner catch drops it,
      // as the run is over either way.
      try {
        Trampoline(0, 0, 0, reinterpret_cast<uint64_t>(&t), EdfNoMemory);
      } catch (...) {
      }
    }
    return;
  }
  // Covers a body that returned normally without a terminating call, for instance when
  // EdfSpatialFuse gave false and had reported nothing final.
  if (!t.ended) Trampoline(0, 0, 0, reinterpret_cast<uint64_t>(&t), EdfNothingRegistered);
}

struct PicFileFree {
  void operator()(void* p) const {
    if (p) PicFile_Free(p);
  }
};
using PicFileDib = std::unique_ptr<void, PicFileFree>;

// A null path gives an empty handle just as a failed open does, so callers report both as
// EdfCannotOpen. The info block is only needed for the call and is dropped.
PicFileDib OpenFile(const char16_t* path) {
  if (!path) return nullptr;
  PicFileInfo info;
  std::memset(&info, 0, sizeof info);
  return PicFileDib(PicFile_Open(path, &info));
}

bool Is24Bits(const void* dib) {
  const auto* h = DibHeader(dib);
  // A DIB height may be negative (rows stored top-down), so only zero is refused here, and
  // DibHeight takes the magnitude.
  return h->biBitCount == 24 && h->biCompression == BI_RGB && h->biPlanes == 1 && h->biWidth > 0 && h->biHeight != 0;
}
int DibWidth(const void* dib) { return DibHeader(dib)->biWidth; }
int DibHeight(const void* dib) { return std::abs(DibHeader(dib)->biHeight); }

// Sizes whose rows the engine can hold (the rows of one image within a signed 32-bit size).
bool Holdable(int w, int h) {
  // The sign tests come first so that RowStride sees a positive width, and the product is formed
  // in 64 bits so it cannot wrap before the comparison. A stride of 90000 bytes with 30000 rows
  // makes 2700000000, above 2147483647, and is refused.
  return w > 0 && h > 0 && RowStride(w) * static_cast<uint64_t>(h) <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

}  // namespace

// Expects the image planes stored and planeCount set. Returns 0 on success or the code to end
// with; it makes no terminating report itself, which is left to the caller.
int EdfFusePlanes(EdfFusionContext& c, uint32_t method, uint32_t align, const EdfParams& p) {
  const int n = c.imageCount;
  if (!c.Running()) return EdfCancelled;
  c.Progress(20);
  // Here h is the percentage at which merging starts, not a height: 20 without alignment, 30 after
  // it.
  int h = 20;
  if (align != EdfAlignNone) {
    if (!EdfAlign(c, static_cast<int>(align), p.maxAngle)) return EdfNoMemory;
    if (!c.Running()) return EdfCancelled;
    c.Progress(30);
    h = 30;
  }
  if (!c.Running()) return EdfCancelled;
  if (!EdfPrepareFusion(c, method == EdfMethodPyramidWeighted)) return EdfNoMemory;
  for (int i = 0; i < n; ++i) {
    if (!c.Running()) return EdfCancelled;
    const bool ok = method == EdfMethodPyramidWeighted ? EdfMergeWeighted(c, i) : EdfMergeMax(c, i);
    if (!ok) return EdfNoMemory;
    // A cancelled merge may still return true with its work incomplete, so the flag is read again
    // before progress is reported.
    if (!c.Running()) return EdfCancelled;
    // Spreads the merges between h and 95. With h = 30 and five images the reports are 30, 43, 56,
    // 69 and 82.
    c.Progress(h + (95 - h) * i / n);
  }
  if (!c.Running()) return EdfCancelled;
  bool ok;
  // The depth map method shares EdfMergeMax in the loop above and parts from the strongest-detail
  // method only here, where it also takes two more parameters.
  if (method == EdfMethodPyramidWeighted)
    ok = EdfSynthesizeWeighted(c, p.param0, p.param1, p.param2);
  else if (method == EdfMethodDepthMap)
    ok = EdfDepthMapFusion(c, p.param0, p.param1, p.param2, p.param3, p.param4);
  else
    ok = EdfSynthesizeMax(c, p.param0, p.param1, p.param2);
  if (!ok) return EdfNoMemory;
  if (!c.Running()) return EdfCancelled;
  c.Progress(100);
  return 0;
}

namespace {

// The context lives on the caller's stack, so this deleter tears it down without deleting it. The
// guard is declared after the context and thus runs first on each return; a failure is reported
// before that teardown, since fail runs ahead of the destructors.
void Teardown(EdfFusionContext* c) { EdfTeardown(*c); }
using TeardownGuard = std::unique_ptr<EdfFusionContext, decltype(&Teardown)>;

void InitContext(EdfFusionContext& c, uint32_t method, EdfProgressCallback cb, uint64_t ud) {
  c.precreateTransforms = method == EdfMethodDepthMap;
  c.detailClarity = c.totalBrightness = c.backgroundBrightness = 100;
  c.callback = cb;
  c.userData = ud;
}

// Refusals common to both paths: too many images for the command or the method.
bool TooMany(uint64_t n, uint32_t method) {
  // Compared as 64-bit values, because callers narrow the count to int only after this test has
  // passed.
  return n > static_cast<uint64_t>(EdfMaxImages) ||
         (method == EdfMethodDepthMap && n > static_cast<uint64_t>(EdfMaxDepthMapImages));
}

void SpatialFrames(const uint8_t* const* bits, int n, int w, int h, uint8_t* output, const EdfParams& p,
                   EdfProgressCallback cb, uint64_t ud) {
  // A copy of the pointers, so that the swap below leaves the client's array in its order.
  std::vector<const uint8_t*> list(bits, bits + n);
  if (p.param0 != 0) {
    const int r = CurrentImageMatcher().Entropy(list.data(), n, w, h);
    // Brings the image picked by the matcher to the front. Index 0 is there already, and a result
    // outside 1 to n - 1 leaves the order alone.
    if (r > 0 && r < n) std::swap(list[0], list[r]);
  }
  if (EdfSpatialFuse(list.data(), n, w, h, output, cb, ud, 100))
    cb(reinterpret_cast<uint64_t>(output), static_cast<uint32_t>(w), h, ud, EdfDone);
}

void RunFrames(const uint8_t* const* bits, uint64_t count, int32_t w, int32_t h, uint8_t* output, uint32_t mode,
               const EdfParams& p, EdfProgressCallback cb, uint64_t ud) {
  const uint32_t method = EdfModeMethod(mode), align = EdfModeAlign(mode);
  auto fail = [&](int32_t code, uint64_t first = 0) { cb(first, 0, 0, ud, code); };
  if (TooMany(count, method)) return fail(EdfTooManyImages);
  const int n = static_cast<int>(count);
  if (n == 0 || !bits) return fail(EdfNothingRegistered);
  // All the pointers are checked before any work starts, so a null image costs no setup.
  for (int i = 0; i < n; ++i)
    if (!bits[i]) return fail(EdfNothingRegistered);
  if (!output) return fail(EdfNoMemory);
  // A width or height of zero or less gives EdfSizeDiffers, while a positive size that is too
  // large gives EdfNoMemory.
  if (!Holdable(w, h)) return fail(w > 0 && h > 0 ? EdfNoMemory : EdfSizeDiffers, 0);
  if (method == EdfMethodSpatialWeighted) return SpatialFrames(bits, n, w, h, output, p, cb, ud);

  EdfFusionContext c;
  TeardownGuard guard(&c, &Teardown);
  InitContext(c, method, cb, ud);
  if (!EdfSetupContext(c, w, h, n)) return fail(EdfNoMemory);
  if (!c.Running()) return fail(EdfCancelled);
  CreateBandThreads(c);  // the images are taken over on them too
  c.Progress(2);
  for (int i = 0; i < n; ++i) {
    if (!EdfStorePlane(c, i, bits[i])) return fail(EdfNoMemory);
    c.Report(static_cast<uint64_t>(i), EdfFrameTaken);
    if (!c.Running()) return fail(EdfCancelled);
    // Loading fills 2 to just under 18: four images report 2, 6, 10 and 14, and EdfFusePlanes goes
    // on from 20.
    c.Progress(i * 16 / n + 2);
  }
  c.planeCount = n;
  if (const int code = EdfFusePlanes(c, method, align, p)) return fail(code);
  if (!EdfWriteResult(c, output)) return fail(EdfNoMemory);
  c.Report(reinterpret_cast<uint64_t>(output), EdfDone, static_cast<uint32_t>(w), h);
}

// Asks the client for the result of a files command and copies the first file's header into it (as a
// plain 40-byte header, the rows right behind it); null when the client gives none.
uint8_t* RequestResult(EdfProgressCallback cb, uint64_t ud, const BITMAPINFOHEADER& first, int w, int h) {
  // The client's buffer must hold the header plus RowStride(w) * h bytes of rows. It remains the
  // client's and is handed back as first in the EdfDone report.
  auto* dib = static_cast<uint8_t*>(cb(0, static_cast<uint32_t>(w), h, ud, EdfRequestResult));
  if (!dib) return nullptr;
  BITMAPINFOHEADER header = first;
  // The source header may be a longer variant; the size is reset because only the 40-byte part is
  // copied. The colour counts are cleared because no colour table stands between header and rows.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biClrUsed = header.biClrImportant = 0;
  header.biSizeImage = static_cast<DWORD>(RowStride(w) * static_cast<size_t>(h));
  std::memcpy(dib, &header, sizeof header);
  return dib;
}

// Keeps all the files open until the fusion is over, since list points into their memory; RunFiles
// instead frees each one once it is stored.
void SpatialFiles(const char16_t* const* paths, int n, const EdfParams& p, EdfProgressCallback cb, uint64_t ud) {
  auto fail = [&](int32_t code, uint64_t first = 0) { cb(first, 0, 0, ud, code); };
  std::vector<PicFileDib> files;
  std::vector<const uint8_t*> list;
  int w = 0, h = 0;
  for (int i = 0; i < n; ++i) {
    PicFileDib dib = OpenFile(paths[i]);
    if (!dib) return fail(EdfCannotOpen, static_cast<uint64_t>(i));
    if (!Is24Bits(dib.get())) return fail(EdfNot24Bits);
    if (i == 0) {
      w = DibWidth(dib.get());
      h = DibHeight(dib.get());
      if (!Holdable(w, h)) return fail(EdfNoMemory);
    } else if (DibWidth(dib.get()) != w || DibHeight(dib.get()) != h) {
      return fail(EdfSizeDiffers, static_cast<uint64_t>(i));
    }
    // There is no context on this path to ask with Running(), so the run flag is read directly.
    if (!EdfRunFlag.load()) return fail(EdfCancelled);
    // The row address is taken before the move empties dib. It stays valid because moving the
    // handle passes on ownership without relocating the block.
    list.push_back(DibBits(static_cast<const void*>(dib.get())));
    files.push_back(std::move(dib));
    cb(0, 0, 0, ud, 10 * (i + 1) / n);
  }
  if (p.param0 != 0) {
    const int r = CurrentImageMatcher().Entropy(list.data(), n, w, h);
    if (r > 0 && r < n) std::swap(list[0], list[r]);
  }
  // The fusion writes into a buffer of its own: the client's result is asked for only once there is one to
  // hand back, so a buffer given for code 1000 always returns with code 0.
  std::vector<uint8_t> rows;
  try {
    rows.assign(RowStride(w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return fail(EdfNoMemory);
  }
  // Passes 90 where SpatialFrames passes 100, as loading has already reported up to 10.
  if (!EdfSpatialFuse(list.data(), n, w, h, rows.data(), cb, ud, 90)) return;
  // The header comes from files[0], not list[0]: the swap reorders only list, so the result
  // carries the header of the first path given.
  uint8_t* dib = RequestResult(cb, ud, *DibHeader(files[0].get()), w, h);
  if (!dib) return fail(EdfNoMemory);
  std::memcpy(dib + sizeof(BITMAPINFOHEADER), rows.data(), rows.size());
  cb(reinterpret_cast<uint64_t>(dib), static_cast<uint32_t>(w), h, ud, EdfDone);
}

void RunFiles(const char16_t* const* paths, uint64_t count, uint32_t mode, const EdfParams& p, EdfProgressCallback cb,
              uint64_t ud) {
  const uint32_t method = EdfModeMethod(mode), align = EdfModeAlign(mode);
  auto fail = [&](int32_t code, uint64_t first = 0) { cb(first, 0, 0, ud, code); };
  if (TooMany(count, method)) return fail(EdfTooManyImages);
  const int n = static_cast<int>(count);
  if (n == 0 || !paths) return fail(EdfNothingRegistered);
  if (method == EdfMethodSpatialWeighted) return SpatialFiles(paths, n, p, cb, ud);

  EdfFusionContext c;
  TeardownGuard guard(&c, &Teardown);
  InitContext(c, method, cb, ud);
  // Opened ahead of the setup because its size fixes the geometry for the whole run.
  PicFileDib first = OpenFile(paths[0]);
  if (!first) return fail(EdfCannotOpen, 0);
  if (!Is24Bits(first.get())) return fail(EdfNot24Bits);
  if (!c.Running()) return fail(EdfCancelled);
  c.Progress(1);
  const int w = DibWidth(first.get()), h = DibHeight(first.get());
  if (!Holdable(w, h) || !EdfSetupContext(c, w, h, n)) return fail(EdfNoMemory);
  if (!c.Running()) return fail(EdfCancelled);
  CreateBandThreads(c);
  c.Progress(3);
  if (!EdfStorePlane(c, 0, DibBits(static_cast<const void*>(first.get())))) return fail(EdfNoMemory);
  // Copied by value, since the reset that follows frees the DIB holding it and the result needs
  // the header at the very end.
  c.firstHeader = *DibHeader(first.get());
  first.reset();
  if (!c.Running()) return fail(EdfCancelled);
  c.Progress(4);
  for (int i = 1; i < n; ++i) {
    PicFileDib dib = OpenFile(paths[i]);
    if (!dib) return fail(EdfCannotOpen, static_cast<uint64_t>(i));
    if (!Is24Bits(dib.get())) return fail(EdfNot24Bits);
    // Only images of the first one's size go into the planes.
    if (DibWidth(dib.get()) != w || DibHeight(dib.get()) != h) return fail(EdfSizeDiffers, static_cast<uint64_t>(i));
    if (!EdfStorePlane(c, i, DibBits(static_cast<const void*>(dib.get())))) return fail(EdfNoMemory);
    dib.reset();
    if (!c.Running()) return fail(EdfCancelled);
    c.Progress(16 * i / n + 4);
  }
  c.planeCount = n;
  if (const int code = EdfFusePlanes(c, method, align, p)) return fail(code);
  // The plane the result is appended as is had before the client is asked for its buffer.
  if (!c.store.AcquireImage(c.planeCount)) return fail(EdfNoMemory);
  // Image planes use indices 0 to n - 1, so planeCount is the next free one. Only the success of
  // the acquire matters here, so the plane is released at once.
  c.store.ReleaseImage(c.planeCount);
  uint8_t* dib = RequestResult(cb, ud, c.firstHeader, w, h);
  if (!dib) return fail(EdfNoMemory);
  if (!EdfWriteResult(c, dib + sizeof(BITMAPINFOHEADER))) return fail(EdfNoMemory);
  c.Report(reinterpret_cast<uint64_t>(dib), EdfDone, static_cast<uint32_t>(w), h);
}

}  // namespace
}  // namespace edf

// Runs synchronously: the outcome reaches the client only through the callback, and the
// terminating call has been made by the time this returns.
void EdfRunFrames(const uint8_t* const* bits, uint64_t n, int32_t width, int32_t height, uint8_t* output,
                  uint32_t mode, const EdfParams& params, EdfProgressCallback callback, uint64_t userData) {
  edf::Guarded(callback, userData, [&](EdfProgressCallback cb, uint64_t ud) {
    edf::RunFrames(bits, n, width, height, output, mode, params, cb, ud);
  });
}

void EdfRunFiles(const char16_t* const* paths, uint64_t n, uint32_t mode, const EdfParams& params,
                 EdfProgressCallback callback, uint64_t userData) {
  edf::Guarded(callback, userData, [&](EdfProgressCallback cb, uint64_t ud) {
    edf::RunFiles(paths, n, mode, params, cb, ud);
  });
}
