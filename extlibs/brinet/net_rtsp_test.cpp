// Network cameras over RTSP against a camera of the test's own on loopback
// (rtsp_peer.h): damaged, cut, incomplete and reordered frames of several
// slices each, and recordings of a stream whose time jumps or stands still.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "brinet/strelnet.h"
#include "library_fixture.h"
#include "rtsp_peer.h"
#include "test_util.h"

namespace brinet {
namespace {

using test::kGop;
using test::kPeerH;
using test::kPeerW;
using test::PeerPlan;
using test::RtspPeer;

class NetRtsp : public test::LibraryFixture {
 protected:
  NetRtsp() : LibraryFixture("rtsp") {}

  HStrelnet OpenStarted(const std::string& url) { return OpenFirst("[Peer]\nurl = " + url + "\ntimeout_ms = 5000\n"); }
};

// Slice 2 of an access unit: its start and end.
std::pair<size_t, size_t> SecondSlice(const std::vector<uint8_t>& au) {
  const auto at = test::SliceStarts(au);
  return {at.size() > 1 ? at[1] : 0, at.size() > 2 ? at[2] : au.size()};
}

// One P frame in each group of pictures: bytes changed in the middle of its
// second slice, the frame cut in the middle of that slice, the slice left
// out, the frame sent after the next one or sent twice. No frame shown is
// damaged, the frames up to the next key frame are hidden, and the run of
// hidden frames raises the error event; the same stream undamaged raises none.
TEST_F(NetRtsp, DamagedCutIncompleteOrReorderedFramesOfSeveralSlicesAreHiddenUntilTheNextKeyFrame) {
  ASSERT_FALSE(test::PeerStream().empty()) << "no libx264";
  ASSERT_EQ(test::SliceStarts(test::PeerStream()[1].au).size(), 3u);
  constexpr int kHit = 5;  // the frame of each group damaged
  const struct {
    const char* name;
    PeerPlan plan;
    bool damaged;
  } cases[] = {
      {"undamaged", PeerPlan{}, false},
      {"bytes changed in a slice",
       PeerPlan{50,
                [](int n, std::vector<uint8_t>& au) {
                  if (n % kGop != kHit) return;
                  const auto [from, to] = SecondSlice(au);
                  for (size_t i = (from + to) / 2; i < (from + to) / 2 + 8 && i < to; ++i) au[i] ^= 0x5A;
                },
                {}, {}, {}},
       true},
      {"cut short in a slice",
       PeerPlan{50,
                [](int n, std::vector<uint8_t>& au) {
                  if (n % kGop == kHit) au.resize((SecondSlice(au).first + SecondSlice(au).second) / 2);
                },
                {}, {}, {}},
       true},
      {"a slice left out",
       PeerPlan{50,
                [](int n, std::vector<uint8_t>& au) {
                  if (n % kGop != kHit) return;
                  const auto [from, to] = SecondSlice(au);
                  au.erase(au.begin() + static_cast<long>(from), au.begin() + static_cast<long>(to));
                },
                {}, {}, {}},
       true},
      {"two frames swapped", PeerPlan{50, {}, [](int n) { return n % kGop == kHit; }, {}, {}}, true},
      {"a frame sent twice", PeerPlan{50, {}, {}, [](int n) { return n % kGop == kHit; }, {}}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sink_->Clear();
    RtspPeer peer(k.plan);
    HStrelnet h = OpenStarted(peer.url());
    ASSERT_NE(h, nullptr);
    int frames = 0, damaged = 0;
    PullUntil(
        h, kPeerW, kPeerH,
        [&](const std::vector<uint8_t>& f) {
          ++frames;
          const int n = test::PeerNumber(f);
          if (n < 0 || test::WorstBlock(f, test::PeerPicture(n), kPeerW, kPeerH) > 12) ++damaged;
          return frames >= 12;
        },
        30000);
    EXPECT_GE(frames, 12);
    EXPECT_EQ(damaged, 0) << "of " << frames;
    if (k.damaged)
      EXPECT_GE(sink_->Count(STRELNET_EVENT_ERROR, h), 1);
    else
      EXPECT_EQ(sink_->Count(STRELNET_EVENT_ERROR, h), 0);
    Strelnet_Close(h);
    peer.Stop();
  }
}

// A stream whose RTP time goes back 10 s every 25 frames (half a second),
// jumps 10 s ahead as often, or never moves, recorded for 2 s: the file's
// time stamps rise and span what the capture took.
TEST_F(NetRtsp, ARecordingSpansTheCaptureWhateverTheStreamsTimeDoes) {
  ASSERT_FALSE(test::PeerStream().empty()) << "no libx264";
  const struct {
    const char* name;
    std::function<uint32_t(int)> rtpTime;
  } cases[] = {
      {"rising", [](int k) { return 1000u + 1800u * static_cast<uint32_t>(k); }},
      {"back 10 s every 25 frames",
       [](int k) { return 1000000000u + 1800u * static_cast<uint32_t>(k) - 900000u * static_cast<uint32_t>(k / 25); }},
      {"ahead 10 s every 25 frames",
       [](int k) { return 1000u + 1800u * static_cast<uint32_t>(k) + 900000u * static_cast<uint32_t>(k / 25); }},
      {"never moving", [](int) { return 5000u; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RtspPeer peer(PeerPlan{50, {}, {}, {}, k.rtpTime});
    HStrelnet h = OpenStarted(peer.url());
    ASSERT_NE(h, nullptr);
    PullAfter(h, 2, kPeerW, kPeerH);
    const std::string path = dir_ + "/recorded.mp4";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Strelnet_Record(h, path.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(Strelnet_Record(h, nullptr), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Strelnet_Close(h);
    peer.Stop();
    std::vector<double> dts;
    for (const auto& line : test::Lines(test::Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                                      "packet=dts_time -of csv=p=0 '" + path + "'")))
      dts.push_back(std::stod(line));
    ASSERT_GE(dts.size(), 30u);
    int falling = 0;
    for (size_t i = 1; i < dts.size(); ++i) falling += dts[i] <= dts[i - 1];
    EXPECT_EQ(falling, 0);
    // The file starts at the first key frame after the start (within half a
    // second), and ends with what was received by the stop.
    const double span = dts.back() - dts.front();
    EXPECT_GT(span, took - 1.2) << dts.size() << " frames";
    EXPECT_LT(span, took + 0.5) << dts.size() << " frames";
  }
}

}  // namespace
}  // namespace brinet
