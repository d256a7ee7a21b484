// The composite dialog's "Preset" menu, its commands, and the preset management dialog's list with its
// import and export of ".ccp" files, without widgets.
#pragma once

#include <vector>

#include "compose/composite_dialog.h"
#include "compose/composite_presets.h"

class CWinApp;

namespace compose {

namespace preset_cmd {
constexpr int kManage = 31470, kSave = 31479, kApplyFirst = 31481, kApplyLast = 31512, kExposure = 31668;
}

struct PresetMenuItem {
  int command = 0;  // 0 for a separator
  WString text;     // English resource text ("&" doubled in preset names), translated by the widget
  bool enabled = true, checked = false, preset = false;
};
// The menu as it is shown: "&Exposure && Gain" only live on a camera whose exposure can be set, "&Save..."
// when a preset can be saved, then one item per preset (still: enabled for as many channels as images).
std::vector<PresetMenuItem> PresetMenu(const CompositeDialog& dialog, const CompositeModel& model,
                                       const std::vector<CompositePreset>& presets);

// The dialog's presets and the commands of the menu over them.
class CompositePresets {
 public:
  CompositePresets(CompositeDialog& dialog, CompositeModel& model, CWinApp& profile)
      : dialog_(dialog), model_(model), profile_(profile) {}
  // When the dialog is prepared and after the management dialog's OK: the list from the profile, and live
  // on a camera whose exposure can be set, the apply-exposure flag.
  void Reload();
  // Saving with the name the name dialog returned: appended and the whole list stored.
  bool CanSave() const;
  bool Save(WStringView name);
  // Applies preset `index` (nothing when it is not in the list or does not apply).
  bool Apply(size_t index);
  // "&Exposure && Gain": the apply-exposure flag toggled and stored.
  void ToggleExposure();
  // The commands the menu can give; false for any other (presets past the 32nd do nothing).
  enum class Command { kNone, kManage, kSave, kApply, kExposure };
  static Command CommandOf(int command, size_t* index);

  std::vector<CompositePreset> list;

 private:
  CompositeDialog& dialog_;
  CompositeModel& model_;
  CWinApp& profile_;
};

// The management dialog's copy of the presets.
class PresetManager {
 public:
  explicit PresetManager(std::vector<CompositePreset> list) : presets(std::move(list)) {}
  std::vector<CompositePreset> presets;
  int selected = -1;
  // "Rename..." and "Remove" act on exactly one selected row; "Export..." needs presets.
  bool CanEdit() const { return selected >= 0 && static_cast<size_t>(selected) < presets.size(); }
  bool CanExport() const { return !presets.empty(); }
  // The name dialog's OK for the selected preset: false (name kept, "ids_errsamename") when another preset
  // has that name.
  bool Rename(WStringView text);
  void Remove();

  enum class Import {
    kTaken,       // the file's presets replace the list
    kNothing,     // a valid file with no presets: nothing changes
    kUnreadable,  // cannot be opened or read
    kRefused,     // not a preset file, or its check sum does not match: the list stays and the user is told
  };
  Import ImportFile(const WString& path);
  // Writes through a temporary file, so a failure leaves an older file intact.
  bool ExportFile(const WString& path) const;
  // OK: the list into the profile.
  bool Store(CWinApp& profile) const { return StoreCompositePresets(profile, presets); }
};

}  // namespace compose
