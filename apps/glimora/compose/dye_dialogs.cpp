/*
 * Keeps the state and button logic of the dye-list editor and of the colour chooser, with no
 * widgets. The editor holds the current dye's values in separate fields: Load() fills them,
 * Store() copies them back into the entry, and Write() passes the whole list to the host. The
 * chooser keeps one selected colour and derives the dye and hue shown from it, except for the
 * control the colour came from.
 */
#include "compose/dye_dialogs.h"

#include <algorithm>

namespace compose {

namespace {

constexpr int kLowest = 300, kHighest = 800;
constexpr size_t kMaxDyeName = 200;

std::optional<int> ParseWavelength(WStringView text) {
  const std::string s = WToUtf8(Trim(text));
  // Nine digits at most keep the sum below within an int, 999999999 being the largest. Signs,
  // points and inner blanks fail the digit test.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < kLowest || v > kHighest) return std::nullopt;
  return v;
}

}  // namespace

WString NextNewDyeName() {
  // A number is used up by each proposal, even when the name dialog is cancelled or the name
  // refused.
  static int counter = 0;
  return u"New Dye " + Utf8ToW(std::to_string(++counter));
}

// The order holds indexes into the entries, so it is stale after any insertion or removal until
// this has run.
void DyeEditor::Reorder() { order_ = DyeNameOrder(dyes_); }

std::vector<WString> DyeEditor::Names() const {
  std::vector<WString> names;
  for (size_t i : order_) names.push_back(dyes_[i].name);
  return names;
}

// Translates the name box position into an entry; null when nothing is selected. The pointer goes
// into the vector, so adding or erasing entries invalidates it.
DyeEntry* DyeEditor::Current() {
  if (current < 0 || static_cast<size_t>(current) >= order_.size()) return nullptr;
  return &dyes_[order_[static_cast<size_t>(current)]];
}

void DyeEditor::Load(const DyeEntry& d) {
  extraction = d.extractionWavelength;
  emission = d.emissionWavelength;
  colour = d.colour;
}

void DyeEditor::Store() {
  if (DyeEntry* d = Current()) {
    d->extractionWavelength = extraction;
    d->emissionWavelength = emission;
    d->colour = colour;
  }
}

// Saves in name order while the entries in memory keep theirs. The host may leave out the save and
// load functions, but ask and tell are called unchecked and must be set.
void DyeEditor::Write() {
  std::vector<DyeEntry> sorted;
  for (size_t i : order_) sorted.push_back(dyes_[i]);
  if (!host_.save || !host_.save(header_, sorted)) host_.tell("ids_extraopenfail");
}

void DyeEditor::Init() {
  std::optional<DyeFile> file = host_.loadUser ? host_.loadUser() : std::nullopt;
  if (!file && host_.loadInstalled) file = host_.loadInstalled();
  if (!file) host_.tell("ids_extraopenfail");
  else {
    header_ = std::move(file->header);
    dyes_ = std::move(file->dyes);
  }
  Reorder();
  current = order_.empty() ? -1 : 0;
  if (DyeEntry* d = Current()) Load(*d);
  modified = false;
  Show();
}

void DyeEditor::SetHue(int position) {
  colour = HueTable()[static_cast<size_t>(std::clamp(position, 0, 359))];
  modified = true;
  Show();
}

void DyeEditor::SetColour(uint32_t c) {
  colour = c & kWhite;
  modified = true;
  Show();
}

void DyeEditor::LeaveWavelength(bool isExtraction, WStringView text) {
  int& field = isExtraction ? extraction : emission;
  // Text that is no number from 300 to 800 brings this value back: with 546 in the field, "90"
  // gives 546 again, while a field of 0 would give 300.
  const int remembered = std::clamp(field, kLowest, kHighest);
  const std::optional<int> value = ParseWavelength(text);
  if (!value) {
    field = remembered;
    modified = false;
  } else {
    field = *value;
    modified = *value != remembered;
  }
  Show();
}

void DyeEditor::Select(int index) {
  if (index < 0 || static_cast<size_t>(index) >= order_.size()) return;
  const int previous = current;
  if (index != previous && modified) {
    modified = false;
    switch (host_.ask("ids_extrasaveit", true)) {
      case Answer::kCancel:
        // Back to the dye being edited, with its edits kept.
        modified = true;
        Show();
        return;
      case Answer::kYes:
        // Must come before the selection moves, because Store() writes to whichever dye is
        // current.
        Store();
        Write();
        break;
      // The edits are dropped when Load() below overwrites the fields.
      case Answer::kNo: break;
    }
  }
  current = index;
  if (DyeEntry* d = Current()) Load(*d);
  Show();
}

void DyeEditor::New() {
  if (modified) {
    DyeEntry* d = Current();
    if (!d) return;
    if (host_.ask("ids_extrasaveit", false) == Answer::kYes) {
      Store();
      Write();
    } else {
      Load(*d);
    }
    modified = false;
    Show();
  }
  // Open edits are settled by now, so cancelling here leaves nothing pending. A refused name asks
  // again with a fresh proposal.
  for (;;) {
    const std::optional<WString> name = host_.askName ? host_.askName(NextNewDyeName()) : std::nullopt;
    if (!name) return;
    // A name of exactly 200 units passes, 201 is refused.
    if (name->size() > kMaxDyeName) {
      host_.tell("ids_nametolong");
      continue;
    }
    // Case is ignored, so "fitc" is refused when "FITC" exists.
    if (std::any_of(dyes_.begin(), dyes_.end(), [&](const DyeEntry& d) { return CompareNoCase(d.name, *name) == 0; })) {
      host_.tell("ids_extradyeexist");
      continue;
    }
    dyes_.push_back({546, 647, 0x0000FF, *name});
    Reorder();
    // The new entry is last in the vector but can be anywhere in the name box. Adding A to B and C
    // gives the order 2, 0, 1, so entry 2 is found at position 0.
    current = static_cast<int>(std::find(order_.begin(), order_.end(), dyes_.size() - 1) - order_.begin());
    Load(dyes_.back());
    Write();
    modified = false;
    Show();
    return;
  }
}

void DyeEditor::Delete() {
  if (!Current() || host_.ask("ids_extradeleteitem", false) != Answer::kYes) return;
  // The position is translated through the old order, so the erase has to precede Reorder().
  dyes_.erase(dyes_.begin() + static_cast<ptrdiff_t>(order_[static_cast<size_t>(current)]));
  Reorder();
  Write();
  modified = false;
  // The selection stays at its position, now the following dye, or steps back at the end: deleting
  // position 2 of three gives 1.
  current = order_.empty() ? -1 : std::min(current, static_cast<int>(order_.size()) - 1);
  if (DyeEntry* d = Current()) Load(*d);
  Show();
}

void DyeEditor::Save() {
  if (!Current() || !modified || host_.ask("ids_extrasavedata", false) != Answer::kYes) return;
  Store();
  Write();
  modified = false;
  Show();
}

void DyeEditor::Reset() {
  DyeEntry* d = Current();
  if (!d || !modified) return;
  Load(*d);
  modified = false;
  Show();
}

void DyeEditor::ReloadAll() {
  if (host_.ask("ids_extrareloaddata", false) != Answer::kYes) return;
  // Read before anything is replaced, so a failure leaves the present list untouched. On success
  // Write() also replaces the user's copy, which Init() prefers.
  std::optional<DyeFile> file = host_.loadInstalled ? host_.loadInstalled() : std::nullopt;
  if (!file) {
    host_.tell("ids_extraopenfail");
    return;
  }
  header_ = std::move(file->header);
  dyes_ = std::move(file->dyes);
  Reorder();
  Write();
  current = order_.empty() ? -1 : 0;
  if (DyeEntry* d = Current()) Load(*d);
  modified = false;
  Show();
}

void DyeEditor::Close() {
  if (!modified || host_.ask("ids_extrasaveit", false) != Answer::kYes) return;
  if (Current()) {
    Store();
    Write();
  }
}

ColourSelection::ColourSelection(const ColourOffer& o, const std::vector<DyeEntry>& dyes)
    : selected(o.initial.colour & kWhite), current(o.initial.colour & kWhite), offer(o) {
  // Positions in the dye list index this sorted copy, not the vector passed in.
  for (size_t i : DyeNameOrder(dyes)) items_.emplace_back(dyes[i].name, dyes[i].colour);
  if (!o.initial.dyeName.empty())
    for (size_t i = 0; i < items_.size(); ++i)
      if (CompareNoCase(items_[i].first, o.initial.dyeName) == 0 && items_[i].second == selected) {
        source_ = Source::kDye;
        dyeIndex = static_cast<int>(i);
        break;
      }
  background = o.backgroundChoice && o.initial.background && o.backgroundAllowed;
  Show();
}

std::vector<WString> ColourSelection::DyeNames() const {
  std::vector<WString> names;
  for (const auto& item : items_) names.push_back(item.first);
  return names;
}

void ColourSelection::Show() {
  // A picked dye keeps its position. If two dyes share a colour, a search would jump from the
  // second to the first.
  if (source_ != Source::kDye) {
    dyeIndex = -1;
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].second == selected) {
        dyeIndex = static_cast<int>(i);
        break;
      }
  }
  // The slider likewise stays where it was put, instead of moving to the nearest match for its own
  // colour.
  if (source_ != Source::kHue) huePosition = NearestHueIndex(selected);
}

void ColourSelection::Quick(int which) {
  // Red and magenta are slightly off the pure colours, as the dialog always gave them.
  static constexpr uint32_t kQuick[] = {0x0300FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xEF00FF, 0xFFFFFF};
  // The limit of 7 must equal the length of the table above. Red is in the low byte, so entry 4,
  // 0xFFFF00, is cyan.
  if (which < 0 || which >= 7 || background) return;
  selected = kQuick[which];
  source_ = Source::kQuick;
  Show();
}

void ColourSelection::SetHue(int position) {
  if (background) return;
  huePosition = std::clamp(position, 0, 359);
  selected = HueTable()[static_cast<size_t>(huePosition)];
  source_ = Source::kHue;
  Show();
}

void ColourSelection::PickDye(int index) {
  if (background || index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  dyeIndex = index;
  selected = items_[static_cast<size_t>(index)].second;
  source_ = Source::kDye;
  Show();
}

void ColourSelection::SetBackground(bool ticked) {
  // The chosen colour is left alone, so unticking returns to it.
  background = ticked && offer.backgroundChoice && offer.backgroundAllowed;
}

ColourChoice ColourSelection::Result() const {
  ColourChoice c;
  c.colour = selected;
  // The name also goes out when the colour was not picked from the list: the green quick colour
  // 0x00FF00 returns the name of the first dye with that value.
  if (dyeIndex >= 0) c.dyeName = items_[static_cast<size_t>(dyeIndex)].first;
  c.background = background;
  return c;
}

}  // namespace compose
