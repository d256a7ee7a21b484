// FPGA programming images: any bytes, programmed into an emulated FPGA that
// accepts every instruction.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "formats/fpga_image.h"

using namespace brivo;

namespace {

class NoSleep final : public Clock {
 public:
  uint64_t NowNs() override { return 0; }
  void SleepMs(int32_t) override {}
  void Yield() override {}
};

// Remembers just the first byte of the last write and picks the answer to the next read by it.
class Fpga final : public JtagPort {
 public:
  explicit Fpga(uint8_t answers) : answers_(answers) {}
  HRESULT SelectProgTarget(uint8_t) override { return S_OK; }
  HRESULT ProgState(uint16_t, uint8_t* answer) override {
    *answer = 0;
    return S_OK;
  }
  HRESULT WriteProgData(const uint8_t* data, uint16_t length) override {
    // Transfers are held to 1..17 bytes in both directions; the lower limit also makes reading
    // data[0] valid.
    if (length == 0 || length > 17) std::abort();
    last_ = data[0];
    return S_OK;
  }
  int ReadProgData(uint8_t* data, uint16_t length) override {
    if (length == 0 || length > 17) std::abort();
    std::memset(data, 0, length);
    if (last_ == 0x0F && length >= 5) {
      // The value starts at byte 1, and byte 0 stays zero. On a little-endian host bytes 1..4
      // become CF 11 81 1F.
      const uint32_t idcode = 0x1F8111CF;
      std::memcpy(data + 1, &idcode, 4);
    } else if (last_ == 0xF2 && length >= 9) {
      data[8] = answers_ & 0x06;  // ask for the key checks
    } else if ((last_ == 0xA8 || last_ == 0xAA) && length >= 2) {
      data[1] = 1;
    }
    return length;
  }

 private:
  uint8_t answers_;
  uint8_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static NoSleep clock;
  SetClock(&clock);
  // Gives 1..7: low bits 6 select action 7, while 7 wraps round to action 1, as 0 does.
  const int action = 1 + (data[0] & 7) % 7;
  std::vector<uint8_t> image(data + 1, data + size);
  // Bit 3: the length word and CRC are made right, so the block reads run.
  if ((data[0] & 8) && image.size() >= 45) {
    // At least 45 bytes are present, so the length word at 25..28 cannot overlap the CRC in the
    // last two.
    const auto length = static_cast<uint32_t>(image.size());
    std::memcpy(image.data() + 25, &length, 4);
    // Comes after the length is stored, because the CRC covers that word too; computed earlier, it
    // would no longer match.
    const uint16_t crc = FpgaCrc16(std::span(image).first(image.size() - 2));
    image[image.size() - 2] = static_cast<uint8_t>(crc);
    image[image.size() - 1] = static_cast<uint8_t>(crc >> 8);
  }
  Fpga fpga(data[0]);
  ProgramFpga(fpga, action, image, nullptr, nullptr);
  SetClock(nullptr);
  return 0;
}
