// Extension-unit camera models: cameras whose exposure, gain, region, white balance and flips go through two
// vendor extension units, a camera unit (unit 3) and a sensor-register bridge (unit 4). HVSCMOSXU is what
// the driver calls (range, put, get of a control kind); HVSCMOSXUUVC serves the kinds all models share over
// UVC extension-unit requests and hands the rest to the camera's sensor model (Wq01..Wq08), which programs
// the sensor through the register bridge.
//
// Control kinds: 5 gain (x 100), 6 exposure time (microseconds), 7 auto exposure, 8 auto-exposure target,
// 9..12 exposure region x1, y1, x2, y2 (image coordinates), 13 auto white balance (3: one push), 18..20 red,
// green and blue gains, 21 vertical flip, 22 horizontal flip.
#pragma once

#include <cstdint>
#include <memory>

class UVCCameraControl;

class HVSCMOSXU {
 public:
  virtual ~HVSCMOSXU() = default;
  virtual void range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void put(unsigned kind, int64_t value) = 0;
  virtual void get(unsigned kind, int64_t* value) = 0;
};

// The register access a sensor model programs through; 0 when the request succeeded.
class XuRegisters {
 public:
  virtual ~XuRegisters() = default;
  virtual int writeSensorReg(uint16_t reg, uint16_t value) = 0;
  virtual int readSensorReg(uint16_t reg, uint16_t* value) = 0;
  virtual int writeReg(uint32_t reg, uint32_t value) = 0;  // 8-bit camera registers
  virtual int readReg(uint32_t reg, uint32_t* value) = 0;
  // The exposure timing block of the camera unit.
  virtual int setTimingBlock(const uint8_t* data, int length) = 0;
  virtual int getTimingBlock(uint8_t* data, int length) = 0;
};

// One sensor model: gain (5), exposure time (6) and the flips (21, 22); other kinds do nothing. In _range
// each output is written only when its pointer is not null.
class WqModel {
 public:
  virtual ~WqModel() = default;
  virtual void _range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) = 0;
  virtual void _put(XuRegisters& regs, unsigned kind, int64_t value) = 0;
  virtual void _get(XuRegisters& regs, unsigned kind, int64_t* value) = 0;
};
// Model n (1..8), null for another number.
std::unique_ptr<WqModel> makeWqModel(int n);

// The models' shared part over UVC extension-unit requests (the control set's raw access).
class HVSCMOSXUUVC : public HVSCMOSXU, public XuRegisters {
 public:
  static constexpr int kCameraUnit = 3, kRegisterUnit = 4;
  HVSCMOSXUUVC(std::unique_ptr<WqModel> model, UVCCameraControl* control);

  // The frame geometry and the default exposure region, given when the stream starts.
  void setGeometry(int width, int height, int largestWidth, int largestHeight, int16_t x1, int16_t y1, int16_t x2,
                   int16_t y2);

  void range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) override;
  void put(unsigned kind, int64_t value) override;
  void get(unsigned kind, int64_t* value) override;

  int writeSensorReg(uint16_t reg, uint16_t value) override;
  int readSensorReg(uint16_t reg, uint16_t* value) override;
  int writeReg(uint32_t reg, uint32_t value) override;
  int readReg(uint32_t reg, uint32_t* value) override;
  int setTimingBlock(const uint8_t* data, int length) override;
  int getTimingBlock(uint8_t* data, int length) override;

  // 0 when the request succeeded, -1 otherwise.
  int set_ctrl(int control, int unit, int length, const void* data);
  int get_ctrl(int control, int unit, int length, void* data);

 private:
  std::unique_ptr<WqModel> model;
  UVCCameraControl* control;  // not owned
  int frameWidth = 0, frameHeight = 0, largestWidth = 0, largestHeight = 0;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
