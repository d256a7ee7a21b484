// The UVC control set BrivoLite uses and how its values travel: which unit and selector each control is, its
// data length, the encodings (auto exposure as 8 or 1, the exposure time in log2 steps, hue and brightness
// signed), the unit ids learnt from the video-control interface's descriptors, and raw access to
// extension-unit controls. Requests go through the platform's UvcTransport.
#pragma once

#include <cstdint>
#include <vector>

#include "uvc_platform.h"

// The standard controls, by the method stems of the control set.
enum class UvcStd {
  kAutoExposure,
  kExposure,
  kGain,
  kAutoWhiteBalance,
  kWhiteBalance,
  kHue,
  kBrightness,
  kContrast,
  kGamma,
  kSaturation,
  kSharpness,
  kBacklightCompensation,
  kHz,
  kDigitalMultiplier,
  kWBComponent,
  kRoll,
  kFocus,
  kZoom,
  kPrivacy,
};

struct UvcControlDescriptor {
  int unitKind;
  uint8_t selector;
  uint8_t length;
};
const UvcControlDescriptor& uvcDescriptorOf(UvcStd control);

class UVCCameraControl {
 public:
  // interfaceNum goes into the low byte of every request's wIndex.
  explicit UVCCameraControl(UvcTransport* transport, uint8_t interfaceNum = 0);

  // Learns the camera terminal's and the processing unit's ids from the transport's descriptors.
  void enumUnits();
  // The descriptor walk itself: entry 1 the input terminal's id, entry 2 the processing unit's (first found).
  static void enumUnits(const std::vector<uint8_t>& descriptors, uint32_t unitMap[8]);
  // The id of a unit kind: the learnt one, else the kind itself; 0 above kind 7.
  uint32_t unitID(int kind) const;
  UvcUnitAddress address(int kind) const;

  bool setData(int64_t value, int length, int selector, int unitKind);
  // The request's answer as a 64-bit value of its little-endian data, 0 when it failed.
  int64_t getDataFor(uint8_t request, int length, int selector, int unitKind);
  bool setValue(int64_t value, const UvcControlDescriptor& control);
  int32_t getValueForControl(const UvcControlDescriptor& control);
  void getRangeForControl(const UvcControlDescriptor& control, int32_t* min, int32_t* max, int32_t* def);

  // The named controls. Ranges come in the order default, minimum, maximum.
  bool setAutoExposure(bool on);
  bool getAutoExposure();
  bool setAutoWhiteBalance(bool on);
  bool getAutoWhiteBalance();
  bool set(UvcStd control, int64_t value);
  void get(UvcStd control, int64_t* value);
  void range(UvcStd control, int64_t* def, int64_t* min, int64_t* max);

  bool setXuData(void* data, int length, int selector, int unit);
  bool getXuData(void* data, int length, int selector, int unit);

  UvcTransport* transport() const { return link; }

 private:
  // Signed readings: hue and brightness are sign-extended from 16 bits.
  static int32_t taken(const UvcControlDescriptor& c, int64_t raw);

  UvcTransport* link;
  uint8_t interfaceNum;
  uint32_t unitMap[8] = {};
};

// Exposure steps of the standard control: the value sent for step v and the step of a value read.
int64_t uvcStepToExposure(int64_t step);
int64_t uvcExposureToStep(int64_t value);
