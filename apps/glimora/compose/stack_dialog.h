// The image stacking dialog (CStackingDlg): plays a video file frame by frame through the network-camera
// library, aligns each frame to the first and averages them; after OK the caller takes the averaged image.
#pragma once

#include <atomic>
#include <memory>

#include "compose/stack_model.h"
#include "shell/libraries.h"
#include "compose/compose_ids.h"
#include "widgets/dialog.h"

class CScopeApp;

namespace compose {

using ids::kMsgStackStep;

class CStackingDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CStackingDlg)
 public:
  CStackingDlg(const NetLibrary& net, WStringView path, QWidget* parent = nullptr);
  ~CStackingDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // The averaged image (after OK); empty when it cannot be made.
  PackedDib Result() const { return stack_.Result(); }
  int Count() const { return stack_.Count(); }

 private:
  static void frameCallback(const void* pixels, const StrelnetBitmapHeader* header, void* ctx);
  LRESULT OnStep(WPARAM step, LPARAM);
  void stopVideo();
  const NetLibrary& net_;
  WString path_;
  HStrelnet video_ = nullptr;
  unsigned duration_ = 100;
  bool finished_ = false;
  FrameStack stack_;
  int frames_ = 0;  // frames delivered
};

void RegisterStackResources();

// "Image &Stacking...": the file dialog, the stacking, and the average in a new image window.
void RunImageStacking(CScopeApp& app);
// The stacking of this video file (no file dialog); true when an average opened.
bool StackVideoFile(CScopeApp& app, WStringView path);

}  // namespace compose
