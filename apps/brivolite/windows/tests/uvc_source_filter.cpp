// The emulated UVC camera as a DirectShow capture source filter (see uvc_source_filter.h). Written against
// the COM interfaces alone (no DirectShow base classes): a filter with up to three output pins, the
// allocator negotiated with each pin's peer, and one streaming thread that pushes a frame to every connected
// capture or preview pin at the frame rate and a still when one was triggered.
#include "uvc_source_filter.h"

#include <windows.h>
// windows.h first.
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <ksproxy.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/uvc_device.h"
#include "wic_jpeg.h"
#include "win_uvc_xu.h"
#include "win_vidcap.h"

using brivo::testing::UvcDevice;
using brivo::testing::UvcFrameFormat;
using brivo::testing::UvcPixelFormat;

namespace {

// Kept from DllMain for UvcSourceRegister, which turns it into the DLL's path. With a null handle
// GetModuleFileNameW would give the path of the host program instead, and COM would load the wrong
// file.
HMODULE thisModule = nullptr;

// One emulated camera, kept in static storage so that its counters outlive the filters made from
// it. The counters and the last connected format are atomics because streaming threads write them
// while a test reads them.
struct Slot {
  UvcSourceSetup setup{};
  std::shared_ptr<UvcDevice> device;
  std::atomic<long> filters{0}, framesSent{0}, stillsSent{0}, formatsSet{0}, formatsRefused{0}, runs{0},
      allocatorFailures{0};
  std::atomic<int> width{0}, height{0}, mjpeg{0};
};
Slot slots[kUvcSourceSlots];
// Guards `setup` and `device` of the slots; the counters are atomics and are read and written
// without it.
std::mutex slotLock;

std::atomic<long> objects{0};

// Maps a class id back to its slot by comparing it with the id of every slot; -1 when none
// matches, which DllGetClassObject answers with CLASS_E_CLASSNOTAVAILABLE.
int slotOf(REFCLSID clsid) {
  for (int i = 0; i < kUvcSourceSlots; ++i)
    if (IsEqualCLSID(clsid, uvcSourceClsid(i))) return i;
  return -1;
}

std::wstring guidText(const GUID& g) {
  wchar_t text[64];
  StringFromGUID2(g, text, 64);
  return text;
}

// Bytes in a 24-bit row, rounded up to a multiple of four as bitmaps need. Width 322: 7728 bits,
// plus 31 is 7759, shifted right by 3 is 969, masked to 968 (966 bytes of pixels and 2 of
// padding).
size_t stride24(int width) { return static_cast<size_t>(((width * 24 + 31) >> 3) & ~3); }

// Media types.
void freeType(AM_MEDIA_TYPE& mt) {
  // Frees what the type points to, not the structure itself. The fields are cleared so that a
  // second call does nothing, which dropConnection relies on when it runs again in the pin's
  // destructor.
  if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) mt.pUnk->Release();
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  mt.pUnk = nullptr;
}

// Deep copy: the target gets its own format block and its own reference on `pUnk`, so both types
// can be freed independently. The pointer copied by the assignment is cleared first, so that a
// type without a format block does not keep the source's pointer.
HRESULT copyType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE& from) {
  *to = from;
  to->pbFormat = nullptr;
  if (from.cbFormat) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (!to->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(to->pbFormat, from.pbFormat, from.cbFormat);
  }
  if (to->pUnk) to->pUnk->AddRef();
  return S_OK;
}

// A copy whose structure is on the COM heap as well, as callers of IEnumMediaTypes::Next,
// GetFormat and GetStreamCaps expect to free it themselves. Null when memory runs out.
AM_MEDIA_TYPE* newType(const AM_MEDIA_TYPE& from) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (mt && FAILED(copyType(mt, from))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

// The largest Motion-JPEG sample a format may give.
long jpegBound(int w, int h) { return static_cast<long>(w) * h * 3 + 65536; }

// The media type of a capability (the caller frees it).
AM_MEDIA_TYPE typeOf(const UvcSourceFormat& f, int fps) {
  // For 322 x 240 RGB24 at 30 frames a second this gives samples of 968 x 240 = 232320 bytes and a
  // frame time of 333333 units of 100 ns. For Motion-JPEG the sample size is 0 (it varies) and
  // `biSizeImage` carries the bound instead: 640 x 360 gives 691200 + 65536 = 756736.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = f.mjpeg ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = f.mjpeg ? FALSE : TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = f.mjpeg ? 0 : static_cast<ULONG>(stride24(f.width) * f.height);
  mt.formattype = FORMAT_VideoInfo;
  mt.cbFormat = sizeof(VIDEOINFOHEADER);
  auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof *vih);
  // A frame rate of zero or less counts as 30, here as in GetStreamCaps and in the streaming loop;
  // the three must agree or the announced rate is not the one streamed.
  vih->AvgTimePerFrame = 10000000LL / (fps > 0 ? fps : 30);
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = f.width;
  vih->bmiHeader.biHeight = f.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biCompression = f.mjpeg ? MAKEFOURCC('M', 'J', 'P', 'G') : BI_RGB;
  vih->bmiHeader.biSizeImage = f.mjpeg ? static_cast<DWORD>(jpegBound(f.width, f.height))
                                       : static_cast<DWORD>(stride24(f.width) * f.height);
  mt.pbFormat = reinterpret_cast<BYTE*>(vih);
  return mt;
}

// Whether a (partly given) type asks for what `ours` is.
bool typeFits(const AM_MEDIA_TYPE& asked, const AM_MEDIA_TYPE& ours) {
  // GUID_NULL in the asked type is a wildcard, so a peer may leave the major type, subtype or
  // format type open.
  if (!IsEqualGUID(asked.majortype, GUID_NULL) && !IsEqualGUID(asked.majortype, ours.majortype)) return false;
  if (!IsEqualGUID(asked.subtype, GUID_NULL) && !IsEqualGUID(asked.subtype, ours.subtype)) return false;
  if (!IsEqualGUID(asked.formattype, GUID_NULL) && !IsEqualGUID(asked.formattype, ours.formattype)) return false;
  // Sizes are compared only when the asked type really carries a VIDEOINFOHEADER; without one any
  // size fits. The height is compared with its sign, so a top-down request (negative height) does
  // not fit these bottom-up types.
  if (asked.cbFormat >= sizeof(VIDEOINFOHEADER) && asked.pbFormat && IsEqualGUID(asked.formattype, FORMAT_VideoInfo)) {
    const auto* a = reinterpret_cast<const VIDEOINFOHEADER*>(asked.pbFormat);
    const auto* o = reinterpret_cast<const VIDEOINFOHEADER*>(ours.pbFormat);
    if (a->bmiHeader.biWidth != o->bmiHeader.biWidth || a->bmiHeader.biHeight != o->bmiHeader.biHeight) return false;
  }
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Filter;

// A COM object of one interface that deletes itself with its last reference.
template <class Interface>
class SelfOwned : public Interface {
 public:
  virtual ~SelfOwned() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(Interface))) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken into a local because the member is gone once the object has deleted
    // itself.
    const ULONG n = --refs;
    if (!n) delete this;
    return n;
  }

 private:
  // Starts at one: whoever creates the object owns that reference, so Clone and EnumPins can hand
  // out a new object without another AddRef.
  std::atomic<ULONG> refs{1};
};

// Enumerator over a single media type, of which it holds its own copy. `position` is 0 before the
// type has been handed out and 1 or more after.
class MediaTypes final : public SelfOwned<IEnumMediaTypes> {
 public:
  explicit MediaTypes(const AM_MEDIA_TYPE& t, ULONG at = 0) : position(at) { copyType(&type, t); }
  ~MediaTypes() { freeType(type); }
  MediaTypes(const MediaTypes&) = delete;
  MediaTypes& operator=(const MediaTypes&) = delete;
  // Hands out one type at most. Next(3) on a fresh enumerator gives one type, sets `fetched` to 1
  // and answers S_FALSE; the following call gives 0.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    ULONG n = 0;
    if (count && position == 0) {
      out[0] = newType(type);
      if (!out[0]) return E_OUTOFMEMORY;
      n = 1;
      position = 1;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position += count;
    return position <= 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override {
    *out = new MediaTypes(type, position);
    return S_OK;
  }

 private:
  AM_MEDIA_TYPE type = {};
  ULONG position = 0;
};

// An output pin of the filter. It is a COM object with an identity of its own, but its reference
// count is the filter's: the filter owns the pin through a unique_ptr, and a client that holds a
// pin thereby keeps the filter alive. Connection state changes only under the filter's lock and
// while the filter is stopped, so the streaming thread can use `input` and `allocator` without
// locking.
class Pin final : public IPin, public IAMStreamConfig, public IKsPropertySet {
 public:
  Pin(Filter* f, const wchar_t* n, const GUID& c, bool config) : filter(f), name(n), category(c), hasConfig(config) {}
  ~Pin() { dropConnection(); }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* asked) override;
  // An output pin starts connections through Connect and does not receive them; the flush and
  // end-of-stream calls below are refused for the same reason, as they travel downstream into
  // input pins.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** out) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* out) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* d) override {
    *d = PINDIR_OUTPUT;
    return S_OK;
  }
  // The id is the pin's name, so FindPin(L"Still") finds the still pin. The caller frees the
  // string.
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override {
    const size_t bytes = (name.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name.c_str(), bytes);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IAMStreamConfig
  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* mt) override;
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** out) override;
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** out, BYTE* caps) override;

  // IKsPropertySet: the pin category.
  HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // The capture graph builder asks for this property to tell capture, preview and still pins
  // apart. A missing or short buffer is refused before the copy.
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length,
                                DWORD* returned) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data || length < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &category, sizeof(GUID));
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

  bool connected() const { return peer != nullptr; }
  bool still() const { return IsEqualGUID(category, PIN_CATEGORY_STILL); }
  const UvcSourceFormat& format() const;
  // An unconnected pin has no allocator and is passed over, so the filter can call this on all its
  // pins. Decommitting also wakes a GetBuffer that waits for a free sample.
  void commit(bool on) {
    if (allocator) on ? allocator->Commit() : allocator->Decommit();
  }
  // One frame to the peer; false when the peer did not take it.
  bool deliver(uint64_t n);

  // The capability the pin streams: the capture and preview pins share theirs (the preview follows the
  // capture format, as on cameras with both), the still pin has its own.
  int& current();

 private:
  HRESULT negotiateAllocator(const VIDEOINFOHEADER& vih, bool mjpeg);
  // Gives back whatever part of a connection exists. Connect calls it after a half-finished
  // negotiation, where `allocator` or `input` may still be null, and Disconnect and the destructor
  // call it for a whole one.
  void dropConnection() {
    if (allocator) allocator->Release();
    if (input) input->Release();
    if (peer) peer->Release();
    allocator = nullptr;
    input = nullptr;
    peer = nullptr;
    freeType(connection);
  }

  // A plain pointer: the filter owns the pin, so a counted reference here would be a cycle that
  // keeps both alive for good.
  Filter* filter;
  std::wstring name;
  GUID category;
  bool hasConfig;
  IPin* peer = nullptr;
  IMemInputPin* input = nullptr;
  IMemAllocator* allocator = nullptr;
  // The type agreed on with the peer; the pin owns its format block until dropConnection frees it.
  AM_MEDIA_TYPE connection = {};
};

// Enumerator over a fixed list of pins. The reference it takes on a pin is one on the filter, so
// an enumerator that is still held keeps the filter and its pins in being.
class Pins final : public SelfOwned<IEnumPins> {
 public:
  Pins(std::vector<IPin*> p, ULONG at) : pins(std::move(p)), position(at) {
    for (IPin* pin : pins) pin->AddRef();
  }
  ~Pins() {
    for (IPin* pin : pins) pin->Release();
  }
  Pins(const Pins&) = delete;
  Pins& operator=(const Pins&) = delete;
  // Pins given out carry a reference of their own for the caller. Asked for more than are left, it
  // gives the rest and answers S_FALSE: with three pins, Next(4) gives 3.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && position < pins.size()) {
      out[n] = pins[position++];
      out[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position += count;
    return position <= pins.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
    *out = new Pins(pins, position);
    return S_OK;
  }

 private:
  std::vector<IPin*> pins;
  ULONG position = 0;
};

// The standard controls as a UVC driver makes them: property -> (unit, selector) of the camera terminal or
// the processing unit.
struct ControlRoute {
  // Where a standard control lives in the firmware: the unit or terminal and the control's
  // selector there.
  uint8_t unit, selector;
  uint8_t autoSelector;  // the unit's automatic control, 0 for none
};
bool vpaRoute(long property, ControlRoute* r) {
  using namespace brivo::testing;
  // Indexed by the property number, so the order of the entries matters. Property 7 (white
  // balance) goes to the colour temperature and has an automatic control; entry 6 (colour enable)
  // has unit 0 and is therefore refused, which keeps the later entries at their places.
  static const ControlRoute routes[] = {
      {kUvcProcessingId, kPuBrightness, 0}, {kUvcProcessingId, kPuContrast, 0},
      {kUvcProcessingId, kPuHue, 0},        {kUvcProcessingId, kPuSaturation, 0},
      {kUvcProcessingId, kPuSharpness, 0},  {kUvcProcessingId, kPuGamma, 0},
      {0, 0, 0},                            {kUvcProcessingId, kPuWbTemperature, kPuWbTemperatureAuto},
      {kUvcProcessingId, kPuBacklight, 0},  {kUvcProcessingId, kPuGain, 0},
      {kUvcProcessingId, kPuDigitalMultiplier, 0}, {kUvcProcessingId, 0x0F, 0},
      {kUvcProcessingId, kPuWbComponent, 0}, {kUvcProcessingId, kPuPowerLine, 0}};
  // Refuses negative numbers, numbers from 14 on (the table has entries 0 to 13) and the
  // placeholder with unit 0.
  if (property < 0 || property >= static_cast<long>(std::size(routes)) || !routes[property].unit) return false;
  *r = routes[property];
  return true;
}
// The same for the camera terminal, as a switch because few of the properties are routed. Exposure
// is the one with an automatic control, the auto-exposure mode, whose values controlSet treats
// apart from a plain on/off switch.
bool ccRoute(long property, ControlRoute* r) {
  using namespace brivo::testing;
  switch (property) {
    case CameraControl_Roll:
      *r = {kUvcTerminalId, kCtRollAbsolute, 0};
      return true;
    case CameraControl_Zoom:
      *r = {kUvcTerminalId, kCtZoomAbsolute, 0};
      return true;
    case CameraControl_Exposure:
      *r = {kUvcTerminalId, kCtExposureAbsolute, kCtAeMode};
      return true;
    case CameraControl_Focus:
      *r = {kUvcTerminalId, kCtFocusAbsolute, 0};
      return true;
    case 8:  // privacy
      *r = {kUvcTerminalId, 0x11, 0};
      return true;
    default:
      return false;
  }
}

class Filter;

// IAMCameraControl and IAMVideoProcAmp declare methods of the same names and signatures, so the filter
// answers them through two parts of its own, each routing to the firmware by its property table.
template <class Interface, bool Camera>
class ControlPart : public Interface {
 public:
  // Holds no reference: the part is a member of the filter and lives exactly as long.
  explicit ControlPart(Filter* f) : filter(f) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetRange(long p, long* min, long* max, long* step, long* def, long* caps) override;
  HRESULT STDMETHODCALLTYPE Set(long p, long value, long flags) override;
  HRESULT STDMETHODCALLTYPE Get(long p, long* value, long* flags) override;

 private:
  Filter* filter;
};

// The source filter itself. A client builds it through the class factory, picks a format on an
// unconnected pin, connects the pins while stopped, and then moves it through Pause and Run. Run
// starts the one streaming thread; Stop, Pause and the destructor go through stopStreaming, which
// joins it. Controls go straight to the emulated device on the caller's thread, whatever the
// streaming state.
class Filter final : public IBaseFilter,
               public IAMVideoControl,
               public IAMFilterMiscFlags,
               public IKsControl,
               public IKsTopologyInfo {
 public:
  explicit Filter(int slotIndex) : slot(slots[slotIndex]), clsid(uvcSourceClsid(slotIndex)) {
    {
      std::lock_guard<std::mutex> l(slotLock);
      // The filter works on its own copy of the setup and shares the device, both taken at
      // creation. A later UvcSourceSetupSlot therefore affects filters created after it and not
      // this one.
      setup = slot.setup;
      device = slot.device;
    }
    ++slot.filters;
    ++objects;
    // Manual-reset events: they stay set until Run resets them, so a stop signalled while the
    // thread is busy delivering is still seen at its next wait.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    firstSent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A camera without the extension unit does not answer for IKsControl and IKsTopologyInfo in
    // QueryInterface, so clients find no nodes to send requests to.
    const bool extension = device && device->HasUnit(brivo::testing::kUvcCameraUnitId);
    topology = extension;
    pins.push_back(std::make_unique<Pin>(this, L"Capture", PIN_CATEGORY_CAPTURE, true));
    if (setup.previewPin) pins.push_back(std::make_unique<Pin>(this, L"Preview", PIN_CATEGORY_PREVIEW, true));
    if (setup.stillPin) pins.push_back(std::make_unique<Pin>(this, L"Still", PIN_CATEGORY_STILL, setup.stillConfig != 0));
    // The starting format is the first one of the slot's preferred kind. With formats RGB, RGB,
    // MJPEG, MJPEG and `mjpeg` set it is index 2; when no format is of that kind it stays 0.
    int first = 0;
    for (int i = 0; i < setup.formatCount; ++i)
      if ((setup.formats[i].mjpeg != 0) == (setup.mjpeg != 0)) {
        first = i;
        break;
      }
    streamFormat = stillFormat = first;
  }
  ~Filter() {
    // The thread uses the pins, the events and this object, so it has to be joined before any of
    // them goes away.
    stopStreaming();
    CloseHandle(stopEvent);
    CloseHandle(firstSent);
    if (clock) clock->Release();
    --objects;
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The pointers handed out differ by interface, but IUnknown resolves to one and the same
    // address, also when asked through a control part, since those forward here. COM compares
    // objects by that address.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IBaseFilter))
      *out = static_cast<IBaseFilter*>(this);
    else if (IsEqualIID(iid, IID_IAMCameraControl))
      *out = static_cast<IAMCameraControl*>(&cameraControl);
    else if (IsEqualIID(iid, IID_IAMVideoProcAmp))
      *out = static_cast<IAMVideoProcAmp*>(&procAmp);
    else if (IsEqualIID(iid, IID_IAMVideoControl) && setup.stillPin)
      *out = static_cast<IAMVideoControl*>(this);
    else if (IsEqualIID(iid, IID_IAMFilterMiscFlags))
      *out = static_cast<IAMFilterMiscFlags*>(this);
    else if (IsEqualIID(iid, IID_IKsControl) && topology)
      *out = static_cast<IKsControl*>(this);
    else if (IsEqualIID(iid, kIID_IKsTopologyInfo) && topology)
      *out = static_cast<IKsTopologyInfo*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs;
    if (!n) delete this;
    return n;
  }

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* out) override {
    *out = clsid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    // Called before the lock is taken: stopStreaming locks for itself, and std::mutex does not
    // recurse.
    stopStreaming();
    std::lock_guard<std::mutex> l(lock);
    // Needed even after stopStreaming, which does nothing to the allocators when the filter was
    // only paused and commits them again after ending a run.
    for (auto& p : pins) p->commit(false);
    state = State_Stopped;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    // Pausing a running filter ends its thread, so no samples flow while paused; the next Run
    // starts a new thread and counts its frames from 0 again.
    stopStreaming();
    std::lock_guard<std::mutex> l(lock);
    // Coming from running, stopStreaming has already committed the allocators again; here they are
    // committed for the step from stopped to paused.
    if (state == State_Stopped)
      for (auto& p : pins) p->commit(true);
    state = State_Paused;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
    {
      std::lock_guard<std::mutex> l(lock);
      if (state == State_Running) return S_OK;
    }
    // A graph may call Run on a stopped filter. Passing through Pause commits the allocators,
    // without which each GetBuffer would fail and no frame would be sent.
    if (state == State_Stopped) Pause();
    {
      std::lock_guard<std::mutex> l(lock);
      // Counted before the refusal, so a run that fails by setup still shows in the statistics.
      // The filter is left paused in that case and no thread exists.
      ++slot.runs;
      if (setup.failRun) return E_FAIL;
      state = State_Running;
      // Both events may still be set from the run before. A stop event left set would end the new
      // thread at its first wait, and a first-sample event left set would let Run return too
      // early.
      ResetEvent(stopEvent);
      ResetEvent(firstSent);
      // Assigning over a joinable std::thread would terminate the process. It cannot be joinable
      // here: a running filter returned above, and leaving the running state goes through
      // stopStreaming, which joins.
      streaming = std::thread([this] { stream(); });
    }
    // The graph runs the filters downstream first, so the first sample can
    // reach them before this returns.
    if (setup.firstSampleInRun) WaitForSingleObject(firstSent, 10000);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* out) override {
    std::lock_guard<std::mutex> l(lock);
    *out = state;
    // A live source has nothing to show while paused.
    return state == State_Paused ? VFW_S_CANT_CUE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* c) override {
    std::lock_guard<std::mutex> l(lock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot drop its last reference in between.
    if (c) c->AddRef();
    if (clock) clock->Release();
    clock = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** out) override {
    std::lock_guard<std::mutex> l(lock);
    *out = clock;
    if (clock) clock->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override {
    std::vector<IPin*> list;
    for (auto& p : pins) list.push_back(p.get());
    *out = new Pins(list, 0);
    return S_OK;
  }
  // Compares the ids the pins report through QueryId, each of which is a copy to be freed. Null in
  // `out` and VFW_E_NOT_FOUND when no pin has the id, for instance L"Preview" on a camera set up
  // without that pin.
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** out) override {
    *out = nullptr;
    for (auto& p : pins) {
      LPWSTR name = nullptr;
      p->QueryId(&name);
      const bool same = name && id && std::wcscmp(name, id) == 0;
      CoTaskMemFree(name);
      if (same) {
        *out = p.get();
        p->AddRef();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    std::lock_guard<std::mutex> l(lock);
    // Clearing the structure first also terminates the name, since at most MAX_FILTER_NAME - 1
    // characters are copied after it.
    std::memset(info, 0, sizeof *info);
    wcsncpy(info->achName, graphName.c_str(), MAX_FILTER_NAME - 1);
    info->pGraph = graph;
    // The reference belongs to the caller, who has to release `pGraph`.
    if (graph) graph->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* g, LPCWSTR name) override {
    std::lock_guard<std::mutex> l(lock);
    graph = g;  // not held: the graph holds the filter
    graphName = name ? name : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IAMFilterMiscFlags
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

  // IAMVideoControl: the still trigger.
  HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, LONG* flags) override {
    if (!isOurPin(pin) || !flags) return E_INVALIDARG;
    *flags = static_cast<Pin*>(pin)->still() ? VideoControlFlag_Trigger : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, LONG mode) override {
    if (!isOurPin(pin)) return E_INVALIDARG;
    // The trigger is just a flag that the streaming thread picks up at its next tick. Several
    // triggers before that tick make one still, and a trigger given while no thread runs waits for
    // the next run.
    if ((mode & VideoControlFlag_Trigger) && static_cast<Pin*>(pin)->still()) stillWanted = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, LONG* mode) override {
    if (!isOurPin(pin) || !mode) return E_INVALIDARG;
    *mode = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin*, LONG, SIZE, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin*, LONG, SIZE, LONG*, LONGLONG**) override { return E_NOTIMPL; }

  // The control parts' routes.
  HRESULT controlRange(const ControlRoute& r, bool exposure, long* min, long* max, long* step, long* def, long* caps) {
    // A control is reported only if the firmware answers all four requests; a single refusal makes
    // the property unsupported.
    int64_t lo = 0, hi = 0, res = 0, d = 0;
    if (!request(brivo::testing::kUvcGetMin, r, &lo) || !request(brivo::testing::kUvcGetMax, r, &hi) ||
        !request(brivo::testing::kUvcGetRes, r, &res) || !request(brivo::testing::kUvcGetDef, r, &d))
      return E_PROP_ID_UNSUPPORTED;
    // DirectShow gives exposure as a power of two of seconds, the firmware in units of 100
    // microseconds. A range of 3 to 2047 becomes -12 to -2, and since the scale is now in whole
    // powers the step is 1 whatever the firmware said.
    if (exposure) lo = toLog2(lo), hi = toLog2(hi), d = toLog2(d), res = 1;
    *min = static_cast<long>(lo), *max = static_cast<long>(hi), *step = static_cast<long>(res), *def = static_cast<long>(d);
    *caps = 2 | (r.autoSelector ? 1 : 0);
    return S_OK;
  }
  HRESULT controlSet(const ControlRoute& r, bool exposure, long value, long flags) {
    using namespace brivo::testing;
    // The automatic mode is written before the value: off for a manual setting, so that the value
    // is what takes effect, or on for an automatic one, where the value passed in is ignored.
    if (r.autoSelector) {
      const ControlRoute a{r.unit, r.autoSelector, 0};
      int64_t modes = 0;
      if (r.autoSelector == kCtAeMode) {
        // The auto-exposure mode is a bitmap and its resolution request tells which modes exist.
        // Automatic takes aperture priority (8) if offered, else full automatic (2); manual is 1.
        // Supported modes 9 give 8, supported modes 3 give 2, and a failed request leaves 0 and so
        // gives 2.
        request(kUvcGetRes, a, &modes);
        if (!write(a, (flags & 1) ? ((modes & 8) ? 8 : 2) : 1)) return E_FAIL;
      } else if (!write(a, (flags & 1) ? 1 : 0)) {
        return E_FAIL;
      }
      if (flags & 1) return S_OK;
    }
    // The inverse of toLog2. A value of -5 is 1/32 s, that is 312.5 units, rounded to 313; reading
    // 313 back gives -5 again.
    const int64_t v = exposure ? static_cast<int64_t>(std::llround(std::pow(2.0, value) * 10000.0)) : value;
    return write(r, v) ? S_OK : E_FAIL;
  }
  HRESULT controlGet(const ControlRoute& r, bool exposure, long* value, long* flags) {
    int64_t v = 0;
    if (!request(brivo::testing::kUvcGetCur, r, &v)) return E_FAIL;
    *value = static_cast<long>(exposure ? toLog2(v) : v);
    *flags = 2;
    return S_OK;
  }

  // IKsTopologyInfo: node 0 the camera terminal, nodes 1 and 2 the extension units, node 3 the processing unit.
  HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Category(DWORD, GUID*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD, KSTOPOLOGY_CONNECTION*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_NodeName(DWORD, WCHAR*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* n) override { return *n = 4, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) override {
    // {DFF229E1-F70F-11D0-B917-00A0C9223196} camera terminal, {DFF229E5-...} video processing.
    static const GUID terminal = {0xDFF229E1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    static const GUID processing = {0xDFF229E5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    // The node numbers given here must match those KsProperty accepts: a client finds an extension
    // unit by its node type and then sends its requests with that node's number.
    if (node > 3) return E_INVALIDARG;
    *type = node == 0 ? terminal : node == 3 ? processing : kNodeTypeDevSpecific;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD, REFIID, void**) override { return E_NOTIMPL; }

  // IKsControl: a KSP_NODE request to an extension unit, GET_CUR or SET_CUR of one control.
  HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                       ULONG* returned) override {
    // Null arguments and a request too short for a KSP_NODE are refused first, because the cast
    // below reads the node number that follows the property header.
    if (!property || length < sizeof(KSP_NODE) || !data || !returned) return E_INVALIDARG;
    const auto* node = reinterpret_cast<const KSP_NODE*>(property);
    uint8_t unit = 0;
    // Property set and node number must belong together: the first unit's set with node 2 leaves
    // `unit` at 0 and is answered as an unknown set.
    if (IsEqualGUID(node->Property.Set, kXuUnit1) && node->NodeId == 1) unit = brivo::testing::kUvcCameraUnitId;
    if (IsEqualGUID(node->Property.Set, kXuUnit2) && node->NodeId == 2) unit = brivo::testing::kUvcRegisterUnitId;
    if (!unit || !device) return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    const bool set = (node->Property.Flags & KSPROPERTY_TYPE_SET) != 0;
    const int n = device->Request(set ? brivo::testing::kUvcSetCur : brivo::testing::kUvcGetCur, unit,
                                  static_cast<uint8_t>(node->Property.Id), static_cast<uint8_t*>(data),
                                  static_cast<uint16_t>(dataLength));
    // A negative count is the device's refusal. On success a read reports the bytes received and a
    // write reports 0.
    if (n < 0) return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    *returned = set ? 0 : static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }

  // For the pins.
  std::mutex lock;
  FILTER_STATE state = State_Stopped;
  UvcSourceSetup setup;
  std::shared_ptr<UvcDevice> device;
  Slot& slot;
  std::vector<std::unique_ptr<Pin>> pins;
  // Indices into `setup.formats`. Capture and preview share the first, so a format set on one of
  // them is the other's as well.
  int streamFormat = 0, stillFormat = 0;

 private:
  // Compares addresses before callers cast to Pin: an IPin from another filter is some other
  // class, and the cast would read foreign memory.
  bool isOurPin(IPin* pin) const {
    for (auto& p : pins)
      if (static_cast<IPin*>(p.get()) == pin) return true;
    return false;
  }
  // Rounds to the nearest power of two of a second: 10000 units are 1 s and give 0, 156 units give
  // -6. Zero or less has no logarithm and gives 0.
  static int64_t toLog2(int64_t hundredMicros) {
    return hundredMicros > 0 ? static_cast<int64_t>(std::lround(std::log2(static_cast<double>(hundredMicros) / 10000.0)))
                             : 0;
  }
  bool request(uint8_t code, const ControlRoute& r, int64_t* value) {
    // A control the device does not know has length 0; one longer than 8 bytes does not fit the
    // value. Both are refused before anything is sent.
    const uint8_t length = device ? device->ControlLength(r.unit, r.selector) : 0;
    if (!length || length > 8) return false;
    uint8_t bytes[8] = {};
    if (device->Request(code, r.unit, r.selector, bytes, length) < 0) return false;
    uint64_t v = 0;
    // The bytes come least significant first, so they are gathered from the last one down.
    for (int i = length - 1; i >= 0; --i) v = (v << 8) | bytes[i];
    // Controls of one or two bytes are signed where their minimum has the top bit set.
    const uint64_t top = 1ull << (length * 8 - 1);
    // The bytes F1 FF read as 65521. If the control's minimum has its top bit set too, the control
    // is signed and the value is extended to -15; with a minimum of 0 it stays 65521. A minimum
    // request decides by its own top bit and needs no second request.
    if (length <= 2 && (v & top)) {
      bool isSigned = code == brivo::testing::kUvcGetMin;
      if (!isSigned) {
        uint8_t min[2] = {};
        isSigned = device->Request(brivo::testing::kUvcGetMin, r.unit, r.selector, min, length) >= 0 &&
                   (min[length - 1] & 0x80);
      }
      if (isSigned) v |= ~0ull << (length * 8);
    }
    *value = static_cast<int64_t>(v);
    return true;
  }
  bool write(const ControlRoute& r, int64_t value) {
    const uint8_t length = device ? device->ControlLength(r.unit, r.selector) : 0;
    if (!length || length > 8) return false;
    uint8_t bytes[8];
    // Least significant byte first, cut to the control's length: -15 in two bytes is sent as F1
    // FF, which request reads back as -15 for a signed control.
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    return device->Request(brivo::testing::kUvcSetCur, r.unit, r.selector, bytes, length) >= 0;
  }

  // Ends a run in a fixed order: signal the thread, wake it from a waiting GetBuffer, join it,
  // then commit the allocators again unless the filter is stopped. The caller must not hold the
  // lock. Without a thread there is nothing to do, so repeated calls are harmless.
  void stopStreaming() {
    if (!streaming.joinable()) return;
    SetEvent(stopEvent);
    // GetBuffer waiting for a free sample returns once the allocators are decommitted.
    {
      std::lock_guard<std::mutex> l(lock);
      for (auto& p : pins) p->commit(false);
    }
    // Joined with the lock released, because the new thread takes that lock once at its start;
    // holding it here could leave the two waiting for each other.
    streaming.join();
    std::lock_guard<std::mutex> l(lock);
    if (state != State_Stopped)
      for (auto& p : pins) p->commit(true);
  }
  void stream() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const DWORD interval = static_cast<DWORD>(1000 / (setup.fps > 0 ? setup.fps : 30));
    std::vector<Pin*> live;
    Pin* stillPin = nullptr;
    {
      std::lock_guard<std::mutex> l(lock);
      // The connected pins are collected once for the whole run. That is enough because Connect
      // and Disconnect refuse unless the filter is stopped, and Stop joins this thread before it
      // sets that state.
      for (auto& p : pins)
        if (p->connected()) {
          if (p->still())
            stillPin = p.get();
          else
            live.push_back(p.get());
        }
    }
    // The wait is both the frame clock and the stop check: a timeout means go on, a set event ends
    // the loop. Frame 0 waits 0 ms and is sent at once; at 30 frames a second the later ones wait
    // 33 ms after the previous delivery.
    for (uint64_t n = 0; WaitForSingleObject(stopEvent, n ? interval : 0) == WAIT_TIMEOUT; ++n) {
      // With a limit set, frames stop after that many ticks while the loop goes on, so that stills
      // can still be triggered and the stop event is still awaited. Zero means no limit. A tick
      // counts one frame per pin that took it, so capture and preview together add two.
      if (!setup.samplesPerRun || n < static_cast<uint64_t>(setup.samplesPerRun))
        for (Pin* p : live)
          if (p->deliver(n)) ++slot.framesSent;
      // Set after the first tick even if no pin took a sample, so that a Run waiting for it is not
      // held up until its timeout.
      if (n == 0) SetEvent(firstSent);
      // The flag is cleared only if a still pin is connected, since the test before it fails
      // first; otherwise the trigger stays pending. A still that the peer refuses uses up its
      // trigger.
      if (stillPin && stillWanted.exchange(false) && stillPin->deliver(n)) ++slot.stillsSent;
    }
    CoUninitialize();
  }

  std::atomic<ULONG> refs{1};
  CLSID clsid;
  bool topology = false;
  IReferenceClock* clock = nullptr;
  IFilterGraph* graph = nullptr;
  std::wstring graphName;
  HANDLE stopEvent = nullptr;
  HANDLE firstSent = nullptr;  // set once the first samples of a run are delivered
  std::thread streaming;
  std::atomic<bool> stillWanted{false};
  ControlPart<IAMCameraControl, true> cameraControl{this};
  ControlPart<IAMVideoProcAmp, false> procAmp{this};
};

// The parts' methods are defined down here because they call into Filter, which was only declared
// where the template stands. References and interface queries go to the filter, so both parts
// share its lifetime and identity.
template <class Interface, bool Camera>
HRESULT ControlPart<Interface, Camera>::QueryInterface(REFIID iid, void** out) {
  return static_cast<IBaseFilter*>(filter)->QueryInterface(iid, out);
}
template <class Interface, bool Camera>
ULONG ControlPart<Interface, Camera>::AddRef() {
  return static_cast<IBaseFilter*>(filter)->AddRef();
}
template <class Interface, bool Camera>
ULONG ControlPart<Interface, Camera>::Release() {
  return static_cast<IBaseFilter*>(filter)->Release();
}
template <class Interface, bool Camera>
HRESULT ControlPart<Interface, Camera>::GetRange(long p, long* min, long* max, long* step, long* def, long* caps) {
  ControlRoute r{};
  // The property numbers of the two interfaces overlap, so the template argument picks the table:
  // the same number means one control of the camera terminal and another of the processing unit.
  if (!(Camera ? ccRoute(p, &r) : vpaRoute(p, &r))) return E_PROP_ID_UNSUPPORTED;
  return filter->controlRange(r, Camera && p == CameraControl_Exposure, min, max, step, def, caps);
}
template <class Interface, bool Camera>
HRESULT ControlPart<Interface, Camera>::Set(long p, long value, long flags) {
  ControlRoute r{};
  if (!(Camera ? ccRoute(p, &r) : vpaRoute(p, &r))) return E_PROP_ID_UNSUPPORTED;
  return filter->controlSet(r, Camera && p == CameraControl_Exposure, value, flags);
}
template <class Interface, bool Camera>
HRESULT ControlPart<Interface, Camera>::Get(long p, long* value, long* flags) {
  ControlRoute r{};
  if (!(Camera ? ccRoute(p, &r) : vpaRoute(p, &r))) return E_PROP_ID_UNSUPPORTED;
  return filter->controlGet(r, Camera && p == CameraControl_Exposure, value, flags);
}

}  // namespace

// Pin, delegating its lifetime to the filter.
ULONG Pin::AddRef() { return filter->AddRef(); }
// The count dropped here is the filter's; if it was the last, the filter is deleted and this pin
// with it.
ULONG Pin::Release() { return filter->Release(); }
HRESULT Pin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin))
    *out = static_cast<IPin*>(this);
  else if (IsEqualIID(iid, IID_IAMStreamConfig) && hasConfig)
    *out = static_cast<IAMStreamConfig*>(this);
  else if (IsEqualIID(iid, IID_IKsPropertySet))
    *out = static_cast<IKsPropertySet*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

int& Pin::current() { return still() ? filter->stillFormat : filter->streamFormat; }
const UvcSourceFormat& Pin::format() const {
  return filter->setup.formats[still() ? filter->stillFormat : filter->streamFormat];
}

// Connects with the pin's present format only: what the caller asks can narrow it but not change
// it, so another format has to be set through SetFormat first. The filter's lock is held
// throughout, so during ReceiveConnection the peer may call back QueryAccept, EnumMediaTypes or
// QueryPinInfo, which do not lock, but not ConnectedTo or ConnectionMediaType, which do.
HRESULT Pin::Connect(IPin* receiver, const AM_MEDIA_TYPE* asked) {
  if (!receiver) return E_POINTER;
  std::lock_guard<std::mutex> l(filter->lock);
  if (peer) return VFW_E_ALREADY_CONNECTED;
  if (filter->state != State_Stopped) return VFW_E_NOT_STOPPED;
  AM_MEDIA_TYPE mt = typeOf(format(), filter->setup.fps);
  if (asked && !typeFits(*asked, mt)) {
    freeType(mt);
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  HRESULT hr = receiver->ReceiveConnection(this, &mt);
  if (FAILED(hr)) {
    freeType(mt);
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  peer = receiver;
  peer->AddRef();
  // The format block passes to `connection` here. From now on dropConnection frees it, and `mt`
  // must not be freed as well.
  connection = mt;
  hr = negotiateAllocator(*reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat), format().mjpeg != 0);
  if (FAILED(hr)) {
    ++filter->slot.allocatorFailures;
    // The peer has already accepted, so it is told to let go before this side drops its
    // references; otherwise it would stay connected to a pin that no longer knows it.
    receiver->Disconnect();
    dropConnection();
    return hr;
  }
  // The statistics show the format of the capture or preview pin connected last; a still pin
  // leaves them alone.
  if (!still()) {
    filter->slot.width = format().width;
    filter->slot.height = format().height;
    filter->slot.mjpeg = format().mjpeg;
  }
  return S_OK;
}

HRESULT Pin::negotiateAllocator(const VIDEOINFOHEADER& vih, bool mjpeg) {
  // What is acquired here goes into the pin's members at once, so on a failure at any later step
  // Connect cleans up through dropConnection.
  HRESULT hr = peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES wanted = {};
  input->GetAllocatorRequirements(&wanted);
  // The peer's own allocator is preferred; the standard memory allocator is the fallback when it
  // offers none.
  if (FAILED(input->GetAllocator(&allocator)) &&
      FAILED(hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   reinterpret_cast<void**>(&allocator))))
    return hr;
  const long need = mjpeg ? jpegBound(static_cast<int>(vih.bmiHeader.biWidth), static_cast<int>(vih.bmiHeader.biHeight))
                          : static_cast<long>(vih.bmiHeader.biSizeImage);
  ALLOCATOR_PROPERTIES props = wanted, actual = {};
  // The peer's wishes are raised to what this source needs: at least three buffers, room for the
  // largest frame, and an alignment of 1, as the standard allocator refuses 0.
  props.cBuffers = std::max<long>(wanted.cBuffers, 3);
  props.cbBuffer = std::max<long>(wanted.cbBuffer, need);
  props.cbAlign = std::max<long>(wanted.cbAlign, 1);
  if (FAILED(hr = allocator->SetProperties(&props, &actual))) return hr;
  // An allocator may grant less than was asked. Buffers too small for a frame fail the connection
  // here rather than each delivery later.
  if (actual.cbBuffer < need) return E_FAIL;
  // FALSE says the samples are not read-only, so the peer may change them in place.
  return input->NotifyAllocator(allocator, FALSE);
}

HRESULT Pin::Disconnect() {
  std::lock_guard<std::mutex> l(filter->lock);
  if (filter->state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!peer) return S_FALSE;
  dropConnection();
  return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** out) {
  std::lock_guard<std::mutex> l(filter->lock);
  *out = peer;
  if (!peer) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* out) {
  std::lock_guard<std::mutex> l(filter->lock);
  if (!peer) {
    std::memset(out, 0, sizeof *out);
    return VFW_E_NOT_CONNECTED;
  }
  return copyType(out, connection);
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
  info->pFilter = filter;
  filter->AddRef();
  info->dir = PINDIR_OUTPUT;
  wcsncpy(info->achName, name.c_str(), MAX_PIN_NAME - 1);
  info->achName[MAX_PIN_NAME - 1] = 0;
  return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  // Compares with a freshly built type of the present format and takes no lock, which lets a peer
  // ask in the middle of Connect. No type at all is answered like one that does not fit.
  AM_MEDIA_TYPE ours = typeOf(format(), filter->setup.fps);
  const bool fits = mt && typeFits(*mt, ours);
  freeType(ours);
  return fits ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** out) {
  // Only the format set (or the first of the pin's kind): what the pin streams is what it connects with.
  AM_MEDIA_TYPE ours = typeOf(format(), filter->setup.fps);
  *out = new MediaTypes(ours);
  freeType(ours);
  return S_OK;
}

HRESULT Pin::SetFormat(AM_MEDIA_TYPE* mt) {
  std::lock_guard<std::mutex> l(filter->lock);
  if (!mt) return E_POINTER;
  // Refused while connected or not stopped, since the peer's buffers were sized for the old
  // format: the graph has to take the connection down before it changes the size.
  if (peer || filter->state != State_Stopped) return VFW_E_NOT_STOPPED;
  for (int i = 0; i < filter->setup.formatCount; ++i) {
    AM_MEDIA_TYPE cap = typeOf(filter->setup.formats[i], filter->setup.fps);
    // The subtype must match exactly here, although typeFits would let an open one pass: the same
    // size may be listed in both kinds. With RGB24 at 322 x 240 and 160 x 120 and Motion-JPEG at
    // 640 x 480, asking for RGB24 at 640 x 480 matches nothing and is counted as refused.
    const bool fits = IsEqualGUID(mt->subtype, cap.subtype) && typeFits(*mt, cap);
    freeType(cap);
    if (fits) {
      current() = i;
      ++filter->slot.formatsSet;
      return S_OK;
    }
  }
  ++filter->slot.formatsRefused;
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT Pin::GetFormat(AM_MEDIA_TYPE** out) {
  if (!out) return E_POINTER;
  AM_MEDIA_TYPE ours = typeOf(format(), filter->setup.fps);
  *out = newType(ours);
  freeType(ours);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Pin::GetNumberOfCapabilities(int* count, int* size) {
  *count = filter->setup.formatCount;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT Pin::GetStreamCaps(int index, AM_MEDIA_TYPE** out, BYTE* caps) {
  // S_FALSE is the answer past the last capability, which ends a caller's loop without an error.
  if (index < 0 || index >= filter->setup.formatCount) return S_FALSE;
  const UvcSourceFormat& f = filter->setup.formats[index];
  AM_MEDIA_TYPE ours = typeOf(f, filter->setup.fps);
  *out = newType(ours);
  freeType(ours);
  auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
  std::memset(c, 0, sizeof *c);
  c->guid = FORMAT_VideoInfo;
  // A capability is one fixed size and rate, so smallest and largest are equal throughout.
  c->InputSize = c->MinOutputSize = c->MaxOutputSize = c->MinCroppingSize = c->MaxCroppingSize = {f.width, f.height};
  c->MinFrameInterval = c->MaxFrameInterval = 10000000LL / (filter->setup.fps > 0 ? filter->setup.fps : 30);
  return *out ? S_OK : E_OUTOFMEMORY;
}

bool Pin::deliver(uint64_t n) {
  IMediaSample* sample = nullptr;
  // Waits for a free buffer while the peer holds them all. It fails once the allocator is
  // decommitted, which is how stopStreaming gets the thread out of here.
  if (!allocator || FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)) || !sample) return false;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const long room = sample->GetSize();
  const UvcSourceFormat f = format();
  long length = 0;
  if (f.mjpeg) {
    const auto jpeg = filter->device->Frame(n, {UvcPixelFormat::kMjpeg, static_cast<uint32_t>(f.width),
                                                static_cast<uint32_t>(f.height), 30});
    length = static_cast<long>(jpeg->size());
    // An empty picture, or one larger than the buffer, is dropped. The sample must be released on
    // this path too, or the allocator would soon run out of buffers.
    if (length > room || length == 0) {
      sample->Release();
      return false;
    }
    std::memcpy(data, jpeg->data(), jpeg->size());
  } else {
    // RGB24: blue, green, red, the bottom row first.
    const std::vector<uint8_t> rgb = filter->device->Rgb(n, static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height));
    const size_t stride = stride24(f.width);
    length = static_cast<long>(stride * f.height);
    if (length > room) {
      sample->Release();
      return false;
    }
    for (int y = 0; y < f.height; ++y) {
      // The device gives its rows top first and without padding, so output row 0 of a 240-row
      // picture is read from row 239 at offset 239 x width x 3, while the output advances by the
      // padded stride.
      const uint8_t* s = &rgb[static_cast<size_t>(f.height - 1 - y) * f.width * 3];
      BYTE* d = data + stride * y;
      for (int x = 0; x < f.width; ++x, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  }
  sample->SetActualDataLength(length);
  sample->SetSyncPoint(TRUE);
  // Samples carry no time stamps. Clearing them is explicit because the allocator's buffers are
  // used over and over.
  sample->SetTime(nullptr, nullptr);
  const HRESULT hr = input->Receive(sample);
  sample->Release();
  // Only S_OK counts as taken: S_FALSE is a success code too, but it means the peer wants no more
  // samples.
  return hr == S_OK;
}

namespace {

class ClassFactory final : public SelfOwned<IClassFactory> {
 public:
  explicit ClassFactory(int s) : slot(s) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* f = new Filter(slot);
    const HRESULT hr = static_cast<IBaseFilter*>(f)->QueryInterface(iid, out);
    // Gives up the creator's reference. If the interface was granted the caller's reference keeps
    // the filter; if not, this deletes it.
    static_cast<IBaseFilter*>(f)->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  int slot;
};

}  // namespace

#pragma GCC diagnostic pop

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) thisModule = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const int slot = slotOf(clsid);
  if (slot < 0) return CLASS_E_CLASSNOTAVAILABLE;
  // The same pattern as in CreateInstance: created with one reference, queried, released, so an
  // unsupported interface leaves no factory behind.
  auto* factory = new ClassFactory(slot);
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// The test holds the DLL for the whole run.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Gives a slot a new device with fresh firmware state and sets its seven event counters to 0; the
// last connected width, height and kind are kept. At least one format is required because a new
// filter starts on one of them. Filters that exist already keep their old device, so a test should
// set up a slot before the filter is created.
UVC_SOURCE_API HRESULT UvcSourceSetupSlot(int slot, const UvcSourceSetup* setup) {
  if (slot < 0 || slot >= kUvcSourceSlots || !setup || setup->formatCount < 1 || setup->formatCount > 8)
    return E_INVALIDARG;
  auto device = std::make_shared<UvcDevice>(setup->vendor, setup->product);
  // The device makes its Motion-JPEG frames through this encoder, so it has to be set before a
  // filter streams in that format.
  device->SetJpegEncoder([](const uint8_t* rgb, uint32_t w, uint32_t h) { return wicJpegEncode(rgb, w, h); });
  std::lock_guard<std::mutex> l(slotLock);
  slots[slot].setup = *setup;
  slots[slot].device = std::move(device);
  for (auto* counter : {&slots[slot].filters, &slots[slot].framesSent, &slots[slot].stillsSent, &slots[slot].formatsSet,
                        &slots[slot].formatsRefused, &slots[slot].runs, &slots[slot].allocatorFailures})
    *counter = 0;
  return S_OK;
}

// Writes the class under CLSID so that COM can load this DLL, then enters the filter in the video
// input category. `instance` becomes the tail of the device's display name, by which a client
// finds it again. The calling thread must have initialised COM, as the filter mapper is created
// here.
UVC_SOURCE_API HRESULT UvcSourceRegister(int slot, const wchar_t* instance, const wchar_t* friendlyName) {
  if (slot < 0 || slot >= kUvcSourceSlots || !instance || !friendlyName) return E_INVALIDARG;
  wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(thisModule, path, MAX_PATH)) return E_FAIL;
  const std::wstring key = L"CLSID\\" + guidText(uvcSourceClsid(slot)) + L"\\InprocServer32";
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // With this threading model COM creates the filter directly in the caller's apartment, without a
  // proxy in between.
  const wchar_t both[] = L"Both";
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                 static_cast<DWORD>((std::wcslen(path) + 1) * sizeof(wchar_t)));
  RegSetValueExW(k, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both), sizeof both);
  RegCloseKey(k);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  REGFILTER2 filter = {};
  filter.dwVersion = 1;
  // With this merit the graph's automatic connection does not pull the filter in, while
  // enumerating the category still lists it.
  filter.dwMerit = MERIT_DO_NOT_USE;
  filter.cPins = 0;
  hr = mapper->RegisterFilter(uvcSourceClsid(slot), friendlyName, nullptr, &CLSID_VideoInputDeviceCategory, instance,
                              &filter);
  mapper->Release();
  return hr;
}

// Takes the entry out of the video input category, for which `instance` must be the name it was
// registered under. The class key written by UvcSourceRegister is not touched.
UVC_SOURCE_API HRESULT UvcSourceUnregister(int slot, const wchar_t* instance) {
  if (slot < 0 || slot >= kUvcSourceSlots) return E_INVALIDARG;
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, instance, uvcSourceClsid(slot));
  mapper->Release();
  return hr;
}

// Reads the counters one after another while a run may be changing them, so together they are no
// snapshot of a single moment. With a bad slot `out` keeps what it held, hence callers clear it
// first.
UVC_SOURCE_API void UvcSourceGetStats(int slot, UvcSourceStats* out) {
  if (slot < 0 || slot >= kUvcSourceSlots || !out) return;
  const Slot& s = slots[slot];
  *out = {s.filters, s.framesSent, s.stillsSent, s.formatsSet, s.formatsRefused, s.runs, s.allocatorFailures,
          s.width, s.height, s.mjpeg};
}

namespace {
// Returns a counted pointer taken under the lock, so the device stays alive for the caller even if
// the slot is set up anew meanwhile. Null for a bad slot or one not yet set up.
std::shared_ptr<UvcDevice> deviceOf(int slot) {
  if (slot < 0 || slot >= kUvcSourceSlots) return nullptr;
  std::lock_guard<std::mutex> l(slotLock);
  return slots[slot].device;
}
}  // namespace

// Gives picture `n` as the device draws it, for comparison with a delivered frame: red, green,
// blue, top row first, no padding. `rgb` must have room for width x height x 3 bytes, 230400 for
// 320 x 240.
UVC_SOURCE_API HRESULT UvcSourcePicture(int slot, uint64_t n, int width, int height, uint8_t* rgb) {
  const auto device = deviceOf(slot);
  if (!device || width <= 0 || height <= 0 || !rgb) return E_INVALIDARG;
  const std::vector<uint8_t> picture = device->Rgb(n, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  std::memcpy(rgb, picture.data(), picture.size());
  return S_OK;
}

// Looks into the slot's present device, so after a new setup it no longer shows what an older
// filter wrote. -1 means there is no device; the two functions below answer alike.
UVC_SOURCE_API long UvcSourceCameraRegister(int slot, uint16_t reg) {
  const auto device = deviceOf(slot);
  return device ? device->CameraRegisters().Value(reg) : -1;
}

UVC_SOURCE_API long UvcSourceSensorRegister(int slot, uint16_t reg) {
  const auto device = deviceOf(slot);
  return device ? device->SensorRegisters().Value(reg) : -1;
}

UVC_SOURCE_API long UvcSourceCodeValue(int slot, uint16_t code) {
  const auto device = deviceOf(slot);
  return device ? static_cast<long>(device->CodeValue(code)) : -1;
}
