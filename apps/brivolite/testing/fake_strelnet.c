/* Stand-in for the network-camera library libbrinet while the build has none: every name BrivoLite binds,
 * with no network camera attached. Built without FAKE_NET_NO_PULL into the application's folder; with it
 * (Strelnet_PullImage missing) for the start-up tests. */
#include <stddef.h>
#include <string.h>

#include "strelnet_api.h"

/* Lets every lookup succeed while behaving as a library that finds nothing. Enumeration counts
   zero devices and the open calls return NULL, so a caller never gets a handle to work with. Calls
   that need one return the same failure code, several clearing their outputs first. Only the
   callback registration and the private flags keep state between calls. */
#define FAKE_EXPORT __attribute__((visibility("default")))
/* The cast makes the code negative, so callers that test for a result below zero see a failure. */
#define FAKE_FAIL ((int)0x80004005)

static StrelnetEventCallback g_callback;
static void* g_ctx;
static unsigned g_flags;

FAKE_EXPORT int Strelnet_Init(StrelnetEventCallback callback, void* ctx) {
  g_callback = callback;
  g_ctx = ctx;
  return 0;
}
FAKE_EXPORT void Strelnet_Fini(void) {
  g_callback = NULL;
  g_ctx = NULL;
}
/* Replaces only the bits in mask and returns the result: flags 5 with value 2 and mask 3 become 4
   | 2 = 6. A zero mask just reads them. */
FAKE_EXPORT unsigned Strelnet_PriFlag(unsigned value, unsigned mask) {
  g_flags = (g_flags & ~mask) | (value & mask);
  return g_flags;
}
/* The result is the number of devices, so 0 is an empty list, not an error; the list is left
   untouched. */
FAKE_EXPORT int Strelnet_Enum(StrelnetDevice* list, int capacity) {
  (void)list;
  (void)capacity;
  return 0;
}
FAKE_EXPORT HStrelnet Strelnet_Open(const char* identity) {
  (void)identity;
  return NULL;
}
FAKE_EXPORT void Strelnet_Close(HStrelnet h) { (void)h; }
/* Clears the record before failing, so a caller that ignores the result reads zeros. */
FAKE_EXPORT int Strelnet_get_Device(HStrelnet h, StrelnetDevice* device) {
  (void)h;
  if (device) memset(device, 0, sizeof *device);
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_StartPullModeWithCallback(HStrelnet h, void* ctx) {
  (void)h;
  (void)ctx;
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_Stop(HStrelnet h) {
  (void)h;
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_get_Size(HStrelnet h, int* width, int* height) {
  (void)h;
  if (width) *width = 0;
  if (height) *height = 0;
  return FAKE_FAIL;
}
/* Takes an identity instead of a handle and reports success, with a resolution of all zeros. */
FAKE_EXPORT int Strelnet_get_Resolution(const char* identity, StrelnetResolution* resolution) {
  (void)identity;
  if (resolution) memset(resolution, 0, sizeof *resolution);
  return 0;
}
#ifndef FAKE_NET_NO_PULL
/* Leaves width and height as they were, unlike get_Size, so the result has to be checked first. */
FAKE_EXPORT int Strelnet_PullImage(HStrelnet h, void* buffer, int bits, int* width, int* height) {
  (void)h;
  (void)buffer;
  (void)bits;
  (void)width;
  (void)height;
  return FAKE_FAIL;
}
#endif
FAKE_EXPORT int Strelnet_get_Para(HStrelnet h, int code, int* value) {
  (void)h;
  (void)code;
  if (value) *value = 0;
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_put_Para(HStrelnet h, int code, int value) {
  (void)h;
  (void)code;
  (void)value;
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_Record(HStrelnet h, const char* pathUtf8) {
  (void)h;
  (void)pathUtf8;
  return FAKE_FAIL;
}
/* NULL tells the caller that no recording began; the write and close calls below fail for whatever
   they are given. */
FAKE_EXPORT HStrelnetVideo Strelnet_OpenVideo(int width, int height, int frameRate, int bitRate, int quality,
                                              const char* pathUtf8, int flags) {
  (void)width;
  (void)height;
  (void)frameRate;
  (void)bitRate;
  (void)quality;
  (void)pathUtf8;
  (void)flags;
  return NULL;
}
FAKE_EXPORT int Strelnet_WriteVideo(HStrelnetVideo v, const void* rgb24, unsigned milliseconds) {
  (void)v;
  (void)rgb24;
  (void)milliseconds;
  return FAKE_FAIL;
}
FAKE_EXPORT int Strelnet_CloseVideo(HStrelnetVideo v) {
  (void)v;
  return FAKE_FAIL;
}
FAKE_EXPORT HMJPGDecoder MJPGDecoderOpen(int width, int height) {
  (void)width;
  (void)height;
  return NULL;
}
FAKE_EXPORT int MJPGDecoderDecode(HMJPGDecoder d, const void* data, int length, void* output) {
  (void)d;
  (void)data;
  (void)length;
  (void)output;
  return FAKE_FAIL;
}
FAKE_EXPORT void MJPGDecoderClose(HMJPGDecoder d) { (void)d; }
