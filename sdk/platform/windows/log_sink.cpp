// The Windows log sink: "#:" + text + line feed, one OutputDebugStringA call
// per line, no time stamp and no thread id. The level test is the caller's.
#include <cstdarg>
#include <cstdio>

#include "base/log.h"
#include "platform/windows/win_ops.h"

namespace brivo {

// No log file on Windows: a debugger or DebugView reads the lines.
void OpenLogFile() {}
void CloseLogFile() {}

void LogPrint(const char* format, ...) {
  // The text is cut at 1023 characters, as on the other builds.
  char text[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = '\0';
  char line[sizeof text + 3];
  std::snprintf(line, sizeof line, "#:%s\n", text);
  win::Ops().OutputDebugStringA(line);
}

}  // namespace brivo
