// The scale bar's two length dialogs: a physical length in one of the length units, and a length in pixels.
#pragma once

#include <cstdint>

#include "widgets/dialog.h"

// Template 547, "IDD_SCALEBARLEN": unit list 1143 (the units from 1 on, "name (abbreviation)"), number edit
// 1039. OK takes the number in the chosen unit as metres; a text that is not wholly a number, or no positive
// length, shows "ids_inputv" and keeps the dialog open.
class CScalebarlenDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CScalebarlenDlg)
 public:
  explicit CScalebarlenDlg(double metres, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnChange();

  double length;
};

// Template 1361, "IDD_SCALEBARPX": edit 1039 with the up-down control 1149 (10..10000). OK takes a whole
// number of 10..10000; anything else shows "ids_intminmax" and keeps the dialog open.
class CScalebarpxdlg final : public CDialog {
 public:
  explicit CScalebarpxdlg(int32_t pixels, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  int32_t pixels;
};

// Installs both as the scale bar's dialogs.
void InstallScalebarDialogs();
