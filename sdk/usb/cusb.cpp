/*
 * Controls a camera through USB vendor requests: it opens and closes the device, sends requests,
 * and builds the register, EEPROM, ISP and region operations on them. VenReq queues a request made
 * inside event handling and otherwise hands it to SendNow, which retries while the transport is
 * busy. Register access goes through VenReqMasked, which XORs value and index with a key, and
 * StatusWrite then checks the device's status byte. Negative results are failures throughout. Many
 * operations here are defaults that report E_NOTIMPL or a fixed answer until a derived class
 * overrides them. The region of interest is shared state under roiLock, recorded by PutRoi and
 * collected by TakeRoi.
 */
#include "usb/cusb.h"
#include "base/frame_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "base/clock.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/enumerate.h"

namespace brivo {

namespace {
constexpr uint8_t kIn = 1;
constexpr uint8_t kOut = 0;
const char* OnOff(bool b) { return b ? "true" : "false"; }
}  // namespace

// Stores settings only; OpenInternalHandle opens the device. count is cut to kMaxTransfers, the
// number of slots FreeSlots walks. resIndex is kept as a pointer and read again in bWriteRoi, so
// it must stay valid as long as this object, or be null.
CUsb::CUsb(const uint8_t* resIndex, uint32_t blockLen, uint8_t ep, const PylvexModel* m, const char* id, uint32_t count,
           uint8_t scheme2630)
    : model(m),
      blockLength(blockLen),
      transferCount(std::min<uint32_t>(count, kMaxTransfers)),
      endpoint(ep),
      blockScheme2630(scheme2630),
      resolutionIndex(resIndex) {
  deviceId[0] = 0;
  if (id) {
    // strncpy writes no terminator when id fills the space, so the last byte is set by hand. A
    // null id leaves the string empty.
    std::strncpy(deviceId, id, sizeof deviceId - 1);
    deviceId[sizeof deviceId - 1] = 0;
  }
  // Trace logs of a session stay readable: no masking while tracing.
  if (!TraceOn()) {
    // The low 32 bits of the clock seed the generator, and the low 16 bits of its first number
    // become the mask.
    std::mt19937 gen(static_cast<uint32_t>(CurrentClock().NowNs()));
    maskWord = static_cast<uint16_t>(gen());
  }
  defaults_.set();
}

CUsb::~CUsb() { CUsb::Close(); }

// The object must come from new and must not be touched afterwards. Closing here happens while a
// derived object is still whole; the destructor's own Close then finds no handle and returns.
void CUsb::DeleteThis() {
  Close();
  delete this;
}

void CUsb::FreeSlots() {
  // Walks all the slots and not just transferCount; empty ones are skipped. Each transfer goes
  // before the block of its slot. Device memory needs the open handle and the same blockLength it
  // was allocated with, so both must be unchanged until here.
  for (uint32_t i = 0; i < kMaxTransfers; ++i) {
    transfers[i].reset();
    if (blocks[i]) {
      if (blockIsDeviceMemory[i] && deviceHandle)
        deviceHandle->DevMemFree(blocks[i], blockLength);
      else
        FreeFrameBlock(blocks[i]);
    }
    blocks[i] = nullptr;
    blockIsDeviceMemory[i] = false;
  }
}

void CUsb::Close() {
  BRIVO_TRACE("%s: <--", "FiniUSB");
  // Makes a second Close harmless: without a handle there is nothing to stop or free.
  if (!deviceHandle) {
    BRIVO_TRACE("%s: -->", "FiniUSB");
    return;
  }
  // E_UNEXPECTED marks a device that is already shut down. It is set before the two requests, and
  // their results are ignored, so that closing goes on even if the camera no longer answers.
  if (hrUsb != E_UNEXPECTED) {
    hrUsb = E_UNEXPECTED;
    bSystemInit(0);
    bSysFini();
  }
  BRIVO_TRACE("%s: <--", "Close");
  // Must come before the handle is closed, since device memory is given back through it.
  FreeSlots();
  CloseInternalHandle();
  BRIVO_TRACE("%s: -->", "Close");
  BRIVO_TRACE("%s: -->", "FiniUSB");
}

// ---- open ---------------------------------------------------------------------

HRESULT CUsb::OpenInternalHandle() {
  BRIVO_TRACE("%s", "OpenInternalHandle");
  uint16_t bcdUsb = 0, bcdDevice = 0;
  HRESULT hr = usb_open(deviceId, &usbContext, &deviceHandle, &productId, &bcdUsb, &bcdDevice);
  // The handle decides, not hr. The cleanup also drops a context that was created before the open
  // failed.
  if (!deviceHandle) {
    CloseInternalHandle();
    return hr;
  }
  // bSysFini picks its form of the stop request by this number.
  revision = bcdDevice;
  PostOpenHandle();
  return S_OK;
}

void CUsb::PostOpenHandle() {
  // A failure is not fatal here: requests still work. Streaming needs the
  // claim (bOpenDevice checks it).
  claimResult = deviceHandle ? deviceHandle->ClaimInterface(0) : 0;
  BRIVO_TRACE("%s", "PostOpenHandle");
  BRIVO_TRACE("%s, %hu", "bGetRevision", revision);
}

void CUsb::CloseInternalHandle() {
  BRIVO_TRACE("%s: <--", "CloseInternalHandle");
  strandedReads.clear();  // before the handle and context they belong to
  // What was claimed is released before the close, as libusb asks.
  if (deviceHandle && claimResult == 0) deviceHandle->ReleaseInterface(0);
  claimResult = 0;
  // libusb wants a device closed before its context goes, so the order of these two resets
  // matters.
  deviceHandle.reset();
  usbContext.reset();
  BRIVO_TRACE("%s: -->", "CloseInternalHandle");
}

// ---- VenReq -------------------------------------------------------------------

int32_t CUsb::VenReq(const VenReqRecord& req, uint8_t* data, uint32_t length, int32_t* transferred) {
  if (!deviceHandle) return E_UNEXPECTED;
  if (length > 0xFFFF) return E_INVALIDARG;  // wLength has 16 bits
  if (usb::InEventHandling(usbContext.get())) {
    // Inside a completion the transport answers busy until the completion
    // returns; queue the request for right after event handling instead.
    Deferred d{req, {}};
    // OUT data is copied, because the caller's buffer may be gone by the time the request is sent.
    // An IN request gets a buffer of its own whose answer is dropped, so a deferred read returns
    // E_PENDING and no data.
    if (!req.direction && length) d.data.assign(data, data + length);
    if (req.direction) d.data.assign(length, 0);
    std::lock_guard<std::mutex> l(deferredLock);
    deferred_.push_back(std::move(d));
    hasDeferred_.store(true);
    BRIVO_TRACE("%s: 0x%02hhx, deferred", "VenReq", req.request);
    return E_PENDING;
  }
  // Requests queued earlier go out first, which keeps them ahead of this one. The atomic flag
  // spares the lock when nothing is queued.
  if (hasDeferred_.load()) SendDeferredRequests();
  return SendNow(req, data, static_cast<uint16_t>(length), transferred);
}

// Returns the byte count, or a failure code made from the libusb error. transferred receives the
// raw libusb result even on failure, so it can be negative.
int32_t CUsb::SendNow(const VenReqRecord& req, uint8_t* data, uint16_t length, int32_t* transferred) {
  BRIVO_TRACE("%s(%s): 0x%02hhx, 0x%04hx, 0x%04hx", "VenReq", req.direction ? "IN" : "OUT", req.request, req.index,
              req.value);
  // bmRequestType: vendor request to the device, IN (0xC0) or OUT (0x40).
  constexpr uint8_t kVendorIn = 0xC0, kVendorOut = 0x40;
  const uint8_t type = req.direction ? kVendorIn : kVendorOut;
  int r;
  bool busySeen = false;
  uint32_t busyStart = 0;
  for (;;) {
    r = deviceHandle->ControlTransfer(type, req.request, req.value, req.index, data, length, 1000);
    if (r != usb::kErrorBusy) break;
    // The clock starts at the first busy answer, and retries follow 10 ms apart until 1000 ms have
    // passed. Unsigned subtraction survives a wrap of the counter: from 0xFFFFFF00 to 0x100 gives
    // 512 ms.
    const uint32_t now = MonotonicMs();
    if (!busySeen) {
      busySeen = true;
      busyStart = now;
    } else if (now - busyStart >= 1000) {
      break;
    }
    BRIVO_ERROR("%s: retry busy", "UsbVenReq");
    SleepMs(10);
  }
  if (transferred) *transferred = r;
  if (r >= 0)
    BRIVO_TRACE("%s: 0x%02hhx, ok, ret = %d", "VenReq", req.request, r);
  else
    BRIVO_TRACE("%s: 0x%02hhx, err, ret = %d", "VenReq", req.request, r);
  return r >= 0 ? r : UsbErrorToResult(r);
}

int32_t CUsb::VenReqMasked(const VenReqRecord& req, uint8_t* data, uint32_t length, int32_t* transferred) {
  // Works on a copy, so the caller's record stays plain. Value 0x1234 with key 0x00FF goes out as
  // 0x12CB; the request number and the data are not masked. A deferred request is queued already
  // masked, with the key of this moment.
  VenReqRecord m = req;
  m.value = static_cast<uint16_t>(m.value ^ MaskKey());
  m.index = static_cast<uint16_t>(m.index ^ MaskKey());
  return VenReq(m, data, length, transferred);
}

void CUsb::SendDeferredRequests() {
  std::vector<Deferred> q;
  {
    std::lock_guard<std::mutex> l(deferredLock);
    // The queue is swapped out and the flag cleared under one lock, then the requests are sent
    // without it, so a completion can queue more meanwhile. They go through SendNow, as VenReq
    // would come back here.
    q.swap(deferred_);
    hasDeferred_.store(false);
  }
  // With the device closed, the requests just taken from the queue are dropped.
  if (!deviceHandle) return;
  for (Deferred& d : q) {
    int32_t r = SendNow(d.req, d.data.empty() ? nullptr : d.data.data(), static_cast<uint16_t>(d.data.size()), nullptr);
    // The caller was told E_PENDING long ago, so a failure can only be logged.
    if (r < 0) BRIVO_ERROR("%s: 0x%02hhx, ret = 0x%08x", "VenReqDeferred", d.req.request, static_cast<uint32_t>(r));
  }
}

// ---- plain requests -----------------------------------------------------------

HRESULT CUsb::bSystemInit(uint8_t mode) {
  BRIVO_TRACE("%s, %hhu", "bSystemInit", mode);
  // The record's fields are direction, request, value and index: the mode travels in the value,
  // and 15 in the index.
  int32_t r = VenReq({kOut, 1, mode, 15}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

void CUsb::bSysFini() {
  BRIVO_TRACE("%s: <--", "bSysFini");
  // Revisions above 4 take request 23 without data; the others take it as a two-byte read whose
  // answer is not used.
  if (revision > 4) {
    VenReq({kOut, 23, 0, 0}, nullptr, 0);
  } else {
    uint8_t ignored[2] = {};
    VenReq({kIn, 23, 0, 0}, ignored, 2);
  }
  BRIVO_TRACE("%s: -->", "bSysFini");
}

uint8_t CUsb::ReadDeviceStatus() {
  uint8_t b = 0;
  int32_t r = VenReq({kIn, 16, 0, 0}, &b, 1);
  // 0 also stands for a failed or empty read, so a caller can't tell the two apart.
  return r >= 1 ? b : 0;
}

void CUsb::bDMAClear() {
  uint8_t st = 0;
  int32_t r = VenReq({kIn, 42, 0, 0}, &st, 1);
  // 8 is the status of success, as in StatusWrite. A failure is logged but not returned, so Flush
  // goes on after it.
  if (r < 1 || st != 8) BRIVO_ERROR("%s: error, 0x%02hhx", "bDMAClear", st);
}

HRESULT CUsb::DeviceReset() {
  int32_t r = VenReq({kOut, 48, 0, 0}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

HRESULT CUsb::ST4PlusGuide(uint32_t direction, uint32_t durationMs) {
  // Directions 0 to 4 become requests 130 to 134. The time is split into units of 30 ms and a
  // rest: 1000 ms goes as 33 and 10. As the units must fit 16 bits, the longest time is 1966079
  // ms.
  if (direction > 4 || durationMs / 30 > 0xFFFF) return E_INVALIDARG;
  int32_t r = VenReq({kOut, static_cast<uint8_t>(130 + direction), static_cast<uint16_t>(durationMs / 30),
                      static_cast<uint16_t>(durationMs % 30)},
                     nullptr, 0);
  return r < 0 ? r : S_OK;
}

bool CUsb::ST4PlusGuideState() {
  uint8_t b = 0;
  int32_t r = VenReq({kIn, 129, 0, 0}, &b, 1);
  // A failed read counts as not guiding.
  return r >= 1 && b != 0;
}

int32_t CUsb::write_UART(const uint8_t* data, uint32_t length) {
  // The cast is needed because VenReq takes one pointer for both directions; with kOut the data is
  // only read.
  return VenReq({kOut, 236, 0, 0}, const_cast<uint8_t*>(data), length);
}
int32_t CUsb::read_UART(uint8_t* buffer, uint32_t length) { return VenReq({kIn, 235, 0, 0}, buffer, length); }

int32_t CUsb::WriteEeprom(uint32_t address, const uint8_t* data, uint32_t length) {
  if (address > 0xFFFF) return E_INVALIDARG;  // wValue carries the address
  // The request number comes from a virtual call, so a derived class can change it without
  // touching this method.
  return VenReq({kOut, GetEepromWriteRequest(), static_cast<uint16_t>(address), 0}, const_cast<uint8_t*>(data), length);
}

int32_t CUsb::ReadEeprom(uint32_t address, uint8_t* buffer, uint32_t length) {
  if (address > 0xFFFF) return E_INVALIDARG;
  return VenReq({kIn, GetEepromReadRequest(), static_cast<uint16_t>(address), 0}, buffer, length);
}

uint32_t CUsb::bEEPROMRead(uint8_t* buffer, uint32_t size, uint32_t address) {
  // Unlike ReadEeprom, this request takes a 32-bit address: the low half in the value and the high
  // half in the index, so 0x12345 goes as 0x2345 and 1.
  int32_t r = VenReq({kIn, 32, static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16)}, buffer, size);
  // An error, or a count larger than the buffer, becomes 0, so the result never exceeds size.
  uint32_t n = (r < 0 || static_cast<uint32_t>(r) > size) ? 0 : static_cast<uint32_t>(r);
  BRIVO_TRACE("%s: addr = %u, size = %u, return = %u", "bEEPROMRead", address, size, n);
  return n;
}

// Sends register and value pairs in one unmasked request, each word low byte first: the pair
// 0x4000, 1 becomes 00 40 01 00. The list must hold two words per pair, and VenReq's 16-bit length
// allows 16383 pairs at most.
HRESULT CUsb::WriteIspPairs(const uint16_t* pairs, uint32_t pairCount) {
  std::vector<uint8_t> bytes(static_cast<size_t>(pairCount) * 4);
  for (uint32_t i = 0; i < pairCount * 2; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(pairs[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(pairs[i] >> 8);
  }
  int32_t r = VenReq({kOut, 218, 0, 0}, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return r < 0 ? r : S_OK;
}

HRESULT CUsb::bEnableLevelRange(uint8_t enable) {
  BRIVO_TRACE("%s: %d", "bEnableLevelRange", enable);
  const uint16_t pair[2] = {0x4000, enable};
  return WriteIspPairs(pair, 1);
}

// ---- register writes ----------------------------------------------------------

HRESULT CUsb::StatusWrite(const char* name, uint8_t request, uint16_t value, uint16_t index, bool badStatusFails) {
  // The write is sent as an IN request: value and index carry it, and the one byte read back is
  // the device's status, 8 for success.
  uint8_t st = 0;
  int32_t r = VenReqMasked({kIn, request, value, index}, &st, 1);
  if (r < 0) return r;
  if (r < 1) {  // no status byte: nothing says the write happened
    BRIVO_ERROR("%s: no status", name);
    return E_FAIL;
  }
  if (st != 8) {
    BRIVO_ERROR("%s: error, 0x%02hhx", name, st);
    return badStatusFails ? E_FAIL : S_OK;
  }
  return S_OK;
}

// A bad status fails like the sensor writes, so a table sent through FPGA
// writes stops at the first register the FPGA refused.
HRESULT CUsb::bWriteFPGAV2(uint16_t address, uint16_t value) {
  return StatusWrite("bWriteFPGAV2", 11, value, address, true);
}
HRESULT CUsb::bWriteFPGAObscure(uint16_t address, uint16_t value) {
  return StatusWrite("bWriteFPGAObscure", 13, value, address, true);
}
HRESULT CUsb::bWriteSonyI2C(uint16_t reg, uint16_t value) { return StatusWrite("bWriteSonyI2C", 38, value, reg, true); }
// The register is split over both fields: its low byte goes above the data in the value, its high
// byte into the index. Register 0x3012 with data 0x5A gives value 0x125A and index 0x1030.
HRESULT CUsb::bWriteSonySPI(uint16_t reg, uint8_t value) {
  return StatusWrite("bWriteSonySPI", 11, static_cast<uint16_t>(((reg & 0xFF) << 8) + value),
                     static_cast<uint16_t>(0x1000 | (reg >> 8)), true);
}

// Sent twice, 1 ms apart, and the second answer kept: the bridge answers a
// read request with what its previous read fetched, so the first request
// only makes it fetch this register.
HRESULT CUsb::ReadFpgaReg(uint16_t address, int16_t* value) {
  uint8_t b[2] = {};
  int32_t r = VenReqMasked({kIn, 10, 0, address}, b, 2);
  if (r < 0) return r;
  SleepMs(1);
  r = VenReqMasked({kIn, 10, 0, address}, b, 2);
  if (r < 0) return r;
  // The answer is high byte first, unlike the pairs of WriteIspPairs: 0x12, 0x34 is 0x1234. On
  // failure the caller's variable keeps its old content.
  if (r < 2) return E_FAIL;  // a short answer carries no value
  *value = static_cast<int16_t>((b[0] << 8) | b[1]);
  return S_OK;
}

HRESULT CUsb::IspEn() {
  BRIVO_TRACE("%s = %s", "IspEn", "true");
  return bWriteFPGAV2(0xF200, 1);
}
HRESULT CUsb::IspEnGamma() {
  BRIVO_TRACE("%s = %s", "IspEnGamma", "true");
  return bWriteFPGAV2(0xFA00, 1);
}
HRESULT CUsb::IspSetBayer(int32_t pattern) {
  BRIVO_TRACE("%s = %d", "IspSetBayer", pattern);
  return bWriteFPGAV2(0xF400, static_cast<uint16_t>(pattern));
}
HRESULT CUsb::IspSetDebayer(int32_t mode) {
  BRIVO_TRACE("%s = %d", "IspSetDebayer", mode);
  return bWriteFPGAV2(0xF600, static_cast<uint16_t>(mode));
}

// ---- virtual operations: defaults ----------------------------------------------

HRESULT CUsb::Trigger(uint16_t) { return E_NOTIMPL; }
void CUsb::Rearm() {}
void CUsb::OnEvent(uint32_t) {}
HRESULT CUsb::GetTemperature(int16_t*) { return E_NOTIMPL; }
HRESULT CUsb::SpareOp8() { return E_NOTIMPL; }
uint8_t CUsb::get_Speed() { return 0; }  // the helper holds the speed level
uint32_t CUsb::get_Field() { return 1; }
void CUsb::PreStart() {}

RoiRect CUsb::AlignRoi(const RoiRect& r) {
  // Without a hardware region the answer is the all-zero rectangle.
  if (!model || (model->flag & PYLVEX_FLAG_ROI_HARDWARE) == 0) return RoiRect{};
  // Rounds outward to even numbers, so the result contains the whole request: 101, 51, 203, 149
  // becomes 100, 50, 204, 150. It is not clipped to the sensor here.
  auto down = [](int32_t v) { return v & ~1; };
  auto up = [](int32_t v) { return (v + 1) & ~1; };
  return RoiRect{down(r.left), down(r.top), up(r.right), up(r.bottom)};
}

void CUsb::OnRoiChanged() {}

HRESULT CUsb::IspEnWB(uint8_t enable) {
  BRIVO_TRACE("%s = %s", "IspEnWB", OnOff(enable));
  return bWriteFPGAV2(0xFC00, enable);
}
void CUsb::IspEnBB(uint8_t enable) { BRIVO_TRACE("%s = %s", "IspEnBB", OnOff(enable)); }
HRESULT CUsb::IspSetWB(int32_t g1, int32_t g2, int32_t g3) {
  BRIVO_TRACE("%s = %d, %d, %d", "IspSetWB", g1, g2, g3);
  // All three gains are sent even if one write fails; the failure is reported at the end.
  FirstFailure hr;
  hr(bWriteFPGAV2(0xD400, static_cast<uint16_t>(g1)));
  hr(bWriteFPGAV2(0xD600, static_cast<uint16_t>(g2)));
  hr(bWriteFPGAV2(0xD800, static_cast<uint16_t>(g3)));
  return hr.Result();
}
// The base device has no black-balance register: a class that has one
// overrides this.
HRESULT CUsb::IspSetBB(uint16_t o1, uint16_t o2, uint16_t o3) {
  BRIVO_TRACE("%s = %hu, %hu, %hu", "IspSetBB", o1, o2, o3);
  return E_NOTIMPL;
}
HRESULT CUsb::IspEnMatrix(uint8_t enable) {
  BRIVO_TRACE("%s = %s", "IspEnMatrix", OnOff(enable));
  return bWriteFPGAV2(0xF800, enable);
}

HRESULT CUsb::IspSetMatrix(const double m[9]) {
  BRIVO_TRACE("%s = %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
              m[8]);
  int16_t c[9];
  for (int i = 0; i < 9; ++i) {
    // Coefficients are scaled by 1023 and cut toward zero: 1.0 becomes 1023 and -0.5 becomes -511.
    // The limits come before the cast, because converting a double outside the integer's range is
    // undefined.
    double v = std::trunc(m[i] * 1023.0);
    if (!(v >= -32768.0)) v = -32768.0;  // NaN too
    if (v > 32767.0) v = 32767.0;
    c[i] = static_cast<int16_t>(v);
  }
  BRIVO_TRACE("%s = %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", c[0], c[1], c[2], c[3], c[4], c[5],
              c[6], c[7], c[8]);
  // The nine registers run from 0x6000 to 0x7000 in steps of 0x200. A failure stops the loop and
  // leaves the coefficients before it written.
  for (int i = 0; i < 9; ++i) {
    HRESULT hr = bWriteFPGAV2(static_cast<uint16_t>(0x6000 + 0x200 * i), static_cast<uint16_t>(c[i]));
    if (hr < 0) return hr;
  }
  return S_OK;
}

namespace {
// The pipeline passes a statistic window as (left, width, top, height) in
// pixels of the sensor region. The ISP's window registers count columns in
// groups of four pixels, the width it handles per clock, and rows one by one:
// left and width go in shifted right by 2, top and height as they are. The
// registers hold left, top, width, height at base, +0x200, +0x400, +0x600.
HRESULT WriteWindow(CUsb* dev, const char* name, uint16_t base, uint16_t left, uint16_t width, uint16_t top,
                    uint16_t height) {
  BRIVO_TRACE("%s = %hu, %hu, %hu, %hu", name, left, width, top, height);
  // For the base 0x7200, left 640, width 1280, top 100 and height 720 are sent as 160 to 0x7200,
  // 100 to 0x7400, 320 to 0x7600 and 720 to 0x7800. The shift drops what is left over from a
  // multiple of 4.
  const uint16_t pairs[8] = {base,
                             static_cast<uint16_t>(left >> 2),
                             static_cast<uint16_t>(base + 0x200),
                             top,
                             static_cast<uint16_t>(base + 0x400),
                             static_cast<uint16_t>(width >> 2),
                             static_cast<uint16_t>(base + 0x600),
                             height};
  // Above level 50 the four registers go in one request; otherwise each is a masked write of its
  // own, and a failure leaves the window partly set.
  if (dev->featureLevel > 50) return dev->WriteIspPairs(pairs, 4);
  for (int i = 0; i < 4; ++i) {
    HRESULT hr = dev->bWriteFPGAV2(pairs[2 * i], pairs[2 * i + 1]);
    if (hr < 0) return hr;
  }
  return S_OK;
}
}  // namespace

HRESULT CUsb::IspSetAWBRect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return WriteWindow(this, "IspSetAWBRect", 0x3200, a, b, c, d);
}
HRESULT CUsb::IspSetAERect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return WriteWindow(this, "IspSetAERect", 0x7200, a, b, c, d);
}
void CUsb::IspSetABBRect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  BRIVO_TRACE("%s = %hu, %hu, %hu, %hu", "IspSetABBRect", a, b, c, d);
}

HRESULT CUsb::IspSetGamma(const uint16_t* table, uint32_t bitDepth) {
  if (bitDepth > 16 || !table) return E_INVALIDARG;
  const uint32_t n = 1u << bitDepth;
  BRIVO_TRACE("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
  uint8_t chunk[2048];
  // Sends 1024 entries per request, low byte first, and the index moves on by half the entry
  // number. A 12-bit table takes four requests, at 0x2200, 0x2400, 0x2600 and 0x2800. A failure
  // midway leaves the new table partly loaded.
  for (uint32_t k = 0; k < n; k += 1024) {
    for (uint32_t i = 0; i < 1024; ++i) {
      chunk[2 * i] = static_cast<uint8_t>(table[k + i]);
      chunk[2 * i + 1] = static_cast<uint8_t>(table[k + i] >> 8);
    }
    int32_t r = VenReq({kOut, 217, 0, static_cast<uint16_t>(0x2200 + k / 2)}, chunk, sizeof chunk);
    if (r < 0) return r;
  }
  return S_OK;
}

bool CUsb::HasIspExtensions() { return featureLevel > 55; }
bool CUsb::HasIspGammaBypass() { return false; }

HRESULT CUsb::Flush() {
  HRESULT a = bWriteFPGAV2(0xB200, 1);
  SleepMs(1);
  bDMAClear();
  SleepMs(30);
  // Sent even when the first write failed, so the register is not left at 1. The first write's
  // error takes precedence in the result.
  HRESULT b = bWriteFPGAV2(0xB200, 0);
  SleepMs(1);
  if (a < 0) return a;
  return b < 0 ? b : S_OK;
}

void CUsb::SetDdrRealtime(bool on) {
  BRIVO_TRACE("DdrRealtime: %s", OnOff(on));
  bWriteFPGAV2(0xB000, on ? 1 : 0);
}

uint32_t CUsb::GetMaxFrameRate(uint32_t) { return 1; }
// The maximum 0 lies below the minimum 1, so the default range is empty.
uint32_t CUsb::GetPreciseFrameRateMax() { return 0; }
uint32_t CUsb::GetPreciseFrameRateMin() { return 1; }
HRESULT CUsb::SpareOp31() { return E_NOTIMPL; }
HRESULT CUsb::GetFpgaVersion(uint16_t*) { return E_NOTIMPL; }
int CUsb::GetOpt32() { return -1; }
uint8_t CUsb::GetEepromWriteRequest() { return 0xEE; }
uint8_t CUsb::GetEepromReadRequest() { return 0xEF; }
HRESULT CUsb::PutOpt36(int32_t) { return E_NOTIMPL; }
HRESULT CUsb::PutOpt38(int32_t) { return E_NOTIMPL; }
HRESULT CUsb::GetOpt36(int32_t*) { return E_NOTIMPL; }
HRESULT CUsb::GetOpt38(int32_t*) { return E_NOTIMPL; }
HRESULT CUsb::GetOpt39(int32_t*) { return E_NOTIMPL; }
HRESULT CUsb::PutOpt37(int32_t) { return E_NOTIMPL; }
HRESULT CUsb::GetOpt37(int32_t*) { return E_NOTIMPL; }
uint16_t CUsb::CheckMotorState() { return 0; }
bool CUsb::HasReload() { return false; }
bool CUsb::HasSequencer() { return false; }
int CUsb::HasDeviceFeature1() { return 0; }

HRESULT CUsb::Reload(int32_t) {
  // In a trigger mode the register goes to 0 and then to 1, which gives a change from 0 to 1 even
  // if it already held 1. Otherwise it is left at 0.
  if (triggerMode != 0) {
    HRESULT hr = bWriteFPGAV2(0xB400, 0);
    if (hr < 0) return hr;
    return bWriteFPGAV2(0xB400, 1);
  }
  return bWriteFPGAV2(0xB400, 0);
}

HRESULT CUsb::put_SequencerOnOff(bool) { return E_NOTIMPL; }
// The register holds the number less one: 8 is written as 7, and get_SequencerNumber adds the one
// again. Reading uses another address, 0xEA51.
HRESULT CUsb::put_SequencerNumber(uint16_t n) { return bWriteFPGAV2(0xEC51, static_cast<uint16_t>(n - 1)); }
HRESULT CUsb::put_SequencerExpoTime(uint32_t, uint32_t) { return E_NOTIMPL; }
HRESULT CUsb::put_SequencerExpoGain(uint32_t, uint32_t) { return E_NOTIMPL; }
HRESULT CUsb::get_SequencerNumber(uint16_t* n) {
  int16_t v = 0;
  HRESULT hr = ReadFpgaReg(0xEA51, &v);
  if (hr < 0) return hr;
  *n = static_cast<uint16_t>(static_cast<uint16_t>(v) + 1);
  return S_OK;
}
HRESULT CUsb::get_SequencerOnOff(uint8_t* on) {
  int16_t v = 0;
  HRESULT hr = ReadFpgaReg(0xEA50, &v);
  if (hr < 0) return hr;
  *on = static_cast<uint8_t>(v & 1);
  return S_OK;
}
bool CUsb::HasIspSharpen() { return false; }
bool CUsb::HasDenoise() { return false; }
HRESULT CUsb::SetDenoise(int32_t) { return E_NOTIMPL; }
uint32_t CUsb::GetRoiAlign() { return 4; }
HRESULT CUsb::SpareOp61(uint32_t, uint32_t, uint32_t) { return E_NOTIMPL; }
HRESULT CUsb::GetOpt57(int32_t*) { return E_NOTIMPL; }
HRESULT CUsb::put_GlobalResetMode(int32_t) { return E_NOTIMPL; }
HRESULT CUsb::get_GlobalResetMode(int32_t*) { return E_NOTIMPL; }
// Reports success, so that bWriteRoi goes on to the level range on a device that has nothing to
// write here.
HRESULT CUsb::WriteSensorRoi(const RoiRect&) { return S_OK; }

void CUsb::GetLevelRangeRegisters(uint16_t regs[17]) {
  // The order must match the values array in bWriteRoi: places 9 to 12 take left, top, width and
  // height, and 13 to 16 the extra words. For a model without the mono flag the caller's array
  // stays as it was.
  static constexpr uint16_t kRegs[17] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00, 0x4C00, 0x4C00, 0x4C00,
                                         0x3C00, 0x3E00, 0x3800, 0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};
  if (model && (model->flag & PYLVEX_FLAG_MONO)) std::memcpy(regs, kRegs, sizeof kRegs);
}

void CUsb::GetRoiExtra(const RoiRect&, uint32_t[2]) {}

// ---- region of interest ---------------------------------------------------------

void CUsb::PutRoi(const RoiRect& requested) {
  {
    std::lock_guard<std::mutex> l(roiLock);
    roiRequested = requested;
    roiPending = 1;
  }
  // Called after roiLock is released: an override may then call GetRoi or TakeRoi, which take the
  // same lock. Of several requests made before a TakeRoi, the last one counts.
  OnRoiChanged();
}

bool CUsb::TakeRoi(RoiRect* applied, RoiRect* hardware, bool force) {
  std::lock_guard<std::mutex> l(roiLock);
  // With nothing new, both rectangles report the current state and the result is false. force
  // takes the request again even so.
  if (!force && !roiPending) {
    *applied = roiApplied;
    *hardware = roiHardware;
    return false;
  }
  // The request counts as applied once it is taken, before anything is written to the device. On
  // this path hardware is not filled in; SetHardwareRoi stores that rectangle.
  roiApplied = roiRequested;
  roiPending = 0;
  *applied = roiApplied;
  return true;
}

RoiRect CUsb::GetRoi() {
  std::lock_guard<std::mutex> l(roiLock);
  // Returns the latest request, which may not have been taken yet.
  return roiRequested;
}

void CUsb::SetHardwareRoi(const RoiRect& r) {
  std::lock_guard<std::mutex> l(roiLock);
  roiHardware = r;
}

int32_t CUsb::bWriteRoi(const RoiRect& r) {
  BRIVO_TRACE("%s: %d, %d, %d, %d", "bWriteRoi", r.left, r.top, r.right, r.bottom);
  const bool levelRange = model && (model->flag & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) != 0;
  FirstFailure hr;
  // The level range is switched off while its window changes and on again after the last register.
  // A failure does not skip the steps that follow; hr is checked once at the end.
  if (levelRange) hr(bEnableLevelRange(0));
  hr(WriteSensorRoi(r));
  if (levelRange) {
    uint16_t regs[17] = {};
    GetLevelRangeRegisters(regs);
    uint16_t values[17] = {};
    values[0] = 0xFFFF;
    // The window comes from the stored request and not from r. An all-zero request means the full
    // frame of the current resolution, where an index of 16 or more falls back to entry 0.
    RoiRect q = GetRoi();
    if (q.left == 0 && q.top == 0 && q.right == 0 && q.bottom == 0) {
      uint32_t idx = resolutionIndex ? *resolutionIndex : 0;
      if (idx >= 16) idx = 0;
      q = RoiRect{0, 0, static_cast<int32_t>(model->res[idx].width), static_cast<int32_t>(model->res[idx].height)};
    }
    const int32_t a = IsDefault(DeviceOp::k_GetRoiAlign) ? 4 : static_cast<int32_t>(GetRoiAlign());
    // Rounds inward, so the window stays inside the region: with an alignment of 4, left 10
    // becomes 12 and right 101 becomes 100, a width of 88. An alignment below 2 needs no rounding,
    // and 0 must not reach the division.
    if (a >= 2) {
      q.left = (q.left + a - 1) / a * a;
      q.right = q.right / a * a;
    }
    values[9] = static_cast<uint16_t>(q.left);
    values[10] = static_cast<uint16_t>(q.top);
    values[11] = static_cast<uint16_t>(q.right - q.left);
    values[12] = static_cast<uint16_t>(q.bottom - q.top);
    if (!IsDefault(DeviceOp::k_GetRoiExtra)) {
      uint32_t extra[2] = {};
      GetRoiExtra(q, extra);
      // Each 32-bit extra fills two registers, high half first: 0x00012345 goes as 1 and 0x2345.
      // Without an override these four places stay 0.
      values[13] = static_cast<uint16_t>(extra[0] >> 16);
      values[14] = static_cast<uint16_t>(extra[0]);
      values[15] = static_cast<uint16_t>(extra[1] >> 16);
      values[16] = static_cast<uint16_t>(extra[1]);
    }
    uint16_t pairs[34];
    for (unsigned i = 0; i < 17; ++i) {
      pairs[2 * i] = regs[i];
      pairs[2 * i + 1] = values[i];
      BRIVO_TRACE("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", i, regs[i], values[i]);
    }
    hr(WriteIspPairs(pairs, 17));
    hr(bEnableLevelRange(1));
  }
  // The region reached the device only when every write went through.
  if (hr.Result() < 0) return hr.Result();
  // Reached only after success, so a listener is not told of a region that failed.
  if (eventCallback) {
    eventCallback(11, eventContext);
  }
  return 0;
}

}  // namespace brivo
