// The HTTP Motion-JPEG response parser on the ways cameras send pictures,
// fed whole and a byte at a time.
#include <gtest/gtest.h>

#include "fake_server.h"
#include "http_mjpeg.h"

namespace brinet {
namespace {

// Makes a string of picture bytes, so that they can be joined to response text and compared with
// EXPECT_EQ.
std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Feeds the response in pieces of step bytes, the last one possibly shorter, and empties the
// parser after each. Feed's result is dropped: a broken response shows in p->failed(), which the
// caller checks. step must not be 0, or the loop would not advance. The parser is not told that
// the input ended, so a picture counts only once the bytes fed complete it.
std::vector<std::vector<uint8_t>> PartsOf(const std::string& response, size_t step, MjpegResponseParser* p) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> part;
  for (size_t i = 0; i < response.size(); i += step) {
    p->Feed(reinterpret_cast<const uint8_t*>(response.data()) + i, std::min(step, response.size() - i));
    while (p->NextPart(&part)) out.push_back(part);
  }
  return out;
}

TEST(MjpegResponseParser, ReadsTheWaysCamerasSendPictures) {
  const std::string a = Text(test::SeqJpeg(1)), b = Text(test::SeqJpeg(2));
  std::string chunked;
  for (size_t i = 0; i < a.size() + b.size(); i += 700) {
    const std::string piece = (a + b).substr(i, 700);
    char size[16];
    snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  const struct {
    const char* name;
    std::string response;
    std::vector<std::string> pictures;
  } cases[] = {
      {"multipart with lengths",
       std::string(test::kMultipartHead) + test::Part(test::SeqJpeg(1)) + test::Part(test::SeqJpeg(2)),
       {a, b}},
      {"multipart without lengths, an empty part, the last boundary",
       std::string(test::kMultipartHead) + test::Part(test::SeqJpeg(1), false) + test::Part({}, false) +
           test::Part(test::SeqJpeg(2), false) + "--frame--\r\n",
       {a, b}},
      {"the dashes in the boundary, quoted",
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=\"--myboundary\"\r\n\r\n"
       "--myboundary\r\nContent-Type: image/jpeg\r\n\r\n" +
           a + "\r\n--myboundary\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b + "\r\n",
       {a, b}},
      {"back to back, chunked",
       "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, {a, b}},
      {"back to back, a picture cut short", "HTTP/1.0 200 OK\r\n\r\n" + a.substr(0, a.size() / 2) + b,
       {a.substr(0, a.size() / 2), b}},
  };
  for (const auto& c : cases) {
    // Single bytes split each line end, boundary and JPEG marker; sevens move the cuts against
    // them. Each run takes a fresh parser, as a parser keeps the state of one response.
    for (size_t step : {c.response.size(), size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
      MjpegResponseParser p;
      const auto parts = PartsOf(c.response, step, &p);
      EXPECT_FALSE(p.failed()) << p.error();
      EXPECT_EQ(p.status(), 200);
      // ASSERT ends the test on a wrong count, since the loop below indexes the expected pictures
      // by the parts found.
      ASSERT_EQ(parts.size(), c.pictures.size());
      for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(Text(parts[i]), c.pictures[i]) << i;
    }
  }
}

TEST(MjpegResponseParser, BoundsWhatAServerSends) {
  const struct {
    const char* name;
    std::string response;
  } cases[] = {
      {"endless head", "HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'x')},
      {"part longer than allowed",
       std::string(test::kMultipartHead) + "--frame\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x')},
      {"no length, no boundary", std::string(test::kMultipartHead) + "--frame\r\n\r\n" + std::string(3000, 'x')},
      {"no boundary where one is due", std::string(test::kMultipartHead) + std::string(10000, '\n')},
      {"no picture", "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n" +
                         std::string(70000, '#')},
      {"multipart without boundary", "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n"},
      {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With parts held to 1000 bytes, both the declared 2000 and the 3000 without a boundary are
    // too long. Only failed() is checked, not which bound or syntax rule stopped the response.
    MjpegResponseParser p(1000);
    PartsOf(c.response, 512, &p);
    EXPECT_TRUE(p.failed());
  }
  // A redirect: its status and where, no body.
  MjpegResponseParser p;
  PartsOf("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2/cam\r\n\r\nignored", 3, &p);
  EXPECT_FALSE(p.failed());
  EXPECT_EQ(p.status(), 302);
  // The name was sent as "Location": the lookup must not depend on case.
  EXPECT_EQ(p.Header("LOCATION"), "http://127.0.0.2/cam");
  // The body counts as done although no Content-Length says so and more bytes follow the head.
  EXPECT_TRUE(p.bodyDone());
}

}  // namespace
}  // namespace brinet
