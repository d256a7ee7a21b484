#include "uvc_ids.h"

#include <cstdio>
#include <initializer_list>

const UvcPair kUvcCameraTable[68] = {
    {0x1E4E, 0x0100}, {0x1E4E, 0x0102}, {0x05E3, 0x0510}, {0x05E3, 0xF12C}, {0x2CE3, 0x3894}, {0x0BDA, 0x5035},
    {0x1B17, 0x6689}, {0x0603, 0x3140}, {0x0AC8, 0x3420}, {0x0AC8, 0x3450}, {0x0AC8, 0x3610}, {0x0AC8, 0x3370},
    {0x04FC, 0x2000}, {0x1E4E, 0x0568}, {0x0C45, 0x6366}, {0x053A, 0x9230}, {0x058F, 0x3822}, {0x058F, 0x5566},
    {0x0AC8, 0x8610}, {0x0AC8, 0x8450}, {0x1B17, 0x8689}, {0x0AC8, 0x8371}, {0x0AC8, 0x8370}, {0x5001, 0x0547},
    {0x0C45, 0x6367}, {0x1B17, 0x3346}, {0x0547, 0xABCD}, {0x0547, 0xABCE}, {0x0547, 0xAB01}, {0x0547, 0xAB02},
    {0x0547, 0xAB03}, {0x0547, 0xAB04}, {0x0547, 0xAB05}, {0x0547, 0xAB07}, {0x0547, 0xAB0C}, {0x0BDA, 0x3038},
    {0x0BDA, 0x3036}, {0x0BC8, 0x5880}, {0x0BDA, 0x3027}, {0x088F, 0x5132}, {0x0A47, 0x510A}, {0x0A47, 0x310A},
    {0xAA47, 0x510A}, {0xAA47, 0x3502}, {0xAA47, 0x3503}, {0xAA47, 0x5102}, {0xAA47, 0x5103}, {0xAA47, 0x12AB},
    {0xAA47, 0x830B}, {0xAA47, 0x310B}, {0xAA47, 0x092B}, {0xAA47, 0x12AA}, {0xAA47, 0x092A}, {0xAA47, 0x830A},
    {0xAA47, 0x510B}, {0xAA47, 0x510C}, {0xAA47, 0x210B}, {0xAA47, 0x210A}, {0xAA47, 0x12AC}, {0xAA47, 0x830C},
    {0xAA47, 0x510E}, {0xAA47, 0x510D}, {0xAA47, 0x310C}, {0xAA47, 0x210C}, {0xAA47, 0x092C}, {0xAA47, 0x5111},
    {0xAA47, 0x2111}, {0xAA47, 0x2112},
};

bool match_pid_vid(uint16_t vid, uint16_t pid) {
  for (const UvcPair& p : kUvcCameraTable)
    if (p.vendor == vid && p.product == pid) return true;
  return false;
}

std::string uvcIdText(uint16_t vid, uint16_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x%04x", vid, pid);
  return text;
}

std::string uvcListName(uint16_t pid, const std::string& deviceName, const UvcBrandNames& brands) {
  switch (pid) {
    case 0x0547:
      return brands.tarvo2p;
    case 0xABCE:
      return brands.fenn2b;
    case 0xABCD:
      return brands.fenn2a;
    default:
      return deviceName;
  }
}

namespace {

bool holds(const std::string& id, std::initializer_list<const char*> any) {
  for (const char* text : any)
    if (id.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

UvcFamilyChoice uvcFamilyOf(const std::string& id) {
  UvcFamilyChoice c;
  if (holds(id, {"50010547"})) {
    c = {4, UvcFamilyChoice::kYes, UvcFamilyChoice::kYes, false};
  } else if (holds(id, {"0547abce", "0547abcd"})) {
    c = {5, UvcFamilyChoice::kYes, UvcFamilyChoice::kYes, false};
  } else if (holds(id, {"0547ab01", "0547ab02", "0547ab03", "0547ab04", "0547ab05", "0547ab07", "0547ab0c"})) {
    c = {6, UvcFamilyChoice::kYes, UvcFamilyChoice::kYes, false};
  } else if (holds(id, {"0ac83420", "0ac83450"})) {
    c = {3, UvcFamilyChoice::kNo, UvcFamilyChoice::kAsk, false};
  } else {
    c = {3, UvcFamilyChoice::kAsk, UvcFamilyChoice::kAsk, holds(id, {"0bda3038", "0bda3036"})};
  }
  return c;
}

int uvcExtensionModelOf(const std::string& id) {
  struct Row {
    std::initializer_list<const char*> ids;
    int model;
  };
  const Row rows[] = {
      {{"0a47510a"}, 5},           {{"aa47510b", "aa47510c"}, 6}, {{"0a47310a", "aa47310b"}, 4},
      {{"aa47210a", "aa47210b"}, 2}, {{"aa47210c"}, 3},           {{"aa47830a", "aa47830b"}, 7},
      {{"aa47921b"}, 1},           {{"aa4712aa", "aa4712ab"}, 8},
  };
  for (const Row& r : rows)
    if (holds(id, r.ids)) return r.model;
  return 0;
}
