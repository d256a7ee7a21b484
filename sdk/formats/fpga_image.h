// Programming an FPGA over the JTAG bridge of the camera's controller: checks
// that the attached FPGA (IDCODE) and the programming image (signature, CRC-16,
// device id) belong together, then sends the image's records with the bridge's
// instruction sequence. Every offset and count taken from the image is checked
// against the image's length before it is used.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "brivo/pylvex.h"

namespace brivo {

// The bridge's vendor requests, with programming target 1 selected.
class JtagPort {
 public:
  virtual ~JtagPort() = default;
  virtual HRESULT SelectProgTarget(uint8_t target) = 0;  // request 53
  // Request 52, device to host, wIndex = state, one answer byte.
  virtual HRESULT ProgState(uint16_t state, uint8_t* answer) = 0;
  // Request 49, host to device, wIndex 0: the instruction byte and its data.
  virtual HRESULT WriteProgData(const uint8_t* data, uint16_t length) = 0;
  // Request 50 with wIndex 1: status byte and returned data; bytes read, < 0 failed.
  virtual int ReadProgData(uint8_t* data, uint16_t length) = 0;
};

// CRC-16 with the reflected polynomial 0x8408, initial value 0, no final inversion.
uint16_t FpgaCrc16(std::span<const uint8_t> bytes);
// "Acte", "Desi", "RTG4" or "G4M-" (second byte also '5'), as a little-endian word.
bool FpgaSignatureKnown(uint32_t signature);

// Bounded reads of the programming image: the length word at 25 must lie within
// the bytes given, and every block and value within that length.
class FpgaImage {
 public:
  explicit FpgaImage(std::span<const uint8_t> bytes);
  bool LengthValid() const { return length_ != 0; }
  uint32_t Length() const { return length_; }
  std::span<const uint8_t> Bytes() const { return bytes_.first(length_); }
  // Offset of a block (block 0 is the image itself); nullopt when the table
  // does not list it or the table lies outside the image.
  std::optional<uint32_t> BlockOffset(uint8_t id) const;
  // n bytes of a block from a bit offset (whole bytes: bit / 8); nullptr when outside.
  const uint8_t* At(uint8_t block, uint64_t bitOffset, uint32_t n) const;
  // A value of up to 4 bytes, little-endian.
  std::optional<uint32_t> Value(uint8_t block, uint64_t bitOffset, uint32_t n) const;

 private:
  std::span<const uint8_t> bytes_;
  uint32_t length_ = 0;
};

// Runs action 1..7 (4: program; 1 and 2 only check and answer E_FAIL). Answers
// S_OK when the action ran without failure, the request's error when target 1
// cannot be selected, else E_FAIL; target 0 is selected again on every path.
// The callback (may be null) gets 1..99 per component as records go out.
HRESULT ProgramFpga(JtagPort& port, int action, std::span<const uint8_t> image, PylvexProgressCallback callback,
                    void* ctx);

}  // namespace brivo
