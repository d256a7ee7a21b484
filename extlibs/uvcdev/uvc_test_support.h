// Test rigs for the UVC layer: the emulated camera's firmware reached by raw class requests (as a platform
// without uvcvideo between would reach it), its V4L2 node opened in process, and a capture that only carries
// control requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/uvc_device.h"
#include "testing/uvc_v4l2_node.h"
#include "uvc_platform.h"
#if __has_include("v4l2_device.h")
#include "v4l2_device.h"
#endif

// Class requests straight to the firmware: every unit and selector it has is reachable.
class DeviceTransport : public UvcTransport {
 public:
  explicit DeviceTransport(std::shared_ptr<brivo::testing::UvcDevice> d) : device(std::move(d)) {}
  bool controlRequest(uint8_t request, const UvcUnitAddress& unit, uint8_t selector, uint8_t* data,
                      uint16_t length) override {
    return device->Request(request, unit.id, selector, data, length) >= 0;
  }
  bool extensionRequest(uint8_t request, uint8_t unitId, uint8_t selector, uint8_t* data, uint16_t length) override {
    return device->Request(request, unitId, selector, data, length) >= 0;
  }
  std::shared_ptr<brivo::testing::UvcDevice> device;
};

// A capture without frames whose control requests go to a transport of the test's choice.
class ControlOnlyCapture : public UvcCapture {
 public:
  explicit ControlOnlyCapture(std::unique_ptr<UvcTransport> t, std::vector<UvcSize> s = {{1920, 1080}, {1280, 720}})
      : transport(std::move(t)), sizes(std::move(s)) {}
  void installCallBack(FrameCallback cb, void* c) override {
    callback = cb;
    ctx = c;
  }
  std::vector<UvcSize> getReso() const override { return sizes; }
  UvcSize getRes() const override { return sizes.empty() ? UvcSize{} : sizes[static_cast<size_t>(current)]; }
  void setPreviewRes(int i) override {
    if (i >= 0 && i < static_cast<int>(sizes.size())) current = i;
  }
  void startPreview() override { running = true; }
  void stopPreview() override { running = false; }
  void stopCamera() override { running = false; }
  bool isCameraRunning() const override { return running; }
  UvcTransport& cameraControl() override { return *transport; }

  std::unique_ptr<UvcTransport> transport;
  std::vector<UvcSize> sizes;
  int current = 0;
  bool running = false;
  FrameCallback callback = nullptr;
  void* ctx = nullptr;
};

#if __has_include("v4l2_device.h")
// The emulated camera's V4L2 node as an open file of this process (memory mapping included).
class NodeDevice : public V4l2Device {
 public:
  explicit NodeDevice(std::shared_ptr<brivo::testing::UvcV4l2Node> n) : node(std::move(n)), file(node->Open()) {}
  ~NodeDevice() override { node->Close(file); }
  int ioctl(unsigned long request, void* arg) override { return node->Ioctl(file, request, arg); }
  void* map(size_t length, off_t offset) override { return node->Map(static_cast<size_t>(offset), length); }
  void unmap(void*, size_t) override {}
  long read(void* buffer, size_t length) override {
    return node->Read(file, static_cast<uint8_t*>(buffer), length);
  }
  std::shared_ptr<brivo::testing::UvcV4l2Node> node;
  int file;
};

inline V4l2Opener nodeOpener(std::shared_ptr<brivo::testing::UvcV4l2Node> node) {
  return [node](const std::string&) -> std::unique_ptr<V4l2Device> {
    if (node->Unplugged()) return nullptr;
    return std::make_unique<NodeDevice>(node);
  };
}
#endif
