// The numbered properties of the capture library's own camera families (Kfa, Kfb, Kfc): their ranges and
// defaults, and one camera's values.
#pragma once

#include <map>
#include <mutex>
#include <vector>

namespace capdeck {

struct PropertyDef {
  int number;
  int minimum, maximum, def;
  bool readOnly = false;
};

// The table of a family (CAPDECK_FAMILY_KFA, _KFB, _KFC); empty for others.
const std::vector<PropertyDef>& FamilyProperties(int family);
const PropertyDef* FindProperty(int family, int number);

// Property numbers the library itself reads (the rest only keep their values).
namespace kfa {
constexpr int kMono = 1, kHFlip = 3, kVFlip = 4, kWbMode = 8, kExposureMs = 12, kRed = 69, kBlue = 71;
constexpr int kWbLeft = 113, kWbRight = 114, kWbTop = 115, kWbBottom = 116;
}  // namespace kfa
namespace kfb {
constexpr int kHFlip = 2, kVFlip = 3, kWbX = 6, kWbWidth = 7, kWbY = 8, kWbHeight = 10, kGains = 14, kWbMode = 16;
constexpr int kExposureMs = 17, kStream = 18, kModel = 20, kRed = 28, kGreen = 29, kBlue = 30, kZoneMode = 34;
constexpr int kZone = 35, kSerial = 39, kBitRate = 50;
}  // namespace kfb
namespace kfc {
constexpr int kGain = 5, kExposureMs = 6, kAeLeft = 9, kAeTop = 10, kAeRight = 11, kAeBottom = 12, kWbMode = 13;
constexpr int kWbLeft = 14, kWbTop = 15, kWbRight = 16, kWbBottom = 17, kRed = 18, kGreen = 19, kBlue = 20;
}  // namespace kfc

// One camera's values (thread-safe: the frame thread reads the gains while the program writes them).
class PropertyStore {
 public:
  explicit PropertyStore(int family, int kfbModel = 0, int zoneColumns = 0, int zoneRows = 0);
  int Get(int number, int& value) const;
  int Put(int number, int value);
  int Range(int number, int& lo, int& hi, int& def) const;
  int Value(int number, int fallback) const;
  int family() const { return family_; }

 private:
  int family_;
  mutable std::mutex lock_;  // guards values_, ranges_
  std::map<int, int> values_;
  std::map<int, PropertyDef> ranges_;
};

}  // namespace capdeck
