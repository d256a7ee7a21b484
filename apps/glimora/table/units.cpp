/*
 * Keeps the process's table of length units, converts pixels and angles, and turns the table into
 * the bytes of the unit file and back. A load first restores the built-in units and then lets
 * ParseUnitFile add the user units to the free slots; a save formats the whole table. Used slots
 * have to stay contiguous from slot 0, because DefinedUnitCount stops at the first gap and also
 * bounds the current selection when a file is read.
 */
#include "table/units.h"

#include <i18n/i18n.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/md5.h"
#include "table/files.h"

namespace table {

namespace {

constexpr char kTag[] = "{D67AA8E2-D559-4B75-9C1B-D03F58D42DE7}";
constexpr char kOldTag[] = "{064E3698-563A-4457-AB34-2A4B85014F4B}";
constexpr size_t kTagSize = 39;  // 38 characters and a zero byte
// 4 + 4 + 8 bytes of numbers, 128 bytes of name at offset 16 and 32 bytes of code at offset 144.
// The abbreviation has no place in it.
constexpr size_t kRecordSize = 176;

struct Builtin {
  const char16_t* code;
  const char* nameKey;
  double ratio;
};
constexpr Builtin kBuiltin[kBuiltinUnits] = {
    {u"px", "ids_pixel", -1},           {u"m", "ids_m", 1},
    {u"cm", "ids_cm", 100},             {u"mm", "ids_mm", 1000},
    {u"um", "ids_um", 1000000},         {u"nm", "ids_nm", 1000000000},
    {u"pm", "ids_pm", 1000000000000.0}, {u"in", "ids_in", 39.37007874015748},
    {u"mil", "ids_mil", 39370.07874015748}, {u"ang", "ids_ang", 10000000000.0}};

void ClearUserSlots(UnitTable& t) {
  for (auto& u : t.entries)
    if (!u.builtin) u = LengthUnit{};
}

template <typename T>
void Put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}
template <typename T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
// UTF-16LE text of a fixed field, up to its terminator.
template <size_t N>
void PutText(char* rec, const char16_t (&field)[N]) {
  // Bytes after the text are left as they are, so the caller must pass a zeroed record.
  for (size_t i = 0; i < N && field[i]; ++i) {
    rec[2 * i] = static_cast<char>(field[i] & 0xFF);
    rec[2 * i + 1] = static_cast<char>(field[i] >> 8);
  }
}
WString GetText(const char* p, size_t units) {
  WString s;
  for (size_t i = 0; i < units; ++i) {
    // The casts to uint8_t prevent sign extension: the bytes DF 00 must give U+00DF, not a value
    // with its high byte set.
    const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(p[2 * i]) | (static_cast<uint8_t>(p[2 * i + 1]) << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

UnitTable& Units() {
  static UnitTable t = [] {
    UnitTable u;
    ResetUnits(u);
    return u;
  }();
  return t;
}

void ResetUnits(UnitTable& t) {
  t = UnitTable{};
  for (int i = 0; i < kBuiltinUnits; ++i) {
    LengthUnit& u = t.entries[static_cast<size_t>(i)];
    u.builtin = 1;
    u.used = 1;
    u.ratio = kBuiltin[i].ratio;
    SetUnitText(u.code, kBuiltin[i].code);
  }
  TranslateBuiltinUnits(t);
}

void TranslateBuiltinUnits(UnitTable& t) {
  for (int i = 0; i < kBuiltinUnits; ++i) {
    LengthUnit& u = t.entries[static_cast<size_t>(i)];
    SetUnitText(u.name, i18n_string(kBuiltin[i].nameKey));
    const std::string key = "ids_abbr" + WToUtf8(kBuiltin[i].code);
    const char16_t* abbr = i18n_has(key.c_str()) ? i18n_string(key.c_str()) : nullptr;
    // A missing or empty translation falls back to the code, so a built-in unit still shows
    // something.
    SetUnitText(u.abbreviation, abbr && *abbr ? WStringView(abbr) : WStringView(kBuiltin[i].code));
  }
}

int DefinedUnitCount(const UnitTable& t) {
  int n = 0;
  while (n < kUnitSlots && t.entries[static_cast<size_t>(n)].used) ++n;
  return n;
}

double AngleUnitFactor(int unit) {
  // 180 divided by pi; the next factor is 1 divided by pi, so pi radians become 180 or 1.
  if (unit == 1) return 57.29577951308232;
  if (unit == 2) return 0.3183098861837907;
  return 1;
}

double PixelsToUnits(const UnitTable& t, double pixels, double resolution) {
  const int c = t.current;
  // A selection outside the slots counts as the pixel unit, whose negative ratio leaves the length
  // unchanged.
  const double ratio = c >= 0 && c < kUnitSlots ? t.entries[static_cast<size_t>(c)].ratio : -1;
  // With millimetres (ratio 1000) and a resolution of 100000, 500 pixels give 500 * 1000 / 100000
  // = 5.
  if (resolution > DBL_EPSILON && ratio > 0) return pixels * ratio / resolution;
  return pixels;
}

std::string FormatUnitFile(const UnitTable& t) {
  std::string out;
  out.reserve(kUnitFileSize);
  brivo::MD5Context md5;
  brivo::MD5Init(md5);
  const std::string_view tag(kTag, kTagSize);
  for (const LengthUnit& u : t.entries) {
    char rec[kRecordSize] = {};
    std::memcpy(rec + 0, &u.builtin, 4);
    std::memcpy(rec + 4, &u.used, 4);
    std::memcpy(rec + 8, &u.ratio, 8);
    PutText(rec + 16, u.name);
    PutText(rec + 144, u.code);
    out.append(tag);
    out.append(rec, kRecordSize);
    // The digest covers the records and the two selections but not the tags, which the reader
    // compares directly.
    brivo::MD5Update(md5, rec, kRecordSize);
  }
  for (int32_t v : {t.angleUnit, t.current}) {
    out.append(tag);
    Put(out, v);
    brivo::MD5Update(md5, &v, 4);
  }
  uint8_t digest[16];
  brivo::MD5Final(md5, digest);
  out.append(reinterpret_cast<const char*>(digest), 16);
  return out;
}

bool ParseUnitFile(std::string_view bytes, UnitTable& t) {
  size_t pos = 0;
  auto take = [&](size_t n) -> const char* {
    // pos never passes the end, so this subtraction cannot wrap around.
    if (bytes.size() - pos < n) return nullptr;
    const char* p = bytes.data() + pos;
    pos += n;
    return p;
  };
  // The first tag decides the layout, and every later tag must be the same one.
  const bool old = bytes.size() >= kTagSize && bytes.substr(0, kTagSize) == std::string_view(kOldTag, kTagSize);
  const std::string_view tag(old ? kOldTag : kTag, kTagSize);
  const int records = old ? 12 : kUnitSlots;
  brivo::MD5Context md5;
  brivo::MD5Init(md5);
  // Also drops user units that were already added before the damage was found.
  auto fail = [&] {
    ClearUserSlots(t);
    t.angleUnit = 1;
    t.current = 0;
    return false;
  };
  auto tagged = [&](size_t n) -> const char* {
    const char* p = take(kTagSize);
    if (!p || std::string_view(p, kTagSize) != tag) return nullptr;
    return take(n);
  };
  for (int i = 0; i < records; ++i) {
    const char* rec = tagged(kRecordSize);
    if (!rec) return fail();
    // Records that are skipped below still count in the digest, so they are hashed before any
    // check.
    brivo::MD5Update(md5, rec, kRecordSize);
    const int32_t builtin = Get<int32_t>(rec), used = Get<int32_t>(rec + 4);
    const double ratio = Get<double>(rec + 8);
    const WString name = GetText(rec + 16, 64);
    // The ratio test is written as a negated range so that NaN is rejected too. Built-in records
    // are ignored because the table already holds its own.
    if (!used || builtin || !(ratio >= 1e-36 && ratio <= 1e36) || name.empty()) continue;
    auto free = std::find_if(t.entries.begin(), t.entries.end(), [](const LengthUnit& u) { return !u.used; });
    // With all slots taken, reading goes on, since the digest needs the remaining records.
    if (free == t.entries.end()) continue;
    const WString code = GetText(rec + 144, 16);
    *free = LengthUnit{};
    free->used = 1;
    free->ratio = ratio;
    SetUnitText(free->name, name);
    SetUnitText(free->code, code);
    SetUnitText(free->abbreviation, code);
  }
  const char* angle = tagged(4);
  if (!angle) return fail();
  brivo::MD5Update(md5, angle, 4);
  const char* current = tagged(4);
  if (!current) return fail();
  brivo::MD5Update(md5, current, 4);
  const char* stored = take(16);
  uint8_t digest[16];
  brivo::MD5Final(md5, digest);
  // The selections are applied only after the digest matches. Bytes after the digest are not
  // looked at.
  if (!stored || std::memcmp(stored, digest, 16) != 0) return fail();
  t.angleUnit = std::clamp(Get<int32_t>(angle), 0, 2);
  // With 13 defined units a stored 15 becomes 12. The table needs at least one defined unit, or
  // the upper bound would fall below the lower one.
  t.current = std::clamp(Get<int32_t>(current), 0, DefinedUnitCount(t) - 1);
  return true;
}

void LoadUnits() {
  UnitTable& t = Units();
  ResetUnits(t);
  const auto path = TableFilePath(".unit");
  if (!path) return;
  const auto bytes = ReadWholeFile(*path);
  // The copy has to be made now, because the next SaveUnits overwrites this path.
  if (!bytes || !ParseUnitFile(*bytes, t)) KeepBadCopy(*path);
}

void SaveUnits() {
  const auto path = TableFilePath(".unit");
  if (path) WriteWholeFile(*path, FormatUnitFile(Units()));
}

}  // namespace table
