// The name and limits of the next recording when the application names it (astronomy edition, batch
// record, trigger recordings): the record folder with its scheme, the numbered or time name, the rename
// dialog, and a suffix until the name is free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/wstr.h"
#include "shell/helpers.h"

struct RecordNaming {
  WString prefix;
  int nameFormat = 4;  // 0..5 time patterns, 6 running number
  int fileType = 0;    // 0 SER, 1 AVI, 2 MP4
  bool renameDialog = false;
  bool timeLimitOn = false, frameLimitOn = false;
  uint32_t timeLimit = 60, frameLimit = 1000;
};

struct RecordTarget {
  WString path;
  uint32_t timeLimit = 0, frameLimit = 0;  // 0: no limit
};

// "avi" for 1, "mp4" for 2, else "ser".
const char16_t* RecordExtension(int fileType);

struct RecordNamingEnv {
  std::function<bool(const WString& path)> exists;
  // The rename dialog with the proposed name; nullopt when the user cancels.
  std::function<std::optional<WString>(const WString& name)> rename;
};

// The next recording in folder; nullopt when the rename dialog was cancelled. counter is the process-wide
// record counter: every number tried advances it first, so numbers are never handed out twice.
std::optional<RecordTarget> MakeRecordFilePath(const RecordNaming& n, const WString& folder, bool renameAllowed,
                                               uint32_t& counter, const RecordNamingEnv& env,
                                               const LocalTime* time = nullptr);
