#include "formats/fpga_image.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

namespace {

constexpr uint32_t Word(char a, char b, char c, char d) {
  return static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8) | (static_cast<uint8_t>(c) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Image fields.
constexpr uint32_t kTableOffsetAt = 24;
constexpr uint32_t kLengthAt = 25;
constexpr uint32_t kDeviceIdAt = 37;
constexpr uint32_t kDeviceMaskAt = 41;
constexpr uint32_t kComponentsAt = 53;     // unsigned 16-bit
constexpr uint32_t kDataCountAt = 55;      // unsigned 16-bit
constexpr uint32_t kComponentBackAt = 57;  // unsigned 16-bit
constexpr uint32_t kEntrySize = 9;
constexpr uint8_t kCountBlock = 5;  // 22-bit record counts per component
constexpr uint8_t kKeyBlockA = 6;
constexpr uint8_t kKeyBlockB = 7;
constexpr uint8_t kDataBlock = 8;
constexpr uint8_t kBackBlock = 9;

// Instructions.
constexpr uint8_t kIdCode = 0x0F;
constexpr uint8_t kIsc = 0xB8;
constexpr uint8_t kDeviceData = 0xF2;
constexpr uint8_t kKeyLow = 0xEB;
constexpr uint8_t kKeyHigh = 0xEC;
constexpr uint8_t kKeyCheckA = 0xA8;
constexpr uint8_t kKeyCheckB = 0xAA;
constexpr uint8_t kEnable = 0x0B;
constexpr uint8_t kMode = 0xAE;
constexpr uint8_t kRecord = 0xEE;
constexpr uint8_t kRecordStatus = 0xD8;
constexpr uint8_t kCheck = 0xBC;
constexpr uint8_t kLeave = 0x0C;
constexpr uint8_t kRelease = 0x23;

// One call's bridge state: the failure state and the returned data.
class Jtag {
 public:
  explicit Jtag(JtagPort& port) : port_(port) {}

  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }
  const uint8_t* Returned() const { return returned_; }

  // JtagState then JtagShift. Sent whatever the failure state.
  bool Instruction(uint8_t code, const uint8_t* data = nullptr, uint32_t bits = 0) {
    if (!State(1)) return false;
    uint8_t buf[17] = {code};
    const uint32_t n = (bits + 8) / 8;
    if (n > 1 && data != nullptr) std::memcpy(buf + 1, data, n - 1);
    if (port_.WriteProgData(buf, static_cast<uint16_t>(n)) < 0) return Failure("shift", code);
    return true;
  }
  // An instruction with read-back: JtagState(3) and JtagRead after the shift.
  bool Read(uint8_t code, const uint8_t* data, uint32_t bits, uint32_t readBits) {
    if (!Instruction(code, data, bits) || !State(3)) return false;
    uint8_t buf[17] = {};
    const uint32_t n = (readBits + 8) / 8;
    const int got = port_.ReadProgData(buf, static_cast<uint16_t>(n));
    if (got != static_cast<int>(n)) return Failure("read", code);
    std::memset(returned_, 0, sizeof(returned_));
    std::memcpy(returned_, buf + 1, std::min<uint32_t>(n - 1, 16));
    return true;
  }

 private:
  bool State(uint16_t state) {
    uint8_t answer = 0xFF;
    const HRESULT hr = port_.ProgState(state, &answer);
    if (hr < 0 || answer == 0x99 || (answer & 0x0C) != 0) return Failure("state", answer);
    return true;
  }
  bool Failure(const char* what, unsigned value) {
    BRIVO_ERROR("%s: jtag %s failed (0x%02x)", "ProgramFpga", what, value);
    failed_ = true;
    return false;
  }

  JtagPort& port_;
  bool failed_ = false;
  uint8_t returned_[16] = {};
};

class Programmer {
 public:
  Programmer(Jtag& jtag, const FpgaImage& image, PylvexProgressCallback callback, void* ctx)
      : jtag_(jtag), image_(image), callback_(callback), ctx_(ctx) {}

  bool entered() const { return entered_; }

  bool Enter() {
    static const uint8_t zeros[16] = {};
    if (!jtag_.Instruction(kIsc) || !jtag_.Read(kDeviceData, zeros, 128, 128)) return false;
    std::memcpy(deviceData_, jtag_.Returned(), 16);
    if ((deviceData_[7] & 0x02) && image_.BlockOffset(kKeyBlockA) && !Key(kKeyBlockA, kKeyCheckA)) return false;
    if ((deviceData_[7] & 0x04) && image_.BlockOffset(kKeyBlockB) && !Key(kKeyBlockB, kKeyCheckB)) return false;
    entered_ = true;
    const uint8_t enable[4] = {1, 0, 0, 0x29};
    if (!jtag_.Read(kEnable, enable, 32, 32)) return false;
    if (jtag_.Returned()[0] & 1) return Fail();
    return true;
  }

  bool Mode(uint8_t value) { return jtag_.Instruction(kMode, &value, 8); }

  // Components first..last of a data block; records follow each other in it.
  bool Pass(uint8_t block, int64_t first, int64_t last) {
    if (first < 1) return Fail();
    uint64_t record = 0;
    for (int64_t c = first; c <= last; ++c) {
      const uint64_t bit = static_cast<uint64_t>(c - 1) * 22;
      const auto field = image_.Value(kCountBlock, bit, static_cast<uint32_t>((bit % 8 + 22 + 7) / 8));
      if (!field) return Fail();
      const uint32_t count = (*field >> (bit % 8)) & 0x3FFFFF;
      int last_percent = 0;
      for (uint32_t r = 0; r < count; ++r, ++record) {
        const uint8_t* data = image_.At(block, record * 128, 16);
        if (data == nullptr) return Fail();
        if (!jtag_.Instruction(kRecord, data, 128)) {
          jtag_.Read(kRecordStatus, nullptr, 0, 64);
          return false;
        }
        const int percent = static_cast<int>((uint64_t{r} + 1) * 99 / count);
        if (percent != last_percent) {
          last_percent = percent;
          if (callback_ != nullptr) callback_(percent, ctx_);
        }
      }
    }
    return true;
  }

  bool CheckDevice() {
    static const uint8_t zeros[16] = {};
    if (!jtag_.Read(kDeviceData, zeros, 128, 128)) return false;
    std::memcpy(deviceData_, jtag_.Returned(), 16);
    if (deviceData_[1] & 0x04) return Fail();
    const uint8_t one[2] = {1, 0};
    if (!jtag_.Read(kCheck, one, 16, 16)) return false;
    if (jtag_.Returned()[1] == 64) return Fail();
    return true;
  }

  std::optional<uint32_t> U16(uint32_t at) const { return image_.Value(0, uint64_t{at} * 8, 2); }

 private:
  bool Fail() {
    jtag_.Fail();
    return false;
  }
  bool Key(uint8_t block, uint8_t check) {
    const uint8_t* low = image_.At(block, 0, 16);
    const uint8_t* high = image_.At(block, 128, 16);
    if (low == nullptr || high == nullptr) return Fail();
    if (!jtag_.Instruction(kKeyLow, low, 128) || !jtag_.Instruction(kKeyHigh, high, 128) ||
        !jtag_.Read(check, nullptr, 0, 8))
      return false;
    if ((jtag_.Returned()[0] & 3) != 1) return Fail();
    return true;
  }

  Jtag& jtag_;
  const FpgaImage& image_;
  PylvexProgressCallback callback_;
  void* ctx_;
  bool entered_ = false;
  uint8_t deviceData_[16] = {};
};

bool RunAction(Programmer& p, int action) {
  switch (action) {
    case 3: {
      const auto comps = p.U16(kComponentsAt), back = p.U16(kComponentBackAt);
      if (!comps || !back) return false;
      return p.Enter() && p.Mode(1) && p.Pass(kBackBlock, int64_t{*comps} - *back + 1, *comps);
    }
    case 4:
    case 5:
    case 6: {
      const auto count = p.U16(kDataCountAt);
      if (!count) return false;
      const uint8_t mode = action == 4 ? 1 : action == 5 ? 2 : 0;
      return p.Enter() && p.Mode(mode) && p.Pass(kDataBlock, 1, *count);
    }
    case 7:
      return p.Enter() && p.CheckDevice();
    default:
      return false;  // 1 and 2 only check
  }
}

}  // namespace

uint16_t FpgaCrc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

bool FpgaSignatureKnown(uint32_t s) {
  return s == Word('A', 'c', 't', 'e') || s == Word('D', 'e', 's', 'i') || s == Word('R', 'T', 'G', '4') ||
         (s & ~0x100u) == (Word('G', '4', 'M', '-') & ~0x100u);
}

FpgaImage::FpgaImage(std::span<const uint8_t> bytes) : bytes_(bytes) {
  if (bytes.size() < kLengthAt + 4) return;
  uint32_t length;
  std::memcpy(&length, bytes.data() + kLengthAt, 4);
  // The length covers at least its own field and the CRC behind it.
  if (length >= kLengthAt + 4 + 2 && length <= bytes.size()) length_ = length;
}

std::optional<uint32_t> FpgaImage::BlockOffset(uint8_t id) const {
  if (id == 0) return 0;
  if (length_ == 0) return std::nullopt;
  const uint32_t d = bytes_[kTableOffsetAt];
  // The entry count sits just before the table, inside the image.
  if (d == 0 || d > length_) return std::nullopt;
  const uint32_t entries = bytes_[d - 1];
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t at = uint64_t{d} + uint64_t{i} * kEntrySize;
    if (at + kEntrySize > length_) return std::nullopt;
    if (bytes_[at] == id) {
      uint32_t offset;
      std::memcpy(&offset, bytes_.data() + at + 1, 4);
      return offset;
    }
  }
  return std::nullopt;
}

const uint8_t* FpgaImage::At(uint8_t block, uint64_t bitOffset, uint32_t n) const {
  if (length_ == 0) return nullptr;
  const auto base = BlockOffset(block);
  if (!base) return nullptr;
  const uint64_t at = uint64_t{*base} + bitOffset / 8;
  if (at > length_ || length_ - at < n) return nullptr;
  return bytes_.data() + at;
}

std::optional<uint32_t> FpgaImage::Value(uint8_t block, uint64_t bitOffset, uint32_t n) const {
  if (n == 0 || n > 4) return std::nullopt;
  const uint8_t* p = At(block, bitOffset, n);
  if (p == nullptr) return std::nullopt;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

HRESULT ProgramFpga(JtagPort& port, int action, std::span<const uint8_t> bytes, PylvexProgressCallback callback,
                    void* ctx) {
  HRESULT hr = port.SelectProgTarget(1);
  if (hr < 0) return hr;
  Jtag jtag(port);
  bool ok = jtag.Read(kIdCode, nullptr, 0, 32);
  uint32_t idcode = 0;
  std::memcpy(&idcode, jtag.Returned(), 4);
  if (ok && ((idcode & 0xFFF) != 0x1CF || (idcode & 0x0FFF0FFF) != 0x0F8101CF)) {
    BRIVO_ERROR("%s: idcode 0x%08x", "ProgramFpga", idcode);
    ok = false;
  }
  if (ok && (action < 1 || action > 7)) ok = false;
  if (ok) {
    // From the signature check on, every outcome leaves the bridge the same way.
    const FpgaImage image(bytes);
    uint32_t signature = 0;
    if (bytes.size() >= 4) std::memcpy(&signature, bytes.data(), 4);
    ok = bytes.size() >= 4 && FpgaSignatureKnown(signature);
    if (ok && !image.LengthValid()) ok = false;
    if (ok) {
      const auto all = image.Bytes();
      const uint16_t stored = static_cast<uint16_t>(all[all.size() - 2] | (all[all.size() - 1] << 8));
      ok = FpgaCrc16(all.first(all.size() - 2)) == stored;
      if (!ok) BRIVO_ERROR("%s: image crc mismatch", "ProgramFpga");
    }
    if (ok) {
      const auto id = image.Value(0, kDeviceIdAt * 8, 4), mask = image.Value(0, kDeviceMaskAt * 8, 4);
      ok = id && mask && (idcode & *mask) == (*id & *mask);
      if (!ok) BRIVO_ERROR("%s: device id does not fit idcode 0x%08x", "ProgramFpga", idcode);
    }
    Programmer programmer(jtag, image, callback, ctx);
    if (ok) ok = RunAction(programmer, action) && !jtag.failed();
    if (programmer.entered()) {
      jtag.Instruction(kLeave);
      SleepMs(10);
    }
    jtag.Instruction(kRelease);
    jtag.Instruction(kRelease);
  }
  port.SelectProgTarget(0);
  return ok ? S_OK : E_FAIL;
}

}  // namespace brivo
