// The camera library functions BrivoLite's Windows build binds, as a preprocessor list (C and C++).
#pragma once

// The camera library's functions, in binding order: each is bound as the prefix, "_" and the suffix.
#define BRIVOLITE_WIN_CAMERA_SUFFIXES(X)                                                                        \
  X(Open) X(Close) X(EnumV2) X(StartPullModeWithCallback) X(PullImage) X(PullImageV2) X(PullStillImage)          \
  X(PullStillImageV2) X(Stop) X(Snap) X(put_Size) X(get_Size) X(put_eSize) X(get_eSize) X(get_ResolutionRatio)   \
  X(get_AutoExpoEnable) X(put_AutoExpoEnable) X(get_AutoExpoTarget) X(put_AutoExpoTarget) X(get_ExpoTime)        \
  X(put_ExpoTime) X(get_ExpTimeRange) X(get_ExpoAGain) X(put_ExpoAGain) X(get_ExpoAGainRange) X(AwbOnce)         \
  X(put_TempTint) X(get_TempTint) X(put_Hue) X(get_Hue) X(put_Saturation) X(get_Saturation) X(put_Brightness)    \
  X(get_Brightness) X(get_Contrast) X(put_Contrast) X(get_Gamma) X(put_Gamma) X(get_Chrome) X(put_Chrome)        \
  X(get_VFlip) X(put_VFlip) X(get_HFlip) X(put_HFlip) X(put_Speed) X(get_Speed) X(get_MaxSpeed) X(get_FanMaxSpeed) \
  X(get_MaxBitDepth) X(put_HZ) X(get_HZ) X(put_Mode) X(get_Mode) X(put_AWBAuxRect) X(get_AWBAuxRect)             \
  X(put_AEAuxRect) X(get_AEAuxRect) X(put_Temperature) X(get_Temperature) X(put_LevelRange) X(get_LevelRange)    \
  X(LevelRangeAuto) X(GetHistogram) X(put_Option) X(get_Option) X(put_Roi) X(get_Roi) X(Trigger) X(IoControl)    \
  X(get_FrameRate)
