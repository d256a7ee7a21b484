// The shell's options page of the preferences sheet: how the live focus stacking and the live stitching run
// (the fusion method, the size of the live picture in the corner, the calibration of the results, auto
// exposure while they run, cropping and scrolling of the mosaic) and whether an export with measurements
// asks for its label font. Its values are the profile keys the composition areas read.
#pragma once

#include "widgets/propsheet.h"

class CScopeApp;

namespace misc_page {
constexpr int kDlgMisc = 1720;
constexpr int kMethod = 1143, kInsetSize = 1147;
constexpr int kEdfCalibrate = 1066, kEdfNoAutoExposure = 1067;
constexpr int kAutoCrop = 1172, kStitchCalibrate = 1173, kStitchNoAutoExposure = 1174, kCentred = 1175;
constexpr int kExportOptions = 1176;
void RegisterMiscPageTemplate();
}  // namespace misc_page

class CMiscPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CMiscPage)
 public:
  explicit CMiscPage(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 private:
  void OnChange() { SetModified(); }
  CScopeApp& app_;
  int insetSize_ = 3;
};
