// What the colour composite dialog does, without its widgets: the rows of its channel list and the images
// its source box offers, which controls are enabled and what they show, and every command of the dialog
// in still mode (images already open) and live mode (channels taken one after another from the camera).
// The widgets only show this state and ask the colour dialogs; the camera and the main window are hooks.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "compose/composite.h"
#include "compose/composite_presets.h"
#include "compose/live_composite.h"

namespace compose {

// The colour (and dye, and background flag) a colour dialog starts with or returned with.
struct ColourChoice {
  uint32_t colour = kWhite;
  WString dyeName;
  bool background = false;
};
// What a colour dialog is opened with: its start, whether it offers "Background", and whether that may be
// ticked.
struct ColourOffer {
  ColourChoice initial;
  bool backgroundChoice = false;
  bool backgroundAllowed = false;
};

// The enabled state of the controls and the texts of the read-only edits.
struct CompositeControls {
  bool add = false, sources = false, dye = false, remove = false, resetAll = false;
  bool offsets = false, sliders = false, bestFit = false, reset = false;
  WString x, y, b, c, g;               // "X:%3d", "Y:%3d", "%d"; "X:", "Y:" and empty without values
  int bPos = 50, cPos = 50, gPos = 50;  // slider positions, 100 - value
};

// The entries of the live "Delete" menu, by command number.
enum class LiveDelete { kImage = 31664, kItem = 31665, kAllImages = 31666, kAllItems = 31667 };
enum class Slider { kBrightness, kContrast, kGamma };

class CompositeDialog {
 public:
  enum Mode { kAll = 0, kSelected = 1 };
  // The outside world: the camera's exposure (read when a channel is taken, applied when a channel with
  // complete settings becomes current) and the main window, told with code 0 (new composite), 1 (reset)
  // or 2 (closed).
  struct Host {
    std::function<bool(int32_t& autoExposure, int32_t& time, int32_t& gain)> readExposure;
    std::function<void(const CompositeChannel&)> applyExposure;
    std::function<void(int code)> publish;
  };

  // `live` is the running live composite over `model`, or null for a still composite.
  CompositeDialog(CompositeModel& model, LiveComposite* live, Host host);

  bool live() const { return live_ != nullptr; }
  bool exposureCapable = false;  // live: the camera's exposure can be read and set
  bool applyExposure = true;     // live: a channel's stored exposure is restored when it becomes current

  // The list's rows as channel positions (still: the members, live: every channel) and the source box's
  // images (still: the loaded images that are not members).
  std::vector<size_t> Rows() const;
  std::vector<size_t> Sources() const;
  // Selection of the list (a row, -1 for none), adjustment mode and the source box's selection.
  int selected = -1;
  Mode mode = kSelected;
  int sourceIndex = 0;

  CompositeControls Controls() const;
  // The text of a row's third column: still the name; live "*" for the first pending channel, empty for
  // other pending channels, `yes` for a taken one.
  WString RowText(size_t row, WStringView yes) const;

  // "Add", still: the colour dialog to open for the source box's image (nothing without one); then AddStill
  // with its answer. Live (also F8): takes the live frame into the first pending channel.
  std::optional<ColourOffer> AddOffer() const;
  void AddStill(const ColourChoice& choice);
  void AddLive();
  // "Delete", still: the selected channel leaves the composite. Live: the menu's entries.
  void DeleteStill();
  bool LiveDeleteEnabled(LiveDelete what) const;
  void DeleteLive(LiveDelete what);
  // "Dye...": the colour dialog to open, then Dye with its answer.
  std::optional<ColourOffer> DyeOffer() const;
  void Dye(const ColourChoice& choice);
  // The check box of a row.
  void ToggleVisible(size_t row);
  // Offsets (no limit), "0,0", a slider's position, "Best Fit", the "Contrast" group's "Reset".
  void Move(int dx, int dy);
  void ZeroOffsets();
  void SetSlider(Slider which, int position);
  void BestFit();
  void ResetAdjustments();
  // The bottom "Reset" (still): every channel back to an offered image, the All values neutral, the
  // composite black; tells the main window with code 1.
  void ResetAll();
  // "...": the "Source Images" dialog returned the loaded images in `order` (positions of the channels);
  // taken, with every channel reset, when it differs from the channels as they are.
  bool SetSourceImages(const std::vector<size_t>& order);
  // Applies a preset (still: only to as many loaded images as it has channels); false when it does not apply.
  bool ApplyPreset(const CompositePreset& preset);
  // The worker's notice "a composition finished": publishes when compositions are waiting.
  void OnComposed();
  // After a command that changed something: still composes and publishes, live asks the worker.
  void Recompose();

 private:
  CompositeChannel* SelectedChannel();
  const CompositeChannel* SelectedChannel() const;
  template <class F>
  void Change(F&& f) {
    if (live_) live_->Locked([&](CompositeModel&) { f(); });
    else
      f();
  }
  void NextLiveSlot();

  CompositeModel& model_;
  LiveComposite* live_;
  Host host_;
};

// The "Source Images" dialog's list: its buttons act only on exactly one selected row of at least two.
struct SourceImagesList {
  explicit SourceImagesList(const std::vector<CompositeChannel>& channels);
  std::vector<size_t> order;   // the channels' positions, in the list's order
  std::vector<WString> names;  // the rows' texts
  int selected = -1;
  bool ButtonsEnabled() const;
  void Up();
  void Down();
  void Remove();  // never the last one; clears the selection

 private:
  void Swap(size_t a, size_t b);
};

// The edits' texts of an offset.
WString OffsetText(char axis, int32_t value);

}  // namespace compose
