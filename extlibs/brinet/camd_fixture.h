// Test helper: brinet-camd started as a child program, with the library's
// fixture to reach it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "camd/camd.h"
#include "child_process.h"
#include "event_sink.h"
#include "library_fixture.h"
#include "test_util.h"

namespace brinet::test {

inline const std::string kBin = BRINET_BIN_DIR;

class CamdTest : public LibraryFixture {
 protected:
  CamdTest() : LibraryFixture("camd") {}

  // env: assignments for the server; wrapper: a program that starts it.
  std::string StartCamd(Child* child, const std::string& args, const std::string& env = "",
                        const std::string& wrapper = "") {
    const std::string out = dir_ + "/camd-" + std::to_string(++servers_) + ".out";
    child->Start(env + " exec " + wrapper + kBin + "/brinet-camd " + args + " --seconds 60 > '" + out + "' 2>&1");
    for (int i = 0; i < 1200 && child->Running(); ++i) {
      std::ifstream f(out);
      std::string line;
      while (std::getline(f, line)) {
        if (line.rfind("ready ", 0) != 0 || f.eof()) continue;  // a whole line only
        const auto stream = line.find("stream="), at = line.find("control=");
        if (stream != std::string::npos) stream_ = line.substr(stream + 7, line.find(' ', stream) - stream - 7);
        return at == std::string::npos ? "" : line.substr(at + 8);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  // The one camera of the server at control (more: further lines of its
  // section), opened and started; null when it is not.
  HStrelnet OpenServed(const std::string& control, const std::string& more = "") {
    return OpenFirst("[Camd]\ncontrol = " + control + "\n" + more);
  }

  static std::vector<uint8_t> Expected(int w, int h, const camd::PatternLook& look) {
    Frame f;
    camd::RenderPattern(w, h, 0, look, true, &f);
    return f.bgr;
  }

  int servers_ = 0;
  std::string stream_;  // the stream URL the last server printed
};

// The CPU time a process has used, in seconds.
inline double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace brinet::test
