// What the raw-frame chain, the RGB/YUV path and the still grab share.
// Private to sdk/pipeline.
#pragma once

#include <cstdint>
#include <mutex>

#include "kernels/demosaic.h"
#include "kernels/geometry.h"
#include "kernels/usm.h"
#include "pipeline/chain.h"
#include "pipeline/pipeline.h"

namespace brivo::chain {

// One frame's sizes: the processing size (or the region's) and the output
// size, both after decimation, and the undecimated frame size that locates
// the statistics block.
struct FrameSizes {
  int32_t w = 0, h = 0;        // processing (raw-step and demosaic) size
  int32_t ow = 0, oh = 0;      // output size
  int32_t rawW = 0, rawH = 0;  // undecimated frame size
  int d = 1;
  bool hasRoi = false;
  PLRect roi = {};
};
FrameSizes SizesOf(const PipeLineBase& pl, const PLRect* roi, uint8_t decimation);

// What a frame reads of the settings, copied under the settings mutex once.
struct FrameSettings {
  PipeLineSettings s;
  PLRect aeRect, awbRect, abbRect;
  bool levelIdentity;
  bool matrixChanged;  // the colour-matrix flag
};
FrameSettings SnapshotFrame(const PipeLineBase& pl);

// Window statistics of a raw frame (see the chain). Returns false when the
// measurement is skipped (window outside the region, or empty).
struct WindowStats {
  uint32_t count[3] = {0, 0, 0};  // by output channel (1 green)
  double sum[3] = {0, 0, 0};
};
template <typename T>
bool MeasureRawWindow(const PipeLine<T>& pl, const char* name, PLRect window, const FrameSizes& fs, const T* raw,
                      const uint8_t* trailer, bool cameraMeasures, size_t trailerOffset, WindowStats* out);
// The window moved into the region and clipped to the undecimated frame;
// false (with the trace line) when it is outside the region or empty.
bool PlaceWindow(const char* name, PLRect* window, const FrameSizes& fs);

// Red, green and blue of a measurement by byte order.
struct Rgb {
  uint32_t nr, ng, nb;
  double r, g, b;
};
Rgb ByColour(const PipeLineBase& pl, const WindowStats& ws);

// Black balance from channel averages; hands the offsets to the device when
// the ISP takes statistic windows.
void SetBlackBalanceFromAverage(PipeLineBase& pl, uint32_t redCount, uint32_t greenCount, double redSum,
                                double greenSum, double blueSum, uint32_t blueCount);
// One-shot white balance from channel averages (gains, temperature and tint,
// the tables, the store).
template <typename T>
void WhiteBalanceFromAverage(PipeLine<T>& pl, uint32_t redCount, uint32_t greenCount, double redSum, double greenSum,
                             double blueSum, uint32_t blueCount);
// The completion of a black-balance initialisation, with the offsets in force.
void NotifyBlackBalance(PipeLineBase& pl);

// Kernel parameter blocks from the pipeline.
template <typename T>
DemosaicParams DemosaicParamsOf(PipeLine<T>& pl, int spp);
template <typename T>
UsmParams UsmParamsOf(PipeLine<T>& pl, const PipeLineSettings& s, int spp);
template <typename T>
FlipParams FlipParamsOf(PipeLine<T>& pl, const PipeLineSettings& s, int spp, bool output16, int32_t ow, int32_t oh,
                        int32_t secondW, int32_t secondH);

// Fills the band job for a colour stage on the work image of w x h pixels
// with spp samples (tables derived here, at the frame boundary).
template <typename T>
void PrepareColourJob(PipeLine<T>& pl, const FrameSettings& fs, uint8_t* work, int32_t w, int32_t h, int spp,
                      bool vignet, bool histogram, bool forceChrome);
// Runs the prepared colour stage: on bands when workers are usable, else at
// once; then merges and hands out the histogram when latched.
template <typename T>
void RunColourStage(PipeLine<T>& pl, const FrameSettings& fs, int32_t h, bool allowWorkers);
// Merges histogram count sets 0..sets-1 into the pipeline's float arrays and
// calls the application's histogram callback.
template <typename T>
void PublishHistogram(PipeLine<T>& pl, int sets, int32_t w, int32_t h, bool chrome);
// The application's second histogram callback on the processed image.
template <typename T>
void SecondHistogram(PipeLine<T>& pl, const T* image, int32_t w, int32_t h, int spp, bool grey);

// Samples 0 of a 3-sample image into a 1-sample image (both padded rows).
template <typename T>
void PackGrey(const T* src, T* dst, int32_t w, int32_t h);

// Largest sample value of the pipeline's depth.
template <typename T>
inline uint32_t MaxOf(const PipeLine<T>& pl) {
  return sizeof(T) == 1 ? 255u : (0xFFFFu >> (16 - pl.sampleBits));
}

}  // namespace brivo::chain
