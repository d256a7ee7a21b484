// The parameter record every camera kind keeps (defaults and values in force), the event codes a camera
// reports to the panels, and the small enums the panels hand to a camera.
#pragma once

#include <QMetaType>

#include <cstdint>

struct stParam {
  int64_t value = 0;
  int64_t min = 0;
  int64_t max = 0;
  bool supported = false;
};

// Indices of CameraParam::p, in the record's fixed order.
enum eParam : int {
  kPreviewResolution = 0,
  kSnapResolution,
  kAutoExposureEnable,
  kAutoExposureTarget,
  kExposureComp,
  kExposureTime,
  kExposureSpare,  // no key; the panels read only its supported flag
  kExposureAGain,
  kWhiteBalanceTemp,
  kWhiteBalanceTint,
  kAutoWhiteBalance,
  kWhiteBalanceR,
  kWhiteBalanceG,
  kWhiteBalanceB,
  kSharpness,
  kDenoise,
  kSaturation,
  kGamma,
  kContrast,
  kHue,
  kBrightness,
  kPowerFrequency,
  kBitDepth,
  kFrameSpeed,
  kHFlip,
  kVFlip,
  kMonochromeEnable,
  kBinSkip,
  kTecSwitch,
  kTargetTemperature,
  kFanSpeedValue,
  kTriggerSwitch,
  kTriggerSource,
  kTriggerNumber,
  kModelFlags,  // no key: the model's flag word, supported when it has IO lines
  kConversionGain,
  kParamCount
};

struct CameraParam {
  stParam p[kParamCount];
  stParam& operator[](int i) { return p[i]; }
  const stParam& operator[](int i) const { return p[i]; }
  void set(int i, int64_t value, int64_t min, int64_t max, bool supported) { p[i] = {value, min, max, supported}; }
};
using pCameraParam = CameraParam*;

// Settings key of each entry (null for the two without a key).
const char* paramKey(int index);
// The 34 stored keys in the order they are written.
extern const int kSavedParamOrder[34];

// Codes of HvCamera::sendEvent.
enum eEvent : int {
  evError = 0,  // value: 0 open/start, 1 resolution change, 2 removed, 3 library or USB error, 4 still request
  evWarning = 1,
  evDarkFrameDiscarded = 2,
  evAutoExposure = 3,
  evAutoExposureTarget = 4,
  evLowLightComp = 5,
  evExposureTimeLabel = 6,
  evGainLabel = 7,
  evGainByCamera = 9,
  evExposureTimeByCamera = 10,
  evAutoWhiteBalance = 12,
  evWhiteBalanceMode = 13,
  evTint = 14,
  evTemperature = 15,
  evGainR = 16,
  evGainG = 17,
  evGainB = 18,
  evHue = 19,
  evSaturation = 20,
  evGamma = 21,
  evContrast = 22,
  evBrightness = 23,
  evHistogramMode = 24,
  evHistogramChannel = 25,
  evPreviewResolution = 26,
  evLightFrequency = 27,
  evBinSkip = 28,
  evSharpness = 29,
  evDenoise = 30,
  evTriggerDone = 31,
  evRepaintPanel = 32,
  evWaitDialog = 33,
};
Q_DECLARE_METATYPE(eEvent)

enum eErrorValue : int { errOpen = 0, errResolution = 1, errRemoved = 2, errLibrary = 3, errStill = 4 };

enum eTriggerType : int { eTriggerStop = 0, eTriggerOne = 1, eTriggerBurst = 2, eTriggerContinuous = 3 };
enum eAuxRectType : int { eAuxRectNone = 0, eAuxRectWB = 1, eAuxRectExp = 2 };
enum eAdvMode : int { eAdvStitch = 0, eAdvEdf = 1 };
