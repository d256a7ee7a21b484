/*
 * Turns calibration entries into scales and converts the whole table to and from fixed-size byte
 * records. An entry with an empty name counts as unused, and both the current-entry lookup and the
 * search for a free slot rest on that rule. The records carry the entries only; the current index
 * is neither written nor changed here.
 */
#include "shell/calibration.h"

#include <cmath>
#include <cstring>

const CalibrationEntry* CalibrationTable::Current() const {
  if (current < 0 || current >= kEntries) return nullptr;
  const CalibrationEntry& e = entries[static_cast<size_t>(current)];
  return e.name.empty() ? nullptr : &e;
}

double CalibrationTable::Scale(int numerator, int denominator) const {
  const CalibrationEntry* e = Current();
  if (!e) return 0;
  if (numerator <= 0 || denominator <= 0) return e->value;
  // Multiplying first keeps this in floating point: a value of 1000 at ratio 1/2 gives 500, where
  // numerator / denominator alone would be 0.
  return e->value * numerator / denominator;
}

int CalibrationTable::FirstFree() const {
  for (int i = 0; i < kEntries; ++i)
    if (entries[static_cast<size_t>(i)].name.empty()) return i;
  return -1;
}

std::vector<uint8_t> CalibrationTable::ToRecords() const {
  std::vector<uint8_t> out(kEntries * kRecordSize, 0);
  for (size_t i = 0; i < static_cast<size_t>(kEntries); ++i) {
    uint8_t* r = out.data() + i * kRecordSize;
    const WString& n = entries[i].name;
    // The zero-filled buffer supplies the terminator, so at most 31 of the 32 units are written.
    const size_t len = std::min(n.size(), kMaxNameLength);
    for (size_t k = 0; k < len; ++k) {
      r[2 * k] = static_cast<uint8_t>(n[k] & 0xFF);
      r[2 * k + 1] = static_cast<uint8_t>(n[k] >> 8);
    }
    const double v = entries[i].value;
    std::memcpy(r + kNameBytes, &v, sizeof v);
  }
  return out;
}

bool CalibrationTable::FromRecords(const uint8_t* bytes, size_t size) {
  if (!bytes || size != kEntries * kRecordSize) return false;
  // Reading into a separate array lets a bad record midway return without touching entries.
  std::array<CalibrationEntry, kEntries> read;
  for (size_t i = 0; i < static_cast<size_t>(kEntries); ++i) {
    const uint8_t* r = bytes + i * kRecordSize;
    WString n;
    bool ended = false;
    for (size_t k = 0; k < kNameBytes / 2; ++k) {
      const char16_t c = static_cast<char16_t>(r[2 * k] | (r[2 * k + 1] << 8));
      if (!c) {
        ended = true;
        break;
      }
      n += c;
    }
    if (!ended) return false;
    double v = 0;
    std::memcpy(&v, r + kNameBytes, sizeof v);
    if (!std::isfinite(v)) v = 0;
    read[i] = {n, v};
  }
  entries = std::move(read);
  return true;
}
