// The CCD cameras as the device side sees them: control registers written by
// request 13 (answered with a status byte), timing registers by the masked
// request 8 in its two layouts (register and value in the setup words, or a
// 40-bit word in five data bytes), both recorded write by write; the readout
// of the scene as the camera's CCD sends it: progressive, or as two or three
// interlaced fields. The first CCD revisions lead each field with dummy rows
// and let a field's last block run one or two bytes long; the second
// revisions send whole rows of each field in turn, the frame's last block
// possibly empty (a zero-length packet). Cooled cameras answer request 40
// with a temperature that moves toward the cooler's target. The models with a
// software trigger count frames in a control register: a count sends that
// many, 0 holds the readout, 0xFFFF runs freely (as before the first write).
// The four-speed cameras send 12-bit samples while control register 12 is 1.
//
// The timing writes arrive scrambled with the host's session key. A five-byte
// write carries wValue 0, so its wValue is the key itself; a camera that sees
// the one-word form first learns it from the first write, the bank select
// (127, 0) that opens every first-form table.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "testing/family_device.h"

namespace brivo::testing {

// How one readout mode's frame goes over the bulk endpoint.
struct CcdFieldPlan {
  uint32_t rowBytes = 0;
  uint32_t rows = 0;           // image rows
  uint32_t blockBytes = 0;     // the firmware's block length
  uint8_t fields = 1;          // 1 progressive, 2 or 3 interlaced
  uint8_t firstField = 0;      // the field sent first (rows firstField, firstField + fields, ...)
  bool fieldBlocks = false;    // each field is cut into blocks on its own (first revisions)
  uint32_t leadBytes = 0;      // dummy bytes before each field (first revisions)
  uint8_t extraBytes[3] = {};  // bytes after the last block of each field sent (first revisions)
};

// The blocks of one frame: their lengths and their bytes, end to end.
struct CcdBlocks {
  std::vector<uint32_t> lengths;
  std::vector<uint8_t> bytes;
};
inline constexpr uint8_t kCcdDummyByte = 0x5A, kCcdExtraByte = 0xEE;
// image: rows x rowBytes in image order; none gives the lengths only.
CcdBlocks MakeCcdBlocks(const CcdFieldPlan& plan, const uint8_t* image);

// The part of the CCD a reduced mode reads: its first column and row and the
// CCD pixels per sample (none: the whole CCD, steps from the sizes).
struct CcdWindow {
  uint32_t left = 0, top = 0, stepX = 0, stepY = 0;
};

struct CcdMode {
  uint32_t width = 0, height = 0;
  CcdFieldPlan plan;  // rowBytes and rows follow the frame's size
  // A binned image inside a larger frame the camera sends (0: the image is the frame).
  uint32_t frameWidth = 0, frameHeight = 0, left = 0, top = 0;
  CcdWindow window;
};

// What one camera's firmware and CCD answer.
struct CcdProfile {
  const char* code;
  CcdMode modes[2];
  uint8_t modeCount;
  Mosaic mosaic;
  bool cooled;
  uint8_t deviceStatus;    // request 16 (1: the second FPGA form)
  uint8_t binned144;       // timing register 144 in the binned mode: the firmware switches modes on it
  bool twelveBit = false;  // control register 12 = 1 sends 12-bit samples, two bytes each, little-endian
};
const CcdProfile* FindCcdProfile(const char* modelCode);

class CcdFamilyDevice final : public FamilyDevice {
 public:
  CcdFamilyDevice(const EmulatedProduct& product, const CcdProfile& profile);

  void Attach(CameraEmulator& cam) override;
  void OnSensorWrite(uint16_t, uint16_t) override {}
  FrameGeometry FrameStart(const FrameGeometry& current) override;
  std::vector<uint32_t> BlockPlan() override;
  const std::vector<uint8_t>* FrameContent(uint32_t frame) override;
  SensorReadout Readout() const override;

  // Requests 8 and 13 (and 40 on a cooled camera); false for another request.
  bool Handle(uint8_t request, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length, int* result);

  // Test hooks: the key the host masks with, the status bytes of the next control writes.
  void SetKey(uint16_t key);
  void ScriptStatus(std::vector<uint8_t> statuses);
  // The timing write after n more answers a stall (a firmware that drops off mid-table).
  void FailTimingWriteAfter(uint32_t n);
  // The readout mode frames are sent in (the library's resolution index).
  void SetMode(uint8_t mode);
  // The cooler: target in tenths of a degree; temperature follows at rateTenthsPerSecond.
  void SetCoolerTarget(int16_t tenths);
  void AdvanceCooler(double seconds);
  int16_t Temperature() const;
  // The image the last frame sent carried, rows in image order.
  std::vector<uint8_t> LastImage() const;

  // Writes as the device decoded them, in order.
  std::vector<std::pair<uint16_t, uint16_t>> ControlWrites() const;
  std::vector<std::pair<uint32_t, uint32_t>> TimingWrites() const;
  std::vector<uint8_t> TimingForms() const;  // 1 or 2 per timing write
  uint32_t TimingRegister(uint32_t reg) const;
  void ClearWrites();

 private:
  const CcdMode& ModeLocked() const;
  CcdFieldPlan PlanLocked() const;
  uint32_t SampleBytesLocked() const;
  void ExposeLocked(SensorReadout* r) const;

  mutable std::mutex lock_;  // guards everything below: requests come from the emulator, queries from tests
  CcdProfile profile_;
  uint8_t mode_ = 0;
  std::optional<uint16_t> key_;
  std::vector<uint8_t> statusScript_;
  int64_t failTimingIn_ = -1;
  std::vector<std::pair<uint16_t, uint16_t>> control_;
  std::map<uint16_t, uint16_t> controlValues_;
  uint16_t triggerReg_ = 0;
  std::optional<uint16_t> triggerCredits_;  // frames still owed in trigger mode; none while running freely
  std::vector<std::pair<uint32_t, uint32_t>> timing_;
  std::vector<uint8_t> forms_;
  std::map<uint32_t, uint32_t> timingValues_;
  double temperature_ = 250, target_ = 250;  // tenths
  std::vector<uint8_t> image_;
  std::vector<uint8_t> frameBytes_;
  CcdBlocks blocks_;
  std::vector<uint32_t> plan_;  // block lengths of the frame FrameStart announced
};

}  // namespace brivo::testing
