// The user EEPROM of a camera over a fixed byte image, for the fuzz targets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/config_store.h"

namespace brivo {

// Owns a copy of the image, whose size neither reads nor writes change.
struct ImageEeprom : EepromPort {
  ImageEeprom(const uint8_t* data, size_t size) : bytes(data, data + size) {}
  explicit ImageEeprom(size_t size) : bytes(size, 0xFF) {}
  int ReadEeprom(uint32_t addr, uint8_t* buf, uint32_t len) override {
    // Answers 0 bytes past the end, and keeps the subtraction below from wrapping.
    if (addr >= bytes.size()) return 0;
    const size_t n = std::min<size_t>(len, bytes.size() - addr);
    std::memcpy(buf, bytes.data() + addr, n);
    return static_cast<int>(n);
  }
  int WriteEeprom(uint32_t addr, const uint8_t* buf, uint32_t len) override {
    if (addr >= bytes.size()) return 0;
    // A write across the end is cut short: 10 bytes at address 250 of a 256-byte image store 6 and
    // return 6.
    const size_t n = std::min<size_t>(len, bytes.size() - addr);
    std::memcpy(bytes.data() + addr, buf, n);
    return static_cast<int>(n);
  }
  std::vector<uint8_t> bytes;
};

inline ConfigStoreParams FuzzParams(char kind) {
  ConfigStoreParams p;
  p.kind = kind;
  // Only kind 'e' goes without a location; other kinds get a dummy one.
  p.location = kind == 'e' ? "" : "unused";
  p.modelName = "fuzz";
  return p;
}

}  // namespace brivo
