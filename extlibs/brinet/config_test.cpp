// The camera configuration: sections, keys and identities.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "brinet/strelnet.h"
#include "config.h"
#include "network.h"
#include "test_util.h"

namespace brinet {
namespace {

TEST(Config, SectionsBecomeCamerasWithTheirKeys) {
  const auto cams = ParseConfig(
      "# cameras\n"
      "[Bench]\n url = rtsp://127.0.0.1:8554/live \n transport=udp\nlisten = yes\ntimeout_ms = 10\n"
      "[No stream]\nmodel = x\n"
      "stray = 1\n"
      "[Server]\r\ncontrol = 127.0.0.1:7070\r\ntoken = s3cret\r\nmodel = M1\n"
      "[Last]\nurl = http://127.0.0.1:8080/cam\n");
  // Four sections go in and three come out: "No stream" has neither url nor control, so [Server]
  // is entry 1 and [Last] entry 2.
  ASSERT_EQ(cams.size(), 3u);
  EXPECT_EQ(cams[0].name, "Bench");
  EXPECT_EQ(cams[0].url, "rtsp://127.0.0.1:8554/live");
  EXPECT_EQ(cams[0].transport, "udp");
  EXPECT_TRUE(cams[0].listen);
  EXPECT_EQ(cams[0].timeoutMs, 100);  // clamped
  EXPECT_EQ(cams[1].control, "127.0.0.1:7070");
  EXPECT_EQ(cams[1].token, "s3cret");
  EXPECT_EQ(cams[1].model, "M1");
  EXPECT_FALSE(cams[2].listen);
  // Identities are stable, differ between entries and fit the record's 64 bytes.
  EXPECT_EQ(cams[0].Identity(), ParseConfig("[Bench]\nurl = rtsp://127.0.0.1:8554/live\n")[0].Identity());
  EXPECT_NE(cams[0].Identity(), ParseConfig("[Other name]\nurl = rtsp://127.0.0.1:8554/live\n")[0].Identity());
  EXPECT_NE(cams[0].Identity(), cams[2].Identity());
  EXPECT_NE(cams[1].Identity(), cams[2].Identity());
  EXPECT_LT(cams[1].Identity().size(), 64u);
}

// The expected result takes scheme, port and path from the url but the host from the control
// address. A url with another scheme, without a numeric port or with a space gives an empty
// string.
TEST(Config, ACameraServerNamesOnlyAStreamOnItsOwnHost) {
  const struct {
    const char* url;
    const char* control;
    const char* taken;
  } cases[] = {
      {"rtsp://127.0.0.1:8554/live", "127.0.0.1:7070", "rtsp://127.0.0.1:8554/live"},
      {"http://10.9.9.9:8080/cam", "127.0.0.5:7070", "http://127.0.0.5:8080/cam"},  // the server's own host
      {"http://[::1]:8080/cam", "[::1]:7070", "http://[::1]:8080/cam"},
      {"file:///etc/passwd", "127.0.0.1:7070", ""},
      {"concat:a|b", "127.0.0.1:7070", ""},
      {"rtsp://127.0.0.1/live", "127.0.0.1:7070", ""},  // no port
      {"http://127.0.0.1:80x/cam", "127.0.0.1:7070", ""},
      {"http://127.0.0.1:8080/a b", "127.0.0.1:7070", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StreamOnServerHost(c.url, c.control), c.taken) << c.url;
}

// A device reads without end and a FIFO blocks its reader: neither is taken
// as the configuration, nor is a file past the size limit.
TEST(Config, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::string dir = test::MakeScratch("config");
  const std::string fifo = dir + "/fifo.conf", big = dir + "/big.conf", good = dir + "/good.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // The block closes the stream, so the whole file is written out before it is read.
    std::ofstream f(big);
    f << "[Big]\nurl = http://127.0.0.1:9/a\n";
    // The valid section comes before the padding, so a reader that merely cut the file at the
    // limit would still find one camera. Zero cameras shows that the whole file is refused.
    f << std::string(kMaxConfigBytes, '#') << "\n";
  }
  std::ofstream(good) << "[Good]\nurl = http://127.0.0.1:9/a\n";
  const struct {
    std::string path;
    int cameras;
  } cases[] = {{"/dev/zero", 0}, {fifo, 0}, {big, 0}, {dir, 0}, {good, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("BRINET_CONFIG", c.path.c_str(), 1);
    // Runs on its own thread, so a blocked read shows up as a failure with a message instead of a
    // silent hang.
    auto done = std::async(std::launch::async, [] {
      // Room for two although at most one is expected, so that a surplus camera can show in the
      // count.
      StrelnetDevice list[2];
      return Strelnet_Enum(list, 2);
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "Strelnet_Enum blocked";
      // With O_NONBLOCK this open fails at once when no reader waits, so it cannot block the test
      // itself. When it succeeds, the close gives the reader an end of file.
      const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked reader go
      if (w >= 0) close(w);
    }
    // Waits for the thread to finish before the next pass changes the environment it reads.
    EXPECT_EQ(done.get(), c.cameras);
  }
  // Later tests in the same process would otherwise still be pointed at the scratch directory.
  unsetenv("BRINET_CONFIG");
  test::RemoveTree(dir);
}

}  // namespace
}  // namespace brinet
