// Magnification calibration files (".magn"): a 16-byte magic, the 1024 calibration records of 104 bytes as
// the table keeps them, the current index (32-bit), and the MD5 digest of everything before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wstr.h"
#include "shell/calibration.h"

constexpr size_t kMagnFileSize = 16 + CalibrationTable::kEntries * CalibrationTable::kRecordSize + 4 + 16;

// The scales (pixels per metre) a named calibration may have.
constexpr double kMinScale = 1e-3, kMaxScale = 1e15;

std::vector<uint8_t> WriteMagn(const CalibrationTable& t);
// False (the table unchanged) for bytes of another size or magic, a wrong digest, a name without its
// terminator, a named entry's scale outside kMinScale..kMaxScale or an index outside -1..1023; the reason
// goes to why.
bool ReadMagn(const uint8_t* data, size_t size, CalibrationTable& t, std::string* why = nullptr);
bool SaveMagnFile(WStringView path, const CalibrationTable& t);
bool LoadMagnFile(WStringView path, CalibrationTable& t, std::string* why = nullptr);
