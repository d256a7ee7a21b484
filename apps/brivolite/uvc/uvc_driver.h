// The UVC camera driver over UVC class requests: one camera's family (chosen from its id), its automatic
// switches, its extension-unit model, and every camera operation turned into standard control requests,
// into the register mailbox (family 4: gamma selects a register, hue carries its value), into the
// control-code mailbox (families 5 and 6: roll selects a code, zoom carries its value) or into the model.
// The platform gives the capture (frames, sizes) and its control requests; this class is the same on every
// platform whose cameras answer class requests.
#pragma once

#include <memory>
#include <string>

#include "uvc_camera.h"
#include "uvc_control.h"
#include "uvc_platform.h"
#include "uvc_xu.h"

class HVSCMOSUVC : public HvSCMOS {
 public:
  // The camera of this id ("vvvvpppp") over the capture the platform found for it; a null capture (no
  // device of that id) makes a camera that never starts.
  HVSCMOSUVC(const std::string& id, std::unique_ptr<UvcCapture> capture);
  ~HVSCMOSUVC() override;

  bool startSCMOSCamera() override;
  void stopSCMOSCamera() override;
  std::vector<UvcSize> getSupportResolution() override;
  void setPreviewResolution(int index) override;
  UvcSize getResolution() override;
  bool isAutoExposureSupport() override { return aeSupported; }
  void setAutoExposure(bool on) override;
  bool isBacklightCompensationSupport() override { return false; }
  void setBacklightCompensation(int64_t) override {}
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
  bool isWBSupp() override { return isAutoWhiteBalanceSupport() || isTemptureSupported(); }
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
  bool isAutoWhiteBalanceSupport() override { return awbSupported; }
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
  bool hasExtensionUnit() const override { return xuPresent; }
  uint64_t droppedFrames() const override;
  const std::string& id() const { return cameraId; }

  // The vendor mailboxes.
  void uvckfa_put(int64_t reg, int64_t value);
  void uvckfa_get(int64_t reg, int64_t* value);
  void uvckfd_put(int64_t code, int64_t value);
  void uvckfd_get(int64_t code, int64_t* value);
  void uvckfd_range(int64_t code, int64_t* min, int64_t* max, int64_t* def);

 private:
  bool xu() const { return xuPresent && extension; }
  bool kfd() const { return cameraFamily == 5 || cameraFamily == 6; }
  // Standard controls through the capture's control requests; nothing (or 0) without a capture.
  bool stdSet(UvcStd c, int64_t value);
  int64_t stdGet(UvcStd c);
  void stdRange(UvcStd c, int64_t* min, int64_t* max, int64_t* def);
  // The code the mailbox maps to a standard control of its own, if any.
  static bool ownControl(int64_t code, bool forWrite, UvcStd* control);
  static void fixed(int64_t* min, int64_t* max, int64_t* def, int64_t lo, int64_t hi, int64_t d);

  int64_t expMin = -1, expMax = -1, expDef = -1;  // the exposure range's raw values, -1 while not read
  bool aeSupported = false, awbSupported = false;
  int cameraFamily = 3;
  bool xuPresent = false;
  std::unique_ptr<UvcCapture> capture;
  std::string cameraId;
  std::unique_ptr<UVCCameraControl> control;
  std::unique_ptr<HVSCMOSXUUVC> extension;
};
