/*
 * Holds the property tables of the three camera families and the values of one camera. A
 * PropertyStore copies its family's table when it is built, so it can adapt a range to its camera
 * without changing the shared table. Put checks each value against that copy, and Get, Value and
 * Range read under the same lock.
 */
#include "props.h"

#include "capdeck/capdeck.h"

namespace capdeck {

// Each row gives number, minimum, maximum, default and, where needed, a read-only mark. The tables
// are static, so the returned reference and the pointers from FindProperty stay valid while the
// program runs. The default gains 0x1412 mean red 18 and blue 20.
const std::vector<PropertyDef>& FamilyProperties(int family) {
  static const std::vector<PropertyDef> kfaTable = {
      {kfa::kMono, 0, 1, 0},        {kfa::kHFlip, 0, 1, 0},       {kfa::kVFlip, 0, 1, 0},
      {kfa::kWbMode, 0, 2, 1},      {kfa::kExposureMs, 1, 10000, 40},
      {kfa::kRed, 0, 63, 18},       {kfa::kBlue, 0, 63, 20},      {kfa::kWbLeft, 0, 8191, 0},
      {kfa::kWbRight, 0, 8191, 0},  {kfa::kWbTop, 0, 8191, 0},    {kfa::kWbBottom, 0, 8191, 0},
  };
  // Kfb's packed gains: red in the low byte, blue in the second.
  static const std::vector<PropertyDef> kfbTable = {
      {kfb::kHFlip, 0, 1, 0},       {kfb::kVFlip, 0, 1, 0},        {kfb::kWbX, 0, 8191, 0},
      {kfb::kWbWidth, 0, 8191, 0},  {kfb::kWbY, 0, 8191, 0},       {kfb::kWbHeight, 0, 8191, 0},
      {kfb::kGains, 0x0101, 0x3F3F, 0x1412}, {kfb::kWbMode, 0, 2, 1}, {kfb::kExposureMs, 1, 10000, 40},
      {kfb::kStream, 0, 1, 1},      {kfb::kModel, 0, 255, 0, true}, {kfb::kRed, 0, 255, 128},
      {kfb::kGreen, 0, 255, 64},    {kfb::kBlue, 0, 255, 128},     {kfb::kZoneMode, 0, 1, 0},
      {kfb::kZone, 0, 0, 0},        {kfb::kSerial, 0, 0x7FFFFFFF, 0, true}, {kfb::kBitRate, 1, 40, 8},
  };
  static const std::vector<PropertyDef> kfcTable = {
      {kfc::kGain, 1, 64, 1},       {kfc::kExposureMs, 1, 10000, 40}, {kfc::kAeLeft, 0, 8191, 0},
      {kfc::kAeTop, 0, 8191, 0},    {kfc::kAeRight, 0, 8191, 0},   {kfc::kAeBottom, 0, 8191, 0},
      {kfc::kWbMode, 0, 3, 1},      {kfc::kWbLeft, 0, 8191, 0},    {kfc::kWbTop, 0, 8191, 0},
      {kfc::kWbRight, 0, 8191, 0},  {kfc::kWbBottom, 0, 8191, 0},  {kfc::kRed, 1, 255, 128},
      {kfc::kGreen, 1, 255, 64},    {kfc::kBlue, 1, 255, 128},
  };
  static const std::vector<PropertyDef> none;
  switch (family) {
    case CAPDECK_FAMILY_KFA: return kfaTable;
    case CAPDECK_FAMILY_KFB: return kfbTable;
    case CAPDECK_FAMILY_KFC: return kfcTable;
    default: return none;
  }
}

const PropertyDef* FindProperty(int family, int number) {
  for (const PropertyDef& d : FamilyProperties(family))
    if (d.number == number) return &d;
  return nullptr;
}

// Model and serial are read-only to Put, so their values are written directly here. No lock is
// needed, as no other thread can hold the object yet.
PropertyStore::PropertyStore(int family, int kfbModel, int zoneColumns, int zoneRows) : family_(family) {
  for (const PropertyDef& d : FamilyProperties(family)) {
    ranges_[d.number] = d;
    values_[d.number] = d.def;
  }
  if (family == CAPDECK_FAMILY_KFB) {
    values_[kfb::kModel] = kfbModel;
    values_[kfb::kSerial] = kfbModel > 10 ? 0x1A2B3C4D : 0;
    PropertyDef& zone = ranges_[kfb::kZone];
    // The zone grid rides on the range's maximum: columns in the low byte, rows in the second.
    zone.maximum = (zoneColumns & 0xFF) | ((zoneRows & 0xFF) << 8);
    values_[kfb::kZone] = 0;
  }
}

int PropertyStore::Get(int number, int& value) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = values_.find(number);
  // A number outside the family's table is refused and leaves value as it was.
  if (it == values_.end()) return CAPDECK_E_INVALIDARG;
  value = it->second;
  return CAPDECK_OK;
}

int PropertyStore::Put(int number, int value) {
  std::lock_guard<std::mutex> lock(lock_);
  auto r = ranges_.find(number);
  if (r == ranges_.end() || r->second.readOnly) return CAPDECK_E_INVALIDARG;
  int lo = r->second.minimum, hi = r->second.maximum;
  if (family_ == CAPDECK_FAMILY_KFB && number == kfb::kZone) {
    lo = 0;
    // The packed maximum is turned into the last zone index: 0x0304 gives 4 * 3 - 1 = 11. Without
    // a grid it is -1, so no zone is accepted.
    hi = (hi & 0xFF) * ((hi >> 8) & 0xFF) - 1;
  }
  if (family_ == CAPDECK_FAMILY_KFB && number == kfb::kGains) {
    // Each byte within its own bounds.
    const int red = value & 0xFF, blue = (value >> 8) & 0xFF;
    // Comparing the whole number would not be enough: 0x1040 lies between 0x0101 and 0x3F3F, but
    // its red byte is 64, above the limit of 63.
    if (value < 0 || value > 0xFFFF || red < (lo & 0xFF) || red > (hi & 0xFF) || blue < (lo >> 8) || blue > (hi >> 8))
      return CAPDECK_E_INVALIDARG;
  } else if (value < lo || value > hi) {
    return CAPDECK_E_INVALIDARG;
  }
  values_[number] = value;
  return CAPDECK_OK;
}

int PropertyStore::Range(int number, int& lo, int& hi, int& def) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto r = ranges_.find(number);
  if (r == ranges_.end()) return CAPDECK_E_INVALIDARG;
  lo = r->second.minimum;
  // For the Kfb zone this is the packed grid, not the highest index, so the caller has to split it
  // into columns and rows.
  hi = r->second.maximum;
  def = r->second.def;
  return CAPDECK_OK;
}

int PropertyStore::Value(int number, int fallback) const {
  int v = fallback;
  // The fallback covers only numbers the family does not have; a known property gives its stored
  // value, even 0.
  return Get(number, v) >= 0 ? v : fallback;
}

}  // namespace capdeck
