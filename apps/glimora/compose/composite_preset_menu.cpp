/*
 * Builds the preset menu, carries out its commands and does the list and file work of the
 * management dialog. PresetMenu gives each item a command number, CommandOf turns a number back
 * into a kind and a list index, and Apply takes that index. CompositePresets works on the dialog,
 * model and profile it was given by reference, while PresetManager edits a list of its own until
 * Store is called.
 */
#include "compose/composite_preset_menu.h"

#include <QFile>

#include "compose/composite_actions.h"
#include "platform/winapp.h"
#include "safefile/safefile.h"

namespace compose {

namespace {

constexpr char16_t kSection[] = u"ColorComposite";
constexpr char16_t kExpo[] = u"expo";
// A preset file of 32 full presets is a few tens of kilobytes; a file far larger is not one.
constexpr qint64 kMaxPresetFile = 16 << 20;

}  // namespace

std::vector<PresetMenuItem> PresetMenu(const CompositeDialog& dialog, const CompositeModel& model,
                                       const std::vector<CompositePreset>& presets) {
  std::vector<PresetMenuItem> menu;
  const bool exposure = dialog.live() && dialog.exposureCapable;
  if (exposure) {
    menu.push_back({preset_cmd::kExposure, u"&Exposure && Gain", true, dialog.applyExposure});
    menu.push_back({});
  }
  // The menu and CompositePresets::CanSave ask the same function, so an enabled item and an
  // accepted save follow one rule.
  menu.push_back({preset_cmd::kSave, u"&Save...", CanSavePreset(model, presets.size(), dialog.exposureCapable)});
  menu.push_back({preset_cmd::kManage, u"&Management..."});
  if (!presets.empty()) menu.push_back({});
  for (size_t i = 0; i < presets.size(); ++i) {
    // The first preset gets 31481 and the 32nd gets 31512, the last apply command. A 33rd would be
    // listed with 31513, which CommandOf answers with kNone.
    PresetMenuItem item{preset_cmd::kApplyFirst + static_cast<int>(i), PresetMenuText(presets[i].name),
                        CanApplyPreset(model, presets[i], dialog.live())};
    item.preset = true;
    menu.push_back(std::move(item));
  }
  return menu;
}

void CompositePresets::Reload() {
  list.clear();
  LoadCompositePresets(profile_, list);
  // A profile without the entry counts as on. In other modes the flag is left as it was.
  if (dialog_.live() && dialog_.exposureCapable)
    dialog_.applyExposure = profile_.GetProfileInt(kSection, kExpo, 1) != 0;
}

bool CompositePresets::CanSave() const { return CanSavePreset(model_, list.size(), dialog_.exposureCapable); }

bool CompositePresets::Save(WStringView name) {
  if (!CanSave()) return false;
  std::optional<CompositePreset> preset = PresetFromChannels(model_, name);
  if (!preset) return false;
  list.push_back(std::move(*preset));
  return StoreCompositePresets(profile_, list);
}

bool CompositePresets::Apply(size_t index) {
  // The second bound holds even for a longer list: with 40 presets, index 31 can be applied and
  // index 32 cannot.
  if (index >= list.size() || index >= kMaxCompositePresets) return false;
  return dialog_.ApplyPreset(list[index]);
}

void CompositePresets::ToggleExposure() {
  dialog_.applyExposure = !dialog_.applyExposure;
  profile_.WriteProfileInt(kSection, kExpo, dialog_.applyExposure ? 1 : 0);
}

CompositePresets::Command CompositePresets::CommandOf(int command, size_t* index) {
  switch (command) {
    case preset_cmd::kManage: return Command::kManage;
    case preset_cmd::kSave: return Command::kSave;
    case preset_cmd::kExposure: return Command::kExposure;
    default: break;
  }
  if (command < preset_cmd::kApplyFirst || command > preset_cmd::kApplyLast) return Command::kNone;
  // Written only for an apply command, and index may be null. Command 31483 gives index 2.
  if (index) *index = static_cast<size_t>(command - preset_cmd::kApplyFirst);
  return Command::kApply;
}

bool PresetManager::Rename(WStringView text) {
  if (!CanEdit()) return false;
  CompositePreset& p = presets[static_cast<size_t>(selected)];
  WString name;
  // The result goes into a local because p.name is itself an input to the check; the preset
  // changes only once the name is accepted.
  if (!AcceptCompositePresetName(text, p.name, presets, name)) return false;
  p.name = std::move(name);
  return true;
}

void PresetManager::Remove() {
  if (!CanEdit()) return;
  presets.erase(presets.begin() + selected);
  // The old index would now point at the following preset: after removing 0 from {a, b}, 0 would
  // mean b.
  selected = -1;
}

PresetManager::Import PresetManager::ImportFile(const WString& path) {
  QFile f(WToQt(path));
  if (!f.open(QIODevice::ReadOnly)) return Import::kUnreadable;
  const qint64 size = f.size();
  // Checked before reading, so an oversized file is never loaded into memory.
  if (size > kMaxPresetFile) return Import::kRefused;
  const QByteArray bytes = f.readAll();
  // A short read is reported as a reading failure and not passed on to be judged as a damaged
  // preset file.
  if (bytes.size() != size) return Import::kUnreadable;
  PresetBytes how = PresetBytes::kOk;
  std::vector<CompositePreset> read =
      ReadCompositePresets(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), &how);
  if (how == PresetBytes::kBadFormat || how == PresetBytes::kBadDigest) return Import::kRefused;
  if (read.empty()) return Import::kNothing;
  // The list is replaced only here, after each check has passed, so the earlier returns leave both
  // list and selection untouched.
  presets = std::move(read);
  selected = -1;
  return Import::kTaken;
}

bool PresetManager::ExportFile(const WString& path) const {
  const std::vector<uint8_t> bytes = WriteCompositePresets(presets);
  return bool(safefile::WriteFile(WToUtf8(path), bytes));
}

}  // namespace compose
