/*
 * Drives a UVC camera through DirectShow: it builds a capture graph from the device's moniker,
 * runs it into a sample grabber, and translates image controls into what the camera's family
 * understands. startSCMOSCamera chains buildCaptureGraph, addSampleGrabber and runCaptureGraph;
 * samples then reach CSampleGrabberCB::BufferCB, which copies or decodes them and passes them
 * through eventCallback to imageCome. Controls go to the extension object, to a standard property,
 * or through a tunnel where one property selects a register and another carries its value. These
 * routes share the interface pointers that the graph code binds and releases.
 */
#include "win_uvc_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "uvc_ids.h"
#include "win_uvc_ops.h"

namespace {

// DirectShow property numbers and flags.
enum : long {
  kBrightness = 0,
  kContrast = 1,
  kHue = 2,
  kSaturation = 3,
  kSharpness = 4,
  kGamma = 5,
  kWhiteBalance = 7,
  kBacklight = 8,
  kGain = 9,
  kDigitalMultiplier = 10,
  kDigitalMultiplierLimit = 11,
  kWhiteBalanceComponent = 12,
  kPowerLine = 13,
};
enum : long { kRoll = 2, kZoom = 3, kExposure = 4, kFocus = 6, kPrivacy = 8 };
// kAuto and kManual are also the bits of a property's capability flags, which isWBSupp tests as
// caps & 3.
enum : long { kFlagsNone = 0, kAuto = 1, kManual = 2 };

// Fills the three results of a range query; a null pointer means the caller does not want that
// one.
void fixed(int64_t* min, int64_t* max, int64_t* def, int64_t lo, int64_t hi, int64_t d) {
  if (min) *min = lo;
  if (max) *max = hi;
  if (def) *def = d;
}

// GetFormat and GetStreamCaps hand over a media type allocated with the COM task allocator, and
// the caller must free it. The format block and the attached object go first, since their pointers
// live in the structure freed last.
void freeMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  if (mt->cbFormat) CoTaskMemFree(mt->pbFormat);
  if (mt->pUnk) mt->pUnk->Release();
  CoTaskMemFree(mt);
}

// The header returned lies inside mt's format block, so it is valid only until freeMediaType.
// Types other than FORMAT_VideoInfo, or with a block too short for the structure, answer null, and
// callers treat that as no usable size.
const BITMAPINFOHEADER* bitmapOf(const AM_MEDIA_TYPE* mt) {
  if (!mt || !IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || mt->cbFormat < sizeof(VIDEOINFOHEADER) ||
      !mt->pbFormat)
    return nullptr;
  return &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
}

// Clearing the pointer makes a second release harmless and leaves it ready to receive a new
// interface.
template <class T>
void dropRef(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Characters outside ASCII become '?', one for each wchar_t, which is enough for searching the
// path for its ASCII vendor and product ids.
std::string narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// Bytes in one 24-bit row, padded to a multiple of 4. Width 641 needs 1923 bytes: (641 * 24 + 31)
// >> 3 is 1926, and clearing the low two bits gives 1924.
uint32_t stride24(int width) { return static_cast<uint32_t>(((width * 24 + 31) >> 3) & ~3); }

}  // namespace

// Turns microseconds into the whole power of two of seconds that the standard exposure property
// uses, cut toward zero. 10000 us is 0.01 s, whose logarithm is about -6.64, so the result is -6.
// Zero and negative times have no logarithm and become -31.
void expTimeToUvcLog2(int64_t& v) {
  v = v > 0 ? static_cast<int64_t>(std::trunc(std::log(static_cast<double>(v) / 1000000.0) / std::log(2.0))) : -31;
}

// The way back is not exact: 10000 us is stored as -6, and -6 gives 1000000 / 64 = 15625 us. The
// clamp bounds the exponent before it is narrowed to int; at -60 the result is cut to 0.
void uvcLog2ToExpTime(int64_t& v) {
  v = static_cast<int64_t>(std::trunc(std::ldexp(1000000.0, static_cast<int>(std::clamp<int64_t>(v, -60, 31)))));
}

// The sample grabber's callback.
HRESULT CSampleGrabberCB::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_ISampleGrabberCB) || IsEqualIID(iid, IID_IUnknown)) {
    *out = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Sets up the frame buffer for one run and must be finished before the graph can deliver a sample.
// dispose comes first because it has to close the old decoder with the functions that opened it,
// before api is replaced. A raw stream opens no decoder, and a Motion-JPEG stream whose decoder
// does not open has its samples dropped in BufferCB.
void CSampleGrabberCB::prepare(int w, int h, const MjpegDecoderApi& decoderApi) {
  dispose();
  api = decoderApi;
  width = w;
  height = h;
  size = stride24(w) * static_cast<uint32_t>(h);
  buffer.assign(size, 0);
  if (mjpeg && api.open) decoder = api.open(w, h);
}

void CSampleGrabberCB::dispose() {
  if (decoder && api.close) api.close(decoder);
  decoder = nullptr;
  buffer.clear();
  size = 0;
}

// Called by the sample grabber on the streaming thread. It answers 0 even for a dropped sample, so
// one bad frame does not end the stream; the two counters record what became of the samples that
// pass the first check.
HRESULT CSampleGrabberCB::BufferCB(double, BYTE* data, long length) {
  if (!callback || width * height == 0 || !data || length <= 0 || buffer.size() != size) return 0;
  const auto bytes = static_cast<uint32_t>(length);
  if (mjpeg) {
    // A compressed sample larger than the frame it decodes to is not this stream's frame.
    if (bytes > size || !decoder || !api.decode || api.decode(decoder, data, length, buffer.data()) < 0) {
      ++droppedSamples;
      return 0;
    }
  } else {
    // Never more than the sample holds, never more than the frame: a short sample is dropped.
    if (bytes < size) {
      ++droppedSamples;
      return 0;
    }
    // The frame is copied because eventCallback writes into its rows. Bytes beyond the frame's
    // size are left out: a 640 x 480 frame takes 921600 bytes however long the sample is.
    std::memcpy(buffer.data(), data, size);
  }
  ++deliveredSamples;
  callback(user, width, height, buffer.data());
  return 0;
}

// No reference is added to m, yet stopSCMOSCamera releases it, so the caller hands its own
// reference over. The family is read from the device path once and steers the controls from then
// on; the extension object is made only for family 3 and only when the path names a known model.
HVSCMOSWIN::HVSCMOSWIN(const std::wstring& path, IMoniker* m, MjpegDecoderApi decoder)
    : devicePath(path), pathText(narrow(path)), moniker(m), decoderApi(decoder) {
  cameraFamily = uvcFamilyOfPath(pathText).family;
  if (cameraFamily == 3)
    if (const int model = uvcExtensionModelOfPath(pathText))
      extension = std::make_unique<HVSCMOSXUWIN>(makeWqModel(model));
}

// Runs before the members are destroyed, so the graph is stopped while the grabber's callback
// object and its buffer still exist.
HVSCMOSWIN::~HVSCMOSWIN() { stopSCMOSCamera(); }

// Waits go through the same replaceable operations table as the object creation. The tunnels below
// depend on these waits between device requests.
void HVSCMOSWIN::pause(DWORD ms) { winUvcOps().Sleep(ms); }

// A static function, since the grabber's callback holds a plain function pointer; user brings the
// object back. It runs on the streaming thread, and the rows belong to the callback's buffer,
// which the next sample overwrites.
void HVSCMOSWIN::eventCallback(void* user, int width, int height, void* data) {
  auto* self = static_cast<HVSCMOSWIN*>(user);
  if (!self || !data || width <= 0 || height <= 0) return;
  const size_t stride = stride24(width);
  auto* rows = static_cast<unsigned char*>(data);
  // The last stored row is replaced by a copy of the one before it: with 480 rows, row 479 becomes
  // row 478. A picture of one row has no neighbour to copy and stays as it is.
  if (height >= 2) std::memcpy(rows + stride * static_cast<size_t>(height - 1), rows + stride * static_cast<size_t>(height - 2), stride);
  self->imageCome(data, width, height);
}

// The graph.
HRESULT HVSCMOSWIN::bindControls(IBaseFilter* device) {
  // Old references are dropped first, because QueryInterface writes over the pointers without
  // releasing them. Both interfaces are required here, and the extension nodes are looked up only
  // once both are bound.
  dropRef(cameraControl);
  dropRef(videoProcAmp);
  HRESULT hr = device->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&cameraControl));
  if (FAILED(hr)) return hr;
  hr = device->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&videoProcAmp));
  if (FAILED(hr)) return hr;
  if (extension) extension->findNodes(device);
  return S_OK;
}

// Prepares the graph up to the device filter and its list of sizes; rendering is left to
// addSampleGrabber. The builder and the filter graph are reused if they exist, while the device
// filter is bound afresh from the moniker.
HRESULT HVSCMOSWIN::buildCaptureGraph() {
  WinUvcOps& ops = winUvcOps();
  if (!builder && FAILED(ops.CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                                              reinterpret_cast<void**>(&builder))))
    return E_FAIL;
  dropRef(deviceFilter);
  // With no moniker, as after stopSCMOSCamera, the filter stays null and the call ends with
  // E_POINTER.
  HRESULT hr = moniker ? moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&deviceFilter))
                       : E_POINTER;
  if (!deviceFilter || (!filterGraph && FAILED(ops.CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                                    IID_IGraphBuilder, reinterpret_cast<void**>(&filterGraph))))) {
    releaseCaptureGraph();
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The builder must know the graph before FindInterface or RenderStream is used, since it works
  // on the filters in that graph.
  hr = builder->SetFiltergraph(filterGraph);
  if (FAILED(hr)) {
    releaseCaptureGraph();
    return hr;
  }
  // The control interfaces (a failure is answered at once) and the extension-unit nodes.
  dropRef(cameraControl);
  dropRef(videoProcAmp);
  hr = deviceFilter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&cameraControl));
  if (FAILED(hr)) return hr;
  hr = deviceFilter->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&videoProcAmp));
  if (FAILED(hr)) return hr;
  hr = filterGraph->AddFilter(deviceFilter, L"Source");
  if (FAILED(hr)) {
    releaseCaptureGraph();
    return hr;
  }
  if (extension) extension->findNodes(deviceFilter);
  dropRef(streamConfig);
  // A device without a stream configuration does not fail the build. It only leaves the size list
  // empty, and the grabber then asks for RGB24.
  hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, deviceFilter, IID_IAMStreamConfig,
                              reinterpret_cast<void**>(&streamConfig));
  resolutions.clear();
  int count = 0, capsSize = 0;
  if (SUCCEEDED(hr) && streamConfig && SUCCEEDED(streamConfig->GetNumberOfCapabilities(&count, &capsSize))) {
    // GetStreamCaps fills a block of the size the driver reports; at least one byte is allocated
    // so that the pointer is not null.
    std::vector<BYTE> caps(static_cast<size_t>(std::max(capsSize, 1)));
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* mt = nullptr;
      if (FAILED(streamConfig->GetStreamCaps(i, &mt, caps.data())) || !mt) continue;
      if (const BITMAPINFOHEADER* b = bitmapOf(mt)) {
        // A negative height in the header marks rows stored top first, so the absolute value is
        // the picture's height. The same size is often offered in several formats or frame rates
        // and is listed once, in the order first seen; setPreviewResolution indexes this list.
        const UvcSize s{static_cast<int>(b->biWidth), std::abs(static_cast<int>(b->biHeight))};
        if (s.width != 0 && std::find(resolutions.begin(), resolutions.end(), s) == resolutions.end())
          resolutions.push_back(s);
      }
      freeMediaType(mt);
    }
  }
  // The Wq06 cameras withhold their last size.
  if ((pathText.find("vid_aa47&pid_510c") != std::string::npos ||
       pathText.find("vid_aa47&pid_510b") != std::string::npos) &&
      !resolutions.empty())
    resolutions.pop_back();
  // Optional: a filter without this interface leaves the pointer null, and addSampleGrabber then
  // skips the still pin.
  dropRef(videoControl);
  deviceFilter->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&videoControl));
  return S_OK;
}

// Adds the grabber and connects the device to it. The answer 1 for a grabber already in place
// counts as success under SUCCEEDED, so callers carry on to run the graph. It refuses while the
// graph runs and needs buildCaptureGraph to have bound the device filter.
HRESULT HVSCMOSWIN::addSampleGrabber() {
  if (grabberAdded) return 1;
  if (running) return E_FAIL;
  if (!deviceFilter) return E_INVALIDARG;
  WinUvcOps& ops = winUvcOps();
  dropRef(grabber);
  HRESULT hr = ops.CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&grabber));
  if (FAILED(hr)) return hr;
  hr = filterGraph->AddFilter(grabber, L"SampleGrabber");
  if (FAILED(hr)) return hr;
  ComRef<ISampleGrabber> sg;
  hr = grabber->QueryInterface(IID_ISampleGrabber, sg.putVoid());
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE want{};
  want.majortype = MEDIATYPE_Video;
  want.subtype = MEDIASUBTYPE_RGB24;
  // The grabber asks for the subtype the pin is set to. For Motion-JPEG this keeps the samples
  // compressed up to BufferCB, which decodes them itself; asking for RGB24 there would have the
  // graph look for a decoder filter of its own.
  AM_MEDIA_TYPE* current = nullptr;
  if (streamConfig && SUCCEEDED(streamConfig->GetFormat(&current)) && current &&
      IsEqualGUID(current->subtype, MEDIASUBTYPE_MJPG))
    want.subtype = MEDIASUBTYPE_MJPG;
  freeMediaType(current);
  hr = sg->SetMediaType(&want);
  if (FAILED(hr)) return hr;
  sg->SetOneShot(FALSE);
  sg->SetBufferSamples(TRUE);
  if (grabberCallback) grabberCallback->dispose();
  grabberCallback = std::make_unique<CSampleGrabberCB>();
  // prepare opens a decoder only if this flag is set, so it has to be right before the graph runs.
  grabberCallback->mjpeg = IsEqualGUID(want.subtype, MEDIASUBTYPE_MJPG);
  grabberCallback->callback = &HVSCMOSWIN::eventCallback;
  grabberCallback->user = this;
  // The 1 selects BufferCB, which gets the sample's bytes, rather than SampleCB. The callback
  // object stays owned by this class and has to outlive the streaming.
  sg->SetCallback(grabberCallback.get(), 1);
  // The preview category also works on a device with only a capture pin: the builder then takes
  // the preview from that pin and answers VFW_S_NOPREVIEWPIN, a success code. Any other answer
  // undoes the grabber and whatever was connected downstream of the device.
  hr = builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, deviceFilter, nullptr, grabber);
  if (hr != S_OK && hr != VFW_S_NOPREVIEWPIN) {
    grabberAdded = false;
    dropRef(grabber);
    dropRef(stillGrabber);
    teardownFilters();
    return hr;
  }
  // Stills are an extra. If the pin, its configuration or its grabber cannot be had, the still
  // interfaces are dropped and the preview is still reported as added.
  if (videoControl) {
    bool still = true;
    if (!stillPin &&
        FAILED(builder->FindPin(deviceFilter, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, &MEDIATYPE_Video, FALSE, 0, &stillPin))) {
      dropRef(videoControl);
      still = false;
    }
    if (still && !stillConfig &&
        (FAILED(stillPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&stillConfig))) || !stillConfig)) {
      dropRef(videoControl);
      dropRef(stillPin);
      still = false;
    }
    if (still && !addStillGrabber()) {
      dropRef(videoControl);
      dropRef(stillPin);
      dropRef(stillConfig);
      dropRef(stillGrabber);
    }
  }
  grabberAdded = true;
  return S_OK;
}

// Connects the still pin through a second grabber into a null renderer, which gives that branch an
// end without showing anything. Answers 1 or 0; on 0 the filters added here have been taken out of
// the graph again, and the caller drops its reference to the grabber.
int HVSCMOSWIN::addStillGrabber() {
  WinUvcOps& ops = winUvcOps();
  ComRef<IBaseFilter> nullRenderer;
  if (FAILED(ops.CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, nullRenderer.putVoid())) ||
      FAILED(filterGraph->AddFilter(nullRenderer.get(), L"NullRender")))
    return 0;
  dropRef(stillGrabber);
  if (FAILED(ops.CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&stillGrabber))) ||
      FAILED(filterGraph->AddFilter(stillGrabber, L"StillSampleGrabber"))) {
    filterGraph->RemoveFilter(nullRenderer.get());
    return 0;
  }
  ComRef<ISampleGrabber> sg;
  if (SUCCEEDED(stillGrabber->QueryInterface(IID_ISampleGrabber, sg.putVoid()))) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    sg->SetMediaType(&mt);
    sg->SetOneShot(FALSE);
    sg->SetBufferSamples(FALSE);
  }
  if (FAILED(builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, deviceFilter, stillGrabber, nullRenderer.get()))) {
    filterGraph->RemoveFilter(stillGrabber);
    filterGraph->RemoveFilter(nullRenderer.get());
    return 0;
  }
  return 1;
}

// Answers 1 when the camera runs, also when it was running already, and 0 otherwise. It needs a
// grabber added by addSampleGrabber.
int HVSCMOSWIN::runCaptureGraph() {
  if (running) return 1;
  if (!grabberAdded) return 0;
  ComRef<IMediaControl> control;
  if (FAILED(filterGraph->QueryInterface(IID_IMediaControl, control.putVoid())) || !control) return 0;
  // The grabber's callback runs on the streaming thread from the first sample on, which may come before Run
  // returns: the frame's size and buffer are set before the graph runs.
  int w = 0, h = 0;
  AM_MEDIA_TYPE* mt = nullptr;
  if (streamConfig && SUCCEEDED(streamConfig->GetFormat(&mt)))
    if (const BITMAPINFOHEADER* b = bitmapOf(mt)) {
      w = static_cast<int>(b->biWidth);
      h = std::abs(static_cast<int>(b->biHeight));
    }
  freeMediaType(mt);
  // An unknown format gives a size of 0 x 0, and BufferCB then ignores the samples.
  if (grabberCallback) grabberCallback->prepare(w, h, decoderApi);
  HRESULT hr = control->Run();
  if (SUCCEEDED(hr)) {
    // The graph may finish starting on its own (a renderer still pausing), and a graph need not pass a
    // filter's failure back (Wine's does not): the device filter itself must have come to run.
    OAFilterState graphState = State_Stopped;
    const HRESULT settled = control->GetState(2000, &graphState);
    FILTER_STATE deviceState = State_Stopped;
    // Only a failure code counts here. A graph still changing state after the 2000 ms answers with
    // a success code, and the device filter's own state then decides; a device filter that cannot
    // tell its state does not fail the start.
    if (FAILED(settled))
      hr = settled;
    else if (deviceFilter && SUCCEEDED(deviceFilter->GetState(0, &deviceState)) && deviceState != State_Running)
      hr = E_FAIL;
  }
  if (FAILED(hr)) {
    // A graph that does not run is a failed start, not a running camera without frames.
    control->Stop();
    if (grabberCallback) grabberCallback->dispose();
    return 0;
  }
  running = true;
  return 1;
}

// Answers 0 if nothing was running. Stop comes before the flag is cleared, and the flag is cleared
// even if the control interface cannot be had, so the object does not stay marked as running.
int HVSCMOSWIN::stopCaptureGraph() {
  if (!running) return 0;
  ComRef<IMediaControl> control;
  if (filterGraph && SUCCEEDED(filterGraph->QueryInterface(IID_IMediaControl, control.putVoid())) && control)
    control->Stop();
  running = false;
  return 1;
}

namespace {
// Removes every filter downstream of f: the far end's filter first, then the connection, then that filter.
void removeDownstream(IGraphBuilder* graph, IBaseFilter* f) {
  // Recursion reaches the end of the chain before anything is removed, so each filter has nothing
  // behind it when its turn comes.
  ComRef<IEnumPins> pins;
  if (!f || FAILED(f->EnumPins(pins.put())) || !pins) return;
  for (;;) {
    ComRef<IPin> pin;
    if (pins->Next(1, pin.put(), nullptr) != S_OK) break;
    ComRef<IPin> to;
    // An unconnected pin fails here and is passed over.
    if (FAILED(pin->ConnectedTo(to.put())) || !to) continue;
    PIN_INFO info{};
    if (FAILED(to->QueryPinInfo(&info))) continue;
    // A peer that is an input pin means this pin is an output, so the walk goes only downstream
    // and never back to f.
    if (info.dir == PINDIR_INPUT && info.pFilter) {
      removeDownstream(graph, info.pFilter);
      // The graph's Disconnect breaks one side only, so it is called for both pins of the
      // connection.
      graph->Disconnect(to.get());
      graph->Disconnect(pin.get());
      graph->RemoveFilter(info.pFilter);
    }
    // QueryPinInfo added a reference to the filter, which has to be given back whichever way the
    // pin points.
    if (info.pFilter) info.pFilter->Release();
  }
}
}  // namespace

// Leaves the device filter in the graph, so addSampleGrabber can render again without a new build.
// It needs filterGraph and deviceFilter, so it has to come before releaseCaptureGraph.
void HVSCMOSWIN::teardownFilters() {
  dropRef(grabber);
  dropRef(stillGrabber);
  if (filterGraph && deviceFilter) removeDownstream(filterGraph, deviceFilter);
  grabberAdded = false;
}

// Only drops references; running and grabberAdded keep their values. Callers with a live graph
// therefore go through stopCaptureGraph and teardownFilters first.
void HVSCMOSWIN::releaseCaptureGraph() {
  dropRef(filterGraph);
  dropRef(builder);
  dropRef(deviceFilter);
  dropRef(streamConfig);
  dropRef(grabber);
  dropRef(videoControl);
  dropRef(stillPin);
  dropRef(stillConfig);
  dropRef(stillGrabber);
  dropRef(cameraControl);
  dropRef(videoProcAmp);
}

// Starts from nothing each time: what is left of an earlier graph is stopped, taken down and
// released in that order, then the three steps run until one fails.
bool HVSCMOSWIN::startSCMOSCamera() {
  if (running) stopCaptureGraph();
  if (grabberAdded) teardownFilters();
  releaseCaptureGraph();
  return SUCCEEDED(buildCaptureGraph()) && SUCCEEDED(addSampleGrabber()) && runCaptureGraph() == 1;
}

// The order matters: streaming ends first, then the filters go while the graph is still held, and
// the buffer and decoder are freed once no sample can arrive. The moniker goes too, so the object
// cannot build a graph again after this.
void HVSCMOSWIN::stopSCMOSCamera() {
  stopCaptureGraph();
  teardownFilters();
  releaseCaptureGraph();
  if (grabberCallback) grabberCallback->dispose();
  dropRef(moniker);
}

// Tells the extension object the current size, the largest size and a centred window from 40 to 60
// percent of each side. For 1920 x 1080 the window runs from (768, 432) to (1152, 648). The
// largest width and height are taken separately and may come from different sizes.
void HVSCMOSWIN::resolutionGeometry(int w, int h) {
  if (!extension) return;
  int fw = 0, fh = 0;
  for (const UvcSize& s : resolutions) {
    fw = std::max(fw, s.width);
    fh = std::max(fh, s.height);
  }
  const auto bottom = static_cast<int16_t>(h * 600 / 1000);
  extension->setGeometry(w, h, fw, fh, static_cast<int16_t>(w * 400 / 1000), static_cast<int16_t>(h * 400 / 1000),
                         static_cast<int16_t>(w * 600 / 1000), bottom);
  extension->put(12, bottom);
}

// Changes the size by stopping the graph, taking the downstream filters off, setting the format
// and connecting again, as a format is to be set on a pin that is not streaming. An index outside
// the list keeps the current size but still restarts the stream.
void HVSCMOSWIN::setPreviewResolution(int index) {
  if (!builder) return;
  stopCaptureGraph();
  if (grabberAdded) teardownFilters();
  AM_MEDIA_TYPE* mt = nullptr;
  int w = 0, h = 0;
  if (streamConfig && SUCCEEDED(streamConfig->GetFormat(&mt)) && mt) {
    if (auto* b = const_cast<BITMAPINFOHEADER*>(bitmapOf(mt))) {
      w = static_cast<int>(b->biWidth);
      h = std::abs(static_cast<int>(b->biHeight));
      if (index >= 0 && index < static_cast<int>(resolutions.size())) {
        const UvcSize s = resolutions[static_cast<size_t>(index)];
        if (s.width != w || s.height != h) {
          b->biWidth = s.width;
          // The sign is kept, so the row order of the format does not change with its size.
          b->biHeight = b->biHeight < 0 ? -s.height : s.height;
          // Rows are rounded up to whole 32-bit words: 641 pixels at 24 bits need 15384 bits,
          // which makes 481 words or 1924 bytes, and 480 such rows make 923520.
          b->biSizeImage = static_cast<DWORD>(s.height) * ((static_cast<DWORD>(s.width) * b->biBitCount + 31) >> 5) * 4;
          streamConfig->SetFormat(mt);  // a size the device refuses keeps the old one
        }
        w = s.width;
        h = s.height;
      }
    }
  }
  resolutionGeometry(w, h);
  freeMediaType(mt);
  if (SUCCEEDED(addSampleGrabber())) runCaptureGraph();
}

// Asks the pin rather than remembering a size; without a stream configuration or a readable
// format, the default UvcSize is returned.
UvcSize HVSCMOSWIN::getResolution() {
  AM_MEDIA_TYPE* mt = nullptr;
  UvcSize s;
  if (streamConfig && SUCCEEDED(streamConfig->GetFormat(&mt)))
    if (const BITMAPINFOHEADER* b = bitmapOf(mt)) s = {static_cast<int>(b->biWidth), std::abs(static_cast<int>(b->biHeight))};
  freeMediaType(mt);
  return s;
}

// The selector tunnels.
HRESULT HVSCMOSWIN::uvckfa_put(long selector, long value) {
  // One of the two tunnels: gamma carries the register number and hue the value. The second
  // request acts on the register the first one chose, so the pair must stay together and in this
  // order.
  if (!videoProcAmp) return E_POINTER;
  HRESULT hr = videoProcAmp->Set(kGamma, selector, kFlagsNone);
  if (SUCCEEDED(hr)) hr = videoProcAmp->Set(kHue, value, kFlagsNone);
  return hr;
}

HRESULT HVSCMOSWIN::uvckfa_get(long selector, long* value) {
  if (!videoProcAmp) return E_POINTER;
  HRESULT hr = videoProcAmp->Set(kGamma, selector, kFlagsNone);
  long v = 0, flags = 0;
  if (SUCCEEDED(hr)) hr = videoProcAmp->Get(kHue, &v, &flags);
  // The caller's variable is written only on success, so its initial value serves as the fallback.
  if (SUCCEEDED(hr) && value) *value = v;
  return hr;
}

// The other tunnel: roll carries the selector and zoom the value, with a 2 ms wait before each
// request. If the selector is refused, the value is not sent, since it would land on whichever
// selector was chosen before.
HRESULT HVSCMOSWIN::uvckfd_put(long selector, long value) {
  if (!cameraControl) return E_POINTER;
  pause(2);
  HRESULT hr = cameraControl->Set(kRoll, selector, kManual);
  if (SUCCEEDED(hr)) {
    pause(2);
    hr = cameraControl->Set(kZoom, value, kManual);
  }
  return hr;
}

HRESULT HVSCMOSWIN::uvckfd_get(long selector, long* value) {
  if (!cameraControl) return E_POINTER;
  pause(2);
  HRESULT hr = cameraControl->Set(kRoll, selector, kFlagsNone);
  long v = 0, flags = 0;
  if (SUCCEEDED(hr)) {
    pause(2);
    hr = cameraControl->Get(kZoom, &v, &flags);
  }
  if (SUCCEEDED(hr) && value) *value = v;
  return hr;
}

// Gets the processing amplifier from the camera control interface instead of using videoProcAmp;
// false when either is missing.
bool HVSCMOSWIN::vpaFromCc(ComRef<IAMVideoProcAmp>* out) {
  return cameraControl && SUCCEEDED(cameraControl->QueryInterface(IID_IAMVideoProcAmp, out->putVoid())) && *out;
}

// Once the selector is chosen, three amplifier properties answer for its minimum, maximum and
// default, and the default has a second property to fall back on. A failure midway may already
// have filled min and max, so callers read into local variables and use them only on success.
HRESULT HVSCMOSWIN::uvckfd_range(long selector, long* min, long* max, long* def) {
  if (!cameraControl) return E_POINTER;
  pause(2);
  HRESULT hr = cameraControl->Set(kRoll, selector, kFlagsNone);
  if (FAILED(hr)) return hr;
  ComRef<IAMVideoProcAmp> vpa;
  if (!vpaFromCc(&vpa)) return E_FAIL;
  long v = 0, flags = 0;
  pause(2);
  hr = vpa->Get(kHue, &v, &flags);
  if (FAILED(hr)) return hr;
  if (min) *min = v;
  pause(2);
  hr = vpa->Get(kDigitalMultiplier, &v, &flags);
  if (FAILED(hr)) return hr;
  if (max) *max = v;
  pause(2);
  hr = vpa->Get(kWhiteBalanceComponent, &v, &flags);
  if (FAILED(hr)) {
    pause(2);
    hr = vpa->Get(kDigitalMultiplierLimit, &v, &flags);
  }
  if (SUCCEEDED(hr) && def) *def = v;
  return hr;
}

// Reads channel 10 and writes the same value back. There is no null test because callers get here
// only after a tunnel write has succeeded, which requires cameraControl.
void HVSCMOSWIN::refreshChannel10() {
  pause(2);
  cameraControl->Set(kRoll, 10, kFlagsNone);
  pause(2);
  long v = 0, flags = 0;
  cameraControl->Get(kZoom, &v, &flags);
  setVideoControl(cameraControl, 10, v);
}

// Sends a channel number to its place: five channels are amplifier properties, 14 and 28 are
// focus, 18 is privacy, and the rest go through the roll and zoom tunnel.
HRESULT HVSCMOSWIN::setVideoControl(IAMCameraControl* control, long channel, long value) {
  if (!control) return E_POINTER;
  HRESULT hr = S_OK;
  long property = -1;
  switch (channel) {
    case 17:
      property = kBrightness;
      break;
    case 29:
      property = kContrast;
      break;
    case 30:
      property = kSharpness;
      break;
    case 33:
      property = kBacklight;
      break;
    case 36:
      property = kSaturation;
      break;
    default:
      break;
  }
  if (property >= 0) {
    ComRef<IAMVideoProcAmp> vpa;
    if (FAILED(control->QueryInterface(IID_IAMVideoProcAmp, vpa.putVoid())) || !vpa) return E_FAIL;
    pause(2);
    hr = vpa->Set(property, value, kFlagsNone);
  } else if (channel == 14) {
    hr = control->Set(kFocus, value, kFlagsNone);
  } else if (channel == 28) {
    pause(2);
    hr = control->Set(kFocus, value, kFlagsNone);
  } else if (channel == 18) {
    hr = control->Set(kPrivacy, value, kFlagsNone);
  } else {
    hr = uvckfd_put(channel, value);
  }
  // Setting channel 16 to 2 is followed by the refresh. That calls this method again with channel
  // 10, which does not meet this condition, so the nesting ends there.
  if (SUCCEEDED(hr) && channel == 16 && value == 2) refreshChannel10();
  return hr;
}

// On failure the results are left untouched, which callers such as isGainSupported use to
// recognise a missing range.
HRESULT HVSCMOSWIN::vpaRange(long property, int64_t* min, int64_t* max, int64_t* def) {
  if (!videoProcAmp) return E_POINTER;
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
  const HRESULT hr = videoProcAmp->GetRange(property, &lo, &hi, &step, &d, &caps);
  if (SUCCEEDED(hr)) fixed(min, max, def, lo, hi, d);
  return hr;
}

// The controls, by the routing table.
bool HVSCMOSWIN::isAutoExposureSupport() {
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0, v = 0;
  switch (cameraFamily) {
    case 3:
      return cameraControl && SUCCEEDED(cameraControl->GetRange(kExposure, &lo, &hi, &step, &d, &caps));
    case 4:
      // A probe reads the switch; writing 1 to find out would turn auto exposure on.
      return SUCCEEDED(uvckfa_get(7, &v));
    default:
      return SUCCEEDED(uvckfd_get(19, &v));
  }
}

// The order of the tests is the routing: the extension object comes first, because cameras that
// have one are of family 3 too and would otherwise get the standard exposure property.
void HVSCMOSWIN::setAutoExposure(bool on) {
  if (xu())
    extension->put(7, on);
  else if (cameraFamily == 3 && cameraControl)
    cameraControl->Set(kExposure, 0, on ? kAuto : kManual);
  else if (cameraFamily == 4)
    uvckfa_put(7, on);
  else if (kfd())
    uvckfd_put(19, on);
}

bool HVSCMOSWIN::isBacklightCompensationSupport() {
  return cameraFamily == 3 && SUCCEEDED(vpaRange(kBacklight, nullptr, nullptr, nullptr));
}

void HVSCMOSWIN::setBacklightCompensation(int64_t) {
  if (videoProcAmp) videoProcAmp->Set(kBacklight, 0, kAuto);
}

void HVSCMOSWIN::getDefaultTarget(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, d = 0;
  if (xu())
    extension->range(8, min, max, def);
  else if (cameraFamily == 4)
    fixed(min, max, def, 0, 19, 9);
  else if (kfd() && SUCCEEDED(uvckfd_range(4, &lo, &hi, &d)))
    fixed(min, max, def, lo, hi, d);
}

void HVSCMOSWIN::setTarget(int64_t value) {
  if (xu())
    extension->put(8, value);
  else if (cameraFamily == 4)
    uvckfa_put(68, static_cast<long>(value));
  else if (kfd())
    uvckfd_put(4, static_cast<long>(value));
}

// Family 3 answers in powers of two and is converted to microseconds, family 4 answers from
// register 12 as it stands, and the remaining families carry exposure in the amplifier's
// brightness property. A failed read gives 0.
int64_t HVSCMOSWIN::getExposureTime() {
  int64_t t = 0;
  long v = 0, flags = 0;
  if (xu()) {
    extension->get(6, &t);
  } else if (cameraFamily == 3) {
    if (cameraControl && SUCCEEDED(cameraControl->Get(kExposure, &v, &flags))) {
      t = v;
      uvcLog2ToExpTime(t);
    }
  } else if (cameraFamily == 4) {
    if (SUCCEEDED(uvckfa_get(12, &v))) t = v;
  } else {
    ComRef<IAMVideoProcAmp> vpa;
    if (vpaFromCc(&vpa)) {
      pause(5);
      if (SUCCEEDED(vpa->Get(kBrightness, &v, &flags))) t = v;
    }
  }
  return t;
}

void HVSCMOSWIN::setExpROI(const UvcRect& r) {
  if (!xu()) return;
  extension->put(9, r.x1);
  extension->put(10, r.y1);
  extension->put(11, r.x2);
  extension->put(12, r.y2);
}

UvcRect HVSCMOSWIN::getExpROI() {
  UvcRect r;
  if (!xu()) return r;
  // The codes 9 to 12 are left, top, right and bottom, as setExpROI writes them; the array starts
  // with the default rectangle's corners.
  int64_t c[4] = {r.x1, r.y1, r.x2, r.y2};
  for (unsigned k = 0; k < 4; ++k) extension->get(9 + k, &c[k]);
  return {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3])};
}

int64_t HVSCMOSWIN::getGain() {
  int64_t g = 0;
  long v = 0, flags = 0;
  if (xu()) {
    extension->get(5, &g);
  } else if (cameraFamily == 4) {
    if (SUCCEEDED(uvckfa_get(14, &v))) g = v;
  } else if (videoProcAmp && SUCCEEDED(videoProcAmp->Get(kGain, &v, &flags))) {
    g = v;
  }
  return g;
}

void HVSCMOSWIN::getDefaultExposureTime(int64_t* min, int64_t* max, int64_t* def) {
  // The range is asked from the device until all three values are known, with -1 standing for not
  // known. A failed query therefore leaves the caller's results alone and is tried again on the
  // next call.
  if (expCache[0] == -1 || expCache[1] == -1 || expCache[2] == -1) {
    int64_t lo = -1, hi = -1, d = -1;
    long a = 0, b = 0, step = 0, c = 0, caps = 0;
    if (xu()) {
      extension->range(6, &lo, &hi, &d);
    } else if (cameraFamily == 3) {
      if (cameraControl && SUCCEEDED(cameraControl->GetRange(kExposure, &a, &b, &step, &c, &caps))) {
        lo = a;
        hi = b;
        d = c;
      }
    } else if (cameraFamily == 4) {
      fixed(&lo, &hi, &d, 1, 999, 16);
    } else {
      ComRef<IAMVideoProcAmp> vpa;
      if (vpaFromCc(&vpa)) {
        pause(2);
        if (SUCCEEDED(vpa->GetRange(kBrightness, &a, &b, &step, &c, &caps))) fixed(&lo, &hi, &d, a, b, c);
      }
    }
    expCache[0] = lo;
    expCache[1] = hi;
    expCache[2] = d;
  }
  int64_t lo = expCache[0], hi = expCache[1], d = expCache[2];
  // The cache keeps the device's own units and only these copies are converted, since converting
  // the cache would apply the power again on the next call. A family 3 range of -11 to -2 with
  // default -5 becomes 488 to 250000 us with default 31250.
  if (cameraFamily == 3 && !xu() && lo != -1) {
    uvcLog2ToExpTime(lo);
    uvcLog2ToExpTime(hi);
    uvcLog2ToExpTime(d);
  }
  if (expCache[0] != -1) fixed(min, max, def, lo, hi, d);
}

void HVSCMOSWIN::setExposureTime(int64_t micros) {
  if (xu()) {
    extension->put(6, micros);
  } else if (cameraFamily == 3) {
    // The time is rounded to a power of two on the way, so 10000 us is sent as -6 and
    // getExposureTime then reports 15625.
    int64_t v = micros;
    expTimeToUvcLog2(v);
    if (cameraControl) cameraControl->Set(kExposure, static_cast<long>(v), kManual);
  } else if (cameraFamily == 4) {
    uvckfa_put(12, static_cast<long>(micros));
  } else {
    ComRef<IAMVideoProcAmp> vpa;
    if (vpaFromCc(&vpa)) {
      pause(2);
      vpa->Set(kBrightness, static_cast<long>(micros), kFlagsNone);
    }
  }
}

void HVSCMOSWIN::getDefaultGain(int64_t* min, int64_t* max, int64_t* def) {
  if (xu())
    extension->range(5, min, max, def);
  else if (cameraFamily == 4)
    fixed(min, max, def, 0, 63, 0);
  else
    vpaRange(kGain, min, max, def);
}

void HVSCMOSWIN::setGain(int64_t value) {
  if (xu())
    extension->put(5, value);
  else if (cameraFamily == 4)
    uvckfa_put(14, static_cast<long>(value));
  else if (videoProcAmp)
    videoProcAmp->Set(kGain, static_cast<long>(value), kManual);
}

bool HVSCMOSWIN::isGainSupported() {
  int64_t lo = -1, hi = -1, d = -1;
  getDefaultGain(&lo, &hi, &d);
  // The -1 start values fail this test if no range was delivered. The family 4 range of 0 to 63
  // with default 0 passes, as a default equal to a bound is allowed.
  return lo >= 0 && lo <= hi && lo <= d && d <= hi;
}

bool HVSCMOSWIN::isWBSupp() {
  if (cameraFamily != 3) return true;
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
  // Family 3 needs a white balance property that can be set automatically or by hand; the other
  // families are taken to have one without asking the device.
  return videoProcAmp && SUCCEEDED(videoProcAmp->GetRange(kWhiteBalance, &lo, &hi, &step, &d, &caps)) && (caps & 3);
}

void HVSCMOSWIN::setWBMode(eWBMode mode) {
  if (cameraFamily == 4) {
    uvckfa_put(8, mode);
  } else if (kfd()) {
    // Mode 2 is followed by the channel 10 refresh, as in setAutoWhiteBalance and setVideoControl,
    // but only if the mode was accepted.
    if (SUCCEEDED(uvckfd_put(16, mode)) && mode == 2) refreshChannel10();
  }
}

void HVSCMOSWIN::setAWBOnePush() {
  if (!xu()) return;
  extension->put(13, 0);
  extension->put(13, 3);
}

namespace {
// Family 5 packs two gains into one focus value, red in the low byte and blue in the high byte:
// 0x4030 holds red 0x30 and blue 0x40.
int64_t byteOf(int64_t v, bool high) { return high ? (v >> 8) & 0xFF : v & 0xFF; }
}  // namespace

void HVSCMOSWIN::getDefaultWBRed(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
  if (xu()) {
    extension->range(18, min, max, def);
  } else if (cameraFamily == 4) {
    fixed(min, max, def, 0, 63, 18);
  } else if (cameraFamily == 5) {
    if (cameraControl) cameraControl->GetRange(kFocus, &lo, &hi, &step, &d, &caps);
    // Each bound is unpacked by itself. If the device gave no range, the values are still 0 and
    // the range reported is 0 to 0.
    fixed(min, max, def, byteOf(lo, false), byteOf(hi, false), byteOf(d, false));
  } else if (cameraFamily == 6) {
    pause(2);
    if (cameraControl && SUCCEEDED(cameraControl->GetRange(kFocus, &lo, &hi, &step, &d, &caps))) fixed(min, max, def, lo, hi, d);
  }
}

void HVSCMOSWIN::setWBRed(int64_t value) {
  long old = 0, flags = 0;
  if (xu()) {
    extension->put(18, value);
  } else if (cameraFamily == 4) {
    uvckfa_put(69, static_cast<long>(value));
  } else if (cameraFamily == 5 && cameraControl) {
    cameraControl->Get(kFocus, &old, &flags);
    // Red shares its property with blue, so the old value is read first and its high byte put
    // back. With 0x4030 stored, red 0x50 gives 0x4050. A value above 255 would spill into blue.
    cameraControl->Set(kFocus, static_cast<long>(value + byteOf(old, true) * 256), kFlagsNone);
  } else if (cameraFamily == 6 && cameraControl) {
    pause(2);
    cameraControl->Set(kFocus, static_cast<long>(value), kFlagsNone);
  }
}

int64_t HVSCMOSWIN::getWBRed() {
  int64_t r = 0;
  long v = 0, flags = 0;
  if (xu()) {
    extension->get(18, &r);
  } else if (cameraFamily == 4) {
    if (SUCCEEDED(uvckfa_get(69, &v))) r = v;
  } else if (cameraFamily == 5 && cameraControl) {
    if (SUCCEEDED(cameraControl->Get(kFocus, &v, &flags))) r = byteOf(v, false);
  } else if (cameraFamily == 6 && cameraControl) {
    pause(5);
    if (SUCCEEDED(cameraControl->Get(kFocus, &v, &flags))) r = v;
  }
  return r;
}

// Only the extension route and family 6 have a green gain; for the others the results stay as the
// caller set them. Family 6 spreads its gains over focus for red, contrast for green and sharpness
// for blue.
void HVSCMOSWIN::getDefaultWBGreen(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
  if (xu()) {
    extension->range(19, min, max, def);
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return;
    pause(2);
    if (SUCCEEDED(vpa->GetRange(kContrast, &lo, &hi, &step, &d, &caps))) fixed(min, max, def, lo, hi, d);
  }
}

void HVSCMOSWIN::setWBGreen(int64_t value) {
  if (xu()) {
    extension->put(19, value);
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return;
    pause(2);
    vpa->Set(kContrast, static_cast<long>(value), kFlagsNone);
  }
}

int64_t HVSCMOSWIN::getWBGreen() {
  int64_t g = 0;
  long v = 0, flags = 0;
  if (xu()) {
    extension->get(19, &g);
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return 0;
    pause(5);
    if (SUCCEEDED(vpa->Get(kContrast, &v, &flags))) g = v;
  }
  return g;
}

void HVSCMOSWIN::getDefaultWBBlue(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
  if (xu()) {
    extension->range(20, min, max, def);
  } else if (cameraFamily == 4) {
    fixed(min, max, def, 0, 63, 20);
  } else if (cameraFamily == 5) {
    if (cameraControl) cameraControl->GetRange(kFocus, &lo, &hi, &step, &d, &caps);
    fixed(min, max, def, byteOf(lo, true), byteOf(hi, true), byteOf(d, true));
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return;
    pause(2);
    if (SUCCEEDED(vpa->GetRange(kSharpness, &lo, &hi, &step, &d, &caps))) fixed(min, max, def, lo, hi, d);
  }
}

void HVSCMOSWIN::setWBBlue(int64_t value) {
  long old = 0, flags = 0;
  if (xu()) {
    extension->put(20, value);
  } else if (cameraFamily == 4) {
    uvckfa_put(71, static_cast<long>(value));
  } else if (cameraFamily == 5 && cameraControl) {
    cameraControl->Get(kFocus, &old, &flags);
    // The mirror of setWBRed: the low byte keeps red and the new value goes into the high byte, so
    // 0x4030 with blue 0x20 becomes 0x2030.
    cameraControl->Set(kFocus, static_cast<long>(byteOf(old, false) + value * 256), kFlagsNone);
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return;
    pause(2);
    vpa->Set(kSharpness, static_cast<long>(value), kFlagsNone);
  }
}

int64_t HVSCMOSWIN::getWBBlue() {
  int64_t b = 0;
  long v = 0, flags = 0;
  if (xu()) {
    extension->get(20, &b);
  } else if (cameraFamily == 4) {
    if (SUCCEEDED(uvckfa_get(71, &v))) b = v;
  } else if (cameraFamily == 5 && cameraControl) {
    if (SUCCEEDED(cameraControl->Get(kFocus, &v, &flags))) b = byteOf(v, true);
  } else if (cameraFamily == 6) {
    ComRef<IAMVideoProcAmp> vpa;
    if (!vpaFromCc(&vpa)) return 0;
    pause(5);
    if (SUCCEEDED(vpa->Get(kSharpness, &v, &flags))) b = v;
  }
  return b;
}

bool HVSCMOSWIN::isAutoWhiteBalanceSupport() {
  long v = 0;
  switch (cameraFamily) {
    case 3:
      return SUCCEEDED(vpaRange(kWhiteBalance, nullptr, nullptr, nullptr));
    case 4:
      return SUCCEEDED(uvckfa_get(8, &v));
    default:
      return SUCCEEDED(uvckfd_get(16, &v));
  }
}

void HVSCMOSWIN::setAutoWhiteBalance(int64_t mode) {
  if (xu()) {
    extension->put(13, mode != 0 ? 1 : 0);
  } else if (cameraFamily == 3) {
    long lo = 0, hi = 0, step = 0, d = 0, caps = 0;
    // The property cannot be switched without also sending a value, and the default colour
    // temperature is used for that. Going to manual therefore lands on the default, not on the
    // temperature in force before.
    if (videoProcAmp && SUCCEEDED(videoProcAmp->GetRange(kWhiteBalance, &lo, &hi, &step, &d, &caps)))
      videoProcAmp->Set(kWhiteBalance, d, mode != 0 ? kAuto : kManual);
  } else if (cameraFamily == 4) {
    uvckfa_put(8, 1);
  } else {
    if (SUCCEEDED(uvckfd_put(16, static_cast<long>(mode))) && mode == 2) refreshChannel10();
  }
}

void HVSCMOSWIN::getDefaultColorTempture(int64_t* min, int64_t* max, int64_t* def) {
  if (cameraFamily == 3) vpaRange(kWhiteBalance, min, max, def);
}

void HVSCMOSWIN::setColorTempture(int64_t value) {
  if (cameraFamily == 3 && videoProcAmp) videoProcAmp->Set(kWhiteBalance, static_cast<long>(value), kManual);
}

// A result of 0 means that the camera has no such control or that the read failed.
int64_t HVSCMOSWIN::getColorTempture() {
  long v = 0, flags = 0;
  if (cameraFamily == 3 && videoProcAmp && SUCCEEDED(videoProcAmp->Get(kWhiteBalance, &v, &flags))) return v;
  return 0;
}

void HVSCMOSWIN::setROI(const UvcRectF& r) {
  // uvcTunnelRegion receives the write as a function, so the same region code serves both tunnels.
  // The results of the individual writes are not passed on.
  if (cameraFamily == 4)
    uvcTunnelRegion(r, [this](int reg, int64_t v) { uvckfa_put(reg, static_cast<long>(v)); }, true);
  else if (kfd())
    uvcTunnelRegion(r, [this](int code, int64_t v) { uvckfd_put(code, static_cast<long>(v)); }, false);
}

void HVSCMOSWIN::getDefaultHue(int64_t* min, int64_t* max, int64_t* def) {
  if (cameraFamily == 3) vpaRange(kHue, min, max, def);
}

void HVSCMOSWIN::setHue(int64_t value) {
  if (cameraFamily == 3 && videoProcAmp) videoProcAmp->Set(kHue, static_cast<long>(value), kManual);
}

// Saturation, brightness, contrast, gamma: the processing amplifier on families 3 (and 5 where it says), a fixed
// range and a register on family 4, a selector on family 6.
struct HVSCMOSWIN::Tone {
  long property;
  // Used only if family4 is set; family 4 has no query for these ranges, so they are constants
  // here.
  int64_t f4min, f4max, f4def;
  long f4register, f6selector;
  bool family5;  // family 5 has the amplifier's property too
  bool family4;  // family 4 has it
};
namespace {
using Tone = HVSCMOSWIN::Tone;
// Saturation, for example, is the amplifier's property on families 3 and 5, register 66 with range
// 0 to 15 and default 8 on family 4, and selector 23 on family 6.
constexpr Tone kSaturationTone{kSaturation, 0, 15, 8, 66, 23, true, true};
// Both flags are false, so families 4 and 5 ignore brightness and the zeros are never used as a
// range or a register.
constexpr Tone kBrightnessTone{kBrightness, 0, 0, 0, 0, 26, false, false};
constexpr Tone kContrastTone{kContrast, 0, 15, 8, 67, 25, true, true};
constexpr Tone kGammaTone{kGamma, 0, 63, 32, 72, 24, true, true};
}  // namespace

// For a family without this tone the results are left untouched. The family 6 range goes through
// local variables, because uvckfd_range may fill some of them before it fails.
void HVSCMOSWIN::toneRange(const Tone& tone, int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, d = 0;
  if (cameraFamily == 3 || (cameraFamily == 5 && tone.family5))
    vpaRange(tone.property, min, max, def);
  else if (cameraFamily == 4 && tone.family4)
    fixed(min, max, def, tone.f4min, tone.f4max, tone.f4def);
  else if (cameraFamily == 6 && SUCCEEDED(uvckfd_range(tone.f6selector, &lo, &hi, &d)))
    fixed(min, max, def, lo, hi, d);
}

// Values are sent as given, with no check against toneRange, so keeping them in range is the
// caller's part.
void HVSCMOSWIN::toneSet(const Tone& tone, int64_t value) {
  const auto v = static_cast<long>(value);
  if ((cameraFamily == 3 || (cameraFamily == 5 && tone.family5)) && videoProcAmp)
    videoProcAmp->Set(tone.property, v, kManual);
  else if (cameraFamily == 4 && tone.family4)
    uvckfa_put(tone.f4register, v);
  else if (cameraFamily == 6)
    uvckfd_put(tone.f6selector, v);
}

void HVSCMOSWIN::getDefaultSaturation(int64_t* min, int64_t* max, int64_t* def) { toneRange(kSaturationTone, min, max, def); }
void HVSCMOSWIN::setSaturation(int64_t value) { toneSet(kSaturationTone, value); }
void HVSCMOSWIN::getDefaultBrightness(int64_t* min, int64_t* max, int64_t* def) { toneRange(kBrightnessTone, min, max, def); }
void HVSCMOSWIN::setBrightness(int64_t value) { toneSet(kBrightnessTone, value); }
void HVSCMOSWIN::getDefaultContrast(int64_t* min, int64_t* max, int64_t* def) { toneRange(kContrastTone, min, max, def); }
void HVSCMOSWIN::setContrast(int64_t value) { toneSet(kContrastTone, value); }
void HVSCMOSWIN::getDefaultGamma(int64_t* min, int64_t* max, int64_t* def) { toneRange(kGammaTone, min, max, def); }
void HVSCMOSWIN::setGamma(int64_t value) { toneSet(kGammaTone, value); }

int64_t HVSCMOSWIN::getPowerFrequency() {
  long v = 0, flags = 0;
  if (cameraFamily == 3) {
    // Without the processing amplifier (the device filter's own interface is not used) the frequency is unknown.
    if (!videoProcAmp || FAILED(videoProcAmp->Get(kPowerLine, &v, &flags))) return 2;
    // The property's 1 is 50 Hz and its 2 is 60 Hz; they are returned as 0 and 1, and anything
    // else as 2, the same answer as for a failed read.
    return v == 1 ? 0 : v == 2 ? 1 : 2;
  }
  if (cameraFamily == 6) {
    if (!cameraControl) return 0;
    pause(2);
    cameraControl->Set(kRoll, 27, kFlagsNone);
    pause(2);
    cameraControl->Get(kZoom, &v, &flags);
    return v;
  }
  uvckfa_get(6, &v);
  return v;
}

void HVSCMOSWIN::setPowerFrequency(ePower p) {
  if (cameraFamily == 3) {
    // DirectShow's numbering again: 1 for 50 Hz, 2 for 60 Hz and 0 to turn the correction off.
    if (videoProcAmp) videoProcAmp->Set(kPowerLine, p == ePower50Hz ? 1 : p == ePower60Hz ? 2 : 0, kManual);
  } else if (cameraFamily == 6) {
    // Selector 27 has its own numbering, with 1 for 50 Hz and 0 for 60 Hz; other values pass
    // through unchanged.
    uvckfd_put(27, p == ePower50Hz ? 1 : p == ePower60Hz ? 0 : p);
  } else {
    uvckfa_put(6, p);
  }
}

// Families other than 4 and 6 have no colour mode route, and the call does nothing for them.
void HVSCMOSWIN::setColorMode(eColor c) {
  if (cameraFamily == 4)
    uvckfa_put(1, c);
  else if (cameraFamily == 6)
    uvckfd_put(32, c);
}

// Each route has its own pair of codes: 21 and 22 on the extension object, 4 and 3 on family 4, 3
// and 2 in the roll and zoom tunnel, vertical first. Only the last one reduces on to 0 or 1.
void HVSCMOSWIN::setFlipMode(eFlip f, int on) {
  const bool vertical = f == eFlipVertical;
  if (xu())
    extension->put(vertical ? 21 : 22, on);
  else if (cameraFamily == 4)
    uvckfa_put(vertical ? 4 : 3, on);
  else if (kfd())
    uvckfd_put(vertical ? 3 : 2, on ? 1 : 0);
}

// Family 3 has no branch here, so its results stay as the caller set them, and setSharpness
// likewise does nothing for it.
void HVSCMOSWIN::getDefaultSharpness(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, d = 0;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 7, 3);
  else if (cameraFamily == 5)
    vpaRange(kSharpness, min, max, def);
  else if (cameraFamily == 6 && SUCCEEDED(uvckfd_range(22, &lo, &hi, &d)))
    fixed(min, max, def, lo, hi, d);
}

void HVSCMOSWIN::setSharpness(int64_t value) {
  if (cameraFamily == 4)
    uvckfa_put(65, static_cast<long>(value));
  else if (cameraFamily == 5 && videoProcAmp)
    videoProcAmp->Set(kSharpness, static_cast<long>(value), kManual);
  else if (cameraFamily == 6)
    uvckfd_put(22, static_cast<long>(value));
}

// Family 4 has a constant range, while the tunnel cameras are asked through selector 5, the one
// setDenoise writes. A failed query changes none of the results.
void HVSCMOSWIN::getDefaultDenoise(int64_t* min, int64_t* max, int64_t* def) {
  long lo = 0, hi = 0, d = 0;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 7, 5);
  else if (kfd() && SUCCEEDED(uvckfd_range(5, &lo, &hi, &d)))
    fixed(min, max, def, lo, hi, d);
}

void HVSCMOSWIN::setDenoise(int64_t value) {
  if (cameraFamily == 4)
    uvckfa_put(73, static_cast<long>(value));
  else if (kfd())
    uvckfd_put(5, static_cast<long>(value));
}
