// The composite presets' name dialog and management dialog, thin over the preset list and its manager.
#pragma once

#include <vector>

#include "compose/composite_preset_menu.h"
#include "shell/resources.h"
#include "widgets/dialog.h"

class CWinApp;
class QTreeWidget;

namespace compose {

void RegisterComposeResources();

// The name of a preset: trimmed, cut to 63, refused ("ids_errsamename") when another preset has it.
class CCompositeNameDlg : public CNameDlg {
 public:
  CCompositeNameDlg(WStringView initial, const std::vector<CompositePreset>& presets, QWidget* parent = nullptr);
  void OnOK() override;

 private:
  WString initial_;
  const std::vector<CompositePreset>& presets_;
};

// Rename, remove, import and export on a copy of the stored presets that only OK writes to the profile.
class CCompositeManDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCompositeManDlg)
 public:
  CCompositeManDlg(CWinApp& profile, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Rename();
  void Remove();
  void Import();
  void Export();
  QTreeWidget* list() const;
  PresetManager manager;

 private:
  void FillList();
  CWinApp& profile_;
};

}  // namespace compose
