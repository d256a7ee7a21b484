// The frame chain's private state and helpers: what one pipeline instance
// keeps between frames for the chain (corrections, tables derived at frame
// boundaries, work buffers, per-worker histograms) and the band job the
// workers run. The entry points are PLHlperBase members (helper.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernels/balance.h"
#include "kernels/color.h"
#include "kernels/darkfield.h"
#include "kernels/demosaic_methods.h"
#include "kernels/geometry.h"
#include "kernels/histogram.h"
#include "kernels/usm.h"
#include "kernels/vignet.h"
#include "brivo/pylvex.h"
#include "pipeline/pipeline.h"

namespace brivo {

// Byte offsets of the device's statistics block behind the image data.
namespace trailer {
inline constexpr size_t kAeSums = 0;         // 3 x u64
inline constexpr size_t kAwbSums = 24;       // colour: 3 x u64
inline constexpr size_t kAbbSumMono = 24;    // mono: 1 x u64
inline constexpr size_t kAbbSums = 48;       // colour: 3 x u64
inline constexpr size_t kHistogram = 64;     // mono: 256 x u64
inline constexpr size_t kLevelLow = 2112;    // mono: first byte
inline constexpr size_t kLevelHigh = 2120;   // mono: first byte
inline constexpr size_t kHistValid = 2128;   // mono: bit 0
inline constexpr size_t kLevelValid = 2129;  // mono: bit 0
}  // namespace trailer

// The largest sum or gain buffer the chain makes, in 32-bit words.
inline constexpr size_t kMaxCorrectionWords = 0x1FC00000;

// Flat-field state, under PipeLineBase::ffcMutex. Sums and gains belong to
// the geometry they were learnt at; a frame of another geometry restarts a
// run and is never corrected with gains of another size.
struct FlatField {
  bool on = false;
  bool averaging = false;
  bool ready = false;           // gains present
  uint8_t framesToAverage = 0;  // 0 until set; a start makes 0 into 1
  uint8_t framesCounted = 0;
  bool rgb = false;               // sums and gains are per channel (RGB and YUV frames)
  int32_t width = 0, height = 0;  // geometry of the sums
  int32_t gainWidth = 0, gainHeight = 0;
  std::vector<uint32_t> sums;   // per sample, or 3 per pixel interleaved in image order
  std::vector<uint32_t> gains;  // per pixel, or three planes R, G, B; 1/65536 units
};

// Dark-field extras for RGB and YUV frames, under the DarkField mutex (the
// pipeline's one dark-field lock); the raw-frame part is DarkField itself.
struct RgbDarkField {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> sums;   // 3 per pixel in image channel order
  std::vector<uint8_t> planes;  // R, G, B planes of width x height bytes
  bool present = false;
};

// Everything one band of the colour stage needs, filled by the chain before
// it posts the workers and read only afterwards: every band of a frame runs
// with the same settings and tables.
template <typename T>
struct BandJob {
  int32_t width = 0;
  int spp = 3;
  int bits = 8;
  bool bgr = false;
  bool vignet = false;
  VignetParams vignetParams;
  const int32_t* radius = nullptr;  // per pixel of the work target, memory order
  const double* vignetGain = nullptr;
  ColorStepParams<T> color;
  bool histogram = false;
  HistogramParams histParams;
  bool bandHistogram = true;  // workers count their band (see ChainProcessBand)
  bool levelRange = false;
  bool chrome = false;
  const T* level[4] = {};  // grey, then the channels in output order
  const T* curve = nullptr;
  uint8_t* base = nullptr;  // first memory row of the work target
  size_t pitch = 0;
  // The bilinear demosaic of each band, a few rows at a time, each chunk's
  // colour stage right after it while the rows are in the cache.
  bool demosaic = false;
  int pattern = 0;
  const uint8_t* site = nullptr;
  const T* raw = nullptr;
  int32_t height = 0;
  bool upsideDown = false;
  int32_t chunkRows = 0;  // output rows per chunk
  // Raw steps the chunks apply to their raw rows on the way into the
  // demosaic (into their set's scratch rows; the raw frame stays as it came):
  // the white balance (of the pipeline's own pattern), then the linear table.
  bool whiteBalance = false;
  int wbPattern = 0;
  WhiteBalanceTables<T> wb;
  const T* linear = nullptr;
  uint32_t maxValue = 0;
  T* scratch[4] = {};  // per histogram set: chunkRows + 2 raw rows
};

// A table of many entries, on huge pages where the system gives them: a
// fresh 80 MB table on small pages costs some 20000 page faults, several
// times the work of filling it. Not zeroed; the owner fills it.
class LargeTable {
 public:
  LargeTable() = default;
  LargeTable(const LargeTable&) = delete;
  LargeTable& operator=(const LargeTable&) = delete;
  ~LargeTable() { Free(); }
  // Discards the contents; throws std::bad_alloc.
  void resize(size_t n);
  int32_t* data() { return data_; }
  const int32_t* data() const { return data_; }
  size_t size() const { return size_; }
  void swap(LargeTable& o) {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }

 private:
  void Free();
  int32_t* data_ = nullptr;
  size_t size_ = 0;
};

template <typename T>
struct ChainState {
  DarkField<T> dark;  // its mutex is the dark-field lock
  uint8_t dfcFramesToAverage = 0;
  RgbDarkField rgbDark;  // under dark.mutex
  FlatField flat;        // under PipeLineBase::ffcMutex

  // Colour product tables, rebuilt at a frame boundary when the combined
  // matrix or the depth changed.
  std::vector<ColorCoef<T>> coef;
  std::array<int32_t, 9> coefKey{};
  int coefBits = -1;

  // Vignetting tables of the frame size, rebuilt at a frame boundary when
  // the size or the settings changed.
  LargeTable vignetRadius;
  std::vector<double> vignetGain;
  int32_t vignetW = -1, vignetH = -1;
  double vignetAmount = 0, vignetMid = -1;

  // Buffers kept from frame to frame.
  UsmBuffers usm;
  RotateBuffer rotate;
  AhdWorkspace ahd;
  AeBox aeBox;
  std::vector<int32_t> countHist;  // CalcHistogramUshort counts (3 x 2^bits)
  std::vector<T> greyWork;         // 3-sample work image of a colour frame for 1-sample output
  std::vector<T> stillWork;        // the still grab's work image, kept for the next still
  // Histogram counts: [0] the calling thread, [1 + i] worker i. Each counts
  // only its own band and the chain sums them.
  uint32_t hist[4][4][256] = {};
  std::vector<T> rawScratch[4];  // per set, for BandJob::scratch

  BandJob<T> job;
};

// One worker's band of the colour stage (PipeLine<T>::ProcessBand).
template <typename T>
void ChainProcessBand(PipeLine<T>& pl, uint32_t worker);

// The colour stage (vignetting, colour, histogram counts, level range,
// curve) on rows of the work target, counting into histogram set `set`
// (0 the calling thread, 1 + i worker i), after the demosaic when the job
// has it.
template <typename T>
void ColourStageRows(const BandJob<T>& job, uint8_t* first, int32_t rows, uint32_t hist[4][256], int set);

// Rows per band and the calling thread's first row for a frame of height
// rows with n workers; the calling thread takes the remainder.
struct BandSplit {
  int32_t rowsPerBand;
  int32_t ownFirst;
  int32_t ownRows;
};
constexpr BandSplit SplitBands(int32_t height, uint32_t workers) {
  const int32_t b = height / static_cast<int32_t>(workers + 1);
  const int32_t first = b * static_cast<int32_t>(workers);
  return {b, first, height - first};
}

// A little-endian 64-bit word of the statistics block.
uint64_t LoadU64Le(const uint8_t* p);

// The completion of a white-balance initialisation: temperature and tint in
// temperature/tint mode, else the three gains less 128.
void PL_NotifyWhiteBalance(PipeLineBase* pl);

// The RGB and YUV frame path on an RGB image in the output layout (3 or 4
// samples) of the 8-bit pipeline; raw is read only for its statistics block.
HRESULT PL_ProcessBitmap(PipeLine8* pl, uint8_t* image, const PLRect* roi, uint8_t decimation, const uint8_t* raw);
// Packed 4:2:2 frames (formats 6 and 11) into the processed layout: padded
// rows of spp samples, red, green, blue (a fourth sample 0; for one sample
// the grey of the three).
void ConvertYuvFormat6(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int spp);
void ConvertYuvFormat11(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int spp);
// The end of a dark-frame run of RGB frames: planes R, G, B from the sums
// (words 0, 1, 2 of a pixel, or 2, 1, 0 for BGR), the dark frame present.
void PL_FinishDarkFrameRgb(ChainState<uint8_t>& st, int32_t width, int32_t height);
void PL_FinishDarkFrameBgr(ChainState<uint8_t>& st, int32_t width, int32_t height);

// A size divided by the decimation factor, rounded down to even.
constexpr int32_t Decimate(int32_t n, int d) { return d >= 2 ? (n / d) & ~1 : n; }

// Fits a processed 8-bit image (padded rows, bytesPerPixel per pixel) of
// procW x procH in work to outW x outH in out: shrinks or pads the width,
// stretches or cuts the height. The result is always in out, and out is
// written only within outW x outH (the caller's buffer holds no more). work
// and out may be the same buffer only when the sizes are equal.
void FitToOutput(int32_t outW, int32_t outH, int32_t procW, int32_t procH, uint8_t* out, uint8_t* work,
                 int bytesPerPixel);

// Flat-field gains of a raw frame from the run's sums (mono: one mean; colour:
// one mean per filter colour). False when a total is not positive.
bool CalcFfcGainMono(FlatField& ff, int32_t width, int32_t height);
bool CalcFfcGainColour(FlatField& ff, int pattern, int32_t width, int32_t height);

}  // namespace brivo
