// An FPGA on the JTAG port behind the programming bridge (target 1), as the
// device sees it: request 52 with wIndex 1 (before a shift) or 3 (before a
// read-back) answers the port's state byte; request 49 with wIndex 0 carries
// the instruction byte and its data bits; request 50 with wIndex 1 answers a
// status byte and the bits the last instruction shifted out. The answers of
// the instructions are scripted: IDCODE (0x0F), device data (0xF2), the key
// checks (0xA8, 0xAA), the enable answer (0x0B), the record status (0xD8) and
// the check answer (0xBC).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "testing/flash_target.h"

namespace brivo::testing {

class JtagTarget final : public ProgTarget {
 public:
  struct Shift {
    uint8_t instruction;
    std::vector<uint8_t> data;
  };

  int Request(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length) override;

  // Answers.
  uint32_t idcode = 0x0F8101CF;
  std::array<uint8_t, 16> deviceData{};
  uint8_t keyCheck = 0x01;
  uint8_t enableStatus = 0x00;
  std::array<uint8_t, 2> checkAnswer{};
  uint8_t stateByte = 0x00;  // the state answer of every poll
  int failRecord = -1;       // the shift of this record (0-based) stalls

  // Observations: every shift in order, the 128-bit records, the state polls.
  std::vector<Shift> shifts;
  std::vector<std::array<uint8_t, 16>> records;
  std::vector<uint16_t> statePolls;

  std::vector<uint8_t> Instructions() const;

 private:
  std::vector<uint8_t> out_;  // what the next read-back returns after its status byte
};

}  // namespace brivo::testing
