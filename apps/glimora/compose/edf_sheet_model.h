// What the focus-stacking, stitching, HDR and page-layout sheets share, and the focus-stacking wizard's own
// arithmetic: the images offered to a sheet and the ones chosen on its image page, the stored settings of the
// wizard, the mapping between the alignment page's slider and the largest rotation, and the result buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "edf/edf.h"
#include "image/dib.h"
#include "platform/wstr.h"

class CWinApp;

namespace compose {

// One open image offered to a sheet: its view's title or path, the address of the view's image pointer (the
// view keeps the image) and its scale.
struct ImageSourceRef {
  WString name;
  void* const* dibRef = nullptr;
  double scale = 0;
};

// A line of an image page: the source's name after its last separator.
struct ImageListEntry {
  WString name;
  void* const* dibRef = nullptr;
  double scale = 0;
  const void* image() const { return dibRef ? *dibRef : nullptr; }
};

// The part of a path after its last backslash or slash (all of it without one), cut to 259 units.
WString EntryName(WStringView source);
// The entries of the sources that have an image slot; unnamed sources are left out when asked.
std::vector<ImageListEntry> EntriesOf(const std::vector<ImageSourceRef>& sources, bool skipUnnamed);

// The "Available" and "Selected" lists of an image page.
class ImageSelection {
 public:
  struct Rules {
    bool sameSize = false;        // the first image chosen fixes the size; another size stops the adding
    bool skipDuplicates = true;   // an image already chosen is not chosen again
  };
  ImageSelection(std::vector<ImageListEntry> available, Rules rules);

  // Adds the available entries of these indices in ascending order. The result is the index (into the
  // available list) of the entry whose size stopped the adding, or -1.
  int Add(std::vector<int> indices);
  int AddAll();
  // Removes these selected lines, from the highest down.
  void Remove(std::vector<int> rows);
  void Clear() { selected_.clear(); }

  const std::vector<ImageListEntry>& available() const { return available_; }
  const std::vector<ImageListEntry>& selected() const { return selected_; }
  // The images that the selected entries' slots hold now, in list order.
  std::vector<const void*> SelectedImages() const;

 private:
  std::vector<ImageListEntry> available_, selected_;
  Rules rules_;
};

// ---- the focus-stacking wizard ----

enum class EdfMode { kFiles = 0, kOpenImages = 1, kThumbnails = 2 };

constexpr int kEdfSliderMin = 10, kEdfSliderMax = 240;
constexpr int kAngleSliderMin = 1, kAngleSliderMax = 201, kAngleSliderDefault = 101;

// The alignment page's slider position (1..201) and the largest rotation in tenths of a degree (1..100),
// in two linear halves that meet at position 101 = 1.0 degree; every angle maps to a position that shows it.
int MaxAngleFromSlider(int position);
int SliderFromMaxAngle(int angle);
// A stored "MaxAngleP" as an angle: a position outside 1..201 counts as 101, an angle outside 1..100 as 10.
int StoredMaxAngle(int storedPosition);

struct PyramidValues {
  int detail = 100, total = 100, background = 100;  // "Brightness", "Foreground", "Background"
};
// What "Defaults" gives the pyramid page for a method.
PyramidValues DefaultPyramidValues(int method);
// The method's stored values (keys ending in "0" for method 0, "1" for any other), clamped.
PyramidValues LoadPyramidValues(const CWinApp& profile, int method);
void StorePyramidValues(CWinApp& profile, int method, const PyramidValues& v);

// The wizard's state as it is made: method, alignment and the parameters from the profile.
struct EdfSheetState {
  EdfMode mode = EdfMode::kOpenImages;
  int method = 0;
  int autoAlign = 0;
  EdfParams params;
};
EdfSheetState LoadEdfSheetState(const CWinApp& profile, EdfMode mode);

// The result buffer of a frames command: the first image's header, then room for 24-bit rows of its size.
// Empty without a usable 24-bit image or when memory is short.
PackedDib MakeEdfResultBuffer(const void* first);
// The frames a frames command can take: every image a 24-bit uncompressed DIB of the first one's size.
bool AreEdfFrames(const std::vector<const void*>& images);

// The focus flag of the result: 1 only when every view given has its own set.
uint8_t CombinedFocusFlag(const std::vector<uint8_t>& flags);

}  // namespace compose
