// Network cameras against servers of the test's own on loopback: damaged and
// empty pictures, parts without end, redirects to another address, servers
// that trickle or never answer, cameras that push too much, a start long
// after the open, recording while the stream reconnects.
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "brinet/strelnet.h"
#include "child_process.h"
#include "fake_server.h"
#include "library_fixture.h"
#include "net_io.h"
#include "network.h"
#include "test_util.h"
#include "testing/heap_peak.h"

namespace brinet {
namespace {

using test::FakeServer;
using test::kSeqH;
using test::kSeqW;
using Conn = FakeServer::Conn;

constexpr int kBound = 60000;

long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// The peak resident memory of this process, in MiB.
long PeakRssMb() {
  const std::string status = test::ReadFile("/proc/self/status");
  const auto at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6) / 1024;
}

// A copy of a JPEG with a marker planted in its entropy-coded data, where a
// decoder that checks finds it and one that conceals paints over it.
std::vector<uint8_t> Altered(std::vector<uint8_t> jpeg) {
  const size_t at = jpeg.size() * 3 / 5;
  const uint8_t planted[] = {0xFF, 0xD3, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  std::memcpy(&jpeg[at], planted, sizeof planted);
  return jpeg;
}

// A picture whose header claims w x h over the data of a small one.
std::vector<uint8_t> Claiming(std::vector<uint8_t> jpeg, int w, int h) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return jpeg;
}

// The most heap in use above its start while a scope lives, in MiB; -1 where
// the heap is a sanitizer's and cannot be counted.
struct HeapPeakMb {
  brivo::testing::HeapPeakScope scope;
  long operator()() const { return BRIVO_HEAP_PEAK ? static_cast<long>(scope.Peak() >> 20) : -1; }
};

std::vector<uint8_t> Truncated(std::vector<uint8_t> jpeg) {
  jpeg.resize(jpeg.size() / 2);
  return jpeg;
}

class NetFake : public test::LibraryFixture {
 protected:
  NetFake() : LibraryFixture("fake") {}

  // The one configured camera, opened; null when it does not open.
  HStrelnet OpenUrl(const std::string& url, int timeoutMs = 5000) {
    WriteConfig("[Fake]\nurl = " + url + "\ntimeout_ms = " + std::to_string(timeoutMs) + "\n");
    StrelnetDevice d;
    if (Strelnet_Enum(&d, 1) != 1) return nullptr;
    return Strelnet_Open(d.id);
  }
  static std::string Url(const FakeServer& s, const char* path = "/cam") {
    return "http://" + const_cast<FakeServer&>(s).hostPort() + path;
  }

  // Pulls frames until one spells at least untilSeq; each must be a whole
  // picture of a sequence number. The numbers seen, in order.
  std::vector<int> PullSeqs(HStrelnet h, int untilSeq) {
    std::vector<int> seen;
    PullUntil(h, kSeqW, kSeqH, [&](const std::vector<uint8_t>& f) {
      const int seq = test::SeqOf(f);
      EXPECT_GE(seq, 0) << "a picture that is no whole one";
      if (seq >= 0) {
        EXPECT_LT(test::MeanDiff(f, test::SeqPicture(static_cast<unsigned>(seq))), 4.0) << seq;
        if (seen.empty() || seen.back() != seq) seen.push_back(seq);
      }
      return seq >= untilSeq;
    });
    return seen;
  }
};

class NetBadFrames : public NetFake {};

// A stream of pictures in which, of every four, one is cut short, one has a
// marker planted in its data and one comes after an empty part.
TEST_F(NetBadFrames, CutShortAlteredAndEmptyPicturesAreNeverDeliveredAndTheStreamGoesOn) {
  HMJPGDecoder d = MJPGDecoderOpen(kSeqW, kSeqH);
  std::vector<uint8_t> out(Image24(kSeqW, kSeqH));
  for (const auto& bad : {Truncated(test::SeqJpeg(5)), Altered(test::SeqJpeg(6))})  // what the library's decoder refuses
    ASSERT_LT(MJPGDecoderDecode(d, bad.data(), static_cast<int>(bad.size()), out.data()), 0);
  MJPGDecoderClose(d);

  for (bool multipart : {true, false}) {
    SCOPED_TRACE(multipart ? "multipart" : "back to back");
    sink_->Clear();
    FakeServer server([&](Conn& c) {
      c.ReadHead();
      c.Send(multipart ? std::string(test::kMultipartHead)
                       : std::string("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n"));
      for (unsigned seq = 1; !c.stopping(); ++seq) {
        std::vector<uint8_t> jpeg = test::SeqJpeg(seq);
        if (seq % 4 == 1) jpeg = Truncated(jpeg);
        if (seq % 4 == 2) jpeg = Altered(jpeg);
        if (multipart) {
          if (seq % 4 == 3 && !c.Send(test::Part({}, seq % 8 == 3))) return;  // an empty part, with and without length
          if (!c.Send(test::Part(jpeg, seq % 8 != 0))) return;
        } else if (!c.Send(jpeg.data(), jpeg.size())) {
          return;
        }
        c.Pause(15);
      }
    });
    HStrelnet h = OpenUrl(Url(server));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
    const auto seen = PullSeqs(h, 80);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 80);
    for (int seq : seen) EXPECT_TRUE(seq % 4 == 0 || seq % 4 == 3) << seq << " was damaged";
    EXPECT_EQ(sink_->Count(STRELNET_EVENT_ERROR, h), 0);  // no drop, no run of damage
    EXPECT_EQ(server.connections(), 1);
    Strelnet_Close(h);
  }
}

TEST_F(NetBadFrames, ARunOfDamagedPicturesRaisesTheErrorEventAndTheStreamGoesOn) {
  FakeServer server([&](Conn& c) {
    c.ReadHead();
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; !c.stopping(); ++seq) {
      const bool damaged = seq > 5 && seq <= 45;
      if (!c.Send(test::Part(damaged ? Truncated(test::SeqJpeg(seq)) : test::SeqJpeg(seq)))) return;
      c.Pause(10);
    }
  });
  HStrelnet h = OpenUrl(Url(server));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, kBound, h));
  const auto seen = PullSeqs(h, 60);
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.back(), 60);
  EXPECT_EQ(server.connections(), 1);
  Strelnet_Close(h);
}

class NetHostileServers : public NetFake {};

// A part that declares 2 GiB, or has no length and never meets a boundary,
// with endless data behind it: dropped past the largest picture the stream
// carries (after its first pictures) or the ceiling (before any).
TEST_F(NetHostileServers, APartPastTheLargestPictureDropsTheConnection) {
  const struct {
    const char* name;
    bool declared;
    int goodFirst;
  } cases[] = {{"declared length", true, 3},
               {"no length, no boundary", false, 3},
               {"first part", true, 0},
               {"first part, no length, no boundary", false, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sink_->Clear();
    std::mutex lock;
    std::vector<size_t> sent;  // of the endless part, per connection
    FakeServer server([&](Conn& c) {
      c.ReadHead();
      c.Send(test::kMultipartHead);
      for (int seq = 1; seq <= k.goodFirst; ++seq) c.Send(test::Part(test::SeqJpeg(static_cast<unsigned>(seq))));
      c.Send(std::string("--frame\r\nContent-Type: image/jpeg\r\n") +
             (k.declared ? "Content-Length: 2147483647\r\n" : "") + "\r\n");
      const std::vector<uint8_t> junk(65536, 0x5A);
      size_t n = 0;
      while (n < (size_t{1} << 32) && c.Send(junk.data(), junk.size())) n += junk.size();
      std::lock_guard<std::mutex> hold(lock);
      sent.push_back(n);
    });
    const long peak = PeakRssMb();
    const HeapPeakMb heap;
    HStrelnet h = OpenUrl(Url(server), 3000);
    if (k.goodFirst == 0) {
      EXPECT_EQ(h, nullptr);
    } else {
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
      EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, kBound, h));
      Strelnet_Close(h);
    }
    server.Stop();
    ASSERT_FALSE(sent.empty());
    // A picture of 128 x 64 takes far less than 16 MiB (socket buffers
    // included); the ceiling before the first picture is 64 MiB.
    EXPECT_LT(sent.front(), (k.goodFirst ? size_t{16} : size_t{96}) << 20);
    EXPECT_LT(PeakRssMb() - peak, 256);
    // What the library held at its most, not only at the end, stays within
    // the part it may take (and what a part in the making may hold beside it).
    EXPECT_LT(heap(), k.goodFirst ? 8 : 64 + 8);
  }
}

// The same picture with three comments of 64 KB before its frame header.
std::vector<uint8_t> Padded(const std::vector<uint8_t>& jpeg) {
  std::string out(reinterpret_cast<const char*>(jpeg.data()), 2);
  for (int i = 0; i < 3; ++i) out += "\xFF\xFE\xFF\xFF" + std::string(0xFFFD, 'x');
  out.append(reinterpret_cast<const char*>(jpeg.data()) + 2, jpeg.size() - 2);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A picture of a few kilobytes whose header claims 8192 x 8192 (192 MiB of
// pixels), alone or padded by comments to far more bytes than such a
// picture could be made of: refused before anything is made for it, as the
// first picture and after the stream's size is known, and nothing kept of
// it once the stream's pictures come.
TEST_F(NetHostileServers, APictureThatClaimsMoreThanItsScanOrTheFrameCanHoldIsRefusedUnmade) {
  const std::vector<uint8_t> bomb = Claiming(test::SeqJpeg(99), 8192, 8192);
  ASSERT_LT(bomb.size(), size_t{16384});
  const std::vector<uint8_t> padded = Padded(bomb);
  ASSERT_GT(padded.size(), size_t{192} << 10);
  const struct {
    const char* name;
    const std::vector<uint8_t>* bomb;
    int goodFirst;
    bool goodAfter;  // the stream's pictures come after the bombs
  } cases[] = {{"as the first picture", &bomb, 0, false},
               {"after pictures of the stream's size", &bomb, 3, true},
               {"padded, as the first pictures", &padded, 0, true},
               {"padded, after pictures of the stream's size", &padded, 3, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sink_->Clear();
    FakeServer server([&](Conn& c) {
      c.ReadHead();
      c.Send(test::kMultipartHead);
      for (unsigned seq = 1; !c.stopping(); ++seq) {
        const bool good = seq <= static_cast<unsigned>(k.goodFirst) || (k.goodAfter && seq > 20);
        if (!c.Send(test::Part(good ? test::SeqJpeg(seq) : *k.bomb))) return;
        c.Pause(10);
      }
    });
    const HeapPeakMb heap;
    HStrelnet h = OpenUrl(Url(server), k.goodAfter ? 5000 : 1500);
    if (!k.goodFirst && !k.goodAfter) {
      EXPECT_EQ(h, nullptr) << "no picture came";
    } else {
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
      const auto seen = PullSeqs(h, 30);
      ASSERT_FALSE(seen.empty());
      for (int seq : seen) EXPECT_TRUE(seq <= k.goodFirst || seq > 20) << seq;
      EXPECT_EQ(server.connections(), 1) << "the stream goes on";
      Strelnet_Close(h);
    }
    server.Stop();
    EXPECT_LT(heap(), 16);
  }
}

// An RTSP camera whose session description lists a thousand media in 60 KB
// (within the bound of a reply's body) and that takes every SETUP: FFmpeg
// would make a stream with its buffers and decoder for each. The description
// is refused, whatever the retries.
TEST_F(NetHostileServers, ADescriptionOfAThousandMediaIsRefusedBeforeFFmpegMakesThem) {
  std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n";
  for (int i = 0; i < 1000; ++i)
    sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:t" + std::to_string(i) + "\r\n";
  ASSERT_LT(sdp.size(), size_t{65536});
  std::atomic<int> described{0}, setups{0};
  FakeServer rtsp([&](Conn& c) {
    for (std::string head; !(head = c.ReadHead(5000)).empty();) {
      const auto at = head.find("CSeq:");
      const std::string cseq = at == std::string::npos ? "1" : head.substr(at + 5, head.find('\r', at) - at - 5);
      std::string reply = "RTSP/1.0 200 OK\r\nCSeq:" + cseq + "\r\n";
      if (head.rfind("OPTIONS", 0) == 0) {
        reply += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n";
      } else if (head.rfind("DESCRIBE", 0) == 0) {
        ++described;
        reply += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
      } else if (head.rfind("SETUP", 0) == 0) {
        const int channel = 2 * setups++;
        reply += "Session: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                 std::to_string(channel + 1) + "\r\n\r\n";
      } else {
        reply += "Session: 1\r\n\r\n";
      }
      if (!c.Send(reply)) return;
    }
  });
  const HeapPeakMb heap;
  HStrelnet h = OpenUrl("rtsp://" + rtsp.hostPort() + "/live", 1500);
  EXPECT_EQ(h, nullptr);
  if (h) Strelnet_Close(h);
  rtsp.Stop();
  EXPECT_GE(described.load(), 1);
  EXPECT_EQ(setups.load(), 0) << "no stream of it was set up";
  EXPECT_LT(heap(), 32);
}

// A camera that pushes to a listening camera entry and announces a session
// description of 200 MB (and sends it), one of a thousand media, or a head
// that never ends: held to the bounds of a camera the library calls, the
// open fails having taken little.
TEST_F(NetHostileServers, APusherIsHeldToTheBoundsOfACameraTheLibraryCalls) {
  std::string media;
  for (int i = 0; i < 1000; ++i) media += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
  const struct {
    const char* name;
    size_t declared;  // the body's length (0: a head without end)
    std::string body;  // repeated up to the length
  } cases[] = {{"a description of 200 MB", 200u << 20, std::string(65536, 'a')},
               {"a thousand media", media.size(), media},
               {"a head without end", 0, std::string(65536, 'h')}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const int port = test::FreePort();
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    WriteConfig("[Pushed]\nurl = " + url + "\nlisten = 1\ntimeout_ms = 4000\n");
    StrelnetDevice d;
    ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
    std::atomic<bool> done{false};
    std::atomic<size_t> sent{0};
    std::thread pusher([&] {
      int fd = -1;
      for (int i = 0; i < 400 && !done && fd < 0; ++i) {  // until the camera entry listens
        fd = ConnectTcp("127.0.0.1:" + std::to_string(port), After(1000));
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      std::string head = "ANNOUNCE " + url + " RTSP/1.0\r\nCSeq: 1\r\n";
      if (k.declared) head += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(k.declared) + "\r\n\r\n";
      if (SendAll(fd, head.data(), head.size()))
        for (size_t n = 0; !done && (k.declared == 0 || n < k.declared) && n < (size_t{256} << 20);) {
          const size_t piece = k.declared ? std::min(k.body.size(), k.declared - n) : k.body.size();
          if (!SendAll(fd, k.body.data(), piece)) break;
          sent += piece;
          n += piece;
        }
      close(fd);
    });
    const HeapPeakMb heap;
    HStrelnet h = Strelnet_Open(d.id);
    EXPECT_EQ(h, nullptr);
    if (h) Strelnet_Close(h);
    done = true;
    pusher.join();
    EXPECT_LT(heap(), 32) << sent.load() << " bytes sent";
  }
}

// 127.0.0.1 sends the library to 127.0.0.2, by an HTTP or RTSP redirect or
// an HLS playlist: nothing ever connects there. A redirect on the camera's
// own host is followed.
TEST_F(NetHostileServers, RedirectsAndPlaylistsToAnotherHostAreNotFollowed) {
  const auto serveMjpeg = [](Conn& c) {
    c.ReadHead();
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; !c.stopping() && c.Send(test::Part(test::SeqJpeg(seq))); ++seq) c.Pause(20);
  };
  FakeServer other(serveMjpeg, "127.0.0.2");
  ASSERT_GT(other.port(), 0) << "127.0.0.2 cannot be bound";
  FakeServer same(serveMjpeg, "127.0.0.1");
  const std::string otherUrl = "http://127.0.0.2:" + std::to_string(other.port()) + "/cam";
  const struct {
    const char* name;
    std::string reply;
    bool opens;
  } cases[] = {
      {"302 to another host", "HTTP/1.1 302 Found\r\nLocation: " + otherUrl + "\r\nContent-Length: 0\r\n\r\n", false},
      {"301 to another host, relative to the scheme",
       "HTTP/1.1 301 Moved\r\nLocation: //127.0.0.2:" + std::to_string(other.port()) + "/cam\r\n\r\n", false},
      {"HLS playlist",
       "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:1\n"
       "#EXTINF:1.0,\n" +
           otherUrl + "\n#EXT-X-ENDLIST\n",
       false},
      {"302 on the same host",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(same.port()) + "/cam\r\n\r\n", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    FakeServer first([&](Conn& c) {
      c.ReadHead();
      c.Send(k.reply);
    });
    HStrelnet h = OpenUrl(Url(first), 1000);
    EXPECT_EQ(h != nullptr, k.opens);
    if (h) Strelnet_Close(h);
    // A redirect to another host is refused at once, not asked for again until the limit.
    if (k.reply.rfind("HTTP/1.1 30", 0) == 0 && !k.opens) {
      EXPECT_EQ(first.connections(), 1);
    }
  }
  // RTSP: the camera answers its first request with a redirect.
  FakeServer rtspOther([](Conn& c) { c.PeerGone(2000); }, "127.0.0.2");
  FakeServer rtsp([&](Conn& c) {
    const std::string head = c.ReadHead();
    const auto at = head.find("CSeq:");
    const std::string cseq = at == std::string::npos ? "1" : head.substr(at + 5, head.find('\r', at) - at - 5);
    c.Send("RTSP/1.0 302 Moved Temporarily\r\nCSeq:" + cseq + "\r\nLocation: rtsp://127.0.0.2:" +
           std::to_string(rtspOther.port()) + "/live\r\n\r\n");
    c.PeerGone(2000);
  });
  EXPECT_EQ(OpenUrl("rtsp://" + rtsp.hostPort() + "/live", 3000), nullptr);
  EXPECT_EQ(rtsp.connections(), 1) << "refused at once, not asked for again";
  EXPECT_EQ(rtspOther.connections(), 0);
  EXPECT_EQ(other.connections(), 0);
  EXPECT_GE(same.connections(), 1);
}

class NetDeadlines : public NetFake {};

// Each call has one limit: a server that trickles its answer, a session
// description of 50 MB, 64 silent servers, endless device lines, a name
// that never resolves, a camera closed while it reconnects.
TEST_F(NetDeadlines, OpenEndsByItsLimitWhateverTheServerDoes) {
  const std::string part = std::string(test::kMultipartHead) + "--frame\r\nContent-Type: image/jpeg\r\n\r\n";
  const auto jpeg = test::SeqJpeg(1);
  const struct {
    const char* name;
    std::string trickled;  // sent a byte every 50 ms
  } http[] = {{"head", "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n"},
              {"picture", part + std::string(jpeg.begin(), jpeg.end())}};
  for (const auto& k : http) {
    SCOPED_TRACE(k.name);
    FakeServer trickle([&](Conn& c) {
      c.ReadHead();
      for (char ch : k.trickled) {
        if (!c.Send(&ch, 1)) return;
        c.Pause(50);
      }
    });
    // One limit, not one for the connection and another for the first picture.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenUrl(Url(trickle), 2000), nullptr);
    EXPECT_LT(ElapsedMs(start), 2000 + 1000);
  }
  // RTSP: a normal first answer, then a session description of 50 MB.
  FakeServer rtsp([&](Conn& c) {
    for (int n = 1; !c.stopping(); ++n) {
      const std::string head = c.ReadHead(5000);
      if (head.empty()) return;
      const auto at = head.find("CSeq:");
      const std::string cseq = at == std::string::npos ? "1" : head.substr(at + 5, head.find('\r', at) - at - 5);
      if (head.rfind("DESCRIBE", 0) != 0) {
        c.Send("RTSP/1.0 200 OK\r\nCSeq:" + cseq + "\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY\r\n\r\n");
        continue;
      }
      c.Send("RTSP/1.0 200 OK\r\nCSeq:" + cseq + "\r\nContent-Type: application/sdp\r\nContent-Length: 50000000\r\n\r\n");
      const std::string sdp(65536, 'a');
      for (int i = 0; i < 800 && c.Send(sdp); ++i) {
      }
      return;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenUrl("rtsp://" + rtsp.hostPort() + "/live", 2000), nullptr);
  EXPECT_LT(ElapsedMs(start), 2000 + 1000);
}

TEST_F(NetDeadlines, EnumerationAsksEveryServerAtOnceWithinOneLimit) {
  // Servers that take the connection and say nothing, and one that sends
  // device lines without end.
  FakeServer silent([](Conn& c) { c.PeerGone(kBound); });
  FakeServer endless([](Conn& c) {
    c.Send("BRINET-CAMD 1 00\n");
    if (c.ReadHead(100).empty()) {
    }
    c.Send("OK brinet-camd 1\n");
    for (int i = 0; !c.stopping() && c.Send("param 1 0 0 100 50\n"); ++i) c.Pause(20);
  });
  std::string conf;
  for (int i = 0; i < 63; ++i) conf += "[Silent " + std::to_string(i) + "]\ncontrol = " + silent.hostPort() + "\n";
  conf += "[Endless]\ncontrol = " + endless.hostPort() + "\n";
  WriteConfig(conf);
  std::vector<StrelnetDevice> list(64);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Strelnet_Enum(list.data(), 64), 64);
  EXPECT_LT(ElapsedMs(start), kEnumMs + 1500);
  for (const auto& d : list) EXPECT_FALSE(d.flag & STRELNET_FLAG_CONTROL);  // listed, not reached
}

// A resolver that never answers until the test lets it go.
struct HangingResolver {
  static std::mutex lock;
  static std::condition_variable released;
  static bool go;
  static int Resolve(const char* host, const char* port, const addrinfo* hints, addrinfo** out) {
    std::unique_lock<std::mutex> hold(lock);
    released.wait(hold, [] { return go; });
    return getaddrinfo(host, port, hints, out);
  }
};
std::mutex HangingResolver::lock;
std::condition_variable HangingResolver::released;
bool HangingResolver::go = false;

TEST_F(NetDeadlines, ANameThatNeverResolvesHoldsNoCallPastItsLimit) {
  HangingResolver::go = false;
  SetResolveFunction(&HangingResolver::Resolve);
  WriteConfig(
      "[Stream]\nurl = http://camera.invalid:8080/cam\ntimeout_ms = 1000\n"
      "[RTSP]\nurl = rtsp://camera.invalid:554/live\ntimeout_ms = 1000\n"
      "[Server]\ncontrol = camera.invalid:7070\ntimeout_ms = 1000\n");
  StrelnetDevice list[3];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Strelnet_Enum(list, 3), 3);
  EXPECT_LT(ElapsedMs(start), kEnumMs + 1500);
  for (const auto& d : list) {
    SCOPED_TRACE(d.displayname);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Strelnet_Open(d.id), nullptr);
    EXPECT_LT(ElapsedMs(start), 1000 + 1500);
  }
  {
    std::lock_guard<std::mutex> hold(HangingResolver::lock);
    HangingResolver::go = true;
  }
  HangingResolver::released.notify_all();
  SetResolveFunction(nullptr);
}

TEST_F(NetDeadlines, ClosingACameraThatReconnectsDoesNotWaitForIt) {
  // Pictures on the first connection; then a server that takes the
  // connection and never answers.
  FakeServer server([](Conn& c) {
    c.ReadHead();
    if (c.index() > 1) {
      c.PeerGone(kBound);
      return;
    }
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; seq <= 10 && c.Send(test::Part(test::SeqJpeg(seq))); ++seq) c.Pause(20);
  });
  HStrelnet h = OpenUrl(Url(server), 5000);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, kBound, h));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
  while (server.connections() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(server.connections(), 2);  // reconnecting, to a server that does not answer
  const auto start = std::chrono::steady_clock::now();
  Strelnet_Close(h);
  EXPECT_LT(ElapsedMs(start), 1000);
}

class NetStart : public NetFake {};

// Pictures sent while the camera is open but not started are not delivered
// when it starts.
TEST_F(NetStart, AStartDeliversOnlyPicturesFromTheStartOn) {
  std::atomic<int> sent{0};
  FakeServer server([&](Conn& c) {
    c.ReadHead();
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; !c.stopping() && c.Send(test::Part(test::SeqJpeg(seq))); ++seq) {
      sent = static_cast<int>(seq);
      c.Pause(40);
    }
  });
  HStrelnet h = OpenUrl(Url(server));
  ASSERT_NE(h, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the program opens, and starts later
  const int atStart = sent;
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  const auto seen = PullSeqs(h, 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.front(), atStart - 2) << "an old picture at the start";
  Strelnet_Close(h);
}

class NetRaces : public NetFake {};

// Recording starts and stops, and the codecs are asked, while the stream
// drops and reconnects every few pictures (run under ThreadSanitizer).
TEST_F(NetRaces, RecordingAndCodecsWhileTheStreamReconnects) {
  FakeServer server([](Conn& c) {
    c.ReadHead();
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; seq <= 5 && c.Send(test::Part(test::SeqJpeg(seq))); ++seq) c.Pause(10);
  });
  HStrelnet h = OpenUrl(Url(server));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  int recorded = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; ElapsedMs(start) < 3000 || server.connections() < 4; ++i) {
    if (ElapsedMs(start) > kBound) break;
    const std::string path = dir_ + "/race" + std::to_string(i % 4) + (i % 2 ? ".mp4" : ".ser");
    recorded += Strelnet_Record(h, path.c_str()) == 0;
    uint32_t codecs[4];
    EXPECT_LE(Strelnet_get_Codec(h, codecs, 4), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Strelnet_Record(h, nullptr);
  }
  EXPECT_GT(recorded, 0);
  EXPECT_GE(server.connections(), 4);
  Strelnet_Close(h);
}

// A callback that closes its own camera, on the library's thread: the camera
// goes, its connection with it, and nothing more is delivered.
TEST_F(NetRaces, ACameraClosedInsideItsOwnImageEvent) {
  std::atomic<bool> ended{false};
  FakeServer server([&](Conn& c) {
    c.ReadHead();
    c.Send(test::kMultipartHead);
    for (unsigned seq = 1; !c.stopping() && c.Send(test::Part(test::SeqJpeg(seq))); ++seq) c.Pause(10);
    ended = true;
  });
  HStrelnet h = OpenUrl(Url(server));
  ASSERT_NE(h, nullptr);
  static std::atomic<int> images{0};
  images = 0;
  Strelnet_Init(
      [](unsigned event, unsigned, void*, StrelnetEventExtra* extra) {
        if (event == STRELNET_EVENT_IMAGE && images++ == 0) Strelnet_Close(static_cast<HStrelnet>(extra->handle));
      },
      nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  while (!ended && ElapsedMs(start) < kBound) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended);
  EXPECT_EQ(images.load(), 1);
  int w;
  EXPECT_LT(Strelnet_get_Size(h, &w, &w), 0);  // closed
}

}  // namespace
}  // namespace brinet
