#include "testing/jtag_target.h"

#include <algorithm>
#include <cstring>

namespace brivo::testing {

std::vector<uint8_t> JtagTarget::Instructions() const {
  std::vector<uint8_t> v;
  v.reserve(shifts.size());
  for (const Shift& s : shifts) v.push_back(s.instruction);
  return v;
}

int JtagTarget::Request(uint8_t request, bool in, uint16_t index, uint8_t* data, uint16_t length) {
  switch (request) {
    case 52:
      if (!in || length < 1) return kEmuStall;
      statePolls.push_back(index);
      data[0] = stateByte;
      return 1;
    case 49: {
      if (in || index != 0 || length < 1) return kEmuStall;
      Shift s{data[0], std::vector<uint8_t>(data + 1, data + length)};
      out_.clear();
      switch (s.instruction) {
        case 0x0F:
          for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(idcode >> (8 * i)));
          break;
        case 0xF2:
          out_.assign(deviceData.begin(), deviceData.end());
          break;
        case 0xA8:
        case 0xAA:
          out_.push_back(keyCheck);
          break;
        case 0x0B:
          out_ = {enableStatus, 0, 0, 0};
          break;
        case 0xD8:
          out_.assign(8, 0);
          break;
        case 0xBC:
          out_.assign(checkAnswer.begin(), checkAnswer.end());
          break;
        case 0xEE: {
          if (failRecord >= 0 && records.size() == static_cast<size_t>(failRecord)) {
            shifts.push_back(std::move(s));
            failRecord = -1;
            return kEmuStall;
          }
          std::array<uint8_t, 16> r{};
          std::memcpy(r.data(), s.data.data(), std::min<size_t>(s.data.size(), r.size()));
          records.push_back(r);
          break;
        }
        default:
          break;
      }
      shifts.push_back(std::move(s));
      return length;
    }
    case 50: {
      if (!in || index != 1 || length < 1) return kEmuStall;
      std::memset(data, 0, length);
      data[0] = 0;  // status
      std::memcpy(data + 1, out_.data(), std::min<size_t>(out_.size(), length - 1u));
      return length;
    }
    default:
      return kEmuStall;
  }
}

}  // namespace brivo::testing
