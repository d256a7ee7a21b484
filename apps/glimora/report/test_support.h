// What the report tests share: a filled Word or Excel file read back by python-docx or openpyxl, one line
// per found item.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// With REPORT_KEEP naming a folder, a copy of the filled file goes there to be rendered and looked at
// (scripts/render-reports.sh).
inline void KeepForLooking(const WString& path) {
  const char* keep = std::getenv("REPORT_KEEP");
  if (!keep || !*keep) return;
  std::error_code ignored;
  std::filesystem::create_directories(keep, ignored);
  std::filesystem::copy_file(WToUtf8(path), std::filesystem::path(keep) / std::filesystem::path(WToUtf8(path)).filename(),
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

}  // namespace report_testing
