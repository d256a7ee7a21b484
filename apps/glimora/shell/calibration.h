// The magnification calibration table: 1024 entries, each a name and a value in pixels per metre, and the
// current index (-1 for none). On disk and in the profile an entry is a 104-byte record: the name as UTF-16
// at byte 0 (at most 31 characters and a NUL), the value as a double at byte 64, zeros after.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"

struct CalibrationEntry {
  WString name;  // empty: unused
  double value = 0;
};

class CalibrationTable {
 public:
  static constexpr int kEntries = 1024;
  static constexpr size_t kRecordSize = 104;
  static constexpr size_t kNameBytes = 64;
  static constexpr size_t kMaxNameLength = kNameBytes / 2 - 1;

  std::array<CalibrationEntry, kEntries> entries;
  int current = -1;

  // The current entry when it is in the table and named; null otherwise.
  const CalibrationEntry* Current() const;
  // The current value for an image of that resolution ratio (numerator ÷ denominator of the full sensor):
  // value × numerator ÷ denominator; 0 without a current calibration.
  double Scale(int numerator, int denominator) const;
  // The first unused entry, -1 when the table is full.
  int FirstFree() const;
  // A name that fits its record (entries are never cut).
  static bool NameFits(WStringView name) { return name.size() <= kMaxNameLength; }

  // The 1024 records; and the table read back from them (false when the bytes are not 1024 records or a
  // name has no terminator; the table is then unchanged).
  std::vector<uint8_t> ToRecords() const;
  bool FromRecords(const uint8_t* bytes, size_t size);
};
