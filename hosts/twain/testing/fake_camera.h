// A camera object of the tests: the interfaces of the camera library with the
// operations the data source uses given plain bodies over fields, frames
// queued by the test and events handed to the callback the source started it
// with. Everything else answers E_NOTIMPL.
#pragma once
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/pylvex_stub.h"

namespace brivo::twain::testing {

struct FakeFrame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> packed;  // a bitmap's rows (bottom-up), 3 bytes a pixel, no padding
};

// A frame whose image pixel (x, y), counted from the top, is the bytes
// (x, y, seed): easy to find again after any flip or swap.
inline FakeFrame PatternFrame(uint32_t w, uint32_t h, uint8_t seed = 7) {
  FakeFrame f{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &f.packed[(size_t{h - 1 - y} * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = seed;
    }
  return f;
}

// The camera interfaces have no virtual destructor by design (pylvex.hpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeCamera : public IPylvexStub,
                   public IPylvexStillImageStub,
                   public IPylvexInternalInternalStub {
 public:
  // Resolutions (preview and still), the selected ones, the model.
  std::vector<std::pair<int, int>> resolutions{{640, 480}, {320, 240}};
  std::vector<std::pair<int, int>> stills;
  unsigned eSize = 0, eStill = 0;
  PylvexModel model{};
  std::map<int, int> options;
  unsigned expoTime = 10000;
  bool refuseSnap = false, deliverStills = true;
  int snaps = 0, starts = 0, stops = 0;
  bool closed = false;
  PylvexEventCallback eventFn = nullptr;
  void* eventCtx = nullptr;
  std::deque<FakeFrame> previewFrames, stillFrames;
  // Runs once, when the next pull with a buffer begins: a frame may arrive meanwhile.
  std::function<void()> beforePull;

  // Hands an event to the callback as the library's event thread would.
  void Emit(uint32_t event) {
    if (eventFn) eventFn(event, eventCtx);
  }
  void PushPreview(const FakeFrame& f) { previewFrames.push_back(f); }

  HRESULT QueryInterface(const PylvexGuid& iid, void** out) override {
    if (iid == IID_IPylvex || iid == IID_IUnknown) *out = static_cast<IPylvex*>(this);
    else if (iid == IID_IPylvexStillImage) *out = static_cast<IPylvexStillImage*>(this);
    else if (iid == IID_IPylvexInternalInternal) *out = static_cast<IPylvexInternalInternal*>(this);
    else return E_NOINTERFACE;
    return S_OK;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  HRESULT get_Size(int* w, int* h) override {
    *w = resolutions[eSize].first;
    *h = resolutions[eSize].second;
    return S_OK;
  }
  HRESULT put_eSize(unsigned i) override {
    if (i >= resolutions.size()) return E_INVALIDARG;
    eSize = i;
    return S_OK;
  }
  HRESULT get_eSize(unsigned* i) override {
    *i = eSize;
    return S_OK;
  }
  HRESULT get_ResolutionNumber() override { return static_cast<HRESULT>(resolutions.size()); }
  HRESULT get_Resolution(unsigned i, int* w, int* h) override {
    if (i >= resolutions.size()) return E_INVALIDARG;
    *w = resolutions[i].first;
    *h = resolutions[i].second;
    return S_OK;
  }
  HRESULT get_StillResolutionNumber() override { return static_cast<HRESULT>(stills.size()); }
  HRESULT get_StillResolution(unsigned i, int* w, int* h) override {
    if (i >= stills.size()) return E_INVALIDARG;
    *w = stills[i].first;
    *h = stills[i].second;
    return S_OK;
  }
  HRESULT get_StillSize(int* w, int* h) override {
    if (stills.empty()) return E_UNEXPECTED;
    *w = stills[eStill].first;
    *h = stills[eStill].second;
    return S_OK;
  }
  HRESULT put_eStillSize(unsigned i) override {
    if (i >= stills.size()) return E_INVALIDARG;
    eStill = i;
    return S_OK;
  }
  HRESULT get_eStillSize(unsigned* i) override {
    *i = eStill;
    return S_OK;
  }
  HRESULT get_Model(const PylvexModel** m) override {
    *m = &model;
    return S_OK;
  }
  HRESULT put_Option(int32_t code, int value) override {
    options[code] = value;
    return S_OK;
  }
  HRESULT get_Option(int32_t code, int* value) override {
    auto it = options.find(code);
    if (it == options.end()) return E_NOTIMPL;
    *value = it->second;
    return S_OK;
  }
  HRESULT put_RealTime(int) override { return S_OK; }
  HRESULT get_ExpoTime(unsigned* t) override {
    *t = expoTime;
    return S_OK;
  }
  HRESULT Start(PylvexDataCallback, PylvexDataCallbackV2, PylvexDataCallbackEx, PylvexBufferCallback, void*,
                PylvexEventCallback fn, void* ctx, int) override {
    eventFn = fn;
    eventCtx = ctx;
    ++starts;
    return S_OK;
  }
  HRESULT Stop() override {
    ++stops;
    return S_OK;
  }
  void Close() override { closed = true; }
  HRESULT SnapN(unsigned index, unsigned, unsigned) override {
    if (refuseSnap || index >= stills.size()) return E_FAIL;
    ++snaps;
    if (deliverStills) {
      stillFrames.push_back(PatternFrame(static_cast<uint32_t>(stills[index].first),
                                         static_cast<uint32_t>(stills[index].second), 99));
      Emit(PYLVEX_EVENT_STILLIMAGE);
    }
    return S_OK;
  }
  HRESULT PullImageWithRowPitchV2(void* data, int bits, int pitch, PylvexFrameInfoV2* info) override {
    if (data) BeforePull();
    return Pull(previewFrames, data, bits, pitch, info);
  }
  HRESULT PullStillImageWithRowPitchV2(void* data, int bits, int pitch, PylvexFrameInfoV2* info) override {
    if (data) BeforePull();
    return Pull(stillFrames, data, bits, pitch, info);
  }

 private:
  void BeforePull() {
    if (!beforePull) return;
    const std::function<void()> once = std::move(beforePull);
    beforePull = nullptr;
    once();
  }
  static HRESULT Pull(std::deque<FakeFrame>& q, void* data, int bits, int pitch, PylvexFrameInfoV2* info) {
    if (q.empty()) return E_PENDING;
    const FakeFrame& f = q.front();
    if (info) {
      *info = PylvexFrameInfoV2{};
      info->width = f.width;
      info->height = f.height;
    }
    if (!data) return S_OK;
    // Pitch 0: rows padded to 4 bytes; -1: packed rows.
    const size_t row = pitch == 0 ? ((size_t{f.width} * 3 + 3) & ~size_t{3}) : pitch == -1 ? size_t{f.width} * 3
                                                                                          : static_cast<size_t>(pitch);
    if (bits != 24 || (pitch > 0 && pitch < static_cast<int>(f.width * 3)) || pitch < -1) return E_INVALIDARG;
    for (uint32_t y = 0; y < f.height; ++y)
      std::memcpy(static_cast<uint8_t*>(data) + size_t{y} * row, &f.packed[size_t{y} * f.width * 3], size_t{f.width} * 3);
    q.pop_front();
    return S_OK;
  }
};

#pragma GCC diagnostic pop

}  // namespace brivo::twain::testing
