// What the report tests share: a filled Word or Excel file read back by python-docx or openpyxl, one line
// per found item.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/wstr.h"

namespace report_testing {

inline std::vector<std::string> ReadWith(const char* reader, const WString& path) {
  std::string cmd = std::string("/usr/bin/python3 -W ignore " REPORT_READERS "/") + reader + " '" + WToUtf8(path) + "' 2>&1";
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

inline std::vector<std::string> ReadDocx(const WString& path) { return ReadWith("read_docx.py", path); }
inline std::vector<std::string> ReadXlsx(const WString& path) { return ReadWith("read_xlsx.py", path); }

}  // namespace report_testing
