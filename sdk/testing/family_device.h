// The device side of one camera family on the emulator, and the emulated
// products: every product id of the catalogue with its USB identity. A family
// implements FamilyDevice in its own file (the CMOS family in cmos_device.cpp)
// and adds its maker to MakeFamilyDevice; the shared SceneSensor turns what
// its registers programmed into frames of a scene.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/scene_sensor.h"

namespace brivo::testing {

struct EmulatedProduct {
  uint16_t productId;
  const char* model;      // the name the camera enumerates with
  const char* modelCode;  // the model it is ("Jv29")
  const char* family;     // "cmos", "2630", "sony" or "ccd"
  bool usb3;              // a USB 3.0 link (SuperSpeed); else USB 2.0
};

// Every product id of the catalogue, in catalogue order.
const std::vector<EmulatedProduct>& EmulatedProducts();
const EmulatedProduct* FindEmulatedProduct(uint16_t productId);
// The identity a camera of that product shows on the bus.
UsbIdentity IdentityOf(const EmulatedProduct& p);
// The sensor route its firmware offers on the shared request codes.
SensorFamily SensorRouteOf(const EmulatedProduct& p);
// Bytes per second the product's link carries (about 40 MB/s on USB 2.0, 400 MB/s on USB 3.0).
double LinkBytesPerSecond(const EmulatedProduct& p);

class FamilyDevice : public SensorObserver, public std::enable_shared_from_this<FamilyDevice> {
 public:
  explicit FamilyDevice(const EmulatedProduct& product) : product_(product) {}

  const EmulatedProduct& Product() const { return product_; }
  // Puts the device side on the emulator: request codes, scripted answers,
  // itself as the observer of the sensor writes and source of the frames.
  virtual void Attach(CameraEmulator& cam);
  // What the registers have programmed for the next frame.
  virtual SensorReadout Readout() const = 0;

  // Frames of the scene (the default) or the emulator's test pattern.
  void SetSceneFrames(bool on) { sceneFrames_ = on; }
  bool SceneFrames() const { return sceneFrames_; }
  SceneSensor& Sensor() { return sensor_; }
  // A sensor that reads out on its own clock instead of waiting for the host
  // to ask: a host that asks late gets the frame the sensor finished, and
  // frames finished while the host had not asked for one are lost. For a
  // paced emulator; off by default.
  void SetFreeRunning(bool on);
  uint32_t LostFrames() const { return lost_.load(); }

  const std::vector<uint8_t>* FrameContent(uint32_t frame) override;
  double FrameMicros() override;

 protected:
  // The time the emulator is to give the next frame of that readout time:
  // the whole of it, or what the free-running sensor still needs.
  double PaceFrame(double readoutMicros);
  // The stream stopped: the sensor starts its clock again with the next frame.
  void RestartPace();

 private:
  EmulatedProduct product_;
  SceneSensor sensor_;
  bool sceneFrames_ = true;
  std::vector<uint8_t> frame_;  // the bytes of the frame being sent
  double frameMicros_ = 0;
  std::mutex paceLock_;  // guards the free-running state
  bool freeRunning_ = false;
  int64_t sensorDoneUs_ = 0;  // when the sensor finishes the frame the host gets next (0: not running)
  std::atomic<uint32_t> lost_{0};
};

// The device side of the product's family; none when its family's device
// side is not built yet (the camera then shows only its identity).
std::shared_ptr<FamilyDevice> MakeFamilyDevice(const EmulatedProduct& p);
// A camera of the product: its identity and request routes, with its
// family's device side attached where one is built (also in *device, when asked).
std::shared_ptr<CameraEmulator> MakeEmulatedCamera(const EmulatedProduct& p,
                                                   std::shared_ptr<FamilyDevice>* device = nullptr);
// One maker per family; each answers none for products that are not its own.
std::shared_ptr<FamilyDevice> MakeCmosFamilyDevice(const EmulatedProduct& p);
std::shared_ptr<FamilyDevice> MakeSonyFamilyDevice(const EmulatedProduct& p);
std::shared_ptr<FamilyDevice> MakeCcdFamilyDevice(const EmulatedProduct& p);

}  // namespace brivo::testing
