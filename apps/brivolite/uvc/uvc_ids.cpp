/*
 * Decides what a camera is from its vendor and product ids. One set of rows serves two spellings:
 * familyOf and modelOf take a text and the function that spells a pair, idText for an eight-digit
 * id or pathText for a Windows device path, and holds searches the text for that spelling. The
 * rows are constant and nothing is kept between calls, so their order does not matter. The camera
 * table is consulted by match_pid_vid alone: a pair missing from it still gets a family and a
 * model, 3 and 0 when no row matches.
 */
#include "uvc_ids.h"

#include <cstdio>
#include <initializer_list>

// The size is repeated in the header's declaration, so a new row changes both. With fewer rows
// than the size, the rest would be zero pairs and (0, 0) would match.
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

namespace {

using Pairs = std::initializer_list<UvcPair>;

// The family rows and the extension-unit models, by the pairs their ids hold, in the order they are tested.
const Pairs kFamilyFour = {{0x5001, 0x0547}};
const Pairs kFamilyFive = {{0x0547, 0xABCE}, {0x0547, 0xABCD}};
const Pairs kFamilySix = {{0x0547, 0xAB01}, {0x0547, 0xAB02}, {0x0547, 0xAB03}, {0x0547, 0xAB04},
                          {0x0547, 0xAB05}, {0x0547, 0xAB07}, {0x0547, 0xAB0C}};
const Pairs kNoAutoExposure = {{0x0AC8, 0x3420}, {0x0AC8, 0x3450}};
const Pairs kStartSupported = {{0x0BDA, 0x3038}, {0x0BDA, 0x3036}};
struct ModelRow {
  Pairs pairs;
  int model;
};
// A pair stands in one row only, so the row order matters only for a text that holds several
// pairs.
const ModelRow kModels[] = {
    {{{0x0A47, 0x510A}}, 5},
    {{{0xAA47, 0x510B}, {0xAA47, 0x510C}}, 6},
    {{{0x0A47, 0x310A}, {0xAA47, 0x310B}}, 4},
    {{{0xAA47, 0x210A}, {0xAA47, 0x210B}}, 2},
    {{{0xAA47, 0x210C}}, 3},
    {{{0xAA47, 0x830A}, {0xAA47, 0x830B}}, 7},
    {{{0xAA47, 0x921B}}, 1},
    {{{0xAA47, 0x12AA}, {0xAA47, 0x12AB}}, 8},
};

std::string pathText(UvcPair p) {
  // The text takes 17 characters and its terminator, as a uint16_t has at most four hexadecimal
  // digits.
  char text[24];
  std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", p.vendor, p.product);
  return text;
}

// Whether a text holds one of the pairs, each written as `form` writes it (case-sensitive).
bool holds(const std::string& text, Pairs pairs, std::string (*form)(UvcPair)) {
  // The spelling may stand anywhere in the text, so what precedes or follows the pair in a path
  // does no harm.
  for (const UvcPair& p : pairs)
    if (text.find(form(p)) != std::string::npos) return true;
  return false;
}

std::string idText(UvcPair p) { return uvcIdText(p.vendor, p.product); }

UvcFamilyChoice familyOf(const std::string& text, std::string (*form)(UvcPair)) {
  using S = UvcFamilyChoice;
  if (holds(text, kFamilyFour, form)) return {4, S::kYes, S::kYes, false};
  if (holds(text, kFamilyFive, form)) return {5, S::kYes, S::kYes, false};
  if (holds(text, kFamilySix, form)) return {6, S::kYes, S::kYes, false};
  if (holds(text, kNoAutoExposure, form)) return {3, S::kNo, S::kAsk, false};
  // startSupported is looked up only here: the earlier rows have returned with it false.
  return {3, S::kAsk, S::kAsk, holds(text, kStartSupported, form)};
}

int modelOf(const std::string& text, std::string (*form)(UvcPair)) {
  // The first matching row wins, as in familyOf.
  for (const ModelRow& r : kModels)
    if (holds(text, r.pairs, form)) return r.model;
  return 0;
}

}  // namespace

bool match_pid_vid(uint16_t vid, uint16_t pid) {
  for (const UvcPair& p : kUvcCameraTable)
    if (p.vendor == vid && p.product == pid) return true;
  return false;
}

bool match_pid_vid(const std::string& path) {
  for (const UvcPair& p : kUvcCameraTable)
    if (path.find(pathText(p)) != std::string::npos) return true;
  return false;
}

std::string uvcIdText(uint16_t vid, uint16_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x%04x", vid, pid);
  return text;
}

std::string uvcListName(uint16_t pid, const std::string& deviceName, const UvcBrandNames& brands) {
  // The vendor is not known here, so 0x0547 counts as a product id even though other cameras carry
  // it as their vendor id.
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

std::string uvcListNameOfPath(const std::string& path, const std::string& friendlyName, const UvcBrandNames& brands) {
  // The whole pair is searched for, so vid_0547 with another product id keeps its friendly name.
  if (holds(path, {{0x5001, 0x0547}}, pathText)) return brands.tarvo2p;
  if (holds(path, {{0x0547, 0xABCE}}, pathText)) return brands.fenn2b;
  if (holds(path, {{0x0547, 0xABCD}}, pathText)) return brands.fenn2a;
  return friendlyName;
}

UvcFamilyChoice uvcFamilyOf(const std::string& id) { return familyOf(id, idText); }
UvcFamilyChoice uvcFamilyOfPath(const std::string& path) { return familyOf(path, pathText); }
int uvcExtensionModelOf(const std::string& id) { return modelOf(id, idText); }
int uvcExtensionModelOfPath(const std::string& path) { return modelOf(path, pathText); }
