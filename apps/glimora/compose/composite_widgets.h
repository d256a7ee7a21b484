// The colour composite dialog (still and live) and its colour dialog, thin over their presenters.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "capdeck/capdeck.h"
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

// The colour composite: still over the images given as channels, live over the frames of a running camera.
// Each composite is handed to `publish` as a copy (taken under the lock while live) with its resolution.
class CDialogColorComposite : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CDialogColorComposite)
 public:
  using Publisher = std::function<void(PackedDib composite, double resolution, int code)>;
  // `camera` reads and applies the live camera's exposure; unused for a still composite.
  CDialogColorComposite(CWinApp& profile, Publisher publish, QWidget* parent = nullptr, bool live = false,
                        CompositeDialog::Host camera = {});
  ~CDialogColorComposite() override;
  // Still: takes the images; false when none can be a channel.
  bool LoadImages(const std::vector<CompositeSource>& sources);
  // Live: frames of `width` x `height` from the capture handle; the worker runs from here on and the frame
  // hook is registered when the window is made. False when the frames cannot be held.
  bool StartLive(HCAPDECK camera, bool exposureCapable, int width, int height);
  HCAPDECK camera() const { return camera_; }
  BOOL OnInitDialog() override;
  void OnCancel() override;

  void OnAdd();  // live: also F8
  void OnDelete();
  void OnDye();
  void OnSourceImages();
  void OnLiveDelete(LiveDelete what);
  void Refresh();  // list, source box and controls from the presenter
  QTreeWidget* list() const;
  QMenu* presetMenu() const { return presetMenu_; }
  QMenu* deleteMenu() const { return deleteMenu_; }

  CompositeModel model;
  std::unique_ptr<LiveComposite> liveRun;  // live only
  CompositeDialog presenter;
  CompositePresets presets;
  std::vector<DyeEntry> dyes;  // as the colour dialogs read them
  std::map<uint32_t, WString> dyeMap;  // colour -> dye name, for the rows' tooltips

 private:
  void updateControls();
  void buildPresetMenu();
  void publish(int code);
  // The worker's notice (posted): wParam 1 refresh the controls after a Best Fit, 0 a composition finished.
  LRESULT OnWorkerNotice(WPARAM what, LPARAM);
  // Unhooks the frames and ends the worker (once); the frames are then the dialog's alone.
  void finish();
  Publisher publish_;
  CWinApp& profile_;
  QMenu* presetMenu_ = nullptr;
  QMenu* deleteMenu_ = nullptr;
  HCAPDECK camera_ = nullptr;
  bool hooked_ = false, finished_ = false;
  bool filling_ = false;
};

}  // namespace compose
