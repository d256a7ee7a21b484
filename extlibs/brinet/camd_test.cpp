// brinet-camd served to the library on loopback: the test pattern over HTTP
// MJPEG and RTSP with parameters through the control channel, its token, and
// the emulated USB camera through the camera library.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "brinet/strelnet.h"
#include "camd_fixture.h"
#include "control.h"

namespace brinet {
namespace {

using test::Child;
using test::CamdTest;
using test::EventSink;
using test::kBin;

// A server without a client encodes nothing; one client starts the encoder,
// its leaving stops it again.
TEST_F(CamdTest, ServersEncodeOnlyWhileAClientTakesTheStream) {
  for (const bool rtsp : {false, true}) {
    SCOPED_TRACE(rtsp ? "rtsp" : "http");
    camd::PatternOptions o;
    o.width = 160;
    o.height = 120;
    auto source = camd::MakePatternSource(o);
    camd::FrameHub hub;
    std::string error;
    int port = 0;
    const int fd = camd::Listen("127.0.0.1", 0, &port, &error);
    ASSERT_GE(fd, 0) << error;
    auto server = rtsp ? camd::MakeRtspServer(&hub, o.fps, nullptr, &error) : camd::MakeHttpMjpegServer(&hub, 85, nullptr);
    ASSERT_TRUE(server) << error;
    ASSERT_TRUE(source->Start(&hub));
    server->Start(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a dozen frames made, none taken
    EXPECT_EQ(server->encoded(), 0u);

    WriteConfig(std::string("[Served]\nurl = ") + (rtsp ? "rtsp" : "http") + "://127.0.0.1:" + std::to_string(port) +
                (rtsp ? "/live" : "/cam") + "\n");
    StrelnetDevice d;
    ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
    HStrelnet h = Strelnet_Open(d.id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
    PullAfter(h, 3, 160, 120);
    EXPECT_GE(server->encoded(), 3u);
    Strelnet_Close(h);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server->viewers() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->viewers(), 0);
    const uint64_t left = server->encoded();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(server->encoded(), left + 1) << "a frame on its way when the client left, no more";
    server->Stop();
    hub.Close();
    source->Stop();
  }
}

TEST_F(CamdTest, PatternOverHttpAndRtspWithParametersRoundTrippingThroughTheControlChannel) {
  for (const char* protocol : {"http", "rtsp"}) {
    SCOPED_TRACE(protocol);
    sink_->Clear();
    Child server;
    const std::string control =
        StartCamd(&server, std::string("--protocol ") + protocol + " --size 320x240 --fps 25 --still --quality 95");
    ASSERT_FALSE(control.empty());
    WriteConfig("[Pattern]\ncontrol = " + control + "\n");
    StrelnetDevice d;
    ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
    EXPECT_STREQ(d.displayname, "Pattern");
    EXPECT_STREQ(d.model, "test pattern");
    EXPECT_TRUE(d.flag & STRELNET_FLAG_CONTROL);
    EXPECT_EQ(d.range[STRELNET_PARA_EXPOTIME].disabled, 0u);
    EXPECT_EQ(d.range[STRELNET_PARA_EXPOTIME].min, 100);
    EXPECT_EQ(d.range[STRELNET_PARA_EXPOTIME].def, 10000);
    EXPECT_NE(d.range[STRELNET_PARA_TEMP].disabled, 0u);
    StrelnetResolution res{};
    ASSERT_EQ(Strelnet_get_Resolution(d.id, &res), 2);
    EXPECT_EQ(res.width[0], 320);
    EXPECT_EQ(res.height[1], 120);

    HStrelnet h = Strelnet_Open(d.id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
    camd::PatternLook look;
    EXPECT_LT(test::MeanDiff(PullAfter(h, 3, 320, 240), Expected(320, 240, look)), 6.0);

    // Exposure: put, the server's change event, read back, a brighter picture.
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 15000), 0);
    ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_PARA, 1, 60000, h));
    int v = 0;
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_EXPOTIME, &v), 0);
    EXPECT_EQ(v, 15000);
    look.exposureUs = 15000;
    // Frames already on the way show the old setting; a later one the new.
    const auto shows = [&](const camd::PatternLook& l) {
      return [want = Expected(320, 240, l)](const std::vector<uint8_t>& f) { return test::MeanDiff(f, want) < 6.0; };
    };
    EXPECT_TRUE(PullUntil(h, 320, 240, shows(look)));
    // The flip the camera does, and the range of the descriptor.
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_HFLIP, 1), 0);
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_HFLIP, &v), 0);
    EXPECT_EQ(v, 1);
    look.hflip = true;
    EXPECT_TRUE(PullUntil(h, 320, 240, shows(look)));
    EXPECT_LT(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 5000000), 0);
    EXPECT_LT(Strelnet_get_Para(h, STRELNET_PARA_TEMP, &v), 0);
    uint32_t codecs[8];
    EXPECT_EQ(Strelnet_get_Codec(h, codecs, 8), 2);
    // A new resolution: the open handle keeps its size, a reopened one has
    // the new one. The server takes settings in order: a frame that shows the
    // exposure put after the resolution comes at the new resolution.
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_RESOLUTION, 1), 0);
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 5000), 0);
    look.exposureUs = 5000;
    EXPECT_TRUE(PullUntil(h, 320, 240, shows(look)));
    Strelnet_Close(h);
    h = Strelnet_Open(d.id);
    ASSERT_NE(h, nullptr);
    int w = 0, ht = 0;
    ASSERT_EQ(Strelnet_get_Size(h, &w, &ht), 0);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(ht, 120);
    Strelnet_Close(h);
  }
}

// The server goes away and comes back on the same ports: the stream comes
// back, and so do the parameters and their change events.
TEST_F(CamdTest, CameraReconnectsStreamAndControlWhenTheServerComesBackAndReportsWhenItVanishes) {
  for (const char* protocol : {"rtsp", "http"}) {
    SCOPED_TRACE(protocol);
    sink_->Clear();
    const int port = test::FreePort(), controlPort = test::FreePort();
    const std::string args = std::string("--protocol ") + protocol + " --size 160x120 --fps 25 --port " +
                             std::to_string(port) + " --control-port " + std::to_string(controlPort);
    Child server;
    const std::string control = StartCamd(&server, args);
    ASSERT_FALSE(control.empty());
    HStrelnet h = OpenServed(control, "timeout_ms = 2000\n");
    ASSERT_NE(h, nullptr);
    PullAfter(h, 3, 160, 120);
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_AGAIN, 150), 0);
    ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_PARA, 1, 60000, h));
    server.Stop();
    ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, 60000, h));
    int v = 0;
    EXPECT_LT(Strelnet_get_Para(h, STRELNET_PARA_AGAIN, &v), 0);  // nobody there
    const int before = sink_->Count(STRELNET_EVENT_IMAGE, h);
    ASSERT_FALSE(StartCamd(&server, args).empty());
    EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_IMAGE, before + 5, 60000, h));
    // The restarted server has its defaults; settings reach it again, and
    // their change events come back from it.
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_AGAIN, &v), 0);
    EXPECT_EQ(v, 100);
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_AGAIN, 200), 0);
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_AGAIN, &v), 0);
    EXPECT_EQ(v, 200);
    // The watch comes back after its own back-off: changes until one is reported.
    bool reported = false;
    for (int i = 0; i < 120 && !reported; ++i) {
      const int events = sink_->Count(STRELNET_EVENT_PARA, h);
      ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_AGAIN, 201 + i % 2), 0);
      reported = sink_->WaitFor(STRELNET_EVENT_PARA, events + 1, 500, h);
    }
    EXPECT_TRUE(reported);
    Strelnet_Close(h);
  }
}

// The first reply line of a request sent raw to host:port.
std::string FirstReplyLine(const std::string& hostPort, const std::string& request) {
  LineConn c(ConnectTcp(hostPort, After(60000)));
  std::string line;
  if (c.fd() < 0 || !c.WriteLine(request) || c.ReadLine(&line, 60000) != LineConn::kLine) return {};
  return line;
}

std::string HostPortOf(const std::string& url) {
  const auto at = url.find("://") + 3;
  return url.substr(at, url.find('/', at) - at);
}

TEST_F(CamdTest, WithATokenOnlyItsHolderReachesTheControlChannelAndTheStream) {
  for (const char* protocol : {"http", "rtsp"}) {
    SCOPED_TRACE(protocol);
    sink_->Clear();
    Child server;
    const std::string control =
        StartCamd(&server, std::string("--protocol ") + protocol + " --size 160x120", "BRINET_CAMD_TOKEN=letmein-42");
    ASSERT_FALSE(control.empty());
    WriteConfig("[Wrong]\ncontrol = " + control + "\ntoken = guess\ntimeout_ms = 1000\n[Right]\ncontrol = " +
                control + "\ntoken = letmein-42\n");
    StrelnetDevice d[2];
    ASSERT_EQ(Strelnet_Enum(d, 2), 2);
    EXPECT_FALSE(d[0].flag & STRELNET_FLAG_CONTROL);  // refused: listed, not served
    EXPECT_TRUE(d[1].flag & STRELNET_FLAG_CONTROL);
    EXPECT_EQ(Strelnet_Open(d[0].id), nullptr);
    HStrelnet h = Strelnet_Open(d[1].id);
    ASSERT_NE(h, nullptr);
    int v = 0;
    EXPECT_EQ(Strelnet_get_Para(h, STRELNET_PARA_AGAIN, &v), 0);
    EXPECT_EQ(v, 100);
    ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
    PullAfter(h, 2, 160, 120);
    // The stream without a ticket, or with a made-up one, is refused.
    const std::string streamAt = HostPortOf(stream_);
    const bool http = std::string(protocol) == "http";
    for (const std::string& path : {std::string(http ? "/cam" : "/live"), std::string(http ? "/cam/" : "/live/") +
                                                                             std::string(32, '0')}) {
      SCOPED_TRACE(path);
      const std::string line =
          http ? FirstReplyLine(streamAt, "GET " + path + " HTTP/1.0\r\n\r")
               : FirstReplyLine(streamAt, "DESCRIBE rtsp://" + streamAt + path + " RTSP/1.0\r\nCSeq: 1\r\n\r");
      EXPECT_NE(line.find("403"), std::string::npos) << line;
    }
    Strelnet_Close(h);
  }
  // Off loopback the server does not start without a token (nothing is bound).
  Child open;
  open.Start("exec " + kBin + "/brinet-camd --bind 0.0.0.0 --seconds 5 > /dev/null 2>&1");
  int status = 0;
  ASSERT_EQ(waitpid(open.pid(), &status, 0), open.pid());
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(CamdTest, TheTokenFileIsItsFirstLineAndAnUnreadableOneStopsTheServer) {
  const std::string file = dir_ + "/token";
  std::ofstream(file) << "letmein-42\r\nsecond line\n";
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120 --token-file '" + file + "'");
  ASSERT_FALSE(control.empty());
  WriteConfig("[Right]\ncontrol = " + control + "\ntoken = letmein-42\n");
  StrelnetDevice d;
  ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
  EXPECT_TRUE(d.flag & STRELNET_FLAG_CONTROL);
  server.Stop();
  std::ofstream(dir_ + "/empty");
  for (const std::string& bad : {dir_ + "/missing", dir_ + "/empty", dir_}) {
    SCOPED_TRACE(bad);
    Child refused;
    refused.Start("exec " + kBin + "/brinet-camd --token-file '" + bad + "' --seconds 5 > '" + dir_ +
                  "/refused.out' 2>&1");
    int status = 0;
    ASSERT_EQ(waitpid(refused.pid(), &status, 0), refused.pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(test::ReadFile(dir_ + "/refused.out").find("token file"), std::string::npos);
  }
}

TEST_F(CamdTest, EmulatedUsbCameraServedThroughTheCameraLibrary) {
  if (access((kBin + "/brivo-emucam").c_str(), X_OK) != 0 || access((kBin + "/libbrivo.so").c_str(), R_OK) != 0)
    GTEST_SKIP() << "camera library or emulator not built";
  Child server;
  const std::string control = StartCamd(&server, "--source camera", "", kBin + "/brivo-emucam --product 0x6310 -- ");
  ASSERT_FALSE(control.empty());
  WriteConfig("[USB]\ncontrol = " + control + "\n");
  StrelnetDevice d;
  ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
  EXPECT_TRUE(d.flag & STRELNET_FLAG_CONTROL);
  EXPECT_EQ(d.range[STRELNET_PARA_EXPOTIME].disabled, 0u);
  StrelnetResolution res{};
  EXPECT_GE(Strelnet_get_Resolution(d.id, &res), 1);
  HStrelnet h = Strelnet_Open(d.id);
  ASSERT_NE(h, nullptr);
  int w = 0, ht = 0, index = -1;
  ASSERT_EQ(Strelnet_get_Size(h, &w, &ht), 0);
  ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_RESOLUTION, &index), 0);
  ASSERT_TRUE(index >= 0 && index < static_cast<int>(res.count));
  EXPECT_EQ(w, res.width[index]);
  EXPECT_EQ(ht, res.height[index]);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  auto frame = PullAfter(h, 3, w, ht);
  // The emulator's chart is not flat: the frame has structure.
  int lo = 255, hi = 0;
  for (uint8_t b : frame) lo = std::min<int>(lo, b), hi = std::max<int>(hi, b);
  EXPECT_GT(hi - lo, 100);
  ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_HFLIP, 1), 0);
  int v = 0;
  ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_HFLIP, &v), 0);
  EXPECT_EQ(v, 1);
  // White balance the way the camera takes it, one value kept while the other changes.
  const bool gains = (d.flag & STRELNET_FLAG_WB_RGB_GAIN) != 0;
  const int first = gains ? STRELNET_PARA_WBGAIN_R : STRELNET_PARA_TEMP;
  const int second = gains ? STRELNET_PARA_WBGAIN_B : STRELNET_PARA_TINT;
  ASSERT_EQ(d.range[first].disabled, 0u);
  ASSERT_EQ(Strelnet_put_Para(h, first, gains ? 40 : 5000), 0);
  ASSERT_EQ(Strelnet_put_Para(h, second, gains ? -30 : 1200), 0);
  ASSERT_EQ(Strelnet_get_Para(h, first, &v), 0);
  EXPECT_NEAR(v, gains ? 40 : 5000, gains ? 0 : 50);
  ASSERT_EQ(Strelnet_get_Para(h, second, &v), 0);
  EXPECT_NEAR(v, gains ? -30 : 1200, gains ? 0 : 12);
  const int want = d.range[STRELNET_PARA_EXPOTIME].def * 2;
  ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, want), 0);
  ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_EXPOTIME, &v), 0);
  EXPECT_NEAR(v, want, want / 20);
  Strelnet_Close(h);
}

}  // namespace
}  // namespace brinet
