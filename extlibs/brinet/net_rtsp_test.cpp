// Network cameras over RTSP against a camera of the test's own on loopback
// (rtsp_peer.h): damaged, cut, incomplete and reordered frames of several
// slices each.
#include <gtest/gtest.h>

#include "brinet/strelnet.h"
#include "library_fixture.h"
#include "rtsp_peer.h"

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

  HStrelnet OpenStarted(const std::string& url) {
    WriteConfig("[Peer]\nurl = " + url + "\ntimeout_ms = 5000\n");
    StrelnetDevice d;
    if (Strelnet_Enum(&d, 1) != 1) return nullptr;
    HStrelnet h = Strelnet_Open(d.id);
    if (h && Strelnet_StartPullModeWithCallback(h, nullptr) != 0) {
      Strelnet_Close(h);
      return nullptr;
    }
    return h;
  }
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
          if (n < 0 || test::WorstBlock(f, test::PeerPicture(n)) > 12) ++damaged;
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

}  // namespace
}  // namespace brinet
