// Where the measurement table keeps its files: <data>/<company>/<program>/<program><ext>, with the company and
// program names the shell gives at start-up; and the ".bad" copies kept of damaged files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wstr.h"

namespace table {

void SetTableFileNames(WStringView company, WStringView program);
const WString& TableCompanyName();
const WString& TableProgramName();
// The UTF-8 path of the program's file with that extension (".unit", ".joj", ...); nothing when the folder
// cannot be had.
std::optional<std::string> TableFilePath(std::string_view ext);

// A configuration file and a bundle are accepted up to these sizes: reading a JSON document takes several
// times its size, and a file beyond them is no table's.
constexpr size_t kMaxConfigFileBytes = size_t{4} << 20;
constexpr size_t kMaxBundleFileBytes = size_t{16} << 20;

// The file's bytes; nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes = kMaxConfigFileBytes);
// Replaces the file (through a temporary file renamed over it); false when it cannot be written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
// Keeps a copy of a damaged or about-to-be-dropped file beside it as "<name>.bad" (the last one wins).
void KeepBadCopy(const std::string& path);

}  // namespace table
