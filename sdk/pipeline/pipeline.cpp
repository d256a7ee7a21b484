/*
 * Builds the image pipeline object and manages its settings, helper threads and the byte form of
 * its settings record. PL_Init fills a PipeLine of 8-bit or 16-bit samples from a configuration,
 * sets the default record and allocates working memory where the chain needs it. PL_GetSettings
 * and PL_PutSettings then exchange whole records under settingsMutex, with the windows kept
 * separately in pixels. PL_Start may add worker threads that wait on semaphores and each process
 * one band of a frame. StopWorkers has to end them before the object goes away, and it takes
 * frameMutex so that this happens between frames.
 */
#include "pipeline/pipeline.h"
#include "base/frame_block.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "base/log.h"
#include "base/process.h"
#include "kernels/demosaic.h"
#include "pipeline/chain.h"
#include "pipeline/tables.h"

namespace brivo {

// ---------------------------------------------------------------------------
// Formats.

bool UsesWidePipeline(uint64_t modelFlags, uint32_t format) {
  // The range check comes before the cast, because a number such as 256 would otherwise turn into
  // format 0. Both the model and the format have to be wide.
  return ModelHasWideRaw(modelFlags) && format < 256 && IsWideFormat(static_cast<uint8_t>(format));
}

// Tests from the widest depth down, so the first match is the answer. With none of these formats
// supported the result is 8.
int WidestRawBitDepth(const bool supported[kPixelFormatCount]) {
  if (supported[kFormatRaw16]) return 16;
  if (supported[kFormatRaw14]) return 14;
  if (supported[kFormatRaw12] || supported[kFormatGmcy12]) return 12;
  if (supported[kFormatRaw10]) return 10;
  return 8;
}

// Wide formats give the largest value of their depth: 12 bits shift 65535 right by 4, which is
// 4095. Everything else, including numbers from 256 up, gives 255.
uint16_t BlackBalanceMax(uint32_t format) {
  if (format < 256 && IsWideFormat(static_cast<uint8_t>(format)))
    return static_cast<uint16_t>(65535u >> (16 - PixelFormatBitDepth(format)));
  return 255;
}

// ---------------------------------------------------------------------------
// The stored form of the settings record.

namespace {

// Writes values byte by byte, lowest first, so the result depends neither on the host's byte order
// nor on padding in the record. It does not check the end of the buffer; the caller provides the
// full size.
class LeWriter {
 public:
  explicit LeWriter(uint8_t* out) : p_(out) {}
  void U8(uint8_t v) { *p_++ = v; }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits;
    // Copies the bit pattern, so the double comes back exactly, special values included.
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Rect(const PLRect& r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
  }

 private:
  uint8_t* p_;
};

class LeReader {
 public:
  explicit LeReader(const uint8_t* in) : p_(in) {}
  uint8_t U8() { return *p_++; }
  uint16_t U16() {
    // The low part is read in a statement of its own because C++ does not fix the order in which
    // the two sides of | are evaluated. In one expression the bytes could be swapped. U32 and F64
    // do the same.
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    uint64_t lo = U32();
    uint64_t bits = lo | (static_cast<uint64_t>(U32()) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  PLRect Rect() {
    PLRect r;
    r.left = I32();
    r.top = I32();
    r.right = I32();
    r.bottom = I32();
    return r;
  }

 private:
  const uint8_t* p_;
};

}  // namespace

// The order of these calls is the stored format. DecodeSettings has to read the same fields with
// the same widths in the same order, so a change in one needs the same change in the other.
void EncodeSettings(const PipeLineSettings& s, uint8_t out[kSettingsBytes]) {
  LeWriter w(out);
  w.U8(s.processFlags);
  w.U8(s.aeTarget);
  w.U16(s.aeGain);
  w.I32(s.autoExposure);
  w.U32(s.exposureTime);
  w.I32(s.hue);
  w.I32(s.saturation);
  w.I32(s.brightness);
  w.I32(s.contrast);
  w.I32(s.gamma);
  w.I32(s.chrome);
  w.I32(s.flip);
  w.U32(s.wbFirst);
  w.U32(s.wbSecond);
  for (uint8_t v : s.levelLow) w.U8(v);
  for (uint8_t v : s.levelHigh) w.U8(v);
  w.Rect(s.aeRect);
  w.Rect(s.awbRect);
  w.I32(s.vignetEnable);
  w.F64(s.vignetAmount);
  w.F64(s.vignetMidPoint);
  w.I32(s.lightFrequency);
  w.U32(s.featureFlags);
  w.Rect(s.abbRect);
  for (uint16_t v : s.blackBalance) w.U16(v);
  w.U8(s.aePolicy);
  w.U8(s.reserved);
  w.I32(s.aeThreshold);
}

// Copies the values as they are, without limits. PL_PutSettings is where a record is brought into
// range.
void DecodeSettings(const uint8_t in[kSettingsBytes], PipeLineSettings* s) {
  LeReader r(in);
  s->processFlags = r.U8();
  s->aeTarget = r.U8();
  s->aeGain = r.U16();
  s->autoExposure = r.I32();
  s->exposureTime = r.U32();
  s->hue = r.I32();
  s->saturation = r.I32();
  s->brightness = r.I32();
  s->contrast = r.I32();
  s->gamma = r.I32();
  s->chrome = r.I32();
  s->flip = r.I32();
  s->wbFirst = r.U32();
  s->wbSecond = r.U32();
  for (uint8_t& v : s->levelLow) v = r.U8();
  for (uint8_t& v : s->levelHigh) v = r.U8();
  s->aeRect = r.Rect();
  s->awbRect = r.Rect();
  s->vignetEnable = r.I32();
  s->vignetAmount = r.F64();
  s->vignetMidPoint = r.F64();
  s->lightFrequency = r.I32();
  s->featureFlags = r.U32();
  s->abbRect = r.Rect();
  for (uint16_t& v : s->blackBalance) v = r.U16();
  s->aePolicy = r.U8();
  s->reserved = r.U8();
  s->aeThreshold = r.I32();
}

// ---------------------------------------------------------------------------
// Semaphores and buffers.

void PLSemaphore::PostWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets the count to 1 and does not add, so several posts before the worker wakes still give it
    // one run.
    count_ = 1;
  }
  cond_.notify_all();
}

void PLSemaphore::PostCompletion(int32_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adds up, since several workers report to the same semaphore and the waiter needs the total.
    count_ += n;
  }
  cond_.notify_all();
}

void PLSemaphore::WaitWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [this] { return count_ > 0; });
  count_ = 0;
}

void PLSemaphore::WaitCompletions(int32_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes once at least n completions have arrived, then clears the count, so surplus posts do not
  // carry over to the next frame.
  cond_.wait(lock, [this, n] { return count_ >= n; });
  count_ = 0;
}

// Frees the old block first, so the old contents are lost even if the new allocation fails. Zero
// bytes succeeds with an empty buffer.
bool AlignedBuffer::Allocate(size_t bytes) {
  Reset();
  if (bytes == 0) return true;
  // Rounds up to whole kilobytes: 1 becomes 1024 and 1025 becomes 2048. Near the top of size_t the
  // addition wraps round to a small number, which the next line detects. size_ keeps the requested
  // length, not the rounded one.
  const size_t rounded = (bytes + 1023) & ~static_cast<size_t>(1023);
  if (rounded < bytes) return false;
  void* p = AllocFrameBlock(rounded);
  if (!p) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  return true;
}

void AlignedBuffer::Reset() {
  FreeFrameBlock(data_);
  data_ = nullptr;
  size_ = 0;
}

// ---------------------------------------------------------------------------
// The object.

PipeLineBase::~PipeLineBase() {
  // Workers hold a pointer to this object; they must be gone first.
  StopWorkers();
}

PipeLineSettings PipeLineBase::SnapshotSettings() const {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings;
}

template <typename T>
PipeLine<T>::PipeLine() {
  // The tables start as identity, where each sample maps to itself, so a pipeline whose tables
  // have not been calculated yet leaves the samples unchanged.
  for (auto& t : wbLut) {
    t.resize(kTableSize);
    for (size_t i = 0; i < kTableSize; ++i) t[i] = static_cast<T>(i);
  }
  for (int c = 0; c < 3; ++c) {
    luma[c].resize(kTableSize);
    for (size_t i = 0; i < kTableSize; ++i) luma[c][i] = static_cast<double>(i) * kLumaWeights[c];
  }
  toneLut.resize(kTableSize);
  for (size_t i = 0; i < kTableSize; ++i) toneLut[i] = static_cast<T>(i);
  // Copies the finished tone table, so it has to come after the loop that fills it.
  for (auto& t : levelLut) t = toneLut;
  // Level 16 maps to 0, and trunc rounds towards zero: level 0 gives -18 and level 255 gives 278.
  // The entries therefore go beyond a byte at both ends.
  for (int i = 0; i < 256; ++i) yuvLuma[i] = static_cast<int32_t>(std::trunc(1.164 * (i - 16)));
}

namespace {

void InitCommon(PipeLineBase& pl, const PipeLineConfig& c, bool wide) {
  const uint64_t f = c.modelFlags;
  pl.modelFlags = f;
  pl.store = c.store;
  pl.tempTintMode = c.tempTintMode;
  pl.aeDefault = c.aeDefault;
  std::copy(c.supported, c.supported + kPixelFormatCount, pl.supported);
  pl.rawBits = WidestRawBitDepth(c.supported);
  pl.sampleBits = wide ? pl.rawBits : 8;
  pl.format = c.format;
  pl.usb3 = c.usb3;
  pl.hasIsp = (f & PYLVEX_FLAG_ISP) != 0;
  pl.ispHasRect = pl.hasIsp && c.ispHasRect;
  pl.ispSkipGamma = pl.hasIsp && c.ispSkipGamma;
  pl.colour = (f & PYLVEX_FLAG_MONO) == 0;
  pl.hasCG = (f & PYLVEX_FLAG_CG) != 0;
  pl.hasHwLevelRange = (f & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) != 0;
  pl.hasLowNoise = (f & PYLVEX_FLAG_LOW_NOISE) != 0;
  pl.lowNoiseDefault = c.lowNoiseDefault;
  pl.cgDefault = c.cgDefault;
  // An output format outside the table falls back to 0 here, before it is used as an index in the
  // next two lines.
  pl.outputFormat = c.outputFormat < kOutputFormatCount ? c.outputFormat : 0;
  pl.spp = kOutputSamples[pl.outputFormat];
  pl.outSampleBits = kOutputSampleBits[pl.outputFormat];
  pl.toneCurve = c.toneCurve;
  std::copy(c.curveParams, c.curveParams + 3, pl.curveParams);
  pl.workersAllowed = c.workersAllowed;
  PL_SetByteOrder(&pl, c.bgr);
  pl.upsideDown = c.upsideDown;
  pl.perResolutionExposure = c.perResolutionExposure;
  pl.bayer = c.bayer;
  pl.resolutionIndex = c.resolutionIndex;
  pl.outWidth = c.outWidth;
  pl.outHeight = c.outHeight;
  pl.procWidth = c.procWidth;
  pl.procHeight = c.procHeight;
  pl.fullWidth = c.fullWidth;
  pl.fullHeight = c.fullHeight;
  pl.cb = c.callbacks;

  pl.gainMin = c.gainMin;
  pl.gainMax = c.gainMax;
  pl.gainDef = c.gainDef;
  pl.aeGainMin = c.gainMin;
  pl.aeGainMax = c.gainMax;
  pl.expoGain = c.gainDef;
  pl.timeMin = c.timeMin;
  pl.timeMax = c.timeMax;
  pl.timeDef = c.timeDef;
  pl.aeTimeMin = c.timeMin;
  pl.aeTimeMax = c.timeMax;
  pl.expoTime = c.timeDef;

  // The centre fifth of the processing image.
  PLRect centre;
  // With a width of 1000 the window runs from 400 to 600. The right side is the left plus a fifth,
  // so the width does not depend on how the left side was rounded: 1003 gives 401 to 601.
  centre.left = (2 * pl.procWidth) / 5;
  centre.right = centre.left + pl.procWidth / 5;
  centre.top = (2 * pl.procHeight) / 5;
  centre.bottom = centre.top + pl.procHeight / 5;
  pl.aeRect = pl.awbRect = pl.abbRect = centre;

  // Reads the colour, gain, time and feature fields of the pipeline, so it has to come after they
  // are set. It also clears processFlags, which is why those are set afterwards.
  PL_DefaultSettings(&pl, &pl.settings);
  pl.settings.processFlags = kProcessSteps;
}

}  // namespace

template <typename T>
std::shared_ptr<PipeLine<T>> PL_Init(const PipeLineConfig& config) {
  // The output size has to be positive. The processing size may be zero or less, and is raised to
  // 0 where the buffer is measured.
  if (config.outWidth < 1 || config.outHeight < 1) return nullptr;
  constexpr bool kWide = sizeof(T) == 2;
  try {
    auto pl = std::make_shared<PipeLine<T>>();
    InitCommon(*pl, config, kWide);
    BRIVO_TRACE("%s: ColorBGR = %s", "PL_Init", pl->bgr ? "true" : "false");

    const bool sizesDiffer = pl->outWidth != pl->procWidth || pl->outHeight != pl->procHeight;
    // The buffer is needed when the processing and output sizes differ, and in the 16-bit instance
    // also at equal sizes unless the output format is 1 or 5. A mono camera with output format 4
    // does without it in every case.
    const bool needsScratch = (sizesDiffer || (kWide && pl->outputFormat != 1 && pl->outputFormat != 5)) &&
                              (pl->colour || pl->outputFormat != 4);
    if (needsScratch) {
      // The chain works in the instance's samples, 16 bits wide in the
      // 16-bit instance whatever the output format's sample width.
      const int workBits = kWide ? 16 : pl->outSampleBits;
      const size_t outBytes = static_cast<size_t>(pl->outHeight) * OutputStride(pl->outWidth, pl->spp, workBits);
      const size_t procBytes = static_cast<size_t>(std::max(pl->procHeight, 0)) *
                               OutputStride(std::max(pl->procWidth, 0), pl->spp, workBits);
      // One buffer serves both sizes, so it takes the larger of the two.
      const size_t bytes = std::max(outBytes, procBytes);
      // Throwing here sends an oversized request through the same handler as a failed allocation:
      // it is logged and the caller gets nullptr.
      if (kWide && bytes / 2 > 0x3F800000u) throw std::bad_alloc();
      if (!pl->scratch.Allocate(bytes)) throw std::bad_alloc();
    }
    if (pl->toneCurve) PL_BuildComputedCurves(*pl);
    return pl;
  } catch (const std::bad_alloc&) {
    BRIVO_ERROR("%s: out of memory, %d x %d", "PL_Init", config.outWidth, config.outHeight);
    return nullptr;
  }
}

// The template is defined in this source file, so the two sample types have to be instantiated
// here for other files to link against them.
template std::shared_ptr<PipeLine<uint8_t>> PL_Init<uint8_t>(const PipeLineConfig&);
template std::shared_ptr<PipeLine<uint16_t>> PL_Init<uint16_t>(const PipeLineConfig&);

// ---------------------------------------------------------------------------
// Settings.

void PL_DefaultSettings(const PipeLineBase* pl, PipeLineSettings* out) {
  if (!pl || !out) return;
  PipeLineSettings s;
  // Every field not named below starts at zero, such as hue, contrast, flip and the black balance.
  std::memset(&s, 0, sizeof s);
  s.aeTarget = 120;
  s.aeGain = pl->gainDef;
  s.autoExposure = pl->aeDefault;
  s.exposureTime = pl->timeDef;
  s.saturation = 128;
  s.gamma = 100;
  s.chrome = pl->colour ? 0 : 1;
  if (pl->tempTintMode) {
    s.wbFirst = 6503;
    s.wbSecond = 1000;
  } else {
    // In gain mode the two words carry the gains: red in the low half of the first, green in its
    // high half, blue in the second. These values are 128 for all three, the neutral gain.
    s.wbFirst = 0x00800080;
    s.wbSecond = 128;
  }
  std::fill(std::begin(s.levelHigh), std::end(s.levelHigh), uint8_t{255});
  s.aeRect = kDefaultWindowFraction;
  s.awbRect = kDefaultWindowFraction;
  s.abbRect = kDefaultWindowFraction;
  s.vignetMidPoint = 0.125;
  s.lightFrequency = 2;
  uint32_t features = kFeatureCurveComputed;
  if (pl->hasCG) {
    if (pl->cgDefault & 1) features |= kFeatureCG1;
    if (pl->cgDefault & 2) features |= kFeatureCG2;
  }
  if (pl->hasLowNoise && pl->lowNoiseDefault) features |= kFeatureLowNoise;
  s.featureFlags = features;
  s.aePolicy = 1;
  s.aeThreshold = 5;
  *out = s;
}

// Works on a copy, so the stored record is not changed by the conversion of the windows. Returns 1
// on success and 0 for a null argument.
int PL_GetSettings(const PipeLineBase* pl, PipeLineSettings* out) {
  if (!pl || !out) return 0;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  PipeLineSettings s = pl->settings;
  RectToFraction(&s.aeRect, pl, pl->aeRect);
  RectToFraction(&s.awbRect, pl, pl->awbRect);
  RectToFraction(&s.abbRect, pl, pl->abbRect);
  if (!pl->tempTintMode) {
    // Packs the live gains as PL_DefaultSettings does: 1, 138 and 255 give 0x008A0001 and 255.
    s.wbFirst = (static_cast<uint32_t>(pl->gain[0]) & 0xFFFF) | (static_cast<uint32_t>(pl->gain[1]) << 16);
    s.wbSecond = static_cast<uint32_t>(pl->gain[2]);
  }
  *out = s;
  return 1;
}

namespace {

template <typename V>
V Clamp(V v, V lo, V hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

uint32_t ClampWord(uint32_t v, uint32_t lo, uint32_t hi) {
  // A word above INT32_MAX came from a negative value: the low end.
  if (static_cast<int32_t>(v) < 0) return lo;
  return Clamp(v, lo, hi);
}

double ClampFinite(double v, double lo, double hi) {
  // Infinity goes to the nearer limit. NaN becomes 0, which lies inside both ranges used below;
  // Clamp would let it through, since comparisons with NaN are false.
  if (!std::isfinite(v)) return std::isinf(v) ? (v > 0 ? hi : lo) : 0.0;
  return Clamp(v, lo, hi);
}

}  // namespace

// Brings a copy of the record into range, so the caller's record stays as it was, and installs it
// under the lock. PL_GetSettings afterwards may therefore return other values than were put in.
int PL_PutSettings(PipeLineBase* pl, const PipeLineSettings* record) {
  if (!pl || !record) return 0;
  PipeLineSettings s = *record;
  if (s.aeTarget <= 15) s.aeTarget = 16;
  if (s.aeTarget > 220) s.aeTarget = 220;
  if (pl->colour) {
    s.hue = Clamp(s.hue, -180, 180);
    s.saturation = Clamp(s.saturation, 0, 255);
    s.brightness = Clamp(s.brightness, -64, 64);
    // The limits apply only to temperature and tint. In gain mode the words are packed gains,
    // which a range of 2000 to 15000 would destroy.
    if (pl->tempTintMode) {
      s.wbFirst = ClampWord(s.wbFirst, 2000, 15000);
      s.wbSecond = ClampWord(s.wbSecond, 200, 2500);
    }
  } else {
    s.hue = 0;
    s.saturation = 128;
    s.brightness = 0;
    s.chrome = 1;
    s.wbFirst = 6503;
    s.wbSecond = 1000;
  }
  s.contrast = Clamp(s.contrast, -100, 100);
  s.gamma = Clamp(s.gamma, 20, 180);
  s.vignetAmount = ClampFinite(s.vignetAmount, -100.0, 100.0);
  s.vignetMidPoint = ClampFinite(s.vignetMidPoint, 0.0, 0.25);
  // A window without width or height is replaced as a whole by the default one.
  if (s.abbRect.left >= s.abbRect.right || s.abbRect.top >= s.abbRect.bottom) s.abbRect = kDefaultWindowFraction;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    // Whether workers exist (and are used) is this pipeline's own state, not
    // the record's: a record from another pipeline or a preset cannot claim it.
    constexpr uint8_t kWorkerBits = kProcessWorkersExist | kProcessUseWorkers;
    s.processFlags = static_cast<uint8_t>((s.processFlags & ~kWorkerBits) | (pl->settings.processFlags & kWorkerBits));
    pl->settings = s;
    pl->expoTime = s.exposureTime;
    pl->expoGain = s.aeGain;
    // Automatic exposure starts counting afresh, so nothing gathered under the previous settings
    // carries over.
    pl->aeFrameCounter = 0;
    pl->aeStatus = 0;
  }
  PL_UpdateColor(pl, true);
  return 1;
}

void PL_SetByteOrder(PipeLineBase* pl, bool bgr) {
  if (!pl) return;
  pl->bgr = bgr;
  // The table depends on the byte order, so it is rebuilt with each change; setting bgr alone
  // would leave the two in disagreement.
  BuildBayerSiteTable(bgr, pl->siteTable);
  BRIVO_TRACE("%s: ColorBGR = %s", "PL_SetByteOrder", bgr ? "true" : "false");
}

// ---------------------------------------------------------------------------
// Workers.

void PL_Start(PipeLineBase* pl) {
  if (!pl) return;
  BRIVO_TRACE("%s", "PL_Start");
  std::lock_guard<std::recursive_mutex> frame(pl->frameMutex);
  // A second start of the same pipeline keeps the workers it has.
  if (pl->workerCount > 0) return;
  // Workers are used only for colour cameras without an ISP, on machines with at least four
  // processors and when the configuration allows them. Otherwise the pipeline runs without any.
  if (!pl->colour || CpuCount <= 3 || pl->hasIsp || !pl->workersAllowed) return;
  // Four to seven processors get one worker, eight or more get three.
  const uint32_t count = CpuCount < 8 ? 1 : 3;
  BRIVO_TRACE("%s: thread = %u", "PL_Start", count);
  // Has to be set before the first thread exists, since a worker that finds 0 ends at once. The
  // semaphores are likewise created before the thread that uses them.
  pl->running.store(1);
  pl->doneSem = std::make_unique<PLSemaphore>();
  for (uint32_t i = 0; i < count; ++i) {
    // The thread keeps a pointer to this entry, so the argument lives in the pipeline and not in
    // the loop.
    pl->workerArgs[i] = {pl, i};
    pl->workerSem[i] = std::make_unique<PLSemaphore>();
    try {
      // Worker thread: owned by this pipeline; started here (stream start,
      // under the frame lock); sleeps on its start semaphore between frames
      // and runs one band of the colour stage per post; ended and joined by
      // StopWorkers (PL_Fini, or the destructor), which waits for a frame in
      // flight first.
      pl->workers[i] = std::thread(threadBottom, &pl->workerArgs[i]);
      ++pl->workerCount;
    } catch (const std::system_error&) {
      // If the system refuses a thread, the workers already started stay in use. Slots fill from 0
      // without gaps, so workerCount also tells which ones are running.
      pl->workerSem[i].reset();
      break;
    }
  }
  if (pl->workerCount > 0) {
    // The flags are set only when at least one worker exists, and under the settings lock because
    // they are part of the shared record.
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings.processFlags |= kProcessWorkersExist | kProcessUseWorkers;
  }
}

int threadBottom(PipeLineBase::WorkerArg* arg) {
  PipeLineBase* pl = arg->pipeline;
  const uint32_t index = arg->index;
  BRIVO_TRACE("%s: <--", "threadBottom");
  for (;;) {
    if (pl->running.load() == 0) {
      BRIVO_TRACE("%s: -->", "threadBottom");
      return 0;
    }
    pl->workerSem[index]->WaitWorker();
    // The flag is checked again after waking, because StopWorkers wakes the thread without giving
    // it a band. The completion is posted in both cases, so each wake-up is answered by one.
    if (pl->running.load() != 0) pl->ProcessBand(index);
    if (pl->doneSem) pl->doneSem->PostCompletion(1);
  }
}

// Waits for a frame in flight (frame lock), so that the workers never stop
// while a frame has posted work to them or waits for their completions.
void PipeLineBase::StopWorkers() {
  std::lock_guard<std::recursive_mutex> frame(frameMutex);
  // Cleared before the workers are woken; otherwise one could wake, still see 1, process a band
  // and go back to sleep, and the join would not return.
  running.store(0);
  if (doneSem) doneSem->PostCompletion(static_cast<int32_t>(workerCount));
  // Goes through all three slots, since a slot that never got a thread is not joinable and is
  // skipped. Each semaphore is released only after its thread has been joined, because the thread
  // waits on it until then.
  for (uint32_t i = 0; i < 3; ++i) {
    if (workers[i].joinable()) {
      workerSem[i]->PostWorker();
      workers[i].join();
    }
    workerSem[i].reset();
  }
  workerCount = 0;
  // Comes last, as each worker still posts a completion here on its way out.
  doneSem.reset();
}

void PL_Fini(PipeLineBase* pl) {
  if (!pl) return;
  BRIVO_TRACE("%s", "PL_Fini");
  pl->StopWorkers();
}

template <typename T>
void PipeLine<T>::CalcLevelRangeLut() {
  // This and the following members only pass the typed object on to free functions, so code that
  // holds a PipeLineBase reaches the version for the right sample width.
  PL_CalcLevelRangeLut(*this);
}
template <typename T>
void PipeLine<T>::CalcWhiteBalanceLut() {
  PL_CalcWhiteBalanceLut(*this);
}
template <typename T>
void PipeLine<T>::CalcHsbMatrix() {
  PL_CalcHsbMatrix(*this);
}
template <typename T>
void PipeLine<T>::UpdateToneCurveLut() {
  PL_UpdateToneCurveLut(*this);
}
template <typename T>
void PipeLine<T>::CalcVignetTable() {
  PL_CalcVignetTable(*this);
}
template <typename T>
void PipeLine<T>::ProcessBand(uint32_t worker) {
  ChainProcessBand(*this, worker);
}

template class PipeLine<uint8_t>;
template class PipeLine<uint16_t>;

}  // namespace brivo
