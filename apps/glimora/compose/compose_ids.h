// The ids of the composition dialogs and their controls.
#pragma once

namespace compose::ids {
// The composite presets' management dialog.
constexpr int kDlgPresetMan = 1567, kManList = 1136, kManRename = 1340, kManRemove = 1343, kManImport = 1334,
              kManExport = 1329;
}  // namespace compose::ids
