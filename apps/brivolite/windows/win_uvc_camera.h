// A UVC camera on Windows: a DirectShow capture graph around the device's source filter (a sample grabber
// on the preview stream hands each frame on as 24-bit rows, a second grabber and a null renderer take the
// still pin), the resolution list and changes through the capture pin's IAMStreamConfig, and every control
// routed by the camera's family: standard camera controls and video processing amplifier properties, the
// maker's selector tunnels through them (family 4 over gamma and hue, families 5 and 6 over roll and zoom),
// or the extension-unit model over kernel streaming.
#pragma once

#include <windows.h>
// windows.h first.
#include <dshow.h>
#include <qedit.h>

#include <memory>
#include <string>
#include <vector>

#include "uvc_camera.h"
#include "win_uvc_ops.h"
#include "win_uvc_xu.h"

// In strmiids, not declared by mingw-w64's headers.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

// The network-camera library's Motion-JPEG decoder: 24-bit rows padded to 4 bytes; a negative answer is a
// failed frame.
struct MjpegDecoderApi {
  void* (*open)(int width, int height) = nullptr;
  int (*decode)(void* decoder, const void* data, int length, void* output) = nullptr;
  void (*close)(void* decoder) = nullptr;
};

// COM objects go through Release, never deleted through an interface pointer: no virtual destructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The preview grabber's callback: every sample on the streaming thread.
class CSampleGrabberCB : public ISampleGrabberCB {
 public:
  using FrameCallback = void (*)(void* user, int width, int height, void* data);
  // Its lifetime is the camera's: the reference count is fixed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample*) override { return 0; }
  HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* data, long length) override;

  // Prepared before the graph runs: the frame's size, its buffer and (for Motion-JPEG) the decoder.
  void prepare(int width, int height, const MjpegDecoderApi& decoder);
  void dispose();
  // Samples dropped: larger than the frame, shorter than it, or undecodable.
  uint64_t dropped() const { return droppedSamples; }
  uint64_t delivered() const { return deliveredSamples; }

  FrameCallback callback = nullptr;
  void* user = nullptr;
  bool mjpeg = false;

 private:
  std::vector<BYTE> buffer;
  uint32_t size = 0;
  int width = 0, height = 0;
  void* decoder = nullptr;
  MjpegDecoderApi api;
  uint64_t droppedSamples = 0, deliveredSamples = 0;
};
#pragma GCC diagnostic pop

class HVSCMOSWIN : public HvSCMOS {
 public:
  // The camera behind a device path (the moniker's display name), taking over the moniker's reference.
  HVSCMOSWIN(const std::wstring& path, IMoniker* moniker, MjpegDecoderApi decoder = {});
  ~HVSCMOSWIN() override;

  bool startSCMOSCamera() override;
  // Stops and tears the graph down and lets the moniker go; the owner then drops the camera.
  void stopSCMOSCamera() override;
  std::vector<UvcSize> getSupportResolution() override { return resolutions; }
  void setPreviewResolution(int index) override;
  UvcSize getResolution() override;
  bool isAutoExposureSupport() override;
  void setAutoExposure(bool on) override;
  bool isBacklightCompensationSupport() override;
  void setBacklightCompensation(int64_t value) override;
  void getDefaultTarget(int64_t* min, int64_t* max, int64_t* def) override;
  void setTarget(int64_t value) override;
  int64_t getExposureTime() override;
  void setExpROI(const UvcRect& r) override;
  UvcRect getExpROI() override;
  int64_t getGain() override;
  void getDefaultExposureTime(int64_t* min, int64_t* max, int64_t* def) override;
  void setExposureTime(int64_t micros) override;
  void getDefaultGain(int64_t* min, int64_t* max, int64_t* def) override;
  void setGain(int64_t value) override;
  bool isGainSupported() override;
  bool isWBSupp() override;
  void setWBMode(eWBMode mode) override;
  void setAWBOnePush() override;
  void getDefaultWBRed(int64_t* min, int64_t* max, int64_t* def) override;
  void setWBRed(int64_t value) override;
  int64_t getWBRed() override;
  void getDefaultWBGreen(int64_t* min, int64_t* max, int64_t* def) override;
  void setWBGreen(int64_t value) override;
  int64_t getWBGreen() override;
  void getDefaultWBBlue(int64_t* min, int64_t* max, int64_t* def) override;
  void setWBBlue(int64_t value) override;
  int64_t getWBBlue() override;
  bool isAutoWhiteBalanceSupport() override;
  void setAutoWhiteBalance(int64_t value) override;
  void getDefaultColorTempture(int64_t* min, int64_t* max, int64_t* def) override;
  void setColorTempture(int64_t value) override;
  int64_t getColorTempture() override;
  void setROI(const UvcRectF& r) override;
  void getDefaultHue(int64_t* min, int64_t* max, int64_t* def) override;
  void setHue(int64_t value) override;
  void getDefaultSaturation(int64_t* min, int64_t* max, int64_t* def) override;
  void setSaturation(int64_t value) override;
  void getDefaultBrightness(int64_t* min, int64_t* max, int64_t* def) override;
  void setBrightness(int64_t value) override;
  void getDefaultContrast(int64_t* min, int64_t* max, int64_t* def) override;
  void setContrast(int64_t value) override;
  void getDefaultGamma(int64_t* min, int64_t* max, int64_t* def) override;
  void setGamma(int64_t value) override;
  int64_t getPowerFrequency() override;
  void setPowerFrequency(ePower p) override;
  void setColorMode(eColor c) override;
  void setFlipMode(eFlip f, int on) override;
  void getDefaultSharpness(int64_t* min, int64_t* max, int64_t* def) override;
  void setSharpness(int64_t value) override;
  void getDefaultDenoise(int64_t* min, int64_t* max, int64_t* def) override;
  void setDenoise(int64_t value) override;

  int family() const override { return cameraFamily; }
  bool hasExtensionUnit() const override { return extension != nullptr; }
  uint64_t droppedFrames() const override { return grabberCallback ? grabberCallback->dropped() : 0; }
  uint64_t deliveredFrames() const { return grabberCallback ? grabberCallback->delivered() : 0; }

  // The Windows form of the frame callback: the last row repeats the one above, then the frame is handed on.
  static void eventCallback(void* user, int width, int height, void* data);

  // The graph's steps.
  HRESULT buildCaptureGraph();
  HRESULT addSampleGrabber();
  int addStillGrabber();
  int runCaptureGraph();
  int stopCaptureGraph();
  void teardownFilters();
  void releaseCaptureGraph();
  // The control interfaces of a device filter and the extension-unit nodes (the graph build's steps 4 and 6).
  HRESULT bindControls(IBaseFilter* device);
  IFilterGraph* graph() const { return filterGraph; }
  bool stillPathBuilt() const { return stillGrabber != nullptr; }
  HVSCMOSXUWIN* extensionUnit() const { return extension.get(); }

  // The selector tunnels.
  HRESULT uvckfa_put(long selector, long value);
  HRESULT uvckfa_get(long selector, long* value);
  HRESULT uvckfd_put(long selector, long value);
  HRESULT uvckfd_get(long selector, long* value);
  HRESULT uvckfd_range(long selector, long* min, long* max, long* def);
  HRESULT setVideoControl(IAMCameraControl* control, long channel, long value);

  // Saturation, brightness, contrast and gamma share one route shape (the amplifier, family 4's fixed range and
  // register, family 6's selector).
  struct Tone;

 private:
  void toneRange(const Tone& tone, int64_t* min, int64_t* max, int64_t* def);
  void toneSet(const Tone& tone, int64_t value);
  bool xu() const { return extension != nullptr; }
  bool kfd() const { return cameraFamily == 5 || cameraFamily == 6; }
  void pause(DWORD ms);
  // A VPA queried afresh from the camera control (families 5 and 6), released with the ComRef.
  bool vpaFromCc(ComRef<IAMVideoProcAmp>* out);
  void refreshChannel10();
  HRESULT vpaRange(long property, int64_t* min, int64_t* max, int64_t* def);
  void resolutionGeometry(int width, int height);

  std::wstring devicePath;
  std::string pathText;  // the path as narrow text, for the id tables
  IMoniker* moniker = nullptr;
  int cameraFamily = 3;
  std::unique_ptr<HVSCMOSXUWIN> extension;
  int64_t expCache[3] = {-1, -1, -1};  // minimum, maximum, default in device units
  std::vector<UvcSize> resolutions;
  MjpegDecoderApi decoderApi;

  ICaptureGraphBuilder2* builder = nullptr;
  IGraphBuilder* filterGraph = nullptr;
  IBaseFilter* deviceFilter = nullptr;
  IAMStreamConfig* streamConfig = nullptr;
  IAMCameraControl* cameraControl = nullptr;
  IAMVideoProcAmp* videoProcAmp = nullptr;
  IBaseFilter* grabber = nullptr;
  IAMVideoControl* videoControl = nullptr;
  IPin* stillPin = nullptr;
  IAMStreamConfig* stillConfig = nullptr;
  IBaseFilter* stillGrabber = nullptr;
  std::unique_ptr<CSampleGrabberCB> grabberCallback;
  bool grabberAdded = false;
  bool running = false;
};

// Microseconds <-> the DirectShow exposure unit log2(seconds), truncated toward zero.
void expTimeToUvcLog2(int64_t& value);
void uvcLog2ToExpTime(int64_t& value);
