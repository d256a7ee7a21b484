// The image pipeline of one camera: the settings record, frame geometry,
// exposure state, statistic windows, colour tables, buffers, worker threads and
// the callback table through which the pipeline reaches back into its helper.
//
// One design, two instances: PipeLine<uint8_t> for 8-bit raw samples and
// PipeLine<uint16_t> for the wide raw formats. Everything that does not depend
// on the sample type lives in PipeLineBase, so the helper and the settings
// operations work on either instance through the base.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brivo/pylvex.h"
#include "kernels/balance.h"

namespace brivo {

class ConfigStore;

// ---------------------------------------------------------------------------
// Sensor data formats (ePixelFormat codes 0..11).

using ePixelFormat = uint8_t;
inline constexpr ePixelFormat kFormatRaw8 = 0;
inline constexpr ePixelFormat kFormatRaw10 = 1;
inline constexpr ePixelFormat kFormatRaw12 = 2;
inline constexpr ePixelFormat kFormatRaw14 = 3;
inline constexpr ePixelFormat kFormatRaw16 = 4;
inline constexpr ePixelFormat kFormatPacked12 = 5;  // packed colour frames
inline constexpr ePixelFormat kFormatPacked16 = 6;
inline constexpr ePixelFormat kFormatPacked24 = 7;
inline constexpr ePixelFormat kFormatPacked24B = 8;
inline constexpr ePixelFormat kFormatGmcy8 = 9;  // complementary colour filter
inline constexpr ePixelFormat kFormatGmcy12 = 10;
inline constexpr ePixelFormat kFormatPacked12B = 11;
inline constexpr int kPixelFormatCount = 12;

inline constexpr uint8_t kPixelFormatBitDepth[kPixelFormatCount] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12};
inline constexpr uint8_t kPixelFormatBytes[kPixelFormatCount] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 1, 2, 2};

// Bit depth of a format code; 8 for a code outside the table.
constexpr int PixelFormatBitDepth(uint32_t format) {
  return format < kPixelFormatCount ? kPixelFormatBitDepth[format] : 8;
}

// Model flag bits of the wide raw formats.
inline constexpr uint64_t kWideRawModelFlags =
    PYLVEX_FLAG_RAW10 | PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_RAW14 | PYLVEX_FLAG_RAW16 | PYLVEX_FLAG_GMCY12;
constexpr bool ModelHasWideRaw(uint64_t flags) { return (flags & kWideRawModelFlags) != 0; }

// The 16-bit instance serves exactly a wide current format on a model with a
// wide raw format; everything else runs on the 8-bit instance.
bool UsesWidePipeline(uint64_t modelFlags, uint32_t format);

// The widest raw bit depth of the supported formats: 16, 14, 12 (codes 2 or
// 10), 10 or 8.
int WidestRawBitDepth(const bool supported[kPixelFormatCount]);

// Black-balance ceiling of a format: 255, or 2^bits - 1 for a wide format.
uint16_t BlackBalanceMax(uint32_t format);

// ---------------------------------------------------------------------------
// Output formats (option 12): samples per pixel and bits per sample.

inline constexpr int kOutputFormatCount = 6;
inline constexpr int kOutputSamples[kOutputFormatCount] = {3, 3, 4, 1, 1, 4};
inline constexpr int kOutputSampleBits[kOutputFormatCount] = {8, 16, 8, 8, 16, 16};

// Bytes of an output row padded to 4 bytes.
constexpr size_t OutputStride(int width, int samples, int bits) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(samples) * static_cast<size_t>(bits) + 31) &
          ~static_cast<size_t>(31)) /
         8;
}

// ---------------------------------------------------------------------------
// The settings record.

struct PLRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Window coordinates in the settings are fractions of the processing image.
inline constexpr int32_t kFractionOne = 10000000;
inline constexpr PLRect kDefaultWindowFraction = {4000000, 4000000, 6000000, 6000000};

// Process flags (settings byte 0).
inline constexpr uint8_t kProcessSteps = 0x3F;
inline constexpr uint8_t kProcessLinear = 0x04;  // the application's linear tone table
inline constexpr uint8_t kProcessWorkersExist = 0x40;
inline constexpr uint8_t kProcessUseWorkers = 0x80;

// Feature flag word (settings offset 112).
inline constexpr uint32_t kFeatureNegative = 0x1;
inline constexpr uint32_t kFeatureRotate90 = 0x8;
inline constexpr uint32_t kFeatureRotate180 = 0x10;
inline constexpr uint32_t kFeatureRotate270 = 0x20;
inline constexpr uint32_t kFeatureRotateMask = 0x38;
inline constexpr uint32_t kFeatureCG1 = 0x40;
inline constexpr uint32_t kFeatureCurveBuiltin = 0x80;
inline constexpr uint32_t kFeatureCurveComputed = 0x100;
inline constexpr uint32_t kFeatureCG2 = 0x200;
inline constexpr uint32_t kFeatureLowNoise = 0x4000;
inline constexpr uint32_t kFeatureUsmMask = 0x1FF00000;
inline constexpr int kFeatureUsmShift = 20;
inline constexpr uint32_t kUsmMaxStrength = 500;

// 144 bytes, little-endian, at the start of every pipeline and byte for byte
// inside every preset record, so the offsets are part of the preset format.
#pragma pack(push, 4)
struct PipeLineSettings {
  uint8_t processFlags;      // 0
  uint8_t aeTarget;          // 1
  uint16_t aeGain;           // 2   percent
  int32_t autoExposure;      // 4   0/1
  uint32_t exposureTime;     // 8   microseconds
  int32_t hue;               // 12
  int32_t saturation;        // 16
  int32_t brightness;        // 20
  int32_t contrast;          // 24
  int32_t gamma;             // 28
  int32_t chrome;            // 32  monochrome output
  int32_t flip;              // 36  bit 0 horizontal, bit 1 vertical
  uint32_t wbFirst;          // 40  temperature, or red | green << 16
  uint32_t wbSecond;         // 44  tint, or blue
  uint8_t levelLow[4];       // 48
  uint8_t levelHigh[4];      // 52
  PLRect aeRect;             // 56  fractions
  PLRect awbRect;            // 72
  int32_t vignetEnable;      // 88
  double vignetAmount;       // 92
  double vignetMidPoint;     // 100
  int32_t lightFrequency;    // 108 0 60 Hz, 1 50 Hz, 2 DC
  uint32_t featureFlags;     // 112
  PLRect abbRect;            // 116
  uint16_t blackBalance[3];  // 132
  uint8_t aePolicy;          // 138
  uint8_t reserved;          // 139
  int32_t aeThreshold;       // 140
};
#pragma pack(pop)
static_assert(sizeof(PipeLineSettings) == 144);
static_assert(offsetof(PipeLineSettings, vignetAmount) == 92);
static_assert(offsetof(PipeLineSettings, abbRect) == 116);
static_assert(offsetof(PipeLineSettings, aeThreshold) == 140);

inline constexpr size_t kSettingsBytes = 144;
// The record in its stored little-endian form, whatever the host's byte order.
void EncodeSettings(const PipeLineSettings& settings, uint8_t out[kSettingsBytes]);
void DecodeSettings(const uint8_t in[kSettingsBytes], PipeLineSettings* settings);

// ---------------------------------------------------------------------------
// Pieces of the pipeline object.

// A counting signal between the frame thread and the workers.
class PLSemaphore {
 public:
  void PostWorker();                // count := 1
  void PostCompletion(int32_t n);   // count += n
  void WaitWorker();                // until count > 0, then count := 0
  void WaitCompletions(int32_t n);  // until count >= n, then count := 0

 private:
  std::mutex mutex_;  // guards count_
  std::condition_variable cond_;
  int32_t count_ = 0;
};

// Zero-filled memory aligned to 1024 bytes, owned by the pipeline.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  ~AlignedBuffer() { Reset(); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  // false (and empty) when the memory cannot be had.
  bool Allocate(size_t bytes);
  void Reset();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The pipeline's way back into its helper: ten entries and their context, each
// taking its data first and the context last.
struct PipeLineCallbacks {
  void (*expoProcBoth)(uint16_t gain, void* ctx) = nullptr;
  void (*awbOnceDone)(int32_t temperature, int32_t tint, void* ctx) = nullptr;
  void (*awbInitDone)(const int32_t gains[3], void* ctx) = nullptr;
  void (*abbOnceDone)(const uint16_t offsets[3], void* ctx) = nullptr;
  void (*ffcDone)(void* ctx) = nullptr;
  void (*dfcDone)(void* ctx) = nullptr;
  void (*ispSetMatrix)(const double matrix[9], void* ctx) = nullptr;
  void (*ispSetWB)(const int32_t gains[3], void* ctx) = nullptr;
  void (*ispSetBB)(const uint16_t offsets[3], void* ctx) = nullptr;
  void (*ispSetGamma)(const void* table, void* ctx) = nullptr;
  void* ctx = nullptr;
};

// What the helper hands to a new pipeline.
struct PipeLineConfig {
  uint64_t modelFlags = 0;
  ConfigStore* store = nullptr;  // may be null or off
  bool tempTintMode = true;      // white balance by temperature and tint
  int32_t aeDefault = 1;         // the open parameters' auto-exposure default
  bool ispHasRect = false;
  bool ispSkipGamma = false;
  bool usb3 = false;
  uint8_t format = 0;
  bool supported[kPixelFormatCount] = {};
  uint32_t resolutionIndex = 0;
  int32_t outWidth = 0, outHeight = 0;
  int32_t procWidth = 0, procHeight = 0;
  int32_t fullWidth = 0, fullHeight = 0;
  uint8_t outputFormat = 0;
  bool bgr = false;
  bool toneCurve = false;
  double curveParams[3] = {0.5, 1.0, 1.0};
  bool workersAllowed = true;
  bool upsideDown = false;
  bool perResolutionExposure = false;
  int bayer = 0;
  uint8_t cgDefault = 1;
  bool lowNoiseDefault = false;
  uint16_t gainMin = 100, gainMax = 100, gainDef = 100;
  uint32_t timeMin = 1, timeMax = 1, timeDef = 1;
  PipeLineCallbacks callbacks;
};

// ---------------------------------------------------------------------------
// The pipeline object.
//
// Locking: `settings`, the exposure state, the pixel windows and the colour
// state (matrix, gains) are read and written under settingsMutex once the
// pipeline is published to its helper; a frame takes one SnapshotSettings()
// per frame so that it always sees whole values. The histogram arrays live
// under histogramMutex, the flat-field and dark-field state under their own
// mutexes. Tables are rebuilt by configuration calls only.
class PipeLineBase {
 public:
  virtual ~PipeLineBase();
  PipeLineBase(const PipeLineBase&) = delete;
  PipeLineBase& operator=(const PipeLineBase&) = delete;

  PipeLineSettings settings{};

  // Identity.
  int sampleBits = 8;  // 8, or the widest raw depth in the 16-bit instance
  int rawBits = 8;     // widest raw depth of the model
  uint8_t format = 0;
  bool supported[kPixelFormatCount] = {};
  bool usb3 = false;
  bool hasIsp = false;
  bool ispHasRect = false;
  bool ispSkipGamma = false;
  bool colour = true;
  bool toneCurve = false;
  bool workersAllowed = true;
  bool upsideDown = false;
  bool hasCG = false;
  bool hasHwLevelRange = false;
  bool hasLowNoise = false;
  bool lowNoiseDefault = false;
  uint8_t cgDefault = 1;
  bool perResolutionExposure = false;
  int bayer = 0;
  uint32_t resolutionIndex = 0;
  uint64_t modelFlags = 0;
  ConfigStore* store = nullptr;
  bool tempTintMode = true;
  int32_t aeDefault = 1;

  // Geometry.
  int32_t outWidth = 0, outHeight = 0;
  int32_t procWidth = 0, procHeight = 0;
  int32_t fullWidth = 0, fullHeight = 0;
  uint8_t outputFormat = 0;
  int spp = 3;
  int outSampleBits = 8;
  bool bgr = false;
  uint8_t siteTable[16] = {};

  // Exposure state (settingsMutex).
  uint16_t gainMin = 0, gainMax = 0, gainDef = 0;
  uint16_t aeGainMin = 0, aeGainMax = 0;
  uint32_t timeMin = 0, timeMax = 0, timeDef = 0;
  uint32_t aeTimeMin = 0, aeTimeMax = 0;
  uint32_t expoTime = 0;
  uint16_t expoGain = 0;
  uint32_t lastAppliedTime = 0;
  uint16_t lastAppliedGain = 0;
  uint32_t aeFrameCounter = 0;
  int32_t aeStatus = 0;
  int32_t aeRefBri[4] = {};
  int32_t aeRefExpTime[4] = {};
  int32_t aeRefGain[4] = {};
  int32_t aeLastBri = 0;

  // Statistic windows in processing pixels (settingsMutex).
  PLRect aeRect = {}, awbRect = {}, abbRect = {};

  // Colour (settingsMutex).
  double colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool matrixChanged = false;
  int32_t gain[3] = {256, 256, 256};
  int32_t initGain[3] = {256, 256, 256};
  bool rawWhiteBalance = false;
  double hsbMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t combinedMatrix[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};  // 1/16384 units
  int32_t yuvLuma[256] = {};
  double curveParams[3] = {0.5, 1.0, 1.0};

  // Application hooks.
  const uint8_t* linear8 = nullptr;
  const uint16_t* linear16 = nullptr;
  const uint8_t* appCurve8 = nullptr;
  const uint16_t* appCurve16 = nullptr;
  PylvexDemosaicCallback demosaic = nullptr;
  void* demosaicCtx = nullptr;
  PylvexHistogramCallback histogram = nullptr;
  void* histogramCtx = nullptr;
  int32_t histogramMode = 0;
  PylvexHistogramCallback2 histogram2 = nullptr;
  void* histogram2Ctx = nullptr;

  // Demosaic methods (0..3), kept across rebuilds.
  uint8_t videoMethod = 0;
  uint8_t stillMethod = 0;
  std::atomic<bool> drawAeRect{false};

  // Software sharpening besides the strength in the feature flags.
  uint8_t usmRadius = 2;
  uint8_t usmThreshold = 0;

  // Buffers.
  AlignedBuffer scratch;
  float histY[256] = {}, histR[256] = {}, histG[256] = {}, histB[256] = {};  // histogramMutex

  // One-shot requests of the frame chain. Application threads set them; the
  // chain clears each before it serves it, so one frame serves a request.
  std::atomic<bool> bbInitRequest{false};
  std::atomic<bool> wbInitRequest{false};
  std::atomic<uint32_t> histogramRequest{0};  // bit 0: one histogram; any other bit: every frame

  // Worker threads.
  struct WorkerArg {
    PipeLineBase* pipeline;
    uint32_t index;
  };
  struct Band {
    uint8_t* first;  // first row of the band in the work target
    int32_t rows;
  };
  std::atomic<int32_t> running{0};
  uint32_t workerCount = 0;
  std::thread workers[3];
  WorkerArg workerArgs[3] = {};
  std::unique_ptr<PLSemaphore> workerSem[3];
  std::unique_ptr<PLSemaphore> doneSem;
  Band bands[3] = {};

  // The four mutexes.
  mutable std::mutex settingsMutex;   // settings, exposure state, windows, colour
  mutable std::mutex histogramMutex;  // the histogram arrays
  mutable std::mutex ffcMutex;        // flat-field state
  mutable std::mutex dfcMutex;        // dark-field state
  // Held by the frame thread for a whole frame (recursive: a frame's own
  // callbacks may rebuild a table). Table rebuilds and the worker stop take it,
  // so a frame sees a whole old or a whole new table and its workers never go
  // while it has posted work. Taken before any of the four above.
  mutable std::recursive_mutex frameMutex;

  PipeLineCallbacks cb;

  // A copy of the settings taken under the settings mutex.
  PipeLineSettings SnapshotSettings() const;
  // Clears the running flag, wakes and joins the workers, frees their
  // semaphores. Safe without workers and when called again.
  void StopWorkers();

  // Sample-type parts.
  virtual size_t SampleBytes() const = 0;
  virtual size_t TableSize() const = 0;  // 256 or 65536
  // PL_UpdateColor steps 3 to 7 and the builders it and the helper call.
  virtual void CalcLevelRangeLut() = 0;
  virtual void CalcWhiteBalanceLut() = 0;
  virtual void CalcHsbMatrix() = 0;
  virtual void UpdateToneCurveLut() = 0;
  virtual void CalcVignetTable() = 0;
  // One worker's band of the colour stage.
  virtual void ProcessBand(uint32_t worker) = 0;

 protected:
  PipeLineBase() = default;
};

// State of the frame chain of one instance (corrections, derived tables,
// work buffers); defined with the chain.
template <typename T>
struct ChainState;
template <typename T>
using ChainStatePtr = std::unique_ptr<ChainState<T>, void (*)(ChainState<T>*)>;
template <typename T>
ChainStatePtr<T> MakeChainState();

template <typename T>
class PipeLine final : public PipeLineBase {
 public:
  static constexpr size_t kTableSize = sizeof(T) == 1 ? 256 : 65536;
  PipeLine();  // allocates the tables; throws std::bad_alloc
  // The workers call into this object: they stop before its tables go.
  ~PipeLine() override { StopWorkers(); }

  std::vector<T> wbLut[3];     // red, green, blue; identity at creation
  WhiteBalanceForm wbForm[3];  // the gains the tables follow, for the SIMD bodies
  static constexpr double kLumaWeights[3] = {0.299, 0.587, 0.114};
  std::vector<double> luma[3];      // i * kLumaWeights[c]
  std::vector<T> toneLut;           // identity at creation
  std::vector<T> levelLut[4];       // grey, then the colours in output order
  std::vector<uint8_t> curve8;      // computed tone curve, 256 entries
  std::vector<uint16_t> curveWide;  // computed curve at the raw depth, when above 8
  ChainStatePtr<T> chain = MakeChainState<T>();

  size_t SampleBytes() const override { return sizeof(T); }
  size_t TableSize() const override { return kTableSize; }
  void CalcLevelRangeLut() override;
  void CalcWhiteBalanceLut() override;
  void CalcHsbMatrix() override;
  void UpdateToneCurveLut() override;
  void CalcVignetTable() override;
  void ProcessBand(uint32_t worker) override;
};

using PipeLine8 = PipeLine<uint8_t>;
using PipeLine16 = PipeLine<uint16_t>;

// ---------------------------------------------------------------------------
// Operations (both instances, through the base).

// Builds a pipeline for the configuration: the object with its tables, the
// scratch buffer and the computed curves; the settings are the defaults with
// process flags 0x3F. Returns null when the output size is below 1 or memory
// cannot be had (nothing half-built is left). The caller then applies
// PL_PutSettings or PL_LoadSettings.
template <typename T>
std::shared_ptr<PipeLine<T>> PL_Init(const PipeLineConfig& config);

void PL_DefaultSettings(const PipeLineBase* pl, PipeLineSettings* out);
// 0 when either argument is null.
int PL_GetSettings(const PipeLineBase* pl, PipeLineSettings* out);
int PL_PutSettings(PipeLineBase* pl, const PipeLineSettings* record);
// Reads the settings from the pipeline's store (defaults when it has none).
void PL_LoadSettings(PipeLineBase* pl);
// Writes the settings to the pipeline's store.
void PL_SaveSettings(PipeLineBase* pl);
void PL_SetByteOrder(PipeLineBase* pl, bool bgr);
// Starts the worker threads when the pipeline qualifies (colour, more than 3
// processors, no ISP, workers allowed) and has none yet.
void PL_Start(PipeLineBase* pl);
// Stops and joins the workers. The memory goes with the last reference.
void PL_Fini(PipeLineBase* pl);
// The worker thread body.
int threadBottom(PipeLineBase::WorkerArg* arg);

}  // namespace brivo
