// The export options (dialog 1555, "IDD_EXPORTOPTIONS"): the label font of images exported with their
// measurement objects drawn in, used by the image view's exports and by the burn-in of live captures.
// The font follows the image: a base size of height × 16 ÷ 1024 pixels at a zoom of 25 to 400 percent, in
// one of three weights; zoom and weight are kept in the profile ("ExportOptions").
#pragma once

#include "widgets/dialog.h"

class CWinApp;

namespace export_options {
constexpr int kDlgExportOptions = 1555;
constexpr int kBaseSize = 1141, kFontSize = 1177, kZoom = 1409, kWeight = 1156, kDefaults = 1092;
constexpr int kZoomMin = 25, kZoomMax = 400, kZoomDefault = 100, kWeightDefault = 1;
// Font weight of a weight choice (0 normal, 1 bold, 2 heavy): 400, 700, 900.
int FontWeightOf(int choice);
void RegisterExportOptionsResources();
}  // namespace export_options

// The dialog's values, without the dialog: what callers read and what its controls change.
struct ExportFontOptions {
  // For an image of that height, with "fontzoom" and "fontweight" of the profile (clamped).
  ExportFontOptions(int imageHeight, const CWinApp& profile);
  int baseFontSize = 0;  // pixels
  int fontSize = 0;      // pixels: base × zoom ÷ 100
  int weight = export_options::kWeightDefault;
  int zoom = export_options::kZoomDefault;

  void SetZoom(int percent);
  void Defaults();
  // OK: the chosen weight and zoom, stored in the profile.
  void Accept(int weightChoice, int zoomPercent, CWinApp& profile);
  int FontWeight() const { return export_options::FontWeightOf(weight); }
};

class CExportOptionsDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CExportOptionsDlg)
 public:
  CExportOptionsDlg(int imageHeight, CWinApp& profile, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  ExportFontOptions options;

 private:
  LRESULT OnScroll(WPARAM, LPARAM);
  void OnDefaults();
  void show();
  CWinApp& profile_;
};

// What every caller does before an export with measurement objects: the dialog is shown only when the image
// has objects and "ExportOptions"/"ShowDlg" (default 1) is not 0; false when the user cancelled it, and the
// export is then given up.
bool ConfirmExportOptions(CExportOptionsDlg& dlg, const CWinApp& profile, bool hasObjects);
