/*
 * Backs the composition sheets with plain data and arithmetic, apart from any window. Sources
 * become list entries that hold the address of a view's image pointer, and a selection copies
 * entries between its two lists, so pixels are looked up through that address when they are
 * needed. Wizard settings are brought into range as they are read from the profile, and pyramid
 * values again as they are written. Before a stack runs, the frame check decides which images
 * qualify, and the result buffer is built on that same check.
 */
#include "compose/edf_sheet_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/winapp.h"

namespace compose {

// Whichever of the two separators comes last makes the cut, so mixed paths work; a source that
// ends in a separator gives an empty name.
WString EntryName(WStringView source) {
  const size_t cut = source.find_last_of(u"\\/");
  WString name(cut == WStringView::npos ? source : source.substr(cut + 1));
  if (name.size() > 259) name.resize(259);
  return name;
}

std::vector<ImageListEntry> EntriesOf(const std::vector<ImageSourceRef>& sources, bool skipUnnamed) {
  std::vector<ImageListEntry> out;
  for (const ImageSourceRef& s : sources) {
    // The test is on the slot's address, not on the image in it, so a view whose slot is empty at
    // the moment is still listed.
    if (!s.dibRef || (skipUnnamed && s.name.empty())) continue;
    out.push_back({EntryName(s.name), s.dibRef, s.scale});
  }
  return out;
}

ImageSelection::ImageSelection(std::vector<ImageListEntry> available, Rules rules)
    : available_(std::move(available)), rules_(rules) {}

namespace {
bool sameSize(const void* a, const void* b) {
  // A missing image matches only another missing one, which keeps DibHeader from being handed
  // null.
  if (!a || !b) return a == b;
  return DibHeader(a)->biWidth == DibHeader(b)->biWidth && DibHeader(a)->biHeight == DibHeader(b)->biHeight;
}
}  // namespace

// Entries taken before a size mismatch stay selected; the caller learns from the returned index
// where the adding stopped.
int ImageSelection::Add(std::vector<int> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (int i : indices) {
    if (i < 0 || static_cast<size_t>(i) >= available_.size()) continue;
    const ImageListEntry& e = available_[static_cast<size_t>(i)];
    // The first entry goes in unchecked because there is nothing yet to compare it with; from then
    // on, whatever stands at the front sets the size.
    if (selected_.empty()) {
      selected_.push_back(e);
      continue;
    }
    if (rules_.sameSize && !sameSize(e.image(), selected_.front().image())) return i;
    // Two entries are the same when they share a slot address; equal pixels in two different views
    // don't count as a repeat.
    if (rules_.skipDuplicates &&
        std::any_of(selected_.begin(), selected_.end(), [&](const ImageListEntry& s) { return s.dibRef == e.dibRef; }))
      continue;
    selected_.push_back(e);
  }
  return -1;
}

int ImageSelection::AddAll() {
  std::vector<int> all(available_.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  return Add(std::move(all));
}

// Erasing a line shifts those below it up, so going downwards keeps the remaining indices valid. A
// row given twice must be dropped first, or the second erase would take the line that moved into
// its place.
void ImageSelection::Remove(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int r : rows)
    if (r >= 0 && static_cast<size_t>(r) < selected_.size()) selected_.erase(selected_.begin() + r);
}

std::vector<const void*> ImageSelection::SelectedImages() const {
  std::vector<const void*> out;
  // Read through the slot at the time of the call: an image replaced since it was chosen comes
  // back as the new one, and an emptied slot as null.
  for (const ImageListEntry& e : selected_) out.push_back(e.image());
  return out;
}

// Integer division truncates: position 50 gives 541 / 100 = 5 and position 150 gives 541 / 10 =
// 54.
int MaxAngleFromSlider(int s) { return s <= 101 ? (9 * s + 91) / 100 : (9 * s - 809) / 10; }

// Rounded up to the first position that shows the angle: truncated, most angles would come back one tenth
// lower, and the setting would creep down each time the page is finished.
int SliderFromMaxAngle(int a) { return a > 10 ? (10 * a - 100 + 8) / 9 + 101 : (100 * a - 91 + 8) / 9; }

int StoredMaxAngle(int position) {
  if (position < kAngleSliderMin || position > kAngleSliderMax) position = kAngleSliderDefault;
  const int a = MaxAngleFromSlider(position);
  return a < 1 || a > 100 ? 10 : a;
}

// Neutral for both methods: gains of their own brightened every stack (clipping its highlights) and raised
// the finest detail, speckle included, before the user asked for it.
PyramidValues DefaultPyramidValues(int) { return {100, 100, 100}; }

namespace {
// Any method other than 0 shares the keys ending in "1".
WString pydKey(const char16_t* stem, int method) { return WString(stem) + (method == 0 ? u"0" : u"1"); }
int clampSlider(int v) { return std::clamp(v, kEdfSliderMin, kEdfSliderMax); }
}  // namespace

PyramidValues LoadPyramidValues(const CWinApp& profile, int method) {
  const PyramidValues d = DefaultPyramidValues(method);
  // The key names differ from the fields: "Brightness" holds detail and "Foreground" holds total.
  // Loading and storing must keep the same pairing, or saved values change places.
  return {clampSlider(profile.GetProfileInt(u"EdfPyd", pydKey(u"Brightness", method), d.detail)),
          clampSlider(profile.GetProfileInt(u"EdfPyd", pydKey(u"Foreground", method), d.total)),
          clampSlider(profile.GetProfileInt(u"EdfPyd", pydKey(u"Background", method), d.background))};
}

void StorePyramidValues(CWinApp& profile, int method, const PyramidValues& v) {
  profile.WriteProfileInt(u"EdfPyd", pydKey(u"Brightness", method), clampSlider(v.detail));
  profile.WriteProfileInt(u"EdfPyd", pydKey(u"Foreground", method), clampSlider(v.total));
  profile.WriteProfileInt(u"EdfPyd", pydKey(u"Background", method), clampSlider(v.background));
}

EdfSheetState LoadEdfSheetState(const CWinApp& profile, EdfMode mode) {
  EdfSheetState s;
  s.mode = mode;
  s.method = std::clamp(profile.GetProfileInt(u"Edf", u"Method", 0), 0, 2);
  s.autoAlign = std::clamp(profile.GetProfileInt(u"EdfAlign", u"AutoAlign", 0), 0, 2);
  // Any non-zero stored number counts as on, so param0 starts as exactly 0 or 1.
  s.params.param0 = profile.GetProfileInt(u"Edf", u"AutoRef", 1) != 0 ? 1 : 0;
  s.params.maxAngle = StoredMaxAngle(profile.GetProfileInt(u"EdfAlign", u"MaxAngleP", kAngleSliderDefault));
  return s;
}

// An empty list is refused. Heights must be positive, so top-down DIBs, which carry a negative
// height, are refused too.
bool AreEdfFrames(const std::vector<const void*>& images) {
  if (images.empty() || !images.front()) return false;
  const BITMAPINFOHEADER* first = DibHeader(images.front());
  for (const void* d : images) {
    if (!d) return false;
    const BITMAPINFOHEADER* h = DibHeader(d);
    if (h->biBitCount != 24 || h->biCompression != 0 || h->biPlanes != 1 || h->biWidth <= 0 || h->biHeight <= 0 ||
        h->biWidth != first->biWidth || h->biHeight != first->biHeight)
      return false;
  }
  return true;
}

PackedDib MakeEdfResultBuffer(const void* first) {
  if (!first || !AreEdfFrames({first})) return {};
  const BITMAPINFOHEADER* h = DibHeader(first);
  // Rows are padded to four bytes: a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes, and with 3
  // rows the block is 40 + 48 = 88. The 64-bit arithmetic keeps large sizes from wrapping, and the
  // casts rely on the positive dimensions checked above.
  const uint64_t stride = (static_cast<uint64_t>(h->biWidth) * 24 + 31) / 32 * 4;
  const uint64_t size = 40 + stride * static_cast<uint64_t>(h->biHeight);
  if (size > (uint64_t{1} << 40)) return {};
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (!block) return {};
  std::memcpy(block, first, 40);
  // Just 40 header bytes are copied, so biSize has to say 40 even if the source header was longer.
  // A colour count left over from the source would make readers expect a palette before the rows.
  DibHeader(block)->biSize = 40;
  DibHeader(block)->biClrUsed = 0;
  return PackedDib::Adopt(block, static_cast<size_t>(size));
}

uint8_t CombinedFocusFlag(const std::vector<uint8_t>& flags) {
  // all_of is true for an empty range, so without this line no views at all would give 1.
  if (flags.empty()) return 0;
  return std::all_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; }) ? 1 : 0;
}

}  // namespace compose
