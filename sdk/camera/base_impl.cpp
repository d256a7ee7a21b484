// Camera object: construction, interface lookup, companions, notifications,
// the first device start and the restore of the stored device state.
#include "base/frame_block.h"
#include "camera/base_impl.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {
// Either flag is enough: the tests against this mask ask for a nonzero result, not for both bits.
constexpr uint64_t kTriggerFlags = PYLVEX_FLAG_TRIGGER_SOFTWARE | PYLVEX_FLAG_TRIGGER_EXTERNAL;
}  // namespace

// ---------------------------------------------------------------------------
// Wait-state.

void WaitState::Set() {
  // Setting twice before a wait still gives one wake-up, because the value is 1 and not a count.
  // With several waiters, the first to run takes the value back to 0 and the others go on waiting.
  std::lock_guard<std::mutex> lock(mutex_);
  value_ = 1;
  cond_.notify_all();
}

void WaitState::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  value_ = 0;
  cond_.notify_all();
}

void WaitState::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers a set that came before the wait, spurious wake-ups, and the notification
  // from Reset, which leaves the value at 0.
  cond_.wait(lock, [this] { return value_ > 0; });
  value_ = 0;
}

bool WaitState::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On a timeout the value is left alone, so a set that comes later is kept for the next wait.
  if (!cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return value_ > 0; })) return false;
  value_ = 0;
  return true;
}

std::unique_ptr<WaitState> WaitState::Create(int32_t initial) {
  // The nothrow form turns exhausted memory into a null pointer, which is why users test the
  // pointer before they signal.
  return std::unique_ptr<WaitState>(new (std::nothrow) WaitState(initial));
}

// ---------------------------------------------------------------------------
// Raw-frame pool.

CameraBufferImpl::CameraBufferImpl(uint32_t size) : rawSize(size) {
  // Rounds up to whole KiB: 1 gives 1024, 1024 stays 1024, 1025 gives 2048, and size 0 still gets
  // 1024. Widening to size_t before the addition keeps a size near the 32-bit limit from wrapping
  // where size_t is 64 bits.
  const size_t bytes = (static_cast<size_t>(std::max<uint32_t>(size, 1)) + 1023) / 1024 * 1024;
  // A slot without memory stays without a buffer; nothing is reported here.
  for (FrameNode& n : nodes) n.ownBuffer = static_cast<uint8_t*>(AllocFrameBlock(bytes));
  // Must follow the allocation, since it copies each node's own buffer pointer into its image
  // pointer. It sends no signal; nodeFree starts at 1 instead, to announce the nodes already on
  // the free list.
  Rebuild();
  nodeFree = WaitState::Create(1);
  nodeReady = WaitState::Create(0);
}

CameraBufferImpl::~CameraBufferImpl() {
  for (FrameNode& n : nodes) FreeFrameBlock(n.ownBuffer);
}

void CameraBufferImpl::PushFreeFrame(FrameNode* node) {
  {
    // The lock ends before the signal, so a woken thread can take the node without first blocking
    // on poolMutex. The free list is a stack: the node returned last is handed out first.
    std::lock_guard<std::mutex> lock(poolMutex);
    node->next = freeHead;
    freeHead = node;
  }
  if (nodeFree) nodeFree->Set();
}

FrameNode* CameraBufferImpl::TakeFree() {
  // Gives null at once when the list is empty; waiting on nodeFree is left to the caller.
  std::lock_guard<std::mutex> lock(poolMutex);
  FrameNode* n = freeHead;
  if (n) {
    freeHead = n->next;
    n->next = nullptr;
  }
  return n;
}

void CameraBufferImpl::PushReady(FrameNode* node) {
  // Frames leave in the order they arrived, unlike the free list. The nodeReady signal is not
  // raised here, so the caller has to do it.
  std::lock_guard<std::mutex> lock(poolMutex);
  node->next = nullptr;
  if (readyTail)
    readyTail->next = node;
  else
    readyHead = node;
  readyTail = node;
}

FrameNode* CameraBufferImpl::TakeReady() {
  std::lock_guard<std::mutex> lock(poolMutex);
  FrameNode* n = readyHead;
  if (n) {
    readyHead = n->next;
    // Without this, the next PushReady would link its node behind one that has already left, and
    // readyHead would stay null.
    if (!readyHead) readyTail = nullptr;
    n->next = nullptr;
  }
  return n;
}

// Each step takes and releases poolMutex by itself. Holding it around the loop would deadlock, as
// the mutex is not recursive.
void CameraBufferImpl::Drain() {
  while (FrameNode* n = TakeReady()) PushFreeFrame(n);
}

void CameraBufferImpl::Rebuild() {
  // No thread may hold a node or be filling one at this point: all nodes go back on the free list,
  // so a node still in use would be handed out a second time.
  std::lock_guard<std::mutex> lock(poolMutex);
  readyHead = readyTail = nullptr;
  freeHead = nullptr;
  // Counting down while pushing at the head leaves nodes[0] first, then 1, then 2.
  for (int i = kNodes - 1; i >= 0; --i) {
    FrameNode& n = nodes[i];
    uint8_t* own = n.ownBuffer;
    n = FrameNode{};
    n.ownBuffer = own;
    n.image = own;
    n.next = freeHead;
    freeHead = &n;
  }
}

// ---------------------------------------------------------------------------
// Construction.

BaseImpl::BaseImpl(uint32_t rawFrameSize, uint32_t defPreview, const PylvexModel* m, ConfigStore* store,
                   const ResolutionEntry* table)
    : rawPool(rawFrameSize),
      resolutions(table),
      model(m),
      defaultPreview(defPreview),
      previewIndex(defPreview),
      store_(store) {
  // Flags() reads model, which the initializer list has already set. A null model has no flags and
  // so gets the wait-state too.
  if (!(Flags() & kTriggerFlags)) triggerWait = WaitState::Create(0);
}

BaseImpl::~BaseImpl() {
  // The caller stopped the camera; what the stop left is freed here.
  std::lock_guard<std::mutex> lock(queueMutex);
  // The records hold plain pointers, so their buffers are released by hand. A buffer must sit in
  // just one of these places, or it would be freed twice; a pooled still buffer is therefore
  // either in stillQueue or in stillBufferPool.
  for (QueueRecord& r : freeQueue) FreeFrameBlock(r.buffer);
  for (QueueRecord& r : readyQueue) FreeFrameBlock(r.buffer);
  for (QueueRecord& r : stillQueue) FreeFrameBlock(r.buffer);
  for (void* b : stillBufferPool) FreeFrameBlock(b);
  FreeFrameBlock(pushBuffer);
  freeQueue.clear();
  readyQueue.clear();
  stillQueue.clear();
  stillBufferPool.clear();
  pushBuffer = nullptr;
}

void CreateCamera(PLHlperBase* helper, const PylvexModel* model, ConfigStore* store, int bayer, int32_t sensorWidth,
                  int32_t sensorHeight, bool toneCurve, uint32_t previewCount, uint32_t rawFrameSize,
                  bool perResolutionExposure) {
  // A missing helper makes the whole call a no-op, while a missing model only means that the
  // presets get a null name.
  if (!helper) return;
  helper->InitPresets(store, model ? model->name : nullptr);
  helper->InitHelperDefaults(model, store, bayer, sensorWidth, sensorHeight, toneCurve, previewCount, rawFrameSize,
                             perResolutionExposure);
  helper->ClearFaultPoints();
}

bool BaseImpl::IsOpen() const { return device && device->IsOpen(); }

// ---------------------------------------------------------------------------
// Interface lookup.

HRESULT BaseImpl::QueryInterface(const PylvexGuid& riid, void** ppv) {
  // The result is cleared before the search, so an unknown interface leaves null behind together
  // with E_NOINTERFACE. Nothing is counted: AddRef and Release return a constant, and the object
  // lives until Close. The companions forward their own lookups here, so each interface can be
  // reached from any other, and IUnknown gives the same pointer whichever one was asked.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IPylvexStillImage)
    *ppv = static_cast<IPylvexStillImage*>(&stillImage_);
  else if (riid == IID_IPylvex || riid == IID_IUnknown)
    *ppv = static_cast<IPylvex*>(this);
  else if (riid == IID_IPylvexSerialNumber)
    *ppv = static_cast<IPylvexSerialNumber*>(&serialNumber_);
  else if (riid == IID_IPylvexInternal)
    *ppv = static_cast<IPylvexInternal*>(&internal_);
  else if (riid == IID_IPylvexProcessFlag)
    *ppv = static_cast<IPylvexProcessFlag*>(&processFlag_);
  else if (riid == IID_IPylvexInternalInternal)
    *ppv = static_cast<IPylvexInternalInternal*>(&internalInternal_);
  else if (riid == IID_IPylvexPreset)
    *ppv = static_cast<IPylvexPreset*>(&preset_);
  else if (riid == IID_IPylvexVersion)
    *ppv = static_cast<IPylvexVersion*>(&version_);
  else if (riid == IID_IPylvexST4)
    *ppv = static_cast<IPylvexST4*>(&st4_);
  else
    return E_NOINTERFACE;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Events and notifications.

void BaseImpl::RaiseEvent(uint32_t code) {
  // The callbacks are copied under callbackLock and called after it is released. A callback may
  // thus install another one, for example through put_Values, without deadlocking. A call already
  // under way can still use the old pair after a replacement.
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(code, cb.eventSinkCtx);
}

void BaseImpl::EVENT_CALLBACK(uint32_t code, void* camera) {
  auto* self = static_cast<BaseImpl*>(camera);
  if (!self) return;
  BRIVO_TRACE("%s: %u", "EVENT_CALLBACK", code);
  // With a callback thread the event is queued for it, and the thread that raised the event does
  // not wait for the application. Without one, the application is called right here on the raising
  // thread.
  if (self->callbackQueueWait && self->callbackThreadExists.load()) {
    {
      std::lock_guard<std::mutex> lock(self->callbackQueueMutex);
      self->callbackEvents.push_back(code);
    }
    // The code is in the queue before the signal, so the woken thread finds it. Several events may
    // share one wake-up, which means the reader has to empty the queue each time.
    self->callbackQueueWait->Set();
    return;
  }
  const Callbacks cb = self->TakeCallbacks();
  if (cb.event) cb.event(code, cb.eventCtx);
}

int BaseImpl::NotifyExpo() {
  // One copy serves both calls, so the sink and the specific callback come from the same moment.
  // The general event goes out first, then the callback with its values; either may be absent. The
  // other notifications with a callback of their own follow the same order.
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(PYLVEX_EVENT_EXPOSURE, cb.eventSinkCtx);
  if (cb.expo) cb.expo(cb.expoCtx);
  return 0;
}

int BaseImpl::NotifyTempTint(int32_t temperature, int32_t tint) {
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(PYLVEX_EVENT_TEMPTINT, cb.eventSinkCtx);
  if (cb.tempTint) cb.tempTint(temperature, tint, cb.tempTintCtx);
  return 0;
}

int BaseImpl::NotifyWhiteBalance(const int32_t gains[3]) {
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(PYLVEX_EVENT_WBGAIN, cb.eventSinkCtx);
  if (cb.whiteBalance) cb.whiteBalance(gains, cb.whiteBalanceCtx);
  return 0;
}

int BaseImpl::NotifyChrome() {
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(PYLVEX_EVENT_CHROME, cb.eventSinkCtx);
  if (cb.chrome) cb.chrome(cb.chromeCtx);
  return 0;
}

int BaseImpl::NotifyBlackBalance(const uint16_t offsets[3]) {
  const Callbacks cb = TakeCallbacks();
  if (cb.eventSink) cb.eventSink(PYLVEX_EVENT_BLACK, cb.eventSinkCtx);
  if (cb.blackBalance) cb.blackBalance(offsets, cb.blackBalanceCtx);
  return 0;
}

int BaseImpl::NotifyFfc() {
  // There is no separate callback for this one, so the event sink alone carries it.
  RaiseEvent(PYLVEX_EVENT_FFC);
  return 0;
}

int BaseImpl::NotifyDfc() {
  RaiseEvent(PYLVEX_EVENT_DFC);
  return 0;
}

// ---------------------------------------------------------------------------
// Companions.

HRESULT BaseImpl::ReadVersion(uint8_t request, char out[16]) {
  // Reads into a local buffer, so the caller's text stays unchanged when the request fails. A
  // negative result is passed on as the error, and a reply of zero bytes counts as a failure too.
  if (!out) return E_POINTER;
  if (!device) return E_UNEXPECTED;
  uint8_t buf[16] = {};
  const int32_t r = device->VenReq({1, request, 0, 0}, buf, sizeof buf);
  if (r < 0) return r;
  if (r == 0) return E_FAIL;
  // Bounds the copy to 16 bytes whatever length was reported. A reply of 5 bytes is copied and
  // gets its terminator at index 5.
  const size_t n = std::min<size_t>(static_cast<size_t>(r), sizeof buf);
  std::memcpy(out, buf, n);
  if (n < sizeof buf) out[n] = '\0';
  return S_OK;
}

HRESULT BaseImpl::get_FwVersion(char fwver[16]) { return ReadVersion(30, fwver); }
HRESULT BaseImpl::get_HwVersion(char hwver[16]) { return ReadVersion(31, hwver); }

namespace {
// The serial-number record of the factory block, once the helper read a valid one.
bool HelperSerialRecord(const PLHlperBase* helper, char out[32]) { return helper && helper->SerialRecord(out); }
}  // namespace

HRESULT BaseImpl::get_ProductionDate(char pdate[10]) {
  if (!pdate) return E_POINTER;
  char serial[32];
  if (!HelperSerialRecord(helper, serial)) return E_FAIL;
  pdate[0] = '2';
  pdate[1] = '0';
  // Characters 2 to 7 of the serial number are the date without its century: with "240315" there,
  // the result is "20240315". The terminator lands at index 8, so 9 of the 10 bytes are used.
  std::memcpy(pdate + 2, serial + 2, 6);
  pdate[8] = '\0';
  return S_OK;
}

HRESULT BaseImpl::get_SerialNumber(char sn[32]) {
  if (!sn) return E_POINTER;
  char serial[32];
  if (!HelperSerialRecord(helper, serial)) return E_FAIL;
  // Copies the full 32-byte record, so the caller's array must have that size whatever the length
  // of the text.
  std::memcpy(sn, serial, sizeof serial);
  return S_OK;
}

HRESULT BaseImpl::get_FpgaVersion(char fpgaver[16]) {
  if (!fpgaver) return E_POINTER;
  if (!device) return E_UNEXPECTED;
  uint16_t v = 0;
  const HRESULT hr = device->GetFpgaVersion(&v);
  if (!Failed(hr))
    std::snprintf(fpgaver, 16, "%hu.%hu", static_cast<unsigned short>(v >> 8), static_cast<unsigned short>(v & 0xFF));
  return hr;
}

HRESULT BaseImpl::get_Revision(unsigned short* pRevision) {
  if (!pRevision) return E_POINTER;
  *pRevision = device ? device->revision : 0;
  // A camera without a device reports revision 0 and still succeeds.
  return S_OK;
}

int32_t BaseImpl::get_GrabState() { return static_cast<int32_t>(grabErrorKind.load()); }

// Follows the current preview index, while the next operation takes an index from the caller and
// passes it on unchecked. Both give 0 without a device.
uint32_t BaseImpl::get_MaxFrameRate() { return device ? device->GetMaxFrameRate(previewIndex.load()) : 0; }

uint32_t BaseImpl::get_ResolutionMaxFrameRate(unsigned index) { return device ? device->GetMaxFrameRate(index) : 0; }

HRESULT BaseImpl::GetHistogramEx(PylvexHistogramCallback fn, void* ctx, int mode) {
  // Refused before the stream has started, so a caller has to set this again after a start that
  // follows a refusal.
  if (!started.load() || !helper) return E_UNEXPECTED;
  helper->histogram = fn;
  helper->histogramCtx = ctx;
  helper->histogramMode = mode;
  // Comes last because the three fields above must hold the new values when the helper applies
  // them.
  helper->ApplyHistogramCallback();
  return S_OK;
}

HRESULT BaseImpl::put_Values(PylvexFrameErrorCallback fn, void* ctx) {
  // Function and context change together under the lock, so a stream thread cannot pair a new
  // function with an old context. A null function removes the callback and drops its context.
  std::lock_guard<std::mutex> lock(callbackLock);
  callbacks.frameError = fn;
  callbacks.frameErrorCtx = fn ? ctx : nullptr;
  return S_OK;
}

// No device of this build has the flag of key -4: the flag would be a byte
// nothing reads, so the operations answer as for a feature the model lacks.
HRESULT BaseImpl::SetDeviceFlag(int key) { return key != -4 ? E_INVALIDARG : E_NOTIMPL; }

HRESULT BaseImpl::ClearDeviceFlag(int key) { return key != -4 ? E_INVALIDARG : E_NOTIMPL; }

HRESULT BaseImpl::put_DeviceEvent(int value) {
  if (!device || device->IsDefault(DeviceOp::k_OnEvent)) return E_NOTIMPL;
  device->OnEvent(static_cast<uint32_t>(value));
  return S_OK;
}

HRESULT BaseImpl::get_Model(const PylvexModel** ppModel) {
  if (!ppModel) return E_POINTER;
  *ppModel = model;
  return S_OK;
}

HRESULT BaseImpl::ST4GuideCompanion(unsigned nDirect, unsigned nDuration) {
  if (!device) return E_UNEXPECTED;
  return device->ST4PlusGuide(nDirect, nDuration);
}

// S_OK needs a device that reports a nonzero state; an idle device and a missing one both give
// S_FALSE.
HRESULT BaseImpl::ST4GuideStateCompanion() { return device && device->ST4PlusGuideState() ? S_OK : S_FALSE; }

// ---------------------------------------------------------------------------
// The user EEPROM as the settings store reaches it: through the camera's own
// EEPROM operations, so the library's first 192 bytes stay out of its reach.

int BaseImpl::EepromAdapter::ReadEeprom(uint32_t addr, uint8_t* buf, uint32_t len) {
  return cam->read_EEPROM(addr, buf, len);
}

int BaseImpl::EepromAdapter::WriteEeprom(uint32_t addr, const uint8_t* buf, uint32_t len) {
  return cam->write_EEPROM(addr, buf, len);
}

// ---------------------------------------------------------------------------
// First device start and the stored device state.

void BaseImpl::FirstUSB() {
  if (helper) helper->PLHlperOpenDevice();
  const HRESULT hrUsb = device ? device->hrUsb : E_UNEXPECTED;
  BRIVO_TRACE("%s: hrUsb = 0x%08x", "FirstUSB", static_cast<uint32_t>(hrUsb));
  ConfigStore* store = store_.get();
  // During a firmware update the stored state is not applied, and the pipeline initialization at
  // the end of LoadStoredState is skipped with it.
  if (store && store->FirmwareUpdate()) return;
  // Runs before LoadStoredState, so that the settings are loaded by the time they are read. It is
  // tried only when the device opened with S_OK and the store is of the EEPROM kind.
  if (hrUsb == S_OK && store && store->HasTree() && store->Kind() == 'e') store->LoadEeprom(&eeprom_);
  LoadStoredState();
}

namespace {

// The stored binning value as the device takes it: 1..8 as they are, the
// averaging form for large values, 1 for the rest.
uint8_t StoredBinning(int32_t v) {
  // Examples: 4 stays 4, 0 and -3 give 1, 9 to 127 give 1, and 128 to 255 or anything larger give
  // 0x81.
  if (v >= 1 && v <= 8) return static_cast<uint8_t>(v);
  if (v <= 0) return 1;
  if (v > 255 || (v & 0x80)) return 0x81;
  return 1;
}

uint16_t BlackLevelLimit(uint64_t f) {
  // The limits are 31 scaled by the extra bits over 8: 31 * 4 = 124 for 10 bits, 31 * 16 = 496 for
  // 12, 31 * 64 = 1984 for 14 and 31 * 256 = 7936 for 16.
  if (f & PYLVEX_FLAG_RAW10) return 124;
  if (f & PYLVEX_FLAG_RAW12) return 496;
  if (f & PYLVEX_FLAG_RAW14) return 1984;
  if (f & PYLVEX_FLAG_RAW16) return 7936;
  return 31;
}

}  // namespace

void BaseImpl::LoadStoredState() {
  ConfigStore* store = store_.get();
  const bool tree = store && store->HasTree();
  const uint64_t f = Flags();
  // Models with a single resolution keep their index. The upper bound is the count minus 1, as the
  // index selects a row of the resolution table.
  if (tree && PreviewCount() > 1) {
    previewIndex.store(store->GetUInt("PreviewSize", previewIndex.load(), 0, PreviewCount() - 1));
    if (StillCount() > 1) stillIndex.store(store->GetUInt("StillSize", stillIndex.load(), 0, StillCount() - 1));
  }
  // The indices above belong to the camera and are restored even without a helper; the rest is
  // helper state.
  if (!helper) return;
  PLHlperBase& h = *helper;
  if (!h.PLHlperGetBlockScheme() && !h.faultPointsRead) h.OnReadFaultPoint();

  if (tree) {
    if ((f & kTriggerFlags) && store->God()) {
      h.LoadModeTime(true, &h.triggerModeTime);
      h.LoadModeTime(false, &h.videoModeTime);
    }
    // Current values serve as defaults, so a missing key changes nothing. The maximum is capped
    // before the cast to 16 bits: 70000 would otherwise wrap to 4464.
    h.speed =
        store->GetShort("FrameRate", h.speed, 0, static_cast<uint16_t>(std::min<uint32_t>(model->maxspeed, 0xFFFF)));
    if (f & PYLVEX_FLAG_BINSKIP_SUPPORTED) h.skip = store->GetIntRange("Skip", h.skip, 0, 1);
    // Read over the full int range on purpose, because StoredBinning does the narrowing and has to
    // see large and negative values as they were stored.
    h.PLHlperSetBinning(StoredBinning(store->GetIntRange("Binning", 1, INT32_MIN, INT32_MAX)));
    if (f & PYLVEX_FLAG_FAN)
      h.fanSpeed =
          store->GetShort("Fan", h.fanSpeed, 0, static_cast<uint16_t>(std::min<uint32_t>(model->maxfanspeed, 0xFFFF)));
    if (f & PYLVEX_FLAG_TEC_ONOFF) {
      h.tecOn = store->GetIntRange("TEC", h.tecOn, 0, 1);
      h.tecTarget = store->GetIntRange("TECTarget", h.tecTarget, -300, 300);
    }
    if (f & PYLVEX_FLAG_HEAT) {
      if (const auto text = store->GetText("Heat")) {
        int16_t v = 0;
        const char* b = text->data();
        const char* e = b + text->size();
        auto [p, ec] = std::from_chars(b, e, v);
        // The whole text must be one number that fits int16_t: "12" is taken, while "12x", "40000"
        // and an empty text leave the heat setting as it was.
        if (ec == std::errc() && p == e && !text->empty()) {
          const uint32_t maximum = h.PLHlperGetHeatMax();
          // Negative values become 0 before the unsigned comparison, where -1 would turn into a
          // huge number and come out as the maximum.
          h.heat = v < 0 ? 0 : static_cast<int16_t>(std::min<uint32_t>(static_cast<uint32_t>(v), maximum));
        }
      }
    }
    if (f & PYLVEX_FLAG_BLACKLEVEL) h.blackLevel = store->GetShort("BlackLevel", h.blackLevel, 0, BlackLevelLimit(f));
    if (h.supportedCount > 1) {
      // The cap comes before the lookup because the value is used as an index: a stored 200
      // becomes 11. A format the model does not support is ignored and the current one stays.
      const uint8_t fmt = std::min<uint8_t>(store->GetByte("PixelFormat", h.format), 11);
      if (h.supported[fmt]) h.format = fmt;
    }
  }
  // Runs with or without a settings tree, and after the restored values, so the pipeline starts
  // with the stored format and binning.
  h.PLInit(nullptr, 0, 0);
  if (tree) {
    uint16_t bb[3] = {0, 0, 0};
    // Needs the final format, since the offsets are loaded for h.format; loading them before the
    // format was restored could pick those of another one.
    h.LoadBlackBalance(bb, h.format);
    h.SetBlackBalance(bb);
  }
}

void BaseImpl::DdrRealtime() {
  int ae = 0;
  // Either setting at 1 forces the mode on. Otherwise it follows auto exposure, and only with no
  // trigger credits left and the device in trigger mode 0. The null check on device stands before
  // the read of its trigger mode, and a failed auto exposure query counts as off.
  const bool on =
      realTimeMode.load() == 1 || realTimeOption.load() == 1 ||
      (triggerCredits.load() == 0 && device && device->triggerMode == 0 && !Failed(get_AutoExpoEnable(&ae)) && ae != 0);
  BRIVO_TRACE("DdrRealtime: %s", on ? "true" : "false");
  if (device) device->SetDdrRealtime(on);
}

}  // namespace brivo
