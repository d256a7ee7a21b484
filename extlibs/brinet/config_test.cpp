// The camera configuration: sections, keys and identities.
#include <gtest/gtest.h>

#include "config.h"
#include "network.h"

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

}  // namespace
}  // namespace brinet
