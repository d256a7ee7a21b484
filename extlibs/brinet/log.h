// The library's diagnostics: to stderr while private flag bit 1 is set.
#pragma once

#include <atomic>

namespace brinet {

extern std::atomic<unsigned> g_priFlag;
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brinet
