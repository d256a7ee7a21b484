// What a UVC camera's user needs of a platform: the camera's control requests (UvcTransport) and its video
// capture (UvcCapture). The Linux layer (linux/) serves them over V4L2; another platform's layer takes its
// place behind the same two interfaces. BrivoLite's UVC driver and the capture library both drive cameras
// through them.
#pragma once

#include <cstdint>
#include <vector>

struct UvcSize {
  int width = 0, height = 0;
  bool operator==(const UvcSize&) const = default;
};

// USB Video Class request codes.
enum UvcRequestCode : uint8_t {
  kUvcSetCur = 0x01,
  kUvcGetCur = 0x81,
  kUvcGetMin = 0x82,
  kUvcGetMax = 0x83,
  kUvcGetRes = 0x84,
  kUvcGetDef = 0x87,
};

// Unit kinds of the video-control interface.
enum UvcUnitKind : int { kUvcCameraTerminal = 1, kUvcProcessingUnit = 2 };

// A standard unit as a request addresses it: its kind, its id (wIndex high byte) and the interface number
// (wIndex low byte).
struct UvcUnitAddress {
  int kind = 0;
  uint8_t id = 0;
  uint8_t interfaceNumber = 0;
  uint16_t wIndex() const { return static_cast<uint16_t>(id << 8 | interfaceNumber); }
};

class UvcTransport {
 public:
  virtual ~UvcTransport() = default;
  // One request to a standard control (little-endian data of length bytes); false when it failed or the
  // platform cannot reach that control.
  virtual bool controlRequest(uint8_t request, const UvcUnitAddress& unit, uint8_t selector, uint8_t* data,
                              uint16_t length) = 0;
  // One request to a control of an extension unit, addressed by the unit's id.
  virtual bool extensionRequest(uint8_t request, uint8_t unitId, uint8_t selector, uint8_t* data,
                                uint16_t length) = 0;
  // The video-control interface's descriptors (the configuration descriptor, or what the platform has of
  // it), from which the unit ids are learnt; empty when the platform has none.
  virtual std::vector<uint8_t> controlDescriptors() { return {}; }
};

// The platform's video capture of one camera. Frames go to the installed callback on the capture's own
// serial thread, 32 bits a pixel (blue, green, red, alpha), rows of exactly 4 x width bytes; a frame stays
// valid until the callback returns.
class UvcCapture {
 public:
  using FrameCallback = void (*)(void* ctx, int width, int height, void* data);
  virtual ~UvcCapture() = default;
  // Replaces the frame callback (null: none). Returns only once a call of the old one in flight has returned;
  // a callback must not install another.
  virtual void installCallBack(FrameCallback callback, void* ctx) = 0;
  // The distinct frame sizes the camera offers, in order of first appearance; the size in force.
  virtual std::vector<UvcSize> getReso() const = 0;
  virtual UvcSize getRes() const = 0;
  // Chooses size i of getReso (used while stopped).
  virtual void setPreviewRes(int index) = 0;
  virtual void startPreview() = 0;
  virtual void stopPreview() = 0;
  // Ends the capture for good: the stream stops and the device is let go.
  virtual void stopCamera() = 0;
  virtual bool isCameraRunning() const = 0;
  // The camera's control requests.
  virtual UvcTransport& cameraControl() = 0;
  virtual uint64_t droppedFrames() const { return 0; }
};
