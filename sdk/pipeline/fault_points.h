// Defective-pixel lists from the factory block in the camera's EEPROM: the
// decoder of the block (length word, bzip2 run-length lists, serial record),
// the table index of a resolution, and the per-frame-size preparation that the
// correction kernel relies on to stay inside the frame.
#pragma once

#include "kernels/fault_point.h"
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brivo {

inline constexpr uint32_t kFactoryBlockBufferSize = 0x20000;  // what the EEPROM read fills
inline constexpr uint32_t kMaxFaultPoints = 0x7FFF;           // per table
inline constexpr size_t kSerialRecordSize = 32;

// Table of a resolution: the resolution index itself, or on models with bin and
// skip modes (model flag 0x20) 0 for resolution 0, else 2r - 1 in bin mode and
// 2r in skip mode.
int FaultPointTableIndex(int resolution, bool binSkipModes, bool skipMode);

// The 32-byte serial record: two letters A-Z, a date and time (year 11..38),
// 17 upper-case hexadecimal digits, a NUL byte.
bool SerialRecordValid(std::span<const uint8_t> record);

// Applies the border rules for a frame of width x height in place: a point
// outside (or on the last column / row) moves to 0 and is not interpolated; a
// point within 2 pixels of an edge is not interpolated; the rest are.
void PrepareFaultPointList(std::span<FaultPoint> points, int32_t width, int32_t height);

enum class FactoryBlockStatus {
  kNotRead,     // nothing was read: try again at the next pipeline start
  kNoLists,     // a block without lists (short length word or another version)
  kOk,          // lists decoded
  kTooLarge,    // decompressed length beyond 16 times the block length
  kBzip2Error,  // decompression failed or gave another length
  kBadFormat,   // version, table count, point count or run sum wrong
  kNoMemory,
};

struct FactoryBlock {
  FactoryBlockStatus status = FactoryBlockStatus::kNotRead;
  bool serialValid = false;
  std::array<char, kSerialRecordSize> serial{};
  // One list per table, sorted by y and then x; empty unless status is kOk.
  std::vector<std::vector<FaultPoint>> tables;
};

// Decodes the bytes an EEPROM block read returned (block.size() is the block
// length). tableCount is the model's table count; the data must name the same.
FactoryBlock DecodeFactoryBlock(std::span<const uint8_t> block, int tableCount);

// The lists a pipeline helper keeps: decoded tables, and the active list the
// correction kernel reads. Preparation works on a copy for one frame size, so
// a table used at another size (a still, a region) is prepared again from its
// decoded points instead of keeping marks made for a larger frame.
class FaultPointLists {
 public:
  explicit FaultPointLists(int tableCount);

  // Decodes a block read; a read of 0 bytes changes nothing and leaves
  // BlockRead() false so the next pipeline start tries again.
  FactoryBlockStatus ReadBlock(std::span<const uint8_t> block);
  // Drops every list and the active list.
  void Clear();

  bool BlockRead() const { return blockRead_; }
  bool SerialValid() const { return serialValid_; }
  const std::array<char, kSerialRecordSize>& Serial() const { return serial_; }
  int TableCount() const { return tableCount_; }
  // Points of a table, or -1 when it holds no list (or the index is outside).
  int32_t Count(int table) const;

  // A prepared copy of a table for one frame size (the still path); empty when
  // the table holds no list.
  std::vector<FaultPoint> Prepared(int table, int32_t width, int32_t height) const;
  // Makes the table, prepared for the frame size, the active list.
  void Select(int table, int32_t width, int32_t height);
  // The list the correction kernel runs; valid until the next Select, Clear or ReadBlock.
  std::span<const FaultPoint> Active() const { return active_; }

 private:
  int tableCount_;
  bool blockRead_ = false;
  bool serialValid_ = false;
  std::array<char, kSerialRecordSize> serial_{};
  std::vector<std::vector<FaultPoint>> tables_;  // decoded points; empty vector of vectors when none
  std::vector<FaultPoint> active_;
  int activeTable_ = -1;
  int32_t activeWidth_ = 0;
  int32_t activeHeight_ = 0;
};

}  // namespace brivo
