// The functions BrivoLite binds, as preprocessor lists shared by the loader and the test libraries.
#pragma once

// Camera library: every function of the library's shared list (brivo/pylvex_functions.h) is bound as
// prefix + "_" + suffix; without these the program cannot list, open or show a camera.
#define BRIVOLITE_REQUIRED_CAMERA_FUNCTIONS(X) \
  X(Open) X(Close) X(EnumV2) X(StartPullModeWithCallback) X(PullImage) X(Stop) X(get_Size)

// Network-camera library, fixed names, in binding order; R(required) or O(optional) entries. Without the required five no network camera can be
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
