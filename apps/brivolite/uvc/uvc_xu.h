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
// The ranges every model shares, whatever the transport: the auto-exposure target (8) and the colour gains
// (18..20); other kinds are left as they are.
void xuSharedRange(unsigned kind, int64_t* min, int64_t* max, int64_t* def);

// What every model's object shares, whatever carries its requests: the kinds of the camera unit (unit 3) and
// the access to the register bridge (unit 4); the rest goes to the camera's sensor model. A platform gives the
// transport of one control and the encodings its layer fixes differently.
class XuCommon : public HVSCMOSXU, public XuRegisters {
 public:
  static constexpr int kCameraUnit = 3, kRegisterUnit = 4;
  explicit XuCommon(std::unique_ptr<WqModel> model);

  // The frame geometry and the default exposure region, given when the stream starts: the current size, the
  // largest size of the camera, the region's corners.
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

 protected:
  // One control of a unit: the platform's result, 0 when it went through; a read also gives the bytes that came.
  virtual int xuWrite(int unit, int control, int length, const void* data) = 0;
  virtual int xuRead(int unit, int control, int length, void* data, int* got) = 0;
  // What a register read answers when it failed or fewer bytes came than asked for.
  virtual int shortRead() const = 0;
  // The byte auto exposure (kind 7) sends.
  virtual uint8_t autoExposureByte(int64_t value) const = 0;
  // Kind 13 with 3: white balance once.
  virtual void onePushWhiteBalance() = 0;
  void sendGains(const uint8_t gains[6]);

 private:
  std::unique_ptr<WqModel> model;
  int frameWidth = 0, frameHeight = 0, largestWidth = 0, largestHeight = 0;
  int16_t corners[4] = {};  // x1, y1, x2, y2
};

// The models' shared part over UVC extension-unit requests (the control set's raw access).
class HVSCMOSXUUVC : public XuCommon {
 public:
  HVSCMOSXUUVC(std::unique_ptr<WqModel> model, UVCCameraControl* control);

  // 0 when the request succeeded, -1 otherwise.
  int set_ctrl(int control, int unit, int length, const void* data);
  int get_ctrl(int control, int unit, int length, void* data);

 protected:
  int xuWrite(int unit, int control, int length, const void* data) override;
  int xuRead(int unit, int control, int length, void* data, int* got) override;
  int shortRead() const override { return -1; }
  uint8_t autoExposureByte(int64_t value) const override { return static_cast<uint8_t>(value); }
  // The six-byte form of control 9.
  void onePushWhiteBalance() override;

 private:
  UVCCameraControl* control;  // not owned
};
