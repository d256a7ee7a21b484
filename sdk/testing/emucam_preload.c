/* Preloaded into the programs brivo-emucam starts: an emulated usbfs node has
 * no device memory to map, so libusb's device-memory allocator answers none
 * and the library uses its own transfer buffers, as on a kernel without it. */
#include <stddef.h>

struct libusb_device_handle;

__attribute__((visibility("default"))) unsigned char* libusb_dev_mem_alloc(struct libusb_device_handle* handle,
                                                                           size_t length) {
  (void)handle;
  (void)length;
  return NULL;
}

__attribute__((visibility("default"))) int libusb_dev_mem_free(struct libusb_device_handle* handle,
                                                               unsigned char* buffer, size_t length) {
  (void)handle;
  (void)buffer;
  (void)length;
  return -5; /* LIBUSB_ERROR_NOT_FOUND: nothing was handed out */
}
