/*
 * Keeps one linear undo history per window handle, with an index marking the current state.
 * Register has to come first, because the other calls look the view up and do nothing or report
 * failure for an unknown one. FillBase gives the first state its image, Push adds a state after
 * the current one, and Undo and Redo both run through GoTo. Images go back to the view through its
 * registered restore function, and onChanged hears of changes to the texts, the list or the index,
 * while FillBase stays silent.
 */
#include "shell/undo.h"

#include "image/dib.h"

UndoHistory& UndoHistory::Instance() {
  static UndoHistory h;
  return h;
}

void UndoHistory::changed(HWND view) {
  if (onChanged) onChanged(view);
}

// Registering a view a second time replaces its history, earlier states and restore function
// included.
void UndoHistory::Register(HWND view, RestoreFn restore, WStringView firstText) {
  History h;
  h.states.push_back({WString(firstText), {}, 0});
  h.restore = std::move(restore);
  histories_[view] = std::move(h);
  changed(view);
}

bool UndoHistory::SetFirstText(HWND view, WStringView text) {
  auto it = histories_.find(view);
  if (it == histories_.end() || it->second.states.size() != 1) return false;
  it->second.states.front().text = WString(text);
  changed(view);
  return true;
}

void UndoHistory::Forget(HWND view) {
  if (histories_.erase(view)) changed(view);
}

bool UndoHistory::Has(HWND view) const { return histories_.count(view) != 0; }

namespace {
std::vector<uint8_t> copyOf(const void* dib) {
  const size_t n = DibContentSize(dib);
  const auto* p = static_cast<const uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + n);
}
}  // namespace

bool UndoHistory::Push(HWND view, WStringView text, const void* dib, int kind) {
  auto it = histories_.find(view);
  // This check runs before anything is cut off, so a refused push leaves the states that Redo
  // could reach.
  if (it == histories_.end() || !dib || !DibContentSize(dib)) return false;
  History& h = it->second;
  // With states 0 to 3 and current 1, states 2 and 3 go and the new one lands at index 2.
  h.states.resize(static_cast<size_t>(h.current) + 1);
  h.states.push_back({WString(text), copyOf(dib), kind});
  h.current = static_cast<int>(h.states.size()) - 1;
  changed(view);
  return true;
}

bool UndoHistory::FillBase(HWND view, const void* dib) {
  auto it = histories_.find(view);
  if (it == histories_.end() || !dib) return false;
  History& h = it->second;
  if (h.states.size() != 1 || !h.states[0].image.empty()) return false;
  h.states[0].image = copyOf(dib);
  return true;
}

int UndoHistory::Restore(HWND view) {
  auto it = histories_.find(view);
  if (it == histories_.end() || !it->second.restore) return 0;
  const State& s = it->second.states[static_cast<size_t>(it->second.current)];
  if (s.image.empty()) return 0;
  return it->second.restore(s.image.data(), s.image.size()) ? 1 : 0;
}

void UndoHistory::Drop(HWND view) {
  auto it = histories_.find(view);
  if (it == histories_.end() || it->second.states.size() < 2) return;
  History& h = it->second;
  // Taken before pop_back changes the size. After an undo the current index lies below the last
  // state, so it stays valid and the view needs no restore.
  const bool wasCurrent = h.current == static_cast<int>(h.states.size()) - 1;
  h.states.pop_back();
  if (wasCurrent) {
    h.current = static_cast<int>(h.states.size()) - 1;
    const State& s = h.states.back();
    if (h.restore && !s.image.empty()) h.restore(s.image.data(), s.image.size());
  }
  changed(view);
}

bool UndoHistory::GoTo(HWND view, int index) {
  auto it = histories_.find(view);
  if (it == histories_.end()) return false;
  History& h = it->second;
  if (index < 0 || index >= static_cast<int>(h.states.size()) || index == h.current) return false;
  const State& s = h.states[static_cast<size_t>(index)];
  // The index moves only after the view took the image, so a refusal leaves history and view in
  // step.
  if (s.image.empty() || !h.restore || !h.restore(s.image.data(), s.image.size())) return false;
  h.current = index;
  changed(view);
  return true;
}

bool UndoHistory::CanUndo(HWND view) const {
  auto it = histories_.find(view);
  // Only state 0 can lack an image, since Push refuses an empty one. The test therefore matters
  // when current is 1, and CanRedo can do without it.
  return it != histories_.end() && it->second.current > 0 &&
         !it->second.states[static_cast<size_t>(it->second.current - 1)].image.empty();
}

bool UndoHistory::CanRedo(HWND view) const {
  auto it = histories_.find(view);
  return it != histories_.end() && it->second.current + 1 < static_cast<int>(it->second.states.size());
}

// The pointer leads into the map, so Forget ends its life; references to single states can go
// stale earlier, at a Push.
const std::vector<UndoHistory::State>* UndoHistory::States(HWND view) const {
  auto it = histories_.find(view);
  return it == histories_.end() ? nullptr : &it->second.states;
}

int UndoHistory::Current(HWND view) const {
  auto it = histories_.find(view);
  return it == histories_.end() ? -1 : it->second.current;
}

namespace {
HWND g_paneView = nullptr;
}
void SetUndoPaneView(HWND view) {
  g_paneView = view;
  // No history changed here, but the pane has to refill for the newly chosen view.
  if (UndoHistory::Instance().onChanged) UndoHistory::Instance().onChanged(view);
}
HWND UndoPaneView() { return g_paneView; }
