// The functions BrivoLite binds, as preprocessor lists shared by the loader and the test libraries.
// Each list names R(required) or O(optional) entries in binding order.
#pragma once

// Camera library, bound as prefix + "_" + suffix, in binding order. R: required, O: optional.
#define BRIVOLITE_CAMERA_FUNCTIONS(R, O) \
  R(Open)                                \
  R(Close)                               \
  R(EnumV2)                              \
  R(StartPullModeWithCallback)           \
  R(PullImage)                           \
  O(PullImageV2)                         \
  O(PullStillImage)                      \
  O(PullStillImageV2)                    \
  R(Stop)                                \
  O(Snap)                                \
  O(put_Size)                            \
  R(get_Size)                            \
  O(put_eSize)                           \
  O(get_eSize)                           \
  O(get_ResolutionRatio)                 \
  O(get_AutoExpoEnable)                  \
  O(put_AutoExpoEnable)                  \
  O(get_AutoExpoTarget)                  \
  O(put_AutoExpoTarget)                  \
  O(get_ExpoTime)                        \
  O(put_ExpoTime)                        \
  O(get_ExpTimeRange)                    \
  O(get_ExpoAGain)                       \
  O(put_ExpoAGain)                       \
  O(get_ExpoAGainRange)                  \
  O(AwbOnce)                             \
  O(put_TempTint)                        \
  O(get_TempTint)                        \
  O(put_Hue)                             \
  O(get_Hue)                             \
  O(put_Saturation)                      \
  O(get_Saturation)                      \
  O(put_Brightness)                      \
  O(get_Brightness)                      \
  O(get_Contrast)                        \
  O(put_Contrast)                        \
  O(get_Gamma)                           \
  O(put_Gamma)                           \
  O(get_Chrome)                          \
  O(put_Chrome)                          \
  O(get_VFlip)                           \
  O(put_VFlip)                           \
  O(get_HFlip)                           \
  O(put_HFlip)                           \
  O(put_Speed)                           \
  O(get_Speed)                           \
  O(get_MaxSpeed)                        \
  O(get_FanMaxSpeed)                     \
  O(get_MaxBitDepth)                     \
  O(put_HZ)                              \
  O(get_HZ)                              \
  O(put_Mode)                            \
  O(get_Mode)                            \
  O(put_AWBAuxRect)                      \
  O(get_AWBAuxRect)                      \
  O(put_AEAuxRect)                       \
  O(get_AEAuxRect)                       \
  O(put_Temperature)                     \
  O(get_Temperature)                     \
  O(put_LevelRange)                      \
  O(get_LevelRange)                      \
  O(LevelRangeAuto)                      \
  O(GetHistogram)                        \
  O(put_Option)                          \
  O(get_Option)                          \
  O(put_Roi)                             \
  O(get_Roi)                             \
  O(Trigger)                             \
  O(IoControl)                           \
  O(HotPlug)                             \
  O(get_FrameRate)

// Network-camera library, fixed names, in binding order. Without the required five no network camera can be
// listed, opened or shown; recording of library and UVC cameras (OpenVideo, WriteVideo, CloseVideo) and the
// event delivery (Init, PriFlag) are given up when the library lacks them.
#define BRIVOLITE_NET_FUNCTIONS(R, O)   \
  R(Strelnet_Enum)                      \
  O(Strelnet_Init)                      \
  O(Strelnet_Fini)                      \
  R(Strelnet_Close)                     \
  O(Strelnet_CloseVideo)                \
  O(Strelnet_OpenVideo)                 \
  O(Strelnet_WriteVideo)                \
  R(Strelnet_Open)                      \
  R(Strelnet_StartPullModeWithCallback) \
  O(Strelnet_Stop)                      \
  O(Strelnet_get_Para)                  \
  O(Strelnet_put_Para)                  \
  O(Strelnet_get_Device)                \
  O(Strelnet_get_Size)                  \
  O(Strelnet_get_Resolution)            \
  R(Strelnet_PullImage)                 \
  O(Strelnet_PriFlag)                   \
  O(Strelnet_Record)                    \
  O(MJPGDecoderOpen)                    \
  O(MJPGDecoderDecode)                  \
  O(MJPGDecoderClose)
