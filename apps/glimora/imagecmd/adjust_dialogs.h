// The adjustment dialogs. The four previewing ones (brightness and contrast, colour, gamma, highlight/midtone/
// shadow) work on the image in the view's slot: each slider release puts the dialog's own copy of the image
// as it was back into the slot, runs the operation with the dialog's values and repaints; OK does that once
// more, Cancel puts the copy back. The choice dialogs only return a value; the clipping dialog stores the
// automatic commands' clip fractions.
#pragma once

#include <functional>
#include <memory>

#include "imagecmd/adjust_model.h"
#include "imagecmd/preview.h"
#include "widgets/dialog.h"

class QSlider;

namespace imagecmd {

class CAdjustDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CAdjustDlg)
 public:
  // slot: the view's image slot; redraw: repaints the view.
  CAdjustDlg(int templateId, AdjustKind kind, void** slot, std::function<void()> redraw, QWidget* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  const AdjustModel& model() const { return model_; }
  QSlider* Slider(int index) const;
  // The slider's new position (a release, a step with the keyboard or the mouse wheel).
  void SliderChanged(int index);
  // The colour model's radio (0..3).
  void SetColorMode(int mode);
  // After OK: whether the operation changed the image (else there is nothing to record).
  bool Changed() const { return changed_; }

 private:
  bool preview();
  void showSliders();

  AdjustModel model_;
  PreviewBackup backup_;
  std::function<void()> redraw_;
  bool changed_ = false;
};

class CAdjustBCDlg final : public CAdjustDlg {
 public:
  CAdjustBCDlg(void** slot, std::function<void()> redraw, QWidget* parent = nullptr);
};
class CAdjustColorDlg final : public CAdjustDlg {
 public:
  CAdjustColorDlg(void** slot, std::function<void()> redraw, QWidget* parent = nullptr);
};
class CAdjustGammaDlg final : public CAdjustDlg {
 public:
  CAdjustGammaDlg(void** slot, std::function<void()> redraw, QWidget* parent = nullptr);
};
class CAdjustHmsDlg final : public CAdjustDlg {
 public:
  CAdjustHmsDlg(void** slot, std::function<void()> redraw, QWidget* parent = nullptr);
};

// The quantiser's target: 24, 8 or 1 bits (Bits set by the caller to the image's bit count).
class CClrQuantDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CClrQuantDlg)
 public:
  explicit CClrQuantDlg(QWidget* parent = nullptr);
  int Bits = 24;
  BOOL OnInitDialog() override;

 private:
  void choose(int bits) { Bits = bits; }
};

// The filter sheet's new bit count: 24 or 8 (4 and 1 shown disabled).
class CColorBitsDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CColorBitsDlg)
 public:
  explicit CColorBitsDlg(QWidget* parent = nullptr);
  int Bits = 24;
  BOOL OnInitDialog() override;

 private:
  void choose(int bits);
};

// A colour channel: 1 red, 2 green, 3 blue.
class CColorDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CColorDlg)
 public:
  explicit CColorDlg(QWidget* parent = nullptr);
  int Channel = 1;
  BOOL OnInitDialog() override;
};

// The clip fractions of the automatic level and contrast commands.
class CAutoClippingDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CAutoClippingDlg)
 public:
  explicit CAutoClippingDlg(QWidget* parent = nullptr);
  float LevelLow = 0, LevelHigh = 0, ContrastLow = 0, ContrastHigh = 0;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  void changed();
};

// The dialogs' templates (once, at start-up).
void RegisterAdjustDialogTemplates();

}  // namespace imagecmd
