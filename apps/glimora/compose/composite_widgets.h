// The colour composite dialog (still mode) and its colour dialog, thin over their presenters.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "compose/composite_dialog.h"
#include "compose/composite_preset_menu.h"
#include "compose/dye_dialogs.h"
#include "widgets/dialog.h"

class CWinApp;
class QMenu;
class QTreeWidget;

namespace compose {

void RegisterCompositeResources();

// "Select Color" (1081), or with "Background" the dialog of a channel to add (409).
class CDialogSelectColor : public CDialog {
 public:
  CDialogSelectColor(const ColourOffer& offer, const std::vector<DyeEntry>& dyes, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  ColourSelection selection;
  ColourChoice result;

 private:
  void showSelection();
};

// The still colour composite: the images given as channels, the composite handed to `publish`.
class CDialogColorComposite : public CDialog {
 public:
  CDialogColorComposite(CWinApp& profile, std::function<void(const CompositeModel&, int code)> publish,
                        QWidget* parent = nullptr);
  // Takes the images; false when none can be a channel.
  bool LoadImages(const std::vector<CompositeSource>& sources);
  BOOL OnInitDialog() override;
  void OnCancel() override;

  void OnAdd();
  void OnDelete();
  void OnDye();
  void OnSourceImages();
  void Refresh();  // list, source box and controls from the presenter
  QTreeWidget* list() const;
  QMenu* presetMenu() const { return presetMenu_; }

  CompositeModel model;
  CompositeDialog presenter;
  CompositePresets presets;
  std::vector<DyeEntry> dyes;  // as the colour dialogs read them
  std::map<uint32_t, WString> dyeMap;  // colour -> dye name, for the rows' tooltips

 private:
  void updateControls();
  void buildPresetMenu();
  std::function<void(const CompositeModel&, int)> publish_;
  CWinApp& profile_;
  QMenu* presetMenu_ = nullptr;
  bool filling_ = false;
};

}  // namespace compose
