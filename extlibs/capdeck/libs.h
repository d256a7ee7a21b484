// The two libraries the capture library loads by file name from its library folder: the camera library
// (libbrivo.so, bound by the prefix it returns) and the network-camera library (libbrinet.so). A library
// that is missing leaves its functions empty; its sources then cannot be opened.
#pragma once

#include <string>

#include "brinet/strelnet.h"
#include "brivo/pylvex.h"

namespace capdeck {

void SetLibraryFolder(const std::string& folder);
std::string LibraryFolder();

struct BrivoApi {
  bool loaded = false;
  unsigned (*EnumV2)(PylvexDeviceV2*) = nullptr;
  HPylvex (*Open)(const char*) = nullptr;
  void (*DeBayerV2)(uint32_t, int32_t, int32_t, const void*, void*, uint8_t, uint8_t) = nullptr;
};
// Loaded on first use (thread-safe).
const BrivoApi& Brivo();

struct BrinetApi {
  bool loaded = false;
#define CAPDECK_BRINET(X)                                                                                   \
  X(Strelnet_Init) X(Strelnet_Enum) X(Strelnet_Open) X(Strelnet_Close) X(Strelnet_get_Device)               \
  X(Strelnet_StartPushMode) X(Strelnet_Stop) X(Strelnet_Step) X(Strelnet_get_Pos) X(Strelnet_put_Pos)        \
  X(Strelnet_get_Duration) X(Strelnet_get_Size) X(Strelnet_get_CapSize) X(Strelnet_get_Resolution)          \
  X(Strelnet_get_Para) X(Strelnet_put_Para) X(Strelnet_get_Chrome) X(Strelnet_get_Codec) X(Strelnet_Capture) \
  X(Strelnet_OpenVideo) X(Strelnet_WriteVideo) X(Strelnet_CloseVideo)
#define CAPDECK_BRINET_MEMBER(name) decltype(&::name) name = nullptr;
  CAPDECK_BRINET(CAPDECK_BRINET_MEMBER)
#undef CAPDECK_BRINET_MEMBER
};
const BrinetApi& Brinet();

}  // namespace capdeck
