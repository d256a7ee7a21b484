// The sequencer's stored list byte for byte, its bounded reading, the presets' load rule, the duration and
// delay texts, and the order in which the camera's sequencer is programmed.
#include <gtest/gtest.h>

#include "capture/sequencer.h"
#include "platform/md5.h"

TEST(SequencerList, WrittenWithItsMagicAndDigestAndReadBack) {
  const std::vector<SequencerRecord> one = {{u"", {{1000, 100, 0}, {2000, 0, 50}}}};
  const std::vector<uint8_t> bytes = WriteSequencerList(one);
  ASSERT_EQ(bytes.size(), 68u);
  const uint8_t magic[16] = {0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a, 0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61};
  EXPECT_TRUE(std::equal(magic, magic + 16, bytes.begin()));
  uint8_t digest[16];
  MD5Digest(bytes.data() + 32, bytes.size() - 32, digest);
  EXPECT_TRUE(std::equal(digest, digest + 16, bytes.begin() + 16));
  EXPECT_EQ(bytes[32], 1);         // one entry
  EXPECT_EQ(bytes[40], 2);         // no name, two steps
  EXPECT_EQ(bytes[44], 0xe8);      // 1000 µs, little-endian
  EXPECT_EQ(ReadSequencerList(bytes.data(), bytes.size()), one);

  const std::vector<SequencerRecord> named = {{u"M31 Ω", {{5, 6, 7}}}, {u"b", {}}, {u"c", {{1, 2, 3}}}};
  const auto more = WriteSequencerList(named);
  EXPECT_EQ(ReadSequencerList(more.data(), more.size()), named);

  // Damage: a wrong digest, a wrong magic, too short.
  auto bad = bytes;
  bad[50] ^= 1;
  EXPECT_TRUE(ReadSequencerList(bad.data(), bad.size()).empty());
  bad = bytes;
  bad[0] ^= 1;
  EXPECT_TRUE(ReadSequencerList(bad.data(), bad.size()).empty());
  EXPECT_TRUE(ReadSequencerList(bytes.data(), 35).empty());
}

namespace {

// The bytes given with a fresh digest over them (a list cut or counted wrongly, not damaged).
std::vector<uint8_t> Resealed(std::vector<uint8_t> b) {
  MD5Digest(b.data() + 32, b.size() - 32, b.data() + 16);
  return b;
}

}  // namespace

TEST(SequencerList, ACountBeyondTheDataIsRefusedAndACutListKeepsWhatItRead) {
  auto bytes = WriteSequencerList({{u"a", {{1, 2, 3}}}});
  // The count says 3, the bytes end after the first entry: three records, the others empty.
  bytes[32] = 3;
  auto list = ReadSequencerList(Resealed(bytes).data(), bytes.size());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (SequencerRecord{u"a", {{1, 2, 3}}}));
  EXPECT_EQ(list[1], SequencerRecord{});
  // A count of four thousand million over a few bytes makes nothing.
  bytes[32] = bytes[33] = bytes[34] = bytes[35] = 0xff;
  EXPECT_TRUE(ReadSequencerList(Resealed(bytes).data(), bytes.size()).empty());
  // A step count past the end stops that entry.
  bytes = WriteSequencerList({{u"a", {{1, 2, 3}}}});
  bytes[42] = 9;
  list = ReadSequencerList(Resealed(bytes).data(), bytes.size());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, u"a");
  EXPECT_TRUE(list[0].steps.empty());
  // Presets: more than 32 bytes replace the list, else it stays.
  std::vector<SequencerRecord> presets = {{u"old", {}}};
  LoadSequencerPresets(std::vector<uint8_t>(32, 0), presets);
  EXPECT_EQ(presets.size(), 1u);
  LoadSequencerPresets(WriteSequencerList({{u"x", {}}, {u"y", {}}}), presets);
  EXPECT_EQ(presets.size(), 2u);
}

TEST(SequencerTexts, DurationsAndDelays) {
  EXPECT_EQ(FormatDuration(3723004), u"1h2m3s4ms");
  EXPECT_EQ(FormatDuration(60000), u"1m");
  EXPECT_EQ(FormatDuration(500), u"500ms");
  EXPECT_EQ(FormatDuration(0), u"0ms");
  EXPECT_EQ(FormatDuration(3600000 + 5), u"1h5ms");
  EXPECT_EQ(ParseDelay({u"1.5", u"0", u"250"}), 90250u);
  EXPECT_EQ(ParseDelay({u"", u" 2.25 ", u""}), 2250u);
  int bad = -1;
  EXPECT_FALSE(ParseDelay({u"1", u"2x", u""}, &bad));
  EXPECT_EQ(bad, 1);
  EXPECT_FALSE(ParseDelay({u"1", u"", u"3.5"}, &bad));
  EXPECT_EQ(bad, 2);
}

TEST(SequencerProgramming, StepsWithoutValuesTakeTheEarlierOnesInTheCallOrder) {
  std::vector<std::string> log;
  SequencerPort port;
  port.putOption = [&](int o, int v) { log.push_back("option " + std::to_string(o) + "=" + std::to_string(v)); };
  port.putModeTime = [&](int t, uint32_t e) { log.push_back("modetime " + std::to_string(t) + " " + std::to_string(e)); };
  port.putGain = [&](uint32_t g) { log.push_back("gain " + std::to_string(g)); };
  const SequencerRecord r{u"", {{10000, 200, 0}, {0, 0, 0}, {30000, 0, 0}}};
  ProgramCameraSequencer(r, 2, true, port);
  EXPECT_EQ(log, (std::vector<std::string>{"option 51=1", "option 52=3", "modetime 1 10000", "gain 200",
                                           "option 16777217=10000", "option 33554433=200", "option 16777218=30000",
                                           "option 33554434=200"}));
  log.clear();
  ProgramCameraSequencer(r, 1, true, port);
  EXPECT_EQ(log, std::vector<std::string>{"option 51=0"});
  log.clear();
  ProgramCameraSequencer(r, 2, false, port);
  EXPECT_TRUE(log.empty());
}
