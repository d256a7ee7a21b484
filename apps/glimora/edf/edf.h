// Focus stacking (extended depth of field) of stills and image files: one worker thread that the
// application starts at start-up and stops at exit, taking one command at a time, and the fusion run that
// turns a stack of 24-bit images of one scene, focused at different depths, into one image sharp everywhere.
//
// A client submits a command (files or frames), follows it through its callback and may cancel it. The
// callback runs on the worker thread; it only allocates the result of a files command or posts a message.
// Exactly one terminating call ends every command: code 0 with the finished image, or one negative code.
#pragma once

#include <cstdint>

#include "platform/workers.h"

// The mode word: bits 0-7 the method, bits 8-11 the alignment mode.
enum EdfMethod : uint32_t {
  EdfMethodPyramidMax = 0,       // colour Laplacian pyramids, the coefficient of strongest detail wins
  EdfMethodPyramidWeighted = 1,  // colour Laplacian pyramids, detail-weighted average
  EdfMethodSpatialWeighted = 2,  // per-pixel sharpness-weighted average of registered images, then sharpened
  EdfMethodDepthMap = 3,         // a depth map voted from the pyramids, images blended by depth
};
enum EdfAlign : uint32_t {
  EdfAlignNone = 0,              // "None"
  EdfAlignShiftScale = 1,        // "Shift + Scale"
  EdfAlignShiftScaleRotate = 2,  // "Shift + Scale + Rotate"
};
constexpr uint32_t EdfModeWord(uint32_t method, uint32_t align) { return align << 8 | method; }
constexpr uint32_t EdfModeMethod(uint32_t mode) { return mode & 0xFFu; }
constexpr uint32_t EdfModeAlign(uint32_t mode) { return (mode >> 8) & 0xFu; }

// Six values whose meaning depends on the method:
//   methods 0, 1: Detail Clarity, Total Brightness, Background Brightness (10..240; 100 is neutral), -, -,
//                 the largest rotation in tenths of a degree (1..100) for alignment mode 2;
//   method 2:     AutoRef (non-zero: the image-processing library picks the reference image);
//   method 3:     Recover Depthmap (3), Remove Islands (5), Lowpass Filter (250), Highpass Filter (750),
//                 Adjust Contrast (5), the largest rotation as for methods 0 and 1.
struct EdfParams {
  int32_t param0 = 0, param1 = 0, param2 = 0, param3 = 0, param4 = 0, maxAngle = 0;
};
static_assert(sizeof(EdfParams) == 24);

// (result pointer or index, width, height, client value, code) -> what the code asks for (see EdfCode).
using EdfProgressCallback = void* (*)(uint64_t result, uint32_t width, int32_t height, uint64_t userData,
                                      int32_t code);

// The callback's codes; 0..100 with a null first argument are progress in percent.
enum EdfCode : int32_t {
  EdfDone = 0,               // with the finished image (non-null) and its size
  EdfRequestResult = 1000,   // files command: return a packed DIB of width x height at 24 bits, or null
  EdfFrameTaken = 1001,      // the frame of this index has been taken over (frames command, plane methods)
  EdfNothingRegistered = -1, // method 2: no image besides the reference could be registered; a list without
                             // images
  EdfNoMemory = -3,          // also: the result buffer request returned null, or no result buffer given
  EdfCancelled = -4,
  EdfCannotOpen = -8,        // first argument: the index of the file
  EdfSizeDiffers = -9,       // first argument: the index of the image
  EdfNot24Bits = -10,
  EdfTooManyImages = -11,    // more images than a command holds (EdfMaxImages; 256 for method 3)
  EdfNoWorker = -12,         // a submit with no worker thread running to take it
};

constexpr int EdfMaxImages = 512;
// Method 3 keeps the image index of its depth map in 8 bits.
constexpr int EdfMaxDepthMapImages = 256;

// 1 while a command may run; 0 asks the running fusion to stop (it then reports -4): the application's cancel
// token, read the other way round.
class EdfRunFlagWord {
 public:
  int32_t load() const { return token_.Cancelled() ? 0 : 1; }
  void store(int32_t run) { run ? token_.Reset() : token_.Cancel(); }
  EdfRunFlagWord& operator=(int32_t run) {
    store(run);
    return *this;
  }
  const CancelToken& Token() const { return token_; }

 private:
  CancelToken token_{true};
};
extern EdfRunFlagWord EdfRunFlag;

void EdfStartWorker();
// Cancels a running command and returns when the worker thread has ended.
void EdfStopWorker();
// Both submits wait until the worker is idle, hand it the command and return 0 without waiting for the
// fusion. A command the worker cannot take (no worker running, more than EdfMaxImages images) is refused:
// its code is reported once through the callback on the calling thread and returned. The paths, frames and
// output must stay valid until the terminating callback.
int EdfSubmitImages(const char16_t* const* paths, uint64_t count, uint32_t mode, const EdfParams* params,
                    EdfProgressCallback callback, uint64_t userData);
// Frames: 24-bit bottom-up rows of width x height, each padded to 4 bytes; output has the same geometry.
int EdfSubmitFrames(const uint8_t* const* bits, uint64_t count, int32_t width, int32_t height, uint32_t mode,
                    const EdfParams* params, uint8_t* output, EdfProgressCallback callback, uint64_t userData);
// Stops the running command (it reports -4) and returns when the worker is idle again.
void EdfCancel();

// One fusion run on the calling thread (the worker's body); every outcome goes through the callback.
void EdfRunFrames(const uint8_t* const* bits, uint64_t n, int32_t width, int32_t height, uint8_t* output,
                  uint32_t mode, const EdfParams& params, EdfProgressCallback callback, uint64_t userData);
void EdfRunFiles(const char16_t* const* paths, uint64_t n, uint32_t mode, const EdfParams& params,
                 EdfProgressCallback callback, uint64_t userData);

// The processor count the engine plans for (band threads, the transform library's threads); 0 gives back
// the machine's own. Set before a run (benchmarks, tests of the thread pool).
void EdfSetProcessorCount(int count);
int EdfProcessorCount();
