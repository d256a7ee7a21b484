// The camera part of every camera object: the IPylvex interface and its
// companions, the resolution and still indices, the streaming state, the
// queues and the application callbacks. A model's camera class joins it with
// its device part (over CUsb) and its pipeline-helper part (over PLHlperBase)
// in one object; model_impl.h builds that object.
//
// The companions are small member objects that forward to the camera: each
// interface must be its own sub-object with its own operation table, and the
// ST4 companion answers the opposite of IPylvex's operation of the same name.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brivo/pylvex.h"
#include "brivo/pylvex.hpp"
#include "camera/record_ring.h"
#include "formats/config_store.h"
#include "pipeline/frame_node.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"

namespace brivo {

class CUsb;
// IO lines and UART of a device. No device class of this build is one, so
// every camera's IO pointer stays null; a model that is one overrides these.
struct CIo {
  // One IO line: an odd type reads (the value comes back through inOut), an
  // even type writes the value.
  virtual HRESULT IoControl(unsigned /*index*/, unsigned /*type*/, int /*value*/, int* /*inOut*/) { return E_NOTIMPL; }
  // The value of the IO-setting option.
  virtual HRESULT PutIoSetting(int /*value*/) { return E_NOTIMPL; }

 protected:
  ~CIo() = default;
};

// One row of a model's preview resolution table; a row of zeros ends it.
struct ResolutionEntry {
  int32_t width;
  int32_t height;
  int32_t numerator;  // size relative to the full sensor: 1/1 full, 2/1 half, 3/1 a third
  int32_t denominator;
};

// The signal of the streaming threads: set keeps one wake-up until the next
// wait consumes it.
class WaitState {
 public:
  explicit WaitState(int32_t initial) : value_(initial) {}
  void Set();
  void Reset();
  void Wait();
  // As Wait, for at most ms of real time (a safety bound, not a pacing:
  // unaffected by a test's virtual clock); false when it ran out.
  bool WaitFor(uint32_t ms);
  // Creation that gives none when memory is exhausted; every user skips a
  // missing wait-state.
  static std::unique_ptr<WaitState> Create(int32_t initial);

 private:
  std::mutex mutex_;  // guards value_
  std::condition_variable cond_;
  int32_t value_;
};

// The raw-frame pool: three nodes with their own buffers, a free list and a
// ready list.
class CameraBufferImpl {
 public:
  static constexpr int kNodes = 3;
  explicit CameraBufferImpl(uint32_t rawSize);
  ~CameraBufferImpl();
  CameraBufferImpl(const CameraBufferImpl&) = delete;
  CameraBufferImpl& operator=(const CameraBufferImpl&) = delete;

  void PushFreeFrame(FrameNode* node);  // then sets the node-free wait-state
  FrameNode* TakeFree();
  void PushReady(FrameNode* node);
  FrameNode* TakeReady();
  void Drain();
  // Every node back on the free list with a fresh header (its buffer kept).
  void Rebuild();

  const uint32_t rawSize;
  std::mutex poolMutex;  // guards the two lists
  FrameNode* readyHead = nullptr;
  FrameNode* readyTail = nullptr;
  FrameNode* freeHead = nullptr;
  FrameNode nodes[kNodes];
  std::unique_ptr<WaitState> nodeFree;   // value 1 at creation
  std::unique_ptr<WaitState> nodeReady;  // value 0 at creation
};

// A record of the output queues, copied whole in and out.
struct QueueRecord {
  void* buffer = nullptr;
  PylvexFrameInfoV2 info = {};
  uint8_t pixelFormat = 0;
  uint8_t poolFlag = 0;   // 1: the buffer belongs to the still-buffer pool
  uint32_t capacity = 0;  // bytes of buffer, so a buffer made for another format is never overrun
};

// A pending still capture.
struct StillRequest {
  uint32_t resolution = 0;
  uint32_t count = 0;
  uint32_t tag = 0;
};

// The frame-rate counter with its optional limit.
struct CFrameRate {
  std::atomic<uint8_t> limitBypass{0};
  uint8_t trackingStarted = 0;
  uint32_t limit = 0;
  uint32_t limitWindow = 0;  // 100 / limit, in 10 ms slots, as option 17 reports it
  // The limiter: a frame is let through when it is due, and the next one is
  // due an interval (1000 / limit ms, the remainder kept in dueFrac / limit)
  // after the due time it met, or at once when the stream fell behind. No
  // second of the stream then holds more than limit + 1 delivered frames.
  bool paced = false;  // a frame went through since the limit was set
  uint32_t dueMs = 0;
  uint32_t dueFrac = 0;
  uint32_t firstFrameTime = 0;
  uint32_t total = 0;
  uint32_t droppedByLimit = 0;
  uint32_t sequenceGaps = 0;
  uint32_t lastSequence = 0;
  std::mutex mutex;  // guards every field but the bypass byte
  struct Sample {
    uint32_t timeMs;
    uint32_t frames;
  };
  Sample window[8] = {};
  uint32_t oldest = 0, nextSlot = 0, count = 0;

  // Counts one frame taken by the fill-buffer thread at nowMs and applies the
  // limit; false when the limit refuses it. Takes the mutex.
  bool Account(uint32_t nowMs, bool still, uint32_t frameFlag, uint32_t sequence);
  // The counters and the rate window back to "no frame yet". Takes the mutex.
  void Clear();
  // A new limit with a fresh limiter; the caller holds the mutex.
  void SetLimit(uint32_t framesPerSecond);
};

// What a model's pull grab reports.
struct GrabPullResult {
  int32_t status = 0;
  uint32_t pixelFormat = 0;
  uint32_t flag = 0;
  uint32_t seq = 0;
  uint32_t timestampLow = 0;
  uint32_t timestampHigh = 0;
};

// Test seam: when set and it answers true, creating that stream thread fails
// (0 grabber, 1 fill-buffer, 2 callback, 3 event), as when the system has no
// thread to give.
extern bool (*StreamThreadCreateFails)(int which);

struct StreamWorker;  // the stream's internal steps (base_impl_stream.cpp and its siblings)

// The interfaces are never deleted through their own pointers (the object
// goes only through Close), so they have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IPylvex as the camera classes see it; adds nothing.
class PylvexImplBase : public IPylvex {};

class BaseImpl : public PylvexImplBase, public PylvexImplCallback {
  friend struct StreamWorker;
  friend struct OptionOps;  // the option table and its named functions (options.h)

 public:
  BaseImpl(uint32_t rawFrameSize, uint32_t defaultPreview, const PylvexModel* model, ConfigStore* store,
           const ResolutionEntry* resolutions);
  virtual ~BaseImpl();
  BaseImpl(const BaseImpl&) = delete;
  BaseImpl& operator=(const BaseImpl&) = delete;

  // ---- IUnknown
  HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 2; }

  // ---- IPylvex, in slot order
  HRESULT put_Size(int nWidth, int nHeight) override;
  HRESULT get_Size(int* pWidth, int* pHeight) override;
  HRESULT put_eSize(unsigned nResolutionIndex) override;
  HRESULT get_eSize(unsigned* pnResolutionIndex) override;
  HRESULT LevelRangeAuto() override;
  HRESULT GetHistogram(PylvexHistogramCallback fn, void* ctx) override;
  HRESULT put_ExpoCallback(PylvexExpoCallback fn, void* ctx) override;
  HRESULT get_AutoExpoEnable(int* bAutoExposure) override;
  HRESULT put_AutoExpoEnable(int bAutoExposure) override;
  HRESULT get_AutoExpoTarget(unsigned short* Target) override;
  HRESULT put_AutoExpoTarget(unsigned short Target) override;
  HRESULT AwbInit(PylvexWhiteBalanceCallback fn, void* ctx) override;
  HRESULT put_AuxRect(const PylvexRect* pAuxRect) override;
  HRESULT get_AuxRect(PylvexRect* pAuxRect) override;
  HRESULT put_AERectBlink(int bBlink) override;
  HRESULT get_AERectBlink(int* bBlink) override;
  HRESULT put_VignetEnable(int bEnable) override;
  HRESULT get_VignetEnable(int* bEnable) override;
  HRESULT put_VignetAmount(double dAmount) override;
  HRESULT get_VignetAmount(double* dAmount) override;
  HRESULT put_VignetMidPoint(double dMidPoint) override;
  HRESULT get_VignetMidPoint(double* dMidPoint) override;
  HRESULT put_WhiteBalanceGain(int aGain[3]) override;
  HRESULT get_WhiteBalanceGain(int aGain[3]) override;
  HRESULT put_Hue(int Hue) override;
  HRESULT get_Hue(int* Hue) override;
  HRESULT put_Saturation(int Saturation) override;
  HRESULT get_Saturation(int* Saturation) override;
  HRESULT put_Brightness(int Brightness) override;
  HRESULT get_Brightness(int* Brightness) override;
  HRESULT get_ExpoTime(unsigned* Time) override;
  HRESULT put_ExpoTime(unsigned Time) override;
  HRESULT get_ExpoAGain(unsigned short* AGain) override;
  HRESULT put_ExpoAGain(unsigned short AGain) override;
  HRESULT put_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) override;
  HRESULT get_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) override;
  HRESULT get_Contrast(int* Contrast) override;
  HRESULT put_Contrast(int Contrast) override;
  HRESULT get_Gamma(int* Gamma) override;
  HRESULT put_Gamma(int Gamma) override;
  HRESULT get_Chrome(int* bChrome) override;
  HRESULT put_Chrome(int bChrome) override;
  HRESULT get_VFlip(int* bVFlip) override;
  HRESULT put_VFlip(int bVFlip) override;
  HRESULT get_HFlip(int* bHFlip) override;
  HRESULT put_HFlip(int bHFlip) override;
  HRESULT put_Speed(unsigned short nSpeed) override;
  HRESULT get_Speed(unsigned short* pSpeed) override;
  HRESULT get_MaxSpeed() override;
  HRESULT put_HZ(int nHZ) override;
  HRESULT get_HZ(int* nHZ) override;
  HRESULT put_Mode(int bSkip) override;
  HRESULT get_Mode(int* bSkip) override;
  HRESULT put_ChromeCallback(PylvexChromeCallback fn, void* ctx) override;
  // get_ExpTimeRange and get_ExpoAGainRange stay the model's.
  HRESULT get_ResolutionNumber() override;
  HRESULT get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) override;
  HRESULT put_TempTint(int nTemp, int nTint) override;
  HRESULT get_TempTint(int* nTemp, int* nTint) override;
  HRESULT put_VignetAmountInt(int nAmount) override;
  HRESULT get_VignetAmountInt(int* nAmount) override;
  HRESULT put_VignetMidPointInt(int nMidPoint) override;
  HRESULT get_VignetMidPointInt(int* nMidPoint) override;
  HRESULT AwbOnce(PylvexTempTintCallback fn, void* ctx) override;
  HRESULT put_AWBAuxRect(const PylvexRect* pAuxRect) override;
  HRESULT get_AWBAuxRect(PylvexRect* pAuxRect) override;
  HRESULT put_AEAuxRect(const PylvexRect* pAuxRect) override;
  HRESULT get_AEAuxRect(PylvexRect* pAuxRect) override;
  HRESULT get_MonoMode() override;
  HRESULT put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) override;
  HRESULT get_RealExpoTime(unsigned* Time) override;
  HRESULT get_MaxBitDepth() override;
  HRESULT get_BitDepth(int* bBitDepth) override;
  HRESULT put_BitDepth(int bBitDepth) override;
  HRESULT get_Temperature(short* pTemperature) override;
  HRESULT put_Temperature(short nTemperature) override;
  HRESULT put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight) override;
  HRESULT get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth, unsigned* pyHeight) override;
  HRESULT get_FanSpeed(unsigned short* pFanSpeed) override;
  HRESULT put_FanSpeed(unsigned short nFanSpeed) override;
  HRESULT get_Tec(int* bTecOn) override;
  HRESULT put_Tec(int bTecOn) override;
  HRESULT get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator, int* pDenominator) override;
  HRESULT get_TecTarget(short* pTemperature) override;
  HRESULT put_TecTarget(short nTemperature) override;
  HRESULT get_Field() override;
  HRESULT get_PixelSize(unsigned nResolutionIndex, float* x, float* y) override;
  HRESULT get_FanMaxSpeed() override;
  HRESULT get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) override;
  HRESULT put_Option(int32_t iOption, int iValue) override;
  HRESULT get_Option(int32_t iOption, int* piValue) override;
  HRESULT put_Linear(const uint8_t v8[256], const uint16_t v16[65536]) override;
  HRESULT put_Curve(const uint8_t Curve8[256], const uint16_t Curve16[65536]) override;
  HRESULT put_ColorMatrix(const double v[9]) override;
  HRESULT put_InitWBGain(unsigned short aGain[3]) override;
  HRESULT put_BlackBalance(unsigned short aSub[3]) override;
  HRESULT get_BlackBalance(unsigned short aSub[3]) override;
  HRESULT AbbOnce(PylvexBlackBalanceCallback fn, void* ctx) override;
  HRESULT put_ABBAuxRect(const PylvexRect* pAuxRect) override;
  HRESULT get_ABBAuxRect(PylvexRect* pAuxRect) override;
  HRESULT get_PixelFormat(int* pFormat) override;
  HRESULT put_PixelFormat(int nFormat) override;
  HRESULT FfcOnce() override;
  HRESULT get_FfcStatus(int* pStatus) override;
  HRESULT put_FfcStatus(int nStatus) override;
  HRESULT IoControl(unsigned index, unsigned nType, int outVal, int* inVal) override;
  HRESULT DfcOnce() override;
  HRESULT get_DfcStatus(int* pStatus) override;
  HRESULT put_DfcStatus(int nStatus) override;
  HRESULT put_RealTime(int val) override;
  HRESULT get_RealTime(int* val) override;
  HRESULT Flush() override;
  HRESULT put_Negative(int bNegative) override;
  HRESULT get_Negative(int* bNegative) override;
  HRESULT put_LEDState(unsigned short iLed, unsigned short iState, unsigned short iPeriod) override;
  HRESULT read_EEPROM(unsigned addr, uint8_t* pBuffer, unsigned nBufferLen) override;
  HRESULT write_EEPROM(unsigned addr, const uint8_t* pBuffer, unsigned nBufferLen) override;
  HRESULT read_UART(uint8_t* pBuffer, unsigned nBufferLen) override;
  HRESULT write_UART(const uint8_t* pData, unsigned nDataLen) override;
  HRESULT DfcExport(const char* filepath) override;
  HRESULT DfcImport(const char* filepath) override;
  HRESULT FfcExport(const char* filepath) override;
  HRESULT FfcImport(const char* filepath) override;
  HRESULT read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) override;
  HRESULT write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) override;
  HRESULT feed_Pipe(unsigned pipeNum) override;
  HRESULT get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) override;
  HRESULT put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) override;
  HRESULT get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) override;
  HRESULT get_AfParam(PylvexAfParam* pAfParam) override;
  HRESULT get_FinalSize(int* pWidth, int* pHeight) override;
  HRESULT put_LevelRangeV2(unsigned short mode, const PylvexRect* pRoiRect, unsigned short aLow[4],
                           unsigned short aHigh[4]) override;
  HRESULT get_LevelRangeV2(unsigned short* pMode, PylvexRect* pRoiRect, unsigned short aLow[4],
                           unsigned short aHigh[4]) override;
  HRESULT Start(PylvexDataCallback fnV1, PylvexDataCallbackV2 fnV2, PylvexDataCallbackEx fnEx,
                PylvexBufferCallback fnBuffer, void* ctxData, PylvexEventCallback fnEvent, void* ctxEvent,
                int startPaused) override;
  HRESULT Stop() override;
  void Close() override;
  HRESULT SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned tag) override;
  HRESULT Trigger(unsigned short nNumber) override;
  HRESULT Pause(int bPause) override;
  HRESULT PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch, PylvexFrameInfoV2* pInfo) override;
  HRESULT PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch, PylvexFrameInfoV2* pInfo) override;
  HRESULT put_RoiMode(int bRoiMode, int xOffset, int yOffset) override;
  HRESULT get_RoiMode(int* pbRoiMode, int* pxOffset, int* pyOffset) override;
  HRESULT get_RawFormat(uint32_t* nFourCC, uint32_t* bitsperpixel) override;
  // get_DefColorMatrix and get_DefWBGain stay the model's.
  void put_RawFrameCallback(PylvexRawFrameCallback fn, void* ctx) override;
  void put_HistogramCallback(PylvexHistogramCallback2 fn, void* ctx) override;
  void put_Demosaic(PylvexDemosaicCallback fn, void* ctx) override;
  HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) override;
  HRESULT ST4PlusGuideState() override;
  void put_FrameRateFlag(int value) override;
  HRESULT get_FrameCounters(uint32_t* pTotal, uint32_t* pGrabbed, uint32_t* pProcessed) override;
  HRESULT get_HelperParams(int32_t* p1, int32_t* p2, int32_t* p3) override;
  HRESULT FlashWritePage(const uint8_t* pData, unsigned nLength, unsigned short wIndex) override;
  HRESULT FlashBusy() override;
  HRESULT SelectProgTarget(unsigned target) override;
  HRESULT DeviceReset() override;
  HRESULT FlashReadPage(uint8_t* pBuffer, unsigned nLength, unsigned short wIndex) override;
  HRESULT FlashEraseSector(unsigned sector) override;
  HRESULT VenReq(uint8_t scramble, uint8_t bRequest, uint8_t direction, uint16_t wIndex, uint16_t wValue, void* pData,
                 unsigned nLength, unsigned* pTransferred) override;
  HRESULT ReloadFpga() override;
  HRESULT QueryDeviceFeature2() override;
  HRESULT ProgramFpga(int action, const uint8_t* image, unsigned imageLength, PylvexProgressCallback fn,
                      void* ctx) override;
  HRESULT get_FrameRateV2(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame, unsigned* nDropped) override;
  HRESULT QueryDeviceFeature1() override;

  // ---- notifications from the pipeline (PylvexImplCallback)
  int NotifyExpo() override;
  int NotifyTempTint(int32_t temperature, int32_t tint) override;
  int NotifyWhiteBalance(const int32_t gains[3]) override;
  int NotifyChrome() override;
  int NotifyBlackBalance(const uint16_t offsets[3]) override;
  int NotifyFfc() override;
  int NotifyDfc() override;

  // ---- companion operations, reached through the companion sub-objects
  HRESULT put_StillSize(int nWidth, int nHeight);
  HRESULT get_StillSize(int* pWidth, int* pHeight);
  HRESULT put_eStillSize(unsigned nResolutionIndex);
  HRESULT get_eStillSize(unsigned* pnResolutionIndex);
  HRESULT get_StillResolutionNumber();
  HRESULT get_StillResolution(unsigned nResolutionIndex, int* pWidth, int* pHeight);
  HRESULT get_SerialNumber(char sn[32]);
  HRESULT get_ModelName(char name[64]);
  int32_t get_GrabState();
  uint32_t get_MaxFrameRate();
  uint32_t get_ResolutionMaxFrameRate(unsigned nResolutionIndex);
  HRESULT GetHistogramEx(PylvexHistogramCallback fn, void* ctx, int mode);
  HRESULT put_ModeTime(int bTrigger, unsigned time);
  HRESULT get_ModeTime(int bTrigger, unsigned* pTime);
  HRESULT put_ProcessFlag(uint32_t flags);
  HRESULT get_ProcessFlag(uint32_t* pFlags);
  HRESULT get_PresetNumber(unsigned* pNumber);
  HRESULT get_PresetName(unsigned index, char name[64]);
  HRESULT get_Preset(unsigned index, PresetRecord* pRecord);
  HRESULT AddPreset(const char* name);
  HRESULT LoadPreset(int index);
  HRESULT UpdatePreset(unsigned index);
  HRESULT put_PresetAll(const PresetRecord* pRecords, unsigned count);
  HRESULT put_Values(PylvexFrameErrorCallback fn, void* ctx);
  HRESULT SetDeviceFlag(int key);
  HRESULT ClearDeviceFlag(int key);
  HRESULT put_DeviceEvent(int value);
  HRESULT get_Model(const PylvexModel** ppModel);
  HRESULT get_FwVersion(char fwver[16]);
  HRESULT get_HwVersion(char hwver[16]);
  HRESULT get_ProductionDate(char pdate[10]);
  HRESULT get_FpgaVersion(char fpgaver[16]);
  HRESULT get_Revision(unsigned short* pRevision);
  HRESULT ST4GuideCompanion(unsigned nDirect, unsigned nDuration);
  HRESULT ST4GuideStateCompanion();

  // ---- the model operations
  virtual void PreprocessRaw(void* raw, int32_t width, int32_t height, uint8_t pixelFormat) = 0;
  virtual void ProcessFrame(const void* raw, uint8_t pixelFormat, void* output, void* second, const PLRect* roi,
                            uint8_t decimation, uint8_t still) = 0;
  virtual HRESULT StartVideo(uint32_t resolutionIndex) = 0;
  virtual void StopVideo() = 0;
  virtual void SetResolution(uint32_t resolutionIndex, int still) = 0;
  virtual void GrabPull(GrabPullResult* result, void* output, void* rawCopy, int bits,
                        const std::atomic<uint8_t>* runningFlag, int32_t outWidth, int32_t outHeight,
                        int32_t frameWidth, int32_t frameHeight, uint32_t resolutionIndex) = 0;

  // ---- construction steps the model factory runs
  void FirstUSB();
  void LoadStoredState();

  // ---- operations other parts of the library use
  void ResetResolution();
  HRESULT start_step(bool openCamera, bool keepRegion);
  void stop_step();
  void DdrRealtime();
  // The event sink of a started camera: delivers one event to the application.
  static void EVENT_CALLBACK(uint32_t code, void* camera);
  // Raises an event through the event sink, when one is installed.
  void RaiseEvent(uint32_t code);
  // The restart rule: a restart stops and joins the grabber, fill-buffer and
  // event threads, so it is refused on them and inside the camera's own start
  // or stop sequence (an event raised there). The callback thread is not one
  // of them: a restart asked for there keeps it running.
  bool RestartRefusedHere() const;
  // The preview index and a cleared region, with no thread that reads them.
  void TakePreviewIndex(uint32_t index);
  // True on any of the camera's own stream threads (grabber, fill-buffer,
  // callback, event), none of which can join itself, and inside the camera's
  // own start or stop sequence.
  bool OnStreamThread() const;

  // ---- frame queue and delivery
  // Bytes of a push or pull buffer: the image unrotated or rotated by 90
  // degrees in the output format.
  uint32_t PullBufferSize() const;
  // What an output buffer must hold: PullBufferSize, or the raw frame when it
  // is larger (raw mode with fewer output bytes per pixel than raw bytes).
  size_t OutputBufferSize() const;
  uint32_t RawFourCC() const;
  HRESULT FlushFrames(uint32_t bits);
  void TrimFreeQueue();
  void QueueStill(void* buffer, const PylvexFrameInfoV2& info, uint8_t pixelFormat, uint8_t poolFlag);
  void ReturnStillBuffer(void* buffer);
  HRESULT PeekFrame(RecordRing<QueueRecord>& queue, PylvexFrameInfoV2* info);
  // Back from a still resolution to the preview; resumes the grabber.
  void EndStillGrab();

  // ---- thread bodies; each takes the camera and returns 0
  static int thread_grabber(BaseImpl* camera);
  static int thread_fillbuffer(BaseImpl* camera);
  static int thread_callback(BaseImpl* camera);
  static int thread_event(BaseImpl* camera);

  // The camera's user EEPROM as the settings store sees it.
  EepromPort* Eeprom() { return &eeprom_; }
  ConfigStore* Store() const { return store_.get(); }
  const PylvexModel* Model() const { return model; }
  uint64_t Flags() const { return model ? model->flag : 0; }

  // ---- state (names as the streaming code uses them)
  CFrameRate frameRate;
  CameraBufferImpl rawPool;
  const ResolutionEntry* resolutions;
  const PylvexModel* const model;
  const uint32_t defaultPreview;
  CUsb* device = nullptr;
  CIo* io = nullptr;
  PLHlperBase* helper = nullptr;

  std::atomic<uint32_t> runState{0};    // 0 stopped, 3 streaming, 1 park request, 2 parked
  std::atomic<uint32_t> pauseState{2};  // 2 running, 1 paused, 0 resume requested
  std::atomic<uint32_t> rearm{1};
  std::atomic<int32_t> triggerCredits{0};
  std::atomic<bool> started{false};
  std::atomic<bool> frameTimeout{false};  // option 1, set by the application, taken over by the grabber
  bool frameTimeoutArmed = false;
  bool lowLatencyHeld = false;
  bool callbackThreadOn = false;
  std::atomic<uint32_t> realTimeOption{0};
  std::atomic<uint32_t> realTimeMode{0};
  std::atomic<int32_t> grabStatus{1};
  std::atomic<uint32_t> previewIndex;
  std::atomic<uint32_t> stillIndex{0};

  // Threads of a stream; each is created by the start step and joined by the stop step.
  std::thread grabberThread;
  std::thread fillBufferThread;
  std::thread eventThread;
  std::thread callbackThread;
  std::atomic<std::thread::id> fillBufferThreadId{};
  std::atomic<std::thread::id> grabberThreadId{};
  std::atomic<std::thread::id> callbackThreadId{};
  std::atomic<std::thread::id> eventThreadId{};
  std::atomic<bool> callbackThreadExists{false};  // events then go through its queue
  std::atomic<uint8_t> running{0};
  std::atomic<int32_t> readerRunning{0};  // running as the frame-read hook takes it

  // The start and stop sequences run one at a time: thread creation and
  // joins, the pool rebuild, the release of the stream's buffers.
  std::mutex streamLock;  // guards the start and stop sequences
  // The application thread inside a start or stop sequence: an event it
  // raises there must not start or stop the stream again under it.
  std::atomic<std::thread::id> sequenceOwner{};
  // A stream thread that stops (or closes) its own camera cannot join
  // itself: its handle moves here, and the next start or stop made from
  // outside the stream joins it. Buffers it may still be using wait in
  // deferredBuffers until then.
  std::mutex threadsLock;  // guards the four thread handles and retiredThreads while they change hands
  // The threads a start makes wait here until it has made all of them, so a
  // start that fails half way has delivered nothing.
  std::mutex launchLock;
  std::condition_variable launchOpened;
  int launchGate = 1;  // under launchLock: 0 held, 1 run, 2 the start failed
  std::vector<std::thread> retiredThreads;
  std::vector<void*> deferredBuffers;    // under queueMutex
  std::atomic<bool> closeOnExit{false};  // Close ran on a stream thread; the last retired thread deletes
  size_t pushBufferBytes = 0;            // under queueMutex
  int32_t threadPriority = -1;
  std::unique_ptr<WaitState> triggerWait;                      // only for models without trigger flags
  std::unique_ptr<WaitState> parkWait = WaitState::Create(0);  // set when the grabber parks for a still
  bool histogramWide = false;
  bool rawMode = false;
  std::vector<uint8_t> rawFitBuffer;  // fill-buffer thread: a raw frame fitted to the output size

  std::mutex stillMutex;  // guards stillRequests; stillPending is set and cleared under it
  std::deque<StillRequest> stillRequests;
  std::atomic<bool> stillPending{false};  // read without the mutex at each pass of the fill-buffer thread

  std::mutex callbackQueueMutex;  // guards callbackEvents
  std::deque<uint32_t> callbackEvents;
  std::unique_ptr<WaitState> callbackQueueWait;

  std::atomic<uint16_t> motorState{0};
  uint32_t queueLength = 3;
  uint32_t pullBuffersAllocated = 0;
  std::atomic<uint32_t> droppedFrames{0};

  // Delivery callbacks of the start.
  PylvexDataCallback dataV1 = nullptr;
  PylvexDataCallbackV2 dataV2 = nullptr;
  PylvexDataCallbackEx dataEx = nullptr;
  PylvexBufferCallback bufferRequest = nullptr;
  void* dataCtx = nullptr;
  PylvexRawFrameCallback rawFrameCallback = nullptr;
  void* rawFrameCtx = nullptr;

  std::mutex queueMutex;  // guards the three queues, the still-buffer pool and the push buffer
  // Rings with room for the queue length: frames passing allocate nothing.
  RecordRing<QueueRecord> freeQueue;
  RecordRing<QueueRecord> readyQueue;
  RecordRing<QueueRecord> stillQueue;
  std::deque<void*> stillBufferPool;
  void* pushBuffer = nullptr;
  std::unique_ptr<WaitState> freeBufferWait;

  std::atomic<uint32_t> grabErrorKind{0};  // 0 arriving, 1 timeout, 2 transfer error, 3 gone
  std::atomic<uint32_t> lastPollTime{0};
  std::atomic<uint32_t> lastFrameTime{0};
  std::atomic<uint32_t> grabbedFrames{0};
  std::atomic<uint32_t> processedFrames{0};

  // Application callbacks; each pair is taken whole under callbackLock.
  struct Callbacks {
    void (*eventSink)(uint32_t, void*) = nullptr;
    void* eventSinkCtx = nullptr;
    PylvexEventCallback event = nullptr;
    void* eventCtx = nullptr;
    PylvexExpoCallback expo = nullptr;
    void* expoCtx = nullptr;
    PylvexTempTintCallback tempTint = nullptr;
    void* tempTintCtx = nullptr;
    PylvexBlackBalanceCallback blackBalance = nullptr;
    void* blackBalanceCtx = nullptr;
    PylvexChromeCallback chrome = nullptr;
    void* chromeCtx = nullptr;
    PylvexWhiteBalanceCallback whiteBalance = nullptr;
    void* whiteBalanceCtx = nullptr;
    PylvexFrameErrorCallback frameError = nullptr;
    void* frameErrorCtx = nullptr;
  };
  Callbacks TakeCallbacks() const {
    std::lock_guard<std::mutex> lock(callbackLock);
    return callbacks;
  }
  // Application threads write the callbacks while stream threads call them.
  mutable std::mutex callbackLock;  // guards callbacks
  Callbacks callbacks;

 protected:
  // The active pipeline, or null.
  std::shared_ptr<PipeLineBase> Pipe() const { return helper ? helper->Pipeline() : nullptr; }
  bool IsOpen() const;
  uint32_t PreviewCount() const { return model ? model->preview : 0; }
  uint32_t StillCount() const { return model ? model->still : 0; }
  // The statistic windows: 0 auto exposure, 1 white balance, 2 black balance.
  HRESULT PutWindow(int which, const PylvexRect* rect);
  HRESULT GetWindow(int which, PylvexRect* rect);
  HRESULT ReadVersion(uint8_t request, char out[16]);
  void StopSaveState();

 private:
  struct EepromAdapter final : EepromPort {
    explicit EepromAdapter(BaseImpl* c) : cam(c) {}
    int ReadEeprom(uint32_t addr, uint8_t* buf, uint32_t len) override;
    int WriteEeprom(uint32_t addr, const uint8_t* buf, uint32_t len) override;
    BaseImpl* const cam;
  };

  // Companion sub-objects; every operation forwards to the camera.
  struct StillImagePart final : IPylvexStillImage {
    explicit StillImagePart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT put_StillSize(int w, int h) override { return cam->put_StillSize(w, h); }
    HRESULT get_StillSize(int* w, int* h) override { return cam->get_StillSize(w, h); }
    HRESULT put_eStillSize(unsigned i) override { return cam->put_eStillSize(i); }
    HRESULT get_eStillSize(unsigned* i) override { return cam->get_eStillSize(i); }
    HRESULT get_StillResolutionNumber() override { return cam->get_StillResolutionNumber(); }
    HRESULT get_StillResolution(unsigned i, int* w, int* h) override { return cam->get_StillResolution(i, w, h); }
    BaseImpl* const cam;
  };
  struct SerialNumberPart final : IPylvexSerialNumber {
    explicit SerialNumberPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT get_SerialNumber(char sn[32]) override { return cam->get_SerialNumber(sn); }
    HRESULT get_ModelName(char name[64]) override { return cam->get_ModelName(name); }
    BaseImpl* const cam;
  };
  struct InternalPart final : IPylvexInternal {
    explicit InternalPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    int32_t get_GrabState() override { return cam->get_GrabState(); }
    uint32_t get_MaxFrameRate() override { return cam->get_MaxFrameRate(); }
    uint32_t get_ResolutionMaxFrameRate(unsigned i) override { return cam->get_ResolutionMaxFrameRate(i); }
    HRESULT GetHistogramEx(PylvexHistogramCallback fn, void* ctx, int mode) override {
      return cam->GetHistogramEx(fn, ctx, mode);
    }
    HRESULT put_ModeTime(int trigger, unsigned time) override { return cam->put_ModeTime(trigger, time); }
    HRESULT get_ModeTime(int trigger, unsigned* time) override { return cam->get_ModeTime(trigger, time); }
    BaseImpl* const cam;
  };
  struct ProcessFlagPart final : IPylvexProcessFlag {
    explicit ProcessFlagPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT put_ProcessFlag(uint32_t f) override { return cam->put_ProcessFlag(f); }
    HRESULT get_ProcessFlag(uint32_t* f) override { return cam->get_ProcessFlag(f); }
    BaseImpl* const cam;
  };
  struct PresetPart final : IPylvexPreset {
    explicit PresetPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT get_PresetNumber(unsigned* n) override { return cam->get_PresetNumber(n); }
    HRESULT get_PresetName(unsigned i, char name[64]) override { return cam->get_PresetName(i, name); }
    HRESULT get_Preset(unsigned i, PresetRecord* r) override { return cam->get_Preset(i, r); }
    HRESULT AddPreset(const char* name) override { return cam->AddPreset(name); }
    HRESULT LoadPreset(int i) override { return cam->LoadPreset(i); }
    HRESULT UpdatePreset(unsigned i) override { return cam->UpdatePreset(i); }
    HRESULT put_PresetAll(const PresetRecord* r, unsigned n) override { return cam->put_PresetAll(r, n); }
    BaseImpl* const cam;
  };
  struct InternalInternalPart final : IPylvexInternalInternal {
    explicit InternalInternalPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT put_Values(PylvexFrameErrorCallback fn, void* ctx) override { return cam->put_Values(fn, ctx); }
    HRESULT SetDeviceFlag(int key) override { return cam->SetDeviceFlag(key); }
    HRESULT ClearDeviceFlag(int key) override { return cam->ClearDeviceFlag(key); }
    HRESULT put_DeviceEvent(int value) override { return cam->put_DeviceEvent(value); }
    HRESULT get_Model(const PylvexModel** m) override { return cam->get_Model(m); }
    BaseImpl* const cam;
  };
  struct VersionPart final : IPylvexVersion {
    explicit VersionPart(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT get_FwVersion(char v[16]) override { return cam->get_FwVersion(v); }
    HRESULT get_HwVersion(char v[16]) override { return cam->get_HwVersion(v); }
    HRESULT get_ProductionDate(char d[10]) override { return cam->get_ProductionDate(d); }
    HRESULT get_FpgaVersion(char v[16]) override { return cam->get_FpgaVersion(v); }
    HRESULT get_Revision(unsigned short* r) override { return cam->get_Revision(r); }
    BaseImpl* const cam;
  };
  struct ST4Part final : IPylvexST4 {
    explicit ST4Part(BaseImpl* c) : cam(c) {}
    HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override { return cam->QueryInterface(riid, ppv); }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }
    HRESULT ST4PlusGuide(unsigned d, unsigned ms) override { return cam->ST4GuideCompanion(d, ms); }
    HRESULT ST4PlusGuideState() override { return cam->ST4GuideStateCompanion(); }
    BaseImpl* const cam;
  };

  std::unique_ptr<ConfigStore> store_;
  EepromAdapter eeprom_{this};
  StillImagePart stillImage_{this};
  SerialNumberPart serialNumber_{this};
  InternalPart internal_{this};
  ProcessFlagPart processFlag_{this};
  PresetPart preset_{this};
  InternalInternalPart internalInternal_{this};
  VersionPart version_{this};
  ST4Part st4_{this};
};

#pragma GCC diagnostic pop

// Builds the pipeline-helper part of a camera: the camera-creation defaults,
// the supported formats and empty defective-pixel lists.
void CreateCamera(PLHlperBase* helper, const PylvexModel* model, ConfigStore* store, int bayer, int32_t sensorWidth,
                  int32_t sensorHeight, bool toneCurve, uint32_t previewCount, uint32_t rawFrameSize,
                  bool perResolutionExposure);

// Changes the sensor data format and rebuilds the pipeline where the model
// needs another one; the callers restart the stream around it.
void SetPixelFormat(PLHlperBase* helper, uint8_t format, bool presetLoad, bool second);

}  // namespace brivo
