/*
 * Checks new length units and edits a unit table in place. The used entries form an unbroken run
 * from index 0: AddUnit fills the first free entry, RemoveUnit closes the gap it makes, and the
 * duplicate checks stop at the first free entry. AddUnit validates nothing itself, so CheckNewUnit
 * has to accept the texts first.
 */
#include "props/unitedit.h"

#include <QString>

namespace props {

namespace {

// Text after the number makes the conversion fail, so "1x" is rejected. Both bounds are exclusive:
// "1e36" fails, and so does a NaN, which compares false.
bool ParseRatio(WStringView text, double& v) {
  bool ok = false;
  v = WToQt(Trim(text)).toDouble(&ok);
  return ok && v > 1e-36 && v < 1e36;
}

bool SameText(WStringView a, WStringView b) { return WToQt(a).compare(WToQt(b), Qt::CaseInsensitive) == 0; }

}  // namespace

bool UnitInputComplete(WStringView name, WStringView symbol, WStringView ratioText) {
  const size_t n = Trim(name).size(), s = Trim(symbol).size();
  double r;
  return n >= 1 && n <= 63 && s >= 1 && s <= 15 && ParseRatio(ratioText, r);
}

UnitCheck CheckNewUnit(const table::UnitTable& t, WStringView name, WStringView symbol, WStringView ratioText) {
  const WString n = Trim(name), s = Trim(symbol);
  double r;
  if (n.empty()) return {"ids_errnullname", UnitField::Name};
  if (n.size() >= 64) return {"ids_nametolong", UnitField::Name};
  if (s.empty()) return {"ids_unitsymbol", UnitField::Symbol};
  if (s.size() >= 16) return {"ids_symboltolong", UnitField::Symbol};
  if (!ParseRatio(ratioText, r)) return {"ids_invalidratio", UnitField::Ratio};
  for (const auto& u : t.entries) {
    if (!u.used) break;
    if (SameText(u.Name(), n)) return {"ids_sameunit", UnitField::Name};
  }
  for (const auto& u : t.entries) {
    if (!u.used) break;
    if (SameText(u.Abbreviation(), s)) return {"ids_samesymbol", UnitField::Symbol};
  }
  return {};
}

bool AddUnit(table::UnitTable& t, WStringView name, WStringView symbol, double ratio) {
  for (auto& u : t.entries) {
    if (u.used) continue;
    u = table::LengthUnit{};
    table::SetUnitText(u.name, Trim(name));
    table::SetUnitText(u.abbreviation, Trim(symbol));
    table::SetUnitText(u.code, Trim(symbol));
    u.used = 1, u.builtin = 0, u.ratio = ratio;
    return true;
  }
  return false;
}

bool RemoveUnit(table::UnitTable& t, int index) {
  if (index < 0 || index >= table::kUnitSlots) return false;
  const auto i = static_cast<size_t>(index);
  if (!t.entries[i].used || t.entries[i].builtin) return false;
  // Done before the entries shift down: with unit 5 current, removing 3 makes it 4, and removing 5
  // itself falls back to 0.
  if (t.current == index) t.current = 0;
  else if (t.current > index) --t.current;
  for (size_t k = i; k + 1 < t.entries.size(); ++k) t.entries[k] = t.entries[k + 1];
  t.entries.back() = table::LengthUnit{};
  return true;
}

}  // namespace props
