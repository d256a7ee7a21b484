// The CCD family: a CCD behind the camera's FPGA. Control registers go by
// request 13 with a status byte, timing registers by the masked request 8 in
// one of two layouts (8-bit register with a 24-bit value in the setup words,
// or a 12-bit register with a 28-bit value in five data bytes). Timing tables
// are (register, value) steps with pauses and a few run-time markers. The
// field-interlaced CCDs send each field as its own run of bulk blocks; the
// block handlers put the rows of every field back in image order.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "usb/cusb.h"

namespace brivo {

struct TimingEntry {
  uint32_t reg;
  uint32_t value;
};

namespace timing {
inline constexpr uint32_t kPause = 0xFFFF;
inline constexpr uint32_t kSpeed48 = 0xFF30;  // register 48: 1 unless at speed 1 (first-form Jv38/39/40 tables)
inline constexpr uint32_t kGain1 = 0xFF01;    // register 1: table value or the gain code
inline constexpr uint32_t kShutter98 = 0xFF62;
inline constexpr uint32_t kGain5 = 0xFF05;
inline constexpr uint32_t kShutter99 = 0xFF63;
}  // namespace timing

// How a loader treats the registers a table computes at run time.
struct TimingRun {
  uint8_t speed = 1;
  bool plain48IsSpeed = false;  // a plain register 48 entry is the speed marker (second-form tables, Jv41/Jv15)
  bool plain55IsSpeed = false;  // a plain register 55 entry is the speed marker
  uint32_t value55Fast = 36;    // register 55 at speed 1 (40 in the Jv40 full table, 42 in built-in tables)
  uint32_t value55Slow = 32;    // register 55 at another speed (34 in built-in tables)
  bool plain54IsSpeed = false;  // a plain register 54 entry is the speed marker: 40 at speed 1, else 32
  bool useTableValues = true;   // the Jv41/Jv15 full loader: table values, or the three below
  uint16_t gainCode = 0;
  uint32_t wholeFrames = 0;
  uint32_t shutterLine = 0;
};

// Field descriptors of one frame read (the read hook fills them per frame).
struct InterlaceGeometry {
  uint32_t row, column, skip, skipped, rows, progressive, blocksPerField, rowBytes, rowsSent;
};
struct InterlaceGeometryV2 {
  uint8_t progressive;
  uint32_t field, rowCount, rowBytes, rows;
};

// How a model's blocks make up its frame.
enum class FieldLayout : uint8_t {
  kPlain,        // the plain block copy of the frame reader
  kTwoFields,    // InterlaceGeometry, two fields, even rows first
  kThreeFields,  // InterlaceGeometry, three fields from row 1
  kTwoFieldsV2,  // InterlaceGeometryV2, odd rows first
  kThreeFieldsV2,
};

// One block of a field-interlaced frame: n blocks completed before it, received
// bytes at src. True when taken (the caller counts it); false resets the
// descriptor to the frame's start. dst holds rows x rowBytes bytes.
bool TakeFieldBlock(InterlaceGeometry& g, uint32_t fields, uint32_t n, uint32_t blockLength, uint32_t blockCount,
                    const uint8_t* src, uint32_t received, uint8_t* dst);
bool TakeFieldBlockV2(InterlaceGeometryV2& g, uint32_t fields, uint32_t n, uint32_t blockLength, uint32_t blockCount,
                      const uint8_t* src, uint32_t received, uint8_t* dst);

// (whole lines, remaining pixel clocks) of an exposure time, per method.
struct ExpoLines {
  uint16_t lines;
  uint16_t clocks;
  bool operator==(const ExpoLines&) const = default;
};
enum class ExpoSplit : uint8_t { kJv10, kJv12, kJv37, kJv38, kJv39 };
inline constexpr double kFastClockMHz = 28.6364, kSlowClockMHz = 14.3182;
ExpoLines CalcExpoLines(ExpoSplit method, uint32_t timeUs, uint8_t speed, bool fpgaV2, uint8_t resolutionIndex);

class CCcd : public CUsb {
 public:
  using CUsb::CUsb;

  // Request 13, one status byte back: 0 on 8, 0x80004005 on another byte, a transfer failure unchanged.
  HRESULT bWriteFPGA(uint16_t reg, uint16_t value);
  // Request 8, masked, no status byte; the second form when fpgaV2 is set.
  int32_t WriteFpgaMasked(uint32_t reg, uint32_t value);
  int32_t WriteFpgaMaskedV2(uint32_t reg, uint32_t value);
  // Runs a table; the first failing write ends it with its code. secondForm
  // selects the write layout; a first-form table sends the register's low 8 bits.
  HRESULT LoadTimingTable(const TimingEntry* table, size_t count, bool secondForm, const TimingRun& run);
  template <size_t N>
  HRESULT LoadTimingTable(const TimingEntry (&t)[N], bool secondForm, const TimingRun& run) {
    return LoadTimingTable(t, N, secondForm, run);
  }
  // The second revisions' loader: stop (8 = 0), the table, registers 0..7, the
  // 9 = 1/0 strobe and the mode (8 = fields); the first of those writes that
  // failed, else the mode write's result.
  HRESULT LoadModeTable(const TimingEntry* table, size_t count, const TimingRun& run, uint16_t fields,
                        const uint16_t control[8]);

  bool OnGrabPacket(GrabContext* ctx, uint32_t slot, void* extra) override;

  // Frames the field handlers refused a block of (dropped, never assembled from older rows).
  uint32_t RefusedBlocks() const { return refused_.load(); }

  bool fpgaV2 = false;
  FieldLayout layout = FieldLayout::kPlain;

 private:
  std::atomic<uint32_t> refused_{0};
};

}  // namespace brivo
