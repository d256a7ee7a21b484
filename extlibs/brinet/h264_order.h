// The order of an H.264 stream's pictures, by the frame numbers of their
// slice headers: a picture that does not follow the reference picture before
// it means pictures were lost or came out of order, and the decoder, which
// takes such a stream without complaint, would show pictures built on the
// wrong ones. Streams whose numbers may leave gaps, field pictures and
// units that cannot be read are taken as they come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brinet {

class H264Order {
 public:
  H264Order() { ppsSps_.fill(-1); }
  // The stream's parameter sets from its codec data (avcC, or units with
  // start codes); avcC also says that access units are length-prefixed.
  void SetCodecData(const uint8_t* data, size_t size);
  // False when the access unit's picture does not follow the one before.
  bool Follows(const uint8_t* au, size_t size);
  // After a seek: the next picture starts anew.
  void Restart() { havePrev_ = false; }

 private:
  struct Sps {
    bool known = false, usable = false;
    bool separatePlanes = false;
    int frameNumBits = 0;
  };
  void Unit(const uint8_t* nal, size_t size, bool* follows, bool* seenPicture);
  void ParseSps(const std::vector<uint8_t>& rbsp);
  void ParsePps(const std::vector<uint8_t>& rbsp);

  int lengthSize_ = 0;  // 0: start codes
  std::array<Sps, 32> sps_{};
  std::array<int, 256> ppsSps_{};  // the parameter set each picture parameter set names, -1: none
  bool havePrev_ = false;
  uint32_t prevRef_ = 0;
};

}  // namespace brinet
