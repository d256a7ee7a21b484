// What BrivoLite declares of the network-camera library libbrinet. The library's own header is used when the
// build has it (extlibs/brinet); until then the declarations below stand in for it, limited to the functions
// the application binds and the records it reads.
#pragma once

#if __has_include(<brinet/strelnet.h>)
#include <brinet/strelnet.h>
#else
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StrelnetParamRange {
  uint32_t disabled;
  int32_t min;
  int32_t max;
  int32_t def;
} StrelnetParamRange;

// One network camera, 1672 bytes: identity at 0, display name at 128, capability word at 644,
// parameter descriptors at 648 + 16 x code.
typedef struct StrelnetDevice {
  char id[64];
  char serial[64];
  char displayname[64];
  char model[64];
  char url[384];
  uint32_t reserved;
  uint32_t flag;
  StrelnetParamRange range[64];
} StrelnetDevice;

typedef struct StrelnetResolution {
  uint32_t count;
  int32_t width[64];
  int32_t height[64];
} StrelnetResolution;

typedef struct StrelnetEventExtra {
  void* handle;
  const char* id;
  int32_t detail;
} StrelnetEventExtra;

typedef struct StrelnetCamera* HStrelnet;
typedef struct StrelnetVideo* HStrelnetVideo;
typedef void* HMJPGDecoder;
typedef void (*StrelnetEventCallback)(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra);

int Strelnet_Init(StrelnetEventCallback callback, void* ctx);
void Strelnet_Fini(void);
unsigned Strelnet_PriFlag(unsigned value, unsigned mask);
int Strelnet_Enum(StrelnetDevice* list, int capacity);
HStrelnet Strelnet_Open(const char* identity);
void Strelnet_Close(HStrelnet h);
int Strelnet_get_Device(HStrelnet h, StrelnetDevice* device);
int Strelnet_StartPullModeWithCallback(HStrelnet h, void* ctx);
int Strelnet_Stop(HStrelnet h);
int Strelnet_get_Size(HStrelnet h, int* width, int* height);
int Strelnet_get_Resolution(const char* identity, StrelnetResolution* resolution);
int Strelnet_PullImage(HStrelnet h, void* buffer, int bits, int* width, int* height);
int Strelnet_get_Para(HStrelnet h, int code, int* value);
int Strelnet_put_Para(HStrelnet h, int code, int value);
int Strelnet_Record(HStrelnet h, const char* pathUtf8);
HStrelnetVideo Strelnet_OpenVideo(int width, int height, int frameRate, int bitRate, int quality, const char* pathUtf8,
                                  int flags);
int Strelnet_WriteVideo(HStrelnetVideo v, const void* rgb24, unsigned milliseconds);
int Strelnet_CloseVideo(HStrelnetVideo v);
HMJPGDecoder MJPGDecoderOpen(int width, int height);
int MJPGDecoderDecode(HMJPGDecoder d, const void* data, int length, void* output);
void MJPGDecoderClose(HMJPGDecoder d);

#ifdef __cplusplus
}
#endif
#endif
