// The live watermark's dialog and the grey calibration's window: thin views over watermark.h and
// grey_calibration.h.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "camera/grey_calibration.h"
#include "camera/watermark.h"
#include "widgets/dialog.h"

constexpr int kDlgWatermark = 232, kDlgGreyCalibration = 387;

// Chooses the bitmap of the live watermark (modal): OK hands it to the capture library, an empty name
// removes it; a file that cannot be read keeps the dialog open.
class CWatermarkDlg : public CDialog {
 public:
  CWatermarkDlg(HCAPDECK handle, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  HCAPDECK h_;
};

// The mean grey inside the grey rectangle (modeless): on a live source the capture library measures every
// frame and posts the value; on a still image (handle null) it is computed from the image the view gives.
class CGreycalibrationDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CGreycalibrationDlg)
 public:
  using ImageFn = std::function<std::pair<const void*, size_t>()>;
  CGreycalibrationDlg(HCAPDECK handle, const GreyRect& rect, ImageFn image, QWidget* parent = nullptr);
  ~CGreycalibrationDlg() override;
  BOOL OnInitDialog() override;
  // The rectangle moved (live: measured from now on; still: computed again). Null keeps the rectangle.
  void SetRect(const GreyRect* r);
  void OnOK() override { Close(); }
  void OnCancel() override { Close(); }
  // Closes and deletes the window later; onClosed tells the owner first.
  void Close();
  std::function<void()> onClosed;
  WString ValueText() const;

 private:
  LRESULT OnValue(WPARAM value, LPARAM);
  GreyCalibration grey_;
  ImageFn image_;
  GreyRect rect_;
};

void RegisterToolDialogs();
