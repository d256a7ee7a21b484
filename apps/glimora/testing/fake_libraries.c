/* Stand-ins of the camera library (built with FAKE_CAMERA) and of the network-camera library, for the
   tests of the library binding: a prefix other than the shipped one, and a few functions of each. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#ifdef FAKE_CAMERA
static char g_app[64];
EXPORT const char* DllPrefix(void) { return "Fakecam"; }
EXPORT const char* DllVersion(void) { return "9.8.7"; }
EXPORT const char* DllCompany(void) { return "Fake Optics"; }
EXPORT const char* DllCamName(void) { return "FakeCam"; }
EXPORT void DllAppName(const char* name) {
  strncpy(g_app, name ? name : "", sizeof g_app - 1);
}
EXPORT const char* Fakecam_AppName(void) { return g_app; }
EXPORT void Fakecam_deBayerV2(uint32_t fourcc, int32_t w, int32_t h, const void* in, void* out, uint8_t depth,
                              uint8_t bits) {
  (void)fourcc; (void)w; (void)h; (void)in; (void)out; (void)depth; (void)bits;
}
EXPORT int32_t Fakecam_write_UART(void* h, const uint8_t* data, unsigned length) {
  (void)h; (void)data;
  return (int32_t)length;
}
EXPORT int32_t Fakecam_read_UART(void* h, uint8_t* buffer, unsigned length) {
  (void)h;
  if (length) buffer[0] = 0x42;
  return length ? 1 : 0;
}
#else
EXPORT int Strelnet_Init(void* callback, void* ctx) { (void)callback; (void)ctx; return 0; }
EXPORT void Strelnet_Fini(void) {}
EXPORT int Strelnet_Enum(void* list, int capacity) { (void)list; (void)capacity; return 0; }
#endif
