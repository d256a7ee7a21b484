// The UVC camera as the application drives it (HvSCMOS) and the factory that lists and makes them
// (HVSCMOSCAMERA). Plain C++ without Qt, so that the Linux, macOS and Windows layers implement the same two
// interfaces and the Windows layer builds with a cross compiler that has no Qt.
//
// Units: exposure times in microseconds, gains as gain x 100. Every getDefault operation writes minimum,
// maximum and default through its three outputs, and leaves them untouched when it has no answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "uvc_platform.h"

// Corners x1, y1, x2, y2 (inclusive); (0, 0, -1, -1) is no rectangle.
struct UvcRect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool operator==(const UvcRect&) const = default;
};
struct UvcRectF {
  double x = 0, y = 0, width = 0, height = 0;
};

enum eWBMode : int { eWBManual = 0, eWBAuto = 1, eWBOnePush = 2 };
enum ePower : int { ePower50Hz = 0, ePower60Hz = 1, ePowerNone = 2 };
enum eColor : int { eColorRGB = 0, eColorMono = 1 };
enum eFlip : int { eFlipHorizontal = 0, eFlipVertical = 1 };

// One attached UVC camera: its id and the name it is listed under.
struct tagHVSCMOSDev {
  std::string id;
  std::string name;
};

class HvSCMOS {
 public:
  // Receives each frame: 24-bit pixels in blue, green, red order, rows padded to 4 bytes, valid during the call.
  using ImageSink = std::function<void(void* pixels, int width, int height)>;

  virtual ~HvSCMOS();

  // The frame connection ("imageCome"); the sink runs on the capture thread.
  void setImageSink(ImageSink sink);
  // The platform capture's frame callback: a 32-bit frame (blue, green, red, alpha; rows of 4 x width bytes)
  // becomes the 24-bit frame the sink gets, with its last row repeating the row above.
  static void eventCallback(void* ctx, int width, int height, void* data);

  virtual bool startSCMOSCamera() = 0;
  virtual void stopSCMOSCamera() = 0;
  virtual std::vector<UvcSize> getSupportResolution() = 0;
  virtual void setPreviewResolution(int index) = 0;
  virtual UvcSize getResolution() = 0;
  virtual bool isAutoExposureSupport() = 0;
  virtual void setAutoExposure(bool on) = 0;
  virtual bool isBacklightCompensationSupport() = 0;
  virtual void setBacklightCompensation(int64_t value) = 0;
  virtual void getDefaultTarget(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setTarget(int64_t value) = 0;
  virtual int64_t getExposureTime() = 0;
  virtual void setExpROI(const UvcRect& r) = 0;
  virtual UvcRect getExpROI() = 0;
  virtual int64_t getGain() = 0;
  virtual void getDefaultExposureTime(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setExposureTime(int64_t micros) = 0;
  virtual void getDefaultGain(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setGain(int64_t value) = 0;
  virtual bool isGainSupported() { return true; }
  virtual bool isWBSupp() = 0;
  virtual void setWBMode(eWBMode mode) = 0;
  virtual void setAWBOnePush() = 0;
  virtual void getDefaultWBRed(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setWBRed(int64_t value) = 0;
  virtual int64_t getWBRed() = 0;
  virtual void getDefaultWBGreen(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setWBGreen(int64_t value) = 0;
  virtual int64_t getWBGreen() = 0;
  virtual void getDefaultWBBlue(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setWBBlue(int64_t value) = 0;
  virtual int64_t getWBBlue() = 0;
  virtual bool isAutoWhiteBalanceSupport() = 0;
  virtual void setAutoWhiteBalance(int64_t value) = 0;
  virtual void getDefaultColorTempture(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setColorTempture(int64_t value) = 0;
  virtual int64_t getColorTempture() = 0;
  // True when the colour-temperature range is 0 < minimum < maximum with the default inside.
  virtual bool isTemptureSupported();
  virtual void setROI(const UvcRectF& r) = 0;
  virtual void getDefaultHue(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setHue(int64_t value) = 0;
  virtual void getDefaultSaturation(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setSaturation(int64_t value) = 0;
  virtual void getDefaultBrightness(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setBrightness(int64_t value) = 0;
  virtual void getDefaultContrast(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setContrast(int64_t value) = 0;
  virtual void getDefaultGamma(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setGamma(int64_t value) = 0;
  virtual int64_t getPowerFrequency() = 0;
  virtual void setPowerFrequency(ePower p) = 0;
  virtual void setColorMode(eColor c) = 0;
  virtual void setFlipMode(eFlip f, int on) = 0;
  virtual void getDefaultSharpness(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setSharpness(int64_t value) = 0;
  virtual void getDefaultDenoise(int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void setDenoise(int64_t value) = 0;

  // The control family (3..6) and whether an extension-unit model drives it.
  virtual int family() const = 0;
  virtual bool hasExtensionUnit() const = 0;
  // Frames the capture dropped because they were short, oversized or undecodable.
  virtual uint64_t droppedFrames() const { return 0; }

  // Hands one 24-bit frame to the sink (the frame connection's emission).
  void imageCome(void* pixels, int width, int height);

 private:
  std::mutex sinkLock;  // guards sink between the UI thread that connects it and the capture thread
  ImageSink sink;
  std::vector<unsigned char> converted;  // the 24-bit frame, reused on the capture thread
};

// The exposure region through the makers' selector tunnels: family 4 takes its corners in registers 113..116
// (left, right, top, bottom), families 5 and 6 origin and size in codes 6, 7, 8 and 10; put is the family's
// tunnel write (register or code, value).
void uvcTunnelRegion(const UvcRectF& r, const std::function<void(int, int64_t)>& put, bool familyFour);

class HVSCMOSCAMERA {
 public:
  virtual ~HVSCMOSCAMERA();
  // The cameras attached now, as the last enumeration found them.
  virtual std::vector<tagHVSCMOSDev> enumSCMOSDevice() = 0;
  // A camera object for an id of the list (the caller owns it); null when it cannot be made.
  virtual std::unique_ptr<HvSCMOS> createSCMOSCamera(const std::string& id) = 0;
  // The hot-plug watcher's complete list after a change.
  virtual void onUVCCamHotplug(const std::vector<std::string>& ids, const std::vector<std::string>& names);
  // A descriptor to watch for hot-plug events on the UI thread (-1 without), and what to do when it is ready.
  virtual int eventDescriptor() const { return -1; }
  virtual void processEvents() {}

  // "scmosHotPlug": the list changed; runs on the UI thread.
  std::function<void(const std::string&)> scmosHotPlug;
};
