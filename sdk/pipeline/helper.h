// The pipeline helper of one camera: owns the pipeline (8-bit or 16-bit
// instance, never both), keeps the device-facing state that outlives a
// pipeline, turns settings into device calls through its virtual hooks,
// receives the pipeline's callbacks and sets the pipeline up when the camera
// starts or changes resolution or data format.
//
// The hooks are the virtual PLHlper* members; their bodies here are the
// defaults every model shares. A model's hook template overrides them. A
// default that stands for a missing device operation answers E_NOTIMPL and
// touches nothing, so a caller can report it unchanged.
//
// The helper reaches the camera object only through its notification slots
// (function and context each), which the camera object installs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "brivo/pylvex.h"
#include "pipeline/fault_points.h"
#include "pipeline/pipeline.h"
#include "pipeline/preset.h"

namespace brivo {

class ConfigStore;
struct FrameNode;     // a raw-frame slot (pipeline/frame_node.h)
struct PresetRecord;  // one preset: settings block and device state

// What the camera object receives from the pipeline. Each operation raises
// its event and calls the application's callback; the return is that
// callback's value (0 when none).
struct PylvexImplCallback {
  virtual int NotifyExpo() = 0;
  virtual int NotifyTempTint(int32_t temperature, int32_t tint) = 0;
  virtual int NotifyWhiteBalance(const int32_t gains[3]) = 0;
  virtual int NotifyChrome() = 0;
  virtual int NotifyBlackBalance(const uint16_t offsets[3]) = 0;
  virtual int NotifyFfc() = 0;
  virtual int NotifyDfc() = 0;

 protected:
  ~PylvexImplCallback() = default;
};

// Slot functions that forward to a PylvexImplCallback given as the context.
namespace notify_thunks {
void Expo(void* ctx);
void TempTint(int32_t temperature, int32_t tint, void* ctx);
void WhiteBalance(const int32_t gains[3], void* ctx);
void BlackBalance(const uint16_t offsets[3], void* ctx);
void Ffc(void* ctx);
void Dfc(void* ctx);
}  // namespace notify_thunks

// Exposure range a model hands to InitPipeLineStep1.
struct ExposureRange {
  uint32_t minimum;
  uint32_t maximum;
  uint32_t def;
};

// What PLHlperBase::PLGrabPull reports: status 1 a frame was processed, the
// frame reader's negative code, -1 without a raw buffer, -2 when the wait
// flag was cleared before a frame came; the frame's format and the frame
// information the reader returned.
struct PLGrabPullResult {
  int32_t status = -1;
  uint32_t pixelFormat = 12;
  uint32_t flag = 0;
  uint32_t seq = 0;
  uint32_t timestampLow = 0;
  uint32_t timestampHigh = 0;
};

// The helper is the camera's preset list too (its Preset base).
class PLHlperBase : public Preset {
 public:
  PLHlperBase();
  virtual ~PLHlperBase();
  PLHlperBase(const PLHlperBase&) = delete;
  PLHlperBase& operator=(const PLHlperBase&) = delete;

  // The camera-creation defaults: model, store, the model's geometry
  // arguments, the fixed defaults and the supported-format flags.
  void InitHelperDefaults(const PylvexModel* model, ConfigStore* store, int bayer, int32_t sensorWidth,
                          int32_t sensorHeight, bool toneCurve, uint32_t previewCount, uint32_t rawFrameSize,
                          bool perResolutionExposure);

  // ---- device hooks (slot order)
  virtual HRESULT PLHlperOpenDevice() { return E_NOTIMPL; }
  virtual int32_t PLHlperReadFrame(FrameNode* node, uint32_t word1, uint32_t word2, const PLRect* roi,
                                   const std::atomic<int32_t>* running, uint8_t flag);
  virtual bool PLHlperIsUsb3();
  virtual uint8_t PLHlperGetBlockScheme() { return 0; }
  virtual HRESULT PLHlperSetRoi(FrameNode* node);
  virtual void PLHlperSetBitDepth(int /*highBitDepth*/) {}
  virtual bool PLHlperIsTriggerMode() { return false; }
  virtual PLRect PLHlperGetSensorRoi() { return PLRect{0, 0, 0, 0}; }
  virtual PLRect PLHlperGetRoi() { return PLRect{0, 0, 0, 0}; }
  virtual HRESULT PLHlperSetLightFrequency(int32_t value) { return SetLightFrequency(value); }
  virtual HRESULT PLHlperSetSpeed(uint16_t speed, bool force);
  virtual void PLHlperSetSkip(int32_t /*skip*/) {}
  virtual HRESULT PLHlperSetBlackLevel(uint16_t /*level*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetCG(uint8_t /*value*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperApplyLowNoise() { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetExpoTime(uint32_t /*us*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetExpoAGain(uint16_t /*percent*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetFanSpeed(uint16_t /*speed*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetTecEnable(int32_t /*on*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetTecTarget(int32_t /*tenths*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetMatrix(const double /*matrix*/[9]) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetWB(const int32_t /*gains*/[3]) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetBB(const uint16_t /*offsets*/[3]) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetGamma(const void* /*table*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetAWBRect(uint16_t, uint16_t, uint16_t, uint16_t) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetAERect(uint16_t, uint16_t, uint16_t, uint16_t) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspSetABBRect(uint16_t, uint16_t, uint16_t, uint16_t) { return E_NOTIMPL; }
  virtual bool PLHlperHasIspRect() { return false; }
  virtual bool PLHlperSkipIspGamma() { return false; }
  virtual bool PLHlperHasHwUsm() { return false; }
  virtual bool PLHlperHasHwDenoise() { return false; }
  virtual void PLHlperSetPixelFormat(uint8_t /*format*/) {}
  // The region size (or the resolution) divided by the binning factor.
  virtual void PLHlperGetOutputSize(int32_t* width, int32_t* height);
  virtual HRESULT PLHlperIspEnWB(int32_t /*on*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperIspEnMatrix(int32_t /*on*/) { return E_NOTIMPL; }
  virtual int32_t PLHlperReadEepromBlock(uint8_t* /*buffer*/, uint32_t /*size*/) { return 0; }
  virtual void PLHlperInitDefaults(PresetRecord* /*record*/) {}
  // The binning byte is the device's (CUsb::binning); the helper only reaches it.
  virtual uint8_t PLHlperGetBinning() = 0;
  virtual void PLHlperSetBinning(uint8_t value) = 0;
  virtual int32_t PLHlperGetTecValue() { return 0; }
  virtual void PLHlperGetParams(int32_t* a, int32_t* b, int32_t* c);
  virtual void PLHlperGetMotorInfo(int32_t record[7]);
  virtual HRESULT PLHlperSetBandwidth(uint8_t percent, uint8_t flag);
  virtual uint32_t PLHlperGetMaxPreciseFrameRate();
  virtual uint32_t PLHlperGetMinPreciseFrameRate() { return 1; }
  virtual HRESULT PLHlperSetHwDenoise(uint8_t /*level*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetHwUsm(uint16_t /*strength*/, uint8_t /*radius*/, uint8_t /*threshold*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT PLHlperSetHeat(int16_t /*level*/) { return E_NOTIMPL; }
  virtual uint32_t PLHlperGetHeatMax() { return 0; }
  virtual HRESULT PLHlperSetLevelRangeV2(uint16_t /*mode*/, const PylvexRect* /*rect*/, const uint16_t* /*low*/,
                                         const uint16_t* /*high*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT PLHlperGetGlobalResetMode(int32_t* /*out*/) { return E_NOTIMPL; }
  virtual HRESULT PLHlperSetGlobalResetMode(int32_t /*value*/) { return E_NOTIMPL; }

  // ---- pipeline access
  // The pipeline in use (the 8-bit slot looked at first) or null. A caller
  // keeps the returned reference for as long as it works on the pipeline; a
  // replacement only drops the helper's own reference, so a frame that holds
  // one never sees its pipeline freed under it.
  std::shared_ptr<PipeLineBase> Pipeline() const;
  std::shared_ptr<PipeLine8> Pipeline8() const;
  std::shared_ptr<PipeLine16> Pipeline16() const;

  // ---- frame processing (the fill-buffer thread, one frame at a time)
  // The chain on a raw frame, processed in place, into out in the output
  // format and size. S_FALSE when the instance it needs does not exist (the
  // frame and the output are left alone); E_OUTOFMEMORY when a correction
  // buffer cannot be had (the frame is abandoned).
  HRESULT ProcessFrameUshort(uint16_t* raw, uint8_t* out, uint16_t* companion, const PLRect* roi, uint8_t decimation,
                             uint8_t still);
  HRESULT ProcessFrameByte(uint8_t* raw, uint8_t* out, uint16_t* companion, const PLRect* roi, uint8_t decimation,
                           uint8_t still);
  // One still frame read at the still resolution and processed into out.
  void PLGrabPull(PLGrabPullResult* result, uint8_t* out, uint8_t* rawCopy, int bits, const std::atomic<uint8_t>* wait,
                  int32_t outputWidth, int32_t outputHeight, int32_t frameWidth, int32_t frameHeight,
                  uint32_t resolutionIndex, int pattern);
  // A complementary-colour (GMCY) raw frame into an RGB Bayer mosaic, in place.
  void ConvertGmcyFrame(void* frame, int32_t width, int32_t height, uint8_t format);

  // ---- dark-field and flat-field control (application threads)
  // Commands: 0 off, 1 on, 0xFFFFFFFF discard, 0xFF000001..0xFF0000FF frames to average.
  HRESULT SetDfcStatus(uint32_t command);
  HRESULT SetFfcStatus(uint32_t command);
  // 0 none, 1 present and on, 2 present and off; during a run frames to
  // average << 16 | frames counted << 8 in addition.
  HRESULT GetDfcStatus(uint32_t* status) const;
  HRESULT GetFfcStatus(uint32_t* status) const;
  // Starts an averaging run on the next frames (the camera checks that it streams).
  HRESULT StartDfc();
  HRESULT StartFfc();

  // ---- set-up and teardown
  void PLInit(const PipeLineSettings* record, uint8_t videoMethod, uint8_t stillMethod);
  void InitPipeLineStep1(uint32_t resolutionIndex, int32_t width, int32_t height, const ExposureRange* range,
                         int32_t processingWidth, int32_t processingHeight);
  void InitPipeLineStep2();
  void SwitchPipeline(uint8_t format, bool presetLoad, bool started);

  // ---- exposure and gain
  HRESULT SetExpoTime(uint32_t us);
  uint32_t GetExpoTime();
  HRESULT GetRealExpoTime(uint32_t* us);
  HRESULT GetExpoAGain(uint16_t* gain);
  void ExpoProcTime(bool force);
  void ExpoProcAGain(uint16_t gain, bool force);
  static void ExpoProcBoth(uint16_t gain, void* helper);
  void ForceExpoProcTime() { ExpoProcTime(true); }
  // The exposure steps read the level under the device lock (on the stream's
  // thread); a level stored from another thread takes the same lock, so one
  // step sees one level. Other readers load it on its own.
  void StoreSpeed(uint16_t level) {
    std::lock_guard<std::mutex> lock(deviceExpoMutex_);
    speed = level;
  }
  // Runs f under the device lock: a model's readout state that the exposure
  // steps read with the level is changed this way.
  template <class F>
  void UnderDeviceLock(F&& f) {
    std::lock_guard<std::mutex> lock(deviceExpoMutex_);
    f();
  }
  void ReapplyExpoAGain();
  void ReapplyExpo();
  void ReapplyExpoTime();
  HRESULT SetAutoExpoEnable(int32_t value);
  void SetMaxAutoExpoTimeAGain(uint32_t time, uint16_t gain);
  uint32_t GetFrameTimeout();
  // The stored exposure time of trigger or video mode; false unless the store
  // was opened with "god".
  bool LoadModeTime(bool triggerMode, uint32_t* value);

  // ---- device settings
  HRESULT SetBlackLevel(uint16_t level);
  HRESULT GetBlackLevel(uint16_t* level);
  HRESULT SetFanSpeed(uint16_t speed);
  HRESULT SetTecEnable(int32_t on);
  HRESULT SetTecTarget(int32_t tenths);
  HRESULT SetHeat(int32_t level);
  HRESULT SetCG(uint8_t value);
  uint8_t GetCG() const;
  HRESULT SetLowNoise(int32_t on);
  int32_t GetLowNoise() const;
  HRESULT SetLightFrequency(int32_t value);
  HRESULT SetDenoise(uint8_t level);
  void SetPrecise(uint32_t tenths);
  uint32_t FixPrecise(uint32_t value);

  // ---- pipeline pass-through
  HRESULT GetFlip(int32_t* flags);
  HRESULT SetFlipState(int32_t flags);
  HRESULT SetAeRectVisible(int32_t on);
  uint8_t GetProcessFlag() const;
  HRESULT GetDemosaicMethod(int32_t kind, uint8_t* method);
  HRESULT SetLevelRange(const uint8_t low[4], const uint8_t high[4]);
  HRESULT SetLevelRangeV2(uint16_t mode, const PylvexRect* rect, const uint16_t low[4], const uint16_t high[4]);
  // The level range from the histograms of the last processed frame: the
  // same low and high for every channel.
  HRESULT CalcLevelRangeAuto();
  HRESULT SetBlackBalance(const uint16_t offsets[3]);
  void LoadBlackBalance(uint16_t out[3], uint8_t format);
  void SetColorMatrix(const double matrix[9]);
  void ApplyColorMatrix();
  void ApplyWhiteBalanceGain();
  void ApplyLinear();
  void ApplyHistogramCallback();
  bool IsHighBitDepth() const;
  int GetRawBitDepth() const;
  void SaveLevelRange(const uint8_t low[4], const uint8_t high[4]);
  // Software or hardware sharpening; packed strength | radius << 16 | threshold << 24.
  HRESULT SetUsm(uint32_t packed);

  // ---- ISP statistic windows
  void SyncIspAwbRect();
  void SyncIspAeRect();
  void SyncIspAbbRect();
  void SyncIspRects();
  void UpdateIspRects();

  // ---- defective pixels (helper_faults.cpp)
  // Reads the factory block once; a read of nothing is tried again later.
  void OnReadFaultPoint();
  // Makes the list of the current resolution and mode, prepared for the
  // current frame size, the active list.
  void SelectFaultPoints();
  // After a change of bin or skip mode: selects again unless at resolution 0.
  void SelectFaultPointsForSize();
  void ClearFaultPoints();
  int FaultPointTableIndex(uint32_t resolution) const;
  // A table's list prepared for another frame size (the still path).
  std::vector<FaultPoint> PrepareFaultPoints(int table, int32_t width, int32_t height) const;
  // The list the grabber corrects; each frame takes one whole snapshot.
  std::shared_ptr<const std::vector<FaultPoint>> ActiveFaultPoints() const { return activeFaultPoints_.load(); }
  // The serial record of the factory block; false until a valid one was read.
  bool SerialRecord(char out[32]) const;

  // ---- presets (preset.cpp)
  // The current settings as a preset record (name empty).
  PresetRecord GetPresetRecord();

  // ---- notification slots (installed by the camera object)
  void SetExpoNotify(void (*fn)(void*), void* ctx);
  void SetAwbOnceNotify(void (*fn)(int32_t, int32_t, void*), void* ctx);
  void SetAwbInitNotify(void (*fn)(const int32_t*, void*), void* ctx);
  void SetAbbOnceNotify(void (*fn)(const uint16_t*, void*), void* ctx);
  void SetFfcNotify(void (*fn)(void*), void* ctx);
  void SetDfcNotify(void (*fn)(void*), void* ctx);
  // The exposure, flat-field and dark-field slots forward to the camera object.
  void InstallNotifications(PylvexImplCallback* camera);
  void NotifyExpo();
  void NotifyFfc();
  void NotifyDfc();
  void TakeAwbOnce(void (**fn)(int32_t, int32_t, void*), void** ctx);
  void TakeAwbInit(void (**fn)(const int32_t*, void*), void** ctx);
  void TakeAbbOnce(void (**fn)(const uint16_t*, void*), void** ctx);

  bool HasStore() const;

  // ---- fields (the model's factory writes its defaults here)
  // Model and store.
  const PylvexModel* model = nullptr;
  uint64_t flags = 0;
  ConfigStore* store = nullptr;
  bool supported[kPixelFormatCount] = {};
  uint32_t supportedCount = 0;
  uint8_t format = 0;

  // Geometry.
  uint32_t resolutionIndex = 0;
  int32_t outWidth = 0, outHeight = 0;
  int32_t procWidth = 0, procHeight = 0;
  int32_t fullWidth = 0, fullHeight = 0;
  int bayer = 0;
  uint8_t outputFormat = 0;
  bool bgr = false;
  bool upsideDown = false;
  uint32_t previewCount = 0;
  uint32_t rawFrameSize = 0;

  // Processing switches.
  bool colorMatrixOn = true;
  bool initWbGainOn = true;
  bool workersAllowed = true;
  bool toneCurve = false;
  double curveParams[3] = {0.5, 1.0, 1.0};
  bool perResolutionExposure = false;
  bool lowNoiseDefault = false;
  uint8_t cgDefault = 1;

  // Colour.
  int32_t initGain[3] = {0, 0, 0};
  double colorMatrix[9] = {};

  // Exposure.
  uint16_t gainMin = 100, gainMax = 100, gainDef = 100;
  uint32_t timeMin = 1, timeMax = 1, timeDef = 1;
  uint32_t triggerModeTime = 5000000;
  uint32_t videoModeTime = 0;
  uint32_t aeMaxTime = 350000;
  uint16_t aeMaxGain = 500;
  uint32_t aeMinTime = 0;
  uint16_t aeMinGain = 0;

  // Device state.
  uint16_t blackLevel = 0;
  uint16_t fanSpeed = 0;
  std::atomic<uint16_t> speed{0};  // written under the device lock (StoreSpeed)
  int32_t tecOn = 0;
  int32_t tecTarget = 0;
  int16_t heat = 0;
  uint32_t precise = 0;
  uint8_t bandwidth = 90;
  uint8_t denoise = 0;
  uint16_t usmStrength = 0;
  uint8_t usmRadius = 2;
  uint8_t usmThreshold = 0;
  uint16_t levelRangeMode = 0;
  PylvexRect levelRangeRect = {0, 0, 0, 0};  // the device's level-range window
  std::atomic<uint32_t> levelRangeSaveCounter{0};
  int32_t skip = 0;

  // Application hooks.
  const uint8_t* linear8 = nullptr;
  const uint16_t* linear16 = nullptr;
  const uint8_t* curve8 = nullptr;
  const uint16_t* curve16 = nullptr;
  PylvexDemosaicCallback demosaic = nullptr;
  void* demosaicCtx = nullptr;
  PylvexHistogramCallback histogram = nullptr;
  void* histogramCtx = nullptr;
  int32_t histogramMode = 0;
  PylvexHistogramCallback2 histogram2 = nullptr;
  void* histogram2Ctx = nullptr;
  PylvexEventCallback eventCallback = nullptr;
  void* eventCtx = nullptr;

  // Defective pixels.
  bool faultPointsRead = false;
  bool serialRead = false;
  int faultTableCount = 0;  // set by the model; 0: one table per preview resolution
  FaultPointLists faultPoints{0};

  // Buffers.
  AlignedBuffer gmcyBuffer;
  AlignedBuffer stillRawBuffer;  // the still grab's raw frame, made on the first still

 private:
  // The RGB and YUV frame path of ProcessFrameByte (formats 6 and 11).
  HRESULT ProcessYuvFrame(const uint8_t* raw, uint8_t* out, const PLRect* roi, uint8_t decimation);
  PipeLineConfig GatherConfig();
  // Empties both slots and stops the workers of what was there.
  void FreePipelines();
  void SyncIspWindow(int which);
  // The last values written to the device and their hand-over: auto exposure
  // on the grabber thread and setters on application threads both send.
  std::mutex deviceExpoMutex_;
  uint32_t lastTime_ = 0;
  uint16_t lastGain_ = 0;

  std::atomic<std::shared_ptr<const std::vector<FaultPoint>>> activeFaultPoints_;

  // Guards the two pipeline slots (only the pointers, held briefly).
  mutable std::mutex slotMutex_;
  std::shared_ptr<PipeLine8> pipe8_;
  std::shared_ptr<PipeLine16> pipe16_;

  // Guards the notification slots: one-shot slots are taken and cleared.
  std::mutex notifyMutex_;
  void (*expoFn_)(void*) = nullptr;
  void* expoCtx_ = nullptr;
  void (*awbOnceFn_)(int32_t, int32_t, void*) = nullptr;
  void* awbOnceCtx_ = nullptr;
  void (*awbInitFn_)(const int32_t*, void*) = nullptr;
  void* awbInitCtx_ = nullptr;
  void (*abbOnceFn_)(const uint16_t*, void*) = nullptr;
  void* abbOnceCtx_ = nullptr;
  void (*ffcFn_)(void*) = nullptr;
  void* ffcCtx_ = nullptr;
  void (*dfcFn_)(void*) = nullptr;
  void* dfcCtx_ = nullptr;
};

// The pipeline's callback table entries (helper as the context).
void PLCallbackAwbOnceDone(int32_t temperature, int32_t tint, void* helper);
void PLCallbackAwbInitDone(const int32_t gains[3], void* helper);
void PLCallbackAbbOnceDone(const uint16_t offsets[3], void* helper);
void PLCallbackFfcDone(void* helper);
void PLCallbackDfcDone(void* helper);
void PLCallbackIspSetMatrix(const double matrix[9], void* helper);
void PLCallbackIspSetWB(const int32_t gains[3], void* helper);
void PLCallbackIspSetBB(const uint16_t offsets[3], void* helper);
void PLCallbackIspSetGamma(const void* table, void* helper);

// Persisted values outside the settings block.
void SaveBlackBalance(PLHlperBase* helper, uint16_t red, uint16_t green, uint16_t blue, uint8_t format);
void SaveCurrentBlackBalance(PLHlperBase* helper, uint8_t format);
void PutLevelRangeConfig(ConfigStore* store, const uint16_t low[4], const uint16_t high[4]);

}  // namespace brivo
