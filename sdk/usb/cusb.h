// The device half of every camera object: the USB handle and bulk-transfer
// slots, every vendor request of the library (VenReq), the register, sensor,
// EEPROM and ISP writers, the region-of-interest state shared between the
// application threads and the grabber, and the virtual operations that the
// model device classes override.
#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "brivo/pylvex.h"
#include "usb/transport.h"

namespace brivo {

using RoiRect = PylvexRect;  // left, top, right, bottom; all zero: no region

// One vendor request: direction non-zero is device to host.
struct VenReqRecord {
  uint8_t direction = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

// The first failure of a run of writes that all go out (S_OK when none failed).
class FirstFailure {
 public:
  void operator()(HRESULT hr) {
    if (hr < 0 && first_ >= 0) first_ = hr;
  }
  HRESULT Result() const { return first_; }

 private:
  HRESULT first_ = S_OK;
};

class CUsb;
struct GrabContext;

// The user data of one transfer slot.
struct SlotRecord {
  GrabContext* context = nullptr;
  uint32_t slot = 0;
  uint32_t block = 0;
};

inline constexpr uint32_t kMaxTransfers = 25;

// One frame read (UsbGrabFrame), on that call's stack. The fields from buffer
// to slotLengths are the frame descriptor that OnGrabPacket sees. Completions
// run in whichever thread handles the context's events (the grabber, or the
// event thread's pipe read), so what both sides touch is atomic, and the call
// returns only when no completion of it is left in flight or running.
struct GrabContext {
  CUsb* device = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t schemeKind = 0;
  std::atomic<uint32_t> blocksRead{0};  // blocks accepted so far
  uint32_t blockCount = 0;
  uint32_t totalLength = 0;
  uint32_t schemeCounter = 0;
  uint32_t blockLength = 0;
  uint32_t lastLength = 0;
  int32_t* slotLengths = nullptr;
  const std::atomic<uint8_t>* running = nullptr;
  std::atomic<int32_t> status{1};
  std::atomic<int> done{0};
  std::atomic<uint8_t> pipeResetNeeded{0};
  std::atomic<int32_t> inCallback{0};  // completions of this context running now
  std::atomic<int32_t> pending[kMaxTransfers] = {};
  SlotRecord slotRecords[kMaxTransfers] = {};
  std::atomic<uint32_t> blocksSubmitted{0};  // blocks handed to a transfer so far
  uint32_t timeout = 0;
  int32_t* retryCounter = nullptr;
  uint32_t retryLimit = 0;
  uint32_t transferLength = 0;
  void* extra = nullptr;
};

// The 2630 family's block plan of one frame: the plan kind (1, 2 or 4), the
// block count and the remainder's length; the running offset starts at 0.
void Calc2630(GrabContext* ctx);

// The operations a model may override. A caller that must not run a default
// body asks CUsb::IsDefault first and answers E_NOTIMPL.
#define BRIVO_CUSB_OPS(X)                                                                                              \
  X(bSystemInit)                                                                                                       \
  X(Trigger)                                                                                                           \
  X(Rearm)                                                                                                             \
  X(OnEvent)                                                                                                           \
  X(GetTemperature) X(SpareOp8) X(get_Speed) X(get_Field) X(PreStart) X(AlignRoi) X(OnRoiChanged) X(IspEnWB)           \
      X(IspEnBB) X(IspSetWB) X(IspSetBB) X(IspEnMatrix) X(IspSetMatrix) X(IspSetAWBRect) X(IspSetAERect)               \
          X(IspSetABBRect) X(IspSetGamma) X(HasIspExtensions) X(HasIspGammaBypass) X(Flush) X(SetDdrRealtime)          \
              X(GetMaxFrameRate) X(GetPreciseFrameRateMax) X(GetPreciseFrameRateMin) X(SpareOp31) X(GetFpgaVersion)    \
                  X(GetOpt32) X(GetEepromWriteRequest) X(GetEepromReadRequest) X(ST4PlusGuide) X(PutOpt36) X(PutOpt38) \
                      X(GetOpt36) X(GetOpt38) X(GetOpt39) X(PutOpt37) X(GetOpt37) X(CheckMotorState) X(HasReload)      \
                          X(HasSequencer) X(HasDeviceFeature1) X(Reload) X(write_UART) X(read_UART)                    \
                              X(put_SequencerOnOff) X(put_SequencerNumber) X(put_SequencerExpoTime)                    \
                                  X(put_SequencerExpoGain) X(get_SequencerNumber) X(get_SequencerOnOff)                \
                                      X(HasIspSharpen) X(HasDenoise) X(SetDenoise) X(GetRoiAlign) X(SpareOp61)         \
                                          X(OnGrabPacket) X(GetOpt57) X(put_GlobalResetMode) X(get_GlobalResetMode)    \
                                              X(bSysFini) X(WriteSensorRoi) X(GetLevelRangeRegisters) X(GetRoiExtra)

enum class DeviceOp : int {
#define BRIVO_OP_ENUM(name) k_##name,
  BRIVO_CUSB_OPS(BRIVO_OP_ENUM)
#undef BRIVO_OP_ENUM
      kCount
};

class CUsb {
 public:
  CUsb(const uint8_t* resolutionIndex, uint32_t blockLength, uint8_t endpoint, const PylvexModel* model,
       const char* deviceId, uint32_t transferCount, uint8_t blockScheme2630);
  virtual ~CUsb();
  CUsb(const CUsb&) = delete;
  CUsb& operator=(const CUsb&) = delete;

  // ---- virtual operations, in slot order --------------------------------------
  // The SpareOp* slots have no caller and no override; GetOpt32, PutOpt36..38
  // and GetOpt36..39, GetOpt57 are the device values behind the options of
  // those codes (PYLVEX_OPTION_DEVICE_VALUE_A..F). Their names are fixed by
  // the slot table that the model families override.
  virtual void DeleteThis();
  virtual void Close();
  virtual HRESULT bSystemInit(uint8_t mode);
  virtual HRESULT Trigger(uint16_t frames);
  virtual void Rearm();
  virtual void OnEvent(uint32_t code);
  virtual HRESULT GetTemperature(int16_t* tenths);
  virtual HRESULT SpareOp8();
  virtual uint8_t get_Speed();
  virtual uint32_t get_Field();
  virtual void PreStart();
  virtual RoiRect AlignRoi(const RoiRect& r);
  virtual void OnRoiChanged();
  virtual HRESULT IspEnWB(uint8_t enable);
  virtual void IspEnBB(uint8_t enable);
  virtual HRESULT IspSetWB(int32_t g1, int32_t g2, int32_t g3);
  virtual HRESULT IspSetBB(uint16_t o1, uint16_t o2, uint16_t o3);
  virtual HRESULT IspEnMatrix(uint8_t enable);
  virtual HRESULT IspSetMatrix(const double m[9]);
  virtual HRESULT IspSetAWBRect(uint16_t left, uint16_t width, uint16_t top, uint16_t height);
  virtual HRESULT IspSetAERect(uint16_t left, uint16_t width, uint16_t top, uint16_t height);
  virtual void IspSetABBRect(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
  // table holds at least max(1024, 2^bitDepth) entries.
  virtual HRESULT IspSetGamma(const uint16_t* table, uint32_t bitDepth);
  virtual bool HasIspExtensions();
  virtual bool HasIspGammaBypass();
  virtual HRESULT Flush();
  virtual void SetDdrRealtime(bool on);
  virtual uint32_t GetMaxFrameRate(uint32_t resolution);
  virtual uint32_t GetPreciseFrameRateMax();
  virtual uint32_t GetPreciseFrameRateMin();
  virtual HRESULT SpareOp31();
  virtual HRESULT GetFpgaVersion(uint16_t* version);
  virtual int GetOpt32();
  virtual uint8_t GetEepromWriteRequest();
  virtual uint8_t GetEepromReadRequest();
  virtual HRESULT ST4PlusGuide(uint32_t direction, uint32_t durationMs);
  virtual HRESULT PutOpt36(int32_t value);
  virtual HRESULT PutOpt38(int32_t value);
  virtual HRESULT GetOpt36(int32_t* value);
  virtual HRESULT GetOpt38(int32_t* value);
  virtual HRESULT GetOpt39(int32_t* value);
  virtual HRESULT PutOpt37(int32_t value);
  virtual HRESULT GetOpt37(int32_t* value);
  virtual uint16_t CheckMotorState();
  virtual bool HasReload();
  virtual bool HasSequencer();
  virtual int HasDeviceFeature1();
  virtual HRESULT Reload(int32_t value);
  virtual int32_t write_UART(const uint8_t* data, uint32_t length);
  virtual int32_t read_UART(uint8_t* buffer, uint32_t length);
  virtual HRESULT put_SequencerOnOff(bool on);
  virtual HRESULT put_SequencerNumber(uint16_t n);
  virtual HRESULT put_SequencerExpoTime(uint32_t step, uint32_t time);
  virtual HRESULT put_SequencerExpoGain(uint32_t step, uint32_t gain);
  virtual HRESULT get_SequencerNumber(uint16_t* n);
  virtual HRESULT get_SequencerOnOff(uint8_t* on);
  virtual bool HasIspSharpen();
  virtual bool HasDenoise();
  virtual HRESULT SetDenoise(int32_t level);
  virtual uint32_t GetRoiAlign();
  virtual HRESULT SpareOp61(uint32_t a, uint32_t b, uint32_t c);
  virtual bool OnGrabPacket(GrabContext* ctx, uint32_t slot, void* extra);
  virtual HRESULT GetOpt57(int32_t* value);
  virtual HRESULT put_GlobalResetMode(int32_t value);
  virtual HRESULT get_GlobalResetMode(int32_t* value);
  virtual void bSysFini();
  // The sensor's window for a region; the first failed write.
  virtual HRESULT WriteSensorRoi(const RoiRect& r);
  virtual void GetLevelRangeRegisters(uint16_t regs[17]);
  virtual void GetRoiExtra(const RoiRect& r, uint32_t extra[2]);

  // True while the operation still has CUsb's own body in the object's class.
  bool IsDefault(DeviceOp op) const { return defaults_.test(static_cast<size_t>(op)); }

  // ---- open and close -----------------------------------------------------------
  HRESULT OpenInternalHandle();
  void PostOpenHandle();
  void CloseInternalHandle();
  // Opens the device and allocates the transfer slots; with systemInit runs the
  // start-up requests (modes 1, 0, 1).
  HRESULT bOpenDevice(bool systemInit);
  bool IsOpen() const { return deviceHandle != nullptr; }

  // ---- requests -------------------------------------------------------------------
  // Bytes transferred (>= 0) or a failure code. Lengths above 65535 are refused.
  // Called from inside a transfer completion, the request is queued and sent
  // right after event handling returns; the answer then is E_PENDING.
  int32_t VenReq(const VenReqRecord& req, uint8_t* data, uint32_t length, int32_t* transferred = nullptr);
  // The same with wValue and wIndex XORed with MaskKey().
  int32_t VenReqMasked(const VenReqRecord& req, uint8_t* data, uint32_t length, int32_t* transferred = nullptr);
  // Sends the requests queued from completions (grabber thread, outside event handling).
  void SendDeferredRequests();

  uint16_t MaskKey() const { return static_cast<uint16_t>((maskWord >> 4) | (maskWord << 12)); }

  uint8_t ReadDeviceStatus();
  void bDMAClear();
  HRESULT DeviceReset();
  bool ST4PlusGuideState();
  int32_t WriteEeprom(uint32_t address, const uint8_t* data, uint32_t length);
  int32_t ReadEeprom(uint32_t address, uint8_t* buffer, uint32_t length);
  // Factory block space (request 32): bytes read, 0 on failure.
  uint32_t bEEPROMRead(uint8_t* buffer, uint32_t size, uint32_t address);
  HRESULT bEnableLevelRange(uint8_t enable);
  HRESULT WriteIspPairs(const uint16_t* pairs, uint32_t pairCount);

  HRESULT bWriteFPGAV2(uint16_t address, uint16_t value);
  HRESULT bWriteFPGAObscure(uint16_t address, uint16_t value);
  HRESULT ReadFpgaReg(uint16_t address, int16_t* value);
  HRESULT bWriteSonyI2C(uint16_t reg, uint16_t value);
  HRESULT bWriteSonySPI(uint16_t reg, uint8_t value);
  HRESULT IspEn();
  HRESULT IspEnGamma();
  HRESULT IspSetBayer(int32_t pattern);
  HRESULT IspSetDebayer(int32_t mode);

  // ---- region of interest -----------------------------------------------------------
  void PutRoi(const RoiRect& requested);  // stores the request, marks it pending, OnRoiChanged
  bool TakeRoi(RoiRect* applied, RoiRect* hardware, bool force);
  RoiRect GetRoi();
  void SetHardwareRoi(const RoiRect& r);
  int32_t bWriteRoi(const RoiRect& r);
  bool IsUsb3Model() const { return model && (model->flag & PYLVEX_FLAG_USB30) != 0; }

  // ---- frame transfer --------------------------------------------------------------
  // 1 complete, 0 timed out / restarts exhausted / bad geometry / submit failed,
  // -2 stopped, -3 device gone, -6 no packet in trigger mode.
  int32_t UsbGrabFrame(uint8_t* buffer, const std::atomic<uint8_t>* running, uint32_t blockLen, uint32_t totalLength,
                       uint32_t timeoutMs, uint32_t blockCountOrZero, void* extra);

  // ---- fields, in declaration order -----------------------------------------------------
  const PylvexModel* model;
  uint32_t blockLength;
  uint32_t transferCount;
  uint8_t endpoint;
  uint8_t blockScheme2630;
  const uint8_t* resolutionIndex;
  char deviceId[4096];
  uint8_t triggerMode = 0, triggerVariant = 0;
  HRESULT hrUsb = E_UNEXPECTED;
  uint16_t maskWord = 0;  // the session word; K is MaskKey() (tests may fix it)
  uint16_t productId = 0, revision = 0;
  std::unique_ptr<usb::Context> usbContext;
  std::unique_ptr<usb::DeviceHandle> deviceHandle;
  int claimResult = 0;  // the interface claim of the last open (a libusb code)
  // Event-pipe reads that did not end even after their cancel: kept, with the
  // buffer their transfer points to, until the handle closes.
  std::vector<std::shared_ptr<void>> strandedReads;  // event thread only
  std::unique_ptr<usb::Transfer> transfers[kMaxTransfers];
  uint8_t* blocks[kMaxTransfers] = {};
  bool blockIsDeviceMemory[kMaxTransfers] = {};
  std::mutex transferLock;  // guards the transfer slots' hand-out and the restart step
  // One frame completion at a time, whichever thread handles the events.
  std::mutex completionLock;  // guards a grab context's per-completion state (retries, slot lengths)
  uint8_t roiPending = 0;
  std::mutex roiLock;  // guards roiPending and the three rectangles
  RoiRect roiRequested{}, roiApplied{}, roiHardware{};
  uint32_t noPacketTimeout = 0;
  uint8_t featureLevel = 0;
  // The binning byte has its one owner here; the pipeline helper reaches it
  // through its binning hooks. The speed level's owner is the helper
  // (PLHlperBase::speed): the device keeps no copy.
  uint8_t binning = 1;
  void (*eventCallback)(uint32_t, void*) = nullptr;
  void* eventContext = nullptr;

 protected:
  using DefaultSet = std::bitset<static_cast<size_t>(DeviceOp::kCount)>;
  void SetDefaults(const DefaultSet& d) { defaults_ = d; }
  template <class T>
  friend class DeviceClass;

 private:
  friend void GrabCallback(usb::Transfer* t);
  friend void SubmitTransfer(CUsb* dev, GrabContext* ctx);
  int32_t SendNow(const VenReqRecord& req, uint8_t* data, uint16_t length, int32_t* transferred);
  HRESULT StatusWrite(const char* name, uint8_t request, uint16_t value, uint16_t index, bool badStatusFails);
  void FreeSlots();

  DefaultSet defaults_;
  struct Deferred {
    VenReqRecord req;
    std::vector<uint8_t> data;
  };
  std::mutex deferredLock;  // guards deferred_
  std::vector<Deferred> deferred_;
  std::atomic<bool> hasDeferred_{false};
};

// Model device classes derive through this template so that IsDefault knows
// which operations their class (or a family class between) overrides:
//   class CJv29 : public DeviceClass<CJv29, CCmos> { ... };
template <class T>
class DeviceClass {
 public:
  static CUsb::DefaultSet Defaults() {
    CUsb::DefaultSet d;
#define BRIVO_OP_DEFAULT(name) \
  d.set(static_cast<size_t>(DeviceOp::k_##name), std::is_same_v<decltype(&T::name), decltype(&CUsb::name)>);
    BRIVO_CUSB_OPS(BRIVO_OP_DEFAULT)
#undef BRIVO_OP_DEFAULT
    return d;
  }
  static void Apply(T* self) { self->SetDefaults(Defaults()); }
};

// Registers, in the constructor of the most derived device class, which
// operations it overrides: BRIVO_DEVICE_CLASS(CJv29) at the end of its ctor.
#define BRIVO_DEVICE_CLASS(T) ::brivo::DeviceClass<T>::Apply(this)

// Blocks of 64 rows, or of 0x10000 bytes for rows of 4096 bytes; block count 0.
int32_t ReadFrameBlocks(CUsb* dev, uint8_t* buffer, uint32_t rowBytes, uint32_t rows,
                        const std::atomic<uint8_t>* running, uint32_t timeoutMs);

}  // namespace brivo
