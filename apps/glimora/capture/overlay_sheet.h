// The video overlay sheet (command 30236: the text overlay and marker pages over the capture library's marker
// store) and the capture options page; thin pages over overlay.h. An apply posts 1926 to the main frame,
// which hands it to the live frame.
#pragma once

#include "capture/overlay.h"
#include "widgets/propsheet.h"

constexpr int kDlgMarkerGeo = 223, kDlgMarkerTxt = 148, kDlgMarkerTxtAstro = 1356, kDlgVideoMisc = 413;
constexpr uint32_t kMarkerDefaultColour = 0x0000FF, kScaleDefaultColour = 0x00FFFF, kDateDefaultColour = 0x00FF00,
                   kClarityDefaultColour = 0xFF0000;

class CMarkerGeoPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CMarkerGeoPage)
 public:
  CMarkerGeoPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void UpdateControls();
  MarkerGeo record{};

 private:
  void OnTypeChanged();
};

class CMarkerTxtPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CMarkerTxtPage)
 public:
  explicit CMarkerTxtPage(bool astronomy);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void EnableControls();
  MarkerTxt record{};

 private:
  void OnChanged();
  bool astronomy_;
};

// The pages come first, so they outlive the sheet's base, which lets go of them when it goes.
struct VideoOverlayPages {
  explicit VideoOverlayPages(bool astronomy) : text(astronomy) {}
  CMarkerTxtPage text;
  CMarkerGeoPage marker;
};

class CVideoOverlaySheet : public VideoOverlayPages, public CPropertySheet {
 public:
  explicit CVideoOverlaySheet(bool astronomy, QWidget* parent = nullptr);
};

// The capture options of the preferences sheet.
class CVideoMsicPage : public CPropertyPage {
 public:
  explicit CVideoMsicPage(bool astronomy);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 private:
  bool astronomy_;
};

// The templates, command 30236 and the live frame's message 1926.
void RegisterOverlaySheet();
