// brinet-camd served to the library on loopback: the test pattern over HTTP
// MJPEG and RTSP with parameters through the control channel, its token, and
// the emulated USB camera through the camera library.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "brinet/strelnet.h"
#include "camd/camd.h"
#include "child_process.h"
#include "event_sink.h"
#include "library_fixture.h"
#include "test_util.h"

namespace brinet {
namespace {

using test::Child;
using test::EventSink;

const std::string kBin = BRINET_BIN_DIR;

class CamdTest : public test::LibraryFixture {
 protected:
  CamdTest() : LibraryFixture("camd") {}

  // env: assignments for the server; wrapper: a program that starts it.
  std::string StartCamd(Child* child, const std::string& args, const std::string& env = "",
                        const std::string& wrapper = "") {
    const std::string out = dir_ + "/camd-" + std::to_string(++servers_) + ".out";
    child->Start(env + " exec " + wrapper + kBin + "/brinet-camd " + args + " --seconds 60 > '" + out + "' 2>&1");
    for (int i = 0; i < 200; ++i) {
      std::ifstream f(out);
      std::string line;
      while (std::getline(f, line)) {
        if (line.rfind("ready ", 0) != 0) continue;
        const auto at = line.find("control=");
        return at == std::string::npos ? "" : line.substr(at + 8);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  static std::vector<uint8_t> Expected(int w, int h, const camd::PatternLook& look) {
    Frame f;
    camd::RenderPattern(w, h, 0, look, true, &f);
    return f.bgr;
  }

  int servers_ = 0;
};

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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames already on the way
    EXPECT_LT(test::MeanDiff(PullAfter(h, 2, 320, 240), Expected(320, 240, look)), 6.0);
    // The flip the camera does, and the range of the descriptor.
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_HFLIP, 1), 0);
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_HFLIP, &v), 0);
    EXPECT_EQ(v, 1);
    look.hflip = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(test::MeanDiff(PullAfter(h, 2, 320, 240), Expected(320, 240, look)), 6.0);
    EXPECT_LT(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 5000000), 0);
    EXPECT_LT(Strelnet_get_Para(h, STRELNET_PARA_TEMP, &v), 0);
    uint32_t codecs[8];
    EXPECT_EQ(Strelnet_get_Codec(h, codecs, 8), 2);
    // A new resolution: the open handle keeps its size, a reopened one has the new one.
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_RESOLUTION, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PullAfter(h, 2, 320, 240);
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

TEST_F(CamdTest, RtspCameraReconnectsWhenTheServerComesBackAndReportsWhenItVanishes) {
  const int port = test::FreePort(), controlPort = test::FreePort();
  const std::string args = "--protocol rtsp --size 160x120 --fps 25 --port " + std::to_string(port) +
                           " --control-port " + std::to_string(controlPort);
  Child server;
  const std::string control = StartCamd(&server, args);
  ASSERT_FALSE(control.empty());
  WriteConfig("[Camd]\ncontrol = " + control + "\ntimeout_ms = 2000\n");
  StrelnetDevice d;
  ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
  HStrelnet h = Strelnet_Open(d.id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  PullAfter(h, 3, 160, 120);
  server.Stop();
  ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, 60000, h));
  const int before = sink_->Count(STRELNET_EVENT_IMAGE, h);
  ASSERT_FALSE(StartCamd(&server, args).empty());
  EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_IMAGE, before + 5, 60000, h));
  Strelnet_Close(h);
}

TEST_F(CamdTest, ControlChannelWithATokenAdmitsOnlyItsHolder) {
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120", "BRINET_CAMD_TOKEN=letmein-42");
  ASSERT_FALSE(control.empty());
  WriteConfig("[Wrong]\ncontrol = " + control + "\ntoken = guess\ntimeout_ms = 1000\n[Right]\ncontrol = " + control +
              "\ntoken = letmein-42\n");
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
  Strelnet_Close(h);
  // Off loopback the server does not start without a token (nothing is bound).
  Child open;
  open.Start("exec " + kBin + "/brinet-camd --bind 0.0.0.0 --seconds 5 > /dev/null 2>&1");
  int status = 0;
  ASSERT_EQ(waitpid(open.pid(), &status, 0), open.pid());
  EXPECT_EQ(WEXITSTATUS(status), 2);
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
