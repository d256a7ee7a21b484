// What the report tests share: a filled Word file read back by python-docx, one line per found item.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/wstr.h"

namespace report_testing {

inline std::vector<std::string> ReadDocx(const WString& path) {
  std::string cmd = "/usr/bin/python3 -W ignore " REPORT_READERS "/read_docx.py '" + WToUtf8(path) + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> f(popen(cmd.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  std::array<char, 4096> buf;
  while (f && fgets(buf.data(), buf.size(), f.get())) {
    std::string l = buf.data();
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

}  // namespace report_testing
