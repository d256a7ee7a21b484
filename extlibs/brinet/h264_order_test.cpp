// The order of H.264 pictures by their frame numbers, in both forms a
// stream carries them: start codes (RTSP) and length prefixes (files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h264_order.h"
#include "rtsp_peer.h"

namespace brinet {
namespace {

// The units of an access unit with start codes.
std::vector<std::vector<uint8_t>> Units(const std::vector<uint8_t>& au) {
  std::vector<std::vector<uint8_t>> out;
  size_t start = au.size();
  for (size_t i = 0; i + 2 < au.size(); ++i)
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      if (start < au.size()) out.emplace_back(au.begin() + static_cast<long>(start), au.begin() + static_cast<long>(i));
      start = i + 3;
    }
  if (start < au.size()) out.emplace_back(au.begin() + static_cast<long>(start), au.end());
  for (auto& u : out)
    while (!u.empty() && u.back() == 0) u.pop_back();  // the next start code's leading zero
  return out;
}

std::vector<uint8_t> LengthPrefixed(const std::vector<uint8_t>& au) {
  std::vector<uint8_t> out;
  for (const auto& u : Units(au)) {
    for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(u.size() >> (8 * b)));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// avcC of a key frame's parameter sets, with 4-byte lengths.
std::vector<uint8_t> AvcC(const std::vector<uint8_t>& key) {
  std::vector<uint8_t> sps, pps;
  for (const auto& u : Units(key)) {
    if ((u[0] & 31) == 7) sps = u;
    if ((u[0] & 31) == 8) pps = u;
  }
  std::vector<uint8_t> c = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, static_cast<uint8_t>(sps.size() >> 8),
                            static_cast<uint8_t>(sps.size())};
  c.insert(c.end(), sps.begin(), sps.end());
  c.insert(c.end(), {1, static_cast<uint8_t>(pps.size() >> 8), static_cast<uint8_t>(pps.size())});
  c.insert(c.end(), pps.begin(), pps.end());
  return c;
}

TEST(H264Order, APictureAfterALostOrSwappedOneDoesNotFollowAndAKeyFrameStartsAgain) {
  const auto& frames = test::PeerStream();
  ASSERT_GE(frames.size(), 60u) << "no libx264";
  ASSERT_TRUE(frames[0].key);
  for (const bool prefixed : {false, true}) {
    SCOPED_TRACE(prefixed ? "length prefixes" : "start codes");
    const auto au = [&](size_t n) { return prefixed ? LengthPrefixed(frames[n].au) : frames[n].au; };
    const auto follows = [&](H264Order& o, size_t n) {
      const auto a = au(n);
      return o.Follows(a.data(), a.size());
    };
    const auto made = [&] {
      H264Order o;
      if (prefixed) {
        const auto c = AvcC(frames[0].au);
        o.SetCodecData(c.data(), c.size());
      }
      return o;
    };
    H264Order inOrder = made();
    for (size_t n = 0; n < 60; ++n) EXPECT_TRUE(follows(inOrder, n)) << n;
    // Frame 5 lost; frames 7 and 6 swapped.
    H264Order lost = made();
    for (size_t n : {0, 1, 2, 3, 4}) EXPECT_TRUE(follows(lost, n));
    EXPECT_FALSE(follows(lost, 6));
    EXPECT_TRUE(follows(lost, 7));
    EXPECT_FALSE(follows(lost, 9));
    EXPECT_FALSE(follows(lost, 8));
    // The next key frame and those after it follow again.
    for (size_t n = test::kGop; n < test::kGop + 5; ++n) EXPECT_TRUE(follows(lost, n)) << n;
  }
}

// Parameter sets whose counts a damaged stream makes as large as 32 bits hold: read without overflow, and no
// picture is ordered by them.
TEST(H264Order, DamagedParameterSetsWithHugeCountsAreReadSafely) {
  const auto unit = [](const std::string& bits) {  // a start code, the SPS header, the bits with emulation bytes
    std::vector<uint8_t> raw;
    for (size_t i = 0; i < bits.size(); i += 8) {
      const std::string byte = (bits.substr(i, 8) + "10000000").substr(0, 8);
      raw.push_back(static_cast<uint8_t>(std::stoi(byte, nullptr, 2)));
    }
    std::vector<uint8_t> au = {0, 0, 1, 0x67};
    int zeros = 0;
    for (const uint8_t b : raw) {
      if (zeros == 2 && b <= 3) {
        au.push_back(3);
        zeros = 0;
      }
      au.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return au;
  };
  const std::string ones30(30, '1'), zeros30(30, '0');
  const struct {
    const char* name;
    std::string bits;
  } cases[] = {
      // Baseline profile; the frame number's bit count minus 4 is 2^31 - 2.
      {"frame number bits", "01000010" + std::string(16, '1') + "1" + zeros30 + "1" + ones30 + "1"},
      // High profile with a scaling list whose first delta is 2^31 - 1.
      {"scaling list delta", "01100100" + std::string(16, '1') + "1" + "010" + "1" + "1" + "0" + "1" + "1" +
                                 std::string(31, '0') + "1" + ones30 + "0" + "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> au = unit(c.bits);
    H264Order o;
    o.SetCodecData(au.data(), au.size());
    EXPECT_TRUE(o.Follows(au.data(), au.size()));  // no picture in it, so nothing out of order
  }
}

}  // namespace
}  // namespace brinet
