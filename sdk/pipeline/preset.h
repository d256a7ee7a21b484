// The camera's named presets: the base of the pipeline helper. It keeps the
// owner name, the settings store and the list in insertion order; every
// change writes the whole list to the store ("pgt", or "pgt@WBRGB" when white
// balance goes by gains). Loading a preset puts its settings into the helper
// and the device; the camera object restarts the stream around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/preset_record.h"

namespace brivo {

class ConfigStore;
class PLHlperBase;

class Preset {
 public:
  // The store and owner of the list (camera creation). The list is read at
  // once, except from an EEPROM store: its block is loaded only at the first
  // device start, so that list is read at its first use instead.
  void InitPresets(ConfigStore* store, const char* modelName);

  // The model name (at most 31 characters) and the owner name of the list.
  const char* PresetModelName() const { return modelName_; }
  const std::array<char, kPresetOwnerSize>& PresetOwner() const { return owner_; }

  size_t PresetCount();
  // A copy of a record; zeros for an index outside the list.
  PresetRecord PresetAt(size_t index);

  // 0; -1 no pipeline (or the list could not be stored); -2 empty name; -3 the name exists.
  int AddPreset(const char* name);
  // 0; -1 index outside the list (or the list could not be stored).
  int UpdatePreset(size_t index);
  // Index -1: the factory settings. 0; -1 no pipeline, or a record without name.
  int LoadPreset(int index);
  // Replaces the list with count records (copied as they are, names terminated).
  int PutPresetAll(const PresetRecord* records, size_t count);
  // Serialises the list into the store; -1 when the memory cannot be had.
  int StoreList();

 protected:
  Preset() = default;
  ~Preset() = default;

 private:
  PLHlperBase& Helper();
  void EnsureList();
  PresetRecord FactoryRecord(PLHlperBase& h);

  ConfigStore* presetStore_ = nullptr;
  bool gainMode_ = false;
  bool listPending_ = false;  // an EEPROM store's list not read yet
  char modelName_[32] = {};
  std::array<char, kPresetOwnerSize> owner_{};
  std::vector<PresetRecord> presets_;
};

}  // namespace brivo
