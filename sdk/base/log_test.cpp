/*
 * Tests the log writer through a real file and the line format through a plain buffer. The LogFile
 * fixture moves into a temporary folder, so the relative name pylvex.log reaches a file of the
 * test's own. The tests then steer the output through PrivateFlags, which the fixture saves and
 * restores.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>

namespace brivo {
namespace {

namespace fs = std::filesystem;

// Runs a test in a fresh working folder; the home folder's log must not exist.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getpwuid(getuid())->pw_dir;
    if (fs::exists(fs::path(home) / "pylvex.log")) GTEST_SKIP() << "a pylvex.log in the home folder takes precedence";
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("brivo-log-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    saved_flags_ = PrivateFlags.load();
  }
  void TearDown() override {
    // gtest runs TearDown even after a skip in SetUp. dir_ is still empty then, and nothing was
    // changed that needs undoing.
    if (dir_.empty()) return;
    CloseLogFile();
    PrivateFlags.store(saved_flags_);
    // Leaves the temporary folder before deleting it, since it is the working folder until here.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static std::string Read(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  fs::path old_, dir_;
  uint32_t saved_flags_ = 0;
};

TEST_F(LogFile, IsNeverCreated) {
  OpenLogFile();
  LogPrint("%s", "nothing");
  CloseLogFile();
  EXPECT_FALSE(fs::exists("pylvex.log"));
}

TEST_F(LogFile, AnExistingWritableFileIsEmptiedAndReceivesLines) {
  { std::ofstream("pylvex.log") << "old content\n"; }
  OpenLogFile();
  EXPECT_EQ(Read("pylvex.log"), "");
  // LOG_FLUSH is needed because Read opens the file separately and would not see lines still in
  // the writer's buffer.
  PrivateFlags.store(LOG_TRACE | LOG_FLUSH);
  BRIVO_TRACE("%s: <--", "Start");
  PrivateFlags.store(LOG_FLUSH);
  BRIVO_TRACE("%s", "not written without the trace bit");
  PrivateFlags.store(LOG_ERROR | LOG_FLUSH);
  BRIVO_ERROR("%s: failed", "Open");
  std::string text = Read("pylvex.log");
  EXPECT_NE(text.find("]Start: <--\n"), std::string::npos) << text;
  EXPECT_NE(text.find("]Open: failed\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_EQ(text[0], '[');
}

TEST_F(LogFile, TablesNeedBothTraceAndTablesBits) {
  { std::ofstream("pylvex.log"); }
  OpenLogFile();
  uint8_t table[256];
  // Values run against the index, so a dump that mixed up the two would show.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  PrivateFlags.store(LOG_TABLES | LOG_FLUSH);
  LogByteTable("FinalLut", table, 255);
  EXPECT_EQ(Read("pylvex.log"), "");
  PrivateFlags.store(LOG_TABLES | LOG_TRACE | LOG_FLUSH);
  LogByteTable("FinalLut", table, 255);
  std::string text = Read("pylvex.log");
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // 256 entries at eight to a line make 32 lines.
  EXPECT_EQ(lines, 32u);
  EXPECT_NE(text.find("]FinalLut: [0] = 255, [1] = 254, [2] = 253"), std::string::npos);
  EXPECT_NE(text.find("[255] = 0\n"), std::string::npos);
  uint16_t words[4] = {1000, 2000, 3000, 65535};
  LogWordTable("Lut16", words, 3);  // a short last row shows zeros, reads nothing past the table
  text = Read("pylvex.log");
  EXPECT_NE(text.find("Lut16: [0] = 1000, [1] = 2000, [2] = 3000, [3] = 65535, [4] = 0"), std::string::npos);
}

TEST(LogLine, Format) {
  char buf[256];
  // The sum is 3725004 ms: 1 hour, 2 minutes, 5 seconds and 4 ms.
  FormatLogLine(buf, sizeof buf, (3600 + 2 * 60 + 5) * 1000 + 4, 4242, "text");
  EXPECT_STREQ(buf, "[1:02:05.004][4242]text\n");
  FormatLogLine(buf, sizeof buf, 30u * 3600000u + 59999u, 1, "x");  // hours are not limited to 24
  EXPECT_STREQ(buf, "[30:00:59.999][1]x\n");
  char small[16];
  // The buffer holds 16 bytes, so the line is cut to 15 characters: the newline goes to index 14
  // and the terminator to index 15.
  int n = FormatLogLine(small, sizeof small, 0, 7, "a long text that does not fit");
  EXPECT_EQ(n, 15);
  EXPECT_EQ(small[14], '\n');
  EXPECT_EQ(small[15], '\0');
}

}  // namespace
}  // namespace brivo
