// The measurement defaults and their store under the per-user key SOFTWARE\<company>\<program>\overlaylib:
// the per-type drawing defaults of new objects ("POINT_len", "RECTANGLE_logpen.lopnColor", ...), the scale
// bar and text groups, the general options, the statistics switches, the name prefixes and the list layout;
// each read with its load rule (a value counts only with its type and size) and written back at exit, a few
// at the moment they change. InitMeasureDefaults is the measurement table's start-up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/win32.h"
#include "platform/wstr.h"
#include "table/layout.h"

namespace table {

// Every number of the store by value name: the per-type groups ("POINT_len", "RECTANGLE_logpen.lopnColor"),
// the scale bar and text groups, and the general options ("Decimal" ... "ShowSubobj", "StaCount" ...).
struct DefaultsState {
  std::map<std::string, int64_t, std::less<>> values;
  WString textFace;          // "TEXT_logfont.lfFaceName"
  WString namePrefixes[25];  // 1..24; 0 is empty
  bool prefixesLoaded = false;
  HKEY key = nullptr;        // the open key, null until InitMeasureDefaults opened it

  int64_t Get(std::string_view name) const;
  bool On(std::string_view name) const { return Get(name) != 0; }
};
DefaultsState& Defaults();

// The label-item captions (bits 0..22 of a label mix), looked up at start-up.
const std::vector<WString>& LabelItemCaptions();
// The label items a type prefix may show, as a mask.
uint64_t AllowedLabelItems(std::string_view prefix);
// Every value name of the per-type groups (for tests and the option sheet).
std::vector<std::string> ShapeDefaultNames();

// Fixed defaults: the tables' values and the built-in list layout.
void ResetShapeDefaults();
// Reads every value under the key except the layout and the name prefixes.
void LoadShapeDefaults();
// Writes every value that is written at exit (nothing when the key was never opened).
void SaveShapeDefaults();
// The stored layout checked into the block (in: the current layout); true when accepted.
bool LoadMeasureListLayout(MeasureListLayout& block);
void SaveMeasureListLayout();

// The name prefixes ("NamePrefix%u"): read on first use; a change is stored at once (the built-in prefix
// removes the stored value).
const WString& BuiltinNamePrefix(int index);
void LoadNamePrefixes();
WString GetNamePrefix(int index);
bool SetNamePrefix(int index, WStringView text);

// A statistics switch written at once (REG_DWORD 1 or 0).
void WriteStatisticsSwitch(const char* option, bool on);
// "ShowSubobj" written at once.
void WriteShowSubobj(bool on);

// The key path under HKEY_CURRENT_USER.
WString DefaultsKeyPath();
// The start-up: defaults, the key, stored values, the unit file, the table configuration files, the layout.
// False when the key cannot be had (nothing then is loaded or saved).
bool InitMeasureDefaults();

}  // namespace table
