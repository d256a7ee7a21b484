// The length-unit table (ten built-in units and up to fourteen that users define), the current length unit,
// the angle unit, and the unit file that keeps them between runs: 24 tagged 176-byte records, the two
// selections and an MD5 of them (5262 bytes; files of the older 12-record layout are read and rewritten in
// the current one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wstr.h"

namespace table {

struct LengthUnit {
  int32_t builtin = 0;
  int32_t used = 0;
  double ratio = -1;  // units per metre; -1 for the pixel unit
  char16_t name[64] = {};
  char16_t abbreviation[16] = {};
  char16_t code[16] = {};

  WString Name() const { return WString(name); }
  WString Abbreviation() const { return WString(abbreviation); }
  WString Code() const { return WString(code); }
};

constexpr int kUnitSlots = 24;
constexpr int kBuiltinUnits = 10;
constexpr size_t kUnitFileSize = 5262;

struct UnitTable {
  std::array<LengthUnit, kUnitSlots> entries{};
  int32_t current = 0;    // slot of the current length unit
  int32_t angleUnit = 1;  // 0 radians, 1 degrees, 2 multiples of pi
};

// The process's table.
UnitTable& Units();
// The built-in entries (names and abbreviations translated), every other slot free; selections at their start.
void ResetUnits(UnitTable& t);
// The names and abbreviations of the built-in entries in the language now in force.
void TranslateBuiltinUnits(UnitTable& t);
// Used entries from slot 0 up to the first free one.
int DefinedUnitCount(const UnitTable& t);
// Copies text into a fixed field, cut to fit with its terminator.
template <size_t N>
void SetUnitText(char16_t (&field)[N], WStringView text) {
  const size_t n = std::min(text.size(), N - 1);
  std::fill(field, field + N, u'\0');
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
}

// The factor radians are multiplied by for an angle unit (1 for anything but 1 and 2).
double AngleUnitFactor(int unit);
// A pixel length shown in the current unit: L × ratio ÷ resolution when the resolution is above DBL_EPSILON
// and the unit's ratio above 0, else L.
double PixelsToUnits(const UnitTable& t, double pixels, double resolution);

// The unit file's bytes of a table.
std::string FormatUnitFile(const UnitTable& t);
// Reads a unit file into a table that holds the built-in units: user units in file order into the free entries,
// then the clamped selections. False when the file is damaged (short, a tag or the digest wrong); the table
// then has the built-in units only, angle unit 1 and the pixel unit.
bool ParseUnitFile(std::string_view bytes, UnitTable& t);

// The built-in units and the program's unit file (a damaged one is kept as ".bad"); and its writing at exit.
void LoadUnits();
void SaveUnits();

}  // namespace table
