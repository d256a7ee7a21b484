// The focus-stacking progress dialog (CEDFProgessDlg): hands the job to the focus-stacking worker when it
// opens, follows its progress, cancels it, and passes the finished image to the main window (2028), which
// opens it; errors go to the main window's message (1933).
#pragma once

#include <vector>

#include "compose/edf_sheet_model.h"
#include "compose/compose_ids.h"
#include "widgets/dialog.h"

namespace compose {

using ids::kMsgEdfProgress;

// What the dialog hands the worker.
struct EdfJob {
  EdfMode mode = EdfMode::kOpenImages;
  int method = 0;
  int autoAlign = 0;
  EdfParams params;
  uint8_t focusFlag = 0;
  std::vector<WString> files;         // mode 0
  std::vector<const void*> images;    // modes 1 and 2 (the views keep them)
};

// The worker's callback: user is the dialog's window. Code 1000 returns a new 24-bit packed DIB of the
// size (header unfilled); any other code is posted to the window while it exists.
void* EdfDialogCallback(uint64_t result, uint32_t width, int32_t height, uint64_t user, int32_t code);

class CEDFProgessDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CEDFProgessDlg)
 public:
  explicit CEDFProgessDlg(EdfJob job, QWidget* parent = nullptr);
  ~CEDFProgessDlg() override;
  BOOL OnInitDialog() override;
  // Cancel and every close: the worker is cancelled (returns when it is idle), then the dialog ends.
  void OnCancel() override;
  int Position() const;
  bool Submitted() const { return submitted_; }

 private:
  void start();
  LRESULT OnProgress(WPARAM result, LPARAM code);
  EdfJob job_;
  PackedDib result_;  // modes 1 and 2, until it is handed on
  std::vector<const char16_t*> paths_;
  std::vector<const uint8_t*> frames_;
  bool submitted_ = false;
  bool over_ = false;
};

void RegisterEdfProgressResources();

}  // namespace compose
