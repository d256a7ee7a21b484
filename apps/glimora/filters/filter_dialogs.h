// The eight slider dialogs over the image-processing library's filters. A slider's release previews the
// filter on a worker, on the part of the image the view shows (reduced when the view shows it smaller than
// 1:1), and the view shows the result over its image, which stays as it was; the slider never waits. OK runs
// the filter on a copy of the whole image under the progress dialog and, when it ran to its end, the copy
// becomes the view's image; Cancel there leaves the image as it was and the dialog open. A slider moved with
// the keyboard counts only at OK. No setting outlives a dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/preview.h"
#include "widgets/dialog.h"

class CScopeView;

namespace filters {

// The view repaints after its image changed (CScopeView::OnImageChanged with flags 0); nothing for null.
void RefreshViewImage(CScopeView* view);
using RefreshFn = void (*)(CScopeView*);

// Runs the filter on a copy of the view's whole image on the progress dialog's worker, the window answering
// meanwhile; when it ran to its end and succeeded the copy replaces the view's image (no undo step: the
// caller records it) and the result is true. A failure is told (ShowFilterError); Cancel leaves the image as
// it was.
bool ApplyFilterToView(CScopeView& view, FilterCall call);

// A library result as the user learns it: -2 "ids_memory", other negative results "ids_actionfailed", each
// in a warning box; 0 and above nothing.
void ShowFilterError(int result);

struct SliderSpec {
  int id, minimum, maximum, initial, label;
};

class CFilterDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CFilterDlg)
 public:
  CFilterDlg(int templateId, std::vector<SliderSpec> sliders, QWidget* parent = nullptr);
  ~CFilterDlg() override;

  RefreshFn refresh = nullptr;
  CScopeView* view = nullptr;
  // The two denoising dialogs: preview pending; the local colour correction: the strength last previewed.
  int32_t state = 0;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // A slider's position (index 0..2).
  int Position(size_t slider) const;
  // What the slider's release does (the track bar's released-capture notification).
  void SliderReleased();
  // Whether a preview was asked for and its picture has not come yet.
  bool PreviewPending() const { return previewAsked_ != previewShown_; }

 protected:
  // The library call with the current positions (read here, on the window's thread), for any DIB.
  virtual FilterCall Filter() = 0;
  // Whether the dialog previews first from its timer and has "Defaults" (the two denoising dialogs).
  virtual bool Deferred() const { return false; }
  // Whether a release or OK recomputes (the local colour correction only when its strength changed).
  virtual bool NeedsApply() const { return true; }
  // After the sliders are set: the first preview (the denoising dialogs start their timer instead).
  virtual void Begin();

  // Asks for a preview with the current positions.
  void Preview();
  void ShowPositions();
  void SetDefaults();

 private:
  LRESULT OnSliderMessage(WPARAM id, LPARAM);
  LRESULT OnTimerMessage(WPARAM id, LPARAM);
  LRESULT OnPreviewReady(WPARAM, LPARAM);
  void OnDefaults();
  void endPreviews();

  std::vector<SliderSpec> sliders_;
  std::unique_ptr<PreviewRunner> previews_;
  uint64_t previewAsked_ = 0, previewShown_ = 0;
};

class CNlmDlg final : public CFilterDlg {
 public:
  explicit CNlmDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
  bool Deferred() const override { return true; }
};

class CBm3dDlg final : public CFilterDlg {
 public:
  explicit CBm3dDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  FilterCall Filter() override;
  bool Deferred() const override { return true; }
};

class CBfDlg final : public CFilterDlg {
 public:
  explicit CBfDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
};

class CCLAHEDlg final : public CFilterDlg {
 public:
  explicit CCLAHEDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
};

class CUnsharpmaskDlg final : public CFilterDlg {
 public:
  explicit CUnsharpmaskDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
};

class CLLCDlg final : public CFilterDlg {
 public:
  explicit CLLCDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
  bool NeedsApply() const override { return Position(0) != state; }
  void Begin() override;
};

class CEdgePreservingSmoothDlg final : public CFilterDlg {
 public:
  explicit CEdgePreservingSmoothDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
  void Begin() override;
};

class CDetailEnhanceDlg final : public CFilterDlg {
 public:
  explicit CDetailEnhanceDlg(QWidget* parent = nullptr);

 protected:
  FilterCall Filter() override;
};

// The templates of the eight dialogs (once, at start-up).
void RegisterFilterDialogTemplates();

}  // namespace filters
