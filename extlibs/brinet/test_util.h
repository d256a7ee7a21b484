// Helpers of the library's tests: scratch folders, child programs, images.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"

namespace brinet::test {

// A fresh folder under the build tree's temporary area, removed by the fixture.
inline std::string MakeScratch(const char* tag) {
  std::string tmpl = std::string(::testing::TempDir()) + "brinet-" + tag + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const char* d = mkdtemp(buf.data());
  return d ? std::string(d) : std::string();
}

inline void RemoveTree(const std::string& dir) {
  if (dir.empty()) return;
  const std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

// All a stream gives until its end.
inline std::string ReadAll(FILE* f) {
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// Output of a shell command (stdout only).
inline std::string Capture(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out = ReadAll(p);
  pclose(p);
  return out;
}

// The bytes of a file (empty when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string out = ReadAll(f);
  fclose(f);
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A test image, top-down padded rows: a horizontal colour ramp with a bright
// square whose place depends on index (so frames differ).
inline std::vector<uint8_t> Pattern(int w, int h, int index, bool rgb) {
  std::vector<uint8_t> img(Image24(w, h), 0);
  const size_t stride = Stride24(w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.data() + stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
      const auto r = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      const auto g = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      const uint8_t b = 96;
      const bool box = x / 16 == index % (w / 16 > 0 ? w / 16 : 1) && y < 16;
      p[0] = box ? 255 : (rgb ? r : b);
      p[1] = box ? 255 : g;
      p[2] = box ? 255 : (rgb ? b : r);
    }
  return img;
}

// Mean absolute difference of two images of equal size and layout.
inline double MeanDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

// The largest mean difference of any 16 x 16 block of two images of w x h.
inline double WorstBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  if (a.size() != b.size()) return 1e9;
  const size_t s = Stride24(w);
  double worst = 0;
  for (int by = 0; by + 16 <= h; by += 16)
    for (int bx = 0; bx + 16 <= w; bx += 16) {
      double sum = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = 3 * bx; x < 3 * (bx + 16); ++x) sum += std::abs(int(a[s * y + x]) - int(b[s * y + x]));
      worst = std::max(worst, sum / (16 * 16 * 3));
    }
  return worst;
}

}  // namespace brinet::test
