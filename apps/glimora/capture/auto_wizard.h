// The auto-capture wizard of the standard edition: what to capture and how often, then the image naming
// and folder or the AVI file and its compression. It edits the live frame's settings in place and keeps
// every choice in the profile section "Auto".
#pragma once

#include "capture/auto_capture.h"
#include "widgets/propsheet.h"

class CScopeApp;

constexpr int kDlgAutoStep1 = 1715, kDlgAutoStep2 = 165, kDlgAutoStep3 = 1716;
void RegisterAutoWizard();

// The settings as the wizard starts from them: the profile's values within their ranges.
void LoadAutoCaptureSettings(CScopeApp& app, AutoCaptureSettings& s);

class CAutoStep1Page : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CAutoStep1Page)
 public:
  CAutoStep1Page(CScopeApp& app, AutoCaptureSettings& s);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void OnEveryFrame();
  void OnTimeSlot();
  void OnLimit();
  CScopeApp& app_;
  AutoCaptureSettings& s_;
};

class CAutoStep2Page : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CAutoStep2Page)
 public:
  CAutoStep2Page(CScopeApp& app, AutoCaptureSettings& s, int captureFormat);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  void UpdateSample();
  std::vector<WString> fileTypes;

 private:
  void OnNameFormatChange();
  void OnFileTypeChange();
  CScopeApp& app_;
  AutoCaptureSettings& s_;
  bool raw_;
  WString prefix_, fileType_;
  int nameFormat_ = 4, scheme_ = 0;
  uint32_t typeId_ = 0;
  bool initialised_ = false;
};

class CAutoStep3Page : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CAutoStep3Page)
 public:
  CAutoStep3Page(CScopeApp& app, AutoCaptureSettings& s);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  void OnCompression(bool on);
  CScopeApp& app_;
  AutoCaptureSettings& s_;
};

// The pages outlive the sheet that shows them: they are made before it and go after it.
struct AutoWizardPages {
  AutoWizardPages(CScopeApp& app, int captureFormat, AutoCaptureSettings& s)
      : step1(app, s), step2(app, s, captureFormat), step3(app, s) {}
  CAutoStep1Page step1;
  CAutoStep2Page step2;
  CAutoStep3Page step3;
};

class CAutoSheet : public AutoWizardPages, public CPropertySheet {
 public:
  CAutoSheet(CScopeApp& app, int captureFormat, AutoCaptureSettings& s, QWidget* parent = nullptr);
};
