// The eight slider dialogs over the image-processing library's filters. Each previews its filter on the view's
// own image: every slider release puts the unfiltered image back from the view's undo state, runs the library
// on the view's image and repaints the view; OK applies once more from the unfiltered image, Cancel puts it
// back. A slider moved with the keyboard counts only at OK. No setting outlives a dialog.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/dialog.h"

class CScopeView;

namespace filters {

// The view repaints after its image changed (CScopeView::OnImageChanged with flags 0); nothing for null.
void RefreshViewImage(CScopeView* view);
using RefreshFn = void (*)(CScopeView*);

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

  RefreshFn refresh = nullptr;
  CScopeView* view = nullptr;
  // The two denoising dialogs: preview pending; the local colour correction: the strength last applied.
  int32_t state = 0;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // A slider's position (index 0..2).
  int Position(size_t slider) const;
  // What the slider's release does (the track bar's released-capture notification).
  void SliderReleased();

 protected:
  // The library call with the current positions on the DIB; its result.
  virtual int Call(void* dib) = 0;
  // Whether the dialog previews first from its timer and has "Defaults" (the two denoising dialogs).
  virtual bool Deferred() const { return false; }
  // Whether a release or OK recomputes (the local colour correction only when its strength changed).
  virtual bool NeedsApply() const { return true; }
  // After the sliders are set: the first preview (the denoising dialogs start their timer instead).
  virtual void Begin();

  void Apply();
  void RestoreUnfiltered();
  void ShowPositions();
  void SetDefaults();

 private:
  LRESULT OnSliderMessage(WPARAM id, LPARAM);
  LRESULT OnTimerMessage(WPARAM id, LPARAM);
  void OnDefaults();

  std::vector<SliderSpec> sliders_;
};

class CNlmDlg final : public CFilterDlg {
 public:
  explicit CNlmDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
  bool Deferred() const override { return true; }
};

class CBm3dDlg final : public CFilterDlg {
 public:
  explicit CBm3dDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  int Call(void* dib) override;
  bool Deferred() const override { return true; }
};

class CBfDlg final : public CFilterDlg {
 public:
  explicit CBfDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
};

class CCLAHEDlg final : public CFilterDlg {
 public:
  explicit CCLAHEDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
};

class CUnsharpmaskDlg final : public CFilterDlg {
 public:
  explicit CUnsharpmaskDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
};

class CLLCDlg final : public CFilterDlg {
 public:
  explicit CLLCDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
  bool NeedsApply() const override { return Position(0) != state; }
  void Begin() override;
};

class CEdgePreservingSmoothDlg final : public CFilterDlg {
 public:
  explicit CEdgePreservingSmoothDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
  void Begin() override;
};

class CDetailEnhanceDlg final : public CFilterDlg {
 public:
  explicit CDetailEnhanceDlg(QWidget* parent = nullptr);

 protected:
  int Call(void* dib) override;
};

// The templates of the eight dialogs (once, at start-up).
void RegisterFilterDialogTemplates();

}  // namespace filters
