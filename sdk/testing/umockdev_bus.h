// Adapter 2: emulated cameras behind usbfs, through umockdev. The process
// must run under umockdev's preload (umockdev-wrapper). The unmodified
// library and libusb then enumerate, open and stream the cameras; this side
// answers the usbfs ioctls from the camera emulator. Bulk IN is served as a
// byte stream, whatever URBs libusb cuts a transfer into.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/camera_emulator.h"

struct EmucamBuffers;

namespace brivo::testing {

class UmockdevBus {
 public:
  UmockdevBus();
  // Removes the devices and the testbed's files.
  ~UmockdevBus();
  UmockdevBus(const UmockdevBus&) = delete;
  UmockdevBus& operator=(const UmockdevBus&) = delete;

  // True inside umockdev's preload environment.
  static bool Available();
  // Adds a camera at its identity's bus and address; false on failure. A
  // camera added while a program watches the bus arrives with an "add" uevent.
  bool Add(std::shared_ptr<CameraEmulator> camera);
  // Unplugs the camera: it leaves the bus (its transfers fail as on a
  // departed device), a "remove" uevent goes out and its nodes go. False
  // when it is not on this bus.
  bool Remove(const std::shared_ptr<CameraEmulator>& camera);

  // Bulk URBs whose buffers lie in these transfer buffers (emucam_buffers.h,
  // mapped here) are filled there, not through umockdev.
  void ShareBuffers(EmucamBuffers* buffers);
  // Bulk bytes written straight into the shared buffers so far.
  uint64_t SharedBytes() const;

  struct Device;

 private:
  EmucamBuffers* shared_ = nullptr;
  void* testbed_ = nullptr;  // UMockdevTestbed
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace brivo::testing
