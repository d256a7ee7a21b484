// UVC control requests on Linux. uvcvideo owns the camera's video-control interface, so raw class requests
// through usbfs are refused (EBUSY) and none are sent that way: standard controls go through the V4L2 ids
// uvcvideo maps them to, extension-unit controls through UVCIOC_CTRL_QUERY.
//
// What uvcvideo changes and how it is undone here: auto exposure is a menu (manual 1, auto 0, shutter
// priority 2, aperture priority 3) and is turned back into the UVC mode bits (1, 2, 4, 8); the white-balance
// component is two controls, blue (low 16 bits) and red (high 16 bits), joined again. Roll and the digital
// multiplier have no V4L2 control: requests to them fail. Values read back outside the range the control
// reports are clamped into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "uvc_platform.h"
#include "v4l2_device.h"

class UvcV4l2Transport : public UvcTransport {
 public:
  // The node to send the requests on (its own open file) and the camera's USB descriptors.
  UvcV4l2Transport(std::unique_ptr<V4l2Device> node, std::vector<uint8_t> descriptors);

  bool controlRequest(uint8_t request, const UvcUnitAddress& unit, uint8_t selector, uint8_t* data,
                      uint16_t length) override;
  bool extensionRequest(uint8_t request, uint8_t unitId, uint8_t selector, uint8_t* data, uint16_t length) override;
  std::vector<uint8_t> controlDescriptors() override { return descriptors; }

  // The V4L2 control a standard control travels as (the low half of a split one), 0 when it has none.
  static uint32_t v4l2ControlOf(int unitKind, uint8_t selector);

 private:
  struct Range {
    int32_t min = 0, max = 0, step = 1, def = 0;
  };
  bool query(uint32_t id, Range* r);
  bool read(uint32_t id, int32_t* value, bool clamp);
  bool write(const uint32_t* ids, const int32_t* values, int count);

  std::unique_ptr<V4l2Device> node;
  std::vector<uint8_t> descriptors;
};
