/*
 * Keeps a TWAIN data source's capability values and negotiates them with the host. The constructor
 * fills the slots; Handle then finds the slot for a request, checks the message against its mask,
 * and either builds a container from the stored bytes or has Set decode one from the host. Values
 * rest in the slots in an internal form, which WriteItem and ReadItem convert to and from
 * container bytes. Containers for the host come from Build, which allocates, fills and hands over
 * the block. A value that was set stays current until it is set again or reset, so later answers
 * depend on earlier calls.
 */
#include "core/capability_table.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/ds_ops.h"

namespace brivo::twain {

namespace {

// ICAP_BITDEPTH's slot id in the table.
constexpr TW_UINT16 kBitDepthSlot = 0x9002;
// Two fixed-point numbers closer than this are the same value.
constexpr double kFixTolerance = 1.0 / 65536.0;

// Bytes are appended as they lie in memory, and the width comes from T alone. Callers cast to the
// item's exact type: a plain int would add four bytes to a list of 16-bit items and shift the ones
// after it.
template <typename T>
void Put(std::vector<uint8_t>& v, T x) {
  const auto* b = reinterpret_cast<const uint8_t*>(&x);
  v.insert(v.end(), b, b + sizeof x);
}

std::vector<uint8_t> U16(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) Put(v, static_cast<uint16_t>(x));
  return v;
}
std::vector<uint8_t> F32(std::initializer_list<double> values) {
  std::vector<uint8_t> v;
  for (double x : values) Put(v, static_cast<float>(x));
  return v;
}
std::vector<uint8_t> Str32(std::initializer_list<const char*> values) {
  std::vector<uint8_t> v;
  for (const char* s : values) {
    // Zero-filled, and strncpy copies at most 33 characters, so the last byte stays a terminator.
    // The zero padding also lets whole items be compared with memcmp.
    char item[34] = {};
    std::strncpy(item, s, 33);
    v.insert(v.end(), item, item + sizeof item);
  }
  return v;
}

CapEntry Make(TW_UINT16 cap, TW_UINT16 type, TW_UINT16 get, TW_UINT16 current, TW_UINT32 mask,
              std::vector<uint8_t> allowed, std::vector<uint8_t> defaults) {
  CapEntry e;
  e.cap = cap;
  e.itemType = type;
  e.getContainer = get;
  e.currentContainer = current;
  e.mask = mask;
  e.allowed = std::move(allowed);
  // Copied before the next line moves defaults away; in the other order current would be taken
  // from a moved-from vector.
  e.current = defaults;
  e.defaults = std::move(defaults);
  return e;
}

// Items lie at byte offsets in a byte vector, so the float is copied out instead of being read
// through a cast pointer, which the aliasing rules forbid.
float FloatAt(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// One item of the internal form as container bytes (FIX32 and FRAME converted).
void WriteItem(TW_UINT16 type, const uint8_t* item, uint8_t* out) {
  if (type == TWTY_FIX32) {
    const TW_FIX32 f = ToFix32(static_cast<double>(FloatAt(item)));
    std::memcpy(out, &f, sizeof f);
  } else if (type == TWTY_FRAME) {
    // Internal order top, left, right, bottom; the container's Left, Top, Right, Bottom.
    const int order[4] = {1, 0, 2, 3};
    // Container field i comes from internal position order[i]: top 1, left 2, right 3, bottom 4 is
    // written as 2, 1, 3, 4.
    for (int i = 0; i < 4; ++i) {
      const TW_FIX32 f = ToFix32(static_cast<double>(FloatAt(item + 4 * order[i])));
      std::memcpy(out + 4 * i, &f, sizeof f);
    }
  } else {
    std::memcpy(out, item, ItemSize(type));
  }
}

// One container item as the internal form; false for a type without one.
bool ReadItem(TW_UINT16 type, const uint8_t* in, uint8_t* out) {
  if (type == TWTY_FIX32) {
    TW_FIX32 f;
    std::memcpy(&f, in, sizeof f);
    // A float holds 24 significant bits against FIX32's 32, so low bits can be lost: whole -1000
    // with fraction 1 reads as exactly -1000.0. This is one reason why values are compared with
    // kFixTolerance.
    const float v = static_cast<float>(FromFix32(f));
    std::memcpy(out, &v, sizeof v);
  } else if (type == TWTY_FRAME) {
    // Swapping the first two positions is its own inverse, so WriteItem's order serves here too,
    // applied to the destination instead of the source.
    const int order[4] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
      TW_FIX32 f;
      std::memcpy(&f, in + 4 * i, sizeof f);
      const float v = static_cast<float>(FromFix32(f));
      std::memcpy(out + 4 * order[i], &v, sizeof v);
    }
  } else if (ItemSize(type) == 0) {
    return false;
  } else {
    std::memcpy(out, in, ItemSize(type));
  }
  return true;
}

// A range field: 16-bit items zero-extended, FIX32 as its four bytes.
TW_UINT32 RangeField(TW_UINT16 type, const uint8_t* item) {
  // WriteItem stores the whole item here, so the type must take at most four bytes. The range rows
  // are all FIX32.
  uint8_t bytes[4] = {};
  WriteItem(type, item, bytes);
  TW_UINT32 v = 0;
  std::memcpy(&v, bytes, ItemSize(type) < 4 ? ItemSize(type) : 4);
  return v;
}

// A movable block of the given size, filled by fill; TWCC_LOWMEMORY when it
// cannot be had. The block belongs to the host afterwards.
template <typename Fill>
TW_UINT16 Build(TW_CAPABILITY* cap, TW_UINT16 con, size_t bytes, Fill fill) {
  void* h = Ops().GlobalAlloc(kGmemMoveable, bytes);
  if (!h) return TWCC_LOWMEMORY;
  auto* p = static_cast<uint8_t*>(Ops().GlobalLock(h));
  if (!p) {
    // The handle has not been given to the host yet, so it has to be released here.
    Ops().GlobalFree(h);
    return TWCC_LOWMEMORY;
  }
  // Fill may write less than the block holds. A 16-bit -1 in a 32-bit Item becomes FF FF 00 00
  // because of this clearing.
  std::memset(p, 0, bytes);
  fill(p);
  Ops().GlobalUnlock(h);
  // The host's record is written only once the block is complete; after a failure above it is
  // unchanged.
  cap->hContainer = h;
  cap->ConType = con;
  return TWCC_SUCCESS;
}

TW_UINT16 BuildOneValue(TW_CAPABILITY* cap, TW_UINT16 type, const uint8_t* item) {
  const uint32_t size = ItemSize(type);
  // A frame or a string takes its whole size; smaller items the 32-bit Item.
  return Build(cap, TWON_ONEVALUE, 2 + (size < 4 ? 4 : size), [&](uint8_t* p) {
    std::memcpy(p, &type, 2);
    WriteItem(type, item, p + 2);
  });
}

// The type must have a known size, since the count is found by dividing by it. Arrays ignore both
// indexes.
TW_UINT16 BuildList(TW_CAPABILITY* cap, TW_UINT16 con, TW_UINT16 type, const std::vector<uint8_t>& values,
                    TW_UINT32 currentIndex, TW_UINT32 defaultIndex) {
  const uint32_t size = ItemSize(type);
  const TW_UINT32 n = static_cast<TW_UINT32>(values.size() / size);
  // The packed headers take 14 bytes for an enumeration and 6 for an array, so one 16-bit item
  // makes a block of 16 or 8 bytes.
  const size_t header = con == TWON_ENUMERATION ? offsetof(TW_ENUMERATION, ItemList) : offsetof(TW_ARRAY, ItemList);
  return Build(cap, con, header + size_t{n} * size, [&](uint8_t* p) {
    std::memcpy(p, &type, 2);
    std::memcpy(p + 2, &n, 4);
    if (con == TWON_ENUMERATION) {
      std::memcpy(p + 6, &currentIndex, 4);
      std::memcpy(p + 10, &defaultIndex, 4);
    }
    for (TW_UINT32 i = 0; i < n; ++i) WriteItem(type, values.data() + size_t{i} * size, p + header + size_t{i} * size);
  });
}

// Reads three items from allowed and one each from defaults and current without looking at their
// counts, so a TWON_RANGE row must supply them all.
TW_UINT16 BuildRange(TW_CAPABILITY* cap, const CapEntry& e) {
  return Build(cap, TWON_RANGE, sizeof(TW_RANGE), [&](uint8_t* p) {
    TW_RANGE r{};
    const uint32_t size = ItemSize(e.itemType);
    r.ItemType = e.itemType;
    r.MinValue = RangeField(e.itemType, e.allowed.data());
    r.MaxValue = RangeField(e.itemType, e.allowed.data() + size);
    r.StepSize = RangeField(e.itemType, e.allowed.data() + 2 * size);
    r.DefaultValue = RangeField(e.itemType, e.defaults.data());
    r.CurrentValue = RangeField(e.itemType, e.current.data());
    std::memcpy(p, &r, sizeof r);
  });
}

// The index of the first list item equal to the value, or the count.
TW_UINT32 FindItem(const std::vector<uint8_t>& list, const uint8_t* value, uint32_t size) {
  // The comparison is byte for byte, which works for current values because Set stores the list's
  // own bytes. Among duplicates the first wins: {TWPT_RGB, TWPT_RGB} gives 0.
  TW_UINT32 i = 0;
  for (; size_t{i} * size < list.size(); ++i)
    if (std::memcmp(list.data() + size_t{i} * size, value, size) == 0) break;
  return i;
}

// Set uses this for range rows only; types that are not single numbers, such as frames and
// strings, give 0.
double ItemNumber(TW_UINT16 type, const uint8_t* item) {
  switch (type) {
    case TWTY_FIX32: return static_cast<double>(FloatAt(item));
    case TWTY_INT16: { int16_t v; std::memcpy(&v, item, 2); return v; }
    case TWTY_UINT16:
    case TWTY_BOOL: { uint16_t v; std::memcpy(&v, item, 2); return v; }
    case TWTY_INT32: { int32_t v; std::memcpy(&v, item, 4); return v; }
    case TWTY_UINT32: { uint32_t v; std::memcpy(&v, item, 4); return v; }
    default: return 0;
  }
}

// Fixed-point values that went through FIX32 may differ slightly from the stored floats, hence the
// tolerance. Other types must match in every byte, for strings including those after the
// terminator.
bool SameItem(TW_UINT16 type, const uint8_t* a, const uint8_t* b) {
  if (type == TWTY_FIX32) return std::fabs(static_cast<double>(FloatAt(a) - FloatAt(b))) <= kFixTolerance;
  if (type == TWTY_FRAME) {
    for (int i = 0; i < 4; ++i)
      if (std::fabs(static_cast<double>(FloatAt(a + 4 * i) - FloatAt(b + 4 * i))) > kFixTolerance) return false;
    return true;
  }
  return std::memcmp(a, b, ItemSize(type)) == 0;
}

}  // namespace

uint32_t CapEntry::Count(const std::vector<uint8_t>& values) const {
  const uint32_t size = ItemSize(itemType);
  return size ? static_cast<uint32_t>(values.size() / size) : 0;
}

// One size serves both forms of an item: FIX32 and float take 4 bytes each, and a frame takes 16
// either way.
uint32_t ItemSize(TW_UINT16 itemType) {
  switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    default: return 0;
  }
}

TW_FIX32 ToFix32(double v) {
  // The cast truncates toward zero, so negative values can come out one step high: -0.5 gives
  // -32767.5, then -32767, which splits into whole -1 and fraction 0x8001. The scaled value must
  // fit 32 bits, so v has to stay within the signed 16-bit whole range.
  const auto n = static_cast<int32_t>(v * 65536.0 + 0.5);
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(n >> 16);
  f.Frac = static_cast<TW_UINT16>(n & 0xFFFF);
  return f;
}

// The fraction is unsigned and always adds upward, also below zero: whole -2 with fraction 0x4000
// is -1.75.
double FromFix32(TW_FIX32 f) { return f.Whole + f.Frac / 65536.0; }

CapabilityTable::CapabilityTable() {
  constexpr TW_UINT32 kRead = TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT;  // 0x0D
  constexpr TW_UINT32 kAll = kRead | TWQC_SET | TWQC_RESET;                    // 0x1F
  constexpr TW_UINT16 A = TWON_ARRAY, E = TWON_ENUMERATION, O = TWON_ONEVALUE, R = TWON_RANGE;
  // Boolean rows list both values although their container carries one. Set compares with this
  // list, so a BOOL other than 0 or 1 is refused.
  const std::vector<uint8_t> kTrueFalse = U16({1, 0}), kFalseTrue = U16({0, 1});
  const std::vector<uint8_t> kTrue = U16({1}), kFalse = U16({0});
  // Holds -1 and then 1 to 25. Zero is left out, so setting a count of 0 ends in TWCC_BADVALUE.
  // The row's default is the first two bytes, the -1.
  std::vector<uint8_t> counts;
  Put(counts, int16_t{-1});
  for (int16_t i = 1; i <= 25; ++i) Put(counts, i);
  // The one frame: the physical page, 8.5 by 11 inches (internal order top, left, right, bottom).
  const std::vector<uint8_t> page = F32({0.0, 0.0, 8.5, 11.0});
  // Row order is slot order and also the order of the CAP_SUPPORTEDCAPS list. That row must stay
  // first, because its values are filled in through rows[0]. An enumeration's default must be
  // among its allowed values, or FindItem returns an index past the list.
  std::vector<CapEntry> rows = {
      Make(CAP_SUPPORTEDCAPS, TWTY_UINT16, A, A, kRead, {}, {}),
      Make(ICAP_PIXELFLAVOR, TWTY_UINT16, E, O, kAll, U16({TWPF_CHOCOLATE, TWPF_VANILLA}), U16({TWPF_CHOCOLATE})),
      Make(ICAP_XFERMECH, TWTY_UINT16, E, O, kAll, U16({TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}), U16({TWSX_NATIVE})),
      Make(ICAP_PLANARCHUNKY, TWTY_UINT16, E, O, kRead, U16({TWPC_CHUNKY}), U16({TWPC_CHUNKY})),
      Make(ICAP_COMPRESSION, TWTY_UINT16, E, O, kAll, U16({TWCP_NONE}), U16({TWCP_NONE})),
      Make(ICAP_MINIMUMWIDTH, TWTY_FIX32, O, O, kRead, F32({1.0}), F32({1.0})),
      Make(ICAP_MINIMUMHEIGHT, TWTY_FIX32, O, O, kRead, F32({1.0}), F32({1.0})),
      Make(ICAP_PHYSICALWIDTH, TWTY_FIX32, O, O, kRead, F32({8.5}), F32({8.5})),
      Make(ICAP_PHYSICALHEIGHT, TWTY_FIX32, O, O, kRead, F32({11.0}), F32({11.0})),
      Make(ICAP_UNITS, TWTY_UINT16, E, O, kAll, U16({TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}), U16({TWUN_INCHES})),
      Make(CAP_DEVICEONLINE, TWTY_BOOL, O, O, kRead, kTrueFalse, kTrue),
      Make(CAP_AUTOFEED, TWTY_BOOL, O, O, kRead, kTrueFalse, kFalse),
      Make(CAP_FEEDERLOADED, TWTY_BOOL, O, O, kRead, kFalseTrue, kFalse),
      Make(ICAP_AUTOBRIGHT, TWTY_BOOL, O, O, kAll, kTrueFalse, kFalse),
      Make(ICAP_BRIGHTNESS, TWTY_FIX32, R, O, kAll, F32({-1000.0, 1000.0, 1000.0}), F32({0.0})),
      Make(ICAP_CONTRAST, TWTY_FIX32, R, O, kAll, F32({-1000.0, 1000.0, 1000.0}), F32({0.0})),
      Make(ICAP_HIGHLIGHT, TWTY_FIX32, R, O, kAll, F32({0.0, 255.0, 1.0}), F32({128.0})),
      Make(ICAP_ORIENTATION, TWTY_UINT16, E, O, kAll, U16({TWOR_ROT0}), U16({TWOR_ROT0})),
      Make(ICAP_SHADOW, TWTY_FIX32, R, O, kAll, F32({0.0, 255.0, 1.0}), F32({128.0})),
      Make(kBitDepthSlot, TWTY_UINT16, E, O, kAll, U16({24}), U16({24})),
      Make(ICAP_PIXELTYPE, TWTY_UINT16, E, O, kAll, U16({TWPT_RGB, TWPT_RGB}), U16({TWPT_RGB})),
      Make(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, E, O, kAll, U16({TWBR_THRESHOLD, TWBR_HALFTONE, TWBR_DIFFUSION}),
           U16({TWBR_THRESHOLD})),
      Make(ICAP_BITORDER, TWTY_UINT16, E, O, kRead, U16({TWBO_MSBFIRST, TWBO_LSBFIRST}), U16({TWBO_MSBFIRST})),
      Make(ICAP_THRESHOLD, TWTY_FIX32, R, O, kAll, F32({0.0, 255.0, 1.0}), F32({128.0})),
      // The current halftone starts as the default, one of the allowed names.
      Make(ICAP_HALFTONES, TWTY_STR32, E, O, kAll, Str32({"FLOYD/STEINBURG", "ORDERED"}), Str32({"FLOYD/STEINBURG"})),
      Make(ICAP_FRAMES, TWTY_FRAME, O, O, kAll, page, page),
      Make(ICAP_MAXFRAMES, TWTY_UINT16, O, O, kRead, U16({1}), U16({1})),
      Make(ICAP_XNATIVERESOLUTION, TWTY_FIX32, O, O, kRead, F32({100.0}), F32({100.0})),
      Make(ICAP_YNATIVERESOLUTION, TWTY_FIX32, O, O, kRead, F32({100.0}), F32({100.0})),
      Make(CAP_XFERCOUNT, TWTY_INT16, O, O, kAll, counts, {counts.begin(), counts.begin() + 2}),
      Make(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, E, O, kAll, U16({TWFF_BMP}), U16({TWFF_BMP})),
      Make(ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, O, O, kAll, kFalseTrue, kFalse),
      Make(CAP_INDICATORS, TWTY_BOOL, O, O, kAll, kTrueFalse, kTrue),
      Make(CAP_UICONTROLLABLE, TWTY_BOOL, O, O, kRead, kTrueFalse, kTrue),
      // Sizes: none or US letter, so that the default lies in the list.
      Make(ICAP_SUPPORTEDSIZES, TWTY_UINT16, E, O, kAll, U16({TWSS_NONE, TWSS_USLETTER}), U16({TWSS_USLETTER})),
  };
  // The loop below stores by row index, so there must be a slot for each row. The 35 is the row
  // count and has to grow with it.
  static_assert(kSlots >= 35);
  std::vector<uint8_t> ids;
  for (const CapEntry& e : rows) Put(ids, e.cap == kBitDepthSlot ? TW_UINT16{ICAP_BITDEPTH} : e.cap);
  // Filled only now, since the list needs the ids of all rows, its own included.
  rows[0].allowed = rows[0].defaults = rows[0].current = ids;
  for (size_t i = 0; i < rows.size(); ++i) slots_[i] = std::move(rows[i]);
}

const CapEntry* CapabilityTable::Find(TW_UINT16 id) const {
  const TW_UINT16 key = id == ICAP_BITDEPTH ? kBitDepthSlot : id;
  for (const CapEntry& e : slots_)
    if (e.cap == key) return &e;
  return nullptr;
}

// Shares the lookup with Find. Casting const away is valid because this method runs only on a
// non-const table.
CapEntry* CapabilityTable::FindSlot(TW_UINT16 id) { return const_cast<CapEntry*>(Find(id)); }

TW_UINT16 CapabilityTable::Handle(TW_UINT16 msg, TW_CAPABILITY* cap, TW_UINT16* cc) {
  *cc = TWCC_CAPUNSUPPORTED;
  CapEntry* e = FindSlot(cap->Cap);
  if (!e) return TWRC_FAILURE;
  // Sets the condition code itself when the bit is missing, so the cases below need only return.
  auto permitted = [&](TW_UINT32 bit) {
    if (e->mask & bit) return true;
    *cc = TWCC_CAPBADOPERATION;
    return false;
  };
  const uint32_t size = ItemSize(e->itemType);
  // Answers with one value, or with the whole list for CAP_SUPPORTEDCAPS, the one row whose
  // current container is an array.
  auto current = [&](bool defaults) {
    const std::vector<uint8_t>& values = defaults ? e->defaults : e->current;
    return e->currentContainer == TWON_ARRAY ? BuildList(cap, TWON_ARRAY, e->itemType, values, 0, 0)
                                             : BuildOneValue(cap, e->itemType, values.data());
  };
  switch (msg) {
    case MSG_GET:
      if (!permitted(TWQC_GET)) return TWRC_FAILURE;
      if (e->cap == CAP_FEEDERLOADED) e->current = U16({0});
      // A one-value row reports its current value only: CAP_XFERCOUNT answers -1 at first, not the
      // 26 counts it accepts.
      switch (e->getContainer) {
        case TWON_ARRAY: *cc = BuildList(cap, TWON_ARRAY, e->itemType, e->allowed, 0, 0); break;
        case TWON_ENUMERATION:
          *cc = BuildList(cap, TWON_ENUMERATION, e->itemType, e->allowed, FindItem(e->allowed, e->current.data(), size),
                          FindItem(e->allowed, e->defaults.data(), size));
          break;
        case TWON_RANGE: *cc = BuildRange(cap, *e); break;
        default: *cc = BuildOneValue(cap, e->itemType, e->current.data()); break;
      }
      break;
    case MSG_GETCURRENT:
      if (!permitted(TWQC_GETCURRENT)) return TWRC_FAILURE;
      *cc = current(false);
      break;
    case MSG_GETDEFAULT:
      if (!permitted(TWQC_GETDEFAULT)) return TWRC_FAILURE;
      *cc = current(true);
      break;
    case MSG_RESET:
      if (!permitted(TWQC_RESET)) return TWRC_FAILURE;
      // Done before the answer is built, so the value stays reset even if the block cannot be
      // allocated.
      e->current = e->defaults;
      *cc = current(true);
      break;
    case MSG_SET:
      if (!permitted(TWQC_SET)) return TWRC_FAILURE;
      *cc = Set(*e, *cap);
      break;
    // Needs no mask bit, so read-only entries answer as well. The item is the mask as TWTY_UINT32,
    // whatever the entry's own type.
    case MSG_QUERYSUPPORT: {
      const TW_UINT32 mask = e->mask;
      *cc = Build(cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE), [&](uint8_t* p) {
        const TW_UINT16 type = TWTY_UINT32;
        std::memcpy(p, &type, 2);
        std::memcpy(p + 2, &mask, 4);
      });
      break;
    }
    default:
      // Messages the protocol has no capability meaning for: nothing written.
      *cc = TWCC_SUCCESS;
      break;
  }
  return *cc == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE;
}

// MSG_SET: the host's container decoded by its type; a value of the entry's
// item type is taken when it is one of the allowed values, or for a range
// lies inside it on the step grid.
TW_UINT16 CapabilityTable::Set(CapEntry& e, const TW_CAPABILITY& cap) {
  if (!cap.hContainer) return TWCC_BADVALUE;
  const size_t blockSize = Ops().GlobalSize(cap.hContainer);
  const auto* p = static_cast<const uint8_t*>(Ops().GlobalLock(cap.hContainer));
  if (!p) return TWCC_BADVALUE;
  const uint32_t size = ItemSize(e.itemType);
  std::vector<uint8_t> value(size);
  bool ok = false;
  // Stays 0, TWTY_INT8, for a block under two bytes. No row has that type, so such a block ends in
  // TWCC_BADVALUE.
  TW_UINT16 type = 0;
  if (blockSize >= 2) std::memcpy(&type, p, 2);
  // The types must be identical: TWTY_BOOL is refused for a TWTY_UINT16 entry although both take
  // two bytes.
  if (type == e.itemType && size != 0) {
    auto itemAt = [&](size_t offset) {
      if (offset + size > blockSize) return false;
      return ReadItem(type, p + offset, value.data());
    };
    // Range fields are four bytes wide even for 16-bit items, and larger items cannot be held in
    // one.
    auto field32 = [&](size_t offset) {
      if (offset + 4 > blockSize || size > 4) return false;
      return ReadItem(type, p + offset, value.data());
    };
    TW_UINT32 n = 0, index = 0;
    switch (cap.ConType) {
      case TWON_ONEVALUE: ok = itemAt(offsetof(TW_ONEVALUE, Item)); break;
      case TWON_ENUMERATION:
        if (blockSize >= offsetof(TW_ENUMERATION, ItemList)) {
          std::memcpy(&n, p + 2, 4);
          std::memcpy(&index, p + 6, 4);
          ok = index < n && itemAt(offsetof(TW_ENUMERATION, ItemList) + size_t{index} * size);
        }
        break;
      case TWON_ARRAY:
        if (blockSize >= offsetof(TW_ARRAY, ItemList)) {
          std::memcpy(&n, p + 2, 4);
          // An array has no current index, so it names a value only when it holds exactly one.
          ok = n == 1 && itemAt(offsetof(TW_ARRAY, ItemList));
        }
        break;
      // Only CurrentValue counts; the host's minimum, maximum, step and default are not read.
      case TWON_RANGE: ok = field32(offsetof(TW_RANGE, CurrentValue)); break;
      default: break;
    }
  }
  // Reached on success and failure alike, because the code above records ok instead of returning.
  // The value is already copied out, and the block is not freed here.
  Ops().GlobalUnlock(cap.hContainer);
  if (!ok) return TWCC_BADVALUE;
  if (e.getContainer == TWON_RANGE && e.Count(e.allowed) == 3) {
    const double v = ItemNumber(e.itemType, value.data());
    const double lo = ItemNumber(e.itemType, e.allowed.data());
    const double hi = ItemNumber(e.itemType, e.allowed.data() + size);
    const double step = ItemNumber(e.itemType, e.allowed.data() + 2 * size);
    const double steps = step > 0 ? (v - lo) / step : 0;
    // Multiplying by step turns the distance to the nearest grid point back into value units. With
    // minimum -1000 and step 1000, 500 lies at 1.5 steps, which is 500 off the grid, and is
    // refused.
    const bool onGrid = step > 0 && std::fabs(steps - std::round(steps)) * step <= kFixTolerance;
    if (v < lo - kFixTolerance || v > hi + kFixTolerance || !onGrid) return TWCC_BADVALUE;
    e.current = value;
    return TWCC_SUCCESS;
  }
  for (uint32_t i = 0; i < e.Count(e.allowed); ++i)
    if (SameItem(e.itemType, value.data(), e.allowed.data() + size_t{i} * size)) {
      // The allowed value itself, so that the current one is found in the list.
      e.current.assign(e.allowed.begin() + i * size, e.allowed.begin() + (i + 1) * size);
      return TWCC_SUCCESS;
    }
  return TWCC_BADVALUE;
}

}  // namespace brivo::twain
