// The library's exported functions. Each camera export checks its handle and
// makes one call of the camera operation of the same name; nothing here keeps
// state, allocates for the caller or lets an exception out.
#include <cstring>
#include <mutex>
#include <new>

#include "brivo/pylvex.hpp"
#include "camera/entry.h"
#include "base/log.h"
#include "base/process.h"
#include "camera/library_load.h"
#include "formats/config_store.h"
#include "formats/standalone_image.h"
#include "library/model_families.h"
#include "usb/enumerate.h"

namespace {

__attribute__((constructor)) void OnLoad() {
  brivo::RegisterModelFamilies();
  brivo::LibraryLoad();
}
__attribute__((destructor)) void OnUnload() { brivo::LibraryUnload(); }

std::mutex g_app_name_lock;
char* g_app_name = nullptr;

void NoEvent(uint32_t, void*) {}

template <typename I>
I* Companion(HPylvex h, const PylvexGuid& iid) {
  void* p = nullptr;
  if (h->QueryInterface(iid, &p) < 0) return nullptr;
  return static_cast<I*>(p);
}

HRESULT PullV1(HPylvex h, bool still, void* data, int bits, int rowPitch, unsigned* w, unsigned* hgt) {
  if (!data && (!w || !hgt)) return E_INVALIDARG;
  PylvexFrameInfoV2 info{};
  HRESULT hr = still ? h->PullStillImageWithRowPitchV2(data, bits, rowPitch, &info)
                     : h->PullImageWithRowPitchV2(data, bits, rowPitch, &info);
  if (hr < 0) return hr;
  if (w) *w = info.width;
  if (hgt) *hgt = info.height;
  return hr;
}

}  // namespace

#define CAM(h) \
  if (!(h)) return E_INVALIDARG

extern "C" {

// Identity and process-wide.
const char* DllVersion(void) { return "49.19147.20210629"; }
const char* Pylvex_Version(void) { return "49.19147.20210629"; }
const char* DllPrefix(void) { return "Pylvex"; }
const char* DllCompany(void) { return "Corvell"; }
const char* DllMmgrName(void) { return "Brivo"; }
const char* DllCamName(void) { return "Brivo"; }
void DllAppName(const char* name) {
  std::lock_guard<std::mutex> lock(g_app_name_lock);
  delete[] g_app_name;
  g_app_name = nullptr;
  if (name && name[0]) {
    size_t n = std::strlen(name);
    g_app_name = new (std::nothrow) char[n + 1];
    if (g_app_name) std::memcpy(g_app_name, name, n + 1);
  }
  brivo::SetApplicationName(g_app_name);
}
HRESULT DllGetDefAE(uint32_t* pTime, uint16_t* pGain) {
  if (pTime) *pTime = 350000;
  if (pGain) *pGain = 500;
  return S_OK;
}
uint32_t DllgetPrivateFlag(void) { return brivo::PrivateFlags.load(std::memory_order_relaxed); }
HRESULT DllputPrivateFlag(uint32_t value, uint32_t mask) {
  uint32_t old = brivo::PrivateFlags.load(std::memory_order_relaxed);
  brivo::PrivateFlags.store(value | (old & ~mask), std::memory_order_relaxed);
  return S_OK;
}

// Enumeration, names, re-plugging, hot-plug. The Windows build lists, opens
// and re-plugs in its own way (library/windows/exports_windows.cpp).
#if !defined(_WIN32)
unsigned Pylvex_EnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]) { return brivo::EnumDevices(arr, false); }
unsigned DllEnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]) { return brivo::EnumDevices(arr, false); }
unsigned Pylvex_Enum(PylvexDeviceV1 arr[PYLVEX_MAX]) { return brivo::EnumDevicesV1(arr); }
unsigned Pylvex_EnumWithName(PylvexDeviceV2 arr[PYLVEX_MAX]) { return brivo::EnumDevices(arr, true); }
#endif
HRESULT Pylvex_get_Name(const char* id, char name[64]) { return brivo::GetNameFromDevice(id, name); }
HRESULT DllgetName(const char* id, char name[64]) { return brivo::GetNameFromDevice(id, name); }
HRESULT Pylvex_put_Name(const char* id, const char* name) { return brivo::PutNameOnDevice(id, name); }
HRESULT DllputName(const char* id, const char* name) { return brivo::PutNameOnDevice(id, name); }
#if !defined(_WIN32)
HRESULT Pylvex_Replug(const char* id) { return brivo::ReplugDevice(id); }
HRESULT DllReplug(const char* id) { return brivo::ReplugDevice(id); }
void Pylvex_HotPlug(PylvexHotPlugCallback fn, void* ctx) { brivo::HotPlug(fn, ctx); }

// Open and close.
HPylvex Pylvex_Open(const char* id) { return brivo::OpenCamera(id); }
HPylvex DllOpen(const char* id) { return brivo::OpenCamera(id); }
HPylvex Pylvex_OpenByIndex(unsigned index) { return brivo::OpenCameraByIndex(index); }
#endif
void Pylvex_Close(HPylvex h) {
  if (h) h->Close();
}

// Firmware and stand-alone images.
HRESULT Pylvex_Update(const char* camId, const char* filePath, PylvexProgressCallback fn, void* ctx) {
  if (!camId || !filePath) return E_POINTER;
  if (!camId[0] || !filePath[0]) return E_INVALIDARG;
  return brivo::UpdateFirmware(camId, filePath, fn, ctx);
}
void Pylvex_deBayerV2(uint32_t fourcc, int32_t w, int32_t h, const void* in, void* out, uint8_t depth,
                      uint8_t outputBits) {
  brivo::DeBayerV2(fourcc, w, h, in, out, depth, outputBits);
}
void Pylvex_deBayer(uint32_t fourcc, int32_t w, int32_t h, const void* in, void* out, uint8_t depth) {
  brivo::DeBayer(fourcc, w, h, in, out, depth);
}
double Pylvex_calc_ClarityFactor(const void* image, int32_t bits, int32_t w, int32_t h) {
  return brivo::CalcClarityFactor(image, bits, w, h);
}
HRESULT DllAwbOnce(void* image, int32_t w, int32_t h, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t bits) {
  return brivo::AwbOnceStandalone(image, w, h, left, top, right, bottom, bits);
}

// Streaming.
HRESULT Pylvex_StartPushMode(HPylvex h, PylvexDataCallback fn, void* ctx) {
  CAM(h);
  if (!fn) return E_INVALIDARG;
  return h->Start(fn, nullptr, nullptr, nullptr, ctx, nullptr, nullptr, 0);
}
HRESULT Pylvex_StartPushModeV2(HPylvex h, PylvexDataCallbackV2 fn, void* ctx) {
  CAM(h);
  if (!fn) return E_INVALIDARG;
  return h->Start(nullptr, fn, nullptr, nullptr, ctx, nullptr, nullptr, 0);
}
HRESULT Pylvex_StartPushModeV3(HPylvex h, PylvexDataCallbackV2 fn, void* ctxData, PylvexEventCallback fnEvent,
                               void* ctxEvent) {
  CAM(h);
  if (!fn) return E_INVALIDARG;
  return h->Start(nullptr, fn, nullptr, nullptr, ctxData, fnEvent, ctxEvent, 0);
}
HRESULT Pylvex_StartPullModeWithCallback(HPylvex h, PylvexEventCallback fn, void* ctx) {
  CAM(h);
  return h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, fn ? fn : NoEvent, ctx, 0);
}
HRESULT DllStartPullModeWithCallback(HPylvex h, PylvexEventCallback fn, void* ctx) {
  return Pylvex_StartPullModeWithCallback(h, fn, ctx);
}
HRESULT Pylvex_Stop(HPylvex h) {
  CAM(h);
  h->Stop();
  return S_OK;
}
HRESULT Pylvex_Pause(HPylvex h, int bPause) {
  CAM(h);
  return h->Pause(bPause);
}
HRESULT Pylvex_Flush(HPylvex h) {
  CAM(h);
  return h->Flush();
}

// Images.
HRESULT Pylvex_PullImageWithRowPitchV2(HPylvex h, void* data, int bits, int rowPitch, PylvexFrameInfoV2* info) {
  CAM(h);
  if (!data && !info) return E_INVALIDARG;
  return h->PullImageWithRowPitchV2(data, bits, rowPitch, info);
}
HRESULT DllPullImageWithRowPitchV2(HPylvex h, void* data, int bits, int rowPitch, PylvexFrameInfoV2* info) {
  return Pylvex_PullImageWithRowPitchV2(h, data, bits, rowPitch, info);
}
HRESULT Pylvex_PullImageV2(HPylvex h, void* data, int bits, PylvexFrameInfoV2* info) {
  return Pylvex_PullImageWithRowPitchV2(h, data, bits, 0, info);
}
HRESULT Pylvex_PullImageWithRowPitch(HPylvex h, void* data, int bits, int rowPitch, unsigned* w, unsigned* hgt) {
  CAM(h);
  return PullV1(h, false, data, bits, rowPitch, w, hgt);
}
HRESULT Pylvex_PullImage(HPylvex h, void* data, int bits, unsigned* w, unsigned* hgt) {
  CAM(h);
  return PullV1(h, false, data, bits, 0, w, hgt);
}
HRESULT Pylvex_PullStillImageWithRowPitchV2(HPylvex h, void* data, int bits, int rowPitch, PylvexFrameInfoV2* info) {
  CAM(h);
  if (!data && !info) return E_INVALIDARG;
  return h->PullStillImageWithRowPitchV2(data, bits, rowPitch, info);
}
HRESULT Pylvex_PullStillImageV2(HPylvex h, void* data, int bits, PylvexFrameInfoV2* info) {
  return Pylvex_PullStillImageWithRowPitchV2(h, data, bits, 0, info);
}
HRESULT Pylvex_PullStillImageWithRowPitch(HPylvex h, void* data, int bits, int rowPitch, unsigned* w, unsigned* hgt) {
  CAM(h);
  return PullV1(h, true, data, bits, rowPitch, w, hgt);
}
HRESULT Pylvex_PullStillImage(HPylvex h, void* data, int bits, unsigned* w, unsigned* hgt) {
  CAM(h);
  return PullV1(h, true, data, bits, 0, w, hgt);
}

// Still and trigger.
HRESULT Pylvex_Snap(HPylvex h, unsigned index) {
  CAM(h);
  return h->SnapN(index, 1, 0);
}
HRESULT Pylvex_SnapN(HPylvex h, unsigned index, unsigned n) {
  CAM(h);
  return h->SnapN(index, n, 0);
}
HRESULT Pylvex_Trigger(HPylvex h, unsigned n) {
  CAM(h);
  return h->Trigger(static_cast<unsigned short>(n));
}

// Resolution and region.
HRESULT Pylvex_put_Size(HPylvex h, int w, int hgt) {
  CAM(h);
  return h->put_Size(w, hgt);
}
HRESULT Pylvex_get_Size(HPylvex h, int* w, int* hgt) {
  CAM(h);
  return h->get_Size(w, hgt);
}
HRESULT Pylvex_put_eSize(HPylvex h, unsigned i) {
  CAM(h);
  return h->put_eSize(i);
}
HRESULT Pylvex_get_eSize(HPylvex h, unsigned* i) {
  CAM(h);
  return h->get_eSize(i);
}
HRESULT Pylvex_get_FinalSize(HPylvex h, int* w, int* hgt) {
  CAM(h);
  return h->get_FinalSize(w, hgt);
}
HRESULT Pylvex_get_ResolutionNumber(HPylvex h) {
  CAM(h);
  return h->get_ResolutionNumber();
}
HRESULT Pylvex_get_Resolution(HPylvex h, unsigned i, int* w, int* hgt) {
  CAM(h);
  return h->get_Resolution(i, w, hgt);
}
HRESULT Pylvex_get_ResolutionRatio(HPylvex h, unsigned i, int* num, int* den) {
  CAM(h);
  return h->get_ResolutionRatio(i, num, den);
}
HRESULT Pylvex_get_StillResolutionNumber(HPylvex h) {
  CAM(h);
  IPylvexStillImage* s = Companion<IPylvexStillImage>(h, IID_IPylvexStillImage);
  return s ? s->get_StillResolutionNumber() : E_NOTIMPL;
}
HRESULT Pylvex_get_StillResolution(HPylvex h, unsigned i, int* w, int* hgt) {
  CAM(h);
  IPylvexStillImage* s = Companion<IPylvexStillImage>(h, IID_IPylvexStillImage);
  return s ? s->get_StillResolution(i, w, hgt) : E_NOTIMPL;
}
HRESULT Pylvex_put_Roi(HPylvex h, unsigned x, unsigned y, unsigned w, unsigned hgt) {
  CAM(h);
  return h->put_Roi(x, y, w, hgt);
}
HRESULT Pylvex_get_Roi(HPylvex h, unsigned* x, unsigned* y, unsigned* w, unsigned* hgt) {
  CAM(h);
  return h->get_Roi(x, y, w, hgt);
}
HRESULT Pylvex_put_RoiMode(HPylvex h, int mode, int x, int y) {
  CAM(h);
  return h->put_RoiMode(mode, x, y);
}
HRESULT Pylvex_get_RoiMode(HPylvex h, int* mode, int* x, int* y) {
  CAM(h);
  return h->get_RoiMode(mode, x, y);
}
HRESULT Pylvex_get_Field(HPylvex h) {
  CAM(h);
  return h->get_Field();
}
HRESULT Pylvex_get_PixelSize(HPylvex h, unsigned i, float* x, float* y) {
  CAM(h);
  return h->get_PixelSize(i, x, y);
}
HRESULT Pylvex_get_RawFormat(HPylvex h, uint32_t* fourcc, uint32_t* bits) {
  CAM(h);
  if (!fourcc && !bits) return E_INVALIDARG;
  return h->get_RawFormat(fourcc, bits);
}
HRESULT Pylvex_get_MaxBitDepth(HPylvex h) {
  CAM(h);
  return h->get_MaxBitDepth();
}
HRESULT Pylvex_put_Speed(HPylvex h, unsigned short s) {
  CAM(h);
  return h->put_Speed(s);
}
HRESULT Pylvex_get_Speed(HPylvex h, unsigned short* s) {
  CAM(h);
  return h->get_Speed(s);
}
HRESULT Pylvex_get_MaxSpeed(HPylvex h) {
  CAM(h);
  return h->get_MaxSpeed();
}
HRESULT Pylvex_put_Mode(HPylvex h, int skip) {
  CAM(h);
  return h->put_Mode(skip);
}
HRESULT Pylvex_get_Mode(HPylvex h, int* skip) {
  CAM(h);
  return h->get_Mode(skip);
}
HRESULT Pylvex_get_MonoMode(HPylvex h) {
  CAM(h);
  return h->get_MonoMode();
}

// Exposure.
HRESULT Pylvex_put_AutoExpoEnable(HPylvex h, int on) {
  CAM(h);
  return h->put_AutoExpoEnable(on);
}
HRESULT Pylvex_get_AutoExpoEnable(HPylvex h, int* on) {
  CAM(h);
  return h->get_AutoExpoEnable(on);
}
HRESULT Pylvex_put_AutoExpoTarget(HPylvex h, unsigned short t) {
  CAM(h);
  return h->put_AutoExpoTarget(t);
}
HRESULT Pylvex_get_AutoExpoTarget(HPylvex h, unsigned short* t) {
  CAM(h);
  return h->get_AutoExpoTarget(t);
}
HRESULT Pylvex_put_ExpoTime(HPylvex h, unsigned t) {
  CAM(h);
  return h->put_ExpoTime(t);
}
HRESULT Pylvex_get_ExpoTime(HPylvex h, unsigned* t) {
  CAM(h);
  return h->get_ExpoTime(t);
}
HRESULT Pylvex_get_RealExpoTime(HPylvex h, unsigned* t) {
  CAM(h);
  return h->get_RealExpoTime(t);
}
HRESULT Pylvex_put_ExpoAGain(HPylvex h, unsigned short g) {
  CAM(h);
  return h->put_ExpoAGain(g);
}
HRESULT Pylvex_get_ExpoAGain(HPylvex h, unsigned short* g) {
  CAM(h);
  return h->get_ExpoAGain(g);
}
HRESULT Pylvex_get_ExpTimeRange(HPylvex h, unsigned* mn, unsigned* mx, unsigned* df) {
  CAM(h);
  return h->get_ExpTimeRange(mn, mx, df);
}
HRESULT Pylvex_get_ExpoAGainRange(HPylvex h, unsigned short* mn, unsigned short* mx, unsigned short* df) {
  CAM(h);
  return h->get_ExpoAGainRange(mn, mx, df);
}
HRESULT Pylvex_put_MaxAutoExpoTimeAGain(HPylvex h, unsigned t, unsigned short g) {
  CAM(h);
  return h->put_MaxAutoExpoTimeAGain(t, g);
}
HRESULT Pylvex_get_MaxAutoExpoTimeAGain(HPylvex h, unsigned* t, unsigned short* g) {
  CAM(h);
  return h->get_MaxAutoExpoTimeAGain(t, g);
}
HRESULT Pylvex_put_MinAutoExpoTimeAGain(HPylvex h, unsigned t, unsigned short g) {
  CAM(h);
  return h->put_MinAutoExpoTimeAGain(t, g);
}
HRESULT Pylvex_get_MinAutoExpoTimeAGain(HPylvex h, unsigned* t, unsigned short* g) {
  CAM(h);
  return h->get_MinAutoExpoTimeAGain(t, g);
}
HRESULT Pylvex_put_ExpoCallback(HPylvex h, PylvexExpoCallback fn, void* ctx) {
  CAM(h);
  return h->put_ExpoCallback(fn, ctx);
}
HRESULT Pylvex_put_AEAuxRect(HPylvex h, const PylvexRect* r) {
  CAM(h);
  return h->put_AEAuxRect(r);
}
HRESULT Pylvex_get_AEAuxRect(HPylvex h, PylvexRect* r) {
  CAM(h);
  return h->get_AEAuxRect(r);
}

// White and black balance.
HRESULT Pylvex_put_TempTint(HPylvex h, int t, int tint) {
  CAM(h);
  return h->put_TempTint(t, tint);
}
HRESULT Pylvex_get_TempTint(HPylvex h, int* t, int* tint) {
  CAM(h);
  return h->get_TempTint(t, tint);
}
HRESULT Pylvex_put_WhiteBalanceGain(HPylvex h, int g[3]) {
  CAM(h);
  return h->put_WhiteBalanceGain(g);
}
HRESULT Pylvex_get_WhiteBalanceGain(HPylvex h, int g[3]) {
  CAM(h);
  return h->get_WhiteBalanceGain(g);
}
HRESULT Pylvex_AwbOnce(HPylvex h, PylvexTempTintCallback fn, void* ctx) {
  CAM(h);
  return h->AwbOnce(fn, ctx);
}
HRESULT Pylvex_AwbOnePush(HPylvex h, PylvexTempTintCallback fn, void* ctx) {
  CAM(h);
  return h->AwbOnce(fn, ctx);
}
HRESULT Pylvex_AwbInit(HPylvex h, PylvexWhiteBalanceCallback fn, void* ctx) {
  CAM(h);
  return h->AwbInit(fn, ctx);
}
HRESULT Pylvex_put_InitWBGain(HPylvex h, unsigned short g[3]) {
  CAM(h);
  return h->put_InitWBGain(g);
}
HRESULT Pylvex_put_AWBAuxRect(HPylvex h, const PylvexRect* r) {
  CAM(h);
  return h->put_AWBAuxRect(r);
}
HRESULT Pylvex_get_AWBAuxRect(HPylvex h, PylvexRect* r) {
  CAM(h);
  return h->get_AWBAuxRect(r);
}
HRESULT Pylvex_put_BlackBalance(HPylvex h, unsigned short s[3]) {
  CAM(h);
  return h->put_BlackBalance(s);
}
HRESULT Pylvex_get_BlackBalance(HPylvex h, unsigned short s[3]) {
  CAM(h);
  return h->get_BlackBalance(s);
}
HRESULT Pylvex_AbbOnce(HPylvex h, PylvexBlackBalanceCallback fn, void* ctx) {
  CAM(h);
  return h->AbbOnce(fn, ctx);
}
HRESULT Pylvex_AbbOnePush(HPylvex h, PylvexBlackBalanceCallback fn, void* ctx) {
  CAM(h);
  return h->AbbOnce(fn, ctx);
}
HRESULT Pylvex_put_ABBAuxRect(HPylvex h, const PylvexRect* r) {
  CAM(h);
  return h->put_ABBAuxRect(r);
}
HRESULT Pylvex_get_ABBAuxRect(HPylvex h, PylvexRect* r) {
  CAM(h);
  return h->get_ABBAuxRect(r);
}

// Colour and tone.
HRESULT Pylvex_put_Hue(HPylvex h, int v) {
  CAM(h);
  return h->put_Hue(v);
}
HRESULT Pylvex_get_Hue(HPylvex h, int* v) {
  CAM(h);
  return h->get_Hue(v);
}
HRESULT Pylvex_put_Saturation(HPylvex h, int v) {
  CAM(h);
  return h->put_Saturation(v);
}
HRESULT Pylvex_get_Saturation(HPylvex h, int* v) {
  CAM(h);
  return h->get_Saturation(v);
}
HRESULT Pylvex_put_Brightness(HPylvex h, int v) {
  CAM(h);
  return h->put_Brightness(v);
}
HRESULT Pylvex_get_Brightness(HPylvex h, int* v) {
  CAM(h);
  return h->get_Brightness(v);
}
HRESULT Pylvex_put_Contrast(HPylvex h, int v) {
  CAM(h);
  return h->put_Contrast(v);
}
HRESULT Pylvex_get_Contrast(HPylvex h, int* v) {
  CAM(h);
  return h->get_Contrast(v);
}
HRESULT Pylvex_put_Gamma(HPylvex h, int v) {
  CAM(h);
  return h->put_Gamma(v);
}
HRESULT Pylvex_get_Gamma(HPylvex h, int* v) {
  CAM(h);
  return h->get_Gamma(v);
}
HRESULT Pylvex_put_Chrome(HPylvex h, int v) {
  CAM(h);
  return h->put_Chrome(v);
}
HRESULT Pylvex_get_Chrome(HPylvex h, int* v) {
  CAM(h);
  return h->get_Chrome(v);
}
HRESULT Pylvex_put_ChromeCallback(HPylvex h, PylvexChromeCallback fn, void* ctx) {
  CAM(h);
  return h->put_ChromeCallback(fn, ctx);
}
HRESULT Pylvex_put_Negative(HPylvex h, int v) {
  CAM(h);
  return h->put_Negative(v);
}
HRESULT Pylvex_get_Negative(HPylvex h, int* v) {
  CAM(h);
  return h->get_Negative(v);
}
HRESULT Pylvex_put_ColorMatrix(HPylvex h, const double v[9]) {
  CAM(h);
  return h->put_ColorMatrix(v);
}
HRESULT Pylvex_put_Curve(HPylvex h, const uint8_t c8[256], const uint16_t c16[65536]) {
  CAM(h);
  return h->put_Curve(c8, c16);
}
HRESULT Pylvex_put_Linear(HPylvex h, const uint8_t v8[256], const uint16_t v16[65536]) {
  CAM(h);
  return h->put_Linear(v8, v16);
}
HRESULT Pylvex_put_LevelRange(HPylvex h, unsigned short lo[4], unsigned short hi[4]) {
  CAM(h);
  return h->put_LevelRange(lo, hi);
}
HRESULT Pylvex_get_LevelRange(HPylvex h, unsigned short lo[4], unsigned short hi[4]) {
  CAM(h);
  return h->get_LevelRange(lo, hi);
}
HRESULT Pylvex_put_LevelRangeV2(HPylvex h, unsigned short mode, const PylvexRect* r, unsigned short lo[4],
                                unsigned short hi[4]) {
  CAM(h);
  return h->put_LevelRangeV2(mode, r, lo, hi);
}
HRESULT Pylvex_get_LevelRangeV2(HPylvex h, unsigned short* mode, PylvexRect* r, unsigned short lo[4],
                                unsigned short hi[4]) {
  CAM(h);
  return h->get_LevelRangeV2(mode, r, lo, hi);
}
HRESULT Pylvex_LevelRangeAuto(HPylvex h) {
  CAM(h);
  return h->LevelRangeAuto();
}
HRESULT Pylvex_GetHistogram(HPylvex h, PylvexHistogramCallback fn, void* ctx) {
  CAM(h);
  return h->GetHistogram(fn, ctx);
}
HRESULT Pylvex_put_Demosaic(HPylvex h, PylvexDemosaicCallback fn, void* ctx) {
  CAM(h);
  h->put_Demosaic(fn, ctx);
  return S_OK;
}

// Vignetting.
HRESULT Pylvex_put_VignetEnable(HPylvex h, int v) {
  CAM(h);
  return h->put_VignetEnable(v);
}
HRESULT Pylvex_get_VignetEnable(HPylvex h, int* v) {
  CAM(h);
  return h->get_VignetEnable(v);
}
HRESULT Pylvex_put_VignetAmountInt(HPylvex h, int v) {
  CAM(h);
  return h->put_VignetAmountInt(v);
}
HRESULT Pylvex_get_VignetAmountInt(HPylvex h, int* v) {
  CAM(h);
  return h->get_VignetAmountInt(v);
}
HRESULT Pylvex_put_VignetMidPointInt(HPylvex h, int v) {
  CAM(h);
  return h->put_VignetMidPointInt(v);
}
HRESULT Pylvex_get_VignetMidPointInt(HPylvex h, int* v) {
  CAM(h);
  return h->get_VignetMidPointInt(v);
}

// Flip.
HRESULT Pylvex_put_HFlip(HPylvex h, int v) {
  CAM(h);
  return h->put_HFlip(v);
}
HRESULT Pylvex_get_HFlip(HPylvex h, int* v) {
  CAM(h);
  return h->get_HFlip(v);
}
HRESULT Pylvex_put_VFlip(HPylvex h, int v) {
  CAM(h);
  return h->put_VFlip(v);
}
HRESULT Pylvex_get_VFlip(HPylvex h, int* v) {
  CAM(h);
  return h->get_VFlip(v);
}

// Device.
HRESULT Pylvex_put_HZ(HPylvex h, int v) {
  CAM(h);
  return h->put_HZ(v);
}
HRESULT Pylvex_get_HZ(HPylvex h, int* v) {
  CAM(h);
  return h->get_HZ(v);
}
HRESULT Pylvex_put_Temperature(HPylvex h, short v) {
  CAM(h);
  return h->put_Temperature(v);
}
HRESULT Pylvex_get_Temperature(HPylvex h, short* v) {
  CAM(h);
  return h->get_Temperature(v);
}
HRESULT Pylvex_get_FanMaxSpeed(HPylvex h) {
  CAM(h);
  return h->get_FanMaxSpeed();
}
HRESULT Pylvex_put_LEDState(HPylvex h, unsigned short led, unsigned short state, unsigned short period) {
  CAM(h);
  if (state == 2 && period < 500) period = 500;
  return h->put_LEDState(led, state, period);
}
HRESULT Pylvex_read_EEPROM(HPylvex h, unsigned addr, uint8_t* buf, unsigned len) {
  CAM(h);
  return h->read_EEPROM(addr, buf, len);
}
HRESULT Pylvex_write_EEPROM(HPylvex h, unsigned addr, const uint8_t* buf, unsigned len) {
  CAM(h);
  return h->write_EEPROM(addr, buf, len);
}
HRESULT Pylvex_read_UART(HPylvex h, uint8_t* buf, unsigned len) {
  CAM(h);
  return h->read_UART(buf, len);
}
HRESULT Pylvex_write_UART(HPylvex h, const uint8_t* data, unsigned len) {
  CAM(h);
  return h->write_UART(data, len);
}
HRESULT Pylvex_read_Pipe(HPylvex h, unsigned pipe, void* buf, unsigned len) {
  CAM(h);
  return h->read_Pipe(pipe, buf, len);
}
HRESULT Pylvex_write_Pipe(HPylvex h, unsigned pipe, const void* buf, unsigned len) {
  CAM(h);
  return h->write_Pipe(pipe, buf, len);
}
HRESULT Pylvex_feed_Pipe(HPylvex h, unsigned pipe) {
  CAM(h);
  return h->feed_Pipe(pipe);
}
HRESULT Pylvex_ST4PlusGuide(HPylvex h, unsigned dir, unsigned duration) {
  CAM(h);
  return h->ST4PlusGuide(dir, duration);
}
HRESULT Pylvex_ST4PlusGuideState(HPylvex h) {
  CAM(h);
  return h->ST4PlusGuideState() == 0 ? 1 : 0;
}

#if defined(_WIN32)
// Second names of the same entry points (one address each).
HRESULT Pylvex_Start(HPylvex h, PylvexDataCallback fn, void* ctx) __attribute__((alias("Pylvex_StartPushMode")));
HRESULT Pylvex_put_TempTintInit(HPylvex h, PylvexTempTintCallback fn, void* ctx)
    __attribute__((alias("Pylvex_AwbOnce")));
#endif
HRESULT Pylvex_get_AfParam(HPylvex h, PylvexAfParam* p) {
  CAM(h);
  return h->get_AfParam(p);
}
HRESULT DllVenReq(HPylvex h, unsigned scramble, unsigned bRequest, unsigned direction, unsigned wIndex, unsigned wValue,
                  void* data, unsigned len, unsigned* transferred) {
  CAM(h);
  return h->VenReq(static_cast<uint8_t>(scramble), static_cast<uint8_t>(bRequest), static_cast<uint8_t>(direction),
                   static_cast<uint16_t>(wIndex), static_cast<uint16_t>(wValue), data, len, transferred);
}
HRESULT Pylvex_IoControl(HPylvex h, unsigned index, unsigned type, int outVal, int* inVal) {
  CAM(h);
  return h->IoControl(index, type, outVal, inVal);
}

// Versions.
HRESULT Pylvex_get_FwVersion(HPylvex h, char v[16]) {
  CAM(h);
  IPylvexVersion* c = Companion<IPylvexVersion>(h, IID_IPylvexVersion);
  return c ? c->get_FwVersion(v) : E_NOTIMPL;
}
HRESULT Pylvex_get_HwVersion(HPylvex h, char v[16]) {
  CAM(h);
  IPylvexVersion* c = Companion<IPylvexVersion>(h, IID_IPylvexVersion);
  return c ? c->get_HwVersion(v) : E_NOTIMPL;
}
HRESULT Pylvex_get_ProductionDate(HPylvex h, char v[10]) {
  CAM(h);
  IPylvexVersion* c = Companion<IPylvexVersion>(h, IID_IPylvexVersion);
  return c ? c->get_ProductionDate(v) : E_NOTIMPL;
}
HRESULT Pylvex_get_FpgaVersion(HPylvex h, char v[16]) {
  CAM(h);
  IPylvexVersion* c = Companion<IPylvexVersion>(h, IID_IPylvexVersion);
  return c ? c->get_FpgaVersion(v) : E_NOTIMPL;
}
HRESULT Pylvex_get_Revision(HPylvex h, unsigned short* v) {
  CAM(h);
  IPylvexVersion* c = Companion<IPylvexVersion>(h, IID_IPylvexVersion);
  return c ? c->get_Revision(v) : E_NOTIMPL;
}
HRESULT Pylvex_get_SerialNumber(HPylvex h, char sn[32]) {
  CAM(h);
  IPylvexSerialNumber* c = Companion<IPylvexSerialNumber>(h, IID_IPylvexSerialNumber);
  return c ? c->get_SerialNumber(sn) : E_NOTIMPL;
}

// Options. Option 60 (usbfs zero-copy) is process-wide and needs no camera.
HRESULT Pylvex_put_Option(HPylvex h, int32_t option, int value) {
  if (option == PYLVEX_OPTION_ZERO_COPY) {
    if (!brivo::UsbZeroCopySupported) return E_NOTIMPL;
    brivo::UsbZeroCopyEnabled.store(value != 0);
    return S_OK;
  }
  CAM(h);
  return h->put_Option(option, value);
}
HRESULT Pylvex_get_Option(HPylvex h, int32_t option, int* value) {
  if (option == PYLVEX_OPTION_ZERO_COPY) {
    if (!brivo::UsbZeroCopySupported) return E_NOTIMPL;
    if (!value) return E_POINTER;
    *value = brivo::UsbZeroCopyEnabled.load() ? 1 : 0;
    return S_OK;
  }
  CAM(h);
  return h->get_Option(option, value);
}
HRESULT Pylvex_put_RealTime(HPylvex h, int v) {
  CAM(h);
  return h->put_RealTime(v);
}
HRESULT Pylvex_get_RealTime(HPylvex h, int* v) {
  CAM(h);
  return h->get_RealTime(v);
}
HRESULT Pylvex_get_FrameRate(HPylvex h, unsigned* frames, unsigned* time, unsigned* total) {
  CAM(h);
  return h->get_FrameRate(frames, time, total);
}

// Corrections.
HRESULT Pylvex_DfcOnce(HPylvex h) {
  CAM(h);
  return h->DfcOnce();
}
HRESULT Pylvex_DfcOnePush(HPylvex h) {
  CAM(h);
  return h->DfcOnce();
}
HRESULT Pylvex_FfcOnce(HPylvex h) {
  CAM(h);
  return h->FfcOnce();
}
HRESULT Pylvex_FfcOnePush(HPylvex h) {
  CAM(h);
  return h->FfcOnce();
}
HRESULT Pylvex_DfcImport(HPylvex h, const char* path) {
  CAM(h);
  return h->DfcImport(path);
}
HRESULT Pylvex_DfcExport(HPylvex h, const char* path) {
  CAM(h);
  return h->DfcExport(path);
}
HRESULT Pylvex_FfcImport(HPylvex h, const char* path) {
  CAM(h);
  return h->FfcImport(path);
}
HRESULT Pylvex_FfcExport(HPylvex h, const char* path) {
  CAM(h);
  return h->FfcExport(path);
}

}  // extern "C"
