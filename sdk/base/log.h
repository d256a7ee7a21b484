// The library's one log writer and the process-wide private flag word.
#pragma once
#include <atomic>
#include <cstdint>

namespace brivo {

// Log switches of the private flag word.
inline constexpr uint32_t LOG_ERROR = 0x100;
inline constexpr uint32_t LOG_TRACE = 0x200;
inline constexpr uint32_t LOG_FLUSH = 0x400;
inline constexpr uint32_t LOG_TABLES = 0x1000;

// Read at every log site without a lock; DllputPrivateFlag changes it.
extern std::atomic<uint32_t> PrivateFlags;

inline bool TraceOn() { return (PrivateFlags.load(std::memory_order_relaxed) & LOG_TRACE) != 0; }
inline bool ErrorLogOn() { return (PrivateFlags.load(std::memory_order_relaxed) & (LOG_ERROR | LOG_TRACE)) != 0; }

// Chooses "pylvex.log" in the home folder, else in the working folder, but only
// when that file already exists and is writable; the chosen file is emptied.
void OpenLogFile();
// Closes the log file (tests; the library keeps it open for the process).
void CloseLogFile();

// Writes "[h:mm:ss.mmm][tid]text\n"; does nothing without a log file. The level
// test is the caller's.
#if defined(_WIN32)
// The C99 printf of mingw (__USE_MINGW_ANSI_STDIO), which knows %hh and %z.
void LogPrint(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// Table dumps, written only with both LOG_TABLES and LOG_TRACE set.
void LogByteTable(const char* name, const uint8_t* table, uint8_t lastIndex);
void LogWordTable(const char* name, const uint16_t* table, uint16_t lastIndex);

// Formats one log line into buf (at most size bytes, terminated); returns its length.
// Exposed so the line format can be checked with a fixed clock and thread id.
int FormatLogLine(char* buf, int size, uint32_t ms, uint32_t tid, const char* text);

}  // namespace brivo

#define BRIVO_TRACE(...)                                    \
  do {                                                      \
    if (::brivo::TraceOn()) ::brivo::LogPrint(__VA_ARGS__); \
  } while (0)
#define BRIVO_ERROR(...)                                       \
  do {                                                         \
    if (::brivo::ErrorLogOn()) ::brivo::LogPrint(__VA_ARGS__); \
  } while (0)
